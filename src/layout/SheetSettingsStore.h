#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel {

// The per-sheet settings of a layout (T600SHEET.SHEETOPTS and SHEETDPI)
// and the live settings they are loaded into and saved from: the T000MASTER
// rows with MSTID 602 of the data database.
//
// Statements run on the connection each call is given (the data database
// or the settings window's own connection); the live settings list is
// always composed from the data database the store was made with.
class SheetSettingsStore
{
public:
    explicit SheetSettingsStore(const Connection& dataDb) : m_dataDb(dataDb) {}

    // The sheet's settings become the live ones (withMarginsText: also
    // settings 21, 33 and 1 from its SHEETDPI text); global settings are never set.
    Status loadSheetSettings(int sheetId, const Connection& db, bool withMarginsText);
    // The sheet's settings text, or the live list when the sheet has none;
    // with marginsText also its SHEETDPI text (or the fallback) there.
    // Live rows untouched.
    Result<QString> readSheetSettings(int sheetId, const Connection& db, QString* marginsText = nullptr);
    // withMarginsText: built-in defaults into the live rows and, for a sheet
    // above 0, into the sheet's two texts. Without it nothing happens.
    Status resetSheetSettings(int sheetId, const Connection& db, bool withMarginsText);
    // The live settings into the sheet's texts (SHEETDPI only withMarginsText).
    // Nothing happens for a sheet of 0 or below.
    Status saveSheetSettings(int sheetId, const Connection& db, bool withMarginsText);

private:
    // The live settings list: items of the live rows outside the global
    // list, each followed by "¦" (empty without rows).
    Result<QString> liveSettingsList() const;
    Status applySettingItems(const QString& text, const Connection& db) const;

    Connection m_dataDb;
};

} // namespace vendrel
