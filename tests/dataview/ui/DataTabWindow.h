#pragma once

#include "datacheck/ui/DataCheckWindow.h"
#include "dataview/ui/DataViewPanel.h"
#include "shell/ModuleOpener.h"

#include <QTabWidget>

#include <memory>

namespace vendrel::test {

// The sheet-wise data window on its EXTRACT DATA tab, whose panel the module
// opener makes as the program does.
inline std::unique_ptr<DataCheckWindow> openDataTab()
{
    moduleOpener().registerOperation(modules::CHECKDATA_FrameDATA, [](const QVariantMap&, QWidget* owner) {
        return QVariant::fromValue(makeDataViewPanel(owner));
    });
    auto window = std::make_unique<DataCheckWindow>(FormType::SheetWise);
    window->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::DataTab);
    return window;
}

inline void closeDataTab(std::unique_ptr<DataCheckWindow>& window)
{
    window.reset();
    moduleOpener().unregister(modules::CHECKDATA_FrameDATA);
}

} // namespace vendrel::test
