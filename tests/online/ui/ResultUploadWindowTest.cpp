// The results window's upload frame offscreen: the upload of a calculated
// test to the result server on the test PostgreSQL server, clearing it,
// the sheet export and the online pages. Messages and the folder dialog are
// answered by scripts; opened addresses are caught, never opened.

#include "../ResultFixture.h"
#include "core/Database.h"
#include "core/FolderPicker.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "core/Scrambler.h"
#include "online/ui/ResultUploadCommands.h"
#include "platform/ProgramSettingIds.h"
#include "platform/image/Picture.h"
#include "results/ui/ResultsWindow.h"
#include "schema/server/ServerTables.h"
#include "shell/Extension.h"
#include "support/OpenedPages.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace vendrel;
using namespace vendrel::test;

namespace {

struct ScriptedFolders : FolderPicker
{
    QString pickFolder(QWidget*, const QString& title) override
    {
        titles << title;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList answers, titles;
};

class ResultUploadWindowTest : public DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        addCalculatedTest(*this);
        runState().panelPasswordProtected = 0;
        Extension<ResultUploadRunner>::install(std::make_unique<OnlineResultUploads>());
        setFolderPicker(&folders);
    }
    void TearDown() override
    {
        setFolderPicker(nullptr);
        Extension<ResultUploadRunner>::remove();
    }

    void setResultServer(const QString& setting)
    {
        ASSERT_TRUE(ProgramSettings(db).setLoginText(settings::UploadServerLogin, setting).ok());
    }
    // Setting 66 naming a fresh database of the test server.
    Connection useTestServer()
    {
        PgServer& pg = PgServer::instance();
        const QString name = pg.createDatabase("vtrepomr");
        setResultServer(QStringLiteral("127.0.0.1:%1,%2,,%3").arg(pg.port()).arg(pg.user(), name));
        return pg.connect(name);
    }
    static void tick(ResultsWindow& w, const QString& text, bool on = true)
    {
        auto* list = w.findChild<QTreeWidget*>("ListViewEXAM");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == text)
                return list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        ADD_FAILURE() << "no test " << text.toStdString();
    }
    static void click(ResultsWindow& w, const char* name)
    {
        auto* button = w.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Saves a picture of the window for a look at its layout (VENDREL_SHOTS names the folder).
    static void shoot(QWidget& w, const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (shots.isEmpty()) return;
        w.resize(1280, 860);
        w.show();
        QApplication::processEvents();
        w.grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    QString lastMessage() const { return messages.texts().value(messages.texts().size() - 1); }

    ScriptedMessages messages;
    ScriptedFolders folders;
    test::OpenedPages catcher{{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")}};
};

TEST_F(ResultUploadWindowTest, UploadStoresThePackageAndClearsTheLocalData)
{
    VENDREL_REQUIRE_PG();
    Connection server = useTestServer();
    ResultsWindow w;
    click(w, "cmdUploadTest");
    EXPECT_EQ(lastMessage(), "Select Test First!");
    tick(w, "77 [OTHER]");
    tick(w, "1042 [PHYSICS]");
    click(w, "cmdUploadTest");
    EXPECT_EQ(lastMessage(), "SELECT ONLY ONE TEST!");
    tick(w, "77 [OTHER]", false);
    ASSERT_EQ(w.selection().tests, QList<qint64>{1042});

    w.findChild<QCheckBox*>("chkClearLocal")->setChecked(true);
    click(w, "cmdUploadTest");
    EXPECT_EQ(lastMessage(), "Data Successfully Uploaded.");
    QFile zip(folder + "OMR_UPLOAD_DATA.zip");
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    QSqlQuery q(server.database());
    ASSERT_TRUE(q.exec("SELECT EXNO, FILENM, DATA FROM T6010OMRDBUP")) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "1042");
    EXPECT_EQ(q.value(1).toString(), "OMR_UPLOAD_DATA.zip");
    EXPECT_TRUE(q.value(2).toByteArray() == zip.readAll());
    EXPECT_FALSE(q.next());

    // Once the server holds the package, the test's local results and read rows go.
    EXPECT_EQ(rows("SELECT DISTINCT EXID FROM T601DATA"), QStringList());
    Connection values = Connection::openSqlite(folder + "OMRVALUE_231.mdb");
    ASSERT_TRUE(values.isOpen()) << "test 77's rows keep the shared value database";
    EXPECT_EQ(rowTexts(values, "SELECT DISTINCT C1N FROM TBLDATA"), QStringList{"77"});
    values.close();
    EXPECT_TRUE(w.selection().tests.isEmpty()) << "the test list was loaded again";
    EXPECT_FALSE(w.findChild<QProgressBar*>("ProgressBar1")->isVisible());
    EXPECT_FALSE(w.findChild<QProgressBar*>("ProgressBar2")->isVisible());
    EXPECT_TRUE(w.findChild<QLabel*>("lblProgress")->text().isEmpty());
    server.close();
}

// When the package cannot be zipped, the .mdb itself goes up, and the local
// data stay although "Clear Local Data After Upload" is ticked.
TEST_F(ResultUploadWindowTest, APackageThatCannotBeZippedGoesUpAsItIsAndClearsNothing)
{
    VENDREL_REQUIRE_PG();
    Connection server = useTestServer();
    // A folder where the archive would be written stops the zipping.
    ASSERT_TRUE(QDir().mkpath(folder + "OMR_UPLOAD_DATA.zip.part/inside"));
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    w.findChild<QCheckBox*>("chkClearLocal")->setChecked(true);
    click(w, "cmdUploadTest");
    EXPECT_EQ(lastMessage(), "Data Successfully Uploaded.");
    EXPECT_FALSE(QFileInfo::exists(folder + "OMR_UPLOAD_DATA.zip"));
    QFile mdb(folder + "OMR_UPLOAD_DATA.mdb");
    ASSERT_TRUE(mdb.open(QIODevice::ReadOnly));
    QSqlQuery q(server.database());
    ASSERT_TRUE(q.exec("SELECT EXNO, FILENM, DATA FROM T6010OMRDBUP")) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "1042");
    EXPECT_EQ(q.value(1).toString(), "OMR_UPLOAD_DATA.mdb");
    EXPECT_TRUE(q.value(2).toByteArray() == mdb.readAll());
    EXPECT_EQ(rows("SELECT DISTINCT EXID FROM T601DATA"), QStringList{"1042"});
    Connection values = Connection::openSqlite(folder + "OMRVALUE_231.mdb");
    ASSERT_TRUE(values.isOpen());
    EXPECT_EQ(rowTexts(values, "SELECT DISTINCT C1N FROM TBLDATA ORDER BY C1N"), (QStringList{"77", "1042"}));
    values.close();
    server.close();
}

// A local clear that fails after the upload is told as the failure it is
// ("ERROR#", its number and reason, critical), not as a successful upload;
// the step bar and the label are cleared first.
TEST_F(ResultUploadWindowTest, AFailedLocalClearIsToldAsAnError)
{
    VENDREL_REQUIRE_PG();
    Connection server = useTestServer();
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    w.findChild<QCheckBox*>("chkClearLocal")->setChecked(true);
    // Another station holds the data database for writing: its results cannot go.
    Connection other = Connection::openSqlite(db.source());
    ASSERT_TRUE(other.isOpen());
    ASSERT_TRUE(database().executeDirect("BEGIN IMMEDIATE", other).ok());
    click(w, "cmdUploadTest");
    ASSERT_TRUE(database().executeDirect("ROLLBACK", other).ok());
    other.close();
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_TRUE(lastMessage().startsWith("ERROR#")) << lastMessage().toStdString();
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Critical);
    EXPECT_FALSE(lastMessage().contains("Data Successfully Uploaded.")) << lastMessage().toStdString();
    EXPECT_EQ(rows("SELECT DISTINCT EXID FROM T601DATA"), QStringList{"1042"});
    EXPECT_FALSE(w.findChild<QProgressBar*>("ProgressBar1")->isVisible());
    EXPECT_TRUE(w.findChild<QLabel*>("lblProgress")->text().isEmpty());
    server.close();
}

