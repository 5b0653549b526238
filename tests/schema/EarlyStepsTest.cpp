// Upgrade steps 11 to 58 run by the driver on new data databases.

#include "platform/db/AccessTableDefinition.h"
#include "schema/SchemaUpgrader.h"
#include "schema/UpgradeTestSupport.h"

#include "core/PanelPassword.h"
#include "core/Registry.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::schema;
using namespace vendrel::test::upgrade;
using vendrel::test::columnsOf;
using vendrel::test::columnTypeOf;

namespace {

// Gives each test a new database of the engine named by the test parameter, plus a temporary
// program folder and scripted messages. Tests move the database forward with upgradeTo, plant rows
// between two steps and look at what the next steps make of them. To run a step again they set the
// stored version back with setVersion, because the upgrader starts from that version.
class EarlySteps : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        // The server requirement is checked before a server database is asked for.
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        base = std::make_unique<BaseDatabase>(GetParam());
        ASSERT_TRUE(base->ok()) << base->error().toStdString();
    }
    const Connection& conn() { return base->conn(); }
    // Runs the chain up to a version; fails the test on a message.
    void upgradeTo(int v)
    {
        // A new upgrader for each call means no message is carried over from an earlier run. The
        // assertions below leave only upgradeTo itself, so after a failure the calling test still
        // runs its remaining lines.
        SchemaUpgrader upgrader;
        ASSERT_TRUE(upgrader.upgrade(v)) << upgrader.lastMessage().toStdString();
        ASSERT_EQ(version(conn()), v);
    }

    // Members are destroyed in reverse order, so base goes first, while the folder and the
    // scripted messages it was used with still exist.
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    std::unique_ptr<BaseDatabase> base;
};

// Runs the whole range in one go and compares the end state: settings, subjects, reports, the
// version row and the new columns. The passing states of rows that later steps rewrite are checked
// by the tests further down.
TEST_P(EarlySteps, NewDatabaseReachesVersion58)
{
    // Has to be set before the upgrade, because setting 28 is filled from it while the chain runs.
    // The apostrophe also shows that a quote in the name reaches the table unchanged. Where a test
    // leaves the name alone, the row holds "YOUR NAME HERE".
    home.state().GORGNAME = "St. Mary's School";
    upgradeTo(58);
    const Connection& c = conn();
    EXPECT_TRUE(messages.shown.isEmpty());

    // The program settings as these steps leave them: name, CRIT2 and value, each row once.
    struct Expected
    {
        int id;
        const char* name;
        int crit2;
        const char* value;
    };
    // Several of these rows were written more than once on the way. Setting 32 starts as "_1" and
    // ends as "A,B"; setting 41 starts as the bubble size "70,70" and ends as the margin "50,50".
    // A change to one step can therefore be hidden here by a later one.
    const Expected settings[] = {
        {1, "NUMERIC COLUMN START [0;1]", 0, "1"},
        {5, "RESPONSE THRESHOLD [5-100]", 0, "40"},
        {6, "UPPER THRESHOLD [0-100]", 0, "0"},
        {19, "USE TIMESTAMP IN EXPORT [0=NO;1=YES]", 0, "0"},
        {23, "EXPORT TYPE[0=EXCEL,3,4,5=DBASE]", 1, "0"},
        {24, "OCR READ ANGLE [0,90,270]", 1, "0"},
        {25, "MAXIMUM ACCEPTABLE SKEW", 1, "10"},
        {26, "OPERATION PANEL [0=STANDARD;1=KELVARD]", 1, "0"},
        {27, "KELVARD PATTERN TYPE [0=NUM-100;1=NUM-50;2=OCR-50]", 1, "0"},
        {28, "ORGANISATION NAME", 1, "St. Mary's School"},
        {29, "RANKING PATTERN [0=REGULAR; 1=SKIPPED]", 0, "0"},
        {30, "STORE IMAGES INTO DATABASE [0=NO;1=YES]", 0, "0"},
        {32, "MULTIPAGE SHEETS SUFFIX [S1,S2]", 0, "A,B"},
        {33, "INDEX POINT SIZE [WIDTH,HEIGHT]", 0, "10,10"},
        {34, "DIGITS FOR TEST SERIES[1,2,3]", 0, "1"},
        {35, "TEXT LABEL FACE IN SHEET [FONT,SIZE]", 0, "Courier New,5"},
        {36, "ID REPLACE 1[0=OFF/COLUMN NO,VALUES=v1|v2|...]", 0, "0"},
        {37, "ID REPLACE 2[0=OFF/COLUMN NO,VALUES=v1|v2|...]", 0, "0"},
        {38, "ID REPLACE 3[0=OFF/COLUMN NO,VALUES=v1|v2|...]", 0, "0"},
        {39, "AUTO ID [0=NO;1=YES;2=YES+CHK]", 0, "0"},
        {40, "LEADING ZERO ID ON READ [0=NO;1=MARKED;2=ALWAYS]", 0, "0"},
        {41, "SHEET MARGIN [LEFT,TOP]", 0, "50,50"},
        {42, "COLOR TO B/W THRESHOLD [100-255]", 0, "128"},
        {43, "DISPLAY READ INDICATORS [0=NO;1=YES]", 0, "0"},
        {44, "IDI SAMPLE SIZE [1-50%]", 0, "25"},
        {45, "SERVER LOCATION [A / B]", 0, "A"},
    };
    for (const Expected& e : settings) {
        SCOPED_TRACE(e.id);
        const Setting s = setting(c, 602, e.id);
        // A step that inserted its row without removing the old one would show up here as 2.
        EXPECT_EQ(s.count, 1);
        EXPECT_EQ(s.name, e.name);
        EXPECT_EQ(s.crit1, 0);
        EXPECT_EQ(s.crit2, e.crit2);
        EXPECT_EQ(s.crit3, 0);
        EXPECT_EQ(s.crit4, e.value);
    }
    // Setting 31 is in this list although step 31 writes it as the barcode type: a later step of
    // the range removes it again.
    for (int gone : {2, 3, 4, 8, 10, 12, 14, 16, 18, 20, 22, 31})
        EXPECT_EQ(setting(c, 602, gone).count, 0) << gone;

    // Question-paper settings 1 to 10.
    EXPECT_EQ(setting(c, 607, 1).crit4, "A");
    EXPECT_EQ(setting(c, 607, 6).name, "QUESTION FONT STYLE[FACE,SIZE,BOLD]");
    EXPECT_EQ(setting(c, 607, 10).crit4, "Arial,10,0");
    // The total makes sure that nothing beyond numbers 1 to 10 was written.
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=607"), 10);

    // Built-in subjects 1 to 11, the board-pattern report row and report group 2.
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=1"), 11);
    EXPECT_EQ(setting(c, 600, 5).name, "GUJRATI");
    EXPECT_EQ(setting(c, 600, 11).name, "OTHER SUB");
    auto group2 =
        database().query("SELECT CRIT3, ID, NAME, CRIT4 FROM T000MASTER WHERE MSTID=601 AND CRIT1=2 "
                         "ORDER BY CRIT3, ID",
                         c);
    ASSERT_TRUE(group2.ok());
    QStringList lines;
    // Each row becomes "CRIT3/ID NAME CRIT4", as in "2/1 Test Performance 6PERFORMANCE". One list
    // comparison then covers sub-group, number, title and template name, and also catches a
    // missing or an extra row.
    for (; !group2->eof(); group2->moveNext())
        lines << QString("%1/%2 %3 %4")
                     .arg(group2->value(0).toInt())
                     .arg(group2->value(1).toInt())
                     .arg(group2->text("NAME"), group2->text("CRIT4"));
    EXPECT_EQ(lines, (QStringList{"1/1 In Order of Question Difficulty 6ANALYSISDIFF",
                                  "1/2 In Order of Question No 6ANALYSIS",
                                  "2/1 Test Performance 6PERFORMANCE", "3/1 Statistical Indices 6INDICES_IND",
                                  "3/2 Item Response Curve 6INDICES_IRC", "3/3 IRC Data 6INDICES_IRCDAT"}));
    EXPECT_EQ(setting(c, 601, 14).crit4, "KELVARD_6ABSENT");
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=601 AND CRIT1=3 AND ID=2 AND NAME='Most "
                      "Appropiate Choice'"),
              1);

    // The version row: protection off, the default panel password kept as a hash.
    const Setting v = setting(c, 610, 0);
    EXPECT_EQ(v.crit2, 0);
    EXPECT_EQ(v.crit3, 0);
    EXPECT_TRUE(isPasswordHash(v.crit4)) << v.crit4.toStdString();
    // The stored text is a hash, so it is checked through verifyPassword and not compared with the
    // password.
    EXPECT_TRUE(verifyPassword("qorvit", v.crit4));

    // Columns and tables of this range.
    EXPECT_TRUE(database().columnExists("T603ANSWER", "TAGID", c));
    EXPECT_TRUE(database().columnExists("T603ANSWER", "MQNO", c));
    ASSERT_TRUE(database().tableExists("TMPQ", c));
    auto tmpq = database().query("SELECT * FROM TMPQ", c);
    ASSERT_TRUE(tmpq.ok());
    const QStringList cols = tmpq->fieldNames();
    // Columns 0 to 22 end with TL and TC. The ten pairs C1N, C1S to C10N, C10S follow from index
    // 23, and 23 + 20 gives 43 with C10S last. Names are upper-cased before comparing because the
    // server reports them in lower case.
    ASSERT_EQ(cols.size(), 43);
    EXPECT_EQ(cols.mid(0, 4).join(",").toUpper(), "EXID,SHEETID,QNO,ET");
    EXPECT_EQ(cols.mid(21, 4).join(",").toUpper(), "TL,TC,C1N,C1S");
    EXPECT_EQ(cols.last().toUpper(), "C10S");
    // A layout made after the upgrade takes a margins string and fractional geometry.
    exec(c, "INSERT INTO T600SHEET (SHEETID, SHEETNM, SHTWD, BXDISTH, SHEETDPI) VALUES (1000001, 'A', 59.5, "
            "28.35, "
            "'10,10,10,10;7,7;1')");
    EXPECT_DOUBLE_EQ(value(c, "SELECT SHTWD FROM T600SHEET").toDouble(), 59.5);
    EXPECT_EQ(value(c, "SELECT SHEETDPI FROM T600SHEET").toString(), "10,10,10,10;7,7;1");
}

