#include "reports/AbsentList.h"

#include "AnalysisTestData.h"
#include "ReportTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

class AbsentListTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::ScoreTestDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        test::fillAttendance(db->conn);
    }

    // "class/test/candidate" of every row, in order.
    QStringList listed(const AbsentListOptions& o)
    {
        NoProgress none;
        auto result = buildAbsentList(db->conn, o, none);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description.toStdString());
        if (!result.ok()) return {};
        EXPECT_FALSE(result->message) << result->messageText().toStdString();
        QStringList out;
        Recordset rs = result->rows;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out.append(rs.text("CLASS") + "/" + rs.text("EXID") + "/" + rs.text("STID"));
        return out;
    }

    std::unique_ptr<test::ScoreTestDatabase> db;
};

TEST_P(AbsentListTest, ListsEachGroupsMembersWithoutAResultPerTest)
{
    // 9-C sat test 11 only (205 did, 206 did not): it is absent from 11, not from 12.
    test::runSql(db->conn, QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES "
                                          "(15, '205', 'Ed Gray', '9-C'), (16, '206', 'Fa Hu', '9-C')"));
    test::runSql(db->conn, QStringLiteral("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) "
                                          "VALUES (204, 11, 1, '205', 4, 0)"));
    const struct
    {
        QStringList groups;
        bool series;
        QStringList expected;
    } cases[] = {
        // Classes of the candidates with results: 9-A and 9-C.
        {{}, false, {"9-A/11/203", "9-A/12/202", "9-A/12/203", "9-C/11/206"}},
        // A ticked class none of whose candidates sat any ticked test (9-B) adds no row.
        {{"9-A", "9-B", "9-C"}, false, {"9-A/11/203", "9-A/12/202", "9-A/12/203", "9-C/11/206"}},
        // Series ticked: absent from every ticked test, once per series, with its first test.
        {{"9-A", "9-B", "9-C"}, true, {"9-A/11/203", "9-C/11/206"}},
    };
    for (const auto& c : cases) {
        AbsentListOptions o;
        o.testIds = {11, 12};
        o.groupNames = c.groups;
        o.seriesTicked = c.series;
        EXPECT_EQ(listed(o), c.expected) << c.groups.join(',').toStdString() << " " << c.series;
    }
    // A blank series is a series like any other: its first test is examined.
    test::runSql(db->conn, QStringLiteral("UPDATE T605TEST SET EXTYPE=''"));
    AbsentListOptions blank;
    blank.testIds = {11, 12};
    blank.seriesTicked = true;
    EXPECT_EQ(listed(blank), (QStringList{"9-A/11/203", "9-C/11/206"}));
}

TEST_P(AbsentListTest, RowsCarryTheCandidateAndTheTest)
{
    AbsentListOptions o;
    o.testIds = {11};
    // The list is built without a word on the progress line.
    struct Texts final : ProgressObserver
    {
        void progress(int, int, const QString& what) override
        {
            if (!what.isEmpty()) seen << what;
        }
        QStringList seen;
    } texts;
    auto result = buildAbsentList(db->conn, o, texts);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(texts.seen.isEmpty()) << texts.seen.join('|').toStdString();
    Recordset rs = result->rows;
    ASSERT_EQ(rs.recordCount(), 1);
    rs.moveFirst();
    EXPECT_EQ(rs.text("STNAME"), QStringLiteral("Cy Diaz"));
    EXPECT_EQ(rs.text("ROLLNO"), QStringLiteral("203")); // the candidate ID again
    EXPECT_EQ(rs.text("CONTACT"), QStringLiteral("555-03"));
    EXPECT_EQ(rs.text("EXNAME"), QStringLiteral("Term One"));
    EXPECT_EQ(rs.text("EXTYPE"), QStringLiteral("1"));
    EXPECT_TRUE(rs.isNull("FATHER"));
    // The test date is a date, as the exports write dates.
    const int date = int(rs.fieldNames().indexOf(QStringLiteral("EXDT")));
    ASSERT_GE(date, 0);
    EXPECT_EQ(rs.field(date).type, FieldType::Date);
    EXPECT_EQ(rs.value(date).toDate(), QDate(2026, 2, 1));
}

