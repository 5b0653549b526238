/*
 * Runs the candidate import window, which copies worksheet rows into the data database or moves
 * ticked members into a data database file. The constructor builds both modes' controls and
 * showMode switches between them. In workbook mode openWorkbook leads to chooseSheet, which fills
 * m_sheet and m_mapping; edits to the mapping go through m_mapping and back to the controls, and
 * importWorkbook hands both to importCandidates. In file mode showMemberFile fills m_members,
 * showTargetFile opens the target, transferTicked adds to it, and saveTarget or undoTarget settles
 * the pending changes. The target and its saved flag are static, so they carry over from one
 * window to the next, and closeEvent asks before dropping unsaved changes.
 */
#include "candidates/ui/CandidateImportWindow.h"

#include "candidates/ui/WindowPrompts.h"
#include "core/ErrorLog.h"
#include "core/RunState.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "shell/ShellActions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace vendrel {

using namespace candidates;
using namespace candidates::ui;

namespace {

// Gives a reference to the stored pointer, so the constructor and destructor can write it while
// openWindow only reads it.
CandidateImportWindow*& current()
{
    static CandidateImportWindow* window = nullptr;
    return window;
}

// The two lists of the database-file mode show the same fixed headers,
// whatever the field labels say.
QTreeWidget* candidateList(const char* name, bool ticks)
{
    auto* list = new QTreeWidget;
    list->setObjectName(QString::fromLatin1(name));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    // The list with ticks lets one row be highlighted at a time, but a transfer goes by the tick
    // boxes and not by the highlighted row.
    list->setSelectionMode(ticks ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    list->setHeaderLabels({QStringLiteral("CANDIDATE ID"), QStringLiteral("NAME"),
                           QStringLiteral("FATHER NAME"), QStringLiteral("GROUP/BATCH"),
                           QStringLiteral("PHONE/OTHER")});
    // 1000 twips for the ID and 3000 for each other column, at 15 twips a
    // pixel; the columns keep their widths, the last one too.
    list->header()->setStretchLastSection(false);
    // Worked out, 1000 / 15 = 66.7 is rounded to 67 pixels for the ID, and 3000 / 15 gives 200 for
    // each other column.
    const int twips[] = {1000, 3000, 3000, 3000, 3000};
    for (int c = 0; c < 5; ++c)
        list->setColumnWidth(c, int(std::lround(twips[c] / 15.0)));
    return list;
}

// The list's rows, and their count.
// The count is that of the rows read, also when a row without a name ended
// the list before it.
void fillList(QTreeWidget* list, QLabel* count, const std::vector<CandidateTexts>& rows, bool ticks,
              size_t rowsRead)
{
    // Clearing deletes the old items and with them their ticks, so a refilled list starts with
    // nothing ticked.
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(int(rows.size()));
    for (const CandidateTexts& row : rows) {
        // The five texts of a row become the five columns in field order, which therefore has to
        // match the order of the header labels in candidateList.
        auto* item = new QTreeWidgetItem(QStringList(row.begin(), row.end()));
        // An item shows a tick box only once a check state has been set on it, so the target list
        // gets none by skipping this.
        if (ticks) item->setCheckState(0, Qt::Unchecked);
        items << item;
    }
    // The items are built first and added in one call, which spares the view an update for each
    // row.
    list->addTopLevelItems(items);
    // For example, with 10 rows read and the fifth without a name, the list holds 4 rows and the
    // label says 10.
    count->setText(QString::number(rowsRead));
}

// A row without a name cannot be listed: the list ends before it.
Error rowWithoutName()
{
    return Error(94, QStringLiteral("Invalid use of Null"));
}

// A filter whose name carries its own patterns ("Name (*.a;*.b) (*.a *.b)")
// is listed under that name; the patterns after it are the ones applied.
QString chooseFile(QWidget* owner, const QString& filter)
{
    // The opening brackets are counted to tell the two kinds of filter apart. The Excel filter has
    // two, so its details are hidden and the name with its own patterns is shown; the Access
    // filter has one and is shown in full. A cancelled dialog gives an empty path, which the
    // callers check for.
    return QFileDialog::getOpenFileName(
        owner, {}, {}, filter, nullptr,
        filter.count(QLatin1Char('(')) > 1 ? QFileDialog::HideNameFilterDetails : QFileDialog::Options());
}

} // namespace

// The order of the steps matters. The field labels are read before buildWorkbookFrame puts them on
// the tick boxes, the three parts are built before fonts and captions are applied to them, and
// showMode and clearWorkbook come last because they reach into all of these controls.
CandidateImportWindow::CandidateImportWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IMPORT"));
    setWindowTitle(QStringLiteral("CANDIDATE RECORDS IMPORT"));
    // The newest window takes the place of an earlier one here, which is why the destructor checks
    // before it resets the pointer.
    current() = this;
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    m_labels = readFieldLabels(runState().dataConnection);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(buildTopRow());
    outer->addWidget(buildWorkbookFrame(), 1);
    outer->addWidget(buildFileFrame(), 1);
    applyStandardFont(this);
    applyLanguage();

