#pragma once

#include "datacheck/ui/DataCheckWindow.h"
#include "dataview/ui/DataViewPanel.h"
#include "shell/Extension.h"

#include <QTabWidget>

#include <memory>

namespace vendrel::test {

// The sheet-wise data window on its EXTRACT DATA tab, whose panel the
// installed tab factory makes as in the program.
inline std::unique_ptr<DataCheckWindow> openDataTab()
{
    Extension<DataViewTabFactory>::install(std::make_unique<DataViewPanelFactory>());
    auto window = std::make_unique<DataCheckWindow>(FormType::SheetWise);
    window->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::DataTab);
    return window;
}

inline void closeDataTab(std::unique_ptr<DataCheckWindow>& window)
{
    window.reset();
    Extension<DataViewTabFactory>::remove();
}

} // namespace vendrel::test
