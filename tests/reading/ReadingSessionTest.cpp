#include "reading/ReadingSession.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace vendrel {
namespace {

using test::PgServer;

const QChar kBar(0x00A6);  // "¦"
const QChar kMark(0x00A1); // "¡"

// A sheet settings text from "!" and "^" in place of "¦" and "¡".
QString opts(const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QLatin1Char('!'), kBar);
    s.replace(QLatin1Char('^'), kMark);
    return s;
}

void exec(const Connection& c, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(c.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// Every row of a query as text, values separated by "|": what must stay
// byte for byte as it was.
QStringList dump(const Connection& c, const QString& sql)
{
    QStringList rows;
    QSqlQuery q(c.database());
    if (!runQuery(q, sql)) {
        ADD_FAILURE() << sql.toStdString();
        return rows;
    }
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// A data database at the current version, made once per engine and copied
// for each test (an SQLite file copy, or a server database made from it as
// its template), so that every test starts from the same rows.
class DataDatabase
{
public:
    explicit DataDatabase(SqlEngine engine) : m_engine(engine)
    {
        if (engine == SqlEngine::Postgres) {
            PgServer& pg = PgServer::instance();
            if (!pg.ok()) {
                error = pg.error();
                return;
            }
            const QString base = baseDatabase(engine);
            if (base.isEmpty()) return;
            pgName = QStringLiteral("rs_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
            Connection admin = pg.connect(QStringLiteral("postgres"));
            QSqlQuery q(admin.database());
            if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(pgName, base))) {
                error = q.lastError().text();
                return;
            }
            admin.close();
            conn = pg.connect(pgName);
        } else {
            const QString base = baseDatabase(engine);
            if (base.isEmpty()) return;
            file = m_dir.filePath(QStringLiteral("DBOMR12.mdb"));
            QFile::copy(base, file);
            conn = Connection::openSqlite(file, &error);
        }
        if (!conn.isOpen() && error.isEmpty()) error = QStringLiteral("cannot open the copy");
    }

    // A second connection to the same database, as another station has.
    Connection second() const
    {
        if (m_engine == SqlEngine::Postgres) return PgServer::instance().connect(pgName);
        return Connection::openSqlite(file);
    }

    Connection conn;
    QString error;
    QString file;
    QString pgName;

private:
    // The database every copy is made from: the base schema brought to
    // the current version by the upgrade chain.
    QString baseDatabase(SqlEngine engine)
    {
        static QString sqliteBase, pgBase;
        static QTemporaryDir baseDir;
        QString& made = engine == SqlEngine::Postgres ? pgBase : sqliteBase;
        if (!made.isEmpty()) return made;
        test::TempProgramFolder folder;
        test::ScriptedMessages messages;
        Connection c;
        QString name;
        if (engine == SqlEngine::Postgres) {
            name = PgServer::instance().createDatabase(QStringLiteral("rsbase"));
            c = PgServer::instance().connect(name);
        } else {
            name = baseDir.filePath(QStringLiteral("base.mdb"));
            c = Connection::openSqlite(name, &error, true);
            QSqlQuery(c.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
        }
        if (!c.isOpen()) {
            error = QStringLiteral("cannot make the base database");
            return {};
        }
        if (Status st = schema::createBaseSchema(c); !st) {
            error = st.error().description;
            return {};
        }
        runState().dataConnection = c;
        schema::SchemaUpgrader upgrader;
        if (!upgrader.upgrade()) {
            error = upgrader.lastMessage();
            return {};
        }
        runState().dataConnection = Connection();
        c.close();
        made = name;
        return made;
    }

    SqlEngine m_engine;
    QTemporaryDir m_dir;
};

// --- Layout rows ---------------------------------------------------------------

struct Block
{
    int id;
    const char* name;
    int type;
    int hor = 4, ver = 1;
};

void addSheet(const Connection& c, qint64 id, const QString& name, const QString& sheetOpts,
              const QString& sheetDpi = QStringLiteral("10,12,8,9;7,7;1"), int spacingH = 60,
              int spacingV = 48)
{
    exec(c,
         "INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, MAXBLOCK, "
         "SHEETTYPE, SHEETDPI, SHEETOPTS) VALUES (?, ?, 70, 70, 36, 65, ?, ?, 10, 2, ?, ?)",
         {id, name, spacingH, spacingV, sheetDpi, sheetOpts});
}

void addBlocks(const Connection& c, qint64 sheetId, std::initializer_list<Block> blocks)
{
    int y = 100;
    for (const Block& b : blocks) {
        exec(c,
             "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, SHAPE) "
             "VALUES (?, ?, ?, 90, ?, ?, ?, ?, 0)",
             {sheetId, b.id, QString::fromLatin1(b.name), y, b.hor, b.ver, b.type});
        y += 60;
    }
}

void addTest(const Connection& c, qint64 testId, qint64 sheetId, const QString& series = {})
{
    exec(c, "INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (?, ?, ?)",
         {testId, series.isEmpty() ? QVariant() : QVariant(series), QStringLiteral("Test %1").arg(testId)});
    // The key's test-identifier row ties the test to its sheet.
    // Numbered as the program numbers its rows: the largest ID plus 1.
    exec(c,
         "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BASICANS, MQNO) "
         "SELECT COALESCE(MAX(ID), 0) + 1, ?, ?, 'Info1', 'Info1', 'Info1' FROM T603ANSWER",
         {testId, sheetId});
}

void addSubject(const Connection& c, qint64 testId, qint64 subjectId, int startQuestion, int count)
{
    exec(c, "INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (?, ?, ?, ?)",
         {testId, subjectId, count, startQuestion});
}

void setProgramSetting(const Connection& c, int id, const QString& value)
{
    exec(c, "UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?", {value, id});
}

// A row as "blockId:basicAnswer:subject" for readable comparisons.
QStringList rowsOf(const ReadingTemplate& t)
{
    QStringList out;
    for (const TemplateRow& r : t.rows)
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(r.sheetId)
                   .arg(r.blockId, r.basicAnswer)
                   .arg(r.subjectId ? QString::number(*r.subjectId) : QStringLiteral("-"));
    return out;
}

std::string text(const QStringList& l)
{
    return l.join(QLatin1Char(' ')).toStdString();
}

// --- Fixture -------------------------------------------------------------------

class ReadingSessionTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        m_db = std::make_unique<DataDatabase>(GetParam());
        ASSERT_TRUE(m_db->conn.isOpen()) << m_db->error.toStdString();
    }

    const Connection& db() const { return m_db->conn; }

    // The rows a session must never change.
    // The data database's reading template: sheet, BLOCKID, BASICANS, SUBID
    // ("-" for Null) and MQNO of the T603ANSWER rows with EXID 0, by ID.
    QStringList storedTemplate() const
    {
        QStringList out;
        for (const QString& row :
             dump(db(), "SELECT SHEETID, BLOCKID, BASICANS, COALESCE(CAST(SUBID AS VARCHAR(20)), '-'), MQNO "
                        "FROM T603ANSWER WHERE EXID=0 ORDER BY ID"))
            out << QString(row).replace(QLatin1Char('|'), QLatin1Char(':'));
        return out;
    }

    // Rows that opening a session never changes: the answer keys (EXID
    // other than 0) and the program settings.
    QStringList protectedRows() const
    {
        return dump(db(), "SELECT * FROM T603ANSWER WHERE EXID<>0 ORDER BY ID") +
               QStringList{QStringLiteral("--")} +
               dump(db(), "SELECT ID, NAME, DESCR, CRIT1, CRIT4, CRIT6 FROM T000MASTER WHERE MSTID=602 "
                          "ORDER BY ID, NAME");
    }

    // A layout with header blocks out of name order between question blocks,
    // a field, a custom character box and a double-mark block.
    void addMixedLayout(qint64 sheetId, const QString& sheetOpts)
    {
        addSheet(db(), sheetId, QStringLiteral("Mixed"), sheetOpts);
        addBlocks(db(), sheetId,
                  {{1, "QUESTION", 0},
                   {2, "Info", 1, 6, 10},
                   {3, "QUESTION", 0},
                   {4, "Info2", 1, 2, 10},
                   {5, "Info1", 1, 3, 10},
                   {6, "Roll", 1, 5, 10},
                   {7, "QUESTION", 0},
                   {8, "Name", BlockType::IcrCustom, 300, 40},
                   {9, "QUESTION", 0},
                   {10, "Code", BlockType::IcrCustom, 300, 40}});
        exec(db(),
             "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, DESCR) VALUES (8, 'Name', 613, ?, 'A,B,C')",
             {sheetId});
        exec(db(),
             "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT4, CRIT5) VALUES (1, '6', 611, ?, "
             "'DBL', '*')",
             {sheetId});
    }

    std::unique_ptr<DataDatabase> m_db;
};

INSTANTIATE_TEST_SUITE_P(Engines, ReadingSessionTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

TEST_P(ReadingSessionTest, AnswerSheetTemplateHasHeadersThenQuestionsBySubjectThenOtherBlocks)
{
    addMixedLayout(5001, opts("!S005^25!S006^80,20!S025^12!S047^200!"));
    addTest(db(), 41, 5001);
    // Subjects come in subject order; their first questions (STARTQ) play
    // no part: subject 3 takes block 1 though subject 7 starts at question 1.
    addSubject(db(), 41, 7, 1, 2);
    addSubject(db(), 41, 3, 3, 1);
    const QStringList before = protectedRows();

    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.testId = 41;
    request.recognitionLevel = 1;
    auto session = openReadingSession(db(), request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();

    EXPECT_EQ(session->sheetId, 5001); // found from the test's answer key
    EXPECT_EQ(session->firstSheetId, 5001);
    EXPECT_EQ(session->testId, 41);
    EXPECT_FALSE(session->builtInLayouts);
    const QStringList expected{"5001:Info:Info:-",  "5001:Info2:Info2:-", "5001:Info1:Info1:-",
                               "5001:1:QUESTION:3", "5001:3:QUESTION:7",  "5001:7:QUESTION:7",
                               "5001:6:Roll:-",     "5001:8:Name:-",      "5001:10:Code:-"};
    EXPECT_EQ(rowsOf(session->readingTemplate), expected) << text(rowsOf(session->readingTemplate));
    // The same rows are the data database's reading template, in that order,
    // question rows with their block number as MQNO.
    const QStringList stored{"5001:Info:Info:-:Info", "5001:Info2:Info2:-:Info2", "5001:Info1:Info1:-:Info1",
                             "5001:1:QUESTION:3:1",   "5001:3:QUESTION:7:3",      "5001:7:QUESTION:7:7",
                             "5001:6:Roll:-:6",       "5001:8:Name:-:8",          "5001:10:Code:-:10"};
    EXPECT_EQ(storedTemplate(), stored) << text(storedTemplate());
    EXPECT_TRUE(session->readingTemplate.hasQuestions);
    EXPECT_EQ(session->readingTemplate.hasInfo, (std::array<bool, 4>{true, true, true, false}));
    EXPECT_EQ(session->readingTemplate.icrNeed, 4);
    EXPECT_EQ(session->readingTemplate.allowedCharacters.forBlock(5001, "8"), "A,B,C");
    EXPECT_EQ(session->readingTemplate.allowedCharacters.forBlock(5001, "10"),
              AllowedCharacters::defaultList());
    ASSERT_EQ(session->doubleMarkSuffixes.size(), 1u);
    EXPECT_EQ(session->doubleMarkSuffixes.at("6"), "*");

    // The sheet's own settings, and its page prepared at its working resolution.
    EXPECT_EQ(session->settings.dpi, 200);
    EXPECT_EQ(session->settings.responseThreshold, 25);
    EXPECT_EQ(session->settings.upperThreshold, 80);
    EXPECT_EQ(session->settings.probableThreshold, 20);
    EXPECT_EQ(session->settings.maximumSkew, 12);
    const PageFields page = session->pageFields(5001);
    EXPECT_EQ(page.marginTop, 20);
    EXPECT_EQ(page.marginBottom, 24);
    EXPECT_EQ(page.marginLeft, 16);
    EXPECT_EQ(page.marginRight, 18);
    EXPECT_EQ(page.indexWidth, 14);
    EXPECT_DOUBLE_EQ(page.hStep, 20);
    EXPECT_DOUBLE_EQ(page.vStep, 16);

    EXPECT_EQ(protectedRows(), before);
}

TEST_P(ReadingSessionTest, FormTemplateReadsEveryOtherBlockInBlockOrder)
{
    addMixedLayout(5002, opts("!S047^100!"));
    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = 5002;
    auto session = openReadingSession(db(), request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    const QStringList expected{"5002:Info:Info:-",  "5002:Info2:Info2:-", "5002:Info1:Info1:-",
                               "5002:1:QUESTION:-", "5002:3:QUESTION:-",  "5002:6:Roll:-",
                               "5002:7:QUESTION:-", "5002:8:Name:-",      "5002:9:QUESTION:-",
                               "5002:10:Code:-"};
    EXPECT_EQ(rowsOf(session->readingTemplate), expected) << text(rowsOf(session->readingTemplate));
    EXPECT_EQ(session->testId, 0);
    EXPECT_EQ(session->readingTemplate.icrNeed, 0); // the installation reads no hand-printed characters
}

TEST_P(ReadingSessionTest, TwoSessionsOnOneDatabaseKeepTheirOwnTemplates)
{
    addMixedLayout(5003, opts("!S047^200!S005^25!"));
    addTest(db(), 43, 5003);
    addSubject(db(), 43, 1, 1, 4);
    addSheet(db(), 5004, QStringLiteral("Survey"), opts("!S047^150!S005^35!"));
    addBlocks(db(), 5004, {{1, "Info", 1, 8, 10}, {2, "Age", 1, 2, 10}, {3, "Town", 3, 20, 26}});
    // Rows an older choice left as the shared template: the next choice replaces them.
    exec(db(), "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BASICANS, VAL) "
               "VALUES (9000, 0, 5004, '2', 'Age', '17')");
    const QStringList before = protectedRows();

    Connection stationA = db();
    Connection stationB = m_db->second();
    ASSERT_TRUE(stationB.isOpen());

    ReadingSessionRequest answers;
    answers.readerType = ReaderType::AnswerSheets;
    answers.testId = 43;
    answers.sheetId = 5003;
    ReadingSessionRequest forms;
    forms.readerType = ReaderType::Forms;
    forms.sheetId = 5004;

    auto a1 = openReadingSession(stationA, answers);
    auto b = openReadingSession(stationB, forms);
    auto a2 = openReadingSession(stationA, answers);
    ASSERT_TRUE(a1.ok()) << a1.error().description.toStdString();
    ASSERT_TRUE(b.ok()) << b.error().description.toStdString();
    ASSERT_TRUE(a2.ok()) << a2.error().description.toStdString();

    // Station B opening its session changed nothing of station A's.
    EXPECT_EQ(rowsOf(a1->readingTemplate), rowsOf(a2->readingTemplate));
    EXPECT_EQ(a1->settings.dpi, 200);
    EXPECT_EQ(a1->settings.responseThreshold, 25);
    EXPECT_EQ(b->settings.dpi, 150);
    EXPECT_EQ(b->settings.responseThreshold, 35);
    EXPECT_EQ(rowsOf(b->readingTemplate), (QStringList{"5004:Info:Info:-", "5004:2:Age:-", "5004:3:Town:-"}));
    for (const TemplateRow& row : a1->readingTemplate.rows)
        EXPECT_EQ(row.sheetId, 5003);
    EXPECT_EQ(a1->readingTemplate.rows.size(), 10u); // 3 headers, 4 questions, 3 others
    EXPECT_EQ(protectedRows(), before);
    // The stored template is the last choice's, numbered on from the largest ID.
    const QStringList stored = storedTemplate();
    ASSERT_EQ(stored.size(), 10) << text(stored);
    for (const QString& row : stored)
        EXPECT_TRUE(row.startsWith("5003:")) << row.toStdString();
    // Numbered on from the largest ID left once the old template went.
    const int keyMax = dump(db(), "SELECT MAX(ID) FROM T603ANSWER WHERE EXID<>0").value(0).toInt();
    const QStringList ids = dump(db(), "SELECT ID FROM T603ANSWER WHERE EXID=0 ORDER BY ID");
    ASSERT_EQ(ids.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ids[i].toInt(), keyMax + 1 + i);
    stationB.close();
}

TEST_P(ReadingSessionTest, SeriesTakesTheSubjectsOfTheNewestTestOfTheSeriesOnTheSheet)
{
    addSheet(db(), 5005, QStringLiteral("Series sheet"), opts("!S047^100!"));
    addBlocks(db(), 5005,
              {{1, "Info", 1}, {2, "Info1", 1}, {3, "QUESTION", 0}, {4, "QUESTION", 0}, {5, "QUESTION", 0}});
    addTest(db(), 51, 5005, QStringLiteral("5"));
    addSubject(db(), 51, 1, 1, 3);
    addTest(db(), 52, 5005, QStringLiteral("5"));
    addSubject(db(), 52, 4, 1, 1);
    addSubject(db(), 52, 9, 2, 1);
    addTest(db(), 60, 5005, QStringLiteral("6")); // another series: not taken
    addSubject(db(), 60, 2, 1, 3);

    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.series = QStringLiteral("5");
    request.sheetId = 5005;
    auto session = openReadingSession(db(), request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    EXPECT_EQ(session->testId, 0); // each sheet's test is read from the sheet
    EXPECT_EQ(session->subjectTestId, 52);
    EXPECT_EQ(rowsOf(session->readingTemplate), (QStringList{"5005:Info:Info:-", "5005:Info1:Info1:-",
                                                             "5005:3:QUESTION:4", "5005:4:QUESTION:9"}));

    // A series text is a value, never SQL: this one names no series.
    const QStringList before = protectedRows();
    request.series = QStringLiteral("5' OR '1'='1");
    auto odd = openReadingSession(db(), request);
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error().number, TemplateMessage::TestNotComplete);
    EXPECT_EQ(protectedRows(), before);
}

TEST_P(ReadingSessionTest, DuplexReadsTheBackPageWithItsOwnTestAndSettings)
{
    addSheet(db(), 5006, QStringLiteral("Front"), opts("!S047^200!S025^8!"));
    addBlocks(db(), 5006, {{1, "Info", 1}, {2, "Info1", 1}, {3, "QUESTION", 0}, {4, "QUESTION", 0}});
    addSheet(db(), 5007, QStringLiteral("Back"), opts("!S047^150!S025^20!"), QStringLiteral("5,5,5,5;9,9;0"));
    addBlocks(db(), 5007, {{1, "QUESTION", 0}, {2, "QUESTION", 0}, {3, "Remark", 3, 10, 26}});
    exec(db(),
         "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT4, CRIT5) VALUES (1, '3', 611, 5007, 'DBL', "
         "'#')");
    addTest(db(), 70, 5006);
    addSubject(db(), 70, 1, 1, 2);
    exec(db(), "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BASICANS) "
               "SELECT COALESCE(MAX(ID), 0) + 1, 71, 5007, '1', 'QUESTION' FROM T603ANSWER");
    addSubject(db(), 71, 5, 1, 2);

    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.testId = 70;
    request.sheetId = 5006;
    request.duplex = true;
    auto session = openReadingSession(db(), request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    EXPECT_EQ(session->backTestId, 71);
    EXPECT_EQ(session->readingTemplate.pageCount, 2);
    EXPECT_EQ(rowsOf(session->readingTemplate),
              (QStringList{"5006:Info:Info:-", "5006:Info1:Info1:-", "5006:3:QUESTION:1", "5006:4:QUESTION:1",
                           "5007:1:QUESTION:5", "5007:2:QUESTION:5", "5007:3:Remark:-"}));
    EXPECT_EQ(session->settingsFor(5006).dpi, 200);
    EXPECT_EQ(session->settingsFor(5007).dpi, 150);
    EXPECT_EQ(session->settingsFor(5007).maximumSkew, 20);
    EXPECT_EQ(session->pageFields(5007).indexWidth, 14); // 9 at 150 dpi, halves to even
    EXPECT_EQ(session->pageFields(5007).digitStart, 0);
    EXPECT_TRUE(session->doubleMarkSuffixesFor(5006).empty());
    EXPECT_EQ(session->doubleMarkSuffixesFor(5007).at("3"), "#");

    // Without a later test keyed on the back page there is nothing to read it for.
    exec(db(), "DELETE FROM T603ANSWER WHERE EXID=71");
    auto missing = openReadingSession(db(), request);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().number, TemplateMessage::DuplexTestNotFound);
    EXPECT_TRUE(missing.error().description.contains("5007"));
    // The back test is looked up before the pages are counted: with the
    // back page gone too, that is still what is said.
    exec(db(), "DELETE FROM T600SHEET WHERE SHEETID=5007");
    auto neither = openReadingSession(db(), request);
    ASSERT_FALSE(neither.ok());
    EXPECT_EQ(neither.error().number, TemplateMessage::DuplexTestNotFound)
        << neither.error().description.toStdString();
}

// Bad input: a clear error naming the sheet and what is wrong, nothing written.
struct BadCase
{
    const char* what;
    const char* sheetOpts;
    const char* sheetDpi;
    int roleHor; // Hor of the "Roll" block
    qint64 requestedSheet;
    const char* mustName[2];
    bool rowsStay = false; // a setting read after the rows were written
};

TEST_P(ReadingSessionTest, BadInputGivesAnErrorNamingTheSheetAndLeavesNoTemplateButTheRowsWrittenBeforeIt)
{
    const BadCase cases[] = {
        {"empty value",
         "!S005^30!S047^!",
         "10,10,10,10;7,7;1",
         5,
         6001,
         {"\"Broken\" (6001)", "setting 47"},
         true},
        {"not numeric", "!S005^3x!", "10,10,10,10;7,7;1", 5, 6001, {"\"Broken\" (6001)", "setting 5"}, true},
        {"truncated list",
         "!S060^10,10,10!",
         "10,10,10,10;7,7;1",
         5,
         6001,
         {"\"Broken\" (6001)", "setting 60"},
         true},
        {"truncated margins", "!S005^30!", "10,10;7", 5, 6001, {"\"Broken\" (6001)", "SHEETDPI"}},
        {"sheet no longer there", "!S005^30!", "10,10,10,10;7,7;1", 5, 6099, {"6099", "no longer exists"}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        exec(db(), "DELETE FROM T600SHEET");
        exec(db(), "DELETE FROM T600BLOCK");
        addSheet(db(), 6001, QStringLiteral("Broken"), opts(c.sheetOpts), QString::fromLatin1(c.sheetDpi));
        addBlocks(db(), 6001, {{1, "Info", 1}, {2, "Roll", 1, c.roleHor, 10}});
        exec(db(), "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BASICANS) "
                   "SELECT COALESCE(MAX(ID), 0) + 1, 0, 6001, 'Info', 'Info' FROM T603ANSWER");
        const QStringList before = protectedRows();
        ReadingSessionRequest request;
        request.readerType = ReaderType::Forms;
        request.sheetId = c.requestedSheet;
        auto session = openReadingSession(db(), request);
        ASSERT_FALSE(session.ok());
        for (const char* part : c.mustName)
            EXPECT_TRUE(session.error().description.contains(QString::fromUtf8(part)))
                << session.error().description.toStdString();
        EXPECT_EQ(protectedRows(), before);
        // The earlier template goes all the same.
        const QStringList kept{"6001:Info:Info:-:Info", "6001:2:Roll:-:2"};
        EXPECT_EQ(storedTemplate(), c.rowsStay ? kept : QStringList()) << text(storedTemplate());
    }
}

// A block of no columns or no rows is taken into the template like any
// other: it reads as nothing, the choice does not refuse it.
TEST_P(ReadingSessionTest, ABlockWithoutColumnsOrRowsIsTaken)
{
    addSheet(db(), 6002, QStringLiteral("Thin"), opts("!S005^30!"));
    addBlocks(db(), 6002, {{1, "Info", 1}, {2, "Roll", 1, 0, 10}, {3, "Code", 1, 4, 0}});
    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = 6002;
    auto session = openReadingSession(db(), request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    EXPECT_EQ(rowsOf(session->readingTemplate),
              (QStringList{"6002:Info:Info:-", "6002:2:Roll:-", "6002:3:Code:-"}));
}

TEST_P(ReadingSessionTest, ATestWhoseSheetIsMissingNamesTheTestAndTheSheet)
{
    addTest(db(), 80, 6100); // its key lies on a sheet that was deleted
    addSubject(db(), 80, 1, 1, 5);
    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.testId = 80;
    auto session = openReadingSession(db(), request);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error().number, TemplateMessage::SheetDataNotFound);
    EXPECT_TRUE(session.error().description.contains("6100"));
    EXPECT_TRUE(session.error().description.contains("test 80"));

    request.testId = 81; // no answer key at all
    auto unknown = openReadingSession(db(), request);
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.error().description.contains("Test 81"));
}

TEST_P(ReadingSessionTest, BuiltInLayoutsOnlyRefuseAStoredLayoutNamingTheSetting)
{
    // A test on the installation's own layout, and one on a sheet nobody has.
    addSheet(db(), 1000001, QStringLiteral("School"), opts("!S047^100!"));
    addBlocks(db(), 1000001, {{1, "Info", 1}, {2, "Info1", 1}, {3, "QUESTION", 0, 5, 1}});
    addTest(db(), 21, 1000001);
    addSubject(db(), 21, 1, 1, 1);
    addTest(db(), 22, 6400);
    addSubject(db(), 22, 1, 1, 1);
    struct Case
    {
        const char* panel;
        qint64 testId;
        bool opens;
        QStringList named, notNamed;
        const char* leads; // the message begins with its cause
    };
    const Case cases[] = {
        {"1",
         21,
         false,
         {"1000001", "test 21", "Setting 26", "OPERATION PANEL", "Set it to 0"},
         {"no longer exists", "NOT FOUND"},
         "Setting 26 "},
        {"1",
         22,
         false,
         {"6400", "test 22", "is not a built-in layout"},
         {"etting 26"},
         "SHEET DATA NOT FOUND!"},
        {"0", 21, true, {}, {}, ""},
        {"0", 22, false, {"6400", "test 22", "no longer exists"}, {"etting 26"}, "SHEET DATA NOT FOUND!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("setting 26 = %1, test %2").arg(c.panel).arg(c.testId).toStdString());
        setProgramSetting(db(), 26, QString::fromLatin1(c.panel));
        ReadingSessionRequest request;
        request.readerType = ReaderType::AnswerSheets;
        request.testId = c.testId;
        auto session = openReadingSession(db(), request);
        ASSERT_EQ(session.ok(), c.opens) << (session.ok() ? "" : session.error().description.toStdString());
        if (c.opens) continue;
        EXPECT_EQ(session.error().number, TemplateMessage::SheetDataNotFound);
        const QString text = session.error().description;
        for (const QString& part : c.named)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " | " << text.toStdString();
        for (const QString& part : c.notNamed)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << " | " << text.toStdString();
        EXPECT_TRUE(text.startsWith(QLatin1String(c.leads))) << text.toStdString();
    }
}

TEST_P(ReadingSessionTest, NoSettingsTextAndNoProgramSettingsIsRefused)
{
    addSheet(db(), 6200, QStringLiteral("Bare"), QString());
    addBlocks(db(), 6200, {{1, "Info", 1}, {2, "Roll", 1}});
    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = 6200;

    // Without a text of its own the sheet reads with the program settings.
    setProgramSetting(db(), 47, QStringLiteral("300"));
    auto fromProgram = openReadingSession(db(), request);
    ASSERT_TRUE(fromProgram.ok()) << fromProgram.error().description.toStdString();
    EXPECT_EQ(fromProgram->settings.dpi, 300);

    exec(db(), "DELETE FROM T000MASTER WHERE MSTID=602");
    auto none = openReadingSession(db(), request);
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().description.contains("\"Bare\" (6200)"));
    EXPECT_TRUE(none.error().description.contains("SHEETOPTS"));
}

// Setting 55 is the program's read mode, which the window offers as it
// opens; the choice of a sheet does not read it, so a bad value there does
// not refuse the sheet.
TEST_P(ReadingSessionTest, TheDefaultReadModeComesFromSetting55AndTheSheetChoiceIgnoresIt)
{
    addSheet(db(), 6300, QStringLiteral("Modes"), opts("!S047^100!"));
    addBlocks(db(), 6300, {{1, "Info", 1}, {2, "Roll", 1}});
    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = 6300;
    const std::pair<const char*, ReadMode> modes[] = {
        {"0", ReadMode::Auto}, {"1", ReadMode::Alert}, {"2", ReadMode::Manual}};
    for (const auto& [value, mode] : modes) {
        setProgramSetting(db(), 55, QString::fromLatin1(value));
        auto stored = storedDefaultReadMode(db());
        ASSERT_TRUE(stored.ok()) << stored.error().description.toStdString();
        EXPECT_EQ(*stored, mode) << value;
    }
    for (const char* bad : {"7", "-1", "auto"}) {
        SCOPED_TRACE(bad);
        setProgramSetting(db(), 55, QString::fromLatin1(bad));
        auto stored = storedDefaultReadMode(db());
        ASSERT_FALSE(stored.ok());
        EXPECT_TRUE(stored.error().description.contains("setting 55"))
            << stored.error().description.toStdString();
        auto session = openReadingSession(db(), request);
        EXPECT_TRUE(session.ok()) << session.error().description.toStdString();
    }
}

// --- Built-in layouts ------------------------------------------------------------

struct BuiltInCase
{
    qint64 sheetId;
    double hStep, vStep;            // grid spacing, 100-dpi pixels
    double sheetWidth, sheetHeight; // expected index mark spans
};

TEST_P(ReadingSessionTest, EachBuiltInLayoutYieldsTheProgramSettingsAndItsGeometry)
{
    // Built-in layouts carry no settings text: they read with the program settings.
    setProgramSetting(db(), 26, QStringLiteral("1"));
    setProgramSetting(db(), 5, QStringLiteral("28"));
    setProgramSetting(db(), 6, QStringLiteral("85,20"));
    setProgramSetting(db(), 25, QStringLiteral("15"));
    setProgramSetting(db(), 42, QStringLiteral("140"));
    setProgramSetting(db(), 47, QStringLiteral("200"));
    const BuiltInCase cases[] = {
        {226, 50, 20, 15 * 50, 53 * 20}, {231, 50, 20, 15 * 50, 53 * 20},    {232, 33, 20, 23 * 33, 53 * 20},
        {234, 33, 20, 23 * 33, 53 * 20}, {999001, 20, 16, 37 * 20, 66 * 16},
    };
    for (const BuiltInCase& c : cases) {
        SCOPED_TRACE(c.sheetId);
        ReadingSessionRequest request;
        request.readerType = ReaderType::Forms;
        request.sheetId = c.sheetId;
        auto session = openReadingSession(db(), request);
        ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
        EXPECT_TRUE(session->builtInLayouts);
        EXPECT_EQ(session->settings.dpi, 200);
        EXPECT_EQ(session->settings.responseThreshold, 28);
        EXPECT_EQ(session->settings.upperThreshold, 85);
        EXPECT_EQ(session->settings.probableThreshold, 20);
        EXPECT_EQ(session->settings.blackWhiteThreshold, 140);
        EXPECT_EQ(session->settings.maximumSkew, 15);
        const PageFields page = session->pageFields(c.sheetId);
        EXPECT_DOUBLE_EQ(page.scale, 2);
        EXPECT_DOUBLE_EQ(page.hStep, c.hStep);
        EXPECT_DOUBLE_EQ(page.vStep, c.vStep);
        EXPECT_DOUBLE_EQ(page.sheetWidth, c.sheetWidth);
        EXPECT_DOUBLE_EQ(page.sheetHeight, c.sheetHeight);
        EXPECT_NEAR(page.bubbleWidth, 0.7 * c.hStep * 2, 1e-4);
        EXPECT_EQ(page.marginTop, 20); // 10,10,10,10 at 200 dpi
        EXPECT_EQ(page.indexWidth, 14);
        EXPECT_FALSE(session->readingTemplate.rows.empty());
        EXPECT_EQ(session->readingTemplate.rows.front().blockId, "Info");
    }

    // A built-in answer sheet matches its question blocks to the test's subjects.
    addTest(db(), 90, 232);
    addSubject(db(), 90, 1, 1, 20);
    addSubject(db(), 90, 2, 21, 30);
    ReadingSessionRequest answers;
    answers.readerType = ReaderType::AnswerSheets;
    answers.testId = 90;
    auto session = openReadingSession(db(), answers);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    const auto& rows = session->readingTemplate.rows;
    ASSERT_EQ(rows.size(), 52u); // Info, Info1 and 50 questions; the rest of the 100 blocks get none
    EXPECT_EQ(rows[2].subjectId, 1);
    EXPECT_EQ(rows[21].subjectId, 1);
    EXPECT_EQ(rows[22].subjectId, 2);
    EXPECT_EQ(rows[51].blockId, "50");

    // A built-in layout is one page: a duplex choice finds no back page, not
    // even where the next built-in identifier follows it (231 then 232), and
    // no back-page test is looked up (test 91 has none on 232).
    addTest(db(), 91, 231);
    addSubject(db(), 91, 1, 1, 20);
    ReadingSessionRequest forms;
    forms.readerType = ReaderType::Forms;
    forms.sheetId = 231;
    ReadingSessionRequest front231 = answers;
    front231.testId = 91;
    for (ReadingSessionRequest request : {answers, forms, front231}) {
        SCOPED_TRACE(request.sheetId + request.testId);
        ASSERT_TRUE(openReadingSession(db(), request).ok()) << "read as one page it opens";
        request.duplex = true;
        auto duplex = openReadingSession(db(), request);
        ASSERT_FALSE(duplex.ok());
        EXPECT_EQ(duplex.error().number, TemplateMessage::SheetDataNotFound)
            << duplex.error().description.toStdString();
        EXPECT_TRUE(duplex.error().description.startsWith("SHEET DATA NOT FOUND!"));
    }
}

// The rebuild writes each row as it adds it: a test without subjects, or
// with more questions than the page has blocks, or a back page without
// blocks, stops it with the rows added so far left as the template. A back
// test that is not found stops it before any row.
TEST_P(ReadingSessionTest, AFailedRebuildLeavesTheRowsItAddedBeforeTheFailure)
{
    addSheet(db(), 6300, QStringLiteral("Front"), opts("!S047^100!"));
    addBlocks(db(), 6300, {{1, "Info", 1}, {2, "Info1", 1}, {3, "QUESTION", 0}, {4, "QUESTION", 0}});
    addSheet(db(), 6301, QStringLiteral("Back"), opts("!S047^100!"));
    addBlocks(db(), 6301, {{1, "Info2", 1}});
    addTest(db(), 90, 6300); // no subject
    addTest(db(), 91, 6300);
    addSubject(db(), 91, 1, 1, 1);
    addSubject(db(), 91, 2, 2, 2); // three questions on two blocks
    addTest(db(), 92, 6300);
    addSubject(db(), 92, 1, 1, 2);
    exec(db(), "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BASICANS) "
               "SELECT COALESCE(MAX(ID), 0) + 1, 93, 6301, 'Info2', 'Info2' FROM T603ANSWER");
    addSubject(db(), 93, 1, 1, 1);
    struct Case
    {
        qint64 testId;
        bool duplex;
        int message;
        QStringList stored;
    };
    const Case cases[] = {
        {90, false, TemplateMessage::TestNotComplete, {"6300:Info:Info:-:Info", "6300:Info1:Info1:-:Info1"}},
        {91,
         false,
         TemplateMessage::BlockCountMismatch,
         {"6300:Info:Info:-:Info", "6300:Info1:Info1:-:Info1", "6300:3:QUESTION:1:3", "6300:4:QUESTION:2:4"}},
        {92,
         true,
         TemplateMessage::SheetDataInvalid,
         {"6300:Info:Info:-:Info", "6300:Info1:Info1:-:Info1", "6300:3:QUESTION:1:3", "6300:4:QUESTION:1:4"}},
        {93, true, TemplateMessage::DuplexTestNotFound, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.testId);
        // The template of an earlier choice, replaced all the same.
        exec(db(), "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BASICANS) "
                   "SELECT COALESCE(MAX(ID), 0) + 1, 0, 6301, 'Old', 'Old' FROM T603ANSWER");
        ReadingSessionRequest request;
        request.readerType = ReaderType::AnswerSheets;
        request.testId = c.testId;
        request.sheetId = 6300;
        request.duplex = c.duplex;
        auto session = openReadingSession(db(), request);
        ASSERT_FALSE(session.ok());
        EXPECT_EQ(session.error().number, c.message) << session.error().description.toStdString();
        EXPECT_EQ(storedTemplate(), c.stored) << text(storedTemplate());
    }
}

} // namespace
} // namespace vendrel
