#pragma once

#include "platform/Error.h"
#include "platform/report/ReportTable.h"
#include "platform/report/ReportTemplate.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QStringList>

#include <memory>
#include <vector>

class QPainter;

namespace vendrel::report {

// The three heading texts a report is given; templates read them as
// {heading1} to {heading3} and may sort by them. Shown exactly as given.
struct ReportHeadings
{
    QString heading1, heading2, heading3;
    QString value(int n) const
    {
        return n == 1 ? heading1 : n == 2 ? heading2 : n == 3 ? heading3 : QString();
    }
};

// A template bound to its data: sorted rows, groups, pages. Pages are laid
// out on demand (layoutPages) so that a long report shows its first page at
// once; a band's height is fixed, so laying out needs no fonts.
class ReportDocument
{
public:
    // Checks every column the template names against the data (the main
    // table, and each subreport's table when one is given) and sorts the rows.
    static Result<std::shared_ptr<ReportDocument>> create(ReportTemplate tmpl, ReportTable data,
                                                          ReportHeadings headings,
                                                          QMap<QString, ReportTable> subreportData = {});

    const ReportTemplate& reportTemplate() const { return m_template; }
    const ReportTable& data() const { return m_data; }
    QSizeF pageSizeMillimetres() const { return m_template.pageSizeMillimetres(); }

    // Lays out pages until page index `page` exists or the report ends.
    void layoutPages(int page);
    bool layoutComplete() const { return m_layoutDone; }
    int pagesLaidOut() const { return int(m_pages.size()); }
    // Lays out the whole report.
    int pageCount();
    // Drops the pages laid out so far: the next layoutPages starts again
    // from the first page (the preview's refresh).
    void restartLayout();

    // Draws page `page` (0-based) with the page's top left corner at the
    // painter's origin; dotsPerMm is the resolution of the painter's device.
    void paintPage(QPainter& painter, int page, double dotsPerMm);
    // The texts the page shows, in drawing order (search, tests).
    QStringList pageTexts(int page);
    // For each row of data(): the page (0-based) on which it is first
    // shown, -1 when it is not shown. Lays out the whole report.
    std::vector<int> firstPagesOfRows();
    // Rows in report order (indices into data()).
    const std::vector<int>& rowOrder() const { return m_order; }

private:
    struct Event
    {
        enum Kind
        {
            ReportHeader,
            GroupHeader,
            Detail,
            GroupFooter,
            ReportFooter
        };
        Kind kind = Detail;
        int level = -1;         // group index of group headers and footers
        int pos = -1;           // position in the row order of the row the band shows; -1: none
        int begin = 0, end = 0; // the rows of the band's scope, as positions in the row order
    };
    struct Placed
    {
        int event = 0;
        double y = 0; // mm below the page header
    };
    struct Page
    {
        std::vector<Placed> bands;
        bool hasContent = false; // holds more than the report header
    };
    struct Context;
    struct Canvas;

    ReportDocument() = default;
    void buildEvents();
    const Band* bandOf(const Event& e) const;
    void placeEvent(int index);
    void openPage();
    // A new page that starts with the repeated headers of the open groups
    // from the outermost down to upToLevel.
    void openPageWithHeaders(int upToLevel);
    // Room between page header and page footer.
    double bodyHeight() const;
    // All bands of the group whose header event this is, its footer included.
    double groupHeight(int headerIndex) const;
    void drawPage(Canvas& canvas, int page);
    void drawBand(Canvas& canvas, const Band& band, double top, const Context& ctx);
    void drawElement(Canvas& canvas, const Element& e, double left, double top, const Context& ctx);
    void drawSubreport(Canvas& canvas, const Element& e, double left, double top, const Context& ctx);
    QString elementText(const Element& e, const Context& ctx) const;
    QString expandPlaceholders(const QString& text, const Context& ctx) const;
    QVariant computeValue(const ComputedField& computed, const Context& ctx) const;
    std::vector<int> linkedRows(const SubreportTemplate& sub, const Context& ctx) const;
    const QImage& image(const QString& path);

    ReportTemplate m_template;
    ReportTable m_data;
    ReportHeadings m_headings;
    QMap<QString, ReportTable> m_subData;                        // by upper-cased subreport name
    QHash<QString, QHash<QString, std::vector<int>>> m_subIndex; // name -> link value -> rows (sorted)
    std::vector<int> m_order;
    std::vector<Event> m_events;
    std::vector<Page> m_pages;
    size_t m_nextEvent = 0;
    std::vector<int> m_openHeaders; // per group level: the header event of the group being laid out, or -1
    double m_y = 0;
    bool m_layoutDone = false;
    mutable QHash<QString, std::vector<double>> m_rankCache;
    QHash<QString, QImage> m_images;
};

} // namespace vendrel::report
