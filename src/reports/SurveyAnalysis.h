#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "reports/AnalysisData.h"

namespace vendrel::reports {

// Report kind "9" SURVEY ANALYSIS: the general (bubble) questions of the
// ticked tests analysed straight from the read values. Per question: right
// (result code "R" only; cancelled and unscored answers are not counted as
// right), wrong and left answers, blanks and the answers that carry each
// option letter ("AB" counts for A and for B), p = R / (R + W) (1 without
// either); per test: T the sheets read, the candidates' totals (their mean,
// their standard deviation), K the key questions, the running sum of
// p (1 - p). The upper and lower groups, the point-biserial correlation,
// KR-20 and Ferguson's delta are worked out from the same totals as the
// item statistics do. Ticked groups (options.selection.groupNames) limit
// every count to the candidates of those classes.
//
// The item statistics table TMPQ is emptied and receives one row per
// question (option 0, the blanks) and one per option. The rows: EXID,
// SHEETID, EXNAME, EXDT, QNO, OPT, OPTN, KEY, OPTSTCNT, EXSTCNT, SUBID,
// SUBNM, TAGID, TAGNM, QCNT, RCNT, WCNT, LCNT, P, D, rPBS, Dlt (delta),
// rTest (KR-20, Null when not defined), XS ("Mp, Mq, sd,mean, S") and NS
// ("RU, RL, n, T"), by test, question and option; OPT is Null on the blank
// row.
//
// Without general questions: message 1142 "GENERAL QUESTIONS ARE NOT FOUND
// IN TEST." and TMPQ is left alone; a test without a value database:
// message 1150 naming it, before anything is changed.
Result<AnalysisResult> searchSurveyAnalysis(const Connection& db, const AnalysisOptions& options,
                                            ProgressObserver& progress);

} // namespace vendrel::reports
