// The data tab's export panel on a value database, offscreen: opening it
// with the default ticks, what it keeps between openings, an export with a
// merged workbook, the layout rules that export at once, and the layout
// button of the four-page layouts.

#include "dataview/ui/SheetExportPanel.h"
#include "../ViewStoreFixture.h"
#include "DataTabWindow.h"
#include "core/Language.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "dataview/TimesheetExport.h"
#include "dataview/ui/DataViewPanel.h"
#include "export/WorkbookWriter.h"
#include "platform/office/XlsxReader.h"
#include "shell/ModuleOpener.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"
#include "support/WhenModalOpen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace vendrel;

namespace {

class SheetExportPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture = std::make_unique<test::ViewStoreFixture>(SqlEngine::Sqlite, 231, test::twoQuestionLayout());
        ASSERT_TRUE(fixture->error.isEmpty()) << fixture->error.toStdString();
        fixture->read("100", 0, {"12", "A", "B"});
        fixture->read("200", 0, {"12", "C", "D"});
        fixture->read("300", 0, {"12", "A", "A"});
        runState().panelPasswordProtected = 0; // workbooks without an open password
        window = test::openDataTab();
        window->resize(1100, 700);
        panel = window->findChild<DataViewPanel*>();
        ASSERT_NE(panel, nullptr);
        exportPanel = panel->exportPanel();
        exportPanel->openFile = [this](const QString& file) { opened << file; };
        sheets = window->sheetList(DataCheckWindow::DataTab);
        choose(231);
        messages.shown.clear();
    }
    void TearDown() override
    {
        test::closeDataTab(window);
        LayoutRuleTable::instance().remove(231);
    }
    void choose(qint64 sheet)
    {
        ASSERT_GE(sheets->findData(sheet), 0) << sheet;
        sheets->setCurrentIndex(sheets->findData(sheet));
        emit sheets->activated(sheets->currentIndex());
    }
    template <typename T> T* child(const char* name) const { return window->findChild<T*>(name); }
    // The window is never shown, so its panel's buttons have no size to click in.
    void click(const char* name) { child<QPushButton>(name)->click(); }
    QStringList items(const char* list, bool tickedOnly) const
    {
        QStringList out;
        auto* w = child<QListWidget>(list);
        for (int i = 0; i < w->count(); ++i)
            if (!tickedOnly || w->item(i)->checkState() == Qt::Checked) out << w->item(i)->text();
        return out;
    }
    void tick(const char* list, const QString& text, bool on)
    {
        auto* w = child<QListWidget>(list);
        auto found = w->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        found[0]->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    void shoot(const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (!shots.isEmpty()) window->grab().save(shots + QLatin1Char('/') + QLatin1String(name) + ".png");
    }
    QString fileText(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : "<missing>";
    }

    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    std::unique_ptr<test::ViewStoreFixture> fixture;
    std::unique_ptr<DataCheckWindow> window;
    DataViewPanel* panel = nullptr;
    SheetExportPanel* exportPanel = nullptr;
    QComboBox* sheets = nullptr;
    QStringList opened;
};

} // namespace

TEST_F(SheetExportPanelTest, OpensWithTheDefaultTicksAndKeepsThemUntilTheNextShow)
{
    click("CommandDATA(1)");
    EXPECT_EQ(messages.texts(), QStringList{"NO RECORDS FOUND!"});
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));

    click("CommandDATA(0)");
    click("CommandDATA(1)");
    ASSERT_TRUE(exportPanel->isVisibleTo(window.get()));
    shoot("sheet-export-panel");
    EXPECT_EQ(child<QLineEdit>("txtFileName")->text(), "SHEET DATA 231");
    EXPECT_EQ(items("ListFLD", false), panel->shown()->table.fieldNames());
    EXPECT_EQ(items("ListFLD", true), (QStringList{"FRMID", "F003", "F004"}));
    EXPECT_EQ(items("ListFLDG", true), (QStringList{"F003", "F004"}));

    // The operator's ticks stay; the group-by list follows every change of them.
    tick("ListFLD", "F004", false);
    tick("ListFLD", "READTIME", true);
    EXPECT_EQ(items("ListFLDG", false), QStringList{"F003"});
    // A group-by tick the operator took off comes back with the next change of the field ticks.
    tick("ListFLDG", "F003", false);
    tick("ListFLD", "FILENM", true);
    tick("ListFLD", "FILENM", false);
    EXPECT_EQ(items("ListFLDG", true), QStringList{"F003"});
    child<QLineEdit>("txtFileName")->setText("mine");
    click("CommandDATA(5)");
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    click("CommandDATA(1)");
    EXPECT_EQ(child<QLineEdit>("txtFileName")->text(), "SHEET DATA 231");
    EXPECT_EQ(items("ListFLD", true), (QStringList{"FRMID", "READTIME", "F003"}));

    auto* type = child<QComboBox>("DataComboEXPTYP");
    type->setCurrentIndex(type->findText("XML"));
    EXPECT_FALSE(child<QPushButton>("CommandDATA(2)")->isEnabled());
    type->setCurrentIndex(type->findText("EXCEL"));
    EXPECT_TRUE(child<QPushButton>("CommandDATA(2)")->isEnabled());

    click("CommandDATA(0)"); // a new show: the default ticks again
    click("CommandDATA(1)");
    EXPECT_EQ(items("ListFLD", true), (QStringList{"FRMID", "F003", "F004"}));
    EXPECT_TRUE(messages.shown.size() == 1) << messages.texts().join(" / ").toStdString();
}

TEST_F(SheetExportPanelTest, RefusesBadNamesAndExportsWithAMergedWorkbook)
{
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    auto* type = child<QComboBox>("DataComboEXPTYP");
    type->setCurrentIndex(type->findText("CSV"));
    child<QLineEdit>("txtFileName")->setText("up..there");
    click("CommandDATA(4)");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.contains("\"..\"")) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(exportPanel->isVisibleTo(window.get()));

    // A merge workbook: roll numbers and names, 200 twice.
    const QString book = fixture->data.folder + "names.xlsx";
    {
        Recordset names = Recordset::inMemory(
            {{"ROLL", FieldType::VarWChar, 20, true}, {"NAME", FieldType::VarWChar, 50, true}});
        for (const auto& [roll, name] : {std::pair{"200", "Bela"}, {"100", "Asha"}, {"200", "Later"}}) {
            names.addNew();
            names.setValue(0, roll);
            names.setValue(1, name);
        }
        ASSERT_TRUE(names.updateBatch());
        NoProgress progress;
        exports::WorkbookSheetSource sheet;
        sheet.records = names;
        ASSERT_TRUE(exports::writeWorkbook({sheet}, book, {}, progress));
    }
    child<QCheckBox>("CheckMerge")->click();
    auto* worksheet = child<QComboBox>("ComboSHEET");
    // The same workbook named as a macro workbook is opened as an .xls, which
    // it is not: the workbook's own plain box, then the panel's message.
    const QString macroBook = fixture->data.folder + "names.xlsm";
    ASSERT_TRUE(QFile::copy(book, macroBook));
    exportPanel->chooseWorkbook = [&] { return macroBook; };
    messages.shown.clear();
    click("CommandBrowse");
    ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.shown[0].text, "INVALID EXCEL WORKBOOK!");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(messages.shown[1].text, "UNABLE TO CONNECT!");
    EXPECT_EQ(worksheet->count(), 0);
    exportPanel->chooseWorkbook = [&] { return book; };
    click("CommandBrowse");
    ASSERT_EQ(worksheet->count(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(worksheet->currentIndex(), -1); // listed, none chosen
    EXPECT_EQ(child<QComboBox>("ComboID")->count(), 0);
    click("CommandDATA(4)");
    EXPECT_EQ(messages.shown.last().text, "SELECT EXCEL WORKSHEET!");
    worksheet->setCurrentIndex(0);
    emit worksheet->activated(0);
    auto* id = child<QComboBox>("ComboID");
    ASSERT_EQ(id->count(), 2);
    messages.shown.clear();
    click("CommandDATA(4)");
    EXPECT_EQ(messages.texts(), QStringList{"SELECT ID MATCH FIELD!"});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
    EXPECT_TRUE(exportPanel->isVisibleTo(window.get()));
    id->setCurrentIndex(id->findText("ROLL"));
    shoot("sheet-export-merge");
    child<QLineEdit>("txtFileName")->setText("merged");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    // The bar counts the shown rows as they are copied, then goes back to 0
    // with the status line emptied.
    auto* bar = window->findChild<QProgressBar*>("ProgressBar1");
    QList<int> steps;
    QObject::connect(bar, &QProgressBar::valueChanged, [&steps](int value) { steps << value; });
    click("CommandDATA(4)");
    EXPECT_EQ(steps.mid(0, 4), (QList<int>{1, 2, 3, 0}));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), "");
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith("SHEET DATA EXPORTED, DO YOU WANT OPEN FILE?"));
    const QString csv = fixture->data.folder + "merged.csv";
    EXPECT_EQ(opened, QStringList{csv});
    EXPECT_EQ(fileText(csv),
              "FRMID,F003,F004,XLROLL,XLNAME\r\n100,A,B,100,Asha\r\n200,C,D,200,Bela\r\n300,A,A,,\r\n");
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));

    // The next opening finds the merge choices, the file type and the
    // summary ticks as they were; a cancelled browse changes nothing; the
    // merge tick clears the path and both lists.
    const QStringList summaryTicks = items("ListSUMTYPE", true);
    auto* summaries = child<QListWidget>("ListSUMTYPE");
    ASSERT_GT(summaries->count(), 0);
    summaries->item(0)->setCheckState(summaries->item(0)->checkState() == Qt::Checked ? Qt::Unchecked
                                                                                      : Qt::Checked);
    const QStringList changedTicks = items("ListSUMTYPE", true);
    ASSERT_NE(changedTicks, summaryTicks);
    click("CommandDATA(1)");
    ASSERT_TRUE(exportPanel->isVisibleTo(window.get()));
    EXPECT_EQ(items("ListSUMTYPE", true), changedTicks);
    const auto mergeState = [&] {
        return QStringList{child<QCheckBox>("CheckMerge")->isChecked() ? "ticked" : "not ticked",
                           child<QLineEdit>("TextMergeFile")->text(),
                           QString::number(worksheet->count()) + ":" + worksheet->currentText(),
                           QString::number(id->count()) + ":" + id->currentText(), type->currentText()};
    };
    const QStringList kept{"ticked", book, "1:" + worksheet->itemText(0), "2:ROLL", "CSV"};
    EXPECT_EQ(mergeState(), kept);
    exportPanel->chooseWorkbook = [] { return QString(); };
    click("CommandBrowse");
    EXPECT_EQ(mergeState(), kept);
    child<QCheckBox>("CheckMerge")->click();
    EXPECT_EQ(mergeState(), (QStringList{"not ticked", "", "0:", "0:", "CSV"}));
}

// Each check stops the export with its warning, in the panel's order, the
// panel staying open and no file written.
TEST_F(SheetExportPanelTest, TheChecksStopTheExportInTheirOrderWithThePanelOpen)
{
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    auto* type = child<QComboBox>("DataComboEXPTYP");
    type->setCurrentIndex(type->findText("CSV"));
    auto* name = child<QLineEdit>("txtFileName");
    auto* fields = child<QListWidget>("ListFLD");
    auto* groups = child<QListWidget>("ListFLDG");
    auto* summary = child<QListWidget>("ListSUMTYPE");
    ASSERT_GT(summary->count(), 0);
    const auto stop = [&](const char* expected) {
        messages.shown.clear();
        click("CommandDATA(4)");
        EXPECT_EQ(messages.texts(), QStringList{QLatin1String(expected)});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning) << expected;
        EXPECT_TRUE(exportPanel->isVisibleTo(window.get())) << expected;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << expected; // the default pointer again
    };
    // The merge comes before the name.
    name->setText("   ");
    child<QCheckBox>("CheckMerge")->click();
    stop("BROWSE EXCEL FILE FOR MERGE!");
    child<QCheckBox>("CheckMerge")->click();
    stop("ENTER THE EXPORT FILE NAME!");
    name->setText("checks");
    QList<QListWidgetItem*> ticked;
    for (int i = 0; i < fields->count(); ++i)
        if (fields->item(i)->checkState() == Qt::Checked) ticked << fields->item(i);
    for (QListWidgetItem* item : ticked)
        item->setCheckState(Qt::Unchecked);
    stop("FIELD(S) ARE NOT SELECTED FOR EXPORT!");
    // The table was being formatted when the check stopped it.
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), "Formating.......");
    for (QListWidgetItem* item : ticked)
        item->setCheckState(Qt::Checked);
    summary->item(0)->setCheckState(Qt::Checked);
    for (int i = 0; i < groups->count(); ++i)
        groups->item(i)->setCheckState(Qt::Unchecked);
    stop("FIELD(S) ARE NOT SELECTED SUMMARY!");
    EXPECT_TRUE(QDir(fixture->data.folder).entryList({"checks*"}, QDir::Files).isEmpty());

    // The summary types of that try hold until the panel is opened again:
    // taking the tick off alone does not help.
    summary->item(0)->setCheckState(Qt::Unchecked);
    stop("FIELD(S) ARE NOT SELECTED SUMMARY!");
    click("CommandDATA(1)");
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    click("CommandDATA(4)");
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    // The opening named the file anew.
    const QString written = fixture->data.folder + "SHEET DATA 231.csv";
    EXPECT_EQ(messages.shown[0].text, "SHEET DATA EXPORTED, DO YOU WANT OPEN FILE?\r" + written);
    EXPECT_TRUE(QFileInfo::exists(written));
}

// Makes a file immutable, or takes that off; false where the file system
// or the user cannot.
static bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST_F(SheetExportPanelTest, AnOldFileThatCannotGoStopsTheExportWithThePanelOpen)
{
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    auto* type = child<QComboBox>("DataComboEXPTYP");
    child<QLineEdit>("txtFileName")->setText("held");
    for (const auto& [typeName, extension] :
         {std::pair{"CSV", ".csv"}, std::pair{"XML", ".xml"}, std::pair{"EXCEL", ".xlsx"}}) {
        // A folder in the file's place can be neither deleted nor written over.
        const QString old = fixture->data.folder + "held" + extension;
        ASSERT_TRUE(QDir().mkpath(old + "/inside"));
        type->setCurrentIndex(type->findText(typeName));
        messages.shown.clear();
        click("CommandDATA(4)");
        EXPECT_EQ(messages.texts(), QStringList{"Access Denied, Close all programs and try again!"})
            << typeName;
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning) << typeName;
        EXPECT_TRUE(exportPanel->isVisibleTo(window.get())) << typeName;
        EXPECT_TRUE(QFileInfo(old).isDir()) << typeName;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << typeName;
        ASSERT_TRUE(QDir(old).removeRecursively());
    }
    // A workbook's old file, under either name, that even the superuser
    // cannot delete (made immutable) stops it alike.
    type->setCurrentIndex(type->findText("EXCEL"));
    for (const char* extension : {".xls", ".xlsx"}) {
        const QString old = fixture->data.folder + "held" + extension;
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        file.close();
        if (!setImmutable(old, true)) {
            QFile::remove(old);
            std::cout << "[ NOTE ] this file system or user cannot make a file immutable\n";
            break;
        }
        messages.shown.clear();
        click("CommandDATA(4)");
        ASSERT_TRUE(setImmutable(old, false));
        EXPECT_EQ(messages.texts(), QStringList{"Access Denied, Close all programs and try again!"})
            << extension;
        EXPECT_TRUE(exportPanel->isVisibleTo(window.get())) << extension;
        ASSERT_TRUE(QFile::remove(old));
        QFile::remove(fixture->data.folder + "held.xlsx");
    }
    // Once the place is free the same export writes.
    type->setCurrentIndex(type->findText("CSV"));
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    click("CommandDATA(4)");
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    // The question names the written file after a carriage return; No leaves it unopened.
    EXPECT_EQ(messages.shown[0].text,
              "SHEET DATA EXPORTED, DO YOU WANT OPEN FILE?\r" + fixture->data.folder + "held.csv");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QFileInfo(fixture->data.folder + "held.csv").isFile());
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// XML and ACCESS say "SHEET DATA EXPORTED!" once written, ask nothing and
// put the panel away; the status line and the bar are empty again.
TEST_F(SheetExportPanelTest, XmlAndDatabaseExportsSayTheyAreDone)
{
    click("CommandDATA(0)");
    auto* type = child<QComboBox>("DataComboEXPTYP");
    for (const auto& [typeName, kind] :
         {std::pair{"XML", SheetExportType::Xml}, std::pair{"ACCESS", SheetExportType::Access}}) {
        SCOPED_TRACE(typeName);
        click("CommandDATA(1)");
        type->setCurrentIndex(type->findText(typeName));
        // Blanks round the name pass the check and stay in the file's name.
        child<QLineEdit>("txtFileName")->setText(" plain ");
        messages.shown.clear();
        click("CommandDATA(4)");
        EXPECT_EQ(messages.texts(), QStringList{"SHEET DATA EXPORTED!"});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
        EXPECT_EQ(child<QLabel>("Label3")->text(), "");
        EXPECT_EQ(window->progressBar()->value(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        const QString file = sheetExportFile(kind, fixture->data.folder, " plain ");
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(" plain ")) << file.toStdString();
        ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        if (kind == SheetExportType::Xml) {
            EXPECT_TRUE(fileText(file).contains("300")) << fileText(file).toStdString();
        } else {
            QString error;
            Connection written = Connection::openSqlite(file, &error);
            ASSERT_TRUE(written.isValid()) << error.toStdString();
            EXPECT_EQ(test::rowTexts(written, "SELECT FRMID FROM FRMDATA ORDER BY FRMID"),
                      (QStringList{"100", "200", "300"}));
        }
    }
}

// A workbook the writer cannot make (an open password it cannot carry) is
// told in the system's plain box as "Error", its number, a carriage return
// and the reason; nothing is asked and the panel goes.
TEST_F(SheetExportPanelTest, AWorkbookThatCannotBeMadeIsToldAsAnErrorInThePlainBox)
{
    const QString password = QString::fromUtf8("t\xc3\xbclip-42");
    ASSERT_TRUE(storePanelPassword(password).ok());
    runState().panelPasswordProtected = 1;
    // The password is asked once the export has begun: the status says so
    // and the bar is back at 0.
    QString statusWhileAsked;
    int barWhileAsked = -1;
    bool hourglassWhileAsked = false;
    setPanelPasswordEntryAsker([&](QWidget*) {
        statusWhileAsked = child<QLabel>("Label3")->text();
        barWhileAsked = window->progressBar()->value();
        const QCursor* pointer = QApplication::overrideCursor();
        hourglassWhileAsked = pointer && pointer->shape() == Qt::WaitCursor;
        return std::optional<QString>(password);
    });
    struct AskerReset
    {
        ~AskerReset()
        {
            setPanelPasswordEntryAsker({});
            runState().panelPasswordProtected = 0;
        }
    } reset;
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    auto* type = child<QComboBox>("DataComboEXPTYP");
    type->setCurrentIndex(type->findText("EXCEL"));
    child<QLineEdit>("txtFileName")->setText("locked");
    messages.shown.clear();
    click("CommandDATA(4)");
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.shown[0].text,
              "Error 1004\rThe open password may hold only ASCII letters, digits and signs");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_FALSE(QFileInfo::exists(fixture->data.folder + "locked.xlsx"));
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    EXPECT_EQ(statusWhileAsked, "Exporting....");
    EXPECT_EQ(barWhileAsked, 0);
    EXPECT_EQ(child<QLabel>("Label3")->text(), "");
    // The hourglass while the export works; the default pointer once it ends.
    EXPECT_TRUE(hourglassWhileAsked);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The merge workbook is chosen in an open dialog for an existing file,
// with an empty name, listing the workbooks under the filter's own name;
// cancelling it leaves the merge choices as they were.
TEST_F(SheetExportPanelTest, TheMergeWorkbookDialogListsWorkbooksAndCancelChangesNothing)
{
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    child<QCheckBox>("CheckMerge")->click();
    child<QLineEdit>("TextMergeFile")->setText("earlier.xlsx");
    QStringList filters;
    QString name = "<not opened>";
    bool existingFile = false, namesOnly = false, linksKept = false;
    whenModalOpen<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        name = dialog->selectedFiles().value(0).section(QLatin1Char('/'), -1);
        existingFile = dialog->fileMode() == QFileDialog::ExistingFile &&
                       dialog->acceptMode() == QFileDialog::AcceptOpen;
        namesOnly = dialog->testOption(QFileDialog::HideNameFilterDetails);
        linksKept = dialog->testOption(QFileDialog::DontResolveSymlinks);
        dialog->reject();
    });
    click("CommandBrowse");
    EXPECT_EQ(filters, QStringList{"Microsoft Excel Workbooks (*.xls;*.xlsx) (*.xls *.xlsx)"});
    EXPECT_EQ(name, "");
    EXPECT_TRUE(existingFile);
    EXPECT_TRUE(namesOnly);
    EXPECT_TRUE(linksKept);
    EXPECT_EQ(child<QLineEdit>("TextMergeFile")->text(), "earlier.xlsx");
}

