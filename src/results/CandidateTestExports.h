#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel::results {

// The exports with one row per candidate and test of a score search. The
// search's rows of one candidate and test (one per marking scheme) become
// one row: counts and marks added, question lists joined, everything else
// from the first. Rows come in candidate, then test order; the search's own
// view is left as it was. The first five columns carry the captions of
// setting 48 (the defaults unless there are five). "Percentage" is the
// ticked subjects' marks over their maxima in that test, rounded to 3 places
// (halves to even); 0 for negative marks or no maxima.

// Export type 4: details, "ExID", "ExNm", per ticked subject "<name> R",
// " W", " L", " Mk", then "Test Mk", "Exam Rank", "Final Rank",
// "Group Rank", "Percentage".
Result<Recordset> testSummaryTable(const Connection& db, const Recordset& search,
                                   const QList<qint64>& subjects, const QStringList& captions,
                                   ProgressObserver& progress);

// Export type 5: details, "Test ID", "Test Name", "Test Date", "Duration",
// per ticked subject "<name> Max", " Min", " R", " R IDS", " W", " W IDS",
// " L", " L IDS", " C", " C IDS", " Mk", " GMax", " GMin", " Avg", then
// "Test Mk", "Test GMax", "Test GMin", "Test Avg", "Test Rank",
// "Test Group Rank", "Percentage". The question lists lose the search's
// "R: " prefix.
Result<Recordset> testDetailsTable(const Connection& db, const Recordset& search,
                                   const QList<qint64>& subjects, const QStringList& captions,
                                   ProgressObserver& progress);

// Export type 3: one row per candidate over the ticked tests: details
// ("ExID" and "ExNm" too when one test is ticked), one column per ticked
// subject named by it with the candidate's marks summed over the tests,
// "Total" (all tests' marks), "Final Rank" and "Group Rank" (the test ranks
// for one test, else the final ranks), "Percentage" (the ticked subjects'
// marks over their maxima in the candidate's tests). A subject whose name
// another column has already fails.
Result<Recordset> candidateSummaryTable(const Connection& db, const Recordset& search,
                                        const QList<qint64>& subjects, const QStringList& captions,
                                        bool oneTest, ProgressObserver& progress);

// Export type 3 at site 753: one row per candidate over the ticked tests:
// the first two captioned details, "Marks Obtained" (all tests' marks), and
// summed over the ticked subjects and the candidate's rows
// "No. of Correct Answers", "No. of Incorrect Answers",
// "No. of Questions Attempted" (the two together),
// "No. of Questions Unattempted" (a Null count of the search leaves each sum
// it enters Null), then "No. of Questions Marked Multiple":
// the candidate's question rows read with more than one mark in the value
// database `valueDatabase` (empty: none, and the column stays Null); a
// later sheet's candidate ("1203_2") counts the rows of that sheet.
Result<Recordset> answerCountSummaryTable(const Connection& db, const Recordset& search,
                                          const QList<qint64>& subjects, const QStringList& captions,
                                          const QString& valueDatabase, ProgressObserver& progress);

// Subject names of the ticked subjects in slot order (by identifier), Null
// as empty text.
Result<QStringList> tickedSubjectNames(const Connection& db, const QList<qint64>& subjects);

} // namespace vendrel::results
