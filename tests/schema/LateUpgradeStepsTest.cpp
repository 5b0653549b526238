// Upgrade steps 59 to 119, each run alone on a small hand-made database of
// either engine, the way the driver runs it (inside a transaction).

#include "platform/db/AccessTableDefinition.h"
#include "schema/Chain2Support.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Each test body runs once per engine on a database that SetUp has just opened, holding the master
// table and whatever the test itself creates. A test writes its starting rows with putSetting or
// execOk, runs a step, then reads the result back through masterRow, scalar, rowCount or
// columnsOf. Tests that loop over cases share one database, so they must call clearSettings at the
// start of each round.
class LateUpgradeSteps : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // The server requirement comes first because opening the database below needs it. A failed
    // ASSERT in SetUp keeps the test body from running, so no test has to check for itself that
    // the connection is open.
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        m_db = std::make_unique<EngineDatabase>(GetParam());
        ASSERT_TRUE(m_db->conn.isOpen()) << m_db->error.toStdString();
        skipDiskSync(m_db->conn);
        // The run state is shared by the whole process, so each SetUp puts its own connection
        // there and replaces the one of the test before.
        runState().dataConnection = m_db->conn;
        createMasterTable(conn());
    }

    const Connection& conn() const { return m_db->conn; }

    // Empties the whole table, not just setting group 602, so a test may afterwards count rows
    // without a condition.
    void clearSettings() { execOk(conn(), QStringLiteral("DELETE FROM T000MASTER")); }

    // Takes the columns in Access types (LONG, MEMO, TEXT(5)) and translates them for the engine
    // under test, so one description serves both. An empty translation counts as a failure. The
    // ASSERT leaves this helper only: the calling test goes on with the failure recorded.
    void create(const QString& table, const QString& accessDefs)
    {
        const QString defs = AccessTableDefinition::sqlColumnDefinitions(accessDefs, conn().engine());
        ASSERT_FALSE(defs.isEmpty()) << accessDefs.toStdString();
        execOk(conn(), QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs));
    }

    // For steps that must succeed. Tests of a failing step call runLateStep directly, because
    // there the returned status is what they check.
    void step(int version)
    {
        const Status st = runLateStep(conn(), version);
        ASSERT_TRUE(st.ok()) << "step " << version << ": " << st.error().description.toStdString();
    }

    // Members go in reverse order of declaration, so the database object is destroyed before the
    // program folder.
    TempProgramFolder m_folder;
    ScriptedMessages m_messages;
    std::unique_ptr<EngineDatabase> m_db;
};

