#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

#include <optional>

class QComboBox;
class QFileDialog;
class QFontDialog;
class QWidget;

namespace vendrel {

// The font, colour and picture-file dialogs of the label and picture
// panels, behind one interface, so that tests answer them and no test
// waits on a dialog. Without one installed the platform's dialogs answer.
class ElementDialogs
{
public:
    virtual ~ElementDialogs() = default;
    struct FontChoice
    {
        QFont font;
        QColor colour;
    };
    // Each gives nothing when the operator cancels.
    virtual std::optional<FontChoice> pickFont(QWidget* owner, const FontChoice& current) = 0;
    virtual std::optional<QColor> pickColour(QWidget* owner, const QColor& current) = 0;
    // A picture file (bmp, jpg, gif, tif, png); empty when cancelled.
    virtual QString pickPictureFile(QWidget* owner) = 0;
};

// The label panel's font dialog: the platform's font choice with its
// effects part, strikeout, underline and the text colour, which the label
// takes with the font. The colour is one of the sixteen basic colours, or
// the preset one when it is none of them.
class FontColourDialog : public QDialog
{
public:
    explicit FontColourDialog(const ElementDialogs::FontChoice& preset, QWidget* parent = nullptr);
    ElementDialogs::FontChoice choice() const;

private:
    QFontDialog* m_font = nullptr;
    QComboBox* m_colour = nullptr;
};

// The picture-file dialog as the picture panel opens it: one existing file,
// listed under "Image Files (*.bmp;*.jpg;*.gif;*.tif;*.png)".
void preparePictureDialog(QFileDialog& dialog);

// The trace background's file dialog: one existing file, listed under
// "Bitmap Files (*.bmp)".
void prepareBackgroundDialog(QFileDialog& dialog);

// Installs the dialogs (nullptr: the platform's again).
void setElementDialogs(ElementDialogs* dialogs);
ElementDialogs& elementDialogs();

} // namespace vendrel