// Step 34 rescales only layouts of type 0, together with their blocks and answer rows. One layout
// of each type with matching child rows shows both the arithmetic and its limits.
TEST_P(EarlySteps, LayoutConversionOfStep34)
{
    // Stopping one step short lets the rows below be written in the form that step 34 expects to
    // find.
    upgradeTo(33);
    const Connection& c = conn();
    // An old layout (type 0) and a designer layout (type 1).
    exec(c, "INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, "
            "SHEETTYPE) VALUES "
            "(1, 'OLD', 70, 70, 600, 480, 10, 12, 0), (2, 'NEW', 70, 70, 40, 50, 25, 25, 1)");
    exec(c, "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, SHAPE) VALUES "
            "(1, 1, 'QUESTION', 5, 7, 4, 10, 0, 0), (2, 1, 'QUESTION', 5, 7, 4, 10, 0, 0)");
    exec(c, "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BOXX, BOXY) VALUES (0, 1, '1', 5, 7), (3, 2, "
            "'1', 5, 7)");

    upgradeTo(34);
    auto sheet = [&](int id, const char* col) {
        return value(c, QString("SELECT %1 FROM T600SHEET WHERE SHEETID=?").arg(col), {id}).toDouble();
    };
    // Distances are tripled: 10 becomes 30 and 12 becomes 36. The sheet size is divided by the
    // distances from before the tripling, so 600 / 10 gives 60 and 480 / 12 gives 40. Dividing by
    // the new distances would give 20 and 13.3, so the order of the two calculations matters.
    EXPECT_EQ(sheet(1, "BXDISTH"), 30);
    EXPECT_EQ(sheet(1, "BXDISTV"), 36);
    EXPECT_EQ(sheet(1, "BXWDTH"), 100);
    EXPECT_EQ(sheet(1, "BXHGHT"), 100);
    EXPECT_EQ(sheet(1, "SHTWD"), 60);
    EXPECT_EQ(sheet(1, "SHTHT"), 40);
    // Type 2 marks a converted layout, which sets it apart from the designer's type 1.
    EXPECT_EQ(sheet(1, "SHEETTYPE"), 2);
    // Positions grow by the same factor as the distances: BOXX 5 * 3 = 15 in the block, BOXY 7 * 3
    // = 21 in the answer row. Child rows left at their old positions would no longer match the
    // rescaled sheet.
    EXPECT_EQ(value(c, "SELECT BOXX FROM T600BLOCK WHERE SHEETID=1").toDouble(), 15);
    EXPECT_EQ(value(c, "SELECT BOXY FROM T603ANSWER WHERE SHEETID=1").toDouble(), 21);
    // The designer layout is untouched.
    EXPECT_EQ(sheet(2, "BXDISTH"), 25);
    EXPECT_EQ(sheet(2, "SHTWD"), 40);
    EXPECT_EQ(sheet(2, "BXWDTH"), 70);
    EXPECT_EQ(value(c, "SELECT BOXX FROM T600BLOCK WHERE SHEETID=2").toDouble(), 5);
    EXPECT_EQ(value(c, "SELECT BOXY FROM T603ANSWER WHERE SHEETID=2").toDouble(), 7);
    EXPECT_EQ(setting(c, 602, 33).crit4, "10,10");

    upgradeTo(35);
    // Step 35 takes 1 from each side of the converted layout, 60 to 59 and 40 to 39, and leaves
    // the designer layout at 40.
    EXPECT_EQ(sheet(1, "SHTWD"), 59);
    EXPECT_EQ(sheet(1, "SHTHT"), 39);
    EXPECT_EQ(sheet(2, "SHTWD"), 40);
}

// The sheet size is divided by the bubble distance, and a distance of 0 or Null gives no usable
// result. Such a layout must keep its old values, while a sound one in the same run is still
// converted.
TEST_P(EarlySteps, LayoutsWithoutBubbleDistanceAreLeftAsTheyAreAndLogged)
{
    upgradeTo(33);
    const Connection& c = conn();
    // A zero and a missing distance, and one layout that converts.
    exec(c, "INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, "
            "SHEETTYPE) VALUES "
            "(7, 'ZERO', 70, 70, 600, 480, 0, 12, 0), (8, 'NULL', 70, 70, 600, 480, 10, NULL, 0), "
            "(9, 'OK', 70, 70, 600, 480, 10, 12, 0)");
    exec(c, "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, SHAPE) VALUES "
            "(7, 1, 'QUESTION', 5, 7, 4, 10, 0, 0)");
    // The upgrade has to succeed here: a layout that cannot be converted is passed over and does
    // not stop the chain.
    upgradeTo(34);
    auto sheet = [&](int id, const char* col) {
        return value(c, QString("SELECT %1 FROM T600SHEET WHERE SHEETID=?").arg(col), {id});
    };
    for (int id : {7, 8}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(sheet(id, "SHTWD").toDouble(), 600) << "not turned into Null";
        EXPECT_EQ(sheet(id, "SHTHT").toDouble(), 480);
        EXPECT_EQ(sheet(id, "BXWDTH").toDouble(), 70);
        // The type stays 0, so the layout is still recognisable as not converted.
        EXPECT_EQ(sheet(id, "SHEETTYPE").toInt(), 0);
    }
    // Layout 7 lacks only its horizontal distance, yet its vertical one stays 12 and is not
    // tripled to 36. A layout is converted as a whole or not at all, and its blocks follow it.
    EXPECT_EQ(sheet(7, "BXDISTV").toDouble(), 12);
    EXPECT_EQ(value(c, "SELECT BOXX FROM T600BLOCK WHERE SHEETID=7").toDouble(), 5);
    EXPECT_EQ(sheet(9, "SHTWD").toDouble(), 60);
    EXPECT_EQ(sheet(9, "SHEETTYPE").toInt(), 2);
    // The trailing space in "layout 7 " keeps it from matching a longer number such as 70.
    const QString log = home.readText("debug.log");
    EXPECT_TRUE(log.contains("UPRC0034") && log.contains("layout 7 ") && log.contains("layout 8 "))
        << log.toStdString();
    EXPECT_FALSE(log.contains("layout 9 "));

    // The next step's correction belongs to the converted size alone.
    upgradeTo(35);
    // Had step 35 corrected every old layout, 600 would now be 599. Only layout 9 goes from 60 to
    // 59.
    for (int id : {7, 8}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(sheet(id, "SHTWD").toDouble(), 600);
        EXPECT_EQ(sheet(id, "SHTHT").toDouble(), 480);
    }
    EXPECT_EQ(sheet(9, "SHTWD").toDouble(), 59);
}

