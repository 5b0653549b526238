#pragma once

#include "platform/report/ReportTemplate.h"

#include <QRectF>
#include <QStringList>

#include <vector>

class QPainter;

namespace vendrel::report {

// The figures of one chart element, read from the report's rows.
struct ChartData
{
    ChartDefinition::Kind kind = ChartDefinition::Kind::Bar;
    QString title;
    QStringList categories;
    struct Series
    {
        QString title;
        std::vector<double> values; // one per category; NaN: no value, nothing drawn
    };
    std::vector<Series> series;
    double axisMaximum = 0;
    QString fontFamily;
};

// Draws charts for the engine. The engine itself links no widget library;
// the report windows library installs a painter built on Qt Charts.
class ChartPainter
{
public:
    virtual ~ChartPainter() = default;
    // rect is in the painter's device pixels; dotsPerMm its resolution.
    virtual void paint(QPainter& painter, const QRectF& rect, double dotsPerMm,
                       const ChartData& chart) const = 0;
};

void setChartPainter(const ChartPainter* painter);
const ChartPainter* chartPainter();

} // namespace vendrel::report
