// The reading window on a temporary data database: the lists, the read
// command on a folder of drawn sheets, and STOP during a pending prompt.

#include "reading/ui/ReadingWindow.h"
#include "../BatchSheetFiles.h"
#include "core/Database.h"
#include "core/Language.h"
#include "core/LastSelections.h"
#include "core/RunState.h"
#include "layout/BuiltInLayouts.h"
#include "layout/ScanSimulation.h"
#include "layout/SheetImage.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "reading/IdentifierEntry.h"
#include "reading/IdentifierStore.h"
#include "reading/SheetPictures.h"
#include "reading/ui/SheetView.h"
#include "reading/ui/WindowPrompt.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "schema/server/ServerTables.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"
#include "support/OpenedPages.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vendrel;

namespace {

// A blank 5 x 6.5 inch page tagged 200 dpi, saved at `path`.
bool saveBlankPageAt200Dpi(const QString& path)
{
    QImage page(1000, 1300, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(qRound(200 / 0.0254));
    page.setDotsPerMeterY(qRound(200 / 0.0254));
    return page.save(path);
}

// Presses STOP as soon as the prompt panel shows, noting its message and
// whether STOP was offered; skips the prompt after a minute so that a run
// never hangs.
class StopAtThePrompt
{
public:
    explicit StopAtThePrompt(ReadingWindow& w)
    {
        auto* panel = w.findChild<QFrame*>("FrameERRDLG");
        auto* stop = w.findChild<QPushButton*>("CommandCLOSE");
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [this, &w, panel, stop] {
            if (!panel->isVisibleTo(&w)) return;
            promptSeen = w.findChild<QLabel*>("LabelERRPROMPT")->text();
            panelSize = panel->size();
            stopShown = stop->isVisibleTo(&w);
            poll.stop();
            QTest::mouseClick(stop, Qt::LeftButton);
            // As the batch is still ending the sheet in work.
            runningAfterStop = w.batchRunning();
            stopShownAfterStop = stop->isVisibleTo(&w);
            settingsEnabledAfterStop = w.findChild<QToolButton*>("ImageSettings")->isEnabled();
            previewShownAfterStop = w.findChild<QCheckBox*>("CheckPreview")->isVisibleTo(&w);
        });
        poll.start();
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&w] {
            QTest::mouseClick(w.findChild<QPushButton*>("CommandERRSKIP"), Qt::LeftButton);
        });
        guard.start(60000);
    }

    QString promptSeen;
    QSize panelSize;
    bool stopShown = false;
    bool runningAfterStop = false;
    bool stopShownAfterStop = true;
    bool settingsEnabledAfterStop = false;
    bool previewShownAfterStop = true;

private:
    QTimer poll;
    QTimer guard;
};

// How many pixels of a picture show the green the reader paints the marks
// it read with: pure, or laid half over the scan at a prompt.
int greenPixels(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int green = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            if (qGreen(p) > qRed(p) + 100 && qGreen(p) > qBlue(p) + 100) ++green;
        }
    return green;
}

class ReadingWindowTest : public ::testing::Test
{
protected:
    // The installation reads onto the server, into the database setting 56
    // names.
    void readOntoServer(const test::PgServer& pg, const QString& serverDb)
    {
        folder.writeInstallIni("[Installation]\nREADSTORE=1\n[Credentials]\nExchangeUser=postgres\n"
                               "ExchangePassword=unused\n");
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
             {QString("127.0.0.1:%1,postgres,unused,%2").arg(pg.port()).arg(serverDb)});
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        d = dir.path() + QLatin1Char('/');
        db = Connection::openSqlite(d + "DBOMR12.mdb", nullptr, true);
        ASSERT_TRUE(db.isOpen());
        QSqlQuery(db.database()).exec("PRAGMA synchronous=OFF");
        ASSERT_TRUE(schema::createBaseSchema(db).ok());
        runState().dataConnection = db;
        runState().GDATAPATH = d;
        schema::SchemaUpgrader upgrader;
        ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
        // Built-in layouts, automatic mode by default.
        for (const auto& [id, value] : {std::pair{26, "1"}, std::pair{25, "40"}, std::pair{39, "0"}}) {
            QSqlQuery q(db.database());
            ASSERT_TRUE(
                runQuery(q, "UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?", {QString(value), id}));
        }
        QDir(d).mkdir("scans");
        scans = d + "scans/";
    }
    void TearDown() override
    {
        runState().dataConnection = Connection();
        runState().GDATAPATH.clear();
    }
    void exec(const QString& sql, const QVariantList& params = {})
    {
        QSqlQuery q(db.database());
        ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString();
    }
    static void chooseRow(ReadingWindow& w, const char* listName, const QString& text)
    {
        auto* list = w.findChild<QComboBox*>(listName);
        ASSERT_NE(list, nullptr);
        const int row = list->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        list->setCurrentIndex(row);
        emit list->activated(row);
    }
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    // Chooses layout 231 and the scans folder and selects every file, as an
    // operator does before READ SHEET; false when no session came of it.
    // Chooses layout 231 and the scans folder; false when no session began.
    bool chooseSheet231(ReadingWindow& w)
    {
        auto* list = w.findChild<QComboBox*>("DataComboSheet");
        chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
        if (!w.session()) return false;
        w.setImageFolder(scans);
        return true;
    }
    bool chooseSheet231AndSelectEveryFile(ReadingWindow& w)
    {
        if (!chooseSheet231(w)) return false;
        w.findChild<QListWidget*>("File1")->selectAll();
        return true;
    }

    // Reads the selected files with the manual prompt: at the first prompt
    // that offers CONTINUE, `beforeContinue` runs and CONTINUE is pressed,
    // and where the focus went and whether the prompt stayed open are kept;
    // every later prompt is skipped.
    struct FirstContinue
    {
        bool pressed = false;
        QWidget* focused = nullptr;
        bool stayedOpen = false;
    };
    static FirstContinue continueOnceThenSkip(ReadingWindow& w, const std::function<void()>& beforeContinue)
    {
        auto* panel = w.findChild<QFrame*>("FrameERRDLG");
        FirstContinue seen;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!panel->isVisibleTo(&w)) return;
            auto* proceed = w.findChild<QPushButton*>("CommandERRCON");
            if (proceed->isVisibleTo(&w) && !seen.pressed) {
                seen.pressed = true;
                beforeContinue();
                proceed->click();
                seen.focused = w.focusWidget();
                seen.stayedOpen = panel->isVisibleTo(&w);
                return;
            }
            QTest::mouseClick(w.findChild<QPushButton*>("CommandERRSKIP"), Qt::LeftButton);
        });
        poll.start();
        w.readSheets();
        poll.stop();
        return seen;
    }

    // The last choice outlives the window; a test that chose a test leaves
    // none behind for the next one.
    static void forgetTheChosenTest()
    {
        runState().GEXIDS.clear();
        runState().GEXNMS.clear();
        runState().GSHIDS.clear();
        saveLastSelections();
    }

    QTemporaryDir dir;
    QString d, scans;
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    Connection db;
};

} // namespace

TEST_F(ReadingWindowTest, ListsTheTestsForAnswerSheetsAndTheSheetsForForms)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths'), (30, '', 'Physics'), "
         "(40, '', 'No key')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID) VALUES "
         "(12,231,'Info1'),(30,231,'Info1'),(40,231,'1')");
    {
        ReadingWindow w(ReaderType::AnswerSheets);
        EXPECT_EQ(w.objectName(), "OMRFORM");
        auto* list = w.findChild<QComboBox*>("DataComboTest");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(w.findChild<QComboBox*>("DataComboSheet"), nullptr);
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        // Highest test first; a test whose key has no test-identifier block is not listed.
        EXPECT_EQ(texts, (QStringList{"30-Physics", "12-Maths"}));
        EXPECT_EQ(list->currentIndex(), -1);
    }
    {
        ReadingWindow w(ReaderType::Forms);
        auto* list = w.findChild<QComboBox*>("DataComboSheet");
        ASSERT_NE(list, nullptr);
        EXPECT_GE(list->findText("231-", Qt::MatchStartsWith), 0);
        EXPECT_GE(list->findText("232-", Qt::MatchStartsWith), 0);
        chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
        ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
        EXPECT_EQ(w.session()->sheetId, 231);
    }
}

// What the window offers follows the reader type (the key and the
// registered-identifier check only for answer sheets) and the installation
// (the custom index only where read data go to the server).
TEST_F(ReadingWindowTest, TheOfferedChoicesFollowTheReaderTypeAndTheReadStore)
{
    const struct
    {
        ReaderType type;
        bool readStore;
    } cases[] = {{ReaderType::AnswerSheets, false},
                 {ReaderType::AnswerSheets, true},
                 {ReaderType::Forms, false},
                 {ReaderType::Forms, true}};
    for (const auto& c : cases) {
        const bool answerSheets = c.type == ReaderType::AnswerSheets;
        SCOPED_TRACE(
            QString("answer sheets %1, read store %2").arg(answerSheets).arg(c.readStore).toStdString());
        folder.writeInstallIni(c.readStore ? "[Installation]\nREADSTORE=1\n"
                                           : "[Installation]\nREADSTORE=0\n");
        ASSERT_EQ(runState().install.readStore, c.readStore);
        ReadingWindow w(c.type);
        const auto shown = [&](const char* name) {
            auto* widget = w.findChild<QWidget*>(name);
            return widget != nullptr && widget->isVisibleTo(&w);
        };
        EXPECT_EQ(shown("DataComboTest"), answerSheets);
        EXPECT_EQ(shown("DataComboSheet"), !answerSheets);
        EXPECT_EQ(shown("CommandKEY"), answerSheets);
        EXPECT_EQ(shown("CheckVALID"), answerSheets);
        EXPECT_EQ(shown("CheckCustom"), c.readStore);
        EXPECT_TRUE(shown("CommandFORM"));
        EXPECT_TRUE(shown("CommandSORT"));
        EXPECT_FALSE(shown("CommandCLOSE"));
        EXPECT_FALSE(shown("CheckPreview"));
        EXPECT_EQ(w.findChild<QCheckBox*>("CheckVALID")->text(), "REGISTERED ID ONLY");
        EXPECT_EQ(w.findChild<QCheckBox*>("CheckCustom")->text(), "CUSTOM INDEX");
        EXPECT_EQ(w.findChild<QPushButton*>("CommandKEY")->text(), "GET KEY");
        std::vector<std::pair<const char*, const char*>> captions{
            {"CommandFORM", "READ SHEET"},  {"CommandSORT", "SORT"},
            {"OptionSTOP_0", "AUTO"},       {"OptionSTOP_1", "ALERT"},
            {"OptionSTOP_2", "MANUAL"},     {"CheckPreview", "PREVIEW ORIGINAL"},
            {"chkContinues", "CONTINUOUS"}, {"LabelFile_6", "LOCATE SHEETS (*.bmp)"}};
        if (answerSheets)
            captions.insert(
                captions.end(),
                {{"OptionTest_0", "TEST"}, {"OptionTest_1", "SERIES"}, {"CheckSKIPTEST", "SKIP TEST"}});
        else
            captions.push_back({"CheckDuplex", "DUPLEX"});
        for (const auto& [name, text] : captions) {
            auto* widget = w.findChild<QWidget*>(name);
            ASSERT_NE(widget, nullptr) << name;
            EXPECT_EQ(widget->property("text").toString(), QString::fromLatin1(text)) << name;
        }
    }
}

// The prompt and grid panels carry their captions, mnemonics included.
TEST_F(ReadingWindowTest, ThePromptPanelsCarryTheirCaptions)
{
    ReadingWindow w(ReaderType::AnswerSheets);
    const std::pair<const char*, const char*> captions[] = {
        {"LabelERRINFO1", "Candidate ID"}, {"LabelERRINFO", "Test ID"},
        {"CommandERRCON", "CONTINUE"},     {"CommandERRCONS", "&ACCEPT"},
        {"CommandERRSKIP", "&SKIP"},       {"CommandMRKIDX", "&MARK INDEX && RE-READ"},
        {"CommandRDAGN", "RE-READ"},       {"cmdSaveGrid", "Accept"},
        {"cmdCloseGrid", "Skip"},          {"lblDataGrid", "Data Verification [Manual]"},
    };
    for (const auto& [name, text] : captions) {
        auto* widget = w.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->property("text").toString(), QString::fromLatin1(text)) << name;
    }
}

// The captions come from the loaded language by their numbers: a control
// the language has a text for shows it, with its own caption as its tool
// tip; one without keeps its own caption and no tool tip. The window's
// title and the icons' tool tips are not looked up. Every text-bearing
// control takes the standard font.
TEST_F(ReadingWindowTest, TheCaptionsComeFromTheLanguageAndTheControlsTakeTheStandardFont)
{
    const std::pair<int, const char*> texts[] = {{5, "LEER HOJA"},      {534, "AUTOMATICO"},
                                                 {573, "BUSCAR HOJAS"}, {341, "ELEGIR"},
                                                 {529, "RESTAN"},       {561, "ACEPTAR"},
                                                 {565, "UMBRAL"},       {532, "INCIDENCIAS"},
                                                 {459, "&PARAR"},       {556, "HOJAS EN DISCO DURO"}};
    int id = 900100;
    for (const auto& [number, text] : texts)
        exec("INSERT INTO T000MASTER (ID,MSTID,CRIT1,CRIT2,DESCR) VALUES (?,5000,3,?,?)",
             {id++, number, QString::fromUtf8(text)});
    ASSERT_TRUE(loadLanguage(3).ok());
    ReadingWindow w(ReaderType::AnswerSheets);
    const struct
    {
        const char* control;
        const char* caption;
        const char* toolTip;
    } cases[] = {
        {"CommandFORM", "LEER HOJA", "READ SHEET"},
        {"OptionSTOP_0", "AUTOMATICO", "AUTO"},
        {"LabelFile_6", "BUSCAR HOJAS", "LOCATE SHEETS (*.bmp)"},
        {"Label3", "ELEGIR", "SELECT"},
        {"LabelFile_0", "RESTAN", "REMAIN"},
        {"LabelFile_5", "INCIDENCIAS", "RECORDED ISSUES"},
        {"CommandCLOSE", "&PARAR", "&STOP"},
        {"LabelINST", "HOJAS EN DISCO DURO", "IMPORTANT : SHEETS SHOULD BE PLACED ON HARD DISK"},
        // One number, two controls: each keeps its own caption as its tip.
        {"CommandERRCONS", "ACEPTAR", "&ACCEPT"},
        {"cmdSaveGrid", "ACEPTAR", "Accept"},
        {"Label1", "UMBRAL", "THR"},
        // No text of these numbers in the language.
        {"CommandSORT", "SORT", ""},
        {"OptionSTOP_1", "ALERT", ""},
        {"LabelFile_1", "DONE", ""},
        {"CheckSKIPTEST", "SKIP TEST", ""},
        {"CommandERRCON", "CONTINUE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        auto* control = w.findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(c.caption));
        EXPECT_EQ(control->toolTip(), QString::fromUtf8(c.toolTip));
    }
    EXPECT_EQ(w.windowTitle(), "READ SHEET");
    EXPECT_EQ(w.findChild<QToolButton*>("ImageSettings")->toolTip(), "Settings");

    for (const char* name : {"CommandFORM", "OptionSTOP_2", "CheckVALID", "LabelINST", "TextIssue",
                             "TextFileTotal", "DataComboTest", "LabelERRPROMPT", "lblDataGrid"}) {
        SCOPED_TRACE(name);
        auto* control = w.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->font().family(), "MS Sans Serif");
        EXPECT_EQ(control->font().pointSize(), 8);
    }
    ASSERT_TRUE(loadLanguage(0).ok());
}

// The verification grid stands over the sheet at its right, 8 pixels (120
// twips) left of the vertical scroll bar and 8 pixels from the area's top and
// bottom, whatever the window's size; its buttons stand 8 pixels above its
// bottom and its table reaches to 8 pixels above them. The prompt is centred
// over the sheet, which fills the window below the file panel.
TEST_F(ReadingWindowTest, TheGridKeepsItsPlaceBesideTheScrollBarOnResize)
{
    ReadingWindow w(ReaderType::Forms);
    auto* view = w.findChild<SheetView*>("PictureSHEETBASE");
    auto* grid = w.findChild<QFrame*>("FraGrid");
    auto* prompt = w.findChild<QFrame*>("FrameERRDLG");
    ASSERT_TRUE(view && grid && prompt);
    QImage tall(500, 3000, QImage::Format_RGB32);
    tall.fill(Qt::white);
    view->showImage(tall);
    w.show();
    grid->show();
    prompt->show();
    for (const QSize size : {QSize(1100, 800), QSize(1400, 1000), QSize(1024, 720)}) {
        SCOPED_TRACE(QString("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        w.resize(size);
        QApplication::processEvents();
        ASSERT_TRUE(view->verticalScrollBar()->isVisible());
        const QRect bar(view->verticalScrollBar()->mapTo(&w, QPoint(0, 0)),
                        view->verticalScrollBar()->size());
        const QRect area(view->mapTo(&w, QPoint(0, 0)), view->size());
        const QRect frame(grid->mapTo(&w, QPoint(0, 0)), grid->size());
        EXPECT_EQ(frame.right() + 1 + 8, bar.left());
        EXPECT_EQ(frame.top(), area.top() + 8);
        EXPECT_EQ(frame.height(), area.height() - 16);
        auto* accept = w.findChild<QPushButton*>("cmdSaveGrid");
        auto* skip = w.findChild<QPushButton*>("cmdCloseGrid");
        auto* values = w.findChild<QTableWidget*>("grdData");
        EXPECT_EQ(accept->mapTo(grid, QPoint(0, 0)).y(), grid->height() - accept->height() - 8);
        EXPECT_EQ(skip->mapTo(grid, QPoint(0, 0)).y(), accept->mapTo(grid, QPoint(0, 0)).y());
        EXPECT_EQ(values->mapTo(grid, QPoint(0, values->height())).y() + 8,
                  accept->mapTo(grid, QPoint(0, 0)).y());
        // The button panel (4330 twips) 8 pixels from the right edge; the
        // sheet area across the window's width down to its bottom.
        auto* buttons = w.findChild<QFrame*>("FrameBTN");
        EXPECT_EQ(buttons->width(), 289);
        EXPECT_EQ(buttons->mapTo(&w, QPoint(buttons->width(), 0)).x(), w.width() - 8);
        EXPECT_EQ(area.left(), 0);
        EXPECT_EQ(area.right(), w.width() - 1);
        EXPECT_EQ(area.bottom(), w.height() - 1);
        const QRect asked(prompt->mapTo(&w, QPoint(0, 0)), prompt->size());
        EXPECT_LE(std::abs((asked.left() - area.left()) - (area.right() - asked.right())), 1);
    }
}

// The sheet list holds the layouts with a candidate-number block whose
// seven-digit identifier begins with 0000, 0101, 0112 or the site code: so
// the data form 999001 (0999…) is not listed, whatever setting 26 says.
TEST_F(ReadingWindowTest, TheSheetListHoldsTheLayoutsOfThisSiteAndTheSharedRanges)
{
    runState().install.siteCode = "1000";
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1000001, 'Own'), (1000002, 'No number'), "
         "(2000001, 'Other site'), (101005, 'Shared'), (112001, 'Standard'), (999001, 'DATA FORM')");
    exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM) VALUES (1000001, 1, 'Info'), (1000002, 1, 'Q1'), "
         "(2000001, 1, 'Info'), (101005, 1, 'Info'), (112001, 1, 'Info'), (999001, 18, 'Info')");
    for (const char* panel : {"0", "1"}) {
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=26", {QString(panel)});
        ReadingWindow w(ReaderType::Forms);
        auto* list = w.findChild<QComboBox*>("DataComboSheet");
        QStringList ids;
        for (int i = 0; i < list->count(); ++i)
            ids << list->itemText(i).section('-', 0, 0);
        EXPECT_TRUE(ids.contains("1000001") && ids.contains("101005") && ids.contains("112001"))
            << ids.join(' ').toStdString();
        // The built-in answer sheets, read from the program with setting 26 at 1.
        EXPECT_EQ(ids.contains("231"), QString(panel) == "1") << ids.join(' ').toStdString();
        for (const char* absent : {"1000002", "2000001", "999001"})
            EXPECT_FALSE(ids.contains(absent)) << absent << " with setting 26 at " << panel;
        // Ordered by the text shown, not by the number: 1000001 before 101005 and 231.
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        QStringList sorted = texts;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(texts, sorted);
        EXPECT_LT(ids.indexOf("1000001"), ids.indexOf("101005"));
        if (ids.contains("231")) {
            EXPECT_LT(ids.indexOf("112001"), ids.indexOf("231"));
        }
    }
}

// A remembered test that is gone stays in view with nothing chosen.
TEST_F(ReadingWindowTest, ARememberedTestThatIsGoneStaysInViewUnchosen)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, 'S1', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    runState().GEXNMS = "44-Deleted";
    runState().GSRNMS = "S9-231";
    ReadingWindow w(ReaderType::AnswerSheets);
    auto* list = w.findChild<QComboBox*>("DataComboTest");
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->currentText(), "");
    EXPECT_EQ(list->placeholderText(), "44-Deleted");
    EXPECT_EQ(w.session(), nullptr);
    w.readSheets();
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    // The series list shows the remembered series the same way; a listed
    // text is chosen and shows no leftover.
    w.findChild<QRadioButton*>("OptionTest_1")->click();
    EXPECT_EQ(list->placeholderText(), "S9-231");
    EXPECT_EQ(list->currentIndex(), -1) << "the first row is not shown as if chosen";
    EXPECT_EQ(list->currentText(), "");
    runState().GEXNMS = "12-Maths";
    w.findChild<QRadioButton*>("OptionTest_0")->click();
    EXPECT_EQ(list->currentText(), "12-Maths");
    EXPECT_TRUE(list->placeholderText().isEmpty());
    EXPECT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    // A remembered text that was gone is not shown again once a choice was made.
    runState().GEXNMS = "44-Deleted";
    w.findChild<QRadioButton*>("OptionTest_0")->click();
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->placeholderText(), "44-Deleted");
    EXPECT_EQ(w.session(), nullptr);
    chooseRow(w, "DataComboTest", "12-Maths");
    w.findChild<QCheckBox*>("CheckDuplex")->click();
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_TRUE(list->placeholderText().isEmpty()) << list->placeholderText().toStdString();
    runState().GEXNMS.clear();
    runState().GSRNMS.clear();
}

// The series list has a row per series code and sheet among the tests
// whose key holds the test-identifier block, highest code by its number
// first (blanks skipped, a sign and decimals read), then by the text shown.
// Two tests of one series on one sheet make one row; a test without a code
// or without the block is not listed.
TEST_F(ReadingWindowTest, TheSeriesAreListedByTheirCodesNumber)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (1, '9', 'a'), (2, '10', 'b'), (3, ' 11', 'c'), "
         "(4, '-1', 'd'), (5, '2.5', 'e'), (6, '2', 'f'), (7, '2', 'g'), (8, 'B', 'h'), (9, '10', 'i'), "
         "(10, '', 'j'), (11, NULL, 'k'), (12, '7', 'l')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID) VALUES (1,231,'Info1'),(2,231,'Info1'),"
         "(3,231,'Info1'),(4,231,'Info1'),(5,231,'Info1'),(6,231,'Info1'),(7,232,'Info1'),(8,231,'Info1'),"
         "(9,231,'Info1'),(10,231,'Info1'),(11,231,'Info1'),(12,231,'1')");
    ReadingWindow w(ReaderType::AnswerSheets);
    w.findChild<QRadioButton*>("OptionTest_1")->click();
    auto* list = w.findChild<QComboBox*>("DataComboTest");
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    EXPECT_EQ(texts,
              (QStringList{" 11-231", "10-231", "9-231", "2.5-231", "2-232", "2-231", "B-231", "-1-231"}));
}

// Two tests on one sheet are two rows of the test list: either chooses the
// same sheet, and the test is the one its text names. Ticking DUPLEX then
// leaves no test chosen, and READ SHEET asks for one.
TEST_F(ReadingWindowTest, TwoTestsOnOneSheetAreTwoRowsThatNameTheirTest)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths'), (30, '', 'Physics')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1'),(30,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1), (30, 1, 20, 1)");
    ReadingWindow w(ReaderType::AnswerSheets);
    const std::pair<const char*, qint64> rows[] = {{"12-Maths", 12}, {"30-Physics", 30}};
    for (const auto& [text, testId] : rows) {
        SCOPED_TRACE(text);
        chooseRow(w, "DataComboTest", text);
        ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
        EXPECT_EQ(w.session()->sheetId, 231);
        EXPECT_EQ(w.session()->testId, testId);
        EXPECT_EQ(runState().GEXIDS, QString::number(testId));
        EXPECT_EQ(runState().GEXNMS, text);
        EXPECT_EQ(runState().GSHIDS, "231");
    }
    w.findChild<QCheckBox*>("CheckDuplex")->click();
    EXPECT_EQ(w.session(), nullptr);
    w.readSheets();
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    forgetTheChosenTest();
}

// TEST, SERIES and DUPLEX set SKIP TEST, the DUPLEX box and GET KEY: the
// key is read for a test only, a series reads no back pages (DUPLEX is
// hidden, and TEST does not show it again), and DUPLEX leaves no test
// chosen until the operator chooses again.
TEST_F(ReadingWindowTest, TheOptionsSetSkipTestDuplexAndGetKey)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, 'S1', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    ReadingWindow w(ReaderType::AnswerSheets);
    auto* test = w.findChild<QRadioButton*>("OptionTest_0");
    auto* series = w.findChild<QRadioButton*>("OptionTest_1");
    auto* skipTest = w.findChild<QCheckBox*>("CheckSKIPTEST");
    auto* duplex = w.findChild<QCheckBox*>("CheckDuplex");
    auto* key = w.findChild<QPushButton*>("CommandKEY");
    auto* list = w.findChild<QComboBox*>("DataComboTest");
    ASSERT_TRUE(test && series && skipTest && duplex && key && list);
    EXPECT_TRUE(test->isChecked());
    EXPECT_TRUE(skipTest->isChecked());
    EXPECT_TRUE(skipTest->isEnabled());
    EXPECT_FALSE(duplex->isChecked());

    chooseRow(w, "DataComboTest", "12-Maths");
    EXPECT_TRUE(key->isEnabled());
    duplex->click();
    EXPECT_EQ(list->currentIndex(), -1) << "DUPLEX clears the choice";
    EXPECT_EQ(w.session(), nullptr);
    EXPECT_TRUE(skipTest->isChecked());
    EXPECT_FALSE(skipTest->isEnabled());
    duplex->click();
    EXPECT_TRUE(skipTest->isEnabled());
    EXPECT_TRUE(skipTest->isChecked()) << "unticking DUPLEX leaves the tick";

    series->click();
    EXPECT_FALSE(skipTest->isChecked());
    EXPECT_FALSE(skipTest->isEnabled());
    EXPECT_FALSE(duplex->isChecked());
    EXPECT_FALSE(duplex->isVisibleTo(&w));
    chooseRow(w, "DataComboTest", "S1-231");
    EXPECT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(key->isEnabled()) << "no key is read for a series";

    test->click();
    EXPECT_TRUE(skipTest->isChecked());
    EXPECT_TRUE(skipTest->isEnabled());
    EXPECT_FALSE(duplex->isVisibleTo(&w)) << "TEST does not show DUPLEX again";
    chooseRow(w, "DataComboTest", "12-Maths");
    EXPECT_TRUE(key->isEnabled());
}