// Step 45 moves the global bubble size into the layouts, and step 46 completes their SHEETDPI text
// from the global settings. Each case replays both steps with other contents in those settings, to
// pin down the default used for each missing or odd value.
TEST_P(EarlySteps, MarginsAndBubbleSizeOfSteps45And46)
{
    struct Case
    {
        const char* name;
        QVariant margins; // 602/21; invalid: no row
        QVariant size;    // 602/41 before step 45; invalid: no row
        QVariant index;   // 602/33 before step 46; invalid: no row
        QVariant start;   // 602/1; invalid: no row
        // The SHEETDPI text expected after step 46: margins, index point size and numeric column
        // start, joined by ";".
        const char* dpi;
        // The bubble size expected in BXWDTH and BXHGHT of the layouts.
        double width, height;
    };
    // The two stand for different inputs: an invalid value makes put() leave the row out, while
    // nul writes a row that holds Null.
    const QVariant none;
    const QVariant nul(QMetaType::fromType<QString>());
    // The defaults are margins "10,10,10,10", index "7,7", start "1" and size 70 by 70. A size
    // needs a comma to count, so "65" falls back to 70 by 70. With a comma each item is read by
    // itself, so "x,12.5" gives 0 and 12.5. A start of "0" is a real value and is kept.
    const Case cases[] = {
        {"all set", "10,10,10,10", "80,60", "10,10", "1", "10,10,10,10;10,10;1", 80, 60},
        {"no margins, size without comma", none, "65", none, none, "10,10,10,10;7,7;1", 70, 70},
        {"null and empty values", nul, "", nul, nul, "10,10,10,10;7,7;1", 70, 70},
        {"size items that are no numbers", "5,5,5,5", "x,12.5", "8,8", "0", "5,5,5,5;8,8;0", 0, 12.5},
        {"no size row", "1,2,3,4", none, "9,9", "1", "1,2,3,4;9,9;1", 70, 70},
    };
    upgradeTo(44);
    const Connection& c = conn();
    exec(c, "INSERT INTO T600SHEET (SHEETID, SHEETNM, SHEETTYPE) VALUES (1, 'A', 1), (2, 'B', 2)");
    auto put = [&](int id, const QVariant& v) {
        // The row is deleted first, so a case never sees the value of the case before it or a
        // second row with the same number.
        exec(c, "DELETE FROM T000MASTER WHERE MSTID=602 AND ID=?", {id});
        if (v.isValid()) putSetting(c, id, v);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Going back to 44 makes steps 45 and 46 run again for every case. SHEETDPI is emptied as
        // well, because text that already contains a ";" gets nothing appended.
        setVersion(c, 44);
        exec(c, "UPDATE T600SHEET SET SHEETDPI=NULL");
        put(21, k.margins);
        put(41, k.size);
        put(1, k.start);
        upgradeTo(45);
        // Written between the two steps, so step 46 finds this case's value whatever step 45 left
        // in the row.
        put(33, k.index);
        upgradeTo(46);
        // Both layouts must get the text, the one of type 1 as well as the one of type 2. The two
        // size checks below read one layout each for the same reason.
        EXPECT_EQ(rows(c, "SELECT * FROM T600SHEET WHERE SHEETDPI=?", {QString(k.dpi)}), 2);
        EXPECT_EQ(value(c, "SELECT BXWDTH FROM T600SHEET WHERE SHEETID=2").toDouble(), k.width);
        EXPECT_EQ(value(c, "SELECT BXHGHT FROM T600SHEET WHERE SHEETID=1").toDouble(), k.height);
        const Setting margin = setting(c, 602, 41);
        EXPECT_EQ(margin.name, k.size.isValid() ? "SHEET MARGIN [LEFT,TOP]" : "")
            << "only an existing row is renamed";
        EXPECT_EQ(setting(c, 602, 3).count, 0);
    }

    // A margins string that holds a ";" already gets nothing appended.
    setVersion(c, 45);
    exec(c, "UPDATE T600SHEET SET SHEETDPI='1,1,1,1;3,3;0' WHERE SHEETID=1");
    exec(c, "UPDATE T600SHEET SET SHEETDPI='1,1,1,1' WHERE SHEETID=2");
    putSetting(c, 33, "10,10");
    putSetting(c, 1, "1");
    putSetting(c, 41, "100,100");
    upgradeTo(47);
    EXPECT_EQ(value(c, "SELECT SHEETDPI FROM T600SHEET WHERE SHEETID=1").toString(), "1,1,1,1;3,3;0");
    // Layout 2 has margins alone, so ";10,10" and ";1" are added from settings 33 and 1.
    EXPECT_EQ(value(c, "SELECT SHEETDPI FROM T600SHEET WHERE SHEETID=2").toString(), "1,1,1,1;10,10;1");
    EXPECT_EQ(setting(c, 602, 41).crit4, "50,50") << "step 47 sets the sheet margin";
}

// Step 28 turns the single threshold into a pair and step 29 turns it back. Any starting value has
// to survive the round trip, with Null ending as empty text.
TEST_P(EarlySteps, ResponseThresholdOfSteps28And29)
{
    struct Case
    {
        QVariant before;
        const char* after28;
        const char* after29;
    };
    // Step 28 appends ",100" to what is there, so "40" becomes "40,100" and Null becomes ",100".
    // Step 29 keeps the part before the comma, which gives "40" and "" again.
    const Case cases[] = {
        {"40", "40,100", "40"},
        {"5", "5,100", "5"},
        {"100", "100,100", "100"},
        {QVariant(QMetaType::fromType<QString>()), ",100", ""},
    };
    upgradeTo(27);
    const Connection& c = conn();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.before.toString().toStdString());
        // Each case starts over at 27, so both steps run on the value put in next.
        setVersion(c, 27);
        putSetting(c, 5, k.before);
        upgradeTo(28);
        EXPECT_EQ(setting(c, 602, 5).crit4, k.after28);
        EXPECT_EQ(setting(c, 602, 5).name, "RESPONSE THRESHOLD [5-100,5-100]");
        upgradeTo(29);
        EXPECT_EQ(setting(c, 602, 5).crit4, k.after29);
        EXPECT_EQ(setting(c, 602, 5).name, "RESPONSE THRESHOLD [5-100]");
        // Setting 6 holds 0 after step 29, not the 100 that was cut from setting 5.
        EXPECT_EQ(setting(c, 602, 6).crit4, "0");
    }
}

// Step 12 renames old question blocks to QUESTION and resets the layout types, but only if the
// database has no question block yet. Three runs cover a database without one, one with that exact
// name, and one with the name in other letters.
TEST_P(EarlySteps, QuestionBlocksAndCandidateIdsOfStep12)
{
    const Connection& c = conn();
    // A leftover table from an older version, planted so that there is something to drop.
    exec(c, "CREATE TABLE T614DATA (ID INTEGER)");
    exec(c, "INSERT INTO T600SHEET (SHEETID, SHEETTYPE) VALUES (1, 0), (2, 1)");
    exec(c, "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BLOCKTYPE) VALUES (1, 1, 'Block', 0), (1, 2, "
            "'BLOCK', 8), "
            "(1, 3, 'BLOCK', 5), (1, 4, 'Info', 1), (2, 1, 'BLOCK', 0)");
    exec(c, "INSERT INTO T609STUDENT (ID, STID, NAME) VALUES (1, '1045', 'A')");
    upgradeTo(12);
    EXPECT_FALSE(database().tableExists("T614DATA", c));
    // A query that fails yields an empty list, so the comparison reports it and no bad result is
    // read.
    auto names = [&] {
        QStringList out;
        auto rs = database().query("SELECT BLKNM FROM T600BLOCK ORDER BY SHEETID, BLOCKID", c);
        for (; rs.ok() && !rs->eof(); rs->moveNext())
            out << rs->text("BLKNM");
        return out;
    };
    // Blocks 1 and 2 of layout 1 are renamed: their name is BLOCK in any letter case and their
    // type is 0 or 8. Type 5 and the name Info are left alone. Layout 2 was of type 1 and its
    // block keeps its name, although that layout ends as type 0 too, so the old types decide which
    // blocks are renamed.
    EXPECT_EQ(names(), (QStringList{"QUESTION", "QUESTION", "BLOCK", "Info", "BLOCK"}));
    EXPECT_EQ(rows(c, "SELECT * FROM T600SHEET WHERE SHEETTYPE=0"), 2) << "every layout gets type 0";
    EXPECT_EQ(value(c, "SELECT STID FROM T609STUDENT").toString(), "1045");
    const QString stidType = AccessTableDefinition::sqlColumnType("TEXT(50)", c.engine());
    // Only SQLite keeps the CREATE text of a table in sqlite_master, so this way of checking the
    // widened STID column is limited to it.
    if (c.engine() == SqlEngine::Sqlite) {
        EXPECT_TRUE(value(c, "SELECT sql FROM sqlite_master WHERE name='T601DATA'")
                        .toString()
                        .contains("STID " + stidType));
    }

    // With a block named QUESTION already there, no block and no layout changes.
    setVersion(c, 11);
    // Puts back a layout type and a block name that step 12 would change, so that leaving them
    // alone can be seen in the result.
    exec(c, "UPDATE T600SHEET SET SHEETTYPE=1 WHERE SHEETID=2");
    exec(c, "UPDATE T600BLOCK SET BLKNM='BLOCK' WHERE SHEETID=1 AND BLOCKID=2");
    upgradeTo(12);
    EXPECT_EQ(names(), (QStringList{"QUESTION", "BLOCK", "BLOCK", "Info", "BLOCK"}));
    EXPECT_EQ(value(c, "SELECT SHEETTYPE FROM T600SHEET WHERE SHEETID=2").toInt(), 1);

    // A question block written in other letters counts as one already there.
    setVersion(c, 11);
    // Block 1 becomes the only question block, spelled "Question". A comparison that minded the
    // letter case would miss it and rename block 2.
    exec(c, "UPDATE T600BLOCK SET BLKNM='Question' WHERE SHEETID=1 AND BLOCKID=1");
    upgradeTo(12);
    EXPECT_EQ(names(), (QStringList{"Question", "BLOCK", "BLOCK", "Info", "BLOCK"}));
    EXPECT_EQ(value(c, "SELECT SHEETTYPE FROM T600SHEET WHERE SHEETID=2").toInt(), 1);
}

// Step 13 adds the topic tag column: the answer-key rows already there hold
// no tag (Null), rows added after it start at 0.
TEST_P(EarlySteps, TopicTagColumnOfStep13)
{
    const Connection& c = conn();
    upgradeTo(12);
    // Makes sure the base database does not already have the column; otherwise the step would have
    // nothing to add.
    ASSERT_FALSE(database().columnExists("T603ANSWER", "TAGID", c));
    exec(c, "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (5, 1, '1'), (5, 1, '2')");
    upgradeTo(13);
    EXPECT_EQ(rows(c, "SELECT * FROM T603ANSWER WHERE TAGID IS NULL"), 2);
    exec(c, "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (6, 1, '1')");
    EXPECT_EQ(value(c, "SELECT TAGID FROM T603ANSWER WHERE EXID=6").toInt(), 0);
    // toInt() gives 0 for a Null as well, so only this check proves that the new row really holds
    // the default.
    EXPECT_FALSE(value(c, "SELECT TAGID FROM T603ANSWER WHERE EXID=6").isNull());
}

// Plants rows that nearly match what steps 14 to 24 rename, delete or replace, then checks that
// exactly the intended ones changed. At the end the inserting steps run a second time.
TEST_P(EarlySteps, SettingNamesAndRowsOfSteps14To24)
{
    const Connection& c = conn();
    upgradeTo(13);
    // The prefix "FORMS-" is cut in any letter case and the rest is trimmed, so "forms-   LOWER
    // CASE  " becomes "LOWER CASE". It counts only at the start of a name, which is why setting 15
    // keeps its text.
    putSetting(c, 9, "x", "FORMS-KEEPS VALUE");
    putSetting(c, 11, "y", "forms-   LOWER CASE  ");
    putSetting(c, 15, "z", "OTHER FORMS- NAME");
    // A subject of the user's own with a built-in number, and old board-pattern report rows.
    exec(c, "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES (3, 'MY SUBJECT', 600, 0, "
            "0, 0)");
    exec(c, "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3, CRIT4) VALUES "
            "(7, 'Old', 601, 1, 0, 0, 'Kelvard_OLD'), (8, 'Kept', 601, 1, 0, 0, 'MYKELVARD')");
    exec(c, "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES (1, 'TAG', 603, 5, 5, 5)");
    exec(c, "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (5, 1, '12'), (5, 1, 'Info')");
    upgradeTo(24);

    EXPECT_EQ(setting(c, 602, 9).name, "KEEPS VALUE");
    EXPECT_EQ(setting(c, 602, 9).crit4, "x");
    EXPECT_EQ(setting(c, 602, 11).name, "LOWER CASE");
    EXPECT_EQ(setting(c, 602, 15).name, "OTHER FORMS- NAME");
    EXPECT_EQ(setting(c, 602, 23).name, "EXPORT TYPE[0=EXCEL,3,4,5=DBASE]");

    // One row is the built-in subject 3 and the other is MY SUBJECT. Number and kind alone do not
    // identify a subject; CRIT1 tells the two apart.
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=600 AND ID=3"), 2)
        << "the user's subject stays beside";
    // Row 7 goes because its CRIT4 begins with the board's name in any letter case; row 8 only
    // contains that name further on.
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=601 AND ID=7"), 0);
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=601 AND ID=8"), 1)
        << "only names that begin with it";
    const Setting tag = setting(c, 603, 1);
    // The row started with 5 in all three columns, so a column that was passed over would leave a
    // sum above 0.
    EXPECT_EQ(tag.crit1 + tag.crit2 + tag.crit3, 0) << "every topic tag row gets 0";
    // One key is a number, "12", and the other is a word, "Info"; both are copied as text.
    EXPECT_EQ(rows(c, "SELECT * FROM T603ANSWER WHERE MQNO=BLOCKID"), 2);

    // Running steps 19 to 24 again leaves one copy of each row they insert.
    setVersion(c, 18);
    upgradeTo(24);
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=1"), 11);
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=601 AND CRIT2=1"), 4);
    EXPECT_EQ(setting(c, 602, 28).count, 1);
    EXPECT_EQ(setting(c, 607, 1).count, 1);
}

// Every T000MASTER row in one text, to tell a step that changes nothing.
QString masterDump(const Connection& c)
{
    // The dump also takes in the version row, kind 610, so callers set the version back before
    // they compare two dumps. The sort order is needed because a database promises no row order by
    // itself.
    QStringList out;
    auto rs = database().query("SELECT MSTID, ID, NAME, CRIT1, CRIT2, CRIT3, CRIT4, CRIT6, DESCR FROM "
                               "T000MASTER ORDER BY MSTID, ID, NAME",
                               c);
    for (; rs.ok() && !rs->eof(); rs->moveNext()) {
        QStringList cells;
        // 9 is the number of columns in the SELECT above; change both together. A Null is written
        // as "<null>" so that it differs from empty text.
        for (int i = 0; i < 9; ++i)
            cells << (rs->value(i).isNull() ? QStringLiteral("<null>") : rs->value(i).toString());
        out << cells.join('|');
    }
    return out.join('\n');
}

