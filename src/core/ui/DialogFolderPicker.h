#pragma once

#include "core/FolderPicker.h"

namespace vendrel {

// The folder picker of the running program: the platform's folder dialog,
// showing only folders.
class DialogFolderPicker : public FolderPicker
{
public:
    QString pickFolder(QWidget* owner, const QString& title) override;
};

} // namespace vendrel
