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
// matched by name. Returns the number of rows written. The progress runs
// from 0 to the number of TMPOMR rows, one step a row.
Result<int> buildCandidateTestTable(const Connection& db, ProgressObserver* progress = nullptr);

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
// pass in VAL of the key rows, and the rows (questionResponseRows);
// reportRows: those rows as the templates print them
// (questionResponseReportRows).
Result<AnalysisResult> searchQuestionResponses(const Connection& db, const AnalysisOptions& options,
                                               const QuestionRange& range, ProgressObserver& progress);

// The rows of a question-response search from the tables as the searches
// leave them: one per TMPOMR1 row (candidate and test) and key question of
// its test (T603ANSWER) whose number is not 0, whose subject is ticked and
// that lies in the range, for each read row of the candidate that names the
// question as the key does (test, candidate and question text), ordered by
// test, candidate and question number. Columns: every column of TMPOMR1 (O),
// T603ANSWER (A), T602QTYPE (Q), the subject row (S: T000MASTER 600, CRIT1
// 0) and the tag row (T: T000MASTER 603), a name several of them hand out
// led by the table's letter ("O.EXID", "A.EXID", "S.NAME", "T.NAME"); then
// QRES (the result code), BTESTID, BSTID, BQNO, BVALU (the value read); with
// statistics (the test statistics search) every column of TMPQ, found by the
// question's own number; last C3S (the marks). Names that the statistics
// share with the rest are led by "DT.", "TQ." and "B." ("B.C3S"). A scheme,
// subject or tag that is missing gives Nulls; one that two rows carry gives
// a row for each. With progress, a Stop ends the rows early with a closed
// recordset; the caller asks progress whether that happened.
Result<Recordset> questionResponseRows(const Connection& db, const AnalysisOptions& options,
                                       const QuestionRange& range, const std::vector<ValueRow>& values,
                                       bool withStatistics, const ProgressObserver* progress = nullptr);

// What the question-response and performance templates print, made from
// the rows above: every column of the rows, then (where the rows do not
// carry the name already) EXID (the candidate's test), QNO (the question's
// number), SUBNM and TAGNM (the subject's and the tag's name), TOPICNM (TAGNM,
// "(no topic)" for an untagged question), QMARK (C3S as a number), QRIGHT,
// QWRONG, QLEFT (1 when the answer is right, wrong, left, else 0), RIGHTCNT,
// WRONGCNT, LEFTCNT (the question's counts at the head of VAL), RIGHTPCT
// (the share right in percent; Null when nobody answered) and DIFFORDER (1
// for the test's hardest question of the rows: ascending share right, equal
// shares by number, unanswered questions last). With oneRowPerCandidate
// only the first row of each candidate and test is kept.
Result<Recordset> questionResponseReportRows(const Recordset& rows, bool oneRowPerCandidate = false);

} // namespace vendrel::reports
