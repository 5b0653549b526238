#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QString>

namespace vendrel {

// The five built-in layouts of an installation with the Kelvard operation
// panel: four answer sheets and one data form. They are kept as data in the
// library, not in the database, in the current layout format (spacings and
// positions in dots at 300 per inch, SheetDPI the margins text). Each call
// builds new in-memory recordsets with the columns of T600SHEET and
// T600BLOCK; the current row is the last one added.
namespace BuiltInLayouts {

// The sheet rows whose SheetID is the identifier, all five for 0.
Result<Recordset> sheetRows(int sheetId);
// The block rows of the sheet whose identifier is the numeric value of the
// text; no rows for any other value.
Result<Recordset> blockRows(const QString& sheetId);

// Writes the built-in sheet (all five for 0) into T600SHEET and T600BLOCK,
// in the columns the tables have, where the table holds no sheet of that
// identifier yet; one transaction. The test window, the key skeleton and the
// data window look for a layout there, whichever panel reads it.
Status storeInLayoutTables(const Connection& db, int sheetId = 0);

} // namespace BuiltInLayouts

// True when the operation-panel setting (26) selects the built-in layouts.
Result<bool> builtInLayoutsChosen(const Connection& dataDb);

} // namespace vendrel