TEST_F(SheetExportPanelTest, AMergeFileThatIsNoWorkbookIsUnableToConnect)
{
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    const QString notABook = fixture->data.folder + "notes.xlsx";
    {
        QFile f(notABook);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    child<QCheckBox>("CheckMerge")->click();
    exportPanel->chooseWorkbook = [&] { return notABook; };
    click("CommandBrowse");
    // The workbook's own plain box, then the panel's message; the cause goes
    // to the error log only.
    EXPECT_EQ(messages.texts(), (QStringList{"INVALID EXCEL WORKBOOK!", "UNABLE TO CONNECT!"}));
    EXPECT_EQ(child<QComboBox>("ComboSHEET")->count(), 0);
}

// A worksheet listed from the merge workbook but gone from it when chosen
// (the file was changed meanwhile) is "INVALID SHEET!" with the exclamation
// icon, and the ID column list stays empty.
TEST_F(SheetExportPanelTest, AWorksheetGoneFromTheMergeWorkbookIsAnInvalidSheet)
{
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    const QString book = fixture->data.folder + "merge.xlsx";
    const auto writeBook = [&book](const QStringList& names) {
        QList<exports::WorkbookSheetSource> sheets;
        for (const QString& name : names) {
            Recordset rows = Recordset::inMemory({{"FRMID", FieldType::VarWChar, 20, true}});
            rows.addNew();
            rows.setValue(0, "100");
            ASSERT_TRUE(rows.updateBatch());
            exports::WorkbookSheetSource sheet;
            sheet.name = name;
            sheet.records = rows;
            sheets << sheet;
        }
        NoProgress progress;
        ASSERT_TRUE(exports::writeWorkbook(sheets, book, {}, progress));
    };
    writeBook({"First", "Second"});
    child<QCheckBox>("CheckMerge")->click();
    exportPanel->chooseWorkbook = [&] { return book; };
    click("CommandBrowse");
    auto* worksheet = child<QComboBox>("ComboSHEET");
    ASSERT_EQ(worksheet->count(), 2);
    writeBook({"First"});
    messages.shown.clear();
    worksheet->setCurrentIndex(1);
    emit worksheet->activated(1);
    ASSERT_EQ(messages.texts(), QStringList{"INVALID SHEET!"});
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(child<QComboBox>("ComboID")->count(), 0);
}

TEST_F(SheetExportPanelTest, ALayoutRuleCanExportAtOnceWithItsSummaryPreset)
{
    LayoutRule rule;
    rule.exportRule.immediateExport = true;
    rule.exportRule.summaryPreset = "11";
    LayoutRuleTable::instance().add({231}, rule);
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith("SHEET DATA EXPORTED, DO YOU WANT OPEN FILE?"));
    auto book = office::readXlsxWorkbook(fixture->data.folder + "SHEET DATA 231.xlsx");
    ASSERT_TRUE(book) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    EXPECT_EQ(sheet.text(1, 1), "FRMID");
    // No summary type is ticked, yet the preset count of values is there.
    bool countRow = false;
    for (int row = 5; row <= sheet.lastRow; ++row)
        countRow = countRow || sheet.text(row, 1).contains("COUNT");
    EXPECT_TRUE(countRow);

    // Without a preset the export at once takes the chosen file type and
    // the default name, whatever name was typed before.
    LayoutRule atOnce;
    atOnce.exportRule.immediateExport = true;
    LayoutRuleTable::instance().add({231}, atOnce);
    auto* type = child<QComboBox>("DataComboEXPTYP");
    type->setCurrentIndex(type->findText("CSV"));
    child<QLineEdit>("txtFileName")->setText("typed");
    messages.shown.clear();
    click("CommandDATA(1)");
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    const QString csv = fixture->data.folder + "SHEET DATA 231.csv";
    EXPECT_EQ(messages.texts(), QStringList{"SHEET DATA EXPORTED, DO YOU WANT OPEN FILE?\r" + csv});
    EXPECT_EQ(fileText(csv), "FRMID,F003,F004\r\n100,A,B\r\n200,C,D\r\n300,A,A\r\n");
}

