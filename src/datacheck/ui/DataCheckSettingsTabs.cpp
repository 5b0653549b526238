// The two settings tabs of the data window: the field value maps of a
// block and the output columns of a layout, edited in place.

#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "datacheck/ui/DataCheckWindow.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace vendrel {

namespace {

// Builds the two settings grids and carries each edit or deletion from the grid to the database.
// Filling a grid loads the rows afresh into m_layoutSettings, and an edit works on a copy of them
// that replaces the original only once it has been saved. Each cell keeps its last accepted text
// under Qt::UserRole, which is how the edit handlers tell a real edit and undo a refused one.
// m_fillingSettings is set while the code itself changes cells, so that the handlers ignore those
// changes. The two build methods must run before the others, which use the models, grids and lists
// made there.
int px(int twips)
{
    // Whole-number division drops the remainder: px(120) is 8, px(340) is 22 and px(4000) is 266.
    return twips / 15;
}

// The grid belongs to `parent`, but setting a model on a view does not pass ownership, so the
// model needs an owner of its own; both callers give it the window.
QTableView* settingsGrid(const char* name, QStandardItemModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(px(340));
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A single click only moves the current cell; a double click, the edit key or typing opens it,
    // and only where the item is editable.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    return grid;
}

// The shown text and the kept text start out equal, so the edit handlers see a fresh cell as
// unedited.
QStandardItem* cell(const QString& text, bool editable)
{
    auto* item = new QStandardItem(text);
    item->setEditable(editable);
    item->setData(text, Qt::UserRole); // kept, put back when an edit is refused
    return item;
}

// The window's questions have Yes as their default button, as every question of the data window has.
bool yes(const QString& question)
{
    return messageBox().askYesNo(question);
}

} // namespace

QWidget* DataCheckWindow::buildFieldsTab()
{
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("FrameFIELDS"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(px(120), px(120), px(120), px(120));
    auto* row = new QHBoxLayout;
    auto* sheetLabel = new QLabel(QStringLiteral("SHEET LAYOUT:"), frame);
    sheetLabel->setObjectName(QStringLiteral("LabelSHEET(3)"));
    row->addWidget(sheetLabel);
    auto* sheets = new QComboBox(frame);
    sheets->setObjectName(QStringLiteral("DataComboSHEET(3)"));
    sheets->setMinimumWidth(px(4000));
    // The other methods look the list up here by tab to learn whether a sheet is chosen and to
    // name it in their questions.
    m_sheetLists[FieldsTab] = sheets;
    row->addWidget(sheets);
    auto* blockLabel = new QLabel(QStringLiteral("BLOCK:"), frame);
    blockLabel->setObjectName(QStringLiteral("Label2(0)"));
    row->addWidget(blockLabel);
    m_settingsBlocks = new QComboBox(frame);
    m_settingsBlocks->setObjectName(QStringLiteral("DataComboBlock"));
    m_settingsBlocks->setMinimumWidth(px(4000));
    m_settingsBlocks->setEnabled(false);
    row->addWidget(m_settingsBlocks);
    auto* remove = new QPushButton(QStringLiteral("DE&LETE"), frame);
    remove->setObjectName(QStringLiteral("CommandDEL1"));
    row->addWidget(remove);
    row->addStretch(1);
    layout->addLayout(row);
    auto* captionRow = new QHBoxLayout;
    m_fieldsCaption = new QLabel(frame);
    m_fieldsCaption->setObjectName(QStringLiteral("DataGridFCaption"));
    captionRow->addWidget(m_fieldsCaption);
    captionRow->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("PRESS CTRL+DEL ON LIST TO DELETE ONE RECORD"), frame);
    hint->setObjectName(QStringLiteral("Label1"));
    captionRow->addWidget(hint);
    layout->addLayout(captionRow);
    // The model is set on the grid before the connections below are made: a model set later would
    // bring a new selection model, and the row-change connection would stay with the old one.
    m_fieldRows = new QStandardItemModel(this);
    m_fieldsGrid = settingsGrid("DataGridF", m_fieldRows, frame);
    m_fieldsGrid->installEventFilter(this);
    m_fieldsGrid->viewport()->installEventFilter(this); // Ctrl+Del also in a cell's editor
    layout->addWidget(m_fieldsGrid, 1);

    // QComboBox sends activated only for a choice by the user, so clearing or selecting in code
    // does not start a reload.
    connect(sheets, &QComboBox::activated, this, [this] { onSheetChosen(FieldsTab); });
    connect(m_settingsBlocks, &QComboBox::activated, this, &DataCheckWindow::onSettingsBlockChosen);
    connect(remove, &QPushButton::clicked, this, &DataCheckWindow::deleteFieldSettings);
    connect(m_fieldRows, &QStandardItemModel::itemChanged, this, &DataCheckWindow::onFieldEdited);
    // A new pair left for another row before it is complete is dropped: the
    // row for a new pair is as it was before the first cell was typed.
    connect(m_fieldsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Moving between cells of one row must keep what was typed, as a pair is filled in
                // cell by cell; only leaving the row counts.
                if (m_fillingSettings || !m_layoutSettings || !previous.isValid() ||
                    current.row() == previous.row())
                    return;
                QStandardItem* id = m_fieldRows->item(previous.row(), 0);
                // Id 0 marks the row for a new pair; stored rows are left as they are.
                if (!id || id->text() != QLatin1String("0")) return;
                const QStringList blank{
                    m_layoutSettings->fieldTitle(m_settingsBlocks->currentData().toString()), QString(),
                    QString()};
                m_fillingSettings = true;
                // Column 0 holds the id, so columns 1 to 3 take blank[0] to blank[2]: the block's
                // title, then two empty values.
                for (int c = 1; c <= 3; ++c) {
                    QStandardItem* item = m_fieldRows->item(previous.row(), c);
                    if (!item) continue;
                    // Text and kept text are reset together under the flag. Without it,
                    // onFieldEdited would take the emptied value for an edit and refuse it as
                    // invalid.
                    item->setText(blank[c - 1]);
                    item->setData(blank[c - 1], Qt::UserRole);
                }
                m_fillingSettings = false;
            });
    return frame;
}

