// The selection lists read from a data database of either engine: what each
// list offers for what is ticked, and that typed values stay values.

#include "ResultsTestData.h"

#include "results/SelectionLists.h"
#include "support/EngineConnection.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::results;

namespace {

class SelectionListsTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        test::addSchoolResults(db);
    }
    QStringList groups(const QList<qint64>& tests, const QString& filter = {})
    {
        auto r = loadGroups(db.conn, {tests, filter, std::nullopt});
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().description.toStdString());
        QStringList names;
        if (r)
            for (const GroupItem& g : *r) {
                EXPECT_EQ(g.text, g.tag);
                names << g.text;
            }
        names.sort(); // the engines' collations order punctuation differently
        return names;
    }
    QStringList tests(const TestListQuery& query)
    {
        auto r = loadTests(db.conn, query);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().description.toStdString());
        QStringList rows;
        if (r)
            for (const TestItem& t : *r)
                rows << QStringLiteral("%1:%2").arg(t.text()).arg(t.records);
        return rows;
    }
    test::ScoreTestDatabase db{GetParam()};
};

} // namespace

TEST_P(SelectionListsTest, ListsFollowWhatIsTicked)
{
    EXPECT_EQ(*loadSeries(db.conn), (QStringList{"A", "B"}));
    EXPECT_EQ(groups({}), (QStringList{"7A", "7B", "8A"}));
    // Only the classes of candidates with results in the ticked tests.
    EXPECT_EQ(groups({102}), (QStringList{"7A", "7B"}));
    EXPECT_EQ(groups({101, 102}), (QStringList{"7A", "7B", "8A"}));

    // Newest identifier first, each with the candidates scored in it.
    EXPECT_EQ(tests({}), (QStringList{"102 [CHEMISTRY]:27", "101 [PHYSICS]:40"}));
    EXPECT_EQ(tests({{"8A"}, {}, std::nullopt}), QStringList{"101 [PHYSICS]:40"});
    EXPECT_EQ(tests({{}, {"B"}, std::nullopt}), QStringList{"102 [CHEMISTRY]:27"});
    EXPECT_EQ(tests({{"7A"}, {"A"}, std::nullopt}), QStringList{"101 [PHYSICS]:40"});

    auto subjects = loadSubjects(db.conn, {102, 101});
    ASSERT_TRUE(subjects.ok());
    ASSERT_EQ(subjects->size(), 2);
    EXPECT_EQ((*subjects)[0].id, 1);
    EXPECT_EQ((*subjects)[1].name, "CHEMISTRY");
    EXPECT_TRUE(loadSubjects(db.conn, {})->isEmpty());
}

TEST_P(SelectionListsTest, ATestWithAKeyButNoScoresShowsNoRecordsAndOneWithoutAKeyIsNotListed)
{
    db.addTest(120, QStringLiteral("BIOLOGY"));
    db.exec(QStringLiteral("INSERT INTO T603ANSWER (EXID, SHEETID, SUBID) VALUES (120, 231, 1)"));
    db.addTest(130, QStringLiteral("NO KEY"));
    EXPECT_EQ(tests({}), (QStringList{"120 [BIOLOGY]:0", "102 [CHEMISTRY]:27", "101 [PHYSICS]:40"}));
    // The count is that of the first subject and scheme, not of the largest.
    db.exec(QStringLiteral("INSERT INTO T601DATA (ID, EXID, SUBID, STID, QTYPEID) VALUES "
                           "(9001, 120, 2, 'a', 0), (9002, 120, 2, 'b', 0), (9003, 120, 2, 'c', 0), "
                           "(9004, 120, 1, 'a', 1), (9005, 120, 1, 'b', 1), (9006, 120, 3, 'a', 0)"));
    EXPECT_EQ(tests({}).first(), QStringLiteral("120 [BIOLOGY]:2"));
}

TEST_P(SelectionListsTest, TheGroupFilterIsAPrefixOfTheNameAndTypedTextStaysText)
{
    db.addCandidate(QStringLiteral("2001"), QStringLiteral("Quote"), QStringLiteral("7'C"));
    db.addCandidate(QStringLiteral("2002"), QStringLiteral("Under"), QStringLiteral("7_D"));
    EXPECT_EQ(groups({}, "7"), (QStringList{"7'C", "7A", "7B", "7_D"}));
    EXPECT_EQ(groups({}, "8"), QStringList{"8A"});
    EXPECT_EQ(groups({}, "7'"), QStringList{"7'C"});
    // Wildcards are taken as they are typed.
    EXPECT_EQ(groups({}, "7_"), QStringList{"7_D"});
    EXPECT_EQ(groups({}, "%"), QStringList{});
    // Group and series names holding a quote are values like any other.
    EXPECT_EQ(tests({{"7'C", "8A"}, {"A' OR '1'='1"}, std::nullopt}), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Engines, SelectionListsTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });
