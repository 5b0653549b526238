// The back pages' rows moved to their own layout's value database.

#include "reading/DuplexPairMove.h"
#include "platform/db/SqlDialect.h"
#include "schema/server/ServerTables.h"
#include "support/EngineConnection.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A fatal assertion here ends this helper, not the test that called it, so the test carries on
// after a failed statement. The failure text holds the SQL and the driver's message to tell which
// statement it was.
void run(Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// Stores one sheet as a data row and a picture row that share ID, sheet, form, duplicate number
// and read number. The picture's bytes are "img-" plus the value, so "back77" goes with
// "img-back77" and a mixed-up pair shows in the results.
void addSheet(Connection& db, qint64 id, qint64 sheet, const QString& form, int stn, qint64 readId,
              const QString& value)
{
    run(db,
        "INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,SHEETREADID) "
        "VALUES(?,?,?,?,'0',0,'1',?,?)",
        {id, sheet, form, stn, value, readId});
    run(db,
        "INSERT INTO TBLPHOTO(ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) VALUES(?,?,?,?,'0',0,?,?)",
        {id, sheet, form, stn, QByteArray("img-") + value.toUtf8(), readId});
}

// Joins the fields of each result row with commas, so that a table compares with a list such as
// "231,77,front77". A failed query adds a test failure and gives an empty list. Where several rows
// are expected, the query needs an ORDER BY.
QStringList rows(Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    EXPECT_TRUE(runQuery(q, sql)) << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << q.value(i).toString();
        out << fields.join(',');
    }
    return out;
}

} // namespace

TEST(DuplexPairMove, BackPagesGoToTheirOwnValueDatabase)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // The target already holds form 77, duplicate 0, under keys the incoming rows use too.
    {
        // Built and closed before the move, which writes to this same file.
        Connection target = Connection::openSqlite(folder + "OMRVALUE_232.mdb", nullptr, true, false);
        ASSERT_TRUE(ensureValueTables(target).ok());
        addSheet(target, 1, 232, "77", 0, 1, "old");
        target.close();
    }
    Connection source = Connection::openSqlite(folder + "OMRVALUE_231.mdb", nullptr, true, false);
    ASSERT_TRUE(ensureValueTables(source).ok());
    // Front and back of a form share a read number, 1 for form 77 and 2 for form 78, and differ in
    // the sheet: 231 in front, 232 behind. Rows 2 and 4 are the ones that must leave.
    addSheet(source, 1, 231, "77", 0, 1, "front77");
    addSheet(source, 2, 232, "77", 0, 1, "back77");
    addSheet(source, 3, 231, "78", 0, 2, "front78");
    addSheet(source, 4, 232, "78", 0, 2, "back78");

    auto moved = moveBackPageRows(source, {ReaderType::Forms, 231, folder});
    ASSERT_TRUE(moved.ok()) << moved.error().description.toStdString();
    EXPECT_EQ(moved->movedSheets, 2);
    EXPECT_EQ(moved->movedPhotos, 2);
    EXPECT_EQ(rows(source, "SELECT SHEETID,FRMID,READVAL FROM TBLDATA ORDER BY ID"),
              (QStringList{"231,77,front77", "231,78,front78"}));
    EXPECT_EQ(rows(source, "SELECT COUNT(*) FROM TBLPHOTO WHERE SHEETID<>231"), QStringList{"0"});
    source.close();

    // Opened again to read what the move left in the file. IDs 2 and 4 are free there and stay as
    // they were, while read numbers 1 and 2 become 2 and 3 because the old sheet holds 1.
    Connection target = Connection::openSqlite(folder + "OMRVALUE_232.mdb", nullptr, false, false);
    // The old row moved one duplicate number up; the incoming ones got fresh keys after it.
    EXPECT_EQ(rows(target, "SELECT ID,FRMID,STN,READVAL,SHEETREADID FROM TBLDATA ORDER BY ID"),
              (QStringList{"1,77,1,old,1", "2,77,0,back77,2", "4,78,0,back78,3"}));
    // The pictures must get the same duplicate and read numbers as their data rows. The cast turns
    // the blob into text that the list can compare.
    EXPECT_EQ(rows(target, "SELECT ID,FRMID,STN,CAST(PIC AS TEXT),SHEETREADID FROM TBLPHOTO ORDER BY ID"),
              (QStringList{"1,77,1,img-old,1", "2,77,0,img-back77,2", "4,78,0,img-back78,3"}));
}

