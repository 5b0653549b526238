#include "examsetup/TestDataRemoval.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "examsetup/TestSeries.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/TransactionGuard.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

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

Result<QList<NamedTest>> otherTestsReadIntoTheSeries(const Connection& db, const QString& dataFolder,
                                                     qint64 testId, int seriesDigits)
{
    QList<qint64> others;
    if (dataFolder.isEmpty()) return QList<NamedTest>();
    const QRegularExpression pattern = seriesValueDatabasesOfAnySheet(testSeries(testId, seriesDigits));
    const QDir dir(dataFolder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (!pattern.match(name).hasMatch()) continue;
        QString why;
        // Only looked at: the file is not marked as in use by this look.
        Connection values = Connection::openSqlite(dir.filePath(name), &why, false, false);
        if (!values.isOpen()) return Error(-1, QStringLiteral("%1 cannot be opened: %2").arg(name, why));
        auto tests = database().query(
            QStringLiteral("SELECT DISTINCT C1N FROM TBLDATA WHERE C1N IS NOT NULL AND C1N <> ?"), values,
            {testId});
        if (!tests) {
            values.close();
            return Error(tests.error().number, QStringLiteral("%1: %2").arg(name, tests.error().description));
        }
        for (; !tests->eof(); tests->moveNext()) {
            const qint64 id = tests->value(0).toLongLong();
            if (!others.contains(id)) others << id;
        }
        values.close();
    }
    std::sort(others.begin(), others.end());
    QList<NamedTest> named;
    for (qint64 id : others) {
        auto title = database().query(QStringLiteral("SELECT EXNAME FROM T605TEST WHERE EXID = ?"), db, {id});
        if (!title) return title.error();
        named << NamedTest{id, title->eof() ? QString() : title->value(0).toString().trimmed()};
    }
    return named;
}

} // namespace vendrel
