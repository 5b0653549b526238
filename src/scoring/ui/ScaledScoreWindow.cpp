/*
 * Builds the window in which scales are created, deleted and mapped to tests, and keeps its value
 * grid in step with the database through short-lived ScaleTables objects on the shared data
 * connection. The grid and m_rows run in parallel: row r of the one belongs to entry r of the
 * other, and the grid has one line more, the empty one that starts a new row. An edit goes from
 * the delegate to startValueRow, then through onCellEdited, which checks it, and on to
 * writePendingRows once its row is complete. Code that changes cells itself sets m_filling or
 * blocks the grid's signals, as its changes would otherwise come back as the operator's edits.
 */
#include "scoring/ui/ScaledScoreWindow.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/DataCombo.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "platform/Twips.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vendrel {

using namespace scoring;

namespace {

// The value a cell held when its edit began: an edit that leaves it as it
// was writes nothing, and a refused one gets it back.
constexpr int KeptRole = Qt::UserRole + 1;

// Handing out the static pointer by reference lets the constructor and the destructor assign to
// the same variable that openWindow reads.
ScaledScoreWindow*& current()
{
    static ScaledScoreWindow* window = nullptr;
    return window;
}

QString text(int number, const char* english)
{
    return languageText(number, QString::fromLatin1(english));
}

void tell(const QString& message)
{
    messageBox().warn(message);
}

bool ask(const QString& message, const QString& caption = {})
{
    return messageBox().askYesNo(message, caption);
}

QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

// The default branch takes any column but the first two for the scaled score, so a caller must
// check the range first, as onCellEdited does.
ScaleColumn scaleColumn(int column)
{
    switch (column) {
    case ScaledScoreWindow::SectionColumn:
        return ScaleColumn::Section;
    case ScaledScoreWindow::RawScoreColumn:
        return ScaleColumn::RawScore;
    default:
        return ScaleColumn::ScaledScore;
    }
}

// Tells the window when an editor opens, so that typing on the empty last
// line starts a value row before the first key reaches the cell.
class ValueRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Called with the cell about to be edited, before its editor exists; may be left unset.
    std::function<void(const QModelIndex&)> opening;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // The callback may insert a row, but below the edited one, so index still points at the
        // same cell when the base class makes the editor from it.
        if (opening) opening(index);
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
};

} // namespace

// The order matters: the font and the captions go onto controls that buildControls has made, and
// applyLanguage enlarges the title from the size that applyStandardFont gave it.
ScaledScoreWindow::ScaledScoreWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SCALED"));
    setWindowTitle(QStringLiteral("SCALED SCORE"));
    current() = this;
    buildControls();
    applyStandardFont(this);
    applyLanguage();
    clearEntry();
    loadTests();
}

ScaledScoreWindow::~ScaledScoreWindow()
{
    // If another window was made in the meantime, the pointer is that one's and must outlive this
    // one.
    if (current() == this) current() = nullptr;
}

ScaledScoreWindow* ScaledScoreWindow::openWindow()
{
    return current();
}

