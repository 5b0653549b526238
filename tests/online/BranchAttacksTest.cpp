// What a dishonest branch can still try with its own login and code on a
// server set up as docs/stations.md has it (the tables' owner a login that may
// make logins, no superuser): hold the office's locks, a form the office
// marks, the catalog rows a code change or the set-up writes, every free
// connection, a login begun with a code that was changed meanwhile, and
// objects that outlast it. Each is refused or bounded.

#include "ExchangeFixture.h"
#include "core/BranchRole.h"
#include "online/BranchLogin.h"
#include "online/ExchangeQueue.h"
#include "online/ExchangeServerSetup.h"
#include "online/FormDownload.h"
#include "online/SetupLockWatch.h"
#include "platform/db/TransactionGuard.h"
#include "reading/UploadQueue.h"
#include "schema/server/ServerTables.h"
#include "support/CuttingRelay.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

using namespace vendrel;
using namespace vendrel::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ListingConnections = 3;

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto start = Clock::now();
    while (!condition()) {
        if (Clock::now() - start > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Connections of one login that a dishonest holder of its password runs:
// each logs in, and either every one runs the statement in a transaction it
// leaves open (holders queued behind each other), or one does and the rest
// wait idle to take it the moment the holder is gone. An ended connection
// logs in again at once. Plain libpq, as an attacker's script would.
class ReconnectingHolders
{
public:
    enum class Mode
    {
        EveryOneHolds,
        OneHoldsSparesWait
    };
    ReconnectingHolders(const QString& login, const QString& password, const QString& database,
                        const QString& statement, int connections, Mode mode)
        : m_info(QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4 connect_timeout=10")
                     .arg(PgServer::instance().port())
                     .arg(database, login, password)
                     .toStdString()),
          m_statement("BEGIN; " + statement.toStdString()), m_mode(mode)
    {
        for (int i = 0; i < connections; ++i)
            m_threads.emplace_back([this] { keepHolding(); });
    }
    ~ReconnectingHolders() { stop(); }
    void stop()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            if (t.joinable()) t.join();
    }
    int logins() const { return m_logins; }
    int refused() const { return m_refused; }
    // Connections the server ended while they held or waited.
    int ended() const { return m_ended; }
    // Whether a connection holds the statement's locks right now.
    bool holding() const { return m_holding; }

private:
    void keepHolding()
    {
        while (!m_stop) {
            PGconn* c = PQconnectdb(m_info.c_str());
            if (PQstatus(c) != CONNECTION_OK) {
                PQfinish(c);
                ++m_refused;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            ++m_logins;
            bool mine = false, sent = false;
            const auto take = [&] {
                sent = PQsendQuery(c, m_statement.c_str()) == 1;
                mine = true;
            };
            bool expected = false;
            if (m_mode == Mode::EveryOneHolds || m_holding.compare_exchange_strong(expected, true)) take();
            while (!m_stop) {
                pollfd fd{PQsocket(c), POLLIN, 0};
                if (::poll(&fd, 1, 1) > 0) {
                    PQconsumeInput(c);
                    while (!PQisBusy(c))
                        if (PGresult* r = PQgetResult(c))
                            PQclear(r);
                        else
                            break;
                    if (PQstatus(c) != CONNECTION_OK) {
                        ++m_ended;
                        break;
                    }
                }
                if (sent && !PQisBusy(c) && m_mode == Mode::EveryOneHolds) m_holding = true;
                expected = false;
                if (!mine && m_holding.compare_exchange_strong(expected, true)) take();
            }
            if (mine && m_mode == Mode::OneHoldsSparesWait) m_holding = false;
            if (mine && m_mode == Mode::EveryOneHolds) m_holding = false;
            PQfinish(c);
        }
    }

    const std::string m_info, m_statement;
    const Mode m_mode;
    std::atomic<bool> m_stop{false}, m_holding{false};
    std::atomic<int> m_logins{0}, m_refused{0}, m_ended{0};
    std::vector<std::thread> m_threads;
};

class BranchAttacksTest : public DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        VENDREL_REQUIRE_PG();
        PgServer& pg = PgServer::instance();
        superuser = pg.connect(QStringLiteral("postgres"));
        ASSERT_TRUE(superuser.isOpen());
        exchange = pg.createDatabase("vtxa");
        layouts = pg.createDatabase("vtxl");
        ASSERT_FALSE(exchange.isEmpty() || layouts.isEmpty());
        owner = "vt_om_" + exchange;
        lister = "vt_st_" + exchange;
        collector = "vt_co_" + exchange;
        // As docs/stations.md has the server's administrator make them.
        run(superuser, "CREATE ROLE " + owner + " LOGIN CREATEROLE PASSWORD 'pw'");
        runServerWideGrant(superuser, "GRANT SET ON PARAMETER temp_file_limit TO " + owner);
        for (const QString& role : {lister, collector})
            run(superuser, "CREATE ROLE " + role + " LOGIN PASSWORD 'pw'");
        for (const QString& database : {exchange, layouts})
            run(superuser, "ALTER DATABASE " + database + " OWNER TO " + owner);

        admin = login(owner, "pw");
        ASSERT_TRUE(admin.isOpen());
        auto made = online::prepareExchangeServer(admin);
        ASSERT_TRUE(made.ok()) << made.error().description.toStdString();
        prepared = *made;
        ASSERT_TRUE(online::grantBranchListLogin(admin, lister, ListingConnections).ok());
        ASSERT_TRUE(online::grantCollectorLogin(admin, collector).ok());
        for (const auto& [branch, name] : {std::pair{5, "NORTH"}, std::pair{13, "SOUTH"}}) {
            auto issued = online::issueBranchCode(admin, branch, name);
            ASSERT_TRUE(issued.ok()) << issued.error().description.toStdString();
            roles[branch] = issued->login;
            codes[branch] = issued->code;
        }
        // The layout server as prepare leaves it: it has its lock table.
        layoutOffice = login(owner, "pw", layouts);
        ASSERT_TRUE(ensureServerLockTable(layoutOffice).ok());
    }

    Connection login(const QString& role, const QString& password, const QString& database = {},
                     QString* refusal = nullptr, const QString& server = {})
    {
        return Connection::openPostgres(server.isEmpty() ? PgServer::instance().serverName() : server,
                                        database.isEmpty() ? exchange : database, role, password, refusal, 30,
                                        ServerTimeouts::exchange());
    }
    Connection branch(qint64 id, const QString& database = {})
    {
        return login(roles[id], codes[id], database);
    }

    Connection superuser, admin, layoutOffice;
    QString exchange, layouts, owner, lister, collector;
    online::ExchangeSetupReport prepared;
    std::map<qint64, QString> roles, codes;
};

// A branch or the listing login held every advisory lock the office used to
// serialise its work with, in both databases they may reach: the office's
// work goes on at once, and its own lock (a row no branch may take) still
// keeps two of the office's transactions apart.
TEST_F(BranchAttacksTest, TheOfficesLocksAreNoBranchsToTake)
{
    const Connection holders[] = {branch(5), login(lister, "pw"), branch(13, layouts),
                                  login(lister, "pw", layouts)};
    // Held for as long as they like (session locks), one holder in each database.
    for (const Connection& holder : {holders[0], holders[3]})
        run(holder, "SELECT pg_advisory_lock(1447969868), pg_advisory_lock(1447969869, hashtext('create "
                    "t000master'))");
    for (const Connection& holder : holders) {
        ASSERT_TRUE(holder.isOpen());
        for (const char* sql :
             {"SELECT name FROM t000writelock FOR UPDATE", "SELECT name FROM t000writelock",
              "INSERT INTO t000writelock (name) VALUES ('mine')", "UPDATE t000writelock SET name = name",
              "DO $$ BEGIN LOCK TABLE t000writelock IN ACCESS SHARE MODE; END $$"})
            EXPECT_TRUE(tryRun(holder, sql).contains("permission denied")) << sql;
    }

    const Connection office = login(owner, "pw");
    const Connection collecting = login(collector, "pw");
    for (const Connection& c : {office, collecting, layoutOffice}) {
        const auto start = Clock::now();
        TransactionGuard tx(c, TransactionMode::Immediate);
        ASSERT_TRUE(tx.active()) << tx.error().description.toStdString();
        EXPECT_TRUE(tx.commit());
        EXPECT_LT(since(start), std::chrono::seconds(4)) << c.source().toStdString();
    }
    // A table made under its own lock, as a test's first read on the server store makes its tables.
    auto start = Clock::now();
    ASSERT_TRUE(schema::createServerTable(QStringLiteral("T000MASTER"), layoutOffice, {}).ok());
    EXPECT_LT(since(start), std::chrono::seconds(4));

    // The office's own transactions still wait for each other, for the lock timeout at most.
    const Connection second =
        Connection::openPostgres(PgServer::instance().serverName(), exchange, owner, "pw", nullptr, 30,
                                 {std::chrono::seconds(1), std::chrono::seconds(5)});
    {
        TransactionGuard holding(office, TransactionMode::Immediate);
        ASSERT_TRUE(holding.active());
        start = Clock::now();
        TransactionGuard waiting(second, TransactionMode::Immediate);
        EXPECT_FALSE(waiting.active());
        EXPECT_EQ(waiting.error().description, errors::serverLockWait().description);
        EXPECT_GE(since(start), std::chrono::milliseconds(900));
    }
    TransactionGuard after(second, TransactionMode::Immediate);
    EXPECT_TRUE(after.active()) << "once the holder let go";
}

// A branch withdrawing one of its forms in a transaction it leaves open
// holds that row: the office's marking skips it instead of waiting out its
// lock timeout, marks every other form, and says one was left pending; the
// next download marks it without copying it again.
TEST_F(BranchAttacksTest, MarkingDownloadedSkipsAFormItsBranchHolds)
{
    ASSERT_TRUE(exec(LayoutRows));
    std::vector<qint64> ids;
    for (const auto& [id, form] :
         {std::pair{5, "51"}, std::pair{5, "52"}, std::pair{13, "131"}, std::pair{13, "132"}})
        ids.push_back(queueRow(admin, id, 231, form, QString(form) + ",07,A,#,BC"));
    const Connection north = branch(5);
    ASSERT_TRUE(north.isOpen());
    QSqlDatabase held = north.database();
    ASSERT_TRUE(held.transaction());
    EXPECT_EQ(rowTexts(north, "SELECT withdraw_pending_form(231, '52', NULL)"), QStringList{"1"});

    const Connection office = login(collector, "pw");
    QTemporaryDir valueDir;
    const Connection values = valueDatabase(valueDir.filePath("OMRVALUE_231.mdb"));
    const auto start = Clock::now();
    auto first = online::downloadForms(office, values, db, {231, ids, "/data/", {}});
    EXPECT_LT(since(start), std::chrono::seconds(4)) << "no wait for the branch's lock timeout";
    ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
    EXPECT_EQ(first->downloaded, 4);
    EXPECT_TRUE(first->markingFailure.ok());
    EXPECT_EQ(first->leftPending, 1);
    const auto statuses = [&] { return rowTexts(admin, "SELECT FRMID, STATUS FROM T617UPLOAD ORDER BY ID"); };
    EXPECT_EQ(statuses(), (QStringList{"51|1", "52|0", "131|1", "132|1"}));

    held.rollback(); // the branch thought better of it
    auto second = online::downloadForms(office, values, db, {231, {}, "/data/", {}});
    ASSERT_TRUE(second.ok()) << second.error().description.toStdString();
    EXPECT_EQ(second->downloaded, 0);
    EXPECT_EQ(second->leftPending, 0);
    EXPECT_TRUE(second->markingFailure.ok());
    EXPECT_EQ(statuses(), (QStringList{"51|1", "52|1", "131|1", "132|1"}));
    EXPECT_EQ(rowTexts(values,
                       "SELECT FRMID, COUNT(DISTINCT SHEETREADID) FROM TBLDATA GROUP BY FRMID ORDER BY "
                       "FRMID"),
              (QStringList{"13000000131|1", "13000000132|1", "5000000051|1", "5000000052|1"}));
}

