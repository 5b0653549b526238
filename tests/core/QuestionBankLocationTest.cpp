/*
 * Checks how a question bank is found and opened from the location rows, MSTID 701 in T000MASTER.
 * Opening reads a row chosen by LocationChoice, resolves its folder and database name, and on
 * success fills GQBANKID, GQBANKNAME and questionBankConnection in the run state. Problems come
 * back as a message and an icon in the returned value, and the scripted messages prove that no box
 * was shown. Each test adds its rows first, because opening works on what the table holds at that
 * moment.
 */
#include "core/QuestionBankLocation.h"

#include "core/Database.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

class QuestionBankLocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RunState& rs = home.state();
        // QuestionBankLocation::open takes no connection, so it has to find the table through the
        // run state.
        rs.dataConnection = Connection::openSqlite(home.file("DATA/DBOMR12.mdb"), nullptr, true);
        ASSERT_TRUE(database()
                        .execute("CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER, CRIT4 TEXT, "
                                 "DESCR TEXT)",
                                 rs.dataConnection)
                        .ok());
    }
    // Adds a location named after its ID, for example LOC4 for 4, so a test can tell from
    // GQBANKNAME which row was used. The folder goes to DESCR and the database name, without its
    // extension, to CRIT4; both may be Null.
    void addLocation(int id, const QVariant& folder, const QVariant& dbName)
    {
        ASSERT_TRUE(
            database()
                .execute("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT4, DESCR) VALUES (?, ?, 701, ?, ?)",
                         home.state().dataConnection, {id, QStringLiteral("LOC%1").arg(id), dbName, folder})
                .ok());
    }

    test::TempProgramFolder home;
    test::ScriptedMessages messages;
};

TEST_F(QuestionBankLocationTest, OpensTheBankOfTheChosenRowAndShowsNothing)
{
    QDir().mkpath(home.file("QB"));
    // Opening and closing at once leaves a bank file behind, which the location can then open.
    Connection::openSqlite(home.file("QB/BANK.mdb"), nullptr, true).close();
    addLocation(4, home.file("QB"), "BANK"); // the folder as typed: no trailing separator
    addLocation(7, home.file("QB"), "BANK");

    // First takes row 4, although row 7 would open the same file; the count of 2 tells the caller
    // that there was a choice.
    const QuestionBankOpening first = QuestionBankLocation::open(LocationChoice::First);
    ASSERT_TRUE(first.ok()) << first.message.toStdString();
    EXPECT_EQ(first.locationCount, 2);
    EXPECT_EQ(home.state().GQBANKID, 4);
    EXPECT_EQ(home.state().GQBANKNAME, "LOC4");
    EXPECT_TRUE(home.state().questionBankConnection.isOpen());

    // Current goes by the ID already in the run state, so it must be set before the call. Just
    // that row is counted, hence 1.
    home.state().GQBANKID = 7;
    const QuestionBankOpening current = QuestionBankLocation::open(LocationChoice::Current);
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(current.locationCount, 1);
    EXPECT_EQ(home.state().GQBANKNAME, "LOC7");
    EXPECT_TRUE(messages.shown.isEmpty()) << "the logic shows nothing";
}

// A relative folder, as a server data database shared by several stations
// keeps its default location, is the data folder of the station that opens it.
TEST_F(QuestionBankLocationTest, ARelativeFolderLiesInThisStationsProgramFolder)
{
    Connection::openSqlite(home.file("DATA/DBQBANK.mdb"), nullptr, true).close();
    addLocation(1, "DATA/", "DBQBANK");
    const QuestionBankOpening opened = QuestionBankLocation::open(LocationChoice::First);
    ASSERT_TRUE(opened.ok()) << opened.message.toStdString();
    // cleanPath drops a trailing separator, so one is added back: the folder is returned as an
    // absolute path ending in "/".
    EXPECT_EQ(opened.folder, QDir::cleanPath(home.file("DATA")) + "/");
    EXPECT_TRUE(home.state().questionBankConnection.isOpen());
}

TEST_F(QuestionBankLocationTest, EachMissingPieceHasItsMessage)
{
    // Each row has one thing wrong. Null and blank folders share a message, while the two name
    // cases differ in the exclamation mark: Null has it, a blank name does not.
    struct Case
    {
        QVariant folder;
        QVariant dbName;
        const char* message; // start of the message
        MessageIcon icon;
    } cases[] = {
        {QVariant(), "BANK", "QBANK DATA PATH NOT FOUND!", MessageIcon::Warning},
        {"  ", "BANK", "QBANK DATA PATH NOT FOUND!", MessageIcon::Warning},
        {"/somewhere", QVariant(), "QBANK DATABASE NAME MISSING!", MessageIcon::Warning},
        {"/somewhere", " ", "QBANK DATABASE NAME MISSING", MessageIcon::Warning},
        {"/no/such/folder", "BANK", "Please check file BANK !\r\nAt location:/no/such/folder",
         MessageIcon::None},
    };
    {
        // Has to run before the loop, while the table still has no location row at all.
        const QuestionBankOpening none = QuestionBankLocation::open(LocationChoice::First);
        EXPECT_FALSE(none.ok());
        EXPECT_EQ(none.message, "QBANK DATABASE ENTRY NOT FOUND!");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Removes the previous case's row; otherwise First could pick that one and report its
        // problem.
        database().execute("DELETE FROM T000MASTER", home.state().dataConnection);
        addLocation(1, c.folder, c.dbName);
        const QuestionBankOpening o = QuestionBankLocation::open(LocationChoice::First);
        EXPECT_FALSE(o.ok());
        // The whole text is compared, so the missing mark of the blank name case counts as well.
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.icon, c.icon);
        EXPECT_FALSE(home.state().questionBankConnection.isOpen());
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(QuestionBankLocationTest, AFailedReadIsAnErrorMessage)
{
    // A read that fails must not look like an empty table: it gives an error number and the
    // critical icon instead of the "entry not found" text.
    home.state().dataConnection.close();
    const QuestionBankOpening o = QuestionBankLocation::open(LocationChoice::First);
    EXPECT_FALSE(o.ok());
    EXPECT_TRUE(o.message.startsWith("ERROR#3704\r")) << o.message.toStdString();
    EXPECT_EQ(o.icon, MessageIcon::Critical);
}

} // namespace
