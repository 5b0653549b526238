/*
 * Checks the parser that turns JSON into a report template and the formatter that turns a single
 * value into text. Template tests hand a whole JSON text, or one element wrapped by withDetail, to
 * parseReportTemplate, then read either the parsed bands, sort keys and subreports or the error
 * description. Broken templates and values to format are kept in tables, so a new rule is usually
 * covered by one more row. The tests share no state and can run in any order.
 */
#include "platform/report/ReportTemplate.h"
#include "platform/report/ReportFormat.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace vendrel::report;

namespace {

// A template around one detail band whose elements are given.
QByteArray withDetail(const char* elements)
{
    // The band is 6 high, and an element must fit inside it: the case with y 2 and h 6 would end
    // at 8 and is refused. Cases about some other mistake therefore have to keep y + h within 6,
    // or they might fail for the wrong reason.
    return QByteArray(R"({"format": "vendrel-report/1", "detail": {"height": 6, "elements": [)") + elements +
           "]}}";
}

TEST(ReportTemplate, ReadsBandsGroupsSortAndSubreports)
{
    const QByteArray json = R"({
      "format": "vendrel-report/1", "title": "List",
      "page": {"size": "A4", "orientation": "landscape", "margins": {"left": 10, "top": 8, "right": 10, "bottom": 8}},
      "sort": [{"parameter": 2, "fields": {"0": "ROLLNO", "1": "RANK"}}, {"field": "STID", "descending": true}],
      "groups": [{"field": "EXID", "newPage": true, "header": {"height": 9, "elements": [{"text": "Test {field:EXNM}", "x": 0, "y": 0, "w": 50, "h": 6}]}}],
      "detail": {"height": 6, "elements": [
        {"field": "MARK", "format": "0.00", "align": "right", "x": 0, "y": 0, "w": 20, "h": 6},
        {"compute": {"function": "rank", "field": "MARK", "over": "report"}, "x": 20, "y": 0, "w": 20, "h": 6},
        {"type": "subreport", "name": "SUB", "x": 40, "y": 0, "w": 80, "h": 6}]},
      "subreports": [{"name": "SUB", "linkField": "STID", "detail": {"height": 5, "elements": []}}]
    })";
    auto t = parseReportTemplate(json, QStringLiteral("list.json"));
    // Printing the parser's description makes a failure readable, as it names the place in the
    // JSON that was refused.
    ASSERT_TRUE(t.ok()) << t.error().description.toStdString();
    EXPECT_TRUE(t->landscape);
    // A4 is 210 by 297 mm upright. Landscape swaps the sides, so the size returned already takes
    // the orientation into account.
    EXPECT_DOUBLE_EQ(t->pageSizeMillimetres().width(), 297.0);
    // The sizes are asserted before the indexing, here and below, because reading past the end of
    // a vector is undefined.
    ASSERT_EQ(t->sort.size(), 2u);
    EXPECT_EQ(t->sort[0].parameter, 2);
    // This sort key has no fixed field: the value of parameter 2 picks one, so "0" sorts by ROLLNO
    // and "1" by RANK. The second key names its field directly.
    EXPECT_EQ(t->sort[0].choices.value(QStringLiteral("1")), QStringLiteral("RANK"));
    EXPECT_TRUE(t->sort[1].descending);
    ASSERT_EQ(t->groups.size(), 1u);
    EXPECT_TRUE(t->groups[0].newPage);
    ASSERT_EQ(t->detail.elements.size(), 3u);
    EXPECT_EQ(t->detail.elements[1].compute->function, Aggregate::Rank);
    EXPECT_EQ(t->detail.elements[1].compute->scope, Scope::Report);
    EXPECT_EQ(t->detail.elements[2].type, ElementType::Subreport);
    // Defined as SUB and looked up as sub, so subreport names match without regard to case.
    ASSERT_NE(t->findSubreport(QStringLiteral("sub")), nullptr);
    EXPECT_EQ(t->findSubreport(QStringLiteral("sub"))->subLinkField, QStringLiteral("STID"));
}