    // The database-file mode needs the member link of this run.
    const bool linked = runState().memberLinkOn == 1;
    // Without the link the mode choice is hidden, and as workbook mode is the one checked below,
    // the window then stays in it.
    m_modeFrame->setVisible(linked);
    m_workbookMode->setChecked(true);
    // Called directly because checking the workbook button does not toggle m_fileMode, which was
    // never checked, so the handler connected in buildTopRow does not run.
    showMode(false);
    // Also hides the mapping rows, which stay out of sight until a sheet with rows has been read.
    clearWorkbook();
}

// Resets the pointer only while it still names this window; if a newer one has been constructed
// meanwhile, that one stays registered.
CandidateImportWindow::~CandidateImportWindow()
{
    if (current() == this) current() = nullptr;
}

CandidateImportWindow* CandidateImportWindow::openWindow()
{
    return current();
}

// Returned by reference so that callers can assign to it; being static, the value is shared by
// successive windows.
bool& CandidateImportWindow::targetSaved()
{
    static bool saved = false;
    return saved;
}

std::optional<CandidateFileTarget>& CandidateImportWindow::fileTarget()
{
    // Closed with the application, while its database driver is still there.
    static auto* target = [] {
        // Held through a pointer that is never deleted, so no static destructor touches the
        // database after the application object is gone; the post routine empties the optional
        // instead.
        auto* kept = new std::optional<CandidateFileTarget>;
        // A post routine is a plain function without captures, so it reaches the target by calling
        // fileTarget again. It runs when the application object is destroyed, long after this
        // initialiser has finished.
        qAddPostRoutine([] { fileTarget().reset(); });
        return kept;
    }();
    return *target;
}

// ---- Controls ------------------------------------------------------------------

QWidget* CandidateImportWindow::buildTopRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_heading = new QLabel(QStringLiteral("CANDIDATE RECORDS > IMPORT PANEL"));
    m_heading->setObjectName(QStringLiteral("Label1_2"));
    layout->addWidget(m_heading, 1);

    m_modeFrame = new QGroupBox;
    m_modeFrame->setObjectName(QStringLiteral("fraCorvale"));
    auto* modes = new QHBoxLayout(m_modeFrame);
    modes->setContentsMargins(6, 2, 6, 2);
    m_workbookMode = new QRadioButton(QStringLiteral("IMPORT CANDIDATE NAMES FROM EXCEL"));
    m_workbookMode->setObjectName(QStringLiteral("optCorvale_0"));
    m_fileMode = new QRadioButton(QStringLiteral("IMPORT CANDIDATE NAMES FROM CORVALE"));
    m_fileMode->setObjectName(QStringLiteral("optCorvale_1"));
    modes->addWidget(m_workbookMode);
    modes->addWidget(m_fileMode);
    layout->addWidget(m_modeFrame);
    layout->addSpacing(12);

    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("FrameBTN"));
    auto* buttons = new QHBoxLayout(strip);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_save = commandButton("Command11", "SAVE");
    m_undo = commandButton("Command2", "UNDO");
    auto* help = helpButton();
    m_clear = commandButton("cmdClear", "&CLEAR");
    auto* close = closeButton();
    for (QPushButton* b : {m_save, m_undo, help, m_clear, close})
        buttons->addWidget(b);
    layout->addWidget(strip);

    // Listening to one button is enough: the two radio buttons exclude each other, so each switch
    // of mode toggles m_fileMode once, and its new state tells which mode is on.
    connect(m_fileMode, &QRadioButton::toggled, this, [this](bool on) { showMode(on); });
    connect(m_save, &QPushButton::clicked, this, &CandidateImportWindow::saveTarget);
    connect(m_undo, &QPushButton::clicked, this, &CandidateImportWindow::undoTarget);
    connect(help, &QPushButton::clicked, this, [] {
        openAddress(makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=24&TopID=175&GRP=DUZ")));
    });
    connect(m_clear, &QPushButton::clicked, this, &CandidateImportWindow::clearWorkbook);
    // Goes through QWidget::close, so closeEvent can still ask about unsaved changes and refuse.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    return row;
}