// Step 91 derives setting 6 of group 602 from setting 5: the lower part is half the response
// threshold, the upper part is 0. It also adds setting 62 with the value 0. The failing cases
// check that neither change remains.
TEST_P(LateUpgradeSteps, SkipThresholdGetsHalfTheResponseThresholdAsLowerPart)
{
    struct Case
    {
        // Two kinds of absence are kept apart: std::nullopt writes no row, while nullText() writes
        // a row whose value is Null. Both must stop the step.
        std::optional<QVariant> responseThreshold; // none: no row for setting 5
        const char* skipThreshold;                 // nullptr: the step fails
    };
    // Halves go to the even neighbour, as does a fraction of the threshold
    // itself; a threshold that is missing or no 16-bit number stops the step.
    const Case cases[] = {
        {QVariant(QStringLiteral("35")), "0,18"},
        {QVariant(QStringLiteral("45")), "0,22"},
        {QVariant(QStringLiteral("50")), "0,25"},
        {QVariant(QStringLiteral("40")), "0,20"},
        {QVariant(QStringLiteral("37")), "0,18"},
        {QVariant(QStringLiteral("39")), "0,20"},
        {QVariant(QStringLiteral("35.5")), "0,18"},
        {QVariant(QStringLiteral(" 41 ")), "0,20"},
        {QVariant(QStringLiteral("abc")), nullptr},
        {QVariant(QStringLiteral("")), nullptr},
        {QVariant(QStringLiteral("99999")), nullptr},
        {nullText(), nullptr},
        {std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        const QString label =
            c.responseThreshold ? c.responseThreshold->toString() : QStringLiteral("<no row>");
        SCOPED_TRACE(label.toStdString());
        clearSettings();
        if (c.responseThreshold)
            putSetting(conn(), 602, 5, QStringLiteral("RESPONSE THRESHOLD [5-100]"), *c.responseThreshold);
        // Setting 6 starts with its old name and value in every case, so the failing cases can see
        // that it was left alone.
        putSetting(conn(), 602, 6, QStringLiteral("UPPER THRESHOLD [0-100]"), QStringLiteral("0"));
        if (!c.skipThreshold) {
            // A status that is not ok would not be enough: the old row must be intact and the new
            // row 62 absent, or a half-done step would pass.
            EXPECT_FALSE(runLateStep(conn(), 91).ok());
            const MasterRow six = masterRow(conn(), 602, 6);
            EXPECT_EQ(six.name.toString(), QStringLiteral("UPPER THRESHOLD [0-100]"));
            EXPECT_EQ(six.descr.toString(), QStringLiteral("0"));
            EXPECT_EQ(masterRow(conn(), 602, 62).count, 0);
            continue;
        }
        step(91);
        const MasterRow six = masterRow(conn(), 602, 6);
        const MasterRow sub = masterRow(conn(), 602, 62);
        // One row means that the step replaced setting 6 instead of adding a second row beside it.
        EXPECT_EQ(six.count, 1);
        EXPECT_EQ(six.name.toString(), QStringLiteral("SKIP THRESHOLD (UPPER,LOWER) [0-100]"));
        EXPECT_EQ(six.descr.toString(), QLatin1String(c.skipThreshold));
        EXPECT_EQ(sub.count, 1);
        EXPECT_EQ(sub.name.toString(), QStringLiteral("READ/SORT FROM SUB FOLDERS [0=NO;1=YES,PREFIX]"));
        EXPECT_EQ(sub.descr.toString(), QStringLiteral("0"));
    }
}

// Step 103 splits the old choice 3 in two: the indicator becomes 1 and both sorting settings, 64
// and 65, become 2. With the other values listed the indicator keeps its text and the sorting
// settings start at 0.
TEST_P(LateUpgradeSteps, ReadIndicatorChoiceDecidesTheSortingSettings)
{
    struct Case
    {
        std::optional<QVariant> indicator;
        const char* indicatorAfter; // nullptr: still no row
        const char* sorting;
    };
    // The choice is rounded before it is compared with 3, but the stored text is not rewritten. So
    // 3.4 counts as 3 and becomes 1 with sorting 2, while 2.5 goes to the even 2, is not 3, and
    // stays "2.5" with sorting 0.
    const Case cases[] = {
        {QVariant(QStringLiteral("3")), "1", "2"},   {QVariant(QStringLiteral("4")), "4", "0"},
        {QVariant(QStringLiteral("0")), "0", "0"},   {QVariant(QStringLiteral("1")), "1", "0"},
        {QVariant(QStringLiteral("3.4")), "1", "2"}, {QVariant(QStringLiteral("2.5")), "2.5", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indicator ? c.indicator->toString().toStdString() : std::string("<no row>"));
        clearSettings();
        // The row is written under its old name, so the name check below proves that the step
        // renamed it even where the value stays the same.
        if (c.indicator)
            putSetting(conn(), 602, 43, QStringLiteral("READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP;4=MARK]"),
                       *c.indicator);
        step(103);
        const MasterRow indicator = masterRow(conn(), 602, 43);
        if (c.indicatorAfter) {
            EXPECT_EQ(indicator.name.toString(), QStringLiteral("READ INDICATOR [0=NO;1=YES;2=DESIGN]"));
            EXPECT_EQ(indicator.descr.toString(), QLatin1String(c.indicatorAfter));
        } else {
            EXPECT_EQ(indicator.count, 0);
        }
        const MasterRow probable = masterRow(conn(), 602, 64);
        const MasterRow multiple = masterRow(conn(), 602, 65);
        EXPECT_EQ(probable.count, 1);
        EXPECT_EQ(multiple.count, 1);
        // The label is longer than the part kept in the name: that breaks off after 50 characters,
        // at "SHOW ALL", and the rest with the closing bracket is in CRIT6. Whoever changes the
        // label has to move the cut in both texts.
        EXPECT_EQ(probable.name.toString(),
                  QStringLiteral("SORT PROBABLE MARKED [0=NO;1=SKIP SHEET;2=SHOW ALL"));
        EXPECT_EQ(probable.crit6.toString(), QStringLiteral(";3=SHOW MARKED;4=TAG BLOCK]"));
        EXPECT_EQ(multiple.name.toString(),
                  QStringLiteral("SORT MULTIPLE MARKED [0=NO;1=SKIP SHEET;2=SHOW ALL"));
        EXPECT_EQ(multiple.crit6.toString(), QStringLiteral(";3=SHOW MARKED;4=TAG NUMERIC]"));
        EXPECT_EQ(probable.descr.toString(), QLatin1String(c.sorting));
        EXPECT_EQ(multiple.descr.toString(), QLatin1String(c.sorting));
    }
}

// Step 117 changes a bar only where it separates settings. In "|S036^3,A||S037^0|" the first of
// the two adjoining bars belongs to the value "3,A|" and stays; the second opens S037 and is
// replaced. A text that already starts with the new separator is kept whole, bars included.
TEST_P(LateUpgradeSteps, OldSeparatorsOfSheetSettingsBecomeBrokenBars)
{
    create(QStringLiteral("T600SHEET"), QStringLiteral("SHEETID LONG, SHEETOPTS MEMO"));
    // Both texts pass through opts() before they are stored or compared, so a new case is written
    // in the same notation as these.
    struct Case
    {
        const char* before;
        const char* after;
    };
    // "|" inside a value (ID replacement lists, sub-folder prefixes) stays.
    const Case cases[] = {
        {"!S062^1,A|B!", "!S062^1,A|B!"},
        {"|S062^1,A|B|", "!S062^1,A|B!"},
        {"|S002^X|S005^|S036^3,1|2|3|", "!S002^X!S005^!S036^3,1|2|3!"},
        {"|S036^3,A||S037^0|", "!S036^3,A|!S037^0!"},
        {"!S002^X!", "!S002^X!"},
        {"", ""},
    };
    // The number goes up inside the argument list, so the first case is sheet 1. It is set back to
    // 0 before the second loop, which must walk the cases in the same order to meet the same rows.
    int id = 0;
    for (const Case& c : cases)
        execOk(conn(), QStringLiteral("INSERT INTO T600SHEET (SHEETID, SHEETOPTS) VALUES (?, ?)"),
               {++id, opts(c.before)});
    // Sheet 99 is given no settings text, so its column is Null. The number is far from those the
    // loop hands out.
    execOk(conn(), QStringLiteral("INSERT INTO T600SHEET (SHEETID) VALUES (99)"));
    step(117);
    id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(scalar(conn(), QStringLiteral("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=?"), {++id})
                      .toString(),
                  opts(c.after));
    }
    const QVariant untouched =
        scalar(conn(), QStringLiteral("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=99"));
    // An invalid QVariant also reports isNull, so isValid is asked too: a query that returned
    // nothing must not pass for a row whose value is still Null.
    EXPECT_TRUE(untouched.isValid() && untouched.isNull());
}

