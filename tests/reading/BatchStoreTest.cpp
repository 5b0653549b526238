// The batch on the real stores of read sheets. (Kept apart from the tests
// that draw sheets: the layout library's drawing options and the stores'
// picture options share a name.)

#include "BatchSheetFiles.h"
#include "core/RunState.h"
#include "reading/BatchReader.h"
#include "reading/IdentifierStore.h"
#include "reading/ReadSheetStores.h"
#include "reading/ValueStoreNames.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

class Outcomes : public BatchObserver
{
public:
    void sheetFinished(const SheetOutcome& o) override { outcomes.push_back(o); }
    std::vector<SheetOutcome> outcomes;
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// The whole road on the real pieces: session from the data database, the
// identifier checks against the value database, the value database store.
TEST(BatchReader, RealStoreAndIdentifierChecks)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    Connection db;
    test::makeDataDatabase(d + "DBOMR12.mdb", {{26, "1"}, {39, "0"}}, db);
    if (HasFatalFailure()) return;
    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = 231;
    auto session = openReadingSession(db, request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    auto names = valueStoreNames(request, 231);
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names->databaseFile, "OMRVALUE_231.mdb");
    Connection valueDb = Connection::openSqlite(d + names->databaseFile, nullptr, true);
    ASSERT_TRUE(valueDb.isOpen());

    QDir(d).mkdir("scans");
    const QString scans = d + "scans/";
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 4);
    test::writeFormSheet(scans + "p2.jpg", 231, "602", 2);
    test::writeFormSheet(scans + "p3.jpg", 231, "601", 1); // read before: the automatic mode skips it
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    ValueDatabaseStore store(valueDb, StoreTemplate::from(session->readingTemplate, false),
                             sheetPictureOptions(session->settings, session->readingTemplate, d));
    // Opening the store of a batch makes its tables before the first sheet.
    ASSERT_TRUE(store.ensureTables().ok());
    IdentifierStore checker(CandidateRegister{db, std::nullopt, 0}, ValueStore{valueDb, false, {}});
    BatchReader reader(*session, prompt, fields, &store);
    BatchOptions opt;
    opt.folder = scans;
    opt.fileList = imageFolderEntries(scans);
    opt.identifierChecker = &checker;
    opt.logPath = d + names->logFile;
    Outcomes obs;
    const BatchCounts counts = reader.run(opt, obs);
    runState().dataConnection = Connection();
    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(counts.issues, 1);
    ASSERT_EQ(obs.outcomes.size(), 3u);
    EXPECT_EQ(obs.outcomes[2].issueCode, IssueCode::DuplicateId) << obs.outcomes[2].issueText.toStdString();
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "231_602.jpg", "DUP_p3.jpg"}));
    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(runQuery(q,
                         "SELECT FRMID, STN, BLKNM, READVAL FROM TBLDATA WHERE BLKNM IN ('Info','1','2','4') "
                         "ORDER BY SHEETREADID, ID"));
    QStringList stored;
    while (q.next())
        stored << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString()}
                      .join('|');
    EXPECT_EQ(stored, (QStringList{"601|0|Info|601", "601|0|1|A", "601|0|2|B", "601|0|4|D", "602|0|Info|602",
                                   "602|0|1|A", "602|0|2|B", "602|0|4|"}));
    EXPECT_TRUE(QFile::exists(d + "231.log"));
}