QWidget* CandidateImportWindow::buildWorkbookFrame()
{
    m_workbookFrame = new QWidget;
    m_workbookFrame->setObjectName(QStringLiteral("FrameMain"));
    auto* layout = new QVBoxLayout(m_workbookFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;

    auto* fileFrame = new QGroupBox;
    fileFrame->setObjectName(QStringLiteral("FrameFILE"));
    fileFrame->setFixedWidth(380);
    auto* file = new QVBoxLayout(fileFrame);
    m_fileHeading = new QLabel(QStringLiteral("SELECT EXCEL FILE"));
    m_fileHeading->setObjectName(QStringLiteral("UniLabel1"));
    m_browseLabel = new QLabel(QStringLiteral("BROWSE EXCEL WORKBOOK"));
    m_browseLabel->setObjectName(QStringLiteral("Label4"));
    m_path = new QLineEdit;
    m_path->setObjectName(QStringLiteral("Text3"));
    m_path->setReadOnly(true);
    m_browse = commandButton("CMDBROWSE", "&BROWSE");
    m_headingRow = new QCheckBox(QStringLiteral("FIRST ROW AS HEADING"));
    m_headingRow->setObjectName(QStringLiteral("Check4"));
    m_headingRow->setChecked(true);
    m_sheetLabel = new QLabel(QStringLiteral("SELECT WORKSHEET"));
    m_sheetLabel->setObjectName(QStringLiteral("Label2"));
    m_sheets = new QComboBox;
    m_sheets->setObjectName(QStringLiteral("ComboSHEET"));
    auto* manners = new QButtonGroup(this);
    const char* mannerCaptions[] = {"APPEND", "REFRESH", "RESET"};
    auto* mannerRow = new QHBoxLayout;
    // The place in m_manners carries the meaning: 0 appends, 1 refreshes and 2 resets.
    // importWorkbook and applyLanguage both rely on this order.
    for (int i = 0; i < 3; ++i) {
        m_manners[i] = new QRadioButton(QString::fromLatin1(mannerCaptions[i]));
        m_manners[i]->setObjectName(QStringLiteral("Option3_%1").arg(i));
        manners->addButton(m_manners[i], i);
        mannerRow->addWidget(m_manners[i]);
    }
    m_manners[0]->setChecked(true);
    m_import = commandButton("CMDIMPORT", "&IMPORT");

    file->addWidget(m_fileHeading);
    file->addWidget(m_browseLabel);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    file->addLayout(pathRow);
    file->addWidget(m_headingRow);
    file->addWidget(m_sheetLabel);
    file->addWidget(m_sheets);
    file->addLayout(mannerRow);
    file->addWidget(m_import);
    file->addStretch();
    top->addWidget(fileFrame);

    auto* fieldFrame = new QGroupBox;
    fieldFrame->setObjectName(QStringLiteral("FrameFLD"));
    auto* fields = new QGridLayout(fieldFrame);
    m_mappingHeading = new QLabel(QStringLiteral("EXCEL TO SOFTWARE FIELD MAPPING"));
    m_mappingHeading->setObjectName(QStringLiteral("UniLabel2"));
    fields->addWidget(m_mappingHeading, 0, 0, 1, 2);
    for (int f = 0; f < CandidateFieldCount; ++f) {
        m_fieldBoxes[f] = new QCheckBox(m_labels[f]);
        m_fieldBoxes[f]->setObjectName(QStringLiteral("Check2_%1").arg(f));
        m_columnLists[f] = new QComboBox;
        m_columnLists[f]->setObjectName(QStringLiteral("Combo1_%1").arg(f));
        m_columnLists[f]->setMinimumWidth(220);
        fields->addWidget(m_fieldBoxes[f], f + 1, 0);
        fields->addWidget(m_columnLists[f], f + 1, 1);
        // clicked here and activated below are sent for the user's actions only, not when
        // showMapping sets the controls from code. With toggled or currentIndexChanged, every
        // redraw would call back into the handlers.
        connect(m_fieldBoxes[f], &QCheckBox::clicked, this, [this, f] { onFieldTicked(f); });
        connect(m_columnLists[f], qOverload<int>(&QComboBox::activated), this,
                [this, f] { onMappingChosen(f); });
    }
    // Each list stands directly below the one before, its box level with it.
    fields->setVerticalSpacing(0);
    fields->setColumnStretch(2, 1);
    // The heading is in row 0 and the fields follow from row 1, so the row after the last field
    // takes the spare height and keeps the mapping rows together at the top.
    fields->setRowStretch(CandidateFieldCount + 1, 1);
    top->addWidget(fieldFrame, 1);
    layout->addLayout(top);

    m_previewRows = new QStandardItemModel(this);
    m_preview = new QTableView;
    m_preview->setObjectName(QStringLiteral("DataGrid2"));
    m_preview->setModel(m_previewRows);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setAlternatingRowColors(true);
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 8);
    layout->addWidget(m_preview, 1);

    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString path =
            chooseFile(this, QStringLiteral("Microsoft Excel Workbooks (*.xls;*.xlsx) (*.xls *.xlsx)"));
        // A cancelled dialog leaves the open workbook alone; openWorkbook would clear it first.
        if (!path.isEmpty()) openWorkbook(path);
    });
    connect(m_headingRow, &QCheckBox::clicked, this, &CandidateImportWindow::reopenWorkbook);
    connect(m_sheets, qOverload<int>(&QComboBox::activated), this, &CandidateImportWindow::chooseSheet);
    connect(m_import, &QPushButton::clicked, this, &CandidateImportWindow::importWorkbook);
    return m_workbookFrame;
}

