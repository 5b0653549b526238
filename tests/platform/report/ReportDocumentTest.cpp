#include "../ChildRun.h"
#include "PdfText.h"
#include "support/FullDisk.h"
#include "support/NonRegularFiles.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/ReportPdf.h"
#include "platform/report/ui/QtChartPainter.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

#include <cmath>

using namespace vendrel;
using namespace vendrel::report;
using namespace vendrel::test;

namespace {

ReportTemplate parse(const QByteArray& json)
{
    auto t = parseReportTemplate(json, QStringLiteral("test.json"));
    EXPECT_TRUE(t.ok()) << t.error().description.toStdString();
    return t.ok() ? *t : ReportTemplate();
}

std::shared_ptr<ReportDocument> bind(const QByteArray& json, ReportTable data, ReportHeadings headings = {},
                                     QMap<QString, ReportTable> subreports = {})
{
    auto doc = ReportDocument::create(parse(json), std::move(data), headings, std::move(subreports));
    EXPECT_TRUE(doc.ok()) << doc.error().description.toStdString();
    return doc.ok() ? *doc : nullptr;
}

// Candidates of two tests: ID, name, test, mark, roll number.
ReportTable scores()
{
    ReportTable t;
    t.columns = {QStringLiteral("STID"), QStringLiteral("STNAME"), QStringLiteral("EXID"),
                 QStringLiteral("MARK"), QStringLiteral("ROLLNO")};
    const struct
    {
        const char* id;
        const char* name;
        int test;
        double mark;
        const char* roll;
    } rows[] = {{"C1", "Asha", 2, 71, "103"}, {"C2", "Bilal", 1, 55.5, "101"},
                {"C3", "Chen", 1, 80, "102"}, {"C4", "Dana", 1, 55.5, "104"},
                {"C5", "Emil", 2, 64, "105"}, {"C6", "Farah", 1, 91, "100"}};
    for (const auto& r : rows)
        t.rows.push_back({QString::fromLatin1(r.id), QString::fromLatin1(r.name), r.test, r.mark,
                          QString::fromLatin1(r.roll)});
    return t;
}

// Grouped by test, a page per test; the row number, rank and the group's
// sum and average computed; sorted by the second heading.
const QByteArray GroupedList = R"({
  "format": "vendrel-report/1",
  "sort": [{"parameter": 2, "fields": {"0": "ROLLNO", "1": "MARK", "2": "STNAME"}, "descending": false}],
  "groups": [{"field": "EXID", "newPage": true,
    "header": {"height": 8, "elements": [{"text": "TEST {field:EXID}", "x": 0, "y": 0, "w": 60, "h": 8}]},
    "footer": {"height": 8, "elements": [
      {"text": "SUM", "x": 0, "y": 0, "w": 20, "h": 8},
      {"compute": {"function": "sum", "field": "MARK"}, "format": "0.00", "x": 20, "y": 0, "w": 30, "h": 8},
      {"text": "AVG", "x": 50, "y": 0, "w": 20, "h": 8},
      {"compute": {"function": "average", "field": "MARK"}, "format": "0.00", "x": 70, "y": 0, "w": 30, "h": 8},
      {"text": "N", "x": 100, "y": 0, "w": 20, "h": 8},
      {"compute": {"function": "count"}, "x": 120, "y": 0, "w": 30, "h": 8}]}}],
  "pageHeader": {"height": 10, "elements": [{"text": "{heading1}", "x": 0, "y": 0, "w": 180, "h": 10}]},
  "detail": {"height": 7, "elements": [
    {"compute": {"function": "rowNumber"}, "x": 0, "y": 0, "w": 10, "h": 7},
    {"field": "STNAME", "x": 10, "y": 0, "w": 50, "h": 7},
    {"field": "MARK", "x": 60, "y": 0, "w": 20, "h": 7},
    {"compute": {"function": "rank", "field": "MARK"}, "x": 80, "y": 0, "w": 20, "h": 7}]},
  "pageFooter": {"height": 8, "elements": [{"text": "Page {page} of {pages}", "x": 0, "y": 0, "w": 60, "h": 8}]}
})";

