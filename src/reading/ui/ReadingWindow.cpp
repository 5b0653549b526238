/*
 * Lets an operator choose a test, series or sheet layout and an image folder, preview the scans
 * and give the reading commands. The constructor builds the controls, then fills the choice list,
 * sets the folder and restores the last choice. choose() opens the session that holds the template
 * and its settings; preview, margins and the settings window draw on it, and refilling the list or
 * changing DUPLEX drops it. While m_running is set, the folder, preview, rotation and settings
 * handlers return at once. WindowPrompt calls back into the window to show a sheet's stages, its
 * questions and the picture behind them.
 */
#include "reading/ui/ReadingWindow.h"

#include "platform/TemplateMessages.h"

#include "core/Database.h"
#include "core/InstallSettings.h"
#include "core/Language.h"
#include "core/LastSelections.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/InputBox.h"
#include "core/ui/LangCaption.h"
#include "core/ui/ReferenceTextWindow.h"
#include "layout/BuiltInLayouts.h"
#include "layout/LayoutRepository.h"
#include "layout/SiteLayouts.h"
#include "platform/db/SqlDialect.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageRotation.h"
#include "platform/image/RasterConversion.h"
#include "reading/SheetMargins.h"
#include "reading/SheetPictures.h"
#include "reading/ui/ImageFolderToolsWindow.h"
#include "reading/ui/SheetView.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace vendrel {

namespace {

// For texts looked up at the moment they are set, such as messages and the grid's headers. They
// are not noted in m_captions, so changeLanguage() does not reach them. The English text must be
// Latin-1, as it is converted byte by byte.
QString caption(int number, const char* english)
{
    return languageText(number, QString::fromLatin1(english));
}

// A template that cannot be built is told by its message alone, in the
// window's language.
QString templateFailureText(const Error& error)
{
    const char* english = TemplateMessage::englishText(error.number);
    // A number without an English template text is some other error, for instance from the
    // database; its own description is shown unchanged.
    if (!english) return error.description;
    return caption(error.number, english);
}

// The box has no parent yet: the caller must put it in a layout, which gives it one. The width
// limit keeps the three counters of the file panel narrow beside the stretching progress bars.
QLineEdit* countBox(const char* name)
{
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setMaximumWidth(64);
    box->setAlignment(Qt::AlignRight);
    box->setText(QStringLiteral("0"));
    return box;
}

// The installation's character engines (1 hand-printed, 2 printed, 3 both):
// the reading template reads character blocks only with engines it has.
int installedRecognitionLevel()
{
    // Read afresh at each call and not cached. A missing entry counts as 0, which is neither
    // engine, so openSettings() then adds neither of the two engine settings to its list.
    return InstallSettings::value(runState().appPath, QStringLiteral("Recognition/Level"), 0).toInt();
}

// Makes a folder ready to have a file name appended: "/data/scans" becomes "/data/scans/", while
// "/" stays as it is. Only the forward slash is recognised, so the folder must come through
// imageFolder(), which has converted native separators.
QString withSlashEnd(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Gives one entry per Info1 answer row of a test, the highest test number first. The LEFT JOIN
// keeps a test that has no T605TEST row; its name column is then null. The series field stays
// empty, and by that choose() tells a test from a series. The text, such as "12-Maths", is also
// what is remembered between openings, so its form must stay the same for the last choice to be
// found again.
Result<std::vector<ReadingChoice>> testChoices(const Connection& dataDb)
{
    auto q = database().query(
        QStringLiteral("SELECT A.SHEETID, A.EXID, T.EXNAME FROM T603ANSWER A LEFT JOIN T605TEST T "
                       "ON T.EXID=A.EXID WHERE A.EXID<>0 AND A.BLOCKID='Info1' ORDER BY A.EXID DESC"),
        dataDb);
    if (!q) return Error(-1, QStringLiteral("The test list could not be read: ") + q.error().description);
    std::vector<ReadingChoice> rows;
    for (; !q->eof(); q->moveNext()) {
        ReadingChoice c;
        c.sheetId = q->value(0).toLongLong();
        c.testId = q->value(1).toLongLong();
        c.text = QString::number(c.testId) + QLatin1Char('-') + q->value(2).toString();
        rows.push_back(c);
    }
    return rows;
}

// Gives one entry per pair of series and sheet: series A used on sheets 101 and 102 appears as
// "A-101" and "A-102". The INNER JOIN leaves out answer rows whose test is gone, since the series
// code is stored with the test. No test number is set, because a series entry stands for several
// tests at once.
Result<std::vector<ReadingChoice>> seriesChoices(const Connection& dataDb)
{
    auto q = database().query(
        QStringLiteral("SELECT DISTINCT A.SHEETID, T.EXTYPE FROM T603ANSWER A INNER JOIN T605TEST T "
                       "ON A.EXID=T.EXID WHERE A.EXID<>0 AND A.BLOCKID='Info1' AND "
                       "T.EXTYPE IS NOT NULL AND T.EXTYPE<>''"),
        dataDb);
    if (!q) return Error(-1, QStringLiteral("The series list could not be read: ") + q.error().description);
    std::vector<ReadingChoice> rows;
    for (; !q->eof(); q->moveNext()) {
        ReadingChoice c;
        c.sheetId = q->value(0).toLongLong();
        c.series = q->value(1).toString();
        c.text = c.series + QLatin1Char('-') + QString::number(c.sheetId);
        rows.push_back(c);
    }
    // The code's number first (ten before nine; read as stored numbers are
    // read, so " 11", "-1" and "2.5" count as 11, -1 and 2.5), then the
    // text, then the sheet.
    std::sort(rows.begin(), rows.end(), [&](const ReadingChoice& a, const ReadingChoice& b) {
        const double na = SqlDialect::leadingNumberSkippingBlanks(a.series);
        const double nb = SqlDialect::leadingNumberSkippingBlanks(b.series);
        if (na != nb) return na > nb;
        // Compared as text, descending, so with equal series codes "5-9" stands before "5-10": the
        // character 9 is greater than 1.
        if (a.text != b.text) return a.text > b.text;
        return a.sheetId > b.sheetId;
    });
    return rows;
}

// Gathers the layouts that have an Info block and are available at the site, adds the built-in
// ones when those are chosen, and sorts the result by its text. A failure to read either source
// fails the whole list.
Result<std::vector<ReadingChoice>> sheetChoices(const Connection& dataDb, const QString& siteCode)
{
    // Keyed by sheet number, so a sheet found both in the layout tables and among the built-in
    // layouts is listed once, with the built-in name, as that is written last.
    std::map<qint64, QString> names;
    auto layouts = LayoutRepository(dataDb).layoutsWithBlockNamed({QStringLiteral("Info")});
    if (!layouts)
        return Error(-1, QStringLiteral("The sheet list could not be read: ") + layouts.error().description);
    const auto listed = [&](qint64 sheetId) { return layoutAvailableAtSite(sheetId, siteCode); };
    for (const LayoutTitle& layout : *layouts)
        if (listed(layout.sheetId)) names[layout.sheetId] = layout.sheetName;
    // With the built-in layouts chosen their sheets are read from the
    // program itself, also where the layout tables lack them; the same
    // numbers are listed (so not the data form 999001).
    if (auto builtIn = builtInLayoutsChosen(dataDb); builtIn && *builtIn) {
        // Reached only when the choice of built-in layouts was read and is true; if reading that
        // choice fails, the list holds the table layouts alone.
        auto rs = BuiltInLayouts::sheetRows(0);
        if (!rs) return rs.error();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const qint64 id = rs->value(QStringLiteral("SHEETID")).toLongLong();
            if (listed(id)) names[id] = rs->text(QStringLiteral("SHEETNM"));
        }
    }
    // Entries are filled by position below, so a change in the order of ReadingChoice's members
    // must be followed here.
    std::vector<ReadingChoice> rows;
    for (const auto& [id, name] : names)
        rows.push_back({QString::number(id) + QLatin1Char('-') + name, 0, id, {}});
    // Orders by the whole text, not by the number the map had sorted on: "10-Form" comes before
    // "9-Form". The operator sees text order, and restoreLastChoice() searches the same text.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
    return rows;
}

// Picks the files whose names begin with one of the prefixes separated by a bar, ignoring case and
// keeping the order of the files. With "A|b", the files a1.tif, B2.tif and c3.tif give the first
// two. An empty prefix part selects every file.
QStringList selectByPrefix(const QStringList& files, const QString& prefixPart)
{
    if (prefixPart.isEmpty()) return files;
    // Empty pieces are kept by the split, so "A|" yields "A" and an empty prefix, and the empty
    // one matches every name.
    const QStringList prefixes = prefixPart.split(QLatin1Char('|'));
    QStringList out;
    for (const QString& name : files)
        for (const QString& prefix : prefixes)
            if (prefix.isEmpty() || name.startsWith(prefix, Qt::CaseInsensitive)) {
                out << name;
                // Stops at the first match, so that with "A|AB" the file AB1.tif is listed once
                // and not twice.
                break;
            }
    return out;
}

namespace {

// The direct sub-folders of `folder` are read first, then each of them is
// walked in turn. A folder met again (through a link back up the tree) is
// not walked a second time: the walk would never end.
void walkFolder(const QString& folder, QSet<QString>& seen, QStringList& out)
{
    // Collected apart from the result so that a whole level is added before any deeper one: with
    // folders a and b, and a1 inside a, the result is a, b, a/a1.
    QStringList children;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : entries) {
        // The hidden filter lets in folders marked hidden by an attribute; those hidden by a
        // leading dot are left out here.
        if (info.fileName().startsWith(QLatin1Char('.'))) continue;
        // The canonical path resolves links, so the same folder reached by two routes compares
        // equal. It is empty when the entry no longer exists or is a link to nothing, and such an
        // entry is skipped.
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical)) continue;
        seen.insert(canonical);
        // Built from the path as the walk came to it, not from the canonical one, so a linked
        // folder is reported under the folder the operator chose.
        children << folder + QLatin1Char('/') + info.fileName();
    }
    out << children;
    for (const QString& child : children)
        walkFolder(child, seen, out);
}

} // namespace

