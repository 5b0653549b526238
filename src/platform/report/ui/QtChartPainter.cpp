/*
 * Paints one chart of a report into a rectangle of a painter. A temporary graphics scene holds a
 * QChart, which takes its fonts, axes and bar or line series from the ChartData; the scene is then
 * rendered, scaled, into the rectangle. A missing value arrives as NaN, and the axis range, the
 * bars and the lines each deal with it in their own way.
 */
#include "platform/report/ui/QtChartPainter.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace vendrel::report {

void QtChartPainter::paint(QPainter& painter, const QRectF& rect, double dotsPerMm,
                           const ChartData& data) const
{
    // The chart is laid out at screen resolution and scaled into the
    // rectangle, so that its fonts keep their size on paper.
    const double screenDotsPerMm = 96.0 / 25.4;
    // Device dots become millimetres, then units of 96 to the inch: at 600 dpi a chart 100 mm wide
    // covers about 2362 dots and is laid out 378 units wide.
    const QSizeF size(rect.width() / dotsPerMm * screenDotsPerMm,
                      rect.height() / dotsPerMm * screenDotsPerMm);

    // The scene owns the chart, and the chart owns the axes and series added to it, so what is
    // made with new below goes when the scene leaves scope.
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    // The scene is rendered once, straight away, so an animation would be caught at its start.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    QFont font(data.fontFamily);
    font.setPointSizeF(7);
    font.setStyleStrategy(QFont::PreferNoShaping);
    QFont titleFont = font;
    titleFont.setPointSizeF(9);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setTitle(data.title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(font);

    double highest = 0;
    for (const auto& s : data.series)
        for (double v : s.values)
            if (!std::isnan(v)) highest = std::max(highest, v);
    auto* categories = new QBarCategoryAxis;
    categories->append(data.categories);
    categories->setLabelsFont(font);
    auto* values = new QValueAxis;
    values->setLabelsFont(font);
    // A maximum set in the data wins. Otherwise a tenth is added and rounded up: a highest value
    // of 42 gives 46.2, so 47. With no value above 0 the top is 1, as a range from 0 to 0 has no
    // height.
    const double top = data.axisMaximum > 0 ? data.axisMaximum : (highest > 0 ? std::ceil(highest * 1.1) : 1);
    // Proportions (an axis up to 1 or 2) need their decimal.
    values->setLabelFormat(top <= 2 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    values->setRange(0, top);
    // This may widen the range to reach round tick values, so the axis can end above top.
    values->applyNiceNumbers();
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);

    // Greys that stay apart on a black-and-white printer.
    static const QColor shades[] = {QColor(0x30, 0x30, 0x30), QColor(0x90, 0x90, 0x90),
                                    QColor(0xc8, 0xc8, 0xc8), QColor(0x60, 0x60, 0x60)};
    if (data.kind == ChartDefinition::Kind::Bar) {
        auto* series = new QBarSeries;
        for (size_t i = 0; i < data.series.size(); ++i) {
            // Bars match the categories by position. A missing value is therefore added as 0;
            // leaving it out would move the later bars one category to the left.
            auto* set = new QBarSet(data.series[i].title);
            for (double v : data.series[i].values)
                set->append(std::isnan(v) ? 0 : v);
            set->setColor(shades[i % 4]);
            set->setBorderColor(Qt::black);
            series->append(set);
        }
        // The series has to be in the chart before its axes can be attached.
        chart->addSeries(series);
        series->attachAxis(categories);
        series->attachAxis(values);
    } else {
        for (size_t i = 0; i < data.series.size(); ++i) {
            // A missing value breaks the line: each run of values is a line
            // of its own, and only the first one is named in the legend.
            std::vector<QLineSeries*> runs;
            // The values 3, 4, NaN, 5 give two runs: points at 0 and 1, then one at 3. The
            // position is the category's index, so the gap stays open.
            bool inRun = false;
            for (size_t x = 0; x < data.series[i].values.size(); ++x) {
                const double v = data.series[i].values[x];
                if (std::isnan(v)) {
                    inRun = false;
                    continue;
                }
                if (!inRun) runs.push_back(new QLineSeries);
                inRun = true;
                runs.back()->append(double(x), v);
            }
            for (size_t r = 0; r < runs.size(); ++r) {
                QLineSeries* series = runs[r];
                series->setName(data.series[i].title);
                series->setPen(QPen(shades[i % 4], 2, i % 2 ? Qt::DashLine : Qt::SolidLine));
                // A run of a single value has no line to draw and shows only through its point.
                series->setPointsVisible(true);
                series->setMarkerSize(7);
                chart->addSeries(series);
                series->attachAxis(categories);
                series->attachAxis(values);
                if (r > 0)
                    for (QLegendMarker* marker : chart->legend()->markers(series))
                        marker->setVisible(false);
            }
        }
    }
    // One series without a name needs no legend.
    if (data.series.size() == 1 && data.series[0].title.isEmpty()) chart->legend()->setVisible(false);
    // No view or layout sizes the chart here, so it gets its geometry by hand. The size has the
    // proportions of rect, so rendering fills the rectangle without distortion.
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, rect, scene.sceneRect());
}

} // namespace vendrel::report