TEST(ReportDocument, GroupsStartPagesAndComputeTheirFigures)
{
    auto doc = bind(GroupedList, scores(),
                    {QStringLiteral("North \"Hill\" O'Neil School"), QStringLiteral("0"), {}});
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 2);
    // Test 1 on page 1, by roll number: Farah 100, Bilal 101, Chen 102, Dana 104.
    EXPECT_EQ(doc->pageTexts(0), (QStringList{"North \"Hill\" O'Neil School",
                                              "TEST 1",
                                              "1",
                                              "Farah",
                                              "91",
                                              "1",
                                              "2",
                                              "Bilal",
                                              "55.5",
                                              "3",
                                              "3",
                                              "Chen",
                                              "80",
                                              "2",
                                              "4",
                                              "Dana",
                                              "55.5",
                                              "3",
                                              "SUM",
                                              "282.00",
                                              "AVG",
                                              "70.50",
                                              "N",
                                              "4",
                                              "Page 1 of 2"}));
    const QStringList second = doc->pageTexts(1);
    EXPECT_TRUE(second.contains(QStringLiteral("TEST 2")));
    EXPECT_TRUE(second.contains(QStringLiteral("135.00")));
    EXPECT_TRUE(second.contains(QStringLiteral("Page 2 of 2")));
    EXPECT_FALSE(second.contains(QStringLiteral("Farah")));
}

TEST(ReportDocument, SortsByTheFieldTheHeadingChooses)
{
    auto names = [](const QStringList& texts) {
        QStringList found;
        for (const QString& t : texts)
            if (QStringList{"Farah", "Bilal", "Chen", "Dana"}.contains(t)) found.append(t);
        return found;
    };
    auto byMark = bind(GroupedList, scores(), {{}, QStringLiteral("1"), {}});
    EXPECT_EQ(names(byMark->pageTexts(0)), (QStringList{"Bilal", "Dana", "Chen", "Farah"}));
    auto byName = bind(GroupedList, scores(), {{}, QStringLiteral("2"), {}});
    EXPECT_EQ(names(byName->pageTexts(0)), (QStringList{"Bilal", "Chen", "Dana", "Farah"}));
    // A heading value the template has no field for leaves the data's order.
    auto unknown = bind(GroupedList, scores(), {{}, QStringLiteral("9"), {}});
    EXPECT_EQ(names(unknown->pageTexts(0)), (QStringList{"Bilal", "Chen", "Dana", "Farah"}));
}

// showIf draws an element only where its column holds something, hideIf
// only where it is empty (Null, empty or blank text): together they print a
// word in place of an empty value.
TEST(ReportDocument, ShowIfAndHideIfDrawByWhetherAColumnIsEmpty)
{
    ReportTable t;
    t.columns = {QStringLiteral("OPT"), QStringLiteral("CNT")};
    t.rows = {{QVariant(), 4}, {QStringLiteral("A"), 2}, {QStringLiteral(" "), 1}, {QString(), 0}};
    auto doc = bind(R"({"format": "vendrel-report/1", "detail": {"height": 6, "elements": [
        {"field": "OPT", "showIf": "OPT", "x": 0, "y": 0, "w": 20, "h": 6},
        {"text": "Blank", "hideIf": "OPT", "x": 0, "y": 0, "w": 20, "h": 6},
        {"field": "CNT", "x": 20, "y": 0, "w": 20, "h": 6}]}})",
                    t);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageTexts(0), (QStringList{"Blank", "4", "A", "2", "Blank", "1", "Blank", "0"}));
    // A column the data does not have is named, as for any other element.
    auto wrong =
        ReportDocument::create(parse(R"({"format": "vendrel-report/1", "detail": {"height": 6, "elements": [
        {"text": "Blank", "hideIf": "NOPE", "x": 0, "y": 0, "w": 20, "h": 6}]}})"),
                               t, {}, {});
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(wrong.error().description.contains(QStringLiteral("NOPE")))
        << wrong.error().description.toStdString();
}

