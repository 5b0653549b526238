// The reading station's own path from a chosen sheet and a folder to
// stored sheets: the store each installation reads into, the AUTO ID start
// asked once per READ SHEET command, files held back between batches, and
// files loaded ahead on other threads changing nothing of what is read,
// asked, stored, renamed and logged.

#include "reading/ReadingRun.h"
#include "BatchSheetFiles.h"
#include "core/RunState.h"
#include "layout/BuiltInLayouts.h"
#include "platform/Errors.h"
#include "platform/ocr/CharacterRecognizer.h"
#include "reading/KeySheetFile.h"
#include "reading/ValueStoreNames.h"
#include "schema/BaseSchema.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using namespace vendrel;

namespace {

class Outcomes : public BatchObserver
{
public:
    void sheetFinished(const SheetOutcome& o) override { outcomes.push_back(o); }
    void sheetInWork(const QString& fileName, const SheetRaster&, bool read) override
    {
        if (read && afterRead) afterRead(fileName);
    }
    std::vector<SheetOutcome> outcomes;
    std::function<void(const QString& fileName)> afterRead;
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QStringList storedForms(const Connection& db)
{
    QStringList out;
    QSqlQuery q(db.database());
    if (!q.exec("SELECT FRMID FROM TBLDATA WHERE BLKNM='Info' ORDER BY FRMID")) return {"<no TBLDATA>"};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A data folder with its data database (the given settings written) and
// the forms session of the built-in layout 231.
class ReadingRunTest : public ::testing::Test
{
protected:
    void open(const std::vector<std::pair<int, QString>>& settings)
    {
        d = dir.path() + QLatin1Char('/');
        test::makeDataDatabase(d + "DBOMR12.mdb", settings, db);
        if (HasFatalFailure()) return;
        auto opened = test::openFormsSession(db);
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        session = std::move(*opened);
        place.dataDb = db;
        place.dataFolder = d;
    }
    void TearDown() override { runState().dataConnection = Connection(); }

    // A folder of scans of the given form numbers, in that order.
    QString scans(const QString& name, const QStringList& forms)
    {
        QDir(d).mkdir(name);
        const QString folder = d + name + QLatin1Char('/');
        for (int i = 0; i < forms.size(); ++i)
            test::writeFormSheet(folder + QStringLiteral("p%1.jpg").arg(i + 1), 231, forms[i], 2);
        return folder;
    }
    static ReadingRunRequest batchOf(const QString& folder)
    {
        ReadingRunRequest batch;
        batch.folder = folder;
        batch.fileList = imageFolderEntries(folder);
        batch.selected = batch.fileList;
        return batch;
    }

    QTemporaryDir dir;
    QString d;
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    Connection db;
    ReadingSession session;
    ReadingPlace place;
};

} // namespace

// Each installation reads into its own store: the layout's value database
// beside the data database, the data database itself on a reading station,
// and nothing at all when the server of the read-data tables cannot be
// reached (the files keep their names).
TEST_F(ReadingRunTest, EachInstallationReadsIntoItsOwnStore)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    enum class Kind
    {
        ValueDatabase,
        Station,
        UnreachableServer
    };
    for (Kind kind : {Kind::ValueDatabase, Kind::Station, Kind::UnreachableServer}) {
        SCOPED_TRACE(int(kind));
        const QString folder = scans(QStringLiteral("scans%1").arg(int(kind)), {"601", "602"});
        ReadingPlace at = place;
        at.station = kind == Kind::Station;
        at.serverStore = kind == Kind::UnreachableServer;
        at.openServer = [] { return Result<Connection>(Error(-1, QStringLiteral("connection refused"))); };
        ReadingRun run(session);
        ReadingOperator nobody;
        Outcomes seen;
        auto outcome = run.read(at, batchOf(folder), nobody, seen);
        if (kind == Kind::UnreachableServer) {
            ASSERT_FALSE(outcome.ok());
            // The message alone; why the server refused is the error log's.
            EXPECT_EQ(outcome.error().description, "UNABLE TO CONNECT WITH SQL SERVER!");
            EXPECT_TRUE(program.readText(QStringLiteral("debug.log")).contains("connection refused"))
                << program.readText(QStringLiteral("debug.log")).toStdString();
            EXPECT_EQ(filesIn(folder), (QStringList{"p1.jpg", "p2.jpg"}));
            continue;
        }
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        EXPECT_EQ(outcome->counts.good, 2);
        EXPECT_EQ(filesIn(folder), (QStringList{"231_601.jpg", "231_602.jpg"}));
        EXPECT_TRUE(QFile::exists(d + "231.log"));
    }
    // The value database holds the first batch, the station's data database the second.
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
    ASSERT_TRUE(valueDb.isOpen());
    EXPECT_EQ(storedForms(valueDb), (QStringList{"601", "602"}));
    // The file the first batch made holds both tables, their columns in
    // order, each keyed on ID.
    for (const auto& [table, columns] :
         {std::pair<QString, QString>{"TBLDATA", "ID*,SHEETID,FRMID,STN,STS,C1N,C1S,C2N,C2S,C3N,C3S,FILENM,"
                                                 "READTIME,BLKNM,READVAL,SHEETREADID"},
          std::pair<QString, QString>{"TBLPHOTO", "ID*,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID"}}) {
        QSqlQuery q(valueDb.database());
        ASSERT_TRUE(q.exec("PRAGMA table_info(" + table + ")"));
        QStringList seen;
        while (q.next())
            seen << q.value(1).toString() + (q.value(5).toInt() > 0 ? "*" : "");
        EXPECT_EQ(seen.join(','), columns);
    }
    EXPECT_EQ(storedForms(db), (QStringList{"601", "602"}));
}

// A value database that already holds a form twice is read into as any
// other: the batch says nothing before its first file.
TEST_F(ReadingRunTest, AValueDatabaseHoldingAFormTwiceIsReadIntoWithoutAWord)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    {
        Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
        ASSERT_TRUE(valueDb.isOpen());
        QSqlQuery q(valueDb.database());
        ASSERT_TRUE(
            q.exec("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, STN INTEGER, "
                   "STS TEXT, C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, C3N INTEGER, C3S TEXT, "
                   "FILENM TEXT, READTIME TEXT, BLKNM TEXT, READVAL TEXT, SHEETREADID INTEGER)"));
        ASSERT_TRUE(
            q.exec("INSERT INTO TBLDATA (ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,SHEETREADID) VALUES "
                   "(1,231,'500',0,'0',0,'Info','500',1),(2,231,'500',0,'0',0,'Info','500',2)"));
    }
    const QString folder = scans("doubled", {"601"});
    ReadingRun run(session);
    ReadingOperator who;
    QStringList notices;
    who.notify = [&](const Error& notice) { notices << notice.description; };
    Outcomes seen;
    auto outcome = run.read(place, batchOf(folder), who, seen);
    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
    EXPECT_EQ(outcome->counts.good, 1);
    EXPECT_TRUE(notices.isEmpty()) << notices.join('|').toStdString();
}

