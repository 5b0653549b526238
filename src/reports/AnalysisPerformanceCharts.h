#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "reports/AnalysisData.h"
#include "reports/AnalysisQuestionResponses.h"

#include <QString>

namespace vendrel::reports {

// A chart figure as the chart lists hold it: rounded to two decimals (a
// half to the even digit), without trailing zeros ("5", "2.5", "-0.25").
QString chartNumber(double value);

// Report kind "6" TEST PERFORMANCE: the question-response preparation and
// counts, then the chart figures. The VAL the rows show for each question
// row of the ticked tests and subjects is "R,W,L" followed by: the topic's maximum marks
// (sum of QTPOS; a topic is a sheet, test, subject and tag), the top
// candidate's marks in the topic, the topic's average marks, the question's
// average marks, and the question's marks of the five best candidates
// (figures a step cannot produce are left out; a list is cut after the
// last whole figure that fits the column's 255 characters). The key itself
// is not written. TMPOMR1 receives the
// five best candidates ("ID,name,total" in QS1CANC to QS5CANC: the lowest
// final ranks, exactly five) and per test the name of each subject's
// lowest topic tag in TOPIC1 onwards.
//
// rows: the rows of the question-response search (questionResponseRows),
// which carry the chart lists in VAL and the best candidates and topic
// names of TMPOMR1; reportRows: the first of them for each candidate and
// test (questionResponseReportRows), what the performance report prints.
Result<AnalysisResult> searchTestPerformance(const Connection& db, const AnalysisOptions& options,
                                             const QuestionRange& range, ProgressObserver& progress);

} // namespace vendrel::reports
