/*
 * Draws a repeatable grey answer sheet in memory and saves it as a JPEG and a two-level G4 TIFF.
 * Positions are given in inches and turned into pixels for the requested resolution, and shapes
 * overwrite the paper grain beneath them. Grain, word lengths and chosen answers come from number
 * sequences with fixed seeds, so one resolution gives the same pixels each time. Both files are
 * made from a single drawing at 300 dpi.
 */
#include "SheetImageFixtures.h"

#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vendrel::bench {

namespace {

constexpr std::uint8_t Paper = 236;
constexpr std::uint8_t Ink = 35;

// Clips to the page. The rectangle must overlap the page horizontally, or the clamped start of the
// fill would lie beyond its end.
void fillRect(GreyImage& g, int left, int top, int width, int height, std::uint8_t value)
{
    for (int y = std::max(0, top); y < std::min(g.height, top + height); ++y)
        std::fill(g.row(y) + std::max(0, left), g.row(y) + std::min(g.width, left + width), value);
}

// An ellipse outline (`filled`: the whole ellipse) of half-axes rx, ry.
void drawBubble(GreyImage& g, int cx, int cy, int rx, int ry, int stroke, bool filled)
{
    for (int y = cy - ry; y <= cy + ry; ++y) {
        if (y < 0 || y >= g.height) continue;
        for (int x = cx - rx; x <= cx + rx; ++x) {
            if (x < 0 || x >= g.width) continue;
            const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
            const double d = dx * dx + dy * dy;
            // Compared with a squared radius, hence the factor 2: (1 - s/r)² is about 1 - 2s/r. At
            // 300 dpi, stroke 2 and ry 14 give 0.71, a radius of 0.85 and a line about 2 pixels
            // thick at top and bottom.
            const double inner = 1.0 - 2.0 * stroke / double(std::min(rx, ry));
            if (d <= 1.0 && (filled || d >= inner)) g.row(y)[x] = Ink;
        }
    }
}

} // namespace

GreyImage drawSyntheticSheet(int dpi)
{
    GreyImage g;
    g.dpi = dpi;
    g.width = int(std::lround(210.0 / 25.4 * dpi)); // A4: 2480 x 3508 at 300 dpi
    g.height = int(std::lround(297.0 / 25.4 * dpi));
    g.pixels.resize(std::size_t(g.width) * g.height);
    auto at = [dpi](double inches) { return int(inches * dpi + 0.5); };

    // Paper grain of a grey level or two, from a fixed linear congruential
    // sequence (a scanner's paper is not flat, and flat paper would make the
    // JPEG unrealistically small).
    std::uint32_t seed = 12345;
    for (std::uint8_t& p : g.pixels) {
        seed = seed * 1664525u + 1013904223u;
        // The top two bits give 0 to 3, so paper lies between 234 and 237, well above the
        // threshold of 128.
        p = std::uint8_t(Paper - 2 + int(seed >> 30));
    }
    // Index marks.
    const int mark = at(0.2);
    // The low bit of the corner number picks right, the high bit bottom: 2 is bottom left.
    for (int corner = 0; corner < 4; ++corner) {
        const int left = corner % 2 ? g.width - at(0.4) - mark : at(0.4);
        const int top = corner / 2 ? g.height - at(0.4) - mark : at(0.4);
        fillRect(g, left, top, mark, mark, Ink);
    }
    // Header: words as short strokes.
    std::uint32_t words = 777;
    for (int line = 0; line < 6; ++line) {
        int x = at(0.9);
        const int y = at(0.9 + 0.22 * line);
        // A word starts at least an inch from the right edge and is at most half an inch long, so
        // it stays on the page.
        while (x < g.width - at(1.0)) {
            words = words * 1103515245u + 12345u;
            const int length = at(0.15 + 0.05 * ((words >> 16) % 8));
            fillRect(g, x, y, length, at(0.025), Ink);
            fillRect(g, x, y + at(0.06), length, at(0.02), Ink);
            x += length + at(0.08);
        }
    }
    // Four blocks of 50 questions with 5 options.
    std::uint32_t marks = 4242;
    const int rx = at(0.07), ry = at(0.045), stroke = std::max(1, at(0.008));
    for (int block = 0; block < 4; ++block)
        for (int row = 0; row < 50; ++row) {
            // Advances on blank rows too, so changing which rows are blank leaves the other
            // answers as they were.
            marks = marks * 1664525u + 1013904223u;
            const int chosen = int((marks >> 24) % 5);
            for (int option = 0; option < 5; ++option) {
                const int cx = at(1.0 + 1.75 * block + 0.25 * option);
                const int cy = at(2.6 + 0.17 * row);
                // Each fifth row is left unanswered, so 40 of a block's 50 rows have one filled
                // bubble.
                drawBubble(g, cx, cy, rx, ry, stroke, option == chosen && row % 5 != 4);
            }
        }
    return g;
}

Result<SheetFixtureFiles> writeSheetFixtures(const QString& folder)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) return Error(75, QStringLiteral("Cannot create %1").arg(folder));
    SheetFixtureFiles files{QDir(folder).filePath(QStringLiteral("sheet-a4-300dpi.jpg")),
                            QDir(folder).filePath(QStringLiteral("sheet-a4-300dpi-g4.tif"))};
    const GreyImage sheet = drawSyntheticSheet(300);
    if (Status s = saveJpeg(sheet, files.jpeg, {85, 300}); !s) return s.error();
    SheetRaster raster = thresholdToRaster(viewOf(sheet), 128);
    raster.setDpi(300);
    // If this save fails, the JPEG written before it stays in the folder.
    if (Status s = saveG4Tiff(raster, files.g4Tiff); !s) return s.error();
    return files;
}

} // namespace vendrel::bench
