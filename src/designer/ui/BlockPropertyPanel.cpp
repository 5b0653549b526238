/*
 * Shows one reading block of the layout document for editing and writes the edits back. showBlock
 * puts the block's values into the boxes and remembers them as the loaded ones; the kind then
 * decides the list of read types, and the type decides the captions, sizes and custom values,
 * while m_filling mutes the lists' handlers during filling. Edits stay in the boxes and in the
 * field map in memory until apply checks them, stores the settings and then changes the document.
 * insertCopies keeps the same order: the database first, then the shared document, then the
 * signals to the window.
 */
#include "designer/ui/BlockPropertyPanel.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/ReferenceTextWindow.h"
#include "designer/BlockFieldMap.h"
#include "designer/BlockPanelRules.h"
#include "designer/DesignerLists.h"
#include "designer/LayoutProperties.h"
#include "designer/ui/PanelControls.h"
#include "designer/ui/SettingsGridModels.h"
#include "designer/ui/SpaceKeepsFocus.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

// The entry's code goes in as item data, which findData and currentData work with later. Clearing
// the list and adding its first item can both move the current index, so the kind and type lists
// are filled with m_filling set; the shape list has no handler and needs no guard.
void fillList(QComboBox* combo, const DesignerList& list)
{
    combo->clear();
    for (const DesignerListEntry& e : list.entries)
        combo->addItem(e.name, e.code);
}

} // namespace

using namespace panel;

