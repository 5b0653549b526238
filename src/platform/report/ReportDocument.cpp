/*
 * Turns a template and its rows into pages, then draws them through a QPainter or collects their
 * texts. create() checks the template's columns, puts the rows in order and has buildEvents()
 * write the report as a flat list of bands to show. Pages are laid out from that list only as far
 * as a request needs, with m_nextEvent, m_y and m_openHeaders carrying the state from one band to
 * the next. Drawing goes from page to band to element and hands down a Context with the current
 * row and the range for totals. Layout works in millimetres; drawing turns them into device
 * pixels.
 */
#include "platform/report/ReportDocument.h"

#include "platform/RegularFile.h"
#include "platform/report/ChartPainter.h"
#include "platform/report/ReportFormat.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vendrel::report {

// The row an element reads and the rows its totals cover. pos, begin and end are positions in
// *order, not row numbers of the table, and end is one past the last. Both pointers are borrowed,
// so the table and the order must outlive the Context.
struct ReportDocument::Context
{
    const ReportTable* table = nullptr;
    const std::vector<int>* order = nullptr;
    int pos = -1;
    int begin = 0, end = 0;
    int page = 0;

    // With the order 4, 1, 3, position 0 is table row 4. A position outside the order gives -1,
    // for which value() returns a null value.
    int row() const { return pos < 0 || pos >= int(order->size()) ? -1 : (*order)[size_t(pos)]; }
    QVariant value(const QString& field) const
    {
        const int r = row();
        return r < 0 ? QVariant() : table->value(r, table->column(field));
    }
};

struct ReportDocument::Canvas
{
    QPainter* painter = nullptr; // null: only collect texts
    double k = 1;                // device pixels per mm
    QStringList* texts = nullptr;
};

namespace {

// Matches a name in braces with an optional part after a colon: "{field:CITY}" captures "field"
// and "CITY". Braces that do not fit the pattern stay in the text as written.
const QRegularExpression& placeholderPattern()
{
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z0-9]+)(?::([^}]*))?\\}"));
    return re;
}

const QStringList& placeholderNames()
{
    static const QStringList names{QStringLiteral("heading1"), QStringLiteral("heading2"),
                                   QStringLiteral("heading3"), QStringLiteral("page"),
                                   QStringLiteral("pages"),    QStringLiteral("date"),
                                   QStringLiteral("title"),    QStringLiteral("field")};
    return names;
}

// Numbers before texts, numbers by value, texts without regard to case:
// a total order even for a column that mixes both.
int compareValues(const QVariant& a, const QVariant& b)
{
    // A null sorts before everything else and equals another null. A text that reads as a number
    // is compared as one, so "9" comes before "10", and both before "abc".
    if (a.isNull() || b.isNull()) return int(!a.isNull()) - int(!b.isNull());
    bool numA = false, numB = false;
    const double da = a.toDouble(&numA);
    const double db = b.toDouble(&numB);
    if (numA && numB) return da < db ? -1 : (da > db ? 1 : 0);
    if (numA != numB) return numA ? -1 : 1;
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

struct ResolvedKey
{
    int column;
    bool descending;
};

// Finds the column numbers once, before the sort, so that comparisons need no lookup by name. A
// key with a parameter takes its field from the choice that matches the heading of that number.
std::vector<ResolvedKey> resolveSort(const std::vector<SortKey>& keys, const ReportTable& table,
                                     const ReportHeadings& headings)
{
    std::vector<ResolvedKey> resolved;
    for (const SortKey& key : keys) {
        QString field = key.field;
        if (key.parameter != 0) field = key.choices.value(headings.value(key.parameter).trimmed());
        if (field.isEmpty()) continue; // a heading value the template has no field for
        resolved.push_back({table.column(field), key.descending});
    }
    return resolved;
}

std::vector<int> sortedRows(const ReportTable& table, std::vector<int> rows,
                            const std::vector<ResolvedKey>& keys)
{
    // The first key that differs decides. The sort is stable, so rows equal under all keys stay in
    // the order they arrived in, as do all rows when there are no keys.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (const ResolvedKey& key : keys) {
            const int c = compareValues(table.value(a, key.column), table.value(b, key.column));
            if (c != 0) return key.descending ? c > 0 : c < 0;
        }
        return false;
    });
    return rows;
}

// Both sides of a subreport link go through this, when the index is built and when it is searched,
// so "12 " and "12" meet.
QString linkText(const QVariant& v)
{
    return v.toString().trimmed();
}