// Follows one older database, full of leftovers, through steps 11 to 26. It checks some rows on
// the way, the full result at 26, and then reruns the steps that should find nothing new to do.
TEST_P(EarlySteps, RowsAndColumnsAsSteps11To26LeaveThem)
{
    const Connection& c = conn();
    // What an older database may hold: settings the range deletes or renames, a subject of the
    // user's own with a built-in number, rows whose numbers are empty, the tables of older versions.
    putSetting(c, 2, "2", "FORMS-OLD EVEN");
    putSetting(c, 3, "3", "FORMS- KEPT ODD");
    exec(c, "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES (11, 'MY OWN', 600, 0, 0, "
            "0), (20, 'NO NUMBERS', 600, NULL, NULL, NULL)");
    exec(c, "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3, CRIT4) VALUES (9, 'Mine', 601, "
            "4, NULL, NULL, 'MINE')");
    for (const char* t : {"T615PHOTO", "T616DATA", "TBLUPLOAD", "TBLVALUE"})
        exec(c, QString("CREATE TABLE %1 (ID INTEGER)").arg(t));
    exec(c, "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (5, 1, '12')");

    // Rows that later steps of the range replace, as their own step writes them.
    struct Passing
    {
        // The version at which the row is looked at, and the number of its setting.
        int version, id;
        const char* name;
        int crit2;
    };
    // Versions must not fall from one line to the next, because upgradeTo only goes forward. Equal
    // versions are fine: the second call finds the database already there. Settings 23 and 24 swap
    // in meaning later, as the final table shows for 24.
    const Passing passing[] = {
        {11, 23, "FORMS- EXPORT TYPE[0=EXCEL,3,4,5=DBASE]", 1},
        {11, 24, "SHEETS- EXPORT TYPE[0=EXCEL,3,4,5=DBASE]", 0},
        {16, 25, "MINIMUM ACCEPTABLE SKEW", 1},
        {19, 27, "ID BLOCK TYPE FOR KELVARD PATTERN [0=NUMERIC;1=OCR]", 1},
        {20, 27, "KELVARD PATTERN TYPE [0=NUM-50;1=OCR-50;2=NUM-100]", 1},
    };
    for (const Passing& p : passing) {
        SCOPED_TRACE(p.name);
        upgradeTo(p.version);
        const Setting s = setting(c, 602, p.id);
        EXPECT_EQ(s.count, 1);
        EXPECT_EQ(s.name, p.name);
        EXPECT_EQ(s.crit2, p.crit2);
        EXPECT_EQ(s.crit1 + s.crit3, 0);
        // Setting 25 is the skew limit and starts at 10; the others start at 0.
        EXPECT_EQ(s.crit4, p.id == 25 ? "10" : "0");
    }
    upgradeTo(26);

    struct Expected
    {
        int mstid, id;
        const char* name;
        int crit1, crit2;
        const char* crit4; // nullptr: Null
    };
    // Empty numbers are filled with 0 but given ones stay: "Mine" keeps CRIT1 4 and gets 0 for
    // CRIT2 and CRIT3. Text is not filled in, so the CRIT4 of "NO NUMBERS" is still Null.
    const Expected expected[] = {
        {602, 3, "KEPT ODD", 0, 0, "3"},
        {602, 23, "EXPORT TYPE[0=EXCEL,3,4,5=DBASE]", 0, 1, "0"},
        {602, 24, "OCR READ ANGLE [0,90,270]", 0, 1, "0"},
        {602, 25, "MAXIMUM ACCEPTABLE SKEW", 0, 1, "10"},
        {602, 26, "OPERATION PANEL [0=STANDARD;1=KELVARD]", 0, 1, "0"},
        {602, 27, "KELVARD PATTERN TYPE [0=NUM-100;1=NUM-50;2=OCR-50]", 0, 1, "0"},
        {602, 28, "ORGANISATION NAME", 0, 1, "YOUR NAME HERE"},
        {602, 29, "RANKING PATTERN [0=REGULAR; 1=SKIPPED]", 0, 0, "0"},
        {607, 1, "OPTION NUMBERING [A; a; I; i; 1]", 0, 0, "A"},
        {607, 2, "OPTION ALIGNMENT [0=TOP; 1=MIDDLE]", 0, 0, "0"},
        {601, 11, "Single Test Single Subject - Mark List", 1, 1, "KELVARD_61T1S"},
        {601, 12, "In Order of Question Difficulty", 2, 1, "KELVARD_6ANALYSISDIFF"},
        {601, 13, "In Order of Question No", 2, 1, "KELVARD_6ANALYSIS"},
        {601, 14, "List of Absent Students", 5, 1, "KELVARD_6ABSENT"},
        {601, 9, "Mine", 4, 0, "MINE"},
        {600, 20, "NO NUMBERS", 0, 0, nullptr},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(QString("%1/%2").arg(e.mstid).arg(e.id).toStdString());
        const Setting s = setting(c, e.mstid, e.id);
        EXPECT_EQ(s.count, 1);
        EXPECT_EQ(s.name, e.name);
        EXPECT_EQ(s.crit1, e.crit1);
        EXPECT_EQ(s.crit2, e.crit2);
        EXPECT_EQ(s.crit3, 0);
        // Checked through its own flag, because the text in crit4 alone would not tell Null from
        // an empty value.
        EXPECT_EQ(s.crit4Null, e.crit4 == nullptr);
        if (e.crit4) {
            EXPECT_EQ(s.crit4, e.crit4);
        }
    }
    EXPECT_EQ(setting(c, 602, 2).count, 0);

    // The five report titles of step 16, in their groups.
    const char* const titles[][3] = {{"2", "1", "In Order of Question Difficulty"},
                                     {"2", "2", "In Order of Question No"},
                                     {"3", "1", "Option Wise Response"},
                                     {"3", "2", "Most Appropiate Choice"},
                                     {"5", "1", "List of Absent Students"}};
    // Each entry holds group, number and title. The first two are turned into integers so that
    // they are bound as numbers against CRIT1 and ID.
    for (const auto& t : titles)
        EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=601 AND CRIT1=? AND ID=? AND NAME=?",
                       {QString(t[0]).toInt(), QString(t[1]).toInt(), QString(t[2])}),
                  1)
            << t[2];

    // The built-in subjects in number order; the user's 11 stays beside the built-in one.
    QStringList subjects;
    // The conditions on CRIT2, CRIT3 and CRIT4 are part of the check: a built-in subject with
    // other contents there drops out and makes the list too short.
    auto rs = database().query("SELECT NAME FROM T000MASTER WHERE MSTID=600 AND CRIT1=1 AND CRIT2=0 AND "
                               "CRIT3=0 AND CRIT4 IS NULL ORDER BY ID",
                               c);
    for (; rs.ok() && !rs->eof(); rs->moveNext())
        subjects << rs->text("NAME");
    EXPECT_EQ(subjects, (QStringList{"MATH", "SCIENCE", "SOC.SC.", "ENGLISH", "GUJRATI", "COMPUTER", "PT",
                                     "PHYSICS", "CHEMISTRY", "BIOLOGY", "OTHER SUB"}));
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=600 AND ID=11 AND CRIT1=0 AND NAME='MY OWN'"), 1);

    for (const char* t : {"T615PHOTO", "T616DATA", "TBLUPLOAD", "TBLVALUE"})
        EXPECT_FALSE(database().tableExists(t, c)) << t;
    // Only the length is compared, since the engines spell the type itself differently.
    for (const char* t : {"TMPOMR", "TMPOMR1", "T601DATA", "T609STUDENT"})
        EXPECT_TRUE(columnTypeOf(c, t, "STID").endsWith("(50)"))
            << t << " " << columnTypeOf(c, t, "STID").toStdString();
    EXPECT_TRUE(columnTypeOf(c, "T603ANSWER", "MQNO").endsWith("(5)"));
    exec(c, "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (6, 1, '3')");
    EXPECT_EQ(value(c, "SELECT TAGID FROM T603ANSWER WHERE EXID=6").toInt(), 0) << "TAGID defaults to 0";
    EXPECT_EQ(value(c, "SELECT MQNO FROM T603ANSWER WHERE EXID=5").toString(), "12");

    // Step 13 finds TAGID and changes nothing; step 24 copies BLOCKID again over what MQNO held.
    exec(c, "UPDATE T603ANSWER SET TAGID=4, MQNO='x'");
    const QStringList answerColumns = columnsOf(c, "T603ANSWER");
    setVersion(c, 12);
    upgradeTo(13);
    EXPECT_EQ(columnsOf(c, "T603ANSWER"), answerColumns);
    // Both answer rows still hold 4. Adding the column anew, or resetting it, would have lost
    // that.
    EXPECT_EQ(rows(c, "SELECT * FROM T603ANSWER WHERE TAGID=4"), 2);
    setVersion(c, 23);
    upgradeTo(24);
    EXPECT_EQ(rows(c, "SELECT * FROM T603ANSWER WHERE MQNO=BLOCKID"), 2);

    // Step 26 changes nothing but the version.
    setVersion(c, 25);
    // Taken at version 25, and the version is put back to 25 before the second dump, so only a
    // real change by step 26 could make the two differ.
    const QString before = masterDump(c);
    upgradeTo(26);
    setVersion(c, 25);
    EXPECT_EQ(masterDump(c), before);
}

// TMPOMR1 is a work table and may be missing, but T609STUDENT is required. The first run therefore
// passes and the second one must stop with the version unchanged.
TEST_P(EarlySteps, Step12WidensTheWorkTableOnlyWhenItExistsAndStopsWithoutTheOthers)
{
    const Connection& c = conn();
    ASSERT_TRUE(database().dropTable("TMPOMR1", c).ok());
    upgradeTo(12);
    EXPECT_TRUE(columnTypeOf(c, "TMPOMR", "STID").endsWith("(50)"));

    setVersion(c, 11);
    ASSERT_TRUE(database().dropTable("T609STUDENT", c).ok());
    // Uses its own upgrader, because upgradeTo asserts success and would hide the message.
    SchemaUpgrader upgrader;
    EXPECT_FALSE(upgrader.upgrade(12));
    // The message starts with the name of the procedure that stopped, closed by a carriage return.
    EXPECT_TRUE(upgrader.lastMessage().startsWith("TERMINATING AT PROCEDURE: UPRC0012\r"))
        << upgrader.lastMessage().toStdString();
    // The version moves on only after a completed step, so the next start tries step 12 again.
    EXPECT_EQ(version(c), 11);
}

