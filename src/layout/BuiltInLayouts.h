#pragma once

#include "platform/Error.h"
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

} // namespace BuiltInLayouts
} // namespace vendrel