// Builds and connects the controls but shows no block: the kind and type lists stay empty until
// showBlock fills them, and apply called before that ends in the invalid value warning because no
// type is selected.
BlockPropertyPanel::BlockPropertyPanel(LayoutDocument& doc, QWidget* parent) : QFrame(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("fraBlock"));
    setFixedWidth(PanelWidth);
    paintPanelBackground(this);
    setFrameShape(QFrame::StyledPanel);
    // Compact spacing gives the boxes and lists room within 3375 twips.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    m_heading = caption("lblBLKOPT", QStringLiteral("BLOCK PROPERTIES"), this);
    m_heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    outer->addWidget(m_heading);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(4);
    m_title = box("TextBlkNM", this);
    m_titleSpace = new SpaceKeepsFocus(m_title);
    // The validator holds back typed characters only; setText passes it by, so a stored title is
    // shown as it is.
    m_title->setValidator(
        new QRegularExpressionValidator(QRegularExpression(refusing(refusedTitleCharacters())), m_title));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cmbBlock1"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cmbBlockType1"));
    m_shape = new QComboBox(this);
    m_shape->setObjectName(QStringLiteral("cmbShape1"));
    fillList(m_shape, designerList(QStringLiteral("SHAPE")));
    m_rows = box("TextR1", this, Digits);
    m_columns = box("TextC1", this, Digits);
    m_x = box("TextX1", this, Position);
    m_y = box("TextY1", this, Position);
    m_gridX = box("TextGBX1", this);
    m_gridY = box("TextGBY1", this);
    // The grid spacing belongs to the whole sheet: these two boxes only display it, and apply does
    // not read them.
    m_gridX->setEnabled(false);
    m_gridY->setEnabled(false);
    m_custom = box("txtOcrCustom", this);
    m_custom->setValidator(new QRegularExpressionValidator(
        QRegularExpression(refusing(refusedCustomValueCharacters())), m_custom));
    m_rowsCaption = caption("LabelR1", QStringLiteral("ROWS"), this);
    m_columnsCaption = caption("LabelC1", QStringLiteral("COLS"), this);
    m_customCaption = caption("lblOcrCustom", QStringLiteral("CUSTOM VALUES"), this);

    form->addWidget(caption("Label1", QStringLiteral("TITLE"), this), 0, 0);
    form->addWidget(m_title, 0, 1, 1, 3);
    form->addWidget(caption("LabelKEYBLOCK1", QStringLiteral("KEY BLOCK"), this), 1, 0);
    form->addWidget(m_kind, 1, 1, 1, 3);
    form->addWidget(caption("Label2", QStringLiteral("READ TYPE"), this), 2, 0);
    form->addWidget(m_type, 2, 1, 1, 3);
    form->addWidget(caption("Label3", QStringLiteral("SHAPE"), this), 3, 0);
    form->addWidget(m_shape, 3, 1, 1, 3);
    form->addWidget(m_rowsCaption, 4, 0);
    form->addWidget(m_rows, 4, 1);
    form->addWidget(m_columnsCaption, 4, 2);
    form->addWidget(m_columns, 4, 3);
    form->addWidget(caption("LabelX1", QStringLiteral("X"), this), 5, 0);
    form->addWidget(m_x, 5, 1);
    form->addWidget(caption("LabelY1", QStringLiteral("Y"), this), 5, 2);
    form->addWidget(m_y, 5, 3);
    auto* gridXCaption = caption("LabelGBX1", QStringLiteral("GRID X"), this);
    auto* gridYCaption = caption("LabelGBY1", QStringLiteral("GRID Y"), this);
    gridXCaption->setEnabled(false);
    gridYCaption->setEnabled(false);
    form->addWidget(gridXCaption, 6, 0);
    form->addWidget(m_gridX, 6, 1);
    form->addWidget(gridYCaption, 6, 2);
    form->addWidget(m_gridY, 6, 3);
    form->addWidget(m_customCaption, 7, 0, 1, 2);
    form->addWidget(m_custom, 7, 2, 1, 2);
    outer->addLayout(form);

    auto* mapTop = new QHBoxLayout;
    m_mapCaption = caption("lblFieldSettings", QStringLiteral("OUTPUT VALUE SETTINGS"), this);
    m_keywords = new QToolButton(this);
    m_keywords->setObjectName(QStringLiteral("imgShowKey"));
    m_keywords->setText(QStringLiteral("KEY"));
    m_keywords->setToolTip(QStringLiteral("Keywords"));
    mapTop->addWidget(m_mapCaption, 1);
    mapTop->addWidget(m_keywords);
    outer->addLayout(mapTop);
    m_map = new FieldMapModel(this);
    m_mapGrid = new QTableView(this);
    m_mapGrid->setObjectName(QStringLiteral("DataGridF"));
    m_mapGrid->setModel(m_map);
    // READ VALUE takes the grid's width / 2.1, EXPORT VALUE its width / 2,
    // at every size and for every block shown.
    m_mapGrid->horizontalHeader()->setStretchLastSection(false);
    // The event filter sizes the columns only when the grid is resized. A new map can arrive at an
    // unchanged size, so a model reset sets the widths as well.
    connect(m_map, &QAbstractItemModel::modelReset, this, &BlockPropertyPanel::sizeMapColumns);
    m_mapGrid->verticalHeader()->setDefaultSectionSize(22);
    m_mapGrid->verticalHeader()->setFixedWidth(18);
    m_mapGrid->installEventFilter(this);
    m_mapGrid->viewport()->installEventFilter(this); // Ctrl+Del also in a cell's editor
    outer->addWidget(m_mapGrid, 1);

    // Two rows of commands; the copy count takes no more room than its
    // digits, so that both insert buttons show their captions whole.
    auto* commands = new QHBoxLayout;
    commands->setSpacing(4);
    auto* revertButton = button("cmdUpdateBlock(0)", QStringLiteral("Revert"), this);
    m_remove = button("cmdUpdateBlock(2)", QStringLiteral("Remove"), this);
    auto* applyButton = button("cmdUpdateBlock(1)", QStringLiteral("Apply"), this);
    commands->addWidget(revertButton);
    commands->addWidget(m_remove);
    commands->addWidget(applyButton);
    outer->addLayout(commands);
    auto* copyRow = new QHBoxLayout;
    copyRow->setSpacing(4);
    copyRow->addWidget(caption("lblDupCnt", QStringLiteral("COPY:"), this));
    m_copies = box("txtDupCnt", this, Digits);
    m_copies->setText(QStringLiteral("1"));
    m_copies->setMaximumWidth(m_copies->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8);
    copyRow->addWidget(m_copies);
    auto* downButton = button("cmdUpdateBlock(3)", QStringLiteral("Insert down"), this);
    auto* rightButton = button("cmdUpdateBlock(4)", QStringLiteral("Insert right"), this);
    copyRow->addWidget(downButton, 1);
    copyRow->addWidget(rightButton, 1);
    outer->addLayout(copyRow);

    // Hands over the type shown at present. With nothing selected, currentData would turn into 0
    // and look like a type code, so that case goes in as nullopt.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            onKindChosen(m_type->currentIndex() < 0
                             ? std::nullopt
                             : std::optional<qint64>(m_type->currentData().toLongLong()));
    });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) onTypeChosen();
    });
    connect(revertButton, &QPushButton::clicked, this, &BlockPropertyPanel::revert);
    connect(applyButton, &QPushButton::clicked, this, &BlockPropertyPanel::apply);
    connect(m_remove, &QPushButton::clicked, this, &BlockPropertyPanel::removeFieldMap);
    connect(downButton, &QPushButton::clicked, this, [this] { insertCopies(true); });
    connect(rightButton, &QPushButton::clicked, this, [this] { insertCopies(false); });
    connect(m_keywords, &QToolButton::clicked, this, &BlockPropertyPanel::showKeywords);
    // A row started and left without both values is dropped.
    connect(m_mapGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                BlockFieldMap* map = m_map->map();
                // Moving to another column of the same row is no leaving, and without a valid
                // previous cell there is no row to judge.
                if (!map || !previous.isValid() || current.row() == previous.row()) return;
                if (size_t(previous.row()) >= map->rows().size()) return;
                const FieldMapRow& left = map->rows()[size_t(previous.row())];
                if (!left.readValue.isEmpty() && !left.exportValue.isEmpty()) return;
                // The cell moved to stays current, one row up when the dropped row stood above it.
                const int row = current.row() - (previous.row() < current.row() ? 1 : 0);
                const int column = std::max(0, current.column());
                // Dropping rows and setting the current cell right here would change the selection
                // while the view is still moving it, so the work is queued for the event loop. Row
                // and column are captured by value: leaving incomplete row 2 for row 5 captures 4,
                // leaving row 5 for row 2 captures 2.
                QMetaObject::invokeMethod(
                    this,
                    [this, row, column] {
                        // Another block may have been shown before the queued call runs, so the
                        // map is asked for again instead of being captured.
                        if (BlockFieldMap* m = m_map->map()) m->dropIncompleteRows();
                        m_map->refresh();
                        // If there was no current cell, its row of -1 is raised to 0 here, as its
                        // column was above.
                        m_mapGrid->setCurrentIndex(m_map->index(std::max(0, row), column));
                    },
                    Qt::QueuedConnection);
            });
}

