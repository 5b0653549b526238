// The logins the set-up makes are named after the exchange database: two
// installations on one server never get the same name for different logins,
// whatever their databases are called.

#include "core/BranchRole.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

QString named(const Result<QString>& name)
{
    EXPECT_TRUE(name.ok()) << (name ? "" : name.error().description.toStdString());
    return name.valueOr(QString());
}

// Pairs of logins that earlier versions named alike: databases whose names
// differ in case alone, and a "_" of the database's name against one of the
// login's ending.
TEST(BranchLoginNames, LoginsOfDatabasesNamedAlikeStayApart)
{
    const struct
    {
        const char* what;
        QString first, second;
    } pairs[] = {
        {"case of the database", named(branchRoleName("DEZOD15", 5)), named(branchRoleName("Dezod15", 5))},
        {"case, the group", named(branchGroupRoleName("DEZOD15")), named(branchGroupRoleName("dezod15"))},
        {"case, a station", named(stationRoleName("DEZOD15", "north1")),
         named(stationRoleName("dezod15", "north1"))},
        {"a station named like a branch's ending", named(stationRoleName("dezod15", "branch_5")),
         named(branchRoleName("dezod15_station", 5))},
        {"the branches' group of one, a station of another", named(branchGroupRoleName("dezod15_station")),
         named(stationRoleName("dezod15", "branches"))},
    };
    for (const auto& p : pairs) {
        EXPECT_NE(p.first, p.second) << p.what;
        EXPECT_LE(p.first.size(), 63) << p.what;
    }
    // Earlier versions named the first pair alike.
    EXPECT_EQ(named(formerBranchRoleName("DEZOD15", 5)), named(formerBranchRoleName("Dezod15", 5)));
    EXPECT_EQ(named(formerBranchGroupRoleName("DEZOD15")), QStringLiteral("dezod15_branches"));
}

// The names docs/stations.md uses, and what a name is made of: the database's name in
// lower case for the reader, eight hex digits of its exact name's hash, the
// ending; a long database name is cut, never refused for its length.
TEST(BranchLoginNames, ANameReadsAsItsDatabaseAndEnding)
{
    EXPECT_EQ(named(branchRoleName("DEZOD15", 5)), QStringLiteral("dezod15_912c5724_branch_5"));
    EXPECT_EQ(named(branchGroupRoleName("DEZOD15")), QStringLiteral("dezod15_912c5724_branches"));
    EXPECT_EQ(named(stationRoleName("DEZOD15", "North1")), QStringLiteral("dezod15_912c5724_station_north1"));
    const QString longest = QString(63, QLatin1Char('d'));
    const QString station = named(stationRoleName(longest, QString(30, QLatin1Char('s'))));
    EXPECT_EQ(station.size(), 63);
    EXPECT_TRUE(QRegularExpression("^d+_[0-9a-f]{8}_station_s{30}$").match(station).hasMatch())
        << station.toStdString();
    for (const QString& refused :
         {QString(), QStringLiteral("DE-ZOD"), QStringLiteral("d\"x"), QString(64, QLatin1Char('d'))})
        EXPECT_FALSE(branchRoleName(refused, 5).ok()) << refused.toStdString();
    EXPECT_FALSE(branchRoleName("DEZOD15", 0).ok());
}

} // namespace
