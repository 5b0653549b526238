#include "app/RegisterModules.h"

#include "shell/ModuleOpener.h"

// Each module that has windows registers them here, by the names of
// shell/ModuleOpener.h, with a factory that applies the caller's
// properties, for example:
//
//     moduleOpener().registerWindow(modules::OMRFORM, WindowMode::Child,
//                                   [](const QVariantMap& p, QWidget* owner) -> QWidget* {
//                                       auto* w = new OMRFORM(owner);
//                                       w->READERTYPE = p.value(QStringLiteral("READERTYPE")).toInt();
//                                       return w;
//                                   });
//
// A module that is not built into this version has no entry: its tile tells
// the operator that it is not available. The modules with windows (tests,
// answer keys, reading, results, data checking, settings, designer, online
// login) are not part of this version yet, so there is nothing to register.
void registerModuleWindows()
{
    using namespace vendrel;
    moduleOpener(); // created before any window asks for it
}
