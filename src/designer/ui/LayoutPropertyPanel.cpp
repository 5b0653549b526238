/*
 * Lets the operator edit a layout's sheet values and the positions of its blocks. showLayout fills
 * the boxes from the document and the block grid from the database; apply checks the boxes,
 * gathers the rows that differ from their stored values and writes both in one call. The grid
 * checks a cell as its edit ends and puts the earlier value back when the text is refused. The
 * flag m_filling marks changes made by the code itself, so that onCellChanged answers the
 * operator's edits alone.
 */
#include "designer/ui/LayoutPropertyPanel.h"

#include "core/Language.h"
#include "core/MessageBox.h"
#include "designer/ui/PanelControls.h"
#include "designer/ui/SpaceKeepsFocus.h"
#include "layout/LayoutRepository.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace vendrel {

namespace {

// The order is the order of the grid's columns and must match the header labels set in the
// constructor. ColumnCount stays last, as it gives the grid its number of columns.
enum BlockColumn
{
    ColumnNumber,
    ColumnTitle,
    ColumnX,
    ColumnY,
    ColumnCount
};
// Only the grid distances and the title have a length limit; Apply bounds
// the values of the other boxes.
constexpr int Unlimited = 32767;
// StoredRole and TakenRole sit on the X and Y cells and start out equal. If 100 is changed to 120,
// TakenRole becomes 120 and StoredRole stays 100. A refused text then falls back to 120, while
// apply still sees a difference from 100 and sends the row. StoredRole catches up after a
// successful apply.
constexpr int StoredRole = Qt::UserRole;        // the cell's value as read or last accepted
constexpr int BlockTypeRole = Qt::UserRole + 1; // on the number cell
constexpr int TakenRole = Qt::UserRole + 2;     // the cell's value before the edit under way

// The key pattern limits what can be typed and may be left empty for no limit. It does not judge
// the value: the pattern for decimals lets "1.2.3" through, and the check is left to apply.
QLineEdit* box(const char* name, QWidget* parent, int maxLength, const QString& keys = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    if (!keys.isEmpty()) e->setValidator(new QRegularExpressionValidator(QRegularExpression(keys), e));
    return e;
}

QLabel* caption(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

void warn(const QString& text)
{
    messageBox().warn(text);
}

// The block grid's cell editor: Enter and Return are the grid's step down.
// Handled here, before the editor's own handling queues a commit of its
// own: that commit would come after the grid had closed (and, under a
// message box's event loop, deleted) the editor.
class BlockCellDelegate : public QStyledItemDelegate
{
public:
    BlockCellDelegate(std::function<bool(const QKeyEvent&)> enter, QObject* parent)
        : QStyledItemDelegate(parent), m_enter(std::move(enter))
    {
    }

protected:
    // The view installs its delegate as event filter on an open cell editor, so keys typed during
    // an edit arrive here first. Returning true ends the event, and the base class with its own
    // commit does not see it.
    bool eventFilter(QObject* editor, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && m_enter(*static_cast<QKeyEvent*>(event))) return true;
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    std::function<bool(const QKeyEvent&)> m_enter;
};

} // namespace

LayoutPropertyPanel::LayoutPropertyPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("fraSheetLayout"));
    setFrameShape(QFrame::StyledPanel);
    panel::paintPanelBackground(this);
    setFixedWidth(panel::PanelWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4); // the block grid's columns want the room
    auto* top = new QHBoxLayout;
    m_heading = caption("lblLYTOPT", QStringLiteral("LAYOUT PROPERTIES"), this);
    m_heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // The heading has a line of its own: beside the command buttons the
    // layout's identifier at its end was cut off.
    top->addStretch(1);
    auto* sheetSettings = new QToolButton(this);
    sheetSettings->setObjectName(QStringLiteral("imgSheetSettings"));
    sheetSettings->setText(QStringLiteral("\u2699"));
    sheetSettings->setToolTip(QStringLiteral("Sheet Settings"));
    connect(sheetSettings, &QToolButton::clicked, this, &LayoutPropertyPanel::sheetSettingsRequested);
    top->addWidget(sheetSettings);
    auto* outputSettings = new QToolButton(this);
    outputSettings->setObjectName(QStringLiteral("imgOutputSettings"));
    outputSettings->setText(QStringLiteral("\u2637"));
    outputSettings->setToolTip(QStringLiteral("Output Column Settings"));
    connect(outputSettings, &QToolButton::clicked, this, &LayoutPropertyPanel::outputColumnsRequested);
    top->addWidget(outputSettings);
    auto* traceBackground = new QToolButton(this);
    traceBackground->setObjectName(QStringLiteral("imgLoadBG"));
    traceBackground->setText(QStringLiteral("\u25A3"));
    traceBackground->setToolTip(QStringLiteral("Trace Background Image"));
    connect(traceBackground, &QToolButton::clicked, this, &LayoutPropertyPanel::traceBackgroundRequested);
    top->addWidget(traceBackground);
    outer->addLayout(top);
    outer->addWidget(m_heading);

    // Six columns: one for the letters X and Y and five for the values. The two upper rows split
    // them into three for the caption and three for the box.
    auto* form = new QGridLayout;
    form->addWidget(caption("Label4", QStringLiteral("SHEET ID"), this), 0, 0, 1, 3);
    m_sheetId = box("TextSheetId", this, 12);
    m_sheetId->setEnabled(false);
    form->addWidget(m_sheetId, 0, 3, 1, 3);
    form->addWidget(caption("LabelSHEETNM", QStringLiteral("LAYOUT TITLE"), this), 1, 0, 1, 3);
    m_title = box("TextSHEETNM", this, MaxLayoutTitleLength);
    m_titleSpace = new SpaceKeepsFocus(m_title);
    form->addWidget(m_title, 1, 3, 1, 3);

    // Rows X and Y across the columns GRID, SPAN, MM, % SIZE and INDEX.
    form->addWidget(caption("LabelG1", QStringLiteral("GRID"), this), 2, 1);
    form->addWidget(caption("LabelB1", QStringLiteral("SPAN"), this), 2, 2);
    form->addWidget(caption("LabelMM", QStringLiteral("MM"), this), 2, 3);
    form->addWidget(caption("LabelM1", QStringLiteral("% SIZE"), this), 2, 4);
    form->addWidget(caption("LabelI1", QStringLiteral("INDEX"), this), 2, 5);
    const QString digits = QStringLiteral("[0-9]*"), decimal = QStringLiteral("[0-9.]*");
    m_spacingX = box("TextGX1", this, 5, decimal);
    m_spacingY = box("TextGY1", this, 5, decimal);
    m_spacingX->setToolTip(QStringLiteral("Horizontal distance between Bubbles"));
    m_spacingY->setToolTip(QStringLiteral("Vertical distance between Bubbles"));
    m_columns = box("TextBX1", this, Unlimited, digits);
    m_rows = box("TextBY1", this, Unlimited, digits);
    m_columns->setToolTip(
        QStringLiteral("Number of bubbles that can be placed horizontally between left & right margins"));
    m_rows->setToolTip(
        QStringLiteral("Number of bubbles that can be placed vertically between top & bottom margins"));
    m_bubbleWidth = box("TextMX1", this, Unlimited, digits);
    m_bubbleHeight = box("TextMY1", this, Unlimited, digits);
    // The two index boxes have no key pattern, so what is typed there is judged first by the check
    // in apply.
    m_indexWidth = box("TextIW1", this, Unlimited);
    m_indexHeight = box("TextIH1", this, Unlimited);
    m_spanX = caption("LabelMMX", {}, this);
    m_spanY = caption("LabelMMY", {}, this);
    form->addWidget(new QLabel(QStringLiteral("X"), this), 3, 0);
    form->addWidget(new QLabel(QStringLiteral("Y"), this), 4, 0);
    // The index mark's width and height, each beside its letter.
    const auto indexCell = [this](const char* name, const char* letter, QLineEdit* value) {
        // Adding the box to this row moves it under the cell widget, so letter and box together
        // fill one column of the form.
        auto* cell = new QWidget(this);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(caption(name, QLatin1String(letter), cell));
        row->addWidget(value, 1);
        return cell;
    };
    QWidget* row3[] = {m_spacingX, m_columns, m_spanX, m_bubbleWidth,
                       indexCell("LabelIW1", "W", m_indexWidth)};
    QWidget* row4[] = {m_spacingY, m_rows, m_spanY, m_bubbleHeight,
                       indexCell("LabelIH1", "H", m_indexHeight)};
    // Shifted by one column, because column 0 holds the row letters.
    for (int c = 0; c < 5; ++c) {
        form->addWidget(row3[c], 3, c + 1);
        form->addWidget(row4[c], 4, c + 1);
    }
    // Tidies the text when the box is left or Enter is pressed. setText does not emit
    // editingFinished, so this does not set itself off again.
    for (QLineEdit* spacing : {m_spacingX, m_spacingY})
        connect(spacing, &QLineEdit::editingFinished, this,
                [spacing] { spacing->setText(spacingTextOnLeave(spacing->text())); });
    outer->addLayout(form);

    auto* buttons = new QHBoxLayout;
    auto* applyButton = new QPushButton(QStringLiteral("Apply"), this);
    applyButton->setObjectName(QStringLiteral("cmdUpdateLayout(1)"));
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("cmdUpdateLayout(0)"));
    buttons->addWidget(applyButton);
    buttons->addWidget(closeButton);
    m_maxBlock = caption("LabelMAX", {}, this);
    buttons->addWidget(m_maxBlock);
    outer->addLayout(buttons);
    // The panel does not apply or close by itself. Both buttons just send a request, and the
    // receiver has to call apply with the document and the connection.
    connect(applyButton, &QPushButton::clicked, this, &LayoutPropertyPanel::applyRequested);
    connect(closeButton, &QPushButton::clicked, this, &LayoutPropertyPanel::closeRequested);

    outer->addWidget(caption("lblSheetData", QStringLiteral("BLOCK LOCATION"), this));
    m_blocks = new QTableWidget(0, ColumnCount, this);
    m_blocks->setObjectName(QStringLiteral("grdSheetData"));
    m_blocks->setHorizontalHeaderLabels(
        {QStringLiteral("BNO"), QStringLiteral("TITLE"), QStringLiteral("X"), QStringLiteral("Y")});
    m_blocks->verticalHeader()->hide();
    m_blocks->setColumnWidth(ColumnNumber, 30); // 450 twips
    // A block placed from the element bar lies at fractions of a dot: its
    // position (below 10000 dots on any page) is shown whole ("1373.33"),
    // the title takes what is left.
    const int positionWidth = m_blocks->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 8;
    m_blocks->setColumnWidth(ColumnX, positionWidth);
    m_blocks->setColumnWidth(ColumnY, positionWidth);
    m_blocks->horizontalHeader()->setSectionResizeMode(ColumnTitle, QHeaderView::Stretch);
    // itemChanged also fires for changes made in code, for the custom data roles as well as for
    // text. Code that writes to cells of the grid therefore has to set m_filling round it.
    connect(m_blocks, &QTableWidget::itemChanged, this, &LayoutPropertyPanel::onCellChanged);
    m_blocks->setItemDelegate(
        new BlockCellDelegate([this](const QKeyEvent& key) { return stepDownOnEnter(key); }, m_blocks));
    // Catches Enter while the grid itself has the focus; with a cell editor open the delegate
    // above catches it. Both end up in stepDownOnEnter.
    m_blocks->installEventFilter(this);
    outer->addWidget(m_blocks, 1);
}