// Makes the controls and joins them to the layouts first and connects the signals last, so nothing
// done while building runs a handler. The object names are looked up too: applyLanguage finds two
// of the labels by them.
void ScaledScoreWindow::buildControls()
{
    // Margins and gaps of 120 twips; the list sits 60 twips below its buttons.
    const int margin = twipsToPixels(120);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(margin);

    auto* top = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("CREATE / MAP SCALED SCORE"));
    m_title->setObjectName(QStringLiteral("lblTitle"));
    top->addWidget(m_title, 1);
    auto* buttonStrip = new QFrame;
    buttonStrip->setObjectName(QStringLiteral("fraBtn"));
    auto* strip = new QHBoxLayout(buttonStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    m_clear = new QPushButton(QStringLiteral("&CLEAR"));
    m_clear->setObjectName(QStringLiteral("cmdClear"));
    m_close = new QPushButton(QStringLiteral("X"));
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setFixedWidth(32);
    strip->addWidget(m_clear);
    strip->addWidget(m_close);
    top->addWidget(buttonStrip);
    outer->addLayout(top);

    auto* body = new QHBoxLayout;
    body->setSpacing(margin);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);

    auto* scalePanel = new QFrame;
    scalePanel->setObjectName(QStringLiteral("fraCreateScale"));
    scalePanel->setFrameShape(QFrame::StyledPanel);
    auto* scaleStrip = new QHBoxLayout(scalePanel);
    auto* newLabel = new QLabel(QStringLiteral("NEW SCALE"));
    newLabel->setObjectName(QStringLiteral("lblNewScale"));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("txtScale"));
    m_name->setMaxLength(50);
    // The name is compared in statements between apostrophes elsewhere:
    // none gets in, typed or pasted.
    m_name->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^']*")), m_name));
    m_create = new QPushButton(QStringLiteral("CREATE"));
    m_create->setObjectName(QStringLiteral("cmdCreateScale"));
    auto* scaleLabel = new QLabel(QStringLiteral("SCALE"));
    scaleLabel->setObjectName(QStringLiteral("lblScaleType"));
    m_scales = new QComboBox;
    m_scales->setObjectName(QStringLiteral("cmbScale"));
    m_scales->setMinimumWidth(180);
    m_scales->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_delete = new QPushButton(QStringLiteral("DELETE SCALE"));
    m_delete->setObjectName(QStringLiteral("cmdDeleteScale"));
    m_clearScores = new QPushButton(QStringLiteral("CLEAR SCORES"));
    m_clearScores->setObjectName(QStringLiteral("cmdClearScores"));
    scaleStrip->addWidget(newLabel);
    scaleStrip->addWidget(m_name, 1);
    scaleStrip->addWidget(m_create);
    scaleStrip->addSpacing(24);
    scaleStrip->addWidget(scaleLabel);
    scaleStrip->addWidget(m_scales, 1);
    scaleStrip->addWidget(m_delete);
    scaleStrip->addWidget(m_clearScores);
    left->addWidget(scalePanel);

    m_gridCaption = new QLabel(QStringLiteral("PRESS CTRL+DEL ON LIST TO DELETE A SCORE VALUE"));
    m_gridCaption->setObjectName(QStringLiteral("lblGridCaption"));
    left->addWidget(m_gridCaption);
    m_grid = new QTableWidget(0, ColumnCount);
    m_grid->setObjectName(QStringLiteral("grdScaleScore"));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets the operator type straight into the current cell, which also opens the
    // editor and so tells the delegate.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // The minimum is lowered before the row height is set, so that the style's own minimum cannot
    // hold the rows higher than 280 twips (14 points).
    m_grid->verticalHeader()->setMinimumSectionSize(1);
    m_grid->verticalHeader()->setDefaultSectionSize(twipsToPixels(280));
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A view does not take ownership of its delegate; the grid as parent deletes it.
    auto* delegate = new ValueRowDelegate(m_grid);
    delegate->opening = [this](const QModelIndex& index) {
        // The size of m_rows is the index of the new-row line: with three value rows, at 0 to 2,
        // that line is row 3. Editing any other row starts nothing.
        if (index.row() == int(m_rows.size())) startValueRow(index.column());
    };
    m_grid->setItemDelegate(delegate);
    m_grid->installEventFilter(this);
    // Resizing reaches the filter through the viewport, and eventFilter lays out the columns on
    // it.
    m_grid->viewport()->installEventFilter(this);
    left->addWidget(m_grid, 1);
    body->addLayout(left, 1);

    auto* testPanel = new QFrame;
    testPanel->setObjectName(QStringLiteral("fraTest"));
    testPanel->setFrameShape(QFrame::StyledPanel);
    testPanel->setFixedWidth(340);
    auto* tests = new QVBoxLayout(testPanel);
    // Measured from the panel's edge, its frame included.
    const int inner = margin - testPanel->frameWidth();
    tests->setContentsMargins(inner, inner, inner, inner);
    tests->setSpacing(twipsToPixels(60));
    auto* testButtons = new QHBoxLayout;
    testButtons->setSpacing(margin);
    m_mapTests = new QPushButton(QStringLiteral("MAP TEST"));
    m_mapTests->setObjectName(QStringLiteral("cmdMapTest"));
    m_clearTests = new QPushButton(QStringLiteral("CLEAR TEST"));
    m_clearTests->setObjectName(QStringLiteral("cmdClearTest"));
    testButtons->addWidget(m_mapTests);
    testButtons->addWidget(m_clearTests);
    testButtons->addStretch();
    tests->addLayout(testButtons);
    m_tests = new QTreeWidget;
    m_tests->setObjectName(QStringLiteral("lstvTest"));
    m_tests->setRootIsDecorated(false);
    m_tests->setHeaderLabels({QStringLiteral("TEST"), QStringLiteral("SCALE")});
    m_tests->header()->setStretchLastSection(false);
    m_tests->setSelectionMode(QAbstractItemView::SingleSelection);
    // Needed for the list's Show event, on which eventFilter does the column sizing that loadTests
    // put off.
    m_tests->installEventFilter(this);
    tests->addWidget(m_tests, 1);
    body->addWidget(testPanel);
    outer->addLayout(body, 1);

    connect(m_create, &QPushButton::clicked, this, &ScaledScoreWindow::createScale);
    connect(m_delete, &QPushButton::clicked, this, &ScaledScoreWindow::deleteScale);
    connect(m_clearScores, &QPushButton::clicked, this, &ScaledScoreWindow::clearScores);
    connect(m_mapTests, &QPushButton::clicked, this, &ScaledScoreWindow::mapTests);
    connect(m_clearTests, &QPushButton::clicked, this, &ScaledScoreWindow::clearTests);
    connect(m_clear, &QPushButton::clicked, this, &ScaledScoreWindow::clearEntry);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // The activated signal comes from the operator's choice and not from setCurrentIndex, so
    // clearEntry can reset the combo without loading anything. Loading the tests again also takes
    // off their ticks.
    connect(m_scales, qOverload<int>(&QComboBox::activated), this, [this] {
        loadTests();
        loadValueRows();
    });
    // This signal also comes when code changes an item's text or data, KeptRole included;
    // onCellEdited tells the two apart by m_filling.
    connect(m_grid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { onCellEdited(item->row(), item->column()); });
    connect(m_grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) { onCurrentCellChanged(row, previousRow); });
}

