/*
 * Splits the value database of a series into one value database per test. splitSeriesDatabase
 * finds the series' file through the answer key and test tables, lists the tests in it, and for
 * each locks the target, has a scratch file filled and renames that over the target. A target is
 * thus not touched until its copy is complete. A series with nothing to split gives an empty
 * report; a failure during the split ends the run, and the tests written before it stay in the
 * report.
 */
#include "scoring/SeriesSplit.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/TransactionGuard.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace vendrel::scoring {

namespace {

// Writes the test's rows of the series database into a new file.
bool writeTestDatabase(const Connection& series, qint64 test, const QString& file, QString& why)
{
    // A scratch file left by an interrupted run could already hold the tables, and creating them
    // again would fail.
    QFile::remove(file);
    {
        Connection target = Connection::openSqlite(file, &why, true, false);
        if (!target.isOpen()) return false;
        // sqlite_master keeps the CREATE statement of each table. Running it in the new file gives
        // the same columns in the same order, which the SELECT * copies below rely on.
        auto tables = database().query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND "
                                                      "name IN ('TBLDATA','TBLPHOTO')"),
                                       series);
        if (!tables) {
            why = tables.error().description;
            return false;
        }
        for (; !tables->eof(); tables->moveNext()) {
            if (Status st = database().executeDirect(tables->value(0).toString(), target); !st) {
                why = st.error().description;
                return false;
            }
        }
        // Closed before the series connection attaches the same file, so that the copy is the work
        // of one connection.
        target.close();
    }
    // ATTACH cannot run inside a transaction.
    if (Status st = database().executeDirect(QStringLiteral("ATTACH DATABASE ? AS split"), series, {file});
        !st) {
        why = st.error().description;
        return false;
    }
    bool ok = false;
    {
        // One transaction covers both copies, so sheets and their photos are committed together.
        TransactionGuard guard(series);
        Status copied = guard.active()
                            ? database().executeDirect(
                                  QStringLiteral("INSERT INTO split.TBLDATA SELECT * FROM main.TBLDATA "
                                                 "WHERE C1N=?"),
                                  series, {test})
                            : Status(guard.error());
        ok = copied.ok();
        if (ok) {
            // TBLPHOTO is in the new file only if the series database has it; without this check
            // the insert would fail on a series without photos.
            auto hasPhotos = database().query(
                QStringLiteral("SELECT COUNT(*) FROM split.sqlite_master WHERE name='TBLPHOTO'"), series);
            if (hasPhotos && !hasPhotos->eof() && hasPhotos->value(0).toInt() > 0) {
                // Photos are found through the SHEETREADID of the test's sheets, the same C1N
                // choosing both.
                copied = database().executeDirect(
                    QStringLiteral(
                        "INSERT INTO split.TBLPHOTO SELECT * FROM main.TBLPHOTO WHERE SHEETREADID IN "
                        "(SELECT SHEETREADID FROM main.TBLDATA WHERE C1N=?)"),
                    series, {test});
                ok = copied.ok();
            }
        }
        if (!ok && guard.active()) why = copied.error().description;
        ok = ok && guard.commit();
    }
    // Runs after the guard's block has ended, since SQLite does not detach a database inside a
    // transaction.
    database().executeDirect(QStringLiteral("DETACH DATABASE split"), series);
    return ok;
}

} // namespace

SeriesSplitReport splitSeriesDatabase(const Connection& db, const QString& dataFolder, const QString& series)
{
    SeriesSplitReport report;
    // The series code becomes part of a file name. Reading never stores a
    // series value database under another code, so there is none to split.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!safe.match(series).hasMatch()) return report;
    // The sheet number is needed for the file names of both the series and its tests; the first
    // row found supplies it.
    auto sheetQuery = database().query(
        QStringLiteral("SELECT SHEETID FROM T603ANSWER AS A INNER JOIN T605TEST AS T ON A.EXID=T.EXID WHERE "
                       "A.EXID<>0 AND BLOCKID='Info1' AND EXTYPE=? GROUP BY SHEETID,EXTYPE"),
        db, {series});
    if (!sheetQuery || sheetQuery->eof()) return report;
    const qint64 sheet = sheetQuery->value(0).toLongLong();
    const QString seriesFile = valueDatabaseFile(dataFolder, seriesValueDatabaseName(sheet, series));
    const QFileInfo seriesInfo(seriesFile);
    if (!seriesInfo.exists()) return report;
    QString why;
    Connection source = Connection::openSqlite(seriesFile, &why, false, false);
    if (!source.isOpen()) return report;
    // A file that is no database opens all the same and fails at its first
    // read: it is skipped like one that does not open.
    if (!database().query(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), source)) return report;

    // C1N holds the test's identifier. Rows where it is Null belong to no test and go into no
    // file.
    auto tests = database().query(
        QStringLiteral("SELECT DISTINCT C1N FROM TBLDATA WHERE C1N IS NOT NULL ORDER BY C1N"), source);
    if (!tests) {
        report.failure = tests.error();
        return report;
    }
    // The identifiers are gathered and the recordset closed first, so that no open query remains
    // on the connection that attaches and detaches a file for each test.
    QList<qint64> testIds;
    for (; !tests->eof(); tests->moveNext())
        testIds << tests->value(0).toLongLong();
    database().closeRecordset(*tests);
    for (const qint64 test : testIds) {
        const QString target = valueDatabaseFile(dataFolder, testValueDatabaseName(sheet, test));
        // Every split makes each test's file again from the series' reads.
        // A file another station has open is not replaced under it.
        const FileUseLock sole = FileUseLock::acquire(target, FileUseLock::Mode::Exclusive);
        // The lock lives until the end of this pass of the loop, so it covers both the copying and
        // the rename.
        if (!sole.held()) {
            report.failure = Error(-1, QStringLiteral("%1 is in use and cannot be made again from the "
                                                      "series' value database.")
                                           .arg(QFileInfo(target).fileName()));
            return report;
        }
        // The scratch file lies beside its target because a rename does not reliably work across
        // file systems.
        const QString scratch = target + QStringLiteral(".tmp");
        // The rename is tried only after the copy has succeeded; if either fails, the scratch file
        // is removed.
        if (!writeTestDatabase(source, test, scratch, why) ||
            std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(target).constData()) != 0) {
            QFile::remove(scratch);
            report.failure =
                Error(-1, QStringLiteral("%1 was not written: %2").arg(QFileInfo(target).fileName(), why));
            return report;
        }
        report.testsWritten << test;
    }
    return report;
}

} // namespace vendrel::scoring