TEST(ReportDocument, UnknownColumnsAreNamedWithTheirPlace)
{
    struct Case
    {
        QByteArray json;
        const char* expected;
    } cases[] = {
        {R"({"format": "vendrel-report/1", "detail": {"height": 6, "elements": [
            {"field": "STNAME", "x": 0, "y": 0, "w": 10, "h": 6}, {"field": "SCORE", "x": 10, "y": 0, "w": 10, "h": 6}]}})",
         "test.json: detail element 2: field \"SCORE\" is not a column"},
        {R"({"format": "vendrel-report/1", "pageHeader": {"height": 6, "elements": [
            {"text": "Test {field:TESTNAME}", "x": 0, "y": 0, "w": 10, "h": 6}]}})",
         "pageHeader element 1: field \"TESTNAME\""},
        {R"({"format": "vendrel-report/1", "pageHeader": {"height": 6, "elements": [
            {"text": "{heading4}", "x": 0, "y": 0, "w": 10, "h": 6}]}})",
         "unknown placeholder \"{heading4}\""},
        {R"({"format": "vendrel-report/1", "groups": [{"field": "CLASS"}]})", "group 1: field \"CLASS\""},
        {R"({"format": "vendrel-report/1", "sort": [{"parameter": 2, "fields": {"1": "RANK"}}]})",
         "sort: field \"RANK\""},
    };
    for (const Case& c : cases) {
        auto doc = ReportDocument::create(parse(c.json), scores(), {});
        ASSERT_FALSE(doc.ok()) << c.expected;
        EXPECT_TRUE(doc.error().description.contains(QString::fromLatin1(c.expected)))
            << doc.error().description.toStdString();
    }
}

TEST(ReportDocument, ExpectedTextOnExpectedPdfPage)
{
    QTemporaryDir dir;
    auto doc =
        bind(GroupedList, scores(), {QStringLiteral("Ridge 'Valley' Academy"), QStringLiteral("0"), {}});
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    ASSERT_TRUE(writeReportPdf(*doc, pdf).ok());
    ASSERT_EQ(test::pdfPageCount(pdf), 2);
    const QString first = test::pdfText(pdf, 1);
    const QString second = test::pdfText(pdf, 2);
    EXPECT_TRUE(first.contains(QStringLiteral("Ridge 'Valley' Academy")));
    EXPECT_TRUE(first.contains(QStringLiteral("Farah")));
    EXPECT_TRUE(first.contains(QStringLiteral("Page 1 of 2")));
    EXPECT_FALSE(first.contains(QStringLiteral("Emil")));
    EXPECT_TRUE(second.contains(QStringLiteral("Emil")));
    EXPECT_TRUE(second.contains(QStringLiteral("Page 2 of 2")));

    // A page range takes only those pages; a file that cannot be made is a failure.
    const QString part = dir.filePath(QStringLiteral("part.pdf"));
    ASSERT_TRUE(writeReportPdf(*doc, part, 2, 2).ok());
    EXPECT_EQ(test::pdfPageCount(part), 1);
    EXPECT_TRUE(test::pdfText(part).contains(QStringLiteral("Emil")));
    const Status refused = writeReportPdf(*doc, QStringLiteral("/nonexistent/folder/x.pdf"));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().description.contains(QStringLiteral("/nonexistent/folder/x.pdf")));
}

// A PDF the disk did not take whole is never told written: with no room,
// half the room or all but its last byte the write fails naming the file,
// and the earlier report of the name stays.
TEST(ReportDocument, APdfCutShortOnAFullDiskIsNeverPutInPlace)
{
    QTemporaryDir dir;
    auto doc = bind(GroupedList, scores(), {QStringLiteral("Ridge Academy"), QStringLiteral("0"), {}});
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    ASSERT_TRUE(writeReportPdf(*doc, pdf).ok());
    test::expectCutWritesLeaveTheEarlierFile(pdf, [&] { return writeReportPdf(*doc, pdf); });
}

