/*
 * Shows the properties of one label or one picture and writes what the operator enters into the
 * layout document. showLabel or showImage has to choose the element first; it fills the boxes and
 * keeps what cancel will put back. After that most edits go straight into the element and emit
 * documentChanged, while X, Y and the picture's file name wait for update. update checks that the
 * element stays within reach on the canvas and keeps the panel open when it does not. The
 * remaining properties live in one option text per element, in which withOptionItem replaces
 * single items.
 */
#include "designer/ui/PrintedElementPanels.h"

#include "core/Language.h"
#include "core/MessageBox.h"
#include "designer/BlockPanelRules.h"
#include "designer/CanvasFrame.h"
#include "designer/CanvasRules.h"
#include "designer/DesignerLists.h"
#include "designer/ElementOptions.h"
#include "designer/ElementSizes.h"
#include "designer/LayoutPictures.h"
#include "designer/LayoutProperties.h"
#include "designer/ui/ElementDialogs.h"
#include "designer/ui/PanelControls.h"
#include "designer/ui/SpaceKeepsFocus.h"
#include "layout/SheetUnits.h"
#include "layout/export/ExportLabels.h"
#include "platform/RegularFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vendrel {

namespace {

// Spells a flag for the option text. BackStyle and BorderStyle do not go through here: they are
// stored as 1 and 0.
QString flagText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// A flag that cannot be read from the options counts as off.
bool flagOf(const LabelOptions& o, LabelOptions::Slot slot)
{
    const auto v = o.flag(slot);
    return v.ok() && *v;
}

// Stored colours are 0x00BBGGRR; a system colour (negative) shows as the fallback.
QColor colourOf(const LabelOptions& o, LabelOptions::Slot slot, QColor fallback)
{
    const auto v = o.number(slot);
    if (!v.ok() || *v < 0) return fallback;
    const quint32 bgr = quint32(*v);
    // The lowest byte is red. A stored 33023 is 0x0080FF, which gives red 0xFF, green 0x80 and
    // blue 0x00.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The way back from colourOf, as a decimal number: red 255, green 128 and blue 0 give 255 + 128 *
// 256 = 33023. The alpha value is not stored.
QString colourText(const QColor& c)
{
    return QString::number(quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16);
}

QFont fontOf(const LabelOptions& o)
{
    QFont f(o.text(LabelOptions::FontName));
    const auto size = o.number(LabelOptions::FontSize);
    // QFont refuses a point size that is not above zero, so a size that is unreadable, zero or
    // negative becomes 12.
    f.setPointSizeF(size.ok() && *size > 0 ? *size : 12);
    f.setBold(flagOf(o, LabelOptions::FontBold));
    f.setItalic(flagOf(o, LabelOptions::FontItalic));
    f.setStrikeOut(flagOf(o, LabelOptions::FontStrikethrough));
    f.setUnderline(flagOf(o, LabelOptions::FontUnderline));
    return f;
}

// The label's font as the system draws it: a stored family the system
// stands another in for (Times New Roman by a serif of its own) is named by
// the family that draws it, which the font dialog lists, with the stored
// size and style.
QFont drawnFontOf(const LabelOptions& o)
{
    const QFont stored = fontOf(o);
    // QFontInfo tells the family the system really matched, whereas the family of the QFont itself
    // would only repeat the name that was asked for.
    QFont drawn(QFontInfo(stored).family());
    drawn.setPointSizeF(stored.pointSizeF());
    drawn.setBold(stored.bold());
    drawn.setItalic(stored.italic());
    drawn.setStrikeOut(stored.strikeOut());
    drawn.setUnderline(stored.underline());
    return drawn;
}

// The up and down arrows step a size box by one: a label's size follows
// its text at once, a picture's when the box is left.
class SizeArrowKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    // An up or down arrow is swallowed even when sizeAfterArrow has no new text, so the box does
    // not handle it as well. setText emits textChanged but not editingFinished; the label panel
    // listens to the first and the picture panel to the second, hence their different timing.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (!box || event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
        if (const auto text = sizeAfterArrow(box->text(), key == Qt::Key_Up)) box->setText(*text);
        return true;
    }
};