// A transaction a branch or the listing login leaves open on a row of the
// catalog (its own code, a grant to itself, a read of the queue) held up a
// code change, the entering of another branch and the set-up for as long as
// it liked. Now each ends the holder's connection, as the owner may, and
// goes on.
TEST_F(BranchAttacksTest, NoOpenTransactionHoldsUpACodeChangeOrTheSetUp)
{
    const QString myCode = QStringLiteral("MINE-MINE-MINE");
    QString newCode;
    int endedForTheCode = -1;
    const struct
    {
        const char* what;
        std::function<Connection()> holder;
        QString held;
        std::function<Status()> action;
    } cases[] = {
        {"branch 5 changing its own code, then a new code for it", [&] { return branch(5); },
         "ALTER ROLE CURRENT_USER PASSWORD '" + myCode + "'",
         [&]() -> Status {
             auto issued = online::issueBranchCode(admin, 5, "NORTH");
             if (!issued) return issued.error();
             newCode = issued->code;
             endedForTheCode = issued->connectionsEnded;
             return {};
         }},
        {"branch 13 granting itself CONNECT, then another branch entered", [&] { return branch(13); },
         "GRANT CONNECT ON DATABASE " + exchange + " TO CURRENT_USER",
         [&] { return online::issueBranchCode(admin, 7, "EAST").status(); }},
        {"branch 13 granting itself the withdrawal, then the set-up", [&] { return branch(13); },
         "GRANT EXECUTE ON FUNCTION withdraw_pending_form(bigint, text, text) TO CURRENT_USER",
         [&] { return online::prepareExchangeServer(admin).status(); }},
        {"branch 13 reading the queue, then the set-up", [&] { return branch(13); },
         "SELECT COUNT(*) FROM t617upload", [&] { return online::prepareExchangeServer(admin).status(); }},
        {"the listing login granting itself the branch list, then its rights given again",
         [&] { return login(lister, "pw"); }, "GRANT SELECT (name) ON t000master TO CURRENT_USER",
         [&] { return online::grantBranchListLogin(admin, lister, ListingConnections); }},
    };
    for (const auto& c : cases) {
        const Connection holder = c.holder();
        ASSERT_TRUE(holder.isOpen()) << c.what;
        QSqlDatabase raw = holder.database();
        ASSERT_TRUE(raw.transaction()) << c.what;
        tryRun(holder, c.held); // refused or not, the row it touched stays held
        const auto start = Clock::now();
        const Status done = c.action();
        ASSERT_TRUE(done.ok()) << c.what << ": " << done.error().description.toStdString();
        EXPECT_LT(since(start), std::chrono::seconds(30)) << c.what;
        EXPECT_FALSE(tryRun(holder, "SELECT 1").isEmpty()) << c.what << ": the holder's connection was ended";
    }
    // The holder's connection, ended while the code changed, is told.
    EXPECT_EQ(endedForTheCode, 1);
    QString refusal;
    EXPECT_FALSE(login(roles[5], myCode, {}, &refusal).isOpen()) << "the code the branch set itself went";
    EXPECT_FALSE(login(roles[5], codes[5]).isOpen()) << "and the earlier one";
    EXPECT_TRUE(login(roles[5], newCode).isOpen());
    EXPECT_EQ(rowTexts(admin,
                       "SELECT branch_of_session() IS NULL, has_function_privilege(?, "
                       "'withdraw_pending_form(bigint, text, text)', 'EXECUTE')",
                       {roles[13]}),
              QStringList{"true|true"})
        << "the set-up ran to its end";
}

// A branch that will not give its code up: every connection its login may
// hold runs its own ALTER ROLE in a transaction left open, and logs in again
// the moment it is ended; or one connection holds a catalog row the set-up
// writes while idle spares take it again the moment the holder goes. The
// code change, the entering of a new branch and the set-up each finish
// within their bound; afterwards the old code logs in nowhere, and an
// honest branch's connection was left alone.
TEST_F(BranchAttacksTest, HoldersThatLogInAgainCannotKeepACodeOrStopTheSetUp)
{
    using Mode = ReconnectingHolders::Mode;
    const Connection honest = branch(13);
    ASSERT_TRUE(honest.isOpen());
    const auto bound = std::chrono::seconds(online::SetupLockBound) + std::chrono::seconds(10);
    QString newCode;
    const struct
    {
        const char* what;
        QString login, password, statement;
        int connections;
        Mode mode;
        std::function<Status()> action;
    } cases[] = {
        {"five holders of branch 5's own ALTER ROLE, then a new code for it", roles[5], codes[5],
         "ALTER ROLE CURRENT_USER PASSWORD 'MINE-MINE-MINE'", 5, Mode::EveryOneHolds,
         [&]() -> Status {
             auto issued = online::issueBranchCode(admin, 5, "NORTH");
             if (!issued) return issued.error();
             newCode = issued->code;
             return {};
         }},
        {"a holder of a no-op GRANT on the database and 3 idle spares, then a new branch", roles[5], newCode,
         "GRANT CONNECT ON DATABASE " + exchange + " TO CURRENT_USER", 4, Mode::OneHoldsSparesWait,
         [&] { return online::issueBranchCode(admin, 9, "NEW SCHOOL").status(); }},
        {"a holder of a no-op GRANT on the withdrawal and 3 idle spares, then the set-up", roles[5], newCode,
         "GRANT EXECUTE ON FUNCTION withdraw_pending_form(bigint, text, text) TO CURRENT_USER", 4,
         Mode::OneHoldsSparesWait, [&] { return online::prepareExchangeServer(admin).status(); }},
        {"the listing login's holders of a grant to itself, then its rights given again", lister, "pw",
         "GRANT SELECT (name) ON t000master TO CURRENT_USER", ListingConnections, Mode::EveryOneHolds,
         [&] { return online::grantBranchListLogin(admin, lister, ListingConnections); }},
    };
    for (const auto& c : cases) {
        // The cases after the first log in with the code the first one gave.
        const QString password = c.password.isEmpty() ? newCode : c.password;
        ReconnectingHolders holders(c.login, password, exchange, c.statement, c.connections, c.mode);
        ASSERT_TRUE(waitFor([&] { return holders.holding() && holders.logins() >= c.connections; }))
            << c.what << ": the attack is in place";
        const auto start = Clock::now();
        const Status done = c.action();
        const auto took = since(start);
        // The server ends them at once; a loaded machine may let their
        // threads see it only later, and log in again later still.
        const bool ended = waitFor([&] { return holders.ended() > 0; });
        holders.stop();
        ASSERT_TRUE(done.ok()) << c.what << ": " << done.error().description.toStdString();
        EXPECT_LT(took, bound) << c.what;
        EXPECT_TRUE(ended) << c.what << ": the holders were ended";
        EXPECT_TRUE(tryRun(honest, "SELECT 1").isEmpty()) << c.what << ": the honest branch was ended";
    }
    ASSERT_FALSE(newCode.isEmpty());
    EXPECT_FALSE(login(roles[5], codes[5]).isOpen()) << "the old code";
    EXPECT_FALSE(login(roles[5], "MINE-MINE-MINE").isOpen()) << "the code the branch set itself";
    EXPECT_TRUE(login(roles[5], newCode).isOpen());
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM t617branchrole WHERE branch = 9"), QStringList{"1"});
}

