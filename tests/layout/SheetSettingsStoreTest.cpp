#include "layout/SheetSettingsStore.h"
#include "layout/SheetSettingsText.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "platform/db/TransactionGuard.h"

#include "support/EngineConnection.h"
#include "support/TempProgramFolder.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

const QString B = QString(QChar(0x00A6)); // "¦"
const QString I = QString(QChar(0x00A1)); // "¡"

// "S005=30|S006=0,15" written with the real separators.
QString opts(QString s)
{
    return s.replace('|', B).replace('=', I);
}

TEST(SheetSettingsText, ReadingRule)
{
    struct Case
    {
        QString text;
        QList<QPair<int, QString>> items;
    } cases[] = {
        {opts("|S005=30|S006=0,15|"), {{5, "30"}, {6, "0,15"}}},
        {opts("S005=30|S007="), {{5, "30"}, {7, ""}}}, // no outer separators, empty value
        {opts("|S105=x||junk|S060=60,60|"),
         {{105, "x"}, {60, "60,60"}}},    // empty pieces and pieces without "¡"
        {opts("|S005=a=b|"), {{5, "a"}}}, // a value is cut at the next "¡"
        {opts("|S12ab=v|"), {{12, "v"}}}, // leading digits only
        {"", {}},
        {"plain text", {}},
    };
    for (const Case& c : cases) {
        const auto items = SheetSettingsText::parse(c.text);
        ASSERT_EQ(items.size(), c.items.size()) << c.text.toStdString();
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].id, c.items[i].first);
            EXPECT_EQ(items[i].value, c.items[i].second);
        }
    }
    EXPECT_EQ(SheetSettingsText::itemText(5, "30"), "S005" + I + "30");
    EXPECT_EQ(SheetSettingsText::itemText(60, ""), "S060" + I);
    EXPECT_EQ(SheetSettingsText::itemText(105, "x"), "S105" + I + "x");
    EXPECT_EQ(SheetSettingsText::itemText(1234, "x"), "S1234" + I + "x");

    EXPECT_TRUE(SheetSettingsText::isPresent(opts("|S005=1")));
    EXPECT_FALSE(SheetSettingsText::isPresent(opts("S005=1")));
    EXPECT_FALSE(SheetSettingsText::isPresent(opts("|S005|")));
    EXPECT_EQ(SheetSettingsText::sheetDpiParts("5,5,5,5;9,9"), QStringList({"5,5,5,5", "9,9", "1"}));
    EXPECT_EQ(SheetSettingsText::sheetDpiParts("a;b;c;d"), QStringList({"a", "b", "c"}));
    // An empty part is a missing one.
    EXPECT_EQ(SheetSettingsText::sheetDpiParts(";"), QStringList({"1,1,1,1", "7,7", "1"}));
    EXPECT_EQ(SheetSettingsText::sheetDpiParts(" ;9,9;"), QStringList({"1,1,1,1", "9,9", "1"}));
    EXPECT_EQ(SheetSettingsText::sheetDpiParts("5,5,5,5;;0"), QStringList({"5,5,5,5", "7,7", "0"}));
}

TEST(SheetSettingsText, DefaultsSkipGlobalSettingsOnly)
{
    const QString defaults = SheetSettingsText::defaultSheetOpts();
    EXPECT_EQ(defaults.size(), 296);
    const auto items = SheetSettingsText::parse(defaults);
    ASSERT_EQ(items.size(), 32);
    EXPECT_EQ(items.front().id, 1);
    EXPECT_EQ(items.back().id, 76);
    EXPECT_EQ(items.back().value, "0,0,0,0,0,0,0,0");
    int globals = 0;
    for (const auto& item : items)
        globals += SheetSettingsText::isGlobalSetting(item.id) ? 1 : 0;
    EXPECT_EQ(globals, 1); // S001 travels in the text but is never loaded from it
    for (int id : {19, 21, 33, 73})
        EXPECT_TRUE(SheetSettingsText::isGlobalSetting(id));
    for (int id : {5, 35, 41, 74})
        EXPECT_FALSE(SheetSettingsText::isGlobalSetting(id));
}

