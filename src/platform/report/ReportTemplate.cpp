#include "platform/report/ReportTemplate.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>

namespace vendrel::report {

namespace {

// Thrown inside the parser only; parseReportTemplate turns it into an Error.
struct TemplateFault
{
    QString text;
};

[[noreturn]] void fault(const QString& where, const QString& what)
{
    throw TemplateFault{where.isEmpty() ? what : where + QStringLiteral(": ") + what};
}

// Reads the keys of one JSON object and refuses keys it was not asked about,
// so that a misspelt key is reported instead of silently ignored.
class ObjectReader
{
public:
    ObjectReader(const QJsonValue& value, QString where) : m_where(std::move(where))
    {
        if (!value.isObject()) fault(m_where, QStringLiteral("must be an object"));
        m_object = value.toObject();
    }

    const QString& where() const { return m_where; }
    bool has(const QString& key) const { return m_object.contains(key); }

    QJsonValue take(const QString& key)
    {
        m_known.append(key);
        return m_object.value(key);
    }

    QString text(const QString& key, const QString& fallback = {})
    {
        const QJsonValue v = take(key);
        if (v.isUndefined() || v.isNull()) return fallback;
        if (!v.isString()) fault(m_where, QStringLiteral("\"%1\" must be a text").arg(key));
        return v.toString();
    }

    double number(const QString& key, double fallback = 0)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined() || v.isNull()) return fallback;
        if (!v.isDouble()) fault(m_where, QStringLiteral("\"%1\" must be a number").arg(key));
        return v.toDouble();
    }

    bool flag(const QString& key, bool fallback = false)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined() || v.isNull()) return fallback;
        if (!v.isBool()) fault(m_where, QStringLiteral("\"%1\" must be true or false").arg(key));
        return v.toBool();
    }

    QJsonArray array(const QString& key)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined() || v.isNull()) return {};
        if (!v.isArray()) fault(m_where, QStringLiteral("\"%1\" must be a list").arg(key));
        return v.toArray();
    }

    // Every key of the object must have been asked for.
    void finish() const
    {
        for (auto it = m_object.begin(); it != m_object.end(); ++it)
            if (!m_known.contains(it.key()))
                fault(m_where, QStringLiteral("unknown key \"%1\"").arg(it.key()));
    }

private:
    QJsonObject m_object;
    QString m_where;
    QStringList m_known;
};

