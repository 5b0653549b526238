// The administrator's set-up and check of an installation of several
// stations on one server, as scripts/server-setup runs them on a program
// folder: what the check finds before the set-up, what the set-up makes,
// and what it says about a station login given too much.

#include "online/InstallationCheck.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "online/BranchLogin.h"
#include "online/ExchangeServerSetup.h"
#include "schema/BaseSchema.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"
#include "support/TempProgramFolder.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// A refused statement is recorded with its SQL and the server's reason, but EXPECT lets the test
// run on, so a failed set-up statement may show again as a later mismatch.
void run(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// The problems of a check, each by a word it must hold.
QStringList problems(const online::InstallationCheck& check)
{
    QStringList out;
    // The lines keep the order of the check, which lets the tests speak of missing[0] and
    // missing[1].
    for (const online::CheckLine& l : check.lines)
        if (l.kind == online::CheckLine::Kind::Problem) out << l.text;
    return out;
}

// Gives each test two fresh databases, one for the exchange and one for the layouts, a station
// role and a program folder. The check takes no arguments: what it looks at is decided by the
// folder's files, so a test changes its point of view by calling folder() again.
class InstallationCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VENDREL_REQUIRE_PG();
        PgServer& pg = PgServer::instance();
        exchange = pg.createDatabase("vtexsetup");
        layouts = pg.createDatabase("vtlayouts");
        // Roles belong to the whole PostgreSQL server and not to one database, so the role takes
        // the database's name into its own to stay apart from other tests' roles.
        station = "vt_station_" + exchange;
        admin = pg.connect(exchange);
        run(admin, "CREATE ROLE " + station + " LOGIN PASSWORD 'st pw'");
        // The data database has to exist before folder() opens it to store the login.
        const QString data = home.path() + "DATA/DBOMR12.mdb";
        ASSERT_TRUE(schema::createUpgradedDataDatabase(data).ok());
        folder("collector", pg.user());
    }

    // The program folder as an installation whose exchange login is `login`.
    void folder(const char* role, const QString& login, const QString& password = {})
    {
        // Writes the install settings and then setting 56 of the data database. Only the role
        // "station" gives STATION=1; another word, such as "collector", gives 0. The sheet user
        // stays the test server's own user in both cases, so just the exchange login varies.
        PgServer& pg = PgServer::instance();
        home.writeInstallIni(QStringLiteral("[Installation]\nSTATION=%1\n"
                                            "[Credentials]\nSheetUser=%2\nSheetPassword=\n"
                                            "[LayoutServer]\nServer=%3\nDatabase=%4\n")
                                 .arg(QLatin1String(role) == QLatin1String("station") ? "1" : "0", pg.user(),
                                      pg.serverName(), layouts));
        RunState& st = runState();
        // The run state outlives a single call, so a connection left from before is closed first.
        // It is closed again at the end, and a test that wants it must open it anew.
        st.dataConnection.close();
        st.dataConnection = Connection::openSqlite(home.path() + "DATA/DBOMR12.mdb");
        ASSERT_TRUE(
            ProgramSettings(st.dataConnection)
                .setLoginText(
                    56, QStringLiteral("127.0.0.1:%1,%2,%3,%4").arg(pg.port()).arg(login, password, exchange))
                .ok());
        st.dataConnection.close();
    }

    TempProgramFolder home;
    QString exchange, layouts, station;
    Connection admin;
};

