#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "reports/AnalysisData.h"
#include "reports/ItemStatistics.h"

namespace vendrel::reports {

// The work table TMPOMR1 of the question-response kinds: the score work
// table TMPOMR reduced to one row per candidate and test. The first
// marking-scheme row of a candidate and test gives the row; the per-subject
// marks and counts of all five subject positions (QSnMK, QSnCOR, QSnINC,
// QSnUNA and QSnCAN, wherever they stand in the table) are added over the
// scheme rows; the question lists (QSnCORIDS, QSnINCORIDS, QSnLEFTIDS,
// QSnCANC) lose their "R: " prefixes and are joined with ",". Columns are
// matched by name. Returns the number of rows written.
Result<int> buildCandidateTestTable(const Connection& db);

// The question range of the results window (from, to): on when
// both numbers are above 0.
struct QuestionRange
{
    double first = 0;
    double last = 0;
    bool active() const { return first > 0 && last > 0; }
    bool contains(double question) const { return !active() || (question >= first && question <= last); }
};

// Report kind "2" QUESTION RESPONSE: the preparation (value databases,
// nested score search, TMPOMR1), the right, wrong and left counts of the
// pass (in VAL of the rows; the key is not written), and the rows: one per TMPOMR1 row (candidate and test)
// and key question of the ticked subjects in the range that the candidate's read row answers, ordered by
// test, candidate and question number. Columns: STID, STNAME, FATHER, ROLLNO, CLASS, EXID, EXNM, EXDT, EXMK,
// ALLEXMK, EXRNK, FINRNK, QS1CANC-QS5CANC, TOPIC1-TOPIC5 (of TMPOMR1); BLOCKID, QNO (its number), SUBID,
// TAGID, QTYPEID, BASICANS, VAL (of the key row); QTYPE, QTPOS (the scheme); SUBNM, TAGNM; QRES (the result
// code), BTESTID, BSTID, BQNO, BVALU (the value read) and C3S (the marks); then what the topic and difficulty
// lists add up and sort by: QMARK (C3S as a number), QRIGHT, QWRONG, QLEFT (1 when the answer is right,
// wrong, left, else 0), TOPICNM (TAGNM, "(no topic)" for an untagged question), RIGHTCNT, WRONGCNT, LEFTCNT
// (the question's counts of VAL), RIGHTPCT (the share right in percent; Null when nobody answered) and
// DIFFORDER (1 for the test's hardest question: ascending share right, equal shares by number, unanswered
// questions last).
Result<AnalysisResult> searchQuestionResponses(const Connection& db, const AnalysisOptions& options,
                                               const QuestionRange& range, ProgressObserver& progress);

// The rows of a question-response search (above) from the tables as the
// preparation left them; a key row's VAL is its chart list when charts holds
// one (the answer counts of the pass, with the performance search's figures
// added), else the stored VAL. With statistics (the
// test statistics search), the question's item statistics follow the key's
// columns: ET, ER, EW, EL, C1N p, C2N D, C3N r, C4N KR-20, C5N delta, TQC1S
// and TQC2S (the texts of the statistics table), found by the question's
// master number. With progress, a Stop ends the rows early with a closed
// recordset; the caller asks progress whether that happened.
Result<Recordset> questionResponseRows(const Connection& db, const AnalysisOptions& options,
                                       const QuestionRange& range, const std::vector<ValueRow>& values,
                                       const ChartLists& charts,
                                       const ItemStatisticsTable* statistics = nullptr,
                                       const ProgressObserver* progress = nullptr);

} // namespace vendrel::reports