BlockPropertyPanel::~BlockPropertyPanel() = default;

// A position past the last block leaves the panel as it was. m_position is set before the lists
// are worked through, because onTypeChosen and loadFieldMap find their block by it.
void BlockPropertyPanel::showBlock(size_t position)
{
    if (position >= m_doc.blocks.size()) return;
    m_position = position;
    const DesignBlock& b = m_doc.blocks[position];
    const SheetGeometry& g = m_doc.geometry;
    // Keeps the handlers of the kind and type lists quiet until the boxes are filled; otherwise
    // they would run on a mixture of the old block and the new one.
    m_filling = true;
    m_heading->setText(languageText(404, QStringLiteral("BLOCK PROPERTIES")) +
                       QStringLiteral(" [%1]").arg(b.index));
    m_loadedTitle = b.title;
    m_title->setText(b.title);
    m_titleSpace->reset();
    m_loadedRows = QString::number(b.rows);
    m_loadedColumns = QString::number(b.columns);
    m_rows->setText(m_loadedRows);
    m_columns->setText(m_loadedColumns);
    m_loadedType = b.blockType;
    // The kind is worked out from the title, not read from a field of the block. A question block
    // gets the question list and cannot change its kind, as the kind list is disabled for it.
    const int kind = blockKindOfTitle(b.title);
    fillList(m_kind, designerList(kind == BlockKind::Question ? QStringLiteral("QUESTION")
                                                              : QStringLiteral("BLOCK")));
    m_kind->setCurrentIndex(m_kind->findData(qint64(kind)));
    m_kind->setEnabled(kind != BlockKind::Question);
    // A shape code the list lacks gives -1 from findData and is shown as the first entry, which is
    // then also what apply reads.
    m_shape->setCurrentIndex(std::max(0, m_shape->findData(qint64(b.shape))));
    const auto [x, y] = positionBoxTexts(b.left, b.top, !b.isBoxBlock(), g);
    // The position texts are kept exactly as shown, since apply passes them on beside the present
    // ones and an untouched position can thus be told from an edited one.
    m_loadedX = x;
    m_loadedY = y;
    m_x->setText(x);
    m_y->setText(y);
    m_gridX->setText(panelNumberText(g.spacingX));
    m_gridY->setText(panelNumberText(g.spacingY));
    m_filling = false;
    // Runs the whole chain once, now that the boxes are filled: title, type list, captions, sizes
    // and custom values follow from this call.
    onKindChosen(m_loadedType);
    if (m_type->findData(qint64(m_loadedType)) < 0) {
        // A stored type the kind's list lacks stays the block's until another is chosen.
        const DesignerList all = designerList(QStringLiteral("BLK"));
        // The full list supplies the name of such a type; if it has none either, the number itself
        // is shown.
        const int row = all.rowOf(m_loadedType);
        m_filling = true;
        m_type->addItem(row >= 0 ? all.entries[size_t(row)].name : QString::number(m_loadedType),
                        qint64(m_loadedType));
        m_type->setCurrentIndex(m_type->count() - 1);
        m_filling = false;
        // The selection above was made with the handler muted, so captions, sizes and custom
        // values are brought into line with the added type here.
        onTypeChosen();
    }
    // Comes after the kind and type, because it may put the map's stored title into the title box,
    // and onKindChosen would overwrite that.
    loadFieldMap();
    emit blockShown(position);
}