// For forms DUPLEX clears the chosen sheet the same way: nothing is read
// until the operator chooses again, and the choice then builds the
// template with the box as it stands.
TEST_F(ReadingWindowTest, DuplexClearsTheChosenSheetOfAForm)
{
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    auto* duplex = w.findChild<QCheckBox*>("CheckDuplex");
    ASSERT_TRUE(list && duplex);
    const QString sheet = list->itemText(list->findText("231-", Qt::MatchStartsWith));
    chooseRow(w, "DataComboSheet", sheet);
    ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    duplex->click();
    EXPECT_TRUE(duplex->isChecked());
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(w.session(), nullptr);
    messages.shown.clear();
    w.readSheets();
    EXPECT_EQ(messages.texts(), QStringList{"Select Sheet First!"});
    // Unticked again, the sheet chosen again is read as one page.
    duplex->click();
    EXPECT_EQ(w.session(), nullptr);
    chooseRow(w, "DataComboSheet", sheet);
    ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    EXPECT_EQ(w.session()->sheetId, 231);
    runState().GSHIDS.clear();
    runState().GSHNMS.clear();
    saveLastSelections();
}

// A choice is remembered for the user: the next run's window starts from it.
TEST_F(ReadingWindowTest, TheChoiceIsRememberedForTheNextRun)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, 'S1', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    RunState& run = runState();
    const auto forget = [&] {
        run.GEXIDS.clear();
        run.GSHIDS.clear();
        run.GSRNMS.clear();
        run.GEXNMS.clear();
        run.GSHNMS.clear();
    };
    {
        ReadingWindow w(ReaderType::AnswerSheets);
        chooseRow(w, "DataComboTest", "12-Maths");
        w.findChild<QRadioButton*>("OptionTest_1")->click();
        chooseRow(w, "DataComboTest", "S1-231");
    }
    forget();
    loadLastSelections();
    EXPECT_EQ(run.GEXIDS, "12");
    EXPECT_EQ(run.GEXNMS, "12-Maths");
    EXPECT_EQ(run.GSRNMS, "S1-231");
    EXPECT_EQ(run.GSHIDS, "231");
    forget();
    saveLastSelections();
}

// The settings icon opens the sheet's own reading settings with the list
// of settings the installation offers, sized to the window; when they close
// the same sheet is chosen again with the settings as edited, and the read
// mode of the edited settings is offered over the operator's pick.
TEST_F(ReadingWindowTest, TheSettingsIconOpensTheSheetsSettingsTheInstallationOffers)
{
    QVariantMap opened;
    int opens = 0;
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Modal,
                                  [&](const QVariantMap& properties, QWidget*) {
                                      opened = properties;
                                      ++opens;
                                      // The operator changes the response threshold and closes the window.
                                      exec("UPDATE T000MASTER SET DESCR='33' WHERE MSTID=602 AND ID=5");
                                      exec("UPDATE T000MASTER SET DESCR='2' WHERE MSTID=602 AND ID=55");
                                      auto* dialog = new QDialog;
                                      QTimer::singleShot(0, dialog, &QDialog::accept);
                                      return dialog;
                                  });
    const QString base = "1,5,6,21,24,25,30,33,39,42,43,47,51,53,55,57,59,60,62,64,65";
    const struct
    {
        bool station;
        int recognitionLevel;
        QString ids;
    } cases[] = {
        {false, 0, base},
        {false, 1, base + ",71"},
        {false, 2, base + ",72"},
        {true, 3, base + ",58,71,72"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("station %1, level %2").arg(c.station).arg(c.recognitionLevel).toStdString());
        folder.writeInstallIni(QString("[Installation]\nSTATION=%1\n[Recognition]\nLevel=%2\n")
                                   .arg(int(c.station))
                                   .arg(c.recognitionLevel));
        exec("UPDATE T000MASTER SET DESCR='30' WHERE MSTID=602 AND ID=5");
        exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=55");
        ReadingWindow w(ReaderType::Forms);
        w.resize(1000, 700);
        w.findChild<QRadioButton*>("OptionSTOP_1")->click();
        auto* list = w.findChild<QComboBox*>("DataComboSheet");
        const QString sheet = list->itemText(list->findText("231-", Qt::MatchStartsWith));
        chooseRow(w, "DataComboSheet", sheet);
        ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
        ASSERT_EQ(w.session()->settings.responseThreshold, 30);
        opens = 0;
        QTest::mouseClick(w.findChild<QToolButton*>("ImageSettings"), Qt::LeftButton);
        ASSERT_EQ(opens, 1);
        const PreferencesRequest request = PreferencesRequest::fromProperties(opened);
        EXPECT_EQ(request.masterIds, c.ids);
        EXPECT_EQ(request.panel, 0);
        EXPECT_EQ(request.sheetId, 231);
        EXPECT_EQ(request.sheetName, sheet);
        EXPECT_EQ(request.titleKind, 2);
        EXPECT_EQ(request.size, QSize(750, 560));
        EXPECT_EQ(list->currentText(), sheet);
        ASSERT_NE(w.session(), nullptr);
        EXPECT_EQ(w.session()->settings.responseThreshold, 33) << "the edited settings are in use";
        EXPECT_TRUE(w.findChild<QRadioButton*>("OptionSTOP_2")->isChecked()) << "the edited read mode";
    }
    moduleOpener().unregister(modules::MASTER);
}

// RESET IMAGE & DATA opens the folder tools on the window's folder and its
// chosen test (none chosen: none there); once they close, the file list
// shows what they left in the folder.
TEST_F(ReadingWindowTest, ResetImageAndDataOpensTheToolsOnTheFolderAndChoice)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    test::writeFormSheet(scans + "a.jpg", 231, "601", 2, "12");
    ReadingWindow w(ReaderType::AnswerSheets);
    w.setImageFolder(scans);
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "test chosen" : "no test chosen");
        if (chosen) chooseRow(w, "DataComboTest", "12-Maths");
        QString folderShown, choiceShown = "(not opened)";
        QTimer::singleShot(0, [&] {
            QWidget* tools = QApplication::activeModalWidget();
            if (!tools || tools->objectName() != "RENAME") return;
            folderShown = tools->findChild<QLineEdit*>("Text1_2")->text();
            choiceShown = tools->findChild<QComboBox*>("DataComboSheet")->currentText();
            QFile::copy(scans + "a.jpg", scans + "made.jpg"); // as a tool would
            tools->close();
        });
        QTest::mouseClick(w.findChild<QPushButton*>("CommandRENAME"), Qt::LeftButton);
        EXPECT_EQ(folderShown, w.findChild<QLineEdit*>("TextAddress")->text());
        EXPECT_EQ(folderShown, scans);
        EXPECT_EQ(choiceShown, chosen ? "12-Maths" : "");
        QStringList listed;
        auto* files = w.findChild<QListWidget*>("File1");
        for (int i = 0; i < files->count(); ++i)
            listed << files->item(i)->text();
        EXPECT_EQ(listed, (QStringList{"a.jpg", "made.jpg"}));
        QFile::remove(scans + "made.jpg");
    }
}

// The folder list shows the image folder's path from the root and then its
// sub-folders; opening one (double-click, or Enter on an ancestor) makes
// it the image folder: the file list, its count and the figures follow,
// and Config.ini remembers it at once.
TEST_F(ReadingWindowTest, TheFolderListOpensAFolderOnTheImageFoldersPath)
{
    ASSERT_TRUE(QDir(scans).mkpath("b_sub"));
    ASSERT_TRUE(QDir(scans).mkpath("A_sub"));
    test::writeFormSheet(scans + "A_sub/one.jpg", 231, "601", 2);
    test::writeFormSheet(scans + "top.jpg", 231, "602", 2);
    ReadingWindow w(ReaderType::Forms);
    w.show();
    const QString top = QDir::cleanPath(scans);
    w.setImageFolder(top);
    auto* dirs = w.findChild<QListWidget*>("Dir1");
    ASSERT_NE(dirs, nullptr);
    EXPECT_FALSE(w.findChild<QLineEdit*>("TextAddress")->isVisibleTo(&w));
    EXPECT_EQ(w.findChild<QPushButton*>("CommandBrowse"), nullptr);
    auto listed = [&] {
        QStringList out;
        for (int i = 0; i < dirs->count(); ++i)
            out << dirs->item(i)->data(Qt::UserRole).toString();
        return out;
    };
    QStringList path; // "/" down to the image folder
    for (QDir up(top);;) {
        path.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp()) break;
    }
    EXPECT_EQ(listed(), (path + QStringList{top + "/A_sub", top + "/b_sub"}));
    EXPECT_EQ(dirs->currentItem()->data(Qt::UserRole).toString(), top)
        << "the image folder is the current one";
    EXPECT_EQ(dirs->item(0)->text(), "/");
    EXPECT_EQ(dirs->currentItem()->text().trimmed(), QFileInfo(top).fileName());

    w.findChild<QLineEdit*>("TextFileRead")->setText("5");
    QListWidgetItem* sub = dirs->item(path.size());
    dirs->scrollToItem(sub);
    const QPoint at = dirs->visualItemRect(sub).center();
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.findChild<QLineEdit*>("TextAddress")->text(), top) << "a click alone opens nothing";
    QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.findChild<QLineEdit*>("TextAddress")->text(), top + "/A_sub");
    EXPECT_EQ(w.findChild<QLineEdit*>("TextAddress")->toolTip(), top + "/A_sub");
    auto* files = w.findChild<QListWidget*>("File1");
    ASSERT_EQ(files->count(), 1);
    EXPECT_EQ(files->item(0)->text(), "one.jpg");
    EXPECT_TRUE(w.findChild<QLabel*>("LabelFileCount")->text().contains("1"))
        << w.findChild<QLabel*>("LabelFileCount")->text().toStdString();
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileRead")->text(), "0");
    EXPECT_EQ(readIniValue("PATH", "SHEETSPATH", runState().configIniFile), top + "/A_sub");
    EXPECT_EQ(listed(), path + QStringList{top + "/A_sub"});

    // Back up to the folder above: Enter on it.
    dirs->setCurrentRow(path.size() - 1);
    QTest::keyClick(dirs, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.findChild<QLineEdit*>("TextAddress")->text(), top);
    ASSERT_EQ(files->count(), 1);
    EXPECT_EQ(files->item(0)->text(), "top.jpg");
    EXPECT_EQ(readIniValue("PATH", "SHEETSPATH", runState().configIniFile), top);
}

// The window opens on the folder Config.ini remembers; without one, or
// when it is gone, on the current folder.
TEST_F(ReadingWindowTest, TheWindowOpensOnTheRememberedFolderOrTheCurrentOne)
{
    ASSERT_FALSE(runState().configIniFile.isEmpty());
    const struct
    {
        const char* label;
        QString remembered; // empty: no key
        QString opened;
    } cases[] = {
        {"remembered", scans, scans},
        {"no key", {}, QDir::currentPath()},
        {"gone", d + "gone/", QDir::currentPath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(runState().configIniFile);
        if (!c.remembered.isEmpty())
            writeIniValue("PATH", "SHEETSPATH", c.remembered, runState().configIniFile);
        ReadingWindow w(ReaderType::Forms);
        EXPECT_EQ(w.findChild<QLineEdit*>("TextAddress")->text(), QDir::toNativeSeparators(c.opened));
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    }
}

// The help icon opens the reading station's page of the help site.
TEST_F(ReadingWindowTest, TheHelpIconOpensTheReadingPage)
{
    ReadingWindow w(ReaderType::AnswerSheets);
    test::OpenedPages pages({QStringLiteral("https")});
    QTest::mouseClick(w.findChild<QToolButton*>("imgHelp"), Qt::LeftButton);
    ASSERT_EQ(pages.opened.size(), 1);
    EXPECT_TRUE(pages.opened[0].toString().endsWith("/webinfo/Help.aspx?ModuleId=23&GRP=DUZ"))
        << pages.opened[0].toString().toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The sort-codes icon lists the prefixes an issue gives a file name, and
// the installation's character engines (install.ini) read with the sheet
// chosen.
TEST_F(ReadingWindowTest, SortCodesIconAndTheInstallationsCharacterEngines)
{
    ReadingWindow w(ReaderType::Forms);
    auto* sortCodes = w.findChild<QToolButton*>("imgSortCodes");
    ASSERT_NE(sortCodes, nullptr);
    EXPECT_NE(w.findChild<QToolButton*>("imgHelp"), nullptr);
    QString listed;
    QTimer::singleShot(0, [&] {
        QWidget* codes = QApplication::activeModalWidget();
        if (!codes) return;
        if (auto* text = codes->findChild<QPlainTextEdit*>("txtMSG")) listed = text->toPlainText();
        codes->close();
    });
    sortCodes->click();
    EXPECT_TRUE(listed.contains("IDX: Unreadable Index")) << listed.toStdString();

    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    const QString sheet = list->itemText(list->findText("231-", Qt::MatchStartsWith));
    chooseRow(w, "DataComboSheet", sheet);
    ASSERT_NE(w.session(), nullptr);
    EXPECT_EQ(w.session()->request.recognitionLevel, 0);
    folder.writeInstallIni("[Recognition]\nLevel=3\n");
    chooseRow(w, "DataComboSheet", sheet);
    ASSERT_NE(w.session(), nullptr);
    EXPECT_EQ(w.session()->request.recognitionLevel, 3) << "character blocks read with both engines";
}

// The read mode of the program settings (55) stands once a sheet is chosen.
TEST_F(ReadingWindowTest, TheSessionChoosesTheDefaultReadMode)
{
    for (const int mode : {0, 2, 1}) {
        QSqlQuery q(db.database());
        ASSERT_TRUE(
            runQuery(q, "UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=55", {QString::number(mode)}));
        ASSERT_EQ(q.numRowsAffected(), 1);
        ReadingWindow w(ReaderType::Forms);
        auto* list = w.findChild<QComboBox*>("DataComboSheet");
        chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
        ASSERT_NE(w.session(), nullptr);
        EXPECT_TRUE(w.findChild<QRadioButton*>(QString("OptionSTOP_%1").arg(mode))->isChecked()) << mode;
    }
}

// The read mode of setting 55 is offered as the window opens, before any
// sheet is chosen; a mode the operator picks stays through the choices of
// sheets after it.
TEST_F(ReadingWindowTest, TheDefaultReadModeIsOfferedAtOpeningAndThePickedModeStays)
{
    // The option shown chosen, -1 for none.
    const auto shownMode = [](ReadingWindow& w) {
        for (int i = 0; i < 3; ++i)
            if (w.findChild<QRadioButton*>(QString("OptionSTOP_%1").arg(i))->isChecked()) return i;
        return -1;
    };
    for (const int mode : {0, 2}) {
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=55", {QString::number(mode)});
        ReadingWindow w(ReaderType::Forms);
        ASSERT_EQ(w.session(), nullptr);
        EXPECT_EQ(shownMode(w), mode);
    }
    ReadingWindow w(ReaderType::Forms);
    w.findChild<QRadioButton*>("OptionSTOP_1")->click();
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    ASSERT_NE(w.session(), nullptr);
    EXPECT_EQ(shownMode(w), 1) << "the operator's pick, not setting 55 (2)";
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("232-", Qt::MatchStartsWith)));
    ASSERT_NE(w.session(), nullptr);
    EXPECT_EQ(shownMode(w), 1);
}

// The caution shows for a response threshold outside 10 to 40. A read mode
// setting outside 0 to 2 is told by a message naming it when the window
// opens; the choice of a sheet does not read it and is not refused.
TEST_F(ReadingWindowTest, TheChoiceShowsItsSettingsCautionAndOnlyTheOpeningTellsABadReadMode)
{
    const struct
    {
        const char* threshold;
        bool caution;
    } cases[] = {{"9", true}, {"10", false}, {"40", false}, {"41", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=5", {QString(c.threshold)});
        ReadingWindow w(ReaderType::Forms);
        w.show();
        auto* list = w.findChild<QComboBox*>("DataComboSheet");
        chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
        ASSERT_NE(w.session(), nullptr);
        EXPECT_EQ(w.findChild<QLabel*>("lblInvSet")->isVisible(), c.caution);
        EXPECT_EQ(w.findChild<QLabel*>("lblInvSet")->text(), "CAUTION: INAPPROPRIATE SETTING RANGE");
    }
    exec("UPDATE T000MASTER SET DESCR='3' WHERE MSTID=602 AND ID=55");
    const qsizetype before = messages.texts().size();
    ReadingWindow w(ReaderType::Forms);
    ASSERT_EQ(messages.texts().size(), before + 1) << "the opening tells the bad mode";
    EXPECT_TRUE(messages.texts().back().contains("setting 55")) << messages.texts().back().toStdString();
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    EXPECT_NE(w.session(), nullptr);
    EXPECT_EQ(messages.texts().size(), before + 1) << messages.texts().join('|').toStdString();
}

// A test whose template cannot be built says so in the window's language,
// followed by which test it is.
TEST_F(ReadingWindowTest, ATestWithoutSubjectsIsRefusedInTheWindowsLanguage)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (44, '', 'No subjects')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID) VALUES (44,231,'Info1')");
    exec("INSERT INTO T000MASTER (ID,MSTID,CRIT1,CRIT2,DESCR) VALUES (900001,5000,3,588,?)",
         {QStringLiteral("PRUEBA INCOMPLETA!")});
    ASSERT_TRUE(loadLanguage(3).ok());
    ReadingWindow w(ReaderType::AnswerSheets);
    chooseRow(w, "DataComboTest", "44-No subjects");
    EXPECT_EQ(w.session(), nullptr);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().startsWith("PRUEBA INCOMPLETA!"))
        << messages.texts().front().toStdString();
    ASSERT_TRUE(loadLanguage(0).ok());
    forgetTheChosenTest();
}

// A choice whose reading template cannot be built shows the template's
// message as it stands, in an OK box with the exclamation icon, and leaves
// nothing to read with.
TEST_F(ReadingWindowTest, ATemplateThatCannotBeBuiltShowsItsMessageAlone)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (44, '', 'No subjects'), (45, '', 'Too long'), "
         "(46, '', 'Gone sheet')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID) VALUES (44,231,'Info1'), (45,231,'Info1'), "
         "(46,6400,'Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (45, 1, 1000, 1)");
    const struct
    {
        const char* test;
        const char* message;
    } cases[] = {
        {"44-No subjects", "TEST DEFINITION NOT COMPLETE!"},
        {"45-Too long", "INVALID SHEET DATA [BLOCKS COUNT MISMATCH]!"},
        {"46-Gone sheet", "SHEET DATA NOT FOUND!"}, // its sheet is none of the built-in layouts read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        // The case before is remembered; each window here opens on no choice.
        runState().GEXNMS.clear();
        messages.shown.clear();
        ReadingWindow w(ReaderType::AnswerSheets);
        chooseRow(w, "DataComboTest", c.test);
        EXPECT_EQ(w.session(), nullptr);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown.front().text, c.message);
        EXPECT_EQ(messages.shown.front().buttons, MessageButtons::Ok);
        EXPECT_EQ(messages.shown.front().icon, MessageIcon::Warning);
        EXPECT_EQ(w.findChild<QComboBox*>("DataComboTest")->currentText(), QString()) << "no choice shown";
        w.readSheets();
        EXPECT_EQ(messages.texts().back(), "Select Test First!")
            << "nothing is read with a part of a template";
    }
    forgetTheChosenTest();
}

// DUPLEX with a test whose back page no later test is keyed on: the choice
// fails with the duplex message alone and leaves nothing chosen.
TEST_F(ReadingWindowTest, ADuplexTestWithoutABackPageTestSaysSo)
{
    ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(db, 231).ok());
    ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(db, 232).ok());
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=26");
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    ReadingWindow w(ReaderType::AnswerSheets);
    w.findChild<QCheckBox*>("CheckDuplex")->click();
    ASSERT_TRUE(w.findChild<QCheckBox*>("CheckDuplex")->isChecked());
    chooseRow(w, "DataComboTest", "12-Maths");
    EXPECT_EQ(w.session(), nullptr);
    EXPECT_EQ(messages.texts(), QStringList{"DUPLEX TEST NOT FOUND!"});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown.front().icon, MessageIcon::Warning);
    EXPECT_EQ(w.findChild<QComboBox*>("DataComboTest")->currentText(), QString());
    forgetTheChosenTest();
}

// A stored layout with a header block and nothing else to read cannot be
// read: its choice says so and leaves nothing chosen.
TEST_F(ReadingWindowTest, ALayoutOfAHeaderBlockAloneIsInvalid)
{
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=26");
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, MAXBLOCK, "
         "SHEETTYPE, SHEETDPI) VALUES (1000003, 'Header only', 70, 70, 36, 65, 60, 48, 10, 2, "
         "'20,30,10,40;7,7;1')");
    exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, SHAPE) "
         "VALUES (1000003, 1, 'Info', 90, 100, 6, 10, 1, 0)");
    ReadingWindow w(ReaderType::Forms);
    chooseRow(w, "DataComboSheet", "1000003-Header only");
    EXPECT_EQ(w.session(), nullptr);
    EXPECT_EQ(messages.texts(), QStringList{"SHEET DATA IS INVALID!"});
    EXPECT_EQ(w.findChild<QComboBox*>("DataComboSheet")->currentText(), QString());
}

// The operator's choice is remembered before its template is built: a test,
// series or sheet whose template cannot be built is still the last choice,
// and the next window chooses it again and says once more why it cannot be
// read, where the choice before it would be taken up silently.
TEST_F(ReadingWindowTest, AChoiceWhoseTemplateCannotBeBuiltIsStillRemembered)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, 'S1', 'Maths'), (44, 'S2', 'No subjects')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1'),(44,232,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1000001, 'Own'), (1000002, 'No blocks')");
    exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM) VALUES (1000001, 1, 'Info'), (1000002, 1, 'Info')");
    RunState& run = runState();
    run.install.siteCode = "1000";
    const auto forget = [&] {
        run.GEXIDS.clear();
        run.GSHIDS.clear();
        run.GSRNMS.clear();
        run.GEXNMS.clear();
        run.GSHNMS.clear();
    };
    const struct
    {
        ReaderType type;
        bool series;
        const char* good;
        const char* bad;
        QString RunState::*remembered;
        const char* sheetOfBad;
        const char* message;
    } cases[] = {
        {ReaderType::AnswerSheets, false, "12-Maths", "44-No subjects", &RunState::GEXNMS, "232",
         "TEST DEFINITION NOT COMPLETE!"},
        {ReaderType::AnswerSheets, true, "S1-231", "S2-232", &RunState::GSRNMS, "232",
         "TEST DEFINITION NOT COMPLETE!"},
        {ReaderType::Forms, false, nullptr, "1000002-No blocks", &RunState::GSHNMS, "1000002",
         "SHEET DATA NOT FOUND!"}, // setting 26 reads the built-in layouts only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        forget();
        saveLastSelections();
        const char* list = c.type == ReaderType::Forms ? "DataComboSheet" : "DataComboTest";
        {
            ReadingWindow w(c.type);
            if (c.series) w.findChild<QRadioButton*>("OptionTest_1")->click();
            if (c.good) {
                chooseRow(w, list, c.good);
                ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
            }
            messages.shown.clear();
            chooseRow(w, list, c.bad);
            EXPECT_EQ(w.session(), nullptr);
            EXPECT_EQ(messages.texts(), QStringList{c.message});
        }
        forget();
        loadLastSelections();
        EXPECT_EQ(run.*c.remembered, QString::fromLatin1(c.bad));
        EXPECT_EQ(run.GSHIDS, QString::fromLatin1(c.sheetOfBad));
        if (!c.series && c.type == ReaderType::AnswerSheets) {
            EXPECT_EQ(run.GEXIDS, "44");
        }
        // The next window takes the choice up again and shows its message.
        messages.shown.clear();
        ReadingWindow next(c.type);
        if (c.series) next.findChild<QRadioButton*>("OptionTest_1")->click();
        EXPECT_EQ(next.session(), nullptr);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        // After its message the list shows no choice, as after the first failure.
        EXPECT_EQ(next.findChild<QComboBox*>(list)->currentText(), QString());
    }
    forget();
    saveLastSelections();
}

TEST_F(ReadingWindowTest, ReadAsksForTheChoiceFirst)
{
    ReadingWindow forms(ReaderType::Forms);
    forms.readSheets();
    ReadingWindow answers(ReaderType::AnswerSheets);
    answers.readSheets();
    EXPECT_EQ(messages.texts(), (QStringList{"Select Sheet First!", "Select Test First!"}));
}

