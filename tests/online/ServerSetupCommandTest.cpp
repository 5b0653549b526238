// An installation of several stations on one server set up as a school sets
// it up from docs/stations.md: the owner's and the station's logins made by the
// server's superuser, the databases owned by the owner (no superuser), the
// set-up command run on the office's program folder, branches entered with
// it (each a login of its own), and a branch station's folder. What each
// branch's login may then do is tried on that server, not on one the tests
// made with the superuser.

#include "ExchangeFixture.h"
#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "online/BranchLogin.h"
#include "online/ExchangeQueue.h"
#include "online/ExchangeServerSetup.h"
#include "online/FormDownload.h"
#include "online/FormUpload.h"
#include "reading/UploadQueue.h"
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

// What docs/stations.md has the administrator type into psql, and the
// office's program folder with the owner's login: the office's first start
// makes the empty data database whole, then setting 56 is set in the
// settings window, as it stores it (the server alone, so that each folder's
// install.ini gives the login).
void setUpAsTheDocsSay(const PgCluster& server, const QString& ownerPassword, const QString& officeFolder)
{
    const QString place = server.serverName(); // "127.0.0.1,port"
    const QString port = place.section(QLatin1Char(','), 1);
    const auto literal = [](QString text) { return "'" + text.replace("'", "''") + "'"; };
    {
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
    writeFile(
        officeFolder + "/install.ini",
        QStringLiteral("[Installation]\nDBKIND=1\n[Server]\nDefaultServer=%1\n"
                       "[Credentials]\nServerUser=omradmin\nServerPassword=%2\n"
                       "ExchangeUser=omradmin\nExchangePassword=%2\nSheetUser=omradmin\nSheetPassword=%2\n"
                       "[LayoutServer]\nServer=%1\nDatabase=LAYOUTS\n")
            .arg(place, ownerPassword));
    const Connection data =
        Connection::openPostgres(place, QStringLiteral("DBOMR12"), QStringLiteral("omradmin"), ownerPassword);
    ASSERT_TRUE(data.isOpen());
    auto made = schema::createServerDataDatabaseWhenEmpty(data);
    ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
    EXPECT_TRUE(*made);
    ASSERT_TRUE(ProgramSettings(data).setLoginText(56, "127.0.0.1:" + port).ok());
}

TEST(ServerSetUpFromTheReadme, EachBranchWorksOnlyItsOwnFormsUnderItsOwnLogin)
{
    PgCluster server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString place = server.serverName(); // "127.0.0.1,port"
    const QString port = place.section(QLatin1Char(','), 1);
    // Passwords as a school may choose them (docs/stations.md's \password sends only their hash).
    const QString ownerPassword = QStringLiteral("om, pw;\"#' x");
    QTemporaryDir office;
    ASSERT_TRUE(office.isValid());
    TempProgramFolder station; // also the run state of this test's own calls
    ASSERT_NO_FATAL_FAILURE(setUpAsTheDocsSay(server, ownerPassword, office.path()));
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

// An office station on a login of its own, made by the set-up: it does the
// office's whole work (the data database, the layout server, the list, the
// download, its own upload and CLEAR SERVER DATA, the program's own tables on
// the exchange server) and nothing of the administrator's: no login made, no
// set-up table or rule changed, no database it has no business in read.
TEST(ServerSetUpFromTheReadme, AnOfficeStationWorksOnALoginThatMakesNoLogin)
{
    PgCluster server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString place = server.serverName();
    const QString port = place.section(QLatin1Char(','), 1);
    const QString ownerPassword = QStringLiteral("owner's secret");
    QTemporaryDir office;
    ASSERT_TRUE(office.isValid());
    TempProgramFolder front; // the office station: this test's run state
    ASSERT_NO_FATAL_FAILURE(setUpAsTheDocsSay(server, ownerPassword, office.path()));
    ASSERT_EQ(setUpCommand(office.path(), {"prepare"}).exitCode, 1) << "no branch yet";
    const CommandRun entered = setUpCommand(office.path(), {"branch", "5", "NORTH SCHOOL"});
    ASSERT_EQ(entered.exitCode, 0) << entered.out.toStdString();
    const QString branchCode =
        entered.out.section(QStringLiteral(", code "), 1).section(QLatin1Char('\n'), 0, 0);

    // The office station's login: its lines printed once, for its install.ini.
    const auto officeLogin = [&](const char* name) {
        const CommandRun made = setUpCommand(office.path(), {"office", name});
        EXPECT_EQ(made.exitCode, 0) << made.out.toStdString();
        const QString login = QStringLiteral("dezod15_912c5724_office_") + name;
        EXPECT_TRUE(made.out.contains(QStringLiteral("Office station %1: its own login, %2, at most 10 "
                                                     "connection(s) at once")
                                          .arg(QLatin1String(name), login)))
            << made.out.toStdString();
        const auto lines =
            QRegularExpression(QStringLiteral("\n(ServerUser=%1\nServerPassword=(\\S+)\nExchangeUser=%1\n"
                                              "ExchangePassword=\\2\nSheetUser=%1\nSheetPassword=\\2\n)")
                                   .arg(login))
                .match(made.out);
        EXPECT_TRUE(lines.hasMatch()) << made.out.toStdString();
        return std::pair{login, lines.captured(1)};
    };
    const auto [login, credentials] = officeLogin("front");
    const QString password = credentials.section(QStringLiteral("ServerPassword="), 1).section('\n', 0, 0);
    front.writeInstallIni(QStringLiteral("[Installation]\nDBKIND=1\n[Server]\nDefaultServer=%1\n"
                                         "[Credentials]\n%2[LayoutServer]\nServer=%1\nDatabase=LAYOUTS\n")
                              .arg(place, credentials));
    const Connection superuser = server.connect(QStringLiteral("postgres"));
    EXPECT_EQ(rowTexts(superuser,
                       "SELECT rolsuper, rolcreaterole, rolcreatedb, rolbypassrls, rolconnlimit FROM "
                       "pg_roles WHERE rolname = ?",
                       {login}),
              QStringList{"false|false|false|false|10"});

    // The office station's check: it collects every branch's forms.
    const CommandRun checked = setUpCommand(front.path(), {"check"});
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains("ok: The collecting login " + login +
                                     " sees every branch's forms and marks them downloaded."))
        << checked.out.toStdString();

    // Its work, through the program's own connections (install.ini's login).
    ConnectionTarget dataTarget;
    dataTarget.kind = DbServer;
    dataTarget.name = QStringLiteral("DBOMR12");
    auto data = database().open(dataTarget);
    ASSERT_TRUE(data.ok()) << data.error().description.toStdString();
    EXPECT_EQ(rowTexts(*data, "SELECT session_user"), QStringList{login});
    front.state().dataConnection = *data;
    ASSERT_TRUE(database().execute(LayoutRows, *data).ok()) << "a layout's blocks";
    ASSERT_TRUE(ProgramSettings(*data).setLoginText(56, "127.0.0.1:" + port).ok()) << "a setting";
    ConnectionTarget exchangeTarget;
    auto exchange = database().openExchangeServer(exchangeTarget);
    ASSERT_TRUE(exchange.ok()) << exchange.error().description.toStdString();
    EXPECT_EQ(rowTexts(*exchange, "SELECT session_user"), QStringList{login});

    const Connection north = Connection::openPostgres(
        place, QStringLiteral("DEZOD15"), QStringLiteral("dezod15_912c5724_branch_5"), branchCode);
    ASSERT_TRUE(north.isOpen());
    const qint64 branchForm = queueRow(north, 5, 231, "40", "40,07,A,#,BC");
    ASSERT_GT(branchForm, 0);
    // The list, the download into the office's value database.
    auto listed = online::listQueuedForms(*exchange, 231, 0);
    ASSERT_TRUE(listed.ok()) << listed.error().description.toStdString();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].branchId, 5);
    QTemporaryDir values;
    const Connection valueDb = valueDatabase(values.path() + "/OMRVALUE_231.mdb");
    auto downloaded = online::downloadForms(*exchange, valueDb, *data, {231, {branchForm}, "/data/", {}});
    ASSERT_TRUE(downloaded.ok()) << downloaded.error().description.toStdString();
    EXPECT_TRUE(downloaded->markingFailure.ok());
    EXPECT_EQ(rowTexts(valueDb, "SELECT DISTINCT FRMID FROM TBLDATA"), QStringList{"5000000040"});
    EXPECT_EQ(rowTexts(north, "SELECT STATUS FROM T617UPLOAD"), QStringList{"1"});
    // The office's own upload, then CLEAR SERVER DATA of it.
    storeForm(valueDb, 231, "77", 0, 9, exampleValues("77"));
    SqlUploadExchange queue(*exchange);
    const auto uploaded = online::uploadForms(valueDb, queue, {231, 0, {"77;0;9;7"}, {}});
    ASSERT_TRUE(uploaded.failure.ok()) << uploaded.failure.error().description.toStdString();
    EXPECT_EQ(uploaded.queued, 1);
    const QStringList own = rowTexts(*exchange, "SELECT ID FROM T617UPLOAD WHERE INSTID = 0");
    ASSERT_EQ(own.size(), 1);
    const auto cleared = online::clearQueuedForms(*exchange, 231, 0, {own[0].toLongLong(), branchForm});
    EXPECT_TRUE(cleared.failure.ok());
    EXPECT_EQ(cleared.cleared, 1);
    EXPECT_EQ(rowTexts(*exchange, "SELECT INSTID, FRMID FROM T617UPLOAD ORDER BY ID"), QStringList{"5|40"});
    // The layout server's rows.
    const Connection layouts = Connection::openPostgres(place, QStringLiteral("LAYOUTS"), login, password);
    ASSERT_TRUE(layouts.isOpen());
    EXPECT_EQ(tryRun(layouts, "INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (901, 'OFFICE')"), QString());
    EXPECT_EQ(tryRun(layouts, "DELETE FROM T600SHEET WHERE SHEETID = 901"), QString());

    // A test's tables on the exchange server are the program's own work:
    // made in the office's schema, which another office station replaces.
    ASSERT_TRUE(database().createTable("TBLDATA_1234001", "ID LONG", *exchange).ok());
    const Connection owner =
        Connection::openPostgres(place, QStringLiteral("DEZOD15"), QStringLiteral("omradmin"), ownerPassword);
    EXPECT_EQ(rowTexts(owner, "SELECT n.nspname, pg_get_userbyid(c.relowner) FROM pg_class c JOIN "
                              "pg_namespace n ON n.oid = c.relnamespace WHERE c.relname = 'tbldata_1234001'"),
              QStringList{"dezod15_912c5724_offices|dezod15_912c5724_offices"});
    // Branches and stations do not reach them.
    EXPECT_TRUE(tryRun(north, "SELECT * FROM dezod15_912c5724_offices.tbldata_1234001")
                    .contains("permission denied for schema"));
    const auto [back, backLines] = officeLogin("back");
    const Connection second =
        Connection::openPostgres(place, QStringLiteral("DEZOD15"), back,
                                 backLines.section(QStringLiteral("ServerPassword="), 1).section('\n', 0, 0));
    ASSERT_TRUE(second.isOpen());
    EXPECT_EQ(tryRun(second, "DROP TABLE TBLDATA_1234001"), QString());

    // Nothing of the administrator's.
    const struct
    {
        const char* what;
        const Connection* db;
        const char* sql;
        const char* refusal;
    } refused[] = {
        {"make a login", &*exchange, "CREATE ROLE intruder LOGIN PASSWORD 'x'",
         "permission denied to create role"},
        {"become the owner", &*exchange, "SET ROLE omradmin", "permission denied"},
        {"take the owner's rights", &*exchange, "GRANT omradmin TO CURRENT_USER", "must have admin option"},
        {"change its own limit", &*exchange, "ALTER ROLE CURRENT_USER CONNECTION LIMIT -1",
         "permission denied"},
        {"alter the queue", &*exchange, "ALTER TABLE T617UPLOAD DISABLE ROW LEVEL SECURITY", "must be owner"},
        {"add a column", &*exchange, "ALTER TABLE T617UPLOAD ADD COLUMN x int", "must be owner"},
        {"drop the queue", &*exchange, "DROP TABLE T617UPLOADPICS", "must be owner"},
        {"drop a policy", &*exchange, "DROP POLICY branch_read ON T617UPLOAD", "must be owner"},
        {"alter a policy", &*exchange, "ALTER POLICY branch_mark ON T617UPLOAD USING (true)",
         "must be owner"},
        {"replace the set-up's function", &*exchange,
         "CREATE OR REPLACE FUNCTION public.lock_branch_queue() RETURNS void LANGUAGE sql AS $$ SELECT $$",
         "permission denied"},
        {"put a function where the set-up's functions look", &*exchange,
         "CREATE FUNCTION public.format(text, integer) RETURNS text LANGUAGE sql AS $$ SELECT $1 $$",
         "permission denied for schema public"},
        {"read which login is which branch", &*exchange, "SELECT * FROM t617branchrole", "permission denied"},
        {"change the branches' bounds", &*exchange, "UPDATE t617queuebound SET waitingforms = 1",
         "permission denied"},
        {"drop a data table", &*data, "DROP TABLE T600SHEET", "must be owner"},
        {"alter a data table", &*data, "ALTER TABLE T600SHEET ADD COLUMN x int", "must be owner"},
        {"make a data table", &*data, "CREATE TABLE public.x (a int)", "permission denied for schema public"},
        {"make a layout table", &layouts, "CREATE TABLE public.x (a int)",
         "permission denied for schema public"},
    };
    for (const auto& r : refused) {
        const QString failure = tryRun(*r.db, QString::fromLatin1(r.sql));
        EXPECT_TRUE(failure.contains(QLatin1String(r.refusal))) << r.what << ": " << failure.toStdString();
    }
    EXPECT_EQ(rowTexts(owner,
                       "SELECT pg_get_userbyid(relowner) FROM pg_class WHERE relname IN ('t617upload', "
                       "'t617uploadpics', 't000master') GROUP BY 1"),
              QStringList{"omradmin"});
    // Another installation's database and the server's own are closed to it.
    ASSERT_EQ(tryRun(superuser, "CREATE DATABASE \"OTHERSCHOOL\""), QString());
    ASSERT_EQ(tryRun(superuser, "REVOKE CONNECT ON DATABASE \"OTHERSCHOOL\" FROM PUBLIC"), QString());
    for (const char* elsewhere : {"OTHERSCHOOL", "postgres"}) {
        QString refusal;
        EXPECT_FALSE(Connection::openPostgres(place, QLatin1String(elsewhere), login, password, &refusal, 10)
                         .isOpen());
        EXPECT_TRUE(refusal.contains("permission denied for database"))
            << elsewhere << ": " << refusal.toStdString();
    }

    // A table a later version's upgrade makes is the office's to work at
    // once; prepare gives the office logins their rights again.
    const Connection dataOwner =
        Connection::openPostgres(place, QStringLiteral("DBOMR12"), QStringLiteral("omradmin"), ownerPassword);
    ASSERT_EQ(
        tryRun(dataOwner, "CREATE TABLE T999LATER (ID integer GENERATED BY DEFAULT AS IDENTITY, A text)"),
        QString());
    EXPECT_EQ(tryRun(*data, "INSERT INTO T999LATER (A) VALUES ('x')"), QString());
    const CommandRun again = setUpCommand(office.path(), {"prepare"});
    EXPECT_EQ(again.exitCode, 0) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains("The office logins (group dezod15_912c5724_offices) may work the data "
                                   "database's and the layout server's rows and every branch's queue."))
        << again.out.toStdString();
}

} // namespace
