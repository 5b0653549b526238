/*
 * Runs the font, colour and picture-file dialogs and decides who answers for them. Callers go
 * through elementDialogs(), which gives the installed object or, without one, an implementation on
 * Qt's own dialogs. The font dialog embeds Qt's font chooser and adds a colour list below it. The
 * two prepare functions set up a file dialog but leave running it to the caller.
 */
#include "designer/ui/ElementDialogs.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace vendrel {

namespace {

class PlatformElementDialogs : public ElementDialogs
{
public:
    std::optional<FontChoice> pickFont(QWidget* owner, const FontChoice& current) override
    {
        FontColourDialog dialog(current, owner);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.choice();
    }
    std::optional<QColor> pickColour(QWidget* owner, const QColor& current) override
    {
        const QColor chosen = QColorDialog::getColor(current, owner);
        // QColorDialog reports a cancel as an invalid colour, which becomes the empty optional
        // here.
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    }
    QString pickPictureFile(QWidget* owner) override
    {
        QFileDialog dialog(owner);
        preparePictureDialog(dialog);
        if (dialog.exec() != QDialog::Accepted) return {};
        // value(0) gives an empty string for an empty list, the same answer as a cancel.
        return dialog.selectedFiles().value(0);
    }
};

// Hands out a reference to the pointer itself, so setElementDialogs can assign through it and
// elementDialogs reads the same variable.
ElementDialogs*& installed()
{
    static ElementDialogs* dialogs = nullptr;
    return dialogs;
}

// The basic colours a font's colour list offers, in their usual order.
struct NamedColour
{
    const char* name;
    // Holds no alpha part; QColor built from a QRgb ignores alpha and is opaque.
    QRgb rgb;
};
constexpr NamedColour BasicColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

QIcon swatch(const QColor& colour)
{
    QPixmap square(16, 12);
    square.fill(colour);
    QPainter frame(&square);
    frame.setPen(Qt::black);
    // The one-pixel pen reaches one pixel past the given width and height, so 15 by 11 frames the
    // full 16 by 12 square.
    frame.drawRect(0, 0, 15, 11);
    return QIcon(square);
}

} // namespace

FontColourDialog::FontColourDialog(const ElementDialogs::FontChoice& preset, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Font"));
    auto* layout = new QVBoxLayout(this);
    m_font = new QFontDialog(preset.font, this);
    // The chooser sits inside this dialog as a plain child: its own buttons would compete with the
    // OK and Cancel below, and a native dialog cannot be embedded.
    m_font->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_font->setWindowFlags(Qt::Widget);
    layout->addWidget(m_font);
    m_colour = new QComboBox(this);
    m_colour->setObjectName(QStringLiteral("cmbFontColour"));
    for (const NamedColour& c : BasicColours)
        m_colour->addItem(swatch(QColor(c.rgb)), QLatin1String(c.name), QColor(c.rgb));
    // QColor compares its colour model too, so an HSV red would not match the list's RGB red
    // without toRgb. An invalid preset counts as black.
    const QColor wanted = preset.colour.isValid() ? preset.colour.toRgb() : QColor(Qt::black);
    int at = m_colour->findData(wanted);
    // A preset outside the sixteen is appended and selected, so accepting the dialog unchanged
    // returns the same colour. For example, 0x123456 is not found and becomes entry 16, after
    // entries 0 to 15.
    if (at < 0) {
        m_colour->addItem(swatch(wanted), QStringLiteral("Custom"), wanted);
        at = m_colour->count() - 1;
    }
    m_colour->setCurrentIndex(at);
    auto* colourRow = new QFormLayout;
    colourRow->addRow(QStringLiteral("Color:"), m_colour);
    layout->addLayout(colourRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ElementDialogs::FontChoice FontColourDialog::choice() const
{
    // Reads the colour from the item's data and not its label, which is how a "Custom" entry gives
    // back its real value.
    return {m_font->currentFont(), m_colour->currentData().value<QColor>()};
}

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

void prepareBackgroundDialog(QFileDialog& dialog)
{
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("Bitmap Files (*.bmp)"));
}

// Stores the pointer without taking ownership: the object must outlive its installation, and
// nothing here deletes it.
void setElementDialogs(ElementDialogs* dialogs)
{
    installed() = dialogs;
}

ElementDialogs& elementDialogs()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static PlatformElementDialogs platform;
    return installed() ? *installed() : platform;
}

} // namespace vendrel