// READ SHEET, SORT and GET KEY check, in this order, the choice, the
// folder's name and the selection; each refusal is a plain message with the
// exclamation icon, and SORT leaves SKIP TEST as it was.
TEST_F(ReadingWindowTest, TheCommandsRefuseInTheirOrderWithTheExclamationIcon)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    const QString quoted = d + "it's/";
    ASSERT_TRUE(QDir(d).mkdir("it's"));
    for (const QString& folder : {scans, quoted})
        for (const char* name : {"a.jpg", "b.jpg"})
            test::writeFormSheet(folder + name, 231, "601", 2, "12");
    const QString noTest = "Select Test First!", noSheet = "Select Sheet First!",
                  badFolder = "Please Remove Invalid Character ( ' ) from Folder Name!",
                  noFiles = "No files selected!", notOne = "Select only one file!";
    ReadingWindow forms(ReaderType::Forms);
    ReadingWindow answers(ReaderType::AnswerSheets);
    auto* files = answers.findChild<QListWidget*>("File1");
    auto* skipTest = answers.findChild<QCheckBox*>("CheckSKIPTEST");
    const struct
    {
        ReadingWindow* window;
        bool testChosen;
        QString folder;
        int selected; // files selected of two
        const char* command;
        QString message;
    } cases[] = {
        {&answers, false, quoted, 0, "CommandFORM", noTest},
        {&answers, false, quoted, 0, "CommandSORT", noTest},
        {&answers, false, quoted, 2, "CommandKEY", noTest},
        {&forms, false, quoted, 0, "CommandFORM", noSheet},
        {&forms, false, quoted, 0, "CommandSORT", noSheet},
        {&answers, true, quoted, 0, "CommandFORM", badFolder},
        {&answers, true, quoted, 0, "CommandSORT", badFolder},
        {&answers, true, quoted, 2, "CommandKEY", badFolder},
        {&answers, true, scans, 0, "CommandFORM", noFiles},
        {&answers, true, scans, 0, "CommandSORT", noFiles},
        {&answers, true, scans, 0, "CommandKEY", notOne},
        {&answers, true, scans, 2, "CommandKEY", notOne},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2 test %3 selected %4")
                         .arg(c.command, c.folder)
                         .arg(c.testChosen)
                         .arg(c.selected)
                         .toStdString());
        if (c.testChosen && !answers.session()) chooseRow(answers, "DataComboTest", "12-Maths");
        ASSERT_EQ(answers.session() != nullptr, c.testChosen);
        c.window->setImageFolder(c.folder);
        auto* list = c.window->findChild<QListWidget*>("File1");
        list->clearSelection();
        for (int i = 0; i < c.selected; ++i)
            list->item(i)->setSelected(true);
        messages.shown.clear();
        QTest::mouseClick(c.window->findChild<QPushButton*>(c.command), Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join('|').toStdString();
        const MessageRequest& shown = messages.shown.first();
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.icon, MessageIcon::Warning);
        EXPECT_EQ(shown.buttons, MessageButtons::Ok);
        EXPECT_EQ(shown.caption, runState().appTitle);
        EXPECT_TRUE(skipTest->isChecked());
    }
    // Nothing was read or renamed.
    EXPECT_EQ(filesIn(scans), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(filesIn(quoted), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(files->count(), 2);

    // A folder gone since it was listed is said as such, not read as files that all went missing.
    const QString gone = d + "gone/";
    ASSERT_TRUE(QDir(d).mkdir("gone"));
    test::writeFormSheet(gone + "c.jpg", 231, "601", 2, "12");
    answers.setImageFolder(gone);
    files->selectAll();
    ASSERT_TRUE(QDir(gone).removeRecursively());
    for (const char* command : {"CommandFORM", "CommandSORT", "CommandKEY"}) {
        messages.shown.clear();
        QTest::mouseClick(answers.findChild<QPushButton*>(command), Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{"The image folder " + gone + " is not there any more."})
            << command;
    }
}

// With the sub-folder setting at 2, SORT sorts the folder and every folder
// below it and ends with one "SORTING COMPLETE.", SKIP TEST ticked again;
// READ SHEET reads only the files selected in the folder itself.
TEST_F(ReadingWindowTest, SortWalksTheSubFoldersWhereReadSheetDoesNot)
{
    exec("UPDATE T000MASTER SET DESCR='2' WHERE MSTID=602 AND ID=62");
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    ASSERT_TRUE(QDir(scans).mkdir("b"));
    test::writeFormSheet(scans + "s1.jpg", 231, "601", 2, "12");
    test::writeFormSheet(scans + "s2.jpg", 231, "602", 2, "12");
    test::writeFormSheet(scans + "b/s3.jpg", 231, "603", 2, "12");
    ReadingWindow w(ReaderType::AnswerSheets);
    chooseRow(w, "DataComboTest", "12-Maths");
    ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    auto* skipTest = w.findChild<QCheckBox*>("CheckSKIPTEST");
    ASSERT_TRUE(skipTest->isChecked());
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);

    w.setImageFolder(scans);
    auto* files = w.findChild<QListWidget*>("File1");
    files->item(0)->setSelected(true);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandFORM"), Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"SHEET READING COMPLETE."});
    const QStringList afterRead = filesIn(scans);
    EXPECT_EQ(afterRead.size(), 2);
    EXPECT_FALSE(afterRead.contains("s1.jpg")) << afterRead.join(',').toStdString();
    EXPECT_TRUE(afterRead.contains("s2.jpg"));
    EXPECT_EQ(filesIn(scans + "b"), QStringList{"s3.jpg"});

    messages.shown.clear();
    w.setImageFolder(scans);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandSORT"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_EQ(messages.shown.first().text, "SORTING COMPLETE.");
    EXPECT_EQ(messages.shown.first().icon, MessageIcon::Warning);
    EXPECT_FALSE(filesIn(scans).contains("s2.jpg")) << filesIn(scans).join(',').toStdString();
    EXPECT_FALSE(filesIn(scans + "b").contains("s3.jpg")) << filesIn(scans + "b").join(',').toStdString();
    EXPECT_TRUE(skipTest->isChecked()) << "SKIP TEST ticked again after the sort";
    EXPECT_EQ(w.imageFolder(), scans + "b") << "the folder list stays on the last folder read";
}

// GET KEY reads the one selected file as the test's key at once, on a
// protected installation too (the window asks no password), and a sheet
// that fails is listed and counted under ISSUES and renamed by its issue;
// the file is counted as done and the batch ends as every batch does.
TEST_F(ReadingWindowTest, GetKeyReadsTheSelectedSheetWithoutAPasswordAndListsItsIssue)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    QImage blank(850, 1100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(scans + "blank.jpg"));
    ReadingWindow w(ReaderType::AnswerSheets);
    chooseRow(w, "DataComboTest", "12-Maths");
    ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    const int protectedBefore = std::exchange(runState().panelPasswordProtected, 1);
    QStringList dialogs;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogs << dialog->objectName();
            dialog->reject();
        }
    });
    poll.start();
    QTest::mouseClick(w.findChild<QPushButton*>("CommandKEY"), Qt::LeftButton);
    poll.stop();
    runState().panelPasswordProtected = protectedBefore;
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
    EXPECT_EQ(messages.texts(), QStringList{"SHEET READING COMPLETE."});
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileRead")->text(), "1");
    EXPECT_EQ(filesIn(scans), QStringList{"IDX_blank.jpg"});
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText(),
              "UNREADABLE FILE INDEX [blank.jpg]\n");
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileProb")->text(), "1");
    // No index marks: the sheet stopped before its skew and its blocks.
    EXPECT_EQ(w.findChild<QProgressBar*>("ProgressBarRead")->value(), 0);
    EXPECT_EQ(w.findChild<QProgressBar*>("ProgressBarCheck")->value(), 0);

    // A file that is no picture is the sheet's issue too, listed with the
    // loader's reason on its own line, not a message.
    QFile junk(scans + "junk.jpg");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture at all, only words");
    junk.close();
    w.setImageFolder(scans);
    auto* files = w.findChild<QListWidget*>("File1");
    files->clearSelection();
    for (int i = 0; i < files->count(); ++i)
        files->item(i)->setSelected(files->item(i)->text() == "junk.jpg");
    messages.shown.clear();
    QTest::mouseClick(w.findChild<QPushButton*>("CommandKEY"), Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"SHEET READING COMPLETE."});
    EXPECT_EQ(filesIn(scans), (QStringList{"IDX_blank.jpg", "UNR_junk.jpg"}));
    const QString listed = w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText();
    EXPECT_TRUE(listed.startsWith("UNREADABLE FILE [junk.jpg]\n[")) << listed.toStdString();
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileProb")->text(), "1");
}

// A reading log that cannot be written fails the batch: the window says so
// in place of the completion message, no file is read, and it is idle again.
TEST_F(ReadingWindowTest, AReadingLogThatCannotBeWrittenStopsTheBatchWithItsReason)
{
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 4);
    ASSERT_TRUE(QDir().mkpath(d + "231.log"));
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandFORM"), Qt::LeftButton);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts()[0].startsWith("Reading stopped: the reading log cannot be written.\r\n"))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains("231.log")) << messages.texts()[0].toStdString();
    EXPECT_EQ(filesIn(scans), QStringList{"p1.jpg"});
    EXPECT_TRUE(w.findChild<QWidget*>("FrameFile")->isEnabled());
    EXPECT_FALSE(w.findChild<QPushButton*>("CommandCLOSE")->isVisibleTo(&w));
}

// GET KEY leaves the key sheet in the sheet area as READ SHEET leaves a
// sheet: with the marks the reader painted at setting 43 = 1, as it came
// at 0.
TEST_F(ReadingWindowTest, GetKeyShowsTheKeySheetWithTheIndicatorsTheSettingAsksFor)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    for (const auto& [indicators, green] : {std::pair{"1", true}, std::pair{"0", false}}) {
        SCOPED_TRACE(indicators);
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=43", {QString(indicators)});
        for (const QString& f : QDir(scans).entryList(QDir::Files))
            QFile::remove(scans + f);
        test::writeFormSheet(scans + "key.jpg", 231, "601", 2, "12");
        ReadingWindow w(ReaderType::AnswerSheets);
        w.resize(1200, 900);
        w.show();
        chooseRow(w, "DataComboTest", "12-Maths");
        ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
        // The key's question rows, placed as the chosen sheet's template places them.
        exec("DELETE FROM T603ANSWER WHERE EXID=12 AND BLOCKID IN ('1','2')");
        exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BOXX,BOXY,HOR,VER,BLOCKTYPE,BASICANS,MQNO) "
             "SELECT 12,SHEETID,BLOCKID,BOXX,BOXY,HOR,VER,BLOCKTYPE,'E',BLOCKID FROM T603ANSWER "
             "WHERE EXID=0 AND SHEETID=231 AND BLOCKID IN ('1','2')");
        w.setImageFolder(scans);
        w.findChild<QListWidget*>("File1")->selectAll();
        w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
        messages.shown.clear();
        QTest::mouseClick(w.findChild<QPushButton*>("CommandKEY"), Qt::LeftButton);
        EXPECT_EQ(filesIn(scans), QStringList{"key.jpg"}) << "read without an issue";
        ASSERT_EQ(messages.texts(), QStringList{"SHEET READING COMPLETE."});
        EXPECT_EQ(messages.shown.first().icon, MessageIcon::Information);
        QSqlQuery key(db.database());
        ASSERT_TRUE(runQuery(key, "SELECT BASICANS FROM T603ANSWER WHERE EXID=12 AND BLOCKID='1'"));
        ASSERT_TRUE(key.next());
        EXPECT_EQ(key.value(0).toString(), "A") << "the key was read from the sheet";
        const QImage shown = w.findChild<SheetView*>()->image().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shown.isNull());
        const int painted = greenPixels(shown);
        EXPECT_EQ(painted > 0, green) << painted;
    }
}

TEST_F(ReadingWindowTest, ReadStoresTheSheetsAndRenamesTheFiles)
{
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 4);
    test::writeFormSheet(scans + "p2.jpg", 231, "602", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231(w));
    w.findChild<QListWidget*>("File1")->selectAll();
    EXPECT_EQ(w.findChild<QListWidget*>("File1")->count(), 2);
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandFORM"), Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"SHEET READING COMPLETE."});
    EXPECT_EQ(messages.shown.first().icon, MessageIcon::Information);
    EXPECT_EQ(w.lastCounts().good, 2);
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileRead")->text(), "2");
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileProb")->text(), "0");
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "231_602.jpg"}));
    // The file list shows the new names.
    EXPECT_EQ(w.findChild<QListWidget*>("File1")->item(0)->text(), "231_601.jpg");
    // The last file's resolution, as its file states it, and its bit depth.
    EXPECT_EQ(w.findChild<QLabel*>("LabelImgInfo")->text(), "DPI:300, BIT DEPTH:8");
    // The time the batch took, in whole hours, minutes and seconds.
    EXPECT_TRUE(
        QRegularExpression("^00:00:\\d\\d$").match(w.findChild<QLabel*>("LabelTimer")->text()).hasMatch())
        << w.findChild<QLabel*>("LabelTimer")->text().toStdString();
    // The reading log opens the batch with its header: the date line, the
    // folder and an empty line, then a line for each file.
    QFile log(d + "231.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.startsWith("\r\n")) << logged.toStdString();
    EXPECT_TRUE(
        logged.contains("  ...  ...  ...  \r\n" + scans + "\r\n\r\nREADING [" + scans + "p1.jpg] ... "))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("READING [" + scans + "p2.jpg] ... ")) << logged.toStdString();
    // The folder read is the one the next opening offers.
    ASSERT_FALSE(runState().configIniFile.isEmpty());
    EXPECT_EQ(readIniValue("PATH", "SHEETSPATH", runState().configIniFile), scans);

    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb");
    ASSERT_TRUE(valueDb.isOpen());
    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(runQuery(q, "SELECT FRMID, READVAL FROM TBLDATA WHERE BLKNM='Info' ORDER BY FRMID"));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString() + "=" + q.value(1).toString();
    EXPECT_EQ(stored, (QStringList{"601=601", "602=602"}));
}

// With the sheet images stored (setting 30), the sheet area shows after
// each sheet the working image with its read indicators when setting 43
// asks for them (the marked bubbles painted green), and without them when
// it does not.
TEST_F(ReadingWindowTest, AfterStoringTheSheetAreaShowsTheIndicatorsTheSettingAsksFor)
{
    exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=30");
    const struct
    {
        const char* indicators;
        bool green;
    } cases[] = {{"1", true}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indicators);
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=43", {QString(c.indicators)});
        for (const QString& f : QDir(scans).entryList(QDir::Files))
            QFile::remove(scans + f);
        test::writeFormSheet(scans + "p1.jpg", 231, c.green ? "601" : "602", 2);
        ReadingWindow w(ReaderType::Forms);
        w.resize(1200, 900);
        w.show();
        ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
        w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
        w.readSheets();
        ASSERT_EQ(w.lastCounts().good, 1) << messages.texts().join('|').toStdString();
        const QImage shown = w.findChild<SheetView*>()->image().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shown.isNull());
        const int green = greenPixels(shown);
        EXPECT_EQ(green > 0, c.green) << green;
    }
}

// Until a sheet's rows are all read its prompts show it as it came: in
// MANUAL the identifier prompt comes after the "Info" block was read, and
// that block's marks (painted green with setting 43 at 1) are not shown yet,
// whatever the setting.
TEST_F(ReadingWindowTest, APromptBeforeTheRowsAreAllReadShowsTheSheetAsItCame)
{
    for (const char* indicators : {"1", "0"}) {
        SCOPED_TRACE(indicators);
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=43", {QString(indicators)});
        for (const QString& f : QDir(scans).entryList(QDir::Files))
            QFile::remove(scans + f);
        test::writeFormSheet(scans + "p1.jpg", 231, "601", 2);
        ReadingWindow w(ReaderType::Forms);
        w.resize(1200, 900);
        w.show();
        ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
        w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
        auto* panel = w.findChild<QFrame*>("FrameERRDLG");
        QImage atPrompt;
        QString prompt;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!panel->isVisibleTo(&w)) return;
            if (atPrompt.isNull()) {
                atPrompt = w.findChild<SheetView*>()->image().convertToFormat(QImage::Format_RGB32);
                prompt = w.findChild<QLabel*>("LabelERRPROMPT")->text();
            }
            QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
        });
        poll.start();
        w.readSheets();
        poll.stop();
        ASSERT_FALSE(atPrompt.isNull()) << "asked";
        EXPECT_EQ(prompt, "ENTER CANDIDATE ID AND TEST ID!");
        const int green = greenPixels(atPrompt);
        EXPECT_EQ(green, 0);
    }
}

// The MANUAL grid comes once the rows are all read: it shows the marks the
// reader painted (green) when setting 43 asks for them, the sheet as it came
// when it does not.
TEST_F(ReadingWindowTest, TheVerificationGridShowsTheIndicatorsTheSettingAsksFor)
{
    for (const bool indicators : {true, false}) {
        SCOPED_TRACE(indicators);
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=43", {QString(indicators ? "1" : "0")});
        for (const QString& f : QDir(scans).entryList(QDir::Files))
            QFile::remove(scans + f);
        test::writeFormSheet(scans + "p1.jpg", 231, "601", 2);
        ReadingWindow w(ReaderType::Forms);
        w.resize(1200, 900);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
        w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
        auto* panel = w.findChild<QFrame*>("FrameERRDLG");
        auto* grid = w.findChild<QFrame*>("FraGrid");
        QImage atGrid;
        int asked = 0;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (++asked > 500) { // a prompt that never closes: end the batch
                QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
                return;
            }
            if (panel->isVisibleTo(&w) && w.findChild<QPushButton*>("CommandERRCON")->isVisibleTo(&w)) {
                QTest::keyClick(w.findChild<QLineEdit*>("TextERRINFO"), Qt::Key_Return); // as read
            } else if (grid->isVisibleTo(&w)) {
                atGrid = w.findChild<SheetView*>()->image().convertToFormat(QImage::Format_RGB32);
                QTest::mouseClick(w.findChild<QPushButton*>("cmdCloseGrid"), Qt::LeftButton);
            }
        });
        poll.start();
        w.readSheets();
        poll.stop();
        ASSERT_FALSE(atGrid.isNull()) << "the grid asked";
        const int green = greenPixels(atGrid);
        EXPECT_EQ(green > 0, indicators) << green;
    }
}

// A sheet ended at its identifier in AUTO (a form number shorter than
// setting 7 asks) was not read to its end: with the indicators on the sheet
// area keeps it as it came with its corner marks ringed, not the "Info"
// block's marks painted green before the check ended it.
TEST_F(ReadingWindowTest, ASheetEndedBeforeItsRowsWereAllReadIsShownWithItsRingsOnly)
{
    exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=43");
    exec("UPDATE T000MASTER SET DESCR='5' WHERE MSTID=602 AND ID=7");
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 2);
    ReadingWindow w(ReaderType::Forms);
    w.resize(1200, 900);
    w.show();
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    ASSERT_EQ(w.lastCounts().good, 0);
    ASSERT_EQ(w.findChild<QLineEdit*>("TextFileProb")->text(), "1");
    const QImage shown = w.findChild<SheetView*>()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    int green = 0, rings = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            if (p == qRgb(0, 255, 0)) ++green;
            if (p == qRgb(255, 0, 0) || p == qRgb(0, 0, 255)) ++rings;
        }
    EXPECT_EQ(green, 0);
    EXPECT_GT(rings, 0);
}

// While a batch reads, the label beside the file list shows the resolution
// the file in work states (0 for a file that states none, whatever the
// reader makes of its size) and its bit depth, as the preview does.
TEST_F(ReadingWindowTest, TheBatchShowsTheResolutionEachFileStates)
{
    test::writeScannedFormSheet(scans + "none.jpg", 231, "611", 2, ScanDistortion{}, 85, false);
    test::writeFormSheet(scans + "stated.jpg", 231, "612", 2, {}, 200);
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    auto* files = w.findChild<QListWidget*>("File1");
    auto* info = w.findChild<QLabel*>("LabelImgInfo");
    for (const auto& [file, shown] :
         {std::pair{"none.jpg", "DPI:0, BIT DEPTH:8"}, std::pair{"stated.jpg", "DPI:200, BIT DEPTH:8"}}) {
        const QList<QListWidgetItem*> found = files->findItems(file, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << file;
        files->clearSelection();
        found.first()->setSelected(true);
        w.readSheets();
        EXPECT_EQ(info->text(), shown) << file;
        // The file not selected is passed over: not counted, its name kept.
        EXPECT_EQ(w.lastCounts().done, 1) << file;
        if (QString(file) == "none.jpg") {
            EXPECT_TRUE(filesIn(scans).contains("stated.jpg"));
        }
    }
    EXPECT_EQ(w.lastCounts().good, 1) << "the second batch read its sheet";
}

// While a batch runs the operator has STOP and PREVIEW ORIGINAL, and the
// file panel and the settings icon wait; its end gives them back. The red
// label holds what a sheet's character fields read, empty for a sheet
// without them.
TEST_F(ReadingWindowTest, ABatchLocksTheFilePanelAndSettingsWhileItRuns)
{
    test::writeFormSheet(scans + "r1.jpg", 231, "621", 2, {}, 150);
    test::writeFormSheet(scans + "r2.jpg", 231, "622", 2, {}, 150);
    ReadingWindow w(ReaderType::Forms);
    w.show();
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    auto* stop = w.findChild<QPushButton*>("CommandCLOSE");
    auto* preview = w.findChild<QCheckBox*>("CheckPreview");
    auto* settings = w.findChild<QWidget*>("ImageSettings");
    auto* files = w.findChild<QWidget*>("FrameFile");
    auto* issues = w.findChild<QPlainTextEdit*>("TextIssue");
    ASSERT_TRUE(stop && preview && settings && files && issues);
    issues->setPlainText("an issue of the last batch");
    QStringList during;
    QObject::connect(
        w.findChild<QLineEdit*>("TextFileRead"), &QLineEdit::textChanged, [&](const QString& done) {
            if (done != "1") return;
            during << QString("stop %1").arg(stop->isVisible())
                   << QString("preview %1").arg(preview->isVisible())
                   << QString("settings %1").arg(settings->isEnabled())
                   << QString("files %1").arg(files->isEnabled()) << "issues [" + issues->toPlainText() + "]"
                   << "form label [" + w.findChild<QLabel*>("LabelFORM")->text() + "]";
        });
    w.readSheets();
    EXPECT_EQ(w.lastCounts().good, 2);
    EXPECT_EQ(during,
              (QStringList{"stop 1", "preview 1", "settings 0", "files 0", "issues []", "form label []"}));
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_TRUE(files->isEnabled());
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileTotal")->text(), "0");
}

// A sort batch opens no value store; a read batch opens the layout's value
// database, and one written before the read number existed gains that
// column in both tables and keeps its rows.
TEST_F(ReadingWindowTest, AnOldValueDatabaseGainsTheReadNumberAndKeepsItsRows)
{
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.sortSheets();
    EXPECT_FALSE(QFile::exists(d + "OMRVALUE_231.mdb")) << messages.texts().join('|').toStdString();

    {
        Connection old = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
        ASSERT_TRUE(old.isOpen());
        QSqlQuery q(old.database());
        for (const char* sql : {"CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                                "STN INTEGER, STS TEXT, "
                                "C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, C3N INTEGER, C3S TEXT, FILENM "
                                "TEXT, READTIME TEXT, "
                                "BLKNM TEXT, READVAL TEXT)",
                                "CREATE TABLE TBLPHOTO (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                                "STN INTEGER, STS TEXT, "
                                "PICTYPE INTEGER, PIC BLOB)",
                                "INSERT INTO TBLDATA (ID, SHEETID, FRMID, STN, BLKNM, READVAL) VALUES (1, "
                                "231, '500', 0, 'Info', "
                                "'500')"})
            ASSERT_TRUE(runQuery(q, QString::fromLatin1(sql))) << sql;
    }
    test::writeFormSheet(scans + "p2.jpg", 231, "602", 2);
    w.setImageFolder(scans);
    auto* files = w.findChild<QListWidget*>("File1");
    files->clearSelection();
    for (int i = 0; i < files->count(); ++i)
        files->item(i)->setSelected(files->item(i)->text() == "p2.jpg");
    w.readSheets();
    EXPECT_EQ(w.lastCounts().good, 1) << messages.texts().join('|').toStdString();

    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb");
    ASSERT_TRUE(valueDb.isOpen());
    QSqlQuery q(valueDb.database());
    for (const char* table : {"TBLDATA", "TBLPHOTO"}) {
        ASSERT_TRUE(runQuery(q, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('%1') WHERE "
                                               "name='SHEETREADID'")
                                    .arg(QLatin1String(table))));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1) << table;
    }
    ASSERT_TRUE(runQuery(q, "SELECT FRMID FROM TBLDATA WHERE BLKNM='Info' ORDER BY FRMID"));
    QStringList forms;
    while (q.next())
        forms << q.value(0).toString();
    EXPECT_EQ(forms, (QStringList{"500", "602"}));
}

// DUPLEX in the window: a front page and the back page after it are read
// as one paper, renamed together, and after the batch the back page's rows
// are in the value database of its own layout.
TEST_F(ReadingWindowTest, DuplexPapersEndInTheValueDatabasesOfTheirLayouts)
{
    // A duplex pair is two stored layouts, the back page's identifier next
    // after the front's: here the built-in 231 and 232 stored as this
    // installation's layouts (the built-in ones are single pages).
    ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(db, 231).ok());
    ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(db, 232).ok());
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=26");
    test::writeFormSheet(scans + "0001A.jpg", 231, "77", 2);
    test::writeFormSheet(scans + "0001B.jpg", 232, "", 2);
    test::writeFormSheet(scans + "0002B.jpg", 232, "", 2); // no front page before it
    ReadingWindow w(ReaderType::Forms);
    w.findChild<QCheckBox*>("CheckDuplex")->click();
    ASSERT_TRUE(w.findChild<QCheckBox*>("CheckDuplex")->isChecked());
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    ASSERT_TRUE(w.session()->request.duplex);
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandFORM"), Qt::LeftButton);
    EXPECT_EQ(filesIn(scans), (QStringList{"0002B.jpg", "231_77.jpg", "232_77.jpg"}))
        << messages.texts().join('|').toStdString();

    const auto sheetsIn = [&](const QString& file) {
        Connection valueDb = Connection::openSqlite(d + file);
        QStringList out;
        if (!valueDb.isOpen()) return out;
        QSqlQuery q(valueDb.database());
        if (!runQuery(q, "SELECT DISTINCT SHEETID, FRMID FROM TBLDATA ORDER BY SHEETID")) return out;
        while (q.next())
            out << q.value(0).toString() + "/" + q.value(1).toString();
        return out;
    };
    EXPECT_EQ(sheetsIn("OMRVALUE_231.mdb"), QStringList{"231/77"});
    EXPECT_EQ(sheetsIn("OMRVALUE_232.mdb"), QStringList{"232/77"});
}

// Dragging the left margin line over a previewed sheet sets the sheet's
// left margin for the sheets read after it.
TEST_F(ReadingWindowTest, TheLeftMarginLineSetsTheSheetsLeftMargin)
{
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 4);
    ReadingWindow w(ReaderType::Forms);
    w.resize(1200, 900);
    w.show();
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    auto* line = w.findChild<QWidget*>("picML");
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->isVisible()) << "the preview shows the margin lines";
    const double dpi = w.session()->settings.dpi;
    const int before = w.session()->pageFields(w.session()->firstSheetId).marginLeft;
    EXPECT_EQ(line->x(), before);

    const auto send = [line](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), line->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(line, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(1, 5), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(31, 5), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(1, 5), Qt::LeftButton, Qt::NoButton);

    const int after = w.session()->pageFields(w.session()->firstSheetId).marginLeft;
    EXPECT_NEAR(after, before + 30, 1) << "stored in hundredths of an inch at " << dpi << " dpi";
    EXPECT_EQ(line->x(), after) << "the line is shown again at the stored margin";
}