TEST(ReportDocument, GroupHeaderKeepsItsFirstRowOnItsPage)
{
    // 60 mm bands: four fit between header and footer of an A4 page (273 mm - 10 - 8).
    const QByteArray json = R"({
      "format": "vendrel-report/1", "page": {"margins": {"top": 12, "bottom": 12}},
      "groups": [{"field": "EXID", "header": {"height": 20, "elements": [{"text": "TEST {field:EXID}", "x": 0, "y": 0, "w": 60, "h": 8}]}}],
      "pageHeader": {"height": 10, "elements": []},
      "detail": {"height": 60, "elements": [{"field": "STNAME", "x": 0, "y": 0, "w": 60, "h": 8}]},
      "pageFooter": {"height": 8, "elements": []}})";
    ReportTable data = scores();
    data.rows[5][2] = 2; // Farah sits test 2: test 1 has three candidates
    auto doc = bind(json, data);
    // Room 255 mm: test 1 takes 20 + 3 x 60 = 200; test 2's header would fit
    // below it, its first row would not, so both go to the next page.
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_EQ(doc->pageTexts(0), (QStringList{"TEST 1", "Bilal", "Chen", "Dana"}));
    EXPECT_EQ(doc->pageTexts(1), (QStringList{"TEST 2", "Asha", "Emil", "Farah"}));
    const std::vector<int> firstPages = doc->firstPagesOfRows();
    EXPECT_EQ(firstPages, (std::vector<int>{1, 0, 0, 0, 1, 1}));
}

// A report of 2,000 candidates shows its first page before the rest is laid out.
TEST(ReportDocument, LongReportLaysOutTheFirstPageAlone)
{
    ReportTable data;
    data.columns = {QStringLiteral("STID"), QStringLiteral("STNAME"), QStringLiteral("EXID"),
                    QStringLiteral("MARK"), QStringLiteral("ROLLNO")};
    for (int i = 0; i < 2000; ++i)
        for (int test = 1; test <= 3; ++test)
            data.rows.push_back({QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("Name %1").arg(i), test, double((i * 37 + test) % 100),
                                 QString::number(1000 + i)});
    const QByteArray json = R"({
      "format": "vendrel-report/1",
      "groups": [{"field": "STID", "newPage": true, "header": {"height": 10, "elements": [{"field": "STNAME", "x": 0, "y": 0, "w": 60, "h": 8}]}}],
      "detail": {"height": 8, "elements": [{"field": "MARK", "x": 0, "y": 0, "w": 20, "h": 8},
                 {"compute": {"function": "rank", "field": "MARK", "over": "report"}, "x": 20, "y": 0, "w": 20, "h": 8}]},
      "pageFooter": {"height": 8, "elements": [{"text": "Page {page}", "x": 0, "y": 0, "w": 60, "h": 8}]}})";
    // The processor time of this thread, not the clock: other work on the
    // machine (a parallel build, the other tests) would otherwise decide.
    const auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    };
    const qint64 start = threadMs();
    auto doc = bind(json, std::move(data));
    doc->layoutPages(0);
    QImage page(800, 1130, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        doc->paintPage(painter, 0, 800 / 210.0);
    }
    const qint64 firstPageMs = threadMs() - start;
    EXPECT_FALSE(doc->layoutComplete());
    EXPECT_LE(doc->pagesLaidOut(), 2);
    EXPECT_EQ(doc->pageTexts(0).first(), QStringLiteral("Name 0"));
    EXPECT_LT(firstPageMs, 1500);
    EXPECT_EQ(doc->pageCount(), 2000);
    EXPECT_EQ(doc->pageTexts(1999).first(), QStringLiteral("Name 1999"));
    std::cout << "first page of 2000 candidates: " << firstPageMs << " ms" << std::endl;
}