// The label names each step of the upload while the bars move: the package
// made, then on the result server connecting, checking the table and
// uploading the package chunk by chunk.
TEST_F(ResultUploadWindowTest, TheLabelNamesEachStepOfTheUpload)
{
    VENDREL_REQUIRE_PG();
    Connection server = useTestServer();
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    auto* label = w.findChild<QLabel*>("lblProgress");
    QStringList seen; // the label's text at each move of either bar, repeats left out
    for (const char* bar : {"ProgressBar1", "ProgressBar2"})
        QObject::connect(w.findChild<QProgressBar*>(bar), &QProgressBar::valueChanged, [&] {
            if (seen.isEmpty() || seen.last() != label->text()) seen << label->text();
        });
    // The step bar: 1 to 7 while the package is made, one more for each
    // stage on the server, its maximum 15 when the upload ends.
    auto* stepBar = w.findChild<QProgressBar*>("ProgressBar1");
    QList<int> stepValues;
    QObject::connect(stepBar, &QProgressBar::valueChanged, [&](int v) {
        if (stepValues.isEmpty() || stepValues.last() != v) stepValues << v;
    });
    click(w, "cmdUploadTest");
    ASSERT_EQ(lastMessage(), "Data Successfully Uploaded.");
    EXPECT_EQ(stepValues, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15}));
    EXPECT_EQ(stepBar->maximum(), 15);
    const QStringList steps{
        "Checking DUZ Data....",    "Creating Data File....",   "Exporting Basic Data....",
        "Exporting Value Data....", "Compacting Data....",      "Compressing Data....",
        "Preparing for Upload....", "Connecting to Server....", "Checking Server Data....",
        "Uploading Data....",       "Uploading Data....0/2",    "Uploading Data....1/2",
        "Uploading Data....2/2"};
    qsizetype at = 0;
    for (const QString& step : steps) {
        at = seen.indexOf(step, at);
        EXPECT_GE(at, 0) << step.toStdString() << " in " << seen.join(" / ").toStdString();
        if (at < 0) break;
    }
    server.close();
}

TEST_F(ResultUploadWindowTest, FailedUploadNamesTheReasonAndKeepsTheLocalData)
{
    // No result server and no exchange server to fall back to.
    setResultServer(",someone,secret,results");
    ASSERT_TRUE(ProgramSettings(db).setLoginText(56, QString()).ok());
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    w.findChild<QCheckBox*>("chkClearLocal")->setChecked(true);
    click(w, "cmdUploadTest");
    EXPECT_EQ(
        lastMessage(),
        "Failed to Upload!\r\nUNABLE TO CONNECT WITH SQL SERVER!\r\nSQL SERVER CREDENTIALS ARE MISSING!");
    EXPECT_EQ(rows("SELECT DISTINCT EXID FROM T601DATA"), QStringList{"1042"});
}

