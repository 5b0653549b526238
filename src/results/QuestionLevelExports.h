#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "results/ResultExport.h"

namespace vendrel::results {

// The export types at the level of questions, each the builder of its row
// of the export table (ResultExportTypes.cpp): the table is built and handed
// to the common output.

// Question responses: 11 (answers as read), 12 (R/W/L/C) and 14 (scores per
// question), with the best candidates' sheets when asked for.
Result<ResultExportOutcome> exportQuestionResponses(const Connection& db, const ResultExportRequest& request,
                                                    int type, ProgressObserver& progress);
// Type 13: the last search as it is to a database file of its own,
// "QUESTION" (stamped when setting 19 says so; an earlier one is kept),
// table "QRES_<test>".
Result<ResultExportOutcome> exportQuestionResponseDatabase(const Connection& db,
                                                           const ResultExportRequest& request,
                                                           ProgressObserver& progress);
// Type 15: topic-wise scores.
Result<ResultExportOutcome> exportTopicScores(const Connection& db, const ResultExportRequest& request,
                                              ProgressObserver& progress);
// Type 41: option-wise scores.
Result<ResultExportOutcome> exportOptionWiseScores(const Connection& db, const ResultExportRequest& request,
                                                   ProgressObserver& progress);

} // namespace vendrel::results
