#include "platform/report/ui/QtChartPainter.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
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
    const QSizeF size(rect.width() / dotsPerMm * screenDotsPerMm,
                      rect.height() / dotsPerMm * screenDotsPerMm);

    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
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
            highest = std::max(highest, v);
    auto* categories = new QBarCategoryAxis;
    categories->append(data.categories);
    categories->setLabelsFont(font);
    auto* values = new QValueAxis;
    values->setLabelsFont(font);
    values->setLabelFormat(QStringLiteral("%.0f"));
    const double top = data.axisMaximum > 0 ? data.axisMaximum : (highest > 0 ? std::ceil(highest * 1.1) : 1);
    values->setRange(0, top);
    values->applyNiceNumbers();
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);

    // Greys that stay apart on a black-and-white printer.
    static const QColor shades[] = {QColor(0x30, 0x30, 0x30), QColor(0x90, 0x90, 0x90),
                                    QColor(0xc8, 0xc8, 0xc8), QColor(0x60, 0x60, 0x60)};
    if (data.kind == ChartSpec::Kind::Bar) {
        auto* series = new QBarSeries;
        for (size_t i = 0; i < data.series.size(); ++i) {
            auto* set = new QBarSet(data.series[i].title);
            for (double v : data.series[i].values)
                set->append(v);
            set->setColor(shades[i % 4]);
            set->setBorderColor(Qt::black);
            series->append(set);
        }
        chart->addSeries(series);
        series->attachAxis(categories);
        series->attachAxis(values);
    } else {
        for (size_t i = 0; i < data.series.size(); ++i) {
            auto* series = new QLineSeries;
            series->setName(data.series[i].title);
            for (size_t x = 0; x < data.series[i].values.size(); ++x)
                series->append(double(x), data.series[i].values[x]);
            series->setPen(QPen(shades[i % 4], 2, i % 2 ? Qt::DashLine : Qt::SolidLine));
            series->setPointsVisible(true);
            chart->addSeries(series);
            series->attachAxis(categories);
            series->attachAxis(values);
        }
    }
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, rect, scene.sceneRect());
}

} // namespace vendrel::report