template <typename Enum>
Enum choose(const QString& value, const QString& key, const QString& where,
            std::initializer_list<std::pair<const char*, Enum>> names)
{
    for (const auto& [name, e] : names)
        if (value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return e;
    QStringList allowed;
    for (const auto& n : names)
        allowed.append(QLatin1String(n.first));
    fault(where, QStringLiteral("\"%1\" is \"%2\"; it must be one of %3")
                     .arg(key, value, allowed.join(QStringLiteral(", "))));
}

QColor readColor(ObjectReader& r, const QString& key, const QColor& fallback)
{
    const QString text = r.text(key);
    if (text.isEmpty()) return fallback;
    QColor c = QColor::fromString(text);
    if (!c.isValid()) fault(r.where(), QStringLiteral("\"%1\" is not a colour: \"%2\"").arg(key, text));
    return c;
}

FontStyle readFont(const QJsonValue& value, const QString& where, FontStyle font = {})
{
    if (value.isUndefined() || value.isNull()) return font;
    ObjectReader r(value, where + QStringLiteral(" font"));
    font.family = r.text(QStringLiteral("family"), font.family);
    font.size = r.number(QStringLiteral("size"), font.size);
    font.bold = r.flag(QStringLiteral("bold"), font.bold);
    font.italic = r.flag(QStringLiteral("italic"), font.italic);
    r.finish();
    if (font.size < 0 || font.size > 200)
        fault(where, QStringLiteral("font size %1 is out of range").arg(font.size));
    return font;
}

Qt::Alignment readAlignment(const QString& text, const QString& where)
{
    const Qt::Alignment h = choose<Qt::Alignment>(
        text.isEmpty() ? QStringLiteral("left") : text, QStringLiteral("align"), where,
        {{"left", Qt::AlignLeft}, {"center", Qt::AlignHCenter}, {"right", Qt::AlignRight}});
    return h | Qt::AlignVCenter;
}

ComputedField readCompute(const QJsonValue& value, const QString& where)
{
    ObjectReader r(value, where + QStringLiteral(" compute"));
    ComputedField c;
    c.function = choose<Aggregate>(r.text(QStringLiteral("function")), QStringLiteral("function"), r.where(),
                                   {{"sum", Aggregate::Sum},
                                    {"count", Aggregate::Count},
                                    {"average", Aggregate::Average},
                                    {"minimum", Aggregate::Minimum},
                                    {"maximum", Aggregate::Maximum},
                                    {"rank", Aggregate::Rank},
                                    {"rowNumber", Aggregate::RowNumber}});
    c.field = r.text(QStringLiteral("field"));
    c.scope = choose<Scope>(r.text(QStringLiteral("over"), QStringLiteral("group")), QStringLiteral("over"),
                            r.where(), {{"group", Scope::Group}, {"report", Scope::Report}});
    r.finish();
    if (c.field.isEmpty() && c.function != Aggregate::Count && c.function != Aggregate::RowNumber)
        fault(r.where(), QStringLiteral("needs a \"field\""));
    return c;
}

ChartDefinition readChart(ObjectReader& r)
{
    ChartDefinition c;
    c.kind = choose<ChartDefinition::Kind>(
        r.text(QStringLiteral("kind"), QStringLiteral("bar")), QStringLiteral("kind"), r.where(),
        {{"bar", ChartDefinition::Kind::Bar}, {"line", ChartDefinition::Kind::Line}});
    c.title = r.text(QStringLiteral("title"));
    c.data = r.text(QStringLiteral("data"));
    c.category = r.text(QStringLiteral("category"));
    c.axisMaximum = r.number(QStringLiteral("axisMaximum"));
    c.categories = choose<ChartDefinition::Categories>(
        r.text(QStringLiteral("categories"), QStringLiteral("rows")), QStringLiteral("categories"), r.where(),
        {{"rows", ChartDefinition::Categories::Rows}, {"series", ChartDefinition::Categories::Series}});
    if (c.categories == ChartDefinition::Categories::Series && !c.data.isEmpty())
        fault(r.where(),
              QStringLiteral("a chart with \"categories\": \"series\" draws its own row and takes no "
                             "\"data\""));
    if (c.category.isEmpty() && c.categories == ChartDefinition::Categories::Rows)
        fault(r.where(), QStringLiteral("a chart needs a \"category\" field"));
    const QJsonArray series = r.array(QStringLiteral("series"));
    for (int i = 0; i < series.size(); ++i) {
        ObjectReader s(series[i], r.where() + QStringLiteral(" series %1").arg(i + 1));
        ChartSeriesDefinition entry{s.text(QStringLiteral("field")), s.text(QStringLiteral("title"))};
        s.finish();
        if (entry.field.isEmpty()) fault(s.where(), QStringLiteral("needs a \"field\""));
        if (entry.title.isEmpty()) entry.title = entry.field;
        c.series.push_back(entry);
    }
    if (c.series.empty()) fault(r.where(), QStringLiteral("a chart needs at least one entry in \"series\""));
    return c;
}

Element readElement(const QJsonValue& value, const QString& where)
{
    ObjectReader r(value, where);
    Element e;
    e.where = where;
    int textSources = 0;
    e.type = choose<ElementType>(r.text(QStringLiteral("type"), QStringLiteral("text")),
                                 QStringLiteral("type"), where,
                                 {{"text", ElementType::Text},
                                  {"line", ElementType::Line},
                                  {"box", ElementType::Box},
                                  {"image", ElementType::Image},
                                  {"chart", ElementType::Chart},
                                  {"subreport", ElementType::Subreport}});
    e.x = r.number(QStringLiteral("x"));
    e.y = r.number(QStringLiteral("y"));
    e.width = r.number(QStringLiteral("w"));
    e.height = r.number(QStringLiteral("h"));
    e.showIf = r.text(QStringLiteral("showIf"));
    e.hideIf = r.text(QStringLiteral("hideIf"));
    if (e.x < 0 || e.y < 0 || e.width < 0 || e.height < 0)
        fault(where, QStringLiteral("\"x\", \"y\", \"w\" and \"h\" must not be negative"));
    switch (e.type) {
    case ElementType::Text: {
        e.text = r.text(QStringLiteral("text"));
        e.field = r.text(QStringLiteral("field"));
        if (r.has(QStringLiteral("compute")))
            e.compute = readCompute(r.take(QStringLiteral("compute")), where);
        if (r.has(QStringLiteral("calculate"))) {
            auto calculation = Calculation::parse(r.text(QStringLiteral("calculate")));
            if (!calculation) fault(where, QStringLiteral("calculate ") + calculation.error().description);
            e.calculate = *calculation;
        }
        textSources = int(r.has(QStringLiteral("text"))) + int(!e.field.isEmpty()) +
                      int(e.compute.has_value()) + int(e.calculate.has_value());
        e.format = r.text(QStringLiteral("format"));
        e.alignment = readAlignment(r.text(QStringLiteral("align")), where);
        e.font = readFont(r.take(QStringLiteral("font")), where);
        e.color = readColor(r, QStringLiteral("color"), Qt::black);
        e.fill = readColor(r, QStringLiteral("fill"), QColor());
        e.border = r.flag(QStringLiteral("border"));
        e.wrap = r.flag(QStringLiteral("wrap"));
        break;
    }
    case ElementType::Line:
    case ElementType::Box:
        e.lineWidth = r.number(QStringLiteral("lineWidth"), 0.25);
        e.color = readColor(r, QStringLiteral("color"), Qt::black);
        if (e.type == ElementType::Box) e.fill = readColor(r, QStringLiteral("fill"), QColor());
        break;
    case ElementType::Image:
        e.field = r.text(QStringLiteral("field"));
        if (e.field.isEmpty())
            fault(where, QStringLiteral("an image needs the \"field\" that holds its file name"));
        e.border = r.flag(QStringLiteral("border"));
        break;
    case ElementType::Chart:
        e.chart = readChart(r);
        break;
    case ElementType::Subreport:
        e.subreport = r.text(QStringLiteral("name"));
        if (e.subreport.isEmpty())
            fault(where, QStringLiteral("a subreport element needs the subreport's \"name\""));
        break;
    }
    r.finish();
    // Checked after the keys, so that a misspelt key is what is reported.
    if (e.type == ElementType::Text && textSources != 1)
        fault(where,
              QStringLiteral(
                  "a text element needs exactly one of \"text\", \"field\", \"compute\" or \"calculate\""));
    if (e.type != ElementType::Line && (e.width <= 0 || e.height <= 0))
        fault(where, QStringLiteral("\"w\" and \"h\" must be greater than 0"));
    return e;
}

Band readBand(const QJsonValue& value, const QString& where)
{
    Band band;
    if (value.isUndefined() || value.isNull()) return band;
    ObjectReader r(value, where);
    band.present = true;
    band.height = r.number(QStringLiteral("height"));
    if (band.height <= 0) fault(where, QStringLiteral("needs a \"height\" greater than 0"));
    const QJsonArray elements = r.array(QStringLiteral("elements"));
    for (int i = 0; i < elements.size(); ++i)
        band.elements.push_back(readElement(elements[i], where + QStringLiteral(" element %1").arg(i + 1)));
    r.finish();
    for (const Element& e : band.elements)
        if (e.y + e.height > band.height + 0.01)
            fault(e.where, QStringLiteral("reaches below its band (y + h = %1 mm, band height %2 mm)")
                               .arg(e.y + e.height)
                               .arg(band.height));
    return band;
}

std::vector<SortKey> readSort(const QJsonArray& keys, const QString& where)
{
    std::vector<SortKey> sort;
    for (int i = 0; i < keys.size(); ++i) {
        ObjectReader r(keys[i], where + QStringLiteral(" %1").arg(i + 1));
        SortKey key;
        key.field = r.text(QStringLiteral("field"));
        key.parameter = int(r.number(QStringLiteral("parameter")));
        key.descending = r.flag(QStringLiteral("descending"));
        const QJsonValue choices = r.take(QStringLiteral("fields"));
        if (!choices.isUndefined()) {
            if (!choices.isObject()) fault(r.where(), QStringLiteral("\"fields\" must be an object"));
            const QJsonObject o = choices.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!it.value().isString())
                    fault(r.where(), QStringLiteral("\"fields\" entry \"%1\" must be a text").arg(it.key()));
                key.choices.insert(it.key(), it.value().toString());
            }
        }
        r.finish();
        const bool byParameter = key.parameter != 0;
        if (byParameter && (key.parameter < 1 || key.parameter > 3))
            fault(r.where(), QStringLiteral("\"parameter\" must be 1, 2 or 3"));
        if (byParameter == !key.field.isEmpty() || (byParameter && key.choices.isEmpty()))
            fault(r.where(), QStringLiteral("needs either \"field\" or \"parameter\" with \"fields\""));
        sort.push_back(key);
    }
    return sort;
}