// A value database that can be neither opened nor made ends the batch
// before its first file with the message that names it; a sort batch
// there reads, as it opens no value store.
TEST_F(ReadingRunTest, AValueDatabaseThatCannotBeOpenedEndsTheBatchBeforeItsFirstFile)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    const QString folder = scans("blocked", {"601"});
    ReadingPlace at = place;
    at.dataFolder = d + "office/";
    ASSERT_TRUE(QDir().mkpath(at.dataFolder + "OMRVALUE_231.mdb")); // a folder where the file would be
    ReadingRun run(session);
    ReadingOperator nobody;
    Outcomes seen;
    auto outcome = run.read(at, batchOf(folder), nobody, seen);
    ASSERT_FALSE(outcome.ok());
    // The message names the file and says no more (a carriage return before the path).
    EXPECT_EQ(outcome.error().description,
              "UNABLE TO CONNECT WITH EXTERNAL DATABASE!\r" + at.dataFolder + "OMRVALUE_231.mdb");
    EXPECT_TRUE(program.readText(QStringLiteral("debug.log")).contains("OMRFORM-CONN"));
    EXPECT_EQ(filesIn(folder), QStringList{"p1.jpg"});

    ReadingRunRequest sort = batchOf(folder);
    sort.mode = BatchMode::Sort;
    auto sorted = run.read(at, sort, nobody, seen);
    EXPECT_TRUE(sorted.ok()) << sorted.error().description.toStdString();
}

// A reading log that cannot be written fails the batch. Its header not
// written: no file is begun. Its lines failing part way (the log replaced by
// a folder once the first of three sheets is read): the second, whose line
// failed, is finished; the third keeps its name. The counts say why.
TEST_F(ReadingRunTest, AReadingLogThatCannotBeWrittenEndsTheBatch)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    ReadingRun run(session);
    ReadingOperator nobody;
    {
        const QString folder = scans(QStringLiteral("unlogged"), {"601", "602"});
        ASSERT_TRUE(QDir().mkpath(place.dataFolder + "231.log"));
        Outcomes seen;
        auto outcome = run.read(place, batchOf(folder), nobody, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        EXPECT_TRUE(outcome->counts.logFailure.contains("231.log"))
            << outcome->counts.logFailure.toStdString();
        EXPECT_TRUE(outcome->counts.stopped);
        EXPECT_TRUE(seen.outcomes.empty());
        EXPECT_EQ(filesIn(folder), (QStringList{"p1.jpg", "p2.jpg"}));
        ASSERT_TRUE(QDir(place.dataFolder + "231.log").removeRecursively());
    }
    const QString folder = scans(QStringLiteral("halfway"), {"611", "612", "613"});
    Outcomes seen;
    seen.afterRead = [&](const QString& name) {
        if (name != "p1.jpg") return;
        ASSERT_TRUE(QFile::remove(place.dataFolder + "231.log"));
        ASSERT_TRUE(QDir().mkpath(place.dataFolder + "231.log"));
    };
    // One sheet at a time: sheets read together write their lines when
    // their group is stored, and the batch ends after that group.
    ReadingRunRequest batch = batchOf(folder);
    batch.loadThreads = 1;
    auto outcome = run.read(place, batch, nobody, seen);
    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
    EXPECT_FALSE(outcome->counts.logFailure.isEmpty());
    EXPECT_TRUE(outcome->counts.stopped);
    EXPECT_EQ(outcome->counts.done, 2);
    EXPECT_EQ(filesIn(folder), (QStringList{"231_611.jpg", "231_612.jpg", "p3.jpg"}));
    QDir(place.dataFolder + "231.log").removeRecursively();
}

// The server of the read store lost in the middle of a READ SHEET: the run
// stops with the one message that the server cannot be reached, the sheet
// in work and those not yet read keep their names (nothing is set aside
// for a cause that is not in the file), and a read once the server is
// back stores every form once.
TEST_F(ReadingRunTest, AServerLostMidReadStopsTheRunAndLeavesTheSheetsTheirNames)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    test::PgCluster server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(server.createDatabase("vtreadstore"));
    const QStringList forms{"601", "602", "603", "604", "605"};
    const QString folder = scans(QStringLiteral("scans"), forms);
    ReadingPlace at = place;
    at.serverStore = true;
    at.openServer = [&server]() -> Result<Connection> {
        Connection c = server.connect("vtreadstore");
        if (!c.isOpen()) return Error(-1, QStringLiteral("connection refused"));
        return c;
    };
    ReadingRun run(session);
    ReadingOperator nobody;
    Outcomes seen;
    seen.afterRead = [&](const QString& name) {
        if (name == "p3.jpg") {
            ASSERT_TRUE(server.kill());
        }
    };
    auto outcome = run.read(at, batchOf(folder), nobody, seen);
    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
    EXPECT_TRUE(errors::isServerLoss(Error(-1, outcome->counts.storeFailure)))
        << outcome->counts.storeFailure.toStdString();
    const QStringList after = filesIn(folder);
    for (const QString& name : after)
        EXPECT_TRUE(name.startsWith("231_") || name.startsWith("p")) << "set aside: " << name.toStdString();
    for (const char* unread : {"p4.jpg", "p5.jpg"})
        EXPECT_TRUE(after.contains(unread)) << unread << " in " << after.join(' ').toStdString();
    EXPECT_TRUE(after.contains("p3.jpg"))
        << "the sheet in work keeps its name: " << after.join(' ').toStdString();

    // The server back: the files that kept their names are read, each form stored once.
    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    Outcomes again;
    ReadingRunRequest rest = batchOf(folder);
    rest.selected = rest.fileList.filter(QRegularExpression("^p"));
    auto second = run.read(at, rest, nobody, again);
    ASSERT_TRUE(second.ok()) << second.error().description.toStdString();
    EXPECT_TRUE(second->counts.storeFailure.isEmpty()) << second->counts.storeFailure.toStdString();
    EXPECT_EQ(filesIn(folder),
              (QStringList{"231_601.jpg", "231_602.jpg", "231_603.jpg", "231_604.jpg", "231_605.jpg"}));
    const Connection store = server.connect("vtreadstore");
    const QStringList tables = [&] {
        QStringList names;
        QSqlQuery q(store.database());
        q.exec("SELECT table_name FROM information_schema.tables WHERE lower(table_name) LIKE 'tbldata%'");
        while (q.next())
            names << q.value(0).toString();
        return names;
    }();
    ASSERT_EQ(tables.size(), 1) << tables.join(',').toStdString();
    QSqlQuery stored(store.database());
    ASSERT_TRUE(
        stored.exec("SELECT FRMID, COUNT(*) FROM \"" + tables[0] + "\" GROUP BY FRMID ORDER BY FRMID"));
    QStringList rows;
    while (stored.next())
        rows << stored.value(0).toString() + "|" + stored.value(1).toString();
    EXPECT_EQ(rows, (QStringList{"601|1", "602|1", "603|1", "604|1", "605|1"}));
}