QWidget* CandidateImportWindow::buildFileFrame()
{
    m_fileFrame = new QWidget;
    m_fileFrame->setObjectName(QStringLiteral("Frame5"));
    auto* layout = new QVBoxLayout(m_fileFrame);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* above = new QHBoxLayout;
    m_selectAll = new QCheckBox(QStringLiteral("SELECT ALL"));
    m_selectAll->setObjectName(QStringLiteral("Check5"));
    m_memberCount = new QLabel;
    m_memberCount->setObjectName(QStringLiteral("Label3_0"));
    above->addWidget(m_selectAll);
    above->addStretch();
    above->addWidget(m_memberCount);
    layout->addLayout(above);
    m_memberList = candidateList("ListView1", true);
    layout->addWidget(m_memberList, 1);

    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("picData"));
    auto* buttons = new QHBoxLayout(strip);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_showMembers = commandButton("Command3", "SHOW CORVALE DATA");
    m_showTarget = commandButton("Command4", "SHOW DUZ DATA");
    m_down = commandButton("cmdDown", "\\/");
    m_down->setToolTip(QStringLiteral("Move the ticked members into the list below"));
    m_down->setFixedWidth(60);
    m_keepRows = new QCheckBox(QStringLiteral("APPEND TO EXISITING"));
    m_keepRows->setObjectName(QStringLiteral("Check3"));
    buttons->addWidget(m_showMembers);
    buttons->addWidget(m_showTarget);
    buttons->addStretch();
    buttons->addWidget(m_down);
    buttons->addStretch();
    buttons->addWidget(m_keepRows);
    layout->addWidget(strip);

    m_targetList = candidateList("ListView2", false);
    layout->addWidget(m_targetList, 1);
    m_targetCount = new QLabel;
    m_targetCount->setObjectName(QStringLiteral("Label3_1"));
    m_targetCount->setAlignment(Qt::AlignRight);
    layout->addWidget(m_targetCount);

    // Uses clicked, so that showMemberFile can untick this box from code without running the loop.
    // It works one way only: unticking a single member later does not change this box.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < m_memberList->topLevelItemCount(); ++i)
            m_memberList->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    });
    connect(m_showMembers, &QPushButton::clicked, this, [this] {
        const QString path = chooseFile(this, QStringLiteral("Microsoft Access Databases(*.mdb)"));
        if (!path.isEmpty()) showMemberFile(path);
    });
    connect(m_showTarget, &QPushButton::clicked, this, [this] {
        const QString path = chooseFile(this, QStringLiteral("Microsoft Access Databases(*.mdb)"));
        if (!path.isEmpty()) showTargetFile(path);
    });
    connect(m_down, &QPushButton::clicked, this, &CandidateImportWindow::transferTicked);
    // Both lists start empty at every opening, also while the target file of
    // an earlier opening is still open.
    m_memberCount->setText(QStringLiteral("0"));
    m_targetCount->setText(QStringLiteral("0"));
    return m_fileFrame;
}

