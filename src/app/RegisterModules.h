#pragma once

// Fills the module opener with the windows and operations of the modules
// built into this program. main() calls it once, before the main window shows.
void registerModuleWindows();

namespace vendrel {
using ::registerModuleWindows;
} // namespace vendrel
