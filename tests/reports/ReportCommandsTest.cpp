/*
 * Checks the report commands behind the PDF and preview buttons, the reading of the page fields
 * and the comparison rows of the performance report. The command tests fill a ReportChoice with a
 * template name, headings and an SQLite recordset, call createCandidatePdfs or
 * previewChosenReport, and examine the returned result for its message, focus and folders. An
 * export is judged by the files it leaves in the program folder, a preview by the document that
 * reaches the RecordingPresenter. The comparison tests build their own small tables and read back
 * one row for each candidate and test.
 */
#include "../platform/report/PdfText.h"
#include "ReportTestData.h"

#include "reports/ReportCommands.h"

#include "support/EngineConnection.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>

using namespace vendrel;

namespace {

// Parsing stops at the first character that cannot belong to the number, so "12abc3" gives 12,
// while blanks inside it are skipped, so " 1 2" gives 12. An exact half goes to the even
// neighbour: 2.5 becomes 2 but 3.5 becomes 4, and 0.5 becomes 0. Text without a leading number
// gives 0, the same value as an empty field, so a caller that treats the two differently has to
// look at the text itself.
TEST(PageFieldNumber, ReadsTheLeadingNumberAndRoundsHalvesToEven)
{
    const std::pair<const char*, int> cases[] = {
        {"", 0},      {" ", 0},   {"abc", 0}, {"0", 0},   {"3", 3},     {"2.5", 2},
        {"3.5", 4},   {"2.6", 3}, {"0.5", 0}, {"1.5", 2}, {" 1 2", 12}, {"7 pages", 7},
        {"\t4\n", 4}, {"-3", -3}, {"+5", 5},  {".5", 0},  {"1e1", 10},  {"12abc3", 12},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(pageFieldNumber(QString::fromLatin1(text)), expected) << '"' << text << '"';
}

// The group on STID starts a new page for each candidate, and a detail row takes little height, so
// a candidate with one row fills exactly one page. The three headings are joined by bars in a
// single element, which lets one string comparison cover all of them.
const QByteArray HeadingCard = R"({"format": "vendrel-report/1",
  "groups": [{"field": "STID", "newPage": true}],
  "pageHeader": {"height": 10, "elements": [{"text": "{heading1}|{heading2}|{heading3}", "x": 0, "y": 0, "w": 150, "h": 10}]},
  "detail": {"height": 20, "elements": [{"field": "STNAME", "x": 0, "y": 0, "w": 150, "h": 10}]}})";

// Gives each test a program folder with the CARD template, an SQLite table of three candidates and
// a choice that passes the commands' checks; a test then changes just the part it is about. The
// member order matters: choice is destroyed first, then the presenter, which closes the last view,
// and the database only after both.
class ReportCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The organisation name comes out as the first heading in the expected texts, followed by
        // orderValue as the second and the percent value in the third.
        folder.state().GORGNAME = QStringLiteral("Hill School");
        test::writeTemplate(folder.state().reportsFolder, QStringLiteral("CARD"), HeadingCard);
        choice.chosenReport = QStringLiteral("CARD");
        choice.reportName = QStringLiteral("CARD");
        choice.orderValue = QStringLiteral("1");
        choice.percentValue = QStringLiteral("1");
        choice.cutOff = true;
        choice.reportKind = QStringLiteral("0");
        // The candidates are stored as S2, S1, S3, out of order on purpose, so that a result in
        // candidate order cannot come from the insertion order.
        choice.searchResult =
            test::tableRecordset(db.conn, "TMPOMR", {"STID TEXT", "STNAME TEXT", "EXID INTEGER"},
                                 {{"S2", "Bea", 4}, {"S1", "Ali", 4}, {"S3", "Cy", 4}});
        choice.testIds = QStringLiteral("4");
    }

    // Built anew on each call, so a change a test makes to the folder's state is picked up by the
    // next command.
    ReportOptions options() { return reportOptions(folder.state()); }

    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::EngineDatabase db{SqlEngine::Sqlite};
    test::RecordingPresenter presenter;
    ReportChoice choice;
};

// The text a command's message gives the operator, or "" without one.
QString messageText(const ReportCommandResult& done)
{
    return done.message ? done.message->defaultText : QString();
}

