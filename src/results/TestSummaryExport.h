#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel::results {

// The test summary of a score search: one row per candidate and test (the
// search's rows of one candidate and test, one per marking scheme, added
// up), with the candidate's details under the five captions of setting 48,
// "ExID", "ExNm", each ticked subject's right, wrong, left and marks
// ("<subject> R", " W", " L", " Mk"), the test marks, the four ranks and
// "Percentage": the ticked subjects' marks over their maxima in that test,
// rounded to 3 places (halves to even), 0 for negative marks or no maxima.
// Rows in candidate, then test order. The search's own view is left as it was.
Result<Recordset> testSummaryTable(const Connection& db, const Recordset& search,
                                   const QList<qint64>& subjects, const QStringList& captions,
                                   ProgressObserver& progress);

// Subject names of the ticked subjects in slot order (by identifier), Null
// as empty text.
Result<QStringList> tickedSubjectNames(const Connection& db, const QList<qint64>& subjects);

} // namespace vendrel::results