// Settings rows and two sheets on either engine; the data database of the
// run is the same connection, as it is for every caller but the settings
// window opened on another one.
class SheetSettings : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::EngineDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        home.state().dataConnection = db->conn;
        store = SheetSettingsStore(db->conn);
        TransactionGuard tx(db->conn); // one commit for the whole fixture
        exec("CREATE TABLE T000MASTER (ID INTEGER, MSTID INTEGER, NAME VARCHAR(255), DESCR VARCHAR(255))");
        exec("CREATE TABLE T600SHEET (SHEETID INTEGER, SHEETNM VARCHAR(255), SHEETDPI VARCHAR(255), "
             "SHEETOPTS TEXT)");
        const QList<QPair<int, QString>> live = {{1, "0"},        {5, "30"},       {6, "0,15"}, {7, "2"},
                                                 {19, "1"},       {21, "5,5,5,5"}, {33, "9,9"}, {35, "Arial"},
                                                 {41, "100,100"}, {60, "60,60"},   {105, "x"}};
        for (const auto& [id, value] : live)
            exec("INSERT INTO T000MASTER (ID, MSTID, DESCR) VALUES (?, 602, ?)", {id, value});
        exec("INSERT INTO T000MASTER (ID, MSTID, DESCR) VALUES (5, 603, 'other list')");
        exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1001001, 'plain')");
        exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1001002, 'second')");
        ASSERT_TRUE(tx.commit());
    }

    void exec(const QString& sql, const QVariantList& params = {})
    {
        Status s = database().execute(sql, db->conn, params);
        ASSERT_TRUE(s.ok()) << sql.toStdString() << ": " << s.error().description.toStdString();
    }

    // The live values; a Null value reads as "<null>".
    QMap<int, QString> live()
    {
        QMap<int, QString> m;
        auto rs = database().openRecordset("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=602", db->conn);
        EXPECT_TRUE(rs.ok());
        for (; rs.ok() && !rs->eof(); rs->moveNext())
            m[rs->value("ID").toInt()] = rs->isNull("DESCR") ? QString("<null>") : rs->text("DESCR");
        return m;
    }

    QString sheet(int id, const QString& column)
    {
        auto rs =
            database().openRecordset("SELECT " + column + " FROM T600SHEET WHERE SHEETID=?", db->conn, {id});
        EXPECT_TRUE(rs.ok() && !rs->eof());
        return rs.ok() && !rs->eof() ? (rs->isNull(column) ? QString("<null>") : rs->text(column))
                                     : QString();
    }

    test::TempProgramFolder home;
    std::unique_ptr<test::EngineDatabase> db;
    SheetSettingsStore store{Connection()};
};

TEST_P(SheetSettings, SheetWithoutTextsUsesTheLiveListAndFallbackMargins)
{
    QString dpi = "untouched";
    auto text = store.readSheetSettings(1001001, db->conn, &dpi);
    ASSERT_TRUE(text.ok()) << text.error().description.toStdString();
    EXPECT_EQ(*text, opts("S005=30|S006=0,15|S007=2|S035=Arial|S041=100,100|S060=60,60|S105=x"));
    EXPECT_EQ(dpi, "1,1,1,1;7,7;1");

    // A missing sheet reads like a bare one.
    auto missing = store.readSheetSettings(4242, db->conn);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(*missing, *text);

    const auto before = live();
    ASSERT_TRUE(store.loadSheetSettings(1001001, db->conn, true).ok());
    auto after = live();
    EXPECT_EQ(after[21], "1,1,1,1");
    EXPECT_EQ(after[33], "7,7");
    EXPECT_EQ(after[1], "1");
    for (int id : before.keys()) {
        if (id != 21 && id != 33 && id != 1) {
            EXPECT_EQ(after[id], before[id]) << id;
        }
    }
}