// Fills the panel anew and drops edits not yet applied. The boxes are filled even if reading the
// blocks fails; the grid is then left empty and the error goes back to the caller, with no message
// shown here.
Status LayoutPropertyPanel::showLayout(const LayoutDocument& doc, const Connection& db)
{
    const SheetGeometry& g = doc.geometry;
    // Has no box on this panel. It is kept so that apply can hand it to the check along with the
    // typed values.
    m_numericStart = doc.numericStart;
    m_indexWidth->setText(QString::number(doc.indexWidth));
    m_indexHeight->setText(QString::number(doc.indexHeight));
    m_sheetId->setText(QString::number(g.sheetId));
    m_heading->setText(languageText(429, QStringLiteral("LAYOUT PROPERTIES")) +
                       QStringLiteral(" [%1]").arg(g.sheetId));
    m_title->setText(g.title.trimmed());
    m_titleSpace->reset();
    m_columns->setText(QString::number(g.gridColumns));
    m_rows->setText(QString::number(g.gridRows));
    m_spacingX->setText(panelNumberText(g.spacingX));
    m_spacingY->setText(panelNumberText(g.spacingY));
    m_bubbleWidth->setText(panelNumberText(g.bubblePercent[0]));
    m_bubbleHeight->setText(panelNumberText(g.bubblePercent[1]));
    // The spans come from the document's values, not from the boxes, so they do not follow what is
    // being typed.
    m_spanX->setText(QString::number(spanMillimetres(g.spacingX, g.gridColumns)));
    m_spanY->setText(QString::number(spanMillimetres(g.spacingY, g.gridRows)));
    m_maxBlock->setText(QString::number(g.maxBlock) + QLatin1Char(' '));

    // Held until the last cell is in place, since setting items and their data would otherwise be
    // taken for edits and checked.
    m_filling = true;
    m_blocks->setRowCount(0);
    // Read from the database and not from the document, so the grid shows the positions as stored.
    auto blocks = LayoutRepository(db).blocks(qint64(g.sheetId));
    if (blocks) {
        for (const LayoutBlock& block : *blocks) {
            const int row = m_blocks->rowCount();
            m_blocks->insertRow(row);
            const QString& name = block.name;
            // Two stored names are shown under another title. The change is for display only:
            // apply does not read the title column, so the stored name cannot be overwritten from
            // here.
            const QString title = name == BlockTitles::StoredFormId   ? BlockTitles::FormId
                                  : name == BlockTitles::StoredSorter ? BlockTitles::Sorter
                                                                      : name;
            auto* number = new QTableWidgetItem(QString::number(block.BlockID));
            // apply needs the block's type for each edited row, and no column shows it, so it
            // travels on the number cell.
            number->setData(BlockTypeRole, block.Blocktype);
            auto* titleItem = new QTableWidgetItem(title);
            // Number and title cannot be edited; X and Y keep the default flags and can.
            for (QTableWidgetItem* locked : {number, titleItem})
                locked->setFlags(locked->flags() & ~Qt::ItemIsEditable);
            m_blocks->setItem(row, ColumnNumber, number);
            m_blocks->setItem(row, ColumnTitle, titleItem);
            for (int c : {ColumnX, ColumnY}) {
                const QString value = panelNumberText(c == ColumnX ? block.BoxX : block.BoxY);
                auto* cell = new QTableWidgetItem(value);
                // Both roles take the same text that the cell shows. Comparing the cell with
                // StoredRole as text then finds no difference until the operator changes it.
                cell->setData(StoredRole, value);
                cell->setData(TakenRole, value);
                m_blocks->setItem(row, c, cell);
            }
        }
    }
    m_filling = false;
    return blocks.status();
}

