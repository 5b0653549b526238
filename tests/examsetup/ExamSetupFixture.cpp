/*
 * Sets up the data database for an exam-setup test and fills it with layouts, subjects and
 * settings through plain SQL. SetUp has to succeed before a helper is used, since they work on its
 * connection or data folder. TearDown empties the run state again, because that outlives the test.
 */
#include "ExamSetupFixture.h"

#include "core/PanelPassword.h"

#include <QFile>
#include <QSqlQuery>

namespace vendrel::test {

void ExamSetupFixture::SetUp()
{
    ASSERT_TRUE(data.ready()) << data.error.toStdString();
    dataFolder = data.folder;
    db = data.db;
}

void ExamSetupFixture::TearDown()
{
    setPanelPasswordAsker({});
    runState().dataConnection = Connection();
    runState().GDATAPATH.clear();
}

void ExamSetupFixture::exec(const QString& sql, const QVariantList& params)
{
    data.exec(sql, params);
}

QVariant ExamSetupFixture::scalar(const QString& sql, const QVariantList& params)
{
    // A failed query and an empty result both give an invalid value, which reads as 0 or as an
    // empty string once converted.
    QSqlQuery q(db.database());
    if (!runQuery(q, sql, params) || !q.next()) return {};
    return q.value(0);
}

qint64 ExamSetupFixture::count(const QString& table, const QString& where, const QVariantList& params)
{
    // The table and condition become part of the statement, so values belong in params.
    return scalar("SELECT COUNT(*) FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where), params)
        .toLongLong();
}

void ExamSetupFixture::addLayout(qint64 sheetId, const QStringList& infoBlocks, int questionBlocks)
{
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (?, ?)",
         {sheetId, QString("Layout %1").arg(sheetId)});
    int block = 1;
    for (const QString& name : infoBlocks) {
        exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) "
             "VALUES (?,?,?,?,?,?,?,1)",
             {sheetId, block, name, 10 * block, 20, 10, 6});
        ++block;
    }
    // Numbering goes on after the identifier blocks. BOXX counts up from 100, so a test can tell
    // from a copied row which block it came from.
    for (int q = 0; q < questionBlocks; ++q, ++block)
        exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) "
             "VALUES (?,?,'QUESTION',?,?,4,1,0)",
             {sheetId, block, 100 + q, 500 + 30 * q});
}

void ExamSetupFixture::addSubject(qint64 id, const QString& name)
{
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES (?, ?, 600, 0, 0, 0)",
         {id, name});
}

void ExamSetupFixture::setSetting(int id, const QString& value)
{
    QSqlQuery q(db.database());
    ASSERT_TRUE(runQuery(q, "UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?", {value, id}));
    // An UPDATE that meets no row is no error in SQL, so a setting number that does not exist
    // shows up only here.
    ASSERT_EQ(q.numRowsAffected(), 1) << id;
}

void ExamSetupFixture::touchFile(const QString& name)
{
    // No slash is put in between, so dataFolder must end in one.
    QFile f(dataFolder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

bool ExamSetupFixture::fileExists(const QString& name) const
{
    return QFile::exists(dataFolder + name);
}

} // namespace vendrel::test