// The listing login a station's install.ini names is that station's own:
// whoever holds one station's file may fill its connections, change its
// password or its role defaults, and the other stations still list the
// branches and log in. A role default a login sets itself changes no
// setting the program relies on: the program's connections pin them.
TEST_F(BranchAttacksTest, OneStationsListingLoginBreaksThatStationAlone)
{
    online::BranchCodeOptions two;
    two.connections = 2;
    auto north = online::issueStationLogin(admin, QStringLiteral("north1"), two);
    ASSERT_TRUE(north.ok()) << north.error().description.toStdString();
    auto south = online::issueStationLogin(admin, QStringLiteral("south1"), two);
    ASSERT_TRUE(south.ok()) << south.error().description.toStdString();
    EXPECT_TRUE(QRegularExpression("^" + exchange.toLower() + "_[0-9a-f]{8}_station_north1$")
                    .match(north->login)
                    .hasMatch())
        << north->login.toStdString();
    EXPECT_EQ(rowTexts(admin, "SELECT rolconnlimit FROM pg_roles WHERE rolname = ?", {north->login}),
              QStringList{"2"});
    // It lists the branches' numbers and names and nothing more.
    Connection listing = login(north->login, north->code);
    ASSERT_TRUE(listing.isOpen());
    EXPECT_EQ(online::listBranches(listing).valueOr({}).size(), 2u);
    EXPECT_TRUE(tryRun(listing, "SELECT crit6 FROM t000master").contains("permission denied"));
    EXPECT_TRUE(tryRun(listing, "SELECT 1 FROM t617upload").contains("permission denied"));

    // Its holder sets role defaults that would turn every listing and every
    // write astray, for itself and (a branch) for its own login.
    const Connection attacker = login(north->login, north->code);
    const Connection north5 = branch(5);
    for (const Connection& c : {attacker, north5})
        for (const QString& sql :
             {QStringLiteral("ALTER ROLE CURRENT_USER SET search_path = pg_catalog"),
              QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE %1 SET default_transaction_read_only = on")
                  .arg(exchange),
              QStringLiteral("ALTER ROLE CURRENT_USER SET statement_timeout = 0"),
              QStringLiteral("ALTER ROLE CURRENT_USER SET lock_timeout = 0"),
              QStringLiteral("ALTER ROLE CURRENT_USER SET TimeZone = 'Pacific/Kiritimati'"),
              QStringLiteral("ALTER ROLE CURRENT_USER SET DateStyle = 'SQL, DMY'")})
            EXPECT_EQ(tryRun(c, sql), QString()) << sql.toStdString() << ": PostgreSQL lets a login do this";
    const Connection pinned = branch(5);
    ASSERT_TRUE(pinned.isOpen());
    EXPECT_EQ(rowTexts(pinned, "SELECT current_setting('search_path'), current_setting("
                               "'default_transaction_read_only'), current_setting('statement_timeout'), "
                               "current_setting('lock_timeout'), current_setting('DateStyle')"),
              QStringList{"\"$user\",public|off|30s|5s|ISO, MDY"});
    // The time a form is queued with is the office's, whatever zone the branch set itself.
    const QString zone = QStringLiteral("SELECT current_setting('TimeZone')");
    EXPECT_EQ(rowTexts(pinned, zone), rowTexts(login(owner, "pw"), zone));
    EXPECT_NE(rowTexts(pinned, zone), QStringList{"Pacific/Kiritimati"});
    const QDateTime branchTime =
        QDateTime::fromString(SqlUploadExchange(pinned).queueTime().valueOr(""), "yyyy-MM-dd HH:mm:ss");
    const QDateTime officeTime =
        QDateTime::fromString(SqlUploadExchange(admin).queueTime().valueOr(""), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(branchTime.isValid() && officeTime.isValid());
    EXPECT_LT(std::abs(branchTime.secsTo(officeTime)), 120);
    EXPECT_EQ(tryRun(pinned, "SELECT withdraw_pending_form(231, 'x', NULL)"), QString());
    const auto connected = [&](const QString& role) {
        return rowTexts(admin, "SELECT COUNT(*) FROM pg_stat_activity WHERE usename = ?", {role})
            .value(0)
            .toInt();
    };
    listing.close();
    ASSERT_TRUE(waitFor([&] { return connected(north->login) == 1; }));
    const Connection second = login(north->login, north->code);
    ASSERT_TRUE(second.isOpen());
    EXPECT_EQ(online::listBranches(second).valueOr({}).size(), 2u) << "its own listing still works too";

    // Then it fills its slots and changes its password.
    QString refusal;
    EXPECT_FALSE(login(north->login, north->code, {}, &refusal).isOpen());
    EXPECT_TRUE(refusal.contains("too many connections for role")) << refusal.toStdString();
    EXPECT_EQ(tryRun(attacker, "ALTER ROLE CURRENT_USER PASSWORD 'taken'"), QString());
    const Connection other = login(south->login, south->code);
    ASSERT_TRUE(other.isOpen()) << "another station's listing login";
    EXPECT_EQ(online::listBranches(other).valueOr({}).size(), 2u);
    EXPECT_TRUE(branch(13).isOpen()) << "and its branch login";

    // The administrator gives north1 a new password, past holders that log
    // in again with the password they set.
    for (Connection c : {attacker, second})
        c.close();
    ASSERT_TRUE(waitFor([&] { return connected(north->login) == 0; }));
    ReconnectingHolders holders(north->login, "taken", exchange,
                                "GRANT SELECT (name) ON t000master TO CURRENT_USER", 2,
                                ReconnectingHolders::Mode::EveryOneHolds);
    ASSERT_TRUE(waitFor([&] { return holders.holding(); }));
    auto renewed = online::issueStationLogin(admin, QStringLiteral("north1"), two);
    holders.stop();
    ASSERT_TRUE(renewed.ok()) << renewed.error().description.toStdString();
    EXPECT_FALSE(login(north->login, "taken").isOpen());
    EXPECT_TRUE(login(north->login, renewed->code).isOpen());
}

// A branch queueing forms far larger than any real one: the server refuses
// each, the program names the form and says why before it sends one, and
// the office's list reads the start of a form's values only.
TEST_F(BranchAttacksTest, AFormLargerThanTheServerTakesIsRefused)
{
    const Connection north = branch(5);
    const QByteArray huge(int(schema::MaxQueuedValueBytes) + 1, 'x');
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(
            tryRun(north,
                   "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (5, 231, ?, ?, "
                   "0)",
                   {QString::number(900 + i), huge})
                .contains("t617upload_size"))
            << i;
    EXPECT_TRUE(
        tryRun(north,
               "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, PICS, STATUS) VALUES (5, 231, '1', ?, 0)",
               {QByteArray(int(schema::MaxQueuedPictureBytes) + 1, 'p')})
            .contains("t617uploadpics_size"));
    // The largest form the server takes is listed by its start.
    const QByteArray largest(int(schema::MaxQueuedValueBytes), 'y');
    EXPECT_EQ(tryRun(north,
                     "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (5, 231, "
                     "'77', ?, 0)",
                     {largest}),
              QString());
    auto listed = online::listQueuedForms(admin, 231, 0);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().storedValues.size(), online::ListedValueBytes);
    EXPECT_EQ(listed->front().storedBytes, schema::MaxQueuedValueBytes);
    EXPECT_TRUE(online::shownValueText(listed->front().storedValues, listed->front().storedBytes)
                    .endsWith(QChar(0x2026)));

    // The station names the form and keeps it.
    SqlUploadExchange exchangeQueue(north);
    QueuedForm form;
    form.branchId = 5;
    form.sheetId = 231;
    form.queueTime = QStringLiteral("2026-01-05 10:00:00");
    form.reading = QStringLiteral("1");
    const struct
    {
        QString formId, values, says;
    } refused[] = {
        {QStringLiteral("4") + QChar(0) + QStringLiteral("2"), QStringLiteral("A,B"), QStringLiteral("NUL")},
        {QStringLiteral("43"), QString(int(schema::MaxQueuedValueBytes) + 1, QLatin1Char('z')),
         QStringLiteral("more than the server takes")},
        {QStringLiteral("4") + QString(schema::MaxFormNumberChars, QLatin1Char('4')), QStringLiteral("A,B"),
         QStringLiteral("51 characters, more than the server takes (50)")},
    };
    for (const auto& r : refused) {
        form.formId = r.formId;
        form.values = r.values;
        const Status st = exchangeQueue.replaceQueued(form);
        ASSERT_FALSE(st.ok()) << r.says.toStdString();
        EXPECT_EQ(st.error().number, UploadValuesNotCarried);
        EXPECT_TRUE(st.error().description.contains(r.says)) << st.error().description.toStdString();
        EXPECT_TRUE(st.error().description.startsWith(QStringLiteral("form 4")))
            << st.error().description.toStdString();
        // The look-ups before the queueing name the form the same way.
        if (r.values.size() > 3) continue;
        const auto downloaded = exchangeQueue.downloaded(5, 231, r.formId);
        const auto waiting = exchangeQueue.queuedReading(5, 231, r.formId);
        for (const Error& e :
             {downloaded.ok() ? Error() : downloaded.error(), waiting.ok() ? Error() : waiting.error()}) {
            EXPECT_EQ(e.number, UploadValuesNotCarried) << e.description.toStdString();
            EXPECT_TRUE(e.description.contains(r.says)) << e.description.toStdString();
        }
    }
    // A form number of 50 characters fits the column, and the download takes nine digits at most.
    form.formId = QString(schema::MaxFormNumberChars, QLatin1Char('4'));
    EXPECT_TRUE(
        exchangeQueue.replaceQueued(form).error().description.contains("no whole number of at most nine"));
    form.formId = QString(9, QLatin1Char('4'));
    form.values = QStringLiteral("A,B");
    EXPECT_TRUE(exchangeQueue.replaceQueued(form).ok());
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"2"});
}

// Connections without a limit let one branch take every free connection of
// the server: the office, every other branch and the set-up were refused.
TEST_F(BranchAttacksTest, ABranchOrTheListingLoginHoldsNoMoreThanItsConnections)
{
    auto west = online::issueBranchCode(admin, 21, "WEST", {3, {}});
    ASSERT_TRUE(west.ok()) << west.error().description.toStdString();
    EXPECT_EQ(rowTexts(admin,
                       "SELECT rolname, rolconnlimit FROM pg_roles WHERE rolname IN (?, ?, ?) ORDER BY "
                       "rolconnlimit, rolname",
                       {roles[5], west->login, lister}),
              (QStringList{lister + "|3", west->login + "|3", roles[5] + "|5"}));
    const struct
    {
        QString role, password;
    } logins[] = {{west->login, west->code}, {lister, QStringLiteral("pw")}};
    for (const auto& l : logins) {
        std::vector<Connection> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(login(l.role, l.password));
            ASSERT_TRUE(open.back().isOpen()) << l.role.toStdString() << " " << i;
        }
        QString refusal;
        EXPECT_FALSE(login(l.role, l.password, {}, &refusal).isOpen()) << l.role.toStdString();
        EXPECT_TRUE(refusal.contains("too many connections for role")) << refusal.toStdString();
        EXPECT_TRUE(login(owner, "pw").isOpen()) << "the office still connects";
        EXPECT_TRUE(branch(5).isOpen()) << "another branch too";
    }
}

// A login begun with a branch's code before the code was changed could
// finish its handshake up to authentication_timeout later and get in. The
// login stays shut until no such handshake is left: one finished while it
// is shut is refused, one finished after the change ran out.
TEST_F(BranchAttacksTest, ALoginBegunWithTheEarlierCodeIsRefused)
{
    const int port = PgServer::instance().port();
    CuttingRelay duringTheChange(port), afterTheChange(port);
    ASSERT_TRUE(duringTheChange.ok() && afterTheChange.ok());
    struct Handshake
    {
        std::thread thread;
        std::atomic<bool> finished{false};
        bool opened = false;
        QString refusal;
    };
    Handshake during, after;
    // The client's last message of the SCRAM exchange, its proof of the code.
    const auto begin = [&](CuttingRelay& relay, Handshake& h) {
        relay.holdAt("c=biws,r=");
        h.thread = std::thread([&, server = relay.serverName()] {
            Connection c = login(roles[5], codes[5], {}, &h.refusal, server);
            h.opened = c.isOpen();
            c.close();
            h.finished = true;
        });
        return waitFor([&] { return relay.holding(); });
    };
    ASSERT_TRUE(begin(afterTheChange, after));
    const auto begun = Clock::now();
    ASSERT_TRUE(begin(duringTheChange, during));

    online::BranchCodeOptions options;
    std::chrono::milliseconds heldFor{0};
    // The new code is set and the login still shut.
    options.waiting = [&](int) {
        heldFor = since(begun);
        duringTheChange.release();
        EXPECT_TRUE(waitFor([&] { return during.finished.load(); }));
    };
    const auto start = Clock::now();
    auto issued = online::issueBranchCode(admin, 5, "NORTH", options);
    ASSERT_TRUE(issued.ok()) << issued.error().description.toStdString();
    EXPECT_GE(since(start), std::chrono::seconds(5)) << "the server's authentication_timeout, waited out";
    EXPECT_EQ(issued->waitedSeconds, 6);
    EXPECT_TRUE(afterTheChange.holding()) << "still in its handshake when the login opened again";
    afterTheChange.release();
    during.thread.join();
    after.thread.join();
    EXPECT_FALSE(during.opened) << during.refusal.toStdString();
    // Unless the machine was so slow that the server's own timeout came first.
    if (heldFor < std::chrono::seconds(4)) {
        EXPECT_TRUE(during.refusal.contains("not permitted to log in")) << during.refusal.toStdString();
    }
    EXPECT_FALSE(after.opened) << after.refusal.toStdString();

    EXPECT_FALSE(branch(5).isOpen()) << "the earlier code";
    EXPECT_TRUE(login(roles[5], issued->code).isOpen());
}

// Large objects outlast the connection that made them, and a login that
// owns one cannot be dropped. Only the server's superuser may take their
// making from PUBLIC: the owner's set-up says so, a superuser's does it.
TEST_F(BranchAttacksTest, NoLoginButTheSuperuserLeavesLargeObjects)
{
    EXPECT_TRUE(prepared.largeObjectsOpen);
    const Connection north = branch(5);
    EXPECT_EQ(tryRun(north, "SELECT lo_from_bytea(0, '\\x01')"), QString()) << "what the set-up reports";

    // What the set-up tells the administrator to run as the postgres user.
    QString revoke = online::largeObjectRevoke();
    ASSERT_TRUE(revoke.endsWith(';'));
    revoke.chop(1);
    run(PgServer::instance().connect(exchange), revoke);
    auto open = online::closeLargeObjects(admin);
    ASSERT_TRUE(open.ok());
    EXPECT_FALSE(*open);
    // A superuser's set-up takes them itself.
    const Connection superLayouts = PgServer::instance().connect(layouts);
    open = online::closeLargeObjects(superLayouts);
    ASSERT_TRUE(open.ok());
    EXPECT_FALSE(*open);
    for (const QString& database : {exchange, layouts})
        for (const char* sql :
             {"SELECT lo_from_bytea(0, '\\x02')", "SELECT lo_create(0)", "SELECT lo_creat(-1)"})
            EXPECT_TRUE(tryRun(branch(5, database), sql).contains("permission denied"))
                << database.toStdString() << ": " << sql;

    // This server's postgres and template1 still let everyone in, as a new server does.
    EXPECT_EQ(online::databasesOpenToEveryone(admin).valueOr({}), (QStringList{"postgres", "template1"}));
}

