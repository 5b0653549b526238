/*
 * Marks from a worksheet are written to the T601DATA rows of one choice in a single transaction.
 * importMarks first maps the stored candidates to their rows, then walks the sheet, updating a
 * known candidate and adding a row for a new one. Sheet rows that cannot be used are collected
 * with a reason, which describeSkippedRow turns into text, and do not stop the import, whereas a
 * failing statement ends it before the commit. When the request carries a map such as
 * memberReferenceIds builds, the sheet's numbers are translated before stored rows are looked up.
 */
#include "candidates/MarksImport.h"

#include "core/Database.h"
#include "platform/NumericValue.h"
#include "platform/db/TransactionGuard.h"
#include "scoring/ScoreCalculation.h"
#include "scoring/ScoreRows.h"

#include <cmath>

namespace vendrel::candidates {

namespace {

// A cell as the number it holds: a number cell, or text that is a whole
// number; nothing for an empty cell or one that is not a finite number.
std::optional<double> cellValue(const QVariant& value)
{
    // A null cell would convert to 0 and could pass for a real mark of 0.
    if (value.isNull()) return std::nullopt;
    const std::optional<double> number =
        isNumericValue(value) ? std::optional<double>(value.toDouble()) : cellNumber(value.toString());
    // Number cells do not go through cellNumber, so they need their own check for infinity and
    // NaN.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

} // namespace

QString describeSkippedRow(const SkippedMarksRow& row)
{
    const QString candidate = row.candidate.isEmpty() ? QStringLiteral("(no candidate)") : row.candidate;
    switch (row.reason) {
    case MarksSkipReason::NoCandidate:
        return QStringLiteral("(no candidate): mark %1").arg(row.mark);
    case MarksSkipReason::NoMark:
        return QStringLiteral("%1: no mark").arg(candidate);
    case MarksSkipReason::NotANumber:
        // Passing both texts in one arg call fills them in a single pass, so a "%2" inside the
        // candidate text is not replaced.
        return QStringLiteral("%1: \"%2\" is not a number").arg(candidate, row.mark);
    case MarksSkipReason::UnknownMember:
        return QStringLiteral("%1: no member has this number (mark %2)").arg(candidate, row.mark);
    }
    return candidate;
}

Result<QHash<QString, QString>> memberReferenceIds(const Connection& memberDb, int moduleId)
{
    auto rs = database().query(QStringLiteral("SELECT MID, REFID FROM T007MEMBER WHERE MODID=?"), memberDb,
                               {moduleId});
    if (!rs) return rs.error();
    QHash<QString, QString> ids;
    // Keys are trimmed because importMarks looks up trimmed text. If a number occurs twice, the
    // later row replaces the earlier one.
    for (; !rs->eof(); rs->moveNext())
        ids.insert(rs->value(0).toString().trimmed(), rs->value(1).toString());
    return ids;
}

Result<MarksImportCounts> importMarks(const Connection& db, Recordset sheet,
                                      const MarksImportRequest& request)
{
    const int idField = sheet.fieldIndex(request.idColumn);
    const int marksField = sheet.fieldIndex(request.marksColumn);
    // When both columns are missing, the message names the identifier column. This check runs
    // before the transaction is opened.
    if (idField < 0 || marksField < 0)
        return Error(0, QStringLiteral("The worksheet has no column %1.")
                            .arg(idField < 0 ? request.idColumn : request.marksColumn));

    // The transaction begins before the stored rows are read, so the lookup and the writes based
    // on it belong together.
    TransactionGuard transaction(db, TransactionMode::Immediate);
    if (!transaction.active()) return transaction.error();
    const MarksChoice& choice = request.choice;
    auto stored = database().query(
        QStringLiteral("SELECT STID, ID FROM T601DATA WHERE EXID=? AND SUBID=? AND QTYPEID=? ORDER BY ID"),
        db, {choice.testId, choice.subjectId, choice.schemeId});
    if (!stored) return stored.error();
    // The first stored row of a candidate is the one that takes the mark.
    QHash<QString, qint64> rowOfCandidate;
    // insert would replace an existing key, so the contains test is what keeps the smallest ID for
    // a candidate.
    for (; !stored->eof(); stored->moveNext())
        if (!rowOfCandidate.contains(stored->value(0).toString()))
            rowOfCandidate.insert(stored->value(0).toString(), stored->value(1).toLongLong());

    MarksImportCounts counts;
    qint64 idCounter = 0;
    for (sheet.moveFirst(); !sheet.eof(); sheet.moveNext()) {
        const QVariant idCell = sheet.value(idField);
        const QVariant marksCell = sheet.value(marksField);
        QString candidate = idCell.toString().trimmed();
        const QString markText = marksCell.toString().trimmed();
        const std::optional<double> mark = cellValue(marksCell);
        // The lambda reads candidate by reference at the time of the call. The translation below
        // comes after the last skip, so reports show the number as it stands in the sheet.
        const auto skip = [&](MarksSkipReason reason) {
            counts.skipped.append({candidate, markText, reason});
        };
        if (candidate.isEmpty()) {
            skip(MarksSkipReason::NoCandidate);
            continue;
        }
        // An empty cell also gives no value, so this test must precede the next one to be reported
        // as a missing mark.
        if (markText.isEmpty()) {
            skip(MarksSkipReason::NoMark);
            continue;
        }
        if (!mark) {
            skip(MarksSkipReason::NotANumber);
            continue;
        }
        if (request.memberReferenceIds) {
            const auto member = request.memberReferenceIds->constFind(candidate);
            if (member == request.memberReferenceIds->cend()) {
                skip(MarksSkipReason::UnknownMember);
                continue;
            }
            candidate = *member;
        }
        Status written;
        if (const auto row = rowOfCandidate.constFind(candidate); row != rowOfCandidate.cend()) {
            // Only MARK changes; the counts and remark of the row stay as stored.
            written = database().execute(QStringLiteral("UPDATE T601DATA SET MARK=? WHERE ID=?"), db,
                                         {*mark, *row});
        } else {
            scoring::ScoreRow scoreRow;
            scoreRow.testId = choice.testId;
            scoreRow.subjectId = choice.subjectId;
            scoreRow.schemeId = choice.schemeId;
            scoreRow.sheetId = candidate;
            scoreRow.totals.mark = *mark;
            scoreRow.remark = scoring::manualMarkRemarks().at(1);
            written = scoring::addScoreRow(db, scoreRow, idCounter);
            // addScoreRow leaves the new row's identifier in idCounter. Recording it makes a later
            // sheet row for the same candidate update this row instead of adding another, so the
            // last mark stands and both count as written.
            if (written) rowOfCandidate.insert(candidate, idCounter);
        }
        if (!written) return written.error();
        ++counts.written;
    }
    if (!transaction.commit()) return transaction.error();
    return counts;
}

} // namespace vendrel::candidates
