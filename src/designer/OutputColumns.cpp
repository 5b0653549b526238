#include "designer/OutputColumns.h"

#include "core/Database.h"
#include "layout/CheckTemplate.h"
#include "platform/db/TransactionGuard.h"

#include <algorithm>

namespace vendrel {

Result<LayoutSettingsRows> prepareOutputColumns(const Connection& db, qint64 sheetId)
{
    std::vector<CheckTemplateRow> templateRows;
    auto built = loadCheckTemplate(db, sheetId);
    if (built)
        templateRows = std::move(*built);
    else if (built.error().number != TemplateMessage::SheetDataNotFound)
        return built.error();
    auto blockList = settingsBlockList(db, sheetId, templateRows);
    if (!blockList) return blockList.error();

    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    if (Status st = refreshOutputColumnRows(db, sheetId, templateRows, *blockList); !st) return st.error();
    for (const CheckTemplateRow& row : templateRows) {
        // The first title found labels a block with several.
        const auto it = std::find_if(blockList->begin(), blockList->end(), [&](const SettingsBlockRow& b) {
            return b.block.blockId == row.blockId;
        });
        const QString label = it != blockList->end() ? it->label : row.blockId;
        if (Status st = database().execute(
                QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=612 AND CRIT1=? AND NAME=?"), db,
                {label, sheetId, row.blockId});
            !st)
            return st.error();
    }
    if (!guard.commit()) return guard.error();
    return LayoutSettingsRows::load(db, sheetId);
}

} // namespace vendrel