// A login that holds what it ran in a transaction, busy with a long
// statement at the end of it (plain libpq, as an attacker's script).
class BusyHolder
{
public:
    BusyHolder(const QString& login, const QString& password, const QString& database, const QString& held)
    {
        const std::string info = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4")
                                     .arg(PgServer::instance().port())
                                     .arg(database, login, password)
                                     .toStdString();
        m_conn = PQconnectdb(info.c_str());
        const std::string sql = "BEGIN; " + held.toStdString() + "; SELECT pg_sleep(60)";
        m_sent = PQstatus(m_conn) == CONNECTION_OK && PQsendQuery(m_conn, sql.c_str()) == 1;
        m_pid = PQbackendPID(m_conn);
    }
    ~BusyHolder() { PQfinish(m_conn); }
    bool sent() const { return m_sent; }
    int pid() const { return m_pid; }

private:
    PGconn* m_conn = nullptr;
    bool m_sent = false;
    int m_pid = 0;
};

// What a login set for itself with ALTER ROLE ... SET stays with it across
// a new code: a library that does not exist keeps every login of it out, a
// timeout of 1 ms or row security off break its work. A new code (a
// branch's or a station's) clears them all, in every database, before the
// login opens again; prepare clears them without a new code; check names
// them meanwhile.
TEST_F(BranchAttacksTest, RoleDefaultsALoginSetItselfGoWithANewCodeAndWithPrepare)
{
    online::BranchCodeOptions two;
    two.connections = 2;
    auto north = online::issueStationLogin(admin, QStringLiteral("north1"), two);
    ASSERT_TRUE(north.ok()) << north.error().description.toStdString();
    const QStringList defaults{
        QStringLiteral("ALTER ROLE CURRENT_USER SET row_security = off"),
        QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE %1 SET idle_in_transaction_session_timeout = 1")
            .arg(exchange),
        QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE %1 SET work_mem = '64kB'").arg(layouts),
        QStringLiteral("ALTER ROLE CURRENT_USER SET local_preload_libraries = 'nothere'")};
    const auto setDefaults = [&](const QString& name, const QString& code, bool shutOut) {
        const Connection c = login(name, code);
        ASSERT_TRUE(c.isOpen()) << name.toStdString();
        for (const QString& sql : shutOut ? defaults : defaults.mid(0, 3))
            EXPECT_EQ(tryRun(c, sql), QString()) << sql.toStdString();
    };
    // The defaults the login holds but the office's bound on its temporary
    // files, which must outlive every clearing (1st), and that bound (2nd).
    // The login's own defaults, and the set-up's (its bounds) it holds.
    const QString setUps = "{" + online::branchSideOwnDefaults().join(',') + "}";
    const auto held = [&](const QString& login) {
        return rowTexts(
                   admin,
                   "SELECT COUNT(*) FILTER (WHERE NOT (c = ANY (CAST(? AS text[])) AND s.setdatabase = 0)), "
                   "COUNT(*) FILTER (WHERE c = ANY (CAST(? AS text[])) AND s.setdatabase = 0) FROM "
                   "pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole CROSS JOIN LATERAL "
                   "unnest(s.setconfig) c WHERE r.rolname = ?",
                   {setUps, setUps, login})
            .value(0);
    };
    const QString onlySetUps = QStringLiteral("0|%1").arg(online::branchSideOwnDefaults().size());
    struct Login
    {
        QString name, code;
        std::function<Result<online::IssuedBranchCode>()> renew;
    };
    Login logins[] = {
        {roles[5], codes[5], [&] { return online::issueBranchCode(admin, 5, "NORTH"); }},
        {north->login, north->code,
         [&] { return online::issueStationLogin(admin, QStringLiteral("north1"), two); }},
    };
    for (Login& l : logins) {
        setDefaults(l.name, l.code, true);
        QString refusal;
        EXPECT_FALSE(login(l.name, l.code, {}, &refusal).isOpen()) << l.name.toStdString();
        EXPECT_TRUE(refusal.contains("nothere")) << refusal.toStdString();
    }
    // The office's check names every one of them.
    auto named = online::branchSideLoginDefaults(admin);
    ASSERT_TRUE(named.ok()) << named.error().description.toStdString();
    QStringList seen;
    for (const online::LoginDefault& d : *named)
        seen << d.login + " " + d.database + " " + d.setting;
    for (const Login& l : logins)
        for (const QString& line :
             {l.name + "  row_security=off", l.name + "  local_preload_libraries=nothere",
              l.name + " " + exchange + " idle_in_transaction_session_timeout=1",
              l.name + " " + layouts + " work_mem=64kB"})
            EXPECT_TRUE(seen.contains(line)) << line.toStdString() << "\n" << seen.join("\n").toStdString();

    for (Login& l : logins) {
        auto renewed = l.renew();
        ASSERT_TRUE(renewed.ok()) << renewed.error().description.toStdString();
        l.code = renewed->code;
        EXPECT_EQ(held(l.name), onlySetUps) << l.name.toStdString();
        const Connection in = login(l.name, l.code);
        ASSERT_TRUE(in.isOpen()) << l.name.toStdString() << ": the new code logs in";
    }
    // The branch works again: its queueing under the branch rule, in a transaction.
    SqlUploadExchange queue(login(roles[5], logins[0].code));
    QueuedForm form;
    form.branchId = 5;
    form.sheetId = 231;
    form.formId = QStringLiteral("501");
    form.queueTime = QStringLiteral("2026-01-05 10:00:00");
    form.reading = QStringLiteral("1");
    form.values = QStringLiteral("A,B");
    const Status queued = queue.replaceQueued(form);
    EXPECT_TRUE(queued.ok()) << queued.error().description.toStdString();
    auto left = online::branchSideLoginDefaults(admin);
    ASSERT_TRUE(left.ok());
    EXPECT_TRUE(left->empty());

    // Set again with the new codes: prepare clears them and keeps the codes.
    for (const Login& l : logins)
        setDefaults(l.name, l.code, false);
    auto prepared = online::prepareExchangeServer(admin);
    ASSERT_TRUE(prepared.ok()) << prepared.error().description.toStdString();
    ASSERT_EQ(prepared->defaultsCleared.size(), 2) << prepared->defaultsCleared.join("\n").toStdString();
    for (const Login& l : logins) {
        EXPECT_EQ(held(l.name), onlySetUps) << l.name.toStdString();
        EXPECT_TRUE(prepared->defaultsCleared.join("\n").contains("Login " + l.name))
            << prepared->defaultsCleared.join("\n").toStdString();
        const Connection in = login(l.name, l.code);
        EXPECT_TRUE(in.isOpen()) << l.name.toStdString() << ": its code still logs in";
    }
    EXPECT_TRUE(prepared->defaultsCleared.join("\n").contains("row_security=off"));
}

// A branch queued forms without end and the office's list of the sheet
// read every one: the server keeps no more of a branch's forms waiting than
// the office lets it (prepare sets the bound, and keeps it when run again);
// the station is told why, and its further forms stay with it. Another
// branch, a form queued anew over its waiting copy, and a form after a
// download are taken.
TEST_F(BranchAttacksTest, ABranchKeepsNoMoreFormsWaitingThanTheOfficeLets)
{
    EXPECT_EQ(prepared.waitingForms, online::DefaultWaitingForms);
    auto bounded = online::prepareExchangeServer(admin, 3);
    ASSERT_TRUE(bounded.ok()) << bounded.error().description.toStdString();
    EXPECT_EQ(bounded->waitingForms, 3);
    EXPECT_EQ(online::prepareExchangeServer(admin).valueOr({}).waitingForms, 3) << "kept when run again";
    EXPECT_FALSE(online::prepareExchangeServer(admin, 0).ok());

    QueuedForm form;
    form.sheetId = 231;
    form.queueTime = QStringLiteral("2026-01-05 10:00:00");
    form.reading = QStringLiteral("1");
    form.values = QStringLiteral("A,B");
    const auto queue = [&](SqlUploadExchange& station, qint64 branch, const QString& number,
                           const QString& reading = QStringLiteral("1")) {
        form.branchId = branch;
        form.formId = number;
        form.reading = reading;
        return station.replaceQueued(form);
    };
    SqlUploadExchange north(branch(5), QStringLiteral("station-a"));
    SqlUploadExchange northToo(branch(5), QStringLiteral("station-b"));
    SqlUploadExchange south(branch(13));
    for (const char* number : {"1", "2"})
        ASSERT_TRUE(queue(north, 5, number).ok()) << number;
    ASSERT_TRUE(queue(northToo, 5, "3").ok()) << "the branch's other station counts with it";
    const Status refused = queue(north, 5, "4");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, WaitingFormsBoundReached);
    EXPECT_TRUE(refused.error().description.startsWith(
        "The exchange server keeps at most 3 forms of one branch waiting for the download, and branch 5 has "
        "that many waiting"))
        << refused.error().description.toStdString();
    EXPECT_FALSE(queue(northToo, 5, "4").ok());
    EXPECT_TRUE(queue(north, 5, "2", "7").ok()) << "a waiting form queued anew replaces itself";
    EXPECT_TRUE(queue(south, 13, "4").ok()) << "another branch";

    // The office downloads one: the branch may queue one more.
    run(admin, "UPDATE T617UPLOAD SET STATUS = 1 WHERE INSTID = 5 AND FRMID = '1'");
    EXPECT_TRUE(queue(north, 5, "4").ok());
    EXPECT_FALSE(queue(north, 5, "5").ok());
    EXPECT_EQ(rowTexts(admin, "SELECT INSTID, STRING_AGG(FRMID, ',' ORDER BY FRMID) FROM T617UPLOAD WHERE "
                              "STATUS = 0 GROUP BY INSTID ORDER BY INSTID"),
              (QStringList{"5|2,3,4", "13|4"}));

    // A station's run after a batch stops at the first refusal and says why.
    QTemporaryDir stationDir;
    const Connection stationDb = valueDatabase(stationDir.filePath("DBOMR12.mdb"));
    for (const char* number : {"6", "7", "8"})
        storeForm(stationDb, 231, number, 0, 1, exampleValues(number));
    auto report = queueReadForms(stationDb, north, {231, 5, {}});
    ASSERT_TRUE(report.ok()) << report.error().description.toStdString();
    EXPECT_EQ(report->queued, 0);
    ASSERT_EQ(report->failures.size(), 1) << report->failures.join("\n").toStdString();
    EXPECT_TRUE(report->failures[0].startsWith("6: The exchange server keeps at most 3 forms"))
        << report->failures[0].toStdString();
}