// Meant to run once for each window, after the controls exist and have the standard font: the
// heading is enlarged from its current size, so a second run would add another 4 points.
void CandidateImportWindow::applyLanguage()
{
    setLanguageCaption(972, m_heading, {});
    setLanguageCaption(965, m_workbookMode, {});
    setLanguageCaption(1315, m_fileMode, {});
    setLanguageCaption(22, m_save, {});
    setLanguageCaption(1312, m_undo, {});
    setLanguageCaption(708, m_clear, {});
    setLanguageCaption(973, m_fileHeading, {});
    setLanguageCaption(974, m_browseLabel, {});
    setLanguageCaption(784, m_browse, {});
    setLanguageCaption(976, m_headingRow, {});
    setLanguageCaption(977, m_sheetLabel, {});
    setLanguageCaption(978, m_manners[0], {});
    setLanguageCaption(979, m_manners[1], {});
    setLanguageCaption(980, m_manners[2], {});
    setLanguageCaption(490, m_import, {});
    setLanguageCaption(975, m_mappingHeading, {});
    setLanguageCaption(275, m_selectAll, {});
    setLanguageCaption(1313, m_showMembers, {});
    setLanguageCaption(1314, m_showTarget, {});
    // The same caption number as the APPEND manner of workbook mode, so a change to that caption
    // reaches both controls.
    setLanguageCaption(978, m_keepRows, {});
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    m_heading->setFont(bold);
    for (QLabel* heading : {m_fileHeading, m_mappingHeading}) {
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
    }
}

void CandidateImportWindow::showMode(bool databaseFiles)
{
    // Switching only hides and shows. The workbook, the mapping, the member list and the target
    // keep their state, so the user can go back and forth without losing work.
    m_workbookFrame->setVisible(!databaseFiles);
    m_fileFrame->setVisible(databaseFiles);
    m_save->setVisible(databaseFiles);
    m_undo->setVisible(databaseFiles);
}

// ---- Workbook mode -------------------------------------------------------------

void CandidateImportWindow::clearWorkbook()
{
    // The path doubles as the sign that a workbook is open: while it is empty, reopenWorkbook does
    // nothing.
    m_path->clear();
    m_workbook.reset();
    // A fresh Recordset stands for no sheet; importWorkbook tests isOpen before it uses m_sheet.
    // m_mapping is left as it is, since chooseSheet builds a new one for the next sheet with rows.
    m_sheet = Recordset();
    m_sheets->clear();
    m_previewRows->clear();
    for (int f = 0; f < CandidateFieldCount; ++f) {
        m_fieldBoxes[f]->hide();
        m_columnLists[f]->hide();
        m_columnLists[f]->setEnabled(false);
        m_columnLists[f]->clear();
    }
}