TEST(DuplexPairMove, AnswerSheetsMoveWhateverTheirTest)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    Connection source = Connection::openSqlite(folder + "OMRVALUE_231(12).mdb", nullptr, true, false);
    ASSERT_TRUE(ensureValueTables(source).ok());
    // Both rows carry test 12, the number in the file name's parentheses. No pictures are stored,
    // so the move also has to cope with an empty picture table.
    run(source, "INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,C1N,SHEETREADID) "
                "VALUES(1,231,'5',0,12,1),(2,232,'5',0,12,1)");
    auto moved = moveBackPageRows(source, {ReaderType::AnswerSheets, 231, folder});
    ASSERT_TRUE(moved.ok()) << moved.error().description.toStdString();
    EXPECT_EQ(moved->movedSheets, 1);
    // The sheet number in the file name changes from 231 to 232 and the "(12)" stays. Nothing was
    // set up under that name, so the move has to provide the file itself.
    ASSERT_EQ(moved->targets, QStringList{folder + "OMRVALUE_232(12).mdb"});
    EXPECT_EQ(rows(source, "SELECT SHEETID FROM TBLDATA"), QStringList{"231"});
}

TEST(DuplexPairMove, FailedPairDeletedFromTheValueDatabase)
{
    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.filePath("OMRVALUE_231.mdb"), nullptr, true, false);
    ASSERT_TRUE(ensureValueTables(db).ok());
    addSheet(db, 1, 231, "77", 0, 1, "front77");
    addSheet(db, 2, 232, "77", 0, 1, "back77");
    addSheet(db, 3, 231, "78", 0, 2, "front78");
    addSheet(db, 4, 232, "78", 0, 2, "back78");
    // The same form on the same sheet, but as duplicate 1: it must outlive the deletion of
    // duplicate 0.
    addSheet(db, 5, 231, "78", 1, 3, "again78");
    // Sheet 231 alone is named, yet its back page on 232 goes too: rows 3 and 4 are deleted, while
    // both pages of form 77 and the duplicate in row 5 stay.
    ASSERT_TRUE(deletePairRows(db, {231, "78", 0, 0, {}}).ok());
    EXPECT_EQ(rows(db, "SELECT READVAL FROM TBLDATA ORDER BY ID"),
              (QStringList{"front77", "back77", "again78"}));
    EXPECT_EQ(rows(db, "SELECT ID FROM TBLPHOTO ORDER BY ID"), (QStringList{"1", "2", "5"}));
}

// The parameter is the database engine. The fixture holds no state, so the test body opens the
// engine and builds its own tables.
class PairDeletionOnServerTables : public ::testing::TestWithParam<SqlEngine>
{
};