// Counted alone, the waiting forms let a branch keep 10,000 forms of 1 MB
// each (about 10 GB) on the server: their values are bounded in bytes too.
TEST_F(BranchAttacksTest, ABranchKeepsNoMoreBytesOfFormsWaitingThanTheOfficeLets)
{
    EXPECT_EQ(prepared.waitingFormBytes, online::DefaultWaitingFormBytes);
    online::QueueBounds bounds;
    bounds.formBytes = 3000;
    auto bounded = online::prepareExchangeServer(admin, bounds);
    ASSERT_TRUE(bounded.ok()) << bounded.error().description.toStdString();
    EXPECT_EQ(bounded->waitingFormBytes, 3000);
    EXPECT_EQ(bounded->waitingForms, online::DefaultWaitingForms) << "the count as before";
    EXPECT_EQ(online::prepareExchangeServer(admin).valueOr({}).waitingFormBytes, 3000)
        << "kept when run again";
    const Connection north = branch(5), south = branch(13), office = login(collector, "pw");
    const auto queueForm = [](const Connection& c, qint64 branch, const QString& form, qint64 bytes) {
        return tryRun(
            c, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (?, 231, ?, ?, 0)",
            {branch, form, QByteArray(bytes, 'v')});
    };
    const QString full = "keeps at most 3000 bytes of the values";
    const struct
    {
        const char* what;
        const Connection& by;
        qint64 branch;
        const char* form;
        qint64 bytes;
        QString refused; // "" when taken
    } cases[] = {
        {"the first form", north, 5, "1", 1000, ""},
        {"one that passes the bytes", north, 5, "2", 2001, full},
        {"one that fills them", north, 5, "2", 2000, ""},
        {"one byte more", north, 5, "3", 1, full},
        {"another branch's, bounded on its own", south, 13, "1", 3000, ""},
        {"one larger than any form", south, 13, "2", schema::MaxQueuedValueBytes + 1, "t617upload_size"},
        {"a row of another branch", north, 13, "4", 1, "row-level security"},
    };
    for (const auto& c : cases) {
        const QString said = queueForm(c.by, c.branch, c.form, c.bytes);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(said, QString()) << c.what;
        } else {
            EXPECT_TRUE(said.contains(c.refused)) << c.what << ": " << said.toStdString();
        }
    }
    // Downloaded forms count no more; a station's upload stops with the server's words.
    run(office, "UPDATE T617UPLOAD SET STATUS = 1 WHERE INSTID = 5 AND FRMID = '1'");
    EXPECT_EQ(queueForm(north, 5, "3", 1000), QString());
    SqlUploadExchange station(north);
    QueuedForm form;
    form.branchId = 5;
    form.sheetId = 231;
    form.formId = QStringLiteral("4");
    form.queueTime = QStringLiteral("2026-01-05 10:00:00");
    form.reading = QStringLiteral("1");
    form.values = QStringLiteral("A,B");
    const Status refused = station.replaceQueued(form);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, WaitingFormsBoundReached);
    EXPECT_TRUE(refused.error().description.startsWith(
        "The exchange server keeps at most 3000 bytes of the values of one branch's forms waiting for the "
        "download, and branch 5 has 3000 bytes waiting"))
        << refused.error().description.toStdString();
    EXPECT_EQ(rowTexts(admin, "SELECT INSTID, STRING_AGG(FRMID, ',' ORDER BY FRMID) FROM T617UPLOAD WHERE "
                              "STATUS = 0 GROUP BY INSTID ORDER BY INSTID"),
              (QStringList{"5|2,3", "13|1"}));
}

// Two stations of one branch send forms of the same numbers at the same
// moment (each queueing read the queue, then wrote its row): the server
// keeps one of each form, and the other station is told and keeps its form.
TEST_F(BranchAttacksTest, TwoStationsQueueingOneFormAtOnceLeaveOneCopy)
{
    constexpr int Forms = 40;
    const auto station = [&](const QString& name, std::atomic<int>& turn, int mine,
                             std::vector<int>& outcome) {
        // Each thread its own connection, as each station has its own.
        const Connection c = branch(5);
        ASSERT_TRUE(c.isOpen());
        SqlUploadExchange exchange(c, name);
        QueuedForm form;
        form.branchId = 5;
        form.sheetId = 231;
        form.queueTime = QStringLiteral("2026-01-05 10:00:00");
        form.reading = QStringLiteral("1");
        for (int i = 0; i < Forms; ++i) {
            // Both start each form together.
            ++turn;
            while (turn.load() < 2 * (i + 1))
                std::this_thread::yield();
            form.formId = QString::number(i + 1);
            form.values = name + QStringLiteral(",") + QString::number(mine);
            const Status sent = exchange.replaceQueued(form);
            outcome.push_back(sent.ok() ? 0 : sent.error().number);
        }
    };
    std::atomic<int> turn{0};
    std::vector<int> a, b;
    std::thread first([&] { station(QStringLiteral("station-a"), turn, 1, a); });
    std::thread second([&] { station(QStringLiteral("station-b"), turn, 2, b); });
    first.join();
    second.join();
    ASSERT_EQ(a.size(), size_t(Forms));
    ASSERT_EQ(b.size(), size_t(Forms));
    int refusedBoth = 0;
    for (int i = 0; i < Forms; ++i) {
        const bool aTaken = a[size_t(i)] == 0, bTaken = b[size_t(i)] == 0;
        for (int n : {a[size_t(i)], b[size_t(i)]})
            EXPECT_TRUE(n == 0 || n == FormQueuedByAnotherStation) << "form " << i + 1 << ": " << n;
        EXPECT_FALSE(aTaken && bTaken) << "form " << i + 1 << " taken from both stations";
        if (!aTaken && !bTaken) ++refusedBoth;
    }
    EXPECT_EQ(refusedBoth, 0);
    EXPECT_EQ(rowTexts(admin, "SELECT FRMID, COUNT(*) FROM T617UPLOAD WHERE INSTID = 5 AND STATUS = 0 GROUP "
                              "BY FRMID HAVING COUNT(*) <> 1"),
              QStringList{});
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(DISTINCT FRMID) FROM T617UPLOAD WHERE INSTID = 5"),
              QStringList{QString::number(Forms)});
}

// The office's list of a sheet from a branch that queued as many forms as
// it may, each of 2 KB: it reads no more of each than its column shows.
TEST_F(BranchAttacksTest, TheOfficesListOfAFullQueueIsQuickAndSmall)
{
    const int most = online::DefaultWaitingForms;
    const QByteArray values(2048, 'v');
    // All but the last as the owner (no bound for it), the last as the branch.
    run(admin,
        "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) SELECT 5, 231, g::text, ?, 0 FROM "
        "generate_series(1, ?) g",
        {values, most - 1});
    const Connection north = branch(5);
    const QString last = QString::number(most);
    const auto queued = Clock::now();
    EXPECT_EQ(tryRun(north,
                     "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (5, 231, ?, "
                     "?, 0)",
                     {last, values}),
              QString());
    std::cout << "the branch's last form taken in " << since(queued).count() << " ms\n";
    EXPECT_TRUE(tryRun(north,
                       "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (5, 231, "
                       "'over', ?, 0)",
                       {values})
                    .contains("at most " + QString::number(most) + " forms"));

    const Connection office = login(collector, "pw");
    const auto residentBytes = [] {
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly)) return qint64(0);
        return QString::fromLatin1(status.readAll()).section(' ', 1, 1).toLongLong() * 4096;
    };
    const qint64 before = residentBytes();
    const auto start = Clock::now();
    auto listed = online::listQueuedForms(office, 231, 0);
    const auto took = since(start);
    const qint64 grown = residentBytes() - before;
    ASSERT_TRUE(listed.ok()) << listed.error().description.toStdString();
    ASSERT_EQ(listed->size(), size_t(most));
    qint64 read = 0;
    for (const online::QueuedFormRow& row : *listed) {
        read += row.storedValues.size();
        EXPECT_EQ(row.storedBytes, values.size());
    }
    EXPECT_EQ(read, qint64(most) * online::ListedValueBytes);
    std::cout << "list of " << most << " forms: " << took.count() << " ms, resident memory grew "
              << grown / 1024 << " KB\n";
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_LT(grown, qint64(100) << 20);
}

// The set-up waited out each holder of what it changes in turn (3 s for a
// busy one) while it held the queue's lock: the office's read and an honest
// branch's queueing waited behind it and gave up after their 5 s. It now
// ends the holders first and takes its locks after.
TEST_F(BranchAttacksTest, PrepareLetsGoOfHoldersBeforeItTakesTheQueue)
{
    const Connection office = login(collector, "pw");
    SqlUploadExchange honest(branch(13));
    ASSERT_TRUE(office.isOpen());
    for (int round = 0; round < 2; ++round) {
        BusyHolder reader(roles[5], codes[5], exchange, "SELECT COUNT(*) FROM t617upload");
        BusyHolder granter(lister, "pw", exchange, "GRANT SELECT (name) ON t000master TO CURRENT_USER");
        BusyHolder pictures(roles[5], codes[5], exchange, "SELECT COUNT(*) FROM t617uploadpics");
        ASSERT_TRUE(reader.sent() && granter.sent() && pictures.sent());
        ASSERT_TRUE(waitFor([&] {
            return rowTexts(admin,
                            "SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(60)%' AND "
                            "state = 'active' AND pid <> pg_backend_pid()")
                       .value(0) == "3";
        }));
        std::atomic<bool> done{false};
        Status preparedNow;
        std::thread setUp([&] {
            const Connection own = login(owner, "pw");
            preparedNow = online::prepareExchangeServer(own).status();
            done = true;
        });
        std::chrono::milliseconds longestRead{0}, longestQueue{0};
        QStringList failures;
        int form = 0;
        while (!done) {
            auto start = Clock::now();
            auto listed = online::listQueuedForms(office, 231, 0);
            longestRead = std::max(longestRead, since(start));
            if (!listed) failures << "read: " + listed.error().description;
            QueuedForm f;
            f.branchId = 13;
            f.sheetId = 231;
            f.formId = QString::number(round * 100000 + ++form);
            f.queueTime = QStringLiteral("2026-01-05 10:00:00");
            f.reading = QStringLiteral("1");
            f.values = QStringLiteral("A,B");
            start = Clock::now();
            const Status queued = honest.replaceQueued(f);
            longestQueue = std::max(longestQueue, since(start));
            if (!queued) failures << "queue: " + queued.error().description;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        setUp.join();
        EXPECT_TRUE(preparedNow.ok()) << preparedNow.error().description.toStdString();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        // Within their 5 s lock wait, with room for a loaded machine.
        std::cout << "round " << round << ": longest read " << longestRead.count() << " ms, longest queueing "
                  << longestQueue.count() << " ms\n";
        EXPECT_LT(longestRead, std::chrono::seconds(4)) << "round " << round;
        EXPECT_LT(longestQueue, std::chrono::seconds(4)) << "round " << round;
    }
}

// Two offices whose exchange databases differ in case alone shared their
// branches' logins: the second's branch 5 took over the first's. Each now
// has its own; a login of the name that the set-up did not make for the
// database is never taken over: the command says which, and changes nothing.
TEST_F(BranchAttacksTest, ExchangeDatabasesNamedAlikeNeverShareALogin)
{
    const QString twin = exchange.toUpper();
    run(superuser, QStringLiteral("CREATE DATABASE \"%1\" OWNER %2").arg(twin, owner));
    const Connection twinAdmin = login(owner, "pw", twin);
    ASSERT_TRUE(twinAdmin.isOpen());
    auto twinPrepared = online::prepareExchangeServer(twinAdmin);
    ASSERT_TRUE(twinPrepared.ok()) << twinPrepared.error().description.toStdString();
    auto twinNorth = online::issueBranchCode(twinAdmin, 5, "TWIN NORTH");
    ASSERT_TRUE(twinNorth.ok()) << twinNorth.error().description.toStdString();
    EXPECT_NE(twinNorth->login, roles[5]);
    EXPECT_TRUE(branch(5).isOpen()) << "the first office's code still logs in";
    // (Every login may connect to the test's database: it is the branch rule that keeps them apart.)
    EXPECT_EQ(rowTexts(login(twinNorth->login, twinNorth->code), "SELECT branch_of_session() IS NULL"),
              QStringList{"true"})
        << "the twin's code is no branch here";
    EXPECT_EQ(rowTexts(login(twinNorth->login, twinNorth->code, twin), "SELECT branch_of_session()"),
              QStringList{"5"});

    // A login of the name another made (by hand, or another installation).
    auto west = branchRoleName(exchange, 21);
    ASSERT_TRUE(west.ok());
    run(superuser, "CREATE ROLE " + *west + " LOGIN PASSWORD 'theirs'");
    const QStringList before =
        rowTexts(superuser, "SELECT rolpassword, rolcanlogin FROM pg_authid WHERE rolname = ?", {*west});
    auto taken = online::issueBranchCode(admin, 21, "WEST");
    ASSERT_FALSE(taken.ok());
    EXPECT_TRUE(taken.error().description.contains("The login " + *west + " exists on the server"))
        << taken.error().description.toStdString();
    EXPECT_TRUE(taken.error().description.contains("left alone")) << taken.error().description.toStdString();
    EXPECT_EQ(
        rowTexts(superuser, "SELECT rolpassword, rolcanlogin FROM pg_authid WHERE rolname = ?", {*west}),
        before);
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM t000master WHERE mstid = 100 AND id = 21"),
              QStringList{"0"});
}