// Gives the folders below the given one, without that folder itself; a caller that wants its files
// too must add it. The list is empty when the folder does not exist.
QStringList subFoldersToRead(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // Starts with the chosen folder itself, so a link inside it that points back to it is not
    // taken for a sub-folder.
    QSet<QString> seen{canonical};
    QStringList out;
    QString root = QDir::fromNativeSeparators(folder);
    // walkFolder() puts its own slash between folder and child, so "/data/scans/" would give
    // "/data/scans//a". The length test leaves a lone "/" standing.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (!canonical.isEmpty()) walkFolder(root, seen, out);
    return out;
}

// The order of the steps matters. The reader type is set before the body, since buildControls()
// creates different controls for answer sheets and forms. The controls must exist before fonts,
// captions and lists are applied to them, and the choice list must be filled before the last
// choice can be looked up in it.
ReadingWindow::ReadingWindow(ReaderType readerType, QWidget* parent)
    : QWidget(parent), m_readerType(readerType)
{
    setObjectName(QStringLiteral("OMRFORM"));
    setWindowTitle(QStringLiteral("READ SHEET"));
    askText = inputBox(this);
    buildControls();
    applyStandardFont(this);
    offerDefaultReadMode();
    changeLanguage();
    fillChoices();
    // The remembered folder, else the current one.
    const QString remembered =
        runState().configIniFile.isEmpty()
            ? QString()
            : readIniValue(QStringLiteral("PATH"), QStringLiteral("SHEETSPATH"), runState().configIniFile);
    const bool usable = !remembered.isEmpty() && QFileInfo(remembered).isDir();
    // setImageFolder() also writes the folder to the configuration file, so when the remembered
    // folder is gone the current one takes its place there.
    setImageFolder(usable ? remembered : QDir::currentPath());
    restoreLastChoice();
}

// Drops run and session explicitly, so the order of destruction does not depend on the order in
// which the header declares the two members.
ReadingWindow::~ReadingWindow()
{
    dropSession();
}

// Leaves the window with no template. Preview, margins, folder tools and settings each test
// m_session and have a path for this state, while run() must not be called until choose() has
// opened a new session.
void ReadingWindow::dropSession()
{
    m_run.reset(); // it reads with the session
    m_session.reset();
}

// Creates the run on first use and then returns the same one. m_session must be set, as it is
// dereferenced unchecked. closeEvent() drops the run but keeps the session, so a window opened
// again gets a new run here without a new choice.
ReadingRun& ReadingWindow::run()
{
    if (!m_run) m_run = std::make_unique<ReadingRun>(*m_session);
    return *m_run;
}

// The parameter named caption hides the free function caption() inside this body; the text given
// here is only the English start text, which changeLanguage() may replace by its number.
QCheckBox* ReadingWindow::checkBox(const char* name, int number, const char* caption)
{
    auto* box = captioned(new QCheckBox(QString::fromLatin1(caption)), number);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Can be called again at a later change of language, since it sets captions from the noted numbers
// and not from the texts now shown. Controls outside m_captions keep their text, among them the
// grid's column headers and the tool tips.
void ReadingWindow::changeLanguage()
{
    for (const auto& [control, number] : m_captions)
        setLanguageCaption(number, control, {});
}

void ReadingWindow::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    // The sheet area reaches the window's left, right and bottom edges; the
    // button panel keeps 120 twips (8 pixels) from the right edge.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 6, 8, 0);
    top->addWidget(buildFilePanel(), 1);
    top->addWidget(buildButtonPanel());
    outer->addLayout(top);
    // Built after the button panel, because it hands m_fieldPicture and m_formLabel, which
    // buildButtonPanel() creates, to the prompt. Built earlier, the prompt would receive pointers
    // not yet set.
    outer->addWidget(buildSheetArea(), 1);

    // Both timers are only prepared here, with one tick a second; neither is started while the
    // window is being built.
    m_elapsedTimer = new QTimer(this);
    m_elapsedTimer->setObjectName(QStringLiteral("Timer1"));
    m_elapsedTimer->setInterval(1000);
    connect(m_elapsedTimer, &QTimer::timeout, this, &ReadingWindow::updateStatus);
    m_watchTimer = new QTimer(this);
    m_watchTimer->setObjectName(QStringLiteral("Timer2"));
    m_watchTimer->setInterval(1000);
    connect(m_watchTimer, &QTimer::timeout, this, &ReadingWindow::watchTick);
    m_folderWatcher = new QFileSystemWatcher(this);
    // A change in the folder looks again soon, so a scanner's file is read
    // without waiting for the next second; the timer alone also works
    // where the file system sends no notice (network folders).
    connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Changes made during a batch are ignored. Each notice queues its own call, so several
        // files arriving together can bring several ticks close after one another, besides those
        // of the timer.
        if (m_watching && !m_running) QTimer::singleShot(250, this, &ReadingWindow::watchTick);
    });
}

