#pragma once

#include "platform/SheetSettingsItems.h"

#include <QString>
#include <QStringList>

namespace vendrel {

// The two per-sheet settings texts of a layout (T600SHEET).
//
// SHEETOPTS, the sheet settings string: its items and their one reading
// rule are in platform/SheetSettingsItems.h, shared with the reader.
//
// SHEETDPI: settings 21, 33 and 1 joined by ";": the four index search
// margins, the index mark width and height, and the numbering flag of
// numeric bubble rows ("10,10,10,10;7,7;1"). It holds no resolution.
namespace SheetSettingsText {

// The built-in defaults written by a reset.
QString defaultSheetOpts();

// The SHEETDPI text of a reset, and the one used for a sheet without its own.
QString defaultSheetDpi();  // "10,10,10,10;7,7;1"
QString fallbackSheetDpi(); // "1,1,1,1;7,7;1"

// A stored SHEETDPI text counts as present only when it holds a ";".
bool isPresentSheetDpi(const QString& sheetDpi);

// The three parts of a SHEETDPI text; a part the text lacks or leaves empty
// (blanks only) is taken from the fallback text, so the result always has
// three parts, none of them empty.
QStringList sheetDpiParts(const QString& sheetDpi);

} // namespace SheetSettingsText
} // namespace vendrel