// Sees events of the grid widget itself and uses up just those key presses that stepDownOnEnter
// took; the rest goes on to the base class.
bool LayoutPropertyPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_blocks && event->type() == QEvent::KeyPress &&
        stepDownOnEnter(*static_cast<QKeyEvent*>(event)))
        return true;
    return QFrame::eventFilter(watched, event);
}

// Returns true when it used the key. The row wraps by remainder: in a grid of five rows, row 4
// leads to (4 + 1) % 5 = 0. With no current cell the row is -1, which leads to row 0. An empty
// grid is turned away first, as the remainder by zero would be undefined.
bool LayoutPropertyPanel::stepDownOnEnter(const QKeyEvent& key)
{
    // Enter goes down the block grid, from the last row back to the first.
    // The keypad's Enter is Enter too: only Shift, Ctrl and Alt make it another key.
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) || held != Qt::NoModifier ||
        m_blocks->rowCount() == 0)
        return false;
    // Leaving the cell commits an open edit first (its check, and its old
    // value back when refused) and then closes the editor.
    const int row = (m_blocks->currentRow() + 1) % m_blocks->rowCount();
    // The column stays the same, so repeated Enter runs down X or down Y. Without a current
    // column, -1 is raised to 0.
    m_blocks->setCurrentCell(row, std::max(0, m_blocks->currentColumn()));
    return true;
}