// Every broken template names the file and the place at fault.
TEST(ReportTemplate, BrokenTemplatesSayWhereAndWhat)
{
    struct Case
    {
        QByteArray json;
        std::vector<const char*> expected;
    } cases[] = {
        {"{\"format\": \"vendrel-report/1\",\n \"detail\": {\"height\": 6,,}}",
         {"broken.json", "line 2", "not valid JSON"}},
        {withDetail(R"({"feild": "STID", "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"broken.json", "detail element 1", "unknown key \"feild\""}},
        {withDetail(R"({"x": 0, "y": 0, "w": 10, "h": 6})"), {"detail element 1", "exactly one of"}},
        {withDetail(R"({"field": "A", "text": "B", "x": 0, "y": 0, "w": 10, "h": 6})"), {"exactly one of"}},
        {withDetail(R"({"field": "A", "x": 0, "y": 2, "w": 10, "h": 6})"),
         {"detail element 1", "below its band"}},
        {withDetail(R"({"type": "subreport", "name": "NOPE", "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"detail element 1", "\"NOPE\"", "does not define"}},
        {withDetail(R"({"type": "chart", "category": "A", "series": [], "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"series"}},
        {withDetail(R"({"type": "chart", "categories": "series", "data": "S", "series": [{"field": "A"}],
                         "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"detail element 1", "takes no \"data\""}},
        {withDetail(R"({"type": "chart", "categories": "columns", "series": [{"field": "A"}],
                         "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"\"categories\"", "columns"}},
        {withDetail(R"({"field": "A", "align": "middle", "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"\"align\"", "middle"}},
        {withDetail(R"({"compute": {"function": "sum"}, "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"detail element 1 compute", "needs a \"field\""}},
        {withDetail(R"({"calculate": "100 * RIGHT / (RIGHT + WRONG", "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"detail element 1", "calculate", "\")\" is missing", "at the end"}},
        {withDetail(R"({"calculate": "RIGHT * / 2", "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"detail element 1", "calculate", "unexpected \"/\"", "character 9"}},
        {withDetail(R"({"calculate": "RIGHT % 2", "x": 0, "y": 0, "w": 10, "h": 6})"), {"unexpected \"%\""}},
        {withDetail(R"({"calculate": "RIGHT", "field": "RIGHT", "x": 0, "y": 0, "w": 10, "h": 6})"),
         {"exactly one of"}},
        {R"({"format": "vendrel-report/1", "groups": [{"field": "QNO", "repeatHeader": "yes"}]})",
         {"group 1", "\"repeatHeader\" must be true or false"}},
        {R"({"format": "vendrel-report/1", "detail": {"height": 400}})", {"detail", "a page holds"}},
        {R"({"format": "other"})", {"\"format\""}},
        {R"({"format": "vendrel-report/1", "sort": [{"parameter": 4, "fields": {"0": "A"}}]})",
         {"sort key 1", "1, 2 or 3"}},
        {R"({"format": "vendrel-report/1", "page": {"size": "B9"}})", {"page", "B9"}},
    };
    for (const Case& c : cases) {
        auto t = parseReportTemplate(c.json, QStringLiteral("broken.json"));
        // ASSERT, since error() is read next and makes sense only for a failed parse. The JSON is
        // printed to tell which row was accepted by mistake.
        ASSERT_FALSE(t.ok()) << c.json.toStdString();
        const std::string message = t.error().description.toStdString();
        // rfind with position 0 can match only at the very start, so this means "begins with": the
        // file name has to lead every message.
        EXPECT_EQ(message.rfind("broken.json", 0), 0u) << message;
        for (const char* part : c.expected)
            EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }
}

TEST(ReportTemplate, MissingFileIsAnErrorNamingIt)
{
    // No JSON is read here, so the error has to carry the full path as it was passed in.
    auto t = loadReportTemplate(QStringLiteral("/nonexistent/folder/X.json"));
    ASSERT_FALSE(t.ok());
    EXPECT_TRUE(t.error().description.contains(QStringLiteral("/nonexistent/folder/X.json")));
}

TEST(ReportFormat, FormatsNumbersAndDates)
{
    struct Case
    {
        // Text that holds a number is formatted as one, "7" with 0.0 giving 7.0, while "absent"
        // comes back unchanged and a null value gives no text, even with a number format.
        QVariant value;
        // Either a number pattern or "date:" followed by a Qt date pattern. In #,##0.00 the comma
        // groups thousands and the zeros fix the decimals: 1234567.891 becomes 1,234,567.89.
        const char* format;
        // Text that is no date passes through a date format unchanged, while ISO text with a time
        // part is read as a date: 2026-03-09T00:00:00 gives 09 Mar 2026.
        const char* expected;
    } cases[] = {
        {12.5, "", "12.5"},
        {40.0, "", "40"},
        {100.0 / 3, "", "33.33"},
        {-0.001, "", "0"},
        {12.345, "0.00", "12.35"},
        {QStringLiteral("7"), "0.0", "7.0"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {-1234.0, "#,##0", "-1,234"},
        {QStringLiteral("absent"), "0.00", "absent"},
        {QVariant(), "0.00", ""},
        {QDate(2026, 3, 9), "", "09/03/2026"},
        {QStringLiteral("2026-03-09T00:00:00"), "date:dd MMM yyyy", "09 Mar 2026"},
        {QStringLiteral("not a date"), "date:dd/MM/yyyy", "not a date"},
        {qlonglong(42), "", "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.value, QString::fromLatin1(c.format)), QString::fromLatin1(c.expected))
            << c.value.toString().toStdString() << " / " << c.format;
}

} // namespace
