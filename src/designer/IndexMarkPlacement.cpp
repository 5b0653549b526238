/*
 * Predicts whether a printed layout's corner marks can be found by the reader, and whether they
 * lie too near the paper's edge to be printed. For the first question, indexMarkSearchOf gathers
 * the reader's settings, cornersOutsideSearch tests each corner against its window, and
 * indexMarkWarning words the result. For the second, edgesTooNearTheMarks and markEdgeWarning both
 * start from the same edge distances. The tests return plain lists of names, which the matching
 * warning function takes as its input.
 */
#include "designer/IndexMarkPlacement.h"

#include "core/Database.h"
#include "layout/SheetFrame.h"
#include "layout/SheetSettingsText.h"
#include "layout/SheetUnits.h"
#include "recognition/IndexMarks.h"
#include "recognition/ReadingSettings.h"

#include <cmath>

namespace vendrel {

namespace {

// Margins are kept in 100-dpi pixels, so a margin of 10 becomes 15 at a working resolution of 150
// dpi.
int working(double pixels100, double dpi)
{
    return roundEven(pixels100 * dpi / 100.0);
}

} // namespace

QStringList cornersOutsideSearch(const LayoutDocument& doc, const IndexMarkSearch& search)
{
    const SheetGeometry& g = doc.geometry;
    // Converts sheet dots to working pixels: at 150 dpi the factor is 150 / 300 = 0.5. Everything
    // compared below must be in working pixels.
    const double perDot = search.dpi / SheetUnits::DotsPerInch;
    const PaperInches paper = paperInches(doc.paper);
    // The frame has the size the whole paper takes at the working resolution, so the windows are
    // placed as on a scan of the full page.
    const SheetRaster frame(roundEven(paper.width * search.dpi), roundEven(paper.height * search.dpi));
    IndexSearchOptions options;
    options.marginTop = working(search.marginTop, search.dpi);
    options.marginBottom = working(search.marginBottom, search.dpi);
    options.marginLeft = working(search.marginLeft, search.dpi);
    options.marginRight = working(search.marginRight, search.dpi);
    // Unlike the margins, the window sizes are already in working pixels and must not be scaled.
    options.searchWindow = search.searchWindow;

    // Millimetres go through inches to working pixels; 3 mm at 150 dpi is about 17.7 pixels.
    const double shift = IndexMarkShiftMillimetres / 25.4 * search.dpi;
    const double halfWidth = doc.indexWidth * 3 / 2.0 * perDot,
                 halfHeight = doc.indexHeight * 3 / 2.0 * perDot;
    const auto centres = MarkFrame<double>::inDots(g).markCentres();
    // The first and last centres are opposite corners, left top and right bottom. The other two
    // corners are combined from their coordinates, which relies on the marks forming an upright
    // rectangle.
    const double left = centres[0].x * perDot, right = centres[3].x * perDot;
    const double top = centres[0].y * perDot, bottom = centres[3].y * perDot;
    const struct
    {
        Corner corner;
        double x, y;
        const char* name;
    } corners[] = {{Corner::LeftTop, left, top, "left top"},
                   {Corner::RightTop, right, top, "right top"},
                   {Corner::LeftBottom, left, bottom, "left bottom"},
                   {Corner::RightBottom, right, bottom, "right bottom"}};

    QStringList outside;
    for (const auto& c : corners) {
        const SearchWindow w = IndexMarkFinder::searchWindow(frame, c.corner, options);
        // The start of a window may be larger than its end, so both pairs are put in ascending
        // order before the comparison.
        const double x0 = std::min(w.xStart, w.xEnd), x1 = std::max(w.xStart, w.xEnd);
        const double y0 = std::min(w.yStart, w.yEnd), y1 = std::max(w.yStart, w.yEnd);
        // The finder takes a mark from any of its pixels inside the window;
        // at least half of it must stay there wherever the shift puts it.
        const bool inside = c.x - shift >= x0 - halfWidth && c.x + shift <= x1 + halfWidth &&
                            c.y - shift >= y0 - halfHeight && c.y + shift <= y1 + halfHeight;
        if (!inside) outside << QString::fromLatin1(c.name);
    }
    return outside;
}

Result<IndexMarkSearch> indexMarkSearchOf(const Connection& db, const LayoutDocument& doc)
{
    SheetSettingsSource source;
    source.sheetId = doc.geometry.sheetId;
    source.sheetName = doc.geometry.title;
    // A stored layout takes its settings text from the database row, not from the document in
    // memory. If no row is found the text stays empty and the program settings are looked up
    // below.
    if (doc.isStored()) {
        auto rs = database().query(QStringLiteral("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=?"), db,
                                   {qint64(doc.geometry.sheetId)});
        if (!rs) return rs.error();
        if (!rs->eof()) source.sheetOpts = rs->text(QStringLiteral("SHEETOPTS"));
    } else {
        source.sheetOpts = doc.newSheetOptions;
    }
    // Program settings are read only when the layout has no settings text of its own, which saves
    // the second query otherwise.
    if (!SheetSettingsText::isPresent(source.sheetOpts)) {
        auto rs = database().query(
            QStringLiteral("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=602 ORDER BY ID"), db);
        if (!rs) return rs.error();
        for (; !rs->eof(); rs->moveNext())
            source.program.emplace(rs->value(QStringLiteral("ID")).toInt(),
                                   rs->text(QStringLiteral("DESCR")));
    }
    auto settings = loadReadingSettings(source);
    if (!settings) return settings.error();

    IndexMarkSearch search;
    search.dpi = settings->dpi;
    search.searchWindow = settings->searchWindow;
    // Only the first SHEETDPI item holds the margins. Splitting and value() also cope with an
    // empty or short text, giving empty pieces instead of failing.
    const QStringList margins =
        SheetSettingsText::sheetDpiParts(doc.geometry.marginsText).value(0).split(QLatin1Char(','));
    // The order of these pointers is the order of the numbers in the text: top, bottom, left,
    // right.
    int* const fields[] = {&search.marginTop, &search.marginBottom, &search.marginLeft, &search.marginRight};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = margins.value(i).trimmed().toInt(&ok);
        // A piece that is no whole number leaves the default of 10 in place: "12,,15" gives top
        // 12, bottom 10, left 15, right 10.
        if (ok) *fields[i] = value;
    }
    return search;
}

