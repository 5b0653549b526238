// The exports to the exchange server on the test PostgreSQL server: the
// sheet-data export table and the timesheet table.

#include "ViewStoreFixture.h"
#include "dataview/ServerTableExport.h"
#include "dataview/TimesheetExport.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Makes every column text of width 50, whatever it holds. The width matters to the tests: a
// 60-character value is too long for a table made from these columns.
Recordset textTable(const QStringList& columns, const QList<QVariantList>& rows)
{
    return test::memoryTable(columns, rows, FieldType::VarWChar, 50);
}

// The bar's figures as the export reports them, "done/total".
struct RowReports : ProgressObserver
{
    void quietProgress(int done, int total) override { seen << QStringLiteral("%1/%2").arg(done).arg(total); }
    QStringList seen;
};

// Every test works in a database of its own, so tables and row numbers left by one test don't
// reach another.
class ServerExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VENDREL_REQUIRE_PG();
        server = test::PgServer::instance().connect(test::PgServer::instance().createDatabase("dvx"));
        ASSERT_TRUE(server.isOpen());
    }
    // One text per result row, with the fields joined by a bar and Null shown as <null>. Tests
    // that have a local variable named rows must call it through this->.
    QStringList rows(const QString& sql) const { return test::rowTexts(server, sql); }
    Connection server;
};

} // namespace

// The first table passed in decides the columns of a table that has to be made, the second holds
// what is written. F002 is only in the first, so it becomes a column and stays Null.
TEST_F(ServerExportTest, ANewTableTakesTheShownColumnsBetweenIdAndTimeStamp)
{
    // F002 is shown but not ticked: the new table has it, the rows leave it Null.
    const Recordset shown = textTable({"FRMID", "F001", "F002"}, {{"100", "A", "x"}, {"200", "B", "y"}});
    const Recordset rows = textTable({"FRMID", "F001"}, {{"100", "A"}, {"200", "B"}});
    int asked = 0;
    RowReports bar;
    // The callback counts its calls and answers Yes, so asked tells whether the export had a
    // question at all.
    auto done = exportToServerTable(
        shown, rows, "SHEET DATA 231", server, [&](const QStringList&) { return ++asked, true; }, {}, bar);
    ASSERT_TRUE(done) << done.error().description.toStdString();
    EXPECT_TRUE(done->created);
    EXPECT_EQ(done->rows, 2);
    EXPECT_EQ(asked, 0);
    // One report before the first row and one after each row.
    EXPECT_EQ(bar.seen, (QStringList{"0/2", "1/2", "2/2"}));
    // The table name keeps its capitals and spaces and so needs quotes in SQL. The column names
    // are in lower case, which lets the queries below write them unquoted in any case, as
    // PostgreSQL folds such names.
    EXPECT_EQ(
        this->rows("SELECT column_name FROM information_schema.columns WHERE table_name='SHEET DATA 231' "
                   "ORDER BY ordinal_position"),
        (QStringList{"dtexid", "frmid", "f001", "f002", "dtextmst"}));
    EXPECT_EQ(this->rows("SELECT DTEXID, FRMID, F001, F002, DTEXTMST IS NOT NULL FROM \"SHEET DATA 231\" "
                         "ORDER BY DTEXID"),
              (QStringList{"1|100|A|<null>|true", "2|200|B|<null>|true"}));

    // A merge column has no place in a table made from the shown columns:
    // the first row fails on it (3265, nothing asked), no row is written
    // and the table made stays, empty.
    const Recordset merged = textTable({"FRMID", "XLNAME"}, {{"100", "Asha"}});
    RowReports none;
    auto failed = exportToServerTable(
        shown, merged, "with merge", server, [&](const QStringList&) { return ++asked, true; }, {}, none);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().number, 3265);
    EXPECT_TRUE(failed.error().description.contains("XLNAME")) << failed.error().description.toStdString();
    EXPECT_EQ(asked, 0);
    // Not even 0/1 is reported: the unknown column is found before the progress starts, unlike a
    // value the server refuses.
    EXPECT_TRUE(none.seen.isEmpty());
    EXPECT_EQ(this->rows("SELECT COUNT(*) FROM \"with merge\""), QStringList{"0"});
    // The next export to that name finds the table and asks about the merge
    // column; Yes writes the row without it.
    auto again = exportToServerTable(
        shown, merged, "with merge", server, [&](const QStringList&) { return ++asked, true; }, {}, none);
    ASSERT_TRUE(again) << again.error().description.toStdString();
    EXPECT_EQ(asked, 1);
    // F001 is Null because the merged rows don't carry it. The row gets number 1, so the failed
    // export has used up no number.
    EXPECT_EQ(this->rows("SELECT DTEXID, FRMID, F001 FROM \"with merge\""), QStringList{"1|100|<null>"});
}

