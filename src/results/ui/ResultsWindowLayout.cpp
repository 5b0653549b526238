// The controls of the results window and their arrangement: a column of
// the series, subject and group lists, the test list, and the command panel
// with its four steps and the progress line at its foot.

#include "results/ui/ResultsWindow.h"

#include "core/ErrorLog.h"
#include "results/ReportChoiceLists.h"
#include "results/ui/ResultUploadRunner.h"
#include "shell/Extension.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace vendrel {

namespace {

// Drops the typed characters of a list; pasted text is left alone.
class RefusedCharacters : public QObject
{
public:
    // The parent owns the filter, so it lives as long as the window whose boxes it watches. The
    // refused string is a plain set of characters; their order in it has no meaning.
    RefusedCharacters(const QString& refused, QObject* parent) : QObject(parent), m_refused(refused) {}

protected:
    // Returning true swallows the key press before the box sees it; whatever else arrives goes on
    // to the base class. Text that reaches a box without such a key press, for instance through
    // setText or the context menu's paste, is therefore not checked here.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Keys held with Ctrl pass, which keeps copy and paste working. The length test
            // matters because arrows, Shift and the like carry an empty text, and
            // QString::contains answers true for an empty string: without it those keys would be
            // dropped. With "ab" refused, typing a is dropped while Left passes.
            if (!(key->modifiers() & Qt::ControlModifier) && key->text().size() == 1 &&
                m_refused.contains(key->text()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Compared with case, so a letter has to be listed in both forms to be refused in both.
    QString m_refused;
};

// Hands back the pointer it was given, with its own type, so a control can be created, named and
// stored in one expression. The names are more than labels: placeParts finds the panel's frames by
// them, and the upload buttons use theirs as the command to run.
template <typename T> T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The list is returned without a parent, and the caller must give it one. Nothing here makes rows
// tickable; in a QTreeWidget the tick box comes from the check state set on an item.
QTreeWidget* checkList(const char* name, const QStringList& columns)
{
    auto* list = named(new QTreeWidget, name);
    // The headings decide the number of columns, so one heading gives a one-column list.
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    // Lets the view measure one row and reuse its height for the rest, which is quicker on long
    // lists but requires that rows do not differ in height.
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    // Concerns the highlighted row alone; several items can still be ticked at once.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// Returned without a parent; adding it to a step's grid hands it over to that step's frame.
QLabel* stepTitle(const char* name, const QString& text)
{
    auto* label = named(new QLabel(text), name);
    // The font is copied, changed and set again because a widget's font cannot be altered in
    // place.
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The frame must be created directly on the panel, since placeParts searches the panel's direct
// children and would not find a frame nested deeper.
QFrame* stepFrame(const char* name, QWidget* panel)
{
    auto* frame = named(new QFrame(panel), name);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

// Twips to pixels of a 96-dpi screen.
int pixels(int twips)
{
    // An inch has 1440 twips, and 1440 / 96 gives 15 twips a pixel. Rounding goes to the nearest
    // pixel: 1000 twips are 66.67 and become 67.
    return int(std::lround(twips / 15.0));
}

// Converts position and size separately, so neighbours that touch in twips may overlap or part by
// a pixel. A part at 100 with width 100 gets left 7 and width 7, ending before pixel 14, while the
// next one at 200 starts at pixel 13.
QRect pixels(const QRect& twips)
{
    return QRect(pixels(twips.left()), pixels(twips.top()), pixels(twips.width()), pixels(twips.height()));
}

} // namespace

// The controls must exist before the first resize event arrives, as placeParts uses them without
// checking for null.
void ResultsWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

// Turns the window's pixel size into twips, lets the placing rules work on m_parts, and then
// applies the rectangles and column widths held there. m_parts stays in twips between calls, so
// pixel rounding does not build up over many resizes.
void ResultsWindow::placeParts()
{
    // The factor 15 is the reverse of pixels(): a window 1000 pixels wide is passed as 15000
    // twips. A refusal is logged and does not end the method; the rectangles m_parts holds at that
    // point are still applied below.
    if (!results::placeResultsWindowParts(m_parts, width() * 15, height() * 15))
        logError(QStringLiteral("RPT-RESIZE"), Error(380, QStringLiteral("Invalid property value")));
    // Searches by the object names given in buildCommandPanel. A name without a match yields null,
    // which the loop below would dereference, so a frame has to be renamed in both places
    // together.
    const auto inPanel = [this](const char* name) {
        return m_commandPanel->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    };
    // setGeometry counts from the parent's corner, so these rectangles have different origins: the
    // step frames lie within the command panel, the group tick box, filter and list within
    // m_groupFrame, and the others within the window itself.
    const std::pair<QWidget*, QRect> placed[] = {
        {m_commandPanel, m_parts.commandPanel},
        {inPanel("FrameBTN"), m_parts.buttonBar},
        {inPanel("FrameSCH"), m_parts.processFrame},
        {inPanel("FramePREVIEW"), m_parts.printFrame},
        {inPanel("FrameEXPORT"), m_parts.exportFrame},
        {inPanel("FrameUPLOAD"), m_parts.uploadFrame},
        {inPanel("FramePRG"), m_parts.progressFrame},
        {m_title, m_parts.title},
        {m_seriesList, m_parts.seriesList},
        {m_subjectList, m_parts.subjectList},
        {m_groupFrame, m_parts.groupFrame},
        {m_allGroups, m_parts.allGroups},
        {m_groupFilter, m_parts.groupFilter},
        {m_groupList, m_parts.groupList},
        {m_allTests, m_parts.allTests},
        {m_testList, m_parts.testList},
    };
    for (const auto& [widget, twips] : placed)
        widget->setGeometry(pixels(twips));
    // These widths hold because stretching of the last section is switched off when the lists are
    // built; otherwise the single column would fill the list whatever is set here.
    m_seriesList->setColumnWidth(0, pixels(m_parts.seriesColumn));
    m_subjectList->setColumnWidth(0, pixels(m_parts.subjectColumn));
    m_groupList->setColumnWidth(0, pixels(m_parts.groupColumn));
    // One width for each of TEST, DATE and RECORDS; a further column in buildTestColumn needs a
    // further entry in testColumns and a higher bound here.
    for (int c = 0; c < 3; ++c)
        m_testList->setColumnWidth(c, pixels(m_parts.testColumns[size_t(c)]));
}

// Has to run once, before placeParts and before a loader touches a list.
void ResultsWindow::buildControls()
{
    // The parts are placed by the window's own rules on every resize
    // (placeResultsWindowParts), not by a layout manager.
    buildListColumn();
    buildTestColumn();
    // m_commandPanel is still null while buildCommandPanel runs, so code inside that method must
    // work with its local panel pointer.
    m_commandPanel = buildCommandPanel();
}

// The widgets are created without a parent and attached afterwards, the group controls to their
// frame first and then the frame to the window. This belongs before the window is shown: a child
// added to a visible parent stays hidden until it is shown explicitly.
void ResultsWindow::buildListColumn()
{
    m_seriesList = checkList("ListViewTYPE", {QStringLiteral("SERIES")});
    m_subjectList = checkList("ListViewSUB", {QStringLiteral("SUBJECT")});
    m_groupFrame = named(new QFrame, "FrameGRP");
    m_allGroups = named(new QCheckBox(QStringLiteral("Select All Group")), "CheckAllGRP");
    m_groupFilter = named(new QLineEdit, "TextGRP");
    m_groupFilter->setPlaceholderText(QStringLiteral("Group name begins with ..."));
    m_groupFilter->setClearButtonEnabled(true);
    m_groupList = checkList("ListViewGROUP", {QStringLiteral("GROUP")});
    // The casts give the braced list a single element type, without which the loop would not
    // compile. With the frame as parent, these three move, hide and become disabled together with
    // it.
    for (QWidget* w : {static_cast<QWidget*>(m_allGroups), static_cast<QWidget*>(m_groupFilter),
                       static_cast<QWidget*>(m_groupList)})
        w->setParent(m_groupFrame);
    for (QWidget* w : {static_cast<QWidget*>(m_seriesList), static_cast<QWidget*>(m_subjectList),
                       static_cast<QWidget*>(m_groupFrame)})
        w->setParent(this);
    // The first columns are sized with the lists.
    for (QTreeWidget* list : {m_seriesList, m_subjectList, m_groupList})
        list->header()->setStretchLastSection(false);
}

// The test list leaves sorting to the window, which remembers the chosen column and order in
// m_testSortColumn and m_testSortOrder, while the header still has to accept clicks.
void ResultsWindow::buildTestColumn()
{
    m_title =
        named(new QLabel(QStringLiteral("ZER EVEDEZO   STEP 4 > VIEW RESULTS PANEL"), this), "Label2_4");
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_allTests = named(new QCheckBox(QStringLiteral("TEST IDs"), this), "CheckALL");
    m_testList = checkList("ListViewEXAM",
                           {QStringLiteral("TEST"), QStringLiteral("DATE"), QStringLiteral("RECORDS")});
    m_testList->setParent(this);
    m_testList->header()->setStretchLastSection(false);
    // Must come before the next line: QTreeView::setSortingEnabled also switches the header's
    // clickability and sort arrow, so in the reverse order the headings would no longer react to
    // clicks.
    m_testList->setSortingEnabled(false);
    m_testList->header()->setSectionsClickable(true);
    // No arrow at first, matching m_testSortColumn, which starts at -1 for the order the statement
    // delivered.
    m_testList->header()->setSortIndicatorShown(false);
}

// Builds one frame for the button bar, each step and the progress line. Every frame arranges its
// own contents with a layout, while the frames themselves get their places from placeParts.
// Controls created without a parent receive one when they are added to a layout that belongs to a
// frame.
QWidget* ResultsWindow::buildCommandPanel()
{
    auto* panel = named(new QFrame(this), "FrameOP");

    // Button bar.
    auto* bar = named(new QFrame(panel), "FrameBTN");
    auto* b = new QHBoxLayout(bar);
    b->setContentsMargins(0, 0, 0, 0);
    auto* help = named(new QToolButton, "imgHelp");
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    auto* settingsButton = named(new QToolButton, "Image2");
    settingsButton->setText(QStringLiteral("Settings"));
    settingsButton->setToolTip(QStringLiteral("Settings"));
    auto* clear = named(new QPushButton(QStringLiteral("C&LEAR")), "cmdClear");
    auto* close = named(new QPushButton(QStringLiteral("X")), "cmdClose");
    close->setFixedWidth(32);
    b->addWidget(help);
    b->addWidget(settingsButton);
    // The stretch takes up the spare width, keeping help and settings at the left and clear and
    // close at the right.
    b->addStretch(1);
    b->addWidget(clear);
    b->addWidget(close);
    connect(help, &QToolButton::clicked, this, &ResultsWindow::onHelpImage);
    connect(settingsButton, &QToolButton::clicked, this, &ResultsWindow::onSettingsImage);
    connect(clear, &QPushButton::clicked, this, &ResultsWindow::onClear);
    connect(close, &QPushButton::clicked, this, &ResultsWindow::onClose);

    // Step 1: process.
    auto* process = stepFrame("FrameSCH", panel);
    // The step uses a grid of three columns. The last two numbers of addWidget are the row and
    // column span: 4, 0, 1, 2 places the report kind in row 4 across columns 0 and 1, leaving
    // column 2 for the search button.
    auto* p = new QGridLayout(process);
    p->addWidget(stepTitle("UniLabel1", QStringLiteral("1. PROCESS     ")), 0, 0);
    p->addWidget(named(new QLabel(QStringLiteral(" [ Select Test / Template ] ")), "Label2_1"), 0, 1, 1, 2);
    m_registeredOnly = named(new QCheckBox(QStringLiteral("REGISTERED CANDIDATES ONLY")), "CheckReg");
    m_recentOnly = named(new QCheckBox(QStringLiteral("Recent Only")), "chkRecent");
    m_groupRank = named(new QCheckBox(QStringLiteral("Group Rank")), "chkGroupRank");
    m_bonus = named(new QCheckBox(QStringLiteral("RESTRICT BONUS TO ATTEMPTED")), "CheckBONUS");
    m_bonus->setEnabled(false);
    m_bonus->hide();
    p->addWidget(m_registeredOnly, 1, 0, 1, 2);
    p->addWidget(m_recentOnly, 1, 2);
    m_calculate = named(new QPushButton(QStringLiteral("1a - CALCULATE")), "cmdCalculate");
    p->addWidget(m_calculate, 2, 0, 1, 2);
    p->addWidget(m_groupRank, 2, 2);
    p->addWidget(named(new QLabel(QStringLiteral("RESULT/ANALYSIS TYPE")), "Label5"), 3, 0, 1, 3);
    m_reportKind = named(new QComboBox, "DataComboSearch");
    p->addWidget(m_reportKind, 4, 0, 1, 2);
    m_search = named(new QPushButton(QStringLiteral("1b - SEARCH")), "cmdSearch");
    p->addWidget(m_search, 4, 2);
    p->addWidget(named(new QLabel(QStringLiteral("SELECTED IDs")), "Label2_0"), 5, 0);
    m_candidateIds = named(new QLineEdit, "TextSTIDS");
    m_candidateIds->setPlaceholderText(QStringLiteral("all candidates"));
    p->addWidget(m_candidateIds, 5, 1, 1, 2);
    auto* links = new QHBoxLayout;
    m_delete = named(new QPushButton(QStringLiteral("&DELETE")), "cmdDelete");
    auto* candidates = named(new QPushButton(QStringLiteral("CA&NDIDATES")), "cmdCandidate");
    auto* manageData = named(new QPushButton(QStringLiteral("MANAGE &DATA")), "cmdManageData");
    auto* manualMarks = named(new QPushButton(QStringLiteral("&MANUAL MARKS")), "cmdManualMarks");
    for (QPushButton* button : {m_delete, candidates, manageData, manualMarks})
        links->addWidget(button);
    p->addLayout(links, 6, 0, 1, 3);
    connect(m_calculate, &QPushButton::clicked, this, &ResultsWindow::onCalculate);
    connect(m_search, &QPushButton::clicked, this, &ResultsWindow::onSearch);
    connect(m_delete, &QPushButton::clicked, this, &ResultsWindow::onDelete);
    // A lambda supplies the module name, because clicked itself carries only the checked state.
    // Passing the window as context ends the connection when the window is destroyed.
    connect(candidates, &QPushButton::clicked, this, [this] { openModule(QStringLiteral("CANDIDATE")); });
    connect(manageData, &QPushButton::clicked, this, [this] {
        openModule(QStringLiteral("CHECKDATA"), {{QStringLiteral("FORMTYPE"), 1}});
    });
    connect(manualMarks, &QPushButton::clicked, this, [this] { openModule(QStringLiteral("MANUAL")); });

    // Step 2: print.
    auto* print = stepFrame("FramePREVIEW", panel);
    auto* r = new QGridLayout(print);
    r->addWidget(stepTitle("UniLabel2", QStringLiteral("2. PRINT     ")), 0, 0);
    r->addWidget(named(new QLabel(QStringLiteral(" [ Required Step 1a & 1b ] ")), "Label2_2"), 0, 1, 1, 2);
    r->addWidget(named(new QLabel(QStringLiteral("REPORT TEMPLATE")), "Label1"), 1, 0);
    m_templateName = named(new QLabel(QStringLiteral("---")), "lblRPTName");
    // Lets the operator mark and copy the template's name with the mouse.
    m_templateName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    r->addWidget(m_templateName, 1, 1, 1, 2);
    m_report = named(new QComboBox, "RepCombo");
    r->addWidget(m_report, 2, 0, 1, 3);
    m_order = named(new QComboBox, "DataComboORD");
    m_percent = named(new QComboBox, "DataComboPER");
    m_cutOff = named(new QCheckBox(QStringLiteral("Above Cutoff")), "CheckCutOff");
    r->addWidget(m_order, 3, 0);
    r->addWidget(m_percent, 3, 1);
    r->addWidget(m_cutOff, 3, 2);
    m_preview = named(new QPushButton(QStringLiteral("2a - PREVIEW")), "cmdPreview");
    m_createPdf = named(new QPushButton(QStringLiteral("2b - SAVE PDF")), "cmdCreatePDF");
    // Printing builds on the results of steps 1a and 1b, so both buttons start disabled.
    m_preview->setEnabled(false);
    m_createPdf->setEnabled(false);
    r->addWidget(m_preview, 4, 0);
    r->addWidget(m_createPdf, 4, 1);
    // The page boxes have a frame and row of their own, so their widths do not push the grid
    // columns used by the rows above.
    auto* pages = named(new QFrame, "FramePDFPAGES");
    auto* pg = new QHBoxLayout(pages);
    pg->setContentsMargins(0, 0, 0, 0);
    m_pageStart = named(new QLineEdit, "TextPGSTART");
    m_pageEnd = named(new QLineEdit, "TextPGEND");
    m_pageStep = named(new QLineEdit, "TextPGSTEP");
    pg->addWidget(named(new QLabel(QStringLiteral("PDF PAGES")), "UniLabel5"));
    pg->addWidget(m_pageStart);
    pg->addWidget(named(new QLabel(QStringLiteral("To")), "Label7"));
    pg->addWidget(m_pageEnd);
    pg->addWidget(named(new QLabel(QStringLiteral("Page/PDF")), "Label8"));
    pg->addWidget(m_pageStep);
    r->addWidget(pages, 5, 0, 1, 3);
    connect(m_preview, &QPushButton::clicked, this, &ResultsWindow::onPreview);
    connect(m_createPdf, &QPushButton::clicked, this, &ResultsWindow::onCreatePdf);

    // Step 3: export.
    auto* exportFrame = stepFrame("FrameEXPORT", panel);
    auto* e = new QGridLayout(exportFrame);
    e->addWidget(stepTitle("UniLabel3", QStringLiteral("3. EXPORT     ")), 0, 0);
    e->addWidget(named(new QLabel(QStringLiteral(" [ Required Step 1a & 1b ] ")), "Label2_3"), 0, 1, 1, 2);
    e->addWidget(named(new QLabel(QStringLiteral("FILE TEMPLATE")), "Label3"), 1, 0);
    m_exportType = named(new QComboBox, "DataComboEXP");
    e->addWidget(m_exportType, 1, 1, 1, 2);
    m_formData = named(new QCheckBox(QStringLiteral("Attach Form Data")), "CheckFormData");
    m_exportSheets = named(new QCheckBox(QStringLiteral("Export Sheets")), "chkExportSheets");
    // Ticked and disabled at once: the operator sees the option as set and cannot clear it while
    // the box stays disabled.
    m_formData->setChecked(true);
    m_formData->setEnabled(false);
    m_exportSheets->setEnabled(false);
    e->addWidget(m_formData, 2, 0);
    e->addWidget(m_exportSheets, 2, 1);
    m_export = named(new QPushButton(QStringLiteral("3a - EXPORT")), "cmdExport");
    e->addWidget(m_export, 2, 2);
    auto* questions = named(new QFrame, "FrameQNO");
    auto* q = new QHBoxLayout(questions);
    q->setContentsMargins(0, 0, 0, 0);
    m_questionFrom = named(new QLineEdit, "TextQ1");
    m_questionTo = named(new QLineEdit, "TextQ2");
    q->addWidget(named(new QLabel(QStringLiteral("Question No.:")), "UniLabel6"));
    q->addWidget(m_questionFrom);
    q->addWidget(named(new QLabel(QStringLiteral("To")), "Label6"));
    q->addWidget(m_questionTo);
    e->addWidget(questions, 3, 0, 1, 3);
    auto* blueprintRow = named(new QFrame, "Frame1");
    auto* bp = new QHBoxLayout(blueprintRow);
    bp->setContentsMargins(0, 0, 0, 0);
    m_blueprint = named(new QCheckBox(QStringLiteral("Add Blue Print QID")), "CheckBP");
    m_blueprint->setEnabled(false);
    m_blueprintFrame = named(new QFrame, "FrameBP");
    // Disabling the frame also disables the captions and lists inside it, so the whole row can be
    // switched with one call.
    m_blueprintFrame->setEnabled(false);
    auto* bpf = new QHBoxLayout(m_blueprintFrame);
    bpf->setContentsMargins(0, 0, 0, 0);
    bpf->addWidget(named(new QLabel(QStringLiteral("BLUE PRINT")), "Label2_5"));
    auto* blueprints = named(new QComboBox, "DataComboBP");
    auto* papers = named(new QComboBox, "DataComboBPSET");
    // Disabled in its own right, besides the frame. Qt keeps such a setting, so enabling
    // m_blueprintFrame does not enable this list; it needs its own setEnabled(true).
    papers->setEnabled(false);
    // The lists give way to their captions in the panel's width.
    for (QComboBox* list : {blueprints, papers}) {
        // Bases the preferred width on the minimum length set next, one character, instead of the
        // longest entry. Long names therefore cannot widen the row, and 40 pixels remain as the
        // lower limit.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(1);
        list->setMinimumWidth(40);
    }
    for (QLabel* caption : bpf->parentWidget()->findChildren<QLabel*>())
        caption->setMinimumWidth(caption->sizeHint().width());
    // Both lists are added with stretch 1 and so share the width the captions leave over.
    bpf->addWidget(blueprints, 1);
    bpf->addWidget(named(new QLabel(QStringLiteral("GROUP/SET")), "Label2_6"));
    bpf->addWidget(papers, 1);
    bp->addWidget(m_blueprint);
    bp->addWidget(m_blueprintFrame, 1);
    e->addWidget(blueprintRow, 4, 0, 1, 3);
    connect(m_export, &QPushButton::clicked, this, &ResultsWindow::onExport);
    // toggled also fires when code changes the tick, not just on a click, so setChecked elsewhere
    // runs onBlueprintTicked too.
    connect(m_blueprint, &QCheckBox::toggled, this, &ResultsWindow::onBlueprintTicked);
    // Fires as well when the list is filled or cleared by code and the current index changes with
    // it, so the handler must cope with calls the operator did not cause.
    connect(blueprints, &QComboBox::currentIndexChanged, this, &ResultsWindow::onBlueprintChanged);

    // Step 4: upload to the online result server. The commands belong to
    // the online module and run through the module opener; without it the
    // buttons stay disabled.
    auto* upload = stepFrame("FrameUPLOAD", panel);
    auto* u = new QGridLayout(upload);
    u->addWidget(stepTitle("UniLabel4", QStringLiteral("4. UPLOAD     ")), 0, 0);
    u->addWidget(named(new QLabel(QStringLiteral(" [ Required Step 1a ] ")), "Label2_7"), 0, 1);
    // The tick box sits under the upload it belongs to; the folder of the
    // last sheet export under the buttons.
    struct UploadButton
    {
        // Serves twice, as the button's object name and as the command passed to runUploadCommand;
        // changing it changes the command.
        const char* name;
        const char* caption;
        // Grid cell of the button. Rows 2 and 5 are left out of the table for the tick box and the
        // folder label added after the loop.
        int row, column;
    };
    const UploadButton uploads[] = {
        {"cmdUploadTest", "4a - UPLOAD DATA", 1, 0},
        {"cmdUploadValues", "4b - OPEN ONLINE", 1, 1},
        {"cmdExportSheets", "4c - PREPARE SHEETS", 3, 0},
        {"cmdUploadSheets", "4d - UPLOAD SHEETS / SOLUTION", 3, 1},
        {"cmdDeleteValues", "CLEAR SERVER", 4, 0},
    };
    // Asked once, while the panel is built. The runner has to be registered before the window is
    // created, as one registered later would not enable these buttons.
    const bool online = Extension<ResultUploadRunner>::get() != nullptr;
    for (const UploadButton& b : uploads) {
        auto* button = named(new QPushButton(QString::fromLatin1(b.caption)), b.name);
        button->setEnabled(online);
        if (!online)
            button->setToolTip(QStringLiteral("The online result exchange is not part of this version."));
        // The lambda keeps its own copy of the command, since it runs long after this method and
        // its local table are gone.
        const QString command = QString::fromLatin1(b.name);
        connect(button, &QPushButton::clicked, this, [this, command] { runUploadCommand(command); });
        u->addWidget(button, b.row, b.column);
    }
    m_upload.clearLocal =
        named(new QCheckBox(QStringLiteral("Clear Local Data After Upload")), "chkClearLocal");
    m_upload.clearLocal->setEnabled(online);
    u->addWidget(m_upload.clearLocal, 2, 0, 1, 2);
    m_upload.sheetPath = named(new QLabel(QStringLiteral("Folder: ....")), "lblSheetPath");
    // A long folder path wraps onto further lines instead of demanding more width from the step.
    m_upload.sheetPath->setWordWrap(true);
    u->addWidget(m_upload.sheetPath, 5, 0, 1, 2);

    // Progress line.
    auto* progressFrame = named(new QFrame(panel), "FramePRG");
    auto* pr = new QVBoxLayout(progressFrame);
    pr->setContentsMargins(0, 0, 0, 0);
    auto* labels = new QHBoxLayout;
    m_progressLabel = named(new QLabel(QStringLiteral("...")), "lblProgress");
    m_timerLabel = named(new QLabel(QStringLiteral("...")), "LabelTimer");
    for (QLabel* l : {m_progressLabel, m_timerLabel})
        l->setStyleSheet(QStringLiteral("color: red"));
    // An explicitly hidden widget stays hidden when the window is shown and takes no room in the
    // layout. The timer label and both progress bars rely on this and need an explicit show when
    // they are wanted.
    m_timerLabel->hide();
    labels->addWidget(m_progressLabel, 1);
    labels->addWidget(m_timerLabel);
    m_progress = named(new QProgressBar, "ProgressBar1");
    m_progress->hide();
    // Stored with the upload controls, next to clearLocal and sheetPath. The progressLabel and
    // stepBar members of m_upload are not set in this method.
    m_upload.chunkBar = named(new QProgressBar, "ProgressBar2");
    m_upload.chunkBar->hide();
    pr->addLayout(labels);
    pr->addWidget(m_progress);
    pr->addWidget(m_upload.chunkBar);

    // The steps keep their designed heights and the panel its width: narrow
    // margins leave the controls room inside them.
    for (QGridLayout* step : {p, r, e, u}) {
        // Applied to the four step grids in one place, so the steps keep equal margins. A new step
        // has to be added to this list to match them.
        step->setContentsMargins(6, 4, 6, 4);
        step->setVerticalSpacing(4);
    }
    bp->setSpacing(4);
    bpf->setSpacing(4);

    // Typed characters the number boxes refuse.
    auto* numbers = new RefusedCharacters(results::numberBoxRefusedCharacters(), this);
    for (QLineEdit* box : {m_pageStart, m_pageEnd, m_pageStep, m_questionFrom, m_questionTo})
        box->installEventFilter(numbers);
    // The candidate box gets a filter of its own because it refuses a different set of characters.
    m_candidateIds->installEventFilter(new RefusedCharacters(results::candidateBoxRefusedCharacters(), this));

    return panel;
}

} // namespace vendrel