void stepWithArrows(QLineEdit* box)
{
    // The box is the filter's parent, so the filter lives exactly as long as the box it watches.
    box->installEventFilter(new SizeArrowKeys(box));
}

void refuse(QWidget* box, const QString& text)
{
    panel::warn(text);
    // The focus is set after the message has been answered, so that the operator comes back to the
    // box to correct.
    box->setFocus();
}

// A place typed into X and Y may leave the grid and the page, but some part
// of the element stays on the canvas: beyond it no click reaches it again.
Result<PlacedEdges> placedOnCanvas(const QLineEdit* x, const QString& loadedX, const QLineEdit* y,
                                   const QString& loadedY, double left, double top, const QSizeF& sizeTwips,
                                   const LayoutDocument& doc, const std::function<QRectF()>& canvasArea)
{
    // The loaded texts go along with the present ones, so that a box the operator typed into can
    // be told from one left alone. A text refused here is handed back with its own error, and the
    // canvas check is skipped.
    auto placed = placeFromBoxes(x->text(), loadedX, y->text(), loadedY, left, top, false, doc.geometry);
    const CanvasExtent paper = canvasExtent(doc.paper, doc.geometry);
    // The canvas area is asked for at each check, since it comes from a callback. Where none is
    // set, the extent of the paper from 0, 0 stands in for it.
    const QRectF canvas = canvasArea ? canvasArea() : QRectF(0, 0, paper.width, paper.height);
    if (placed && !reachableOnCanvas(placed->left, placed->top, sizeTwips, canvas))
        return Error(
            -1,
            QStringLiteral("X %1, Y %2 would put the element beyond the canvas.").arg(x->text(), y->text()));
    return placed;
}

} // namespace

using namespace panel;

