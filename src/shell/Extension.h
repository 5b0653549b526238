#pragma once

#include <memory>

namespace vendrel {

// A part that one module offers to the windows of another module that does
// not link it (a tab of the data window, the results window's upload
// commands), found by the type of its interface. The interface belongs to
// the window that offers the place; the program installs one implementation
// at start-up (app/RegisterModules), and the window does without when none
// is installed.
template <class Interface> class Extension
{
public:
    // The installed implementation; null when the program has none.
    static Interface* get() { return slot().get(); }
    // Replaces the installed implementation.
    static void install(std::unique_ptr<Interface> implementation) { slot() = std::move(implementation); }
    static void remove() { slot().reset(); }

private:
    static std::unique_ptr<Interface>& slot()
    {
        static std::unique_ptr<Interface> installed;
        return installed;
    }
};

} // namespace vendrel
