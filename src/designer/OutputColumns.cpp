#include "designer/OutputColumns.h"

#include "core/Database.h"
#include "layout/CheckTemplate.h"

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

    if (Status st = refreshOutputColumnRows(db, sheetId, templateRows, *blockList); !st) return st.error();
    return LayoutSettingsRows::load(db, sheetId);
}

} // namespace vendrel
