/*
 * Makes small SQLite databases from lists of SQL statements, most of them with one schema object
 * that runs an expression or statements of its own. The list of cases is plain data; one function
 * turns a case's statements into a file, and another does so for all the cases in a temporary
 * folder and hands back the bytes.
 */
#include "HostileDatabaseFiles.h"

#include "platform/db/Connection.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace vendrel::test {

namespace {

// The column list is left open on purpose: each case adds its own columns or constraints and must
// write the closing parenthesis itself.
const QString memberTable = QStringLiteral("CREATE TABLE T007MEMBER (MEMBERID INTEGER, NAME TEXT");
// The columns are named, so the same statement also fits the tables to which a case adds further
// columns; those get their default or their generated value.
const QString fiveMembers =
    QStringLiteral("INSERT INTO T007MEMBER (MEMBERID, NAME) VALUES (1, 'a'), (2, 'b'), "
                   "(3, 'c'), (4, 'd'), (5, 'e')");

} // namespace

// Each case holds a name, its statements in the order they run, and the words that must name the
// offending object. In "virtual-column" the rows go in before the column is added, and a VIRTUAL
// value is worked out when it is read, so the file stays small although each value would be
// 300,000,000 characters long.
std::vector<HostileDatabase> hostileDatabases()
{
    return {
        {"virtual-column",
         {memberTable + ")", fiveMembers,
          "ALTER TABLE T007MEMBER ADD COLUMN PAD TEXT GENERATED ALWAYS AS (printf('%.*c', 300000000, 'x')) "
          "VIRTUAL"},
         "generated column T007MEMBER.PAD (VIRTUAL)"},
        {"stored-column",
         {memberTable + ", TWICE INTEGER AS (MEMBERID * 2) STORED)", fiveMembers},
         "generated column T007MEMBER.TWICE (STORED)"},
        {"plain-as-column",
         {memberTable + ", UP AS (upper(NAME)))", fiveMembers},
         "generated column T007MEMBER.UP (VIRTUAL)"},
        {"column-check",
         {memberTable + " CHECK (MEMBERID > 0 AND length(NAME) < 100))", fiveMembers},
         "CHECK constraint of table T007MEMBER"},
        {"table-check",
         {memberTable + ", CONSTRAINT big CHECK (length(randomblob(1000)) > 0))", fiveMembers},
         "CHECK constraint of table T007MEMBER"},
        {"expression-index",
         {memberTable + ")", fiveMembers, "CREATE INDEX byLength ON T007MEMBER (length(NAME))"},
         "expression index byLength"},
        {"partial-index",
         {memberTable + ")", fiveMembers,
          "CREATE INDEX someRows ON T007MEMBER (NAME) WHERE length(NAME) > 0"},
         "partial index someRows"},
        {"quoted-call",
         {memberTable + ")", fiveMembers,
          "CREATE INDEX quoted ON T007MEMBER (NAME) WHERE \"abs\"(MEMBERID) > 0"},
         "partial index quoted"},
        {"computed-default",
         {memberTable + ", ADDED TEXT DEFAULT (lower(hex(randomblob(16)))))", fiveMembers},
         "computed default of table T007MEMBER"},
        {"view", {memberTable + ")", "CREATE VIEW everyone AS SELECT * FROM T007MEMBER"}, "view everyone"},
        {"trigger",
         {memberTable + ")",
          "CREATE TRIGGER wipe AFTER INSERT ON T007MEMBER BEGIN DELETE FROM T007MEMBER; END"},
         "trigger wipe"},
        {"virtual-table",
         {"CREATE VIRTUAL TABLE T007MEMBER USING rtree(MEMBERID, x0, x1)"},
         "virtual table T007MEMBER"},
        // Looks like code in names, texts and comments, runs nothing.
        {"plain",
         {memberTable +
              ", \"check\" TEXT DEFAULT 'CHECK (1)', [where] INTEGER, `generated` TEXT /* CHECK (0) */) "
              "-- CHECK",
          fiveMembers, "CREATE INDEX byName ON T007MEMBER (NAME, \"check\")",
          "CREATE UNIQUE INDEX \"x WHERE y\" ON T007MEMBER ([where], MEMBERID)",
          // A condition that only compares columns with values, as the
          // program's own value databases have.
          "CREATE INDEX named ON T007MEMBER (MEMBERID) WHERE NAME = 'Info' AND (MEMBERID > (2)) AND "
          "[where] IN (1, 2) AND NAME NOT LIKE 'f(x)'",
          // A limit on a column's values, as a marks file may have.
          "CREATE TABLE LIMITED (ROLL INTEGER, MARKS REAL CHECK (MARKS < 10) DEFAULT (-1), "
          "NOTE TEXT DEFAULT 'x(y)', CHECK ((ROLL > 0) AND CAST(ROLL AS TEXT) <> 'x'))"},
         {}},
    };
}

void makeDatabaseFile(const QString& file, const QStringList& statements)
{
    Connection db = Connection::openSqlite(file, nullptr, true, false);
    for (const QString& sql : statements) {
        QSqlQuery q(db.database());
        // A statement that fails is printed and the rest still run, so the file may lack the very
        // object its case is about; look at stderr when a case is unexpectedly accepted.
        if (!runQuery(q, sql))
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    // Each query has gone out of scope by now, so none is still using the database when it is
    // closed.
    db.close();
}

std::vector<std::pair<QString, QByteArray>> hostileDatabaseFileBytes()
{
    // The folder is deleted when this function returns, which is why the bytes are handed out and
    // not the paths.
    QTemporaryDir dir;
    std::vector<std::pair<QString, QByteArray>> files;
    for (const HostileDatabase& d : hostileDatabases()) {
        // The case's name becomes the file's name, so it must be unique and fit for a path; two
        // equal names would run their statements on one file.
        const QString file = dir.filePath(QString::fromLatin1(d.name) + QStringLiteral(".mdb"));
        makeDatabaseFile(file, d.statements);
        QFile f(file);
        // A file that can't be opened is left out, so the result may be shorter than the list of
        // cases.
        if (f.open(QIODevice::ReadOnly)) files.push_back({QString::fromLatin1(d.name), f.readAll()});
    }
    return files;
}

} // namespace vendrel::test
