#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel::scoring {

// The candidate IDs typed by the operator ("101 , 102,,,103"): blanks and
// apostrophes removed, runs of up to eight commas taken as one, split at
// ",". An empty ID that is left (a comma at either end, a text of blanks
// alone) names the sheets without a candidate ID.
QStringList parseCandidateIds(const QString& typed);

// Which candidate sheets a calculation takes: the typed IDs and the
// registered candidates (each only when given) and, for new candidates only,
// not the sheets of candidates that already hold score rows. A sheet is
// named by its form ID and copy number; score rows name it as form ID or
// form ID "_" copy (sheetIdentity).
class CandidateFilter
{
public:
    std::optional<QSet<QString>> typed;      // form IDs
    std::optional<QSet<QString>> registered; // form IDs
    QSet<QString> alreadyScored;             // score-row identifiers (STID)

    bool takesSheet(const QString& formId, int sheetNumber) const;
    // Whether a score row of that identifier belongs to the candidates the
    // typed and registered lists name (a further copy "1045_3" belongs to 1045).
    bool coversScoreRow(const QString& scoreRowId) const;
    bool hasCandidateLists() const { return typed || registered; }
};

} // namespace vendrel::scoring
