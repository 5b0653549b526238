#include "platform/image/ScanResolution.h"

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

int scanResolution(int statedDpi, int width, int height)
{
    if (statedDpi > 0 && statedDpi != 72 && statedDpi != 96) return statedDpi;
    const int fromPaper = resolutionFromPaperSize(width, height);
    return fromPaper > 0 ? fromPaper : statedDpi;
}

} // namespace vendrel