// Stops at several versions between 27 and 58 to see rows before later steps rewrite them, and
// closes with the column types at 58. The stops must stay in rising order.
TEST_P(EarlySteps, RowsShapesAndColumnTypesOfSteps27To58)
{
    const Connection& c = conn();
    upgradeTo(26);
    exec(c, "INSERT INTO T600SHEET (SHEETID, SHEETNM, SHEETTYPE) VALUES (1, 'A', 1)");
    exec(c, "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, SHAPE) VALUES (1, 1, 'QUESTION', 1), (1, 2, "
            "'QUESTION', 2)");
    upgradeTo(31);

    // The question-paper settings of step 27 and the settings of steps 30 and 31, as they stand then.
    const struct
    {
        int mstid, id;
        const char* name;
        const char* value;
    } written[] = {
        {607, 3, "QUESTION TABLE WIDTH(%)", "100"},
        {607, 4, "QUESTION NO COLUMN WIDTH(%)", "10"},
        {607, 5, "QUESTION TABLE PADDING[TOP,BOTTOM,LEFT,RIGHT]", "1,0,1,0"},
        {607, 6, "QUESTION FONT STYLE[FACE,SIZE,BOLD]", "Arial,10,0"},
        {607, 7, "OPTION TABLE WIDTH(%)", "100"},
        {607, 8, "OPTION NO COLUMN WIDTH(%)", "5"},
        {607, 9, "OPTION TABLE PADDING[TOP,BOTTOM,LEFT,RIGHT]", "1,0,1,0"},
        {607, 10, "OPTION FONT STYLE[FACE,SIZE,BOLD]", "Arial,10,0"},
        {602, 30, "STORE IMAGES INTO DATABASE [0=NO;1=YES]", "0"},
        {602, 31, "BARCODE READING TYPE [0=Code 39;1=Code 2 of 5]", "0"},
        {602, 32, "SUFFIX FOR DUPLEX SHEETS", "_1"},
    };
    for (const auto& w : written) {
        SCOPED_TRACE(QString("%1/%2").arg(w.mstid).arg(w.id).toStdString());
        const Setting s = setting(c, w.mstid, w.id);
        EXPECT_EQ(s.count, 1);
        EXPECT_EQ(s.name, w.name);
        EXPECT_EQ(s.crit4, w.value);
        EXPECT_EQ(s.crit1 + s.crit2 + s.crit3, 0);
    }

    // Steps 32 and 33 change nothing but the version.
    const QString at31 = masterDump(c);
    upgradeTo(33);
    setVersion(c, 31);
    EXPECT_EQ(masterDump(c), at31);

    // Setting 41 as step 42 writes it, before step 45 makes it the sheet margin.
    upgradeTo(42);
    // The same row later changes its meaning: step 45 reads it as the bubble size and renames it
    // to the sheet margin, and step 47 then sets "50,50".
    EXPECT_EQ(setting(c, 602, 41).name, "BUBBLE SIZE FACTORE [WIDTH,HEIGHT]");
    EXPECT_EQ(setting(c, 602, 41).crit4, "70,70");

    // Steps 44 and 48 make every round-cornered bubble (shape 1) a plain one; other shapes stay.
    upgradeTo(44);
    const QString shapes = "SELECT SHAPE FROM T600BLOCK WHERE SHEETID=1 AND BLOCKID=?";
    EXPECT_EQ(value(c, shapes, {1}).toInt(), 0);
    // Shape 2 was planted next to shape 1 to show that the update picks by value.
    EXPECT_EQ(value(c, shapes, {2}).toInt(), 2);
    upgradeTo(47);
    // Step 44 has already cleared the shape, so it is set to 1 again; without that, step 48 would
    // have nothing to change.
    exec(c, "UPDATE T600BLOCK SET SHAPE=1 WHERE BLOCKID=1");
    upgradeTo(48);
    EXPECT_EQ(value(c, shapes, {1}).toInt(), 0);

    upgradeTo(52);
    const QString at52 = masterDump(c);
    upgradeTo(53);
    setVersion(c, 52);
    EXPECT_EQ(masterDump(c), at52);
    // The statistics row as step 56 writes it, before step 57 renames it.
    upgradeTo(56);
    // By version 58 the same place in group 2 holds "Statistical Indices" with "6INDICES_IND", so
    // the older title can only be seen at this stop.
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID=601 AND CRIT1=2 AND CRIT2=0 AND CRIT3=3 AND "
                      "ID=1 AND NAME='Test Statistics' AND CRIT4='6INDICES'"),
              1);
    upgradeTo(58);

    // The columns these steps change.
    const struct
    {
        const char* table;
        const char* column;
        const char* type; // the declared type ends so
    } columns[] = {
        {"T600SHEET", "BXDISTH", "REAL"}, {"T600SHEET", "BXDISTV", "REAL"}, {"T600SHEET", "SHTWD", "REAL"},
        {"T600SHEET", "SHTHT", "REAL"},   {"T600BLOCK", "BOXX", "REAL"},    {"T600BLOCK", "BOXY", "REAL"},
        {"T603ANSWER", "BOXX", "REAL"},   {"T603ANSWER", "BOXY", "REAL"},   {"T600SHEET", "SHEETDPI", "(50)"},
        {"T603ANSWER", "VAL", "(255)"},   {"TMPOMR", "TOPIC1", "(255)"},    {"TMPOMR", "TOPIC5", "(255)"},
        {"TMPOMR1", "TOPIC1", "(255)"},   {"TMPOMR1", "TOPIC5", "(255)"},   {"TMPQ", "ET", "REAL"},
        {"TMPQ", "EXID", "INTEGER"},      {"TMPQ", "C10N", "REAL"},         {"TMPQ", "C10S", "(255)"},
    };
    // Only the end of the type is compared, so that "(255)" fits a declared SQLite type as well as
    // the server's "CHARACTER VARYING(255)".
    for (const auto& col : columns)
        EXPECT_TRUE(columnTypeOf(c, col.table, col.column).endsWith(col.type))
            << col.table << "." << col.column << ": " << columnTypeOf(c, col.table, col.column).toStdString();
}

// With both tables gone, the step must neither fail nor create them again.
TEST_P(EarlySteps, Step54PassesOverMissingWorkTables)
{
    const Connection& c = conn();
    upgradeTo(53);
    ASSERT_TRUE(database().dropTable("TMPOMR", c).ok());
    ASSERT_TRUE(database().dropTable("TMPOMR1", c).ok());
    upgradeTo(54);
    EXPECT_FALSE(database().tableExists("TMPOMR", c));
    EXPECT_FALSE(database().tableExists("TMPOMR1", c));
}

