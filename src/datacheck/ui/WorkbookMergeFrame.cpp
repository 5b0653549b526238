/*
 * Lets the operator pick a source and a destination workbook, a sheet in each and up to three
 * columns per sheet, then merges them. Both sides are built and handled by the same methods, which
 * take the Side to work on. The choices build on each other: browse() fills the sheet list,
 * onSheetChosen() fills the column lists from the sheet's headers, and chosen() turns the result
 * into request values. merge() has the request checked first, and a choice that does not do gets a
 * message and the focus.
 */
#include "datacheck/ui/WorkbookMergeFrame.h"

#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/ui/BarProgress.h"
#include "core/ui/BusyCursor.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "datacheck/ui/MergeFrameParts.h"
#include "datacheck/ui/MergeMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vendrel {

namespace {

// Passed with each showMergeStop() call of this frame, which uses it for failures; refusals are
// not logged.
const QString kLogTag = QStringLiteral("CHKDATA-MERGEEXCEL");

} // namespace

WorkbookMergeFrame::WorkbookMergeFrame(DataCheckWindow& window, QWidget* parent)
    : QFrame(parent), m_window(window)
{
    setObjectName(QStringLiteral("FraMergeExcel"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(frameTitle(QStringLiteral("Label2(15)"), "Merge Excel", this));
    // The same builder fills both members; its flag only selects the object names and the captions
    // that differ.
    layout->addWidget(buildSide(m_source, true));
    layout->addSpacing(6);
    layout->addWidget(buildSide(m_destination, false));
    m_merge = new QPushButton(QStringLiteral("MERGE E&XCEL FILE"), this);
    m_merge->setObjectName(QStringLiteral("cmdMergeExcel"));
    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    commands->addWidget(m_merge);
    layout->addLayout(commands);
    connect(m_merge, &QPushButton::clicked, this, &WorkbookMergeFrame::merge);
}

QWidget* WorkbookMergeFrame::buildSide(Side& side, bool source)
{
    // The grid has two equal columns: label and path line across both, then sheet beside ID
    // column, then the two filters side by side, each under its label.
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    const QString s = source ? QStringLiteral("S") : QStringLiteral("D");
    grid->addWidget(namedLabel(source ? QStringLiteral("lblBROWSEFIRST") : QStringLiteral("lblBROWSESECOND"),
                               source ? "BROWSE SOURCE EXCEL WORKBOOK" : "BROWSE DESTINATION EXCEL WORKBOOK",
                               box),
                    0, 0, 1, 2);
    side.path = new QLineEdit(box);
    side.path->setObjectName(source ? QStringLiteral("txtExcelFile1") : QStringLiteral("txtExcelFile2"));
    // The path can be set only by browse(), which reads the sheet names along with it.
    side.path->setReadOnly(true);
    side.browse = browseButton(
        source ? QStringLiteral("cmdBrowseExcelFile1") : QStringLiteral("cmdBrowseExcelFile2"), box);
    auto* pathLine = new QHBoxLayout;
    pathLine->addWidget(side.path, 1);
    pathLine->addWidget(side.browse);
    grid->addLayout(pathLine, 1, 0, 1, 2);

    grid->addWidget(
        namedLabel(source ? QStringLiteral("lblTABLE(9)") : QStringLiteral("lblSELECTWORKSHEET(0)"),
                   "SELECT WORKSHEET", box),
        2, 0);
    grid->addWidget(namedLabel(source ? QStringLiteral("lblIDFIELD(9)") : QStringLiteral("lblSELECTID(0)"),
                               "SELECT ID COLUMN", box),
                    2, 1);
    side.sheets = new QComboBox(box);
    side.sheets->setObjectName(source ? QStringLiteral("ComSheet1") : QStringLiteral("ComSheet2"));
    grid->addWidget(side.sheets, 3, 0);
    // Position 0 is the ID column, 1 and 2 are the filters; chosen() and the focus switch in
    // merge() rely on that order. The names count from 1 and end in the side's letter, so the
    // first list of the source is "ComIDCol1S".
    for (int k = 0; k < 3; ++k) {
        side.columns[size_t(k)] = new QComboBox(box);
        side.columns[size_t(k)]->setObjectName(QStringLiteral("ComIDCol%1%2").arg(k + 1).arg(s));
    }
    grid->addWidget(side.columns[0], 3, 1);
    // The filter labels are numbered across both sides: 0 and 2 for the source, 1 and 3 for the
    // destination. applyLanguage() looks them up by these names.
    grid->addWidget(
        namedLabel(QStringLiteral("lblIDFIELD(%1)").arg(source ? 0 : 1), "SELECT FILTER 1 COLUMN", box), 4,
        0);
    grid->addWidget(
        namedLabel(QStringLiteral("lblIDFIELD(%1)").arg(source ? 2 : 3), "SELECT FILTER 2 COLUMN", box), 4,
        1);
    grid->addWidget(side.columns[1], 5, 0);
    grid->addWidget(side.columns[2], 5, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // The lambdas keep a reference to the side, so it must live as long as the frame. Both sides
    // are members, which a local Side would not match.
    connect(side.browse, &QPushButton::clicked, this, [this, &side] { browse(side); });
    connect(side.sheets, &QComboBox::activated, this, [this, &side] { onSheetChosen(side); });
    return box;
}

void WorkbookMergeFrame::applyLanguage()
{
    // Labels that say the same on both sides share one text number but need an entry each, since
    // an entry names a single control.
    applyCaptions(this, {{1002, "Label2(15)"},
                         {1003, "lblBROWSEFIRST"},
                         {1007, "lblBROWSESECOND"},
                         {977, "lblTABLE(9)"},
                         {977, "lblSELECTWORKSHEET(0)"},
                         {1004, "lblIDFIELD(9)"},
                         {1004, "lblSELECTID(0)"},
                         {1005, "lblIDFIELD(0)"},
                         {1005, "lblIDFIELD(1)"},
                         {1006, "lblIDFIELD(2)"},
                         {1006, "lblIDFIELD(3)"},
                         {1008, "cmdMergeExcel"}});
}

void WorkbookMergeFrame::browse(Side& side)
{
    const QString file = m_window.askOpenFile(
        QString(), QStringLiteral("Microsoft Excel Workbooks (*.xls;*.xlsx) (*.xls *.xlsx)"));
    // No file picked: path, sheets and columns stay as they were.
    if (file.isEmpty()) return;
    side.path->setText(file);
    // Reading inside the lambda ends the BusyCursor's life before a message can open.
    Result<QStringList> sheets = [&] {
        BusyCursor busy;
        return workbookSheetNames(file);
    }();
    if (!sheets) {
        showMergeStop(MergeOutcome::failed(sheets.error()), kLogTag);
        return;
    }
    // The column lists go too, as their headers belong to a sheet of the former workbook. They
    // stay empty until a sheet is chosen.
    side.sheets->clear();
    for (QComboBox* list : side.columns)
        list->clear();
    side.sheets->addItems(*sheets);
    // Adding entries selects the first one; -1 makes the operator choose the sheet.
    side.sheets->setCurrentIndex(-1);
}

void WorkbookMergeFrame::onSheetChosen(Side& side)
{
    if (side.sheets->currentIndex() < 0) return;
    Result<QStringList> headers = [&] {
        BusyCursor busy;
        // The sheet is given by its place in the list, counted from 0, so the list must keep the
        // order in which workbookSheetNames() returned the names.
        return workbookHeaderTexts(side.path->text(), side.sheets->currentIndex());
    }();
    if (!headers) {
        showMergeStop(MergeOutcome::failed(headers.error()), kLogTag);
        return;
    }
    for (QComboBox* list : side.columns) {
        list->clear();
        // All three lists offer the same headers. The item data is the column number counted from
        // 1, so the third header, c = 2, carries 3, and 0 is left free to mean no choice in
        // chosen().
        for (int c = 0; c < headers->size(); ++c)
            list->addItem(headers->at(c), c + 1);
        list->setCurrentIndex(-1);
    }
}

WorkbookSide WorkbookMergeFrame::chosen(const Side& side) const
{
    // A list whose shown text is empty counts as no choice, an empty header cell too.
    const auto column = [](const QComboBox* list) {
        // With nothing selected the shown text is empty as well, so this one test covers both
        // cases and gives 0.
        return list->currentText().isEmpty() ? 0 : list->currentData().toInt();
    };
    // The sheet by its place in the list: two sheets may carry one name.
    return {side.path->text(), side.sheets->currentIndex(), column(side.columns[0]), column(side.columns[1]),
            column(side.columns[2])};
}

void WorkbookMergeFrame::merge()
{
    // Both sides are read once, so the check and the merge work on the same values.
    const WorkbookMergeRequest request{chosen(m_source), chosen(m_destination)};
    WorkbookChoice concerned = WorkbookChoice::None;
    // Besides the outcome, the check reports in concerned which control the message is about.
    // Nothing is merged unless it comes back done.
    const MergeOutcome checked = checkWorkbookChoices(request, &concerned);
    if (!checked.isDone()) {
        showMergeStop(checked, kLogTag);
        using C = WorkbookChoice;
        QWidget* focus = nullptr;
        // Each choice leads to the control it was made in, on its own side; the key is columns[0]
        // and the filters are columns[1] and columns[2]. None leaves the focus where it is.
        switch (concerned) {
        case C::SourceFile:
            focus = m_source.path;
            break;
        case C::DestinationFile:
            focus = m_destination.path;
            break;
        case C::SourceSheet:
            focus = m_source.sheets;
            break;
        case C::DestinationSheet:
            focus = m_destination.sheets;
            break;
        case C::SourceKey:
            focus = m_source.columns[0];
            break;
        case C::SourceFilter1:
            focus = m_source.columns[1];
            break;
        case C::SourceFilter2:
            focus = m_source.columns[2];
            break;
        case C::DestinationKey:
            focus = m_destination.columns[0];
            break;
        case C::DestinationFilter1:
            focus = m_destination.columns[1];
            break;
        case C::DestinationFilter2:
            focus = m_destination.columns[2];
            break;
        case C::None:
            break;
        }
        if (focus) focus->setFocus();
        return;
    }
    // Report and outcome stand outside the block because they are needed after it, while the busy
    // cursor and the progress display end with it, before a message or the question appears.
    WorkbookMergeReport report;
    MergeOutcome outcome;
    {
        BusyCursor busy;
        BarProgress progress(m_window.progressBar());
        // The callback holds progress by reference, which is good only within this block;
        // mergeWorkbooks() hands it the row reached and the number of rows.
        outcome = mergeWorkbooks(request, &report,
                                 [&progress](int row, int rows) { progress.progress(row, rows, {}); });
    }
    if (!outcome.isDone()) {
        showMergeStop(outcome, kLogTag);
        return;
    }
    // The written file's name is used only after a merge that was done. It follows the question on
    // a line of its own, and the file is opened only if the operator says yes.
    const QString question =
        languageText(1193, QStringLiteral("EXCEL WORKBOOKS MERGED, DO YOU WANT OPEN MERGED WORKBOOK?")) +
        QLatin1Char('\r') + report.writtenFile;
    if (messageBox().askYesNo(question)) m_window.openFile(report.writtenFile);
}

} // namespace vendrel