TEST_P(PairDeletionOnServerTables, RowsOfTheSuffixTablesGo)
{
    test::EngineDatabase engine(GetParam());
    if (!engine.conn.isValid() || !engine.conn.isOpen()) GTEST_SKIP() << engine.error.toStdString();
    Connection& db = engine.conn;
    // The parentheses in the suffix make the quotes around the table name necessary.
    run(db, "CREATE TABLE \"TBLDATA_231(12)\" (SRID INTEGER PRIMARY KEY, SHID INTEGER, FRMID VARCHAR(255), "
            "DUPID INTEGER, TESTID INTEGER)");
    run(db, "CREATE TABLE \"TBLVALUES_231(12)\" (VLID INTEGER PRIMARY KEY, SRID INTEGER, RVAL VARCHAR(255))");
    run(db, "CREATE TABLE \"TBLPHOTOS_231(12)\" (PHID INTEGER PRIMARY KEY, SRID INTEGER, PTID INTEGER)");
    run(db, "INSERT INTO \"TBLDATA_231(12)\" VALUES (1,231,'5',0,12),(2,232,'5',0,12),(3,231,'6',0,12),"
            "(4,231,'5',1,12)");
    // Value and picture rows carry no form or sheet, just the SRID of their data row. The deletion
    // can find them through that number alone, so it has to be known before the data rows are
    // gone.
    run(db, "INSERT INTO \"TBLVALUES_231(12)\" VALUES (1,1,'a'),(2,2,'b'),(3,3,'c'),(4,4,'d')");
    run(db, "INSERT INTO \"TBLPHOTOS_231(12)\" VALUES (1,1,0),(2,2,0),(3,3,0)");
    // Rows 1 and 2 match form 5, duplicate 0, test 12, as the front and back of one pair. Row 3 is
    // another form and row 4 is duplicate 1.
    ASSERT_TRUE(deletePairRows(db, {231, "5", 0, 12, "_231(12)"}).ok());
    EXPECT_EQ(rows(db, "SELECT SRID FROM \"TBLDATA_231(12)\" ORDER BY SRID"), (QStringList{"3", "4"}));
    EXPECT_EQ(rows(db, "SELECT RVAL FROM \"TBLVALUES_231(12)\" ORDER BY VLID"), (QStringList{"c", "d"}));
    EXPECT_EQ(rows(db, "SELECT PHID FROM \"TBLPHOTOS_231(12)\" ORDER BY PHID"), QStringList{"3"});
    // A suffix with a double quote in it gives an error instead of becoming part of a table name.
    EXPECT_FALSE(deletePairRows(db, {231, "5", 0, 12, "_x\"; DROP"}).ok());
}

// The engine's name becomes the end of the test's name. GoogleTest requires such names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, PairDeletionOnServerTables,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

class PairMoveOnServerTables : public ::testing::TestWithParam<ReaderType>
{
};