// Step 118 writes the pair of setting 33 four times into setting 75, so "8,8" gives eight numbers.
// Without a row 33 the pair 7,7 is used; a row 33 whose value is Null is an error instead, checked
// after the loop.
TEST_P(LateUpgradeSteps, IndexSizeRepeatsTheIndexPointSizeForFourCorners)
{
    struct Case
    {
        std::optional<QVariant> pointSize;
        const char* indexSize;
    };
    const Case cases[] = {
        {QVariant(QStringLiteral("10,10")), "10,10,10,10,10,10,10,10"},
        {QVariant(QStringLiteral("8,8")), "8,8,8,8,8,8,8,8"},
        {std::nullopt, "7,7,7,7,7,7,7,7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexSize);
        clearSettings();
        if (c.pointSize)
            putSetting(conn(), 602, 33, QStringLiteral("INDEX POINT SIZE [WIDTH,HEIGHT]"), *c.pointSize);
        // Settings 7, 13 and 39 get new names from the step. Setting 39 also has a value, 2, which
        // must survive the renaming.
        putSetting(conn(), 602, 7, QStringLiteral("KEY1 LENGTH [0-50]"), QStringLiteral("10"));
        putSetting(conn(), 602, 13, QStringLiteral("KEY2 LENGTH [0-50]"), QStringLiteral("4"));
        putSetting(conn(), 602, 39, QStringLiteral("AUTO ID [0=NO;1=YES;2=YES+CHK]"), QStringLiteral("2"));
        // A row 75 is already there, so the count of 1 below shows that the step replaces it and
        // does not add to it.
        putSetting(conn(), 602, 75, QStringLiteral("OLD ROW"), QStringLiteral("1"));
        step(118);
        const MasterRow size = masterRow(conn(), 602, 75);
        EXPECT_EQ(size.count, 1);
        EXPECT_EQ(size.name.toString(), QStringLiteral("INDEX SIZE(LTw,h,RTw,h,LBw,h,RBw,h)"));
        EXPECT_EQ(size.descr.toString(), QLatin1String(c.indexSize));
        EXPECT_EQ(masterRow(conn(), 602, 74).descr.toString(), QStringLiteral("0"));
        EXPECT_EQ(masterRow(conn(), 602, 76).descr.toString(), QStringLiteral("0,0,0,0,0,0,0,0"));
        EXPECT_EQ(masterRow(conn(), 602, 7).name.toString(), QStringLiteral("FORM ID LENGTH [0-50]"));
        EXPECT_EQ(masterRow(conn(), 602, 13).name.toString(), QStringLiteral("SORTER LENGTH [0-50]"));
        const MasterRow autoId = masterRow(conn(), 602, 39);
        EXPECT_EQ(autoId.name.toString(), QStringLiteral("AUTO ID [0=NO;1=YES;2=ASK]"));
        EXPECT_EQ(autoId.descr.toString(), QStringLiteral("2"));
    }
    // A point size row without a value stops the step, which changes nothing.
    clearSettings();
    putSetting(conn(), 602, 33, QStringLiteral("INDEX POINT SIZE [WIDTH,HEIGHT]"), nullText());
    putSetting(conn(), 602, 7, QStringLiteral("KEY1 LENGTH [0-50]"), QStringLiteral("10"));
    putSetting(conn(), 602, 75, QStringLiteral("OLD ROW"), QStringLiteral("1"));
    // Row 7 is one the step would rename and row 75 one it would replace. Both keeping their old
    // names shows that neither kind of change outlives the failure.
    EXPECT_FALSE(runLateStep(conn(), 118).ok());
    EXPECT_EQ(masterRow(conn(), 602, 7).name.toString(), QStringLiteral("KEY1 LENGTH [0-50]"));
    EXPECT_EQ(masterRow(conn(), 602, 75).name.toString(), QStringLiteral("OLD ROW"));
}

// Step 70 copies the list TBLSUB of the branch database into group 701, with the location's number
// as the ID: NAME goes to the name, DBNM to CRIT4 and DB to the description. With no branch
// database, or an empty list, a single default row with ID 1 is written.
TEST_P(LateUpgradeSteps, QuestionBankLocationsComeFromTheBranchDatabase)
{
    // None leaves the branch connection unopened. NoList opens a database without the table
    // TBLSUB, and EmptyList one where the table has no rows; the first of these two is an error,
    // the second is not.
    enum class Branch
    {
        None,
        NoList,
        EmptyList,
        TwoLocations,
        ALocationWithoutNumber
    };
    for (Branch b : {Branch::None, Branch::NoList, Branch::EmptyList, Branch::TwoLocations,
                     Branch::ALocationWithoutNumber}) {
        SCOPED_TRACE(int(b));
        clearSettings();
        // Declared before the connection, so the folder is removed after the local connection
        // object is gone.
        QTemporaryDir dir;
        Connection branch;
        if (b != Branch::None) {
            // The branch database is SQLite in both runs of the test, whatever engine holds the
            // master table.
            branch = Connection::openSqlite(dir.filePath(QStringLiteral("codb.mdb")), nullptr, true);
            ASSERT_TRUE(branch.isOpen());
            skipDiskSync(branch);
            if (b != Branch::NoList)
                execOk(branch, QStringLiteral("CREATE TABLE TBLSUB (ID INTEGER, NAME VARCHAR(255), "
                                              "DBNM VARCHAR(255), DB VARCHAR(255))"));
            const QString insert = QStringLiteral("INSERT INTO TBLSUB (ID, NAME, DBNM, DB) VALUES (?,?,?,?)");
            // Number 5 goes in before number 2 and the rows are looked up by number, so the order
            // of the list plays no part. The first location has a Null database name; the second
            // has an apostrophe in its name, which must arrive unchanged.
            if (b == Branch::TwoLocations || b == Branch::ALocationWithoutNumber) {
                execOk(branch, insert, {5, QStringLiteral("SCIENCE"), nullText(), QStringLiteral("/b/")});
                execOk(branch, insert,
                       {2, QStringLiteral("MATHS' BANK"), QStringLiteral("QB2"), QStringLiteral("/a/")});
            }
            // The bad row comes on top of two good ones, so a step that had already copied those
            // must lose them again.
            if (b == Branch::ALocationWithoutNumber)
                execOk(branch, insert,
                       {nullText(), QStringLiteral("LOST"), QStringLiteral("QBX"), QStringLiteral("/x/")});
        }
        runState().branchConnection = branch;
        // A branch database without the list, or with a location that has no
        // number, stops the step, and the driver undoes what it wrote.
        const bool fails = b == Branch::NoList || b == Branch::ALocationWithoutNumber;
        const Status st = runLateStep(conn(), 70);
        // Taken back before the first check, so that the continue below cannot leave the shared
        // run state with a connection into this round's temporary folder.
        runState().branchConnection = Connection();
        EXPECT_EQ(st.ok(), !fails) << (st.ok() ? std::string() : st.error().description.toStdString());
        if (fails) {
            // The table was emptied at the start of the round, so zero rows means that the backup
            // setting is gone as well as the locations.
            EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T000MASTER")), 0);
            continue;
        }

        const MasterRow backup = masterRow(conn(), 602, 49);
        EXPECT_EQ(backup.name.toString(), QStringLiteral("BACKUP FOLDER PATH"));
        EXPECT_EQ(backup.crit4.toString(), QStringLiteral("RESOURCE/")) << "relative to the program folder";

        if (b == Branch::TwoLocations) {
            EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=701")), 2);
            const MasterRow two = masterRow(conn(), 701, 2);
            EXPECT_EQ(two.name.toString(), QStringLiteral("MATHS' BANK"));
            EXPECT_EQ(two.crit4.toString(), QStringLiteral("QB2"));
            EXPECT_EQ(two.descr.toString(), QStringLiteral("/a/"));
            const MasterRow five = masterRow(conn(), 701, 5);
            EXPECT_EQ(five.name.toString(), QStringLiteral("SCIENCE"));
            EXPECT_FALSE(five.crit4.isNull()) << "a database name missing from the list is empty text";
            EXPECT_EQ(five.crit4.toString(), QString());
            EXPECT_EQ(five.descr.toString(), QStringLiteral("/b/"));
        } else {
            // Reached for None and for EmptyList, which must give the same result.
            EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=701")), 1);
            const MasterRow all = masterRow(conn(), 701, 1);
            EXPECT_EQ(all.name.toString(), QStringLiteral("ALL SUBJECT"));
            EXPECT_EQ(all.crit4.toString(), QStringLiteral("DBQBANK"));
            // On a server every station reads it as its own data folder.
            EXPECT_EQ(all.descr.toString(),
                      conn().isServer() ? QStringLiteral("DATA/") : m_folder.state().GDATAPATH);
            // Checked separately because the SQLite case compares with a path taken from the
            // program folder, which says nothing of how that path ends.
            EXPECT_TRUE(all.descr.toString().endsWith(QLatin1Char('/')));
        }
    }
}

// Step 72 moves the values of groups 602 and 607 from CRIT4 to the description and leaves CRIT4
// Null. Group 601 uses CRIT4 for something that must stay there. Setting 50 is not moved but
// written anew, and setting 51 is added.
TEST_P(LateUpgradeSteps, SettingValuesMoveFromCrit4ToDescription)
{
    // Written out by hand because putSetting stores the value in the description, where these rows
    // must not have it yet.
    const QString insert = QStringLiteral(
        "INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4) VALUES (?,?,?,0,0,0,?)");
    execOk(conn(), insert, {5, QStringLiteral("RESPONSE THRESHOLD [5-100]"), 602, QStringLiteral("35")});
    execOk(conn(), insert, {7, QStringLiteral("KEY1 LENGTH"), 602, nullText()});
    execOk(conn(), insert, {1, QStringLiteral("OPTION NUMBERING [A; a; I; i; 1]"), 607, QStringLiteral("A")});
    execOk(conn(), insert, {1, QStringLiteral("Brief Chart"), 601, QStringLiteral("6CHART")});
    // The old setting 50 holds "0" under another meaning. The result must be "0,0" under the new
    // name, so carrying the old value over would show.
    execOk(
        conn(), insert,
        {50, QStringLiteral("CALCULATE MAXIMUM MARKS USING [0=POSITIVE;1=BONUS]"), 602, QStringLiteral("0")});
    step(72);
    const MasterRow five = masterRow(conn(), 602, 5);
    EXPECT_EQ(five.descr.toString(), QStringLiteral("35"));
    EXPECT_TRUE(five.crit4.isNull());
    // A missing value stays Null on its way and does not turn into empty text.
    EXPECT_TRUE(masterRow(conn(), 602, 7).descr.isNull());
    EXPECT_EQ(masterRow(conn(), 607, 1).descr.toString(), QStringLiteral("A"));
    EXPECT_EQ(masterRow(conn(), 601, 1).crit4.toString(), QStringLiteral("6CHART"));
    const MasterRow minimum = masterRow(conn(), 602, 50);
    EXPECT_EQ(minimum.count, 1);
    EXPECT_EQ(minimum.name.toString(), QStringLiteral("SET MINIMUM MARKS [0=NO;1=YES,MARKS]"));
    EXPECT_EQ(minimum.descr.toString(), QStringLiteral("0,0"));
    EXPECT_TRUE(minimum.crit4.isNull());
    EXPECT_EQ(masterRow(conn(), 602, 51).descr.toString(), QStringLiteral("0"));
    // Covers the rows not looked at one by one, such as setting 51, which the step itself writes.
    EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID IN (602,607) "
                                              "AND CRIT4 IS NOT NULL")),
              0);
}

