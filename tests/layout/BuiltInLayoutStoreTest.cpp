#include "layout/BuiltInLayouts.h"

#include "support/DataDatabase.h"
#include "support/EngineConnection.h"

#include <gtest/gtest.h>

namespace vendrel {
namespace {

class BuiltInLayoutStore : public ::testing::TestWithParam<SqlEngine>
{
protected:
    test::DataDatabase data{GetParam()};
};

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

// The rows each call gives: the sheet rows by identifier (all five for 0,
// in the order of the set), the block set by the numeric value of the
// text; the paired sheets share their question places, and question 25 of
// the 50-question sheets stands one unit (3 dots) left of and above its
// column's line, as printed.
TEST(BuiltInLayoutRows, EachCallGivesTheRowsOfItsIdentifier)
{
    auto all = BuiltInLayouts::sheetRows(0);
    ASSERT_TRUE(all.ok());
    QStringList ids;
    for (all->moveFirst(); !all->eof(); all->moveNext())
        ids << all->text("SheetID");
    EXPECT_EQ(ids, (QStringList{"226", "231", "232", "999001", "234"}));
    for (int unknown : {235, -1}) {
        auto none = BuiltInLayouts::sheetRows(unknown);
        ASSERT_TRUE(none.ok());
        EXPECT_EQ(none->recordCount(), 0) << unknown;
    }

    struct Set
    {
        const char* text;
        int rows;
    };
    for (const Set& set : {Set{"226", 52}, Set{"231", 52}, Set{"232", 102}, Set{"234", 102},
                           Set{"999001", 18}, Set{"0", 0}, Set{"999", 0}, Set{"231.0", 52}}) {
        auto blocks = BuiltInLayouts::blockRows(QString::fromLatin1(set.text));
        ASSERT_TRUE(blocks.ok()) << set.text;
        EXPECT_EQ(blocks->recordCount(), set.rows) << set.text;
    }

    // Question places, "block x y", of a sheet.
    auto questions = [](const char* sheet) {
        QStringList places;
        auto blocks = BuiltInLayouts::blockRows(QString::fromLatin1(sheet));
        if (!blocks) return places;
        for (blocks->moveFirst(); !blocks->eof(); blocks->moveNext())
            if (blocks->text("BLKNM") == QLatin1String("QUESTION"))
                places << blocks->text("BlockID") + " " + blocks->text("BoxX") + " " + blocks->text("BoxY");
        return places;
    };
    EXPECT_EQ(questions("226").size(), 50);
    EXPECT_EQ(questions("226"), questions("231"));
    EXPECT_EQ(questions("232").size(), 100);
    EXPECT_EQ(questions("232"), questions("234"));

    auto place = [](const QStringList& places, int block) {
        const QStringList parts = places.value(block - 1).split(' ');
        return std::pair<int, int>(parts.value(1).toInt(), parts.value(2).toInt());
    };
    const QStringList fifty = questions("231");
    const int step = place(fifty, 2).second - place(fifty, 1).second;
    EXPECT_EQ(place(fifty, 24).first, place(fifty, 1).first);
    EXPECT_EQ(place(fifty, 25).first, place(fifty, 24).first - 3);
    EXPECT_EQ(place(fifty, 25).second, place(fifty, 24).second + step - 3);

    // The header blocks by BLOCKID: Info, then Info1; the data form spells its school field with two l's.
    auto names = [](const char* sheet) {
        QStringList out;
        auto blocks = BuiltInLayouts::blockRows(QString::fromLatin1(sheet));
        if (!blocks) return out;
        for (blocks->moveFirst(); !blocks->eof(); blocks->moveNext())
            if (blocks->text("BLKNM") != QLatin1String("QUESTION"))
                out << blocks->text("BlockID") + " " + blocks->text("BLKNM");
        return out;
    };
    EXPECT_EQ(names("231"), (QStringList{"51 Info", "52 Info1"}));
    EXPECT_EQ(names("234"), (QStringList{"101 Info", "102 Info1"}));
    EXPECT_EQ(names("999001"),
              (QStringList{"1 H_Name", "2 AlphaName", "3 H_School", "4 NumSchooll", "5 H_Roll", "6 NumRoll",
                           "7 H_DOB", "8 NumDOB", "9 H_Std", "10 NumStd", "11 M_Gender", "12 F_Gender",
                           "13 AlphaDivision", "14 AlphaBoard", "15 AlphaMedium", "16 AlphaComp",
                           "17 AlphaInet", "18 Info"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, BuiltInLayoutStore,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