// Walks from 58 to 94 with stops at rows that are replaced later, then checks the settings by name
// and value, including their move from CRIT4 to DESCR.
TEST_P(EarlySteps, SettingsAndReportRowsAsSteps59To94LeaveThem)
{
    const Connection& c = conn();
    upgradeTo(58);
    exec(c, "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS) VALUES (5, 1, '1', 'A')");
    // Setting 47 gets 200 here and 300 after version 61, but the table below expects a single row
    // with 100. A stored value of this setting is thus overwritten on the way to 94.
    putSetting(c, 47, "200", "DEFAULT SHEET DPI");
    upgradeTo(61);
    exec(c, "UPDATE T000MASTER SET CRIT4='300' WHERE MSTID=602 AND ID=47");
    upgradeTo(67);
    const QString at67 = masterDump(c);
    // Both dumps are compared at version 67, so the row that holds the version itself does not
    // count as a change.
    upgradeTo(68);
    setVersion(c, 67);
    EXPECT_EQ(masterDump(c), at67) << "step 68 changes nothing";
    // Settings 50 and 52 as steps 71 and 74 write them, before later steps replace them.
    upgradeTo(71);
    EXPECT_EQ(setting(c, 602, 50).name, "CALCULATE MAXIMUM MARKS USING [0=POSITIVE;1=BONUS]");
    EXPECT_EQ(setting(c, 602, 50).crit4, "0");
    upgradeTo(74);
    EXPECT_EQ(setting(c, 602, 52).name, "SHEET EXPORT TYPE [0=COREL;1=SVG]");
    EXPECT_EQ(setting(c, 602, 52).descr, "0");
    // In this wording 1 stands for SVG, while in the final wording SVG is 0. The row must
    // therefore end as 0 for the choice to keep its meaning.
    exec(c, "UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=52");
    upgradeTo(87);
    const QString at87 = masterDump(c);
    upgradeTo(88);
    setVersion(c, 87);
    EXPECT_EQ(masterDump(c), at87) << "step 88 changes nothing";
    upgradeTo(94);

    // Every program and question-paper setting holds its value in DESCR from step 72 on.
    const struct
    {
        int mstid, id;
        const char* name;
        const char* value; // nullptr: not compared (an installation value)
        int crit2 = 0;     // 1 for the export type, as written by step 11
    } expected[] = {
        {602, 6, "SKIP THRESHOLD (UPPER,LOWER) [0-100]", "0,20"},
        {602, 7, "KEY1 LENGTH [0-50]", "0"},
        {602, 13, "KEY2 LENGTH [0-50]", "0"},
        {602, 23, "EXPORT TO[0=CSV;1=Excel;2=Access;3,4=dBase;5=XML]", "0", 1},
        {602, 30, "STORE IMAGES[0=NO;1=DATABASE+FOLDER;2=FOLDER]", "0"},
        {602, 42, "COLOR TO B/W THRESHOLD [1-255]", "128"},
        {602, 43, "DISPLAY READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP]", "0"},
        {602, 46, "CALCULATE R/W/L/C FOR ANALYSIS [0=NO;1=YES]", "1"},
        {602, 47, "DEFAULT SHEET DPI", "100"},
        {602, 48, "CANDIDATE FIELD CAPTIONS", "CANDIDATE ID,CANDIDATE NAME,FATHER,GROUP,OTHER"},
        {602, 49, "BACKUP FOLDER PATH", "RESOURCE/"},
        {602, 50, "SET MINIMUM MARKS [0=NO;1=YES,MARKS]", "0,0"},
        {602, 51, "SAVE SHEETS AS JPG AFTER READ [0=NO;1=YES]", "0"},
        {602, 52, "SHEET EXPORT TYPE [0=SVG;1=OTHER]", "0"},
        {602, 53, "AUTO ACCEPT SKEWED SHEETS [0=NO;1=YES]", "0"},
        {602, 54, "INKSCAPE PROGRAM PATH", nullptr},
        {602, 55, "DEFAULT READ MODE [0=AUTO;1=ALERT;2=MANUAL]", "1"},
        {602, 56, "SQL SERVER CREDENTIALS [SERVER,LOGIN,PASSWORD]", nullptr},
        {602, 57, "CONTINUOUS READING [0=NO;1=YES,PREFIX]", "0"},
        {602, 58, "UPLOAD DATA ON SERVER [0=NO;1=YES]", "0"},
        {602, 59, "CHECK INDEX IN VERTICAL(LT,RT,LB,RB) [0=NO;1=YES]", "0,0,0,0"},
        {602, 60, "SEARCH MARGIN(0=DEFAULT)[LTx,y,RTx,y,LBx,y,RBx,y]", "0,0,0,0,0,0,0,0"},
        {602, 61, "EXPORT PHOTO LINK IN EXCEL [0=NO;1=YES]", "0"},
        {602, 62, "READ/SORT FROM SUB FOLDERS [0=NO;1=YES,PREFIX]", "0"},
        {602, 63, "SHEET EXPORT COUNTS [0=ALL;TOP N]", "0"},
        {607, 11, "FILTER 1 TITLE", "UNIT"},
        {607, 12, "FILTER 2 TITLE", "CHAPTER"},
        {607, 13, "FILTER 3 TITLE", "TOPIC"},
        {607, 14, "FILTER 4 TITLE", "CATEGORY"},
        {607, 15, "FILTER 5 TITLE", "LEVEL"},
        {607, 16, "FILTER 6 TITLE", "TYPE"},
        {607, 17, "OPTIONS IN EXCEL QBANK (4 OR 5)", "5"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(QString("%1/%2").arg(e.mstid).arg(e.id).toStdString());
        // masterRow is used here because it hands back the raw values, so CRIT6 can be checked for
        // Null and DESCR can be read.
        const test::MasterRow r = test::masterRow(c, e.mstid, e.id);
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.name.toString(), e.name);
        EXPECT_TRUE(r.crit6.isNull());
        EXPECT_EQ(r.crit1.toInt() + r.crit3.toInt(), 0);
        EXPECT_EQ(r.crit2.toInt(), e.crit2);
        // The two rows without an expected value are still checked for name, count and number
        // columns.
        if (e.value) {
            EXPECT_EQ(r.descr.toString(), e.value);
        }
    }
    // These two counts cover every row of both kinds, also those not listed above: no value may
    // remain in CRIT4, and no DESCR may be Null.
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID IN (602,607) AND CRIT4 IS NOT NULL"), 0);
    EXPECT_EQ(rows(c, "SELECT * FROM T000MASTER WHERE MSTID IN (602,607) AND DESCR IS NULL"), 0);

    // The report rows of steps 65 and 67 keep their template names in CRIT4.
    const struct
    {
        int group, subGroup, id;
        const char* name;
        const char* report;
    } reports[] = {{2, 1, 3, "Topic Wise Mark List", "6TOPICWISE"},
                   {6, 0, 1, "Brief Chart", "6CHART"},
                   {7, 0, 1, "Answer Key", "6ANSWERKEY"}};
    // Group, sub-group, number, title and template all go into the condition, so a difference in
    // any one of them gives 0 rows.
    for (const auto& r : reports)
        EXPECT_EQ(rows(c,
                       "SELECT * FROM T000MASTER WHERE MSTID=601 AND CRIT1=? AND CRIT2=0 AND CRIT3=? AND "
                       "ID=? AND NAME=? AND CRIT4=?",
                       {r.group, r.subGroup, r.id, QString(r.name), QString(r.report)}),
                  1)
            << r.name;

    EXPECT_TRUE(columnTypeOf(c, "T603ANSWER", "BASICANS").endsWith("(255)"));
    // The answer was stored before the column was widened, so it shows that the change of type
    // keeps the data.
    EXPECT_EQ(value(c, "SELECT BASICANS FROM T603ANSWER WHERE EXID=5").toString(), "A");
    for (const char* t : {"T604LINKQ", "CANDIDATE", "QUESTION", "TBLDATA", "T600OTHER"})
        EXPECT_EQ(rows(c, QString("SELECT * FROM %1").arg(t)), 0) << t;
}

// Follows the chain from 94 to 119 through a table rebuild, steps that only relabel settings, rows
// written twice and the large column change of step 112.
TEST_P(EarlySteps, TablesAndColumnsAsSteps95To119LeaveThem)
{
    const Connection& c = conn();
    upgradeTo(94);
    // TBLDATA holds rows the rebuild drops; two settings that only get a label are missing.
    exec(c, "INSERT INTO TBLDATA (SHEETID, FRMID) VALUES (231, 'F1')");
    // Steps that only rename settings must pass over these two missing rows without inserting
    // them.
    exec(c, "DELETE FROM T000MASTER WHERE MSTID=602 AND ID IN (61, 62)");
    // Setting 43 as step 96 labels it, before step 103 labels it again.
    upgradeTo(96);
    EXPECT_EQ(setting(c, 602, 43).name, "READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP;4=MARK]");
    upgradeTo(97);
    EXPECT_EQ(setting(c, 602, 61).count, 0) << "a label step adds no row";
    EXPECT_EQ(setting(c, 602, 62).count, 0);

    // Steps 102 and 114 change nothing but the version.
    auto changesNothing = [&](int empty) {
        SCOPED_TRACE(empty);
        // Goes to the version just before the step, so that both snapshots enclose that one step
        // alone. The column list is taken too, because the dump covers only the rows of
        // T000MASTER.
        upgradeTo(empty - 1);
        const QString before = masterDump(c);
        const QStringList sheetColumns = columnsOf(c, "T600SHEET");
        upgradeTo(empty);
        setVersion(c, empty - 1);
        EXPECT_EQ(masterDump(c), before);
        EXPECT_EQ(columnsOf(c, "T600SHEET"), sheetColumns);
        // The version was set back for the comparison, so the step runs once more to leave the
        // database where the caller expects it.
        upgradeTo(empty);
    };
    changesNothing(102);
    upgradeTo(104);
    EXPECT_EQ(rows(c, "SELECT * FROM TBLDATA"), 0) << "step 104 drops the table with its rows";
    // The exact list also fixes the column order of the rebuilt table.
    EXPECT_EQ(columnsOf(c, "TBLDATA"),
              (QStringList{"ID", "SHEETID", "FRMID", "STN", "STS", "C1N", "C1S", "C2N", "C2S", "C3N", "C3S",
                           "FILENM", "READTIME", "BLKNM", "READVAL", "SHEETREADID"}));

    // The question-paper rows as step 109 writes them, before step 111 writes them again.
    upgradeTo(109);
    // Each entry holds the number, the name and the value, which by now is kept in DESCR.
    const char* const questionPaper[][3] = {
        {"24", "TOTAL TEST FORM NO.", "0"},
        {"25", "TEST FORM PREFIX & START NO. [PREFIX,N]", "TEST,1"},
        {"26", "BOOKLET PREFIX & START NO. [PREFIX,N]", "BOOKLET,1"},
        {"28", "COVER/TITLE/BLANK PAGES ON START IN TEMPLATE [N]", "0"},
        {"29", "INSERT BLANK PAGES AT THE END [N]", "0"},
    };
    for (const auto& q : questionPaper) {
        const Setting row = setting(c, 607, QString(q[0]).toInt());
        EXPECT_EQ(row.count, 1) << q[1];
        EXPECT_EQ(row.name, q[1]);
        EXPECT_EQ(row.descr, q[2]) << q[1];
    }

    upgradeTo(112);
    // Step 112: the widened text columns, and the columns added at the end of three tables.
    const char* const widened[][2] = {
        {"QVALUE", "OPT"},        {"QVALUE", "OPTMARK"},    {"T000MASTER", "NAME"},
        {"T000MASTER", "CRIT6"},  {"T600SHEET", "SHEETNM"}, {"T600SHEET", "SHEETDPI"},
        {"T600BLOCK", "BLKNM"},   {"T600OTHER", "BLKNM"},   {"T601DATA", "STID"},
        {"T601DATA", "REMARK"},   {"T602QTYPE", "QTYPE"},   {"T603ANSWER", "BLOCKID"},
        {"T603ANSWER", "MQNO"},   {"T605TEST", "EXNAME"},   {"T606SUBJECT", "NOTE"},
        {"T609STUDENT", "PHONE"}, {"T612PART", "PARTCODE"}, {"T613READ", "VAL"},
        {"TMPOMR", "S5NM"},       {"TMPOMR1", "PHONE"},
    };
    // A sample of columns from many tables; each must now report a length of 255.
    for (const auto& w : widened)
        EXPECT_TRUE(columnTypeOf(c, w[0], w[1]).endsWith("(255)"))
            << w[0] << "." << w[1] << ": " << columnTypeOf(c, w[0], w[1]).toStdString();
    const QStringList extra{"C1S", "C2S", "C3S", "C4S", "C5S", "C1N", "C2N", "C3N", "C4N", "C5N"};
    EXPECT_EQ(
        columnsOf(c, "T600SHEET").mid(columnsOf(c, "T600SHEET").size() - 26),
        QStringList({"SHEETOPTS", "SHEETVALS", "SHTIMG1", "SHTIMG2", "SHTPDF", "SHTCDR", "SHTSVG", "SHTOTH",
                     "UPTM1", "UPIP1", "UPTM2", "UPIP2", "DWTM1", "DWIP1", "DWTM2", "DWIP2"}) +
            extra);
    EXPECT_EQ(columnsOf(c, "T600BLOCK").mid(columnsOf(c, "T600BLOCK").size() - 14),
              QStringList({"BLKOPTS", "BLKVALS", "BLKOTH", "BLKIMG"}) + extra);
    EXPECT_EQ(columnsOf(c, "T600OTHER").mid(columnsOf(c, "T600OTHER").size() - 12),
              QStringList({"BLKIMAGE", "DGNOTH"}) + extra);
    EXPECT_EQ(columnTypeOf(c, "T600SHEET", "C5N"), columnTypeOf(c, "T600BLOCK", "C5N"));
    EXPECT_TRUE(columnTypeOf(c, "T600SHEET", "UPIP1").endsWith("(255)"));

    changesNothing(114);

    // A database at version 118 runs step 119 alone.
    upgradeTo(118);
    // Both labels are overwritten by hand. Setting 59 is labelled again by step 119, while setting
    // 7 would get its label back only if step 118 ran again.
    exec(c, "UPDATE T000MASTER SET NAME='MINE' WHERE MSTID=602 AND ID IN (7, 59)");
    upgradeTo(119);
    EXPECT_EQ(setting(c, 602, 7).name, "MINE") << "step 118 does not run again";
    const test::MasterRow timeline = test::masterRow(c, 602, 59);
    // The label is spread over two columns: NAME holds it up to "[0=HORIZONTAL;" and CRIT6 holds
    // the rest.
    EXPECT_EQ(timeline.name.toString(), "INDEX IN TIMELINE(LT,RT,LB,RB) [0=HORIZONTAL;");
    EXPECT_EQ(timeline.crit6.toString(), "1=VERTICAL]");
}

