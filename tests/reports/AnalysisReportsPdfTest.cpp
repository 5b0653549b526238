/*
 * Runs the analysis searches on small fixture databases, sends the rows through the report
 * templates and compares the text of the finished PDF files with figures that follow from the
 * fixtures. A test fills its data, searches, then renders. The report adapter hands the document
 * to the recording presenter, from which it is written to a PDF and read back. The candidate PDFs
 * are the exception: the export command writes those files itself.
 */
#include "../platform/report/PdfText.h"
#include "AnalysisTestData.h"
#include "ReportDataFolder.h"
#include "ReportTestData.h"

#include "core/Database.h"
#include "platform/report/ReportPdf.h"
#include "platform/report/ui/QtChartPainter.h"
#include "reports/AbsentList.h"
#include "reports/AnalysisOptionResponses.h"
#include "reports/AnalysisPerformanceCharts.h"
#include "reports/AnalysisQuestionResponses.h"
#include "reports/ItemStatisticsSearch.h"
#include "reports/ReportAdapter.h"
#include "reports/ReportCommands.h"
#include "reports/SurveyAnalysis.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

// The analysis reports rendered through their shipped templates into PDF
// files, read back with pdftotext.
class AnalysisReportsPdfTest : public ::testing::Test
{
protected:
    // An ASSERT inside openUpgradedDataDatabase ends only that helper, so HasFatalFailure has to
    // be asked before going on. GORGNAME is the college name expected in the printed text.
    void SetUp() override
    {
        folder.state().GORGNAME = QStringLiteral("Hillside College");
        test::openUpgradedDataDatabase(folder, db);
        if (HasFatalFailure()) return;
        renewReportAdapter();
    }

    // The performance test registers the member charts as the global painter, so the registration
    // is cleared while that object still exists. googletest calls TearDown after a fatal failure
    // too.
    void TearDown() override
    {
        report::setChartPainter(nullptr);
        renewReportAdapter();
    }

    // Selects test 1 and subject 1, the ones of fillFiveCandidates; tests on other fixtures
    // replace testIds and keep the rest.
    AnalysisOptions options()
    {
        AnalysisOptions o;
        o.selection.testIds = {1};
        o.selection.subjectIds = {1};
        o.dataFolder = folder.state().GDATAPATH;
        return o;
    }

    // Renders the report from the rows and returns the text of its PDF file.
    QString renderedText(const QString& reportName, const Recordset& rows)
    {
        const Status printed = reportAdapter().printReport(
            reportOptions(folder.state()), {QString(), "0", "0"}, reportName, rows, PrintFlags{});
        // ASSERT cannot be used in a function that returns a value. Failures are recorded with
        // EXPECT, and a missing document gives an empty text.
        EXPECT_TRUE(printed.ok()) << printed.error().description.toStdString();
        if (!presenter.lastDocument) return {};
        const QString pdf = pdfDir.filePath(reportName + ".pdf");
        EXPECT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
        test::keepReportForALook(pdf, reportName + ".pdf");
        return test::pdfText(pdf);
    }

    // Plain substring search: neither the order nor the number of hits is checked, and a short
    // string also matches inside a longer one.
    static void expectAll(const QString& text, const QStringList& expected)
    {
        for (const QString& e : expected)
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << " in\n" << text.toStdString();
    }

    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::RecordingPresenter presenter;
    report::QtChartPainter charts;
    QTemporaryDir pdfDir;
    Connection db;
};

