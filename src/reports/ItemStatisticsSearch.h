#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "reports/AnalysisData.h"
#include "reports/AnalysisQuestionResponses.h"
#include "reports/ItemStatistics.h"

#include <vector>

namespace vendrel::reports {

// The inputs of the question-response kinds (question response, test
// statistics, test performance) after the preparation: the value databases
// of the ticked tests and their rows, the key questions, and the candidates
// of the rebuilt score work table, one per candidate and test.
struct QuestionResponseInputs
{
    ValueDatabases files;
    std::vector<ValueRow> values;
    std::vector<KeyQuestion> keys;
    std::vector<CandidateTotal> candidates;
};

// The preparation the question-response kinds share: finds every ticked
// test's value database (message 1150 "OMRVALUE DATABASE NOT FOUND FOR
// TEST [id]!" and nothing rebuilt when one is missing), rebuilds the score
// work table TMPOMR by the nested score search and from it TMPOMR1, and
// reads the inputs. A file data database is compacted in place first. When
// the result carries a message or a stop, the search ends there; a notice
// (no row selected while the work table has rows) goes on.
Result<QuestionResponseInputs> prepareQuestionResponses(const Connection& db, const AnalysisOptions& options,
                                                        ProgressObserver& progress, AnalysisResult& ended);

// The questions of the pass: one per sheet and master question number of
// the ticked subjects, in number order.
std::vector<ItemQuestion> questionsOfPass(const std::vector<KeyQuestion>& keys,
                                          const QList<qint64>& subjectIds);

// The read answers matched to their key questions: a value row belongs to
// the key row of its test with the same question number on the sheet
// (BLOCKID), and counts for that row's master question (MQNO), so that the
// questions of a shuffled copy count for the questions they were made from.
std::vector<ItemResponse> responsesOfPass(const QuestionResponseInputs& inputs);

// What the item statistics of the pass are worked out from: its questions,
// the read answers matched to them, and the candidates' totals.
ItemStatisticsInput inputOfPass(const QuestionResponseInputs& inputs, const QList<qint64>& subjectIds);

// The right, wrong and left counts "R,W,L" of each question of the pass,
// for every key row of the ticked tests with the question's sheet and
// master number (MQNO as stored). Reads the key, changes nothing. A
// progress observer sees the questions counted, 0 of them first.
Result<ChartLists> answerCountLists(const Connection& db, const QList<qint64>& testIds,
                                    const std::vector<KeyQuestion>& keys, const ItemStatisticsTable& table,
                                    const std::vector<ItemQuestion>& questions,
                                    ProgressObserver* progress = nullptr);

// Stores each chart list in VAL of its key row (by T603ANSWER.ID), cut to
// the column's 255 characters, in one transaction. The bubble places of the
// key (BOXX, BOXY) are left as they are.
Status storeChartLists(const Connection& db, const ChartLists& lists);

// Empties the item statistics table TMPQ and writes one row per question
// number: counts, p, D, r, KR-20 (Null when not defined), delta and the two
// texts of means and groups.
Status writeItemStatisticsTable(const Connection& db, const ItemStatisticsTable& table);

// Report kind "3" TEST STATISTICS: the preparation, the question pass with
// the answer counts, the item statistics table TMPQ, and the rows of the
// question-response search with each question's row of TMPQ
// (questionResponseRows with statistics, in the range). reportRows, what
// the statistics templates print: one row per question number with the
// columns of TMPQ (QNO, ET, ER, EW, EL, C1N p, C2N D, C3N r, C4N KR-20, C5N
// delta, C1S, C2S), the symbols by name (RU, RL, GROUPN, CANDIDATES,
// MEANRIGHT, MEANWRONG, SD, MEAN), the tests' names EXNAMES and the
// whole-test figures as text KR20TEXT and DELTATEXT ("not defined" when they
// cannot be computed), and the item response curve of the question over
// five ability groups (IRC1 to IRC5 the share right, Null for a group
// without answers; IRC1R.., IRC1N.. its right answers and answers;
// GRP1SIZE.., GRP1LOW.., GRP1HIGH.. each group's candidates and lowest and
// highest total, GRP1TEXT.. "marks 1 - 3, 4 candidates" or "no candidate";
// the same in every row).
Result<AnalysisResult> searchTestStatistics(const Connection& db, const AnalysisOptions& options,
                                            const QuestionRange& range, ProgressObserver& progress);

} // namespace vendrel::reports