TEST_P(EarlySteps, OnlineBranchValuesAreDeleted)
{
    // This local name is a registry path and hides the fixture's database pointer within the test.
    const QString base = "HKEY_CURRENT_USER\\Software\\Brisko\\";
    for (const char* v : {"INSTID", "INSTST", "INSTNM", "GEXIDS"})
        Registry::setText(base + v, "1");
    upgradeTo(23);
    for (const char* v : {"INSTID", "INSTST", "INSTNM"})
        EXPECT_EQ(Registry::text(base + v), "") << v;
    // GEXIDS lies under the same key but is not among the values to delete, so it shows that the
    // key is not cleared as a whole.
    EXPECT_EQ(Registry::text(base + "GEXIDS"), "1");
    // Written again after the first deletion, to show that a step between 24 and 26 deletes it
    // once more.
    Registry::setText(base + "INSTNM", "again");
    upgradeTo(26);
    EXPECT_EQ(Registry::text(base + "INSTNM"), "");
    // The steps leave this value in place, so the test removes it itself.
    Registry::remove(base + "GEXIDS");
}

// Step 39 puts back settings that are missing and renames those that exist without touching their
// value. Rows 35 and 37 are deleted, row 34 is altered and row 36 is left as it was, to cover each
// situation.
TEST_P(EarlySteps, RestoredSettingsOfStep39)
{
    const Connection& c = conn();
    upgradeTo(38);
    exec(c, "DELETE FROM T000MASTER WHERE MSTID=602 AND ID IN (35, 37)");
    exec(c, "UPDATE T000MASTER SET NAME='OLD NAME', CRIT4='3' WHERE MSTID=602 AND ID=34");
    upgradeTo(39);
    EXPECT_EQ(setting(c, 602, 35).crit4, "Courier New,5");
    EXPECT_EQ(setting(c, 602, 37).name, "ID REPLACE 2[0=OFF/COLUMN NO,VALUES=v1|v2|...]");
    const Setting s34 = setting(c, 602, 34);
    EXPECT_EQ(s34.count, 1);
    EXPECT_EQ(s34.name, "DIGITS FOR TEST SERIES[1,2,3]");
    EXPECT_EQ(s34.crit4, "3") << "an existing row keeps its value";
    // A row that was present all along must not be inserted a second time.
    EXPECT_EQ(setting(c, 602, 36).count, 1);
}

// Complements the test with both work tables missing: here one of them exists and holds data, so
// the change of its columns and the passing over of the other happen in the same run.
TEST_P(EarlySteps, TopicColumnsAndStatisticsTableOfSteps54And55)
{
    const Connection& c = conn();
    upgradeTo(53);
    // Only the work table that exists is changed.
    ASSERT_TRUE(database().dropTable("TMPOMR", c).ok());
    exec(c, "INSERT INTO TMPOMR1 (STID, TOPIC1) VALUES ('1', 'algebra')");
    upgradeTo(55);
    EXPECT_EQ(value(c, "SELECT TOPIC1 FROM TMPOMR1").toString(), "algebra");
    EXPECT_FALSE(database().tableExists("TMPOMR", c));
    EXPECT_EQ(setting(c, 602, 39).name, "AUTO ID [0=NO;1=YES;2=YES+CHK]");
    // Step 55 leaves the statistics table empty, whatever it held.
    exec(c, "INSERT INTO TMPQ (EXID, C10S) VALUES (1, 'x')");
    // The row was added after step 55 had run, so the step is repeated to show that it also clears
    // a filled table.
    setVersion(c, 54);
    upgradeTo(55);
    EXPECT_EQ(rows(c, "SELECT * FROM TMPQ"), 0);
}

// A step's changes and its version number belong together. The failure is placed after the step's
// first change, so an incomplete undo would leave setting 39 renamed.
TEST_P(EarlySteps, AStepFailingHalfWayIsUndoneAndRunsAgain)
{
    const Connection& c = conn();
    upgradeTo(54);
    // A view named like the statistics table: step 55 renames setting 39, then cannot drop TMPQ.
    exec(c, "CREATE VIEW TMPQ AS SELECT ID FROM T000MASTER");
    {
        SchemaUpgrader upgrader;
        // Version 58 is asked for, but the chain ends at the failing step 55. Both engines refuse
        // to drop a view with DROP TABLE, which makes the failure certain.
        EXPECT_FALSE(upgrader.upgrade(58));
        EXPECT_TRUE(upgrader.lastMessage().startsWith("TERMINATING AT PROCEDURE: DropTable\r"))
            << upgrader.lastMessage().toStdString();
    }
    // The version still names the last completed step, so the next run begins with step 55 again.
    EXPECT_EQ(version(c), 54);
    EXPECT_EQ(setting(c, 602, 39).name, "AUTO ID ON SHEET READ [0=NO;1=YES]")
        << "the step's rename is undone";
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller shows the message";

    exec(c, "DROP VIEW TMPQ");
    // Once the view is gone, the same step and those after it go through without any other repair.
    upgradeTo(58);
    EXPECT_EQ(setting(c, 602, 39).name, "AUTO ID [0=NO;1=YES;2=YES+CHK]");
    EXPECT_TRUE(database().tableExists("TMPQ", c));
}

// Runs every test of the fixture once per engine. The engine's name becomes part of the test name,
// so a failure shows which database it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, EarlySteps, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