// The back pages read into the batch's tables go to their own layout's
// tables: fresh read numbers there, values and pictures with their form, a
// form already there moved one duplicate number up, the source left with
// the front pages only.
TEST_P(PairMoveOnServerTables, BackPagesGoToTheirOwnLayoutsTables)
{
    // The engine is fixed, since a check below uses the Postgres function encode(). The test's
    // parameter is the reader type instead, and without a server the test is skipped.
    test::EngineDatabase engine(SqlEngine::Postgres);
    if (!engine.conn.isValid() || !engine.conn.isOpen()) GTEST_SKIP() << engine.error.toStdString();
    Connection& db = engine.conn;
    const bool answerSheets = GetParam() == ReaderType::AnswerSheets;
    // Answer sheets have tables per sheet and test, "_231(12)", and forms have tables per sheet,
    // "_231".
    const QString source = answerSheets ? "_231(12)" : "_231";
    const QString target = answerSheets ? "_232(12)" : "_232";
    ASSERT_TRUE(schema::createReadDataTables(source, db).ok());
    ASSERT_TRUE(schema::createReadDataTables(target, db).ok());
    const auto t = [](const char* base, const QString& suffix) {
        return SqlDialect::ident(QString(base) + suffix);
    };
    // Stores a form with one value and returns the SRID the database gave it, so that a picture
    // can be attached. It uses EXPECT because a function that returns a value can't hold a fatal
    // assertion; if the insert fails, the number is 0.
    const auto addForm = [&](const QString& suffix, qint64 sheet, const QString& form, int dup,
                             const QString& value) -> qint64 {
        QSqlQuery q(db.database());
        EXPECT_TRUE(runQuery(
            q,
            "INSERT INTO " + t("TBLDATA", suffix) +
                " (SHID,FRMID,DUPID,TESTID,FILENM,READTIME) VALUES (?,?,?,12,'f','t') RETURNING SRID",
            {sheet, form, dup}))
            << q.lastError().text().toStdString();
        const qint64 srid = q.next() ? q.value(0).toLongLong() : 0;
        run(db,
            "INSERT INTO " + t("TBLVALUES", suffix) +
                " (SRID,QNO,BLKNM,RVAL,RES,MRK) VALUES (?,0,'Info',?,'X',0)",
            {srid, value});
        return srid;
    };
    // The target already holds form 77 (duplicate 0).
    addForm(target, 232, "77", 0, "old77");
    addForm(source, 231, "77", 0, "front77");
    const qint64 back77 = addForm(source, 232, "77", 0, "back77");
    addForm(source, 231, "78", 0, "front78");
    addForm(source, 232, "78", 0, "back78");
    // Of the two back pages just this one gets a picture, which is why two sheets but one picture
    // are counted as moved.
    run(db, "INSERT INTO " + t("TBLPHOTOS", source) + " (SRID,PTID,PIC) VALUES (?,1,?)",
        {back77, QByteArray("jpeg77")});

    auto moved = moveServerBackPageRows(db, ServerPairMoveRequest{GetParam(), 231, source});
    ASSERT_TRUE(moved.ok()) << moved.error().description.toStdString();
    EXPECT_EQ(moved->movedSheets, 2);
    EXPECT_EQ(moved->movedPhotos, 1);
    // On the server a target is a table suffix, where the SQLite move lists file paths.
    EXPECT_EQ(moved->targets, QStringList{target});

    // The join proves that the values were given the new read number of their form: a value left
    // under its old number would drop out or show beside another form.
    EXPECT_EQ(rows(db, "SELECT FRMID || '/' || DUPID || '=' || V.RVAL FROM " + t("TBLDATA", target) +
                           " D JOIN " + t("TBLVALUES", target) +
                           " V ON V.SRID=D.SRID ORDER BY D.FRMID, D.DUPID"),
              (QStringList{"77/0=back77", "77/1=old77", "78/0=back78"}));
    EXPECT_EQ(rows(db, "SELECT D.FRMID || ':' || encode(P.PIC, 'escape') FROM " + t("TBLPHOTOS", target) +
                           " P JOIN " + t("TBLDATA", target) + " D ON D.SRID=P.SRID"),
              QStringList{"77:jpeg77"});
    EXPECT_EQ(rows(db, "SELECT COUNT(DISTINCT SRID) FROM " + t("TBLDATA", target)), QStringList{"3"});
    EXPECT_EQ(rows(db, "SELECT V.RVAL FROM " + t("TBLDATA", source) + " D JOIN " + t("TBLVALUES", source) +
                           " V ON V.SRID=D.SRID ORDER BY D.SRID"),
              (QStringList{"front77", "front78"}));
    // Counted without a join, so that values left behind without their data row would show. Four
    // were stored and the two of the back pages must be gone.
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM " + t("TBLVALUES", source)), QStringList{"2"});
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM " + t("TBLPHOTOS", source)), QStringList{"0"});
    // A form added to the target afterwards gets a read number of its own.
    run(db, "INSERT INTO " + t("TBLDATA", target) +
                " (SHID,FRMID,DUPID,TESTID,FILENM,READTIME) VALUES (232,'79',0,12,'f','t')");
    // The insert above names no SRID and so takes the table's next number. That number must lie
    // beyond those of the moved rows, or the insert would clash with one of them.
    EXPECT_EQ(rows(db, "SELECT COUNT(DISTINCT SRID) FROM " + t("TBLDATA", target)), QStringList{"4"});
}

INSTANTIATE_TEST_SUITE_P(ReaderTypes, PairMoveOnServerTables,
                         ::testing::Values(ReaderType::Forms, ReaderType::AnswerSheets),
                         [](const auto& info) {
                             return std::string(info.param == ReaderType::Forms ? "Forms" : "AnswerSheets");
                         });
