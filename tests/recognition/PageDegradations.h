#pragma once

// What scanners, printers and converters do to a whole page, beyond what the
// sheet generator draws: paper that is not white, print in a colour a
// drop-out scanner drops, corner marks of another shape, files whose
// resolution tag is wrong. Each helper says what it draws, so that a test
// row shows what its page holds.

#include "SheetGenerator.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

namespace vendrel::testing {

// A colour scan, 8 bits a channel, rows top to bottom.
struct ColourPage
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3
};

// The letter of each option (A, B, C ...) in every bubble of the layout's
// answer blocks, as pen strokes of `level` (dots from the left-top mark), the
// way a form printed with its characters shows them.
std::vector<SheetDrawing::Stroke> bubbleLetters(const TestLayout& layout, int level);

// The sheet as a colour scan on which the bubble outlines and `printed`
// (letters, say) are printed in `printColour`, and the marks are made in
// `penColour` (invalid: grey pencil); the corner marks and the drawing's own
// strokes stay grey. The scan's turn, shift, blur, paper and noise apply to
// the whole page.
ColourPage drawColourSheet(const SheetDrawing& drawing, const std::vector<SheetDrawing::Stroke>& printed,
                           const QColor& printColour, const QColor& penColour = QColor());

// Writes a colour page as a colour JPEG (quality 85) tagged `dpi` dots per
// inch (0 writes no resolution).
bool saveColourJpeg(const ColourPage& page, const QString& path, int dpi);

// Writes a grey page as a grey JPEG (quality 85) tagged `dpi` (0: none).
bool saveGreyJpeg(const GreyImage& page, const QString& path, int dpi);

// White paper or a black scanner bed round the scanned sheet, `pixels` wide,
// as a scanner or a phone app that takes more than the paper leaves it.
struct Frame
{
    int pixels = 0;
    int grey = 255;
};

// The scan with `frame` round it.
GreyImage framed(const GreyImage& page, const Frame& frame);
// The scan in a picture `share` wider than its paper (0.1: 10 %), the
// margin split between its left and right in `grey`: a phone app's picture
// of another shape than the paper.
GreyImage framedWider(const GreyImage& page, double share, int grey);
ColourPage framed(const ColourPage& page, const Frame& frame);

// An L-shaped block of solid print at the left-top corner: its outer corner
// is the left-top mark's outer corner and its arms, as thick as the mark,
// run `length` dots right and down (some forms print one there instead of
// a square).
void addLeftTopLBlock(SheetDrawing& drawing, double length);

// The layout's corner marks as `width` x `height` 100-dpi pixels (a bar
// when they differ); the generator prints them at that size.
void setIndexMarkSize(TestLayout& layout, int width, int height);

} // namespace vendrel::testing