bool CandidateImportWindow::openWorkbook(const QString& path)
{
    // Comes before the read, so a file that turns out to be invalid leaves the workbook side empty
    // and does not leave the previous workbook open under a failed choice.
    clearWorkbook();
    BusyCursor busy;
    auto workbook = office::readWorkbookByName(path);
    if (!workbook) {
        logError(QStringLiteral("IMPORT-WORKBOOK"), workbook.error());
        tell(text(1118, "INVALID EXCEL WORKBOOK!"));
        return false;
    }
    m_path->setText(path);
    m_workbook = std::move(*workbook);
    m_sheets->addItems(m_workbook->worksheetNames());
    if (m_sheets->count() > 0) {
        // Setting the index from code does not send activated, so chooseSheet has to be called
        // here for the first sheet to be read.
        m_sheets->setCurrentIndex(0);
        chooseSheet();
    }
    // True means that the workbook was read. It is also returned when the workbook lists no sheet,
    // or when chooseSheet has reported an error of its own.
    return true;
}

void CandidateImportWindow::reopenWorkbook()
{
    // Copied out first, because openWorkbook begins with clearWorkbook, which empties this field.
    // The whole file is read again, so the choice goes back to the first sheet.
    const QString path = m_path->text();
    if (path.isEmpty()) return;
    openWorkbook(path);
}

void CandidateImportWindow::chooseSheet()
{
    // Preview and records are dropped before anything can fail, so after an error importWorkbook
    // finds no sheet and cannot import the one chosen before.
    m_previewRows->clear();
    m_sheet = Recordset();
    // By its place in the list: two sheets may carry one name.
    const office::XlsxSheet* sheet = m_workbook ? m_workbook->worksheet(m_sheets->currentIndex()) : nullptr;
    // No workbook gives no sheet, and the method then ends with an empty preview.
    if (!sheet) return;
    // A sheet chosen from the list always exists, so whatever stops its
    // reading is an error of its own, told with its number and reason.
    auto records = office::worksheetRecordset(*sheet, m_headingRow->isChecked());
    if (!reportTrappedError(records.status(), "IMPORT-SHEET")) return;
    m_sheet = *records;
    // A sheet without rows leaves the mapping as it was.
    if (m_sheet.recordCount() == 0) return;

    const QStringList columns = m_sheet.fieldNames();
    // Built anew for each sheet with rows, so choices made for an earlier sheet are not carried
    // over to columns that may differ.
    m_mapping = ImportMapping::byPosition(int(columns.size()));
    for (int f = 0; f < CandidateFieldCount; ++f) {
        // The lists must hold the columns in the order of the recordset, since the index of an
        // entry is used as the column number, both by onMappingChosen and by showMapping.
        m_columnLists[f]->clear();
        m_columnLists[f]->addItems(columns);
    }
    // Has to follow the filling of the lists, because it selects entries by index.
    showMapping();

    m_previewRows->setHorizontalHeaderLabels(columns);
    // The preview walks a clone, so that m_sheet itself is not stepped to its end here.
    Recordset rows = m_sheet.clone();
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        QList<QStandardItem*> cells;
        for (int c = 0; c < columns.size(); ++c)
            cells << new QStandardItem(worksheetText(rows.value(c)).toString());
        m_previewRows->appendRow(cells);
    }
}

void CandidateImportWindow::showMapping()
{
    // m_mapping is the only record of the choices; the controls are rewritten from it after each
    // change, so a change that the mapping adjusts or refuses shows up at once.
    for (int f = 0; f < CandidateFieldCount; ++f) {
        QCheckBox* box = m_fieldBoxes[f];
        box->show();
        box->setChecked(m_mapping.imported(f));
        // The fields a candidate cannot do without can never be left out.
        box->setEnabled(!importFieldRequired(f));
        m_columnLists[f]->show();
        m_columnLists[f]->setEnabled(m_mapping.imported(f));
        m_columnLists[f]->setCurrentIndex(m_mapping.column(f));
    }
}

