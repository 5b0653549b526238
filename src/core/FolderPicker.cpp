#include "core/FolderPicker.h"

#include <QDir>

namespace vendrel {

QString askForFolder(QWidget* owner, const QString& title)
{
    FolderPicker* picker = folderPicker();
    if (!picker) return {};
    const QString chosen = picker->pickFolder(owner, title);
    if (chosen.isEmpty()) return {};
    // A folder comes back without its trailing separator, except the root.
    return QDir::cleanPath(chosen);
}

namespace {
FolderPicker*& currentPicker()
{
    static FolderPicker* p = nullptr;
    return p;
}
} // namespace

void setFolderPicker(FolderPicker* picker)
{
    currentPicker() = picker;
}

FolderPicker* folderPicker()
{
    return currentPicker();
}

} // namespace vendrel