// The choice starts from the title as loaded, not from what has been typed since, so switching the
// kind back and forth does not build on an earlier switch. Without a choice the title and the type
// list stay untouched.
void BlockPropertyPanel::onKindChosen(std::optional<qint64> shownType)
{
    const auto choice = chooseBlockKind(m_kind->currentData().toInt(), m_loadedTitle, shownType);
    if (!choice) return;
    m_title->setText(choice->title);
    m_title->setEnabled(choice->titleEditable);
    fillTypes(choice->typeList, choice->type);
}

// Restores the former value of m_filling instead of clearing it, so a caller's own guard would
// survive. The handler then runs once by hand for the final selection. A type the list lacks
// leaves nothing selected, and onTypeChosen returns at once.
void BlockPropertyPanel::fillTypes(const QString& listCode, qint64 type)
{
    const bool filling = m_filling;
    m_filling = true;
    fillList(m_type, designerList(listCode));
    m_type->setCurrentIndex(m_type->findData(type));
    m_filling = filling;
    onTypeChosen();
}

void BlockPropertyPanel::onTypeChosen()
{
    if (m_type->currentIndex() < 0) return;
    const int type = m_type->currentData().toInt();
    const TypeChoice c = chooseBlockType(type, m_loadedType, m_loadedRows, m_loadedColumns, m_doc.geometry);
    m_rowsCaption->setText(c.boxCaptions ? languageText(409, QStringLiteral("HEIGHT"))
                                         : languageText(424, QStringLiteral("ROWS")));
    m_columnsCaption->setText(c.boxCaptions ? languageText(410, QStringLiteral("WIDTH"))
                                            : languageText(425, QStringLiteral("COLS")));
    // Rows and columns are overwritten only if the rule for the type supplies a size; otherwise
    // the numbers in the boxes stand.
    if (c.size) {
        m_rows->setText(c.size->first);
        m_columns->setText(c.size->second);
    }
    // Box and remembered text are emptied together before the read, so a type without custom
    // values, or a failed read, does not keep those of the type or block shown before.
    m_custom->clear();
    m_loadedCustom.clear();
    m_custom->setEnabled(c.customValues);
    m_customCaption->setEnabled(c.customValues);
    if (!c.customValues) return;
    auto stored = storedCustomValues(dataDb(), m_doc.geometry.sheetId, m_doc.blocks[m_position].index);
    if (!stored) {
        // A failed read is logged without a message. The box stays enabled and empty, and an empty
        // box passes no custom values to the store in apply.
        ErrorLog::write(QStringLiteral("DGN-BLKOPT"), stored.error());
        return;
    }
    m_loadedCustom = *stored;
    m_custom->setText(*stored);
}