TEST_P(SheetSettings, LoadSetsSheetItemsButNeverGlobalSettings)
{
    exec("UPDATE T600SHEET SET SHEETOPTS=?, SHEETDPI=? WHERE SHEETID=1001002",
         {opts("|S005=45|S019=2|S021=9,9,9,9|S999=nobody|"), "12,13,14,15;8,6;0"});
    ASSERT_TRUE(store.loadSheetSettings(1001002, db->conn, false).ok());
    auto m = live();
    EXPECT_EQ(m[5], "45");
    EXPECT_EQ(m[19], "1") << "a global setting is not set from a sheet";
    EXPECT_EQ(m[21], "5,5,5,5");
    EXPECT_EQ(m[6], "0,15") << "a live setting without an item keeps its value";
    EXPECT_FALSE(m.contains(999));

    ASSERT_TRUE(store.loadSheetSettings(1001002, db->conn, true).ok());
    m = live();
    EXPECT_EQ(m[21], "12,13,14,15");
    EXPECT_EQ(m[33], "8,6");
    EXPECT_EQ(m[1], "0");

    // Another list of the master table is not touched.
    auto other = database().openRecordset("SELECT DESCR FROM T000MASTER WHERE MSTID=603", db->conn);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->text("DESCR"), "other list");

    // readSheetSettings hands back the stored text as it stands.
    QString dpi;
    auto text = store.readSheetSettings(1001002, db->conn, &dpi);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, opts("|S005=45|S019=2|S021=9,9,9,9|S999=nobody|"));
    EXPECT_EQ(dpi, "12,13,14,15;8,6;0");
}

TEST_P(SheetSettings, SaveThenLoadRestoresTheSheetsValues)
{
    exec("UPDATE T000MASTER SET DESCR=NULL WHERE MSTID=602 AND ID=7");
    exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=35",
         {"O'Brien Sans"}); // a quote reaches SQL safely
    ASSERT_TRUE(store.saveSheetSettings(1001001, db->conn, true).ok());
    EXPECT_EQ(sheet(1001001, "SHEETOPTS"),
              opts("|S005=30|S006=0,15|S007=|S035=O'Brien Sans|S041=100,100|S060=60,60|S105=x|"));
    EXPECT_EQ(sheet(1001001, "SHEETDPI"), "5,5,5,5;9,9;0");
    EXPECT_EQ(sheet(1001002, "SHEETOPTS"), "<null>") << "only the saved sheet changes";

    // Another sheet is loaded meanwhile, then the first again.
    exec("UPDATE T600SHEET SET SHEETOPTS=?, SHEETDPI='1,2,3,4;5,5;1' WHERE SHEETID=1001002",
         {opts("|S005=77|S007=3|S035=Courier|")});
    ASSERT_TRUE(store.loadSheetSettings(1001002, db->conn, true).ok());
    EXPECT_EQ(live()[5], "77");
    ASSERT_TRUE(store.loadSheetSettings(1001001, db->conn, true).ok());
    auto m = live();
    EXPECT_EQ(m[5], "30");
    EXPECT_EQ(m[7], "") << "a Null value comes back as an empty text, not Null";
    EXPECT_EQ(m[35], "O'Brien Sans");
    EXPECT_EQ(m[21], "5,5,5,5");
    EXPECT_EQ(m[33], "9,9");
    EXPECT_EQ(m[1], "0");
}

TEST_P(SheetSettings, SaveWithoutRowsOrSheet)
{
    // No sheet: nothing changes, whatever withMarginsText says.
    for (bool dpi : {false, true})
        ASSERT_TRUE(store.saveSheetSettings(0, db->conn, dpi).ok());
    EXPECT_EQ(sheet(1001001, "SHEETOPTS"), "<null>");
    EXPECT_EQ(sheet(1001001, "SHEETDPI"), "<null>");

    // Without withMarginsText the margins text stays.
    exec("UPDATE T600SHEET SET SHEETDPI='3,3,3,3;4,4;0' WHERE SHEETID=1001001");
    ASSERT_TRUE(store.saveSheetSettings(1001001, db->conn, false).ok());
    EXPECT_EQ(sheet(1001001, "SHEETDPI"), "3,3,3,3;4,4;0");

    // Missing and Null rows of settings 21, 33 and 1 take their defaults;
    // with no live rows at all the settings text is empty.
    exec("UPDATE T000MASTER SET DESCR=NULL WHERE MSTID=602 AND ID=21");
    exec("DELETE FROM T000MASTER WHERE MSTID=602 AND ID<>21");
    ASSERT_TRUE(store.saveSheetSettings(1001001, db->conn, true).ok());
    EXPECT_EQ(sheet(1001001, "SHEETDPI"), "10,10,10,10;7,7;1");
    EXPECT_EQ(sheet(1001001, "SHEETOPTS"), "");
    auto text = store.readSheetSettings(1001002, db->conn);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "");
}

