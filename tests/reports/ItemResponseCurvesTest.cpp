#include "reports/ItemResponseCurves.h"
#include "reports/ItemStatisticsSearch.h"

#include "../platform/report/PdfText.h"
#include "AnalysisTestData.h"
#include "ReportDataFolder.h"
#include "ReportTestData.h"
#include "core/Database.h"
#include "platform/report/ReportPdf.h"
#include "platform/report/ui/QtChartPainter.h"
#include "reports/ReportAdapter.h"
#include "reports/ReportCommands.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/EngineConnection.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace vendrel::reports {
namespace {

std::vector<CandidateTotal> totals(const std::vector<double>& marks)
{
    std::vector<CandidateTotal> out;
    for (size_t i = 0; i < marks.size(); ++i)
        out.push_back({QStringLiteral("C%1").arg(i + 1), marks[i], std::nullopt});
    return out;
}

TEST(ItemResponseCurves, CandidatesSplitIntoFiveGroupsByTotalWithTiesKeptTogether)
{
    const struct
    {
        const char* name;
        std::vector<double> totals;
        std::vector<int> groups; // of C1, C2, ...
    } cases[] = {
        // The five of the fixture: the two lowest tie at 1 and share group 1
        // (without the tie the second would open group 2, which stays empty).
        {"five with a tie", {4, 3, 2, 1, 1}, {5, 4, 3, 1, 1}},
        {"ten distinct", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {5, 5, 4, 4, 3, 3, 2, 2, 1, 1}},
        // Places 2 to 4 tie at 3: places 2 and 3 are group 2, place 4 group
        // 3; the run's middle (3.5 of 10) lies in group 2.
        {"run across a border", {1, 2, 3, 3, 3, 6, 7, 8, 9, 10}, {1, 1, 2, 2, 2, 3, 4, 4, 5, 5}},
        // A run split evenly by a border goes to the lower group.
        {"even split", {1, 2, 2, 4, 5, 6, 7, 8, 9, 10}, {1, 1, 1, 2, 3, 3, 4, 4, 5, 5}},
        {"everybody equal", {7, 7, 7, 7}, {3, 3, 3, 3}},
        // Fewer candidates than groups: spread over the range, gaps between.
        {"three", {30, 10, 20}, {5, 1, 3}},
        {"two", {1, 2}, {2, 4}},
        {"one", {12.5}, {3}},
    };
    for (const auto& c : cases) {
        const QHash<QString, int> groups = abilityGroupsOf(totals(c.totals));
        ASSERT_EQ(groups.size(), qsizetype(c.groups.size())) << c.name;
        for (size_t i = 0; i < c.groups.size(); ++i)
            EXPECT_EQ(groups.value(QStringLiteral("C%1").arg(i + 1)), c.groups[i]) << c.name << " C" << i + 1;
    }
    EXPECT_TRUE(abilityGroupsOf({}).isEmpty());
}

// The five candidates of the item statistics fixture as plain inputs.
ItemStatisticsInput fiveCandidates()
{
    const QStringList codes{"RRRR", "RRWR", "RWRL", "WRLW", "WWWR"};
    ItemStatisticsInput in;
    for (int q = 1; q <= 4; ++q)
        in.questions.push_back({231, q});
    for (int c = 0; c < codes.size(); ++c) {
        const QString id = QString::number(101 + c);
        in.candidates.push_back({id, double(codes[c].count(QLatin1Char('R'))), std::nullopt});
        for (int q = 0; q < 4; ++q)
            in.responses.push_back({q + 1, id, codes[c][q]});
    }
    return in;
}

// Groups: 1 = 104, 105 (total 1); 2 empty; 3 = 103 (2); 4 = 102 (3); 5 = 101 (4).
// Shares right per question and group; -1: no point.
const double FiveShares[4][5] = {
    {0, -1, 1, 1, 1},   // W W | R | R | R
    {0.5, -1, 0, 1, 1}, // R W | W | R | R
    {0, -1, 1, 0, 1},   // L W | R | W | R (left counts as not right)
    {0.5, -1, 0, 1, 1}, // W R | L | R | R
};

TEST(ItemResponseCurves, FiveCandidatesGiveTheKnownSharesAndAnEmptyGroupHasNone)
{
    ItemStatisticsInput in = fiveCandidates();
    in.responses.push_back({1, QStringLiteral("999"), QChar('R')}); // not in the work table: no group
    const ItemResponseCurves curves = computeItemResponseCurves(in);

    const int sizes[] = {2, 0, 1, 1, 1};
    const double lowest[] = {1, -1, 2, 3, 4};
    for (size_t g = 0; g < 5; ++g) {
        EXPECT_EQ(curves.groups[g].size, sizes[g]) << g;
        EXPECT_EQ(curves.groups[g].lowestTotal.value_or(-1), lowest[g]) << g;
        EXPECT_EQ(curves.groups[g].highestTotal.value_or(-1), lowest[g]) << g;
    }
    ASSERT_EQ(curves.curves.size(), 4u);
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(curves.curves[size_t(q)].question, q + 1);
        for (size_t g = 0; g < 5; ++g) {
            const std::optional<double> share = curves.curves[size_t(q)].points[g].share();
            EXPECT_EQ(share.value_or(-1), FiveShares[q][g]) << "question " << q + 1 << " group " << g + 1;
        }
    }
    EXPECT_EQ(curves.curves[1].points[0].right, 1);
    EXPECT_EQ(curves.curves[1].points[0].answered, 2);
}