// Logins named the way earlier versions named them (the database's name in
// lower case) are moved by prepare to their present names, codes kept;
// when another database of the server has the same name in lower case, a
// login may be that one's: it is left, and the branch entered again gets a
// login of its own.
TEST_F(BranchAttacksTest, LoginsNamedTheEarlierWayAreMovedByPrepare)
{
    auto group = branchGroupRoleName(exchange);
    ASSERT_TRUE(group.ok());
    const auto nameTheEarlierWay = [&] {
        run(superuser,
            QStringLiteral("ALTER ROLE %1 RENAME TO %2").arg(*group, exchange.toLower() + "_branches"));
        run(superuser, QStringLiteral("COMMENT ON ROLE %1 IS NULL").arg(exchange.toLower() + "_branches"));
        for (qint64 id : {5, 13}) {
            const QString former = QStringLiteral("%1_branch_%2").arg(exchange.toLower()).arg(id);
            run(superuser, QStringLiteral("ALTER ROLE %1 RENAME TO %2").arg(roles[id], former));
            run(superuser, QStringLiteral("COMMENT ON ROLE %1 IS NULL").arg(former));
            run(admin, "UPDATE t617branchrole SET rolname = ? WHERE branch = ?", {former, id});
        }
    };
    nameTheEarlierWay();
    const QString former5 = exchange.toLower() + "_branch_5";
    EXPECT_TRUE(login(former5, codes[5]).isOpen()) << "an earlier version's installation";
    auto moved = online::prepareExchangeServer(admin);
    ASSERT_TRUE(moved.ok()) << moved.error().description.toStdString();
    const QString said = moved->loginsMoved.join("\n");
    EXPECT_EQ(moved->loginsMoved.size(), 3) << said.toStdString();
    EXPECT_TRUE(said.contains("Branch 5: its login " + former5 + " is now named " + roles[5]))
        << said.toStdString();
    for (qint64 id : {5, 13}) {
        const Connection in = branch(id);
        ASSERT_TRUE(in.isOpen()) << id << ": its code, under the new name";
        EXPECT_EQ(rowTexts(in, "SELECT branch_of_session()"), QStringList{QString::number(id)});
    }
    EXPECT_TRUE(online::issueBranchCode(admin, 7, "EAST").ok()) << "the group is found under its new name";

    // A twin database named alike: the earlier names may be its logins.
    nameTheEarlierWay();
    run(superuser, QStringLiteral("CREATE DATABASE \"%1\" OWNER %2").arg(exchange.toUpper(), owner));
    auto left = online::prepareExchangeServer(admin);
    ASSERT_TRUE(left.ok()) << left.error().description.toStdString();
    EXPECT_TRUE(left->loginsMoved.join("\n").contains("Branch 5: its login " + former5 +
                                                      " is named as earlier versions named it"))
        << left->loginsMoved.join("\n").toStdString();
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM pg_roles WHERE rolname = ?", {former5}),
              QStringList{"1"});
    auto again = online::issueBranchCode(admin, 5, "NORTH");
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->login, roles[5]);
    EXPECT_EQ(again->formerLogins, QStringList{former5});
    EXPECT_EQ(rowTexts(admin,
                       "SELECT has_database_privilege(?, current_database(), 'CONNECT') AND NOT "
                       "has_database_privilege('public', current_database(), 'CONNECT'), EXISTS (SELECT 1 "
                       "FROM t617branchrole WHERE rolname = ?)",
                       {former5, former5}),
              QStringList{"false|false"})
        << "the earlier login serves this database no more";
    EXPECT_EQ(rowTexts(login(roles[5], again->code), "SELECT branch_of_session()"), QStringList{"5"});
}

} // namespace

namespace {

// A transaction prepared by a login and left (PREPARE TRANSACTION), as a
// holder of the login's code runs it with plain libpq; "" when it was.
QString prepareAndLeave(const QString& login, const QString& password, const QString& database,
                        const QString& statement, const QString& gid)
{
    const std::string info = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4")
                                 .arg(PgServer::instance().port())
                                 .arg(database, login, password)
                                 .toStdString();
    PGconn* c = PQconnectdb(info.c_str());
    QString said;
    if (PQstatus(c) != CONNECTION_OK) {
        said = QString::fromUtf8(PQerrorMessage(c));
    } else {
        PGresult* r =
            PQexec(c, ("BEGIN; " + statement + "; PREPARE TRANSACTION '" + gid + "'").toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) said = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    return said;
}

} // namespace

// Holders busy with a statement on what prepare takes, from every
// connection of one branch's login, of two branches' logins or of a
// station's listing login, each logging in again the moment it is ended:
// prepare gave up after 60 s ("busy"), and the office's read waited 3.5 s
// behind it. The holders' login is shut while they are ended, so none
// comes back before prepare is done, and opened again after it.
TEST_F(BranchAttacksTest, PrepareFinishesAgainstBusyHoldersThatLogInAgain)
{
    using Mode = ReconnectingHolders::Mode;
    const Connection office = login(collector, "pw");
    ASSERT_TRUE(office.isOpen());
    const QString queue = "SELECT COUNT(*), pg_sleep(60) FROM t617upload";
    const QString list = "SELECT COUNT(*), pg_sleep(60) FROM (SELECT id FROM t000master) m";
    struct Holding
    {
        QString login, password, statement;
    };
    const struct
    {
        const char* what;
        std::vector<Holding> holders;
    } cases[] = {
        {"one branch's login", {{roles[5], codes[5], queue}}},
        {"two branches' logins", {{roles[5], codes[5], queue}, {roles[13], codes[13], queue}}},
        {"a station's listing login", {{lister, "pw", list}}},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ReconnectingHolders>> holders;
        for (const Holding& h : c.holders)
            holders.push_back(std::make_unique<ReconnectingHolders>(h.login, h.password, exchange,
                                                                    h.statement, 2, Mode::EveryOneHolds));
        // Every connection of each holding login busy with its statement.
        ASSERT_TRUE(waitFor([&] {
            return rowTexts(admin,
                            "SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(60)%' AND "
                            "state = 'active' AND pid <> pg_backend_pid()")
                       .value(0) == QString::number(2 * c.holders.size());
        })) << c.what;
        std::atomic<bool> done{false};
        Status preparedNow;
        std::chrono::milliseconds took{0};
        std::thread setUp([&] {
            QString refusal;
            const Connection own = login(owner, "pw", {}, &refusal);
            if (!own.isOpen()) {
                preparedNow = Error(-1, "the owner's login: " + refusal);
                done = true;
                return;
            }
            const auto start = Clock::now();
            preparedNow = online::prepareExchangeServer(own).status();
            took = since(start);
            done = true;
        });
        std::chrono::milliseconds longestRead{0};
        QStringList failures;
        while (!done) {
            const auto start = Clock::now();
            auto listed = online::listQueuedForms(office, 231, 0);
            longestRead = std::max(longestRead, since(start));
            if (!listed) failures << listed.error().description;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        setUp.join();
        // Ended, and let in again once prepare is done.
        std::vector<bool> back;
        for (const auto& h : holders)
            back.push_back(waitFor([&] { return h->logins() > 2; }, std::chrono::seconds(10)));
        for (const auto& h : holders)
            h->stop();
        // A backend asleep does not see its client go: the next case counts its own.
        for (const Holding& h : c.holders)
            rowTexts(superuser,
                     "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE usename = ?",
                     {h.login});
        ASSERT_TRUE(preparedNow.ok()) << c.what << ": " << preparedNow.error().description.toStdString();
        std::cout << c.what << ": prepare " << took.count() << " ms, the office's longest read "
                  << longestRead.count() << " ms\n";
        // A busy holder has its 3 s before it is ended.
        EXPECT_LT(took, std::chrono::seconds(20)) << c.what;
        EXPECT_LT(longestRead, std::chrono::milliseconds(1500)) << c.what;
        EXPECT_TRUE(failures.isEmpty()) << c.what << ": " << failures.join("\n").toStdString();
        for (std::size_t i = 0; i < holders.size(); ++i) {
            EXPECT_TRUE(back[i]) << c.what << ": the holders were ended and logged in again";
            EXPECT_GT(holders[i]->refused(), 0) << c.what << ": the login was shut meanwhile";
        }
        // Opened again: their codes log in.
        for (const Holding& h : c.holders)
            EXPECT_TRUE(login(h.login, h.password).isOpen()) << c.what << ": " << h.login.toStdString();
    }
}

// A branch's login prepared a transaction (where the server allows it) and
// left it: it holds its locks with no connection anybody could end, and a
// new code for the branch and prepare each waited 60 s and failed, the
// login left shut, while the check said all was well. The check names such
// a transaction; the commands roll it back (as the administrator acting as
// that login), in whichever database it was prepared.
TEST_F(BranchAttacksTest, ATransactionABranchPreparedAndLeftIsNamedAndRolledBack)
{
    ASSERT_EQ(rowTexts(superuser, "SELECT current_setting('max_prepared_transactions')::int > 0"),
              QStringList{"true"});
    // Its own catalog row, which its new code changes.
    ASSERT_EQ(prepareAndLeave(roles[5], codes[5], exchange,
                              "ALTER ROLE CURRENT_USER PASSWORD 'MINE-MINE-MINE'", "keep-my-code"),
              QString());
    auto named = online::branchSidePreparedTransactions(admin);
    ASSERT_TRUE(named.ok()) << named.error().description.toStdString();
    ASSERT_EQ(named->size(), 1u);
    EXPECT_EQ((*named)[0].gid + "|" + (*named)[0].login + "|" + (*named)[0].database,
              "keep-my-code|" + roles[5] + "|" + exchange);
    auto start = Clock::now();
    auto renewed = online::issueBranchCode(admin, 5, "NORTH");
    ASSERT_TRUE(renewed.ok()) << renewed.error().description.toStdString();
    EXPECT_LT(since(start), std::chrono::seconds(30));
    EXPECT_EQ(renewed->preparedRolledBack.join("\n"),
              "keep-my-code of login " + roles[5] + " in database " + exchange);
    EXPECT_TRUE(login(roles[5], renewed->code).isOpen());
    EXPECT_FALSE(login(roles[5], "MINE-MINE-MINE").isOpen());

    // A read of the queue that prepare's lock waits for, and another
    // branch's own catalog row held from the layout database.
    ASSERT_EQ(
        prepareAndLeave(roles[13], codes[13], exchange, "SELECT COUNT(*) FROM t617upload", "hold-queue"),
        QString());
    ASSERT_EQ(prepareAndLeave(roles[13], codes[13], layouts,
                              "ALTER ROLE CURRENT_USER PASSWORD 'MINE-MINE-MINE'", "hold-elsewhere"),
              QString());
    named = online::branchSidePreparedTransactions(admin);
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(named->size(), 2u);
    start = Clock::now();
    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_LT(since(start), std::chrono::seconds(30));
    EXPECT_EQ(again->preparedRolledBack.size(), 2) << again->preparedRolledBack.join("\n").toStdString();
    EXPECT_TRUE(again->preparedRolledBack.join("\n").contains("in database " + layouts));
    EXPECT_EQ(rowTexts(superuser, "SELECT COUNT(*) FROM pg_prepared_xacts"), QStringList{"0"});
    start = Clock::now();
    EXPECT_TRUE(online::issueBranchCode(admin, 13, "SOUTH").ok());
    EXPECT_LT(since(start), std::chrono::seconds(30));
}

// A station's listing login wrote 892 MB of temporary files and a 558 MB
// temporary table. No branch or station login may make temporary tables
// in the databases the set-up prepares, and each query of theirs writes
// temporary files within the bound, which a login cannot lift and which
// the clearing of its own role defaults keeps. Without the right to set
// the bound the commands say so.
TEST_F(BranchAttacksTest, NoBranchOrStationLoginTakesTemporarySpaceWithoutBound)
{
    online::BranchCodeOptions two;
    two.connections = 2;
    auto north = online::issueStationLogin(admin, QStringLiteral("north1"), two);
    ASSERT_TRUE(north.ok()) << north.error().description.toStdString();
    auto closed = online::closeTemporaryTables(layoutOffice);
    ASSERT_TRUE(closed.ok()) << closed.error().description.toStdString();
    EXPECT_FALSE(*closed);
    EXPECT_FALSE(prepared.temporaryTablesOpen);
    EXPECT_FALSE(prepared.tempFileLimitRefused);
    // The listing login made by hand is bounded once it is given its rights.
    const struct
    {
        const char* what;
        Connection connection;
    } cases[] = {
        {"branch 5", branch(5)},
        {"branch 5 in the layout database", branch(5, layouts)},
        {"a station's own listing login", login(north->login, north->code)},
        {"a listing login made by hand", login(lister, "pw")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.connection.isOpen()) << c.what;
        EXPECT_TRUE(tryRun(c.connection, "CREATE TEMP TABLE mine (a text)")
                        .contains("permission denied to create temporary tables"))
            << c.what;
        EXPECT_TRUE(
            tryRun(c.connection,
                   "SELECT COUNT(*) FROM (SELECT g FROM generate_series(1, 6000000) g ORDER BY g DESC) s")
                .contains("temp_file_limit"))
            << c.what;
        EXPECT_FALSE(tryRun(c.connection, "SET temp_file_limit = -1").isEmpty()) << c.what;
    }
    // A login's own defaults cleared by prepare: the bound stays.
    {
        const Connection north5 = branch(5);
        EXPECT_EQ(tryRun(north5, "ALTER ROLE CURRENT_USER SET work_mem = '64kB'"), QString());
        EXPECT_FALSE(tryRun(north5, "ALTER ROLE CURRENT_USER RESET temp_file_limit").isEmpty());
    }
    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->defaultsCleared.size(), 1);
    EXPECT_EQ(rowTexts(branch(5), "SHOW temp_file_limit"), QStringList{"64MB"});

    // Without the right to set it, a new login is left unbounded and the command says so.
    runServerWideGrant(superuser, "REVOKE SET ON PARAMETER temp_file_limit FROM " + owner);
    auto east = online::issueBranchCode(admin, 9, "EAST");
    ASSERT_TRUE(east.ok()) << east.error().description.toStdString();
    EXPECT_TRUE(east->tempFileLimitRefused);
    EXPECT_EQ(online::tempFileLimitGrant(owner),
              "GRANT SET ON PARAMETER temp_file_limit TO \"" + owner + "\";");
    auto unbounded = online::prepareExchangeServer(admin);
    ASSERT_TRUE(unbounded.ok());
    EXPECT_TRUE(unbounded->tempFileLimitRefused);
}

// A branch uploaded pictures of 16 MB that belonged to no form, 1,120 MB,
// which the office never reads, marks or removes. A branch's picture now
// goes with a form of the branch that waits for the download, and the
// pictures of its waiting forms are bounded in number and bytes as its
// forms are; those of downloaded forms stay (the download takes none) and
// count no more.
TEST_F(BranchAttacksTest, ABranchsPicturesGoWithItsWaitingFormsWithinTheBounds)
{
    online::QueueBounds bounds;
    bounds.pictures = 3;
    bounds.pictureBytes = 3000;
    auto bounded = online::prepareExchangeServer(admin, bounds);
    ASSERT_TRUE(bounded.ok()) << bounded.error().description.toStdString();
    EXPECT_EQ(bounded->waitingPictures, 3);
    EXPECT_EQ(bounded->waitingPictureBytes, 3000);
    EXPECT_EQ(bounded->waitingForms, online::DefaultWaitingForms) << "the forms' bound as before";
    const Connection north = branch(5), south = branch(13), office = login(collector, "pw");
    const auto queueForm = [](const Connection& c, qint64 branch, const QString& form) {
        return tryRun(
            c, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (?, 231, ?, 'v', 0)",
            {branch, form});
    };
    const auto picture = [](const Connection& c, qint64 branch, const QString& form, int bytes) {
        return tryRun(
            c, "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, PICS, STATUS) VALUES (?, 231, ?, ?, 0)",
            {branch, form, QByteArray(bytes, 'p')});
    };
    const QString noForm = "has no form", full = "keeps at most 3 pictures";
    ASSERT_EQ(queueForm(north, 5, "1"), QString());
    ASSERT_EQ(queueForm(south, 13, "1"), QString());
    const struct
    {
        const char* what;
        const Connection& by;
        qint64 branch;
        QString form;
        int bytes;
        QString refused; // "" when taken
    } cases[] = {
        {"a picture of no form", north, 5, "2", 10, noForm},
        {"a picture of a form of another branch", north, 5, "9", 10, noForm},
        {"the first picture of a waiting form", north, 5, "1", 1000, ""},
        {"the second", north, 5, "1", 1000, ""},
        {"one that passes the bytes", north, 5, "1", 1001, full},
        {"one that fills them", north, 5, "1", 1000, ""},
        {"one more than the count", north, 5, "1", 1, full},
        {"another branch's, bounded on its own", south, 13, "1", 1000, ""},
    };
    for (const auto& c : cases) {
        const QString said = picture(c.by, c.branch, c.form, c.bytes);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(said, QString()) << c.what;
        } else {
            EXPECT_TRUE(said.contains(c.refused)) << c.what << ": " << said.toStdString();
        }
    }
    // Downloaded: its pictures stay and count no more; a picture of it is refused.
    run(office, "UPDATE T617UPLOAD SET STATUS = 1 WHERE INSTID = 5 AND FRMID = '1'");
    EXPECT_TRUE(picture(north, 5, "1", 10).contains(noForm));
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOADPICS WHERE INSTID = 5"), QStringList{"3"});
    // A station's form with its pictures, as the upload sends it, within the bounds and over them.
    SqlUploadExchange station(north);
    QueuedForm form;
    form.branchId = 5;
    form.sheetId = 231;
    form.formId = QStringLiteral("2");
    form.queueTime = QStringLiteral("2026-01-05 10:00:00");
    form.reading = QStringLiteral("1");
    form.values = QStringLiteral("A,B");
    form.pictures = {{3, QByteArray(1500, 'a')}, {4, QByteArray(1500, 'b')}};
    const Status taken = station.replaceQueued(form);
    EXPECT_TRUE(taken.ok()) << taken.error().description.toStdString();
    form.formId = QStringLiteral("3");
    form.pictures = {{3, QByteArray(10, 'c')}};
    const Status refused = station.replaceQueued(form);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, WaitingFormsBoundReached);
    EXPECT_TRUE(refused.error().description.startsWith("The exchange server keeps at most 3 pictures"))
        << refused.error().description.toStdString();
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOAD WHERE INSTID = 5 AND FRMID = '3'"),
              QStringList{"0"})
        << "the form went back with its picture";
}

