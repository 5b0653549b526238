// The online-test row of a failed form, on both engines, and from a batch.

#include "reading/OnlineTestRow.h"
#include "reading/BatchReader.h"
#include "schema/server/ServerTables.h"
#include "support/EngineConnection.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// The files of the folder read as answer sheets of test 12 on layout 231,
// the online-test rows going to `onlineTestDb`.
BatchCounts readAsAnswerSheetsOfTest12(const QString& folder, const QStringList& files,
                                       Connection& onlineTestDb, BatchObserver& observer)
{
    // Layout 231 and test 12 are the numbers the stored rows must show again as SHID and EXID. The
    // test number is given twice, once in the session's request and once in the options of the
    // run.
    ReadingSession session;
    session.request = {ReaderType::AnswerSheets, 12, 0, {}};
    session.sheetId = session.firstSheetId = 231;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    BatchReader reader(session, prompt, fields);
    BatchOptions opt;
    opt.folder = folder;
    opt.fileList = files;
    opt.testId = 12;
    // The options hold a bare pointer, so the caller's connection must stay alive until the run
    // has returned.
    opt.onlineTestDb = &onlineTestDb;
    return reader.run(opt, observer);
}

// Turns each row into one string, its columns joined by '|', so that a whole result compares with
// one list, for example "4711|12|earlier". A Null and an empty text both come out as an empty
// part.
QStringList rows(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    // A failed statement marks the test as failed but does not stop it. The loop below then finds
    // no row and the list comes back empty.
    EXPECT_TRUE(runQuery(q, sql)) << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << q.value(i).toString();
        out << fields.join('|');
    }
    return out;
}

// The online-test tables: the server's own definitions, or on SQLite the
// columns the row uses.
bool makeOnlineTables(const Connection& db)
{
    // SQLite numbers an INTEGER PRIMARY KEY by itself, which is why the inserts of these tests
    // leave SRID out. FRMID is NOT NULL without a default, so a row without a form number must be
    // given an empty text.
    if (db.engine() == SqlEngine::Postgres) return schema::createOnlineTestDataTables(0, db, true).ok();
    QSqlQuery q(db.database());
    return runQuery(
               q,
               "CREATE TABLE T6004DATA (SRID INTEGER PRIMARY KEY, SHID BIGINT NOT NULL DEFAULT 0, "
               "FRMID VARCHAR(255) NOT NULL, DUPID VARCHAR(255) NOT NULL DEFAULT '0', EXID BIGINT NOT NULL "
               "DEFAULT 0, FILENM VARCHAR(255), READTIME TIMESTAMP, FINTIME TIMESTAMP, LOGINCNT BIGINT, "
               "MYEMK DOUBLE PRECISION, MYFMK DOUBLE PRECISION, MYPRTILE DOUBLE PRECISION, DTERRTAG "
               "VARCHAR(255))") &&
           runQuery(q, "CREATE TABLE T6005VALUES (VLID INTEGER PRIMARY KEY, SRID BIGINT NOT NULL DEFAULT 0)");
}

// The parameter is the engine. The fixture keeps no state, since each test opens its own database.
class OnlineTestRowTest : public ::testing::TestWithParam<SqlEngine>
{
};

} // namespace

// The form number is the third part between dashes, cut at the next dash or dot. With two parts
// there is no form number and the result is empty.
TEST(OnlineTestRow, FormIdFromFileName)
{
    EXPECT_EQ(formIdFromFileName("A-12-4711.jpg"), "4711");
    EXPECT_EQ(formIdFromFileName("A-12-4711-x.b.jpg"), "4711");
    EXPECT_EQ(formIdFromFileName("A-12.jpg"), "");
}

TEST_P(OnlineTestRowTest, AFormFailedTwiceHasOneRowTheSecondAndNoValues)
{
    test::EngineDatabase engine(GetParam());
    // An engine that cannot be reached skips its run with the reason instead of failing it.
    if (!engine.conn.isOpen()) GTEST_SKIP() << engine.error.toStdString();
    const Connection& db = engine.conn;
    ASSERT_TRUE(makeOnlineTables(db));
    {
        QSqlQuery q(db.database());
        ASSERT_TRUE(runQuery(q, "INSERT INTO T6004DATA (SHID,FRMID,DUPID,EXID) VALUES (231,'4711','0',12)"));
        // This must run before the row of test 13 is added: it copies every SRID in the table, and
        // here that is the one row of test 12. The row of test 13 has the same form number and
        // shows that the replacement goes by test as well.
        ASSERT_TRUE(runQuery(q, "INSERT INTO T6005VALUES (SRID) SELECT SRID FROM T6004DATA"));
        ASSERT_TRUE(runQuery(q, "INSERT INTO T6004DATA (SHID,FRMID,DUPID,EXID) VALUES (231,'4711','0',13)"));
    }
    ASSERT_TRUE(writeFailedOnlineForm(db, {231, "4711", 12, "/scans/A-12-4711.jpg", "first"}).ok());
    // The apostrophe in the path would end the text early in a statement put together without
    // binding or escaping.
    ASSERT_TRUE(
        writeFailedOnlineForm(db, {231, "4711", 12, "/scans/O'Brien-12-4711.jpg", "UNREADABLE FILE"}).ok());
    EXPECT_EQ(rows(db, "SELECT SHID,FRMID,DUPID,EXID,FILENM,DTERRTAG FROM T6004DATA WHERE EXID=12"),
              QStringList{"231|4711|0|12|/scans/O'Brien-12-4711.jpg|UNREADABLE FILE"});
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM T6005VALUES"), QStringList{"0"});
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM T6004DATA WHERE EXID=13"), QStringList{"1"});
    // The seeded rows were inserted without READTIME, so the single row that has one is the row
    // just written.
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM T6004DATA WHERE READTIME IS NOT NULL"), QStringList{"1"});

    // A file whose name holds no form number still leaves its row, under an
    // empty form number (the column takes no Null).
    ASSERT_TRUE(writeFailedOnlineForm(db, {231, formIdFromFileName("12_5002.jpg"), 14, "/scans/12_5002.jpg",
                                           "DUPLICATE ID OF CANDIDATE"})
                    .ok());
    // The brackets tell an empty text from a Null: joining a Null with || gives Null, which would
    // read as "" and not as "[]".
    EXPECT_EQ(rows(db, "SELECT '[' || FRMID || ']',FILENM FROM T6004DATA WHERE EXID=14"),
              QStringList{"[]|/scans/12_5002.jpg"});
}

