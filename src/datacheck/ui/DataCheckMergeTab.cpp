// The data window's merges: the MERGE DATA tab with its frames for read
// data, marks and workbooks, and the data tab's duplex merge.

#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/BusyCursor.h"
#include "datacheck/DuplexMerge.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "datacheck/ui/MarksMergeFrame.h"
#include "datacheck/ui/MergeMessages.h"
#include "datacheck/ui/ReadDataMergeFrame.h"
#include "datacheck/ui/WorkbookMergeFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vendrel {

// Lays out the merge tab's frames and runs the merge of a duplex sheet's two sides. The frames are
// handed this window when they are made, and two of them are disabled when the run does not work
// on value database files. The duplex merge takes its first sheet from the data tab's list and
// passes a row of checks in order: a chosen sheet, blocks on both sides, a starting block number.
// Each of these can end it before anything is merged, and the counts read for the second check are
// handed on to the merge itself.
QWidget* DataCheckWindow::buildMergeTab()
{
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("FrameMergeData"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 8, 8, 8);
    m_marksMerge = new MarksMergeFrame(*this, frame);
    // 9255 / 15 is 617 pixels; with this frame fixed, the right-hand column takes the width that
    // is left.
    m_marksMerge->setFixedWidth(9255 / 15); // the marks merge keeps its design width
    row->addWidget(m_marksMerge);
    auto* right = new QVBoxLayout;
    m_readDataMerge = new ReadDataMergeFrame(*this, frame);
    right->addWidget(m_readDataMerge);
    m_workbookMerge = new WorkbookMergeFrame(*this, frame);
    right->addWidget(m_workbookMerge);
    right->addStretch(1);
    row->addLayout(right, 4);

    // The merges of value databases and into the operator's database work
    // on value database files only.
    const RunState& rs = runState();
    // Either flag alone turns both frames off; the workbook frame is not touched and stays usable.
    const bool valueFiles = !rs.install.readStore && !rs.startedBySibling;
    m_marksMerge->setEnabled(valueFiles);
    m_readDataMerge->setEnabled(valueFiles);
    return frame;
}

void DataCheckWindow::mergeDuplexData()
{
    if (auto* exportPanel = findChild<QWidget*>(QStringLiteral("FrameEXPORT"))) exportPanel->hide();
    const auto tell = [](const QString& text, MessageIcon icon = MessageIcon::Warning) {
        messageBox().show(text, {}, MessageButtons::Ok, MessageDefaultButton::First, icon);
    };
    QComboBox* sheets = m_sheetLists[DataTab];
    // An entry whose data is missing or not a number also converts to 0, so it counts as no sheet
    // chosen.
    if (!sheets || sheets->currentIndex() < 0 || sheets->currentData().toLongLong() == 0) {
        tell(QStringLiteral("SELECT FIRST SHEET FROM DUPLEX SHEET!"));
        if (sheets) sheets->setFocus();
        return;
    }
    const qint64 first = sheets->currentData().toLongLong();
    auto blocks = duplexBlockCounts(runState().dataConnection, first);
    if (!blocks) {
        showMergeStop(MergeOutcome::failed(blocks.error()), QStringLiteral("CHKDATA-MERGEDUPLEX"));
        return;
    }
    if (blocks->first == 0 || blocks->second == 0) {
        tell(QStringLiteral("DUPLEX SHEETS DATA ARE NOT FOUND!"));
        sheets->setFocus();
        return;
    }
    std::optional<int> start;
    while (!start) {
        const std::optional<QString> answer =
            askText(QStringLiteral("ENTER THE STARTING BLOCK NO. ON FIRST SHEET FOR SECOND SHEET:"),
                    QStringLiteral("STARTING BLOCK NO."), QStringLiteral("1"));
        // A cancelled question gives no answer and is read as empty text, so it goes through the
        // same check as a typed one; answering No below is the way out of the loop.
        start = startingBlockOfAnswer(answer.value_or(QString()));
        if (start) break;
        if (!messageBox().askYesNo(QStringLiteral("INVALID STARTING BLOCK NO., DO YOU WANT TO ENTER AGAIN?")))
            return;
    }
    MergeOutcome outcome;
    {
        // The inner block ends the busy cursor before a message about the outcome is shown.
        BusyCursor busy;
        outcome = mergeDuplexSides({runState().GDATAPATH, first, *start, *blocks});
    }
    if (outcome.isDone()) {
        tell(QStringLiteral("SHEET DATA MERGING DONE."), MessageIcon::Information);
        return;
    }
    showMergeStop(outcome, QStringLiteral("CHKDATA-MERGEDUPLEX"));
}

} // namespace vendrel