void CandidateImportWindow::onMappingChosen(int field)
{
    // Passes the place in the list as the column number, then redraws all five rows, as what the
    // choice does to the mapping is decided in ImportMapping.
    m_mapping.choose(field, m_columnLists[field]->currentIndex());
    showMapping();
}

void CandidateImportWindow::onFieldTicked(int field)
{
    m_mapping.setImported(field, m_fieldBoxes[field]->isChecked());
    showMapping();
}

void CandidateImportWindow::importWorkbook()
{
    // Covers both a window without a sheet and a sheet that was read but has no rows; in either
    // case the button does nothing and says nothing.
    if (!m_sheet.isOpen() || m_sheet.recordCount() == 0) return;
    // The hourglass from the mapping's check on: a refused mapping is told
    // under it, the closing message after it.
    std::optional<BusyCursor> busy;
    // Kept in an optional so that it can be ended by hand before the closing message, while the
    // early return still ends it through the destructor.
    busy.emplace();
    // A field number from 0 up names the first field that lacks a column and also picks its label
    // for the message; a negative result lets the import go on.
    if (const int field = m_mapping.firstFieldWithoutColumn(); field >= 0) {
        tell(text(1113, "Invalid mapping for") + QLatin1Char(' ') + m_labels[field] + QLatin1Char('!'));
        return;
    }
    // Append is what remains when neither of the other two is checked, so it also serves as the
    // fallback.
    const ImportManner manner = m_manners[2]->isChecked()   ? ImportManner::Reset
                                : m_manners[1]->isChecked() ? ImportManner::Refresh
                                                            : ImportManner::Append;
    const Result<CandidateImportCounts> counts =
        importCandidates(runState().dataConnection, m_sheet.clone(), m_mapping, manner);
    busy.reset();
    // A failure has been reported by this call, so the success message below is skipped. The
    // counts themselves are not shown; only their status is used.
    if (!reportFailure(counts.status(), "IMPORT-EXCEL")) return;
    tell(text(1114, "RECORDS IMPORTED"));
}

// ---- Database-file mode --------------------------------------------------------

void CandidateImportWindow::showMemberFile(const QString& path)
{
    BusyCursor busy;
    auto source = openMemberFile(path);
    // Failures come in two stages: one in opening the file is told with its own number here, while
    // one in reading its tables is logged and told below as an invalid database.
    if (!reportTrappedError(source.status(), "IMPORT-CORVALE")) return;
    const RunState& state = runState();
    MemberLinkSettings link;
    link.module = state.GLINKMODID;
    link.classColumn = state.GLINKCOLNO;
    link.classGroup = state.GLINKGRPMSTID;
    // Stays -1 when every member has a name; otherwise it becomes the place of the first one
    // without, which is also the number of members that can be listed.
    int withoutName = -1;
    auto members = listFileMembers(**source, link, &withoutName);
    if (!members) {
        // Whatever the file is, it is not a member database whose tables can be read.
        logError(QStringLiteral("IMPORT-CORVALE"), members.error());
        tell(text(1111, "INVALID DATABASE!"));
        return;
    }
    const size_t read = members->size();
    // Replaced only after the read has succeeded, so a file that fails leaves the earlier members
    // and their list in step with each other.
    m_members = std::move(*members);
    // Cut to the rows that are listed, since transferTicked takes item i of the list to be
    // m_members[i]. With the first nameless member at place 4, members 0 to 3 remain.
    if (withoutName >= 0) m_members.resize(size_t(withoutName));
    fillList(m_memberList, m_memberCount, m_members, true, read);
    if (read > 0) m_selectAll->setChecked(false);
    // Told after the list is filled, so the members before the nameless one are already there to
    // be ticked.
    if (withoutName >= 0) reportTrappedError(rowWithoutName(), "IMPORT-CORVALE");
}