TEST_F(ServerExportTest, AnExistingTableWithoutAColumnAsksFirst)
{
    RowReports bar;
    const Recordset first = textTable({"FRMID"}, {{"1"}});
    // No callbacks are needed here: the table is made from the very columns that are written, so
    // nothing can be missing.
    ASSERT_TRUE(exportToServerTable(first, first, "target", server, {}, {}, bar));
    // The lower-case frmid must match the table's FRMID, which leaves F009 as the one column to
    // ask about.
    const Recordset wider = textTable({"frmid", "F009"}, {{"2", "x"}});
    QStringList askedAbout;
    auto declined = exportToServerTable(
        wider, wider, "target", server,
        [&](const QStringList& missing) {
            askedAbout = missing;
            return false;
        },
        {}, bar);
    // A No is a successful result with declined set, not an error, so a caller has to look at
    // both.
    ASSERT_TRUE(declined);
    EXPECT_TRUE(declined->declined);
    EXPECT_EQ(askedAbout, QStringList{"F009"});
    EXPECT_EQ(rows("SELECT FRMID FROM target ORDER BY DTEXID"), QStringList{"1"});

    auto accepted = exportToServerTable(
        wider, wider, "target", server, [](const QStringList&) { return true; }, {}, bar);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->leftOut, QStringList{"F009"});
    // An export to an existing table adds to its rows and does not replace them.
    EXPECT_EQ(rows("SELECT FRMID FROM target ORDER BY DTEXID"), (QStringList{"1", "2"}));

    // None of the export's columns in the table: after Yes each row is
    // written with its number and time stamp alone.
    const Recordset other = textTable({"F010", "F011"}, {{"a", "b"}, {"c", "d"}});
    auto bare = exportToServerTable(
        other, other, "target", server, [](const QStringList&) { return true; }, {}, bar);
    ASSERT_TRUE(bare) << bare.error().description.toStdString();
    EXPECT_EQ(bare->rows, 2);
    // The numbering goes on from the rows already there, 3 and 4 after 1 and 2.
    EXPECT_EQ(rows("SELECT DTEXID, FRMID, DTEXTMST IS NOT NULL FROM target ORDER BY DTEXID"),
              (QStringList{"1|1|true", "2|2|true", "3|<null>|true", "4|<null>|true"}));
}

