#include "platform/db/Connection.h"
#include "support/PgServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <functional>

using namespace vendrel;

namespace {

// The program started on a program folder of its own under the offscreen platform.
struct ProgramRun
{
    QTemporaryDir home;
    QProcess process;

    void start(const QStringList& arguments = {}) { startIn(home.path(), arguments); }

    // Starts the program on the program folder `folder`.
    void startIn(const QString& folder, const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VENDREL_HOME", folder);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VENDREL_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    // Waits until the condition holds while the program runs.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            if (condition()) return true;
            if (process.state() == QProcess::NotRunning) return false;
            QThread::msleep(100);
        }
        return false;
    }

    // Asks the program to end, as a session's logout does, and waits for it.
    void terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(30000));
    }

    QString debugLog() const
    {
        QFile f(home.filePath("debug.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

int recordedVersion(const QString& file)
{
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0) return 0;
    Connection db = Connection::openSqlite(file, nullptr, false, false);
    if (!db.isOpen()) return 0;
    QSqlQuery q(db.database());
    if (!q.exec("SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0") || !q.next()) return 0;
    return q.value(0).toInt();
}

int storedLayouts(const QString& file)
{
    Connection db = Connection::openSqlite(file, nullptr, false, false);
    if (!db.isOpen()) return -1;
    QSqlQuery q(db.database());
    if (!q.exec("SELECT COUNT(*) FROM T600SHEET") || !q.next()) return -1;
    return q.value(0).toInt();
}

} // namespace

TEST(ProgramExit, ANormalRunEndsWithStatusZero)
{
    ProgramRun run;
    run.start();
    const QString data = run.home.filePath("DATA/DBOMR12.mdb");
    // The upgrade chain has reached its last step: the main window comes next.
    ASSERT_TRUE(run.waitFor([&] { return recordedVersion(data) >= 119; })) << "the program ended early";
    QThread::msleep(1500);
    run.terminate();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit) << "the program crashed on its way out";
    EXPECT_EQ(run.process.exitCode(), 0);
    // A new installation starts without layouts: the built-in ones are read
    // from the program itself when the operation panel asks for them.
    EXPECT_EQ(storedLayouts(data), 0);
}

TEST(ProgramExit, AFailedStartEndsWithoutACrash)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& file)> make;
    };
    const Case cases[] = {
        {"a data file that is no database",
         [](const QString& file) {
             QFile junk(file);
             ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
             junk.write(QByteArray(4096, 'x'));
         }},
        // Opened, then refused by the schema check: the connection is open when the program ends.
        {"a database without the program's tables",
         [](const QString& file) {
             Connection db = Connection::openSqlite(file, nullptr, true, false);
             ASSERT_TRUE(db.isOpen());
             QSqlQuery q(db.database());
             ASSERT_TRUE(q.exec("CREATE TABLE OTHER (A INTEGER)"));
             db.close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        ASSERT_TRUE(QDir().mkpath(run.home.filePath("DATA")));
        c.make(run.home.filePath("DATA/DBOMR12.mdb"));
        run.start();
        // Start-up stops at its message, after logging why (a SIGTERM before
        // it would end that message box at once). A loaded machine may take
        // a while to get there.
        ASSERT_TRUE(run.waitFor([&] { return !run.debugLog().isEmpty(); })) << "the program ended early";
        QThread::msleep(500);
        run.terminate();
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit) << "the program crashed on its way out";
        EXPECT_EQ(run.process.exitCode(), 1);
    }
}

TEST(ProgramStart, TwoProgramsStartedAtOnceOnAnEmptyFolderBothStart)
{
    ProgramRun first;
    ProgramRun second;
    // The second shares the first one's program folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VENDREL_HOME", first.home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.process.setProcessEnvironment(env);
    second.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start();
    second.process.start(QStringLiteral(VENDREL_PROGRAM), QStringList());
    ASSERT_TRUE(second.process.waitForStarted(10000));

    const QString data = first.home.filePath("DATA/DBOMR12.mdb");
    QElapsedTimer upgrade;
    upgrade.start();
    ASSERT_TRUE(first.waitFor([&] { return recordedVersion(data) >= 119; }))
        << "the first program ended early";
    // Both reach the main window: neither shows a failure (which would log it) nor ends.
    // The other program may still be waiting for the upgrade's lock, and a
    // loaded machine is slow to build two main windows: give both at least as
    // long again as the upgrade took.
    QThread::msleep(std::max<qint64>(8000, upgrade.elapsed()));
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_EQ(second.process.state(), QProcess::Running);
    EXPECT_TRUE(first.debugLog().isEmpty()) << first.debugLog().toStdString();
    first.terminate();
    second.terminate();
    EXPECT_EQ(first.process.exitCode(), 0) << first.debugLog().toStdString();
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFileInfo::exists(data + ".new"));
}

