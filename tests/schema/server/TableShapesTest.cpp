// Every server table, made by the procedure that makes it, read back from the
// server's catalog and compared with its definition.
#include "ServerCatalog.h"

#include "schema/server/ServerTables.h"

#include "support/PgServer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vendrel;

namespace {

// Each table is looked up as base plus suffix, the name it was made under. An empty shape gets its
// own "not made" message, and EXPECT rather than ASSERT lets the remaining tables be checked after
// a difference.
void expectShapes(const Connection& conn, const std::vector<test::ExpectedTable>& tables,
                  const QString& suffix)
{
    for (const test::ExpectedTable& t : tables) {
        const QString fullName = t.base + suffix;
        SCOPED_TRACE(fullName.toStdString());
        const std::string actual = test::tableShape(conn, fullName);
        EXPECT_FALSE(actual.empty()) << "not made";
        EXPECT_EQ(actual, test::expectedShape(t, fullName));
    }
}

// Every test starts in an empty schema, so a table found by expectShapes was made by the procedure
// under test.
class TableShapes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VENDREL_REQUIRE_PG();
        ASSERT_TRUE(db.ok()) << db.error.toStdString();
    }
    test::ServerSchema db;
};

TEST_F(TableShapes, MainTables)
{
    // Stops at the first refusal, so the shapes are compared only when the whole list has been
    // made.
    for (const auto& t : test::expectedMainTables()) {
        Status s = schema::createServerTable(t.base, db.conn, QString(), schema::ExistingTable::Keep);
        ASSERT_TRUE(s.ok()) << t.base.toStdString() << ": " << s.error().description.toStdString();
    }
    expectShapes(db.conn, test::expectedMainTables(), QString());
}

TEST_F(TableShapes, ReadDataTablesOfASheetAndTest)
{
    Status s = schema::createReadDataTables("_1234001(5)", db.conn);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    // The parentheses in the suffix make the server keep these names in their exact case.
    expectShapes(db.conn, test::expectedReadDataTables(), "_1234001(5)");
}

TEST_F(TableShapes, OnlineTestDataTablesOfATest)
{
    Status s = schema::createOnlineTestDataTables(7, db.conn, true);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    // The number 7 becomes the suffix "_7", and these plain names are stored in lower case.
    expectShapes(db.conn, test::expectedOnlineDataTables(), "_7");
}

TEST_F(TableShapes, OnlineTestBaseTables)
{
    // T000MASTER included: this procedure makes it too when it is missing.
    Status s = schema::createOnlineTestBaseTables(db.conn);
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    expectShapes(db.conn, test::expectedOnlineBaseTables(), QString());
}

} // namespace