// Runs after an edit has been committed to the cell. Changes in the number and title columns, and
// those made under m_filling, are passed over.
void LayoutPropertyPanel::onCellChanged(QTableWidgetItem* item)
{
    if (m_filling || (item->column() != ColumnX && item->column() != ColumnY)) return;
    if (const auto refusal = blockGridCellRefusal(item->text())) {
        warn(*refusal);
        // Putting the old text back changes the cell again, which would call this method a second
        // time without the flag.
        m_filling = true;
        item->setText(item->data(TakenRole).toString());
        m_filling = false;
        return;
    }
    m_filling = true;
    // The accepted text becomes the value that a later refused edit falls back to. StoredRole is
    // left alone, as nothing has been written to the database yet.
    item->setData(TakenRole, item->text());
    m_filling = false;
}

// Returns true once the values are stored. On a refusal or a failed write it shows the message
// itself and returns false with the operator's entries still in place, so they can be corrected
// and applied again.
bool LayoutPropertyPanel::apply(const LayoutDocument& doc, const Connection& db)
{
    LayoutPanelText text{m_title->text(),        m_spacingX->text(),   m_spacingY->text(),
                         m_columns->text(),      m_rows->text(),       m_bubbleWidth->text(),
                         m_bubbleHeight->text(), m_indexWidth->text(), m_indexHeight->text(),
                         m_numericStart};
    LayoutProperties values;
    // The whole panel is checked before anything is written, so a refused box leaves the database
    // untouched.
    if (const auto refusal = checkLayoutPanel(text, &values)) {
        warn(refusal->message);
        // Indexed by the box named in the refusal, so the order here must match the values of that
        // enumeration. A box out of place would send the focus to the wrong field.
        QLineEdit* boxes[] = {m_title,       m_spacingX,     m_spacingY,   m_columns,    m_rows,
                              m_bubbleWidth, m_bubbleHeight, m_indexWidth, m_indexHeight};
        QLineEdit* at = boxes[int(refusal->box)];
        at->setFocus();
        at->selectAll();
        return false;
    }
    // Every edited cell holds a number: the grid refused any other text.
    std::vector<BlockPositionEdit> edits;
    for (int row = 0; row < m_blocks->rowCount(); ++row) {
        QTableWidgetItem* x = m_blocks->item(row, ColumnX);
        QTableWidgetItem* y = m_blocks->item(row, ColumnY);
        // Compares text, not numbers: a cell changed from "100" to "100.0" counts as edited. One
        // changed coordinate is enough, and the row is then sent with both X and Y.
        if (x->text() == x->data(StoredRole).toString() && y->text() == y->data(StoredRole).toString())
            continue;
        edits.push_back({m_blocks->item(row, ColumnNumber)->text().toLongLong(),
                         m_blocks->item(row, ColumnNumber)->data(BlockTypeRole).toInt(), x->text(),
                         y->text()});
    }
    // Sheet values and block positions go in one call. The edit list may be empty, in which case
    // the sheet values are still sent.
    if (Status st = updateLayoutProperties(db, doc.geometry.sheetId, values, edits); !st) {
        warn(QStringLiteral("The layout's properties could not be stored: %1").arg(st.error().description));
        return false;
    }
    // The texts just written become the stored ones, so a second apply without further edits sends
    // no block rows. After a failed write this is not reached, and the same rows count as edited
    // next time.
    m_filling = true;
    for (int row = 0; row < m_blocks->rowCount(); ++row)
        for (int c : {ColumnX, ColumnY})
            m_blocks->item(row, c)->setData(StoredRole, m_blocks->item(row, c)->text());
    m_filling = false;
    return true;
}

} // namespace vendrel
