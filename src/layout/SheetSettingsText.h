#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel {

// The two per-sheet settings texts of a layout (T600SHEET).
//
// SHEETOPTS, the sheet settings string: items "¦S" + the setting number
// with at least three digits + "¡" + the value, e.g. "¦S005¡30¦S006¡0,15¦",
// covering every program setting (T000MASTER, MSTID 602) outside the global
// setting list. The separators are U+00A6 and U+00A1.
//
// SHEETDPI: settings 21, 33 and 1 joined by ";": the four index search
// margins, the index mark width and height, and the numbering flag of
// numeric bubble rows ("10,10,10,10;7,7;1"). It holds no resolution.
namespace SheetSettingsText {

inline const QChar ItemSeparator(0x00A6);  // "¦"
inline const QChar ValueSeparator(0x00A1); // "¡"

// The global setting IDs, never written into nor set from a sheet settings string.
QString globalSettingIds(); // "1,19,21,23,26,28,29,33,34,44,46,48,49,50,54,55,56,61,63,66,67,68,69,70,73"
bool isGlobalSetting(int id);

struct Item
{
    int id = 0;
    QString value;
};

// A stored text counts as the sheet's own only when it holds both separators.
bool isPresent(const QString& sheetOpts);

// The reading rule every reader uses: split at "¦", skip empty pieces and
// pieces without "¡"; the number is the leading digits after the piece's
// first character, the value the text between the first and the next "¡".
QList<Item> parse(const QString& text);

// "S" + the number with at least three digits + "¡" + the value.
QString itemText(int id, const QString& value);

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