LabelPropertyPanel::LabelPropertyPanel(LayoutDocument& doc, QWidget* parent) : QFrame(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("fraLabel"));
    setFixedSize(PanelWidth, LabelPanelHeight);
    paintPanelBackground(this);
    setFrameShape(QFrame::StyledPanel);
    // Compact spacing keeps every control at its full height within the
    // panel's 4455 twips; the text box takes what is left.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(3);
    m_heading = heading("lblBLKOPTL", QStringLiteral("LABEL PROPERTIES"), this);
    outer->addWidget(m_heading);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtLabel"));
    m_textSpace = new SpaceKeepsFocus(m_text);
    outer->addWidget(m_text, 1);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(4);
    form->setVerticalSpacing(2);
    m_autoSize = check("chkAutoSize", QStringLiteral("Auto Size"), this);
    m_fill = check("chkLabelBack", QStringLiteral("Fill Back"), this);
    form->addWidget(m_autoSize, 0, 0, 1, 2);
    form->addWidget(m_fill, 0, 2, 1, 2);
    auto* fontButton = button("cmdUpdateLabel(2)", QStringLiteral("Font"), this);
    auto* textColour = button("cmdUpdateLabel(3)", QStringLiteral("Text Color"), this);
    auto* fillColour = button("cmdUpdateLabel(4)", QStringLiteral("Fill Color"), this);
    auto* borderColour = button("cmdUpdateLabel(5)", QStringLiteral("Border Color"), this);
    form->addWidget(fontButton, 1, 0, 1, 2);
    form->addWidget(textColour, 1, 2, 1, 2);
    form->addWidget(fillColour, 2, 0, 1, 2);
    form->addWidget(borderColour, 2, 2, 1, 2);
    m_width = box("txtBLKOPTLW", this, Digits);
    m_height = box("txtBLKOPTLH", this, Digits);
    stepWithArrows(m_width);
    stepWithArrows(m_height);
    form->addWidget(caption("Label9", QStringLiteral("Width"), this), 3, 0);
    form->addWidget(m_width, 3, 1);
    form->addWidget(caption("Label15", QStringLiteral("Height"), this), 3, 2);
    form->addWidget(m_height, 3, 3);
    m_alignment = new QComboBox(this);
    m_alignment->setObjectName(QStringLiteral("cmbAlignment"));
    // The first entry added becomes the current one. The change handler is connected only further
    // down, so this writes no alignment into a label. The code kept as item data is what showLabel
    // searches for and what the handler stores.
    for (const DesignerListEntry& e : designerList(QStringLiteral("ALIGN")).entries)
        m_alignment->addItem(e.name, e.code);
    form->addWidget(caption("Label19", QStringLiteral("Text Alignment"), this), 4, 0, 1, 2);
    form->addWidget(m_alignment, 4, 2, 1, 2);
    m_border = box("txtBLKOPTLBW", this, Digits);
    form->addWidget(caption("Label20", QStringLiteral("Border Width"), this), 5, 0, 1, 2);
    form->addWidget(m_border, 5, 2, 1, 2);
    m_x = box("TextLX", this, Position);
    m_y = box("TextLY", this, Position);
    form->addWidget(new QLabel(QStringLiteral("X"), this), 6, 0);
    form->addWidget(m_x, 6, 1);
    form->addWidget(new QLabel(QStringLiteral("Y"), this), 6, 2);
    form->addWidget(m_y, 6, 3);
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = button("cmdUpdateLabel(0)", QStringLiteral("Cancel"), this);
    auto* updateButton = button("cmdUpdateLabel(1)", QStringLiteral("Update"), this);
    buttons->addWidget(cancelButton);
    buttons->addWidget(updateButton);
    outer->addLayout(buttons);

    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText in showLabel fires this signal too; without the flag, loading a label would
        // count as an edit.
        if (m_filling) return;
        label().text = m_text->toPlainText();
        // The text has to be in the label by now, because onAutoSize measures the label's text and
        // not the box.
        if (flagOf(LabelOptions::parse(label().options), LabelOptions::AutoSize)) onAutoSize();
        emit documentChanged();
    });
    // Width and height share one handler. The box and its role are copied into the lambda, as the
    // loop's own names are gone when it runs. A text that gives no size leaves the label's last
    // size in place.
    for (const auto& [box, isWidth] : {std::pair{m_width, true}, std::pair{m_height, false}})
        connect(box, &QLineEdit::textChanged, this, [this, edit = box, width = isWidth] {
            const auto size = typedSize(edit->text());
            if (m_filling || !size) return;
            (width ? label().width : label().height) = *size;
            emit documentChanged();
        });
    // The border is spread over borrowed options: its width is in ToolTipMaxWidth, its colour in
    // ToolTipForeColor. A typed width of 3 stores BorderStyle 1 and ToolTipMaxWidth 3; a text that
    // gives no size stores BorderStyle 0 and ToolTipMaxWidth 1.
    connect(m_border, &QLineEdit::textChanged, this, [this] {
        if (m_filling) return;
        const auto width = typedSize(m_border->text());
        setOption("BorderStyle", width ? QStringLiteral("1") : QStringLiteral("0"));
        setOption("ToolTipMaxWidth", width ? QString::number(roundHalfEven(*width)) : QStringLiteral("1"));
    });
    connect(m_autoSize, &QCheckBox::toggled, this, [this] {
        if (!m_filling) onAutoSize();
    });
    connect(m_fill, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling) setOption("BackStyle", on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(m_alignment, &QComboBox::currentIndexChanged, this, [this] {
        // An index of -1 means that no entry is chosen, as showLabel sets it for an alignment the
        // list lacks; the stored value must not be overwritten then.
        if (!m_filling && m_alignment->currentIndex() >= 0)
            setOption("CaptionAlignment", QString::number(m_alignment->currentData().toLongLong()));
    });
    connect(fontButton, &QPushButton::clicked, this, &LabelPropertyPanel::pickFont);
    connect(textColour, &QPushButton::clicked, this, [this] { pickColour("ForeColor"); });
    connect(fillColour, &QPushButton::clicked, this, [this] { pickColour("BackColor"); });
    connect(borderColour, &QPushButton::clicked, this, [this] { pickColour("ToolTipForeColor"); });
    connect(cancelButton, &QPushButton::clicked, this, &LabelPropertyPanel::cancel);
    connect(updateButton, &QPushButton::clicked, this, &LabelPropertyPanel::update);
}

