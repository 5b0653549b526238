#include "examsetup/TestDataRemoval.h"

#include "core/Database.h"
#include "core/SharedTableName.h"
#include "core/ValueDatabaseFiles.h"
#include "examsetup/TestSeries.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/TransactionGuard.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vendrel {

namespace {

QStringList statementsOf(TestRemoval form)
{
    switch (form) {
    case TestRemoval::Change:
        return {QStringLiteral("DELETE FROM T603ANSWER WHERE EXID IN (0, ?)"),
                QStringLiteral("DELETE FROM T604LINKQ WHERE EXID = ?"),
                QStringLiteral("DELETE FROM T601DATA WHERE EXID = ?"),
                QStringLiteral("DELETE FROM QVALUE WHERE TESTID = ?")};
    case TestRemoval::Mapping:
        return {QStringLiteral("DELETE FROM T601DATA WHERE EXID = ?"),
                QStringLiteral("DELETE FROM T606SUBJECT WHERE EXID = ?"),
                QStringLiteral("DELETE FROM T603ANSWER WHERE EXID IN (0, ?)"),
                QStringLiteral("DELETE FROM T604LINKQ WHERE EXID = ?"),
                QStringLiteral("DELETE FROM QVALUE WHERE TESTID = ?")};
    case TestRemoval::Delete:
        return {QStringLiteral("DELETE FROM T601DATA WHERE EXID = ?"),
                QStringLiteral("DELETE FROM T603ANSWER WHERE EXID IN (0, ?)"),
                QStringLiteral("DELETE FROM T604LINKQ WHERE EXID = ?"),
                QStringLiteral("DELETE FROM T606SUBJECT WHERE EXID = ?"),
                QStringLiteral("DELETE FROM T605TEST WHERE EXID = ?"),
                QStringLiteral("DELETE FROM QVALUE WHERE TESTID = ?"),
                QStringLiteral("DELETE FROM TMPOMR"),
                QStringLiteral("DELETE FROM TMPOMR1")};
    }
    return {};
}

// A series' value database holds the read sheets of every test of the
// series: only this test's reads and their pictures go, and the file only
// once no read is left in it.
bool removeTestReadsFromSeriesDatabase(const QString& file, qint64 testId)
{
    Database& data = database();
    {
        Connection values = Connection::openSqlite(file);
        if (!values.isOpen()) return false;
        Status failure;
        const bool holdsReads = data.tableExists(QStringLiteral("TBLDATA"), values, &failure);
        if (!failure) return false;
        if (holdsReads) {
            TransactionGuard tx(values);
            if (!tx.active()) return false;
            const bool hasPictures = data.tableExists(QStringLiteral("TBLPHOTO"), values, &failure);
            if (!failure) return false;
            if (hasPictures &&
                !data.execute(QStringLiteral("DELETE FROM TBLPHOTO WHERE SHEETREADID IN "
                                             "(SELECT SHEETREADID FROM TBLDATA WHERE C1N = ?)"),
                              values, {testId})
                     .ok())
                return false;
            if (!data.execute(QStringLiteral("DELETE FROM TBLDATA WHERE C1N = ?"), values, {testId}).ok())
                return false;
            if (!tx.commit()) return false;
            auto left = data.query(QStringLiteral("SELECT COUNT(*) FROM TBLDATA"), values);
            if (!left) return false;
            if (!left->eof() && left->value(0).toLongLong() > 0) return true;
        }
        values.close();
    }
    return removeDatabaseFileNotInUse(file);
}

// Every file of the data folder whose name matches, by `remove`; false when
// any of them failed (the others are still tried).
template <typename Remove>
bool removeMatching(const QString& dataFolder, const QRegularExpression& pattern, Remove remove)
{
    bool ok = true;
    const QDir dir(dataFolder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (!pattern.match(name).hasMatch()) continue;
        if (!remove(dir.filePath(name))) ok = false;
    }
    return ok;
}

} // namespace

Status removeTestRows(const Connection& db, qint64 testId, TestRemoval form)
{
    TransactionGuard tx(db);
    if (!tx.active()) return tx.error();
    for (const QString& sql : statementsOf(form)) {
        const QVariantList params = sql.contains(QLatin1Char('?')) ? QVariantList{testId} : QVariantList{};
        const Status st = database().execute(sql, db, params);
        if (!st.ok()) return st;
    }
    if (form == TestRemoval::Delete) {
        // A search in this run keeps its score rows in a temporary TMPOMR of
        // the connection, which the plain name reaches; the data database's
        // own TMPOMR, which holds a copy of them, is emptied by its full name.
        auto shared = sharedTableName(db, QStringLiteral("TMPOMR"));
        if (!shared.ok()) return shared.error();
        if (!shared->isEmpty())
            if (const Status st = database().execute(QStringLiteral("DELETE FROM ") + *shared, db); !st.ok())
                return st;
    }
    if (!tx.commit()) return tx.error();
    return {};
}

bool removeValueDatabases(const QString& dataFolder, qint64 testId, int seriesDigits)
{
    // No data folder: never the working folder instead.
    if (dataFolder.isEmpty()) return true;
    const bool seriesOk = removeMatching(
        dataFolder, seriesValueDatabasesOfAnySheet(testSeries(testId, seriesDigits)),
        [testId](const QString& file) { return removeTestReadsFromSeriesDatabase(file, testId); });
    const bool testOk =
        removeMatching(dataFolder, testValueDatabasesOfAnySheet(testId), removeDatabaseFileNotInUse);
    return seriesOk && testOk;
}

} // namespace vendrel
