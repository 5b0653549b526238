#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel {

// The settings the designer window works with, and their defaults.
struct DesignerSettings
{
    QString labelFontName = QStringLiteral("Courier New");
    int labelFontSize = 5;
    int marginLeft = 100; // dots: the grid's origin from the paper's left edge
    int marginTop = 100;
    int exportType = 0; // 0 SVG, 1 Word, 2 CorelDRAW
};

// Reads settings 19, 35, 41, 52 and 54 over the defaults. A missing row, or
// a label face whose size is no number, is an error that names the row.
// Setting 41 counts text that is no number as 0.
Result<DesignerSettings> loadDesignerSettings(const Connection& db);

// A layout's own options (its SHEETOPTS items 35, 41 and 52) over the
// program's; every other item is skipped. An item 35 or 41 whose number
// parts are no numbers is an error naming it.
Result<DesignerSettings> withSheetOptions(DesignerSettings settings, const QString& sheetOptions);

// The layout's settings text (its own SHEETOPTS, or the per-sheet program
// settings when it has none) read and applied as withSheetOptions does.
// Sheet 0: the program settings alone.
Result<DesignerSettings> withLayoutOptions(const DesignerSettings& settings, const Connection& db,
                                           qint64 sheetId);

// A sheet settings text with its margins item (41) set to "left,top":
// the item replaced where the text holds one, else added at its end;
// every other item stays as it is.
QString withMarginsItem(const QString& sheetOptions, int marginLeft, int marginTop);

// Stores new margins in a stored layout's own settings text (item 41). A
// layout without a text of its own gets the program's per-sheet settings
// with the new margins; the program's setting 41 is left alone.
Status storeLayoutMargins(const Connection& db, qint64 sheetId, int marginLeft, int marginTop);

// Writes new margins as "left,top" into the program's setting 41, which
// new layouts start from; without that row nothing is written.
Status storeProgramMargins(const Connection& db, int marginLeft, int marginTop);

// The settings the designer's Settings command shows: "19,35,41,52,54".
QString designerSettingIds();
// The reading settings the layout panel's sheet-settings command shows:
// ",71" with hand-printed characters (level 1 or 3), ",72" with printed
// characters (2 or 3) and ",75,76" for the server read-data store.
QString readingSettingIds(int recognitionLevel, bool serverReadStore);

// The designer's help page below the maker's site.
QString designerHelpPath();

} // namespace vendrel
