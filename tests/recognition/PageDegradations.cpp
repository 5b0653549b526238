/*
 * Makes test pages that differ from a plainly generated scan. Some helpers change the layout or
 * add strokes, in dots from the left-top mark, and so must run before the sheet is drawn.
 * drawColourSheet draws one sheet as separate grey layers and multiplies them into a colour page;
 * the framing helpers copy a finished page into a larger one. The save helpers come last and write
 * the page as a JPEG.
 */
#include "PageDegradations.h"

#include "platform/image/Picture.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace vendrel::testing {

namespace {

using Stroke = SheetDrawing::Stroke;

// A letter as lines on a grid 8 wide and 16 high about its centre.
std::vector<Stroke> glyph(char letter)
{
    switch (letter) {
    case 'A':
        return {{-4, 8, 0, -8, 0}, {0, -8, 4, 8, 0}, {-2, 2, 2, 2, 0}};
    case 'B':
        return {{-4, -8, -4, 8, 0}, {-4, -8, 3, -8, 0}, {3, -8, 3, 0, 0},
                {-4, 0, 4, 0, 0},   {4, 0, 4, 8, 0},    {-4, 8, 4, 8, 0}};
    case 'C':
        return {{4, -8, -4, -8, 0}, {-4, -8, -4, 8, 0}, {-4, 8, 4, 8, 0}};
    case 'D':
        return {{-4, -8, -4, 8, 0}, {-4, -8, 2, -8, 0}, {2, -8, 4, -4, 0},
                {4, -4, 4, 4, 0},   {4, 4, 2, 8, 0},    {2, 8, -4, 8, 0}};
    default:
        return {{-4, -8, -4, 8, 0}, {-4, -8, 4, -8, 0}, {-4, 0, 3, 0, 0}, {-4, 8, 4, 8, 0}};
    }
}

} // namespace

std::vector<Stroke> bubbleLetters(const TestLayout& layout, int level)
{
    std::vector<Stroke> strokes;
    for (const BlockRow& b : layout.blocks) {
        if (b.blockType != BlockType::General) continue;
        for (int r = 1; r <= b.ver; ++r)
            for (int c = 1; c <= b.hor; ++c) {
                const double cx = b.boxX + (c - 1) * layout.sheet.spacingH;
                const double cy = b.boxY + (r - 1) * layout.sheet.spacingV;
                // glyph has shapes for A to E, so columns past the fifth get E again: c = 6 gives
                // min(5, 4) = 4. Its level of 0 is replaced below.
                for (Stroke s : glyph(char('A' + std::min(c - 1, 4)))) {
                    s.x0 += cx;
                    s.x1 += cx;
                    // Squeezes the 16 high grid to 12 dots, cy - 6 to cy + 6; the width stays 8.
                    s.y0 = cy + s.y0 * 0.75;
                    s.y1 = cy + s.y1 * 0.75;
                    s.level = level;
                    s.width = 2;
                    strokes.push_back(s);
                }
            }
    }
    return strokes;
}

ColourPage drawColourSheet(const SheetDrawing& drawing, const std::vector<Stroke>& printed,
                           const QColor& printColour, const QColor& penColour)
{
    // The grey of everything but the print (and a coloured pen), on the scan's paper.
    SheetDrawing rest = drawing;
    rest.outlineLevel = 255;
    // Marks in a coloured pen come in through their own layer; kept here too, they would darken
    // the page twice.
    if (penColour.isValid()) rest.marks.clear();
    const GreyImage base = drawSheet(rest);
    // A layer alone, as ink cover on white: same place, no paper, no noise.
    auto coverOf = [&drawing](std::vector<PencilMark> marks, std::vector<Stroke> strokes, int outlineLevel) {
        SheetDrawing layer = drawing;
        layer.marks = std::move(marks);
        layer.strokes = std::move(strokes);
        layer.outlineLevel = outlineLevel;
        // The grey base already holds the corner marks; drawn again here, they would take on the
        // layer's colour.
        layer.missingCorners = {1, 2, 3, 4};
        // On white paper without grain, 255 means no ink, so paper and noise enter the product
        // once, through the base.
        layer.scan.background = 255;
        layer.scan.outside = 255;
        layer.scan.noiseSigma = 0;
        layer.scan.speckleDensity = 0;
        return drawSheet(layer);
    };
    const GreyImage print = coverOf({}, printed, drawing.outlineLevel);
    const GreyImage pen = penColour.isValid() ? coverOf(drawing.marks, {}, 255) : GreyImage{};

    ColourPage page;
    page.width = base.width;
    page.height = base.height;
    page.rgb.resize(size_t(page.width) * size_t(page.height) * 3);
    const int printInk[3] = {printColour.red(), printColour.green(), printColour.blue()};
    const int penInk[3] = {penColour.red(), penColour.green(), penColour.blue()};
    // Ink filters the light: each layer takes away what its colour absorbs.
    auto filter = [](std::uint8_t cover, int ink) { return 1 - (255 - cover) / 255.0 * (1 - ink / 255.0); };
    for (size_t i = 0; i < base.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            double v = base.pixels[i] * filter(print.pixels[i], printInk[c]);
            if (!pen.isNull()) v *= filter(pen.pixels[i], penInk[c]);
            page.rgb[3 * i + size_t(c)] = std::uint8_t(std::lround(v));
        }
    return page;
}

