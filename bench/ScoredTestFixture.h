#pragma once

// One test of 10,000 candidates × 200 option questions (two subjects of 100)
// read into an SQLite value database, the fixture of the benchmarks of the
// calculation and of the results window's search.

#include "platform/db/Connection.h"
#include "schema/BaseSchema.h"

#include "BenchSetup.h"

#include <QSqlQuery>
#include <QTemporaryDir>

namespace vendrel::bench {

inline constexpr int kCandidates = 10000;
inline constexpr int kQuestions = 200;
inline constexpr qint64 kTest = 12;

inline QString keyOf(int question)
{
    return QString(QChar(u'A' + question % 4));
}

// What candidate c read for question q: mostly right, some wrong, some blank.
inline QString readOf(int candidate, int question)
{
    const unsigned h = unsigned(candidate) * 2654435761u ^ unsigned(question) * 40503u;
    switch (h % 10) {
    case 0:
        return {};
    case 1:
    case 2:
        return QString(QChar(u'A' + (question + 1) % 4));
    default:
        return keyOf(question);
    }
}

// A data database with the test's key and a value database with its read
// rows (each candidate's header row and 200 answers, as a station stores
// them); nothing calculated yet.
struct ScoredTestFiles
{
    QTemporaryDir dir;
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    Connection db;

    ScoredTestFiles()
    {
        db = Connection::openSqlite(folder() + QStringLiteral("DBOMR12.mdb"), nullptr, true);
        must(db.isOpen(), "data database");
        must(schema::createBaseSchema(db).ok(), "base schema");
        exec(db, QStringLiteral("CREATE TABLE T604LINKQ(EXID INTEGER, QNO INTEGER, LQNO INTEGER)"));
        // The data database's own read-values table, where a calculation
        // stages the rows each test takes.
        exec(db,
             QStringLiteral(
                 "CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, STN INTEGER, "
                 "STS TEXT, C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, C3N INTEGER, C3S TEXT, "
                 "FILENM TEXT, READTIME TEXT, BLKNM TEXT, READVAL TEXT, SHEETREADID INTEGER)"));
        exec(db, QStringLiteral("UPDATE T602QTYPE SET QTPOS=1, QTNEG=0.25 WHERE QTYPEID=0"));
        db.beginTransaction();
        for (const char* header : {"Info", "Info1"})
            exec(db,
                 QStringLiteral("INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID,SUBID,QTYPEID,BLOCKTYPE) "
                                "VALUES(?,231,?,0,0,5)"),
                 {kTest, QString::fromLatin1(header)});
        for (int q = 1; q <= kQuestions; ++q)
            exec(db,
                 QStringLiteral(
                     "INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID,BASICANS,SUBID,QTYPEID,BLOCKTYPE) "
                     "VALUES(?,231,?,?,?,0,0)"),
                 {kTest, QString::number(q), keyOf(q), q <= kQuestions / 2 ? 1 : 2});
        db.commitTransaction();

        Connection values =
            Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_231.mdb"), nullptr, true);
        must(values.isOpen(), "value database");
        exec(values,
             QStringLiteral(
                 "CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, STN INTEGER, "
                 "STS TEXT, C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, C3N INTEGER, C3S TEXT, "
                 "FILENM TEXT, READTIME TEXT, BLKNM TEXT, READVAL TEXT, SHEETREADID INTEGER)"));
        // The header-row indexes that the reading stations' store keeps.
        exec(values,
             QStringLiteral("CREATE INDEX TBLDATA_INFO_FORM ON TBLDATA (FRMID, SHEETID) WHERE BLKNM='Info'"));
        exec(values,
             QStringLiteral("CREATE INDEX TBLDATA_INFO_READ ON TBLDATA (SHEETREADID) WHERE BLKNM='Info'"));
        exec(values,
             QStringLiteral("CREATE UNIQUE INDEX TBLDATA_INFO_COPY ON TBLDATA (SHEETID, FRMID, C1N, STN) "
                            "WHERE BLKNM='Info'"));
        values.beginTransaction();
        QSqlQuery insert(values.database());
        must(insert.prepare(
                 QStringLiteral("INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,SHEETREADID) "
                                "VALUES(?,231,?,0,?,?,?,?,?)")),
             "prepare");
        qint64 id = 0;
        for (int c = 0; c < kCandidates; ++c) {
            const QString form = QString::number(100000 + c);
            for (int q = 0; q <= kQuestions; ++q) {
                const QString sts = QString::number(q);
                insert.bindValue(0, ++id);
                insert.bindValue(1, form);
                insert.bindValue(2, sts);
                insert.bindValue(3, kTest);
                insert.bindValue(4, q == 0 ? QStringLiteral("Info") : sts);
                insert.bindValue(5, q == 0 ? form : readOf(c, q));
                insert.bindValue(6, c + 1);
                must(insert.exec(), "insert");
            }
        }
        values.commitTransaction();
        values.close();
    }
};

} // namespace vendrel::bench
