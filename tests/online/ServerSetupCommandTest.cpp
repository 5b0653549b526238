// An installation of several stations on one server set up as a school sets
// it up from the README: the owner's and the station's logins made by the
// server's superuser, the databases owned by the owner (no superuser), the
// set-up command run on the office's program folder, branches entered with
// it, and a branch station's folder. What the station login may then do is
// tried on that server, not on one the tests made with the superuser.

#include "core/ProgramSettings.h"
#include "online/BranchLogin.h"
#include "schema/BaseSchema.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

using Outcome = BranchLoginAnswer::Outcome;

struct CommandRun
{
    int exitCode = -1;
    QString out;
};

// The administrator's command, run on a program folder as scripts/server-setup runs it.
CommandRun setUpCommand(const QString& programFolder, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VENDREL_HOME"), programFolder);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VENDREL_SERVER_SETUP_TOOL), args);
    CommandRun run;
    if (!p.waitForFinished(120000)) return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return run;
}

void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
}

// Runs a statement; gives its error text ("" when it worked).
QString tryRun(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    if (q.exec(sql)) return {};
    const QString text = q.lastError().text();
    return text.isEmpty() ? QStringLiteral("failed") : text;
}

TEST(ServerSetUpFromTheReadme, TheStationLoginWorksOnlyItsOwnBranch)
{
    PgCluster server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString place = server.serverName(); // "127.0.0.1,port"
    const QString port = place.section(QLatin1Char(','), 1);
    {
        // What the README has the administrator type into psql, passwords
        // aside (the throw-away server trusts its local logins).
        const Connection superuser = server.connect(QStringLiteral("postgres"));
        ASSERT_TRUE(superuser.isOpen());
        for (const char* sql :
             {"CREATE ROLE omradmin LOGIN", "CREATE ROLE station LOGIN",
              "CREATE DATABASE \"DBOMR12\" OWNER omradmin", "CREATE DATABASE \"DEZOD15\" OWNER omradmin",
              "CREATE DATABASE \"LAYOUTS\" OWNER omradmin"})
            ASSERT_EQ(tryRun(superuser, QString::fromLatin1(sql)), QString()) << sql;
        EXPECT_EQ(rowTexts(superuser, "SELECT rolsuper, rolcreaterole, rolcreatedb FROM pg_roles WHERE "
                                      "rolname = 'omradmin'"),
                  QStringList{"false|false|false"});
    }

    // The office: its program folder names the server and the owner's login.
    QTemporaryDir office;
    ASSERT_TRUE(office.isValid());
    writeFile(office.filePath("install.ini"),
              QStringLiteral("[Installation]\nDBKIND=1\n[Server]\nDefaultServer=%1\n"
                             "[Credentials]\nServerUser=omradmin\nServerPassword=\n"
                             "ExchangeUser=omradmin\nExchangePassword=\nSheetUser=omradmin\nSheetPassword=\n"
                             "[LayoutServer]\nServer=%1\nDatabase=LAYOUTS\n")
                  .arg(place));
    TempProgramFolder station; // also the run state of this test's own calls
    {
        // The office's first start makes the empty data database whole;
        // then setting 56 is set in the settings window, as it stores it:
        // the server alone, so that each folder's install.ini gives the login.
        const Connection data =
            Connection::openPostgres(place, QStringLiteral("DBOMR12"), QStringLiteral("omradmin"), {});
        ASSERT_TRUE(data.isOpen());
        auto made = schema::createServerDataDatabaseWhenEmpty(data);
        ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
        EXPECT_TRUE(*made);
        ASSERT_TRUE(ProgramSettings(data).setLoginText(56, "127.0.0.1:" + port).ok());
        EXPECT_EQ(rowTexts(data, "SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'"),
                  QStringList{"omradmin"});
    }
    const CommandRun prepared = setUpCommand(office.path(), {"prepare", "--station", "station"});
    EXPECT_TRUE(prepared.out.contains("Data database DBOMR12 on " + place + " holds its tables already."))
        << prepared.out.toStdString();
    EXPECT_TRUE(prepared.out.contains("Layout server " + place + "/LAYOUTS made with the layout tables."))
        << prepared.out.toStdString();
    EXPECT_TRUE(prepared.out.contains("Station login station may work the queue of the branch it logs into."))
        << prepared.out.toStdString();
    // Until the first branch is entered, the check ends with that problem.
    EXPECT_EQ(prepared.exitCode, 1) << prepared.out.toStdString();
    EXPECT_EQ(prepared.out.count("PROBLEM:"), 1) << prepared.out.toStdString();
    EXPECT_TRUE(prepared.out.contains("PROBLEM: The exchange server lists no branch"))
        << prepared.out.toStdString();

    QString codes[2];
    const struct
    {
        const char* id;
        const char* name;
    } branches[] = {{"5", "NORTH SCHOOL"}, {"13", "SOUTH SCHOOL"}};
    for (int i = 0; i < 2; ++i) {
        const CommandRun entered = setUpCommand(office.path(), {"branch", branches[i].id, branches[i].name});
        EXPECT_EQ(entered.exitCode, 0) << entered.out.toStdString();
        const auto m =
            QRegularExpression(QStringLiteral("Branch %1 %2: code ([A-HJKMNP-Z2-9]{10})\n")
                                   .arg(QLatin1String(branches[i].id), QLatin1String(branches[i].name)))
                .match(entered.out);
        ASSERT_TRUE(m.hasMatch()) << entered.out.toStdString();
        codes[i] = m.captured(1);
    }
    const CommandRun officeCheck = setUpCommand(office.path(), {"check"});
    EXPECT_EQ(officeCheck.exitCode, 0) << officeCheck.out.toStdString();
    EXPECT_TRUE(officeCheck.out.contains("ok: Branches: 5 NORTH SCHOOL, 13 SOUTH SCHOOL."))
        << officeCheck.out.toStdString();

    // A branch station: its own data file, the station login, setting 56 as above.
    station.writeInstallIni("[Installation]\nSTATION=1\n[Credentials]\nExchangeUser=station\n"
                            "ExchangePassword=\n");
    ASSERT_TRUE(schema::createUpgradedDataDatabase(station.path() + "DATA/DBOMR12.mdb").ok());
    {
        const Connection data = Connection::openSqlite(station.path() + "DATA/DBOMR12.mdb");
        ASSERT_TRUE(ProgramSettings(data).setLoginText(56, "127.0.0.1:" + port).ok());
    }
    const CommandRun stationCheck = setUpCommand(station.path(), {"check"});
    EXPECT_EQ(stationCheck.exitCode, 0) << stationCheck.out.toStdString();
    EXPECT_TRUE(stationCheck.out.contains(
        "ok: The station login station works only the forms of the branch it logs into."))
        << stationCheck.out.toStdString();
    EXPECT_TRUE(stationCheck.out.contains("ok: Exchange server 127.0.0.1:" + port + "/DEZOD15 answers."))
        << "the server named with its port: " << stationCheck.out.toStdString();

    // What a holder of the station login can do on that server.
    const auto stationLogin = [&] {
        return Connection::openPostgres(place, QStringLiteral("DEZOD15"), QStringLiteral("station"), {});
    };
    const auto logIn = [](const Connection& c, qint64 branch, const QString& code) {
        auto answer = online::logIntoBranch(c, branch, code);
        EXPECT_TRUE(answer.ok()) << (answer ? "" : answer.error().description.toStdString());
        return answer ? answer->outcome : Outcome::UnknownBranch;
    };
    const Connection north = stationLogin();
    const Connection south = stationLogin();
    ASSERT_TRUE(north.isOpen() && south.isOpen());
    ASSERT_EQ(logIn(north, 5, codes[0]), Outcome::Accepted);
    ASSERT_EQ(logIn(south, 13, codes[1]), Outcome::Accepted);
    EXPECT_EQ(
        tryRun(north, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (5, 231, '40', 0)"),
        QString());
    EXPECT_EQ(
        tryRun(south, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (13, 231, '90', 0)"),
        QString());
    const struct
    {
        const char* what;
        const char* sql;
        const char* refusal;
    } refused[] = {
        {"queue as another branch",
         "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (13, 231, '41', 0)",
         "row-level security"},
        {"a picture for another branch",
         "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, STATUS) VALUES (13, 231, '41', 0)",
         "row-level security"},
        {"mark forms downloaded", "UPDATE T617UPLOAD SET STATUS=1", "permission denied"},
        {"take the next uploads' row numbers",
         "INSERT INTO T617UPLOAD (ID, INSTID, SHEETID, FRMID, STATUS) OVERRIDING SYSTEM VALUE VALUES "
         "(1000, 5, 231, '41', 0)",
         "permission denied"},
        {"read the codes", "SELECT CRIT6 FROM T000MASTER", "permission denied"},
        {"read the check values", "SELECT * FROM t617branchcode", "permission denied"},
        {"set a code", "SELECT branch_new_code(13, 'MINE')", "permission denied"},
        {"take the tables over", "ALTER TABLE T617UPLOAD DISABLE ROW LEVEL SECURITY", "must be owner"},
    };
    for (const auto& r : refused) {
        const QString failure = tryRun(north, QString::fromLatin1(r.sql));
        EXPECT_TRUE(failure.contains(QLatin1String(r.refusal))) << r.what << ": " << failure.toStdString();
    }
    // Deleting everything it may see takes its own pending form only.
    EXPECT_EQ(tryRun(north, "DELETE FROM T617UPLOAD"), QString());
    EXPECT_EQ(tryRun(north, "DELETE FROM T617UPLOADPICS"), QString());
    const Connection owner =
        Connection::openPostgres(place, QStringLiteral("DEZOD15"), QStringLiteral("omradmin"), {});
    EXPECT_EQ(rowTexts(owner, "SELECT INSTID, FRMID FROM T617UPLOAD ORDER BY ID"), QStringList{"13|90"});

    // Guessing: each wrong code on a connection of its own, as many
    // programs would try; the server keeps the count, so the sixth try is
    // held back, the right code too, on yet another connection.
    for (int i = 1; i <= 5; ++i) {
        const Connection guesser = stationLogin();
        EXPECT_EQ(logIn(guesser, 13, QStringLiteral("GUESS%1").arg(i)), Outcome::WrongCode) << i;
    }
    {
        const Connection late = stationLogin();
        auto answer = online::logIntoBranch(late, 13, codes[1]);
        ASSERT_TRUE(answer.ok()) << answer.error().description.toStdString();
        EXPECT_EQ(answer->outcome, Outcome::HeldBack);
        EXPECT_GT(answer->wait.count(), 14 * 60);
        EXPECT_EQ(rowTexts(late, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});
    }
    EXPECT_EQ(rowTexts(owner, "SELECT failures FROM t617branchcode WHERE branch = 13"), QStringList{"5"});
    EXPECT_EQ(logIn(stationLogin(), 5, codes[0]), Outcome::Accepted) << "another branch is not held back";
    // The branch that was logged in before the guessing keeps its session.
    EXPECT_EQ(rowTexts(south, "SELECT INSTID, FRMID FROM T617UPLOAD"), QStringList{"13|90"});
}

} // namespace