void BlockPropertyPanel::loadFieldMap()
{
    const DesignBlock& b = m_doc.blocks[m_position];
    // A map needs a sheet and a block with identifiers above 0, and a title of the plain block
    // kind; question blocks have none.
    const bool on =
        m_doc.geometry.sheetId > 0 && b.index > 0 && blockKindOfTitle(m_loadedTitle) == BlockKind::Block;
    std::optional<BlockFieldMap> map;
    if (on) {
        auto loaded = BlockFieldMap::load(dataDb(), m_doc.geometry.sheetId, b.index);
        if (loaded)
            map = std::move(*loaded);
        else
            ErrorLog::write(QStringLiteral("DGN-FLDSET"), loaded.error());
    }
    // The stored field title stands in the title box.
    if (map && !map->rows().empty() && map->storedTitle() != m_title->text())
        m_title->setText(map->storedTitle());
    // Called without a map too, so that the rows of the block shown before do not remain. The
    // function lets the model read the title box at the moment it needs the title, unapplied edits
    // included.
    m_map->setMap(std::move(map), [this] { return m_title->text(); });
    for (QWidget* w : std::initializer_list<QWidget*>{m_remove, m_mapGrid, m_mapCaption, m_keywords})
        w->setEnabled(m_map->hasMap());
}

// Selects the text of a line box so that typing replaces the refused value; a list or the grid
// only receives the focus.
void BlockPropertyPanel::warnAt(QWidget* box, const QString& text)
{
    warn(text);
    box->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(box)) edit->selectAll();
}

// Filling the panel again from the document and the database discards the unapplied edits, a
// pending removal of the map included.
void BlockPropertyPanel::revert()
{
    showBlock(m_position);
}

// Returns true only once the document has been changed. The checks return false before anything is
// stored, and a failed store returns false before the document is touched.
bool BlockPropertyPanel::apply()
{
    if (m_position >= m_doc.blocks.size() || m_type->currentIndex() < 0 || m_kind->currentIndex() < 0) {
        warnAt(m_type, languageText(387, QStringLiteral("INVALID VALUE!")));
        return false;
    }
    BlockPanelValues v{m_title->text(),
                       m_loadedTitle,
                       m_kind->currentData().toInt(),
                       m_type->currentData().toInt(),
                       m_shape->currentIndex() < 0 ? 0 : m_shape->currentData().toInt(),
                       m_rows->text(),
                       m_columns->text(),
                       m_x->text(),
                       m_y->text(),
                       m_loadedX,
                       m_loadedY};
    if (const auto refusal = checkBlockPanel(v, m_doc.geometry)) {
        // Indexed by the number of the refusal's box, so the order here must match the order of
        // that enumeration: title, rows, columns, x, y.
        QWidget* boxes[] = {m_title, m_rows, m_columns, m_x, m_y};
        warnAt(boxes[int(refusal->box)], refusal->message);
        return false;
    }
    const QString custom = m_custom->text();
    // The validator does not see a text put in by setText, so stored values could still hold a
    // refused character. A disabled box is not checked, because its text is not stored.
    if (m_custom->isEnabled() && std::any_of(custom.begin(), custom.end(), [](QChar c) {
            return refusedCustomValueCharacters().contains(c);
        })) {
        warnAt(m_custom, languageText(387, QStringLiteral("INVALID VALUE!")));
        return false;
    }
    const DesignBlock& b = m_doc.blocks[m_position];
    const qint64 sheetId = m_doc.geometry.sheetId;
    std::optional<LayoutSettingsRows> maps;
    // The rows are composed under the title about to be applied, not the loaded one. A refusal
    // stops here, with nothing stored yet.
    if (m_map->hasMap() && sheetId >= 1) {
        auto composed = m_map->map()->composed(v.title);
        if (!composed) {
            warnAt(m_mapGrid, composed.error().description);
            return false;
        }
        maps = std::move(*composed);
    }
    std::optional<QString> customValues;
    // Custom values go along only if the box is enabled and its text is both changed and not
    // empty.
    if (m_custom->isEnabled() && custom != m_loadedCustom && !custom.isEmpty()) customValues = custom;
    // With neither a map nor changed custom values the database is left alone and only the
    // document changes. A null pointer stands for the absent map.
    if (maps || customValues) {
        if (Status st =
                saveBlockSettings(dataDb(), maps ? &*maps : nullptr, sheetId, b.index, v.title, customValues);
            !st) {
            ErrorLog::write(QStringLiteral("DGN-UPDBLK"), st.error());
            warnAt(
                m_title,
                QStringLiteral("The block's settings could not be stored: %1").arg(st.error().description));
            return false;
        }
    }
    if (customValues) m_loadedCustom = *customValues;
    // Copied before the call below, which works on the document that b refers into; the reference
    // is not used after it.
    const int index = b.index;
    applyBlockPanel(m_doc, m_position, v);
    if (maps) {
        // The rows as stored now, with their identifiers.
        auto reloaded = BlockFieldMap::load(dataDb(), sheetId, index);
        // If the reload fails, the grid is left without a map.
        m_map->setMap(reloaded ? std::optional<BlockFieldMap>(std::move(*reloaded)) : std::nullopt,
                      [this] { return m_title->text(); });
    }
    emit blockApplied();
    return true;
}