QString indexMarkWarning(const LayoutDocument& doc, const QStringList& corners)
{
    // The corner names are filled in at the end, joined by "and". An empty list would still give a
    // sentence, only without a corner, so call this when there is something to report.
    const QString marks = corners.size() == 1 ? QStringLiteral("the index mark at the %1 corner")
                                              : QStringLiteral("the index marks at the %1 corners");
    return QStringLiteral("Layout %1-%2: on a sheet shifted by %3 mm the reader would not find %4 inside its "
                          "search window (search margins and setting 60), and would set the sheet aside.")
        .arg(doc.geometry.sheetId)
        .arg(doc.geometry.title.trimmed())
        .arg(IndexMarkShiftMillimetres)
        .arg(marks.arg(corners.join(QStringLiteral(" and "))));
}

MarkEdgeDistances markEdgeDistances(const LayoutDocument& doc)
{
    const PaperInches paper = paperInches(doc.paper);
    // Passes the paper size in inches along with the mark size to the overload that does the
    // geometry.
    return markEdgeDistances(doc.geometry, doc.indexWidth, doc.indexHeight, paper.width, paper.height);
}

QStringList edgesTooNearTheMarks(const LayoutDocument& doc)
{
    const MarkEdgeDistances d = markEdgeDistances(doc);
    // A hundredth of a millimetre is no printer's concern.
    const double least = SmallestMarkEdgeMillimetres - 0.005;
    QStringList edges;
    // The small tolerance keeps rounding from raising a warning: a mark 0.004 mm short of the
    // limit is not listed.
    if (d.left < least) edges << QStringLiteral("left");
    if (d.top < least) edges << QStringLiteral("top");
    if (d.right < least) edges << QStringLiteral("right");
    if (d.bottom < least) edges << QStringLiteral("bottom");
    return edges;
}

QString markEdgeWarning(const LayoutDocument& doc, const QStringList& edges)
{
    // The distances are worked out again here, so the document must be the unchanged one the edge
    // list was made from, or the figures will not fit the edges named.
    const MarkEdgeDistances d = markEdgeDistances(doc);
    QStringList near;
    for (const QString& edge : edges) {
        // Any name other than the first three is taken as the bottom edge, so the list must use
        // the spelling of edgesTooNearTheMarks.
        const double mm = edge == QLatin1String("left")    ? d.left
                          : edge == QLatin1String("top")   ? d.top
                          : edge == QLatin1String("right") ? d.right
                                                           : d.bottom;
        // One decimal is shown, so a distance of 3.96 mm reads as 4.0.
        near << QStringLiteral("%1 mm from the %2 edge").arg(QString::number(mm, 'f', 1), edge);
    }
    return QStringLiteral("Layout %1-%2: index marks lie %3 of the paper. Many printers print nothing "
                          "within 4 to 5 mm of the edge, and a mark printed in part is not found: drag the "
                          "index mark so that every mark lies at least %4 mm inside the paper.")
        .arg(doc.geometry.sheetId)
        .arg(doc.geometry.title.trimmed())
        .arg(near.join(QStringLiteral(", ")))
        .arg(SmallestMarkEdgeMillimetres);
}

} // namespace vendrel