void CandidateImportWindow::showTargetFile(const QString& path)
{
    BusyCursor busy;
    // The file before is closed first, and what it held unsaved goes with
    // it, also when the new one cannot be opened.
    fileTarget().reset();
    auto target = CandidateFileTarget::open(path);
    // Only a missing candidate table gets the plain message; the other errors of open go through
    // the numbered report below.
    if (!target && target.error().number == TargetWithoutCandidates) {
        logError(QStringLiteral("IMPORT-TARGET"), target.error());
        tell(text(1111, "INVALID DATABASE!"));
        return;
    }
    if (!reportTrappedError(target.status(), "IMPORT-TARGET")) return;
    // Has to be in place before listTarget, which reads the rows from fileTarget and not from a
    // parameter.
    fileTarget() = std::move(*target);
    targetSaved() = true;
    listTarget();
}

void CandidateImportWindow::listTarget()
{
    std::vector<CandidateTexts> shown;
    size_t read = 0;
    bool withoutName = false;
    // Without a target the loop is skipped, and fillList then empties the list and sets the count
    // to 0.
    if (const auto& target = fileTarget()) {
        const std::vector<CandidateRow> rows = target->rows();
        read = rows.size();
        for (const CandidateRow& row : rows) {
            // Only the display stops here. The remaining rows stay in the target, and read was
            // taken before the loop, so the count includes them.
            if (row.fields[NameField].isNull()) {
                withoutName = true;
                break;
            }
            CandidateTexts texts;
            for (int f = 0; f < CandidateFieldCount; ++f)
                texts[f] = row.text(f);
            shown.push_back(texts);
        }
    }
    fillList(m_targetList, m_targetCount, shown, false, read);
    if (withoutName) reportTrappedError(rowWithoutName(), "IMPORT-TARGET");
}

void CandidateImportWindow::transferTicked()
{
    auto& target = fileTarget();
    if (!target) return;
    std::vector<CandidateTexts> ticked;
    // The second bound keeps the index inside m_members. The ticks are left standing after a
    // transfer, so pressing the button again with the rows kept adds nothing: those IDs are
    // already held.
    for (int i = 0; i < m_memberList->topLevelItemCount() && i < int(m_members.size()); ++i)
        if (m_memberList->topLevelItem(i)->checkState(0) == Qt::Checked) ticked.push_back(m_members[i]);
    // With 3 members ticked, rows kept and one ID already present, 2 rows are added and the target
    // becomes unsaved. When none is added the flag is left alone and not set to saved, because
    // earlier transfers may still be pending.
    if (target->transfer(ticked, m_keepRows->isChecked()) > 0) targetSaved() = false;
    listTarget();
}

void CandidateImportWindow::saveTarget()
{
    // Set before the write: a save that fails, or has no target, leaves it set.
    targetSaved() = true;
    auto& target = fileTarget();
    if (!target) return;
    // Started only once there is a target, and lasts through the write and the report of a
    // failure.
    BusyCursor busy;
    // The list already shows the rows as they are written; a failure is
    // told as the file buttons tell theirs, with its number.
    reportTrappedError(target->save(), "IMPORT-SAVE");
}

void CandidateImportWindow::undoTarget()
{
    // Set even without a target, so pressing UNDO in a run that has opened none also keeps
    // closeEvent from asking.
    targetSaved() = true;
    auto& target = fileTarget();
    if (!target) return;
    target->undo();
    // The rows are read again from the target, since the list still shows those that undo has just
    // dropped.
    listTarget();
}

void CandidateImportWindow::closeEvent(QCloseEvent* event)
{
    // The question follows the saved state of the database-file mode, which
    // starts unsaved in a run until a target is opened.
    if (m_fileMode->isChecked() && !targetSaved()) {
        // Asked only while file mode is the one selected. Closing from workbook mode leaves
        // pending changes in the target, where a later window can still save or undo them.
        if (!ask(text(1110, "Data Not Saved, Continue?"), text(490, "Import"))) {
            // Ignoring the event keeps the window open, with the flag and the pending changes
            // untouched.
            event->ignore();
            return;
        }
        targetSaved() = true;
        // The changes are dropped but the file stays open, so the next window starts from the rows
        // as last saved. There may be no target at all, as the flag starts unsaved.
        if (auto& target = fileTarget()) target->undo();
    }
    QWidget::closeEvent(event);
}

} // namespace vendrel