// Must run after buildControls, and once: the title's size is raised from its present one, 9
// points becoming 11, so a second call would add 2 points more.
void ScaledScoreWindow::applyLanguage()
{
    setLanguageCaption(1352, m_title, {});
    // This label has no member and is found by its object name; the name here and in buildControls
    // must stay the same.
    setLanguageCaption(1350, findChild<QLabel*>(QStringLiteral("lblNewScale")), {});
    setLanguageCaption(1348, m_create, {});
    setLanguageCaption(1351, findChild<QLabel*>(QStringLiteral("lblScaleType")), {});
    setLanguageCaption(1642, m_delete, {});
    setLanguageCaption(1346, m_clearScores, {});
    setLanguageCaption(207, m_gridCaption, {});
    setLanguageCaption(1349, m_mapTests, {});
    setLanguageCaption(1347, m_clearTests, {});
    setLanguageCaption(708, m_clear, {});
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    m_title->setFont(bold);
    m_grid->setHorizontalHeaderLabels(
        {text(1334, "SECTION"), text(1335, "RAW SCORE"), text(723, "SCALED SCORE")});
}

// A bound value that is no number, or is zero or negative, counts as no choice. The callers take
// an empty result as the sign to stop.
std::optional<qint64> ScaledScoreWindow::chosenScale() const
{
    bool ok = false;
    const qint64 id = boundValue(m_scales).toLongLong(&ok);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

// Gives true on success. A failure is logged under the tag and shown to the operator here, so a
// caller has just to stop or go on.
bool ScaledScoreWindow::report(const Status& status, const char* tag)
{
    if (status) return true;
    logError(QString::fromLatin1(tag), status.error());
    tell(status.error().description);
    return false;
}

// ---- Scales and tests ----------------------------------------------------------

void ScaledScoreWindow::clearEntry()
{
    m_name->clear();
    // The entry with ID 0 is kept out of the list, in line with chosenScale, which takes ids above
    // 0 only.
    report(
        fillCombo(m_scales, runState().dataConnection, QStringLiteral("T000MASTER"), QStringLiteral("NAME"),
                  QStringLiteral("ID"),
                  {{QStringLiteral("MSTID"), ScaleRowsId}, {QStringLiteral("ID"), 0, QStringLiteral("<>")}}),
        "SCALED-CLEAR");
    // Leaves the combo without a choice, whatever item it stood at after filling; the operator
    // must pick a scale before a button that needs one goes on.
    m_scales->setCurrentIndex(-1);
    // Rows, grid and the marks of a started row are reset together, as they index one another. A
    // reload still queued does no harm: loadValueRows finds no scale chosen and returns.
    m_rows.clear();
    m_adding = false;
    m_addRow = -1;
    const QSignalBlocker block(m_grid);
    // Even the new-row line goes, so nothing can be typed until a scale has been chosen and its
    // rows loaded.
    m_grid->setRowCount(0);
}

void ScaledScoreWindow::loadTests()
{
    auto tests = ScaleTables(runState().dataConnection).tests();
    m_tests->clear();
    // Before the list is shown its width is not the one the layout will give it, so the sizing
    // waits for its Show event.
    if (m_tests->isVisible())
        sizeTestColumns();
    else
        m_sizeTestColumnsOnShow = true;
    // The list was emptied above, so after a failed read it stays empty instead of showing old
    // mappings.
    if (!report(tests.status(), "SCALED-TESTS")) return;
    for (const ScaleTestRow& test : *tests) {
        auto* item = new QTreeWidgetItem(m_tests, {test.caption(), test.scaleName});
        item->setData(0, Qt::UserRole, test.testId);
        // Set for a mapped test only: tickedTests takes the mere presence of this value as the
        // sign of a mapping.
        if (test.scaleId) item->setData(1, Qt::UserRole, *test.scaleId);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the state is set even
        // though it is unticked.
        item->setCheckState(0, Qt::Unchecked);
    }
}

void ScaledScoreWindow::sizeTestColumns()
{
    // Two equal columns, leaving room for the list's scroll bar.
    m_sizeTestColumnsOnShow = false;
    // With a list 323 pixels wide and 23 pixels for the bar, each column gets (323 - 23) / 2 =
    // 150.
    const int columnWidth = (m_tests->width() - twipsToPixels(350)) / 2;
    m_tests->setColumnWidth(0, columnWidth);
    m_tests->setColumnWidth(1, columnWidth);
}

// Gives the test ids in list order. *anyMapped, which may be null, becomes true when at least one
// ticked test has a scale: of tests 4, 7 and 9 with 4 and 9 ticked and only 7 mapped, the result
// is 4 and 9 with false.
QList<qint64> ScaledScoreWindow::tickedTests(bool* anyMapped) const
{
    QList<qint64> ticked;
    if (anyMapped) *anyMapped = false;
    for (int i = 0; i < m_tests->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_tests->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        ticked << item->data(0, Qt::UserRole).toLongLong();
        if (anyMapped && item->data(1, Qt::UserRole).isValid()) *anyMapped = true;
    }
    return ticked;
}

void ScaledScoreWindow::createScale()
{
    const QString name = m_name->text();
    // The trimming serves this check alone; the name goes to createScale as it was typed.
    if (name.trimmed().isEmpty()) {
        tell(text(387, "INVALID VALUE!"));
        m_name->setFocus();
        return;
    }
    auto created = ScaleTables(runState().dataConnection).createScale(name);
    if (!created) {
        // A refused name (blank, taken) is the operator's to mend; anything else is logged too.
        if (created.error().number != 1342 && created.error().number != 387)
            logError(QStringLiteral("SCALED-CREATE"), created.error());
        tell(created.error().description);
        return;
    }
    tell(text(1343, "Scale Created."));
    // Lists the scales again so that the new one can be chosen; it is not chosen by itself.
    clearEntry();
    loadTests();
}

void ScaledScoreWindow::deleteScale()
{
    const auto scale = chosenScale();
    if (!scale) {
        tell(text(1336, "Select Scale First!"));
        m_scales->setFocus();
        return;
    }
    const ScaleTables scales(runState().dataConnection);
    // Asks the database and not the grid whether the scale still has values. A failed read ends
    // the deletion too, since it leaves open whether there are any.
    auto values = scales.valueRows(*scale);
    if (!report(values.status(), "SCALED-DELETE")) return;
    if (!values->empty()) {
        tell(text(1344, "Can not delete, scaled score value exists for this scale!"));
        return;
    }
    if (!report(scales.deleteScale(*scale), "SCALED-DELETE")) return;
    tell(text(1345, "Scale Deleted."));
    clearEntry();
    loadTests();
}

void ScaledScoreWindow::mapTests()
{
    const auto scale = chosenScale();
    if (!scale) {
        tell(text(1336, "Select Scale First!"));
        m_scales->setFocus();
        return;
    }
    bool anyMapped = false;
    const QList<qint64> ticked = tickedTests(&anyMapped);
    if (ticked.isEmpty()) {
        tell(text(343, "Select Test First!"));
        m_tests->setFocus();
        return;
    }
    // One question covers the whole selection, and it comes for any ticked test that has a scale,
    // also when that is the chosen one.
    if (anyMapped && !ask(text(1339, "One or more test has already mapped with a scale, overwrite?"),
                          text(1340, "OVERWRITE SCALES")))
        return;
    report(ScaleTables(runState().dataConnection).mapTests(*scale, ticked), "SCALED-MAP");
    // Runs after a failure as well, so the list shows the mappings the database really has; the
    // ticks are gone afterwards.
    loadTests();
}

// Works from the ticked tests alone; unlike mapTests it needs no chosen scale.
void ScaledScoreWindow::clearTests()
{
    const QList<qint64> ticked = tickedTests(nullptr);
    if (ticked.isEmpty()) {
        tell(text(343, "Select Test First!"));
        m_tests->setFocus();
        return;
    }
    report(ScaleTables(runState().dataConnection).clearTests(ticked), "SCALED-CLEARTEST");
    loadTests();
}

void ScaledScoreWindow::clearScores()
{
    const auto scale = chosenScale();
    if (!scale) {
        tell(text(1336, "Select Scale First!"));
        m_scales->setFocus();
        return;
    }
    if (!ask(text(1337, "Clear all score values?"), text(1338, "DELETE SCORE"))) return;
    report(ScaleTables(runState().dataConnection).clearScores(*scale), "SCALED-CLEARSCORE");
    // The grid is read back rather than just emptied, so rows that a failed deletion left behind
    // stay in view.
    loadValueRows();
}

// ---- Value rows ----------------------------------------------------------------

void ScaledScoreWindow::loadValueRows()
{
    // Any load makes a queued one needless: the timer set in onCurrentCellChanged finds the flag
    // down and does nothing.
    m_reloadQueued = false;
    const auto scale = chosenScale();
    // Without a scale the grid is left as it is; emptying it is clearEntry's work.
    if (!scale) return;
    auto rows = ScaleTables(runState().dataConnection).valueRows(*scale, ScaleRowOrder::Section);
    // After a failed read the grid gets no value rows, just the new-row line, so rows of the scale
    // chosen before cannot be taken for this one's.
    fillGrid(report(rows.status(), "SCALED-GRID") ? *rows : std::vector<ScaleValueRow>{});
}

void ScaledScoreWindow::fillGrid(const std::vector<ScaleValueRow>& rows)
{
    // The current column is -1 while the grid has no current cell, which becomes column 0. It is
    // read before the rows go, as removing them loses it.
    const int keepColumn = std::max(0, m_grid->currentColumn());
    m_filling = true;
    {
        const QSignalBlocker block(m_grid);
        m_grid->setRowCount(0);
        m_rows.clear();
        for (const ScaleValueRow& row : rows) {
            const int r = m_grid->rowCount();
            m_grid->insertRow(r);
            const QString cells[ColumnCount] = {
                row.section, row.rawScore ? numberText(*row.rawScore) : QString(), row.scaledScore};
            for (int c = 0; c < ColumnCount; ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                // The same text as the cell's, so that an edit ending with it unchanged is
                // recognised in onCellEdited.
                item->setData(KeptRole, cells[c]);
                if (c != SectionColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_grid->setItem(r, c, item);
            }
            m_grid->setVerticalHeaderItem(r, new QTableWidgetItem(QString()));
            // Pushed in step with the grid row, which keeps the indexes equal. The criterion has
            // no column; it is kept here so that saving the row hands it back unchanged.
            m_rows.push_back({row.id, row.criterion, false});
        }
        appendNewRowLine();
        m_adding = false;
        m_addRow = -1;
        // Loaded rows start at the first one.
        m_grid->setCurrentCell(0, keepColumn);
    }
    m_filling = false;
    layOutColumns();
}

// Adds the line to the grid but not to m_rows, which is what makes its index equal to
// m_rows.size(). Both callers block the grid's signals around it.
void ScaledScoreWindow::appendNewRowLine()
{
    const int r = m_grid->rowCount();
    m_grid->insertRow(r);
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QTableWidgetItem;
        item->setData(KeptRole, QString());
        if (c != SectionColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(r, c, item);
    }
    // The grid's mark of the line that starts a new row.
    m_grid->setVerticalHeaderItem(r, new QTableWidgetItem(QStringLiteral("*")));
}

void ScaledScoreWindow::layOutColumns()
{
    // Section a third of the width, the two scores a fifth each: the
    // numbers stay beside one another instead of far apart.
    const int width = m_grid->width();
    // A grid 600 pixels wide gives 200, 120 and 120; the remaining 160 leave room for the row
    // header and a scroll bar.
    m_grid->setColumnWidth(SectionColumn, width / 3);
    m_grid->setColumnWidth(RawScoreColumn, width / 5);
    m_grid->setColumnWidth(ScaledScoreColumn, width / 5);
}

// Turns the present new-row line into a value row and puts a fresh line below it. Nothing is
// written yet: the row has id 0 and is not marked unwritten until onCellEdited accepts a value.
void ScaledScoreWindow::startValueRow(int editedColumn)
{
    // One started row at a time: while the last one has no accepted value, another call does
    // nothing.
    if (m_adding || !chosenScale()) return;
    m_adding = true;
    const int r = int(m_rows.size());
    // Rows of one section are typed one after another: the new row takes
    // the section of the last row when there are at least two.
    const QString section = m_rows.size() >= 2 ? m_grid->item(r - 1, SectionColumn)->text() : QString();
    m_filling = true;
    {
        const QSignalBlocker block(m_grid);
        // The section cell is left alone when it is the one being edited, since onCellEdited may
        // call this with the operator's text already in it.
        if (editedColumn != SectionColumn) {
            m_grid->item(r, SectionColumn)->setText(section);
            // Kept as the cell's starting value, so the copied section does not count as an edit;
            // it is saved along with the row's other values.
            m_grid->item(r, SectionColumn)->setData(KeptRole, section);
        }
        m_grid->verticalHeaderItem(r)->setText(QString());
        // Must go together with the line added next, or the last grid line would no longer lie one
        // past the end of m_rows.
        m_rows.push_back({0, 0, false});
        appendNewRowLine();
    }
    m_filling = false;
    m_addRow = r;
}

bool ScaledScoreWindow::rowComplete(int row) const
{
    for (int c = 0; c < ColumnCount; ++c)
        if (m_grid->item(row, c)->text().isEmpty()) return false;
    return true;
}

// Takes an edit through in a fixed order: make sure its row exists, skip it if nothing changed,
// check it, keep it, then write. For example, 12 typed as raw score below two rows starts row 2
// with the section of row 1 and marks it unwritten; the scaled score is still empty, so nothing is
// written. Typing that score completes the row and saves it.
void ScaledScoreWindow::onCellEdited(int row, int column)
{
    if (m_filling || row < 0 || column < 0 || column >= ColumnCount) return;
    // Without a scale there is no row to edit: the new-row line stays empty.
    if (!chosenScale()) {
        // Emptying the cell would otherwise raise itemChanged and enter this method again.
        const QSignalBlocker block(m_grid);
        m_grid->item(row, column)->setText(QString());
        return;
    }
    // Catches text that reaches the new-row line without the delegate having started the row;
    // normally the row exists by now.
    if (row == int(m_rows.size())) startValueRow(column);
    // startValueRow may have declined, and m_rows must not be read past its end below.
    if (row >= int(m_rows.size())) return;
    QTableWidgetItem* item = m_grid->item(row, column);
    const QString kept = item->data(KeptRole).toString();
    // Leaves m_adding as it is: a started row whose cell was opened and closed unchanged is still
    // dropped when the operator moves off it.
    if (item->text() == kept) return;
    QString refusal = scaleCellDataError(scaleColumn(column), item->text());
    // The second check runs only on text that passed the first, so the operator sees one message
    // at most.
    if (refusal.isEmpty()) refusal = checkScaleEntry(scaleColumn(column), item->text());
    if (!refusal.isEmpty()) {
        tell(refusal);
        m_filling = true;
        item->setText(kept);
        m_filling = false;
        return;
    }
    m_filling = true;
    // Storing under KeptRole raises itemChanged like a new text does, hence m_filling around it.
    // From here on the accepted text is what a refused edit goes back to.
    item->setData(KeptRole, item->text());
    m_filling = false;
    m_rows[size_t(row)].unwritten = true;
    // Writing waits until the three cells are filled, but then takes other pending rows along.
    // After a failed write the row stays marked, so the next completed row tries it again.
    if (rowComplete(row)) writePendingRows();
    // With one accepted value the row stays when the operator leaves it, and another may be
    // started.
    m_adding = false;
}

bool ScaledScoreWindow::writePendingRows()
{
    const auto scale = chosenScale();
    if (!scale) return false;
    // Every pending row goes, also one still missing a value: it is kept
    // as far as it was typed, as the rows are written in one batch.
    const ScaleTables scales(runState().dataConnection);
    // Goes from the top and stops at the first failure: rows before it are saved and unmarked,
    // while it and those after it stay pending.
    for (int r = 0; r < int(m_rows.size()); ++r) {
        GridRow& row = m_rows[size_t(r)];
        if (!row.unwritten) continue;
        // An empty raw score is saved as no value and not as 0, which would be a real score.
        const QString raw = m_grid->item(r, RawScoreColumn)->text().trimmed();
        const ScaleValueRow values{row.id, m_grid->item(r, SectionColumn)->text(),
                                   raw.isEmpty() ? std::nullopt : std::optional<double>(raw.toDouble()),
                                   row.criterion, m_grid->item(r, ScaledScoreColumn)->text()};
        auto saved = scales.saveValueRow(*scale, values);
        if (!report(saved.status(), "SCALED-SAVE")) return false;
        // Keeps the id the save gave, so that a later edit of this row carries it instead of 0 and
        // deleteCurrentValueRow knows there is a stored row to delete.
        row.id = *saved;
        row.unwritten = false;
    }
    return true;
}

void ScaledScoreWindow::onCurrentCellChanged(int row, int)
{
    // Moving between the columns of the started row keeps it, and so does an accepted value, which
    // has cleared m_adding.
    if (m_filling || !m_adding || row == m_addRow || m_reloadQueued) return;
    // Leaving a started row before any of its values was accepted drops it.
    // The grid is rebuilt once the current-cell change has finished.
    m_adding = false;
    m_reloadQueued = true;
    // A zero timer runs once control is back in the event loop; rebuilding here would delete items
    // while the grid is still changing its current cell. With the window as context, the call
    // falls away if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_reloadQueued) loadValueRows();
    });
}