// An office whose data database is on the server has no data folder until
// something is put there: its first read makes the folder and the layout's
// value database in it; its first sort makes it for the reading log.
TEST_F(ReadingRunTest, AnOfficeWithoutADataFolderReads)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    const QString folder = scans(QStringLiteral("scans"), {"701", "702"});
    ReadingPlace at = place;
    at.dataFolder = d + "office/DATA/";
    ASSERT_FALSE(QFileInfo::exists(at.dataFolder));
    ReadingRun run(session);
    ReadingOperator nobody;
    Outcomes seen;
    auto outcome = run.read(at, batchOf(folder), nobody, seen);
    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
    EXPECT_EQ(outcome->counts.good, 2);
    Connection valueDb = Connection::openSqlite(at.dataFolder + "OMRVALUE_231.mdb");
    ASSERT_TRUE(valueDb.isOpen());
    EXPECT_EQ(storedForms(valueDb), (QStringList{"701", "702"}));

    at.dataFolder = d + "office2/DATA/";
    ReadingRunRequest sort = batchOf(scans(QStringLiteral("sorted"), {"703"}));
    sort.mode = BatchMode::Sort;
    auto sorted = run.read(at, sort, nobody, seen);
    ASSERT_TRUE(sorted.ok()) << sorted.error().description.toStdString();
    EXPECT_EQ(sorted->counts.logFailure, QString());
    EXPECT_TRUE(QFileInfo::exists(at.dataFolder + "231.log"));
}

// A second batch of the run finds the sheets of the first in its store: a
// form read again is a duplicate, set aside in AUTO mode.
TEST_F(ReadingRunTest, TheNextBatchChecksAgainstWhatTheFirstStored)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    ReadingRun run(session);
    ReadingOperator nobody;
    Outcomes first, second;
    ASSERT_TRUE(run.read(place, batchOf(scans("a", {"601"})), nobody, first).ok());
    auto again = run.read(place, batchOf(scans("b", {"601", "603"})), nobody, second);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->counts.good, 1);
    ASSERT_EQ(second.outcomes.size(), 2u);
    EXPECT_EQ(second.outcomes[0].issueCode, IssueCode::DuplicateId)
        << second.outcomes[0].issueText.toStdString();
    EXPECT_EQ(filesIn(d + "b"), (QStringList{"231_603.jpg", "DUP_p1.jpg"}));
}

// AUTO ID 2: the operator names the first number once per READ SHEET
// command, also when it reads several folders; the next command asks again.
TEST_F(ReadingRunTest, AutoIdStartIsAskedOncePerCommand)
{
    open({{26, "1"}, {39, "2"}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(session.settings.autoId, 2);
    QStringList asked;
    ReadingOperator who;
    who.ask = [&](const QString&, const QString&, const QString& proposal) -> std::optional<QString> {
        asked << proposal;
        return asked.size() == 1 ? QStringLiteral("500") : QStringLiteral("600");
    };
    ReadingRun run(session);
    run.beginCommand();
    Outcomes seen;
    ASSERT_TRUE(run.read(place, batchOf(scans("a", {"7", "8"})), who, seen).ok());
    ASSERT_TRUE(run.read(place, batchOf(scans("b", {"9"})), who, seen).ok());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(filesIn(d + "a"), (QStringList{"231_500.jpg", "231_501.jpg"}));
    EXPECT_EQ(filesIn(d + "b"), (QStringList{"231_502.jpg"}));

    run.beginCommand();
    ASSERT_TRUE(run.read(place, batchOf(scans("c", {"10"})), who, seen).ok());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], "503") << "the next free number is proposed";
    EXPECT_EQ(filesIn(d + "c"), (QStringList{"231_600.jpg"}));
}

