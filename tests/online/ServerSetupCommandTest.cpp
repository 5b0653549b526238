// An installation of several stations on one server set up as a school sets
// it up from docs/stations.md: the owner's and the station's logins made by the
// server's superuser, the databases owned by the owner (no superuser), the
// set-up command run on the office's program folder, branches entered with
// it (each a login of its own), and a branch station's folder. What each
// branch's login may then do is tried on that server, not on one the tests
// made with the superuser.

#include "core/ProgramSettings.h"
#include "online/BranchLogin.h"
#include "online/ExchangeServerSetup.h"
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

TEST(ServerSetUpFromTheReadme, EachBranchWorksOnlyItsOwnFormsUnderItsOwnLogin)
{
    PgCluster server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString place = server.serverName(); // "127.0.0.1,port"
    const QString port = place.section(QLatin1Char(','), 1);
    // Passwords as a school may choose them (docs/stations.md's \password sends only their hash).
    const QString ownerPassword = QStringLiteral("om, pw;\"#' x");
    const auto literal = [](QString text) { return "'" + text.replace("'", "''") + "'"; };
    {
        // What docs/stations.md has the administrator type into psql.
        const Connection superuser = server.connect(QStringLiteral("postgres"));
        ASSERT_TRUE(superuser.isOpen());
        for (const QString& sql :
             {"CREATE ROLE omradmin LOGIN CREATEROLE PASSWORD " + literal(ownerPassword),
              QStringLiteral("REVOKE CONNECT ON DATABASE postgres, template1 FROM PUBLIC")})
            ASSERT_EQ(tryRun(superuser, sql), QString()) << sql.toStdString();
        {
            // "\c template1": what every database made later copies.
            const Connection templateOne = server.connect(QStringLiteral("template1"));
            ASSERT_EQ(tryRun(templateOne, "REVOKE EXECUTE ON FUNCTION lo_creat(integer), lo_create(oid), "
                                          "lo_from_bytea(oid, bytea) FROM PUBLIC"),
                      QString());
            // The functions that take the server's lock table and the like, as the set-up prints them.
            QString serverWide = online::serverWideFunctionsRevoke();
            serverWide.chop(1);
            ASSERT_EQ(tryRun(templateOne, serverWide), QString());
        }
        for (const QString& sql : {QStringLiteral("GRANT SET ON PARAMETER temp_file_limit TO omradmin"),
                                   QStringLiteral("CREATE DATABASE \"DBOMR12\" OWNER omradmin"),
                                   QStringLiteral("CREATE DATABASE \"DEZOD15\" OWNER omradmin"),
                                   QStringLiteral("CREATE DATABASE \"LAYOUTS\" OWNER omradmin")})
            ASSERT_EQ(tryRun(superuser, sql), QString()) << sql.toStdString();
        EXPECT_EQ(rowTexts(superuser, "SELECT rolsuper, rolcreaterole, rolcreatedb FROM pg_roles WHERE "
                                      "rolname = 'omradmin'"),
                  QStringList{"false|true|false"});
    }

    // The office: its program folder names the server and the owner's login.
    QTemporaryDir office;
    ASSERT_TRUE(office.isValid());
    writeFile(
        office.filePath("install.ini"),
        QStringLiteral("[Installation]\nDBKIND=1\n[Server]\nDefaultServer=%1\n"
                       "[Credentials]\nServerUser=omradmin\nServerPassword=%2\n"
                       "ExchangeUser=omradmin\nExchangePassword=%2\nSheetUser=omradmin\nSheetPassword=%2\n"
                       "[LayoutServer]\nServer=%1\nDatabase=LAYOUTS\n")
            .arg(place, ownerPassword));
    TempProgramFolder station; // also the run state of this test's own calls
    {
        // The office's first start makes the empty data database whole;
        // then setting 56 is set in the settings window, as it stores it:
        // the server alone, so that each folder's install.ini gives the login.
        const Connection data = Connection::openPostgres(place, QStringLiteral("DBOMR12"),
                                                         QStringLiteral("omradmin"), ownerPassword);
        ASSERT_TRUE(data.isOpen());
        auto made = schema::createServerDataDatabaseWhenEmpty(data);
        ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
        EXPECT_TRUE(*made);
        ASSERT_TRUE(ProgramSettings(data).setLoginText(56, "127.0.0.1:" + port).ok());
    }
    const CommandRun prepared = setUpCommand(office.path(), {"prepare"});
    for (const QString& line :
         {"Data database DBOMR12 on " + place + " holds its tables already.",
          "Data database DBOMR12 on " + place +
              ": only its own login may connect (CONNECT taken from PUBLIC).",
          "Layout server " + place + "/LAYOUTS made with the layout tables.",
          "Exchange server 127.0.0.1:" + port +
              "/DEZOD15: no login but the server's superuser may make large objects.",
          QStringLiteral("The server's databases postgres and template1 let in no login but their own."),
          QStringLiteral("A branch may keep at most 10000 forms waiting for the download")})
        EXPECT_TRUE(prepared.out.contains(line)) << line.toStdString() << "\n" << prepared.out.toStdString();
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
    const auto enter = [&](int i) {
        const CommandRun entered = setUpCommand(office.path(), {"branch", branches[i].id, branches[i].name});
        EXPECT_EQ(entered.exitCode, 0) << entered.out.toStdString();
        const auto m =
            QRegularExpression(QStringLiteral("Branch %1 %2: login dezod15_912c5724_branch_%1, code "
                                              "((?:[A-HJKMNP-Z2-9]{4}-){4}[A-HJKMNP-Z2-9]{4})\n")
                                   .arg(QLatin1String(branches[i].id), QLatin1String(branches[i].name)))
                .match(entered.out);
        EXPECT_TRUE(m.hasMatch()) << entered.out.toStdString();
        return std::pair{m.captured(1), entered.out};
    };
    for (int i = 0; i < 2; ++i)
        codes[i] = enter(i).first;
    const CommandRun officeCheck = setUpCommand(office.path(), {"check"});
    EXPECT_EQ(officeCheck.exitCode, 0) << officeCheck.out.toStdString();
    EXPECT_TRUE(officeCheck.out.contains("ok: Branches: 5 NORTH SCHOOL, 13 SOUTH SCHOOL."))
        << officeCheck.out.toStdString();
    // What the branches' side may take beyond the queue, and each branch's use.
    for (const QString& line :
         {QStringLiteral("ok: No branch or station login may make temporary tables."),
          QStringLiteral(
              "ok: Each query of a branch's or station's login writes at most 64MB of temporary files."),
          QStringLiteral(
              "ok: Branch 5 NORTH SCHOOL keeps 0 of at most 10000 forms waiting, their values 0.0 MB of at "
              "most 256.0 MB; its pictures of forms not downloaded 0 of "
              "at most 20000, 0.0 MB of at most 512.0 MB; 0 picture(s) of 0.0 MB kept in all"),
          QStringLiteral("ok: Branch 13 SOUTH SCHOOL keeps 0 of at most 10000 forms waiting")})
        EXPECT_TRUE(officeCheck.out.contains(line)) << line.toStdString() << "\n"
                                                    << officeCheck.out.toStdString();

    // A branch station: its own data file, its own login that lists the
    // branches (made by the set-up, its two lines printed for the station's
    // install.ini), setting 56 as above.
    const CommandRun listing = setUpCommand(office.path(), {"station", "north1"});
    EXPECT_EQ(listing.exitCode, 0) << listing.out.toStdString();
    const auto lines =
        QRegularExpression(QStringLiteral("\n(ExchangeUser=dezod15_912c5724_station_north1\nExchangePassword="
                                          "((?:[A-HJKMNP-Z2-9]{4}-){4}[A-HJKMNP-Z2-9]{4})\n)"))
            .match(listing.out);
    ASSERT_TRUE(lines.hasMatch()) << listing.out.toStdString();
    const QString stationPassword = lines.captured(2);
    EXPECT_TRUE(listing.out.contains("at most 2 connection(s) at once")) << listing.out.toStdString();
    station.writeInstallIni("[Installation]\nSTATION=1\n[Credentials]\n" + lines.captured(1));
    ASSERT_TRUE(schema::createUpgradedDataDatabase(station.path() + "DATA/DBOMR12.mdb").ok());
    {
        const Connection data = Connection::openSqlite(station.path() + "DATA/DBOMR12.mdb");
        ASSERT_TRUE(ProgramSettings(data).setLoginText(56, "127.0.0.1:" + port).ok());
    }
    const CommandRun stationCheck = setUpCommand(station.path(), {"check"});
    EXPECT_EQ(stationCheck.exitCode, 0) << stationCheck.out.toStdString();
    EXPECT_TRUE(stationCheck.out.contains(
        "ok: The station login dezod15_912c5724_station_north1 only lists the branches"))
        << stationCheck.out.toStdString();
    EXPECT_TRUE(stationCheck.out.contains("ok: Exchange server 127.0.0.1:" + port + "/DEZOD15 answers."))
        << "the server named with its port: " << stationCheck.out.toStdString();

    // What each branch's login can do on that server.
    const auto branchLogin = [&](const char* id, const QString& code, QString* refusal = nullptr) {
        return Connection::openPostgres(place, QStringLiteral("DEZOD15"),
                                        QStringLiteral("dezod15_912c5724_branch_") + id, code, refusal, 10);
    };
    const Connection north = branchLogin("5", codes[0]);
    const Connection south = branchLogin("13", codes[1]);
    ASSERT_TRUE(north.isOpen() && south.isOpen());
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
        {"read the branch logins", "SELECT * FROM t617branchrole", "permission denied"},
        {"become the other branch", "SET ROLE dezod15_912c5724_branch_13", "permission denied"},
        {"take the tables over", "ALTER TABLE T617UPLOAD DISABLE ROW LEVEL SECURITY", "must be owner"},
        {"delete past the withdrawal", "DELETE FROM T617UPLOADPICS", "permission denied"},
        {"lock every other branch out of the queue",
         "DO $$ BEGIN LOCK TABLE T617UPLOAD IN ACCESS EXCLUSIVE MODE; END $$", "permission denied"},
    };
    for (const auto& r : refused) {
        const QString failure = tryRun(north, QString::fromLatin1(r.sql));
        EXPECT_TRUE(failure.contains(QLatin1String(r.refusal))) << r.what << ": " << failure.toStdString();
    }
    // It withdraws through the server's function: its own pending form, not another branch's.
    const Connection owner =
        Connection::openPostgres(place, QStringLiteral("DEZOD15"), QStringLiteral("omradmin"), ownerPassword);
    EXPECT_EQ(rowTexts(north, "SELECT withdraw_pending_form(231, '90', NULL)"), QStringList{"0"});
    EXPECT_EQ(rowTexts(north, "SELECT withdraw_pending_form(231, '40', NULL)"), QStringList{"1"});
    EXPECT_EQ(rowTexts(owner, "SELECT INSTID, FRMID FROM T617UPLOAD ORDER BY ID"), QStringList{"13|90"});

    // Neither a branch nor the listing login reaches the data database.
    for (const auto& [who, password] :
         {std::pair{QStringLiteral("dezod15_912c5724_branch_5"), codes[0]},
          std::pair{QStringLiteral("dezod15_912c5724_station_north1"), stationPassword}}) {
        QString refusal;
        EXPECT_FALSE(
            Connection::openPostgres(place, QStringLiteral("DBOMR12"), who, password, &refusal, 10).isOpen());
        EXPECT_TRUE(refusal.contains("permission denied for database"))
            << who.toStdString() << ": " << refusal.toStdString();
    }

    // Wrong codes are the server's refusals and lock nobody out: the right
    // code works after any number of them.
    for (int i = 1; i <= 6; ++i) {
        QString refusal;
        EXPECT_FALSE(branchLogin("13", QStringLiteral("GUESS-%1").arg(i), &refusal).isOpen());
        EXPECT_TRUE(refusal.contains("password authentication failed")) << refusal.toStdString();
    }
    EXPECT_TRUE(branchLogin("13", codes[1]).isOpen());

    // A new code: the old one opens nothing more, its open connection ends, the new one works.
    const auto [fresh, said] = enter(1);
    EXPECT_NE(fresh, codes[1]);
    EXPECT_TRUE(said.contains("1 connection(s) opened with the earlier code were ended."))
        << said.toStdString();
    EXPECT_FALSE(branchLogin("13", codes[1]).isOpen());
    EXPECT_FALSE(tryRun(south, "SELECT 1").isEmpty()) << "south's connection of the old code is gone";
    EXPECT_TRUE(branchLogin("13", fresh).isOpen());

    // Role defaults a branch set itself: check names them and says how
    // they go; prepare clears them, and sets the bound on waiting forms.
    for (const QString& sql :
         {QStringLiteral("ALTER ROLE CURRENT_USER SET TimeZone = 'Pacific/Kiritimati'"),
          QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE \"DEZOD15\" SET row_security = "
                         "off")})
        EXPECT_EQ(tryRun(north, sql), QString()) << sql.toStdString();
    const CommandRun held = setUpCommand(office.path(), {"check"});
    EXPECT_EQ(held.exitCode, 1) << held.out.toStdString();
    EXPECT_TRUE(
        held.out.contains("PROBLEM: The login dezod15_912c5724_branch_5 holds role defaults of its own "
                          "(TimeZone=Pacific/Kiritimati, row_security=off in database DEZOD15)"))
        << held.out.toStdString();
    EXPECT_TRUE(held.out.contains("ALTER ROLE dezod15_912c5724_branch_5 RESET ALL"))
        << held.out.toStdString();
    const CommandRun cleared =
        setUpCommand(office.path(), {"prepare", "--waiting-forms", "2", "--waiting-form-megabytes", "3"});
    EXPECT_EQ(cleared.exitCode, 0) << cleared.out.toStdString();
    for (const char* line :
         {"Login dezod15_912c5724_branch_5 held role defaults of its own, now cleared: "
          "TimeZone=Pacific/Kiritimati, row_security=off (in database DEZOD15)",
          "A branch may keep at most 2 forms waiting for the download, their values 3 MB together"})
        EXPECT_TRUE(cleared.out.contains(QLatin1String(line))) << line << "\n" << cleared.out.toStdString();
    EXPECT_TRUE(branchLogin("5", codes[0]).isOpen()) << "its code kept";
    EXPECT_EQ(setUpCommand(office.path(), {"prepare", "--waiting-forms", "0"}).exitCode, 2);
    EXPECT_EQ(setUpCommand(office.path(), {"prepare", "--waiting-form-megabytes", "0"}).exitCode, 2);
}

} // namespace
