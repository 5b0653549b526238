/*
 * Looks up the sheet of a test in the T603ANSWER table, using a new SQLite file in a temporary
 * folder for each case. The lookup has two levels of outcome: an error when the statement itself
 * fails, and a successful but empty value when it runs and finds no sheet.
 */
#include "core/TestSheet.h"

#include "core/Database.h"
#include "platform/db/Connection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// The key rows are written out of ID order on purpose: the lowest ID
// answers, not the row the engine happens to return first.
TEST(SheetOfTest, TheFirstKeyRowByIdAnswers)
{
    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.path() + "/DBOMR12.mdb", nullptr, true);
    ASSERT_TRUE(
        database()
            .execute("CREATE TABLE T603ANSWER (ID INTEGER, EXID INTEGER, SHEETID INTEGER, BLOCKID TEXT)", db)
            .ok());
    // Test 12 is written with IDs 7, 3, 5, so ID 3 and its sheet 231 must win over the 232 of ID
    // 7. For test 15, ID 9 holds NULL and ID 10 holds 250: NULL must not be skipped.
    ASSERT_TRUE(database()
                    .execute("INSERT INTO T603ANSWER VALUES (7, 12, 232, '1'), (3, 12, 231, 'Info1'), "
                             "(5, 12, 232, 'Info'), (1, 14, 240, 'Info1'), (9, 15, NULL, 'Info1'), "
                             "(10, 15, 250, '1'), (2, 0, 231, 'Info')",
                             db)
                    .ok());
    const struct
    {
        qint64 test;
        std::optional<qint64> sheet;
        const char* why;
    } cases[] = {
        {12, 231, "the lowest ID, though written after a higher one"},
        {14, 240, "a test of one row"},
        {13, std::nullopt, "no key rows"},
        {15, std::nullopt, "the first row names no sheet: a later row does not stand in"},
    };
    for (const auto& c : cases) {
        const auto sheet = sheetOfTest(db, c.test);
        // This checks the outer result only; the value inside may still be empty, which the next
        // comparison covers.
        ASSERT_TRUE(sheet) << c.why << ": " << sheet.error().description.toStdString();
        EXPECT_EQ(*sheet, c.sheet) << c.why;
    }
    db.close();
}

TEST(SheetOfTest, AFailingStatementIsAnError)
{
    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.path() + "/DBOMR12.mdb", nullptr, true);
    EXPECT_FALSE(sheetOfTest(db, 12)) << "no T603ANSWER table";
    db.close();
}

} // namespace