// A forms layout with questions and no test block is scored against a
// test the operator names for the batch: asked before READ SHEET and
// before SORT alike; an empty answer and No end the batch before its
// first file, a test named lets it go on.
TEST_F(ReadingRunTest, AFormWithQuestionsButNoTestBlockAsksForTheTestInEveryMode)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    session.readingTemplate.hasQuestions = true;
    session.readingTemplate.hasInfo[1] = false;
    struct Case
    {
        BatchMode mode;
        const char* typed;
        bool endsEarly;
    };
    const std::vector<Case> cases = {
        {BatchMode::Read, "", true}, {BatchMode::Sort, "", true}, {BatchMode::Sort, "12", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString folder = scans(QStringLiteral("asked%1").arg(++n), {"601"});
        QStringList asked;
        ReadingOperator who;
        who.ask = [&](const QString& prompt, const QString& title,
                      const QString& proposal) -> std::optional<QString> {
            asked << title + "|" + prompt + "|" + proposal;
            return QString::fromLatin1(c.typed);
        };
        messages.shown.clear();
        who.question = messages.asker();
        if (c.endsEarly) messages.answer(MessageAnswer::No);
        ReadingRunRequest batch = batchOf(folder);
        batch.mode = c.mode;
        ReadingRun run(session);
        Outcomes seen;
        auto outcome = run.read(place, batch, who, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        EXPECT_EQ(asked, QStringList{"Test ID|Enter the Default Test ID:|0"});
        EXPECT_EQ(outcome->endedEarly, c.endsEarly);
        if (c.endsEarly) {
            EXPECT_EQ(messages.texts(), QStringList{"INVALID TEST ID, DO YOU WANT TO ENTER AGAIN?"});
            EXPECT_TRUE(seen.outcomes.empty());
            EXPECT_EQ(filesIn(folder), QStringList{"p1.jpg"});
        } else {
            EXPECT_TRUE(messages.shown.isEmpty());
            EXPECT_EQ(seen.outcomes.size(), 1u);
        }
    }
}

// A layout with printed, hand-printed or barcode fields has its picture
// folder in the data folder from the batch's start, also when no sheet of
// the batch is read (a file that is no image); other layouts make none.
TEST_F(ReadingRunTest, ALayoutWithFieldsHasItsPictureFolderFromTheStart)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    struct Case
    {
        const char* what;
        int ocr, icr;
        bool barcode;
        bool folder;
    };
    const std::vector<Case> cases = {{"no fields", 0, 0, false, false},
                                     {"barcode", 0, 0, true, true},
                                     {"printed text", 1, 0, false, true},
                                     {"hand print", 0, 4, false, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadingPlace at = place;
        at.dataFolder = d + QStringLiteral("data%1/").arg(++n);
        ASSERT_TRUE(QDir().mkpath(at.dataFolder));
        QDir(d).mkdir(QStringLiteral("junk%1").arg(n));
        const QString folder = d + QStringLiteral("junk%1/").arg(n);
        QFile junk(folder + "junk.jpg");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
        junk.close();
        ReadingSession fields = session;
        fields.readingTemplate.ocrNeed = c.ocr;
        fields.readingTemplate.icrNeed = c.icr;
        fields.readingTemplate.hasBarcode = c.barcode;
        ReadingRun run(fields);
        ReadingOperator nobody;
        Outcomes seen;
        auto outcome = run.read(at, batchOf(folder), nobody, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        ASSERT_EQ(seen.outcomes.size(), 1u);
        EXPECT_EQ(seen.outcomes[0].issueCode, BatchIssue::UnreadableFile);
        EXPECT_EQ(QFileInfo(at.dataFolder + "FRMPHOTO").isDir(), c.folder);
    }
}

// The printed-text model is looked for in the folder install.ini names:
// a folder without it is told once before the first sheet, naming the
// folder and the setting, and the batch reads on; the package's folder,
// named or by default, is loaded without a word.
TEST_F(ReadingRunTest, ThePrintedTextModelIsTakenFromTheFolderInstallIniNames)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    QTemporaryDir noModel;
    ASSERT_TRUE(noModel.isValid());
    struct Case
    {
        QString ini;
        bool told;
    };
    const std::vector<Case> cases = {
        {"[Recognition]\nOcrModelFolder=" + noModel.path() + "\n", true},
        {"[Recognition]\nOcrModelFolder=" + QString::fromLatin1(DefaultOcrModelFolder) + "\n", false},
        {"", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        program.writeInstallIni(c.ini);
        const QString folder = scans(QStringLiteral("model%1").arg(++n), {QString::number(700 + n)});
        ReadingSession printed = session;
        printed.readingTemplate.ocrNeed = 1;
        ReadingRun run(printed);
        QStringList told;
        ReadingOperator who;
        who.notify = [&](const Error& notice) { told << notice.description; };
        Outcomes seen;
        auto outcome = run.read(place, batchOf(folder), who, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        EXPECT_EQ(outcome->counts.good, 1);
        ASSERT_EQ(told.size(), c.told ? 1 : 0) << told.join('|').toStdString();
        if (c.told) {
            EXPECT_TRUE(told[0].contains(noModel.path())) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QString::fromLatin1(OcrModelFolderSetting)))
                << told[0].toStdString();
        }
    }
}

// On a reading station the AUTO ID numbers start at the station's next
// form number when the store's next free one is below it.
TEST_F(ReadingRunTest, AStationStartsItsAutoIdAtItsNextFormNumber)
{
    open({{26, "1"}, {39, "1"}});
    if (HasFatalFailure()) return;
    struct Case
    {
        qint64 stationNext;
        QStringList files;
    };
    const std::vector<Case> cases = {{50, {"231_50.jpg", "231_51.jpg"}},
                                     {0, {"231_52.jpg", "231_53.jpg"}},
                                     {10, {"231_54.jpg", "231_55.jpg"}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stationNext);
        ReadingPlace at = place;
        at.station = true;
        at.stationNextFormId = c.stationNext;
        const QString folder = scans(QStringLiteral("station%1").arg(++n), {"7", "8"});
        ReadingRun run(session);
        ReadingOperator nobody;
        Outcomes seen;
        auto outcome = run.read(at, batchOf(folder), nobody, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        EXPECT_EQ(filesIn(folder), c.files);
    }
}

// GET KEY on one file: a file that is no image and a sheet that fails are
// renamed by their issue, and only a loaded sheet is shown. Each is a batch
// of one file in the reading log: its header, its "READING" line and its
// issue; a log that cannot be written stops it before the sheet is read.
TEST_F(ReadingRunTest, AKeySheetThatFailsIsRenamedByItsIssue)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    QDir(d).mkdir("keys");
    const QString folder = d + "keys/";
    QFile junk(folder + "junk.jpg");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    QImage blank(850, 1100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(folder + "blank.png"));

    ReadingRun run(session);
    ReadingOperator who;
    QStringList shown;
    KeySheetObserver observer;
    observer.sheetInWork = [&](const SheetRaster&, bool read) { shown << (read ? "read" : "loaded"); };
    KeySheetFileRequest request;
    request.folder = folder;
    // A data folder not made yet (a data database on a server) is made for the log.
    const QString dataFolder = d + "fresh/";
    request.dataFolder = dataFolder;

    request.name = "junk.jpg";
    auto unreadable = readKeySheetFile(run, db, request, who, observer);
    ASSERT_TRUE(unreadable.ok()) << unreadable.error().description.toStdString();
    EXPECT_EQ(unreadable->issueCode, BatchIssue::UnreadableFile);
    EXPECT_TRUE(unreadable->issueText.startsWith("UNREADABLE FILE [junk.jpg]\r\n["))
        << unreadable->issueText.toStdString();
    EXPECT_TRUE(shown.isEmpty());

    request.name = "blank.png";
    auto failed = readKeySheetFile(run, db, request, who, observer);
    ASSERT_TRUE(failed.ok()) << failed.error().description.toStdString();
    EXPECT_EQ(failed->issueCode, IssueCode::NoIndexMarks) << failed->issueText.toStdString();
    EXPECT_TRUE(failed->renameFailure.isEmpty());
    EXPECT_EQ(shown, (QStringList{"loaded", "read"}));
    EXPECT_EQ(filesIn(folder), (QStringList{"IDX_blank.png", "UNR_junk.jpg"}));

    QStringList expected;
    for (const auto& [name, issue] : {std::pair{QString("junk.jpg"), unreadable->issueText},
                                      std::pair{QString("blank.png"), failed->issueText}})
        expected << ""
                 << "<date>" << d + "keys"
                 << ""
                 << "READING [" + folder + name + "] ... <date>" << issue.split("\r\n");
    expected << "";
    auto names = valueStoreNames(session.request, session.sheetId);
    ASSERT_TRUE(names.ok());
    QFile logFile(dataFolder + names->logFile);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly)) << logFile.fileName().toStdString();
    QStringList lines = QString::fromUtf8(logFile.readAll()).split("\r\n");
    for (QString& line : lines) {
        if (line.endsWith("  ...  ...  ...  ")) line = "<date>";
        if (const qsizetype at = line.indexOf("] ... "); line.startsWith("READING [") && at > 0)
            line = line.left(at + 6) + "<date>";
    }
    EXPECT_EQ(lines, expected);

    // A log that cannot be written stops GET KEY before its sheet is read,
    // as it stops a batch: the file keeps its name.
    logFile.close();
    ASSERT_TRUE(QFile::remove(logFile.fileName()));
    ASSERT_TRUE(QDir(dataFolder).mkpath(names->logFile));
    ASSERT_TRUE(blank.save(folder + "again.png"));
    shown.clear();
    request.name = "again.png";
    auto stopped = readKeySheetFile(run, db, request, who, observer);
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(
        stopped.error().description.startsWith("Reading stopped: the reading log cannot be written.\r\n"))
        << stopped.error().description.toStdString();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(filesIn(folder).contains("again.png"));
}