// Lays out the left panel on a grid of two columns: the choice in row 0, the folder in row 1, the
// lists and their figures in rows 2 to 4, the progress in row 5, the status in row 6 and the
// issues in rows 7 and 8. A new row must fit into this numbering.
QWidget* ReadingWindow::buildFilePanel()
{
    m_filePanel = new QFrame;
    m_filePanel->setObjectName(QStringLiteral("FrameFile"));
    auto* grid = new QGridLayout(m_filePanel);
    grid->setContentsMargins(0, 0, 0, 0);
    const bool answerSheets = m_readerType == ReaderType::AnswerSheets;

    // The choice of test, series or sheet.
    auto* choiceRow = new QHBoxLayout;
    m_choiceList = new QComboBox;
    m_choiceList->setObjectName(answerSheets ? QStringLiteral("DataComboTest")
                                             : QStringLiteral("DataComboSheet"));
    m_choiceList->setMinimumWidth(280);
    m_choiceList->setMaxVisibleItems(20);
    // Only answer sheets get the test and series options and SKIP TEST. For forms these members
    // are never created, which is why fillChoices(), restoreLastChoice() and onDuplexToggled()
    // test them before use.
    if (answerSheets) {
        m_testPanel = new QFrame;
        m_testPanel->setObjectName(QStringLiteral("FrameTEST"));
        auto* row = new QHBoxLayout(m_testPanel);
        row->setContentsMargins(0, 0, 0, 0);
        auto* select = captioned(new QLabel(QStringLiteral("SELECT")), 341);
        select->setObjectName(QStringLiteral("Label3"));
        row->addWidget(select);
        m_testOption = captioned(new QRadioButton(QStringLiteral("TEST")), 523);
        m_testOption->setObjectName(QStringLiteral("OptionTest_0"));
        m_seriesOption = captioned(new QRadioButton(QStringLiteral("SERIES")), 524);
        m_seriesOption->setObjectName(QStringLiteral("OptionTest_1"));
        m_testOption->setChecked(true);
        row->addWidget(m_testOption);
        row->addWidget(m_seriesOption);
        row->addWidget(m_choiceList, 1);
        m_skipTest = checkBox("CheckSKIPTEST", 525, "SKIP TEST");
        m_skipTest->setChecked(true);
        row->addWidget(m_skipTest);
        choiceRow->addWidget(m_testPanel, 1);
        // clicked comes only from the operator, unlike toggled, so ticking TEST while building the
        // panel does not fill the lists before the rest of the window exists.
        connect(m_testOption, &QRadioButton::clicked, this, [this] { chooseTestOrSeries(false); });
        connect(m_seriesOption, &QRadioButton::clicked, this, [this] { chooseTestOrSeries(true); });
    } else {
        m_sheetPanel = new QFrame;
        m_sheetPanel->setObjectName(QStringLiteral("FrameSHEET"));
        auto* row = new QHBoxLayout(m_sheetPanel);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = captioned(new QLabel(QStringLiteral("SELECT SHEET")), 572);
        label->setObjectName(QStringLiteral("LabelTest"));
        row->addWidget(label);
        row->addWidget(m_choiceList, 1);
        choiceRow->addWidget(m_sheetPanel, 1);
    }
    m_duplex = checkBox("CheckDuplex", 526, "DUPLEX");
    choiceRow->addWidget(m_duplex);
    grid->addLayout(choiceRow, 0, 0, 1, 2);

    // The image folder.
    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = captioned(new QLabel(QStringLiteral("LOCATE SHEETS (*.bmp)")), 573);
    folderLabel->setObjectName(QStringLiteral("LabelFile_6"));
    folderRow->addWidget(folderLabel);
    // The folder's path, kept for the commands; the folder list shows it.
    m_folder = new QLineEdit;
    m_folder->setObjectName(QStringLiteral("TextAddress"));
    m_folder->setReadOnly(true);
    m_folder->hide();
    folderRow->addWidget(m_folder);
    folderRow->addStretch(1);
    auto* rotateLeft = new QToolButton;
    rotateLeft->setObjectName(QStringLiteral("ImageRotL"));
    rotateLeft->setText(QStringLiteral("\u21BA"));
    rotateLeft->setToolTip(QStringLiteral("Rotate 90\u00B0 Counter Clockwise"));
    auto* rotateRight = new QToolButton;
    rotateRight->setObjectName(QStringLiteral("ImageRotR"));
    rotateRight->setText(QStringLiteral("\u21BB"));
    rotateRight->setToolTip(QStringLiteral("Rotate 90\u00B0 Clockwise"));
    folderRow->addWidget(rotateLeft);
    folderRow->addWidget(rotateRight);
    // The doubled ampersand shows as one; a single one would be taken as the mark of a shortcut
    // key.
    m_folderTools = captioned(new QPushButton(QStringLiteral("RESET IMAGE && DATA")), 533);
    m_folderTools->setObjectName(QStringLiteral("CommandRENAME"));
    folderRow->addWidget(m_folderTools);
    grid->addLayout(folderRow, 1, 0, 1, 2);

    // The files, with their count and the previewed file's resolution.
    m_files = new QListWidget;
    m_files->setObjectName(QStringLiteral("File1"));
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setMinimumHeight(110);
    m_files->setMaximumHeight(150);
    // Mouse events of an item view arrive at its viewport and not at the list widget, so the
    // filter must sit there for eventFilter() to see the right button.
    m_files->viewport()->installEventFilter(this);
    connect(m_files, &QListWidget::itemDoubleClicked, this,
            [this] { showOtherView(SheetViewKind::BlackAndWhite); });
    // The folder list: the folders from the root down to the image folder,
    // then the image folder's own sub-folders; opening one (double-click or
    // Enter) makes it the image folder.
    m_folderList = new QListWidget;
    m_folderList->setObjectName(QStringLiteral("Dir1"));
    m_folderList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_folderList->setMinimumHeight(110);
    m_folderList->setMaximumHeight(150);
    connect(m_folderList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (m_running || !item) return;
        // The full path is kept with the item, because the text shown is indented and holds only
        // the last folder name.
        const QString folder = item->data(Qt::UserRole).toString();
        // Put off until the handler has returned: setImageFolder() clears this very list and would
        // delete the item while its own signal is still being handled. The path is copied into the
        // call, so it does not depend on the item any more.
        if (!folder.isEmpty()) QTimer::singleShot(0, this, [this, folder] { setImageFolder(folder); });
    });
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_folderList, 1);
    lists->addWidget(m_files, 1);
    grid->addLayout(lists, 2, 0, 3, 1);
    m_fileCount = new QLabel;
    m_fileCount->setObjectName(QStringLiteral("LabelFileCount"));
    m_imageInfo = new QLabel;
    m_imageInfo->setObjectName(QStringLiteral("LabelImgInfo"));
    auto* infoColumn = new QVBoxLayout;
    infoColumn->addWidget(m_fileCount);
    infoColumn->addWidget(m_imageInfo);
    auto* advice =
        captioned(new QLabel(QStringLiteral("IMPORTANT : SHEETS SHOULD BE PLACED ON HARD DISK")), 556);
    advice->setObjectName(QStringLiteral("LabelINST"));
    advice->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    advice->setWordWrap(true);
    infoColumn->addWidget(advice);
    infoColumn->addStretch();
    grid->addLayout(infoColumn, 2, 1, 3, 1);

    // Progress and counts.
    // PARSING follows a sheet's index marks and skew, READING its blocks;
    // the batch's own progress is in the counts and the status line.
    auto* counts = new QHBoxLayout;
    auto* parsingLabel = captioned(new QLabel(QStringLiteral("PARSING")), 527);
    parsingLabel->setObjectName(QStringLiteral("LabelFile_3"));
    counts->addWidget(parsingLabel);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBarRead"));
    counts->addWidget(m_progress, 1);
    auto* readingLabel = captioned(new QLabel(QStringLiteral("READING")), 528);
    readingLabel->setObjectName(QStringLiteral("LabelFile_4"));
    counts->addWidget(readingLabel);
    m_checkBar = new QProgressBar;
    m_checkBar->setObjectName(QStringLiteral("ProgressBarCheck"));
    counts->addWidget(m_checkBar, 1);
    // A range of 0 to 1 at value 0 draws an empty bar, whereas 0 to 0 would make it an endless
    // busy bar. The empty format removes the percent text.
    for (QProgressBar* bar : {m_progress, m_checkBar}) {
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setFormat(QString());
    }
    m_timer = new QLabel;
    m_timer->setObjectName(QStringLiteral("LabelTimer"));
    m_timer->setMinimumWidth(64);
    counts->addWidget(m_timer);
    m_remain = countBox("TextFileTotal");
    m_doneBox = countBox("TextFileRead");
    m_issueBox = countBox("TextFileProb");
    const std::pair<QLineEdit*, std::pair<int, const char*>> boxes[] = {
        {m_remain, {529, "REMAIN"}}, {m_doneBox, {530, "DONE"}}, {m_issueBox, {531, "ISSUES"}}};
    // Gives the labels LabelFile_0 to LabelFile_2. The names LabelFile_3 to LabelFile_6 belong to
    // other labels of this panel, so a fourth counter would need a name of its own.
    int labelIndex = 0;
    for (const auto& [box, text] : boxes) {
        auto* label = captioned(new QLabel(QString::fromLatin1(text.second)), text.first);
        label->setObjectName(QStringLiteral("LabelFile_%1").arg(labelIndex++));
        counts->addWidget(label);
        counts->addWidget(box);
    }
    grid->addLayout(counts, 5, 0, 1, 2);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("LabelStatus"));
    grid->addWidget(m_status, 6, 0, 1, 2);

    auto* issuesLabel = captioned(new QLabel(QStringLiteral("RECORDED ISSUES")), 532);
    issuesLabel->setObjectName(QStringLiteral("LabelFile_5"));
    grid->addWidget(issuesLabel, 7, 0, 1, 2);
    m_issueList = new QPlainTextEdit;
    m_issueList->setObjectName(QStringLiteral("TextIssue"));
    m_issueList->setReadOnly(true);
    m_issueList->setMaximumHeight(80);
    grid->addWidget(m_issueList, 8, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    // activated comes only when the operator picks a row, even the one already current. Code that
    // sets the row, as restoreLastChoice() and openSettings() do, must therefore call choose()
    // itself.
    connect(m_choiceList, &QComboBox::activated, this, &ReadingWindow::choose);
    // clicked again, so that chooseTestOrSeries() can untick DUPLEX without the list selection
    // being cleared by onDuplexToggled().
    connect(m_duplex, &QCheckBox::clicked, this, &ReadingWindow::onDuplexToggled);
    connect(m_files, &QListWidget::itemSelectionChanged, this, &ReadingWindow::onFileSelection);
    // Degrees count counter-clockwise: 90 turns left and -90 turns right.
    connect(rotateLeft, &QToolButton::clicked, this, [this] { rotateSelected(90); });
    connect(rotateRight, &QToolButton::clicked, this, [this] { rotateSelected(-90); });
    connect(m_folderTools, &QPushButton::clicked, this, &ReadingWindow::openFolderTools);
    return m_filePanel;
}