TEST_F(ServerExportTest, AFailedRowWritesNoRowAtAll)
{
    QSqlQuery q(server.database());
    // The table has no DTEXID or DTEXTMST, yet no question is needed and the first row goes in, as
    // the report 1/3 below shows. The int column is there to refuse the second row's text.
    ASSERT_TRUE(runQuery(q, "CREATE TABLE counted (FRMID varchar(10), F001 int)"));
    const Recordset rows = textTable({"FRMID", "F001"}, {{"1", "5"}, {"2", "not a number"}, {"3", "7"}});
    RowReports bar;
    auto done = exportToServerTable(rows, rows, "counted", server, {}, {}, bar);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().description.contains("not a number")) << done.error().description.toStdString();
    // Row 1 had been accepted by the server and is taken back with the rest.
    EXPECT_TRUE(this->rows("SELECT * FROM counted").isEmpty());
    // The reports stop at the last row that went in. They tell of progress, not of rows kept: 1/3
    // was shown though the table ends up empty.
    EXPECT_EQ(bar.seen, (QStringList{"0/3", "1/3"}));

    // A table the failed export made stays, without rows.
    const Recordset tooLong = textTable({"FRMID"}, {{"1"}, {QString(60, 'x')}});
    // Making the table and writing the rows are undone separately: the 60-character value takes
    // back row 1 but not the table.
    ASSERT_FALSE(exportToServerTable(tooLong, tooLong, "fresh", server, {}, {}, bar));
    EXPECT_EQ(this->rows("SELECT COUNT(*) FROM fresh"), QStringList{"0"});

    // A table that cannot be made (a column name longer than the server
    // keeps): that failure is told first, then the export fails on the
    // table that is not there.
    const Recordset longName = textTable({"FRMID", QString(70, 'Q')}, {{"1", "x"}});
    // PostgreSQL keeps 63 bytes of a name by default, so 70 letters can't be stored whole.
    QList<Error> told;
    auto unmade = exportToServerTable(
        longName, longName, "unmade", server, {}, [&](const Error& failure) { told << failure; }, bar);
    ASSERT_FALSE(unmade);
    // The failure to make the table arrives only through the callback; the returned error is the
    // later one, about the absent table.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].description.contains(QString(70, 'Q'))) << told[0].description.toStdString();
    EXPECT_TRUE(unmade.error().description.contains("unmade")) << unmade.error().description.toStdString();
    EXPECT_TRUE(this->rows("SELECT relname FROM pg_class WHERE relname='unmade'").isEmpty());
}

// Four forms cover the four outcomes: two become entries, one is skipped for its Null year and one
// is set aside for its 8.5 hours. Column names match in any case, as Normal Hrs here and NORMAL
// HRS in the writing test both do.
TEST(TimesheetPlan, ReadsTheFormsAsTimesheetEntries)
{
    const QStringList columns{"FRMID",      "YEAR",       "MONTH",      "C3S",  "PROJECT",
                              "Normal Hrs", "NORMAL O.T", "FRIDAY O.T", "BONUS"};
    const Recordset shown = textTable(columns, {{"", "2024", "5", "3", "7", "8", "1", QVariant(), "12A"},
                                                {"11", "", "5", "3", "7", "8", "0", "0", "0"},
                                                {"12", QVariant(), "5", "3", "7", "8", "0", "0", "0"},
                                                {"13", "2024", "5", "4", "7", "8.5", "0", "0", "0"}});
    auto plan = planTimesheet(shown);
    ASSERT_TRUE(plan) << plan.error().description.toStdString();
    ASSERT_EQ(plan->entries.size(), 2u);
    EXPECT_EQ(plan->entries[0].employee, "-");
    // The order is year, month, day (C3S), project, normal hours, overtime, Friday overtime and
    // bonus. The Null Friday overtime counts as 0, where a Null year drops the form, and 12A is
    // read up to its first letter as 12.
    EXPECT_EQ(plan->entries[0].numbers, (std::array<qint64, 8>{2024, 5, 3, 7, 8, 1, 0, 12}));
    EXPECT_EQ(plan->entries[1].numbers[0], 0); // an empty year
    EXPECT_EQ(plan->skipped, 1);               // a Null year
    EXPECT_EQ(plan->notWholeForms, QStringList{"13"});

    EXPECT_EQ(planTimesheet(textTable(columns, {})).error().number, 700);
    auto missing = planTimesheet(textTable({"FRMID", "YEAR"}, {{"1", "2"}}));
    ASSERT_FALSE(missing);
    // YEAR is present, so the first column found missing is MONTH; the message names that one
    // alone.
    EXPECT_EQ(missing.error().description, "[MONTH] COLUMN NO FOUND!");
}