TEST_P(AbsentListTest, NeitherTestsNorGroupsAsksForOne)
{
    NoProgress none;
    auto result = buildAbsentList(db->conn, AbsentListOptions{}, none);
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result->message);
    EXPECT_EQ(result->message->number, 1154);
    EXPECT_EQ(result->rows.recordCount(), 0);
}

// A ticked test nobody has results in, and no class ticked: the list is
// empty and says nothing.
TEST_P(AbsentListTest, ATestWithoutResultsGivesAnEmptyListWithoutAWord)
{
    AbsentListOptions o;
    o.testIds = {99};
    EXPECT_TRUE(listed(o).isEmpty());
}

TEST_P(AbsentListTest, LinkedMembersAreListedByTheirGroups)
{
    QTemporaryDir dir;
    Connection members = test::memberDatabase(
        dir.filePath(QStringLiteral("members.mdb")),
        {QStringLiteral("INSERT INTO T000MASTER VALUES (5, 'SECTION A', 243), (6, 'SECTION B', 243), "
                        "(7, 'SECTION C', 243), (8, 'SECTION D', 243)"),
         QStringLiteral(
             "INSERT INTO T007MEMBER VALUES (123, 'ASHA', 'RAVI', 'R-123', 2, '9000', NULL, 0, 0, 5)"),
         QStringLiteral("INSERT INTO T007MEMBER VALUES (124, 'BALA', NULL, 'R-124', 2, '', '777', 0, 0, 5)"),
         QStringLiteral(
             "INSERT INTO T007MEMBER VALUES (125, 'OTHER MODULE', NULL, 'R-125', 3, NULL, NULL, 0, 0, 5)"),
         QStringLiteral(
             "INSERT INTO T007MEMBER VALUES (130, 'CHAND', NULL, 'R-130', 2, ' 1 ', ' 2 ', 0, 0, 6)"),
         QStringLiteral("INSERT INTO T007MEMBER VALUES (131, 'DEV', NULL, 'R-131', 2, NULL, NULL, 0, 0, 6)"),
         QStringLiteral(
             "INSERT INTO T007MEMBER VALUES (140, 'ESHA', NULL, 'R-140', 2, NULL, NULL, 0, 0, 7)")});
    ASSERT_TRUE(members.isOpen());
    test::runSql(db->conn,
                 QStringLiteral("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES "
                                "(300, 11, 1, '00123', 5, 0), (301, 11, 1, '131', 4, 0)"));
    // Test 11 is linked to SECTION B and SECTION C only.
    test::runSql(db->conn, QStringLiteral("INSERT INTO T612PART (EXID, PARTID) VALUES (11, 6), (11, 7)"));
    const struct
    {
        QList<qint64> tests;
        QList<qint64> groups;
        QStringList expected;
    } cases[] = {{{11}, {}, {"SECTION A/124/R-124/:777", "SECTION B/130/R-130/1:2"}},
                 // No member of SECTION C sat the test: the group adds no row.
                 {{11}, {5, 6, 7}, {"SECTION A/124/R-124/:777", "SECTION B/130/R-130/1:2"}},
                 // SECTION D has no member at all: no row either.
                 {{11}, {5, 6, 7, 8}, {"SECTION A/124/R-124/:777", "SECTION B/130/R-130/1:2"}},
                 // No test ticked: a group's tests are those linked to it, so
                 // SECTION A, whose member sat 11, is not listed for it, and
                 // every member of SECTION C is absent from it.
                 {{}, {5, 6, 7}, {"SECTION B/130/R-130/1:2", "SECTION C/140/R-140/"}}};
    for (const auto& c : cases) {
        AbsentListOptions o;
        o.testIds = c.tests;
        o.groupIds = c.groups;
        o.memberLink = MemberLink{members, 2, 3, 243};
        NoProgress none;
        auto result = buildAbsentList(db->conn, o, none);
        ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
        QStringList out;
        Recordset rs = result->rows;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out.append(rs.text("CLASS") + "/" + rs.text("STID") + "/" + rs.text("ROLLNO") + "/" +
                       rs.text("CONTACT"));
        EXPECT_EQ(out, c.expected);
    }
    members.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, AbsentListTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
