#pragma once

#include "platform/Error.h"

#include <QString>

#include <optional>

namespace vendrel {

// Checks the values of "install.ini" in the program folder that start-up
// relies on (database kind, number of branches, site code, the on/off
// switches). A missing file or key is fine (the default holds); a value that
// is present but not valid fails with a message naming the file, the key and
// what it may be, so that an installation error never passes as a default.
Status checkInstallSettings(const QString& programFolder);

// The text of an on/off switch of install.ini: 1, true, yes and on (in any
// case, blanks around them aside) are on; 0, false, no, off and an empty
// text are off; any other text is no switch.
std::optional<bool> installSwitch(const QString& text);

} // namespace vendrel