// Automatic numbering takes the number inside the transaction that stores
// the sheet: forms another station stored after this batch began (up to 40
// here) are never numbered again.
TEST(BatchReader, AutomaticNumbersAreTakenWhenTheSheetIsStored)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    Connection db;
    test::makeDataDatabase(d + "DBOMR12.mdb", {{26, "1"}, {39, "1"}}, db);
    if (HasFatalFailure()) return;
    auto session = test::openFormsSession(db);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    ASSERT_EQ(session->settings.autoId, 1);
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
    ASSERT_TRUE(valueDb.isOpen());
    ValueDatabaseStore store(valueDb, StoreTemplate::from(session->readingTemplate, false),
                             sheetPictureOptions(session->settings, session->readingTemplate, d));
    ASSERT_TRUE(store.ensureTables().ok());
    {
        QSqlQuery q(valueDb.database());
        ASSERT_TRUE(runQuery(q, "INSERT INTO TBLDATA (ID, SHEETID, FRMID, STN, BLKNM, READVAL, SHEETREADID) "
                                "VALUES (1, 231, '40', 0, 'Info', '40', 1)"));
    }
    QDir(d).mkdir("scans");
    const QString scans = d + "scans/";
    test::writeFormSheet(scans + "p1.jpg", 231, "7", 2);
    test::writeFormSheet(scans + "p2.jpg", 231, "7", 2);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    BatchReader reader(*session, prompt, fields, &store);
    BatchOptions opt;
    opt.folder = scans;
    opt.fileList = imageFolderEntries(scans);
    opt.autoIdStart = 1; // as counted when the batch began
    Outcomes obs;
    const BatchCounts counts = reader.run(opt, obs);
    runState().dataConnection = Connection();
    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(filesIn(scans), (QStringList{"231_41.jpg", "231_42.jpg"}));
    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(runQuery(q, "SELECT FRMID, READVAL FROM TBLDATA WHERE BLKNM='Info' ORDER BY FRMID"));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString() + "=" + q.value(1).toString();
    EXPECT_EQ(stored, (QStringList{"40=40", "41=41", "42=42"}));
}

// A built-in answer sheet printed, filled in and scanned the way real
// scanners return it: every answer and the form number read back, and no
// sheet is set aside.
struct ScanCase
{
    const char* name;
    ScanDistortion scan;
    int jpegQuality = 85;
    // Setting 25, in pixels at 100 dpi (the sheet's own settings carry it):
    // the shipped 10 sets aside a sheet turned by more than about half a
    // degree; a site whose scanner feeds loosely raises it.
    int maximumSkew = 10;
    bool statesResolution = true;
};

