#include "platform/db/OutsideDatabase.h"

#include "ChildRun.h"
#include "HostileDatabaseFiles.h"
#include "platform/db/Connection.h"
#include "support/DatabaseFileCopies.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

void run(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    EXPECT_TRUE(runQuery(q, sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QStringList namesOf(const QString& file)
{
    Connection db = Connection::openSqlite(file, nullptr, false, false);
    QSqlQuery q(db.database());
    QStringList names;
    if (runQuery(q, "SELECT NAME FROM T007MEMBER ORDER BY MEMBERID"))
        while (q.next())
            names << q.value(0).toString();
    q.finish();
    db.close();
    return names;
}

const QString memberTable = QStringLiteral("CREATE TABLE T007MEMBER (MEMBERID INTEGER, NAME TEXT");
const QString fiveMembers =
    QStringLiteral("INSERT INTO T007MEMBER (MEMBERID, NAME) VALUES (1, 'a'), (2, 'b'), "
                   "(3, 'c'), (4, 'd'), (5, 'e')");

} // namespace

// Whatever of a file's schema would run when its rows are read or written is
// found in the schema and named; nothing of it runs (a row of the first file
// would be 300 MB). Conditions that only compare columns with values, and
// words that only look like code, are no refusal.
TEST(OutsideDatabase, CodeInTheSchemaIsNamedWithoutRunningIt)
{
    QTemporaryDir dir;
    for (const HostileDatabase& c : hostileDatabases()) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name) + ".mdb");
        makeDatabaseFile(file, c.statements);
        const QStringList before = databaseFileChecksums(file);
        auto opened = openOutsideDatabase(file);
        if (c.named.isEmpty()) {
            ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
            opened->close();
        } else {
            ASSERT_FALSE(opened.ok());
            EXPECT_TRUE(opened.error().description.startsWith(QString::fromLatin1(c.name) +
                                                              ".mdb holds code of its own (" + c.named))
                << opened.error().description.toStdString();
        }
        EXPECT_EQ(databaseFileChecksums(file), before);
    }
}