// A picture already shown is shown again when a sheet is chosen, at that
// sheet's working resolution and with its margins, and again for the next
// sheet chosen.
TEST_F(ReadingWindowTest, TheShownPictureFollowsEachSheetChosen)
{
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=26");
    for (const auto& [id, dpi] : {std::pair{1000001, 200}, std::pair{1000002, 100}}) {
        const QString opts = QString("\u00A6S047\u00A1%1\u00A6").arg(dpi);
        exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, "
             "MAXBLOCK, SHEETTYPE, SHEETDPI, SHEETOPTS) VALUES (?, ?, 70, 70, 36, 65, 60, 48, 10, 2, "
             "'20,30,10,40;7,7;1', ?)",
             {id, QString("At%1").arg(dpi), opts});
        exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, SHAPE) "
             "VALUES (?, 1, 'Info', 90, 100, 6, 10, 1, 0), (?, 2, 'QUESTION', 90, 160, 4, 1, 0, 0)",
             {id, id});
    }
    ASSERT_TRUE(saveBlankPageAt200Dpi(scans + "page.bmp"));

    ReadingWindow w(ReaderType::Forms);
    w.resize(1200, 900);
    w.show();
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    auto* view = w.findChild<SheetView*>();
    ASSERT_NE(view, nullptr);
    auto* left = w.findChild<QWidget*>("picML");
    const struct
    {
        const char* sheet;
        QSize shown;
        QRect leftLine; // left 10, top 20 hundredths of an inch
    } choices[] = {
        {"1000001-At200", {1000, 1300}, {20, 40, 2, 1200}},
        {"1000002-At100", {500, 650}, {10, 20, 2, 600}},
        {"1000001-At200", {1000, 1300}, {20, 40, 2, 1200}},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.sheet);
        chooseRow(w, "DataComboSheet", c.sheet);
        ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
        EXPECT_EQ(view->image().size(), c.shown);
        EXPECT_TRUE(left->isVisibleTo(&w));
        EXPECT_EQ(left->geometry(), c.leftLine);
    }
}

// CONTINUOUS is shown and ticked by a choice whose settings give a number
// above 0 and a prefix, and hidden and unticked by the next choice whose
// settings do not (here a layout with settings of its own and no 57).
TEST_F(ReadingWindowTest, TheContinuousBoxFollowsTheSettingsOfEachChoice)
{
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=26");
    const QString mark = QString("\u00A6");
    for (const auto& [id, name, opts] :
         {std::tuple{1000001, "Own", "S005\u00A130"}, std::tuple{1000002, "Scan", "S057\u00A11,scan"}}) {
        exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, "
             "MAXBLOCK, SHEETTYPE, SHEETDPI, SHEETOPTS) VALUES (?, ?, 70, 70, 36, 65, 60, 48, 10, 2, "
             "'20,30,10,40;7,7;1', ?)",
             {id, QString(name), mark + QString(opts) + mark});
        exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, SHAPE) "
             "VALUES (?, 1, 'Info', 90, 100, 6, 10, 1, 0), (?, 2, 'QUESTION', 90, 160, 4, 1, 0, 0)",
             {id, id});
    }
    ReadingWindow w(ReaderType::Forms);
    auto* continuous = w.findChild<QCheckBox*>("chkContinues");
    const struct
    {
        const char* choice;
        bool offered;
    } choices[] = {{"1000002-Scan", true}, {"1000001-Own", false}, {"1000002-Scan", true}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.choice);
        chooseRow(w, "DataComboSheet", c.choice);
        ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
        EXPECT_EQ(continuous->isVisibleTo(&w), c.offered);
        EXPECT_EQ(continuous->isChecked(), c.offered);
    }
}

// A stored layout at 200 dpi previewed: its margins stand as lines, the
// four search windows (the first one 30 pixels wide by setting 60, the
// others the default fifth) and the picture's border are outlined, and the
// right line let go at x = 900 stores the margins in the sheet's row.
TEST_F(ReadingWindowTest, AStoredSheetsMarginsAndSearchWindowsAreDrawnAndALineLetGoIsStored)
{
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=26");
    const QString opts = QString("\u00A6S047\u00A1200\u00A6S060\u00A130,0,0,0,0,0,0,0\u00A6");
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, MAXBLOCK, "
         "SHEETTYPE, SHEETDPI, SHEETOPTS) VALUES (1000001, 'Margins', 70, 70, 36, 65, 60, 48, 10, 2, "
         "'20,30,10,40;7,7;1', ?)",
         {opts});
    exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, SHAPE) "
         "VALUES (1000001, 1, 'Info', 90, 100, 6, 10, 1, 0), (1000001, 2, 'QUESTION', 90, 160, 4, 1, 0, 0)");
    ASSERT_TRUE(saveBlankPageAt200Dpi(scans + "page.bmp"));

    ReadingWindow w(ReaderType::Forms);
    w.resize(1200, 900);
    w.show();
    chooseRow(w, "DataComboSheet", "1000001-Margins");
    ASSERT_NE(w.session(), nullptr);
    EXPECT_FALSE(w.findChild<QCheckBox*>("chkContinues")->isVisibleTo(&w)) << "the sheet has no setting 57";
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    auto* view = w.findChild<SheetView*>();
    ASSERT_NE(view, nullptr);
    const QImage& shown = view->image();
    ASSERT_EQ(shown.size(), QSize(1000, 1300));

    // Margins in pixels at 200 dpi: top 40, bottom 60, left 20, right 80.
    const auto geometry = [&w](const char* name) { return w.findChild<QWidget*>(name)->geometry(); };
    EXPECT_EQ(geometry("picML"), QRect(20, 40, 2, 1200));
    EXPECT_EQ(geometry("picMR"), QRect(920, 40, 2, 1200));
    EXPECT_EQ(geometry("picMT"), QRect(20, 40, 900, 2));
    EXPECT_EQ(geometry("picMB"), QRect(20, 1240, 902, 2));

    // Default window: (1000 - 100) / 5 = 180 wide, (1300 - 100) / 5 = 240 high.
    const QColor blue(0, 0, 255), white(Qt::white), black(Qt::black);
    const struct
    {
        const char* what;
        QPoint at;
        QColor colour;
    } pixels[] = {
        {"left-top window's left side", {20, 100}, blue},
        {"left-top window's right side, 30 from its start", {50, 100}, blue},
        {"just past it", {51, 100}, white},
        {"left-top window's bottom, default height", {35, 280}, blue},
        {"just below it", {35, 281}, white},
        {"right-top window's right side", {920, 100}, blue},
        {"right-top window's left side, 180 from its start", {740, 100}, blue},
        {"just left of it", {739, 100}, white},
        {"left-bottom window's top", {100, 1000}, blue},
        {"just above it", {100, 999}, white},
        {"left-bottom window's right side, default width", {200, 1100}, blue},
        {"right-bottom window's bottom", {800, 1240}, blue},
        {"the picture's border, right column", {999, 600}, black},
        {"the picture's border, bottom row", {500, 1299}, black},
        {"inside, away from every line", {500, 600}, white},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(shown.pixelColor(p.at), p.colour) << p.what << " at " << p.at.x() << "," << p.at.y();

    QWidget* right = w.findChild<QWidget*>("picMR");
    const auto send = [right](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), right->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(right, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(1, 5), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(-19, 5), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(1, 5), Qt::LeftButton,
         Qt::NoButton); // the line moved with the pointer
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("SELECT SHEETDPI FROM T600SHEET WHERE SHEETID=1000001") && q.next());
    EXPECT_EQ(q.value(0).toString(), "20,30,10,50;7,7;1") << "right margin 100 px at 200 dpi";
    EXPECT_EQ(geometry("picMR"), QRect(900, 40, 2, 1200));
    EXPECT_EQ(geometry("picMT"), QRect(20, 40, 880, 2));
}

// AUTO ID 2: READ SHEET asks where the numbers start; Cancel at the question
// about a start below the next free number leaves every file as it was.
TEST_F(ReadingWindowTest, AutoIdAsksForTheStartNumberOncePerRun)
{
    exec("UPDATE T000MASTER SET DESCR='2' WHERE MSTID=602 AND ID=39");
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 4);
    test::writeFormSheet(scans + "p2.jpg", 231, "602", 2);
    ReadingWindow w(ReaderType::Forms);
    QStringList asked;
    std::deque<std::optional<QString>> answers{QString("0"), QString("1000")};
    w.askText = [&](const QString& prompt, const QString&, const QString& proposal) {
        asked << prompt + proposal;
        auto a = answers.front();
        answers.pop_front();
        return a;
    };
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);

    messages.answer(MessageAnswer::Cancel); // 0 is below the next free number 1
    QTest::mouseClick(w.findChild<QPushButton*>("CommandFORM"), Qt::LeftButton);
    EXPECT_EQ(filesIn(scans), (QStringList{"p1.jpg", "p2.jpg"}));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("INVALID STARTING NUMBER OF AUTO ID!"));
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandFORM")->isEnabled());

    w.findChild<QListWidget*>("File1")->selectAll();
    QTest::mouseClick(w.findChild<QPushButton*>("CommandFORM"), Qt::LeftButton);
    EXPECT_EQ(asked, (QStringList{"ENTER THE STARTING NUMBER OF AUTO ID :1",
                                  "ENTER THE STARTING NUMBER OF AUTO ID :1"}));
    EXPECT_EQ(messages.texts().last(), "SHEET READING COMPLETE.");
    EXPECT_EQ(w.lastCounts().good, 2);
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb");
    ASSERT_TRUE(valueDb.isOpen());
    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(runQuery(q, "SELECT FRMID FROM TBLDATA WHERE BLKNM='Info' ORDER BY FRMID"));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString();
    EXPECT_EQ(stored, (QStringList{"1000", "1001"}));
}

// A double-click on the file list shows the file in black and white at the
// threshold, a right-button press with raised contrast; neither changes the
// selection, and a file gone meanwhile shows nothing new.
TEST_F(ReadingWindowTest, TheFileListOffersBlackAndWhiteAndContrastViews)
{
    QImage scan(200, 120, QImage::Format_RGB32);
    scan.fill(QColor(100, 100, 100));
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 100; x < 200; ++x)
            scan.setPixelColor(x, y, QColor(200, 200, 200));
    scan.setDotsPerMeterX(3937);
    scan.setDotsPerMeterY(3937);
    ASSERT_TRUE(scan.save(scans + "grey.bmp"));
    ReadingWindow w(ReaderType::Forms);
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    auto* files = w.findChild<QListWidget*>("File1");
    ASSERT_EQ(files->count(), 1);
    auto* view = w.findChild<SheetView*>("PictureSHEETBASE");
    ASSERT_TRUE(view->hasImage());
    const auto level = [&](int x) { return view->image().pixelColor(x, 60).red(); };

    emit files->itemDoubleClicked(files->item(0));
    EXPECT_EQ(level(50), 0);
    EXPECT_EQ(level(150), 255);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), files->viewport()->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(files->viewport(), &press);
    EXPECT_NEAR(level(50), 83, 3);
    EXPECT_NEAR(level(150), 243, 3);
    EXPECT_TRUE(files->item(0)->isSelected());

    QFile::remove(scans + "grey.bmp");
    emit files->itemDoubleClicked(files->item(0));
    EXPECT_NEAR(level(50), 83, 3) << "a file that is gone changes nothing";
}

// A listed file that cannot be loaded (damaged, or gone since the list was
// filled) is reported as the numbered error it is, as a failure; the
// selection's count and the picture shown before stay.
TEST_F(ReadingWindowTest, AListedFileThatCannotBeLoadedIsReportedAsAnError)
{
    QImage scan(200, 120, QImage::Format_RGB32);
    scan.fill(Qt::white);
    scan.setDotsPerMeterX(3937);
    scan.setDotsPerMeterY(3937);
    ASSERT_TRUE(scan.save(scans + "b.bmp"));
    QFile junk(scans + "a.jpg");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture at all, only words");
    junk.close();

    ReadingWindow w(ReaderType::Forms);
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    auto* files = w.findChild<QListWidget*>("File1");
    ASSERT_EQ(files->count(), 2);
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" | ").toStdString();
    const MessageRequest damaged = messages.shown.first();
    EXPECT_TRUE(QRegularExpression("^ERROR#[1-9][0-9]*\r.+").match(damaged.text).hasMatch())
        << damaged.text.toStdString();
    EXPECT_EQ(damaged.icon, MessageIcon::Critical);
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileTotal")->text(), "2");

    // Select the readable file alone: it is previewed; then it disappears
    // and is selected again.
    files->clearSelection();
    files->item(1)->setSelected(true);
    auto* view = w.findChild<SheetView*>("PictureSHEETBASE");
    ASSERT_TRUE(view->hasImage());
    auto* info = w.findChild<QLabel*>("LabelImgInfo");
    const QString shown = info->text();
    EXPECT_EQ(shown, "DPI:100, BIT DEPTH:24");
    QFile::remove(scans + "b.bmp");
    files->clearSelection();
    messages.shown.clear();
    files->item(1)->setSelected(true);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().text.startsWith("ERROR#"))
        << messages.shown.first().text.toStdString();
    EXPECT_EQ(info->text(), shown);
    EXPECT_TRUE(view->hasImage());
}

// The first selected file of the list is previewed at the working
// resolution (100 dpi), whatever order the files were selected in, with its
// own resolution and depth beside the list and a black frame; a file that
// states no resolution is shown at its own size. The rotate icons turn every
// selected file in place and the preview shows the turned first one.
TEST_F(ReadingWindowTest, ThePreviewAndTheRotateIconsWorkOnTheSelectedFiles)
{
    const struct
    {
        const char* name;
        QSize size;
        int dotsPerMeter; // 0: none stored
        QSize shown;
        const char* info;
    } files[] = {
        {"a200.bmp", {400, 300}, 7874, {200, 150}, "DPI:200, BIT DEPTH:24"},
        {"b100.bmp", {120, 90}, 3937, {120, 90}, "DPI:100, BIT DEPTH:24"},
        {"c0.bmp", {130, 70}, 0, {130, 70}, "DPI:0, BIT DEPTH:24"},
    };
    for (const auto& f : files) {
        QImage image(f.size, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                image.setPixel(x, y, qRgb(0, 0, 0)); // a mark at the top left, to see the turn
        image.setDotsPerMeterX(std::max(f.dotsPerMeter, 1));
        image.setDotsPerMeterY(std::max(f.dotsPerMeter, 1));
        ASSERT_TRUE(image.save(scans + f.name));
        if (f.dotsPerMeter == 0) { // the header's two resolutions at 0
            QFile file(scans + f.name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.seek(38));
            file.write(QByteArray(8, '\0'));
        }
    }
    ReadingWindow w(ReaderType::Forms);
    w.setImageFolder(scans);
    // The folder is remembered at once, before anything is read.
    EXPECT_EQ(readIniValue("PATH", "SHEETSPATH", runState().configIniFile), scans);
    auto* list = w.findChild<QListWidget*>("File1");
    auto* view = w.findChild<SheetView*>("PictureSHEETBASE");
    auto* info = w.findChild<QLabel*>("LabelImgInfo");
    auto* total = w.findChild<QLineEdit*>("TextFileTotal");
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i].name);
        list->clearSelection();
        list->item(i)->setSelected(true);
        EXPECT_EQ(total->text(), "1");
        EXPECT_EQ(info->text(), files[i].info);
        const QImage& shown = view->image();
        EXPECT_EQ(shown.size(), files[i].shown);
        EXPECT_EQ(QColor(shown.pixel(shown.width() - 1, shown.height() - 1)), QColor(Qt::black)) << "frame";
        EXPECT_EQ(QColor(shown.pixel(shown.width() - 2, shown.height() - 2)), QColor(Qt::white));
    }
    list->clearSelection();
    for (int i = 2; i >= 0; --i)
        list->item(i)->setSelected(true);
    EXPECT_EQ(total->text(), "3");
    EXPECT_EQ(view->image().size(), QSize(200, 150)) << "the file nearest the top";

    list->clearSelection();
    list->item(1)->setSelected(true);
    list->item(2)->setSelected(true);
    const QImage before = QImage(scans + "c0.bmp").convertToFormat(QImage::Format_RGB32);
    messages.shown.clear();
    QTest::mouseClick(w.findChild<QWidget*>("ImageRotL"), Qt::LeftButton);
    EXPECT_EQ(QImage(scans + "b100.bmp").size(), QSize(90, 120));
    const QImage left = QImage(scans + "c0.bmp");
    EXPECT_EQ(left.size(), QSize(70, 130));
    // A quarter turn counter-clockwise takes the top left corner to the bottom left.
    EXPECT_EQ(QColor(left.pixel(2, 127)), QColor(Qt::black));
    EXPECT_EQ(QColor(left.pixel(67, 2)), QColor(Qt::white));
    EXPECT_EQ(total->text(), "2");
    EXPECT_EQ(view->image().size(), QSize(90, 120)) << "the turned first file";
    QTest::mouseClick(w.findChild<QWidget*>("ImageRotR"), Qt::LeftButton);
    EXPECT_EQ(QImage(scans + "c0.bmp").convertToFormat(QImage::Format_RGB32), before);
    EXPECT_EQ(view->image().size(), QSize(120, 90));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // A file that cannot be turned is named; the others are turned.
    QFile junk(scans + "z.jpg");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    w.setImageFolder(scans);
    list->item(1)->setSelected(true);
    list->item(3)->setSelected(true);
    QTest::mouseClick(w.findChild<QWidget*>("ImageRotR"), Qt::LeftButton);
    EXPECT_EQ(QImage(scans + "b100.bmp").size(), QSize(90, 120));
    EXPECT_EQ(messages.texts(), QStringList{"These files could not be turned:\r\nz.jpg"});
}

// The list shows BMP, TIFF and JPEG files, hidden ones too; a folder that
// holds other pictures says how many it left out, and why.
TEST_F(ReadingWindowTest, TheFileCountNamesThePicturesTheListLeavesOut)
{
    QImage scan(40, 30, QImage::Format_RGB32);
    scan.fill(Qt::white);
    ASSERT_TRUE(scan.save(scans + "a.png"));
    ASSERT_TRUE(scan.save(scans + "b.png"));
    QFile note(scans + "notes.txt");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    ReadingWindow w(ReaderType::Forms);
    w.setImageFolder(scans);
    auto* count = w.findChild<QLabel*>("LabelFileCount");
    EXPECT_EQ(w.findChild<QListWidget*>("File1")->count(), 0);
    EXPECT_EQ(count->text(), "0");
    EXPECT_TRUE(count->toolTip().startsWith("2 other pictures not listed."));
    EXPECT_TRUE(count->toolTip().contains("*.bmp;*.tif;*.tiff;*.jpg;*.jpeg"))
        << count->toolTip().toStdString();

    ASSERT_TRUE(scan.save(scans + "c.bmp"));
    ASSERT_TRUE(scan.save(scans + ".d.bmp")); // hidden files are listed too
    QFile::remove(scans + "a.png");
    QFile::remove(scans + "b.png");
    w.setImageFolder(scans);
    EXPECT_EQ(count->text(), "2");
    ASSERT_EQ(w.findChild<QListWidget*>("File1")->count(), 2);
    EXPECT_EQ(w.findChild<QListWidget*>("File1")->item(0)->text(), ".d.bmp");
    // Another folder is listed with nothing selected: the operator selects.
    EXPECT_TRUE(w.findChild<QListWidget*>("File1")->selectedItems().isEmpty());
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileTotal")->text(), "0");
    auto* sheets = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", sheets->itemText(sheets->findText("231-", Qt::MatchStartsWith)));
    w.readSheets();
    EXPECT_EQ(messages.texts().last(), "No files selected!");
    EXPECT_TRUE(count->toolTip().isEmpty());

    // A scan whose name is no valid UTF-8 cannot be listed: the count says
    // so, and the file stays as it was.
    const QByteArray folder = QFile::encodeName(scans);
    const QByteArray unnamed = folder + "scan\xff\xfe.jpg", second = folder + "\xe9t\xe9.TIF",
                     subFolder = folder + "sub\xff.jpg";
    // The temporary folder cannot remove what Qt cannot name.
    const auto removeUnnamed = qScopeGuard([&] {
        ::unlink(unnamed.constData());
        ::unlink(second.constData());
        ::rmdir(subFolder.constData());
    });
    auto make = [](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    };
    ASSERT_TRUE(make(unnamed));
    ASSERT_EQ(::mkdir(subFolder.constData(), 0755), 0); // a folder is no picture
    w.setImageFolder(scans);
    EXPECT_EQ(count->text(), "2");
    EXPECT_EQ(count->toolTip(),
              "1 picture not listed: its file name is not valid UTF-8. Rename it to read it.");
    ASSERT_TRUE(scan.save(scans + "e.png"));
    ASSERT_TRUE(make(second));
    w.setImageFolder(scans);
    EXPECT_TRUE(count->toolTip().startsWith("1 other picture not listed."));
    EXPECT_EQ(count->toolTip().section('\n', 1),
              "2 pictures not listed: their file names are not valid UTF-8. Rename them to read them.")
        << count->toolTip().toStdString();
    struct stat kept;
    EXPECT_EQ(::stat(unnamed.constData(), &kept), 0);
}

TEST_F(ReadingWindowTest, StopEndsAPendingAlertAndTheBatch)
{
    // The manual mode shows every sheet's values before storing it.
    test::writeFormSheet(scans + "a_sheet.jpg", 231, "601", 2);
    test::writeFormSheet(scans + "b_sheet.jpg", 231, "602", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);

    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    StopAtThePrompt stopper(w);
    w.readSheets();
    EXPECT_FALSE(stopper.promptSeen.isEmpty());
    EXPECT_EQ(stopper.panelSize, QSize(377, 121)) << "5655 x 1815 twips";
    EXPECT_TRUE(stopper.stopShown);
    // STOP hides itself, hides PREVIEW ORIGINAL and frees the settings icon at once.
    EXPECT_TRUE(stopper.runningAfterStop);
    EXPECT_FALSE(stopper.stopShownAfterStop);
    EXPECT_TRUE(stopper.settingsEnabledAfterStop);
    EXPECT_FALSE(stopper.previewShownAfterStop);
    EXPECT_FALSE(panel->isVisibleTo(&w));
    EXPECT_FALSE(w.batchRunning());
    EXPECT_TRUE(w.lastCounts().stopped);
    // The sheet of the prompt is not stored, the one after it never read.
    EXPECT_EQ(w.lastCounts().good, 0);
    EXPECT_TRUE(filesIn(scans).contains("b_sheet.jpg"));
    EXPECT_FALSE(filesIn(scans).contains("231_601.jpg"));
}

// Choosing a sheet writes its reading template into T603ANSWER (EXID 0)
// in reading order, and the rows are there while a reading waits at its
// prompt.
TEST_F(ReadingWindowTest, TheChosenSheetsTemplateStandsInTheAnswerTableWhileItIsRead)
{
    test::writeFormSheet(scans + "a_sheet.jpg", 231, "601", 2);
    const auto templateRows = [this] {
        QStringList out;
        QSqlQuery q(db.database());
        if (!q.exec("SELECT SHEETID, BLOCKID, BASICANS, MQNO FROM T603ANSWER WHERE EXID=0 ORDER BY ID"))
            return out;
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()}
                       .join(':');
        return out;
    };
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    ASSERT_NE(w.session(), nullptr);
    const QStringList chosen = templateRows();
    ASSERT_EQ(chosen.size(), qsizetype(w.session()->readingTemplate.rows.size()));
    EXPECT_EQ(chosen.front(), "231:Info:Info:Info");
    EXPECT_EQ(chosen.at(2), "231:1:QUESTION:1") << chosen.join(' ').toStdString();

    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    QStringList atThePrompt, valuesAtThePrompt;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!panel->isVisibleTo(&w)) return;
        poll.stop();
        atThePrompt = templateRows();
        QSqlQuery q(db.database());
        if (q.exec(
                "SELECT BLOCKID, COALESCE(VAL, '') FROM T603ANSWER WHERE EXID=0 AND BLOCKID IN ('Info', '1') "
                "ORDER BY ID"))
            while (q.next())
                valuesAtThePrompt << q.value(0).toString() + "=" + q.value(1).toString();
        QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
    });
    poll.start();
    w.readSheets();
    EXPECT_EQ(atThePrompt, chosen);
    // The identifier review comes after the header rows: the candidate
    // number read is in its row then, the questions are not read yet.
    EXPECT_EQ(valuesAtThePrompt.join(' '), "Info=601 1=");

    // Read in AUTO mode, each row holds the value read from the sheet.
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    ASSERT_EQ(w.lastCounts().good, 1);
    QSqlQuery q(db.database());
    ASSERT_TRUE(
        q.exec("SELECT BLOCKID, VAL FROM T603ANSWER WHERE EXID=0 AND BLOCKID IN ('Info', '1', '2', '3') "
               "ORDER BY ID"));
    QStringList values;
    while (q.next())
        values << q.value(0).toString() + "=" + q.value(1).toString();
    EXPECT_EQ(values.join(' '), "Info=601 1=A 2=B 3=");
}