// A good read whose rename failed is held back by the run, not only by one
// batch: continuous reading, which starts a batch for each look at the
// folder, finds the file again under its old name and passes it over.
TEST_F(ReadingRunTest, AFileHeldBackIsNotReadAgainByTheNextBatch)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    const QString folder = scans("a", {"601"});
    ReadingRun run(session);
    ReadingOperator nobody;
    Outcomes first;
    // The file goes away between its read and its rename.
    first.afterRead = [&](const QString& name) { QFile::rename(folder + name, folder + "elsewhere.bin"); };
    auto read = run.read(place, batchOf(folder), nobody, first);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->counts.renameFailures, 1);
    EXPECT_TRUE(run.heldBack().contains(folder + "p1.jpg"));

    ASSERT_TRUE(QFile::rename(folder + "elsewhere.bin", folder + "p1.jpg"));
    Outcomes second;
    auto again = run.read(place, batchOf(folder), nobody, second);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->counts.missing, 1);
    EXPECT_EQ(again->counts.good + again->counts.issues, 0);
    EXPECT_TRUE(QFile::exists(folder + "p1.jpg"));
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
    EXPECT_EQ(storedForms(valueDb), QStringList{"601"});
}

// STOP with files loaded ahead: the sheet in work is finished, the files
// loaded ahead are dropped unread and keep their names.
TEST_F(ReadingRunTest, StopWithFilesLoadedAheadLeavesTheRestAsTheyWere)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    const QString folder = scans("a", {"601", "602", "603", "604", "605", "606"});
    ReadingRun run(session);
    ReadingRunRequest batch = batchOf(folder);
    batch.loadThreads = 4;
    ReadingOperator nobody;
    // STOP pressed while the second sheet is read: with load threads the
    // good reads are stored in groups and reported when their group is
    // committed, so the press is counted by the sheets read, not finished.
    struct StopAfterTwo : Outcomes
    {
        int read = 0;
        bool stopRequested() const override { return read >= 2; }
    } seen;
    seen.afterRead = [&](const QString&) { ++seen.read; };
    auto read = run.read(place, batch, nobody, seen);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->counts.stopped);
    EXPECT_EQ(read->counts.good, 2);
    EXPECT_EQ(filesIn(folder),
              (QStringList{"231_601.jpg", "231_602.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg"}));
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
    EXPECT_EQ(storedForms(valueDb), (QStringList{"601", "602"}));
}

// Each value read goes into its template row once, as the reader settles
// it, whether the batch stores its sheets one at a time (one load thread)
// or in groups (load threads); the rows end with the last sheet's values.
TEST_F(ReadingRunTest, EachValueReadGoesIntoItsTemplateRowOnce)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    test::logTemplateValueWrites(db);
    if (HasFatalFailure()) return;
    const int rows = int(session.readingTemplate.rowsOfPage(231).size());
    ASSERT_GT(rows, 4);
    struct Case
    {
        int loadThreads;
        QStringList forms;
    };
    for (const Case& c : {Case{1, {"601", "602", "603"}}, Case{3, {"611", "612", "613", "614"}}}) {
        SCOPED_TRACE(c.loadThreads);
        ASSERT_TRUE(QSqlQuery(db.database()).exec("DELETE FROM VALWRITES"));
        ReadingRunRequest batch = batchOf(scans(QStringLiteral("scans%1").arg(c.loadThreads), c.forms));
        batch.loadThreads = c.loadThreads;
        ReadingRun run(session);
        ReadingOperator nobody;
        Outcomes seen;
        auto outcome = run.read(place, batch, nobody, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        EXPECT_EQ(outcome->counts.good, int(c.forms.size()));
        const QStringList writes = test::templateValueWrites(db);
        EXPECT_EQ(writes.size(), c.forms.size() * rows) << writes.join(' ').toStdString();
        QStringList identifiers;
        for (const QString& form : c.forms)
            identifiers << "Info=" + form;
        EXPECT_EQ(writes.filter(QRegularExpression("^Info=")), identifiers);
        EXPECT_EQ(writes.filter(QRegularExpression("^1=")), QStringList(c.forms.size(), "1=A"));
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("SELECT VAL FROM T603ANSWER WHERE EXID=0 AND BLOCKID='Info'") && q.next());
        EXPECT_EQ(q.value(0).toString(), c.forms.last());
    }
}