// Builds the fixed-width column of commands, read modes and options at the right. Several controls
// start hidden and appear only when a state calls for them: STOP, CONTINUOUS, PREVIEW ORIGINAL and
// the warning about the setting range.
QWidget* ReadingWindow::buildButtonPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("FrameBTN"));
    // At 15 twips a pixel, 4330 twips are 288.7 pixels, rounded up to 289.
    panel->setFixedWidth(289); // 4330 twips
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    auto* iconRow = new QHBoxLayout;
    m_settings = new QToolButton;
    m_settings->setObjectName(QStringLiteral("ImageSettings"));
    m_settings->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_settings->setToolTip(QStringLiteral("Settings"));
    iconRow->addWidget(m_settings);
    auto* sortCodes = new QToolButton;
    sortCodes->setObjectName(QStringLiteral("imgSortCodes"));
    sortCodes->setText(QStringLiteral("A_"));
    sortCodes->setToolTip(QStringLiteral("Sort Codes"));
    iconRow->addWidget(sortCodes);
    auto* help = new QToolButton;
    help->setObjectName(QStringLiteral("imgHelp"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    iconRow->addWidget(help);
    iconRow->addStretch();
    connect(sortCodes, &QToolButton::clicked, this, [this] {
        ReferenceTextWindow codes(this); // the prefixes an issue gives a file name
        codes.exec();
    });
    connect(help, &QToolButton::clicked, this,
            [] { openAddress(makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=23&GRP=DUZ"))); });
    m_close = new QPushButton(style()->standardIcon(QStyle::SP_TitleBarCloseButton), {});
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    iconRow->addWidget(m_close);
    column->addLayout(iconRow);

    m_read = captioned(new QPushButton(QStringLiteral("READ SHEET")), 5);
    m_read->setObjectName(QStringLiteral("CommandFORM"));
    m_sort = captioned(new QPushButton(QStringLiteral("SORT")), 552);
    m_sort->setObjectName(QStringLiteral("CommandSORT"));
    m_key = captioned(new QPushButton(QStringLiteral("GET KEY")), 553);
    m_key->setObjectName(QStringLiteral("CommandKEY"));
    m_stop = captioned(new QPushButton(QStringLiteral("&STOP")), 459);
    m_stop->setObjectName(QStringLiteral("CommandCLOSE"));
    m_stop->setMinimumHeight(48);
    m_stop->setStyleSheet(QStringLiteral("font-weight: bold"));
    m_stop->hide();
    for (QPushButton* b : {m_read, m_sort, m_key})
        b->setMinimumHeight(30);
    m_key->setVisible(m_readerType == ReaderType::AnswerSheets);
    column->addWidget(m_stop);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(m_read, 2);
    commandRow->addWidget(m_sort, 1);
    commandRow->addWidget(m_key, 1);
    column->addLayout(commandRow);

    auto* modeRow = new QHBoxLayout;
    m_modes = new QButtonGroup(this);
    // The position in this array becomes the button's id, and chosenMode() turns that id straight
    // into a ReadMode. The order must therefore follow the values of the enumeration.
    const std::pair<int, const char*> modeCaptions[] = {{534, "AUTO"}, {535, "ALERT"}, {536, "MANUAL"}};
    for (int i = 0; i < 3; ++i) {
        auto* option =
            captioned(new QRadioButton(QString::fromLatin1(modeCaptions[i].second)), modeCaptions[i].first);
        option->setObjectName(QStringLiteral("OptionSTOP_%1").arg(i));
        m_modes->addButton(option, i);
        modeRow->addWidget(option);
    }
    // A start value that offerDefaultReadMode() replaces by the stored one; it stays in force when
    // the stored mode cannot be read.
    m_modes->button(int(ReadMode::Alert))->setChecked(true);
    column->addLayout(modeRow);

    m_validOnly = checkBox("CheckVALID", 554, "REGISTERED ID ONLY");
    m_validOnly->setVisible(m_readerType == ReaderType::AnswerSheets);
    m_customIndex = checkBox("CheckCustom", 558, "CUSTOM INDEX");
    m_customIndex->setVisible(runState().install.readStore);
    m_preview = checkBox("CheckPreview", 559, "PREVIEW ORIGINAL");
    m_preview->hide();
    m_continuous = checkBox("chkContinues", 563, "CONTINUOUS");
    m_continuous->hide();
    for (QCheckBox* box : {m_validOnly, m_customIndex, m_preview, m_continuous})
        column->addWidget(box);
    m_settingRange = captioned(new QLabel(QStringLiteral("CAUTION: INAPPROPRIATE SETTING RANGE")), 555);
    m_settingRange->setObjectName(QStringLiteral("lblInvSet"));
    m_settingRange->setStyleSheet(QStringLiteral("color: #c00000"));
    m_settingRange->setWordWrap(true);
    m_settingRange->hide();
    column->addWidget(m_settingRange);
    m_formLabel = new QLabel;
    m_formLabel->setObjectName(QStringLiteral("LabelFORM"));
    m_formLabel->setStyleSheet(QStringLiteral("color: #c00000"));
    m_formLabel->setWordWrap(true);
    column->addWidget(m_formLabel);
    // Over the panel, not in its layout: a field picture wider than the
    // panel must not move the window's controls while it is shown.
    m_fieldPicture = new QLabel(panel);
    m_fieldPicture->setObjectName(QStringLiteral("PcOCR"));
    m_fieldPicture->hide();
    column->addStretch();

    connect(m_read, &QPushButton::clicked, this, &ReadingWindow::readSheets);
    connect(m_sort, &QPushButton::clicked, this, &ReadingWindow::sortSheets);
    connect(m_key, &QPushButton::clicked, this, &ReadingWindow::readKey);
    connect(m_stop, &QPushButton::clicked, this, &ReadingWindow::stopReading);
    // Goes through closeEvent(), which can refuse while a batch is running, so this button needs
    // no check of its own.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_preview, &QCheckBox::toggled, this, &ReadingWindow::showOriginal);
    // toggled also comes when code ticks the box, so choose() has to block the box's signals while
    // it sets it for a new layout.
    connect(m_continuous, &QCheckBox::toggled, this, &ReadingWindow::onContinuousToggled);
    connect(m_settings, &QToolButton::clicked, this, &ReadingWindow::openSettings);
    return panel;
}

// Builds the sheet view with the prompt and the verification grid lying over it, then creates the
// WindowPrompt that works these controls and connects its callbacks to the window. The prompt
// panel, the field picture and the grid stay hidden until they are needed.
QWidget* ReadingWindow::buildSheetArea()
{
    // The prompt lies over the sheet, centred at its top, so the operator
    // sees the sheet and the question together.
    auto* area = new QWidget;
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    m_sheetView = new SheetView;
    // The view and the prompt panel share this one cell. The view is added first, so the prompt,
    // added later, is drawn above it.
    stack->addWidget(m_sheetView, 0, 0);
    connect(m_sheetView, &SheetView::marginLineReleased, this, &ReadingWindow::storeDraggedMargin);

    m_promptPanel = new QFrame;
    m_promptPanel->setObjectName(QStringLiteral("FrameERRDLG"));
    m_promptPanel->setFrameShape(QFrame::Box);
    m_promptPanel->setLineWidth(2);
    m_promptPanel->setAutoFillBackground(true);
    // 5655 x 1815 twips at 15 twips a pixel; the earlier sheet's picture of
    // the duplicate prompt adds its height while it is shown.
    m_promptPanel->setFixedSize(PromptPanelWidth, PromptPanelHeight);
    auto* promptLayout = new QVBoxLayout(m_promptPanel);
    promptLayout->setContentsMargins(6, 4, 6, 4);
    promptLayout->setSpacing(2);
    auto* promptText = new QLabel;
    promptText->setObjectName(QStringLiteral("LabelERRPROMPT"));
    promptText->setWordWrap(true);
    // Red, so the question stands out from the sheet under it.
    promptText->setStyleSheet(QStringLiteral("font-weight: bold; color: red"));
    promptLayout->addWidget(promptText);
    auto* identifierBoxes = new QGridLayout;
    auto* candidateLabel = captioned(new QLabel(QStringLiteral("Candidate ID")), 178);
    candidateLabel->setObjectName(QStringLiteral("LabelERRINFO1"));
    auto* candidateBox = new QLineEdit;
    candidateBox->setObjectName(QStringLiteral("TextERRINFO"));
    candidateBox->setMaxLength(maxLength(IdentifierBox::Candidate));
    auto* testLabel = captioned(new QLabel(QStringLiteral("Test ID")), 578);
    testLabel->setObjectName(QStringLiteral("LabelERRINFO"));
    auto* testBox = new QLineEdit;
    testBox->setObjectName(QStringLiteral("TextERRINFO1"));
    testBox->setMaxLength(maxLength(IdentifierBox::Test));
    identifierBoxes->addWidget(candidateLabel, 0, 0);
    identifierBoxes->addWidget(candidateBox, 0, 1);
    identifierBoxes->addWidget(testLabel, 1, 0);
    identifierBoxes->addWidget(testBox, 1, 1);
    promptLayout->addLayout(identifierBoxes);
    auto* earlierPicture = new QLabel;
    earlierPicture->setObjectName(QStringLiteral("ImageEarlier"));
    earlierPicture->setAlignment(Qt::AlignCenter);
    // The 16 pixels are the panel's own edges: a frame of 2 and a margin of 6 on each side. A
    // wider picture would not fit between them.
    earlierPicture->setMaximumWidth(PromptPanelWidth - 16);
    earlierPicture->hide();
    promptLayout->addWidget(earlierPicture);
    auto* promptButtons = new QHBoxLayout;
    auto* proceed = captioned(new QPushButton(QStringLiteral("CONTINUE")), 571);
    proceed->setObjectName(QStringLiteral("CommandERRCON"));
    proceed->setDefault(true);
    auto* accept = captioned(new QPushButton(QStringLiteral("&ACCEPT")), 561);
    accept->setObjectName(QStringLiteral("CommandERRCONS"));
    auto* skip = captioned(new QPushButton(QStringLiteral("&SKIP")), 562);
    skip->setObjectName(QStringLiteral("CommandERRSKIP"));
    auto* markIndex = captioned(new QPushButton(QStringLiteral("&MARK INDEX && RE-READ")), 569);
    markIndex->setObjectName(QStringLiteral("CommandMRKIDX"));
    markIndex->setToolTip(
        QStringLiteral("Drag the four boxes onto the index marks of the sheet, then press here"));
    promptButtons->addWidget(proceed);
    promptButtons->addWidget(accept);
    promptButtons->addWidget(markIndex);
    promptButtons->addWidget(skip);
    promptLayout->addLayout(promptButtons);

    // The read-again strip: the threshold and the index-row shifts.
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("FrameRDAGN"));
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    // Adds a label and its box at the end of the strip, so the order of the three calls is the
    // order from left to right. The box is returned because the prompt needs it.
    const auto stripBox = [&](const char* label, int number, const char* name, const char* labelName) {
        auto* text = captioned(new QLabel(QString::fromLatin1(label)), number);
        text->setObjectName(QString::fromLatin1(labelName));
        auto* box = new QLineEdit;
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(50);
        box->setMaximumWidth(60);
        stripRow->addWidget(text);
        stripRow->addWidget(box);
        return box;
    };
    QLineEdit* threshold = stripBox("THR", 565, "TextTHR", "Label1");
    QLineEdit* leftShift = stripBox("Y1", 566, "TextINDY1", "Label2");
    QLineEdit* rightShift = stripBox("Y2", 567, "TextINDY2", "Label4");
    auto* readAgain = captioned(new QPushButton(QStringLiteral("RE-READ")), 568);
    readAgain->setObjectName(QStringLiteral("CommandRDAGN"));
    stripRow->addWidget(readAgain);
    stripRow->addStretch();
    promptLayout->addWidget(strip);
    m_promptPanel->hide();
    stack->addWidget(m_promptPanel, 0, 0, Qt::AlignHCenter | Qt::AlignTop);

    // The verification grid, docked at the right of the sheet.
    auto* grid = new QFrame;
    grid->setObjectName(QStringLiteral("FraGrid"));
    grid->setFrameShape(QFrame::Box);
    grid->setAutoFillBackground(true);
    grid->setFixedWidth(185); // 2775 twips
    auto* gridLayout = new QVBoxLayout(grid);
    // 120 twips (8 pixels) from the frame's edges to its controls, and
    // between the table and the buttons.
    const int inside = 8 - grid->frameWidth();
    gridLayout->setContentsMargins(inside, inside, inside, inside);
    gridLayout->setSpacing(8);
    auto* gridTitle = new QLabel(QStringLiteral("Data Verification [Manual]"));
    gridTitle->setObjectName(QStringLiteral("lblDataGrid"));
    gridTitle->setStyleSheet(QStringLiteral("color: #0000c0"));
    gridTitle->setWordWrap(true);
    gridLayout->addWidget(gridTitle);
    auto* gridValues = new QTableWidget(0, 2);
    gridValues->setObjectName(QStringLiteral("grdData"));
    // The two headers are looked up once, here, and not noted in m_captions; a change of language
    // after this leaves them as they are.
    gridValues->setHorizontalHeaderLabels({caption(422, "Block"), caption(214, "Value")});
    // 1050 twips a column.
    gridValues->setColumnWidth(0, 70);
    gridValues->setColumnWidth(1, 70);
    gridValues->verticalHeader()->hide();
    // 255 twips a row, as many rows in view as the grid's height holds.
    gridValues->verticalHeader()->setMinimumSectionSize(12);
    gridValues->verticalHeader()->setDefaultSectionSize(17);
    // A cell opens for typing as soon as it becomes the current one, by mouse or by keyboard,
    // without a double-click.
    gridValues->setEditTriggers(QAbstractItemView::AllEditTriggers);
    gridLayout->addWidget(gridValues, 1);
    auto* gridButtons = new QHBoxLayout;
    auto* gridAccept = captioned(new QPushButton(QStringLiteral("Accept")), 561);
    gridAccept->setObjectName(QStringLiteral("cmdSaveGrid"));
    auto* gridSkip = captioned(new QPushButton(QStringLiteral("Skip")), 562);
    gridSkip->setObjectName(QStringLiteral("cmdCloseGrid"));
    gridButtons->addWidget(gridAccept);
    gridButtons->addWidget(gridSkip);
    gridLayout->addLayout(gridButtons);
    grid->hide();
    // Over the sheet, beside its vertical scroll bar, which stays in reach:
    // placed by placeGrid whenever the sheet area changes.
    m_grid = grid;
    // The parent is the view itself and not its viewport, so the grid stays in place while the
    // sheet is scrolled beneath it.
    grid->setParent(m_sheetView);
    // Installed after m_grid is set, because the filter answers a resize or show of the view by
    // calling placeGrid(), which uses that pointer.
    m_sheetView->installEventFilter(this);
    // Queued, because the range changes while the view is still arranging its scroll bars;
    // placeGrid() must read the viewport's geometry once that has settled.
    connect(m_sheetView->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ReadingWindow::placeGrid,
            Qt::QueuedConnection);

    // The first nine members are filled by position and must follow the order in which Panel
    // declares them. Two buttons or two labels exchanged here would still compile. The other
    // members are set by name below.
    WindowPrompt::Panel panel{m_promptPanel, promptText,     accept,    skip,   candidateBox,
                              testBox,       candidateLabel, testLabel, proceed};
    panel.sheet = m_sheetView;
    panel.earlierPicture = earlierPicture;
    panel.markIndex = markIndex;
    panel.readAgainStrip = strip;
    panel.threshold = threshold;
    panel.leftShift = leftShift;
    panel.rightShift = rightShift;
    panel.readAgain = readAgain;
    panel.grid = grid;
    panel.gridTitle = gridTitle;
    panel.gridValues = gridValues;
    panel.gridAccept = gridAccept;
    panel.gridSkip = gridSkip;
    panel.fieldPicture = m_fieldPicture;
    panel.fieldPictureBelow = m_formLabel;
    m_prompt = std::make_unique<WindowPrompt>(panel);
    // Runs when a question appears. It counts the question, takes away the busy pointer and
    // rebuilds the picture behind the prompt, so that the operator judges the sheet in its present
    // state and not the picture last drawn.
    m_prompt->setPromptShown([this] {
        ++m_asked;
        showBusyPointer(false);
        // The sheet in question, with what the reader painted so far, and
        // the margin lines the operator may drag while asked.
        // Until its rows are all read (and then unless the indicators or a
        // skew note ask for the painted one) the sheet is shown as it came.
        // It is shown as scanned, in grey, with what the reader painted laid over it.
        if (const SheetRaster* held = m_heldSheet ? &*m_heldSheet : m_sheetInWork) {
            // A copy, so that the rings painted for the operator do not get into the sheet the
            // reader is still working on.
            SheetRaster shown = *held;
            paintIndexPointRings(shown, m_ringedMarks);
            m_sheetView->showImage(promptPicture(shown));
            m_lastPicture.restart();
        }
        // Comes after the picture is set, since the margin lines and search windows are worked out
        // from the size of the picture in the view.
        showMargins();
        // The scan of this sheet as it came, for the operator who asked to see it.
        if (m_preview->isChecked()) showScanInWork();
    });
    // What the printed-text and hand-printed fields read, as they are read;
    // the value stays until the next file.
    m_prompt->setCharacterFieldShown([this](const QString& value) {
        m_formLabel->setText(value);
        m_characterValueShown = true;
        m_formLabel->repaint(); // seen while the sheet is read, without running other events
    });
    // The callbacks are given by position, in this order: start of a sheet, percent of parsing,
    // blocks read out of a total, index marks found, sheet held for showing, held sheet released,
    // and grey picture of the rows. Inserting one in the middle shifts those after it.
    m_prompt->setSheetStagesShown({
        [this] { startSheetStages(); },
        [this](int percent) {
            m_progress->setValue(percent);
            showSheetStage(m_progress);
        },
        [this](int done, int total) {
            // The range is set before the value, because a progress bar ignores a value outside
            // its present range.
            m_checkBar->setRange(0, total);
            m_checkBar->setValue(done);
            showSheetStage(m_checkBar);
        },
        [this](const IndexMarks& marks) { m_ringedMarks = marks; },
        [this](const SheetRaster& sheet) { m_heldSheet = sheet; },
        [this] { m_heldSheet.reset(); },
        [this](const GreyImage* grey) {
            // The grey picture is copied, so the pointer need not stay valid after the call. A
            // null pointer clears the copy, and promptPicture() then falls back on m_greyInWork.
            if (grey)
                m_greyOfRows = *grey;
            else
                m_greyOfRows.reset();
            // Keeps the held sheet as it is at this moment, or nothing if none is held.
            // withSettledBubbles() later takes from it the look of a bubble before the reader
            // painted over it.
            m_sheetAsItCame = m_heldSheet;
        },
    });
    m_prompt->setPlaceShown([this](const QStringList& blocks) { showPlaces(blocks); });
    // The values are kept by block name for withSettledBubbles(), which redraws the bubbles to
    // agree with what was accepted. Each call replaces the whole set.
    m_prompt->setValuesSettled(
        [this](const std::map<QString, QString>& values) { m_settledValues = values; });
    return area;
}

// --- The lists --------------------------------------------------------------

void ReadingWindow::fillChoices()
{
    const Connection& db = runState().dataConnection;
    // The option is null for forms, so it is tested before its state is read.
    const bool series = m_seriesOption && m_seriesOption->isChecked();
    auto rows = m_readerType == ReaderType::Forms ? sheetChoices(db, runState().install.siteCode)
                : series                          ? seriesChoices(db)
                                                  : testChoices(db);
    // List, entries and session are emptied before the result is looked at, so after a failed read
    // nothing remains that could be chosen from an older list.
    m_choiceList->clear();
    m_choices.clear();
    dropSession();
    if (!rows) {
        messageBox().warn(rows.error().description);
        return;
    }
    m_choices = std::move(*rows);
    // Added in the order of m_choices and without further sorting: choose() uses the row in the
    // box as the index into that vector.
    for (const ReadingChoice& c : m_choices)
        m_choiceList->addItem(c.text);
    // Nothing is chosen until the operator chooses (or the last choice is
    // restored). The placeholder goes first: clearing it while no row is
    // current makes the box show its first row.
    m_choiceList->setPlaceholderText(QString());
    m_choiceList->setCurrentIndex(-1);
}

void ReadingWindow::restoreLastChoice()
{
    RunState& rs = runState();
    const bool series = m_seriesOption && m_seriesOption->isChecked();
    // Sheets, series and tests each have their own remembered text, so changing between TEST and
    // SERIES brings back the last choice of either kind.
    const QString last = m_readerType == ReaderType::Forms ? rs.GSHNMS : series ? rs.GSRNMS : rs.GEXNMS;
    if (last.isEmpty()) return;
    // The whole text must agree, number and name together, so a test renamed since counts as not
    // found, just as a deleted one does.
    const int row = m_choiceList->findText(last, Qt::MatchExactly);
    if (row < 0) {
        // Deleted since: the remembered text stays in view with nothing
        // chosen, and READ asks for a choice.
        m_choiceList->setPlaceholderText(last);
        return;
    }
    m_choiceList->setCurrentIndex(row);
    // Setting the row does not emit activated, so the session has to be opened by this call.
    choose(row);
}

void ReadingWindow::choose(int row)
{
    // Done before anything can return early: whatever goes wrong below, the old session does not
    // stay behind a new or failed choice.
    dropSession();
    // Continuous reading that chooses a test itself (online tests) goes on.
    const QSignalBlocker quiet(m_continuous);
    m_continuous->hide();
    // The signal blocker lasts until choose() returns, so neither this untick nor the tick further
    // down reaches onContinuousToggled().
    m_continuous->setChecked(false);
    m_settingRange->hide();
    if (row < 0 || row >= int(m_choices.size())) return;
    m_choiceList->setPlaceholderText(QString()); // a choice made: no remembered text is shown again
    const ReadingChoice& c = m_choices[size_t(row)];
    // Remembered for the next time before the template is built: a choice
    // whose template cannot be built is still the operator's last choice,
    // and the next opening chooses it again and says why it cannot be read.
    RunState& rs = runState();
    // The sheet number is stored for each kind of choice, the name only under its own kind.
    // Choosing a series thus leaves the remembered test untouched.
    rs.GSHIDS = QString::number(c.sheetId);
    if (m_readerType == ReaderType::Forms) {
        rs.GSHNMS = c.text;
    } else if (!c.series.isEmpty()) {
        rs.GSRNMS = c.text;
    } else {
        rs.GEXIDS = QString::number(c.testId);
        rs.GEXNMS = c.text;
    }
    saveLastSelections();

    ReadingSessionRequest request;
    request.readerType = m_readerType;
    request.series = c.series;
    // A request names either a test or a sheet, with 0 for the other. Test 12 on sheet 101 is
    // asked for as test 12 and sheet 0; series A on sheet 101 as test 0 and sheet 101; a form by
    // its sheet alone.
    request.testId = c.series.isEmpty() ? c.testId : 0;
    request.sheetId = m_readerType == ReaderType::Forms || !c.series.isEmpty() ? c.sheetId : 0;
    request.duplex = m_duplex->isChecked();
    request.recognitionLevel = installedRecognitionLevel();
    auto session = openReadingSession(runState().dataConnection, request);
    if (!session) {
        messageBox().warn(templateFailureText(session.error()));
        // Nothing is chosen after a failed choice: the list says so too,
        // rather than show a choice that cannot be read.
        m_choiceList->setCurrentIndex(-1);
        return;
    }
    m_session = std::move(*session);
    // The run refers to the session it is given, so it is made after the session has reached its
    // final place in m_session.
    m_run = std::make_unique<ReadingRun>(*m_session);
    // Continuous reading is offered by the layout's settings.
    if (m_session->settings.continuousReading()) {
        m_continuous->show();
        m_continuous->setChecked(true);
        // The watch is replaced only when the prefix differs; between two layouts with the same
        // prefix it keeps its state.
        if (m_watch.prefix() != m_session->settings.continuousPrefix)
            m_watch = NewFileWatch(m_session->settings.continuousPrefix);
    }
    const int threshold = m_session->settings.responseThreshold;
    // Both limits count as suitable: 10 and 40 show no warning, 9 and 41 do.
    m_settingRange->setVisible(threshold < 10 || threshold > 40);
    // The new sheet's margins over the picture already shown.
    showMargins();

    onFileSelection(); // the preview with the chosen sheet's resolution
}

// Sets the options that go with tests or with series, then refills the list. For a series, GET KEY
// and SKIP TEST are disabled and DUPLEX is unticked and hidden.
void ReadingWindow::chooseTestOrSeries(bool series)
{
    m_key->setEnabled(!series);
    if (series) {
        m_skipTest->setChecked(false);
        m_skipTest->setEnabled(false);
        m_duplex->setChecked(false);
        m_duplex->hide();
    } else {
        // DUPLEX stays as SERIES left it: hidden until the window opens again.
        m_skipTest->setChecked(true);
        m_skipTest->setEnabled(true);
    }
    // fillChoices() reads the state of the option buttons and not the parameter; the click has
    // already changed them. It also drops the session, which belonged to the other kind of choice.
    fillChoices();
    restoreLastChoice();
}

void ReadingWindow::onDuplexToggled()
{
    // The template changes with the duplex choice: the operator chooses again.
    m_choiceList->setCurrentIndex(-1);
    dropSession();
    if (m_skipTest) {
        // Duplex reading goes only with SKIP TEST, so the box is ticked and locked. Unticking
        // DUPLEX unlocks it but leaves the tick for the operator to remove.
        if (m_duplex->isChecked()) {
            m_skipTest->setChecked(true);
            m_skipTest->setEnabled(false);
        } else {
            m_skipTest->setEnabled(true);
        }
    }
}

// --- The image folder -------------------------------------------------------

QString ReadingWindow::imageFolder() const
{
    // The field holds the path with native separators for display; the rest of the code joins
    // paths with "/", so it should take the folder from here and not from the field.
    return QDir::fromNativeSeparators(m_folder->text());
}

// Makes a folder the image folder: shows it, remembers it, moves the watch to it and lists its
// files. It is also called with the unchanged folder to list the files again; the batch figures
// and the watch's state are then kept, but the file selection is lost.
void ReadingWindow::setImageFolder(const QString& folder)
{
    const QString previous = imageFolder();
    m_folder->setText(QDir::toNativeSeparators(folder));
    m_folder->setToolTip(m_folder->text());
    fillFolderList(folder);
    if (!runState().configIniFile.isEmpty())
        writeIniValue(QStringLiteral("PATH"), QStringLiteral("SHEETSPATH"), folder, runState().configIniFile);
    // The field was overwritten above, so the comparison needs the path saved at the start.
    if (previous != folder) {
        clearBatchFigures(); // the last batch's figures belong to the folder it read
        m_watch.reset();
        // removePaths() complains about an empty list, hence the test. The old folder is removed
        // even when not watching, and the new one is added only while watching.
        if (!m_folderWatcher->directories().isEmpty())
            m_folderWatcher->removePaths(m_folderWatcher->directories());
        if (m_watching) m_folderWatcher->addPath(folder);
    }
    // The list shows the folder's files with none selected: the operator
    // selects the sheets to read.
    refreshFiles(false);
    // REMAIN has already been set to 0 by refreshFiles(); only the other two boxes are left to
    // clear.
    m_doneBox->setText(QStringLiteral("0"));
    m_issueBox->setText(QStringLiteral("0"));
}

// Lists the readable images of the folder in name order and puts the reasons for any unlisted
// pictures in the tool tip of the count. With selectAll the first file is also previewed; without
// it nothing is selected and the picture in view stays.
void ReadingWindow::refreshFiles(bool selectAll)
{
    const QString folder = imageFolder();
    // Pictures of other kinds the list leaves out (a folder of PNG scans
    // would otherwise show "0 files" with no word why).
    static const QStringList otherPictures{
        QStringLiteral("png"), QStringLiteral("gif"),  QStringLiteral("pcx"), QStringLiteral("tga"),
        QStringLiteral("pnm"), QStringLiteral("pbm"),  QStringLiteral("pgm"), QStringLiteral("ppm"),
        QStringLiteral("psd"), QStringLiteral("webp"), QStringLiteral("jp2"), QStringLiteral("heic")};
    QStringList images;
    int unlisted = 0;
    for (const QString& name : imageFolderEntries(folder)) {
        // Only the part after the last dot counts, in lower case: "Scan.001.TIF" gives "tif".
        const QString extension = QFileInfo(name).suffix().toLower();
        if (readableImageExtensions().contains(extension))
            images << name;
        else if (otherPictures.contains(extension))
            ++unlisted;
    }
    std::sort(images.begin(), images.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    {
        // Clearing and selecting would each start onFileSelection() and load a preview. With the
        // signals held back, it is called once below, and only when files were selected.
        const QSignalBlocker quiet(m_files);
        m_files->clear();
        m_files->addItems(images);
        if (selectAll) m_files->selectAll();
    }
    QString tip;
    // The second placeholder is the plural ending: "1 other picture not listed", but "3 other
    // pictures not listed".
    if (unlisted > 0)
        tip = QStringLiteral("%1 other picture%2 not listed. Sheets are read from BMP, TIFF and JPEG files "
                             "(*.bmp;*.tif;*.tiff;*.jpg;*.jpeg). Save other pictures as TIFF to read them.")
                  .arg(unlisted)
                  .arg(unlisted == 1 ? "" : "s");
    // Qt lists no file whose name is not valid text: the count tells the
    // operator of them, else a scan in the folder stays unread without a word.
    if (const int unnamed = picturesWithUnreadableNames(folder, readableImageExtensions()); unnamed > 0) {
        if (!tip.isEmpty()) tip += QLatin1Char('\n');
        tip += unnamed == 1
                   ? QStringLiteral(
                         "1 picture not listed: its file name is not valid UTF-8. Rename it to read it.")
                   : QStringLiteral("%1 pictures not listed: their file names are not valid UTF-8. "
                                    "Rename them to read them.")
                         .arg(unnamed);
    }
    m_fileCount->setText(QString::number(images.size()));
    // Set even when empty, so the note about the folder shown before does not stay.
    m_fileCount->setToolTip(tip);
    if (selectAll)
        onFileSelection();
    else
        m_remain->setText(QStringLiteral("0"));
}

// Clears the bars, texts and counters of the last batch, but not the three boxes REMAIN, DONE and
// ISSUES; setImageFolder() sees to those after calling this.
void ReadingWindow::clearBatchFigures()
{
    for (QProgressBar* bar : {m_progress, m_checkBar}) {
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setFormat(QString());
    }
    m_status->clear();
    m_timer->clear();
    m_issueList->clear();
    m_total = m_done = m_good = m_issues = m_noted = m_asked = m_storedBefore = 0;
    m_counts = {};
}

QStringList ReadingWindow::listedFiles() const
{
    QStringList out;
    for (int i = 0; i < m_files->count(); ++i)
        out << m_files->item(i)->text();
    return out;
}

// Goes through the rows from the top, so the names come in list order. The widget's own list of
// selected items gives no such promise, and onFileSelection() relies on the first name being the
// topmost.
QStringList ReadingWindow::selectedFiles() const
{
    QStringList out;
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->item(i)->isSelected()) out << m_files->item(i)->text();
    return out;
}

// Selects exactly the named files and deselects the rest, without starting a preview. A name not
// in the list is passed over, yet REMAIN shows how many names were given and not how many rows
// were found.
void ReadingWindow::selectFiles(const QStringList& names)
{
    const QSet<QString> wanted(names.begin(), names.end());
    const QSignalBlocker quiet(m_files);
    for (int i = 0; i < m_files->count(); ++i)
        m_files->item(i)->setSelected(wanted.contains(m_files->item(i)->text()));
    m_remain->setText(QString::number(names.size()));
}

void ReadingWindow::fillFolderList(const QString& folder)
{
    m_folderList->clear();
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList chain; // the root first, the image folder last
    // Climbs from the image folder to the root, putting each parent in front: "/data/scans" gives
    // "/", "/data", "/data/scans". It also ends when a parent cannot be entered, and the chain
    // then begins lower down.
    for (QDir up(path);;) {
        chain.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp()) break;
    }
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QString indent = QStringLiteral("  ");
    for (int depth = 0; depth < chain.size(); ++depth) {
        // The root has no file name of its own, so its full path is shown.
        const QString name = depth == 0 ? chain[0] : QFileInfo(chain[depth]).fileName();
        auto* item = new QListWidgetItem(open, indent.repeated(depth) + name, m_folderList);
        item->setData(Qt::UserRole, chain[depth]);
    }
    // Taken before the sub-folders are added, while the last item is still the image folder
    // itself.
    QListWidgetItem* current = m_folderList->item(m_folderList->count() - 1);
    const QStringList subFolders =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& sub : subFolders) {
        // One step deeper than the image folder: for "/data/scans" the chain has three folders, so
        // that folder is indented by 4 blanks and its sub-folders by 6.
        auto* item = new QListWidgetItem(closed, indent.repeated(chain.size()) + sub, m_folderList);
        item->setData(Qt::UserRole, QDir(path).filePath(sub));
    }
    if (current) {
        m_folderList->setCurrentItem(current);
        m_folderList->scrollToItem(current);
    }
}

void ReadingWindow::onFileSelection()
{
    // During a batch the boxes show its progress and the view its sheets, so a change of selection
    // must not overwrite them.
    if (m_running) return;
    const QStringList selected = selectedFiles();
    m_remain->setText(QString::number(selected.size()));
    m_doneBox->setText(QStringLiteral("0"));
    m_issueBox->setText(QStringLiteral("0"));
    m_sheetView->hideMarkBoxes();
    if (!selected.isEmpty()) previewFile(selected.first());
}

void ReadingWindow::previewFile(const QString& name)
{
    // Set before the file is loaded, because the other views and the scan beside the sheet work on
    // this path. It names the new file even when loading then fails.
    m_imageInWork = withSlashEnd(imageFolder()) + name;
    SheetLoadOptions load;
    if (m_session) {
        // With a session the file is brought to the resolution and black-and-white threshold of
        // the chosen layout, so the margins drawn over it are on the same scale. Without one the
        // loader's own defaults apply.
        load.workingDpi = int(m_session->settings.dpi);
        load.threshold = m_session->settings.blackWhiteThreshold;
    }
    load.keepGreyCopy = true;
    auto sheet = loadSheetImage(m_imageInWork, load);
    if (!sheet) {
        // The counters and the image in work stay as they are; the picture
        // and its caption keep what they showed.
        messageBox().reportError(QStringLiteral("ERROR#") + QString::number(sheet.error().number) +
                                 QLatin1Char('\r') + sheet.error().description);
        return;
    }
    m_imageInfo->setText(imageInfoText(sheet->fileDpi, sheet->bitsPerPixel));
    // The preview has its horizontal bar while it is wider than the area.
    m_sheetView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The grey copy shows the pencil marks better than the two-tone raster; the raster is used
    // when the loader gives no grey copy.
    m_sheetView->showImage(sheet->greyCopy.isNull() ? toQImage(sheet->raster) : toQImage(sheet->greyCopy));
    showMargins();
}

QString ReadingWindow::imageInfoText(int fileDpi, int bitsPerPixel)
{
    // Gives, with the English texts, a line such as "DPI:300, BIT DEPTH:8". The resolution is the
    // one found in the file, not the one the sheet was brought to for work.
    return caption(574, "DPI") + QLatin1Char(':') + QString::number(fileDpi) + QStringLiteral(", ") +
           caption(575, "BIT DEPTH") + QLatin1Char(':') + QString::number(bitsPerPixel);
}

// Draws the margins of the template's first sheet and the four windows in which its index marks
// are sought. Without a session or a picture the lines are hidden, so none remain from an earlier
// choice.
void ReadingWindow::showMargins()
{
    if (!m_session || !m_sheetView->hasImage()) {
        m_sheetView->hideMargins();
        return;
    }
    const PageFields page = m_session->pageFields(m_session->firstSheetId);
    IndexSearchOptions search;
    search.marginTop = page.marginTop;
    search.marginBottom = page.marginBottom;
    search.marginLeft = page.marginLeft;
    search.marginRight = page.marginRight;
    search.searchWindow = m_session->settings.searchWindow;
    // A raster with only the picture's size, as the window calculation needs the dimensions and is
    // given no scanned pixels.
    const SheetRaster frame(m_sheetView->image().width(), m_sheetView->image().height());
    std::array<QRect, 4> windows{};
    for (int c = 1; c <= 4; ++c) {
        const SearchWindow w = IndexMarkFinder::searchWindow(frame, Corner(c), search);
        // A window can run from a higher to a lower coordinate, so its ends are put in order
        // first: a start of 200 and an end of 0 give a left edge of 0 and a right edge of 200.
        // Corners count from 1, the array from 0.
        windows[size_t(c - 1)] = QRect(QPoint(std::min(w.xStart, w.xEnd), std::min(w.yStart, w.yEnd)),
                                       QPoint(std::max(w.xStart, w.xEnd), std::max(w.yStart, w.yEnd)));
    }
    m_sheetView->setMargins({page.marginLeft, page.marginRight, page.marginTop, page.marginBottom}, windows);
}

// Turns the dragged line into margins, sets them in the session's template and stores them for the
// sheet. If storing fails, the operator is told, but the session keeps the new margins until it is
// dropped.
void ReadingWindow::storeDraggedMargin(MarginUpdate update)
{
    if (!m_session || !m_sheetView->hasImage()) return;
    const PageFields page = m_session->pageFields(m_session->firstSheetId);
    const Margins now =
        marginsAfterDrag({page.marginLeft, page.marginRight, page.marginTop, page.marginBottom}, update,
                         m_sheetView->image().width(), m_sheetView->image().height());
    // A reference into the session, so setPageMargins() changes the template the window goes on
    // using and not a copy.
    PageGeometry& first = m_session->readingTemplate.pages[0];
    setPageMargins(first, now, m_session->settings.dpi);
    if (Status stored = storeSheetMargins(runState().dataConnection, m_session->firstSheetId, first); !stored)
        messageBox().warn(stored.error().description);
    showMargins();
}

void ReadingWindow::rotateSelected(int degrees)
{
    if (m_running) return;
    const QString folder = withSlashEnd(imageFolder());
    QStringList failed;
    for (const QString& name : selectedFiles()) {
        // An error and a result of false both count as failed. The loop goes on, so one bad file
        // does not keep the others from being turned.
        auto turned = rotateImageFile(folder + name, degrees);
        if (!turned || !*turned) failed << name;
    }
    if (!failed.isEmpty())
        messageBox().warn(QStringLiteral("These files could not be turned:\r\n") +
                          failed.join(QStringLiteral("\r\n")));
    // The preview still shows the picture from before the turn, so the first selected file is
    // loaded again.
    onFileSelection();
}

void ReadingWindow::showOriginal(bool shown)
{
    if (shown)
        showScanInWork();
    else
        m_sheetView->hideScan();
}

void ReadingWindow::showScanInWork()
{
    // Two thirds of the sheet picture's height, so that the sheet stays in sight beside it.
    auto scan = loadSheetPreview(m_imageInWork, m_sheetView->pictureHeight());
    if (!scan) {
        messageBox().warn(scan.error().description);
        return;
    }
    if (*scan) m_sheetView->showScan(**scan); // a file gone since leaves the picture as it was
}

// Lays the reader's coloured marks over the grey scan for the prompt. Without a grey picture of
// the same size it returns the painted raster alone, since the two are merged pixel by pixel.
QImage ReadingWindow::promptPicture(const SheetRaster& shown) const
{
    const GreyImage* grey = m_greyOfRows ? &*m_greyOfRows : m_greyInWork;
    QImage painted = toQImage(shown).convertToFormat(QImage::Format_RGB32);
    if (!grey || grey->isNull() || grey->width != shown.width() || grey->height != shown.height())
        return painted;
    // Both pictures are in the 32-bit format because the loops below read their lines as arrays of
    // QRgb.
    QImage picture = toQImage(*grey).convertToFormat(QImage::Format_RGB32);
    // The reader's indicators half over the scan, so that the pencil
    // beneath a painted bubble still shows.
    for (int y = 0; y < picture.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const auto* ink = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // The mask removes the top byte, which is not colour. Pure black and pure white are
            // the raster's plain ink and paper and are skipped; what remains was painted by the
            // reader.
            const QRgb c = ink[x] & 0xFFFFFF;
            if (c == 0 || c == 0xFFFFFF) continue;
            // The average of scan and mark: a grey of 200 under pure green (0, 255, 0) becomes
            // (100, 227, 100).
            out[x] = qRgb((qRed(out[x]) + qRed(ink[x])) / 2, (qGreen(out[x]) + qGreen(ink[x])) / 2,
                          (qBlue(out[x]) + qBlue(ink[x])) / 2);
        }
    }
    return picture;
}