void LabelPropertyPanel::showLabel(size_t position)
{
    // A position past the last label changes nothing, so the panel stays with the label it had.
    if (position >= m_doc.labels.size()) return;
    m_position = position;
    const DesignLabel& l = label();
    const LabelOptions o = LabelOptions::parse(l.options);
    // These two are what cancel goes back to, so they have to be taken before any handler can
    // write to the label.
    m_savedText = l.text;
    m_savedOptions = l.options;
    // Mutes the change handlers until the last box is filled. Otherwise each setText and
    // setChecked below would write into the label and emit documentChanged just for showing it.
    m_filling = true;
    m_heading->setText(languageText(412, QStringLiteral("LABEL PROPERTIES")) +
                       QStringLiteral(" [%1]").arg(l.index));
    m_text->setPlainText(l.text);
    m_textSpace->reset();
    m_text->setFont(fontOf(o));
    m_autoSize->setChecked(flagOf(o, LabelOptions::AutoSize));
    // The check box has to be set before this, since showSize enables the size boxes by the check
    // box and not by the stored option.
    showSize();
    // A stored alignment the list lacks stays as it is: nothing is chosen.
    const auto alignment = o.number(LabelOptions::CaptionAlignment);
    m_alignment->setCurrentIndex(alignment.ok() ? m_alignment->findData(qint64(*alignment)) : -1);
    m_fill->setChecked(optionItem(l.options, QStringLiteral("BackStyle")) == QLatin1String("1"));
    const auto border = o.number(LabelOptions::ToolTipMaxWidth);
    // Anything but 0 counts as bordered. The border handler stores a width of 1 along with
    // BorderStyle 0, so without this test a label with no border would show 1 in the box instead
    // of 0.
    const bool bordered = o.text(LabelOptions::BorderStyle).trimmed() != QLatin1String("0");
    m_border->setText(bordered && border.ok() ? QString::number(roundHalfEven(*border))
                                              : QStringLiteral("0"));
    const auto [x, y] = positionBoxTexts(l.left, l.top, false, m_doc.geometry);
    // Kept as shown, so that update can tell which box the operator has changed since.
    m_loadedX = x;
    m_loadedY = y;
    m_x->setText(x);
    m_y->setText(y);
    m_filling = false;
}

// Stores a single option and reports the change. pickFont and onAutoSize, which change several
// values together, write to the label themselves and report afterwards.
void LabelPropertyPanel::setOption(const char* name, const QString& value)
{
    label().options = withOptionItem(label().options, QString::fromLatin1(name), value);
    emit documentChanged();
}

void LabelPropertyPanel::showSize()
{
    // The flag goes back to its former value and not simply to false: showLabel calls this halfway
    // through its own filling, and the boxes it fills next still need the handlers muted.
    const bool filling = m_filling;
    m_filling = true;
    m_width->setText(panelNumberText(label().width));
    m_height->setText(panelNumberText(label().height));
    // With Auto Size on, the text decides the size, so nothing can be typed into these boxes.
    m_width->setEnabled(!m_autoSize->isChecked());
    m_height->setEnabled(!m_autoSize->isChecked());
    m_filling = filling;
}

void LabelPropertyPanel::onAutoSize()
{
    DesignLabel& l = label();
    // A changed text or font also leads here with the check box as it was; the flag is then just
    // written again and the measuring below is what counts. Switching Auto Size off keeps the last
    // measured size and opens the boxes for typing.
    l.options = withOptionItem(l.options, QStringLiteral("AutoSize"), flagText(m_autoSize->isChecked()));
    if (m_autoSize->isChecked()) {
        // The label fits its text at once, as the canvas sizes it.
        const QSizeF extent = printedLabelSize(l.text, l.options);
        l.width = extent.width();
        l.height = extent.height();
    }
    showSize();
    emit documentChanged();
}

