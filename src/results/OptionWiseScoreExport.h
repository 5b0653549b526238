#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "results/QuestionResponseExport.h"

#include <QList>
#include <QStringList>

namespace vendrel::results {

// Export type 41, the option-wise scores of the one ticked test, from an
// option-wise question-response search: one row per candidate (the answer
// read for every question "Q<n>", the option mark it earns "Q<n>MK", the
// marks per subject and "TOTAL"), one row per option letter of the test's
// option marks counting who chose it, then the rows CORRECT, INCORRECT,
// BLANK, COUNT SUM, VALUE SUM and DIVISION; the largest count of each
// counting row is highlighted. Several ticked tests are refused.
Result<QuestionLevelTable> optionWiseScoreTable(const Connection& db, const Recordset& search,
                                                const QList<qint64>& tests, const QStringList& captions,
                                                ProgressObserver& progress);

} // namespace vendrel::results
