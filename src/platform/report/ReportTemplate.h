#pragma once

#include "platform/Error.h"
#include "platform/report/ReportCalculation.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vendrel::report {

// A report template as read from its JSON file (docs/report-templates.md).
// Lengths are millimetres, font sizes points. The template knows nothing of
// the data: column names are checked when data is bound (ReportDocument).

enum class ElementType
{
    Text,
    Line,
    Box,
    Image,
    Chart,
    Subreport
};

enum class Aggregate
{
    Sum,
    Count,
    Average,
    Minimum,
    Maximum,
    Rank,     // position of the row's value among the scope's rows, highest first (1, 1, 3)
    RowNumber // running count of the row within the scope
};

enum class Scope
{
    Group, // the innermost group around the band (the band's own group for its header and footer)
    Report
};

struct FontStyle
{
    QString family;  // empty: the template's font
    double size = 0; // 0: the template's font size
    bool bold = false;
    bool italic = false;
};

struct ComputedField
{
    Aggregate function = Aggregate::Sum;
    QString field; // empty only for Count and RowNumber
    Scope scope = Scope::Group;
};

struct ChartSeriesDefinition
{
    QString field;
    QString title;
};

struct ChartDefinition
{
    enum class Kind
    {
        Bar,
        Line
    };
    Kind kind = Kind::Bar;
    QString title;
    QString data;     // subreport name whose linked rows feed the chart; empty: the rows of the band's scope
    QString category; // column giving the category axis labels
    // Series: the chart draws the current row alone, one category per entry
    // of series (its title the label); a value that is empty draws no point.
    enum class Categories
    {
        Rows,
        Series
    };
    Categories categories = Categories::Rows;
    std::vector<ChartSeriesDefinition> series;
    double axisMaximum = 0; // 0: from the values
};

struct Element
{
    ElementType type = ElementType::Text;
    double x = 0, y = 0, width = 0, height = 0;
    QString where;  // "detail element 3": where the element stands, for messages
    QString showIf; // a column: the element is drawn only for rows where it is not empty
    QString hideIf; // a column: the element is drawn only for rows where it is empty

    // Text: exactly one of text (with {placeholders}), field, compute or calculate.
    QString text;
    QString field;
    std::optional<ComputedField> compute;
    std::optional<Calculation> calculate; // arithmetic over the row's columns
    QString format;                       // "0.00", "#,##0", "date:dd/MM/yyyy"; empty: as the value reads
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    FontStyle font;
    QColor color = Qt::black;
    QColor fill;         // invalid: none
    bool border = false; // frame around a text
    bool wrap = false;

    // Line and box.
    double lineWidth = 0.25;

    // Chart.
    ChartDefinition chart;

    // Subreport: the name it is bound by.
    QString subreport;
};

// Room a text keeps from the left and right edges of its box.
inline constexpr double TextPaddingMm = 0.8;

struct Band
{
    bool present = false;
    double height = 0;
    std::vector<Element> elements;
};

struct Group
{
    QString field;
    bool newPage = false; // each group starts on a page of its own
    // A group that does not fit on the rest of a page, but would on a page
    // of its own, starts the next page.
    bool keepTogether = false;
    // A group that runs over to the next page shows its header again there.
    bool repeatHeader = false;
    Band header;
    Band footer;
};

// One key of the sort order: a fixed field, or the field that a heading
// value chooses (headings 1 to 3 are the report's parameters).
struct SortKey
{
    QString field;
    int parameter = 0;              // 1 to 3: choose by this heading's value
    QMap<QString, QString> choices; // heading value -> field
    bool descending = false;
};

struct SubreportTemplate
{
    QString name;
    QString linkField;    // column of the main report's row
    QString subLinkField; // column of the subreport's rows that must equal it
    std::vector<SortKey> sort;
    Band header;
    Band detail;
    Band footer;
};

struct ReportTemplate
{
    QString fileName; // where it was read from, for messages
    QString title;
    QString pageSize = QStringLiteral("A4");
    bool landscape = false;
    double marginLeft = 15, marginTop = 12, marginRight = 15, marginBottom = 12;
    FontStyle font{QStringLiteral("DejaVu Sans"), 9, false, false};

    std::vector<SortKey> sort;
    // Fields whose values together print once: of the rows that share them,
    // the first in the report's order is printed and counted, the others
    // are left out (a candidate scored under two marking schemes has a row
    // per scheme and one line in a list of candidates). Empty: every row.
    QStringList oneRowPer;
    std::vector<Group> groups;
    Band reportHeader, pageHeader, detail, pageFooter, reportFooter;
    std::vector<SubreportTemplate> subreports;

    const SubreportTemplate* findSubreport(const QString& name) const;
    // The font a text element is drawn in: its own, or the report's where it sets none.
    QFont fontOf(const Element& e) const;
    QPageSize qPageSize() const;
    // Width and height of the page as it is printed (turned when landscape).
    QSizeF pageSizeMillimetres() const;
};

// A template file larger than this is refused before it is read.
inline constexpr qint64 MaxReportTemplateBytes = 4 * 1024 * 1024;

// Reads and checks a template. Errors name the file and the key or element
// at fault ("61T1S.json: detail element 2: unknown key \"feild\"").
Result<ReportTemplate> loadReportTemplate(const QString& filePath);
Result<ReportTemplate> parseReportTemplate(const QByteArray& json, const QString& fileName);

} // namespace vendrel::report
