#include "scoring/SeriesSplit.h"

#include "core/ValueDatabaseFiles.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/TransactionGuard.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cstdio>

namespace vendrel::scoring {

namespace {

bool run(QSqlQuery& q, const QString& sql, const QVariantList& params = {})
{
    q.setForwardOnly(true);
    return runQuery(q, sql, params);
}

// Writes the test's rows of the series database into a new file.
bool writeTestDatabase(const Connection& series, qint64 test, const QString& file, QString& why)
{
    QFile::remove(file);
    {
        Connection target = Connection::openSqlite(file, &why, true, false);
        if (!target.isOpen()) return false;
        QSqlQuery tables(series.database());
        if (!run(tables, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name IN "
                                        "('TBLDATA','TBLPHOTO')"))) {
            why = tables.lastError().text();
            return false;
        }
        while (tables.next()) {
            QSqlQuery create(target.database());
            if (!run(create, tables.value(0).toString())) {
                why = create.lastError().text();
                return false;
            }
        }
        target.close();
    }
    QSqlQuery q(series.database());
    if (!run(q, QStringLiteral("ATTACH DATABASE ? AS split"), {file})) {
        why = q.lastError().text();
        return false;
    }
    bool ok = false;
    {
        TransactionGuard guard(series);
        ok = guard.active() &&
             run(q, QStringLiteral("INSERT INTO split.TBLDATA SELECT * FROM main.TBLDATA WHERE C1N=?"),
                 {test});
        QSqlQuery hasPhotos(series.database());
        if (ok &&
            run(hasPhotos,
                QStringLiteral("SELECT COUNT(*) FROM split.sqlite_master WHERE name='TBLPHOTO'")) &&
            hasPhotos.next() && hasPhotos.value(0).toInt() > 0)
            ok = run(
                q,
                QStringLiteral("INSERT INTO split.TBLPHOTO SELECT * FROM main.TBLPHOTO WHERE SHEETREADID IN "
                               "(SELECT SHEETREADID FROM main.TBLDATA WHERE C1N=?)"),
                {test});
        hasPhotos.finish();
        if (!ok) why = q.lastError().text();
        ok = ok && guard.commit();
    }
    q.finish();
    QSqlQuery detach(series.database());
    run(detach, QStringLiteral("DETACH DATABASE split"));
    return ok;
}

} // namespace

SeriesSplitReport splitSeriesDatabase(const Connection& db, const QString& dataFolder, const QString& series)
{
    SeriesSplitReport report;
    // The series code becomes part of a file name.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!safe.match(series).hasMatch()) {
        report.notices << QStringLiteral("series \"%1\": not a valid series code; skipped").arg(series);
        return report;
    }
    QSqlQuery sheetQuery(db.database());
    if (!run(sheetQuery,
             QStringLiteral(
                 "SELECT SHEETID FROM T603ANSWER AS A INNER JOIN T605TEST AS T ON A.EXID=T.EXID WHERE "
                 "A.EXID<>0 AND BLOCKID='Info1' AND EXTYPE=? GROUP BY SHEETID,EXTYPE"),
             {series}) ||
        !sheetQuery.next())
        return report;
    const qint64 sheet = sheetQuery.value(0).toLongLong();
    const QString seriesFile = valueDatabaseFile(dataFolder, seriesValueDatabaseName(sheet, series));
    const QFileInfo seriesInfo(seriesFile);
    if (!seriesInfo.exists()) return report;
    QString why;
    Connection source = Connection::openSqlite(seriesFile, &why, false, false);
    if (!source.isOpen()) return report;

    QSqlQuery tests(source.database());
    if (!run(tests, QStringLiteral("SELECT DISTINCT C1N FROM TBLDATA WHERE C1N IS NOT NULL ORDER BY C1N"))) {
        report.notices << QStringLiteral("%1: %2").arg(seriesFile, tests.lastError().text());
        return report;
    }
    QList<qint64> testIds;
    while (tests.next())
        testIds << tests.value(0).toLongLong();
    tests.finish();
    for (const qint64 test : testIds) {
        const QString target = valueDatabaseFile(dataFolder, testValueDatabaseName(sheet, test));
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() && targetInfo.lastModified() >= seriesInfo.lastModified()) continue;
        // A file another station has open is not replaced under it.
        const FileUseLock sole = FileUseLock::acquire(target, FileUseLock::Mode::Exclusive);
        if (!sole.held()) {
            report.notices << QStringLiteral("%1: in use; not replaced").arg(target);
            continue;
        }
        const QString scratch = target + QStringLiteral(".tmp");
        if (!writeTestDatabase(source, test, scratch, why) ||
            std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(target).constData()) != 0) {
            QFile::remove(scratch);
            report.notices << QStringLiteral("%1: not written: %2").arg(target, why);
            continue;
        }
        report.testsWritten << test;
    }
    return report;
}

} // namespace vendrel::scoring
