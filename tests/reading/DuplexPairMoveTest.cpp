// The back pages' rows moved to their own layout's value database.

#include "reading/DuplexPairMove.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

void run(Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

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
        Connection target = Connection::openSqlite(folder + "OMRVALUE_232.mdb", nullptr, true, false);
        ASSERT_TRUE(ensureValueTables(target).ok());
        addSheet(target, 1, 232, "77", 0, 1, "old");
        target.close();
    }
    Connection source = Connection::openSqlite(folder + "OMRVALUE_231.mdb", nullptr, true, false);
    ASSERT_TRUE(ensureValueTables(source).ok());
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

    Connection target = Connection::openSqlite(folder + "OMRVALUE_232.mdb", nullptr, false, false);
    // The old row moved one duplicate number up; the incoming ones got fresh keys after it.
    EXPECT_EQ(rows(target, "SELECT ID,FRMID,STN,READVAL,SHEETREADID FROM TBLDATA ORDER BY ID"),
              (QStringList{"1,77,1,old,1", "2,77,0,back77,2", "4,78,0,back78,3"}));
    EXPECT_EQ(rows(target, "SELECT ID,FRMID,STN,CAST(PIC AS TEXT),SHEETREADID FROM TBLPHOTO ORDER BY ID"),
              (QStringList{"1,77,1,img-old,1", "2,77,0,img-back77,2", "4,78,0,img-back78,3"}));
}

TEST(DuplexPairMove, AnswerSheetsMoveWhateverTheirTest)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    Connection source = Connection::openSqlite(folder + "OMRVALUE_231(12).mdb", nullptr, true, false);
    ASSERT_TRUE(ensureValueTables(source).ok());
    run(source, "INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,C1N,SHEETREADID) "
                "VALUES(1,231,'5',0,12,1),(2,232,'5',0,12,1)");
    auto moved = moveBackPageRows(source, {ReaderType::AnswerSheets, 231, folder});
    ASSERT_TRUE(moved.ok()) << moved.error().description.toStdString();
    EXPECT_EQ(moved->movedSheets, 1);
    ASSERT_EQ(moved->targets, QStringList{folder + "OMRVALUE_232(12).mdb"});
    EXPECT_EQ(rows(source, "SELECT SHEETID FROM TBLDATA"), QStringList{"231"});
}