TEST_F(SheetExportPanelTest, TheFourPageLayoutGetsItsDataFileButton)
{
    auto* button = child<QPushButton>("cmdExportDatFile");
    EXPECT_FALSE(button->isVisibleTo(window.get()));
    fixture->data.exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1454001, 'Page 1')");
    fixture->data.exec(
        "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
        "(1454001, 1, 'Info', 1, 1, 4, 1, 7)");
    runState().install.siteCode = "1454"; // the list shows the layouts of the installation's site
    auto* tabs = child<QTabWidget>("SSTab1");
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    tabs->setCurrentIndex(DataCheckWindow::DataTab);
    choose(1454001);
    EXPECT_TRUE(button->isVisibleTo(window.get()));
    EXPECT_EQ(button->text(), "EXPORT .dat FILE");
    // The outside program's folder, named in install.ini and not there yet.
    struct ProgramFolder
    {
        QString saved = runState().appPath;
        ~ProgramFolder() { runState().appPath = saved; }
    } programFolder;
    runState().appPath = fixture->data.folder;
    const QString outside = fixture->data.folder + "outside";
    {
        QFile ini(fixture->data.folder + "install.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[Export]\nDataFileFolder=" + outside + "\n").toUtf8());
    }
    button->click();
    EXPECT_EQ(messages.texts(), QStringList{"DATA FILES NOT FOUND!"});
    // An export that stops at its checks makes no folder.
    EXPECT_FALSE(QFileInfo::exists(outside));

    // With the four value databases and one reading: the export panel goes
    // away, the folder is made, the form's file is in it, and the message
    // names it.
    fixture->data.exec(
        "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
        "(1454001, 5, 'AGE', 1, 1, 3, 1, 1)");
    for (const char* page : {"1454001", "1454002", "1454003", "1454004"}) {
        QString error;
        Connection values = Connection::openSqlite(
            fixture->data.folder + QStringLiteral("OMRVALUE_%1.mdb").arg(QLatin1String(page)), &error, true);
        ASSERT_TRUE(values.isOpen()) << error.toStdString();
        {
            QSqlQuery q(values.database());
            ASSERT_TRUE(q.exec("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                               "STN INTEGER, BLKNM TEXT, READVAL TEXT)"));
            if (QLatin1String(page) == QLatin1String("1454001")) {
                // Form 77 read twice, and a form number too long for the record.
                ASSERT_TRUE(q.exec("INSERT INTO TBLDATA (SHEETID, FRMID, STN, BLKNM, READVAL) VALUES "
                                   "(1454001, '77', 0, '5', '42'), (1454001, '77', 1, '5', '43'), "
                                   "(1454001, '123456789', 0, '5', '1')"));
            }
        }
        values.close();
    }
    exportPanel->show(); // left open by an earlier export
    messages.shown.clear();
    button->click();
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text,
              "DATA FILE EXPORTED.\r\n[" + outside +
                  "/]\r\n\r\nNo file for these form numbers (1 to 8 digits only): 123456789\r\n\r\nRead more "
                  "than once (only the first reading was exported): 77");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(fileText(outside + "/ExportData_00000077.dat"),
              QString(40, ' ') + "00000077" + " 42" + "00000077\r\n");

    // A file that cannot be written: "ERROR#", the number, CR and the
    // reason with the critical icon, and a line in the error log.
    ASSERT_TRUE(QFile::remove(outside + "/ExportData_00000077.dat"));
    ASSERT_TRUE(QDir().mkdir(outside + "/ExportData_00000077.dat"));
    messages.shown.clear();
    button->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith("ERROR#")) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains("\r" + outside + "/ExportData_00000077.dat"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(fileText(fixture->data.folder + "debug.log").contains("EXP.DAT"));

    choose(231);
    EXPECT_FALSE(button->isVisibleTo(window.get()));
}

TEST_F(SheetExportPanelTest, TheSqlTypeWritesToTheExchangeServer)
{
    VENDREL_REQUIRE_PG();
    test::PgServer& pg = test::PgServer::instance();
    const QString serverDb = pg.createDatabase(QStringLiteral("dvpanel"));
    // No credentials, then a server that is not there: nothing is written,
    // and the panel goes as after every export that reached its writer.
    for (const QString& credentials : {QString(), QString("127.0.0.1:1,postgres,unused,%1").arg(serverDb)}) {
        fixture->data.exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56", {credentials});
        click("CommandDATA(0)");
        click("CommandDATA(1)");
        child<QComboBox>("DataComboEXPTYP")
            ->setCurrentIndex(child<QComboBox>("DataComboEXPTYP")->findText("SQL"));
        click("CommandDATA(4)");
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].text.startsWith("UNABLE TO CONNECT WITH SQL SERVER!\r\n"))
            << messages.shown[0].text.toStdString();
        if (credentials.isEmpty()) {
            EXPECT_EQ(messages.shown[0].text,
                      "UNABLE TO CONNECT WITH SQL SERVER!\r\nSQL SERVER CREDENTIALS ARE MISSING!");
        }
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
        messages.shown.clear();
    }
    fixture->data.exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
                       {QString("127.0.0.1:%1,postgres,unused,%2").arg(pg.port()).arg(serverDb)});
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    auto* type = child<QComboBox>("DataComboEXPTYP");
    type->setCurrentIndex(type->findText("SQL"));
    // The bar counts the shown rows into the export table, then the rows
    // sent, each time back to 0; the hourglass stands meanwhile.
    auto* bar = window->findChild<QProgressBar*>("ProgressBar1");
    QList<int> steps;
    bool hourglass = true;
    const auto watching = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        steps << value;
        hourglass = hourglass && QApplication::overrideCursor() &&
                    QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    click("CommandDATA(4)");
    EXPECT_EQ(messages.texts(), (QStringList{"DATA EXPORTED.", "SHEET DATA EXPORTED!"}));
    EXPECT_EQ(steps, (QList<int>{1, 2, 3, 0, 1, 2, 3, 0}));
    EXPECT_TRUE(hourglass);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QObject::disconnect(watching);
    EXPECT_EQ(test::rowTexts(pg.connect(serverDb), "SELECT DTEXID, FRMID, F003, F004 FROM \"SHEET DATA 231\" "
                                                   "ORDER BY DTEXID"),
              (QStringList{"1|100|A|B", "2|200|C|D", "3|300|A|A"}));
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));

    // The table without a ticked column: the question is its text alone,
    // and No writes nothing and says nothing more.
    Connection serverConnection = pg.connect(serverDb);
    QSqlQuery alter(serverConnection.database());
    ASSERT_TRUE(alter.exec("ALTER TABLE \"SHEET DATA 231\" DROP COLUMN f004"));
    const auto exportAgain = [&](MessageAnswer answer) {
        messages.shown.clear();
        messages.answer(answer);
        click("CommandDATA(0)");
        click("CommandDATA(1)");
        click("CommandDATA(4)");
    };
    exportAgain(MessageAnswer::No);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "SOME FIELDS ARE NOT FOUND IN SQL TABLE, CONTINUE?");
    EXPECT_EQ(test::rowTexts(serverConnection, "SELECT COUNT(*) FROM \"SHEET DATA 231\""), QStringList{"3"});

    // A value the table's column refuses: "ERROR#", the number, a carriage
    // return and the server's reason, with the stop icon; no row written.
    ASSERT_TRUE(alter.exec("ALTER TABLE \"SHEET DATA 231\" ALTER COLUMN f003 TYPE integer USING NULL"));
    exportAgain(MessageAnswer::Yes);
    ASSERT_EQ(messages.shown.size(), 2);
    const QString failure = messages.shown[1].text;
    EXPECT_TRUE(failure.startsWith(QStringLiteral("ERROR#%1\r").arg(-1))) << failure.toStdString();
    EXPECT_TRUE(failure.contains("integer")) << failure.toStdString();
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Critical);
    EXPECT_EQ(test::rowTexts(serverConnection, "SELECT COUNT(*) FROM \"SHEET DATA 231\""), QStringList{"3"});

    // A new table the server cannot make (a field title longer than it
    // keeps a name): the plain "Error" box first, then "ERROR#" for the
    // table that is not there.
    fixture->map("4", QString(70, 'T'), "A", "A");
    messages.shown.clear();
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    child<QLineEdit>("txtFileName")->setText("unmade");
    click("CommandDATA(4)");
    ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith("Error ")) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains(QString(70, 'T'))) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[1].text.startsWith("ERROR#")) << messages.shown[1].text.toStdString();
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Critical);
}

