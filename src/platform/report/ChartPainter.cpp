/*
 * Holds the one chart painter the program draws with: null until set, handed back as stored, never
 * deleted here.
 */
#include "platform/report/ChartPainter.h"

namespace vendrel::report {

namespace {
const ChartPainter*& installed()
{
    static const ChartPainter* painter = nullptr;
    return painter;
}
} // namespace

void setChartPainter(const ChartPainter* painter)
{
    installed() = painter;
}

const ChartPainter* chartPainter()
{
    return installed();
}

} // namespace vendrel::report
