/*
 * Gives each test its own database, on SQLite or PostgreSQL, filled with score data through small
 * insert helpers. Building the schema and running the upgrades is slow, so baseDatabase does it
 * once and the constructor only copies the result, as a file or as a server template. The helpers
 * all go through exec on conn, which turns a failed statement into a test failure. Setup failures
 * are left in error instead, so a fixture must be checked before use.
 */
#include "ScoreTestDatabase.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace vendrel::test {

ScoreTestDatabase::ScoreTestDatabase(SqlEngine engine) : m_engine(engine)
{
    const QString base = baseDatabase();
    if (base.isEmpty()) return;
    if (engine == SqlEngine::Postgres) {
        PgServer& pg = PgServer::instance();
        // The name goes into the SQL unquoted, so it has to start with a letter and hold only
        // lower-case letters, digits and underscores. Twelve hex digits of a fresh UUID keep
        // fixtures and parallel programs apart.
        m_pgName = QStringLiteral("sc_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        Connection admin = pg.connect(QStringLiteral("postgres"));
        QSqlQuery q(admin.database());
        // PostgreSQL refuses to copy a template that has other sessions connected, so nothing may
        // keep a connection to the base open.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_pgName, base))) {
            error = q.lastError().text();
            return;
        }
        q.finish();
        admin.close();
        conn = pg.connect(m_pgName);
    } else {
        m_file = m_dir.filePath(QStringLiteral("DBOMR12.mdb"));
        QFile::copy(base, m_file);
        conn = Connection::openSqlite(m_file, &error);
        // Skipping the disk syncs speeds up the tests, and a crash would cost no more than a
        // throwaway copy.
        if (conn.isOpen()) QSqlQuery(conn.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    if (!conn.isOpen()) {
        if (error.isEmpty()) error = QStringLiteral("cannot open the copy of the data database");
        return;
    }
    // Subjects of the fixtures only.
    exec(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=600"));
}

ScoreTestDatabase::~ScoreTestDatabase()
{
    // The destructor body runs before members are destroyed, so the connection is closed while
    // m_dir still exists.
    conn.close();
}

Connection ScoreTestDatabase::secondConnection() const
{
    // Opens the same database as conn, so a test can see its data from another session.
    if (m_engine == SqlEngine::Postgres) return PgServer::instance().connect(m_pgName);
    return Connection::openSqlite(m_file);
}

namespace {

// Makes a database at the current version on an open, empty connection.
QString makeCurrent(Connection& c)
{
    // Returns an empty string on success, otherwise the reason. The upgrader takes no connection
    // as an argument, so it is handed over through the run state.
    if (Status st = schema::createBaseSchema(c); !st) return st.error().description;
    runState().dataConnection = c;
    schema::SchemaUpgrader upgrader;
    const bool upgraded = upgrader.upgrade();
    // Reset before the result is looked at, so the shared run state drops this connection after a
    // failed upgrade too.
    runState().dataConnection = Connection();
    return upgraded ? QString() : upgrader.lastMessage();
}

bool serverDatabaseExists(const Connection& admin, const QString& name)
{
    // A query that fails counts as "not there", the same as one without rows.
    QSqlQuery q(admin.database());
    return runQuery(q, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}) && q.next();
}

} // namespace

QString ScoreTestDatabase::baseDatabase()
{
    static QString sqliteBase, pgBase;
    static QTemporaryDir baseDir;
    // The cached name is filled in only after complete success. A failed build leaves it empty,
    // and the next fixture tries again.
    QString& made = m_engine == SqlEngine::Postgres ? pgBase : sqliteBase;
    if (!made.isEmpty()) return made;
    TempProgramFolder folder;
    ScriptedMessages messages;
    if (m_engine == SqlEngine::Sqlite) {
        const QString file = baseDir.filePath(QStringLiteral("base.mdb"));
        Connection c = Connection::openSqlite(file, &error, true);
        if (!c.isOpen()) return {};
        QSqlQuery(c.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
        error = makeCurrent(c);
        // Closed before the path is given out, since the constructor copies the file itself.
        c.close();
        if (error.isEmpty()) made = file;
        return made;
    }
    // On the server one base serves every test program of the run: the
    // upgrade chain takes seconds there. The first program makes it under a
    // scratch name and renames it when complete, holding a lock meanwhile.
    PgServer& pg = PgServer::instance();
    if (!pg.ok()) {
        error = pg.error();
        return {};
    }
    const QString shared = QStringLiteral("scorebase_current");
    Connection admin = pg.connect(QStringLiteral("postgres"));
    if (!admin.isOpen()) {
        error = QStringLiteral("cannot connect to the test server");
        return {};
    }
    if (!serverDatabaseExists(admin, shared)) {
        QSqlQuery lock(admin.database());
        // Waits until any other program holding this lock lets go. The lock belongs to the
        // session, so admin must stay open until the unlock.
        lock.exec(QStringLiteral("SELECT pg_advisory_lock(6010114)"));
        // Looked up again under the lock: a program that had to wait finds the base already made
        // and skips the build.
        if (!serverDatabaseExists(admin, shared)) {
            const QString scratch = pg.createDatabase(QStringLiteral("scorebuild"));
            Connection c = pg.connect(scratch);
            error = c.isOpen() ? makeCurrent(c) : QStringLiteral("cannot make the base database");
            c.close();
            // The closed session may linger a moment on the server.
            for (int attempt = 0; error.isEmpty() && attempt < 50; ++attempt) {
                QSqlQuery rename(admin.database());
                if (rename.exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(scratch, shared))) break;
                // Only the last failure is stored, because a non-empty error would end the loop.
                // Fifty tries with 100 ms between them allow about five seconds.
                if (attempt == 49) error = rename.lastError().text();
                QThread::msleep(100);
            }
        }
        lock.exec(QStringLiteral("SELECT pg_advisory_unlock(6010114)"));
    }
    admin.close();
    if (error.isEmpty()) made = shared;
    return made;
}

void ScoreTestDatabase::exec(const QString& sql, const QVariantList& params)
{
    const Status st = database().execute(sql, conn, params);
    // A fatal assertion needs a void function and returns from exec alone, so the calling test
    // runs on after a failure.
    ASSERT_TRUE(st.ok()) << sql.toStdString() << ": " << st.error().description.toStdString();
}

void ScoreTestDatabase::addTest(qint64 testId, const QString& name, const QVariant& date)
{
    exec(QStringLiteral("INSERT INTO T605TEST (EXID, EXNAME, EXDT) VALUES (?, ?, ?)"), {testId, name, date});
}

void ScoreTestDatabase::addSubject(qint64 subjectId, const QVariant& name)
{
    // MSTID 600 is the group the constructor empties, so the subjects added here are the only
    // ones.
    exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (?, ?, 600, 0)"),
         {subjectId, name});
}

void ScoreTestDatabase::addTestSubject(qint64 testId, qint64 subjectId, double maxMarks, double minMarks,
                                       const QVariant& note)
{
    exec(QStringLiteral("INSERT INTO T606SUBJECT (EXID, SUBID, MAXMK, MINMK, NOTE) VALUES (?, ?, ?, ?, ?)"),
         {testId, subjectId, maxMarks, minMarks, note});
}

void ScoreTestDatabase::addScheme(qint64 schemeId, const QString& name)
{
    exec(QStringLiteral("INSERT INTO T602QTYPE (QTYPEID, QTYPE) VALUES (?, ?)"), {schemeId, name});
}

void ScoreTestDatabase::addCandidate(const QString& candidateId, const QVariant& name, const QVariant& group,
                                     const QVariant& father, const QVariant& phone)
{
    // The row ID comes from a counter, while the candidate's own number goes into STID.
    exec(QStringLiteral(
             "INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) VALUES (?, ?, ?, ?, ?, ?)"),
         {m_nextCandidateRow++, candidateId, name, father, group, phone});
}

void ScoreTestDatabase::addScore(const Score& s)
{
    // The values are bound by position: four counts first, then the four lists in the same order.
    // Keep both sequences in step when adding a column.
    exec(QStringLiteral(
             "INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, CORR, INCORR, UNATTMP, CANC, CORRECT, "
             "INCORRECT, [LEFT], CANCLED, QTYPEID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {m_nextScoreId++, s.test, s.subject, s.candidate, s.marks, s.right, s.wrong, s.left, s.cancelled,
          s.rightList, s.wrongList, s.leftList, s.cancelledList, s.scheme});
}

void ScoreTestDatabase::addScore(qint64 test, qint64 subject, const QString& candidate, double marks,
                                 qint64 scheme)
{
    // Fields not set here keep the defaults of Score.
    Score s;
    s.test = test;
    s.subject = subject;
    s.candidate = candidate;
    s.marks = marks;
    s.scheme = scheme;
    addScore(s);
}

void ScoreTestDatabase::setSetting(int id, const QString& value)
{
    // An UPDATE that matches no row still succeeds, so the setting must already exist in the base
    // for this to have an effect.
    exec(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"), {value, id});
}

} // namespace vendrel::test