// The package's RankPattern is program setting 29 as it stands, as text,
// also where the ranking reads it as regular. The package stays in the data
// folder when the upload then fails for want of a server.
TEST_F(ResultUploadWindowTest, ThePackageCarriesTheRankingPatternAsStored)
{
    setResultServer(",someone,secret,results");
    ASSERT_TRUE(ProgramSettings(db).setLoginText(56, QString()).ok());
    for (const char* pattern : {"0", "1", "2"}) {
        ASSERT_TRUE(ProgramSettings(db).setText(settings::RankingPattern, pattern).ok());
        ASSERT_EQ(rows("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=29"), QStringList{pattern});
        ResultsWindow w;
        tick(w, "1042 [PHYSICS]");
        messages.shown.clear();
        click(w, "cmdUploadTest");
        ASSERT_TRUE(lastMessage().startsWith("Failed to Upload!")) << lastMessage().toStdString();
        Connection package = Connection::openSqlite(folder + "OMR_UPLOAD_DATA.mdb");
        ASSERT_TRUE(package.isOpen());
        EXPECT_EQ(rowTexts(package, "SELECT RankPattern, typeof(RankPattern) FROM T605TEST"),
                  QStringList{QString(pattern) + "|text"});
        package.close();
    }
}

TEST_F(ResultUploadWindowTest, APackageThatCannotBeBuiltIsToldByItsKind)
{
    setResultServer(",someone,secret,results");
    // A package file that cannot be made (its name leads into a folder that
    // is not there): text 1171 alone. Any other failure of the build (an older
    // package that cannot be replaced): "ERROR#", its number and its reason.
    const struct
    {
        const char* blocker;
        bool folder;
        const char* start;
        bool whole; // the message is start alone
    } cases[] = {{"OMR_UPLOAD_DATA.mdb", false, "UNABLE TO EXPORT DATA!", true},
                 {"OMR_UPLOAD_DATA.mdb", true, "ERROR#", false}};
    for (const auto& c : cases) {
        const QString blocker = folder + QLatin1String(c.blocker);
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(blocker + "/inside"));
        else
            ASSERT_TRUE(QFile::link(folder + "no-such-folder/package", blocker));
        ResultsWindow w;
        tick(w, "1042 [PHYSICS]");
        messages.shown.clear();
        click(w, "cmdUploadTest");
        if (c.whole)
            EXPECT_EQ(lastMessage(), QLatin1String(c.start));
        else
            EXPECT_TRUE(lastMessage().startsWith(QLatin1String(c.start))) << lastMessage().toStdString();
        EXPECT_EQ(rows("SELECT DISTINCT EXID FROM T601DATA"), QStringList{"1042"});
        EXPECT_FALSE(w.findChild<QProgressBar*>("ProgressBar1")->isVisible());
        ASSERT_TRUE(c.folder ? QDir(blocker).removeRecursively() : QFile::remove(blocker));
    }
}

TEST_F(ResultUploadWindowTest, AnEmptyResultServerFallsBackToTheExchangeServerAndKeepsIt)
{
    VENDREL_REQUIRE_PG();
    PgServer& pg = PgServer::instance();
    const QString name = pg.createDatabase("vtrepomr");
    Connection server = pg.connect(name);
    setResultServer(",someone,secret,results");
    ASSERT_TRUE(
        ProgramSettings(db)
            .setLoginText(56, QStringLiteral("127.0.0.1:%1,%2,,%3").arg(pg.port()).arg(pg.user(), name))
            .ok());
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    click(w, "cmdUploadTest");
    EXPECT_EQ(lastMessage(), "Data Successfully Uploaded.");
    // The window keeps the exchange server for its later uploads, whatever
    // setting 56 says since.
    ASSERT_TRUE(ProgramSettings(db).setLoginText(56, QString()).ok());
    click(w, "cmdUploadTest");
    EXPECT_EQ(lastMessage(), "Data Successfully Uploaded.");
    EXPECT_EQ(rowTexts(server, "SELECT EXNO FROM T6010OMRDBUP ORDER BY OFID"), QStringList({"1042", "1042"}));
    server.close();
}