// Visits the bands with the name of the subreport whose data they read, empty for the report's own
// rows. A band left out here would escape the column checks in create().
template <typename Visit> void forEachBand(const ReportTemplate& t, Visit visit)
{
    visit(t.reportHeader, QString());
    visit(t.pageHeader, QString());
    visit(t.detail, QString());
    visit(t.pageFooter, QString());
    visit(t.reportFooter, QString());
    for (const Group& g : t.groups) {
        visit(g.header, QString());
        visit(g.footer, QString());
    }
    for (const SubreportTemplate& s : t.subreports) {
        visit(s.header, s.name);
        visit(s.detail, s.name);
        visit(s.footer, s.name);
    }
}

} // namespace

Result<std::shared_ptr<ReportDocument>> ReportDocument::create(ReportTemplate tmpl, ReportTable data,
                                                               ReportHeadings headings,
                                                               QMap<QString, ReportTable> subreportData)
{
    std::shared_ptr<ReportDocument> doc(new ReportDocument);
    doc->m_template = std::move(tmpl);
    doc->m_data = std::move(data);
    doc->m_headings = std::move(headings);
    // Subreport data is kept under upper-case names. Lookups in m_subData and m_subIndex must
    // upper-case the name too, or they miss it.
    for (auto it = subreportData.begin(); it != subreportData.end(); ++it)
        doc->m_subData.insert(it.key().toUpper(), it.value());
    const ReportTemplate& t = doc->m_template;

    // Every column the template names must be in the data it reads.
    QString problem;
    // Only the first problem is kept. A null table means no data was given for that subreport; it
    // then draws without rows, so its fields are not checked.
    auto check = [&](const ReportTable* table, const QString& field, const QString& where) {
        if (!problem.isEmpty() || !table || field.isEmpty() || table->column(field) >= 0) return;
        problem = QStringLiteral("%1: %2: field \"%3\" is not a column of the report's data")
                      .arg(t.fileName, where, field);
    };
    auto tableOf = [&](const QString& subreport) -> const ReportTable* {
        if (subreport.isEmpty()) return &doc->m_data;
        auto it = doc->m_subData.constFind(subreport.toUpper());
        return it == doc->m_subData.constEnd() ? nullptr : &*it;
    };
    bool needsCharts = false;
    forEachBand(t, [&](const Band& band, const QString& subreport) {
        const ReportTable* table = tableOf(subreport);
        for (const Element& e : band.elements) {
            check(table, e.field, e.where);
            check(table, e.showIf, e.where);
            check(table, e.hideIf, e.where);
            if (e.compute) check(table, e.compute->field, e.where);
            if (e.calculate)
                for (const QString& f : e.calculate->fields())
                    check(table, f, e.where);
            auto it = placeholderPattern().globalMatch(e.text);
            while (it.hasNext()) {
                const auto m = it.next();
                if (!placeholderNames().contains(m.captured(1)) && problem.isEmpty())
                    problem = QStringLiteral("%1: %2: unknown placeholder \"{%3}\"")
                                  .arg(t.fileName, e.where, m.captured(1));
                if (m.captured(1) == QLatin1String("field")) check(table, m.captured(2), e.where);
            }
            if (e.type == ElementType::Chart) {
                needsCharts = true;
                const ReportTable* chartTable = e.chart.data.isEmpty() ? table : tableOf(e.chart.data);
                check(chartTable, e.chart.category, e.where);
                for (const ChartSeriesDefinition& s : e.chart.series)
                    check(chartTable, s.field, e.where);
            }
        }
    });
    for (size_t i = 0; i < t.groups.size(); ++i)
        check(&doc->m_data, t.groups[i].field, QStringLiteral("group %1").arg(i + 1));
    auto checkSort = [&](const std::vector<SortKey>& keys, const ReportTable* table, const QString& where) {
        for (const SortKey& key : keys) {
            // All choices are checked, not just the one the headings pick, so a wrong name is
            // reported whatever the headings hold.
            check(table, key.field, where);
            for (const QString& f : key.choices)
                check(table, f, where);
        }
    };
    checkSort(t.sort, &doc->m_data, QStringLiteral("sort"));
    for (const QString& f : t.oneRowPer)
        check(&doc->m_data, f, QStringLiteral("oneRowPer"));
    for (const SubreportTemplate& s : t.subreports) {
        const ReportTable* table = tableOf(s.name);
        const QString where = QStringLiteral("subreport \"%1\"").arg(s.name);
        check(&doc->m_data, s.linkField, where + QStringLiteral(" linkField"));
        check(table, s.subLinkField, where + QStringLiteral(" subLinkField"));
        checkSort(s.sort, table, where + QStringLiteral(" sort"));
    }
    if (problem.isEmpty() && needsCharts && !chartPainter())
        problem =
            t.fileName + QStringLiteral(": the template draws a chart, and no chart painter is installed");
    if (!problem.isEmpty()) return Error(1, problem);

    // Groups sort first, outermost first; then the template's own keys.
    std::vector<SortKey> keys;
    // buildEvents() starts a group wherever a value differs from the row before, so the rows of
    // one group must be neighbours. That is why the group fields lead the sort.
    for (const Group& g : t.groups)
        keys.push_back({g.field, 0, {}, false});
    keys.insert(keys.end(), t.sort.begin(), t.sort.end());
    std::vector<int> rows(size_t(doc->m_data.rowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    doc->m_order = sortedRows(doc->m_data, std::move(rows), resolveSort(keys, doc->m_data, doc->m_headings));
    if (!t.oneRowPer.isEmpty()) {
        std::vector<int> columns;
        for (const QString& f : t.oneRowPer)
            columns.push_back(doc->m_data.column(f));
        // This runs after the sort, so the row kept for a key is the first in report order: sorted
        // rows 4, 1, 3 with keys A, A, B leave 4 and 3. Dropped rows are missing from the report's
        // totals too.
        QSet<QStringList> seen;
        std::vector<int> kept;
        for (int row : doc->m_order) {
            QStringList key;
            for (int c : columns)
                key << doc->m_data.value(row, c).toString();
            if (!seen.contains(key)) {
                seen.insert(key);
                kept.push_back(row);
            }
        }
        doc->m_order = std::move(kept);
    }

    for (const SubreportTemplate& s : t.subreports) {
        const ReportTable* table = tableOf(s.name);
        if (!table) continue;
        std::vector<int> subRows(size_t(table->rowCount()));
        for (size_t i = 0; i < subRows.size(); ++i)
            subRows[i] = int(i);
        subRows = sortedRows(*table, std::move(subRows), resolveSort(s.sort, *table, doc->m_headings));
        auto& index = doc->m_subIndex[s.name.toUpper()];
        const int linkColumn = table->column(s.subLinkField);
        // Rows enter the index already sorted, so the list under each link value is in the
        // subreport's order and drawing needs no sort. Without a link field they all go under the
        // empty key.
        for (int r : subRows)
            index[s.linkField.isEmpty() ? QString() : linkText(table->value(r, linkColumn))].push_back(r);
    }
    doc->buildEvents();
    return doc;
}

void ReportDocument::buildEvents()
{
    const int n = int(m_order.size());
    const int levels = int(m_template.groups.size());
    std::vector<int> columns;
    for (const Group& g : m_template.groups)
        columns.push_back(m_data.column(g.field));
    auto key = [&](int pos, int level) {
        return m_data.value(m_order[size_t(pos)], columns[size_t(level)]).toString();
    };
    // changeLevel[i]: the outermost group that starts a new value at row position i.
    std::vector<int> changeLevel(size_t(n), levels);
    // With two groups and the rows (A, x), (A, y), (B, y), changeLevel becomes 0, 1, 0. The third
    // row starts a new outer group, which restarts the inner one although y did not change.
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            changeLevel[0] = 0;
            continue;
        }
        for (int l = 0; l < levels; ++l)
            if (key(i, l) != key(i - 1, l)) {
                changeLevel[size_t(i)] = l;
                break;
            }
    }
    // Where the group of each level around each position ends.
    std::vector<std::vector<int>> groupEnd(size_t(levels), std::vector<int>(size_t(n), n));
    // Filled from the back: a group ends at i + 1 if the next row starts a new one at this level
    // or further out, otherwise where the next row's group ends. In the same example level 0 gets
    // 2, 2, 3 and level 1 gets 1, 2, 3.
    for (int l = 0; l < levels; ++l)
        for (int i = n - 2; i >= 0; --i)
            groupEnd[size_t(l)][size_t(i)] =
                changeLevel[size_t(i + 1)] <= l ? i + 1 : groupEnd[size_t(l)][size_t(i + 1)];
    std::vector<int> groupStart(size_t(levels), 0);

    // A report without rows still gets its header and footer, with pos -1, so their fields have no
    // value.
    m_events.push_back({Event::ReportHeader, -1, n > 0 ? 0 : -1, 0, n});
    for (int i = 0; i < n; ++i) {
        const int changed = changeLevel[size_t(i)];
        // Footers close from the innermost group outwards before the new headers open from the
        // outside in. A footer shows the last row of its group, i - 1, and its range ends at i.
        if (i > 0)
            for (int l = levels - 1; l >= changed; --l)
                m_events.push_back({Event::GroupFooter, l, i - 1, groupStart[size_t(l)], i});
        for (int l = changed; l < levels; ++l) {
            groupStart[size_t(l)] = i;
            m_events.push_back({Event::GroupHeader, l, i, i, groupEnd[size_t(l)][size_t(i)]});
        }
        // A detail row carries the range of its innermost group, so row numbers and totals restart
        // with each group; without groups the range is the whole report.
        if (levels == 0)
            m_events.push_back({Event::Detail, -1, i, 0, n});
        else
            m_events.push_back({Event::Detail, levels - 1, i, groupStart[size_t(levels - 1)],
                                groupEnd[size_t(levels - 1)][size_t(i)]});
    }
    // No further row comes to close the groups still open at the end, so they are closed here.
    if (n > 0)
        for (int l = levels - 1; l >= 0; --l)
            m_events.push_back({Event::GroupFooter, l, n - 1, groupStart[size_t(l)], n});
    m_events.push_back({Event::ReportFooter, -1, n > 0 ? n - 1 : -1, 0, n});
}