// The new list of choices puts MS-WORD at 1 and so pushes OTHER from 1 to 2. Step 101 must
// therefore turn a stored 1 into 2, while 0 and 2 stay as they are.
TEST_P(LateUpgradeSteps, SheetExportTypeOneBecomesTwo)
{
    const std::pair<const char*, const char*> cases[] = {{"0", "0"}, {"1", "2"}, {"2", "2"}};
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        clearSettings();
        putSetting(conn(), 602, 52, QStringLiteral("SHEET EXPORT TYPE [0=SVG;1=OTHER]"),
                   QLatin1String(before));
        step(101);
        const MasterRow row = masterRow(conn(), 602, 52);
        EXPECT_EQ(row.name.toString(), QStringLiteral("SHEET EXPORT TYPE [0=SVG;1=MS-WORD;2=OTHER]"));
        EXPECT_EQ(row.descr.toString(), QLatin1String(after));
    }
}

// Step 113 joins the settings of group 602 in ascending order of ID into one text and gives it to
// every sheet. Each entry is S, the ID in three digits, ^ and the value: setting 2 with X becomes
// S002^X, and setting 5 with Null becomes S005^ with nothing after it.
TEST_P(LateUpgradeSteps, EveryLayoutStartsWithThePerSheetSettings)
{
    create(QStringLiteral("T600SHEET"), QStringLiteral("SHEETID LONG, SHEETOPTS MEMO"));
    // One sheet has a text and the other has Null; both must end with the same new text.
    execOk(conn(), QStringLiteral("INSERT INTO T600SHEET (SHEETID, SHEETOPTS) VALUES (1, 'old text')"));
    execOk(conn(), QStringLiteral("INSERT INTO T600SHEET (SHEETID) VALUES (2)"));
    putSetting(conn(), 602, 2, QStringLiteral("A"), QStringLiteral("X"));
    putSetting(conn(), 602, 5, QStringLiteral("B"), nullText());
    // Settings 19 and 73 are global: they must not appear in the sheet text, and they stay in the
    // table, which the second run below relies on.
    putSetting(conn(), 602, 19, QStringLiteral("GLOBAL"), QStringLiteral("G"));
    putSetting(conn(), 602, 73, QStringLiteral("GLOBAL"), QStringLiteral("0"));
    putSetting(conn(), 602, 100, QStringLiteral("C"), QStringLiteral("Z"));
    // The step removes these six IDs. Their value D must not show up in the expected text either.
    for (int gone : {9, 11, 15, 17, 27, 45})
        putSetting(conn(), 602, gone, QStringLiteral("DELETED"), QStringLiteral("D"));
    // Same table but group 607, so a step that forgot to select by group would add S003^P to the
    // text.
    putSetting(conn(), 607, 3, QStringLiteral("PAPER"), QStringLiteral("P"));
    step(113);
    const QString expected = opts("!S002^X!S005^!S100^Z!");
    EXPECT_EQ(scalar(conn(), QStringLiteral("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=1")).toString(),
              expected);
    EXPECT_EQ(scalar(conn(), QStringLiteral("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=2")).toString(),
              expected);
    EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=602 AND ID IN "
                                              "(9,11,15,17,27,45)")),
              0);

    // Only global settings left: every layout gets the empty text.
    execOk(conn(), QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=602 AND ID IN (2,5,100)"));
    // The step runs a second time on sheets that hold the first result, so it also shows that the
    // old text is replaced and not extended.
    step(113);
    const QVariant empty = scalar(conn(), QStringLiteral("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=2"));
    EXPECT_TRUE(empty.toString().isEmpty());
    EXPECT_FALSE(empty.isNull()) << "empty text, not Null";

    // No layouts at all is no failure.
    execOk(conn(), QStringLiteral("DELETE FROM T600SHEET"));
    step(113);
}

