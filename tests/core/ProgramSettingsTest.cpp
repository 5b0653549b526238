/*
 * Checks reading and writing of program settings kept as rows of T000MASTER with MSTID 602, where
 * the ID is the setting's number and DESCR its text. The fixture fills one row for each kind of
 * content: a number, a text, a Null and a text that is no number. The readers return the caller's
 * fallback for unusable content without reporting a failure; a Status passed along is set by real
 * database errors and keeps the first one.
 */
#include "core/ProgramSettings.h"

#include "core/Database.h"
#include "platform/ProgramSettingIds.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

class ProgramSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = Connection::openSqlite(home.file("DATA/DBOMR12.mdb"), nullptr, true);
        ASSERT_TRUE(db.isOpen());
        ASSERT_TRUE(
            database()
                .execute("CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER, DESCR TEXT)", db)
                .ok());
        // A row of another group with the same ID must never be read.
        for (const auto& [id, mstid, descr] :
             std::initializer_list<std::tuple<int, int, QVariant>>{{26, 602, "2"},
                                                                   {28, 602, "ACME SCHOOL"},
                                                                   {49, 602, QVariant()},
                                                                   {73, 602, "x1"},
                                                                   {28, 601, "other"}})
            ASSERT_TRUE(database()
                            .execute("INSERT INTO T000MASTER (ID, MSTID, DESCR) VALUES (?, ?, ?)", db,
                                     {id, mstid, descr})
                            .ok());
    }

    test::TempProgramFolder home;
    // Declared after the folder, so it is destroyed before it and the database file is closed by
    // the time the folder goes away.
    Connection db;
};

TEST_F(ProgramSettingsTest, ReadsTheRowsOfGroup602ByNumber)
{
    const ProgramSettings settings(db);
    Status failure;
    EXPECT_EQ(settings.number(settings::OperationPanel, 0, &failure), 2);
    EXPECT_EQ(settings.text(settings::OrganisationName, "none", &failure), "ACME SCHOOL");
    EXPECT_EQ(settings.text(settings::BackupFolder, "fallback", &failure), "fallback") << "Null";
    EXPECT_EQ(settings.text(99, "fallback", &failure), "fallback") << "missing row";
    EXPECT_EQ(settings.number(settings::Language, 7, &failure), 7) << "not a number";
    // Null, a missing row and unreadable number text are normal answers, so none of the reads
    // above may have set the failure.
    EXPECT_TRUE(failure.ok());

    // value() tells apart what text() merges: a missing row gives an empty optional, a row with
    // Null gives an optional that holds a null value.
    auto missing = settings.value(99);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
    auto null = settings.value(settings::BackupFolder);
    ASSERT_TRUE(null.ok());
    ASSERT_TRUE(null->has_value());
    EXPECT_TRUE((*null)->isNull());
}

TEST_F(ProgramSettingsTest, WritesAnExistingRow)
{
    const ProgramSettings settings(db);
    ASSERT_TRUE(settings.setText(settings::OrganisationName, "NEW NAME").ok());
    EXPECT_EQ(settings.text(settings::OrganisationName), "NEW NAME");
    // A fresh object reads through the same connection, so the new name must have come from the
    // table and not from something the first object kept.
    EXPECT_EQ(ProgramSettings(db).text(28), "NEW NAME");
    // The row with ID 28 in group 601 would change too if the update selected by ID alone.
    auto other = database().query("SELECT DESCR FROM T000MASTER WHERE MSTID=601 AND ID=28", db);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->text("DESCR"), "other");
}

TEST_F(ProgramSettingsTest, KeepsTheFirstFailure)
{
    // Closed before the first read, so that both reads fail for the same cause.
    db.close();
    const ProgramSettings settings(db);
    Status failure;
    EXPECT_EQ(settings.text(settings::OrganisationName, "fallback", &failure), "fallback");
    ASSERT_FALSE(failure.ok());
    const int first = failure.error().number;
    // The second failure returns its own fallback but must not overwrite the status; a caller can
    // make several reads and check once at the end.
    EXPECT_EQ(settings.number(settings::OperationPanel, 5, &failure), 5);
    EXPECT_EQ(failure.error().number, first);
    EXPECT_FALSE(settings.setText(settings::OrganisationName, "x").ok());
}

} // namespace