const Band* ReportDocument::bandOf(const Event& e) const
{
    switch (e.kind) {
    case Event::ReportHeader:
        return &m_template.reportHeader;
    case Event::GroupHeader:
        return &m_template.groups[size_t(e.level)].header;
    case Event::Detail:
        return &m_template.detail;
    case Event::GroupFooter:
        return &m_template.groups[size_t(e.level)].footer;
    case Event::ReportFooter:
        return &m_template.reportFooter;
    }
    return nullptr;
}

void ReportDocument::openPage()
{
    m_pages.emplace_back();
    m_y = 0;
}

double ReportDocument::bodyHeight() const
{
    const ReportTemplate& t = m_template;
    return t.pageSizeMillimetres().height() - t.marginTop - t.marginBottom - t.pageHeader.height -
           t.pageFooter.height;
}

// Adds up the bands from a group's header to its own footer. Inner groups have a higher level
// number, so their footers do not end the walk.
double ReportDocument::groupHeight(int headerIndex) const
{
    const int level = m_events[size_t(headerIndex)].level;
    double height = 0;
    for (size_t i = size_t(headerIndex); i < m_events.size(); ++i) {
        const Event& e = m_events[i];
        const Band* band = bandOf(e);
        if (band && band->present) height += band->height;
        if (e.kind == Event::GroupFooter && e.level == level) break;
    }
    return height;
}

// Places the same header events again, outermost first, so a repeated header shows the same row
// and totals as the first time. An upToLevel of -1 repeats none.
void ReportDocument::openPageWithHeaders(int upToLevel)
{
    openPage();
    // The groups still open above this point show their headers again.
    for (int level = 0; level <= upToLevel && level < int(m_openHeaders.size()); ++level) {
        const int header = m_openHeaders[size_t(level)];
        if (header < 0 || !m_template.groups[size_t(level)].repeatHeader) continue;
        const Band* band = bandOf(m_events[size_t(header)]);
        if (!band->present) continue;
        m_pages.back().bands.push_back({header, m_y});
        m_y += band->height;
    }
}

// Puts one event on the last page or on a new one. Events must come in list order, because m_y and
// m_openHeaders describe the point right after the previous one.
void ReportDocument::placeEvent(int index)
{
    const Event& e = m_events[size_t(index)];
    const ReportTemplate& t = m_template;
    // One entry per group level: the index of the open group's header event, or -1 for none.
    if (m_openHeaders.empty()) m_openHeaders.assign(t.groups.size(), -1);
    if (m_pages.empty()) openPage();
    // A group that starts a page does so also when it has no header band.
    if (e.kind == Event::GroupHeader && t.groups[size_t(e.level)].newPage && m_pages.back().hasContent)
        openPage();
    // The groups around this band: all open ones, less a header's own group.
    const int enclosing = e.kind == Event::GroupHeader ? e.level - 1 : int(t.groups.size()) - 1;
    const double room = bodyHeight();
    if (e.kind == Event::GroupHeader) {
        for (size_t level = size_t(e.level); level < m_openHeaders.size(); ++level)
            m_openHeaders[level] = -1;
        const Group& group = t.groups[size_t(e.level)];
        if (group.keepTogether && m_pages.back().hasContent) {
            // A group longer than a page would leave a page half empty for nothing.
            const double height = groupHeight(index);
            // With 250 mm of room and m_y at 200, a group of 80 moves to a new page, while one of
            // 300 starts here and runs on. The 0.001 absorbs rounding in the summed heights, so
            // that a group that just fits is not pushed on.
            if (m_y + height > room + 0.001 && height <= room + 0.001) openPageWithHeaders(enclosing);
        }
    }
    const Band* band = bandOf(e);
    if (e.kind == Event::GroupHeader) m_openHeaders[size_t(e.level)] = index;
    if (band && band->present) {
        // A group header keeps its first row with it.
        double needed = band->height;
        if (e.kind == Event::GroupHeader && t.detail.present) needed += t.detail.height;
        // With a header of 10 and rows of 6, m_y at 236 and 250 of room, 252 would be needed, so
        // the header moves on. A page without bands takes the band whatever its height; a new page
        // would only leave a blank one behind.
        if (m_y + needed > room + 0.001 && !m_pages.back().bands.empty()) openPageWithHeaders(enclosing);
        m_pages.back().bands.push_back({index, m_y});
        m_y += band->height;
        // The report header alone is not content, so a first group that starts a page stays below
        // it instead of leaving it on a page of its own.
        if (e.kind != Event::ReportHeader) m_pages.back().hasContent = true;
    }
    // Cleared only after the footer is placed, so a footer that moves to a new page can still have
    // its group's header repeated above it.
    if (e.kind == Event::GroupFooter) m_openHeaders[size_t(e.level)] = -1;
}

// Places events until the page after the requested one exists: bands go only onto the last page,
// so a page is complete once another follows it. When the events run out the layout is done, and a
// report without bands still has one page.
void ReportDocument::layoutPages(int page)
{
    while (!m_layoutDone && int(m_pages.size()) <= page + 1) {
        if (m_nextEvent >= m_events.size()) {
            if (m_pages.empty()) openPage();
            m_layoutDone = true;
            break;
        }
        placeEvent(int(m_nextEvent++));
    }
}

// Discards the pages and the place in the event list but keeps the events, the row order and the
// caches, so the next request lays out again from the first event.
void ReportDocument::restartLayout()
{
    m_pages.clear();
    m_nextEvent = 0;
    m_openHeaders.clear();
    m_y = 0;
    m_layoutDone = false;
}

int ReportDocument::pageCount()
{
    // The margin leaves room for the page + 1 in layoutPages(), which would overflow at the
    // maximum itself.
    layoutPages(std::numeric_limits<int>::max() - 2);
    return int(m_pages.size());
}

// The result is indexed by row of the data, not by position in the report, and pages count from 0.
// A row stays at -1 when no group header or detail band shows it, such as one dropped by
// oneRowPer.
std::vector<int> ReportDocument::firstPagesOfRows()
{
    pageCount();
    std::vector<int> pages(size_t(m_data.rowCount()), -1);
    for (size_t p = 0; p < m_pages.size(); ++p)
        for (const Placed& placed : m_pages[p].bands) {
            const Event& e = m_events[size_t(placed.event)];
            if (e.pos < 0 || (e.kind != Event::Detail && e.kind != Event::GroupHeader)) continue;
            int& first = pages[size_t(m_order[size_t(e.pos)])];
            if (first < 0) first = int(p);
        }
    return pages;
}

void ReportDocument::paintPage(QPainter& painter, int page, double dotsPerMm)
{
    Canvas canvas{&painter, dotsPerMm, nullptr};
    drawPage(canvas, page);
}

// Takes the same path as painting but without a painter, so each branch of drawElement() has to
// return before it would use one.
QStringList ReportDocument::pageTexts(int page)
{
    QStringList texts;
    Canvas canvas{nullptr, 1, &texts};
    drawPage(canvas, page);
    return texts;
}

void ReportDocument::drawPage(Canvas& canvas, int page)
{
    layoutPages(page);
    if (page < 0 || page >= int(m_pages.size())) return;
    const ReportTemplate& t = m_template;
    const Page& p = m_pages[size_t(page)];
    const int n = int(m_order.size());
    auto contextOf = [&](const Event& e) { return Context{&m_data, &m_order, e.pos, e.begin, e.end, page}; };
    // The page header and footer show the first and the last row of the page.
    const int firstPos = p.bands.empty() ? -1 : m_events[size_t(p.bands.front().event)].pos;
    const int lastPos = p.bands.empty() ? -1 : m_events[size_t(p.bands.back().event)].pos;
    // The page header and footer get the range of the whole report, so a total there covers all
    // its rows, not just those on the page.
    if (t.pageHeader.present)
        drawBand(canvas, t.pageHeader, t.marginTop, Context{&m_data, &m_order, firstPos, 0, n, page});
    const double bodyTop = t.marginTop + (t.pageHeader.present ? t.pageHeader.height : 0);
    for (const Placed& placed : p.bands) {
        const Event& e = m_events[size_t(placed.event)];
        drawBand(canvas, *bandOf(e), bodyTop + placed.y, contextOf(e));
    }
    if (t.pageFooter.present) {
        const double top = t.pageSizeMillimetres().height() - t.marginBottom - t.pageFooter.height;
        drawBand(canvas, t.pageFooter, top, Context{&m_data, &m_order, lastPos, 0, n, page});
    }
}

void ReportDocument::drawBand(Canvas& canvas, const Band& band, double top, const Context& ctx)
{
    for (const Element& e : band.elements)
        drawElement(canvas, e, m_template.marginLeft, top, ctx);
}

void ReportDocument::drawElement(Canvas& canvas, const Element& e, double left, double top,
                                 const Context& ctx)
{
    // Without a current row both fields read as empty, which hides an element that has showIf and
    // does not hide one that has hideIf.
    if (!e.showIf.isEmpty() && ctx.value(e.showIf).toString().trimmed().isEmpty()) return;
    if (!e.hideIf.isEmpty() && !ctx.value(e.hideIf).toString().trimmed().isEmpty()) return;
    QPainter* painter = canvas.painter;
    const double k = canvas.k;
    const QRectF rect((left + e.x) * k, (top + e.y) * k, e.width * k, e.height * k);
    switch (e.type) {
    case ElementType::Text: {
        const QString text = elementText(e, ctx);
        if (canvas.texts) {
            if (!text.isEmpty()) canvas.texts->append(text);
            return;
        }
        if (e.fill.isValid()) painter->fillRect(rect, e.fill);
        if (e.border) {
            painter->setPen(QPen(Qt::black, 0.2 * k));
            painter->drawRect(rect);
        }
        // Fill and frame are drawn before this test, so an empty cell still shows them.
        if (text.isEmpty()) return;
        const QFont font = m_template.fontOf(e);
        painter->setFont(font);
        painter->setPen(e.color);
        const QRectF inner = rect.adjusted(TextPaddingMm * k, 0, -TextPaddingMm * k, 0);
        if (e.wrap) {
            painter->drawText(inner, int(e.alignment) | Qt::TextWordWrap, text);
        } else {
            // A text too long for its column is cut with an ellipsis rather
            // than drawn over the next column.
            const QFontMetricsF metrics(font, painter->device());
            // The metrics are made for the painter's device, so the text's width and inner.width()
            // are in the same pixels.
            painter->drawText(inner, int(e.alignment),
                              metrics.elidedText(text, Qt::ElideRight, inner.width()));
        }
        return;
    }
    case ElementType::Line:
    case ElementType::Box: {
        if (!painter) return;
        // The lower limit keeps the pen from width 0, which Qt draws one pixel wide at any scale.
        painter->setPen(QPen(e.color, std::max(e.lineWidth, 0.05) * k));
        painter->setBrush(e.type == ElementType::Box && e.fill.isValid() ? QBrush(e.fill)
                                                                         : QBrush(Qt::NoBrush));
        if (e.type == ElementType::Line)
            painter->drawLine(rect.topLeft(), rect.bottomRight());
        else
            painter->drawRect(rect);
        // Frames of texts and images are drawn with drawRect() without setting a brush, so a fill
        // left behind here would cover them.
        painter->setBrush(Qt::NoBrush);
        return;
    }
    case ElementType::Image: {
        if (!painter) return;
        const QString path = ctx.value(e.field).toString().trimmed();
        const QImage& img = path.isEmpty() ? QImage() : image(path);
        if (!img.isNull()) {
            // Scaled to fit and centred: a picture of 400 by 200 in a box of 100 by 100 becomes
            // 100 by 50, with 25 free above and below.
            QSizeF size = img.size();
            size.scale(rect.size(), Qt::KeepAspectRatio);
            const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
            painter->drawImage(target, img);
        }
        if (e.border) {
            painter->setPen(QPen(Qt::black, 0.2 * k));
            painter->drawRect(rect);
        }
        return;
    }
    case ElementType::Chart: {
        ChartData chart;
        chart.kind = e.chart.kind;
        chart.title = expandPlaceholders(e.chart.title, ctx);
        chart.axisMaximum = e.chart.axisMaximum;
        chart.fontFamily = m_template.font.family;
        const ReportTable* table = ctx.table;
        std::vector<int> rows;
        // A chart that names a subreport plots its linked rows. Otherwise it plots the range of
        // the context: the group around a group band, the whole report in a page header.
        if (!e.chart.data.isEmpty()) {
            const SubreportTemplate* sub = m_template.findSubreport(e.chart.data);
            table = m_subData.contains(sub->name.toUpper()) ? &m_subData[sub->name.toUpper()] : nullptr;
            if (table) rows = linkedRows(*sub, ctx);
        } else {
            for (int pos = ctx.begin; pos < ctx.end; ++pos)
                rows.push_back((*ctx.order)[size_t(pos)]);
        }
        if (e.chart.categories == ChartDefinition::Categories::Series) {
            // One untitled series over the row's own fields; an empty value
            // is not a number and draws no point.
            chart.series.push_back({QString(), {}});
            for (const ChartSeriesDefinition& s : e.chart.series) {
                chart.categories.append(s.title);
                const QVariant v = ctx.value(s.field);
                bool isNumber = false;
                const double number = v.isNull() ? 0 : v.toDouble(&isNumber);
                chart.series[0].values.push_back(isNumber ? number : std::nan(""));
            }
            // The values are complete already; a null table skips the loop below, which would add
            // a category for each row.
            table = nullptr;
        } else {
            for (const ChartSeriesDefinition& s : e.chart.series)
                chart.series.push_back({s.title, {}});
        }
        if (table) {
            const int categoryColumn = table->column(e.chart.category);
            for (int r : rows) {
                chart.categories.append(table->value(r, categoryColumn).toString());
                for (size_t s = 0; s < e.chart.series.size(); ++s)
                    chart.series[s].values.push_back(
                        table->value(r, table->column(e.chart.series[s].field)).toDouble());
            }
        }
        if (canvas.texts) {
            canvas.texts->append(chart.title);
            canvas.texts->append(chart.categories);
            return;
        }
        if (const ChartPainter* chartPainterNow = chartPainter()) {
            // The chart painter may change pen, font or transform; saving and restoring keeps that
            // away from the elements drawn after it.
            painter->save();
            chartPainterNow->paint(*painter, rect, k, chart);
            painter->restore();
        }
        return;
    }
    case ElementType::Subreport:
        drawSubreport(canvas, e, left, top, ctx);
        return;
    }
}

std::vector<int> ReportDocument::linkedRows(const SubreportTemplate& sub, const Context& ctx) const
{
    const auto index = m_subIndex.constFind(sub.name.toUpper());
    if (index == m_subIndex.constEnd()) return {};
    const QString key = sub.linkField.isEmpty() ? QString() : linkText(ctx.value(sub.linkField));
    // Without a row the key would be an empty text and would match subreport rows whose own link
    // is blank.
    if (!sub.linkField.isEmpty() && ctx.row() < 0) return {};
    return index->value(key);
}

// Draws header, rows and footer one below the other in the element's box. Header elements read the
// first linked row and footer elements the last.
void ReportDocument::drawSubreport(Canvas& canvas, const Element& e, double left, double top,
                                   const Context& ctx)
{
    const SubreportTemplate* sub = m_template.findSubreport(e.subreport);
    const auto table = m_subData.constFind(sub->name.toUpper());
    const std::vector<int> rows = table == m_subData.constEnd() ? std::vector<int>() : linkedRows(*sub, ctx);
    const ReportTable empty;
    // The context points at the locals rows and empty, which must therefore live until the last
    // drawElement() call.
    const Context subCtx{table == m_subData.constEnd() ? &empty : &*table,
                         &rows,
                         rows.empty() ? -1 : 0,
                         0,
                         int(rows.size()),
                         ctx.page};
    const double x = left + e.x;
    double y = top + e.y;
    // Room for the footer is set aside first. In a box of 50 with a header of 8, rows of 5 and a
    // footer of 6, bottom lies 44 below the box's top; 7 rows fit and end at 43, where the footer
    // follows directly.
    const double bottom = top + e.y + e.height - (sub->footer.present ? sub->footer.height : 0);
    if (sub->header.present) {
        for (const Element& el : sub->header.elements)
            drawElement(canvas, el, x, y, subCtx);
        y += sub->header.height;
    }
    // The element's box is all the room a subreport has: rows that do not fit are left out.
    for (size_t i = 0; i < rows.size() && sub->detail.present && y + sub->detail.height <= bottom + 0.001;
         ++i) {
        Context rowCtx = subCtx;
        rowCtx.pos = int(i);
        for (const Element& el : sub->detail.elements)
            drawElement(canvas, el, x, y, rowCtx);
        y += sub->detail.height;
    }
    if (sub->footer.present) {
        // The copy keeps the full range, so totals in the footer include linked rows that the box
        // had no room for.
        Context last = subCtx;
        last.pos = rows.empty() ? -1 : int(rows.size()) - 1;
        for (const Element& el : sub->footer.elements)
            drawElement(canvas, el, x, y, last);
    }
}

// The first source the element has wins: field, then compute, then calculate, and the text with
// its placeholders last.
QString ReportDocument::elementText(const Element& e, const Context& ctx) const
{
    if (!e.field.isEmpty()) return formatValue(ctx.value(e.field), e.format);
    if (e.compute) return formatValue(computeValue(*e.compute, ctx), e.format);
    if (e.calculate)
        return formatValue(e.calculate->evaluate([&](const QString& f) { return ctx.value(f); }), e.format);
    return expandPlaceholders(e.text, ctx);
}

QString ReportDocument::expandPlaceholders(const QString& text, const Context& ctx) const
{
    if (!text.contains(QLatin1Char('{'))) return text;
    QString out;
    // The end of the previous match, from which plain text is copied unchanged. On the third of
    // five pages "Page {page} of {pages}" becomes "Page 3 of 5", as ctx.page counts from 0.
    qsizetype last = 0;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        if (name.startsWith(QLatin1String("heading")))
            out += m_headings.value(name.mid(7).toInt());
        else if (name == QLatin1String("page"))
            out += QString::number(ctx.page + 1);
        else if (name == QLatin1String("pages"))
            // A preview shows pages before the whole report is laid out;
            // it draws them again once the count is known.
            out += m_layoutDone ? QString::number(m_pages.size()) : QStringLiteral("\u2026");
        else if (name == QLatin1String("date"))
            out += QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        else if (name == QLatin1String("title"))
            out += m_template.title;
        else if (name == QLatin1String("field"))
            out += formatValue(ctx.value(m.captured(2)), QString());
    }
    out += QStringView(text).mid(last);
    return out;
}

QVariant ReportDocument::computeValue(const ComputedField& computed, const Context& ctx) const
{
    int begin = ctx.begin, end = ctx.end;
    // Report scope widens the range only for the report's own rows. A subreport has an order of
    // its own, and its range covers all its linked rows already.
    if (computed.scope == Scope::Report && ctx.order == &m_order) {
        begin = 0;
        end = int(m_order.size());
    }
    const std::vector<int>& order = *ctx.order;
    const int column = computed.field.isEmpty() ? -1 : ctx.table->column(computed.field);
    switch (computed.function) {
    case Aggregate::Count:
        return end - begin;
    case Aggregate::RowNumber:
        // Position 7 in a group that begins at 5 has row number 3.
        return ctx.pos < 0 ? QVariant() : QVariant(ctx.pos - begin + 1);
    case Aggregate::Rank: {
        if (ctx.pos < 0) return {};
        const QString key =
            QStringLiteral("%1/%2/%3/%4").arg(quintptr(ctx.order)).arg(column).arg(begin).arg(end);
        auto it = m_rankCache.find(key);
        if (it == m_rankCache.end()) {
            // The values are sorted once and kept under the key, so a range is not sorted again
            // for each of its rows. A null goes in as 0.
            std::vector<double> values;
            for (int pos = begin; pos < end; ++pos)
                values.push_back(ctx.table->value(order[size_t(pos)], column).toDouble());
            std::sort(values.begin(), values.end(), std::greater<double>());
            it = m_rankCache.insert(key, std::move(values));
        }
        const double v = ctx.table->value(ctx.row(), column).toDouble();
        // In a falling list lower_bound with std::greater finds the first value not above v, and
        // its index is the number of higher ones. Equal values therefore share a rank: 90, 80, 80,
        // 70 rank 1, 2, 2, 4.
        return int(std::lower_bound(it->begin(), it->end(), v, std::greater<double>()) - it->begin()) + 1;
    }
    case Aggregate::Sum:
    case Aggregate::Average:
    case Aggregate::Minimum:
    case Aggregate::Maximum: {
        double sum = 0, lo = 0, hi = 0;
        int count = 0;
        for (int pos = begin; pos < end; ++pos) {
            const QVariant v = ctx.table->value(order[size_t(pos)], column);
            // Nulls are skipped rather than taken as 0, so 4, null and 8 average 6.
            if (v.isNull()) continue;
            const double d = v.toDouble();
            lo = count == 0 ? d : std::min(lo, d);
            hi = count == 0 ? d : std::max(hi, d);
            sum += d;
            ++count;
        }
        // Without a single value the sum is 0, while average, minimum and maximum give no value.
        if (computed.function == Aggregate::Sum) return sum;
        if (count == 0) return {};
        if (computed.function == Aggregate::Average) return sum / count;
        return computed.function == Aggregate::Minimum ? lo : hi;
    }
    }
    return {};
}

const QImage& ReportDocument::image(const QString& path)
{
    auto it = m_images.find(path);
    if (it == m_images.end()) {
        // The path comes from the data and may name anything: a pipe there
        // would hold the report for ever, so only a regular file is read.
        QImage picture;
        QFile file;
        if (openRegularFile(file, path)) picture = QImageReader(&file).read();
        // A picture that could not be read is stored as a null image, so its file is not tried
        // again for each row or page.
        it = m_images.insert(path, picture);
    }
    return *it;
}

} // namespace vendrel::report
