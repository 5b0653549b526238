/*
 * Supplies the results tests with their data in two separate ways. One part fills a score database
 * with a fixed school and runs the score search on it, handing back the rows found. The other
 * writes small SQLite value databases and later reads a table back as sorted strings, so a test
 * can compare what is left with a plain list. The writer and the reader must agree on which column
 * of each table holds the test number.
 */
#include "ResultsTestData.h"

#include "platform/db/Connection.h"
#include "reports/ResultSearch.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace vendrel::test {

void addSchoolResults(ScoreTestDatabase& db)
{
    db.addSubject(1, QStringLiteral("PHYSICS"));
    db.addSubject(2, QStringLiteral("CHEMISTRY"));
    db.addTest(101, QStringLiteral("PHYSICS"), QDate(2026, 3, 14));
    db.addTest(102, QStringLiteral("CHEMISTRY"), QDate(2026, 11, 2));
    db.exec(QStringLiteral("UPDATE T605TEST SET EXTYPE='A' WHERE EXID=101"));
    db.exec(QStringLiteral("UPDATE T605TEST SET EXTYPE='B' WHERE EXID=102"));
    db.addTestSubject(101, 1, 40, 10);
    db.addTestSubject(102, 2, 40, 10);
    for (qint64 test : {101, 102})
        db.exec(QStringLiteral("INSERT INTO T603ANSWER (EXID, SHEETID, SUBID) VALUES (?, 231, ?)"),
                {test, test == 101 ? 1 : 2});
    for (int n = 1; n <= 40; ++n) {
        const QString id = QString::number(1000 + n);
        // The bounds are inclusive: n = 14 is the last of 7A, 15 to 27 are 7B, and 28 onwards are
        // 8A.
        const char* group = n <= 14 ? "7A" : n <= 27 ? "7B" : "8A";
        db.addCandidate(id, QStringLiteral("Pupil %1").arg(n), QString::fromLatin1(group));
        db.addScore(101, 1, id, n);
        // Marks in test 102 fall as n rises, so the two tests rank candidates in opposite order:
        // 1001 has 1 and 39, 1027 has 27 and 13.
        if (n <= 27) db.addScore(102, 2, id, 40 - n);
    }
}

Recordset searchScores(const Connection& db, const QString& dataFolder, const QList<qint64>& tests,
                       const QList<qint64>& subjects)
{
    reports::ScoreSearchOptions options;
    options.selection.testIds = tests;
    options.selection.subjectIds = subjects;
    options.dataFolder = dataFolder;
    NoProgress progress;
    auto found = reports::searchScores(db, options, progress);
    // ASSERT_ macros return without a value and cannot be used in a function that returns one, so
    // a failure is recorded here and an empty recordset follows.
    EXPECT_TRUE(found.ok()) << (found ? "" : found.error().description.toStdString());
    return found ? found->rows : Recordset();
}

void writeValueDatabase(const QString& file, const QList<ReadSheet>& sheets)
{
    QString error;
    Connection c = Connection::openSqlite(file, &error, true);
    // A failed ASSERT_ leaves only this function; the calling test carries on unless it checks for
    // the failure itself.
    ASSERT_TRUE(c.isOpen()) << error.toStdString();
    QSqlQuery q(c.database());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID "
                                      "VARCHAR(255), STN INTEGER, STS VARCHAR(255), C1N INTEGER)")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE TBLPHOTO (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID "
                                      "VARCHAR(255), STN INTEGER, STS VARCHAR(255), PICTYPE INTEGER)")));
    for (const ReadSheet& s : sheets) {
        // Both statements take the same four values in the same order, so each sheet gives one row
        // per table. The test number is bound twice, as text for STS and as an integer for C1N or
        // PICTYPE.
        for (const char* sql :
             {"INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N) VALUES (231, ?, ?, ?, ?)",
              "INSERT INTO TBLPHOTO (SHEETID, FRMID, STN, STS, PICTYPE) VALUES (231, ?, ?, ?, ?)"}) {
            q.prepare(QString::fromLatin1(sql));
            q.addBindValue(s.candidate);
            q.addBindValue(s.duplicate);
            q.addBindValue(QString::number(s.test));
            q.addBindValue(s.test);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    // The query is still in scope here, so its statement is released by hand before the connection
    // closes.
    q.finish();
    c.close();
}

QStringList readSheets(const QString& file, const QString& table)
{
    Connection c = Connection::openSqlite(file);
    QStringList rows;
    // The marker keeps a database that did not open distinct from a table with no rows.
    if (!c.isOpen()) return {QStringLiteral("(no file)")};
    {
        QSqlQuery q(c.database());
        const QString test =
            table == QLatin1String("TBLDATA") ? QStringLiteral("C1N") : QStringLiteral("STS");
        q.exec(QStringLiteral("SELECT %1, FRMID, STN FROM %2").arg(test, table));
        while (q.next())
            rows << QStringLiteral("%1/%2/%3")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    }
    c.close();
    // The SELECT sets no order, so sorting makes the result repeatable. It compares text:
    // "12/1001/0" comes before "5/1001/0".
    rows.sort();
    return rows;
}

} // namespace vendrel::test