// Works as the fields tab does, but with no block list and no row for a new entry: output columns
// are edited one cell at a time or deleted for the whole sheet.
QWidget* DataCheckWindow::buildOutputTab()
{
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("FrameOUTPUT"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(px(120), px(120), px(120), px(120));
    auto* row = new QHBoxLayout;
    auto* sheetLabel = new QLabel(QStringLiteral("SHEET LAYOUT:"), frame);
    sheetLabel->setObjectName(QStringLiteral("LabelSHEET(4)"));
    row->addWidget(sheetLabel);
    auto* sheets = new QComboBox(frame);
    sheets->setObjectName(QStringLiteral("DataComboSHEET(4)"));
    sheets->setMinimumWidth(px(4000));
    m_sheetLists[OutputTab] = sheets;
    row->addWidget(sheets);
    auto* remove = new QPushButton(QStringLiteral("DE&LETE"), frame);
    remove->setObjectName(QStringLiteral("CommandDEL2"));
    row->addWidget(remove);
    row->addStretch(1);
    layout->addLayout(row);
    m_outputCaption = new QLabel(frame);
    m_outputCaption->setObjectName(QStringLiteral("DataGridOCaption"));
    layout->addWidget(m_outputCaption);
    m_outputRows = new QStandardItemModel(this);
    m_outputGrid = settingsGrid("DataGridO", m_outputRows, frame);
    layout->addWidget(m_outputGrid, 1);

    connect(sheets, &QComboBox::activated, this, [this] { onSheetChosen(OutputTab); });
    connect(remove, &QPushButton::clicked, this, &DataCheckWindow::deleteOutputSettings);
    connect(m_outputRows, &QStandardItemModel::itemChanged, this, &DataCheckWindow::onOutputEdited);
    return frame;
}

// Returns both tabs to the state without a sheet. With m_layoutSettings empty, the edit handlers
// and deleteFieldRow return at once until a grid is filled again.
void DataCheckWindow::clearSettingsTabs()
{
    m_settingsBlocks->clear();
    m_settingsBlocks->setEnabled(false);
    m_fieldsCaption->clear();
    m_outputCaption->clear();
    m_fillingSettings = true;
    m_fieldRows->clear();
    m_outputRows->clear();
    m_fillingSettings = false;
    m_layoutSettings.reset();
}

void DataCheckWindow::onSettingsBlockChosen()
{
    m_fieldsCaption->clear();
    const QString block = m_settingsBlocks->currentData().toString();
    if (block.isEmpty()) return;
    // The loop does not stop at a match, so the last template row with this block id sets the
    // caption. Sheet 12 with hor 2, ver 5 and blockType 1 gives "[12]-[2/5/1]".
    for (const CheckTemplateRow& r : m_template)
        if (r.blockId == block)
            m_fieldsCaption->setText(
                QStringLiteral("[%1]-[%2/%3/%4]").arg(m_sheetId).arg(r.hor).arg(r.ver).arg(r.blockType));
    furnishSettingsGrid(FieldsTab);
}

// Replaces m_layoutSettings with what the database holds now. On failure the user is told and the
// old rows are dropped, so no later edit can build on them; callers stop on false.
bool DataCheckWindow::loadLayoutSettings()
{
    auto loaded = LayoutSettingsRows::load(runState().dataConnection, m_sheetId);
    if (!loaded) {
        tell(loaded.error().description);
        m_layoutSettings.reset();
        return false;
    }
    m_layoutSettings = std::move(*loaded);
    return true;
}

// Refills one tab's grid from the database; a `tab` other than FieldsTab means the output grid.
// The grid is emptied before the checks, so without a sheet or after a failed load it stays empty
// instead of showing earlier rows.
void DataCheckWindow::furnishSettingsGrid(int tab)
{
    m_fillingSettings = true;
    QStandardItemModel* model = tab == FieldsTab ? m_fieldRows : m_outputRows;
    // clear() also removes the columns and their headings, which is why labels, widths and the
    // hidden id column are set again on each refill.
    model->clear();
    // Switched off before the early returns, which would otherwise leave the edit handlers
    // ignoring the user.
    m_fillingSettings = false;
    if (m_sheetId == 0 || m_sheetLists[size_t(tab)]->currentIndex() < 0) return;
    if (!loadLayoutSettings()) return;
    m_fillingSettings = true;
    if (tab == FieldsTab) {
        const QString block = m_settingsBlocks->currentData().toString();
        // Without a block the grid stays empty and offers no row for a new pair, since a pair is
        // stored under its block.
        if (!block.isEmpty()) {
            m_fieldRows->setHorizontalHeaderLabels({QStringLiteral("ID"),
                                                    languageText(1095, QStringLiteral("FIELD TITLE")),
                                                    languageText(768, QStringLiteral("READ VALUE")),
                                                    languageText(769, QStringLiteral("EXPORT VALUE"))});
            for (const FieldMapRow& r : m_layoutSettings->fieldMapOf(block))
                m_fieldRows->appendRow({cell(QString::number(r.id), false), cell(r.title, true),
                                        cell(r.readValue, true), cell(r.exportValue, true)});
            // The row for a new pair, titled as the block is, marked apart
            // from the stored rows: it is written once both values hold text.
            QList<QStandardItem*> fresh{cell(QStringLiteral("0"), false),
                                        cell(m_layoutSettings->fieldTitle(block), true),
                                        cell(QString(), true), cell(QString(), true)};
            for (QStandardItem* item : fresh) {
                item->setBackground(QColor(255, 250, 215));
                item->setToolTip(QStringLiteral("New pair: stored once read value and export value are both "
                                                "filled in."));
            }
            m_fieldRows->appendRow(fresh);
            // The id column is hidden, not left out: the edit and delete methods read the row's id
            // from it.
            m_fieldsGrid->setColumnHidden(0, true);
            // A viewport of 900 gives columns of 272, 300 and 300 pixels; one narrower than 300 is
            // treated as 300.
            const int width = std::max(300, m_fieldsGrid->viewport()->width());
            m_fieldsGrid->setColumnWidth(1, int(width / 3.3));
            m_fieldsGrid->setColumnWidth(2, width / 3);
            m_fieldsGrid->setColumnWidth(3, width / 3);
        }
    } else {
        const QString repeat = languageText(1099, QStringLiteral("REPEAT"));
        m_outputRows->setHorizontalHeaderLabels(
            {QStringLiteral("ID"), languageText(423, QStringLiteral("BLOCK ID")),
             languageText(1097, QStringLiteral("BLOCK NAME")), languageText(1098, QStringLiteral("COLUMN")),
             repeat + QStringLiteral(" 1"), repeat + QStringLiteral(" 2"), repeat + QStringLiteral(" 3")});
        for (const OutputColumnRow& c : m_layoutSettings->outputColumns()) {
            // A Null column number is shown as an empty cell, so that it is not mistaken for
            // column 0.
            const QString column = c.column.isNull() ? QString() : QString::number(c.column.toLongLong());
            m_outputRows->appendRow({cell(QString::number(c.id), false), cell(c.block, false),
                                     cell(c.label, false), cell(column, true), cell(c.repeats[0], true),
                                     cell(c.repeats[1], true), cell(c.repeats[2], true)});
        }
        m_outputGrid->setColumnHidden(0, true);
        // A viewport of 1000 gives five columns of 100 pixels and a block name of 500 - 20 = 480.
        const int width = std::max(400, m_outputGrid->viewport()->width());
        for (int c : {1, 3, 4, 5, 6})
            m_outputGrid->setColumnWidth(c, width / 10);
        m_outputGrid->setColumnWidth(2, width / 2 - px(300));
    }
    m_fillingSettings = false;
}

// Handles a changed cell of the field grid. An incomplete pair is only checked and kept in the
// grid; a complete one is set in a copy of the settings, saved, and shown again from the database.
// Whatever fails on the way puts the cell back to its last accepted text.
void DataCheckWindow::onFieldEdited(QStandardItem* item)
{
    if (m_fillingSettings || !item || !m_layoutSettings) return;
    const int row = item->row();
    const QString kept = item->data(Qt::UserRole).toString();
    // itemChanged also comes for changes other than to the text, and typing the same text again
    // needs no save; both end here.
    if (item->text() == kept) return;
    auto refuse = [&](const Error& error) {
        tell(error.description);
        m_fillingSettings = true;
        item->setText(kept);
        m_fillingSettings = false;
    };
    // This holds for the title too: it may be empty only as long as nobody edits it to be so.
    if (item->text().isEmpty() || item->text().size() > LayoutSettingsRows::MaxEditLength) {
        refuse(
            Error(LayoutSettingsMessage::InvalidValue, languageText(387, QStringLiteral("INVALID VALUE!"))));
        return;
    }
    FieldMapRow edited;
    // The whole row is gathered, not just the changed cell, because a pair is checked and stored
    // as one. The new-pair row gives id 0.
    edited.id = m_fieldRows->item(row, 0)->text().toLongLong();
    edited.block = m_settingsBlocks->currentData().toString();
    edited.title = m_fieldRows->item(row, 1)->text();
    // An untitled pair is stored with an empty title, not a Null one.
    if (edited.title.isNull()) edited.title = QString(QLatin1String(""));
    edited.readValue = m_fieldRows->item(row, 2)->text();
    edited.exportValue = m_fieldRows->item(row, 3)->text();
    // A row being begun is checked cell by cell and written once both values
    // are there; a block without rows begins it untitled, and so it may stay.
    if (edited.readValue.isEmpty() || edited.exportValue.isEmpty()) {
        // Typing a read value "A" into the new row ends here with nothing saved; typing the export
        // value "1" next finds both filled and goes on to the save.
        Status checked = m_layoutSettings->checkFieldMapRow(edited);
        if (!checked) {
            refuse(checked.error());
            return;
        }
        m_fillingSettings = true;
        // The checked text becomes the one to return to, so a later refusal in this cell does not
        // wipe it.
        item->setData(item->text(), Qt::UserRole);
        m_fillingSettings = false;
        return;
    }
    LayoutSettingsRows changed = *m_layoutSettings;
    Status set = changed.setFieldMapRow(edited, LayoutSettingsRows::MaxEditLength,
                                        LayoutSettingsRows::Title::MayBeEmpty);
    // The save runs only if the row was accepted, and `set` then holds the first failure of either
    // step. m_layoutSettings is still unchanged at that point.
    if (set) set = changed.save(runState().dataConnection);
    if (!set) {
        refuse(set.error());
        return;
    }
    m_layoutSettings = std::move(changed);
    // The refill deletes the model's items, `item` among them, so nothing after this may use it.
    // It also brings the stored id into the grid and a new empty row below.
    furnishSettingsGrid(FieldsTab);
}

// Deletes the pair of the current row after a question. The new-pair row has nothing stored, so
// for it no question is asked and the refill just discards what was typed.
void DataCheckWindow::deleteFieldRow()
{
    const QModelIndex current = m_fieldsGrid->currentIndex();
    if (!current.isValid() || !m_layoutSettings) return;
    const qint64 id = m_fieldRows->item(current.row(), 0)->text().toLongLong();
    if (id != 0 && yes(languageText(835, QStringLiteral("Do you want to delete?")) + QStringLiteral(" [") +
                       m_sheetLists[FieldsTab]->currentText() + QStringLiteral("]"))) {
        LayoutSettingsRows changed = *m_layoutSettings;
        changed.removeFieldMapRow(id, m_settingsBlocks->currentData().toString());
        Status saved = changed.save(runState().dataConnection);
        if (!saved) tell(saved.error().description);
    }
    // Runs after a deletion, a No and a failed save alike; as it reloads from the database,
    // `changed` need not be taken over into m_layoutSettings.
    furnishSettingsGrid(FieldsTab);
}

void DataCheckWindow::deleteFieldSettings()
{
    if (m_sheetId == 0 || m_sheetLists[FieldsTab]->currentIndex() < 0) return;
    // Loaded again before the question, so the deletion starts from the rows now stored and not
    // from those read when the grid was filled.
    if (!loadLayoutSettings()) return;
    const QString block = m_settingsBlocks->currentData().toString();
    // An empty block id stands for the whole sheet in the question, and the same id is what
    // removeFieldMaps receives below.
    const QString question =
        block.isEmpty()
            ? languageText(1187, QStringLiteral("DELETE SETTINGS FOR SHEET")) + QStringLiteral(" [") +
                  m_sheetLists[FieldsTab]->currentText() + QStringLiteral("]")
            : languageText(1186, QStringLiteral("DELETE SETTINGS FOR BLOCK")) + QStringLiteral(" [") +
                  m_settingsBlocks->currentText() + QStringLiteral("]");
    if (!yes(question)) return;
    LayoutSettingsRows changed = *m_layoutSettings;
    changed.removeFieldMaps(block);
    Status saved = changed.save(runState().dataConnection);
    // Refilled before either message, so the grid behind it already shows what the database holds.
    furnishSettingsGrid(FieldsTab);
    if (!saved) {
        tell(saved.error().description);
        return;
    }
    messageBox().warn(languageText(1234, QStringLiteral("SETTING DELETED!")));
}

// Handles a changed cell of the output grid. Unlike a field pair, each cell is saved by itself,
// and the grid is not refilled afterwards, so the accepted state is brought up to date here by
// hand.
void DataCheckWindow::onOutputEdited(QStandardItem* item)
{
    if (m_fillingSettings || !item || !m_layoutSettings) return;
    const QString kept = item->data(Qt::UserRole).toString();
    if (item->text() == kept) return;
    const int row = item->row();
    const qint64 id = m_outputRows->item(row, 0)->text().toLongLong();
    const QString block = m_outputRows->item(row, 1)->text();
    LayoutSettingsRows changed = *m_layoutSettings;
    // The editable cells begin at grid column 3, so COLUMN becomes field 0 and the three repeats
    // become fields 1 to 3. The text is passed on as typed, and a failure comes back in `set`.
    Status set = changed.setOutputColumnField(id, block, item->column() - 3, item->text());
    if (set) set = changed.save(runState().dataConnection);
    if (!set) {
        tell(set.error().description);
        m_fillingSettings = true;
        item->setText(kept);
        m_fillingSettings = false;
        return;
    }
    m_layoutSettings = std::move(changed);
    m_fillingSettings = true;
    // Without this, a cell saved as 5 after 3 would fall back to 3 when the next edit is refused.
    item->setData(item->text(), Qt::UserRole);
    m_fillingSettings = false;
}

// Removes the sheet's output columns as one step, after a question. The rows are loaded first, and
// a failed load ends it before the question is asked.
void DataCheckWindow::deleteOutputSettings()
{
    if (m_sheetId == 0 || m_sheetLists[OutputTab]->currentIndex() < 0) return;
    if (!loadLayoutSettings()) return;
    if (!yes(languageText(1187, QStringLiteral("DELETE SETTINGS FOR SHEET")) + QStringLiteral(" [") +
             m_sheetLists[OutputTab]->currentText() + QStringLiteral("]")))
        return;
    LayoutSettingsRows changed = *m_layoutSettings;
    changed.removeOutputColumns();
    Status saved = changed.save(runState().dataConnection);
    // Comes before the result is reported: after a failed save the columns that are still stored
    // appear again.
    furnishSettingsGrid(OutputTab);
    if (!saved) {
        tell(saved.error().description);
        return;
    }
    messageBox().warn(languageText(1234, QStringLiteral("SETTING DELETED!")));
}

} // namespace vendrel