TEST_P(SheetSettings, ResetToDefaults)
{
    const auto before = live();
    // Without withMarginsText nothing happens, also for a sheet.
    ASSERT_TRUE(store.resetSheetSettings(1001001, db->conn, false).ok());
    EXPECT_EQ(live(), before);
    EXPECT_EQ(sheet(1001001, "SHEETOPTS"), "<null>");

    // Sheet 0: the live rows only.
    ASSERT_TRUE(store.resetSheetSettings(0, db->conn, true).ok());
    auto m = live();
    EXPECT_EQ(m[1], "1");
    EXPECT_EQ(m[21], "10,10,10,10");
    EXPECT_EQ(m[33], "7,7");
    EXPECT_EQ(m[5], "30");
    EXPECT_EQ(m[7], "0");
    EXPECT_EQ(m[60], "60,60,60,60,60,60,60,60");
    EXPECT_EQ(m[35], "Arial") << "settings the defaults leave out keep their values";
    EXPECT_EQ(m[41], "100,100");
    EXPECT_EQ(m[19], "1");
    EXPECT_FALSE(m.contains(42)) << "a default without a live row adds none";
    EXPECT_EQ(sheet(1001001, "SHEETOPTS"), "<null>");

    // A sheet: its two texts become the defaults, S001 included.
    ASSERT_TRUE(store.resetSheetSettings(1001002, db->conn, true).ok());
    EXPECT_EQ(sheet(1001002, "SHEETDPI"), "10,10,10,10;7,7;1");
    EXPECT_EQ(sheet(1001002, "SHEETOPTS"), SheetSettingsText::defaultSheetOpts());
    EXPECT_EQ(sheet(1001001, "SHEETOPTS"), "<null>");
}

TEST_P(SheetSettings, FailureReachesTheCallerAndWritesNothing)
{
    exec("UPDATE T600SHEET SET SHEETOPTS=?, SHEETDPI='2,2,2,2;3,3;0' WHERE SHEETID=1001001",
         {opts("|S005=45|S006=1,1|")});
    // A closed connection fails every operation with an error value.
    Connection closed;
    QString dpi;
    EXPECT_FALSE(store.loadSheetSettings(1001001, closed, true).ok());
    EXPECT_FALSE(store.saveSheetSettings(1001001, closed, true).ok());
    EXPECT_FALSE(store.resetSheetSettings(1001001, closed, true).ok());
    EXPECT_FALSE(store.readSheetSettings(1001001, closed, &dpi).ok());

    // The settings text cannot be read after the margins were set: the load
    // fails as a whole and the live rows keep their values.
    exec("ALTER TABLE T600SHEET RENAME COLUMN SHEETOPTS TO OPTSOLD");
    const auto before = live();
    EXPECT_FALSE(store.loadSheetSettings(1001001, db->conn, true).ok());
    EXPECT_EQ(live(), before);
}

TEST_P(SheetSettings, EmptyMarginsPartsTakeTheirDefaults)
{
    // A stored margins text with empty parts loads the parts they stand for
    // and is saved back whole, never as ";;1".
    exec("UPDATE T600SHEET SET SHEETDPI=? WHERE SHEETID=1001002", {";"});
    ASSERT_TRUE(store.loadSheetSettings(1001002, db->conn, true).ok());
    auto m = live();
    EXPECT_EQ(m[21], "1,1,1,1");
    EXPECT_EQ(m[33], "7,7");
    EXPECT_EQ(m[1], "1");
    QString dpi;
    ASSERT_TRUE(store.readSheetSettings(1001002, db->conn, &dpi).ok());
    EXPECT_EQ(dpi, "1,1,1,1;7,7;1");
    ASSERT_TRUE(store.saveSheetSettings(1001002, db->conn, true).ok());
    EXPECT_EQ(sheet(1001002, "SHEETDPI"), "1,1,1,1;7,7;1");

    // Empty live values are saved as the default parts.
    exec("UPDATE T000MASTER SET DESCR='' WHERE MSTID=602 AND ID IN (21, 1)");
    exec("UPDATE T000MASTER SET DESCR='  ' WHERE MSTID=602 AND ID=33");
    ASSERT_TRUE(store.saveSheetSettings(1001002, db->conn, true).ok());
    EXPECT_EQ(sheet(1001002, "SHEETDPI"), "10,10,10,10;7,7;1");
}

INSTANTIATE_TEST_SUITE_P(Engines, SheetSettings, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
