#pragma once

#include "platform/Error.h"

#include <optional>

namespace vendrel {

class Connection;

// The sheet layout a test is read with. A test keeps no layout of its own:
// its answer-key rows (T603ANSWER) carry it, the same in every row, and the
// first row (in ID order) answers. Nothing for a test without key rows, or
// whose first row names no sheet.
Result<std::optional<qint64>> sheetOfTest(const Connection& db, qint64 testId);

} // namespace vendrel