// Empties the map in memory only. apply later composes what is left of it, while revert loads the
// stored rows again.
void BlockPropertyPanel::removeFieldMap()
{
    BlockFieldMap* map = m_map->map();
    if (!map || m_doc.geometry.sheetId <= 0) return;
    const MessageAnswer answer =
        messageBox().show(languageText(1186, QStringLiteral("DELETE SETTINGS FOR BLOCK")) +
                              QStringLiteral(" [%1]").arg(m_loadedTitle),
                          languageText(80, QStringLiteral("DELETE")), MessageButtons::YesNo,
                          MessageDefaultButton::First, MessageIcon::Question);
    if (answer == MessageAnswer::No) return;
    map->removeAll();
    m_map->refresh();
    // The removal waits for Apply: the layout shows a change pending.
    emit documentChanged();
}

bool BlockPropertyPanel::insertCopies(bool down)
{
    if (m_position >= m_doc.blocks.size()) return false;
    // The copies are made in a duplicate of the document, so a refused count or a failed store
    // leaves the real one as it was.
    LayoutDocument changed = m_doc;
    auto copies = insertBlockCopies(changed, m_position, m_copies->text(),
                                    down ? CopyDirection::Down : CopyDirection::Right);
    if (!copies) {
        warnAt(m_copies, copies.error().description);
        return false;
    }
    // Settings rows are stored by block index, and inserting copies can renumber blocks, so the
    // rows must move along. This precedes the change of the document to keep both in step if the
    // store fails.
    if (Status st = moveBlockSettingsRows(dataDb(), m_doc.geometry.sheetId, copies->renumbered); !st) {
        ErrorLog::write(QStringLiteral("DGN-ADDBLK"), st.error());
        warnAt(m_copies, QStringLiteral("The settings of the moved blocks could not be stored: %1")
                             .arg(st.error().description));
        return false;
    }
    m_doc = std::move(changed);
    // The window redraws before showBlock announces the last copy, so the block to be selected is
    // already on the canvas.
    emit documentChanged();
    showBlock(copies->lastCopy);
    return true;
}

// open returns at once and leaves the window standing, so it lives on the heap and deletes itself
// when closed.
void BlockPropertyPanel::showKeywords()
{
    auto* window = new ReferenceTextWindow(this);
    window->keywordsMode = 1;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

// The width is the grid's whole width, row header included: at 210 pixels the columns get 100 and
// 105.
void BlockPropertyPanel::sizeMapColumns()
{
    const double width = m_mapGrid->width();
    m_mapGrid->setColumnWidth(0, int(std::lround(width / 2.1)));
    m_mapGrid->setColumnWidth(1, int(std::lround(width / 2)));
}

bool BlockPropertyPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A resize is only noted here and still goes on to the base class.
    if (watched == m_mapGrid && event->type() == QEvent::Resize) sizeMapColumns();
    // Ctrl+Del on the map grid, or in its open cell, deletes the row.
    if (isRowDeleteKey(m_mapGrid, this, watched, event)) {
        BlockFieldMap* map = m_map->map();
        if (map) {
            const int row = m_mapGrid->currentIndex().row();
            const MessageAnswer answer =
                messageBox().show(languageText(481, QStringLiteral("Delete Record?")),
                                  languageText(80, QStringLiteral("Delete")), MessageButtons::YesNo,
                                  MessageDefaultButton::First, MessageIcon::Question);
            // The question comes up even without a current cell; its row is then -1 and nothing is
            // removed.
            if (answer != MessageAnswer::No && row >= 0) {
                map->removeRow(size_t(row));
                m_map->refresh();
            }
            // The key is used up even after a No, so an open cell editor does not act on it as
            // well. Without a map it goes on to the base class.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace vendrel