namespace {

// The forms session of the built-in layout 231, without a data database.
ReadingSession layout231Session()
{
    ReadingSession s;
    s.request = {ReaderType::Forms, 0, 231, {}};
    s.sheetId = s.firstSheetId = 231;
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    if (auto sheets = BuiltInLayouts::sheetRows(231))
        for (sheets->moveFirst(); !sheets->eof(); sheets->moveNext())
            src.sheets.push_back(sheetRowOf(*sheets));
    if (auto blocks = BuiltInLayouts::blockRows(QStringLiteral("231")))
        for (blocks->moveFirst(); !blocks->eof(); blocks->moveNext())
            src.blocks.push_back(blockRowOf(*blocks));
    auto tmpl = buildReadingTemplate(src);
    EXPECT_TRUE(tmpl.ok());
    if (tmpl) s.readingTemplate = *tmpl;
    s.backSettings = s.settings;
    return s;
}

// Answers as an operator in ALERT mode who accepts every doubtful sheet,
// and writes down what was asked.
class AcceptingOperator : public OperatorPrompt
{
public:
    PromptAnswer alert(const AlertRequest& request, SheetRaster&) override
    {
        asked << QStringLiteral("alert: ") + request.prompt.simplified();
        // Placing marks by hand would need a hand: that sheet is skipped.
        return request.kind == AlertKind::PlaceMarks ? PromptAnswer::Skip : PromptAnswer::Accept;
    }
    PromptAnswer verifyValues(const VerificationRequest& request, std::vector<BlockValue>&) override
    {
        asked << QStringLiteral("verify: ") + request.title;
        return PromptAnswer::Accept;
    }
    // CONTINUE on the identifiers as read (a duplicate is kept as one); a
    // prompt that comes back unchanged is skipped.
    PromptAnswer askIdentifiers(IdentifierPromptRequest& request) override
    {
        const QString question = QStringLiteral("identifiers: %1 %2 %3")
                                     .arg(request.prompt.simplified(), request.candidateText)
                                     .arg(request.duplicateSerial);
        const bool again = !asked.isEmpty() && asked.last() == question;
        asked << question;
        return request.continueEnabled && !again ? PromptAnswer::Accept : PromptAnswer::Skip;
    }
    QStringList asked;
};

// Everything a batch leaves behind, with the folders taken out.
struct BatchTrace
{
    QStringList outcomes, files, stored, log, asked;
};

struct LoadAheadCase
{
    SqlEngine engine;
    ReadMode mode;
    const char* name;
};

class LoadAhead : public ::testing::TestWithParam<LoadAheadCase>
{
protected:
    // A folder as scanners and operators leave them: good sheets, one read
    // twice, one turned beyond what setting 25 allows, a damaged JPEG, a
    // file that is no picture at all, and an empty one.
    static void makeMixedFolder(const QString& folder)
    {
        QDir().mkpath(folder);
        const QStringList forms{"601", "602", "603", "604", "602", "605", "", "", "", "606", "607"};
        for (int i = 0; i < forms.size(); ++i) {
            const QString path = folder + QStringLiteral("p%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'));
            if (i == 5) {
                ScanDistortion turned;
                turned.turnDegrees = 2.0;
                test::writeScannedFormSheet(path, 231, forms[i], 3, turned);
            } else if (!forms[i].isEmpty()) {
                test::writeFormSheet(path, 231, forms[i], i % 5 + 1);
            }
        }
        QFile good(folder + "p01.jpg");
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        QFile damaged(folder + "p07.jpg");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(bytes.left(bytes.size() / 3));
        QFile text(folder + "p08.jpg");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
        QFile empty(folder + "p09.jpg");
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }

    BatchTrace readWith(const QString& source, int loadThreads)
    {
        BatchTrace trace;
        QTemporaryDir dir;
        const QString d = dir.path() + QLatin1Char('/');
        const QString folder = d + "scans/";
        QDir().mkpath(folder);
        for (const QString& name : QDir(source).entryList(QDir::Files))
            QFile::copy(source + name, folder + name);

        // The station's data database is the store on the server; the
        // layout's value database beside an SQLite data database.
        test::EngineDatabase data(GetParam().engine);
        EXPECT_TRUE(data.conn.isOpen()) << data.error.toStdString();
        EXPECT_TRUE(schema::createBaseSchema(data.conn).ok());
        ReadingPlace place;
        place.dataDb = data.conn;
        place.dataFolder = d;
        place.station = GetParam().engine == SqlEngine::Postgres;
        const ReadingSession session = layout231Session();
        ReadingRun run(session);
        ReadingRunRequest batch;
        batch.folder = folder;
        batch.fileList = imageFolderEntries(folder);
        batch.selected = batch.fileList;
        batch.readMode = GetParam().mode;
        batch.loadThreads = loadThreads;
        AcceptingOperator operatorAtStation;
        ReadingOperator who;
        who.prompt = &operatorAtStation;
        Outcomes seen;
        auto outcome = run.read(place, batch, who, seen);
        EXPECT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        for (const SheetOutcome& o : seen.outcomes)
            trace.outcomes << QStringLiteral("%1 %2 %3 %4/%5 -> %6")
                                  .arg(o.fileName)
                                  .arg(int(o.fate))
                                  .arg(o.issueCode)
                                  .arg(o.readId)
                                  .arg(o.duplicate)
                                  .arg(QFileInfo(o.newPath).fileName());
        trace.files = filesIn(folder);
        const Connection store =
            place.station ? data.conn : Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
        QSqlQuery q(store.database());
        EXPECT_TRUE(
            q.exec("SELECT ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,FILENM,SHEETREADID FROM TBLDATA "
                   "ORDER BY ID"));
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < 10; ++c)
                cells << (c == 8 ? QFileInfo(q.value(c).toString()).fileName() : q.value(c).toString());
            trace.stored << cells.join('|');
        }
        QFile log(d + "231.log");
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        static const QRegularExpression clock(
            QStringLiteral("\\d{1,2} [A-Za-z]{3} \\d{4} \\d{2}:\\d{2}:\\d{2}( [A-Z]+)?"));
        for (QString line : QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"))) {
            line.replace(folder, QStringLiteral("<scans>/")).replace(clock, QStringLiteral("<time>"));
            trace.log << line;
        }
        trace.asked = operatorAtStation.asked;
        return trace;
    }

