// A data database on the server (installation kind 1): an empty database is
// made whole by the first start, as an empty data folder gets its file, and
// two stations starting at once make it once.

#include "core/Database.h"
#include "core/RunState.h"
#include "core/Startup.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include "support/DataDatabase.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

using namespace vendrel;
using namespace vendrel::schema;

namespace {

// The tables and columns of the database, with their types and defaults.
QStringList shapeOf(const Connection& c)
{
    return test::rowTexts(c,
                          "SELECT table_name, column_name, data_type, coalesce(character_maximum_length, 0), "
                          "is_nullable, coalesce(column_default, '') FROM information_schema.columns "
                          "WHERE table_schema = current_schema() ORDER BY table_name, column_name");
}

QStringList versionRows(const Connection& c)
{
    return test::rowTexts(c, "SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0");
}

TEST(ServerDataDatabase, AnEmptyDatabaseIsMadeAsTheUpgradeChainMakesIt)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    test::PgServer& pg = test::PgServer::instance();
    const Connection made = pg.connect(pg.createDatabase("vtnewdata"));
    ASSERT_TRUE(made.isOpen());
    auto first = createServerDataDatabaseWhenEmpty(made);
    ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
    EXPECT_TRUE(*first);
    EXPECT_EQ(versionRows(made), QStringList{QString::number(CurrentSchemaVersion)});
    SchemaUpgrader check;
    check.setDatabase(made);
    EXPECT_TRUE(check.checkDatabase()) << check.lastMessage().toStdString();
    EXPECT_TRUE(check.upgrade()) << check.lastMessage().toStdString();

    // The same tables and columns as a database brought up step by step.
    const Connection stepwise = pg.connect(pg.createDatabase("vtstepdata"));
    ASSERT_TRUE(createBaseSchema(stepwise).ok());
    SchemaUpgrader upgrader;
    upgrader.setDatabase(stepwise);
    ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
    const QStringList expected = shapeOf(stepwise);
    EXPECT_GT(expected.size(), 200);
    EXPECT_EQ(shapeOf(made), expected);

    // Made once: a second start finds it and leaves it.
    auto again = createServerDataDatabaseWhenEmpty(made);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again);
    EXPECT_EQ(versionRows(made).size(), 1);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST(ServerDataDatabase, OnlyADatabaseWithoutBaseTablesIsMade)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    test::PgServer& pg = test::PgServer::instance();
    const struct
    {
        const char* what;
        const char* table; // made before the start
        bool made;
    } cases[] = {
        {"an empty database", nullptr, true},
        {"a database of other tables", "CREATE TABLE NOTES (N INTEGER)", true},
        {"a database with a layout table", "CREATE TABLE T600SHEET (SHEETID INTEGER)", false},
    };
    for (const auto& c : cases) {
        const Connection db = pg.connect(pg.createDatabase("vtmaybe"));
        if (c.table) {
            ASSERT_TRUE(QSqlQuery(db.database()).exec(c.table));
        }
        auto made = createServerDataDatabaseWhenEmpty(db);
        ASSERT_TRUE(made.ok()) << c.what << ": " << made.error().description.toStdString();
        EXPECT_EQ(*made, c.made) << c.what;
        if (!c.made) {
            SchemaUpgrader check;
            check.setDatabase(db);
            EXPECT_FALSE(check.checkDatabase()) << c.what;
            EXPECT_EQ(check.lastMessage(),
                      "THIS IS OLD DATABASE, BLOCK TABLE NOT FOUND, PLEASE UPDATE DATABASE!");
        }
    }
}

// All or nothing: a step that fails leaves the database as empty as it was,
// so the next start makes it anew.
TEST(ServerDataDatabase, AFailedStepLeavesItEmpty)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    test::PgServer& pg = test::PgServer::instance();
    const Connection db = pg.connect(pg.createDatabase("vtfailed"));
    StepTable steps = allSteps();
    steps.add(57, [](const Connection&) { return Status(Error(-1, "no room left")); });
    auto made = createServerDataDatabaseWhenEmpty(db, &steps);
    ASSERT_FALSE(made.ok());
    EXPECT_TRUE(made.error().description.contains("UPRC0057")) << made.error().description.toStdString();
    // The lock table the stations' writes queue on stays: it holds no data.
    EXPECT_EQ(test::rowTexts(db, "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                 "current_schema() AND table_name <> 't000writelock'"),
              QStringList{"0"});
    auto later = createServerDataDatabaseWhenEmpty(db);
    ASSERT_TRUE(later.ok()) << later.error().description.toStdString();
    EXPECT_TRUE(*later);
    EXPECT_EQ(versionRows(db), QStringList{QString::number(CurrentSchemaVersion)});
}

// What one station's start did, as its process tells it.
struct StationStart
{
    int outcome = -1; // StartupOutcome::Kind
    int madeIt = 0;   // 1 when this station made the database
    char message[256] = {};
};

// The program's start of a station whose install.ini names the server kind:
// run in a process of its own, as a second station's program is, once
// `go` says so.
pid_t startStation(const QString& programFolder, const QString& shipped, int go, int report)
{
    const pid_t child = fork();
    if (child != 0) return child;
    alarm(120);
    char byte = 0;
    if (read(go, &byte, 1) != 1) _exit(3);
    StationStart out;
    {
        auto state = std::make_unique<RunState>();
        state->setProgramFolder(programFolder);
        installRunState(std::move(state));
        test::ScriptedMessages messages;
        StartupHooks hooks;
        hooks.resourcesFolder = shipped;
        hooks.prepareServerDataDatabase = [&out](const Connection& db) {
            auto made = createServerDataDatabaseWhenEmpty(db);
            if (made && *made) out.madeIt = 1;
            return made.status();
        };
        hooks.checkSchema = [] {
            SchemaUpgrader upgrader;
            if (upgrader.checkDatabase() && upgrader.upgrade()) return SchemaCheckResult{};
            return SchemaCheckResult{false, upgrader.lastMessage(), upgrader.lastMessageIcon()};
        };
        out.outcome = runStartup(QString(), hooks).kind;
        const QString said = messages.texts().join(" / ");
        std::strncpy(out.message, said.toUtf8().constData(), sizeof out.message - 1);
        runState().closeConnections();
    }
    const bool written = write(report, &out, sizeof out) == ssize_t(sizeof out);
    _exit(written ? 0 : 1);
}

// Two stations of one school start at the same moment on a new server
// data database: one makes it, the other waits and finds it made; neither
// sees "THIS IS OLD DATABASE".
TEST(ServerDataDatabase, TwoStationsStartingAtOnceMakeItOnce)
{
    test::PgCluster server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(server.createDatabase("DBOMR12")) << server.error().toStdString();
    QTemporaryDir shipped;
    QFile manifest(shipped.filePath("MANIFEST"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    QTemporaryDir stations[2];
    for (QTemporaryDir& folder : stations) {
        QFile ini(folder.filePath("install.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Installation]\nDBKIND=1\n[Server]\nDefaultServer=%1\n"
                                 "[Credentials]\nServerUser=postgres\nServerPassword=\n")
                      .arg(server.serverName())
                      .toUtf8());
    }
    int go[2], report[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(report), 0);
    pid_t children[2];
    for (int i = 0; i < 2; ++i)
        children[i] = startStation(stations[i].path(), shipped.path(), go[0], report[1]);
    close(go[0]);
    close(report[1]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    StationStart results[2];
    for (StationStart& r : results)
        ASSERT_EQ(read(report[0], &r, sizeof r), ssize_t(sizeof r));
    close(report[0]);
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const StationStart& r : results)
        EXPECT_EQ(r.outcome, StartupOutcome::ShowMainWindow) << r.message;
    EXPECT_EQ(results[0].madeIt + results[1].madeIt, 1);
    // The reads of each office go into its own data folder, made at its first start.
    for (const QTemporaryDir& folder : stations)
        EXPECT_TRUE(QFileInfo(folder.filePath("DATA")).isDir()) << folder.path().toStdString();

    const Connection data = server.connect("DBOMR12");
    ASSERT_TRUE(data.isOpen());
    EXPECT_EQ(versionRows(data), QStringList{QString::number(CurrentSchemaVersion)});
    EXPECT_EQ(test::rowTexts(data, "SELECT COUNT(*) FROM T000MASTER WHERE MSTID=602 AND ID=56"),
              QStringList{"1"})
        << "each settings row once";
}

} // namespace