// The fields are checked as start, end, pages per file, and the first bad one decides message and
// focus: with "0" in all three the start is blamed. An empty field is accepted, but a blank one or
// "abc" reads as 0 and is refused. "0.4" rounds to 0 and fails as a page count. A start beyond the
// end, 8 against 5, is reported as a bad start.
TEST_F(ReportCommandsTest, PdfButtonChecksItsFieldsInOrder)
{
    struct Case
    {
        PdfPageFields pages;
        int number;
        const char* message;
        ReportControl focus;
    } cases[] = {
        {{"0", "", ""}, 1145, "INVALID PAGE START NO.!", ReportControl::TextPGSTART},
        {{"abc", "", ""}, 1145, "INVALID PAGE START NO.!", ReportControl::TextPGSTART},
        {{" ", "", ""}, 1145, "INVALID PAGE START NO.!", ReportControl::TextPGSTART},
        {{"", "-1", ""}, 1144, "INVALID PAGE END NO.!", ReportControl::TextPGEND},
        {{"", "", "0.4"}, 1146, "INVALID PAGES/PDF COUNTS!", ReportControl::TextPGSTEP},
        {{"8", "5", ""}, 1145, "INVALID PAGE START NO.!", ReportControl::TextPGSTART},
        {{"0", "0", "0"}, 1145, "INVALID PAGE START NO.!", ReportControl::TextPGSTART},
    };
    for (const Case& c : cases) {
        const ReportCommandResult done = createCandidatePdfs(choice, c.pages, options(), db.conn);
        EXPECT_EQ(done.focus, c.focus) << c.message;
        ASSERT_TRUE(done.message) << c.message;
        EXPECT_EQ(done.message->box, ReportMessage::Box::Exclamation);
        EXPECT_EQ(done.message->number, c.number);
        EXPECT_EQ(done.message->defaultText, QString::fromLatin1(c.message));
    }
    // A refused field must stop the command before it makes the output folder.
    EXPECT_FALSE(QDir(folder.state().GDATAPATH + "CARD_4").exists());

    // Without a chosen report both commands give the same message and put the focus on the report
    // list. Here the page fields are empty, so they cannot be what is refused.
    choice.chosenReport.clear();
    for (const ReportCommandResult& done : {createCandidatePdfs(choice, {}, options(), db.conn),
                                            previewChosenReport(choice, options(), db.conn)}) {
        EXPECT_EQ(done.focus, ReportControl::RepCombo);
        ASSERT_TRUE(done.message);
        EXPECT_EQ(done.message->number, 1165);
        EXPECT_EQ(messageText(done), "SELECT REPORT!");
    }
    EXPECT_EQ(presenter.shown, 0);
    // The commands tell; the window shows.
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Each of the three candidates takes one page, so an end page of 5 cuts nothing off and three
// files appear. The folder is named after the report and the test, CARD_4, and each file after the
// test and the candidate, 4_S2.pdf. The completion message comes back in the result together with
// the absolute folder path.
TEST_F(ReportCommandsTest, PdfButtonWritesTheFilesWithThePercentHeadingAlone)
{
    const ReportCommandResult done = createCandidatePdfs(choice, {"", "5", ""}, options(), db.conn);
    EXPECT_EQ(done.focus, ReportControl::None);
    ASSERT_TRUE(done.message);
    EXPECT_EQ(done.message->box, ReportMessage::Box::Exclamation);
    EXPECT_EQ(done.message->number, 1152);
    EXPECT_EQ(done.message->defaultText, "PDF FILE(S) EXPORTED!");
    const QString pdfFolder = folder.state().GDATAPATH + "CARD_4/";
    EXPECT_EQ(QDir(pdfFolder).entryList(QDir::Files, QDir::Name),
              (QStringList{"4_S1.pdf", "4_S2.pdf", "4_S3.pdf"}));
    EXPECT_EQ(done.folders, QStringList{QDir(pdfFolder).absolutePath()});
    const QString text = test::pdfText(pdfFolder + "4_S2.pdf");
    EXPECT_TRUE(text.contains(QStringLiteral("Hill School|1|1"))) << text.toStdString();
    // Bea is the name in the row of S2, so the file named after a candidate holds that candidate's
    // row.
    EXPECT_TRUE(text.contains(QStringLiteral("Bea")));
}

// Where the templates print rows made from the search, a run still leaves
// the search itself sorted by candidate and at its end, or at the last
// candidate written when the page fields end the run early.
TEST_F(ReportCommandsTest, PdfRunOverRowsMadeForTheTemplateLeavesTheSearchSortedBehindThem)
{
    // With one page per candidate, an end page of 1 ends the run at S1 and an end page of 2 at S2.
    // Empty fields let the run go through S3 and leave the search past its end.
    const struct
    {
        PdfPageFields pages;
        const char* at; // the search's candidate after the run; "" past its end
    } cases[] = {{{}, ""}, {{"", "1", ""}, "S1"}, {{"", "2", ""}, "S2"}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        ++run;
        choice.reportKind = QStringLiteral("2");
        // The table name carries the run number because the tables of earlier runs are still in
        // the same database, where a second CREATE TABLE of that name would fail.
        choice.searchResult = test::tableRecordset(db.conn, QStringLiteral("QROWS%1").arg(run),
                                                   {"STID TEXT", "STNAME TEXT", "EXID INTEGER", "BQNO TEXT"},
                                                   {{"S2", "Bea", 4, "1"},
                                                    {"S3", "Cy", 4, "1"},
                                                    {"S1", "Ali", 4, "1"},
                                                    {"S2", "Bea", 4, "2"},
                                                    {"S1", "Ali", 4, "2"}});
        choice.reportRows = test::tableRecordset(db.conn, QStringLiteral("PRINTED%1").arg(run),
                                                 {"STID TEXT", "STNAME TEXT", "EXID INTEGER"},
                                                 {{"S3", "Cy", 4}, {"S2", "Bea", 4}, {"S1", "Ali", 4}});
        const ReportCommandResult done = createCandidatePdfs(choice, c.pages, options(), db.conn);
        ASSERT_EQ(messageText(done), "PDF FILE(S) EXPORTED!");
        // The position is checked before anything else, since the loop below moves the cursor and
        // would wipe out what the export left behind.
        Recordset search = choice.searchResult;
        EXPECT_EQ(search.eof() ? QString() : search.text("STID"), QLatin1String(c.at));
        // S1 and S2 have two rows each, and the search has to stand on the first of them, the one
        // with BQNO 1.
        EXPECT_TRUE(search.eof() || search.text("BQNO") == QLatin1String("1"));
        QStringList order;
        for (search.moveFirst(); !search.eof(); search.moveNext())
            order << search.text("STID") + QLatin1Char('/') + search.text("BQNO");
        // The rows went in as S2, S3, S1, S2, S1; the sort by candidate brings the two rows of S1
        // and of S2 together, with BQNO 1 still ahead of 2.
        EXPECT_EQ(order, (QStringList{"S1/1", "S1/2", "S2/1", "S2/2", "S3/1"}));
        // Files left by one run would otherwise still lie in the folder when the next run exports
        // into it.
        QDir(folder.state().GDATAPATH + "CARD_4").removeRecursively();
    }
}

// A second report asked for while the files are written (the window lets
// events run) takes a new adapter; the running export goes on to its end.
TEST_F(ReportCommandsTest, ASecondReportDuringAnExportLeavesTheExportWhole)
{
    // Asks for a preview from inside the export's progress call. The preview uses the same choice,
    // and with it the same search result, that the export is working through, so an adapter or
    // cursor shared carelessly between the two would show up as missing files.
    struct SecondRequest : ProgressObserver
    {
        const ReportChoice* choice = nullptr;
        ReportOptions options;
        const Connection* db = nullptr;
        int calls = 0;
        void progress(int, int, const QString&) override
        {
            if (calls++ == 1) { // after the first candidate's file
                const ReportCommandResult preview = previewChosenReport(*choice, options, *db);
                EXPECT_EQ(preview.focus, ReportControl::None);
                EXPECT_FALSE(preview.message) << messageText(preview).toStdString();
            }
        }
    } second;
    second.choice = &choice;
    second.options = options();
    second.db = &db.conn;
    const ReportCommandResult done = createCandidatePdfs(choice, {}, options(), db.conn, &second);
    EXPECT_EQ(done.focus, ReportControl::None);
    EXPECT_EQ(second.calls, 1 + 3); // the start, then each candidate
    EXPECT_EQ(QDir(folder.state().GDATAPATH + "CARD_4/").entryList(QDir::Files).size(), 3);
    // Only the preview goes through the presenter; the export writes its files without showing a
    // document.
    EXPECT_EQ(presenter.shown, 1);
    EXPECT_EQ(messageText(done), "PDF FILE(S) EXPORTED!");
}

TEST_F(ReportCommandsTest, AFailedExportIsNotAnnouncedAsDone)
{
    // chosenReport still says CARD, so the check for a selected report passes and the failure
    // arises later, when no template file named MISSING is found. A failure is told in a plain
    // box, whereas the finished export uses the exclamation box.
    choice.reportName = QStringLiteral("MISSING");
    const ReportCommandResult done = createCandidatePdfs(choice, {}, options(), db.conn);
    EXPECT_EQ(done.focus, ReportControl::None);
    ASSERT_TRUE(done.message);
    EXPECT_EQ(done.message->box, ReportMessage::Box::Plain);
    EXPECT_TRUE(messageText(done).startsWith(QStringLiteral("REPORT FILE NOT FOUND.")))
        << messageText(done).toStdString();
    EXPECT_TRUE(messages.shown.isEmpty());

    // The preview tells its failure the same way.
    const ReportCommandResult preview = previewChosenReport(choice, options(), db.conn);
    ASSERT_TRUE(preview.message);
    EXPECT_EQ(preview.message->box, ReportMessage::Box::Plain);
    EXPECT_EQ(messageText(preview), messageText(done));
    EXPECT_EQ(presenter.shown, 0);
}

// The third heading is the cut-off digit followed directly by percentValue. With the cut-off on,
// "1" becomes "11" and "0" becomes "10"; with it off, "0" stays "0".
TEST_F(ReportCommandsTest, PreviewGivesTheCutOffBeforeThePercentHeading)
{
    struct Case
    {
        const char* order;
        const char* percent;
        bool cutOff;
        const char* headings;
    } cases[] = {
        {"1", "1", true, "Hill School|1|11"},
        {"2", "0", false, "Hill School|2|0"},
        {"0", "0", true, "Hill School|0|10"},
    };
    for (const Case& c : cases) {
        choice.orderValue = QString::fromLatin1(c.order);
        choice.percentValue = QString::fromLatin1(c.percent);
        choice.cutOff = c.cutOff;
        const ReportCommandResult done = previewChosenReport(choice, options(), db.conn);
        EXPECT_EQ(done.focus, ReportControl::None);
        EXPECT_FALSE(done.message) << messageText(done).toStdString();
        ASSERT_TRUE(presenter.lastDocument);
        // The page header holds a single element, so the first text of page 0 is the joined
        // heading line.
        EXPECT_EQ(presenter.lastDocument->pageTexts(0).first(), QString::fromLatin1(c.headings));
        EXPECT_EQ(presenter.lastOptions.title, QStringLiteral("CARD"));
    }
    // Each preview replaced the adapter and so closed the one before.
    EXPECT_EQ(presenter.released, 2);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// The comparison rows of the test performance report.
class PerformanceRowsTest : public ::testing::Test
{
protected:
    // Loads the marks so that the totals are easy to follow: in test 1 A has 40 + 30 = 70, B has
    // 60 + 20 = 80 and C has 10; in test 2 A has 50 and B has 30. TMPOMR names the candidates to
    // compare, and TMPOMR1 carries their final ranks for each test.
    void SetUp() override
    {
        auto table = [&](const QString& name, const QStringList& columns,
                         const std::vector<QVariantList>& rows) {
            test::tableRecordset(db.conn, name, columns, rows);
        };
        std::vector<QVariantList> marks = {{1, 1, "A", 40.0}, {1, 2, "A", 30.0}, {2, 1, "A", 50.0},
                                           {1, 1, "B", 60.0}, {1, 2, "B", 20.0}, {2, 1, "B", 30.0},
                                           {1, 1, "C", 10.0}};
        std::vector<QVariantList> subjects = {{1, 1, 50.0}, {1, 2, 50.0}, {2, 1, 60.0}};
        std::vector<QVariantList> tests = {{1, "Term 1"}, {2, "Term 2"}};
        // Ten more tests that only A sat: the list keeps the first ten tests.
        for (int test = 3; test <= 12; ++test) {
            marks.push_back({test, 1, "A", 5.0});
            subjects.push_back({test, 1, 10.0});
            tests.push_back({test, QStringLiteral("Quiz %1").arg(test)});
        }
        table("T601DATA", {"EXID INTEGER", "SUBID INTEGER", "STID TEXT", "MARK REAL"}, marks);
        table("T606SUBJECT", {"EXID INTEGER", "SUBID INTEGER", "MAXMK REAL"}, subjects);
        table("T605TEST", {"EXID INTEGER", "EXNAME TEXT"}, tests);
        table("TMPOMR", {"STID TEXT", "EXID INTEGER"}, {{"A", 1}, {"B", 1}, {"C", 1}});
        table("TMPOMR1", {"STID TEXT", "EXID INTEGER", "FINRNK INTEGER"},
              {{"A", 1, 2}, {"B", 1, 1}, {"C", 1, 3}, {"A", 2, 1}, {"B", 2, 2}});
    }

    test::TempProgramFolder folder;
    test::EngineDatabase db{SqlEngine::Sqlite};
};

TEST_F(PerformanceRowsTest, ComparesEachCandidateWithTheBestAndTheAverage)
{
    // The ID list "1" selects the test whose final ranks decide who is best. TMPOMR1 also ranks A
    // first in test 2, which must not count here.
    auto rs = performanceComparisonRows(db.conn, QStringLiteral("1"));
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    EXPECT_EQ(rs->fieldNames(), (QStringList{"STID", "EXID", "EXNAME", "MYMK", "TOPMK", "AVGMK", "MAXMK"}));
    std::map<std::pair<QString, int>, QVariantList> rows;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        rows[{rs->text("STID"), rs->value("EXID").toInt()}] = {rs->value("EXNAME"), rs->value("MYMK"),
                                                               rs->value("TOPMK"), rs->value("AVGMK"),
                                                               rs->value("MAXMK")};
    // B has the best final rank in test 1, so B's totals are the best in every test.
    const auto row = [&](const char* id, int test) { return rows.at({QString::fromLatin1(id), test}); };
    EXPECT_EQ(row("A", 1)[0].toString(), QStringLiteral("Term 1"));
    EXPECT_DOUBLE_EQ(row("A", 1)[1].toDouble(), 70);
    EXPECT_DOUBLE_EQ(row("A", 1)[2].toDouble(), 80);
    // The average for test 1 is (70 + 80 + 10) / 3, a value without an exact binary form, hence
    // the tolerance.
    EXPECT_NEAR(row("A", 1)[3].toDouble(), 160.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(row("A", 1)[4].toDouble(), 100);
    // A's own 50 is higher in test 2, yet the best column shows B's 30, because B was picked once,
    // by the rank in test 1.
    EXPECT_DOUBLE_EQ(row("A", 2)[2].toDouble(), 30);
    EXPECT_DOUBLE_EQ(row("A", 2)[3].toDouble(), 40);
    EXPECT_DOUBLE_EQ(row("C", 1)[2].toDouble(), 80);
    // A sat twelve tests; the comparison keeps ten of them.
    int testsOfA = 0;
    for (const auto& [key, values] : rows)
        testsOfA += key.first == QLatin1String("A");
    EXPECT_EQ(testsOfA, 10);
    // Tests 1 to 10 stay and 11 and 12 go, so the limit follows the test number and not the marks.
    EXPECT_EQ(rows.count({QStringLiteral("A"), 11}) + rows.count({QStringLiteral("A"), 12}), 0u);
}

// The comparison still returns its rows, without an error; just the best mark is null, because no
// best candidate can be picked from a text that is not a list of numbers.
TEST_F(PerformanceRowsTest, AnIdListThatIsNotOneLeavesTheBestEmptyInsteadOfReachingTheStatement)
{
    auto rs = performanceComparisonRows(db.conn, QStringLiteral("1) OR 1=1 --"));
    ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
    ASSERT_FALSE(rs->eof());
    EXPECT_TRUE(rs->value("TOPMK").isNull());
}

} // namespace
