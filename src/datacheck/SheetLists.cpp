/*
 * Builds the entries of the sheet lists, from the layouts available at a site or from the tests in
 * the answer keys. Both put an identifier and a hyphen in front of the name, and testIdOfEntry
 * relies on that form to get the test number back from the text.
 */
#include "datacheck/SheetLists.h"

#include "core/Database.h"
#include "layout/LayoutRepository.h"
#include "layout/SiteLayouts.h"
#include "platform/db/SqlDialect.h"

#include <algorithm>

namespace vendrel {

Result<std::vector<SheetListEntry>> sheetWiseList(const Connection& dataDb, const QString& siteCode)
{
    auto layouts =
        LayoutRepository(dataDb).layoutsWithBlockNamed({QStringLiteral("Info"), QStringLiteral("Info1")});
    if (!layouts) return layouts.error();
    std::vector<SheetListEntry> entries;
    for (const LayoutTitle& layout : *layouts) {
        const qint64 id = layout.sheetId;
        if (!layoutAvailableAtSite(id, siteCode)) continue;
        entries.push_back({QString::number(id) + QLatin1Char('-') + layout.sheetName, id});
    }
    // The order is by text and not by number: "1000-A" comes before "200-B".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SheetListEntry& a, const SheetListEntry& b) { return a.text < b.text; });
    return entries;
}

Result<std::vector<SheetListEntry>> testWiseList(const Connection& dataDb)
{
    // The left join keeps a test that has no T605TEST row; its entry then ends at the hyphen.
    auto rs = database().query(
        QStringLiteral("SELECT A.SHEETID, A.EXID, T.EXNAME FROM T603ANSWER A LEFT JOIN T605TEST T "
                       "ON T.EXID=A.EXID WHERE A.EXID<>0 AND A.BLOCKID='Info1' ORDER BY A.EXID DESC"),
        dataDb);
    if (!rs) return rs.error();
    std::vector<SheetListEntry> entries;
    for (; !rs->eof(); rs->moveNext()) {
        const QString test = QString::number(rs->value(1).toLongLong());
        entries.push_back({test + QLatin1Char('-') + rs->value(2).toString(), rs->value(0).toLongLong(),
                           !rs->value(0).isNull()});
    }
    return entries;
}

qint64 testIdOfEntry(const QString& shownText)
{
    const QString head = shownText.section(QLatin1Char('-'), 0, 0).trimmed();
    const double value = SqlDialect::leadingNumberSkippingBlanks(head);
    // The upper bound keeps the conversion to qint64 in range and lies below 2^53, up to which a
    // double holds whole numbers exactly.
    return value > 0 && value < 9.0e15 ? qint64(value) : 0;
}

} // namespace vendrel