// The stages build on each other: an old server, the set-up, a branch login, a second set-up, a
// renamed role, and last the station's own view. Moving one stage changes what the later checks
// find.
TEST_F(InstallationCheckTest, TheSetUpMakesWhatTheCheckMisses)
{
    // An exchange server as an older set-up left it: queue tables and
    // branch rows with their codes in clear.
    run(admin,
        "CREATE TABLE T000MASTER (ID BIGINT NOT NULL DEFAULT 0, NAME VARCHAR(255), MSTID BIGINT NOT NULL "
        "DEFAULT 0, CRIT1 DOUBLE PRECISION NOT NULL DEFAULT 0, CRIT2 DOUBLE PRECISION NOT NULL DEFAULT 0, "
        "CRIT3 DOUBLE PRECISION NOT NULL DEFAULT 0, CRIT4 VARCHAR(255), CRIT5 VARCHAR(255), CRIT6 "
        "VARCHAR(255), DT1 TIMESTAMP, DT2 TIMESTAMP, DESCR TEXT)");
    run(admin, "INSERT INTO T000MASTER (MSTID, ID, NAME, CRIT6) VALUES (100, 5, 'NORTH', 'Ab12')");
    const online::InstallationCheck before = online::checkInstallation();
    const QStringList missing = problems(before);
    // The size is asserted before the entries are read by index, since a shorter list would make
    // missing[1] an access out of range.
    ASSERT_EQ(missing.size(), 2) << before.text().toStdString();
    EXPECT_TRUE(missing[0].contains("T617UPLOAD")) << missing[0].toStdString();
    EXPECT_TRUE(missing[1].contains("T600SHEET")) << missing[1].toStdString();

    // The set-up makes tables but no login for a branch. That takes issueBranchCode, so exactly
    // one problem is left until the call below.
    const online::ServerPreparation done = online::prepareServers(station, {});
    ASSERT_TRUE(done.failure.ok()) << done.failure.error().description.toStdString();
    const QString said = done.done.join('\n');
    EXPECT_TRUE(said.contains("Branch 5 NORTH has no login yet")) << said.toStdString();
    EXPECT_TRUE(said.contains("made with the layout tables")) << said.toStdString();
    const QStringList noLogin = problems(online::checkInstallation());
    ASSERT_EQ(noLogin.size(), 1);
    EXPECT_TRUE(noLogin[0].contains("Branch 5 NORTH has no login")) << noLogin[0].toStdString();
    // The issued login and code are kept to the end: the login is the name the later set-up must
    // restore, the code is used to log in after that.
    auto issued = online::issueBranchCode(admin, 5, "NORTH");
    ASSERT_TRUE(issued.ok()) << issued.error().description.toStdString();
    const online::InstallationCheck after = online::checkInstallation();
    EXPECT_TRUE(after.passed()) << after.text().toStdString();
    EXPECT_TRUE(after.text().contains("Branches: 5 NORTH.")) << after.text().toStdString();
    EXPECT_TRUE(after.text().contains("collecting login postgres")) << after.text().toStdString();

    // Run again: nothing more to make, nothing lost.
    const online::ServerPreparation again = online::prepareServers(station, {});
    ASSERT_TRUE(again.failure.ok()) << again.failure.error().description.toStdString();
    EXPECT_TRUE(again.done.join('\n').contains("holds its tables already"));

    // The branch's login as an earlier version named it: the check says so,
    // the set-up renames it.
    const QString former = exchange.toLower() + "_branch_5";
    run(admin, QStringLiteral("ALTER ROLE %1 RENAME TO %2").arg(issued->login, former));
    // The role and its entry change together, so the two agree and the old name is the one problem
    // found.
    run(admin, "UPDATE t617branchrole SET rolname = '" + former + "' WHERE branch = 5");
    const QStringList earlier = problems(online::checkInstallation());
    ASSERT_EQ(earlier.size(), 1) << earlier.join('\n').toStdString();
    EXPECT_TRUE(earlier[0].startsWith("Branch 5 logs in as " + former + ", a name of an earlier version"))
        << earlier[0].toStdString();
    const online::ServerPreparation moved = online::prepareServers(station, {});
    ASSERT_TRUE(moved.failure.ok()) << moved.failure.error().description.toStdString();
    EXPECT_TRUE(
        moved.done.join('\n').contains("Branch 5: its login " + former + " is now named " + issued->login))
        << moved.done.join('\n').toStdString();
    EXPECT_TRUE(online::checkInstallation().passed());

    // A station's folder with the station login: it may only list the branches.
    folder("station", station, "st pw");
    const online::InstallationCheck atStation = online::checkInstallation();
    EXPECT_TRUE(atStation.passed()) << atStation.text().toStdString();
    EXPECT_TRUE(atStation.text().contains("only lists the branches")) << atStation.text().toStdString();
    // The code dates from before the role was renamed there and back, so an accepted login shows
    // that the renaming kept it valid.
    EXPECT_EQ(online::logIntoBranch(5, issued->code)->outcome, online::BranchLoginAnswer::Outcome::Accepted);

    // A default the station's login set itself: its own check names it.
    {
        // A role may set defaults for itself without further rights. They take effect in sessions
        // begun afterwards, such as that of the next check.
        const Connection own = Connection::openPostgres(PgServer::instance().serverName(), exchange, station,
                                                        "st pw", nullptr, 10);
        run(own, "ALTER ROLE CURRENT_USER SET DateStyle = 'SQL, DMY'");
    }
    const QStringList own = problems(online::checkInstallation());
    ASSERT_EQ(own.size(), 1) << own.join('\n').toStdString();
    EXPECT_TRUE(
        own[0].startsWith("The login " + station + " holds role defaults of its own (DateStyle=SQL, DMY)"))
        << own[0].toStdString();
    // Left in place, the default would add a second problem to the checks below, which expect one
    // each.
    run(admin, "ALTER ROLE " + station + " RESET ALL");

    // Given more than listing, the check names it.
    const struct
    {
        const char* grant;
        const char* named;
    } tooMuch[] = {
        {"GRANT UPDATE ON t617upload TO %1", "may work the queue itself"},
        {"GRANT SELECT, DELETE ON t617upload TO %1", "may work the queue itself"},
        {"GRANT SELECT ON t000master TO %1", "may read CRIT6"},
    };
    for (const auto& t : tooMuch) {
        run(admin, QString::fromLatin1(t.grant).arg(station));
        const QStringList found = problems(online::checkInstallation());
        ASSERT_EQ(found.size(), 1) << t.grant;
        EXPECT_TRUE(found[0].contains(t.named)) << found[0].toStdString();
        // Takes the right back before the next pass. Otherwise the findings would add up, and the
        // third pass would report the queue as well as CRIT6.
        ASSERT_TRUE(online::grantBranchListLogin(admin, station).ok());
    }
    EXPECT_TRUE(online::checkInstallation().passed());
}

TEST_F(InstallationCheckTest, AStationWithoutExchangeServerIsAProblem)
{
    folder("station", station);
    RunState& st = runState();
    // folder() has just stored a login and closed the connection, so it is opened once more to
    // empty setting 56.
    st.dataConnection = Connection::openSqlite(home.path() + "DATA/DBOMR12.mdb");
    ASSERT_TRUE(ProgramSettings(st.dataConnection).setLoginText(56, QString()).ok());
    st.dataConnection.close();
    const QStringList found = problems(online::checkInstallation());
    // Only the first problem is pinned down; others may follow it.
    ASSERT_FALSE(found.isEmpty());
    EXPECT_TRUE(found[0].contains("No exchange server is set")) << found[0].toStdString();
}

} // namespace
