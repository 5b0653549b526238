#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "reports/AnalysisData.h"

namespace vendrel::reports {

// Report kind "4" QUESTION RESPONSE (OPTION WISE).
//
// First every ticked test is checked (nothing is changed when one fails):
// message 1139 "EXTRACTED DATA NOT FOUND FOR TEST [id]!" when it has no
// value database, 1151 "OPTION SCORE RECORDS NOT FOUND FOR TEST [id]!" when
// it has no option-mark rows in QVALUE. Then each option-mark row's REMARK
// in QVALUE becomes "count,total": the candidates whose first sheet read
// exactly that option for the question (the option without surrounding
// blanks against the read value as stored: "AB" and " B " count for
// neither "A" nor "B"), and the largest number of
// first-sheet answers to any one question of the test.
//
// The rows: one per first-sheet answer to a key question and option row of
// that question (one row with empty option columns when the question has
// none), ordered by test, question, option and candidate. Columns: every
// column of the key row of T603ANSWER (A), the answer's TBLDATA row (B),
// the subject of T000MASTER (SM), the test subject of T606SUBJECT (S), the
// test of T605TEST (T), the marking scheme of T602QTYPE (Q), the option row
// of QVALUE (V) and the candidate of T609STUDENT (ST), a name two of them
// share led by the letter ("A.EXID", "SM.NAME", "ST.NAME"); a key row
// without its subject, test subject, test or scheme is not listed, a
// candidate who is not registered leaves ST's columns null. Then OPTCOUNT
// (the count of REMARK), RESPONSES (its total) and the question's choice,
// the same on all its rows: CHOICEOPT (the option most candidates read,
// tied options joined by ","; Null when no option was read), CHOICECOUNT,
// CHOICEPCT (its share of RESPONSES in percent), CHOICEISKEY ("Yes" when the
// key BASICANS is among the most chosen, "No" when not), KEYCOUNT and KEYPCT
// (the count and share of the option that is the key; Null when no option
// row is the key).
//
// Progress: for each test from 0 to its option rows, one step an option
// row, while the counts are worked out. Stop is looked at on each step and
// within the loops over the candidates' answers.
Result<AnalysisResult> searchOptionResponses(const Connection& db, const AnalysisOptions& options,
                                             ProgressObserver& progress);

} // namespace vendrel::reports