void LabelPropertyPanel::pickFont()
{
    const LabelOptions o = LabelOptions::parse(label().options);
    const QFont shown = drawnFontOf(o);
    const auto chosen =
        elementDialogs().pickFont(this, {shown, colourOf(o, LabelOptions::ForeColor, Qt::black)});
    // A dialog left without a choice leaves the label untouched.
    if (!chosen) return;
    const QFont& f = chosen->font;
    // The family the system stood in keeps the stored name, which the
    // printing station's word processor may well have.
    const QString family = f.family() == shown.family() ? o.text(LabelOptions::FontName) : f.family();
    // The items are collected in a copy, and the label takes the finished text in one step.
    QString options = label().options;
    options = withOptionItem(options, QStringLiteral("FontName"), family);
    options = withOptionItem(options, QStringLiteral("FontSize"), panelNumberText(f.pointSizeF()));
    options = withOptionItem(options, QStringLiteral("FontBold"), flagText(f.bold()));
    options = withOptionItem(options, QStringLiteral("FontItalic"), flagText(f.italic()));
    options = withOptionItem(options, QStringLiteral("FontStrikethrough"), flagText(f.strikeOut()));
    options = withOptionItem(options, QStringLiteral("FontUnderline"), flagText(f.underline()));
    options = withOptionItem(options, QStringLiteral("ForeColor"), colourText(chosen->colour));
    label().options = options;
    m_text->setFont(f);
    QPalette p = m_text->palette();
    p.setColor(QPalette::Text, chosen->colour);
    m_text->setPalette(p);
    // The measuring reads the font from the label's options, so it has to wait until they are
    // stored above.
    if (m_autoSize->isChecked()) onAutoSize();
    emit documentChanged();
}

void LabelPropertyPanel::pickColour(const char* option)
{
    const LabelOptions o = LabelOptions::parse(label().options);
    // The name is used for writing and the slot for reading the present colour. Every name other
    // than the first two is taken as the border's, so a further colour needs a case of its own
    // here.
    const LabelOptions::Slot slot = qstrcmp(option, "ForeColor") == 0   ? LabelOptions::ForeColor
                                    : qstrcmp(option, "BackColor") == 0 ? LabelOptions::BackColor
                                                                        : LabelOptions::ToolTipForeColor;
    const auto chosen = elementDialogs().pickColour(this, colourOf(o, slot, Qt::black));
    if (chosen) setOption(option, colourText(*chosen));
}

// Text, options and size went into the label as they were edited, so only the place is left to
// store. A refused place returns false, with the label where it was and the panel still open.
bool LabelPropertyPanel::update()
{
    DesignLabel& l = label();
    // A label's size is kept in dots, while the canvas check works in twips.
    const QSizeF size(SheetUnits::dotsToTwips(float(l.width)), SheetUnits::dotsToTwips(float(l.height)));
    const auto placed =
        placedOnCanvas(m_x, m_loadedX, m_y, m_loadedY, l.left, l.top, size, m_doc, m_canvasArea);
    if (!placed) {
        // The error does not say which box it is about. X gets the focus if its text was changed,
        // even when Y was changed too; otherwise Y gets it.
        refuse(m_x->text() != m_loadedX ? m_x : m_y, placed.error().description);
        return false;
    }
    // Compared before the new place is written, so that an Update without a move does not report a
    // change.
    const bool moved = placed->left != l.left || placed->top != l.top;
    l.left = placed->left;
    l.top = placed->top;
    if (moved) emit documentChanged();
    emit closed();
    return true;
}

void LabelPropertyPanel::cancel()
{
    DesignLabel& l = label();
    // The alignment chosen meanwhile stays.
    const QString alignment = optionItem(l.options, QStringLiteral("CaptionAlignment"));
    QString options = m_savedOptions;
    // With no alignment in the present options there is nothing to carry over, and the saved
    // options go back as they were.
    if (!alignment.isEmpty())
        options = withOptionItem(options, QStringLiteral("CaptionAlignment"), alignment);
    // A label the panel did not change leaves a saved layout saved.
    const bool changed = l.text != m_savedText || l.options != options;
    l.text = m_savedText;
    l.options = options;
    if (changed) emit documentChanged();
    emit closed();
}

