#pragma once

#include <QList>
#include <QString>

namespace vendrel {

// The items of a layout's settings text (T600SHEET.SHEETOPTS): "¦S" + the
// setting number with at least three digits + "¡" + the value, e.g.
// "¦S005¡30¦S006¡0,15¦", covering every program setting outside the global
// list. The separators are U+00A6 and U+00A1. The one reading rule of the
// text, shared by the layout (which copies it into the settings rows and
// writes it) and the reader (which reads a sheet with it).
namespace SheetSettingsText {

inline const QChar ItemSeparator(0x00A6);  // "¦"
inline const QChar ValueSeparator(0x00A1); // "¡"

// The global setting IDs as an SQL list:
// "1,19,21,23,26,28,29,33,34,44,46,48,49,50,54,55,56,61,63,66,67,68,69,70,73".
QString globalSettingIds();
bool isGlobalSetting(int id);

struct Item
{
    int id = 0; // 0 when the piece names no setting
    QString value;
};

// A stored text counts as the sheet's own only when it holds both separators.
bool isPresent(const QString& sheetOpts);

// Splits at "¦", skipping empty pieces and pieces without "¡"; the value is
// the text between the first and the next "¡". The number is the run of
// digits right after the piece's first character ("S"), as the program
// writes it; a run that is not a plain number (a blank before it, digits of
// another script, more than fits an int) names no setting (0), so a text the
// program did not write sets nothing.
QList<Item> parse(const QString& text);

// "S" + the number with at least three digits + "¡" + the value.
QString itemText(int id, const QString& value);

} // namespace SheetSettingsText
} // namespace vendrel
