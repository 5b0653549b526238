#include "layout/BuiltInLayouts.h"

#include "support/DataDatabase.h"
#include "support/EngineConnection.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vendrel {
namespace {

class BuiltInLayoutStore : public ::testing::TestWithParam<SqlEngine>
{
protected:
    test::DataDatabase data{GetParam()};
};

// A data database without layouts gets the five, with every block and the
// margins text the reader needs; a second start and a database that has a
// layout of its own are left as they are.
TEST_P(BuiltInLayoutStore, ANewDatabaseGetsTheFiveLayoutsOnce)
{
    ASSERT_TRUE(data.ready()) << data.error.toStdString();
    ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK"));
    ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
    ASSERT_TRUE(BuiltInLayouts::storeWhenNoLayouts(data.db).ok());

    auto builtIn = BuiltInLayouts::sheetRows(0);
    ASSERT_TRUE(builtIn.ok());
    QStringList expectedSheets;
    int expectedBlocks = 0;
    for (builtIn->moveFirst(); !builtIn->eof(); builtIn->moveNext()) {
        const QString id = builtIn->text("SheetID");
        expectedSheets << id + "|" + builtIn->text("SheetDPI");
        auto blocks = BuiltInLayouts::blockRows(id);
        ASSERT_TRUE(blocks.ok());
        expectedBlocks += blocks->recordCount();
    }
    ASSERT_EQ(expectedSheets.size(), 5);
    std::sort(expectedSheets.begin(), expectedSheets.end());
    EXPECT_EQ(data.rows("SELECT SHEETID, SHEETDPI FROM T600SHEET ORDER BY SHEETID"), expectedSheets);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), expectedBlocks);
    EXPECT_GT(data.scalar("SELECT COUNT(*) FROM T600BLOCK WHERE SHEETID=231 AND BLKNM='QUESTION'").toInt(),
              0);

    ASSERT_TRUE(BuiltInLayouts::storeWhenNoLayouts(data.db).ok());
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), expectedBlocks);

    // A site that keeps only its own layout does not get the others back.
    ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK WHERE SHEETID<>231"));
    ASSERT_TRUE(data.exec("DELETE FROM T600SHEET WHERE SHEETID<>231"));
    ASSERT_TRUE(BuiltInLayouts::storeWhenNoLayouts(data.db).ok());
    EXPECT_EQ(data.rows("SELECT SHEETID FROM T600SHEET"), QStringList{"231"});
}

// One layout is added where missing and never written twice.
TEST_P(BuiltInLayoutStore, OneLayoutIsAddedWhereMissing)
{
    ASSERT_TRUE(data.ready()) << data.error.toStdString();
    ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK"));
    ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
    ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(data.db, 231).ok());
    const int blocks = data.scalar("SELECT COUNT(*) FROM T600BLOCK WHERE SHEETID=231").toInt();
    EXPECT_GT(blocks, 0);
    ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(data.db, 231).ok());
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), blocks);
    EXPECT_EQ(data.rows("SELECT SHEETID FROM T600SHEET"), QStringList{"231"});
}

INSTANTIATE_TEST_SUITE_P(Engines, BuiltInLayoutStore,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