// CLEAR SERVER without a ticked test asks nothing; a result server that
// cannot be reached is named after the question, and nothing changes.
TEST_F(ResultUploadWindowTest, ClearServerNeedsATestAndAServer)
{
    setResultServer(",someone,secret,results");
    ASSERT_TRUE(ProgramSettings(db).setLoginText(56, QString()).ok());
    ResultsWindow w;
    click(w, "cmdDeleteValues");
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);

    tick(w, "1042 [PHYSICS]");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    click(w, "cmdDeleteValues");
    EXPECT_EQ(messages.texts(),
              (QStringList{"CLEAR SERVER DATA FOR SELECTED TEST?",
                           "UNABLE TO CONNECT WITH SQL SERVER!\r\nSQL SERVER CREDENTIALS ARE MISSING!"}));
    EXPECT_EQ(rows("SELECT DISTINCT EXID FROM T601DATA ORDER BY EXID"), QStringList{"1042"});
    EXPECT_TRUE(w.findChild<QLabel*>("lblProgress")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ResultUploadWindowTest, ClearServerAsksThenClearsTheTest)
{
    VENDREL_REQUIRE_PG();
    Connection server = useTestServer();
    ASSERT_TRUE(schema::createOnlineTestBaseTables(server).ok());
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    messages.answer(MessageAnswer::No);
    click(w, "cmdDeleteValues");
    EXPECT_EQ(lastMessage(), "CLEAR SERVER DATA FOR SELECTED TEST?");
    messages.answer(MessageAnswer::Yes);
    click(w, "cmdDeleteValues");
    EXPECT_EQ(lastMessage(), "TEST NOT FOUND ON SERVER!");

    QSqlQuery q(server.database());
    ASSERT_TRUE(q.exec("INSERT INTO T6001TEST (EXNO, EXSTDT, EXENDT, EXTYPE, EXNM) VALUES ('1042', "
                       "'2026-12-01', '2026-12-31', 'DUZ', 'PHYSICS')"))
        << q.lastError().text().toStdString();
    messages.answer(MessageAnswer::Yes);
    click(w, "cmdDeleteValues");
    // Every ticked test cleared: the message says so and nothing more; the
    // label is empty and the pointer normal again.
    EXPECT_EQ(lastMessage(), "TEST AND VALUES HAS BEEN DELETED FROM SERVER.");
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T6001TEST"), QStringList{"0"});
    EXPECT_TRUE(w.findChild<QLabel*>("lblProgress")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A COMBINE test this installation holds no results of (test 77 was
    // never calculated, as after "Clear Local Data After Upload"): its
    // tables go whole, only after a question that counts their forms.
    ASSERT_TRUE(q.exec("INSERT INTO T6001TEST (EXNO, EXSTDT, EXENDT, EXTYPE, EXNM) VALUES ('77', "
                       "'2026-12-01', '2026-12-31', 'COMBINE', 'OTHER') RETURNING EXID"))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    const QString e = q.value(0).toString();
    ASSERT_TRUE(schema::createOnlineTestDataTables(e.toInt(), server, true).ok());
    for (const char* form : {"1001", "9001"})
        ASSERT_TRUE(
            q.exec("INSERT INTO T6004DATA_" + e + " (FRMID, EXID) VALUES ('" + form + "', " + e + ")"));
    ASSERT_TRUE(q.exec("INSERT INTO T6005VALUES_" + e + " (SRID) SELECT SRID FROM T6004DATA_" + e));
    tick(w, "1042 [PHYSICS]", false);
    tick(w, "77 [OTHER]");
    const QString question = "TEST [77] HAS NO RESULTS ON THIS INSTALLATION: CLEARING IT EMPTIES ITS SERVER "
                             "TABLES, AND THE 2 FORMS THEY HOLD, OTHER INSTALLATIONS' FORMS AMONG THEM, GO "
                             "WITH THEM. CONTINUE?";
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::No);
    click(w, "cmdDeleteValues");
    EXPECT_EQ(messages.texts(),
              (QStringList{"CLEAR SERVER DATA FOR SELECTED TEST?", question,
                           "NO FORMS WERE REMOVED FROM THE SERVER.\r\n[77] kept: nothing removed"}));
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T6004DATA_" + e), QStringList{"2"});

    // One test cleared and one kept: the closing message names the kept one.
    ASSERT_TRUE(q.exec("INSERT INTO T6001TEST (EXNO, EXSTDT, EXENDT, EXTYPE, EXNM) VALUES ('1042', "
                       "'2026-12-01', '2026-12-31', 'DUZ', 'PHYSICS')"))
        << q.lastError().text().toStdString();
    tick(w, "1042 [PHYSICS]");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::No);
    click(w, "cmdDeleteValues");
    EXPECT_EQ(messages.texts(), (QStringList{"CLEAR SERVER DATA FOR SELECTED TEST?", question,
                                             "TEST AND VALUES HAS BEEN DELETED FROM SERVER.\r\n"
                                             "[77] kept: nothing removed"}));
    EXPECT_EQ(rowTexts(server, "SELECT EXNO FROM T6001TEST"), QStringList{"77"});
    tick(w, "1042 [PHYSICS]", false);

    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::Yes);
    click(w, "cmdDeleteValues");
    EXPECT_EQ(messages.texts(), (QStringList{"CLEAR SERVER DATA FOR SELECTED TEST?", question,
                                             "TEST AND VALUES HAS BEEN DELETED FROM SERVER."}));
    for (const QString& table : {"T6004DATA_" + e, "T6005VALUES_" + e})
        EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM " + table), QStringList{"0"}) << table.toStdString();
    EXPECT_EQ(rowTexts(server, "SELECT EXNO FROM T6001TEST"), QStringList{"77"}) << "a COMBINE test stays";
    server.close();
}

