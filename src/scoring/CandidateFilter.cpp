#include "scoring/CandidateFilter.h"

#include "scoring/GroupScoring.h"

namespace vendrel::scoring {

QStringList parseCandidateIds(const QString& typed)
{
    QString text = typed;
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\''));
    // Three passes fold a run of up to eight commas into one; a longer run,
    // or a comma at either end, leaves an empty ID in the list.
    for (int pass = 0; pass < 3; ++pass)
        text.replace(QStringLiteral(",,"), QStringLiteral(","));
    return text.split(QLatin1Char(','));
}

namespace {

bool named(const std::optional<QSet<QString>>& list, const QString& formId)
{
    return !list || list->contains(formId);
}

} // namespace

bool CandidateFilter::takesSheet(const QString& formId, int sheetNumber) const
{
    // A candidate that holds a score row leaves all its sheets out; a further
    // copy scored under its own identifier ("1045_3") stays out as well, or
    // it would get a second score row.
    return named(typed, formId) && named(registered, formId) && !alreadyScored.contains(formId) &&
           !alreadyScored.contains(sheetIdentity(formId, sheetNumber));
}

bool CandidateFilter::coversScoreRow(const QString& scoreRowId) const
{
    const auto covered = [&](const std::optional<QSet<QString>>& list) {
        if (!list || list->contains(scoreRowId)) return true;
        // A further copy: the form ID before the last "_" followed by a copy number.
        const qsizetype cut = scoreRowId.lastIndexOf(QLatin1Char('_'));
        if (cut <= 0) return false;
        bool number = false;
        const int copy = scoreRowId.mid(cut + 1).toInt(&number);
        return number && copy > 0 && list->contains(scoreRowId.left(cut));
    };
    return covered(typed) && covered(registered);
}

} // namespace vendrel::scoring