// While a sheet is read the pointer is the hourglass; a prompt gives the
// default pointer back, and the batch leaves none behind. The elapsed time
// of the batch before is cleared at the start.
TEST_F(ReadingWindowTest, TheHourglassShowsWhileASheetIsReadAndGivesWayAtThePrompt)
{
    test::writeFormSheet(scans + "a_sheet.jpg", 231, "601", 2);
    test::writeFormSheet(scans + "b_sheet.jpg", 231, "602", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true); // every sheet waits for the operator
    w.show();
    auto pointer = [] {
        const QCursor* c = QApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    auto* clock = w.findChild<QLabel*>("LabelTimer");
    clock->setText("00:01:02");
    auto* clockTimer = w.findChild<QTimer*>("Timer1");
    ASSERT_NE(clockTimer, nullptr);
    EXPECT_FALSE(clockTimer->isActive());
    QList<int> whileReading, atPrompt;
    QList<bool> clockRunsAtPrompt;
    QStringList clockAtFirstSheet;
    auto* bar = w.findChild<QProgressBar*>("ProgressBarRead");
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        if (v != 50) return; // the marks found, before any row or prompt
        whileReading << pointer();
        if (clockAtFirstSheet.isEmpty()) clockAtFirstSheet << clock->text();
    });
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!panel->isVisibleTo(&w)) return;
        atPrompt << pointer();
        clockRunsAtPrompt << clockTimer->isActive();
        QTest::mouseClick(w.findChild<QPushButton*>("CommandERRSKIP"), Qt::LeftButton);
    });
    poll.start();
    w.readSheets();
    poll.stop();
    EXPECT_EQ(whileReading, (QList<int>{Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(atPrompt, (QList<int>{-1, -1}));
    EXPECT_EQ(pointer(), -1);
    // The batch's clock runs while it reads, a prompt included, and stops with it.
    EXPECT_EQ(clockRunsAtPrompt, (QList<bool>{true, true}));
    EXPECT_FALSE(clockTimer->isActive());
    ASSERT_EQ(clockAtFirstSheet.size(), 1);
    EXPECT_TRUE(QRegularExpression("^(00:00:\\d\\d)?$").match(clockAtFirstSheet[0]).hasMatch())
        << "the last batch's time is gone: " << clockAtFirstSheet[0].toStdString();
    EXPECT_EQ(filesIn(scans), (QStringList{"MNL_a_sheet.jpg", "MNL_b_sheet.jpg"}));
}

// After each sheet of a batch the sheet area's horizontal bar follows the
// working resolution: hidden at 100 dpi, shown above it, whatever the
// picture's width; choosing a file for the preview gives it back to the
// picture's width.
TEST_F(ReadingWindowTest, AfterASheetIsReadTheHorizontalBarFollowsTheWorkingResolution)
{
    struct Case
    {
        const char* dpi;
        Qt::ScrollBarPolicy afterRead;
    };
    int n = 0;
    for (const Case& c : {Case{"100", Qt::ScrollBarAlwaysOff}, Case{"200", Qt::ScrollBarAlwaysOn}}) {
        SCOPED_TRACE(c.dpi);
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=47", {QString(c.dpi)});
        ++n;
        test::writeFormSheet(scans + QStringLiteral("p%1.jpg").arg(n), 231, QString::number(600 + n), 2);
        ReadingWindow w(ReaderType::Forms);
        w.resize(1280, 900);
        w.show();
        ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
        ASSERT_EQ(w.session()->settings.dpi, QString(c.dpi).toDouble());
        w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
        auto* view = w.findChild<SheetView*>("PictureSHEETBASE");
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        w.readSheets();
        EXPECT_EQ(w.lastCounts().good, 1);
        EXPECT_EQ(view->horizontalScrollBarPolicy(), c.afterRead);
        EXPECT_EQ(view->horizontalScrollBar()->isVisibleTo(view), c.afterRead == Qt::ScrollBarAlwaysOn);
        auto* files = w.findChild<QListWidget*>("File1");
        files->item(0)->setSelected(true);
        EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "the preview's own bar";
        messages.shown.clear();
    }
}

// Closing the window while a sheet waits at its prompt ends the batch there:
// that sheet is not stored, the next one never read, no completion message,
// and the window goes once the batch has returned.
TEST_F(ReadingWindowTest, ClosingDuringABatchEndsItBeforeTheNextFile)
{
    test::writeFormSheet(scans + "a_sheet.jpg", 231, "601", 2);
    test::writeFormSheet(scans + "b_sheet.jpg", 231, "602", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true); // every sheet waits for the operator
    w.show();
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    bool stillOpenAtClose = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!panel->isVisibleTo(&w)) return;
        poll.stop();
        w.close();
        stillOpenAtClose = w.isVisible() && w.batchRunning();
    });
    poll.start();
    w.readSheets();
    poll.stop();
    EXPECT_TRUE(stillOpenAtClose) << "the window waits for its batch";
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.lastCounts().stopped);
    EXPECT_EQ(w.lastCounts().good, 0);
    // The sheet at its prompt is set aside as skipped there, as with STOP.
    EXPECT_EQ(filesIn(scans), (QStringList{"MNL_a_sheet.jpg", "b_sheet.jpg"}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// A folder read again in ALERT mode: the stored sheet is passed over, the
// second scan of its form asks as a duplicate with the earlier sheet's
// picture beside the boxes. Choosing another folder then empties the
// progress bar, the status line and the counts of that batch.
TEST_F(ReadingWindowTest, ADuplicateShowsTheEarlierSheetAndAnotherFolderClearsTheFigures)
{
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    // The bars move while the sheet is read: PARSING at the index marks and
    // the skew, READING row by row over the 52 rows of layout 231.
    auto* bar = w.findChild<QProgressBar*>("ProgressBarRead");
    auto* rowsBar = w.findChild<QProgressBar*>("ProgressBarCheck");
    ASSERT_NE(rowsBar, nullptr);
    QList<int> parsing, reading;
    auto parsingSeen = QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { parsing << v; });
    auto readingSeen = QObject::connect(rowsBar, &QProgressBar::valueChanged, [&](int v) {
        if (rowsBar->maximum() == 52) reading << v;
    });
    w.readSheets();
    QObject::disconnect(parsingSeen);
    QObject::disconnect(readingSeen);
    ASSERT_EQ(filesIn(scans), QStringList{"231_601.jpg"});
    EXPECT_EQ(parsing.mid(parsing.indexOf(50)), (QList<int>{50, 100}));
    QList<int> everyRow;
    for (int row = 1; row <= 52; ++row)
        everyRow << row;
    EXPECT_EQ(reading, everyRow);

    test::writeFormSheet(scans + "p2.jpg", 231, "601", 3);
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_1")->setChecked(true);
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    auto* earlier = w.findChild<QLabel*>("ImageEarlier");
    ASSERT_NE(earlier, nullptr);
    QString prompt, earlierTip;
    QSize earlierSize;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!panel->isVisibleTo(&w) || !prompt.isEmpty()) return;
        prompt = w.findChild<QLabel*>("LabelERRPROMPT")->text();
        if (earlier->isVisibleTo(&w)) {
            earlierSize = earlier->pixmap().size();
            earlierTip = earlier->toolTip();
        }
        QTest::mouseClick(w.findChild<QPushButton*>("CommandERRSKIP"), Qt::LeftButton);
    });
    poll.start();
    w.readSheets();
    poll.stop();
    EXPECT_TRUE(prompt.startsWith("DUPLICATE ID OF CANDIDATE")) << prompt.toStdString();
    EXPECT_GT(earlierSize.height(), 100) << "the earlier sheet's picture is shown";
    EXPECT_TRUE(earlierTip.endsWith("231_601.jpg")) << earlierTip.toStdString();
    EXPECT_FALSE(earlier->isVisibleTo(&w)) << "and goes with the prompt";
    EXPECT_EQ(w.lastCounts().storedBefore, 1);
    EXPECT_EQ(w.lastCounts().issues, 1);
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "DUP_p2.jpg"}));
    auto* status = w.findChild<QLabel*>("LabelStatus");
    auto* issues = w.findChild<QPlainTextEdit*>("TextIssue");
    // PARSING and READING show the last sheet: its index marks and skew
    // were settled, and READING stopped at the identifier's row, which it
    // does not count.
    EXPECT_EQ(w.findChild<QLabel*>("LabelFile_3")->text(), "PARSING");
    EXPECT_EQ(w.findChild<QLabel*>("LabelFile_4")->text(), "READING");
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(rowsBar->maximum(), 52);
    EXPECT_LT(rowsBar->value(), 52);
    EXPECT_TRUE(status->text().contains("stored before 1")) << status->text().toStdString();
    EXPECT_TRUE(issues->toPlainText().contains("1 file(s) were read and stored before"));
    // The skipped sheet's issue, followed directly by the identifier it showed.
    const QStringList issueLines = issues->toPlainText().split('\n');
    const auto skipped = std::find_if(issueLines.begin(), issueLines.end(), [](const QString& l) {
        return l.startsWith("DUPLICATE ID OF CANDIDATE");
    });
    ASSERT_NE(skipped, issueLines.end()) << issues->toPlainText().toStdString();
    EXPECT_TRUE(skipped->contains("[p2.jpg]")) << skipped->toStdString();
    EXPECT_TRUE(skipped->endsWith("601")) << skipped->toStdString();

    QDir(d).mkdir("other");
    w.setImageFolder(d + "other");
    w.findChild<QListWidget*>("File1")->selectAll();
    for (QProgressBar* b : {bar, rowsBar}) {
        EXPECT_EQ(b->value(), 0);
        EXPECT_TRUE(b->text().isEmpty()) << b->text().toStdString();
    }
    EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
    EXPECT_TRUE(issues->toPlainText().isEmpty());
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileRead")->text(), "0");
    EXPECT_EQ(w.lastCounts().done, 0);
}

// The manual mode asks for the identifiers (CONTINUE with the identifier as
// read, typed over by the operator) and then shows the values in the
// verification grid, where the operator corrects one: the sheet is stored
// under the typed identifier with the corrected value.
TEST_F(ReadingWindowTest, TheManualPromptsTakeTheOperatorsCorrections)
{
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 2);
    ReadingWindow w(ReaderType::Forms);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    auto* grid = w.findChild<QFrame*>("FraGrid");
    ASSERT_NE(grid, nullptr);
    QStringList prompts;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (prompts.size() >= 8) { // a prompt that never closes: end the batch
            QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
            return;
        }
        if (panel->isVisibleTo(&w) && w.findChild<QPushButton*>("CommandERRCON")->isVisibleTo(&w)) {
            auto* candidate = w.findChild<QLineEdit*>("TextERRINFO");
            prompts << "identifiers:" + candidate->text();
            // The read number comes selected, so that backspace or the first
            // key typed takes all of it; the box takes letters upper-cased
            // and refuses "/".
            QApplication::processEvents();
            prompts << "selected:" + candidate->selectedText();
            QTest::keyClick(candidate, Qt::Key_Backspace);
            prompts << "after backspace:" + candidate->text();
            QTest::keyClicks(candidate, "6/0-9a");
            QTest::keyClick(candidate, Qt::Key_Return); // Enter is CONTINUE
        } else if (grid->isVisibleTo(&w)) {
            auto* values = w.findChild<QTableWidget*>("grdData");
            QStringList shown;
            for (int r = 0; r < values->rowCount(); ++r)
                shown << values->item(r, 0)->text() + "=" + values->item(r, 1)->text();
            prompts << "grid:" + w.findChild<QLabel*>("lblDataGrid")->text() + "|" + shown.join(",");
            // Block and Value, 1050 twips (70 pixels) each; the title bold at 10 points.
            EXPECT_EQ(values->horizontalHeaderItem(0)->text(), "Block");
            EXPECT_EQ(values->horizontalHeaderItem(1)->text(), "Value");
            EXPECT_EQ(values->columnWidth(0), 70);
            EXPECT_EQ(values->columnWidth(1), 70);
            const QFont title = w.findChild<QLabel*>("lblDataGrid")->font();
            EXPECT_TRUE(title.bold());
            EXPECT_EQ(title.pointSize(), 10);
            EXPECT_EQ(grid->width(), 185) << "2775 twips";
            const QList<QTableWidgetItem*> first = values->findItems("1", Qt::MatchExactly);
            if (!first.isEmpty()) values->item(first.front()->row(), 1)->setText("D");
            QTest::mouseClick(w.findChild<QPushButton*>("cmdSaveGrid"), Qt::LeftButton);
        }
    });
    poll.start();
    w.readSheets();
    poll.stop();
    ASSERT_EQ(prompts.size(), 4) << prompts.join('|').toStdString()
                                 << messages.texts().join('|').toStdString();
    EXPECT_EQ(prompts[0], "identifiers:601");
    EXPECT_EQ(prompts[1], "selected:601");
    EXPECT_EQ(prompts[2], "after backspace:");
    prompts.erase(prompts.begin() + 1, prompts.begin() + 3);
    // The grid shows the identifier just entered and leaves the header rows
    // out: the form is stored under what the identifier prompt settled.
    EXPECT_TRUE(prompts[1].startsWith("grid:Data Verification [Manual]\nID: 60-9A|1=A,2=B,3=,"))
        << prompts[1].toStdString();
    EXPECT_FALSE(prompts[1].contains("Info")) << prompts[1].toStdString();
    EXPECT_EQ(w.lastCounts().good, 1);
    EXPECT_EQ(filesIn(scans), QStringList{"231_60-9A.jpg"});
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb");
    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(runQuery(q, "SELECT FRMID, READVAL FROM TBLDATA WHERE BLKNM='1'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "60-9A");
    EXPECT_EQ(q.value(1).toString(), "D");
}

// PREVIEW ORIGINAL ticked at the first prompt: every later prompt shows the
// scan of the sheet it asks about, two thirds of the sheet picture high,
// over the sheet; the scan goes with the sheet and with the batch.
TEST_F(ReadingWindowTest, ThePreviewShowsTheScanOfTheSheetAsked)
{
    test::writeFormSheet(scans + "a_sheet.jpg", 231, "601", 2);
    test::writeFormSheet(scans + "b_sheet.jpg", 231, "602", 3);
    ReadingWindow w(ReaderType::Forms);
    w.resize(1200, 900);
    w.show();
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    auto* grid = w.findChild<QFrame*>("FraGrid");
    auto* preview = w.findChild<QCheckBox*>("CheckPreview");
    auto* scan = w.findChild<QLabel*>("ImageSHEET");
    auto* picture = w.findChild<QLabel*>("PictureSHEET");
    ASSERT_NE(scan, nullptr);
    QStringList seen; // per prompt: the file whose scan is shown
    int prompts = 0;
    // The files as they lie each time the scan goes: a sheet's prompts are
    // over then, and it is neither stored nor renamed yet.
    QList<QStringList> filesAtHide;
    struct HideFilter : QObject
    {
        std::function<void()> onHide;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide) onHide();
            return false;
        }
    } hideFilter;
    hideFilter.onHide = [&] { filesAtHide << filesIn(scans); };
    scan->installEventFilter(&hideFilter);
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool asking =
            panel->isVisibleTo(&w) && w.findChild<QPushButton*>("CommandERRCON")->isVisibleTo(&w);
        if (!asking && !grid->isVisibleTo(&w)) return;
        if (++prompts > 6) { // a prompt that never closes: end the batch
            QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
            return;
        }
        if (!preview->isChecked()) preview->setChecked(true);
        QString shown = "none";
        if (scan->isVisibleTo(&w)) {
            const QImage image = scan->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(image.height(), qRound(picture->pixmap().height() / 1.5));
            for (const QString name : {"a_sheet.jpg", "b_sheet.jpg", "more/c_sheet.jpg"}) {
                auto expected = loadSheetPreview(scans + name, picture->pixmap().height());
                if (expected && *expected && **expected == image) shown = name;
            }
        }
        seen << shown;
        if (asking)
            QTest::mouseClick(w.findChild<QPushButton*>("CommandERRCON"), Qt::LeftButton);
        else
            QTest::mouseClick(w.findChild<QPushButton*>("cmdSaveGrid"), Qt::LeftButton);
    });
    poll.start();
    w.readSheets();
    poll.stop();
    EXPECT_EQ(seen, (QStringList{"a_sheet.jpg", "a_sheet.jpg", "b_sheet.jpg", "b_sheet.jpg"}))
        << messages.texts().join('|').toStdString();
    EXPECT_EQ(w.lastCounts().good, 2);
    EXPECT_EQ(filesAtHide,
              (QList<QStringList>{{"a_sheet.jpg", "b_sheet.jpg"}, {"231_601.jpg", "b_sheet.jpg"}}));
    scan->removeEventFilter(&hideFilter);
    EXPECT_FALSE(scan->isVisibleTo(&w)) << "the scan goes with the batch";
    EXPECT_FALSE(preview->isVisibleTo(&w));

    // The box keeps its tick for the next batch: its first prompt shows the scan at once.
    QDir(scans).mkdir("more");
    test::writeFormSheet(scans + "more/c_sheet.jpg", 231, "603", 2);
    w.setImageFolder(scans + "more");
    w.findChild<QListWidget*>("File1")->selectAll();
    seen.clear();
    prompts = 0;
    preview->blockSignals(true); // a tick by the poll would show the scan itself
    poll.start();
    w.readSheets();
    poll.stop();
    EXPECT_EQ(seen, (QStringList{"more/c_sheet.jpg", "more/c_sheet.jpg"}));
}

// A sheet turned beyond the skew limit while the settings accept skewed
// sheets (53) is stored and renamed, and listed and counted with its note,
// under the name it was stored by.
TEST_F(ReadingWindowTest, ASheetStoredWithASkewNoteIsListedAndCounted)
{
    exec("UPDATE T000MASTER SET DESCR='10' WHERE MSTID=602 AND ID=25");
    exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=53");
    ScanDistortion turned;
    turned.turnDegrees = 2.0;
    test::writeScannedFormSheet(scans + "turned.jpg", 231, "601", 3, turned);
    test::writeFormSheet(scans + "upright.jpg", 231, "602", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    EXPECT_EQ(w.lastCounts().good, 2) << messages.texts().join('|').toStdString();
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "231_602.jpg"}));
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileRead")->text(), "2");
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileProb")->text(), "1");
    const QString listed = w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText();
    // The note as the sheet gave it, its own line breaks kept; the file is
    // named inside it, not put before it.
    EXPECT_TRUE(listed.startsWith("SKEWED / ROTATED / MISSING INDEX FILE [turned.jpg]\n[LEFT-X:"))
        << listed.toStdString();
    EXPECT_FALSE(listed.contains("231_601.jpg")) << listed.toStdString();
    EXPECT_FALSE(listed.contains("upright.jpg"));
    // The reading log holds the note after the line of the file it was read from.
    QFile log(d + "231.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    const qsizetype reading = logged.indexOf("READING [" + scans + "turned.jpg] ... ");
    EXPECT_GE(reading, 0) << logged.toStdString();
    EXPECT_GT(logged.indexOf("SKEWED / ROTATED / MISSING INDEX FILE [turned.jpg]"), reading);
}

// The operator's typed identifier is refused with the name of the file
// being read, and the folder and the choice are remembered for the next window.
TEST_F(ReadingWindowTest, ContinueNamesTheFileBeingReadAndTheChoiceIsRemembered)
{
    exec("UPDATE T000MASTER SET DESCR='5' WHERE MSTID=602 AND ID=7"); // candidate IDs of five characters
    test::writeFormSheet(scans + "first.jpg", 231, "601", 2);
    QString sheetText;
    {
        ReadingWindow w(ReaderType::Forms);
        auto* list = w.findChild<QComboBox*>("DataComboSheet");
        sheetText = list->itemText(list->findText("231-", Qt::MatchStartsWith));
        chooseRow(w, "DataComboSheet", sheetText);
        ASSERT_NE(w.session(), nullptr);
        w.setImageFolder(scans);
        w.findChild<QListWidget*>("File1")->selectAll();
        w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
        // "601" is three characters: CONTINUE is refused and the prompt stays.
        ASSERT_TRUE(continueOnceThenSkip(w, [] {}).pressed);
        ASSERT_FALSE(messages.texts().isEmpty());
        EXPECT_EQ(messages.texts().first(), "INVALID ID LENGTH OF CANDIDATE[5]!\r\n[first.jpg]");
        EXPECT_EQ(w.lastCounts().good, 0);
    }
    // A new window opens on the same folder with the same sheet chosen.
    ReadingWindow again(ReaderType::Forms);
    EXPECT_EQ(again.imageFolder(), scans);
    ASSERT_NE(again.session(), nullptr);
    EXPECT_EQ(again.session()->sheetId, 231);
    EXPECT_EQ(again.findChild<QComboBox*>("DataComboSheet")->currentText(), sheetText);
}

// A sheet whose identifier was stored before: CONTINUE in the manual prompt
// reports the duplicate in a plain box and leaves the prompt open with the
// candidate box focused, wherever the focus was.
TEST_F(ReadingWindowTest, ContinueOnADuplicateFocusesTheCandidateBox)
{
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 2);
    ReadingWindow w(ReaderType::Forms);
    w.show();
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    ASSERT_EQ(filesIn(scans), QStringList{"231_601.jpg"});

    test::writeFormSheet(scans + "p2.jpg", 231, "601", 3);
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
    auto* candidate = w.findChild<QLineEdit*>("TextERRINFO");
    auto* skip = w.findChild<QPushButton*>("CommandERRSKIP");
    ASSERT_NE(candidate, nullptr);
    messages.shown.clear();
    const FirstContinue seen = continueOnceThenSkip(w, [skip] { skip->setFocus(); });
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_TRUE(messages.shown.first().text.startsWith("DUPLICATE ID OF CANDIDATE, \r\n"))
        << messages.shown.first().text.toStdString();
    EXPECT_TRUE(messages.shown.first().text.endsWith("[p2.jpg]"))
        << messages.shown.first().text.toStdString();
    EXPECT_EQ(messages.shown.first().icon, MessageIcon::Warning);
    EXPECT_EQ(messages.shown.first().buttons, MessageButtons::Ok);
    EXPECT_TRUE(seen.stayedOpen);
    EXPECT_EQ(seen.focused, candidate);
}

// An answer sheet whose test the operator types wrong: CONTINUE names the
// test as invalid and focuses the test box, wherever the focus was.
TEST_F(ReadingWindowTest, ContinueOnAnUnknownTestFocusesTheTestBox)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 2, "12");
    ReadingWindow w(ReaderType::AnswerSheets);
    w.show();
    chooseRow(w, "DataComboTest", "12-Maths");
    ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    w.findChild<QCheckBox*>("CheckSKIPTEST")->setChecked(false);
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
    auto* test = w.findChild<QLineEdit*>("TextERRINFO1");
    auto* candidate = w.findChild<QLineEdit*>("TextERRINFO");
    ASSERT_NE(test, nullptr);
    messages.shown.clear();
    bool testEnabled = false;
    const FirstContinue seen = continueOnceThenSkip(w, [&] {
        testEnabled = test->isEnabled();
        test->setText("99");
        candidate->setFocus();
    });
    ASSERT_TRUE(testEnabled);
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.first().text, "INVALID TEST OF CANDIDATE!\r\n[p1.jpg]");
    EXPECT_EQ(messages.shown.first().icon, MessageIcon::Warning);
    EXPECT_TRUE(seen.stayedOpen);
    EXPECT_EQ(seen.focused, test);
}

