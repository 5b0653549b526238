#include "examsetup/TestDataRemoval.h"

#include "core/Database.h"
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

// Removes one database file unless someone holds it open; its SQLite
// companions go with it.
bool removeDatabaseFile(const QString& file)
{
    FileUseLock lock = FileUseLock::acquire(file, FileUseLock::Mode::Exclusive);
    if (!lock.held()) return false;
    if (!QFile::remove(file)) return false;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    lock.release();
    QFile::remove(FileUseLock::companionOf(file));
    return true;
}

bool removeMatching(const QString& dataFolder, const QRegularExpression& pattern)
{
    bool ok = true;
    const QDir dir(dataFolder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (!pattern.match(name).hasMatch()) continue;
        if (!removeDatabaseFile(dir.filePath(name))) ok = false;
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
    if (!tx.commit()) return tx.error();
    return {};
}

bool removeValueDatabases(const QString& dataFolder, qint64 testId, int seriesDigits)
{
    // No data folder: never the working folder instead.
    if (dataFolder.isEmpty()) return true;
    const bool seriesOk =
        removeMatching(dataFolder, seriesValueDatabasesOfAnySheet(testSeries(testId, seriesDigits)));
    const bool testOk = removeMatching(dataFolder, testValueDatabasesOfAnySheet(testId));
    return seriesOk && testOk;
}

} // namespace vendrel