ImagePropertyPanel::ImagePropertyPanel(LayoutDocument& doc, QWidget* parent) : QFrame(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("fraImage"));
    setFixedSize(PanelWidth, PicturePanelHeight);
    paintPanelBackground(this);
    setFrameShape(QFrame::StyledPanel);
    // Within the panel's 1935 twips: the heading shares its row with
    // Stretch, the file box its row with its caption.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(2);
    auto* top = new QHBoxLayout;
    m_heading = heading("lblBLKOPTI", QStringLiteral("IMAGE PROPERTIES"), this);
    m_stretch = check("chkStretch", QStringLiteral("Stretch"), this);
    top->addWidget(m_heading, 1);
    top->addWidget(m_stretch);
    outer->addLayout(top);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(4);
    fileRow->addWidget(caption("Label16", QStringLiteral("SELECT IMAGE"), this));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("txtImage"));
    m_file->setReadOnly(true);
    // A read-only box takes no editing keys, so the filter catches Delete to let the operator
    // empty it.
    m_file->installEventFilter(this);
    auto* browse = button("cmdUpdateImage(2)", QStringLiteral("..."), this);
    browse->setMaximumWidth(32);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    outer->addLayout(fileRow);
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(4);
    form->setVerticalSpacing(2);
    m_width = box("txtBLKOPTIW", this, Digits);
    m_height = box("txtBLKOPTIH", this, Digits);
    stepWithArrows(m_width);
    stepWithArrows(m_height);
    form->addWidget(caption("Label17", QStringLiteral("Width"), this), 0, 0);
    form->addWidget(m_width, 0, 1);
    form->addWidget(caption("Label18", QStringLiteral("Height"), this), 0, 2);
    form->addWidget(m_height, 0, 3);
    m_x = box("TextIX", this, Position);
    m_y = box("TextIY", this, Position);
    form->addWidget(new QLabel(QStringLiteral("X"), this), 1, 0);
    form->addWidget(m_x, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Y"), this), 1, 2);
    form->addWidget(m_y, 1, 3);
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = button("cmdUpdateImage(0)", QStringLiteral("Cancel"), this);
    auto* updateButton = button("cmdUpdateImage(1)", QStringLiteral("Update"), this);
    buttons->addWidget(cancelButton);
    buttons->addWidget(updateButton);
    outer->addLayout(buttons);
    outer->addStretch(1);

    connect(browse, &QPushButton::clicked, this, &ImagePropertyPanel::choosePicture);
    // clicked comes from the operator alone, unlike toggled. The setChecked in showImage therefore
    // does not run onStretch, and this panel needs no flag to mute its handlers.
    connect(m_stretch, &QCheckBox::clicked, this, &ImagePropertyPanel::onStretch);
    // editingFinished comes when the box is left or Enter is pressed, not from setText, so
    // showSize can fill the boxes without writing the sizes back.
    connect(m_width, &QLineEdit::editingFinished, this, [this] { applySize(m_width, true); });
    connect(m_height, &QLineEdit::editingFinished, this, [this] { applySize(m_height, false); });
    connect(cancelButton, &QPushButton::clicked, this, &ImagePropertyPanel::cancel);
    connect(updateButton, &QPushButton::clicked, this, &ImagePropertyPanel::update);
}

void ImagePropertyPanel::showImage(size_t position)
{
    if (position >= m_doc.images.size()) return;
    m_position = position;
    const DesignImage& i = image();
    // A copy of the whole element, the picture included, because the size, the stretching and a
    // newly chosen picture all change the element before Update is pressed.
    m_saved = i;
    m_heading->setText(languageText(406, QStringLiteral("IMAGE PROPERTIES")) +
                       QStringLiteral(" [%1]").arg(i.index));
    m_file->setText(optionItem(i.options, QStringLiteral("FileName")));
    m_stretch->setChecked(stretchedPicture(i.options));
    // Comes after the check box is set, which decides whether the size boxes can be used.
    showSize();
    const auto [x, y] = positionBoxTexts(i.left, i.top, false, m_doc.geometry);
    m_loadedX = x;
    m_loadedY = y;
    m_x->setText(x);
    m_y->setText(y);
}