// Steps 109 and 111 run one after the other on the same database, and each of the rows 20 to 29 of
// group 607 must then exist once. The checks look at the state after both, not at the share of
// either.
TEST_P(LateUpgradeSteps, QuestionPaperRowsEndWithTheLastValuesOnce)
{
    step(109);
    step(111);
    // The position gives the row: values[0] belongs to ID 20, and ID 25 gets values[5],
    // "TEST,1001".
    const char* const values[] = {"1", "0", "1", "0", "100", "TEST,1001", "0", "0", "0", "0"};
    for (int id = 20; id <= 29; ++id) {
        SCOPED_TRACE(id);
        const MasterRow row = masterRow(conn(), 607, id);
        EXPECT_EQ(row.count, 1);
        EXPECT_EQ(row.descr.toString(), QLatin1String(values[id - 20]));
        // CRIT6 is filled for IDs 20 and 23 only; for the other eight it must be Null, not empty
        // text.
        EXPECT_EQ(row.crit6.isNull(), id != 20 && id != 23);
    }
    EXPECT_EQ(masterRow(conn(), 607, 26).name.toString(), QStringLiteral("EXPORT PDF [0=NO;1=YES]"));
    EXPECT_EQ(masterRow(conn(), 607, 23).crit6.toString(),
              QStringLiteral("2=Paper(PPT);3=Bank(doc);4=Bank(xls);5=CBT(doc)]"));
}