// STOP pressed once the third sheet is counted: the sheets read by then
// (with load threads a group of good reads may run ahead of the count) are
// stored and renamed, the others keep their names, and the window is ready
// again.
TEST_F(ReadingWindowTest, StopAfterTheThirdSheetLeavesTheRestAsTheyWere)
{
    // More sheets than a group holds, so that some are left. At 150 dpi: at
    // 300 their drawing was nearly all of the test's time, several times
    // over on a busy machine.
    constexpr int Sheets = 40;
    for (int i = 1; i <= Sheets; ++i)
        test::writeFormSheet(scans + QString("s%1.jpg").arg(i, 2, 10, QChar('0')), 231,
                             QString::number(700 + i), 2, {}, 150);
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    auto* done = w.findChild<QLineEdit*>("TextFileRead");
    auto* stop = w.findChild<QPushButton*>("CommandCLOSE");
    QObject::connect(done, &QLineEdit::textChanged, [&](const QString& text) {
        if (text == "3") QTest::mouseClick(stop, Qt::LeftButton);
    });
    w.readSheets();
    EXPECT_TRUE(w.lastCounts().stopped);
    const int good = w.lastCounts().good;
    EXPECT_GE(good, 3);
    EXPECT_LT(good, Sheets);
    QStringList expected;
    for (int i = 1; i <= Sheets; ++i)
        expected << (i <= good ? QString("231_%1.jpg").arg(700 + i)
                               : QString("s%1.jpg").arg(i, 2, 10, QChar('0')));
    expected.sort();
    EXPECT_EQ(filesIn(scans), expected);
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb");
    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(runQuery(q, "SELECT COUNT(*) FROM TBLDATA WHERE BLKNM='Info'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), good);
    EXPECT_FALSE(stop->isVisibleTo(&w));
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandFORM")->isVisibleTo(&w));
    // A batch stopped after its first file ends as any other: with the completion message.
    EXPECT_EQ(messages.texts(), QStringList{"SHEET READING COMPLETE."});
}

// Continuous reading watches the folder: a file a scanner writes in two
// steps is read once it is whole, a damaged file is set aside by its issue
// code, and STOP ends the watching.
TEST_F(ReadingWindowTest, ContinuousReadingReadsNewFilesOnlyWhenWhole)
{
    exec("UPDATE T000MASTER SET DESCR='1,scan' WHERE MSTID=602 AND ID=57");
    const QString staging = d + "staging.jpg";
    test::writeFormSheet(staging, 231, "801", 2);
    QFile source(staging);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    auto* continuous = w.findChild<QCheckBox*>("chkContinues");
    ASSERT_TRUE(continuous->isVisibleTo(&w));
    ASSERT_TRUE(continuous->isChecked());

    w.readSheets();
    ASSERT_TRUE(w.watching());
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandCLOSE")->isVisibleTo(&w));
    {
        QFile half(scans + "scan001.jpg");
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write(bytes.left(bytes.size() / 2));
    }
    w.watchTick();
    w.watchTick();
    EXPECT_EQ(filesIn(scans), QStringList{"scan001.jpg"}) << "a half-written file is never read";
    {
        QFile rest(scans + "scan001.jpg");
        ASSERT_TRUE(rest.open(QIODevice::Append));
        rest.write(bytes.mid(bytes.size() / 2));
    }
    QFile damaged(scans + "scan002.jpg");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(2000, 'x') + QByteArray("\xFF\xD9", 2));
    damaged.close();
    w.watchTick(); // both changed since the last look
    w.watchTick();
    const QStringList after = filesIn(scans);
    EXPECT_TRUE(after.contains("231_801.jpg")) << after.join(',').toStdString();
    EXPECT_FALSE(after.contains("scan001.jpg"));
    EXPECT_FALSE(after.contains("scan002.jpg")) << "a damaged file is renamed by its issue code";
    EXPECT_TRUE(w.watching()) << "continuous reading goes on after a batch";
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
    EXPECT_FALSE(w.watching());
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandFORM")->isVisibleTo(&w));
}

// Continuous reading with the prefix scan: a folder holding no file of
// the prefix keeps the window watching with STOP shown; a file with the
// prefix in capitals is read, the list showing the prefix's files while it
// reads; off a reading station setting 58 queues nothing for upload.
TEST_F(ReadingWindowTest, ContinuousReadingTakesThePrefixInAnyCaseAndQueuesNothingOffAStation)
{
    exec("UPDATE T000MASTER SET DESCR='1,scan' WHERE MSTID=602 AND ID=57");
    exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=58");
    ASSERT_FALSE(runState().install.station);
    test::writeFormSheet(scans + "other.jpg", 231, "806", 2);
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    ASSERT_TRUE(w.findChild<QCheckBox*>("chkContinues")->isChecked());
    w.readSheets();
    w.watchTick();
    w.watchTick();
    EXPECT_TRUE(w.watching());
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandCLOSE")->isVisibleTo(&w));
    EXPECT_EQ(filesIn(scans), QStringList{"other.jpg"}) << "no file of the prefix: nothing read";

    test::writeFormSheet(scans + "SCAN7.jpg", 231, "807", 2);
    auto* files = w.findChild<QListWidget*>("File1");
    const auto listed = [files] {
        QStringList names;
        for (int i = 0; i < files->count(); ++i)
            names << files->item(i)->text();
        return names;
    };
    QStringList listedWhileReading;
    QObject::connect(w.findChild<QLineEdit*>("TextFileRead"), &QLineEdit::textChanged,
                     [&](const QString&) { listedWhileReading = listed(); });
    w.watchTick(); // seen whole twice
    w.watchTick();
    EXPECT_EQ(filesIn(scans), (QStringList{"231_807.jpg", "other.jpg"}));
    EXPECT_EQ(listedWhileReading, QStringList{"SCAN7.jpg"}) << "the list holds the files of the prefix";
    EXPECT_EQ(listed(), (QStringList{"231_807.jpg", "other.jpg"})) << "and the whole folder after the batch";
    EXPECT_FALSE(w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText().contains("UPLOAD"))
        << w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText().toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(w.watching());
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
}

// STOP while a batch of continuous reading runs ends that batch before its
// next file; the folder is still watched while CONTINUOUS stays ticked, and
// unticking it ends the watching.
// Unticking CONTINUOUS while a batch of continuous reading runs lets the
// batch read its files to the end with STOP shown, and no look follows.
TEST_F(ReadingWindowTest, UntickingContinuousDuringABatchLetsItFinishAndEndsWatching)
{
    exec("UPDATE T000MASTER SET DESCR='1,scan' WHERE MSTID=602 AND ID=57");
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    auto* continuous = w.findChild<QCheckBox*>("chkContinues");
    ASSERT_TRUE(continuous->isChecked());
    w.readSheets();
    ASSERT_TRUE(w.watching());
    test::writeFormSheet(scans + "scan_a.jpg", 231, "611", 2);
    test::writeFormSheet(scans + "scan_b.jpg", 231, "612", 2);
    w.watchTick(); // the files seen once

    auto* stop = w.findChild<QPushButton*>("CommandCLOSE");
    bool runningWhenUnticked = false, stopShownAfterUntick = false;
    QTimer::singleShot(0, &w, [&] {
        runningWhenUnticked = w.batchRunning();
        continuous->click();
        stopShownAfterUntick = stop->isVisibleTo(&w);
    });
    w.watchTick(); // seen whole: the batch, during which CONTINUOUS is unticked
    EXPECT_TRUE(runningWhenUnticked);
    EXPECT_TRUE(stopShownAfterUntick) << "STOP stays until the batch ends";
    EXPECT_FALSE(w.lastCounts().stopped);
    EXPECT_EQ(w.lastCounts().good, 2);
    EXPECT_EQ(filesIn(scans), (QStringList{"231_611.jpg", "231_612.jpg"}));
    EXPECT_FALSE(w.watching());
    EXPECT_FALSE(w.findChild<QTimer*>("Timer2")->isActive());
    EXPECT_FALSE(stop->isVisibleTo(&w));
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandFORM")->isVisibleTo(&w));
    EXPECT_TRUE(w.findChild<QToolButton*>("ImageSettings")->isEnabled());
}

TEST_F(ReadingWindowTest, StopDuringAContinuousBatchKeepsWatching)
{
    exec("UPDATE T000MASTER SET DESCR='1,scan' WHERE MSTID=602 AND ID=57");
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true); // every sheet is shown before it is stored
    auto* continuous = w.findChild<QCheckBox*>("chkContinues");
    ASSERT_TRUE(continuous->isChecked());
    w.readSheets();
    ASSERT_TRUE(w.watching());
    // The red label is for what character fields read: watching puts nothing there.
    EXPECT_EQ(w.findChild<QLabel*>("LabelFORM")->text(), "");
    test::writeFormSheet(scans + "scan_a.jpg", 231, "611", 2);
    test::writeFormSheet(scans + "scan_b.jpg", 231, "612", 2);

    auto* stop = w.findChild<QPushButton*>("CommandCLOSE");
    StopAtThePrompt stopper(w);
    w.watchTick();
    w.watchTick(); // both files seen whole twice: the batch
    ASSERT_FALSE(stopper.promptSeen.isEmpty());
    EXPECT_TRUE(w.lastCounts().stopped);
    EXPECT_TRUE(filesIn(scans).contains("scan_b.jpg")) << "the batch ended before its next file";
    EXPECT_TRUE(w.watching()) << "STOP in a batch leaves continuous reading on";
    EXPECT_TRUE(stop->isVisibleTo(&w));
    EXPECT_FALSE(w.findChild<QPushButton*>("CommandFORM")->isVisibleTo(&w));
    EXPECT_EQ(w.findChild<QLabel*>("LabelFORM")->text(), "");

    continuous->setChecked(false);
    EXPECT_FALSE(w.watching());
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandFORM")->isVisibleTo(&w));
}

// READ SHEET with the sub-folder setting reads, in the folder and in each
// folder below it, the files that begin with one of the prefixes, in any
// case, whatever was selected, and ends with one message.
TEST_F(ReadingWindowTest, ReadSheetWalksTheSubFoldersByPrefix)
{
    exec("UPDATE T000MASTER SET DESCR='1,AB|cd' WHERE MSTID=602 AND ID=62");
    QDir(scans).mkdir("b");
    QDir(scans).mkdir(".hidden");
    QDir(scans).mkdir("c");
    test::writeFormSheet(scans + "ab1.jpg", 231, "601", 2);
    // A sub-folder whose files match no prefix is passed over without a word.
    test::writeFormSheet(scans + "c/zz2.jpg", 231, "605", 2);
    test::writeFormSheet(scans + "zz.jpg", 231, "602", 2);
    test::writeFormSheet(scans + "b/CD2.jpg", 231, "603", 2);
    test::writeFormSheet(scans + ".hidden/ab3.jpg", 231, "604", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    EXPECT_EQ(messages.texts(), QStringList{"READING COMPLETE."});
    EXPECT_EQ(messages.shown.first().icon, MessageIcon::Warning);
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "zz.jpg"}));
    EXPECT_EQ(filesIn(scans + "b"), QStringList{"231_603.jpg"});
    EXPECT_EQ(filesIn(scans + ".hidden"), QStringList{"ab3.jpg"});
    EXPECT_EQ(filesIn(scans + "c"), QStringList{"zz2.jpg"});
}

// A single prefix, without a "|", selects as a list of one does.
TEST_F(ReadingWindowTest, ReadSheetWithOnePrefixReadsOnlyTheFilesItBegins)
{
    exec("UPDATE T000MASTER SET DESCR='1,ab' WHERE MSTID=602 AND ID=62");
    QDir(scans).mkdir("b");
    test::writeFormSheet(scans + "ab1.jpg", 231, "601", 2);
    test::writeFormSheet(scans + "zz.jpg", 231, "602", 2);
    test::writeFormSheet(scans + "b/AB2.jpg", 231, "603", 2);
    test::writeFormSheet(scans + "b/cd3.jpg", 231, "604", 2);
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    EXPECT_EQ(messages.texts(), QStringList{"READING COMPLETE."});
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "zz.jpg"}));
    EXPECT_EQ(filesIn(scans + "b"), (QStringList{"231_603.jpg", "cd3.jpg"}));
}

// STOP while READ SHEET walks the sub-folders ends the walk before the next
// folder: stopped in the starting folder, no sub-folder is read; stopped in
// the first sub-folder, the second is not. READING COMPLETE. still follows,
// and the folder list stays on the last folder read. The next READ SHEET
// starts without the stop.
TEST_F(ReadingWindowTest, StopDuringTheSubFolderWalkEndsItAtTheNextFolder)
{
    exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=62");
    const struct
    {
        const char* name;
        QStringList sheets; // under the scans folder
        QString folderAfter;
        QStringList untouched;
    } cases[] = {
        {"stopped in the starting folder", {"s1.jpg", "a/a1.jpg", "b/b1.jpg"}, "", {"a/a1.jpg", "b/b1.jpg"}},
        {"stopped in the first sub-folder", {"a/a1.jpg", "b/b1.jpg"}, "a", {"b/b1.jpg"}},
    };
    int id = 601;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(scans).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(scans + "a") && QDir().mkpath(scans + "b"));
        for (const QString& sheet : c.sheets)
            test::writeFormSheet(scans + sheet, 231, QString::number(id++), 2);
        messages.shown.clear();
        ReadingWindow w(ReaderType::Forms);
        auto* list = w.findChild<QComboBox*>("DataComboSheet");
        chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
        ASSERT_NE(w.session(), nullptr);
        w.setImageFolder(scans);
        // The manual mode asks at every sheet: STOP is pressed at the first.
        w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
        StopAtThePrompt stopper(w);
        w.readSheets();
        EXPECT_FALSE(stopper.promptSeen.isEmpty());
        EXPECT_EQ(messages.texts(), QStringList{"READING COMPLETE."});
        EXPECT_EQ(QDir(w.imageFolder()).canonicalPath(), QDir(scans + c.folderAfter).canonicalPath());
        for (const QString& sheet : c.untouched)
            EXPECT_TRUE(QFile::exists(scans + sheet)) << sheet.toStdString();
        // READ SHEET clears the stop: the walk reads what is left.
        w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
        w.setImageFolder(scans);
        w.readSheets();
        EXPECT_EQ(messages.texts().last(), "READING COMPLETE.");
        for (const QString& sheet : c.untouched)
            EXPECT_FALSE(QFile::exists(scans + sheet)) << sheet.toStdString();
    }
}

TEST(ReadingWindowFolders, SubFolderWalkAndPrefixes)
{
    QTemporaryDir dir;
    const QString a = dir.path() + "/A";
    for (const char* sub : {"/A/B/D/E", "/A/C/F", "/A/.hidden"})
        ASSERT_TRUE(QDir().mkpath(dir.path() + sub));
    // A link back up the tree is never followed; a link to a folder
    // elsewhere is a sub-folder like any other, under its own name.
    ASSERT_TRUE(QFile::link(a, a + "/B/loop"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/G/H"));
    ASSERT_TRUE(QFile::link(dir.path() + "/G", a + "/C/link"));
    const QStringList walked = subFoldersToRead(a + "/");
    // A folder's own sub-folders first, then each of them walked in turn.
    EXPECT_EQ(walked, (QStringList{a + "/B", a + "/C", a + "/B/D", a + "/B/D/E", a + "/C/F", a + "/C/link",
                                   a + "/C/link/H"}));

    const QStringList files{"ab1.jpg", "AB2.tif", "cd3.bmp", "ef4.jpg"};
    const struct
    {
        QString prefixPart;
        QStringList expected;
    } cases[] = {
        {"", files},
        {"ab|cd", {"ab1.jpg", "AB2.tif", "cd3.bmp"}},
        {"ef|", files},
        {"zz", {}},
        {"ab", {"ab1.jpg", "AB2.tif"}}, // one prefix, without a "|"
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectByPrefix(files, c.prefixPart), c.expected) << c.prefixPart.toStdString();
}

namespace {

// The prompt's panels built as the window builds them, for the alerts the
// per-sheet reader raises on a server store.
struct PromptPanels
{
    QWidget window;
    QFrame* frame = new QFrame(&window);
    QLabel* text = new QLabel(frame);
    QPushButton* accept = new QPushButton("ACCEPT", frame);
    QPushButton* skip = new QPushButton("SKIP", frame);
    QLineEdit* candidate = new QLineEdit(frame);
    QLineEdit* test = new QLineEdit(frame);
    QLabel* candidateLabel = new QLabel(frame);
    QLabel* testLabel = new QLabel(frame);
    QPushButton* proceed = new QPushButton("CONTINUE", frame);
    SheetView* sheet = new SheetView(&window);
    QPushButton* markIndex = new QPushButton("MARK INDEX", frame);
    QWidget* strip = new QWidget(frame);
    QLineEdit* threshold = new QLineEdit(strip);
    QLineEdit* leftShift = new QLineEdit(strip);
    QLineEdit* rightShift = new QLineEdit(strip);
    QPushButton* readAgain = new QPushButton("RE-READ", strip);
    QFrame* grid = new QFrame(&window);
    QLabel* gridTitle = new QLabel(grid);
    QTableWidget* gridValues = new QTableWidget(0, 2, grid);
    QPushButton* gridAccept = new QPushButton("Accept", grid);
    QPushButton* gridSkip = new QPushButton("Skip", grid);
    QLabel* fieldPicture = new QLabel(&window);
    std::unique_ptr<WindowPrompt> prompt;

    PromptPanels()
    {
        WindowPrompt::Panel p{frame, text, accept, skip, candidate, test, candidateLabel, testLabel, proceed};
        p.sheet = sheet;
        p.markIndex = markIndex;
        p.readAgainStrip = strip;
        p.threshold = threshold;
        p.leftShift = leftShift;
        p.rightShift = rightShift;
        p.readAgain = readAgain;
        p.grid = grid;
        p.gridTitle = gridTitle;
        p.gridValues = gridValues;
        p.gridAccept = gridAccept;
        p.gridSkip = gridSkip;
        p.fieldPicture = fieldPicture;
        fieldPicture->hide();
        gridValues->setEditTriggers(QAbstractItemView::AllEditTriggers);
        new QVBoxLayout(grid);
        grid->layout()->addWidget(gridValues);
        grid->resize(300, 300);
        prompt = std::make_unique<WindowPrompt>(p);
    }
};

// Runs `act` once the panel shows (and again while it stays up).
void whenShown(QFrame* frame, std::function<void()> act)
{
    auto* poll = new QTimer(frame);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [frame, act] {
        if (frame->isVisible()) act();
    });
    poll->start();
}

} // namespace

// Index marks not found: the operator drags a box onto the mark and MARK
// INDEX paints the four boxes into the working image for the search again.
TEST(ReadingWindowPrompts, MarkIndexPaintsTheBoxesWhereTheOperatorPutThem)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.resize(900, 700);
    panels.window.show();
    SheetRaster image(800, 1100);
    panels.sheet->showImage(toQImage(image));
    AlertRequest request;
    request.kind = AlertKind::PlaceMarks;
    request.prompt = "UNREADABLE FILE INDEX";
    request.boxWidth = 8;
    request.boxHeight = 8;
    const int starts[4][2] = {{40, 50}, {760, 50}, {40, 1050}, {760, 1050}};
    for (int i = 0; i < 4; ++i) {
        request.boxes.corners[size_t(i)].x = starts[i][0];
        request.boxes.corners[size_t(i)].y = starts[i][1];
    }
    bool boxesShown = false;
    whenShown(panels.frame, [&] {
        auto* box = panels.sheet->findChild<QWidget*>("pIdx_0");
        if (!box) return;
        boxesShown = box->isVisible();
        // Dragged 30 pixels right and 20 down with the left button.
        const auto send = [box](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), box->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(box, &event);
        };
        send(QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(32, 22), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
        panels.markIndex->click();
    });
    const PromptAnswer answer = panels.prompt->alert(request, image);
    EXPECT_EQ(answer, PromptAnswer::Retry);
    EXPECT_TRUE(boxesShown);
    EXPECT_EQ(image.ink(70, 70), SheetRaster::Black) << "painted where the box was dropped";
    EXPECT_EQ(image.ink(40, 50), SheetRaster::White) << "not where it started";
    EXPECT_EQ(image.ink(760, 1050), SheetRaster::Black);
    EXPECT_FALSE(panels.sheet->findChild<QWidget*>("pIdx_0")->isVisible()) << "the boxes go with the prompt";
}

// The marks the reader found are shown by the four boxes, each of the
// mark's size with its left and top edges half a box before the mark's
// point; the picture is not scrolled to them while the batch reads.
TEST(ReadingWindowPrompts, TheMarksFoundAreShownByTheFourBoxes)
{
    PromptPanels panels;
    panels.window.resize(900, 700);
    panels.window.show();
    panels.sheet->resize(500, 400);
    panels.sheet->showImage(toQImage(SheetRaster(800, 1100)));
    QApplication::processEvents();
    // Scrolled to the foot of the sheet, away from the left-top mark.
    QScrollBar* down = panels.sheet->verticalScrollBar();
    ASSERT_GT(down->maximum(), 100);
    down->setValue(down->maximum());
    const int scrolledBefore = down->value();
    IndexMarks marks;
    const int points[4][2] = {{41, 57}, {758, 52}, {44, 1047}, {761, 1043}};
    for (size_t i = 0; i < 4; ++i) {
        marks.corners[i].x = points[i][0];
        marks.corners[i].y = points[i][1];
    }
    panels.prompt->indexMarksFound(marks, 9, 7);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* box = panels.sheet->findChild<QWidget*>(QStringLiteral("pIdx_%1").arg(i));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->geometry(), QRect(points[i][0] - 4, points[i][1] - 3, 9, 7));
    }
    EXPECT_EQ(down->value(), scrolledBefore);

    // The next sheet's marks move the same boxes.
    marks.corners[0].x = 60;
    marks.corners[0].y = 80;
    panels.prompt->indexMarksFound(marks, 9, 7);
    EXPECT_EQ(panels.sheet->findChildren<QWidget*>(QStringLiteral("pIdx_0")).size(), 1);
    EXPECT_EQ(panels.sheet->findChild<QWidget*>(QStringLiteral("pIdx_0"))->geometry(), QRect(56, 77, 9, 7));
}

// The RE-READ prompt of a shown panel, over a blank sheet, its three values
// at 30, 0 and 0.
struct ReadAgainPrompt
{
    explicit ReadAgainPrompt(const char* prompt)
    {
        panels.window.show();
        request.kind = AlertKind::ReadAgain;
        request.prompt = QString::fromUtf8(prompt);
        request.readAgain = &values;
    }
    test::ScriptedMessages messages;
    PromptPanels panels;
    SheetRaster image{100, 100};
    ReadAgainValues values{30, 0, 0};
    AlertRequest request;
};

// RE-READ takes the three values only when each is a number.
TEST(ReadingWindowPrompts, ReadAgainChecksTheValuesBeforeReadingAgain)
{
    ReadAgainPrompt reread("MANUAL VERIFICATION NEEDED");
    QStringList shownValues;
    int presses = 0;
    whenShown(reread.panels.frame, [&] {
        if (presses == 0) {
            shownValues << reread.panels.threshold->text() << reread.panels.leftShift->text()
                        << reread.panels.rightShift->text();
            reread.panels.threshold->setText("4O");
        } else {
            reread.panels.threshold->setText("45");
            reread.panels.leftShift->setText("-3");
            reread.panels.rightShift->setText(" 2 ");
        }
        ++presses;
        reread.panels.readAgain->click();
    });
    const PromptAnswer answer = reread.panels.prompt->alert(reread.request, reread.image);
    EXPECT_EQ(shownValues, (QStringList{"30", "0", "0"}));
    EXPECT_EQ(presses, 2);
    ASSERT_EQ(reread.messages.texts().size(), 1);
    EXPECT_EQ(answer, PromptAnswer::Retry);
    EXPECT_TRUE(reread.panels.strip->isHidden()) << "the strip goes with the answer";
    EXPECT_EQ(reread.values.threshold, 45);
    EXPECT_EQ(reread.values.leftShift, -3);
    EXPECT_EQ(reread.values.rightShift, 2);
}

// An alert offers ACCEPT and SKIP with the message alone; an identifier
// prompt after it puts CONTINUE in ACCEPT's place with the two boxes, the
// test box and the buttons enabled as asked; SKIP there still hands back
// what was typed.
TEST(ReadingWindowPrompts, AnAlertAndThenAnIdentifierPromptShowTheirOwnControls)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.show();
    struct Shown
    {
        bool accept, proceed, boxes, strip, markIndex, testEnabled, proceedEnabled, skipEnabled;
        QString text, candidate;
    };
    std::vector<Shown> shown;
    int step = 0;
    whenShown(panels.frame, [&] {
        shown.push_back({panels.accept->isVisible(), panels.proceed->isVisible(),
                         panels.candidate->isVisible() && panels.test->isVisible() &&
                             panels.candidateLabel->isVisible() && panels.testLabel->isVisible(),
                         panels.strip->isVisible(), panels.markIndex->isVisible(), panels.test->isEnabled(),
                         panels.proceed->isEnabled(), panels.skip->isEnabled(), panels.text->text(),
                         panels.candidate->text()});
        if (step++ == 1) panels.candidate->setText("1234");
        panels.skip->click();
    });
    SheetRaster image(100, 100);
    AlertRequest alert;
    alert.kind = AlertKind::Plain;
    alert.prompt = "SKEWED / ROTATED FILE, MANUAL VERIFICATION NEEDED? [a.jpg]";
    EXPECT_EQ(panels.prompt->alert(alert, image), PromptAnswer::Skip);

    // SKIP asks the store nothing: an empty one will do.
    IdentifierStore store(CandidateRegister{}, ValueStore{});
    IdentifierContinueCheck check(store, ContinueCheckOptions{});
    panels.prompt->setIdentifierCheck(&check, 7);
    IdentifierPromptRequest ids;
    ids.candidateText = "12";
    ids.testText = "7";
    ids.prompt = "ENTER CANDIDATE ID!";
    ids.testFieldEnabled = false;
    EXPECT_EQ(panels.prompt->askIdentifiers(ids), PromptAnswer::Skip);
    EXPECT_EQ(ids.candidateText, "1234") << "SKIP hands back the typed text";
    EXPECT_EQ(ids.testText, "7");

    ids.testFieldEnabled = true;
    ids.continueEnabled = false;
    EXPECT_EQ(panels.prompt->askIdentifiers(ids), PromptAnswer::Skip);

    ASSERT_EQ(shown.size(), 3u);
    const Shown& a = shown[0];
    EXPECT_TRUE(a.accept);
    EXPECT_FALSE(a.proceed || a.boxes || a.strip || a.markIndex);
    EXPECT_EQ(a.text, alert.prompt);
    const Shown& b = shown[1];
    EXPECT_FALSE(b.accept || b.strip || b.markIndex);
    EXPECT_TRUE(b.proceed && b.boxes);
    EXPECT_FALSE(b.testEnabled);
    EXPECT_TRUE(b.proceedEnabled && b.skipEnabled);
    EXPECT_EQ(b.text, "ENTER CANDIDATE ID!");
    EXPECT_EQ(b.candidate, "12");
    EXPECT_TRUE(shown[2].testEnabled);
    EXPECT_FALSE(shown[2].proceedEnabled);
}

// CONTINUE refuses what the checks refuse with the message in a plain box
// (the program's title for its caption, OK alone, the exclamation icon); the prompt stays
// open and the box at fault takes the focus, whichever box held it.
TEST(ReadingWindowPrompts, ContinueRefusesWithAWarningAndFocusesTheBoxConcerned)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.show();
    enum Box
    {
        Candidate,
        Test
    };
    const struct Case
    {
        const char *candidate, *test;
        int candidateLength, testLength;
        const char* message;
        Box focus;
    } cases[] = {
        {"  ", "7", 0, 0, "ENTER CANDIDATE ID!", Candidate},
        {"-5", "7", 0, 0, "ENTER CANDIDATE ID!", Candidate},
        {"1001", " ", 0, 0, "ENTER TEST ID!", Test},
        {"1001", "0", 0, 0, "ENTER TEST ID!", Test},
        {"12345", "7", 6, 0, "INVALID ID LENGTH OF CANDIDATE[6]!\r\n[x.tif]", Candidate},
        {"1001", "7", 0, 2, "INVALID TEST ID LENGTH OF CANDIDATE[2]!\r\n[x.tif]", Test},
    };
    // None of these refusals asks the store: an empty one will do.
    IdentifierStore store(CandidateRegister{}, ValueStore{});
    const Case* current = nullptr;
    QWidget* focused = nullptr;
    bool stayedOpen = false;
    whenShown(panels.frame, [&] {
        if (!current) return;
        const Case& c = *std::exchange(current, nullptr);
        panels.candidate->setText(QString::fromLatin1(c.candidate));
        panels.test->setText(QString::fromLatin1(c.test));
        (c.focus == Candidate ? panels.test : panels.candidate)->setFocus();
        panels.proceed->click();
        focused = panels.window.focusWidget();
        stayedOpen = panels.frame->isVisible();
        panels.skip->click();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ContinueCheckOptions options;
        options.readerType = ReaderType::AnswerSheets;
        options.sheetId = 7001;
        options.fileName = QStringLiteral("x.tif");
        options.candidateIdLength = c.candidateLength;
        options.testIdLength = c.testLength;
        IdentifierContinueCheck check(store, options);
        panels.prompt->setIdentifierCheck(&check, 7);
        IdentifierPromptRequest ids;
        ids.candidateText = QStringLiteral("1");
        ids.testText = QStringLiteral("7");
        ids.prompt = QStringLiteral("ENTER CANDIDATE ID!");
        messages.shown.clear();
        focused = nullptr;
        stayedOpen = false;
        current = &c;
        EXPECT_EQ(panels.prompt->askIdentifiers(ids), PromptAnswer::Skip);
        ASSERT_EQ(messages.shown.size(), 1);
        const MessageRequest& box = messages.shown.front();
        EXPECT_EQ(box.text, QString::fromLatin1(c.message));
        EXPECT_EQ(box.caption, runState().appTitle) << "the box's default caption";
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(focused, c.focus == Candidate ? static_cast<QWidget*>(panels.candidate)
                                                : static_cast<QWidget*>(panels.test));
    }
}

// The field being read is shown in the work picture, at its own size and
// as cut, and hidden once it is done; the next field takes its place.
TEST(ReadingWindowPrompts, TheFieldBeingReadIsShownInItsWorkPictureUntilItIsDone)
{
    PromptPanels panels;
    panels.window.resize(600, 400);
    panels.window.show();
    const auto field = [](int width, int height, int darkColumns) {
        GreyImage g;
        g.width = width;
        g.height = height;
        g.pixels.assign(std::size_t(width) * std::size_t(height), 255);
        for (int y = 0; y < height; ++y)
            std::fill_n(g.row(y), darkColumns, std::uint8_t(0));
        return g;
    };
    EXPECT_FALSE(panels.fieldPicture->isVisible());
    const struct
    {
        int width, height, dark;
    } fields[] = {{40, 20, 10}, {96, 30, 60}};
    for (const auto& f : fields) {
        panels.prompt->fieldPictureShown(field(f.width, f.height, f.dark));
        EXPECT_TRUE(panels.fieldPicture->isVisible());
        EXPECT_EQ(panels.fieldPicture->size(), QSize(f.width, f.height));
        const QImage shown = panels.fieldPicture->pixmap().toImage();
        ASSERT_EQ(shown.size(), QSize(f.width, f.height));
        EXPECT_EQ(qGray(shown.pixel(f.dark - 1, f.height / 2)), 0);
        EXPECT_EQ(qGray(shown.pixel(f.dark, f.height / 2)), 255);
        panels.prompt->fieldPictureDone();
        EXPECT_FALSE(panels.fieldPicture->isVisible());
    }
}

