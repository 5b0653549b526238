#pragma once

#include <QString>

namespace vendrel {

// The test and sheet layout last chosen in the module windows (GEXIDS,
// GSHIDS, GSRNMS, GEXNMS, GSHNMS of the run state), mirrored in per-user
// values of the same names under "HKEY_CURRENT_USER\Software\Brisko\".

// The first identifier of GEXIDS, read again from its per-user value when
// the variable is empty.
QString lastTestId();
// The first identifier of GSHIDS, likewise.
QString lastSheetId();
// Writes the five variables to their per-user values.
void saveLastSelections();
// Reads the five per-user values into the variables (absent: empty).
void loadLastSelections();

// A key of a settings file such as Config.ini (at most 254 characters, as
// the program has always read them); empty when the file or key is missing.
QString readIniValue(const QString& section, const QString& key, const QString& file);
// Writes a key of a settings file; always true.
bool writeIniValue(const QString& section, const QString& key, const QString& value, const QString& file);

// A text of 0 and 1 digits read as a binary number: each character whose
// digit is not 0 adds its power of two ("101" = 5, "21" = 3, "1a1" = 5).
double binaryToNumber(const QString& text);

} // namespace vendrel