// Moves the view to the blocks a question is about and outlines their doubtful bubbles. The area
// is the rectangle around all blocks whose place is known; unknown names are passed over, and if
// none is known the focus is cleared.
void ReadingWindow::showPlaces(const QStringList& blocks)
{
    QRect area;
    std::vector<QRect> bubbles;
    for (const QString& id : blocks)
        if (const BlockPlace* place = m_prompt->placeOf(id)) {
            area |= place->area;
            const std::vector<QRect> asked = bubblesInQuestion(*place);
            bubbles.insert(bubbles.end(), asked.begin(), asked.end());
        }
    if (area.isEmpty()) {
        m_sheetView->clearFocus();
        return;
    }
    // The block stands clear of the prompt over the sheet's top and the grid at its right.
    QMargins covered;
    if (m_promptPanel->isVisible()) covered.setTop(m_promptPanel->height() + 8);
    // The 16 pixels are the gap of 8 that placeGrid() leaves between grid and scroll bar, and the
    // same again on the grid's other side.
    if (m_grid->isVisible()) covered.setRight(m_grid->width() + 16);
    m_sheetView->setCoveredEdges(covered);
    m_sheetView->focusOn(area, bubbles);
}

// Returns the sheet as read, with its bubbles redrawn to match the values that were accepted.
// Bubbles whose state was already right are left alone, so only corrected or doubtful ones change.
QImage ReadingWindow::withSettledBubbles(const SheetRaster& read) const
{
    QImage shown = toQImage(read).convertToFormat(QImage::Format_RGB32);
    // The sheet as it came is used only at equal size, because bubbles are copied from the same
    // coordinates. Otherwise it stays a null image and no bubble is put back to its earlier look.
    const QImage asItCame = m_sheetAsItCame && m_sheetAsItCame->width() == read.width() &&
                                    m_sheetAsItCame->height() == read.height()
                                ? toQImage(*m_sheetAsItCame).convertToFormat(QImage::Format_RGB32)
                                : QImage();
    QPainter painter(&shown);
    for (const auto& [blockId, value] : m_settledValues) {
        const BlockPlace* place = m_prompt->placeOf(blockId);
        // The number of columns is the divisor that turns a bubble's index into its row, so a
        // block with none must be skipped.
        if (!place || place->columns <= 0) continue;
        const bool letters = place->blockType == BlockType::General;
        // The value of a block with several rows joins them with a dash: "A-BC-D" gives the rows
        // A, BC and D.
        const QStringList lines = place->rows > 1 ? value.split(QLatin1Char('-')) : QStringList{value};
        for (size_t i = 0; i < place->bubbles.size(); ++i) {
            const BubblePlace& b = place->bubbles[i];
            // Bubbles are numbered row by row: with 5 columns, bubble 7 lies in row 1, counted
            // from 0.
            const int line = int(i) / place->columns;
            // Settled as marked: a letter of its line in the value accepted.
            const bool marked = letters && !b.character.isEmpty() && line < int(lines.size()) &&
                                lines[line].contains(b.character, Qt::CaseInsensitive);
            const bool doubtful = b.state == BubbleState::Probable || b.state == BubbleState::AboveUpper;
            const bool wasMarked = b.state == BubbleState::Marked;
            // Suppose B is accepted in a row where A was read as marked and B as probable. A is
            // put back as it came, B is filled green, and an empty C is skipped. In other block
            // types only doubtful bubbles are touched, and they are put back, as the letters of
            // their value cannot be matched.
            if (!doubtful && (!letters || marked == wasMarked)) continue;
            // Drawn as a bubble read: filled green when marked, as it came when not.
            if (!asItCame.isNull()) painter.drawImage(b.rect.topLeft(), asItCame, b.rect);
            if (marked) painter.fillRect(b.rect, QColor(0, 255, 0));
        }
    }
    return shown;
}

