#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// The texts of the installation's language: rows of T000MASTER with MSTID
// 5000 (CRIT1 the language, CRIT2 the text number, DESCR the text), held in
// runState().languageRows for the run.

// Loads the rows of a language into languageRows, replacing the rows held before.
// A failure to read them reaches the caller.
Status loadLanguage(int language);

// The text of a number in the loaded language, or the English default when
// there is none (no rows loaded, no row of that number, a Null text). An
// empty text in the database is a text: it is returned as it is.
QString languageText(int number, const QString& defaultText);

// The row of that text number in languageRows, made current; false when there is
// none. Shared by the lookups of the core and of its windows.
bool findLanguageRow(int number);

} // namespace vendrel
