// The image folder tools window offscreen: its two faces, a tool command
// through its button, refused prefixes, and the read-data reset with its
// confirmation and panel password.

#include "reading/ui/ImageFolderToolsWindow.h"
#include "../BatchSheetFiles.h"
#include "core/Database.h"
#include "core/FolderPicker.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "support/OpenedPages.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Fixture that gives each test its own program folder, data database and folder of images, and
// records the messages shown. Tests build a window from formsSetup(), find its controls by object
// name and click them, then check the files left in the folder and the recorded messages. Since
// runState() is shared by the whole process, SetUp points it at the fresh folder and TearDown
// undoes what tests switch on.
class ImageFolderToolsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path ends in a slash because file names are appended to it directly everywhere
        // below; the same holds for scans.
        data = program.path() + "DATA/";
        test::makeDataDatabase(data + "DBOMR12.mdb", {}, db);
        // A failed ASSERT inside a helper only leaves the helper, so SetUp has to look for the
        // failure itself before it goes on with an unusable database.
        if (HasFatalFailure()) return;
        Database& d = database();
        // Number and name together make the list entry "5-FORM", which formsSetup() names as the
        // chosen text.
        ASSERT_TRUE(d.execute("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (5, 'FORM')", db).ok());
        ASSERT_TRUE(d.execute("INSERT INTO T600BLOCK (SHEETID, BLKNM) VALUES (5, 'Info')", db).ok());
        runState().GDATAPATH = data;
        ASSERT_TRUE(QDir(data).mkdir("scans"));
        scans = data + "scans/";
    }
    void TearDown() override
    {
        // The asker set by a test may capture that test's local variables by reference, so it must
        // not outlive the test.
        setPanelPasswordAsker({});
        runState().panelPasswordProtected = 0;
        runState().install.readStore = false;
        // The run state outlives the fixture, so its connection is replaced by an empty one before
        // the members, and with them the temporary folder, are destroyed.
        runState().dataConnection = Connection();
    }

    // A value database of sheet 5 holding one read.
    void makeSheetStore()
    {
        // The connection is local, so this method no longer holds it when a test later expects the
        // window to delete the file.
        Connection store = Connection::openSqlite(data + "OMRVALUE_5.mdb", nullptr, true);
        ASSERT_TRUE(store.isOpen());
        ASSERT_TRUE(database()
                        .execute("CREATE TABLE TBLDATA (ID INTEGER, SHEETID INTEGER, C1N INTEGER, "
                                 "SHEETREADID INTEGER)",
                                 store)
                        .ok());
        // The columns are read number 1, sheet 5, test 0 and reading 1: C1N stays 0 because the
        // read belongs to a plain sheet. In the test-and-series case further down the same column
        // holds 1234.
        ASSERT_TRUE(database().execute("INSERT INTO TBLDATA VALUES (1, 5, 0, 1)", store).ok());
    }

    // Setup of the sheet face, with sheet 5 already chosen. Tests that need the other face take
    // this and turn answerSheets on.
    ImageFolderToolsSetup formsSetup() const
    {
        ImageFolderToolsSetup setup;
        setup.folder = scans;
        setup.answerSheets = false;
        setup.chosenText = "5-FORM";
        return setup;
    }

    // Members are destroyed in reverse order, so the folder declared first goes last, after the
    // connection to the database inside it.
    test::TempProgramFolder program;
    // Gathers the messages of the whole test in the order shown. A test that compares the complete
    // list has to clear it between steps.
    test::ScriptedMessages messages;
    Connection db;
    QString data, scans;
};

} // namespace