TEST(ItemResponseCurves, NoCandidatesOrNoAnswersGiveEmptyGroupsWithoutPoints)
{
    ItemStatisticsInput in = fiveCandidates();
    in.candidates.clear(); // nobody in the work table: no group, nothing counted
    in.questions.push_back({231, 9});
    in.questions.push_back({300, 9}); // number 9 on a second sheet: still one curve
    const ItemResponseCurves curves = computeItemResponseCurves(in);
    ASSERT_EQ(curves.curves.size(), 5u);
    for (const AbilityGroup& g : curves.groups) {
        EXPECT_EQ(g.size, 0);
        EXPECT_FALSE(g.lowestTotal);
    }
    for (const ItemResponseCurve& c : curves.curves)
        for (const CurvePoint& p : c.points)
            EXPECT_FALSE(p.share()) << c.question;
}

TEST(ItemResponseCurves, ACandidateListedForTwoTestsIsOneMemberOfOneGroup)
{
    ItemStatisticsInput in = fiveCandidates();
    in.candidates.push_back({QStringLiteral("101"), 4, 2}); // his row of a second test
    const ItemResponseCurves curves = computeItemResponseCurves(in);
    EXPECT_EQ(curves.groups[4].size, 1);
    EXPECT_EQ(curves.curves[0].points[4].answered, 1);
}

class ItemResponseCurvesSearchTest : public test::FiveCandidatesTest
{
};

