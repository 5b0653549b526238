#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <vector>

namespace vendrel {

// One entry of a tab's sheet list: the text shown and the sheet it binds.
struct SheetListEntry
{
    QString text;
    qint64 sheetId = 0;
    // False for a test whose key rows name no sheet: the entry binds nothing.
    bool bound = true;
};

// The layouts of a sheet-wise window: every layout with an Info or Info1
// block whose identifier, written with at least seven digits, starts with
// 0000, 0101, 0112 or the site code; shown "sheet-name", ordered by that text.
Result<std::vector<SheetListEntry>> sheetWiseList(const Connection& dataDb, const QString& siteCode);

// The tests of a test-wise window: every test whose key has an Info1 row,
// shown "test-name", bound to the test's sheet, the highest test first.
Result<std::vector<SheetListEntry>> testWiseList(const Connection& dataDb);

// The test a test-wise entry names: the number its shown text starts with,
// up to the first "-" ("1203-MID TERM" gives 1203; a text without a leading
// number gives 0).
qint64 testIdOfEntry(const QString& shownText);

} // namespace vendrel