TEST_P(LateUpgradeSteps, LinkedQuestionsTableIsCreatedAnewAndEmpty)
{
    // The old table shares just the name and one column with the new one. Neither its NOTE column
    // nor its row may survive step 59.
    create(QStringLiteral("T604LINKQ"), QStringLiteral("EXID LONG, NOTE TEXT(5)"));
    execOk(conn(), QStringLiteral("INSERT INTO T604LINKQ (EXID, NOTE) VALUES (1, 'x')"));
    step(59);
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("T604LINKQ")),
              (QStringList{"EXID", "QNO", "LQNO", "QID", "REMARK", "COMMENT"}));
    EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T604LINKQ")), 0);
    // A required column refuses a missing value.
    EXPECT_FALSE(
        database().execute(QStringLiteral("INSERT INTO T604LINKQ (EXID, QNO) VALUES (1, 2)"), conn()).ok());
}

TEST_P(LateUpgradeSteps, ReportTablesNumberTheirRows)
{
    step(64);
    // With 69 columns this table is checked by its count, its first six names and its last one. A
    // change in the middle that keeps the count goes unnoticed here.
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("CANDIDATE")).size(), 69);
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("QUESTION")),
              (QStringList{"ID", "EID", "EDETAIL", "QID", "MSID", "QDETAIL", "QCOUNT", "QSCORE", "QTYPE",
                           "QANS", "SID", "SDETAIL", "TID", "TDETAIL"}));
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("TBLDATA")),
              (QStringList{"ID", "SHEETID", "FRMID", "STN", "STS", "C1N", "C1S", "C2N", "C2S", "C3N", "C3S",
                           "FILENM", "READTIME", "BLKNM", "READVAL", "SHEETREADID"}));
    const QStringList candidate = columnsOf(conn(), QStringLiteral("CANDIDATE"));
    EXPECT_EQ(candidate.mid(0, 6), (QStringList{"ID", "EID", "CID", "EDETAIL", "CDETAIL", "S1ID"}));
    EXPECT_EQ(candidate.last(), QStringLiteral("ERS5MK"));
    execOk(conn(), QStringLiteral("INSERT INTO CANDIDATE (EID, CID) VALUES (7, 'A1')"));
    execOk(conn(), QStringLiteral("INSERT INTO CANDIDATE (EID, CID) VALUES (7, 'A2')"));
    // Compares the two numbers with each other, so the test does not depend on where an engine
    // starts counting.
    EXPECT_EQ(scalar(conn(), QStringLiteral("SELECT ID FROM CANDIDATE WHERE CID='A2'")).toInt(),
              scalar(conn(), QStringLiteral("SELECT ID FROM CANDIDATE WHERE CID='A1'")).toInt() + 1);
}

// The sorting settings follow from the read-indicator choice: without a
// whole number there the step fails and changes nothing.
TEST_P(LateUpgradeSteps, ReadIndicatorChoiceThatIsNoNumberStopsTheStep)
{
    // In order: no row, a row with Null, text that is no number, empty text, and a number above
    // the 16-bit limit of 32767. The first two differ in that std::nullopt writes no row at all.
    const std::optional<QVariant> indicators[] = {std::nullopt, QVariant(), QVariant(QStringLiteral("x")),
                                                  QVariant(QStringLiteral("")),
                                                  QVariant(QStringLiteral("40000"))};
    for (const auto& indicator : indicators) {
        SCOPED_TRACE(indicator ? indicator->toString().toStdString() : std::string("<no row>"));
        clearSettings();
        if (indicator)
            putSetting(conn(), 602, 43, QStringLiteral("READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP;4=MARK]"),
                       *indicator);
        EXPECT_FALSE(runLateStep(conn(), 103).ok());
        EXPECT_EQ(masterRow(conn(), 602, 64).count, 0);
        EXPECT_EQ(masterRow(conn(), 602, 65).count, 0);
        // With no row there is no old name to compare; the two counts above are then the whole
        // check.
        if (indicator) {
            EXPECT_EQ(masterRow(conn(), 602, 43).name.toString(),
                      QStringLiteral("READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP;4=MARK]"));
        }
    }
}

