#pragma once

class QString;

namespace vendrel {

class ResultsWindow;

// The commands behind the results window's upload frame,
// carried out by the module of the online exchange, which the window does
// not link. The window looks them up as an extension (shell/Extension.h)
// and disables the frame's buttons when the program has none.
class ResultUploadRunner
{
public:
    virtual ~ResultUploadRunner() = default;
    // Runs the command a button names (its objectName) on the window's ticked
    // tests; false for an unknown name.
    virtual bool run(ResultsWindow& window, const QString& command) const = 0;
};

} // namespace vendrel
