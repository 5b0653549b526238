#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "results/ResultExport.h"

namespace vendrel::results {

// The export types at the level of questions: question responses (11 to
// 14), topic-wise scores (15) and option-wise scores (41).
// Builds the table of such a type and hands it to the common output; type
// 13 writes the last search as it is to a database file of its own,
// "QUESTION" (stamped when setting 19 says so; an earlier one is kept), table
// "QRES_<test>".
Result<ResultExportOutcome> exportQuestionLevel(const Connection& db, const ResultExportRequest& request,
                                                int type, ProgressObserver& progress);

} // namespace vendrel::results
