#pragma once

#include <QString>

namespace vendrel {

// The text without the characters an XML 1.0 document cannot hold (control
// characters other than tab, line feed and carriage return, unpaired
// surrogates, U+FFFE and U+FFFF), which would make the whole file unreadable.
QString xmlSafeText(const QString& text);

} // namespace vendrel
