/*
 * Lets the operator rename, convert, merge and split the images of a folder, and delete the read
 * data of a sheet, test or series. The constructor reads the settings, builds the controls, sets
 * their captions and then fills the reset list, since the later steps touch widgets made before. A
 * tool button runs runTool, which gathers the options and returns when the folder is done; the
 * clear button runs clearReadData, which locates the store and deletes from it. Both set m_busy
 * through setBusy around the work, and while it is set a second command or a close is turned away.
 */
#include "reading/ui/ImageFolderToolsWindow.h"

#include "core/Database.h"
#include "core/FolderPicker.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "core/ui/BarProgress.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "platform/ProgramSettingIds.h"
#include "recognition/ReadingSettingIds.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vendrel {

namespace {

// The text is read as Latin-1, so a literal passed here must keep to that character set.
QString caption(int number, const char* english)
{
    return languageText(number, QString::fromLatin1(english));
}

void tellOperator(const QString& text)
{
    messageBox().warn(text);
}

} // namespace

ImageFolderToolsWindow::ImageFolderToolsWindow(const ImageFolderToolsSetup& setup, QWidget* parent)
    : QDialog(parent), m_setup(setup)
{
    setObjectName(QStringLiteral("RENAME"));
    setWindowTitle(QStringLiteral(" RESET IMAGE & DATA"));
    // Both settings are read once, here; a change made while the window is open shows only in a
    // window opened later.
    const ProgramSettings programSettings(runState().dataConnection);
    m_duplexSuffixes = duplexSuffixList(programSettings.text(settings::MultiPageSheetSuffixes));
    // A missing number counts as 1, and one out of range is pulled to the nearer end: -3 becomes 0
    // and 300 becomes 255.
    m_seriesDigits = std::clamp(programSettings.number(settings::TestSeriesDigits, 1), 0, 255);
    buildControls();
    applyStandardFont(this);
    // Must come before the select label gets its text: that label is created with number 572
    // whichever list is shown, and the wording for answer sheets would be lost if the captions
    // were set last.
    changeLanguage();
    // The label names what the reset list holds, in the loaded language.
    m_selectLabel->setText(m_setup.answerSheets ? caption(341, "SELECT") + QLatin1Char(' ')
                                                : caption(572, "SELECT SHEET") + QLatin1Char(' '));
    fillResetList();
}

void ImageFolderToolsWindow::changeLanguage()
{
    for (const auto& [control, number] : m_captions)
        setLanguageCaption(number, control, {});
}