// RE-READ names the first box that holds no number, in the order THR, Y1,
// Y2, and keeps the panel open until all three are numbers.
TEST(ReadingWindowPrompts, ReadAgainNamesTheBoxThatHoldsNoNumber)
{
    ReadAgainPrompt reread("MANUAL VERIFICATION NEEDED! [a.jpg]");
    const struct
    {
        const char *thr, *y1, *y2;
    } typed[] = {{"x", "y", "z"}, {"40", "y", "z"}, {"40", "5", "z"}, {"40", "5", "-3"}};
    size_t press = 0;
    whenShown(reread.panels.frame, [&] {
        if (press >= std::size(typed)) return;
        reread.panels.threshold->setText(typed[press].thr);
        reread.panels.leftShift->setText(typed[press].y1);
        reread.panels.rightShift->setText(typed[press].y2);
        ++press;
        reread.panels.readAgain->click();
    });
    EXPECT_EQ(reread.panels.prompt->alert(reread.request, reread.image), PromptAnswer::Retry);
    EXPECT_EQ(reread.messages.texts(),
              (QStringList{"INVALID THR VALUE!", "INVALID Y1 VALUE!", "INVALID Y2 VALUE!"}));
    EXPECT_EQ(reread.values.threshold, 40);
    EXPECT_EQ(reread.values.leftShift, 5);
    EXPECT_EQ(reread.values.rightShift, -3);
}

// The skew note's lines, broken by carriage returns, show as lines.
TEST(ReadingWindowPrompts, TheSkewNoteShowsItsThresholdCountsOnLinesOfTheirOwn)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.show();
    SheetRaster image(100, 100);
    AlertRequest request;
    request.kind = AlertKind::Plain;
    request.prompt =
        "SKEWED / ROTATED FILE, MANUAL VERIFICATION NEEDED? [a.jpg]\rTHR (30) = 4\r\nTHR (25) = 6";
    QString shown;
    whenShown(panels.frame, [&] {
        shown = panels.text->text();
        panels.accept->click();
    });
    EXPECT_EQ(panels.prompt->alert(request, image), PromptAnswer::Accept);
    EXPECT_EQ(shown,
              "SKEWED / ROTATED FILE, MANUAL VERIFICATION NEEDED? [a.jpg]\nTHR (30) = 4\nTHR (25) = 6");
}

// Enter in the verification grid keeps the typed value and goes down to
// the next block, from the last back to the first: corrections are typed
// one under another.
// The grid names the identifier the sheet is stored under: the one the
// operator confirmed, else the form number of an online test's file name,
// else the one read from the sheet.
TEST(ReadingWindowPrompts, TheGridNamesTheIdentifierTheSheetIsStoredUnder)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.show();
    VerificationRequest request;
    request.title = "Data Verification [Probable Marked]";
    struct Case
    {
        QString fileFormId;
        QString title;
    };
    QString shown;
    bool done = false;
    whenShown(panels.grid, [&] {
        if (done) return;
        done = true;
        shown = panels.gridTitle->text();
        panels.gridAccept->click();
    });
    for (const Case& c : {Case{"", "Data Verification [Probable Marked]\nID: 5"},
                          Case{"000731", "Data Verification [Probable Marked]\nID: 000731"}}) {
        std::vector<BlockValue> values{{"Info", "5", false}, {"1", "A", false}};
        panels.prompt->setFileInWork("OLT-12-000731.jpg", c.fileFormId);
        shown.clear();
        done = false;
        EXPECT_EQ(panels.prompt->verifyValues(request, values), PromptAnswer::Accept);
        EXPECT_EQ(shown, c.title);
    }
}

// The grid shows the blocks the reader names (every one when it names
// none); an edit lands in the values only with Accept: Skip drops it.
TEST(ReadingWindowPrompts, TheGridShowsTheNamedBlocksAndSkipDropsTheEdits)
{
    struct Case
    {
        const char* name;
        QStringList shownBlocks;
        bool accept;
        QStringList rowsShown;
        QStringList valuesAfter;
    };
    const Case cases[] = {
        {"every block, skipped", {}, false, {"1", "2", "3"}, {"A", "B", "C"}},
        {"every block, accepted", {}, true, {"1", "2", "3"}, {"X", "B", "C"}},
        {"blocks 2 and 3, skipped", {"2", "3"}, false, {"2", "3"}, {"A", "B", "C"}},
        {"blocks 2 and 3, accepted", {"2", "3"}, true, {"2", "3"}, {"A", "X", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedMessages messages;
        PromptPanels panels;
        panels.window.show();
        std::vector<BlockValue> values{
            {"Info", "5", false}, {"1", "A", false}, {"2", "B", false}, {"3", "C", false}};
        VerificationRequest request;
        request.title = "Data Verification [Probable Marked]";
        request.shownBlocks = c.shownBlocks;
        QStringList rows;
        bool done = false;
        whenShown(panels.grid, [&] {
            if (done) return;
            done = true;
            for (int r = 0; r < panels.gridValues->rowCount(); ++r)
                rows << panels.gridValues->item(r, 0)->text();
            panels.gridValues->item(0, 1)->setText("X"); // the first row shown edited
            (c.accept ? panels.gridAccept : panels.gridSkip)->click();
        });
        const PromptAnswer answer = panels.prompt->verifyValues(request, values);
        EXPECT_EQ(answer, c.accept ? PromptAnswer::Accept : PromptAnswer::Skip);
        EXPECT_EQ(rows, c.rowsShown);
        EXPECT_EQ((QStringList{values[1].value, values[2].value, values[3].value}), c.valuesAfter);
        EXPECT_EQ(values[0].value, "5");
    }
}

// A value the operator empties in the grid becomes no value at all (a null
// text, Null where it is written); a value left as it was, blank or not,
// stays as read, and an edited one takes the new text.
TEST(ReadingWindowPrompts, AValueEmptiedInTheGridIsNoValue)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.show();
    std::vector<BlockValue> values{{"Info", "5", false},
                                   {"1", "A", false},
                                   {"2", QStringLiteral(""), false},
                                   {"3", "C", false},
                                   {"4", "D", false}};
    VerificationRequest request;
    request.title = "Data Verification [Manual]";
    bool done = false;
    whenShown(panels.grid, [&] {
        if (done) return;
        done = true;
        panels.gridValues->item(0, 1)->setText("");  // block 1 emptied
        panels.gridValues->item(2, 1)->setText("Z"); // block 3 edited
        panels.gridAccept->click();
    });
    ASSERT_EQ(panels.prompt->verifyValues(request, values), PromptAnswer::Accept);
    EXPECT_TRUE(values[1].value.isNull()) << values[1].value.toStdString();
    EXPECT_EQ(values[2].value, "");
    EXPECT_FALSE(values[2].value.isNull()) << "a blank left alone stays the empty text";
    EXPECT_EQ(values[3].value, "Z");
    EXPECT_EQ(values[4].value, "D");
    EXPECT_FALSE(values[4].value.isNull());
}

TEST(ReadingWindowPrompts, EnterInTheVerificationGridGoesToTheNextBlock)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.resize(600, 500);
    panels.window.show();
    QApplication::setActiveWindow(&panels.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panels.window));
    std::vector<BlockValue> values{
        {"Info", "123", false}, {"1", "A", false}, {"2", "B", false}, {"3", "C", false}};
    VerificationRequest request;
    request.title = "Data Verification [Manual]";
    QList<int> rowsVisited;
    bool done = false;
    whenShown(panels.grid, [&] {
        if (done) return;
        done = true;
        EXPECT_EQ(QApplication::focusWidget(), panels.gridAccept) << "the grid opens with Accept focused";
        QTableWidget* g = panels.gridValues;
        g->setFocus();
        g->setCurrentCell(0, 1);
        // A cell made current opens its editor with the value selected.
        const auto typeAndEnter = [&](const char* text) {
            for (const char* c = text; *c; ++c)
                QTest::keyClick(QApplication::focusWidget(), *c);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            rowsVisited << g->currentRow();
        };
        typeAndEnter("D");  // block 1 -> the row of block 2
        typeAndEnter("EE"); // block 2 -> block 3
        typeAndEnter("");   // nothing typed on the last row: back to block 1
        typeAndEnter("F");  // block 1 again -> block 2
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier); // no move
        rowsVisited << g->currentRow();
        panels.gridAccept->click();
    });
    EXPECT_EQ(panels.prompt->verifyValues(request, values), PromptAnswer::Accept);
    EXPECT_EQ(rowsVisited, (QList<int>{1, 2, 0, 1, 1}));
    EXPECT_EQ(values[1].value, "F");
    EXPECT_EQ(values[2].value, "EE");
    EXPECT_EQ(values[3].value, "C");
    EXPECT_EQ(values[0].value, "123") << "the identifier is shown apart, not in the grid";
}

namespace {

// A question of `options` letters on each of `rows` rows, as the reader
// places it; `marked` bubbles (index row by row) judged marked.
BlockPlace questionPlace(const QString& id, int options, int rows = 1, std::vector<size_t> marked = {},
                         std::vector<size_t> probable = {})
{
    BlockPlace p;
    p.blockId = id;
    p.blockType = BlockType::General;
    p.columns = options;
    p.rows = rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < options; ++c)
            p.bubbles.push_back({QRect(100 + 20 * c, 40 * id.toInt() + 20 * r, 14, 14),
                                 QString(QChar('A' + c)), BubbleState::Faint});
    for (size_t i : marked)
        p.bubbles[i].state = BubbleState::Marked;
    for (size_t i : probable)
        p.bubbles[i].state = BubbleState::Probable;
    p.area = QRect(100, 40 * id.toInt(), 20 * options, 20 * rows);
    return p;
}

// A number block of `columns` columns of the digits 0 to 9 (top to bottom);
// `written` holds each column's digit, or a space for a blank column.
BlockPlace numberPlace(const QString& written, int columns)
{
    BlockPlace p;
    p.blockId = "Info";
    p.blockType = BlockType::Numeric;
    p.columns = columns;
    p.rows = 10;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < columns; ++c) {
            const bool marked = c < written.size() && written.at(c).digitValue() == r;
            p.bubbles.push_back({QRect(20 * c, 20 * r, 14, 14), QString::number(r),
                                 marked ? BubbleState::Marked : BubbleState::Faint});
        }
    p.area = QRect(0, 0, 20 * columns, 200);
    return p;
}

} // namespace

// What the grid takes: the letters of the question's own bubbles, each once
// a row, rows joined by "-"; a number block's digits, one a column; other
// blocks anything.
TEST(ReadingWindowPrompts, AGridValueMustBeOneItsBlockCanGive)
{
    const BlockPlace aToD = questionPlace("1", 4);
    const BlockPlace twoRows = questionPlace("2", 3, 2);
    const BlockPlace number = numberPlace("", 3);
    BlockPlace picture;
    picture.blockType = BlockType::Picture;
    struct Case
    {
        const BlockPlace* place;
        const char* value;
        bool fits;
    } cases[] = {
        {&aToD, "A", true},         {&aToD, "AC", true},     {&aToD, "d", true},
        {&aToD, "", true},          {&aToD, "Z", false},     {&aToD, "DE", false},
        {&aToD, "AA", false},       {&aToD, "A-B", false},   {&aToD, "1", false},
        {&twoRows, "A-C", true},    {&twoRows, "-B", true},  {&twoRows, "A-D", false},
        {&twoRows, "A-B-C", false}, {&number, "123", true},  {&number, "07", true},
        {&number, "1234", false},   {&number, "12A", false}, {&picture, "ANYTHING", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valueFitsBlock(*c.place, c.value), c.fits) << c.value;
}

// How many digits a typed candidate number may have: no more than the
// block's columns; where every column was inked, as many, less the leading
// zeros the sheet shows.
TEST(ReadingWindowPrompts, ATypedNumberFitsTheColumnsOfItsBlock)
{
    struct Case
    {
        const char* written;
        int least, most;
    } cases[] = {
        {"89550443", 8, 8}, // every column inked: 8 digits, not 7
        {"00550443", 6, 8}, // two leading zeros a rule may drop
        {"  550443", 1, 8}, // blank columns: any shorter number
        {"8955 443", 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const auto range = identifierDigits(numberPlace(c.written, 8));
        ASSERT_TRUE(range);
        EXPECT_EQ(range->least, c.least);
        EXPECT_EQ(range->most, c.most);
    }
    EXPECT_FALSE(identifierDigits(questionPlace("1", 4))) << "no digits of a question";
}

// The MANUAL review of a candidate number that lost a digit names it as
// ALERT's check does, and CONTINUE refuses a typed number the block cannot
// hold: more digits than its columns, or fewer where every column was inked.
TEST(ReadingWindowPrompts, TheReviewNamesALostDigitAndRefusesANumberTheBlockCannotHold)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.show();
    IdentifierStore store(CandidateRegister{}, ValueStore{});
    ContinueCheckOptions options;
    options.fileName = QStringLiteral("x.tif");
    IdentifierContinueCheck check(store, options);
    panels.prompt->setIdentifierCheck(&check, 0);
    panels.prompt->readingStarted();
    panels.prompt->blockPlaced(numberPlace("89550443", 8));
    IdentifierPromptRequest ids;
    ids.tag = IdentifierPromptTag::Review;
    ids.candidateText = QStringLiteral("8955443");
    ids.candidateDigitLost = ids.candidateText;
    ids.prompt = QStringLiteral("ENTER CANDIDATE ID!");
    QString shown;
    QStringList stayedOpen;
    bool done = false;
    whenShown(panels.frame, [&] {
        if (std::exchange(done, true)) return;
        shown = panels.text->text();
        for (const char* typed : {"8955043", "895504430", "8955443"}) {
            panels.candidate->setText(typed);
            panels.proceed->click();
            if (panels.frame->isVisible()) stayedOpen << typed;
        }
        panels.skip->click();
    });
    EXPECT_EQ(panels.prompt->askIdentifiers(ids), PromptAnswer::Skip);
    EXPECT_EQ(shown, "ENTER CANDIDATE ID!\nINVALID ID LENGTH OF CANDIDATE[0] [x.tif]: EROR = 305");
    EXPECT_EQ(stayedOpen, (QStringList{"8955043", "895504430", "8955443"}));
    EXPECT_EQ(messages.texts(), (QStringList{"INVALID ID LENGTH OF CANDIDATE[8]!\r\n[x.tif]",
                                             "INVALID ID LENGTH OF CANDIDATE[8]!\r\n[x.tif]",
                                             "INVALID ID LENGTH OF CANDIDATE[8]!\r\n[x.tif]"}));
}

// The grid refuses what a block cannot give, with the grid's "INVALID
// VALUE!", and keeps the value it had; each sheet's grid opens at its first
// row, and the block of the row chosen is the one shown to the operator;
// a lower-case letter is taken as its capital.
TEST(ReadingWindowPrompts, TheGridRefusesWhatABlockCannotGiveAndOpensAtItsFirstRow)
{
    test::ScriptedMessages messages;
    PromptPanels panels;
    panels.window.resize(600, 500);
    panels.window.show();
    QStringList shownBlocks;
    panels.prompt->setPlaceShown([&](const QStringList& blocks) { shownBlocks << blocks.join('+'); });
    std::map<QString, QString> settled;
    panels.prompt->setValuesSettled([&](const std::map<QString, QString>& v) { settled = v; });
    panels.prompt->readingStarted();
    std::vector<BlockValue> values{{"Info", "5", false}};
    for (int q = 1; q <= 42; ++q) {
        panels.prompt->blockPlaced(questionPlace(QString::number(q), 4, 1, {0}));
        values.push_back({QString::number(q), "A", false});
    }
    VerificationRequest request;
    request.title = "Data Verification [Manual]";
    struct Typed
    {
        int row;
        const char* text;
        const char* kept;
    } typed[] = {{1, "Z", "A"}, {2, "DE", "A"}, {3, "c", "C"}, {4, "BD", "BD"}, {5, "", ""}};
    int opened = 0, rowAtOpening = -1, scrolledAtOpening = -1;
    whenShown(panels.grid, [&] {
        if (opened == 2) return;
        QTableWidget* g = panels.gridValues;
        ++opened;
        rowAtOpening = g->currentRow();
        scrolledAtOpening = g->verticalScrollBar()->value();
        if (opened == 1) {
            EXPECT_EQ(shownBlocks.value(0), "1") << "the first row's block is shown as the grid opens";
            for (const Typed& t : typed)
                g->item(t.row, 1)->setText(t.text);
            g->setCurrentCell(40, 1); // the operator goes down the rows
            g->scrollToBottom();
            panels.gridAccept->click();
        } else {
            panels.gridSkip->click();
        }
    });
    ASSERT_EQ(panels.prompt->verifyValues(request, values), PromptAnswer::Accept);
    EXPECT_EQ(messages.texts(), (QStringList{"INVALID VALUE!", "INVALID VALUE!"}));
    for (const Typed& t : typed)
        EXPECT_EQ(values[size_t(t.row + 1)].value, t.kept) << t.text;
    // A refused value brings its row back, and its block into view; then the row gone to.
    EXPECT_EQ(shownBlocks, (QStringList{"1", "2", "3", "41"}));
    EXPECT_EQ(settled.size(), 42u);
    EXPECT_EQ(settled["4"], "C");

    // The next sheet: its grid opens at its first row, scrolled to the top.
    shownBlocks.clear();
    EXPECT_EQ(panels.prompt->verifyValues(request, values), PromptAnswer::Skip);
    EXPECT_EQ(rowAtOpening, 0);
    EXPECT_EQ(scrolledAtOpening, 0);
    EXPECT_EQ(shownBlocks.value(0), "1");
}

namespace {

// One sheet of layout 231 as a candidate filled it: the candidate number
// in its "Info" block (every column), and answers to the first questions;
// `faint` bubbles are light pencil, as an operator still sees them.
struct FilledSheet
{
    QString candidate;
    std::map<int, QString> answers;           // question -> its letters
    std::map<std::pair<int, int>, int> faint; // (block, bubble column) -> the grey it is drawn in
};

// Writes the sheet at 300 dpi; its drawing comes back for the places of its blocks.
DrawnSheet writeFilledSheet(const QString& path, const FilledSheet& sheet)
{
    SheetImageOptions o;
    o.dotsPerInch = 300;
    std::vector<std::pair<FilledBubble, int>> marks; // bubble, its grey when faint (else 0)
    for (int i = 0; i < sheet.candidate.size(); ++i) {
        const int digit = sheet.candidate.at(i).digitValue();
        const auto faint = sheet.faint.find({51, i});
        marks.push_back(
            {{51, i, digit == 0 ? 9 : digit - 1}, faint == sheet.faint.end() ? 0 : faint->second});
    }
    for (const auto& [q, letters] : sheet.answers)
        for (const QChar letter : letters) {
            const int column = letter.unicode() - 'A';
            const auto faint = sheet.faint.find({q, column});
            marks.push_back({{q, column, 0}, faint == sheet.faint.end() ? 0 : faint->second});
        }
    for (const auto& [bubble, faint] : marks)
        if (!faint) o.filledBubbles.push_back(bubble);
    auto drawn = drawBuiltInSheetImage(231, o);
    EXPECT_TRUE(drawn.ok());
    if (!drawn) return {};
    for (const auto& [bubble, faint] : marks)
        if (faint) paintMark(drawn->image, *drawn->block(bubble.blockId), bubble.column, bubble.row, faint);
    GreyImage grey = greyFromQImage(drawn->image);
    grey.dpi = 300;
    JpegSaveOptions jo;
    jo.quality = 90;
    jo.dpi = 300;
    EXPECT_TRUE(saveJpeg(grey, path, jo).ok());
    return *drawn;
}

} // namespace

// An operator reads a folder in MANUAL at the smallest window through the
// window's prompts, and answers each from the sheet only where the window
// shows it: the identifier prompt and every row of the grid bring their
// block into view on the grey scan, framed, clear of the prompt and the
// grid. What the operator settled is what is stored: the candidate number
// typed whole, in the form number and in its "Info" row, and each
// question's letters.
TEST_F(ReadingWindowTest, AnOperatorSettlesEachPromptFromWhatTheWindowShows)
{
    const std::vector<FilledSheet> sheets{
        {"89550443", {{1, "A"}, {2, "B"}, {3, "CD"}, {5, "D"}, {6, "A"}}, {{{2, 1}, 150}, {{51, 4}, 205}}},
        {"12345678", {{1, "C"}, {2, "D"}, {4, "B"}}, {{{4, 1}, 200}}},
    };
    exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=43"); // the read indicators on
    std::vector<DrawnSheet> drawn;
    for (size_t i = 0; i < sheets.size(); ++i)
        drawn.push_back(writeFilledSheet(scans + QString("s%1.jpg").arg(i + 1), sheets[i]));
    ReadingWindow w(ReaderType::Forms);
    w.resize(1024, 720);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_2")->setChecked(true);
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    auto* grid = w.findChild<QFrame*>("FraGrid");
    auto* view = w.findChild<SheetView*>();
    auto* promptText = w.findChild<QLabel*>("LabelERRPROMPT");
    auto* values = w.findChild<QTableWidget*>("grdData");
    size_t sheet = 0; // the sheet being asked about
    int asked = 0, rowsSeen = 0, rowsShown = 0;
    QStringList notes;    // what went wrong, for the failure message
    QStringList prompted; // the number shown and the message of each identifier prompt
    // Whether the block of the drawing stands framed and whole in view.
    const auto blockShown = [&](int blockId) {
        const DrawnBlock* b = drawn[sheet].block(blockId);
        if (!b || view->image().isNull()) return false;
        const double scale = double(view->image().width()) / drawn[sheet].image.width();
        const QRect onPicture = QRectF(b->rect.topLeft() * scale, b->rect.size() * scale).toAlignedRect();
        const QRect near = view->focusArea().adjusted(-6, -6, 6, 6);
        return near.contains(onPicture.center()) && view->pictureInView().contains(view->focusArea());
    };
    // The sheet shown in grey, as scanned, not in black and white alone.
    const auto greyShown = [&] {
        const QImage shown = view->image().convertToFormat(QImage::Format_Grayscale8);
        std::set<int> levels;
        for (int y = 0; y < shown.height(); y += 3)
            for (int x = 0; x < shown.width(); x += 3)
                levels.insert(shown.pixelColor(x, y).value());
        return levels.size() > 20;
    };
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (++asked > 400) { // a prompt that never closes: end the batch
            QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
            return;
        }
        if (panel->isVisibleTo(&w) && w.findChild<QPushButton*>("CommandERRCON")->isVisibleTo(&w)) {
            QApplication::processEvents();
            // The whole message stands in the panel.
            if (promptText->height() < promptText->heightForWidth(promptText->width()))
                notes << "message cut: " + promptText->text();
            if (!greyShown()) notes << "identifier prompt not in grey";
            auto* candidate = w.findChild<QLineEdit*>("TextERRINFO");
            prompted << candidate->text() + ":" + promptText->text();
            if (blockShown(51)) {
                candidate->setText(sheets[sheet].candidate);
            } else {
                notes << QString("identifier block not shown: zoom %1 area %2,%3 %4x%5 view %6,%7 %8x%9")
                             .arg(view->zoom())
                             .arg(view->focusArea().x())
                             .arg(view->focusArea().y())
                             .arg(view->focusArea().width())
                             .arg(view->focusArea().height())
                             .arg(view->pictureInView().x())
                             .arg(view->pictureInView().y())
                             .arg(view->pictureInView().width())
                             .arg(view->pictureInView().height());
            }
            QTest::keyClick(candidate, Qt::Key_Return);
            return;
        }
        if (!grid->isVisibleTo(&w)) return;
        if (!greyShown()) notes << "grid not in grey";
        for (int r = 0; r < values->rowCount(); ++r) {
            values->setCurrentCell(r, 1);
            QApplication::processEvents();
            const int q = values->item(r, 0)->text().toInt();
            ++rowsSeen;
            if (!blockShown(q)) {
                notes << QString("question %1 not shown").arg(q);
                continue;
            }
            // A question's row is shown larger than the picture's own size.
            if (view->zoom() <= 1) notes << QString("question %1 not zoomed").arg(q);
            ++rowsShown;
            const auto truth = sheets[sheet].answers.find(q);
            values->item(r, 1)->setText(truth == sheets[sheet].answers.end() ? QString() : truth->second);
        }
        QTest::mouseClick(w.findChild<QPushButton*>("cmdSaveGrid"), Qt::LeftButton);
        ++sheet;
    });
    poll.start();
    w.readSheets();
    poll.stop();
    EXPECT_TRUE(notes.isEmpty()) << notes.join('|').toStdString();
    // The number read short is named as ALERT names it.
    ASSERT_EQ(prompted.size(), 2);
    for (qsizetype i = 0; i < prompted.size(); ++i) {
        if (!prompted[i].startsWith(sheets[size_t(i)].candidate + ":")) {
            EXPECT_TRUE(prompted[i].endsWith("EROR = 305")) << prompted[i].toStdString();
        }
    }
    EXPECT_EQ(w.lastCounts().good, 2) << messages.texts().join('|').toStdString();
    EXPECT_GT(rowsSeen, 10);
    EXPECT_EQ(rowsShown, rowsSeen);
    // The last sheet as it stays shown: its faint B of question 4, settled
    // at the grid, is drawn as a mark read (green), no longer as a doubt.
    {
        const QImage shown = view->image().convertToFormat(QImage::Format_RGB32);
        const double scale = double(shown.width()) / drawn[1].image.width();
        const QPoint faintB = (drawn[1].block(4)->bubbleCentre(1, 0) * scale).toPoint();
        EXPECT_EQ(shown.pixelColor(faintB), QColor(0, 255, 0));
    }
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb");
    for (const FilledSheet& s : sheets) {
        SCOPED_TRACE(s.candidate.toStdString());
        QSqlQuery q(valueDb.database());
        ASSERT_TRUE(runQuery(q, "SELECT BLKNM, READVAL FROM TBLDATA WHERE FRMID=?", {s.candidate}));
        std::map<QString, QString> stored;
        while (q.next())
            stored[q.value(0).toString()] = q.value(1).toString();
        EXPECT_EQ(stored["Info"], s.candidate) << "the number typed, whole";
        for (int question = 1; question <= 6; ++question) {
            const auto truth = s.answers.find(question);
            EXPECT_EQ(stored[QString::number(question)], truth == s.answers.end() ? QString() : truth->second)
                << question;
        }
    }
}

