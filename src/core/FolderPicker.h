#pragma once

#include <QString>

class QWidget;

namespace vendrel {

// Asks the operator for a folder. The program installs one that opens the
// platform's folder dialog; tests install one that answers from a script,
// so that no test waits on a window.
class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    // The chosen folder, or the empty text when the operator cancels.
    virtual QString pickFolder(QWidget* owner, const QString& title) = 0;
};

void setFolderPicker(FolderPicker* picker);
FolderPicker* folderPicker();

// Asks the operator for a folder through the installed folder picker; the
// empty text when the operator cancels (or no picker is installed).
QString askForFolder(QWidget* owner, const QString& title);

} // namespace vendrel