TEST_F(AnalysisReportsPdfTest, TestStatisticsShowTheIndicesAndTheReliability)
{
    test::fillFiveCandidates(db, folder.state().GDATAPATH);
    NoProgress none;
    auto result = searchTestStatistics(db, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    const QString text = renderedText(QStringLiteral("6INDICES_IND"), result->reportRows);
    // Left answers stay out of p: question 4 reads R R L W R, 3 of 4 = 0.75. Its 0.5535 is the gap
    // between the mean marks of right and wrong, 2.667 - 1, times the root of 0.75 * 0.25, over
    // the sample deviation 1.3038. KR-20 is 4/3 * (1 - 0.9175 / 1.7) = 0.6137, from the sum of p *
    // (1 - p) and the variance of the marks. Delta is (25 - 7) * 5 / (4 * 25) = 0.9, where 7 sums
    // the squared counts of equal marks.
    expectAll(text, {"Hillside College", "TEST STATISTICS", "Item Test", "0.60", "0.75", "0.7515", "0.4384",
                     "0.3835", "0.5535", "KR-20 reliability", "0.6137", "Ferguson's delta", "0.9000"});
}

TEST_F(AnalysisReportsPdfTest, TestStatisticsOfOneQuestionSayKr20IsNotDefined)
{
    test::fillFiveCandidates(db, folder.state().GDATAPATH);
    // Moves questions 2 to 4 to subject 2, so one question is left for subject 1 and the factor k
    // / (k - 1) of KR-20 would divide by zero. The stored marks stay, hence question 1 keeps its
    // 0.7515.
    test::runSql(db, QStringLiteral("UPDATE T603ANSWER SET SUBID=2 WHERE BLOCKID<>'1'"));
    NoProgress none;
    auto result = searchTestStatistics(db, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_EQ(result->reportRows.recordCount(), 1);
    const QString text = renderedText(QStringLiteral("6INDICES_IND"), result->reportRows);
    expectAll(text, {"KR-20 reliability", "not defined", "0.7515"});
}

TEST_F(AnalysisReportsPdfTest, OptionResponsesListEachOptionWithItsCount)
{
    test::fillOptionTest(db, folder.state().GDATAPATH);
    AnalysisOptions o = options();
    o.selection.testIds = {3};
    NoProgress none;
    auto result = searchOptionResponses(db, o, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    const QString text = renderedText(QStringLiteral("6OPTIONWISE"), result->reportRows);
    // Option A of question 1 was chosen by 101 and 104 (2,4) and B by 102 (1,4); the double mark
    // AB of 103 adds to neither. In question 2 three of four chose D (3,4).
    expectAll(text, {"QUESTION RESPONSE (OPTION WISE)", "Options Test", "Question 1", "Key: A", "Question 2",
                     "Chemistry", "2,4", "1,4", "3,4"});
    // One line per option, not one per candidate: "2,4" (option A of question 1) appears once.
    EXPECT_EQ(text.count(QStringLiteral("2,4")), 1) << text.toStdString();
}

TEST_F(AnalysisReportsPdfTest, AbsentListNamesTheAbsentCandidatesPerClassAndTest)
{
    test::fillAttendance(db);
    AbsentListOptions o;
    o.testIds = {11, 12};
    o.groupNames = {"9-A", "9-B"};
    NoProgress none;
    auto result = buildAbsentList(db, o, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    const QString text = renderedText(QStringLiteral("6ABSENT"), result->rows);
    expectAll(text, {"ABSENT LIST", "Class 9-A", "Term One", "Term Two", "Bo Kim", "Cy Diaz", "555-03"});
    EXPECT_FALSE(text.contains(QStringLiteral("Ada Lin")));
    // No one of 9-B sat either test: the class is not listed.
    EXPECT_FALSE(text.contains(QStringLiteral("9-B")));
    EXPECT_FALSE(text.contains(QStringLiteral("Di Fox")));
    // Cy Diaz has no score row for either test and so stands under both; Bo Kim misses only Term
    // Two.
    EXPECT_EQ(text.count(QStringLiteral("Cy Diaz")), 2);
}

TEST_F(AnalysisReportsPdfTest, SurveyAnalysisShowsTheCountsOfEveryOption)
{
    test::fillSurvey(db, folder.state().GDATAPATH);
    AnalysisOptions o = options();
    o.selection.testIds = {21};
    NoProgress none;
    auto result = searchSurveyAnalysis(db, o, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    const QString text = renderedText(QStringLiteral("6QUESTION_STATS"), result->rows);
    // Question 1 has the codes R, W, L and C: C counts as right, and 2 right of 3 answered gives
    // 0.67. In question 2 sheet 301 has no code, yet its B equals the key and counts, so 3 of 4
    // gives 0.75.
    expectAll(text,
              {"SURVEY ANALYSIS", "Opinion Poll", "Sheets read: 4", "Questions: 2", "Question 1", "Key: A",
               "Right 2", "Wrong 1", "Left 1", "0.67", "Question 2", "Right 3", "0.75", "Blank"});
}

TEST_F(AnalysisReportsPdfTest, QuestionResponsesGiveEachCandidateHisAnswers)
{
    test::fillFiveCandidates(db, folder.state().GDATAPATH);
    NoProgress none;
    auto result = searchQuestionResponses(db, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    const QString pdf = pdfDir.filePath("answers.pdf");
    const Status printed = reportAdapter().printReport(reportOptions(folder.state()), {QString(), "0", "0"},
                                                       "6ANALYSIS", result->reportRows, PrintFlags{});
    ASSERT_TRUE(printed.ok()) << printed.error().description.toStdString();
    ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
    test::keepReportForALook(pdf, QStringLiteral("6ANALYSIS.pdf"));
    ASSERT_EQ(test::pdfPageCount(pdf), 5); // a page per candidate
    // Page 4 is candidate 104 with WRLW, one right answer. The triples count right, wrong and left
    // over the five candidates: 3,2,0 for questions 1 and 2, 2,2,1 for question 3, 3,1,1 for
    // question 4. "Total: 4" belongs to 101.
    const QString fourth = test::pdfText(pdf, 4);
    expectAll(fourth,
              {"QUESTION RESPONSE", "Item Test", "104", "Total: 1", "Physics", "3,2,0", "2,2,1", "3,1,1"});
    EXPECT_FALSE(fourth.contains(QStringLiteral("Total: 4")));
}

TEST_F(AnalysisReportsPdfTest, TestPerformanceWritesAPdfPerCandidate)
{
    test::fillFiveCandidates(db, folder.state().GDATAPATH);
    test::runSql(db,
                 QStringLiteral(
                     "INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (1, '103', 'Mira Sen', '8-C')"));
    report::setChartPainter(&charts);
    NoProgress none;
    auto result = searchTestPerformance(db, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    ReportChoice choice;
    choice.chosenReport = choice.reportName = QStringLiteral("6PERFORMANCE");
    choice.orderValue = choice.percentValue = QStringLiteral("0");
    choice.reportKind = QStringLiteral("6");
    choice.searchResult = result->rows;
    choice.reportRows = result->reportRows;
    choice.testIds = QStringLiteral("1");
    const ReportCommandResult done = createCandidatePdfs(choice, {}, reportOptions(folder.state()), db);
    EXPECT_EQ(done.focus, ReportControl::None);
    ASSERT_TRUE(done.message);
    EXPECT_EQ(done.message->defaultText, "PDF FILE(S) EXPORTED!");
    const QString file = folder.state().GDATAPATH + "6PERFORMANCE_1/1_103.pdf";
    ASSERT_TRUE(QFileInfo::exists(file));
    test::keepReportForALook(file, QStringLiteral("6PERFORMANCE_1_103.pdf"));
    expectAll(test::pdfText(file), {"CANDIDATE PERFORMANCE REPORT", "Mira Sen", "Item Test", "8-C"});
    // Only 103 is registered as a student, yet each of the five scored candidates gets a file,
    // named by test and candidate.
    EXPECT_EQ(QDir(folder.state().GDATAPATH + "6PERFORMANCE_1").entryList(QDir::Files).size(), 5);
}

} // namespace
} // namespace vendrel::reports