// The timesheet layout with the server read-data store: its forms go to
// tblTimeSheet on the exchange server, once.
TEST(TimesheetButtonTest, WritesTheShownFormsOnceOnTheExchangeServer)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::ViewStoreFixture fixture(SqlEngine::Postgres, TimesheetSheetId,
                                   {{1, "Info", 7},
                                    {2, "YEAR", 1},
                                    {3, "MONTH", 1},
                                    {4, "DAY", 1},
                                    {5, "PROJECT", 1},
                                    {6, "NORMAL HRS", 1},
                                    {7, "NORMAL O.T", 1},
                                    {8, "FRIDAY O.T", 1},
                                    {9, "BONUS", 1}});
    ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
    // The blocks' titles name their columns; no value is translated.
    const QStringList titles{"YEAR",       "MONTH",      "DAY",        "PROJECT",
                             "NORMAL HRS", "NORMAL O.T", "FRIDAY O.T", "BONUS"};
    for (int i = 0; i < titles.size(); ++i)
        fixture.map(QString::number(i + 2), titles[i], "~never read~", "");
    fixture.read("7001", 0, {"2024", "5", "3", "12", "8", "1", "", "2"});
    fixture.read("7002", 0, {"2024", "5", "4", "12", "7", "0", "", "0"});
    // The exchange server of setting 56 is the server of the read data.
    const QString serverDb = fixture.server.source().section('/', -1);
    fixture.data.exec(
        "UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
        {QString("127.0.0.1:%1,postgres,unused,%2").arg(test::PgServer::instance().port()).arg(serverDb)});
    runState().install.readStore = true;
    runState().install.siteCode = "1516";
    auto window = test::openDataTab();
    window->openReadDataServer = fixture.access().openServer;
    QComboBox* sheets = window->sheetList(DataCheckWindow::DataTab);
    window->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    window->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::DataTab);
    ASSERT_GE(sheets->findData(TimesheetSheetId), 0);
    sheets->setCurrentIndex(sheets->findData(TimesheetSheetId));
    emit sheets->activated(sheets->currentIndex());
    auto* button = window->findChild<QPushButton*>("cmdExportDatFile");
    EXPECT_TRUE(button->isVisibleTo(window.get()));
    EXPECT_EQ(button->text(), "EXPORT TO SQL");

    button->click(); // nothing shown yet
    EXPECT_EQ(messages.texts(), QStringList{"NO RECORDS FOUND!"});
    messages.shown.clear();
    window->findChild<QPushButton*>("CommandDATA(0)")->click();
    ASSERT_TRUE(window->findChild<DataViewPanel*>()->shown());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" / ").toStdString();
    // The day is the form's C3S as the show gives it.
    Recordset shown = window->findChild<DataViewPanel*>()->shown()->table.clone();
    shown.moveFirst();
    const QString day = shown.text("C3S");
    ASSERT_FALSE(day.isEmpty());

    button->click();
    messages.answer(MessageAnswer::No);
    button->click();
    EXPECT_EQ(messages.shown.size(), 3) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.shown.value(0).text, "DATA EXPORTED.");
    EXPECT_TRUE(messages.shown.value(1).text.contains("7001, 7002"));
    EXPECT_EQ(test::rowTexts(fixture.server,
                             "SELECT strEmployeeNO, intYear, intMonth, intDay, intProject, intNHrs, "
                             "intOTHrs, intHOTHrs, intBonus FROM tblTimeSheet ORDER BY 1"),
              (QStringList{"7001|2024|5|" + day + "|12|8|1|0|2", "7002|2024|5|" + day + "|12|7|0|0|0"}));

    // A form the server refuses: "ERROR#", the number, a carriage return and
    // the reason, with the critical icon; the form saved before it stays.
    {
        QSqlQuery refuse(fixture.server.database());
        ASSERT_TRUE(refuse.exec(
            "ALTER TABLE tblTimeSheet ADD CONSTRAINT not7002 CHECK (strEmployeeNO <> '7002') NOT VALID"))
            << refuse.lastError().text().toStdString();
    }
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    button->click();
    ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.shown[1].text.startsWith("ERROR#")) << messages.shown[1].text.toStdString();
    EXPECT_TRUE(messages.shown[1].text.contains("\rForm 7002: ")) << messages.shown[1].text.toStdString();
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Critical);
    EXPECT_EQ(test::rowTexts(fixture.server, "SELECT strEmployeeNO FROM tblTimeSheet ORDER BY 1"),
              (QStringList{"7001", "7001", "7002"}));

    // A server that cannot be reached: text 604, CR LF and the reason.
    fixture.data.exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
                      {QString("127.0.0.1:1,postgres,unused,%1").arg(serverDb)});
    messages.shown.clear();
    button->click();
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith("UNABLE TO CONNECT WITH SQL SERVER!\r\n"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(test::rowTexts(fixture.server, "SELECT COUNT(*) FROM tblTimeSheet"), QStringList{"3"});
    test::closeDataTab(window);
}

