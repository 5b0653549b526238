#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel {

// Why a skeleton could not be laid down: the language text number and its
// English text.
struct SkeletonProblem
{
    int messageNumber = 0;
    QString english;
};

// The problems, by text number.
inline constexpr int kQuestionsNotFound = 807;     // the layout has no question block
inline constexpr int kDefinitionIncomplete = 588;  // the test has no subject row
inline constexpr int kQuestionCountMismatch = 808; // more questions than question blocks

// Lays down the answer-key skeleton of a test in T603ANSWER: one row for
// each identifier block of the layout (always "Info" and "Info1", "Info2"
// and "Info3" when the layout has them) and one row for each question of
// the test's subjects, in STARTQ order, on the layout's question blocks in
// block order; every key empty, no marking scheme and no topic tag.
//
// The caller has removed the test's earlier rows. Everything is written in
// one transaction (the caller's when one is open); a problem writes nothing
// and is handed back in *problem (the result is then still a success).
Status layAnswerKeySkeleton(const Connection& db, qint64 testId, qint64 sheetId, SkeletonProblem* problem);

} // namespace vendrel
