// The selection lists read from a data database of either engine: what each
// list offers for what is ticked, and that typed values stay values.

#include "ResultsTestData.h"

#include "core/Database.h"
#include "results/SelectionLists.h"
#include "support/EngineConnection.h"

#include <QTemporaryDir>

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

// A blank class name is a group of its own until tests are ticked; the
// groups of ticked tests pass over it.
TEST_P(SelectionListsTest, ABlankClassIsAGroupOnlyWhileNoTestIsTicked)
{
    db.addCandidate(QStringLiteral("3001"), QStringLiteral("Empty"), QStringLiteral(""));
    db.addCandidate(QStringLiteral("3002"), QStringLiteral("Blanks"), QStringLiteral("  "));
    db.addCandidate(QStringLiteral("3003"), QStringLiteral("None"), QVariant());
    for (const char* id : {"3001", "3002", "3003"})
        db.addScore(101, 1, QString::fromLatin1(id), 5);
    EXPECT_EQ(groups({}), (QStringList{"", "  ", "7A", "7B", "8A"}));
    EXPECT_EQ(groups({101}), (QStringList{"7A", "7B", "8A"}));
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

// With the member link, groups are the member database's group rows and a
// candidate belongs to one through its member (the ID without its "_" as a
// number); a ticked group whose members hold no results lists every test.
TEST_P(SelectionListsTest, WithTheMemberLinkGroupsAreTheMembersGroups)
{
    QTemporaryDir dir;
    QString error;
    Connection members = Connection::openSqlite(dir.filePath(QStringLiteral("members.mdb")), &error, true);
    ASSERT_TRUE(members.isOpen()) << error.toStdString();
    for (const char* sql :
         {"CREATE TABLE T007MEMBER (REFID INTEGER, NAME TEXT, MODID INTEGER, C3N INTEGER)",
          "CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER)",
          "INSERT INTO T000MASTER VALUES (0, 'NONE', 243), (5, 'SEVEN RED', 243), (6, 'SEVEN BLUE', 243), "
          "(7, 'EIGHT', 243), (8, 'OTHER KIND', 99)",
          // 1001 sits test 101 only; 12345 is scored as 12_345 in test 102.
          "INSERT INTO T007MEMBER VALUES (1001, 'A', 2, 5), (12345, 'B', 2, 6), (1040, 'C', 3, 7), "
          "(9999, 'D', 2, 7)"})
        ASSERT_TRUE(database().execute(QString::fromLatin1(sql), members).ok()) << sql;
    db.addTest(103, QStringLiteral("BIOLOGY"));
    db.exec(QStringLiteral("INSERT INTO T603ANSWER (EXID, SHEETID, SUBID) VALUES (103, 231, 1)"));
    db.addScore(102, 2, QStringLiteral("12_345"), 9);
    const reports::MemberLink link{members, 2, 3, 243};
    const auto memberGroups = [&](const QList<qint64>& tests, const QString& filter = {}) {
        QStringList items;
        auto r = loadGroups(db.conn, {tests, filter, link});
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().description.toStdString());
        if (r)
            for (const GroupItem& g : *r)
                items << g.text + QLatin1Char('=') + g.tag;
        items.sort();
        return items;
    };
    EXPECT_EQ(memberGroups({}), (QStringList{"EIGHT=7", "SEVEN BLUE=6", "SEVEN RED=5"}));
    EXPECT_EQ(memberGroups({}, QStringLiteral("SEVEN")), (QStringList{"SEVEN BLUE=6", "SEVEN RED=5"}));
    // 1040 of test 101 is a member of another module.
    EXPECT_EQ(memberGroups({101}), QStringList{"SEVEN RED=5"});
    EXPECT_EQ(memberGroups({102}, QStringLiteral("SEVEN B")), QStringList{"SEVEN BLUE=6"});
    // Nobody of test 103 is scored, so no member reference: no group.
    EXPECT_EQ(memberGroups({103}), QStringList{});

    const auto testsOf = [&](const QStringList& groupIds) { return tests({groupIds, {}, link}); };
    EXPECT_EQ(testsOf({"5"}), (QStringList{"102 [CHEMISTRY]:28", "101 [PHYSICS]:40"}));
    // The test list takes the members' numbers as score-row IDs as they
    // stand: 12_345 is not 12345 there.
    EXPECT_EQ(testsOf({"6"}), QStringList{});
    // Group 7's member of module 2 has no results: no test.
    EXPECT_EQ(testsOf({"7"}), QStringList{});
    // A group without members: every test with a key, as with no group.
    EXPECT_EQ(testsOf({"4"}), (QStringList{"103 [BIOLOGY]:0", "102 [CHEMISTRY]:28", "101 [PHYSICS]:40"}));
    members.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, SelectionListsTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });
