#pragma once

#include "platform/report/ChartPainter.h"

namespace vendrel::report {

// Draws a report's bar and line charts with Qt Charts. Needs a QApplication.
class QtChartPainter : public ChartPainter
{
public:
    void paint(QPainter& painter, const QRectF& rect, double dotsPerMm,
               const ChartData& chart) const override;
};

} // namespace vendrel::report