    test::TempProgramFolder program;
    test::ScriptedMessages messages;
};

} // namespace

TEST_P(LoadAhead, ThreadsLoadingAheadChangeNothingOfTheBatch)
{
    if (GetParam().engine == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
    QTemporaryDir dir;
    const QString source = dir.path() + "/mixed/";
    makeMixedFolder(source);
    if (HasFatalFailure()) return;
    const BatchTrace alone = readWith(source, 1);
    const BatchTrace ahead = readWith(source, 4);
    ASSERT_EQ(alone.outcomes.size(), 11);
    // The folder holds what makes a batch interesting.
    const QString outcomes = alone.outcomes.join('\n');
    if (GetParam().mode != ReadMode::Manual) {
        EXPECT_TRUE(outcomes.contains("DUP_")) << outcomes.toStdString();
    }
    EXPECT_GE(alone.outcomes.filter(QRegularExpression(" 1 100 ")).size(), 3) << outcomes.toStdString();
    if (GetParam().mode == ReadMode::Auto)
        EXPECT_EQ(alone.stored.filter("|Info|").size(), 6)
            << outcomes.toStdString(); // the turned one is set aside
    else
        EXPECT_FALSE(alone.asked.isEmpty());
    const auto text = [](const QStringList& lines) { return lines.join('\n').toStdString(); };
    EXPECT_EQ(text(ahead.outcomes), text(alone.outcomes));
    EXPECT_EQ(text(ahead.files), text(alone.files));
    EXPECT_EQ(text(ahead.stored), text(alone.stored));
    EXPECT_EQ(text(ahead.log), text(alone.log));
    EXPECT_EQ(text(ahead.asked), text(alone.asked));
}

INSTANTIATE_TEST_SUITE_P(Batches, LoadAhead,
                         ::testing::Values(LoadAheadCase{SqlEngine::Sqlite, ReadMode::Auto, "SqliteAuto"},
                                           LoadAheadCase{SqlEngine::Sqlite, ReadMode::Alert, "SqliteAlert"},
                                           LoadAheadCase{SqlEngine::Sqlite, ReadMode::Manual, "SqliteManual"},
                                           LoadAheadCase{SqlEngine::Postgres, ReadMode::Auto,
                                                         "PostgresStationAuto"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// How the stations meet: each sheet checked by both before either stores
// it (one sheet at a time), or both storing their good reads in groups,
// which hold the store's write lock while the next sheets are read.
enum class Meeting
{
    EverySheetAtOnce,
    InGroups
};

class TwoStations : public ::testing::TestWithParam<std::tuple<SqlEngine, Meeting>>
{
protected:
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
};

} // namespace

// Two reading stations read the same sheets into one store at the same
// time: each form is stored once, and the station that comes second sets
// its copy aside as a duplicate when it stores.
TEST_P(TwoStations, ReadingTheSameSheetsAtOnceStoresEachFormOnce)
{
    const bool server = std::get<0>(GetParam()) == SqlEngine::Postgres;
    const bool inGroups = std::get<1>(GetParam()) == Meeting::InGroups;
    if (server) VENDREL_REQUIRE_PG();
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    constexpr int Forms = 30;
    QStringList forms;
    for (int i = 0; i < Forms; ++i)
        forms << QString::number(7000 + i);
    QDir().mkpath(d + "scans");
    for (int i = 0; i < Forms; ++i)
        test::writeFormSheet(d + QStringLiteral("scans/f%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 231,
                             forms[i], i % 6 + 1);
    for (const char* station : {"a/", "b/"}) {
        QDir().mkpath(d + station);
        for (const QString& name : QDir(d + "scans").entryList(QDir::Files))
            QFile::copy(d + "scans/" + name, d + station + name);
    }
    // The shared data: an SQLite data folder, or a server data database
    // that keeps a station's sheets; the store's tables made before the
    // stations start, as the first batch on the folder would.
    QString serverDatabase;
    {
        Connection setup;
        if (server) {
            serverDatabase = test::PgServer::instance().createDatabase(QStringLiteral("two"));
            setup = test::PgServer::instance().connect(serverDatabase);
        } else {
            setup = Connection::openSqlite(d + "DBOMR12.mdb", nullptr, true);
        }
        ASSERT_TRUE(setup.isOpen());
        ASSERT_TRUE(schema::createBaseSchema(setup).ok());
        ReadingPlace place;
        place.dataDb = setup;
        place.dataFolder = d;
        place.station = server;
        auto made = chooseBatchStores(layout231Session(), place);
        ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
    }
    const ReadingSession session = layout231Session();
    struct Station
    {
        QString folder;
        std::vector<SheetOutcome> outcomes;
        QString failure;
    } stations[2] = {{d + "a/", {}, {}}, {d + "b/", {}, {}}};
    // One sheet at a time, both stations have checked each sheet against
    // the store before either stores it: the narrowest race there is.
    std::barrier bothRead(2);
    const auto read = [&](Station& station) {
        ReadingPlace place;
        place.dataDb = server ? test::PgServer::instance().connect(serverDatabase)
                              : Connection::openSqlite(d + "DBOMR12.mdb", nullptr, true);
        place.dataFolder = d;
        place.station = server;
        ReadingRun run(session);
        ReadingRunRequest batch;
        batch.folder = station.folder;
        batch.fileList = imageFolderEntries(station.folder);
        batch.selected = batch.fileList;
        batch.loadThreads = inGroups ? 3 : 1;
        ReadingOperator nobody;
        Outcomes seen;
        if (!inGroups) seen.afterRead = [&](const QString&) { bothRead.arrive_and_wait(); };
        auto outcome = run.read(place, batch, nobody, seen);
        if (!outcome) station.failure = outcome.error().description;
        station.outcomes = seen.outcomes;
    };
    std::thread second([&] { read(stations[1]); });
    read(stations[0]);
    second.join();

    int good = 0, duplicates = 0;
    for (const Station& station : stations) {
        EXPECT_TRUE(station.failure.isEmpty()) << station.failure.toStdString();
        ASSERT_EQ(station.outcomes.size(), size_t(Forms));
        for (const SheetOutcome& o : station.outcomes) {
            good += o.fate == SheetOutcome::Fate::Read;
            duplicates += o.issueCode == IssueCode::DuplicateId;
            EXPECT_TRUE(o.fate == SheetOutcome::Fate::Read || o.issueCode == IssueCode::DuplicateId)
                << o.fileName.toStdString() << ": " << o.issueText.toStdString();
        }
    }
    EXPECT_EQ(good, Forms);
    EXPECT_EQ(duplicates, Forms);
    const Connection store = server ? test::PgServer::instance().connect(serverDatabase)
                                    : Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
    EXPECT_EQ(storedForms(store), forms) << "every form once";
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoStations,
                         ::testing::Combine(::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                                            ::testing::Values(Meeting::EverySheetAtOnce, Meeting::InGroups)),
                         [](const auto& info) {
                             return std::string(test::engineName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == Meeting::InGroups ? "InGroups"
                                                                                  : "SheetBySheet");
                         });

namespace {

class Restart : public ::testing::TestWithParam<SqlEngine>
{
protected:
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
};

} // namespace

// A batch stopped half-way and started again on the whole folder reads
// only what was not stored: the sheets renamed by the first batch are
// passed over with a line in the log, never renamed DUP_. A scan whose
// name merely looks like a read file's is read as any other.
TEST_P(Restart, AFolderReadAgainReadsOnlyWhatWasNotStored)
{
    const bool server = GetParam() == SqlEngine::Postgres;
    if (server) VENDREL_REQUIRE_PG();
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const QString folder = d + "scans/";
    QDir().mkpath(folder);
    const QStringList forms{"601", "602", "603", "604"};
    for (int i = 0; i < forms.size(); ++i)
        test::writeFormSheet(folder + QStringLiteral("p%1.jpg").arg(i + 1), 231, forms[i], 2);
    test::EngineDatabase data(GetParam());
    ASSERT_TRUE(data.conn.isOpen()) << data.error.toStdString();
    ASSERT_TRUE(schema::createBaseSchema(data.conn).ok());
    ReadingPlace place;
    place.dataDb = data.conn;
    place.dataFolder = d;
    place.station = server; // the station's data database on the server, else the value database
    const ReadingSession session = layout231Session();
    ReadingOperator nobody;
    const auto batchOf = [&] {
        ReadingRunRequest batch;
        batch.folder = folder;
        batch.fileList = imageFolderEntries(folder);
        batch.selected = batch.fileList;
        return batch;
    };

    // STOP while the second sheet is read (counted by the sheets read: good
    // reads in a group are reported once it is committed).
    struct StopAfterTwo : Outcomes
    {
        int read = 0;
        bool stopRequested() const override { return read >= 2; }
    } first;
    first.afterRead = [&](const QString&) { ++first.read; };
    {
        ReadingRun run(session);
        auto read = run.read(place, batchOf(), nobody, first);
        ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
        ASSERT_EQ(read->counts.good, 2);
    }
    ASSERT_EQ(filesIn(folder), (QStringList{"231_601.jpg", "231_602.jpg", "p3.jpg", "p4.jpg"}));
    // Scans named like read files: a form nobody stored, and another sheet's prefix.
    test::writeFormSheet(folder + "231_777.jpg", 231, "605", 2);
    test::writeFormSheet(folder + "232_601.jpg", 231, "606", 2);

    Outcomes second;
    ReadingRun run(session);
    auto again = run.read(place, batchOf(), nobody, second);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->counts.storedBefore, 2);
    EXPECT_EQ(again->counts.good, 4);
    EXPECT_EQ(again->counts.issues, 0);
    EXPECT_EQ(again->counts.done, 6);
    EXPECT_EQ(filesIn(folder), (QStringList{"231_601.jpg", "231_602.jpg", "231_603.jpg", "231_604.jpg",
                                            "231_605.jpg", "231_606.jpg"}));
    const Connection store =
        server ? data.conn : Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
    EXPECT_EQ(storedForms(store), (QStringList{"601", "602", "603", "604", "605", "606"}));
    QFile log(d + "231.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logText.contains("ALREADY STORED [" + folder + "231_601.jpg] (not read again)"))
        << logText.toStdString();

    // Once more: nothing is left to read.
    Outcomes third;
    auto once = run.read(place, batchOf(), nobody, third);
    ASSERT_TRUE(once.ok());
    EXPECT_EQ(once->counts.storedBefore, 6);
    EXPECT_EQ(once->counts.good + once->counts.issues, 0);
    EXPECT_EQ(storedForms(store).size(), 6);
}

INSTANTIATE_TEST_SUITE_P(Engines, Restart, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

// SORT reads the sample sheets as READ SHEET reads them: each is renamed
// with the test number on it, none set aside by a page check that, given
// the test number's rows alone, would find no sheet of the layout there.
TEST_F(ReadingRunTest, SortTakesTheSampleSheetsAReadTakes)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    const QString folder = d + QStringLiteral("sort/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList samples =
        QDir(QStringLiteral(VENDREL_SAMPLES_DIR)).entryList({"sample*.jpg", "sample*.tif"}, QDir::Files);
    ASSERT_EQ(samples.size(), 12);
    for (const QString& f : samples)
        ASSERT_TRUE(QFile::copy(QStringLiteral(VENDREL_SAMPLES_DIR "/") + f, folder + f));
    ReadingRun run(session);
    ReadingRunRequest batch = batchOf(folder);
    batch.mode = BatchMode::Sort;
    ReadingOperator nobody;
    Outcomes seen;
    auto outcome = run.read(place, batch, nobody, seen);
    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
    ASSERT_EQ(seen.outcomes.size(), 12u);
    for (const SheetOutcome& o : seen.outcomes) {
        EXPECT_EQ(o.fate, SheetOutcome::Fate::Read)
            << o.fileName.toStdString() << ": " << o.issueText.toStdString();
        EXPECT_EQ(o.testId, 12) << o.fileName.toStdString();
    }
}