void ImageFolderToolsWindow::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // A tool window of one size: the tools' controls do not grow.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = captioned(new QLabel(QStringLiteral("FOLDER")), 537);
    folderLabel->setObjectName(QStringLiteral("Label1_2"));
    folderRow->addWidget(folderLabel);
    // Shown with the platform's separators; runTool turns them back before the folder is used.
    m_folder = new QLineEdit(QDir::toNativeSeparators(m_setup.folder));
    m_folder->setObjectName(QStringLiteral("Text1_2"));
    m_folder->setMinimumWidth(360);
    folderRow->addWidget(m_folder, 1);
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("cmdBrowse"));
    browse->setMaximumWidth(32);
    connect(browse, &QPushButton::clicked, this, &ImageFolderToolsWindow::browseFolder);
    folderRow->addWidget(browse);
    auto* help = new QToolButton;
    help->setObjectName(QStringLiteral("imgHelp"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    connect(help, &QToolButton::clicked, this, [] {
        openAddress(makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=23&TopID=176&GRP=DUZ")));
    });
    folderRow->addWidget(help);
    layout->addLayout(folderRow);
    m_subFolders = captioned(new QCheckBox(QStringLiteral("INCLUDE SUBFOLDERS")), 545);
    m_subFolders->setObjectName(QStringLiteral("chkSubFolders"));
    layout->addWidget(m_subFolders);

    // Makes a tool button and enters it in m_commands, so that setBusy can disable it. The click
    // handler holds its own copy of the tool, as it outlives this function's locals. A button made
    // without this helper has to be added to the list by hand.
    const auto command = [this](const char* name, int number, const char* stored, FolderTool tool) {
        auto* button = captioned(new QPushButton(QString::fromLatin1(stored)), number);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, [this, tool] { runTool(tool); });
        m_commands.push_back(button);
        return button;
    };

    auto* renameFrame = new QGroupBox;
    renameFrame->setObjectName(QStringLiteral("fraRename"));
    auto* rename = new QGridLayout(renameFrame);
    m_duplex = captioned(new QCheckBox(QStringLiteral("RENAME FOR DUPLEX")), 538);
    m_duplex->setObjectName(QStringLiteral("CheckDuplex"));
    // Duplex renaming without a prefix keeps the old names: a prefix typed
    // for plain renaming must not slip into it.
    connect(m_duplex, &QCheckBox::clicked, this, [this] { m_prefix->clear(); });
    rename->addWidget(m_duplex, 0, 0, 1, 3);
    auto* prefixLabel = captioned(new QLabel(QStringLiteral("PREFIX")), 539);
    prefixLabel->setObjectName(QStringLiteral("Label1_0"));
    rename->addWidget(prefixLabel, 1, 0);
    // The duplex handler above is connected before this field exists; that works because it looks
    // at m_prefix only when the box is clicked.
    m_prefix = new QLineEdit;
    m_prefix->setObjectName(QStringLiteral("Text1_0"));
    m_prefix->setMaxLength(MaximumPrefixLength);
    rename->addWidget(m_prefix, 1, 1);
    rename->addWidget(command("cmdRename", 542, "RENAME", FolderTool::Rename), 1, 2);
    rename->addWidget(command("cmdRemovePfix", 543, "REMOVE PREFIX", FolderTool::RemovePrefix), 2, 2);
    auto* replaceLabel = captioned(new QLabel(QStringLiteral("REPLACE PREFIX WITH")), 541);
    replaceLabel->setObjectName(QStringLiteral("Label1_3"));
    rename->addWidget(replaceLabel, 3, 0);
    m_newPrefix = new QLineEdit;
    m_newPrefix->setObjectName(QStringLiteral("txtPrefix2"));
    m_newPrefix->setMaxLength(MaximumPrefixLength);
    rename->addWidget(m_newPrefix, 3, 1);
    rename->addWidget(command("cmdReplace", 544, "REPLACE PREFIX", FolderTool::ReplacePrefix), 3, 2);
    layout->addWidget(renameFrame);

    auto* convertFrame = new QGroupBox;
    convertFrame->setObjectName(QStringLiteral("fraConvert"));
    auto* convert = new QGridLayout(convertFrame);
    convert->addWidget(command("cmdJPGToTIF", 546, "CONVERT JPG TO TIF", FolderTool::JpegToTiff), 0, 0);
    convert->addWidget(command("cmdResize100", 547, "RESIZE TO 100 DPI", FolderTool::ResizeTo100Dpi), 0, 1);
    m_replaceOriginal = captioned(new QCheckBox(QStringLiteral("REPLACE ORIGINAL")), 548);
    m_replaceOriginal->setObjectName(QStringLiteral("chkRepOrg"));
    // Replacing is the default, so the operator has to clear the box to ask for the originals to
    // be kept.
    m_replaceOriginal->setChecked(true);
    convert->addWidget(m_replaceOriginal, 0, 2);
    convert->addWidget(command("cmdMERGETIFF", 550, "MERGE TIFF", FolderTool::MergeTiff), 1, 0);
    convert->addWidget(command("cmdSplitMulti", 551, "SPLIT MULTI-PAGE TIFF", FolderTool::SplitTiff), 1, 1);
    layout->addWidget(convertFrame);

    auto* clearFrame = new QGroupBox;
    clearFrame->setObjectName(QStringLiteral("fraClear"));
    auto* clear = new QGridLayout(clearFrame);
    m_selectLabel = captioned(new QLabel(QStringLiteral("SELECT")), 572);
    m_selectLabel->setObjectName(QStringLiteral("Label3"));
    clear->addWidget(m_selectLabel, 0, 0);
    m_byTest = captioned(new QRadioButton(QStringLiteral("TEST")), 523);
    m_byTest->setObjectName(QStringLiteral("OptionTest_0"));
    // Checked before the click handlers are connected, and clicked answers only the user anyway,
    // so the first filling of the list is left to the constructor.
    m_byTest->setChecked(true);
    m_bySeries = captioned(new QRadioButton(QStringLiteral("SERIES")), 524);
    m_bySeries->setObjectName(QStringLiteral("OptionTest_1"));
    // Without answer sheets the two buttons are hidden, and resetScope() then ignores their state.
    m_byTest->setVisible(m_setup.answerSheets);
    m_bySeries->setVisible(m_setup.answerSheets);
    connect(m_byTest, &QRadioButton::clicked, this, &ImageFolderToolsWindow::fillResetList);
    connect(m_bySeries, &QRadioButton::clicked, this, &ImageFolderToolsWindow::fillResetList);
    clear->addWidget(m_byTest, 0, 1);
    clear->addWidget(m_bySeries, 0, 2);
    m_resetList = new QComboBox;
    m_resetList->setObjectName(QStringLiteral("DataComboSheet"));
    m_resetList->setMinimumWidth(260);
    clear->addWidget(m_resetList, 1, 0, 1, 3);
    auto* clearButton = captioned(new QPushButton(QStringLiteral("CLEAR READ DATA")), 549);
    clearButton->setObjectName(QStringLiteral("cmdCLEARREAD"));
    // Connected by hand because it deletes data and takes no FolderTool; the entry in m_commands
    // keeps it disabled while a tool runs, like the others.
    connect(clearButton, &QPushButton::clicked, this, &ImageFolderToolsWindow::clearReadData);
    m_commands.push_back(clearButton);
    clear->addWidget(clearButton, 1, 3);
    layout->addWidget(clearFrame);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_status = new QLabel(QStringLiteral("..."));
    m_status->setObjectName(QStringLiteral("lblMsg"));
    m_status->setStyleSheet(QStringLiteral("color: blue"));
    layout->addWidget(m_status);
    // The selector matches the object name given in the constructor; change one without the other
    // and the white background is gone.
    setStyleSheet(QStringLiteral("QDialog#RENAME { background: white; }"));
}

ResetScope ImageFolderToolsWindow::resetScope() const
{
    if (!m_setup.answerSheets) return ResetScope::Sheet;
    return m_bySeries->isChecked() ? ResetScope::Series : ResetScope::Test;
}

// Keeps m_entries and the rows of the box in the same order and number, because clearReadData uses
// the row index to pick the entry. Both are emptied first, so a list that cannot be read leaves
// nothing to select and nothing to delete.
void ImageFolderToolsWindow::fillResetList()
{
    m_resetList->clear();
    m_entries.clear();
    auto entries = readDataResetList(runState().dataConnection, resetScope(), runState().install.siteCode);
    if (!entries) {
        tellOperator(entries.error().description);
        return;
    }
    m_entries = std::move(*entries);
    // Adding the first row to an empty box makes it current. The call after the loop settles the
    // selection: findText gives -1 when the chosen text is not in the list, which leaves no row
    // selected, so the first entry is never offered for deletion by accident.
    for (const ResetListEntry& entry : m_entries)
        m_resetList->addItem(entry.text);
    // The entry of the reading window's choice, when this list has it.
    m_resetList->setCurrentIndex(m_resetList->findText(m_setup.chosenText));
}

void ImageFolderToolsWindow::browseFolder()
{
    m_folder->setText(QDir::toNativeSeparators(askForFolder(this, QStringLiteral("Browse Folder"))));
}

// Calls must come in pairs, true and then false: override cursors are stacked, and one left over
// would keep the wait cursor on the whole application.
void ImageFolderToolsWindow::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton* button : m_commands)
        button->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ImageFolderToolsWindow::runTool(FolderTool tool)
{
    // Events are handled while a tool works, so a command can arrive before the earlier one has
    // returned.
    if (m_busy) return;
    FolderToolOptions options;
    options.prefix = m_prefix->text();
    options.replacement = m_newPrefix->text();
    // Both fields are checked whichever tool was chosen, so a refused replacement prefix also
    // stops a conversion. This happens before setBusy(true), and the early return therefore has
    // nothing to undo.
    for (const QString& prefix : {options.prefix, options.replacement}) {
        if (Status checked = checkFilePrefix(prefix); !checked.ok()) {
            tellOperator(checked.error().description);
            return;
        }
    }
    options.duplex = m_duplex->isChecked();
    options.duplexSuffixes = m_duplexSuffixes;
    options.replaceOriginal = m_replaceOriginal->isChecked();
    options.blackWhiteThreshold = m_setup.blackWhiteThreshold;
    options.includeSubFolders = m_subFolders->isChecked();

    setBusy(true);
    // Each file's progress on the status line; the window repaints between files.
    BarProgress progress(m_progress, m_status, {.events = BarProgressOptions::Events::All});
    // Blanks around the typed path are dropped and the separators turned: on Windows " D:\scans "
    // is handed on as "D:/scans".
    m_counts = runFolderTool(tool, QDir::fromNativeSeparators(m_folder->text().trimmed()), options, progress);
    // Released before the summary is shown, so that the message does not appear under the wait
    // cursor with the buttons still disabled.
    setBusy(false);
    tellOperator(folderToolSummary(tool, m_counts, m_replaceOriginal->isChecked(), languageText));
}

