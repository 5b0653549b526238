#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "scoring/GroupScoring.h"

#include <QString>
#include <QStringList>

namespace vendrel::scoring {

// One score row (T601DATA) as a whole.
struct ScoreRow
{
    qint64 testId = 0;    // EXID
    qint64 subjectId = 0; // SUBID
    QString sheetId;      // STID
    GroupTotals totals;   // MARK, the four counts and the four lists
    qint64 schemeId = 0;  // QTYPEID
    int recordType = 0;   // RECTYPID
    QString remark;       // REMARK
};

// Adds one score row. Empty lists and an empty remark are stored as Null.
// With idCounter above 0 the row takes idCounter + 1; otherwise the next
// identifier of the table. Either way idCounter ends as the identifier
// used, so that a caller adds a run of rows with a single identifier query.
Status addScoreRow(const Connection& db, const ScoreRow& row, qint64& idCounter);

// The remark of the score rows a calculation writes for a test.
QString calculatedRowRemark(qint64 testId);

// Remarks of score rows entered by hand; a calculation keeps them.
inline const QStringList& manualMarkRemarks()
{
    static const QStringList remarks{QStringLiteral("Manual Entry"), QStringLiteral("Manual Import")};
    return remarks;
}

// The mark of an option letter: 1 for "A" up to 6 for "F"; 0 for anything else.
double optionMark(const QString& option);

} // namespace vendrel::scoring