// A statement of the clearing that the server refuses: the label is
// emptied, the pointer normal, then "ERROR#", its number and reason,
// critical; the test stays on the server whole.
TEST_F(ResultUploadWindowTest, AFailedClearingIsToldAsAnError)
{
    VENDREL_REQUIRE_PG();
    Connection server = useTestServer();
    ASSERT_TRUE(schema::createOnlineTestBaseTables(server).ok());
    QSqlQuery q(server.database());
    for (const char* sql :
         {"INSERT INTO T6001TEST (EXNO, EXSTDT, EXENDT, EXTYPE, EXNM) VALUES ('1042', '2026-12-01', "
          "'2026-12-31', 'DUZ', 'PHYSICS')",
          "CREATE FUNCTION keep_key() RETURNS trigger LANGUAGE plpgsql AS "
          "$$ BEGIN RAISE EXCEPTION 'the key stays'; END $$",
          "CREATE TRIGGER keep_key BEFORE DELETE ON T6002KEY FOR EACH STATEMENT EXECUTE FUNCTION keep_key()"})
        ASSERT_TRUE(q.exec(sql)) << sql << ": " << q.lastError().text().toStdString();
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    messages.answer(MessageAnswer::Yes);
    click(w, "cmdDeleteValues");
    ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(lastMessage().startsWith("ERROR#")) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains("the key stays")) << lastMessage().toStdString();
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Critical);
    EXPECT_TRUE(w.findChild<QLabel*>("lblProgress")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(rowTexts(server, "SELECT EXNO FROM T6001TEST"), QStringList{"1042"});
    server.close();
}