// A reading station keeps what it reads in its data database.
TEST_F(ReadingWindowTest, AStationReadsIntoTheDataDatabase)
{
    folder.writeInstallIni("[Installation]\nSTATION=1\n");
    ASSERT_TRUE(runState().install.station);
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 2);
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    EXPECT_EQ(w.lastCounts().good, 1) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(QFile::exists(d + "OMRVALUE_231.mdb"));
    QSqlQuery q(db.database());
    ASSERT_TRUE(runQuery(q, "SELECT FRMID FROM TBLDATA WHERE BLKNM='Info' AND SHEETID=231"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "601");
}

// An installation that keeps read data on the server reads a folder into
// the server's read-data tables of the layout, end to end on PostgreSQL;
// a sheet read again is a duplicate there.
TEST_F(ReadingWindowTest, ReadsIntoTheServersReadDataTables)
{
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString serverDb = pg.createDatabase("vtread");
    readOntoServer(pg, serverDb);
    ASSERT_TRUE(runState().install.readStore);
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 3);
    test::writeFormSheet(scans + "p2.jpg", 231, "602", 2);
    test::writeFormSheet(scans + "p3.jpg", 231, "601", 1);
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    EXPECT_EQ(w.lastCounts().good, 2) << messages.texts().join('|').toStdString();
    EXPECT_EQ(w.lastCounts().issues, 1);
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "231_602.jpg", "DUP_p3.jpg"}));
    EXPECT_FALSE(QFile::exists(d + "OMRVALUE_231.mdb"));
    Connection server = pg.connect(serverDb);
    ASSERT_TRUE(server.isOpen());
    auto rs = database().query("SELECT DISTINCT FRMID FROM [TBLDATA_231] ORDER BY FRMID", server);
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    QStringList forms;
    for (; !rs->eof(); rs->moveNext())
        forms << rs->text("FRMID");
    EXPECT_EQ(forms, (QStringList{"601", "602"}));
    // Forms are no online test: the online-test tables are not touched (not even made).
    auto online = database().query("SELECT COUNT(*) AS N FROM information_schema.tables WHERE "
                                   "lower(table_name) IN ('t6004data','t6005values')",
                                   server);
    ASSERT_TRUE(online.ok()) << online.error().description.toStdString();
    EXPECT_EQ(online->text("N"), "0");
}

// With CUSTOM INDEX every sheet is confirmed before it is stored: the panel
// names the file, offers the layout's threshold and no shifts, and shows
// the scan when PREVIEW ORIGINAL is ticked; the sheet accepted is stored.
TEST_F(ReadingWindowTest, CustomIndexConfirmsEachSheetWithItsScanShown)
{
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString serverDb = pg.createDatabase("vtcustom");
    readOntoServer(pg, serverDb);
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 3);
    test::writeFormSheet(scans + "p2.jpg", 231, "602", 2);
    ReadingWindow w(ReaderType::Forms);
    w.resize(1200, 900);
    w.show();
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    ASSERT_NE(w.session(), nullptr);
    const int threshold = w.session()->settings.responseThreshold;
    w.findChild<QRadioButton*>("OptionSTOP_1")->setChecked(true);
    auto* custom = w.findChild<QCheckBox*>("CheckCustom");
    ASSERT_TRUE(custom->isVisibleTo(&w));
    custom->setChecked(true);
    auto* preview = w.findChild<QCheckBox*>("CheckPreview");
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    auto* readAgain = w.findChild<QPushButton*>("CommandRDAGN");
    auto* scan = w.findChild<QLabel*>("ImageSHEET");
    auto* picture = w.findChild<QLabel*>("PictureSHEET");
    QStringList seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!panel->isVisibleTo(&w)) return;
        if (seen.size() > 4) {
            QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
            return;
        }
        if (!readAgain->isVisibleTo(&w)) { // any other prompt: note it and go on
            seen << "other:" + w.findChild<QLabel*>("LabelERRPROMPT")->text();
            QTest::mouseClick(w.findChild<QPushButton*>("CommandERRSKIP"), Qt::LeftButton);
            return;
        }
        QString shown = "none";
        if (scan->isVisibleTo(&w)) {
            const QImage image = scan->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
            for (const QString name : {"p1.jpg", "p2.jpg"}) {
                auto expected = loadSheetPreview(scans + name, picture->pixmap().height());
                if (expected && *expected && **expected == image) shown = name;
            }
        }
        seen << w.findChild<QLabel*>("LabelERRPROMPT")->text() + "|" +
                    w.findChild<QLineEdit*>("TextTHR")->text() + "," +
                    w.findChild<QLineEdit*>("TextINDY1")->text() + "," +
                    w.findChild<QLineEdit*>("TextINDY2")->text() + "|" + shown + "|" +
                    (w.findChild<QPushButton*>("CommandERRCONS")->isVisibleTo(&w) ? "accept" : "-") +
                    (w.findChild<QLineEdit*>("TextERRINFO")->isVisibleTo(&w) ? " boxes" : "");
        QTest::mouseClick(w.findChild<QPushButton*>("CommandERRCONS"), Qt::LeftButton);
    });
    preview->setChecked(true); // ticked before the batch: each prompt shows its scan at once
    poll.start();
    w.readSheets();
    poll.stop();
    const QString values = QString("|%1,0,0|").arg(threshold);
    EXPECT_EQ(seen, (QStringList{"MANUAL VERIFICATION NEEDED! [p1.jpg]" + values + "p1.jpg|accept",
                                 "MANUAL VERIFICATION NEEDED! [p2.jpg]" + values + "p2.jpg|accept"}))
        << messages.texts().join('|').toStdString();
    EXPECT_EQ(w.lastCounts().good, 2);
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "231_602.jpg"}));
}

// With the read data on the server a sheet whose left marks are gone is
// put to the operator: the margin lines stand on the picture, the two left
// boxes start at the left margin, at the heights of the right-hand marks
// found, the prompt names corners 1 and 3; skipped, the sheet is set aside
// for its index marks.
TEST_F(ReadingWindowTest, MissingMarksArePlacedByTheOperatorFromTheMargins)
{
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString serverDb = pg.createDatabase("vtplace");
    readOntoServer(pg, serverDb);
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 3);
    {
        // The left edge of the page torn off: white over the left eighth.
        QImage page(scans + "p1.jpg");
        ASSERT_FALSE(page.isNull());
        QPainter painter(&page);
        painter.fillRect(0, 0, page.width() / 8, page.height(), Qt::white);
        painter.end();
        ASSERT_TRUE(page.save(scans + "p1.jpg", "JPEG", 95));
    }
    ReadingWindow w(ReaderType::Forms);
    w.resize(1200, 900);
    w.show();
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_1")->setChecked(true);
    const PageFields page = w.session()->pageFields(w.session()->firstSheetId);
    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    QStringList prompts;
    bool linesShown = false, markIndexShown = false;
    std::array<QRect, 4> boxes{};
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!panel->isVisibleTo(&w)) return;
        if (prompts.size() > 2) {
            QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
            return;
        }
        prompts << w.findChild<QLabel*>("LabelERRPROMPT")->text();
        markIndexShown = w.findChild<QPushButton*>("CommandMRKIDX")->isVisibleTo(&w);
        linesShown = true;
        for (const char* line : {"picML", "picMR", "picMT", "picMB"})
            linesShown = linesShown && w.findChild<QWidget*>(line)->isVisibleTo(&w);
        for (int i = 0; i < 4; ++i)
            if (auto* box = w.findChild<QWidget*>(QString("pIdx_%1").arg(i)); box && box->isVisibleTo(&w))
                boxes[size_t(i)] = box->geometry();
        QTest::mouseClick(w.findChild<QPushButton*>("CommandERRSKIP"), Qt::LeftButton);
    });
    poll.start();
    w.readSheets();
    poll.stop();
    ASSERT_EQ(prompts, QStringList{"UNREADABLE FILE INDEX, MANUAL VERIFICATION NEEDED?[1,3]"})
        << messages.texts().join('|').toStdString();
    EXPECT_TRUE(markIndexShown);
    EXPECT_TRUE(linesShown);
    // Each box centred on its starting point: the left ones on the left
    // margin, level with the right-hand box of their row.
    const auto centre = [](const QRect& r) { return r.topLeft() + QPoint(r.width() / 2, r.height() / 2); };
    EXPECT_EQ(boxes[0].size(), QSize(page.indexWidth, page.indexHeight));
    EXPECT_EQ(centre(boxes[0]).x(), page.marginLeft);
    EXPECT_EQ(centre(boxes[2]).x(), page.marginLeft);
    EXPECT_EQ(centre(boxes[0]).y(), centre(boxes[1]).y());
    EXPECT_EQ(centre(boxes[2]).y(), centre(boxes[3]).y());
    EXPECT_GT(centre(boxes[1]).x(), page.marginLeft);
    EXPECT_EQ(w.lastCounts().good, 0);
    EXPECT_EQ(filesIn(scans), (QStringList{"IDX_p1.jpg"}));
}

// Continuous reading of online tests: each file names its test and form.
// A file of a listed test is read under that test; one whose test part is no
// number, or names no listed test, is set aside with its prefix and an issue
// row for its form.
TEST_F(ReadingWindowTest, ContinuousOnlineTestsChooseTheTestOfEachFile)
{
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString serverDb = pg.createDatabase("vtolt");
    // The online exchange has made its tables (keys, tests) on the server.
    ASSERT_TRUE(schema::createOnlineTestBaseTables(pg.connect(serverDb)).ok());
    readOntoServer(pg, serverDb);
    exec("UPDATE T000MASTER SET DESCR='2,OLT' WHERE MSTID=602 AND ID=57");
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths'), (30, '', 'Physics')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1'),(30,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1), (30, 1, 20, 1)");
    ReadingWindow w(ReaderType::AnswerSheets);
    chooseRow(w, "DataComboTest", "30-Physics");
    ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    ASSERT_TRUE(w.watching());
    test::writeFormSheet(scans + "OLT-12-5.jpg", 231, "5", 2, "12");
    QFile::copy(scans + "OLT-12-5.jpg", scans + "OLT-X1-6.jpg");
    QFile::copy(scans + "OLT-12-5.jpg", scans + "OLT-999-7.jpg");
    w.watchTick();
    w.watchTick(); // the files of test 12; the others wait for the next look
    EXPECT_EQ(w.findChild<QLineEdit*>("TextFileRead")->text(), "1");
    w.watchTick(); // set aside one after the other
    const QStringList after = filesIn(scans);
    EXPECT_TRUE(after.contains("ILT_OLT-X1-6.jpg")) << after.join(',').toStdString();
    EXPECT_TRUE(after.contains("IVT_OLT-999-7.jpg")) << after.join(',').toStdString();
    EXPECT_FALSE(after.contains("OLT-12-5.jpg")) << after.join(',').toStdString();
    ASSERT_NE(w.session(), nullptr);
    EXPECT_EQ(w.session()->testId, 12) << "the file's test was chosen";
    EXPECT_TRUE(w.watching());
    Connection server = pg.connect(serverDb);
    auto rs = database().query("SELECT FRMID, SHID, EXID, DTERRTAG FROM T6004DATA ORDER BY FRMID", server);
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    QStringList rows;
    for (; !rs->eof(); rs->moveNext())
        rows << rs->text("FRMID") + "|" + rs->text("SHID") + "|" + rs->text("EXID") + "|" +
                    rs->text("DTERRTAG");
    // The set-aside files' rows carry the chosen sheet.
    EXPECT_EQ(rows, (QStringList{"5|231|12|", "6|231|0|INVALID TEST ID!", "7|231|0|INVALID TEST ID!"}))
        << rows.join('\n').toStdString();
    // The issue rows are the record of such files: the window lists no issue and says nothing.
    EXPECT_FALSE(w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText().contains("INVALID TEST ID"))
        << w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText().toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // With the server out of reach the file is still set aside, and the operator is told.
    exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
         {QString("127.0.0.1:1,postgres,unused,%1").arg(serverDb)});
    test::writeFormSheet(scans + "OLT-X2-8.jpg", 231, "8", 2, "12");
    w.watchTick(); // a file is taken once it is seen whole twice
    w.watchTick();
    EXPECT_TRUE(filesIn(scans).contains("ILT_OLT-X2-8.jpg")) << filesIn(scans).join(',').toStdString();
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts().first().startsWith("UNABLE TO CONNECT WITH SQL SERVER!\r\n"))
        << messages.texts().first().toStdString();
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
}

// Online tests: a file of the chosen test that fails gets its issue row on
// the server; when the server refuses that row the operator is told at once
// with the statement's error, and the file is set aside all the same.
TEST_F(ReadingWindowTest, AnOnlineIssueRowTheServerRefusesIsShownAndTheFileSetAside)
{
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString serverDb = pg.createDatabase("vtoltrow");
    {
        Connection server = pg.connect(serverDb);
        ASSERT_TRUE(schema::createOnlineTestBaseTables(server).ok());
        ASSERT_TRUE(schema::createOnlineTestDataTables(0, server, true).ok());
        QSqlQuery q(server.database());
        ASSERT_TRUE(runQuery(q, "CREATE FUNCTION refuse_issue_rows() RETURNS trigger LANGUAGE plpgsql AS "
                                "$$ BEGIN RAISE EXCEPTION 'issue rows refused'; END $$"))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(runQuery(q, "CREATE TRIGGER refuse BEFORE INSERT ON t6004data FOR EACH ROW "
                                "WHEN (NEW.dterrtag <> '') EXECUTE FUNCTION refuse_issue_rows()"))
            << q.lastError().text().toStdString();
    }
    readOntoServer(pg, serverDb);
    exec("UPDATE T000MASTER SET DESCR='2,OLT' WHERE MSTID=602 AND ID=57");
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=55"); // AUTO: no prompt
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'Maths')");
    exec("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,MQNO) VALUES "
         "(12,231,'Info1','Info1','Info1')");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 20, 1)");
    ReadingWindow w(ReaderType::AnswerSheets);
    chooseRow(w, "DataComboTest", "12-Maths");
    ASSERT_NE(w.session(), nullptr) << messages.texts().join('|').toStdString();
    w.setImageFolder(scans);
    w.readSheets();
    ASSERT_TRUE(w.watching());
    QImage blank(850, 1100, QImage::Format_RGB32); // no index marks: set aside as IDX_
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(scans + "OLT-12-1.jpg"));
    test::writeFormSheet(scans + "OLT-12-5.jpg", 231, "5", 2, "12");
    w.watchTick(); // a file is taken once it is seen whole twice
    w.watchTick();
    EXPECT_EQ(filesIn(scans), (QStringList{"12_5.jpg", "IDX_OLT-12-1.jpg"}))
        << messages.texts().join('|').toStdString();
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(QRegularExpression("^ERROR# -?\\d+\r\n.*issue rows refused")
                    .match(messages.texts().first())
                    .hasMatch())
        << messages.texts().first().toStdString();
    EXPECT_TRUE(w.watching()) << "the program and the watch go on";
    Connection server = pg.connect(serverDb);
    auto rs = database().query("SELECT FRMID, DTERRTAG FROM T6004DATA ORDER BY FRMID", server);
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    QStringList rows;
    for (; !rs->eof(); rs->moveNext())
        rows << rs->text("FRMID") + "|" + rs->text("DTERRTAG");
    EXPECT_EQ(rows, QStringList{"5|"}) << "the read form keeps its row";
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
}

// An exchange server that cannot be reached queues nothing and says
// nothing: the batch's sheets are read and stored as ever, and the next
// batch, the server back, queues them with its own.
TEST_F(ReadingWindowTest, AStationWhoseExchangeServerIsAwayQueuesItsFormsAfterALaterBatch)
{
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString serverDb = pg.createDatabase("vtuplaway");
    Connection server = pg.connect(serverDb);
    ASSERT_TRUE(schema::createUploadQueueTables(server).ok());
    folder.writeInstallIni("[Installation]\nSTATION=1\n[Credentials]\nExchangeUser=postgres\n"
                           "ExchangePassword=unused\n");
    // A port nothing listens on: the server is away.
    exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
         {QString("127.0.0.1:1,postgres,unused,%1").arg(serverDb)});
    exec("UPDATE T000MASTER SET DESCR='1,scan' WHERE MSTID=602 AND ID=57");
    exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=58");
    runState().loginBranchId = 44;
    ReadingWindow w(ReaderType::Forms);
    ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    ASSERT_TRUE(w.watching());
    test::writeFormSheet(scans + "scan1.jpg", 231, "911", 2);
    w.watchTick();
    w.watchTick();
    EXPECT_EQ(filesIn(scans), QStringList{"231_911.jpg"});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText(), "");
    auto queued = [&] {
        auto rs = database().query("SELECT FRMID FROM T617UPLOAD ORDER BY FRMID", server);
        EXPECT_TRUE(rs.ok()) << rs.error().description.toStdString();
        QStringList rows;
        for (; rs && !rs->eof(); rs->moveNext())
            rows << rs->text("FRMID");
        return rows;
    };
    EXPECT_TRUE(queued().isEmpty());

    exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
         {QString("127.0.0.1:%1,postgres,unused,%2").arg(pg.port()).arg(serverDb)});
    test::writeFormSheet(scans + "scan2.jpg", 231, "912", 2);
    w.watchTick();
    w.watchTick();
    EXPECT_EQ(filesIn(scans), (QStringList{"231_911.jpg", "231_912.jpg"}));
    EXPECT_EQ(queued(), (QStringList{"911", "912"}));
    // One queue time, the server's, for the whole run.
    auto times = database().query("SELECT DISTINCT TIMEST FROM T617UPLOAD", server);
    ASSERT_TRUE(times.ok());
    QStringList distinct;
    for (; !times->eof(); times->moveNext())
        distinct << times->text("TIMEST");
    EXPECT_EQ(distinct.size(), 1) << distinct.join('|').toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
}

// A reading station that uploads puts the forms of each continuous batch
// into the upload queue of the exchange server.
TEST_F(ReadingWindowTest, AStationQueuesTheFormsItReadsForUpload)
{
    test::PgServer& pg = test::PgServer::instance();
    ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
    const QString serverDb = pg.createDatabase("vtupl");
    Connection server = pg.connect(serverDb);
    // The queue tables as the data window's upload tab makes them.
    ASSERT_TRUE(schema::createUploadQueueTables(server).ok());
    folder.writeInstallIni("[Installation]\nSTATION=1\n[Credentials]\nExchangeUser=postgres\n"
                           "ExchangePassword=unused\n");
    exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
         {QString("127.0.0.1:%1,postgres,unused,%2").arg(pg.port()).arg(serverDb)});
    exec("UPDATE T000MASTER SET DESCR='1,scan' WHERE MSTID=602 AND ID=57");
    exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=58");
    runState().loginBranchId = 44;
    ReadingWindow w(ReaderType::Forms);
    auto* list = w.findChild<QComboBox*>("DataComboSheet");
    chooseRow(w, "DataComboSheet", list->itemText(list->findText("231-", Qt::MatchStartsWith)));
    ASSERT_NE(w.session(), nullptr);
    ASSERT_EQ(w.session()->settings.upload, 1);
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_0")->setChecked(true);
    w.readSheets();
    ASSERT_TRUE(w.watching());
    test::writeFormSheet(scans + "scan1.jpg", 231, "901", 2);
    w.watchTick();
    w.watchTick();
    EXPECT_EQ(filesIn(scans), QStringList{"231_901.jpg"}) << messages.texts().join('|').toStdString();
    auto rs = database().query("SELECT INSTID, SHEETID, FRMID, STATUS FROM T617UPLOAD", server);
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    QStringList rows;
    for (; !rs->eof(); rs->moveNext())
        rows << QStringList{rs->text("INSTID"), rs->text("SHEETID"), rs->text("FRMID"), rs->text("STATUS")}
                    .join('|');
    EXPECT_EQ(rows, QStringList{"44|231|901|0"})
        << w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText().toStdString();

    // The next batch reads one sheet, and the upload then goes through both
    // forms of the sheet on the progress bar, row by row.
    test::writeFormSheet(scans + "scan2.jpg", 231, "902", 2);
    auto* bar = w.findChild<QProgressBar*>("ProgressBarRead");
    ASSERT_NE(bar, nullptr);
    QList<QPair<int, int>> shown;
    QObject::connect(bar, &QProgressBar::valueChanged,
                     [&](int value) { shown << qMakePair(value, bar->maximum()); });
    w.watchTick(); // a file is read once it is seen whole twice
    w.watchTick();
    EXPECT_EQ(filesIn(scans), (QStringList{"231_901.jpg", "231_902.jpg"}));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), qMakePair(2, 2)) << "two forms uploaded of two";
    EXPECT_TRUE(shown.contains(qMakePair(1, 2)));
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
}

// Two copies of one form with its test number in one batch, in the alert and
// the manual mode: the second reaches the operator as a duplicate, found
// when it is read under the test read from it ("DUPLICATE ID OF CANDIDATE"
// with the candidate's name and file, the earlier sheet's picture beside
// it), never by the store's own guard. CONTINUE on the number as shown
// makes the new copy the form's current sheet and the earlier one its
// duplicate 1, both under the test read; SKIP sets it aside as a skipped
// duplicate and leaves the first stored alone.
TEST_F(ReadingWindowTest, ASecondCopyInOneBatchReachesTheOperatorAsADuplicate)
{
    exec("INSERT INTO T609STUDENT (STID, NAME) VALUES ('601', 'Ada Reyes')");
    struct Case
    {
        const char* name;
        const char* mode;
        bool accept;
    } cases[] = {
        {"alert-continue", "OptionSTOP_1", true},
        {"alert-skip", "OptionSTOP_1", false},
        {"manual-continue", "OptionSTOP_2", true},
        {"manual-skip", "OptionSTOP_2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(d + "OMRVALUE_231.mdb");
        for (const QString& f : filesIn(scans))
            QFile::remove(scans + f);
        test::writeFormSheet(scans + "p1.jpg", 231, "601", 2, "12");
        test::writeFormSheet(scans + "p2.jpg", 231, "601", 3, "12");
        ReadingWindow w(ReaderType::Forms);
        ASSERT_TRUE(chooseSheet231AndSelectEveryFile(w));
        w.findChild<QRadioButton*>(c.mode)->setChecked(true);
        auto* panel = w.findChild<QFrame*>("FrameERRDLG");
        auto* grid = w.findChild<QFrame*>("FraGrid");
        auto* earlier = w.findChild<QLabel*>("ImageEarlier");
        auto* candidate = w.findChild<QLineEdit*>("TextERRINFO");
        QStringList prompts; // each prompt of the batch: its text, and the earlier sheet's file when shown
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (prompts.size() >= 8) { // a prompt that never closes: end the batch
                QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
                return;
            }
            if (panel->isVisibleTo(&w) && w.findChild<QPushButton*>("CommandERRCON")->isVisibleTo(&w)) {
                const QString text = w.findChild<QLabel*>("LabelERRPROMPT")->text();
                const bool duplicate = text.startsWith("DUPLICATE ID OF CANDIDATE");
                prompts << (duplicate ? "duplicate:" : "review:") + candidate->text() + "|" + text +
                               (earlier->isVisibleTo(&w) ? "|earlier:" + earlier->toolTip().section('/', -1)
                                                         : QString());
                QTest::mouseClick(
                    w.findChild<QPushButton*>(duplicate && !c.accept ? "CommandERRSKIP" : "CommandERRCON"),
                    Qt::LeftButton);
            } else if (grid->isVisibleTo(&w)) {
                prompts << "grid";
                QTest::mouseClick(w.findChild<QPushButton*>("cmdSaveGrid"), Qt::LeftButton);
            }
        });
        poll.start();
        w.readSheets();
        poll.stop();
        const QString duplicatePrompt = "duplicate:601|DUPLICATE ID OF CANDIDATE [p2.jpg]\nAda Reyes [601]"
                                        "|earlier:231_601.jpg";
        const QStringList expected =
            QString(c.mode) == "OptionSTOP_1" ? QStringList{duplicatePrompt}
            : c.accept ? QStringList{"review:601|ENTER CANDIDATE ID AND TEST ID!", "grid",
                                     "review:601|ENTER CANDIDATE ID AND TEST ID!", duplicatePrompt, "grid"}
                       : QStringList{"review:601|ENTER CANDIDATE ID AND TEST ID!", "grid",
                                     "review:601|ENTER CANDIDATE ID AND TEST ID!", duplicatePrompt};
        EXPECT_EQ(prompts.join("\n").toStdString(), expected.join("\n").toStdString());
        EXPECT_FALSE(w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText().contains("another station"));

        // The stored copies: serial, test and file of each.
        Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb");
        QSqlQuery q(valueDb.database());
        ASSERT_TRUE(runQuery(q, "SELECT STN, C1N, FILENM FROM TBLDATA WHERE FRMID='601' AND BLKNM='Info' "
                                "ORDER BY STN"));
        QStringList stored;
        while (q.next())
            stored << QString("%1 %2 %3")
                          .arg(q.value(0).toInt())
                          .arg(q.value(1).toInt())
                          .arg(q.value(2).toString().section('/', -1));
        valueDb = Connection();
        if (c.accept) {
            EXPECT_EQ(stored.size(), 2) << stored.join('|').toStdString();
            if (stored.size() == 2) {
                EXPECT_TRUE(stored[0].startsWith("0 12 ")) << stored[0].toStdString();
                EXPECT_TRUE(stored[1].startsWith("1 12 ")) << stored[1].toStdString();
            }
            EXPECT_EQ(w.lastCounts().good, 2);
        } else {
            EXPECT_EQ(stored.size(), 1) << stored.join('|').toStdString();
            if (!stored.isEmpty()) EXPECT_TRUE(stored[0].startsWith("0 12 ")) << stored[0].toStdString();
            EXPECT_EQ(w.lastCounts().good, 1);
            EXPECT_EQ(w.lastCounts().issues, 1);
            const QString issues = w.findChild<QPlainTextEdit*>("TextIssue")->toPlainText();
            EXPECT_TRUE(issues.contains("DUPLICATE ID OF CANDIDATE [p2.jpg]")) << issues.toStdString();
            EXPECT_TRUE(issues.contains("SHEET SKIPPED")) << issues.toStdString();
        }
        EXPECT_EQ(filesIn(scans).size(), 2) << filesIn(scans).join(' ').toStdString();
    }
}
