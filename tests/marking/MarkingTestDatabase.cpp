/*
 * Gives each test a new SQLite data database, built and upgraded from the base schema in a
 * temporary folder, with helpers that fill it. SetUp points the global run state at the database
 * and TearDown clears it again. The helpers go through exec and scalar, which turn a failed
 * statement into a test failure that shows the SQL and the database's message.
 */
#include "MarkingTestDatabase.h"

#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vendrel::test {

void MarkingTestDatabase::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/");
    db = Connection::openSqlite(path + QStringLiteral("DBOMR12.mdb"), nullptr, true);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery(db.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    ASSERT_TRUE(schema::createBaseSchema(db).ok());
    // Must come before the upgrade, which is given no connection and finds the database through
    // the run state.
    runState().GCONN = db;
    runState().GDATAPATH = path;
    schema::SchemaUpgrader upgrader;
    ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
}

void MarkingTestDatabase::TearDown()
{
    runState().GCONN = Connection();
    runState().GDATAPATH.clear();
}

void MarkingTestDatabase::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    // A fatal failure leaves only this helper; the calling test runs on unless it checks for one.
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QVariant MarkingTestDatabase::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    // An ASSERT needs a function returning void, so this one records the failure and goes on.
    // Without a row the result is a Null string, which toInt reads as 0.
    EXPECT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q.next() ? q.value(0) : QVariant(QString());
}

void MarkingTestDatabase::addTest(qint64 testId, const QString& name,
                                  const QList<std::pair<qint64, int>>& subjects)
{
    exec(QStringLiteral("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (?, '', ?)"), {testId, name});
    // Each pair is a subject and its question count; every subject starts at question 1.
    for (const auto& [subject, count] : subjects)
        exec(QStringLiteral(
                 "INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ, MAXMK) VALUES (?, ?, ?, 1, 0)"),
             {testId, subject, count});
}

qint64 MarkingTestDatabase::addKeyRow(qint64 testId, const QString& blockId, int blockType, int options,
                                      qint64 subject, qint64 scheme, qint64 sheetId, const QString& key)
{
    exec(QStringLiteral("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, HOR, VER, BASICANS, SUBID, QTYPEID, "
                        "BLOCKTYPE, TAGID, MQNO) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, 0, ?)"),
         {testId, sheetId, blockId, options, key, subject, scheme, blockType, blockId});
    // The highest ID is the new row's as long as IDs rise and nothing else inserts in between.
    return scalar(QStringLiteral("SELECT MAX(ID) FROM T603ANSWER")).toLongLong();
}

void MarkingTestDatabase::addScheme(qint64 id, const QString& name, double fullMark)
{
    // Only the full mark can be chosen; the other five marks are 0.
    exec(QStringLiteral("INSERT INTO T602QTYPE (QTYPEID, QTYPE, QTPOS, QTNEG, QTBON, PQTPOS, PQTNEG, PQTBON) "
                        "VALUES (?, ?, ?, 0, 0, 0, 0, 0)"),
         {id, name, fullMark});
}

} // namespace vendrel::test
