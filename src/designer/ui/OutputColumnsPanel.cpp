/*
 * Lets the operator edit the output columns of one layout and moves their rows between the
 * database and the grid. showColumns prepares the rows and hands them to the model, the edits are
 * made there in memory, and update saves them. Whether the model holds rows decides what can be
 * done: the grid is enabled by it, update saves only if there are some, and clear returns at once
 * without them. Closing by either way empties the model before closed is emitted.
 */
#include "designer/ui/OutputColumnsPanel.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "designer/OutputColumns.h"
#include "designer/ui/PanelControls.h"
#include "designer/ui/SettingsGridModels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace vendrel {

using namespace panel;

OutputColumnsPanel::OutputColumnsPanel(const LayoutDocument& doc, QWidget* parent)
    : QFrame(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("FraOutputSettings"));
    setFixedWidth(OutputPanelWidth);
    paintPanelBackground(this);
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("OUTPUT COLUMN SETTINGS"), this);
    title->setObjectName(QStringLiteral("lblOutputSettings"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    outer->addWidget(title);
    m_model = new OutputColumnsModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DataGridO"));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    // The block and each setting take a tenth of the grid's width, the
    // label half of it less 300 twips, at every size and every opening.
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    m_grid->installEventFilter(this);
    // A reset can bring other columns, so the widths are set again after each one. setModel above
    // has connected the view first, so its header has taken in the reset by the time sizeColumns
    // runs.
    connect(m_model, &QAbstractItemModel::modelReset, this, &OutputColumnsPanel::sizeColumns);
    outer->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* clearButton = button("cmdUpdateOutput(2)", QStringLiteral("Clear"), this);
    auto* updateButton = button("cmdUpdateOutput(1)", QStringLiteral("Update"), this);
    auto* closeButton = button("cmdUpdateOutput(0)", QStringLiteral("Close"), this);
    buttons->addWidget(clearButton);
    buttons->addWidget(updateButton);
    buttons->addWidget(closeButton);
    outer->addLayout(buttons);
    connect(clearButton, &QPushButton::clicked, this, &OutputColumnsPanel::clear);
    connect(updateButton, &QPushButton::clicked, this, &OutputColumnsPanel::update);
    connect(closeButton, &QPushButton::clicked, this, &OutputColumnsPanel::closePanel);
}

// A sheet id of zero or less is not looked up at all. In that case, and after a failed read, rows
// stays empty, the model is left without rows and the grid is disabled.
void OutputColumnsPanel::showColumns()
{
    const qint64 sheetId = m_doc.geometry.sheetId;
    std::optional<LayoutSettingsRows> rows;
    if (sheetId > 0) {
        auto prepared = prepareOutputColumns(dataDb(), sheetId);
        if (prepared) {
            rows = std::move(*prepared);
        } else {
            ErrorLog::write(QStringLiteral("DGN-OUTSET"), prepared.error());
            warn(prepared.error().description);
        }
    }
    m_model->setRows(std::move(rows));
    m_grid->setEnabled(m_model->rows() != nullptr);
}

// A failed save leaves the rows in the model and the panel open, so the operator can press Update
// again; the caller gets false. Without rows there is nothing to save and the panel simply closes
// with true.
bool OutputColumnsPanel::update()
{
    if (LayoutSettingsRows* rows = m_model->rows()) {
        if (Status st = rows->save(dataDb()); !st) {
            ErrorLog::write(QStringLiteral("DGN-OUTSET"), st.error());
            warn(QStringLiteral("The output columns could not be stored: %1").arg(st.error().description));
            return false;
        }
    }
    m_model->setRows(std::nullopt);
    emit closed();
    return true;
}

void OutputColumnsPanel::closePanel()
{
    m_model->setRows(std::nullopt);
    emit closed();
}

void OutputColumnsPanel::clear()
{
    LayoutSettingsRows* rows = m_model->rows();
    if (!rows) return;
    const MessageAnswer answer = messageBox().show(
        languageText(948, QStringLiteral("DELETE SETTINGS FOR SHEET?")) +
            QStringLiteral("\r\n[%1-%2]").arg(m_doc.geometry.sheetId).arg(m_doc.geometry.title),
        languageText(80, QStringLiteral("DELETE")), MessageButtons::YesNo, MessageDefaultButton::First,
        MessageIcon::Question);
    if (answer == MessageAnswer::No) return;
    rows->removeOutputColumns();
    // The rows were changed through their pointer, past the model, so the model has to be
    // refreshed before the grid shows them gone.
    m_model->refresh();
}

// At a grid width of 300 pixels, column 1 gets 300 / 2 - 20 = 130 and each other column 30. The 20
// pixels are the 300 twips at 15 twips a pixel.
void OutputColumnsPanel::sizeColumns()
{
    const double width = m_grid->width();
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_grid->setColumnWidth(column, int(std::lround(column == 1 ? width / 2 - 20 : width / 10)));
}

bool OutputColumnsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed: the event goes on to the base class and the grid still handles
    // it itself.
    if (watched == m_grid && event->type() == QEvent::Resize) sizeColumns();
    return QFrame::eventFilter(watched, event);
}

} // namespace vendrel
