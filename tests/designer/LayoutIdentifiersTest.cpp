// New layout identifiers: the site code and a serial, never a number
// another prefix holds, never past serial 999, never a deleted one's.

#include "designer/LayoutIdentifiers.h"

#include "core/Database.h"
#include "designer/DesignerTestSupport.h"

namespace vendrel {
namespace {

using test::DesignerDatabaseTest;

class LayoutIdentifiers : public DesignerDatabaseTest
{
protected:
    Result<qint64> takeId(int site = 1234)
    {
        return LayoutIds::insertNewLayout(data.db, site, [&](qint64 id) {
            return database().execute("INSERT INTO T600SHEET(SHEETID,SHEETNM) VALUES(?,'new')", data.db,
                                      {id});
        });
    }
};

TEST_P(LayoutIdentifiers, SerialsOfTheSiteOnly)
{
    const struct
    {
        QList<qint64> stored;
        qint64 expected;
    } cases[] = {
        {{}, 1234001},
        {{1234001, 1234002, 1234003, 1234004, 1234005, 1234006, 1234007}, 1234008},
        {{101004, 112020, 112999}, 1234001},    // the shared prefixes never count
        {{1234003, 1235001, 1233999}, 1234004}, // nor do the neighbouring sites
        {{1234998}, 1234999},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
        for (qint64 id : c.stored)
            addSheet(id);
        auto id = takeId();
        ASSERT_TRUE(id.ok()) << id.error().description.toStdString();
        EXPECT_EQ(*id, c.expected);
        EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET WHERE SHEETID=?", {c.expected}).toInt(), 1);
        ASSERT_TRUE(data.exec("DELETE FROM T000MASTER WHERE MSTID=610 AND ID=600"));
    }
    // A site code below 1000 keeps the seven-digit form: 50 gives 0050001.
    ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
    auto small = takeId(50);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(*small, 50001);
    EXPECT_EQ(LayoutIds::prefixOf(50001), 50);
}

TEST_P(LayoutIdentifiers, PastSerial999IsRefused)
{
    addSheet(1234999);
    auto id = takeId();
    ASSERT_FALSE(id.ok());
    EXPECT_TRUE(id.error().description.contains("1234")) << id.error().description.toStdString();
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), 1) << "nothing was written";
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET WHERE SHEETID=1235000").toInt(), 0);
}

// Numbers once given stay given: a deleted layout may have left value
// databases and templates under its number.
TEST_P(LayoutIdentifiers, AGivenNumberIsNeverGivenAgain)
{
    auto first = takeId();
    auto second = takeId();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*second, 1234002);
    ASSERT_TRUE(data.exec("DELETE FROM T600SHEET WHERE SHEETID=1234002"));
    auto third = takeId();
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(*third, 1234003);

    // A layout stored before the record was kept, then deleted.
    addSheet(1234010);
    ASSERT_TRUE(LayoutIds::rememberGivenId(data.db, 1234010).ok());
    ASSERT_TRUE(data.exec("DELETE FROM T600SHEET WHERE SHEETID=1234010"));
    auto fourth = takeId();
    ASSERT_TRUE(fourth.ok());
    EXPECT_EQ(*fourth, 1234011);
    // One record per site; other sites keep their own.
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=610 AND ID=600").toInt(), 1);
    auto other = takeId(1235);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(*other, 1235001);
}

// A failing insert gives no number out.
TEST_P(LayoutIdentifiers, AFailedInsertLeavesNoTrace)
{
    auto failed =
        LayoutIds::insertNewLayout(data.db, 1234, [&](qint64) { return Status(Error(-1, "refused")); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description, "refused");
    auto id = takeId();
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(*id, 1234001);
}

INSTANTIATE_TEST_SUITE_P(Engines, LayoutIdentifiers,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