TEST_F(ResultUploadWindowTest, SheetExportAsksForTheFolderAndOffersTheArchive)
{
    QTemporaryDir sheets, empty;
    Picture scan = Picture::oneBitFromGrey({850, 1100, 100, std::vector<std::uint8_t>(850 * 1100, 255)}, 128);
    ASSERT_TRUE(
        scan.save(sheets.path() + "/1042_1001.tif", PictureEncoding::tiff(TiffCompression::CcittG4)).ok());
    ResultsWindow w;
    click(w, "cmdExportSheets");
    EXPECT_EQ(lastMessage(), "Select Test First!");
    tick(w, "1042 [PHYSICS]");

    const int shown = int(messages.shown.size());
    click(w, "cmdExportSheets"); // the dialog is cancelled: nothing happens
    EXPECT_EQ(folders.titles, QStringList{"DUZ Sheets Folder for Test [1042]"});
    EXPECT_EQ(messages.shown.size(), shown);
    EXPECT_FALSE(QFileInfo::exists(QDir::rootPath() + "JPG"));

    folders.answers = {empty.path(), sheets.path()};
    click(w, "cmdExportSheets");
    EXPECT_EQ(lastMessage(), "SHEETS NOT FOUND IN FOLDER FOR THE TEST!");
    // The file manager's call is answered by a stand-in that notes what it was asked.
    QTemporaryDir tools;
    const QString asked = tools.filePath("asked");
    QFile fake(tools.filePath("dbus-send"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(asked).toUtf8());
    fake.close();
    fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    messages.answer(MessageAnswer::Yes);
    // While the sheets are converted the bar counts them under the wait pointer.
    QStringList steps;
    QObject::connect(w.findChild<QProgressBar*>("ProgressBar1"), &QProgressBar::valueChanged, [&](int v) {
        steps << QStringLiteral("%1/%2 %3")
                     .arg(v)
                     .arg(w.findChild<QProgressBar*>("ProgressBar1")->maximum())
                     .arg(QApplication::overrideCursor() ? "wait" : "normal");
    });
    click(w, "cmdExportSheets");
    EXPECT_TRUE(steps.contains("1/1 wait")) << steps.join(", ").toStdString();
    const QString archive = sheets.path() + "/JPG/SHEETS_UPLOAD_1042.zip";
    EXPECT_EQ(lastMessage(), "Sheet Exported for upload, open folder?\r\n [" + archive + "]");
    EXPECT_EQ(messages.shown.last().caption, "EXPORT");
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Question);
    EXPECT_EQ(messages.shown.last().buttons, MessageButtons::YesNo);
    qputenv("PATH", path);
    EXPECT_EQ(w.findChild<QLabel*>("lblSheetPath")->text(), sheets.path());
    EXPECT_TRUE(QFileInfo::exists(archive));
    // Yes opens the work folder with the archive selected.
    QFile call(asked);
    ASSERT_TRUE(call.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(call.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(
        args.mid(args.size() - 3),
        (QStringList{"org.freedesktop.FileManager1.ShowItems",
                     "array:string:" + QUrl::fromLocalFile(archive).toString(QUrl::FullyEncoded), "string:"}))
        << args.join(' ').toStdString();
    EXPECT_TRUE(catcher.opened.isEmpty());
    // After the export: the normal pointer, the bar hidden, the label with its last text.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(w.findChild<QProgressBar*>("ProgressBar1")->isVisible());
    EXPECT_EQ(w.findChild<QLabel*>("lblProgress")->text(), "[1/1]  1042");
    shoot(w, "results-upload-frame");
}

// When no sheet reached the archive, the closing question names the JPG
// folder instead, and says that the sheet could not be added.
TEST_F(ResultUploadWindowTest, SheetExportWithoutAnArchiveNamesTheJpgFolder)
{
    QTemporaryDir sheets;
    QFile junk(sheets.path() + "/1042_1001.tif");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a scanned sheet");
    junk.close();
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    folders.answers = {sheets.path()};
    messages.answer(MessageAnswer::No);
    click(w, "cmdExportSheets");
    ASSERT_FALSE(QFileInfo::exists(sheets.path() + "/JPG/SHEETS_UPLOAD_1042.zip"));
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(lastMessage(), "Sheet Exported for upload, open folder?\r\n [" + sheets.path() +
                                 "/JPG/]\r\n1 of 1 sheet(s) could not be added (see the error log).");
    EXPECT_TRUE(catcher.opened.isEmpty()) << "No opens nothing";
}

// An archive that cannot be made (a folder holds its name): each sheet that
// missed it is told in a box captioned "Error" with the exclamation icon,
// and the closing question counts every such sheet.
TEST_F(ResultUploadWindowTest, SheetsThatMissTheArchiveAreEachToldAsAnError)
{
    QTemporaryDir sheets;
    Picture scan = Picture::oneBitFromGrey({850, 1100, 100, std::vector<std::uint8_t>(850 * 1100, 255)}, 128);
    for (const char* name : {"/1042_1001.tif", "/1042_1002.tif", "/1042_1003.tif"})
        ASSERT_TRUE(scan.save(sheets.path() + name, PictureEncoding::tiff(TiffCompression::CcittG4)).ok());
    ASSERT_TRUE(QDir().mkpath(sheets.path() + "/JPG/SHEETS_UPLOAD_1042.zip"));
    ResultsWindow w;
    tick(w, "1042 [PHYSICS]");
    folders.answers = {sheets.path()};
    messages.answer(MessageAnswer::No);
    click(w, "cmdExportSheets");
    ASSERT_EQ(messages.shown.size(), 4) << messages.texts().join('|').toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(messages.shown[i].caption, "Error");
        EXPECT_EQ(messages.shown[i].icon, MessageIcon::Warning);
        EXPECT_TRUE(messages.shown[i].text.contains("SHEETS_UPLOAD_1042.zip"))
            << messages.shown[i].text.toStdString();
    }
    EXPECT_EQ(lastMessage(), "Sheet Exported for upload, open folder?\r\n [" + sheets.path() +
                                 "/JPG/]\r\n3 of 3 sheet(s) could not be added (see the error log).");
}

// Both pages are opened over http on fixed paths: 4b on the result server
// of setting 66, 4d on the host of the installation's web address, however
// install.ini writes that address; install.ini names no page.
TEST_F(ResultUploadWindowTest, PagesOpenWithTheSiteCode)
{
    runState().install.siteCode = "1234";
    setResultServer("results.example.org,someone,secret,results");
    const struct
    {
        const char* ini; // nullptr: no install.ini
        const char* uploadPage;
    } cases[] = {
        {nullptr, "http://vendrel.example.org/Downloads/UploadFile.aspx"},
        {"[Web]\nSite=https://online.example.net:8080/\nSheetUploadPage=https://other.example.com/Up.aspx\n"
         "ResultsPanelPage=https://other.example.com/Panel.aspx\n",
         "http://online.example.net:8080/Downloads/UploadFile.aspx"},
        {"[Web]\nSite=online.example.net\n", "http://online.example.net/Downloads/UploadFile.aspx"},
    };
    QTemporaryDir programFolder;
    const QString appPath = runState().appPath;
    runState().appPath = programFolder.path() + "/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uploadPage);
        putInstallIni(runState().appPath, c.ini);
        catcher.opened.clear();
        ResultsWindow w;
        click(w, "cmdUploadValues");
        click(w, "cmdUploadValues");
        click(w, "cmdUploadSheets");
        ASSERT_EQ(catcher.opened.size(), 3);
        EXPECT_NE(catcher.opened[0], catcher.opened[1]) << "the scrambled code differs per click";
        for (int i : {0, 1}) {
            const QUrl& panel = catcher.opened[i];
            EXPECT_EQ(panel.adjusted(QUrl::RemoveQuery).toString(),
                      "http://results.example.org/OMRReports/ReportsPanel.aspx");
            EXPECT_EQ(Scrambler::lettersToDigits(QUrlQuery(panel).queryItemValue("ecid")).value(), "1234");
            EXPECT_FALSE(panel.toString().contains("secret"));
        }
        const QUrl upload = catcher.opened[2];
        EXPECT_EQ(upload.adjusted(QUrl::RemoveQuery).toString(), c.uploadPage);
        EXPECT_EQ(upload.query(), "cid=1234&mid=0&act=test&ddl=omrsht&omr=1");
    }
    runState().appPath = appPath;
}

} // namespace
