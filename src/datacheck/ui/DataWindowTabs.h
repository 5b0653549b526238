#pragma once

class QWidget;

namespace vendrel {

class DataCheckWindow;

// The data window's tabs whose panels other modules make, so that the
// window does not link them. The window looks them up as extensions
// (shell/Extension.h) and shows a notice in a tab whose factory the program
// does not have.

// The EXTRACT DATA tab.
class DataViewTabFactory
{
public:
    virtual ~DataViewTabFactory() = default;
    // A new panel for the tab of the window.
    virtual QWidget* makePanel(DataCheckWindow& window) const = 0;
};

// The UPLOAD tab.
class UploadTabFactory
{
public:
    virtual ~UploadTabFactory() = default;
    // A new panel for the tab of the window.
    virtual QWidget* makePanel(DataCheckWindow& window) const = 0;
};

} // namespace vendrel