void ImageFolderToolsWindow::clearReadData()
{
    if (m_busy) return;
    const int index = m_resetList->currentIndex();
    // Covers an empty list and a list without a selection, where the index is -1, as well as an
    // index beyond the entries.
    if (index < 0 || index >= int(m_entries.size())) {
        tellOperator(m_setup.answerSheets ? caption(343, "Select Test First!")
                                          : caption(585, "SELECT SHEET FIRST!"));
        m_resetList->setFocus();
        return;
    }
    ReadDataResetRequest request;
    // Read from the same buttons that chose the list, so the scope and the entry belong together.
    request.scope = resetScope();
    request.entry = m_entries[std::size_t(index)];
    request.seriesDigits = m_seriesDigits;

    RunState& rs = runState();
    // The value databases are the fallback. An installation with readStore set uses the server
    // even if it is a station too, and a station without it uses its own data database. In the
    // fallback storeDb stays as constructed, and the data folder passed below tells where to look.
    ReadStoreKind kind = ReadStoreKind::ValueDatabases;
    Connection storeDb;
    if (rs.install.readStore) {
        kind = ReadStoreKind::Server;
        ConnectionTarget exchange;
        auto server = database().openExchangeServer(exchange);
        if (!server) {
            tellOperator(caption(604, "UNABLE TO CONNECT WITH SQL SERVER!") + QStringLiteral("\r\n") +
                         Database::connectionFailureMessage(server.error()));
            return;
        }
        // Kept in a variable outside this block because both locating and deleting need the
        // connection.
        storeDb = *server;
    } else if (rs.install.station) {
        kind = ReadStoreKind::DataDatabase;
        storeDb = rs.dataConnection;
    }
    // Locating comes first and apart from deleting: if it fails, the operator is told and
    // deleteReadData is not called.
    auto store = locateReadData(request, kind, withSlash(rs.GDATAPATH), storeDb, languageText);
    if (!store) {
        tellOperator(store.error().description);
        return;
    }
    // The button names what it does: the reset runs without a question.
    setBusy(true);
    auto deleted = deleteReadData(*store, request, storeDb);
    // Comes before the result is looked at, so the buttons and the cursor return after a failure
    // as well.
    setBusy(false);
    if (!deleted) {
        tellOperator(deleted.error().description);
        return;
    }
    tellOperator(caption(1396, "DATA DELETED!"));
}

void ImageFolderToolsWindow::closeEvent(QCloseEvent* event)
{
    // A running tool finishes its folder first: its files would otherwise
    // be left half renamed.
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape calls reject() on a dialog without a close event, so the test in closeEvent alone would
// let that key dismiss the window in the middle of a run.
void ImageFolderToolsWindow::reject()
{
    if (!m_busy) QDialog::reject();
}

} // namespace vendrel