// Relies on both engines undoing CREATE TABLE with the transaction, which SQLite and PostgreSQL
// do.
TEST_P(LateUpgradeSteps, FailedStepLeavesNothingOfItself)
{
    // The second of the three tables exists already: the step fails there
    // and the first table it created goes with it.
    create(QStringLiteral("QUESTION"), QStringLiteral("ID LONG"));
    EXPECT_FALSE(runLateStep(conn(), 64).ok());
    // columnsOf gives an empty list for a table that does not exist, and the tests use that as the
    // sign of absence.
    EXPECT_TRUE(columnsOf(conn(), QStringLiteral("CANDIDATE")).isEmpty());
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("QUESTION")), QStringList{"ID"});
}

namespace {

// Each column's declared type as the engine keeps it ("name type").
QStringList declaredColumns(const Connection& c, const QString& table)
{
    // The two branches build differently shaped texts, so only lists read from the same engine may
    // be compared.
    QSqlQuery q(c.database());
    QStringList out;
    // PostgreSQL folds unquoted names to lower case, hence lower() on both sides and toUpper() on
    // the column names. Types without a length return Null there, which becomes an empty part of
    // the text. The order by position matters because the caller compares lists, not sets.
    if (c.isServer()) {
        q.prepare("SELECT column_name, data_type, character_maximum_length, is_nullable FROM "
                  "information_schema.columns WHERE lower(table_name)=lower(?) ORDER BY ordinal_position");
        q.addBindValue(table);
        q.exec();
        while (q.next())
            out << q.value(0).toString().toUpper() + " " + q.value(1).toString() + " " +
                       q.value(2).toString() + " " + q.value(3).toString();
    } else {
        q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (q.next())
            out << q.value(1).toString().toUpper() + " " + q.value(2).toString() + " " +
                       q.value(3).toString();
    }
    return out;
}

} // namespace

TEST_P(LateUpgradeSteps, LayoutElementTableKeepsTheBlockTablesDeclarations)
{
    const QString defs = AccessTableDefinition::sqlColumnDefinitions(
        QStringLiteral("SHEETID LONG NOT NULL, BLOCKID LONG NOT NULL, BLKNM TEXT(50), BOXX SINGLE, "
                       "CONSTRAINT PK_BLOCK PRIMARY KEY (SHEETID, BLOCKID)"),
        conn().engine());
    ASSERT_FALSE(defs.isEmpty());
    execOk(conn(), QStringLiteral("CREATE TABLE T600BLOCK (%1)").arg(defs));
    step(94);
    const QStringList block = declaredColumns(conn(), QStringLiteral("T600BLOCK"));
    const QStringList other = declaredColumns(conn(), QStringLiteral("T600OTHER"));
    // The two extra columns are the ones the step appends. The size has to be right before the
    // front part is compared, so this is an ASSERT.
    ASSERT_EQ(other.size(), block.size() + 2);
    EXPECT_EQ(other.mid(0, block.size()), block) << "the columns keep their declared types";
    // Keys and constraints come along.
    execOk(conn(), QStringLiteral("INSERT INTO T600OTHER (SHEETID, BLOCKID, BLKNM) VALUES (1, 1, 'Label')"));
    EXPECT_FALSE(
        database()
            .execute(QStringLiteral("INSERT INTO T600OTHER (SHEETID, BLOCKID) VALUES (1, 1)"), conn())
            .ok())
        << "the primary key holds";
    // This needs its own check besides the key: SQLite accepts Null in such a primary key unless
    // the column is declared NOT NULL.
    EXPECT_FALSE(
        database().execute(QStringLiteral("INSERT INTO T600OTHER (BLOCKID) VALUES (2)"), conn()).ok())
        << "NOT NULL holds";
    EXPECT_EQ(scalar(conn(), QStringLiteral("SELECT BLKNM FROM T600OTHER")).toString(),
              QStringLiteral("Label"));
}