void ReadingWindow::showWorkingImage(const SheetRaster& image)
{
    m_sheetView->showImage(toQImage(image));
    m_lastPicture.restart();
}

void ReadingWindow::openFolderTools()
{
    if (m_running) return;
    ImageFolderToolsSetup setup;
    setup.folder = imageFolder();
    setup.answerSheets = m_readerType == ReaderType::AnswerSheets;
    // With no layout chosen there is no threshold to take over, so 128, the middle of the grey
    // range, is used.
    setup.blackWhiteThreshold = m_session ? m_session->settings.blackWhiteThreshold : 128;
    setup.sheetId = m_session ? m_session->sheetId : 0;
    // Without a session the text is left empty, as the box may then have no valid choice to
    // preselect.
    setup.chosenText = m_session ? m_choiceList->currentText() : QString();
    ImageFolderToolsWindow tools(setup, this);
    tools.exec();
    setImageFolder(imageFolder()); // the tools may have renamed, moved or made files
}

void ReadingWindow::openSettings()
{
    if (m_running) return;
    // The settings window is opened for one particular sheet, whose number comes from the session.
    if (!m_session) {
        if (m_readerType == ReaderType::AnswerSheets)
            messageBox().warn(caption(343, "Select Test First!"));
        else
            messageBox().warn(caption(585, "Select Sheet First!"));
        m_choiceList->setFocus();
        return;
    }
    if (!moduleOpener().hasWindow(modules::MASTER)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    // Kept now, because fillChoices() below empties the box.
    const QString kept = m_choiceList->currentText();
    QString ids = QStringLiteral("1,5,6,21,24,25,30,33,39,42,43,47,51,53,55,57,59,60,62,64,65");
    if (runState().install.station) ids += QStringLiteral(",58");
    const int engines = installedRecognitionLevel();
    // Level 3 meets both this test and the next, so it adds 71 and 72; level 1 adds only 71 and
    // level 2 only 72.
    if (engines == 1 || engines == 3) ids += QStringLiteral(",71");
    if (engines == 2 || engines == 3) ids += QStringLiteral(",72");
    PreferencesRequest request;
    request.titleKind = int(m_readerType);
    request.sheetName = m_readerType == ReaderType::Forms ? kept : QString();
    request.testName = m_readerType == ReaderType::AnswerSheets ? kept : QString();
    request.panel = 0;
    request.sheetId = m_session->sheetId;
    request.masterIds = ids;
    // A window of 1000 by 800 pixels opens the settings at 750 by 640.
    request.size = QSize(qRound(0.75 * width()), qRound(0.8 * height()));
    openPreferences(request, this);
    // The edited settings take effect: the read mode, the lists again, and the same choice.
    offerDefaultReadMode();
    // This drops the session too, so the edited settings come in when choose() opens a new one. If
    // the kept text is no longer listed, the window is left with nothing chosen.
    fillChoices();
    const int row = m_choiceList->findText(kept, Qt::MatchExactly);
    if (row >= 0) {
        m_choiceList->setCurrentIndex(row);
        choose(row);
    }
}

// The program's read mode is offered when the window opens and after the
// settings are edited; a sheet choice leaves the operator's pick alone.
void ReadingWindow::offerDefaultReadMode()
{
    // When the stored mode cannot be read, the button now checked stays checked.
    auto mode = storedDefaultReadMode(runState().dataConnection);
    if (!mode) {
        messageBox().warn(mode.error().description);
        return;
    }
    m_modes->button(int(*mode))->setChecked(true);
}

ReadMode ReadingWindow::chosenMode() const
{
    // The group answers -1 when no button is checked; this is raised to 0, the first mode.
    return ReadMode(std::max(0, m_modes->checkedId()));
}

void ReadingWindow::placeGrid()
{
    // 120 twips left of the vertical scroll bar (the viewport ends where
    // it begins), and 120 twips from the top and bottom of the sheet area.
    const QRect viewport = m_sheetView->viewport()->geometry();
    // QRect's right edge is its last pixel, so 1 is added to get the width's end. With a viewport
    // of 800 starting at 0 and a grid of 185, the grid begins at 800 - 8 - 185 = 607. A view 600
    // high gives it a height of 584, and a very low view gives 0 instead of a negative height.
    m_grid->setGeometry(viewport.right() + 1 - 8 - m_grid->width(), 8, m_grid->width(),
                        std::max(0, m_sheetView->height() - 16));
}

bool ReadingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sheetView && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeGrid();
    // A right-button press on the file list shows the contrast view and
    // leaves the selection as it is.
    if (m_files && watched == m_files->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        showOtherView(SheetViewKind::Contrast);
        // Reporting the event as handled keeps it from the list, which would otherwise select the
        // row under the pointer. The resize and show events above are passed on, as the view still
        // needs them.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the file last previewed in black and white or with raised contrast, loading it again with
// the same resolution and threshold as the preview. It does nothing when no file was previewed or
// the file has gone since.
void ReadingWindow::showOtherView(SheetViewKind kind)
{
    if (m_running || m_imageInWork.isEmpty() || !QFileInfo::exists(m_imageInWork)) return;
    SheetLoadOptions load;
    if (m_session) {
        load.workingDpi = int(m_session->settings.dpi);
        load.threshold = m_session->settings.blackWhiteThreshold;
    }
    // The grey picture is asked for only where it is shown; the black-and-white view uses the
    // raster alone.
    load.keepGreyCopy = kind == SheetViewKind::Contrast;
    auto sheet = loadSheetImage(m_imageInWork, load);
    // A failed load leaves the present picture without a message, unlike previewFile(), which
    // reports it.
    if (!sheet) return;
    if (kind == SheetViewKind::BlackAndWhite)
        m_sheetView->showView(toQImage(sheet->raster));
    else
        m_sheetView->showView(
            withContrast(sheet->greyCopy.isNull() ? toQImage(sheet->raster) : toQImage(sheet->greyCopy), 60));
}

void ReadingWindow::closeEvent(QCloseEvent* event)
{
    // Comes first, so that no tick of the watch finds the window closing.
    stopWatching();
    // Done before m_running is tested, so that the prompt is stopped for a batch that is still
    // going on as well.
    m_prompt->stop();
    if (m_running) {
        // The batch is still inside a handler of this window: the window
        // goes once it has returned.
        m_closeAfterBatch = true;
        event->ignore();
        return;
    }
    // Only the run is dropped. The session stays, and run() builds a new run from it if this
    // window is used again.
    m_run.reset(); // the character engines go with the window's batches
    event->accept();
}

} // namespace vendrel
