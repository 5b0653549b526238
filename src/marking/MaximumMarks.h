#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>

namespace vendrel::marking {

// The maximum marks of a test's subjects (T606SUBJECT.MAXMK), computed from
// its answer key: each question counts its scheme's full mark (QTPOS). A
// scheme whose name sets an attempt limit ("TOP5_0": only the first five
// attempted questions of a group are scored) counts at most that many of the
// subject's questions. Deductions, bonuses and partial marks play no part.
//
// Inputs: db, the data database; testId, the test's EXID. Reads the test's
// T606SUBJECT rows, its question rows of T603ANSWER (EXID, SUBID, QTYPEID;
// the header rows "Info" ... "Info3" are not questions) and the schemes of
// T602QTYPE; rewrites MAXMK of every subject row of the test and nothing
// else, subject by subject. A subject without questions gets 0; a test
// without subject rows changes nothing. A question whose scheme no longer
// exists fails the call at its subject: the subjects written before it keep
// their new value, that subject and the later ones their old one.
//
// Callers: the score calculation (before staging and when a test's
// calculation starts), the performance report, manual marks entry.
Status calculateMaximumMarks(const Connection& db, qint64 testId);

// The maximum marks as computed, without writing them: one (SUBID, MAXMK)
// pair per subject row of the test, in the subject rows' order.
Result<QList<std::pair<qint64, double>>> computeMaximumMarks(const Connection& db, qint64 testId);

} // namespace vendrel::marking