// 400,000 small forms waiting and the office's list of the sheet took
// 1.6 s and 307 MB, and grew with the forms downloaded beside them. The list
// reads a page, waiting forms first, and the server counts the rest; a
// short queue is listed whole, downloaded forms after the waiting ones.
TEST_F(BranchAttacksTest, TheOfficesListReadsAPageWhateverTheQueueHolds)
{
    queueRow(admin, 5, 231, "1", "a", 1);
    queueRow(admin, 5, 231, "2", "b", 0);
    queueRow(admin, 13, 231, "3", "c", 1);
    queueRow(admin, 13, 231, "4", "d", 0);
    queueRow(admin, 5, 232, "5", "e", 0);
    const Connection office = login(collector, "pw");
    const auto listed = [&](qint64 branchId, int page) {
        QStringList out;
        auto rows = online::listQueuedForms(branchId > 0 ? branch(branchId) : office, 231, branchId, page);
        if (!rows) return QStringList{rows.error().description};
        for (const online::QueuedFormRow& r : *rows)
            out << QStringLiteral("%1/%2/%3").arg(r.branchId).arg(r.formId).arg(r.status);
        return out;
    };
    EXPECT_EQ(listed(0, 100), (QStringList{"5/2/0", "13/4/0", "5/1/1", "13/3/1"}));
    EXPECT_EQ(listed(0, 3), (QStringList{"5/2/0", "13/4/0", "5/1/1"}));
    EXPECT_EQ(listed(0, 1), (QStringList{"5/2/0"}));
    EXPECT_EQ(listed(5, 100), (QStringList{"5/2/0", "5/1/1"}));
    auto counted = online::countQueuedForms(office, 231, 0);
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(counted->waiting, 2);
    EXPECT_EQ(counted->downloaded, 2);

    const auto residentBytes = [] {
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly)) return qint64(0);
        return QString::fromLatin1(status.readAll()).section(' ', 1, 1).toLongLong() * 4096;
    };
    const int many = 400000;
    for (const int status : {0, 1}) {
        run(admin,
            "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) SELECT 7, 231, (? * 1000000 + "
            "g)::text, 'values of a small form', ? FROM generate_series(1, ?) g",
            {status, status, many});
        run(admin, "ANALYZE T617UPLOAD");
        const qint64 before = residentBytes();
        const auto start = Clock::now();
        auto rows = online::listQueuedForms(office, 231, 0);
        auto counts = online::countQueuedForms(office, 231, 0);
        const auto took = since(start);
        const qint64 grown = residentBytes() - before;
        ASSERT_TRUE(rows.ok()) << rows.error().description.toStdString();
        ASSERT_TRUE(counts.ok());
        ASSERT_EQ(rows->size(), std::size_t(online::ListedFormsPage));
        EXPECT_EQ(rows->front().status, 0);
        EXPECT_EQ(rows->back().status, 0) << "the waiting forms first";
        EXPECT_EQ(counts->waiting, many + 2);
        EXPECT_EQ(counts->downloaded, (status == 1 ? many : 0) + 2);
        std::cout << many << " forms waiting, " << (status == 1 ? many : 0)
                  << " downloaded: the list and the counts in " << took.count()
                  << " ms, resident memory grew " << grown / 1024 << " KB\n";
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_LT(grown, qint64(100) << 20);
    }
}