bool ScaledScoreWindow::hasUnwrittenRows() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const GridRow& r) { return r.unwritten; });
}

void ScaledScoreWindow::deleteCurrentValueRow()
{
    const int row = m_grid->currentRow();
    // The empty new-row line holds nothing to delete.
    if (row < 0 || row >= int(m_rows.size())) return;
    // A row not yet written has id 0: no database deletion is run for it, and the reload alone
    // takes it off the grid.
    if (ask(text(835, "Do you want to delete?")) && m_rows[size_t(row)].id > 0)
        report(ScaleTables(runState().dataConnection).deleteValueRow(m_rows[size_t(row)].id),
               "SCALED-DELETEROW");
    loadValueRows();
}

// Serves the grid, its viewport and the test list. The delete key is used up here; the resize and
// show events are acted on and still passed on, as the widgets need them for themselves.
bool ScaledScoreWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (isRowDeleteKey(m_grid, this, watched, event)) {
        deleteCurrentValueRow();
        return true;
    }
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) layOutColumns();
    // The flag limits this to the first showing after a load made while the list was hidden, so
    // columns the operator has since widened are not reset each time.
    if (watched == m_tests && event->type() == QEvent::Show && m_sizeTestColumnsOnShow) sizeTestColumns();
    return QWidget::eventFilter(watched, event);
}

} // namespace vendrel
