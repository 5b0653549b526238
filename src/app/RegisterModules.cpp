#include "app/RegisterModules.h"

#include "marking/ui/AnswerKeyWindow.h"
#include "reading/ui/ReadingWindow.h"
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
// the operator that it is not available. Of the modules with windows
// reading and the answer-key window are built so far (tests, marking schemes,
// tagging, option marks, results, data checking, settings, designer and
// online login are not).
void registerModuleWindows()
{
    using namespace vendrel;
    moduleOpener().registerWindow(
        modules::OMRFORM, WindowMode::Child, [](const QVariantMap& p, QWidget* owner) -> QWidget* {
            const int type = p.value(QStringLiteral("READERTYPE")).toInt();
            if (type != int(ReaderType::AnswerSheets) && type != int(ReaderType::Forms)) return nullptr;
            return new ReadingWindow(ReaderType(type), owner);
        });
    moduleOpener().registerWindow(
        modules::ANSWER, WindowMode::Child,
        [](const QVariantMap&, QWidget* owner) -> QWidget* { return new AnswerKeyWindow(owner); });
}
