#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "reports/AnalysisData.h"
#include "reports/ResultSearch.h"

#include <QList>

namespace vendrel::reports {

// The two report kinds that are plain listings of stored rows. Their rows
// join several tables; every column has a name of its own, so a template
// never meets two columns of one name.

// Report kind "5" TEST PERFORMANCE (OVERALL): every score row of T601DATA
// of the ticked tests (only the ticked subjects when any are ticked), by
// candidate, test date, subject and test. Columns: every column of the
// score row (D), its test of T605TEST (T), its subject of T000MASTER (S),
// its candidate of T609STUDENT (ST), its marking scheme of T602QTYPE (Q)
// and its test subject of T606SUBJECT (SB), in that order, then EXMAX (the
// sum of the maximum marks of the test's subjects) and QTCNT (the score
// rows of the same candidate, test and subject: the schemes applied). A
// name two of these tables share is led by the table's letter ("D.EXID",
// "ST.NAME", "S.NAME"); the others keep their names. A partner row that is
// missing leaves its columns null. Reads only.
Result<AnalysisResult> listOverallPerformance(const Connection& db, const ResultSelection& selection);

// Report kind "7" ANSWER KEY, and the answer-key window's print: every key
// row of T603ANSWER of the tests (header rows included) in key-row order,
// with every column of the key row (A), its test of T605TEST (T), its
// subject (S) and topic tag (G) of T000MASTER, its marking scheme of
// T602QTYPE (Q) and its test subject of T606SUBJECT (SB), in that order. A
// name two of these tables share is led by the table's letter ("A.ID",
// "A.EXID", "T.EXID", "S.NAME", "G.NAME"); the others keep their names. A
// partner row that is missing leaves its columns null; a test without key
// rows gives no rows. Reads only.
Result<AnalysisResult> listAnswerKeys(const Connection& db, const QList<qint64>& testIds);

} // namespace vendrel::reports