// Follows the table through three steps that build on each other: 94 creates T600OTHER with the
// block table's columns and two more, 100 appends BLKIMAGE, and 116 renames it to T600DESIGN and
// widens the sheet and block tables.
TEST_P(LateUpgradeSteps, LayoutElementTableTakesTheBlockColumnsAndIsRenamedOnce)
{
    create(QStringLiteral("T600SHEET"), QStringLiteral("SHEETID LONG, SHEETNM TEXT(50)"));
    create(QStringLiteral("T600BLOCK"), QStringLiteral("SHEETID LONG, BLKNM TEXT(50), BOXX SINGLE"));
    // This row must stay behind: step 94 takes over the columns of the block table, not its
    // contents.
    execOk(conn(), QStringLiteral("INSERT INTO T600BLOCK (SHEETID, BLKNM, BOXX) VALUES (1, 'Info', 2.5)"));
    step(94);
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("T600OTHER")),
              (QStringList{"SHEETID", "BLKNM", "BOXX", "BLKOPTS", "BLKVALS"}));
    EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T600OTHER")), 0);
    step(100);
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("T600OTHER")).last(), QStringLiteral("BLKIMAGE"));
    execOk(conn(),
           QStringLiteral("INSERT INTO T600OTHER (SHEETID, BLKNM, BLKOPTS) VALUES (1, 'Label', 'x')"));

    step(116);
    EXPECT_TRUE(columnsOf(conn(), QStringLiteral("T600OTHER")).isEmpty());
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("T600DESIGN")),
              (QStringList{"SHEETID", "BLKNM", "BOXX", "BLKOPTS", "BLKVALS", "BLKIMAGE"}));
    EXPECT_EQ(scalar(conn(), QStringLiteral("SELECT BLKOPTS FROM T600DESIGN WHERE BLKNM='Label'")).toString(),
              QStringLiteral("x"));
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("T600SHEET")),
              (QStringList{"SHEETID", "SHEETNM", "DTCREAT", "DTMODIF"}));
    const QStringList blocks = columnsOf(conn(), QStringLiteral("T600BLOCK"));
    // Skips the three columns the table was created with, leaving the six that step 116 appends.
    EXPECT_EQ(blocks.mid(3), (QStringList{"BOXWDTH", "BOXHGHT", "SHTWDTH", "SHTHGHT", "BXDISTH", "BXDISTV"}));

    // Run again on a database that has it all: nothing changes.
    step(116);
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("T600BLOCK")), blocks);
    // The one row is the label inserted before the renaming, so the second run has neither emptied
    // nor rebuilt the table.
    EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T600DESIGN")), 1);
}

// Steps 79, 107 and 82 take their values from the surroundings: the search path, the
// installation's ini file and the computer's name. The test therefore arranges the first two
// itself and works out the third as the step is expected to.
TEST_P(LateUpgradeSteps, InstallationValuesOfEditorServerAndComputer)
{
    // The editor is the one the search path finds.
    QTemporaryDir bin;
    const QString editor = bin.filePath(QStringLiteral("inkscape"));
    {
        // The inner block closes the file, so its text is written out before the permissions are
        // changed.
        QFile f(editor);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    // The execute permission matters: a search for programs passes over a file that cannot be run.
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Reads PATH when it is created, so it must stand before the first qputenv. Its destructor
    // puts the old value back however the test body ends, since the environment is shared with the
    // tests that follow.
    struct RestorePath
    {
        QByteArray saved = qgetenv("PATH");
        ~RestorePath() { qputenv("PATH", saved); }
    } restorePath;
    // The path holds this one folder and nothing else, so an editor installed on the computer
    // cannot be found instead.
    qputenv("PATH", QFile::encodeName(bin.path()));
    step(79);
    EXPECT_EQ(masterRow(conn(), 602, 54).descr.toString(), editor);
    qputenv("PATH", QFile::encodeName(QDir::tempPath() + QStringLiteral("/no-such-folder")));
    // Second run of the same step in the same database. The count of 1 below shows that it
    // replaces the row of the first run.
    step(79);
    const MasterRow missing = masterRow(conn(), 602, 54);
    EXPECT_EQ(missing.count, 1);
    EXPECT_EQ(missing.name.toString(), QStringLiteral("INKSCAPE PROGRAM PATH"));
    // None on the search path: the editor's usual place.
    EXPECT_EQ(missing.descr.toString(), QStringLiteral("/usr/bin/inkscape"));

    // Without an address of the result server the setting is empty text.
    step(107);
    EXPECT_EQ(masterRow(conn(), 602, 66).descr.toString(), QString());
    EXPECT_FALSE(masterRow(conn(), 602, 66).descr.isNull());
    // Row 66 of the first run is removed, so what is read below can only come from the second run,
    // with the ini file in place.
    execOk(conn(), QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=602 AND ID=66"));
    m_folder.writeInstallIni(QStringLiteral("[Server]\nResultServer=10.0.0.7\n"));
    step(107);
    const MasterRow upload = masterRow(conn(), 602, 66);
    EXPECT_EQ(upload.name.toString(), QStringLiteral("SERVER IP FOR UPLOAD DATA"));
    EXPECT_EQ(upload.descr.toString(), QStringLiteral("10.0.0.7"));

    step(82);
    // Works out the expected text: at most the first 50 characters of the computer's name, or a
    // dot if the name is empty, so the test holds on a computer of either kind.
    QString host = QSysInfo::machineHostName().left(50);
    if (host.isEmpty()) host = QStringLiteral(".");
    const MasterRow server = masterRow(conn(), 602, 56);
    EXPECT_EQ(server.name.toString(), QStringLiteral("SQL SERVER CREDENTIALS [SERVER,LOGIN,PASSWORD]"));
    EXPECT_EQ(server.descr.toString(), host + QStringLiteral(",USERNAME,PASSWORD"));
}

// Without this line the TEST_P bodies would not run. An engine added to the list runs through
// every test above. The lambda makes the engine's name the end of the test name, so each name must
// be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, LateUpgradeSteps, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