// A form number of 1 MB gave a message of a million characters: a message
// quotes a form number cut short, its NUL shown.
TEST(FormNumberMessages, QuoteAShortCutNumber)
{
    const QString huge(1 << 20, QLatin1Char('7'));
    const struct
    {
        QString number;
        QString shown;
    } cases[] = {
        {"12345", "12345"},
        {QString(ShownFormNumberChars, QLatin1Char('9')), QString(ShownFormNumberChars, QLatin1Char('9'))},
        {huge, QString(ShownFormNumberChars, QLatin1Char('7')) + QChar(0x2026)},
        {QStringLiteral("12") + QChar(0) + QStringLiteral("3"), QStringLiteral("12\\03")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownFormNumber(c.number), c.shown) << c.number.left(40).toStdString();
    const Status refused = serverTakesFormNumber(huge);
    ASSERT_FALSE(refused.ok());
    EXPECT_LT(refused.error().description.size(), 200) << refused.error().description.left(300).toStdString();
    EXPECT_TRUE(refused.error().description.contains(QString::number(huge.size()) + " characters"));
}

// The bound on pictures is checked at each picture a branch sends: against
// a branch at its bounds with many more pictures left by downloaded forms,
// one check takes a moment, whatever those left behind.
TEST_F(BranchAttacksTest, APicturesBoundIsCheckedQuicklyAtAFullBranch)
{
    const int waiting = online::DefaultWaitingForms - 1;
    // As the owner, whom no bound holds: the branch's waiting forms with two
    // pictures each, and 100,000 pictures of its downloaded forms.
    run(admin,
        "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) SELECT 5, 231, g::text, 'v', "
        "CASE WHEN g <= ? THEN 0 ELSE 1 END FROM generate_series(1, ? + 50000) g",
        {waiting, waiting});
    run(admin,
        "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, PICS, STATUS, CRIT1) SELECT 5, 231, g::text, "
        "'\\x00'::bytea, 0, k::text FROM generate_series(1, ? + 50000) g CROSS JOIN generate_series(1, 2) k",
        {waiting});
    run(admin, "ANALYZE T617UPLOAD");
    run(admin, "ANALYZE T617UPLOADPICS");
    const Connection north = branch(5);
    ASSERT_EQ(tryRun(north,
                     "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (5, 231, "
                     "'999999', 'v', 0)"),
              QString());
    const auto start = Clock::now();
    EXPECT_EQ(
        tryRun(north,
               "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, PICS, STATUS) VALUES (5, 231, '999999', "
               "'\\x01'::bytea, 0)"),
        QString());
    const auto took = since(start);
    std::cout << "a picture checked against " << 2 * waiting << " pictures of waiting forms and 100000 of "
              << "downloaded ones in " << took.count() << " ms\n";
    EXPECT_LT(took, std::chrono::seconds(1));
}

// One branch's SELECT pg_advisory_lock(g) FROM generate_series(1, 2000000)
// filled the server's lock table in 0.17 s, and while its connection lived
// nobody could connect: the office, every other branch, the administrator.
// The functions that take a resource of the whole server are open to every
// login until the postgres user takes them (the set-up says how, check
// names them); then the flood is refused and everyone else gets in.
TEST_F(BranchAttacksTest, NoLoginCanFillTheServersLockTable)
{
    EXPECT_TRUE(prepared.serverWideFunctionsOpen) << "the owner may not take them: the set-up says so";
    auto open = online::serverWideFunctionsOpen(admin);
    ASSERT_TRUE(open.ok()) << open.error().description.toStdString();
    EXPECT_TRUE(open->contains("pg_advisory_lock(bigint)"));
    EXPECT_TRUE(open->contains("pg_notify(text, text)"));

    // What the set-up tells the administrator to run as the postgres user.
    QString revoke = online::serverWideFunctionsRevoke();
    ASSERT_TRUE(revoke.endsWith(';'));
    revoke.chop(1);
    run(PgServer::instance().connect(exchange), revoke);
    open = online::serverWideFunctionsOpen(admin);
    ASSERT_TRUE(open.ok());
    EXPECT_EQ(*open, QStringList());
    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_FALSE(again->serverWideFunctionsOpen);
    // A superuser's set-up takes them itself.
    auto closed = online::closeServerWideFunctions(PgServer::instance().connect(layouts));
    ASSERT_TRUE(closed.ok());
    EXPECT_FALSE(*closed);

    // Never flood the shared test server unless the flood is sure to be refused.
    for (const QString& database : {exchange, layouts})
        for (const QString& login : {roles[5], lister})
            ASSERT_EQ(rowTexts(PgServer::instance().connect(database),
                               "SELECT has_function_privilege(?, 'pg_advisory_lock(bigint)', 'EXECUTE')",
                               {login}),
                      QStringList{"false"})
                << database.toStdString();
    for (const QString& database : {exchange, layouts}) {
        const Connection north = branch(5, database), listing = login(lister, "pw", database);
        ASSERT_TRUE(north.isOpen() && listing.isOpen()) << database.toStdString();
        for (const Connection* by : {&north, &listing})
            for (const char* sql :
                 {"SELECT pg_advisory_lock(g) FROM generate_series(1, 2000000) g",
                  "SELECT pg_try_advisory_xact_lock(g, g) FROM generate_series(1, 2000000) g",
                  "SELECT pg_advisory_lock_shared(g) FROM generate_series(1, 2000000) g",
                  "SELECT pg_notify('c', repeat('x', 7000)) FROM generate_series(1, 30000)",
                  "SELECT pg_sleep(600)"})
                EXPECT_TRUE(tryRun(*by, sql).contains("permission denied"))
                    << database.toStdString() << ": " << sql;
    }
    // Meanwhile the office and another branch log in and work.
    const Connection office = login(owner, "pw"), south = branch(13);
    ASSERT_TRUE(office.isOpen() && south.isOpen());
    EXPECT_EQ(rowTexts(south, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});
    EXPECT_EQ(rowTexts(office, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});
}

// Form numbers that are no whole number of at most nine digits were queued
// and never downloaded: a branch's 10,000 of them filled its bound and the
// office's list, and waited for ever. The queue refuses them from any login;
// prepare removes those that waited before.
TEST_F(BranchAttacksTest, TheQueueRefusesFormsTheDownloadCannotTake)
{
    const Connection north = branch(5);
    const auto queueForm = [&](const QString& form) {
        return tryRun(
            north,
            "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) VALUES (5, 231, ?, 'v', 0)",
            {form});
    };
    for (const char* form : {"1", "123456789", " 42 "})
        EXPECT_EQ(queueForm(form), QString()) << form;
    for (const char* form : {"ABC", "1234567890", "12.5", "", "-3", "1 2"})
        EXPECT_TRUE(queueForm(form).contains("t617upload_formnumber")) << '"' << form << '"';
    // A station is told why before it sends.
    SqlUploadExchange station(north);
    QueuedForm form;
    form.branchId = 5;
    form.sheetId = 231;
    form.formId = QStringLiteral("A17");
    form.queueTime = QStringLiteral("2026-01-05 10:00:00");
    form.reading = QStringLiteral("1");
    form.values = QStringLiteral("A,B");
    const Status refused = station.replaceQueued(form);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, UploadValuesNotCarried);
    EXPECT_TRUE(refused.error().description.contains("no whole number of at most nine digits"))
        << refused.error().description.toStdString();

    // Forms that waited before the queue refused them (an earlier version's
    // server) go with prepare, their pictures with them; downloaded ones stay.
    run(admin, "ALTER TABLE t617upload DROP CONSTRAINT t617upload_formnumber");
    for (const char* bad : {"X1", "X2"}) {
        ASSERT_EQ(queueForm(bad), QString());
        run(north,
            "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, PICS, STATUS) VALUES (5, 231, ?, 'p', 0)",
            {bad});
    }
    queueRow(admin, 13, 231, "Y1", "v", 1);
    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->undownloadableRemoved, 2);
    EXPECT_EQ(rowTexts(admin, "SELECT INSTID, TRIM(FRMID), STATUS FROM T617UPLOAD ORDER BY ID"),
              (QStringList{"5|1|0", "5|123456789|0", "5|42|0", "13|Y1|1"}));
    EXPECT_EQ(again->picturesWithoutFormRemoved, 2);
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOADPICS"), QStringList{"0"});
    EXPECT_TRUE(queueForm("X3").contains("t617upload_formnumber")) << "the check is back";
}

// A branch queued a form, added pictures under a key of its choosing, then
// withdrew the form keeping that key: the form went, 576 MB of pictures
// stayed outside the bound. A picture takes its form's key on the server.
TEST_F(BranchAttacksTest, PicturesGoWithTheirFormWhateverKeyTheBranchGives)
{
    const Connection north = branch(5);
    run(north, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS, UPLOADKEY) VALUES (5, 231, "
               "'8', 'v', "
               "0, 'form-key')");
    for (const char* type : {"3", "4"})
        run(north,
            "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, PICS, STATUS, CRIT1, UPLOADKEY) VALUES (5, "
            "231, "
            "'8', 'p', 0, ?, 'kept-key')",
            {type});
    EXPECT_EQ(rowTexts(admin, "SELECT DISTINCT UPLOADKEY FROM T617UPLOADPICS"), QStringList{"form-key"});
    EXPECT_EQ(rowTexts(north, "SELECT withdraw_pending_form(231, '8', 'kept-key')"), QStringList{"1"});
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOADPICS"), QStringList{"0"})
        << "the pictures went with their form";
}

// A branch that kept a transaction open kept 20,000 dead queue rows from
// being cleaned, and prepare and check said nothing. Branch and station
// logins get timeouts by default; prepare ends a connection left idle in a
// transaction (a login may set its own timeouts off in a session).
TEST_F(BranchAttacksTest, ATransactionLeftOpenByABranchIsNamedAndEnded)
{
    for (const QString& login : {roles[5], roles[13], lister}) {
        const QStringList defaults = rowTexts(
            superuser,
            "SELECT unnest(s.setconfig) FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole "
            "WHERE r.rolname = ? AND s.setdatabase = 0 ORDER BY 1",
            {login});
        for (const QString& own : online::branchSideOwnDefaults())
            EXPECT_TRUE(defaults.contains(own)) << login.toStdString() << " lacks " << own.toStdString();
    }
    const std::string info = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4")
                                 .arg(PgServer::instance().port())
                                 .arg(exchange, roles[5], codes[5])
                                 .toStdString();
    PGconn* held = PQconnectdb(info.c_str());
    ASSERT_EQ(PQstatus(held), CONNECTION_OK);
    PQclear(PQexec(held, "SET idle_in_transaction_session_timeout = 0"));
    PGresult* began = PQexec(held, "BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT 1");
    EXPECT_EQ(PQresultStatus(began), PGRES_TUPLES_OK);
    PQclear(began);
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    auto idle = online::branchSideIdleInTransaction(admin);
    ASSERT_TRUE(idle.ok()) << idle.error().description.toStdString();
    ASSERT_EQ(idle->size(), 1);
    EXPECT_TRUE(idle->at(0).startsWith(roles[5] + " (pid ")) << idle->at(0).toStdString();

    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->idleInTransactionEnded.size(), 1);
    PGresult* after = PQexec(held, "SELECT 1");
    EXPECT_NE(PQresultStatus(after), PGRES_TUPLES_OK) << "the connection was ended";
    PQclear(after);
    PQfinish(held);
    EXPECT_EQ(online::branchSideIdleInTransaction(admin).valueOr({"unread"}), QStringList());
}

// Queue rows carried the station's read number in CRIT2 and the station in
// CRIT3, which stay reserved: columns of their own hold them, and prepare
// moves what an earlier version wrote.
TEST_F(BranchAttacksTest, AFormsReadNumberAndStationHaveColumnsOfTheirOwn)
{
    const Connection north = branch(5);
    SqlUploadExchange station(north, QStringLiteral("ST1"));
    QueuedForm form;
    form.branchId = 5;
    form.sheetId = 231;
    form.formId = QStringLiteral("17");
    form.queueTime = QStringLiteral("2026-01-05 10:00:00");
    form.reading = QStringLiteral("44");
    form.values = QStringLiteral("A,B");
    form.pictures = {{3, QByteArray("p")}};
    const Status sent = station.replaceQueued(form);
    ASSERT_TRUE(sent.ok()) << sent.error().description.toStdString();
    EXPECT_EQ(rowTexts(admin, "SELECT CRIT1, CRIT2, CRIT3, SHEETREADID, STATION FROM T617UPLOAD"),
              QStringList{"<null>|<null>|<null>|44|ST1"});
    EXPECT_EQ(rowTexts(admin, "SELECT CRIT1, CRIT2, CRIT3 FROM T617UPLOADPICS"),
              QStringList{"3|<null>|<null>"});
    EXPECT_EQ(station.queuedReading(5, 231, "17").valueOr("?"), "44");

    run(admin,
        "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS, CRIT2, CRIT3) VALUES (13, 231, '9', 0, '3', "
        "'ST2')");
    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(rowTexts(admin, "SELECT FRMID, CRIT2, CRIT3, SHEETREADID, STATION FROM T617UPLOAD ORDER BY ID"),
              (QStringList{"17|<null>|<null>|44|ST1", "9|<null>|<null>|3|ST2"}));
}