void readPage(ObjectReader& root, ReportTemplate& t)
{
    const QJsonValue value = root.take(QStringLiteral("page"));
    if (value.isUndefined()) return;
    ObjectReader r(value, QStringLiteral("page"));
    t.pageSize = r.text(QStringLiteral("size"), t.pageSize);
    t.landscape =
        choose<bool>(r.text(QStringLiteral("orientation"), QStringLiteral("portrait")),
                     QStringLiteral("orientation"), r.where(), {{"portrait", false}, {"landscape", true}});
    const QJsonValue margins = r.take(QStringLiteral("margins"));
    if (!margins.isUndefined()) {
        ObjectReader m(margins, QStringLiteral("page margins"));
        t.marginLeft = m.number(QStringLiteral("left"), t.marginLeft);
        t.marginTop = m.number(QStringLiteral("top"), t.marginTop);
        t.marginRight = m.number(QStringLiteral("right"), t.marginRight);
        t.marginBottom = m.number(QStringLiteral("bottom"), t.marginBottom);
        m.finish();
    }
    r.finish();
    static const QStringList sizes{QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5"),
                                   QStringLiteral("Letter"), QStringLiteral("Legal")};
    if (!sizes.contains(t.pageSize, Qt::CaseInsensitive))
        fault(QStringLiteral("page"), QStringLiteral("\"size\" is \"%1\"; it must be one of %2")
                                          .arg(t.pageSize, sizes.join(QStringLiteral(", "))));
}

ReportTemplate readTemplate(const QJsonDocument& doc, const QString& fileName)
{
    ReportTemplate t;
    t.fileName = fileName;
    ObjectReader r(doc.object(), QString());
    const QString format = r.text(QStringLiteral("format"));
    if (format != QLatin1String("vendrel-report/1"))
        fault(QString(),
              QStringLiteral("\"format\" must be \"vendrel-report/1\" (found \"%1\")").arg(format));
    t.title = r.text(QStringLiteral("title"));
    readPage(r, t);
    t.font = readFont(r.take(QStringLiteral("font")), QStringLiteral("report"), t.font);
    if (t.font.size <= 0) fault(QStringLiteral("report font"), QStringLiteral("needs a size greater than 0"));
    t.sort = readSort(r.array(QStringLiteral("sort")), QStringLiteral("sort key"));
    const QJsonArray oneRowPer = r.array(QStringLiteral("oneRowPer"));
    for (int i = 0; i < oneRowPer.size(); ++i) {
        if (!oneRowPer[i].isString() || oneRowPer[i].toString().isEmpty())
            fault(QStringLiteral("oneRowPer"), QStringLiteral("entry %1 must be a field name").arg(i + 1));
        t.oneRowPer << oneRowPer[i].toString();
    }
    const QJsonArray groups = r.array(QStringLiteral("groups"));
    for (int i = 0; i < groups.size(); ++i) {
        const QString where = QStringLiteral("group %1").arg(i + 1);
        ObjectReader g(groups[i], where);
        Group group;
        group.field = g.text(QStringLiteral("field"));
        group.newPage = g.flag(QStringLiteral("newPage"));
        group.keepTogether = g.flag(QStringLiteral("keepTogether"));
        group.repeatHeader = g.flag(QStringLiteral("repeatHeader"));
        group.header = readBand(g.take(QStringLiteral("header")), where + QStringLiteral(" header"));
        group.footer = readBand(g.take(QStringLiteral("footer")), where + QStringLiteral(" footer"));
        g.finish();
        if (group.field.isEmpty()) fault(where, QStringLiteral("needs a \"field\""));
        t.groups.push_back(std::move(group));
    }
    t.reportHeader = readBand(r.take(QStringLiteral("reportHeader")), QStringLiteral("reportHeader"));
    t.pageHeader = readBand(r.take(QStringLiteral("pageHeader")), QStringLiteral("pageHeader"));
    t.detail = readBand(r.take(QStringLiteral("detail")), QStringLiteral("detail"));
    t.pageFooter = readBand(r.take(QStringLiteral("pageFooter")), QStringLiteral("pageFooter"));
    t.reportFooter = readBand(r.take(QStringLiteral("reportFooter")), QStringLiteral("reportFooter"));
    const QJsonArray subreports = r.array(QStringLiteral("subreports"));
    for (int i = 0; i < subreports.size(); ++i) {
        ObjectReader s(subreports[i], QStringLiteral("subreport %1").arg(i + 1));
        SubreportTemplate sub;
        sub.name = s.text(QStringLiteral("name"));
        const QString where = QStringLiteral("subreport \"%1\"").arg(sub.name);
        sub.linkField = s.text(QStringLiteral("linkField"));
        sub.subLinkField = s.text(QStringLiteral("subLinkField"), sub.linkField);
        sub.sort = readSort(s.array(QStringLiteral("sort")), where + QStringLiteral(" sort key"));
        sub.header = readBand(s.take(QStringLiteral("header")), where + QStringLiteral(" header"));
        sub.detail = readBand(s.take(QStringLiteral("detail")), where + QStringLiteral(" detail"));
        sub.footer = readBand(s.take(QStringLiteral("footer")), where + QStringLiteral(" footer"));
        s.finish();
        if (sub.name.isEmpty()) fault(s.where(), QStringLiteral("needs a \"name\""));
        if (t.findSubreport(sub.name)) fault(where, QStringLiteral("is defined twice"));
        t.subreports.push_back(std::move(sub));
    }
    r.finish();

    const double pageHeight = t.pageSizeMillimetres().height();
    const double room = pageHeight - t.marginTop - t.marginBottom - t.pageHeader.height - t.pageFooter.height;
    auto checkFits = [&](const Band& band, const QString& where) {
        if (band.present && band.height > room)
            fault(where, QStringLiteral("is %1 mm high; a page holds %2 mm between page header and footer")
                             .arg(band.height)
                             .arg(room));
    };
    checkFits(t.reportHeader, QStringLiteral("reportHeader"));
    checkFits(t.detail, QStringLiteral("detail"));
    checkFits(t.reportFooter, QStringLiteral("reportFooter"));
    for (size_t i = 0; i < t.groups.size(); ++i) {
        checkFits(t.groups[i].header, QStringLiteral("group %1 header").arg(i + 1));
        checkFits(t.groups[i].footer, QStringLiteral("group %1 footer").arg(i + 1));
    }
    // A subreport element must name a subreport the template defines.
    auto checkSubreports = [&](const Band& band) {
        for (const Element& e : band.elements)
            if (e.type == ElementType::Subreport && !t.findSubreport(e.subreport))
                fault(e.where,
                      QStringLiteral("names the subreport \"%1\", which the template does not define")
                          .arg(e.subreport));
            else if (e.type == ElementType::Chart && !e.chart.data.isEmpty() &&
                     !t.findSubreport(e.chart.data))
                fault(e.where,
                      QStringLiteral("takes its data from the subreport \"%1\", which the template does "
                                     "not define")
                          .arg(e.chart.data));
    };
    for (const Band* band : {&t.reportHeader, &t.pageHeader, &t.detail, &t.pageFooter, &t.reportFooter})
        checkSubreports(*band);
    for (const Group& g : t.groups) {
        checkSubreports(g.header);
        checkSubreports(g.footer);
    }
    return t;
}

} // namespace

