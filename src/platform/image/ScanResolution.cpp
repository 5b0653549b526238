#include "platform/image/ScanResolution.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

struct PaperSize
{
    double width, height; // inches, short side first
};

// ISO A3 to A5, JIS B4 and B5, and the North American sizes.
constexpr PaperSize Papers[] = {
    {11.69, 16.54}, {8.27, 11.69}, {5.83, 8.27}, {10.12, 14.33}, {7.17, 10.12},
    {8.5, 11.0},    {8.5, 14.0},   {8.5, 13.0},  {7.25, 10.5},
};

constexpr int ScannerResolutions[] = {100, 150, 200, 240, 300, 400, 600};

// Scanners round the paper to whole pixels and may trim a few rows at the
// trailing edge of the feed; a crop or a photograph misses by far more.
constexpr double AcrossTolerance = 0.015;
constexpr double AlongTolerance = 0.03;

// The largest sheet a document scanner takes (13 x 19 in, with room for a
// scan area a little larger than the paper).
constexpr double LargestShortSide = 13.5, LargestLongSide = 19.5;

// The page must hold the marks' span, less what a printer or scanner may
// shrink it by; a sheet of the layout's size is at most this much larger
// than the span in each direction (its margins).
constexpr double SpanShrink = 0.96, SheetOverSpan = 1.3;

bool near(double pixels, double inches, int dpi, double tolerance)
{
    const double expected = inches * dpi;
    return std::abs(pixels - expected) <= expected * tolerance;
}

bool fitsPaper(int width, int height, int dpi)
{
    for (const PaperSize& p : Papers) {
        if (near(width, p.width, dpi, AcrossTolerance) && near(height, p.height, dpi, AlongTolerance))
            return true;
        if (near(height, p.width, dpi, AcrossTolerance) && near(width, p.height, dpi, AlongTolerance))
            return true;
    }
    return false;
}

// Whether the page at `dpi` can be a scanned sheet: no larger than the
// largest sheet, and holding the layout's marks when their span is known.
bool canBeTheSheet(int width, int height, int dpi, MarkSpan layout)
{
    const double w = double(width) / dpi, h = double(height) / dpi;
    if (std::min(w, h) > LargestShortSide || std::max(w, h) > LargestLongSide) return false;
    return !layout.known() || (w >= SpanShrink * layout.width && h >= SpanShrink * layout.height);
}

// Whether the page at `dpi` is a sheet of about the layout's size.
bool sheetOfTheLayoutsSize(int width, int height, int dpi, MarkSpan layout)
{
    return canBeTheSheet(width, height, dpi, layout) && double(width) / dpi <= SheetOverSpan * layout.width &&
           double(height) / dpi <= SheetOverSpan * layout.height;
}

bool isScreenDefault(int dpi)
{
    return dpi == 72 || dpi == 96;
}

} // namespace

int resolutionFromPaperSize(int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    int found = 0;
    for (int dpi : ScannerResolutions) {
        if (!fitsPaper(width, height, dpi)) continue;
        if (found != 0) return 0; // ambiguous: no guess
        found = dpi;
    }
    return found;
}

int scanResolution(int statedDpi, int width, int height, MarkSpan layout)
{
    if (width <= 0 || height <= 0) return statedDpi;
    if (statedDpi > 0 && !isScreenDefault(statedDpi) && canBeTheSheet(width, height, statedDpi, layout))
        return statedDpi;
    const int fromPaper = resolutionFromPaperSize(width, height);
    if (fromPaper > 0 && canBeTheSheet(width, height, fromPaper, layout)) return fromPaper;
    if (isScreenDefault(statedDpi) && canBeTheSheet(width, height, statedDpi, layout)) return statedDpi;
    if (layout.known()) {
        int found = 0;
        for (int dpi : ScannerResolutions) {
            if (!sheetOfTheLayoutsSize(width, height, dpi, layout)) continue;
            if (found != 0) return statedDpi; // ambiguous: no guess
            found = dpi;
        }
        if (found > 0) return found;
    }
    return statedDpi;
}

} // namespace vendrel
