#pragma once

#include "core/AskText.h"
#include "core/MessagePresenter.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <functional>
#include <optional>

namespace vendrel {

// The test of the latest key rows of a sheet (T603ANSWER, highest test and
// row first); 0 when the sheet has none.
Result<qint64> latestKeyTestOfSheet(const Connection& dataDb, qint64 sheetId);

// The default test of a forms batch whose sheet has questions but no test
// block: asked in the input box with the proposal until the answer is a
// test above 0; after each invalid answer the operator is asked whether to
// enter it again. Nothing when the operator gives up (anything but Yes):
// the batch ends early.
std::optional<qint64> askDefaultTest(qint64 proposal, const AskText& ask, const AskOperator& question);

// The first number AUTO ID gives in a batch.
struct AutoIdStart
{
    bool cancelled = false; // Cancel: the batch ends before its first file
    qint64 start = 0;       // may stay below the next free number ("No"): the store then gives that one
};

// AUTO ID 2 on the first folder of a READ SHEET run: the operator types the
// start; one below the next free number is asked about (Yes: type again,
// No: go on with the next free numbers, Cancel or no answer: end).
// `nextFree` is looked up again before each question.
Result<AutoIdStart> askAutoIdStart(const std::function<Result<qint64>()>& nextFree, const AskText& ask,
                                   const AskOperator& question);

} // namespace vendrel