class ScannedAnswerSheets : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(ScannedAnswerSheets, EveryAnswerIsReadBack)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    Connection db;
    test::makeDataDatabase(d + "DBOMR12.mdb", {{26, "1"}}, db);
    if (HasFatalFailure()) return;

    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = 232;
    auto session = openReadingSession(db, request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    session->settings.maximumSkew = GetParam().maximumSkew;
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_232.mdb", nullptr, true);
    ASSERT_TRUE(valueDb.isOpen());
    QDir(d).mkdir("scans");
    const QString scans = d + "scans/";
    constexpr int questions = 100;
    test::writeScannedFormSheet(scans + "s1.jpg", 232, "4711", questions, GetParam().scan,
                                GetParam().jpegQuality, GetParam().statesResolution);

    AutoModePrompt prompt;
    EmptyFieldReader fields;
    ValueDatabaseStore store(valueDb, StoreTemplate::from(session->readingTemplate, false),
                             sheetPictureOptions(session->settings, session->readingTemplate, d));
    ASSERT_TRUE(store.ensureTables().ok());
    BatchReader reader(*session, prompt, fields, &store);
    BatchOptions opt;
    opt.folder = scans;
    opt.fileList = imageFolderEntries(scans);
    Outcomes obs;
    const BatchCounts counts = reader.run(opt, obs);
    runState().dataConnection = Connection();
    ASSERT_EQ(obs.outcomes.size(), 1u);
    EXPECT_EQ(counts.good, 1) << obs.outcomes[0].issueText.toStdString();
    EXPECT_EQ(filesIn(scans), QStringList{"232_4711.jpg"});

    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(runQuery(q, "SELECT BLKNM, READVAL FROM TBLDATA ORDER BY ID", {}));
    std::map<QString, QString> read;
    while (q.next())
        read[q.value(0).toString()] = q.value(1).toString();
    EXPECT_EQ(read["Info"], "4711");
    int wrong = 0;
    for (int question = 1; question <= questions; ++question) {
        const QString expected(QChar('A' + (question - 1) % 4));
        if (read[QString::number(question)] != expected) {
            ++wrong;
            ADD_FAILURE() << "question " << question << " read \""
                          << read[QString::number(question)].toStdString() << "\"";
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, ScannedAnswerSheets,
    ::testing::Values(
        ScanCase{"Straight", {}}, ScanCase{"ShiftedAndSlightlyTurned", {0.5, 3, -2, 1, 300, 255, 0}, 85},
        ScanCase{"TurnedAndShifted", {1.5, 3, -2, 1, 300, 255, 0}, 85, 40},
        ScanCase{"TurnedTheOtherWayAt200Dpi", {-2, 1, 2, 1, 200, 255, 0}, 80, 45},
        ScanCase{"SlightlyLargerOnGreyPaperWithSpeckle", {0.2, 1, 1, 1.015, 200, 215, 0.004}, 75},
        ScanCase{"SlightlySmallerAt150Dpi", {-0.3, 2, 2, 0.985, 150, 240, 0.002}, 70},
        ScanCase{"At300DpiWithoutResolutionInTheFile", {0.3, 1, 1, 1, 300, 245, 0.001}, 85, 10, false}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A data database with the built-in layouts on, its forms session, the
// layout's value database as the store, and drawn forms 601, 602 … in a
// folder of their own (p1.jpg, p2.jpg …), for a batch to read.
struct FormsBatch
{
    QTemporaryDir dir;
    QString d = dir.path() + QLatin1Char('/');
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    Connection db;
    std::optional<ReadingSession> session;
    Connection valueDb;
    QString scans = d + "scans/";
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    std::unique_ptr<ValueDatabaseStore> store;
    std::unique_ptr<BatchReader> reader;
    BatchOptions opt;

    // `asking`: the operator's prompts (none: AUTO's).
    void prepare(int forms, int loadThreads, OperatorPrompt* asking = nullptr)
    {
        test::makeDataDatabase(d + "DBOMR12.mdb", {{26, "1"}, {39, "0"}}, db);
        if (::testing::Test::HasFatalFailure()) return;
        auto opened = test::openFormsSession(db);
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        session = std::move(*opened);
        valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
        ASSERT_TRUE(valueDb.isOpen());
        QDir(d).mkdir("scans");
        for (int i = 1; i <= forms; ++i)
            test::writeFormSheet(scans + QStringLiteral("p%1.jpg").arg(i), 231, QString::number(600 + i), 2);
        store = std::make_unique<ValueDatabaseStore>(
            valueDb, StoreTemplate::from(session->readingTemplate, false),
            sheetPictureOptions(session->settings, session->readingTemplate, d));
        reader = std::make_unique<BatchReader>(*session, asking ? *asking : prompt, fields, store.get());
        opt.folder = scans;
        opt.fileList = imageFolderEntries(scans);
        opt.logPath = d + "231.log";
        opt.loadThreads = loadThreads;
    }
};

// The chosen sheet's template rows hold the values of the sheet read last,
// whether each sheet commits them as it is read (one load thread) or a
// group of stored sheets commits them with its own rows (load threads).
TEST(BatchReader, TheTemplateRowsHoldTheLastSheetsValuesAloneAndInGroups)
{
    for (const int loadThreads : {1, 3}) {
        SCOPED_TRACE(loadThreads);
        FormsBatch batch;
        batch.prepare(4, loadThreads);
        if (HasFatalFailure()) return;
        Connection& db = batch.db;
        ReadingSession& session = *batch.session;
        BatchReader& reader = *batch.reader;
        BatchOptions& opt = batch.opt;
        test::logTemplateValueWrites(db);
        if (HasFatalFailure()) return;
        TemplateValueWriter values(db, session, TemplateValueWriter::Rows::Template);
        opt.templateValues = &values;
        Outcomes obs;
        const BatchCounts counts = reader.run(opt, obs);
        runState().dataConnection = Connection();
        EXPECT_EQ(counts.good, 4);
        // the form number each write of the identifier's row carried
        const QStringList written = test::templateValueWrites(db).filter(QRegularExpression("^Info="));
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(written.last(), "Info=604");
        EXPECT_EQ(written, (QStringList{"Info=601", "Info=602", "Info=603", "Info=604"}));
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("SELECT VAL FROM T603ANSWER WHERE EXID=0 AND BLOCKID='Info'") && q.next());
        EXPECT_EQ(q.value(0).toString(), "604");
    }
}

// An operator who corrects values at the verification grid.
class CorrectingOperator : public AutoModePrompt
{
public:
    std::map<QString, QString> corrections; // block -> its value as corrected
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>& values) override
    {
        for (BlockValue& v : values)
            if (auto c = corrections.find(v.blockId); c != corrections.end()) v.value = c->second;
        return PromptAnswer::Accept;
    }
};

// The values go into the template rows as they are read; what the operator
// corrects at the grid goes in once more, corrected, and is stored so. A
// value the operator emptied is Null in its template row, where a block
// read blank is the empty text; the store keeps both as the empty text.
TEST(BatchReader, TheOperatorsCorrectionsGoIntoTheTemplateRowsAndAreStored)
{
    CorrectingOperator corrector;
    corrector.corrections = {{"1", "X"}, {"2", QString()}};
    FormsBatch batch;
    batch.prepare(1, 1, &corrector);
    if (HasFatalFailure()) return;
    Connection& db = batch.db;
    test::logTemplateValueWrites(db);
    if (HasFatalFailure()) return;
    TemplateValueWriter values(db, *batch.session, TemplateValueWriter::Rows::Template);
    batch.opt.templateValues = &values;
    batch.opt.readMode = ReadMode::Manual;
    Outcomes obs;
    const BatchCounts counts = batch.reader->run(batch.opt, obs);
    runState().dataConnection = Connection();
    EXPECT_EQ(counts.good, 1);
    const int rows = int(batch.session->readingTemplate.rowsOfPage(231).size());
    const QStringList writes = test::templateValueWrites(db);
    ASSERT_EQ(writes.size(), rows + 2) << writes.join(' ').toStdString();
    EXPECT_EQ(writes.filter(QRegularExpression("^1=")), (QStringList{"1=A", "1=X"}));
    EXPECT_EQ(writes.filter(QRegularExpression("^2=")), (QStringList{"2=B", "2=<null>"}));
    EXPECT_EQ(writes.mid(rows), (QStringList{"1=X", "2=<null>"})) << "after the read, when accepted";
    EXPECT_EQ(writes.filter(QRegularExpression("^Info=")), QStringList{"Info=601"});
    EXPECT_EQ(writes.filter(QRegularExpression("^3=")), QStringList{"3="}) << "read blank";
    const auto templateValue = [&](const char* block) {
        QSqlQuery q(db.database());
        q.exec(QStringLiteral("SELECT VAL FROM T603ANSWER WHERE EXID=0 AND BLOCKID='%1'").arg(block));
        return !q.next()             ? QStringLiteral("<no row>")
               : q.value(0).isNull() ? QStringLiteral("<null>")
                                     : q.value(0).toString();
    };
    EXPECT_EQ(templateValue("1"), "X");
    EXPECT_EQ(templateValue("2"), "<null>");
    EXPECT_EQ(templateValue("3"), "");
    const auto storedValue = [&](const char* block) {
        QSqlQuery q(batch.valueDb.database());
        q.exec(QStringLiteral("SELECT READVAL FROM TBLDATA WHERE BLKNM='%1'").arg(block));
        return !q.next()             ? QStringLiteral("<no row>")
               : q.value(0).isNull() ? QStringLiteral("<null>")
                                     : q.value(0).toString();
    };
    EXPECT_EQ(storedValue("1"), "X");
    EXPECT_EQ(storedValue("2"), "");
    EXPECT_EQ(storedValue("3"), "");
}

// A correction longer than a template row holds goes into the row and the
// store as its first 255 characters, as a value read does.
TEST(BatchReader, ACorrectionKeepsItsFirst255Characters)
{
    const QString longValue = QString(250, QLatin1Char('X')) + QStringLiteral("ABCDEFGHIJ");
    CorrectingOperator corrector;
    corrector.corrections = {{"1", longValue}};
    FormsBatch batch;
    batch.prepare(1, 1, &corrector);
    if (HasFatalFailure()) return;
    Connection& db = batch.db;
    TemplateValueWriter values(db, *batch.session, TemplateValueWriter::Rows::Template);
    batch.opt.templateValues = &values;
    batch.opt.readMode = ReadMode::Manual;
    Outcomes obs;
    const BatchCounts counts = batch.reader->run(batch.opt, obs);
    runState().dataConnection = Connection();
    EXPECT_EQ(counts.good, 1);
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("SELECT VAL FROM T603ANSWER WHERE EXID=0 AND BLOCKID='1'") && q.next());
    EXPECT_EQ(q.value(0).toString(), longValue.left(255));
    QSqlQuery stored(batch.valueDb.database());
    ASSERT_TRUE(stored.exec("SELECT READVAL FROM TBLDATA WHERE BLKNM='1'") && stored.next());
    EXPECT_EQ(stored.value(0).toString(), longValue.left(255));
}

// A template row the data database refuses to take a value ends the batch
// at that sheet with the statement's failure; the sheet keeps its name and
// nothing of it is stored, alone or in a group.
TEST(BatchReader, ATemplateRowThatCannotBeWrittenEndsTheBatch)
{
    for (const int loadThreads : {1, 3}) {
        SCOPED_TRACE(loadThreads);
        FormsBatch batch;
        batch.prepare(2, loadThreads);
        if (HasFatalFailure()) return;
        Connection& db = batch.db;
        ASSERT_TRUE(QSqlQuery(db.database())
                        .exec("CREATE TRIGGER NOVALUES BEFORE UPDATE OF VAL ON T603ANSWER "
                              "BEGIN SELECT RAISE(ABORT, 'values refused'); END"));
        TemplateValueWriter values(db, *batch.session, TemplateValueWriter::Rows::Template);
        batch.opt.templateValues = &values;
        Outcomes obs;
        const BatchCounts counts = batch.reader->run(batch.opt, obs);
        runState().dataConnection = Connection();
        EXPECT_EQ(counts.good, 0);
        EXPECT_TRUE(counts.stopped);
        EXPECT_TRUE(counts.storeFailure.startsWith("ERROR# ")) << counts.storeFailure.toStdString();
        EXPECT_TRUE(counts.storeFailure.contains("values refused")) << counts.storeFailure.toStdString();
        ASSERT_EQ(obs.outcomes.size(), 1u);
        EXPECT_EQ(obs.outcomes[0].issueCode, BatchIssue::NotStored);
        EXPECT_EQ(filesIn(batch.scans), (QStringList{"p1.jpg", "p2.jpg"}));
        // (The value rows' table is made with the first sheet stored.)
        QSqlQuery q(batch.valueDb.database());
        if (q.exec("SELECT COUNT(*) FROM TBLDATA") && q.next()) {
            EXPECT_EQ(q.value(0).toInt(), 0);
        }
    }
}

// A full disk stops the batch at the sheet the store refused: the sheets
// before it are stored and renamed, that sheet and the ones after it keep
// their names (to be read again once there is room), and the batch says why.
// Alike with load threads, where the good reads before it wait in a group
// of the store that is committed before the batch stops.
TEST(BatchReader, AFullDiskStopsTheBatchAndLeavesTheRestAsTheyWere)
{
    for (const int loadThreads : {1, 3}) {
        SCOPED_TRACE(loadThreads);
        FormsBatch batch;
        batch.prepare(5, loadThreads);
        if (HasFatalFailure()) return;
        Connection& valueDb = batch.valueDb;
        const QString& scans = batch.scans;
        BatchReader& reader = *batch.reader;
        BatchOptions& opt = batch.opt;
        // The disk fills up once the second sheet is stored: the file may
        // not grow from the third sheet on.
        struct FillingDisk : Outcomes
        {
            Connection valueDb;
            void sheetInWork(const QString& fileName, const SheetRaster&, bool read) override
            {
                if (read || fileName != "p3.jpg") return;
                QSqlQuery q(valueDb.database());
                if (q.exec("PRAGMA page_count") && q.next())
                    q.exec("PRAGMA max_page_count = " + q.value(0).toString());
            }
        } obs;
        obs.valueDb = valueDb;
        const BatchCounts counts = reader.run(opt, obs);
        runState().dataConnection = Connection();
        EXPECT_EQ(counts.good, 2);
        EXPECT_TRUE(counts.stopped);
        EXPECT_TRUE(counts.storeFailure.contains("full")) << counts.storeFailure.toStdString();
        ASSERT_EQ(obs.outcomes.size(), 3u);
        EXPECT_EQ(obs.outcomes[2].issueCode, BatchIssue::NotStored);
        EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "231_602.jpg", "p3.jpg", "p4.jpg", "p5.jpg"}));
        QSqlQuery q(valueDb.database());
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM TBLDATA WHERE BLKNM='Info'") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 2) << "the stored sheets are the renamed ones";
    }
}
