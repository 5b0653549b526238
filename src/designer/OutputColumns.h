#pragma once

#include "layout/LayoutSettingsRows.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

namespace vendrel {

// Makes a stored layout's output column rows ready for the output columns
// panel and loads its settings rows: the layout's template is built as the
// data window builds it (header blocks, then the others; none when either
// set is empty) and stored as the reading template (T603ANSWER rows of
// EXID 0, those of every other layout dropped), every template block
// without a row gets one,
// and every row of a template block gets its label again from the block's
// field title and type ("2-[GENDER][GENERAL]"), its COL and R1 to R3 kept.
// Rows of blocks no longer in the template stay.
Result<LayoutSettingsRows> prepareOutputColumns(const Connection& db, qint64 sheetId);

} // namespace vendrel