// The comparison of a candidate with the best and the average: a subreport
// of the candidate's own rows and a bar chart of them.
const QByteArray ChartAndSubreport = R"({
  "format": "vendrel-report/1",
  "groups": [{"field": "STID", "newPage": true, "header": {"height": 10, "elements": [{"field": "STNAME", "x": 0, "y": 0, "w": 80, "h": 8}]},
    "footer": {"height": 120, "elements": [
      {"type": "subreport", "name": "COMPARE", "x": 0, "y": 0, "w": 150, "h": 30},
      {"type": "chart", "kind": "bar", "title": "Marks of {field:STNAME}", "data": "COMPARE", "category": "EXNAME",
       "series": [{"field": "MYMK", "title": "Candidate"}, {"field": "TOPMK", "title": "Best"}],
       "x": 0, "y": 32, "w": 150, "h": 80}]}}],
  "subreports": [{"name": "COMPARE", "linkField": "STID",
    "header": {"height": 6, "elements": [{"text": "Test", "x": 0, "y": 0, "w": 60, "h": 6}, {"text": "Marks", "x": 60, "y": 0, "w": 30, "h": 6}]},
    "detail": {"height": 5, "elements": [{"field": "EXNAME", "x": 0, "y": 0, "w": 60, "h": 5}, {"field": "MYMK", "x": 60, "y": 0, "w": 30, "h": 5}]},
    "footer": {"height": 5, "elements": [{"compute": {"function": "sum", "field": "MYMK"}, "x": 60, "y": 0, "w": 30, "h": 5}]}}]
})";

ReportTable comparison()
{
    ReportTable t;
    t.columns = {QStringLiteral("STID"), QStringLiteral("EXNAME"), QStringLiteral("MYMK"),
                 QStringLiteral("TOPMK")};
    t.rows = {{QStringLiteral("C1"), QStringLiteral("Term 1"), 40.0, 48.0},
              {QStringLiteral("C1"), QStringLiteral("Term 2"), 44.0, 47.0},
              {QStringLiteral("C2"), QStringLiteral("Midterm"), 30.0, 48.0},
              {QStringLiteral("C3 "), QStringLiteral("Final"), 20.0, 49.0}};
    return t;
}

TEST(ReportDocument, ChartAndSubreportRenderTheCandidatesOwnRows)
{
    QtChartPainter charts;
    setChartPainter(&charts);
    auto doc = bind(ChartAndSubreport, scores(), {}, {{QStringLiteral("COMPARE"), comparison()}});
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 6);
    // Asha (C1) is first: her two tests, their sum, and the chart over them.
    EXPECT_EQ(doc->pageTexts(0), (QStringList{"Asha", "Test", "Marks", "Term 1", "40", "Term 2", "44", "84",
                                              "Marks of Asha", "Term 1", "Term 2"}));
    // The link value is compared without surrounding blanks.
    EXPECT_TRUE(doc->pageTexts(2).contains(QStringLiteral("Final")));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    ASSERT_TRUE(writeReportPdf(*doc, pdf).ok());
    const QString first = test::pdfText(pdf, 1);
    for (const char* text : {"Asha", "Term 1", "84", "Marks of Asha", "Candidate", "Best"})
        EXPECT_TRUE(first.contains(QLatin1String(text))) << text << " in\n" << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Midterm")));
    // The bars are drawn: the chart's area holds dark pixels.
    QImage image(840, 1188, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        doc->paintPage(painter, 0, 4.0);
    }
    int dark = 0;
    for (int y = 4 * 60; y < 4 * 120; ++y)
        for (int x = 4 * 20; x < 4 * 160; ++x)
            dark += qGray(image.pixel(x, y)) < 80;
    EXPECT_GT(dark, 2000);
    setChartPainter(nullptr);
}

TEST(ReportDocument, ChartWithoutAPainterIsRefusedWithAReason)
{
    setChartPainter(nullptr);
    auto doc = ReportDocument::create(parse(ChartAndSubreport), scores(), {},
                                      {{QStringLiteral("COMPARE"), comparison()}});
    ASSERT_FALSE(doc.ok());
    EXPECT_TRUE(doc.error().description.contains(QStringLiteral("chart")));
}