TEST_F(ImageFolderToolsWindowTest, FacesForTestsAndForSheets)
{
    ImageFolderToolsWindow forms(formsSetup());
    EXPECT_EQ(forms.findChild<QLabel*>("Label3")->text(), "SELECT SHEET ");
    // isHidden() tells whether the control itself was hidden. isVisible() would be false for every
    // control here, as the window has not been shown yet.
    EXPECT_TRUE(forms.findChild<QRadioButton*>("OptionTest_0")->isHidden());
    auto* list = forms.findChild<QComboBox*>("DataComboSheet");
    EXPECT_EQ(list->currentText(), "5-FORM");
    // The folder box shows the folder as written: here a name in capitals
    // would be another folder, in which every tool would find nothing.
    ASSERT_NE(scans, scans.toUpper());
    EXPECT_EQ(forms.findChild<QLineEdit*>("Text1_2")->text(), scans);

    // The copy still carries "5-FORM" as its chosen text. On the test face no entry matches it,
    // which is why the list is expected to have no selection.
    ImageFolderToolsSetup sheets = formsSetup();
    sheets.answerSheets = true;
    ImageFolderToolsWindow tests(sheets);
    EXPECT_EQ(tests.findChild<QLabel*>("Label3")->text(), "SELECT ");
    EXPECT_FALSE(tests.findChild<QRadioButton*>("OptionTest_0")->isHidden());
    EXPECT_TRUE(tests.findChild<QRadioButton*>("OptionTest_0")->isChecked());
    EXPECT_EQ(tests.findChild<QComboBox*>("DataComboSheet")->currentIndex(), -1); // no test here
    const std::pair<const char*, const char*> captions[] = {{"chkSubFolders", "INCLUDE SUBFOLDERS"},
                                                            {"CheckDuplex", "RENAME FOR DUPLEX"},
                                                            {"cmdRename", "RENAME"},
                                                            {"cmdRemovePfix", "REMOVE PREFIX"},
                                                            {"cmdReplace", "REPLACE PREFIX"},
                                                            {"cmdJPGToTIF", "CONVERT JPG TO TIF"},
                                                            {"cmdResize100", "RESIZE TO 100 DPI"},
                                                            {"chkRepOrg", "REPLACE ORIGINAL"},
                                                            {"cmdMERGETIFF", "MERGE TIFF"},
                                                            {"cmdSplitMulti", "SPLIT MULTI-PAGE TIFF"},
                                                            {"OptionTest_0", "TEST"},
                                                            {"OptionTest_1", "SERIES"},
                                                            {"cmdCLEARREAD", "CLEAR READ DATA"}};
    for (const auto& [name, text] : captions) {
        // Buttons, check boxes and radio buttons all have a "text" property, so one loop can read
        // them as plain widgets without a cast for each class.
        auto* widget = tests.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->property("text").toString(), QString::fromLatin1(text)) << name;
    }
    // These labels are looked up by their text alone, so the check holds wherever they stand in
    // the window.
    QStringList labels;
    for (const QLabel* label : tests.findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"FOLDER", "PREFIX", "REPLACE PREFIX WITH"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(text))) << text;

    // The help icon opens the tools' page of the help site; the window keeps its size.
    EXPECT_EQ(forms.windowTitle(), " RESET IMAGE & DATA");
    forms.show();
    // Equal minimum and maximum sizes are how Qt expresses a window that cannot be resized.
    EXPECT_EQ(forms.minimumSize(), forms.maximumSize());
    // Records the https pages opened while it exists, so the click can be checked by the address
    // asked for.
    test::OpenedPages pages({QStringLiteral("https")});
    auto* help = forms.findChild<QToolButton*>("imgHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toolTip(), "Help");
    help->click();
    ASSERT_EQ(pages.opened.size(), 1);
    // Only the end of the address is compared; the part before the path is left open.
    EXPECT_TRUE(pages.opened[0].toString().endsWith("/webinfo/Help.aspx?ModuleId=23&TopID=176&GRP=DUZ"))
        << pages.opened[0].toString().toStdString();
}