bool saveColourJpeg(const ColourPage& page, const QString& path, int dpi)
{
    // The image borrows page.rgb without copying it. The row length is stated because QImage
    // otherwise expects rows padded to 4 bytes: 5 pixels take 15 bytes here, not 16.
    const QImage rgb(page.rgb.data(), page.width, page.height, qsizetype(page.width) * 3,
                     QImage::Format_RGB888);
    Picture picture = Picture::fromImage(rgb).toBits(24);
    picture.setDpi(dpi);
    return picture.save(path, PictureEncoding::jpeg(85)).ok();
}

bool saveGreyJpeg(const GreyImage& page, const QString& path, int dpi)
{
    Picture picture = Picture::fromGrey(page);
    picture.setDpi(dpi);
    return picture.save(path, PictureEncoding::jpeg(85)).ok();
}

GreyImage framed(const GreyImage& page, const Frame& frame)
{
    if (frame.pixels <= 0) return page;
    GreyImage out;
    out.width = page.width + 2 * frame.pixels;
    out.height = page.height + 2 * frame.pixels;
    out.dpi = page.dpi;
    out.pixels.assign(size_t(out.width) * size_t(out.height), std::uint8_t(frame.grey));
    for (int y = 0; y < page.height; ++y)
        std::copy_n(page.row(y), page.width, out.row(y + frame.pixels) + frame.pixels);
    return out;
}

GreyImage framedWider(const GreyImage& page, double share, int grey)
{
    // Rounding half the margin keeps both sides equal: 1240 wide with share 0.1 gives 62 a side,
    // 1364 in all. share must not be negative.
    const int side = int(std::lround(page.width * share / 2));
    GreyImage out;
    out.width = page.width + 2 * side;
    out.height = page.height;
    out.dpi = page.dpi;
    out.pixels.assign(size_t(out.width) * size_t(out.height), std::uint8_t(grey));
    for (int y = 0; y < page.height; ++y)
        std::copy_n(page.row(y), page.width, out.row(y) + side);
    return out;
}

ColourPage framed(const ColourPage& page, const Frame& frame)
{
    if (frame.pixels <= 0) return page;
    ColourPage out;
    out.width = page.width + 2 * frame.pixels;
    out.height = page.height + 2 * frame.pixels;
    out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, std::uint8_t(frame.grey));
    // Offsets count bytes, three a pixel: for a page 4 wide in a frame of 2, row 0 starts at (2 *
    // 8 + 2) * 3 = 54.
    for (int y = 0; y < page.height; ++y)
        std::copy_n(page.rgb.data() + size_t(y) * size_t(page.width) * 3, size_t(page.width) * 3,
                    out.rgb.data() +
                        (size_t(y + frame.pixels) * size_t(out.width) + size_t(frame.pixels)) * 3);
    return out;
}

void addLeftTopLBlock(SheetDrawing& drawing, double length)
{
    const auto geometry = pageGeometryFromSheet(drawing.layout.sheet);
    const double markW = geometry->indexWidth * 3.0, markH = geometry->indexHeight * 3.0;
    // The paths stay half a width inside the block, so the painted ends meet its outline. With a
    // 30 dot square mark and length 90, the path runs from 0 to 60 and paints -15 to 75.
    const double left = -markW / 2, top = -markH / 2;
    // Broad strokes paint a square of their width about each point of the path.
    drawing.strokes.push_back(
        {left + markH / 2, top + markH / 2, left + length - markH / 2, top + markH / 2, 0, markH});
    drawing.strokes.push_back(
        {left + markW / 2, top + markW / 2, left + markW / 2, top + length - markW / 2, 0, markW});
}

void setIndexMarkSize(TestLayout& layout, int width, int height)
{
    // Replaces the whole string. Call this before addLeftTopLBlock, which takes its thickness from
    // the sheet as it stands at that moment.
    layout.sheet.sheetDpi = QStringLiteral("10,10,10,10;%1,%2;1").arg(width).arg(height);
}

} // namespace vendrel::testing