// Records what the engine hands the chart painter.
class RecordingChartPainter : public ChartPainter
{
public:
    void paint(QPainter&, const QRectF&, double, const ChartData& chart) const override
    {
        charts.push_back(chart);
    }
    mutable std::vector<ChartData> charts;
};

// A curve per row across the row's own fields; an empty field draws no point.
const QByteArray CurvePerRow = R"({
  "format": "vendrel-report/1",
  "detail": {"height": 60, "elements": [
    {"type": "chart", "kind": "line", "categories": "series", "title": "Row {field:NAME}", "axisMaximum": 1,
     "series": [{"field": "P1", "title": "low"}, {"field": "P2", "title": "mid"}, {"field": "P3", "title": "high"}],
     "x": 0, "y": 0, "w": 120, "h": 58}]}
})";

TEST(ReportDocument, ChartAcrossTheSeriesDrawsTheRowsOwnFieldsAndSkipsEmptyOnes)
{
    ReportTable data;
    data.columns = {QStringLiteral("NAME"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")};
    data.rows = {{QStringLiteral("A"), 0.25, QVariant(), 1.0}, {QStringLiteral("B"), 0.5, 0.75, QVariant()}};
    RecordingChartPainter recorder;
    setChartPainter(&recorder);
    auto doc = bind(CurvePerRow, data);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageTexts(0), (QStringList{"Row A", "low", "mid", "high", "Row B", "low", "mid", "high"}));
    QImage image(840, 1188, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        doc->paintPage(painter, 0, 4.0);
    }
    ASSERT_EQ(recorder.charts.size(), 2u);
    const ChartData& a = recorder.charts[0];
    EXPECT_EQ(a.title, QStringLiteral("Row A"));
    EXPECT_EQ(a.categories, (QStringList{"low", "mid", "high"}));
    ASSERT_EQ(a.series.size(), 1u);
    ASSERT_EQ(a.series[0].values.size(), 3u);
    EXPECT_DOUBLE_EQ(a.series[0].values[0], 0.25);
    EXPECT_TRUE(std::isnan(a.series[0].values[1]));
    EXPECT_DOUBLE_EQ(a.series[0].values[2], 1.0);
    EXPECT_DOUBLE_EQ(recorder.charts[1].series[0].values[1], 0.75);
    EXPECT_TRUE(std::isnan(recorder.charts[1].series[0].values[2]));

    // Drawn with Qt Charts, the gap leaves the points on either side apart
    // and the line of row B is drawn.
    QtChartPainter charts;
    setChartPainter(&charts);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        doc->paintPage(painter, 0, 4.0);
    }
    int dark = 0;
    for (int y = 4 * 62; y < 4 * 118; ++y)
        for (int x = 4 * 10; x < 4 * 118; ++x)
            dark += qGray(image.pixel(x, y)) < 80;
    EXPECT_GT(dark, 300);
    setChartPainter(nullptr);
}

