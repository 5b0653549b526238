#include "designer/ui/ElementDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>

namespace vendrel {

namespace {

class PlatformElementDialogs : public ElementDialogs
{
public:
    std::optional<FontChoice> pickFont(QWidget* owner, const FontChoice& current) override
    {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current.font, owner);
        if (!ok) return std::nullopt;
        // The platform's font dialog has no colour part: the text colour stays.
        return FontChoice{font, current.colour};
    }
    std::optional<QColor> pickColour(QWidget* owner, const QColor& current) override
    {
        const QColor chosen = QColorDialog::getColor(current, owner);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    }
    QString pickPictureFile(QWidget* owner) override
    {
        QFileDialog dialog(owner);
        preparePictureDialog(dialog);
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles().value(0);
    }
};

ElementDialogs*& installed()
{
    static ElementDialogs* dialogs = nullptr;
    return dialogs;
}

} // namespace

void preparePictureDialog(QFileDialog& dialog)
{
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The list shows the name with its patterns as written there; the
    // patterns after it, apart by blanks, are the ones the dialog applies.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("Image Files (*.bmp;*.jpg;*.gif;*.tif;*.png) "
                                        "(*.bmp *.jpg *.gif *.tif *.png)"));
}

void setElementDialogs(ElementDialogs* dialogs)
{
    installed() = dialogs;
}

ElementDialogs& elementDialogs()
{
    static PlatformElementDialogs platform;
    return installed() ? *installed() : platform;
}

} // namespace vendrel