// The captions come from the loaded language by their numbers; a number
// the language lacks leaves the control's own caption. The label over the
// reset list takes its text after them. Every text-bearing control takes
// the standard font.
TEST_F(ImageFolderToolsWindowTest, TheCaptionsComeFromTheLanguageAndTheControlsTakeTheStandardFont)
{
    const std::pair<int, const char*> texts[] = {
        {537, "CARPETA"}, {545, "INCLUIR SUBCARPETAS"}, {542, "RENOMBRAR"}, {572, "ELEGIR HOJA"}};
    // The rows need distinct IDs; they count up from a high number to stay clear of the rows the
    // database already has.
    int id = 900100;
    for (const auto& [number, text] : texts)
        ASSERT_TRUE(database()
                        .execute("INSERT INTO T000MASTER (ID,MSTID,CRIT1,CRIT2,DESCR) VALUES (?,5000,3,?,?)",
                                 db, {id++, number, QString::fromLatin1(text)})
                        .ok());
    ASSERT_TRUE(loadLanguage(3).ok());
    ImageFolderToolsWindow window(formsSetup());
    // A caption replaced by the language moves the English text to the tooltip, while a control
    // without a translation keeps its caption and has an empty tooltip. Label3 also shows the
    // added trailing space: text 572, "ELEGIR HOJA", becomes "ELEGIR HOJA ", and its tooltip is
    // the bare "SELECT".
    const struct
    {
        const char* control;
        const char* caption;
        const char* toolTip;
    } cases[] = {
        {"Label1_2", "CARPETA", "FOLDER"},
        {"chkSubFolders", "INCLUIR SUBCARPETAS", "INCLUDE SUBFOLDERS"},
        {"cmdRename", "RENOMBRAR", "RENAME"},
        {"Label3", "ELEGIR HOJA ", "SELECT"},
        {"cmdRemovePfix", "REMOVE PREFIX", ""},
        {"Label1_0", "PREFIX", ""},
        {"chkRepOrg", "REPLACE ORIGINAL", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        auto* control = window.findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->property("text").toString(), QString::fromLatin1(c.caption));
        EXPECT_EQ(control->toolTip(), QString::fromLatin1(c.toolTip));
    }
    for (const char* name :
         {"cmdRename", "Text1_2", "Label1_0", "chkSubFolders", "OptionTest_0", "DataComboSheet", "lblMsg"}) {
        SCOPED_TRACE(name);
        auto* control = window.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        // family() gives the name that was asked for, not the font the system found for it, so
        // this holds on machines without that font.
        EXPECT_EQ(control->font().family(), "MS Sans Serif");
        EXPECT_EQ(control->font().pointSize(), 8);
    }
    // The loaded language is shared by all tests in the process, so it is set back to 0 for the
    // ones that follow.
    ASSERT_TRUE(loadLanguage(0).ok());
}