TEST(ReportDocument, CalculateWorksOutArithmeticOfTheRowsColumns)
{
    ReportTable data;
    data.columns = {QStringLiteral("RIGHT"), QStringLiteral("WRONG"), QStringLiteral("LEFT"),
                    QStringLiteral("NOTE")};
    // The second row has nothing answered; the third has an empty and a text value.
    data.rows = {{3, 1.0, QStringLiteral("4")}, {0, 0, 0}, {QVariant(), 2, 2}};
    for (auto& row : data.rows)
        row.append(QStringLiteral("n/a"));
    struct Case
    {
        const char* calculate;
        const char* format;
        QStringList expected; // one text per row; an empty text shows nothing
    } cases[] = {
        // A percentage of two fields; no answers at all divides by 0 and shows nothing.
        {"100 * RIGHT / (RIGHT + WRONG + LEFT)", "0.0", {"37.5", "", "0.0"}},
        {"RIGHT + WRONG * 2", "", {"5", "0", "4"}},
        {"(RIGHT + WRONG) * 2", "", {"8", "0", "4"}},
        {"RIGHT - WRONG - LEFT", "", {"-2", "0", "-4"}},
        {"-RIGHT + 10 / 4", "0.00", {"-0.50", "2.50", "2.50"}},
        // A text that is no number counts as 0, as an empty value does.
        {"NOTE + RIGHT", "", {"3", "0", "0"}},
        {"RIGHT / 0", "", {"", "", ""}},
    };
    for (const Case& c : cases) {
        const QByteArray json =
            QByteArray(R"({"format": "vendrel-report/1", "detail": {"height": 6, "elements": [
            {"calculate": ")") +
            c.calculate + R"(", "format": ")" + c.format + R"(", "x": 0, "y": 0, "w": 30, "h": 6}]}})";
        auto doc = bind(json, data);
        ASSERT_TRUE(doc) << c.calculate;
        QStringList expected = c.expected;
        expected.removeAll(QString());
        EXPECT_EQ(doc->pageTexts(0), expected) << c.calculate;
    }
    // A column the data does not have is named with the element's place.
    auto unknown =
        ReportDocument::create(parse(R"({"format": "vendrel-report/1", "detail": {"height": 6, "elements": [
            {"calculate": "RIGHT / TOTAL", "x": 0, "y": 0, "w": 30, "h": 6}]}})"),
                               data, {});
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.error().description.contains(QStringLiteral("detail element 1: field \"TOTAL\"")))
        << unknown.error().description.toStdString();
}

// Questions of a survey: a heading per question and a line per option.
ReportTable optionCounts(int questions, int options)
{
    ReportTable t;
    t.columns = {QStringLiteral("QNO"), QStringLiteral("OPT")};
    for (int q = 1; q <= questions; ++q)
        for (int o = 0; o < options; ++o)
            t.rows.push_back({q, QString(QChar(u'A' + o)) + QString::number(q)});
    return t;
}

QByteArray questionGroups(const char* groupKeys)
{
    return QByteArray(R"({"format": "vendrel-report/1",
      "pageHeader": {"height": 10, "elements": [{"text": "Page {page}", "x": 0, "y": 0, "w": 60, "h": 8}]},
      "groups": [{"field": "QNO", )") +
           groupKeys + R"(
        "header": {"height": 20, "elements": [{"text": "Question {field:QNO}", "x": 0, "y": 0, "w": 60, "h": 8}]},
        "footer": {"height": 10, "elements": [{"compute": {"function": "count"}, "x": 0, "y": 0, "w": 20, "h": 8}]}}],
      "detail": {"height": 40, "elements": [{"field": "OPT", "x": 0, "y": 0, "w": 20, "h": 8}]}})";
}