// The data tab's captions come from the language texts by number, else stay
// as designed; "Select All" of the check tab and "EXPORT  FIELDS" of the
// export panel share text 1280.
TEST_F(SheetExportPanelTest, TheDataTabsCaptionsComeFromTheLanguageTexts)
{
    const struct
    {
        const char* control;
        int number;
        const char* design;
    } rows[] = {{"CheckALL", 1280, "Select All"},
                {"CheckAllFLD", 1280, "EXPORT  FIELDS"},
                {"CheckMerge", 1008, "MERGE EXCEL FILE"},
                {"CommandDATA(0)", 1285, "REFRESH GRID"},
                {"CommandDATA(1)", 1286, "EXPORT GRID"},
                {"CommandDATA(4)", 1304, "EXPORT DATA"},
                {"CommandDATA(5)", 402, "CANCEL"},
                {"CommandDATA(6)", 1287, "DELETE DATA"},
                {"Label2(1)", 280, "WORKSHEET"},
                {"Label2(2)", 1309, "ID MATCH FIELD"},
                {"Label2(10)", 1307, "EXPORT FILE NAME"},
                {"Label2(11)", 1308, "FILE TYPE"},
                {"LabelSHEET(1)", 19, "SHEET LAYOUT:"},
                // Kept in every language.
                {"CommandDATA(2)", 0, "EXPORT WITH GRAPH"},
                {"CheckAllSUMT", 0, "SUMMARY TYPE"},
                {"CheckAllFLDG", 0, "SUMMARY FIELDS"},
                {"Label2(16)", 0, "ID RANGE FROM:"},
                {"Label2(17)", 0, "EXPORT GRID"},
                {"Label2(18)", 0, "TO:"}};
    const auto caption = [](DataCheckWindow& w, const char* name) -> QString {
        QWidget* control = w.findChild<QWidget*>(name);
        if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
        return "<missing>";
    };
    for (const auto& row : rows)
        EXPECT_EQ(caption(*window, row.control), row.design) << row.control;

    QSet<int> numbers;
    for (const auto& row : rows)
        if (row.number) numbers.insert(row.number);
    for (const int number : {1285, 1286, 1287, 1280, 1008, 1304, 402, 280, 1309, 1307, 1308, 19, 1299})
        numbers.insert(number);
    int id = 200000;
    for (const int number : numbers)
        ASSERT_TRUE(fixture->data.exec(
            "INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, ?, 1, ?, ?)",
            {id++, number, QStringLiteral("T%1").arg(number)}));
    ASSERT_TRUE(loadLanguage(1).ok());
    std::unique_ptr<DataCheckWindow> translated = test::openDataTab();
    runState().languageRows = Recordset();
    for (const auto& row : rows)
        EXPECT_EQ(caption(*translated, row.control),
                  row.number ? QStringLiteral("T%1").arg(row.number) : QString::fromUtf8(row.design))
            << row.control;
    EXPECT_EQ(caption(*translated, "CheckALL"), caption(*translated, "CheckAllFLD"));
    translated.reset();
}

// Shown, the grid fills its tab frame but for 120 twips and the export
// panel lies over it, centred on the grid's width, which keeps its size.
TEST_F(SheetExportPanelTest, TheExportPanelLiesOverTheGridCentredOnItsWidth)
{
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
    QWidget* frame = child<QWidget>("FrameDATA");
    auto* grid = child<QTableView>("DataGridEXT");
    const QRect gridPlace(grid->mapTo(frame, QPoint()), grid->size());
    EXPECT_EQ(gridPlace.left(), 8);
    EXPECT_LE(std::abs(gridPlace.width() - (frame->width() - 16)), 1);
    EXPECT_LE(std::abs(gridPlace.bottom() + 1 - (frame->height() - 8)), 1);

    click("CommandDATA(0)");
    click("CommandDATA(1)");
    ASSERT_TRUE(exportPanel->isVisible());
    QApplication::processEvents();
    const QRect panel(exportPanel->mapTo(frame, QPoint()), exportPanel->size());
    EXPECT_GE(panel.width(), 12375 / 15);
    EXPECT_LE(std::abs(panel.left() - (grid->width() / 2 - panel.width() / 2)), 1);
    EXPECT_EQ(QRect(grid->mapTo(frame, QPoint()), grid->size()), gridPlace) << "the grid keeps its size";
    if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty())
        window->grab().save(shots + "/data-tab-export-panel.png");
}