// The lambda's text becomes part of the test name, so it must differ for each engine and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, OnlineTestRowTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

TEST(OnlineTestRow, BatchWritesTheRowOfAFailedFileBeforeItsRename)
{
    test::EngineDatabase engine(SqlEngine::Sqlite);
    ASSERT_TRUE(engine.conn.isOpen());
    ASSERT_TRUE(makeOnlineTables(engine.conn));
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    {
        QFile f(d + "A-12-4711.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text cannot be decoded as a picture, which makes the file fail. Leaving the block
        // closes the file, so its content is on disk and no handle is open when the batch renames
        // it.
        f.write("not an image");
    }
    BatchObserver observer;
    const BatchCounts counts = readAsAnswerSheetsOfTest12(d, {"A-12-4711.jpg"}, engine.conn, observer);
    EXPECT_EQ(counts.issues, 1);
    EXPECT_TRUE(QFile::exists(d + "UNR_A-12-4711.jpg"));
    // The order shows in the stored path: it still has the old name, while the file on disk
    // already begins with UNR_.
    EXPECT_EQ(rows(engine.conn, "SELECT SHID,FRMID,EXID,FILENM FROM T6004DATA"),
              QStringList{"231|4711|12|" + d + "A-12-4711.jpg"});
}

// A row the database refuses is told to the operator at once, in the form of
// a failed statement; the file is still set aside and the batch goes on with
// the next one. The form's earlier row stays whole.
TEST(OnlineTestRow, ARowThatCannotBeWrittenIsToldAndTheFileStillRenamed)
{
    test::EngineDatabase engine(SqlEngine::Sqlite);
    ASSERT_TRUE(engine.conn.isOpen());
    ASSERT_TRUE(makeOnlineTables(engine.conn));
    {
        QSqlQuery q(engine.conn.database());
        ASSERT_TRUE(runQuery(q, "INSERT INTO T6004DATA (SHID,FRMID,DUPID,EXID,DTERRTAG) "
                                "VALUES (231,'4711','0',12,'earlier')"));
        // The trigger must come after the seeded row, as it refuses every insert. It lets deletes
        // through, so the earlier row survives only if its removal is undone together with the
        // failed insert.
        ASSERT_TRUE(runQuery(q, "CREATE TRIGGER refuse BEFORE INSERT ON T6004DATA "
                                "BEGIN SELECT RAISE(ABORT, 'rows refused'); END"));
    }
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    for (const char* name : {"A-12-4711.jpg", "A-12-4712.jpg"}) {
        QFile f(d + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    struct : BatchObserver
    {
        QStringList shown;
        // The number of finished sheets at the moment of the first message; -1 means that no
        // message came.
        int finishedWhenShown = -1;
        int finished = 0;
        void sheetFinished(const SheetOutcome&) override { ++finished; }
        void failureToShow(const QString& message) override
        {
            if (shown.isEmpty()) finishedWhenShown = finished;
            shown << message;
        }
    } observer;
    const BatchCounts counts =
        readAsAnswerSheetsOfTest12(d, {"A-12-4711.jpg", "A-12-4712.jpg"}, engine.conn, observer);
    EXPECT_EQ(counts.issues, 2);
    EXPECT_TRUE(QFile::exists(d + "UNR_A-12-4711.jpg"));
    EXPECT_TRUE(QFile::exists(d + "UNR_A-12-4712.jpg"));
    ASSERT_EQ(observer.shown.size(), 2) << observer.shown.join('|').toStdString();
    // Messages held back until the end of the batch would give 2 here, and one sent after its own
    // file was finished would give 1.
    EXPECT_EQ(observer.finishedWhenShown, 0) << "told while its file is in work";
    for (const QString& message : observer.shown) {
        // The dot does not match a line break, so the database's text must stand on the line
        // directly below the error number, which may be negative.
        EXPECT_TRUE(QRegularExpression("^ERROR# -?\\d+\r\n.*rows refused").match(message).hasMatch())
            << message.toStdString();
    }
    EXPECT_EQ(rows(engine.conn, "SELECT FRMID,EXID,DTERRTAG FROM T6004DATA"), QStringList{"4711|12|earlier"});
}