TEST_P(ItemResponseCurvesSearchTest, StatisticsRowsCarryEachQuestionsCurveAndTheGroups)
{
    NoProgress none;
    auto result = searchTestStatistics(db->conn, options(), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    Recordset rows = result->reportRows;
    ASSERT_EQ(rows.recordCount(), 4);
    rows.moveFirst();
    for (int q = 0; q < 4; ++q, rows.moveNext()) {
        ASSERT_FALSE(rows.eof());
        EXPECT_EQ(rows.value("QNO").toInt(), q + 1);
        for (int g = 1; g <= 5; ++g) {
            const QString column = QStringLiteral("IRC%1").arg(g);
            const double expected = FiveShares[q][g - 1];
            if (expected < 0) {
                EXPECT_TRUE(rows.isNull(column)) << q + 1 << " " << g;
            } else {
                ASSERT_FALSE(rows.isNull(column)) << q + 1 << " " << g;
                EXPECT_DOUBLE_EQ(rows.value(column).toDouble(), expected) << q + 1 << " " << g;
            }
        }
        EXPECT_EQ(rows.value("IRC1N").toInt(), 2);
        EXPECT_EQ(rows.value("IRC2N").toInt(), 0);
        EXPECT_EQ(rows.value("GRP1SIZE").toInt(), 2);
        EXPECT_EQ(rows.value("GRP2SIZE").toInt(), 0);
        EXPECT_TRUE(rows.isNull("GRP2LOW"));
        EXPECT_DOUBLE_EQ(rows.value("GRP1HIGH").toDouble(), 1);
        EXPECT_DOUBLE_EQ(rows.value("GRP5LOW").toDouble(), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ItemResponseCurvesSearchTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

// The two curve templates rendered from a test statistics search.
class ItemResponseCurveReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.state().GORGNAME = QStringLiteral("Hillside College");
        test::openUpgradedDataDatabase(folder, db);
        if (HasFatalFailure()) return;
        test::fillFiveCandidates(db, folder.state().GDATAPATH);
        report::setChartPainter(&charts);
        renewReportAdapter();
    }

    void TearDown() override
    {
        report::setChartPainter(nullptr);
        renewReportAdapter();
    }

    Recordset statisticsRows()
    {
        AnalysisOptions o;
        o.selection.testIds = {1};
        o.selection.subjectIds = {1};
        o.dataFolder = folder.state().GDATAPATH;
        NoProgress none;
        auto result = searchTestStatistics(db, o, {}, none);
        EXPECT_TRUE(result.ok()) << result.error().description.toStdString();
        return result.ok() ? result->reportRows : Recordset();
    }

    // Renders the report into a PDF file; empty when it failed.
    QString render(const QString& reportName, const Recordset& rows)
    {
        const Status printed = reportAdapter().printReport(
            reportOptions(folder.state()), {QString(), "0", "0"}, reportName, rows, PrintFlags{});
        EXPECT_TRUE(printed.ok()) << printed.error().description.toStdString();
        if (!presenter.lastDocument) return {};
        const QString pdf = pdfDir.filePath(reportName + ".pdf");
        EXPECT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
        test::keepReportForALook(pdf, reportName + ".pdf");
        return pdf;
    }

    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::RecordingPresenter presenter;
    report::QtChartPainter charts;
    QTemporaryDir pdfDir;
    Connection db;
};

TEST_F(ItemResponseCurveReportsTest, CurveReportDrawsAChartPerQuestion)
{
    const QString pdf = render(QStringLiteral("6INDICES_IRC"), statisticsRows());
    ASSERT_FALSE(pdf.isEmpty());
    ASSERT_EQ(test::pdfPageCount(pdf), 1); // four small charts share a page
    const QString text = test::pdfText(pdf);
    for (const char* expected :
         {"Hillside College", "ITEM RESPONSE CURVES", "Item Test", "Question 1", "Question 2", "Question 3",
          "Question 4", "marks 1, 2 candidates", "no candidate", "marks 4, 1 candidate", "1 low", "5 high"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " in\n" << text.toStdString();
    // Beside each chart p, D, r and the groups' shares: question 2 is
    // 0.60, 0.00, 0.44 with 1/2 right in group 1.
    const QString second = text.mid(text.indexOf(QStringLiteral("Question 2")));
    for (const char* expected : {"0.60", "0.00", "0.44", "0.50", "1/2", "0/0"})
        EXPECT_TRUE(second.contains(QLatin1String(expected))) << expected;

    // The curve is drawn: inside the plot of the first chart (page x 30 to
    // 122 mm, y 62 to 96 mm, clear of labels and axes) the line and its
    // points are the only dark pixels; the grid is light.
    const double dotsPerMm = 60 / 25.4;
    QTemporaryDir png;
    ASSERT_EQ(
        QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, png.filePath("page")}),
        0);
    QImage page(png.filePath("page-1.png"));
    ASSERT_FALSE(page.isNull());
    int dark = 0;
    for (int y = int(62 * dotsPerMm); y < int(96 * dotsPerMm); ++y)
        for (int x = int(30 * dotsPerMm); x < int(122 * dotsPerMm); ++x)
            dark += qGray(page.pixel(x, y)) < 100;
    EXPECT_GT(dark, 40);
}

TEST_F(ItemResponseCurveReportsTest, CurveDataTableListsTheSharesOfEveryGroup)
{
    const QString pdf = render(QStringLiteral("6INDICES_IRCDAT"), statisticsRows());
    ASSERT_FALSE(pdf.isEmpty());
    const QString text = test::pdfText(pdf);
    for (const char* expected : {"Hillside College", "ITEM RESPONSE CURVE DATA", "Item Test",
                                 "Group 1 (lowest)", "Group 5 (highest)", "marks 1, 2 candidates",
                                 "no candidate", "marks 3, 1 candidate", "0.50", "1/2", "0/1", "0/0"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " in\n" << text.toStdString();
    // The rows of questions 2 and 4 read the same: 0.50 with 1/2 in group 1.
    EXPECT_EQ(text.count(QStringLiteral("1/2")), 2) << text.toStdString();
}

// The results window's preview button shows both curve reports of a test
// statistics search.
TEST_F(ItemResponseCurveReportsTest, PreviewOfTheTestStatisticsKindShowsBothCurveReports)
{
    const Recordset rows = statisticsRows();
    for (const char* name : {"6INDICES_IRC", "6INDICES_IRCDAT"}) {
        ReportChoice choice;
        choice.chosenReport = choice.reportName = QString::fromLatin1(name);
        choice.orderValue = choice.percentValue = QStringLiteral("0");
        choice.reportKind = QStringLiteral("3");
        choice.searchResult = rows;
        choice.testIds = QStringLiteral("1");
        presenter.lastDocument.reset();
        const ReportCommandResult done = previewChosenReport(choice, reportOptions(folder.state()), db);
        EXPECT_EQ(done.focus, ReportControl::None);
        EXPECT_FALSE(done.message) << done.message->defaultText.toStdString();
        ASSERT_TRUE(presenter.lastDocument) << name;
        const QStringList page = presenter.lastDocument->pageTexts(0);
        EXPECT_TRUE(page.contains(QStringLiteral("marks 1, 2 candidates"))) << name;
        EXPECT_TRUE(page.contains(QStringLiteral("no candidate"))) << name;
    }
}

} // namespace
} // namespace vendrel::reports