void ImagePropertyPanel::showSize()
{
    m_width->setText(panelNumberText(image().width));
    m_height->setText(panelNumberText(image().height));
    m_width->setEnabled(m_stretch->isChecked());
    m_height->setEnabled(m_stretch->isChecked());
}

// A text that gives no size, or a picture that is not stretched, leaves the element as it is and
// reports nothing.
void ImagePropertyPanel::applySize(QLineEdit* box, bool width)
{
    const auto size = typedSize(box->text());
    if (!size || !m_stretch->isChecked()) return;
    (width ? image().width : image().height) = *size;
    emit documentChanged();
}

void ImagePropertyPanel::onStretch()
{
    DesignImage& i = image();
    // Strech is the key as it is written into the option text, not a caption. Spelling it
    // differently would leave the old item standing in layouts that were stored with it.
    i.options = withOptionItem(i.options, QStringLiteral("Strech"), flagText(m_stretch->isChecked()));
    // A picture no longer stretched takes its own size.
    if (!m_stretch->isChecked() && !i.picture.isNull()) {
        i.width = i.picture.width();
        i.height = i.picture.height();
    }
    showSize();
    emit documentChanged();
}

// The element is touched only once the file has been read and decoded. A cancelled dialog, a
// refused kind of file and an unreadable picture each return false and leave the former picture in
// place.
bool ImagePropertyPanel::choosePicture()
{
    const QString path = elementDialogs().pickPictureFile(this);
    if (path.isEmpty()) return false;
    // Asked before the file is opened, so that a refused kind of file is told with its own reason
    // and not as an unreadable picture.
    if (Status regular = refuseSpecialFile(path); !regular) {
        refuse(m_file, regular.error().description);
        return false;
    }
    QFile file;
    // A file that does not open and one that does not decode both end as a null image, and so in
    // the same message.
    const QImage picture = openRegularFile(file, path) ? decodePicture(file.readAll()) : QImage();
    if (picture.isNull()) {
        refuse(m_file, QStringLiteral("The picture %1 cannot be read.").arg(path));
        return false;
    }
    // Only the box gets the path here; update stores it as FileName, whereas the picture itself
    // goes into the element at once.
    m_file->setText(path);
    DesignImage& i = image();
    i.picture = picture;
    // A stretched picture keeps the size the operator gave it, whatever the new file measures.
    // Otherwise a file of 40 by 20 pixels sets the element to 40 by 20.
    if (!m_stretch->isChecked()) {
        i.width = picture.width();
        i.height = picture.height();
    }
    showSize();
    emit documentChanged();
    return true;
}

bool ImagePropertyPanel::update()
{
    // For the check below, a picture of 40 by 20 pixels counts as 600 by 300 twips.
    DesignImage& i = image();
    // Its size is in screen pixels of 15 twips.
    const auto placed = placedOnCanvas(m_x, m_loadedX, m_y, m_loadedY, i.left, i.top,
                                       QSizeF(i.width, i.height) * 15.0, m_doc, m_canvasArea);
    if (!placed) {
        refuse(m_x->text() != m_loadedX ? m_x : m_y, placed.error().description);
        return false;
    }
    // The place and the file name are written first and then compared with this copy as a whole,
    // so an Update that alters nothing does not report a change.
    const DesignImage before = i;
    i.left = placed->left;
    i.top = placed->top;
    // The text of the box is stored as it stands, also when Delete has emptied it.
    i.options = withOptionItem(i.options, QStringLiteral("FileName"), m_file->text());
    if (!(i == before)) emit documentChanged();
    emit closed();
    return true;
}

void ImagePropertyPanel::cancel()
{
    // Compared before the copy goes back, since afterwards the two would always be equal.
    const bool changed = !(image() == m_saved);
    image() = m_saved;
    if (changed) emit documentChanged();
    emit closed();
}

bool ImagePropertyPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_file && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Only the box is emptied; the stored FileName follows with update, and cancel leaves it
        // as it was. Returning true ends the key press here.
        m_file->clear();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace vendrel