QPageSize ReportTemplate::qPageSize() const
{
    for (const auto id : {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::Letter, QPageSize::Legal})
        if (QPageSize(id).key().compare(pageSize, Qt::CaseInsensitive) == 0) return QPageSize(id);
    return QPageSize(QPageSize::A4);
}

QSizeF ReportTemplate::pageSizeMillimetres() const
{
    const QSizeF mm = qPageSize().size(QPageSize::Millimeter);
    return landscape ? mm.transposed() : mm;
}

QFont ReportTemplate::fontOf(const Element& e) const
{
    QFont f(e.font.family.isEmpty() ? font.family : e.font.family);
    f.setPointSizeF(e.font.size > 0 ? e.font.size : font.size);
    f.setBold(e.font.bold || font.bold);
    f.setItalic(e.font.italic || font.italic);
    // No ligatures: "Office" stays six letters for search and copying.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

const SubreportTemplate* ReportTemplate::findSubreport(const QString& name) const
{
    for (const SubreportTemplate& s : subreports)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

Result<ReportTemplate> parseReportTemplate(const QByteArray& json, const QString& fileName)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Line and column of the offset, as an editor shows them.
        const QByteArray before = json.left(parseError.offset);
        const int line = int(before.count('\n')) + 1;
        const int column = int(parseError.offset - (before.lastIndexOf('\n') + 1)) + 1;
        return Error(1, QStringLiteral("%1: not valid JSON at line %2, column %3: %4")
                            .arg(fileName)
                            .arg(line)
                            .arg(column)
                            .arg(parseError.errorString()));
    }
    if (!doc.isObject()) return Error(1, fileName + QStringLiteral(": the template must be one JSON object"));
    try {
        return readTemplate(doc, fileName);
    } catch (const TemplateFault& f) {
        return Error(1, fileName + QStringLiteral(": ") + f.text);
    }
}

Result<ReportTemplate> loadReportTemplate(const QString& filePath)
{
    // The templates sit in the program folder, where anything may replace
    // them: a pipe or a device under a template's name would hold the
    // program for ever, and no template comes near this size.
    const Result<QByteArray> json = readRegularFile(filePath, MaxReportTemplateBytes);
    if (!json) return Error(53, json.error().description);
    return parseReportTemplate(*json, filePath);
}

} // namespace vendrel::report