// Duplex renaming takes its suffixes from setting 602/32 as the window
// finds it when it opens: the two first of a list, and A and B where the
// setting holds no list.
TEST_F(ImageFolderToolsWindowTest, DuplexRenamingTakesTheSuffixesOfTheSetting)
{
    // With "F,R,Z" the three files take F, R and again F: the suffixes alternate and Z is not
    // used. "X" has no second entry, so it counts as no list and gives A, B, A, as Null does.
    const struct
    {
        QVariant setting;
        QStringList expected;
    } cases[] = {
        {QString("F,R,Z"), {"P1F.tif", "P2R.tif", "P3F.tif"}},
        {QString("X"), {"P1A.tif", "P2B.tif", "P3A.tif"}},
        {QVariant(QMetaType::fromType<QString>()), {"P1A.tif", "P2B.tif", "P3A.tif"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.isNull() ? std::string("Null") : c.setting.toString().toStdString());
        ASSERT_TRUE(database()
                        .execute("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=32", db, {c.setting})
                        .ok());
        // The files renamed in the previous case must go first, as the final check compares the
        // whole content of the folder.
        for (const QString& name : QDir(scans).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(scans + name));
        for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
            // Empty files are enough, since renaming only deals with names. Each one is closed
            // when f leaves the loop body.
            QFile f(scans + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The window is built after the setting is written and anew for each case, because it
        // reads the suffixes when it opens.
        ImageFolderToolsWindow window(formsSetup());
        // The box is ticked before the prefix is typed, since ticking empties the prefix box. In
        // the other order "P" would be lost.
        window.findChild<QCheckBox*>("CheckDuplex")->click();
        window.findChild<QLineEdit*>("Text1_0")->setText("P");
        window.findChild<QPushButton*>("cmdRename")->click();
        // entryList() sorts by name by default, so the expected names can be listed in the order
        // of their numbers.
        EXPECT_EQ(QDir(scans).entryList(QDir::Files), c.expected);
    }
}

// The reset of a test finds the value database of its series by the digits
// of setting 602/34 as the window finds it when it opens: with 2 digits test
// 1234 is of series 12, with 1 of series 123.
TEST_F(ImageFolderToolsWindowTest, TheResetOfATestFindsItsSeriesByTheDigitsOfTheSetting)
{
    Database& d = database();
    // The test row supplies the list entry "1234-MATHS", and the answer row ties the test to sheet
    // 5. Both are needed to arrive at the store of sheet 5.
    ASSERT_TRUE(d.execute("INSERT INTO T605TEST (EXID, EXNAME, EXTYPE) VALUES (1234, 'MATHS', '')", db).ok());
    ASSERT_TRUE(
        d.execute("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (1234, 5, 'Info1')", db).ok());
    // The setting says how many digits to drop from the end: 1234 without two digits is 12, the
    // series in the store's name, while without one it is 123, for which there is no store. The
    // second case must therefore leave the file alone.
    const struct
    {
        const char* digits;
        QString message;
        bool storeLeft;
    } cases[] = {
        {"2", "DATA DELETED!", false},
        {"1", "READ DATA NOT FOUND FOR TEST [1234-MATHS]!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        ASSERT_TRUE(d.execute("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=34", db,
                              {QString::fromLatin1(c.digits)})
                        .ok());
        {
            // The inner block ends the connection's life before the window tries to delete the
            // file. The name holds sheet 5 and series 12.
            Connection store = Connection::openSqlite(data + "OMRVALUE_5_12.mdb", nullptr, true);
            ASSERT_TRUE(store.isOpen());
            ASSERT_TRUE(d.execute("CREATE TABLE IF NOT EXISTS TBLDATA (ID INTEGER, SHEETID INTEGER, "
                                  "C1N INTEGER, SHEETREADID INTEGER)",
                                  store)
                            .ok());
            // C1N carries the test number, and this is the only row, so nothing of another test
            // remains to keep the file for.
            ASSERT_TRUE(d.execute("INSERT INTO TBLDATA VALUES (1, 5, 1234, 1)", store).ok());
        }
        ImageFolderToolsSetup setup = formsSetup();
        setup.answerSheets = true;
        setup.chosenText = "1234-MATHS";
        ImageFolderToolsWindow window(setup);
        // Makes sure the test really is selected; otherwise the click would fail for want of a
        // choice and say nothing about the series.
        ASSERT_EQ(window.findChild<QComboBox*>("DataComboSheet")->currentText(), "1234-MATHS");
        window.findChild<QPushButton*>("cmdCLEARREAD")->click();
        EXPECT_EQ(messages.texts().last(), c.message);
        EXPECT_EQ(QFile::exists(data + "OMRVALUE_5_12.mdb"), c.storeLeft);
    }
}

// Runs a refused rename and then a good one over the same files, so the second also shows that the
// first changed nothing.
TEST_F(ImageFolderToolsWindowTest, RenameButtonRunsOverTheFolderAndReports)
{
    // Created out of order on purpose: numbering goes by name, so a.jpg becomes SCH1.jpg, b.tif
    // SCH2.tif and c.bmp SCH3.bmp, each keeping its extension.
    for (const char* name : {"b.tif", "a.jpg", "c.bmp"}) {
        QFile f(scans + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ImageFolderToolsWindow window(formsSetup());
    // A prefix with a path in it would carry the renamed files out of the folder, so it has to be
    // refused before any file is touched.
    window.findChild<QLineEdit*>("Text1_0")->setText("../x");
    window.findChild<QPushButton*>("cmdRename")->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().last().startsWith("INVALID PREFIX"));
    EXPECT_TRUE(QFile::exists(scans + "a.jpg"));

    window.findChild<QLineEdit*>("Text1_0")->setText("SCH");
    window.findChild<QPushButton*>("cmdRename")->click();
    EXPECT_EQ(messages.texts().last(), "3 FILE(S) RENAMED.\r\n0 FILE(S) SKIPPED.");
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Warning);
    // The progress label stays at its last state after the run: files done, files in all, then the
    // folder.
    EXPECT_EQ(window.findChild<QLabel*>("lblMsg")->text(), "[3/3]  " + scans);
    EXPECT_EQ(QDir(scans).entryList(QDir::Files), (QStringList{"SCH1.jpg", "SCH2.tif", "SCH3.bmp"}));

    // Ticking duplex empties the prefix box, and unticking does not bring it back.
    window.findChild<QCheckBox*>("CheckDuplex")->click();
    EXPECT_TRUE(window.findChild<QLineEdit*>("Text1_0")->text().isEmpty());
    window.findChild<QCheckBox*>("CheckDuplex")->click();
    EXPECT_FALSE(window.findChild<QCheckBox*>("CheckDuplex")->isChecked());
    EXPECT_TRUE(window.findChild<QLineEdit*>("Text1_0")->text().isEmpty());
}

// The folder picker fills the folder box; cancelling it empties the box,
// and a tool then touches nothing (not even the current folder) and reports
// 0 and 0.
TEST_F(ImageFolderToolsWindowTest, ACancelledFolderPickerLeavesNothingToWorkOn)
{
    // Stands in for the folder dialog and returns whatever answer holds. An empty string is what a
    // cancelled dialog gives.
    struct : FolderPicker
    {
        QString answer;
        QString pickFolder(QWidget*, const QString&) override { return answer; }
    } picker;
    FolderPicker* before = folderPicker();
    setFolderPicker(&picker);
    const QString workingFolder = QDir::currentPath();
    // The current folder is made the one with a.jpg in it, so a tool that took the empty box for
    // the current folder would rename that file and fail the last check.
    ASSERT_TRUE(QDir::setCurrent(scans));
    QFile f(scans + "a.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    ImageFolderToolsWindow window(formsSetup());
    auto* box = window.findChild<QLineEdit*>("Text1_2");
    // This folder does not exist; the box is expected to take the picker's answer just as it
    // comes.
    picker.answer = scans + "picked";
    window.findChild<QPushButton*>("cmdBrowse")->click();
    EXPECT_EQ(box->text(), scans + "picked");
    picker.answer.clear();
    window.findChild<QPushButton*>("cmdBrowse")->click();
    EXPECT_EQ(box->text(), "");
    window.findChild<QLineEdit*>("Text1_0")->setText("SCH");
    window.findChild<QPushButton*>("cmdRename")->click();
    EXPECT_EQ(messages.texts().last(), "0 FILE(S) RENAMED.\r\n0 FILE(S) SKIPPED.");
    EXPECT_EQ(QDir(scans).entryList(QDir::Files), QStringList{"a.jpg"});

    // The working folder belongs to the whole process and now lies in the temporary folder, so it
    // is put back before that is removed.
    QDir::setCurrent(workingFolder);
    // The picker is a local object, so the registered pointer must be set back before the test
    // returns, or it would dangle.
    setFolderPicker(before);
}

// The reset asks nothing, even under password protection.
TEST_F(ImageFolderToolsWindowTest, ResetRunsWithoutAQuestion)
{
    makeSheetStore();
    if (HasFatalFailure()) return;
    ImageFolderToolsWindow window(formsSetup());
    auto* clear = window.findChild<QPushButton*>("cmdCLEARREAD");

    // With the server's read-data store and no server settings: its
    // message, the reason on the next line, and nothing deleted.
    runState().install.readStore = true;
    // An empty setting 602/56 stands for missing server settings, so the reset stops at the
    // connection and the local store must survive.
    ASSERT_TRUE(database().execute("UPDATE T000MASTER SET DESCR='' WHERE MSTID=602 AND ID=56", db).ok());
    clear->click();
    runState().install.readStore = false;
    EXPECT_EQ(messages.texts(),
              QStringList{"UNABLE TO CONNECT WITH SQL SERVER!\r\nSQL SERVER CREDENTIALS ARE MISSING!"});
    EXPECT_TRUE(QFile::exists(data + "OMRVALUE_5.mdb"));
    // Clears the server message so that the next comparison can demand a list of exactly one
    // message.
    messages.shown.clear();

    runState().panelPasswordProtected = 1;
    int asked = 0;
    // The asker counts its calls and refuses each one, so a reset that did ask would show both in
    // the count and in the file being left.
    setPanelPasswordAsker([&](QWidget*) {
        ++asked;
        return false;
    });
    clear->click();
    EXPECT_EQ(messages.texts(), QStringList{"DATA DELETED!"});
    EXPECT_FALSE(QFile::exists(data + "OMRVALUE_5.mdb"));
    EXPECT_EQ(asked, 0);

    // Again: nothing left to reset.
    clear->click();
    // On this face the message says SHEET and names the chosen entry; the reset of a test says
    // TEST instead.
    EXPECT_EQ(messages.texts().last(), "READ DATA NOT FOUND FOR SHEET [5-FORM]!");

    // No entry chosen.
    window.findChild<QComboBox*>("DataComboSheet")->setCurrentIndex(-1);
    clear->click();
    EXPECT_EQ(messages.texts().last(), "SELECT SHEET FIRST!");
}