// A file left with a write-ahead log or a hot rollback journal (a copy
// taken while the program wrote, a crash) is copied with them and read as
// SQLite reads it, in the copy alone: the files never change, and a file
// in a folder that cannot be written is copied as well.
TEST(OutsideDatabase, ACopyTakesTheJournalOrLogInAndLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString snapshots = dir.filePath("snapshots");
    ASSERT_TRUE(QDir().mkpath(snapshots));
    // The files as they lie while `writer` is still busy with them.
    const auto snapshot = [&](const QString& file, const QString& name) {
        const QString copy = snapshots + "/" + name;
        EXPECT_TRUE(copyDatabaseFilesAsTheyLie(file, copy));
        return copy;
    };

    // Five members, and three more in the log only.
    const QString walFile = dir.filePath("wal.mdb");
    Connection writer = Connection::openSqlite(walFile, nullptr, true, false);
    run(writer, "PRAGMA journal_mode=WAL");
    run(writer, "PRAGMA wal_autocheckpoint=0");
    run(writer, memberTable + ")");
    run(writer, fiveMembers);
    run(writer, "PRAGMA wal_checkpoint(TRUNCATE)");
    run(writer, "INSERT INTO T007MEMBER (MEMBERID, NAME) VALUES (6, 'f'), (7, 'g'), (8, 'h')");
    const QString walBackup = snapshot(walFile, "wal.mdb");
    writer.close();
    ASSERT_TRUE(QFile::exists(walBackup + "-wal"));

    // 2,005 members, and a change to every one written to the file (the
    // cache spilled) but not committed: the journal holds the old pages.
    const QString journalFile = dir.filePath("journal.mdb");
    writer = Connection::openSqlite(journalFile, nullptr, true, false);
    run(writer, memberTable + ")");
    run(writer, fiveMembers);
    run(writer,
        "INSERT INTO T007MEMBER (MEMBERID, NAME) WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 "
        "FROM n WHERE i < 2099) SELECT i, printf('%0200d', i) FROM n");
    run(writer, "PRAGMA cache_size=2");
    run(writer, "BEGIN");
    run(writer, "UPDATE T007MEMBER SET NAME = 'changed'");
    const QString journalBackup = snapshot(journalFile, "journal.mdb");
    run(writer, "ROLLBACK");
    writer.close();
    ASSERT_TRUE(QFile::exists(journalBackup + "-journal"));
    // Without its journal the file holds the uncommitted change.
    ASSERT_TRUE(QFile::copy(journalBackup, dir.filePath("bare.mdb")));
    ASSERT_TRUE(namesOf(dir.filePath("bare.mdb")).contains("changed"));

    const struct
    {
        QString backup;
        QStringList firstNames;
        qsizetype count;
    } cases[] = {
        {walBackup, {"a", "b", "c", "d", "e", "f", "g", "h"}, 8},
        {journalBackup, {"a", "b", "c", "d", "e"}, 2005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backup.toStdString());
        const QStringList before = databaseFileChecksums(c.backup);
        const QString copy = dir.filePath("copy.mdb");
        const Status copied = copyOutsideDatabaseFile(c.backup, copy);
        ASSERT_TRUE(copied.ok()) << copied.error().description.toStdString();
        EXPECT_EQ(databaseFileChecksums(c.backup), before);
        const QStringList names = namesOf(copy);
        EXPECT_EQ(names.mid(0, c.firstNames.size()), c.firstNames);
        EXPECT_EQ(names.size(), c.count);
        EXPECT_FALSE(names.contains("changed"));
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(QFile::exists(copy + suffix)) << suffix;
        removeDatabaseFile(copy);
    }

    // The log's folder cannot be written: a direct open fails there (it
    // needs the shared-memory file), the copy does not.
    ASSERT_EQ(::chmod(QFile::encodeName(snapshots).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString copy = dir.filePath("ro-copy.mdb");
    const ChildOutcome outcome = runInChild([&](ChildOutcome& o) {
        if (::geteuid() == 0 && ::setuid(65534) != 0) return; // root writes anywhere
        Connection direct = Connection::openSqlite(walBackup, nullptr, false, false);
        QSqlQuery q(direct.database());
        o.numbers[0] = runQuery(q, "SELECT COUNT(*) FROM T007MEMBER") ? 1 : 0;
        q.finish();
        direct.close();
        const Status copied = copyOutsideDatabaseFile(walBackup, copy);
        o.succeeded = copied.ok();
        if (!copied) describe(o, copied.error());
    });
    ::chmod(QFile::encodeName(snapshots).constData(), 0755);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.numbers[0], 0) << "the folder was writable after all";
    EXPECT_TRUE(outcome.succeeded) << outcome.description;
    EXPECT_EQ(namesOf(copy), cases[0].firstNames);

    // A file that cannot be read, or is no database, is said to be so.
    const Status missing = copyOutsideDatabaseFile(dir.filePath("none.mdb"), copy);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().description.contains("none.mdb cannot be read"))
        << missing.error().description.toStdString();
    QFile text(dir.filePath("text.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(8192, 'x'));
    text.close();
    const Status notDatabase = copyOutsideDatabaseFile(text.fileName(), copy);
    ASSERT_FALSE(notDatabase.ok());
    EXPECT_TRUE(notDatabase.error().description.startsWith("text.mdb cannot be read as a whole database"))
        << notDatabase.error().description.toStdString();
    EXPECT_FALSE(QFile::exists(copy));
}

namespace {

// The names of the members as a connection sees them.
QStringList namesThrough(const Connection& db)
{
    QSqlQuery q(db.database());
    QStringList names;
    if (runQuery(q, "SELECT NAME FROM T007MEMBER ORDER BY MEMBERID"))
        while (q.next())
            names << q.value(0).toString();
    return names;
}

} // namespace

// A file the operator chose is read from a copy: its log, journal and shared
// memory stay byte for byte as they were and nothing is made beside it. A hot
// journal of another database under the file's name is never played back,
// whether it holds that database's first page or not, or has pages of
// another size: the file is refused by name. The file's own hot journal is
// taken in, in the copy only.
TEST(OutsideDatabase, AJournalThatIsNotTheFilesOwnIsNeverPlayedBack)
{
    QTemporaryDir dir;
    const QString snapshots = dir.filePath("snapshots");
    ASSERT_TRUE(QDir().mkpath(snapshots));

    // The operator's file: five members, written in many changes.
    const QString member = dir.filePath("member.mdb");
    {
        Connection db = Connection::openSqlite(member, nullptr, true, false);
        run(db, memberTable + ")");
        run(db, fiveMembers);
        for (int i = 0; i < 10; ++i)
            run(db, "UPDATE T007MEMBER SET NAME = NAME");
        db.close();
    }
    const QStringList members{"a", "b", "c", "d", "e"};

    // Another database, interrupted in a change: the files as they lie then.
    const auto interrupted = [&](const QString& name, const QString& pageSize, bool touchFirstPage) {
        const QString file = dir.filePath(name);
        Connection db = Connection::openSqlite(file, nullptr, true, false);
        run(db, "PRAGMA page_size=" + pageSize);
        run(db, memberTable + ")");
        run(db, "INSERT INTO T007MEMBER (MEMBERID, NAME) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                "i + 1 FROM n WHERE i < 2000) SELECT i, printf('%0200d', i) FROM n");
        run(db, "PRAGMA cache_size=2");
        run(db, "BEGIN");
        if (touchFirstPage) run(db, "CREATE TABLE LATER (A)");
        run(db, "UPDATE T007MEMBER SET NAME = 'changed'");
        const QString snapshot = snapshots + "/" + name;
        EXPECT_TRUE(copyDatabaseFilesAsTheyLie(file, snapshot));
        run(db, "ROLLBACK");
        db.close();
        EXPECT_TRUE(QFile::exists(snapshot + "-journal"));
        return snapshot;
    };
    const QString withoutFirstPage = interrupted("other1.mdb", "4096", false);
    const QString withFirstPage = interrupted("other2.mdb", "4096", true);
    const QString otherPageSize = interrupted("other3.mdb", "1024", true);

    // Each of them as the journal of the operator's file.
    for (const QString& other : {withoutFirstPage, withFirstPage, otherPageSize}) {
        SCOPED_TRACE(other.toStdString());
        QFile::remove(member + "-journal");
        ASSERT_TRUE(QFile::copy(other + "-journal", member + "-journal"));
        const QStringList before = databaseFileChecksums(member);
        const QString refusal = "member.mdb has a journal beside it (member.mdb-journal) that is not its own";
        const Result<Connection> read = openOutsideDatabaseCopy(member);
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().description.startsWith(refusal)) << read.error().description.toStdString();
        const Result<Connection> written = openOutsideDatabase(member);
        ASSERT_FALSE(written.ok());
        EXPECT_TRUE(written.error().description.startsWith(refusal))
            << written.error().description.toStdString();
        const Status copied = copyOutsideDatabaseFile(member, dir.filePath("copy.mdb"));
        ASSERT_FALSE(copied.ok());
        EXPECT_TRUE(copied.error().description.startsWith(refusal))
            << copied.error().description.toStdString();
        EXPECT_EQ(databaseFileChecksums(member), before);
        EXPECT_FALSE(QFile::exists(member + "-lock"));
    }
    QFile::remove(member + "-journal");
    EXPECT_EQ(namesOf(member), members);

    // Their own journals belong to them: the copy is read as before the
    // change, and the files stay as they lie.
    for (const QString& own : {withoutFirstPage, withFirstPage, otherPageSize}) {
        SCOPED_TRACE(own.toStdString());
        const QStringList before = databaseFileChecksums(own);
        const Result<Connection> read = openOutsideDatabaseCopy(own);
        ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
        const QStringList names = namesThrough(*read);
        EXPECT_EQ(names.size(), 2000);
        EXPECT_FALSE(names.contains("changed"));
        Connection db = *read;
        const QString copy = db.source();
        // Read-only: nothing is written even into the copy.
        QSqlQuery q(db.database());
        EXPECT_FALSE(runQuery(q, "DELETE FROM T007MEMBER"));
        q.finish();
        db.close();
        EXPECT_FALSE(QFile::exists(copy)) << "the copy goes with its connection";
        EXPECT_EQ(databaseFileChecksums(own), before);
        EXPECT_FALSE(QFile::exists(own + "-lock"));
    }

    // A file with its log and shared memory beside it, as a program that
    // still has it open leaves it: read whole, each companion untouched.
    const QString walFile = dir.filePath("wal.mdb");
    Connection writer = Connection::openSqlite(walFile, nullptr, true, false);
    run(writer, "PRAGMA journal_mode=WAL");
    run(writer, "PRAGMA wal_autocheckpoint=0");
    run(writer, memberTable + ")");
    run(writer, fiveMembers);
    const QStringList walBefore = databaseFileChecksums(walFile);
    ASSERT_FALSE(walBefore[2].isEmpty());
    ASSERT_FALSE(walBefore[3].isEmpty());
    {
        const Result<Connection> read = openOutsideDatabaseCopy(walFile);
        ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
        EXPECT_EQ(namesThrough(*read), members);
        Connection(*read).close();
    }
    EXPECT_EQ(databaseFileChecksums(walFile), walBefore);
    EXPECT_FALSE(QFile::exists(walFile + "-lock"));
    writer.close();
}