TEST_F(ServerExportTest, TimesheetWritesAFormOnceUnlessAskedAgain)
{
    const QStringList columns{"FRMID",      "YEAR",       "MONTH",      "C3S",  "PROJECT",
                              "NORMAL HRS", "NORMAL O.T", "FRIDAY O.T", "BONUS"};
    const Recordset shown = textTable(columns, {{"501", "2024", "5", "3", "7", "8", "1", QVariant(), "2"},
                                                {"502", "2024", "5", "3", "7", "6", "0", "0", "0"}});
    auto plan = planTimesheet(shown);
    ASSERT_TRUE(plan);
    // The sheet's read-data table must exist on the server before anything is written; without it
    // the answer is 1213.
    auto noReadData = writeTimesheet(*plan, server, TimesheetSheetId, {});
    ASSERT_FALSE(noReadData);
    EXPECT_EQ(noReadData.error().number, 1213);

    QSqlQuery q(server.database());
    // Its presence is enough: it holds no rows and none of the timesheet columns. The number in
    // its name has to agree with TimesheetSheetId.
    ASSERT_TRUE(runQuery(q, "CREATE TABLE TBLDATA_1516001 (SRID int)"));
    auto first = writeTimesheet(*plan, server, TimesheetSheetId, [](const QStringList&) { return true; });
    ASSERT_TRUE(first) << first.error().description.toStdString();
    EXPECT_EQ(first->written, 2);
    QStringList askedAbout;
    // The same plan again: both forms are found in the table, and the callback gets them in one
    // list. No writes neither of them and still counts as success.
    auto second = writeTimesheet(*plan, server, TimesheetSheetId, [&](const QStringList& forms) {
        askedAbout = forms;
        return false;
    });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->written, 0);
    EXPECT_EQ(second->alreadyThere, 2);
    EXPECT_EQ(askedAbout, (QStringList{"501", "502"}));
    EXPECT_EQ(
        rows("SELECT strEmployeeNO, intYear, intMonth, intDay, intProject, intNHrs, intOTHrs, intHOTHrs, "
             "intBonus FROM tblTimeSheet ORDER BY strEmployeeNO"),
        (QStringList{"501|2024|5|3|7|8|1|0|2", "502|2024|5|3|7|6|0|0|0"}));
    auto again = writeTimesheet(*plan, server, TimesheetSheetId, [](const QStringList&) { return true; });
    ASSERT_TRUE(again);
    // Yes adds the forms a second time beside the first rows, hence 4 rows below and not 2.
    EXPECT_EQ(again->written, 2);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tblTimeSheet"), QStringList{"4"});

    // One form with a fraction refuses the whole plan, though its two entries are whole and could
    // be written.
    TimesheetPlan fractional = *plan;
    fractional.notWholeForms << "503";
    EXPECT_FALSE(writeTimesheet(fractional, server, TimesheetSheetId, {}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tblTimeSheet"), QStringList{"4"});

    // A form number longer than the column's 15 characters fails on the
    // server: the forms saved before it stay, the ones after it are not added.
    const Recordset longForm =
        textTable(columns, {{"601", "2024", "6", "1", "7", "8", "0", "0", "0"},
                            {QString(16, '9'), "2024", "6", "1", "7", "8", "0", "0", "0"},
                            {"603", "2024", "6", "1", "7", "8", "0", "0", "0"}});
    // Planning does not check the length of the form number, so the failure only comes when the
    // row reaches the server.
    auto partPlan = planTimesheet(longForm);
    ASSERT_TRUE(partPlan);
    auto part = writeTimesheet(*partPlan, server, TimesheetSheetId, {});
    ASSERT_FALSE(part);
    EXPECT_TRUE(part.error().description.contains(QString(16, '9')))
        << part.error().description.toStdString();
    // Unlike the sheet-data export, each form is kept as soon as it is written. Month 6 picks out
    // these forms from the month 5 rows above.
    EXPECT_EQ(rows("SELECT strEmployeeNO FROM tblTimeSheet WHERE intMonth=6"), QStringList{"601"});
}