TEST(ReportDocument, GroupsRunningOverAPageRepeatTheirHeaderOrMoveWhole)
{
    // A4 with 12 mm margins and the 10 mm page header: 263 mm a page. A
    // question takes 20 + n x 40 + 10 mm.
    struct Case
    {
        const char* keys;
        int questions, options;
        std::vector<QStringList> pages;
    } cases[] = {
        // Plain groups break where the page ends: the rest of question 2
        // stands on page 2 without its heading.
        {"",
         2,
         4,
         {{"Page 1", "Question 1", "A1", "B1", "C1", "D1", "4", "Question 2", "A2"},
          {"Page 2", "B2", "C2", "D2", "4"}}},
        // Repeated, the heading stands again above the rest of the group.
        {R"("repeatHeader": true,)",
         2,
         4,
         {{"Page 1", "Question 1", "A1", "B1", "C1", "D1", "4", "Question 2", "A2"},
          {"Page 2", "Question 2", "B2", "C2", "D2", "4"}}},
        // Kept together, question 2 starts the next page since it fits a page.
        {R"("keepTogether": true,)",
         2,
         3,
         {{"Page 1", "Question 1", "A1", "B1", "C1", "3"}, {"Page 2", "Question 2", "A2", "B2", "C2", "3"}}},
        // A question longer than a page is not moved, so no page is left half
        // empty; repeated, its heading is on every page it covers, also above
        // its footer alone.
        {R"("keepTogether": true, "repeatHeader": true,)",
         2,
         7,
         {{"Page 1", "Question 1", "A1", "B1", "C1", "D1", "E1", "F1"},
          {"Page 2", "Question 1", "G1", "7", "Question 2", "A2", "B2", "C2", "D2"},
          {"Page 3", "Question 2", "E2", "F2", "G2", "7"}}},
    };
    for (const Case& c : cases) {
        auto doc = bind(questionGroups(c.keys), optionCounts(c.questions, c.options));
        ASSERT_TRUE(doc) << c.keys;
        ASSERT_EQ(doc->pageCount(), int(c.pages.size())) << c.keys;
        for (size_t p = 0; p < c.pages.size(); ++p)
            EXPECT_EQ(doc->pageTexts(int(p)), c.pages[p]) << c.keys << " page " << p + 1;
        // Each row is first shown where its own line stands.
        const std::vector<int> firstPages = doc->firstPagesOfRows();
        EXPECT_EQ(firstPages.back(), int(c.pages.size()) - 1) << c.keys;
    }
}

// A black photo of 40 x 50 pixels saved in the folder; its path.
QString blackPhoto(const QTemporaryDir& dir)
{
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(Qt::black);
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    return photo.save(path) ? path : QString();
}

// The grey of the middle of the first two rows' picture boxes of a report
// whose rows draw the pictures of the paths given.
std::pair<int, int> photoBoxGreys(const QStringList& paths)
{
    ReportTable data;
    data.columns = {QStringLiteral("PHOTO")};
    for (const QString& path : paths)
        data.rows.push_back({path});
    auto doc = bind(R"({"format": "vendrel-report/1", "detail": {"height": 30, "elements": [
        {"type": "image", "field": "PHOTO", "x": 0, "y": 0, "w": 20, "h": 25}]}})",
                    data);
    QImage page(210, 297, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        doc->paintPage(painter, 0, 1.0);
    }
    return {qGray(page.pixel(25, 24)), qGray(page.pixel(25, 54))};
}

TEST(ReportDocument, ImagesComeFromTheFileColumn)
{
    QTemporaryDir dir;
    const QString path = blackPhoto(dir);
    ASSERT_FALSE(path.isEmpty());
    // The photo fills its box at the left margin (15 mm) of the first row; the
    // second row's missing file leaves its box empty.
    const auto [first, second] = photoBoxGreys({path, dir.filePath(QStringLiteral("missing.png"))});
    EXPECT_LT(first, 50);
    EXPECT_EQ(second, 255);
}

// A picture's path that names a pipe, a device, a socket or a folder leaves
// its box empty at once, as a missing file does; the page after it is drawn.
// Each report is drawn in a child stopped after a few seconds.
TEST(ReportDocument, ImagePathsThatAreNoFilesLeaveTheirBoxEmpty)
{
    QTemporaryDir dir;
    const QString photoPath = blackPhoto(dir);
    ASSERT_FALSE(photoPath.isEmpty());
    int made = 0;
    for (const SpecialFile& special : specialFiles()) {
        SCOPED_TRACE(special.name);
        const QString path = dir.filePath(QStringLiteral("special%1.png").arg(made++));
        ASSERT_TRUE(special.make(path));
        const ChildOutcome o = runInChild(
            [&](ChildOutcome& out) {
                std::tie(out.numbers[0], out.numbers[1]) = photoBoxGreys({path, photoPath});
                out.succeeded = true;
            },
            5);
        ASSERT_TRUE(o.finished) << "it waited or read without end";
        EXPECT_EQ(o.numbers[0], 255) << "the first box is not empty";
        EXPECT_LT(o.numbers[1], 50) << "the photo after it is not drawn";
        EXPECT_LT(o.wallSeconds, 2.0);
    }
}

} // namespace
