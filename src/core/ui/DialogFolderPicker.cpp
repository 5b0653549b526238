/*
 * Asks for a folder with Qt's directory dialog; cancelling gives an empty string.
 */
#include "core/ui/DialogFolderPicker.h"

#include <QFileDialog>

namespace vendrel {

QString DialogFolderPicker::pickFolder(QWidget* owner, const QString& title)
{
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}

} // namespace vendrel