// A first start killed while it makes the data database leaves no data file
// behind, and the next start makes the database and reaches its window.
TEST(ProgramStart, AFirstStartKilledWhileMakingTheDatabaseLeavesNoDataFile)
{
    QTemporaryDir home;
    const QString data = home.filePath("DATA/DBOMR12.mdb");
    bool interrupted = false;
    // The kill comes a while after the making has begun, half-way through
    // the upgrade steps. A start that has finished its database by then is
    // not counted: the next try, on an empty folder again, waits less.
    for (int delay : {150, 50, 10, 0, 0}) {
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        ProgramRun killed;
        killed.startIn(home.path());
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(data + ".new") && !QFileInfo::exists(data) &&
               killed.process.state() != QProcess::NotRunning && timer.elapsed() < 60000)
            QThread::usleep(200);
        QThread::msleep(delay);
        const pid_t pid = pid_t(killed.process.processId());
        ASSERT_GT(pid, 0) << "the program ended before it made its data database";
        ::kill(pid, SIGSTOP);
        interrupted = recordedVersion(data) < 119;
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(killed.process.waitForFinished(10000));
        if (interrupted) break;
    }
    ASSERT_TRUE(interrupted) << "no start was caught while it made the data database";
    EXPECT_FALSE(QFileInfo::exists(data)) << "a half-made data database was left in place";

    ProgramRun next;
    next.startIn(home.path());
    ASSERT_TRUE(next.waitFor([&] { return recordedVersion(data) >= 119; })) << "the next start ended early";
    QThread::msleep(1500);
    EXPECT_EQ(next.process.state(), QProcess::Running);
    next.terminate();
    EXPECT_EQ(next.process.exitCode(), 0);
    EXPECT_EQ(next.process.exitStatus(), QProcess::NormalExit);
    QFile log(home.filePath("debug.log"));
    EXPECT_FALSE(log.exists() && log.size() > 0) << "the next start logged a failure";
    EXPECT_FALSE(QFileInfo::exists(data + ".new"));
}

// Started by the sibling product on its server database with a start module
// the program does not know: no window opens, so the program ends by itself
// (a main window, even a hidden one, would keep it running).
TEST(ProgramStart, ASiblingStartWithAnUnknownModuleEndsByItself)
{
    VENDREL_REQUIRE_PG();
    test::PgServer& pg = test::PgServer::instance();
    const QString db = pg.createDatabase("sib");
    {
        Connection c = pg.connect(db);
        ASSERT_TRUE(c.isOpen());
        QSqlQuery q(c.database());
        ASSERT_TRUE(q.exec("CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(255), MSTID INTEGER, "
                           "CRIT1 DOUBLE PRECISION, CRIT2 DOUBLE PRECISION, CRIT3 DOUBLE PRECISION, "
                           "CRIT4 VARCHAR(255), CRIT5 VARCHAR(255), CRIT6 VARCHAR(255), DT1 TIMESTAMP, "
                           "DT2 TIMESTAMP, DESCR TEXT)"));
        c.close();
    }
    ProgramRun run;
    const QString home = QDir(run.home.path()).absolutePath() + "/";
    ASSERT_TRUE(QDir().mkpath(home + "quenby"));
    QFile ini(home + "install.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[Credentials]\nSiblingUser=" + pg.user() + "\nSiblingPassword=\n").toUtf8());
    ini.close();
    ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); // it holds a login
    run.start({"/data", "SRC=Quenby;CID=77;DBNM=" + db + ";DBPH=" + home +
                            "quenby/;SRVR=" + pg.serverName().replace(',', ':') + ";MOD=XYZ"});
    ASSERT_TRUE(run.process.waitForFinished(60000)) << "still running: " << run.debugLog().toStdString();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.debugLog().toStdString();
}
