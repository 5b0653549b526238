#pragma once

#include "layout/CheckTemplate.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <vector>

namespace vendrel {

// Replaces the server reading store's copy of a layout's field value map
// rows (its own T000MASTER, made when missing) by the data database's rows,
// in one transaction with the values bound: the server statement of the
// data view translates through that copy. Null numbers arrive as 0, Null
// texts as empty texts.
Status copyFieldMapsToServer(const Connection& dataDb, const Connection& server, qint64 sheetId);

// Gives a layout whose output column rows name no template block with
// COLUMN 0 an output column row for each template block that has none, and
// every template block's row its current label, as the output tab's sheet
// choice does. One transaction.
Status createMissingOutputColumns(const Connection& dataDb, qint64 sheetId,
                                  const std::vector<CheckTemplateRow>& templateRows);

} // namespace vendrel
