#pragma once

#include "platform/image/SheetRaster.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <string>

namespace vendrel::testimages {

// A white grey image.
GreyImage blank(int width, int height, int dpi = 100, std::uint8_t level = 255);
GreyImage fromQImage(const QImage& image, int dpi);
// Copies `part` into `sheet` with its top-left corner at (x, y).
void paste(GreyImage& sheet, const GreyImage& part, int x, int y);
// Paints a filled rectangle of the given grey.
void fill(GreyImage& image, int x, int y, int width, int height, std::uint8_t level);

// The image as an office scanner gives it back: blurred over 3 x 3 pixels,
// with grey noise, saved as a JPEG of the given quality and read back.
GreyImage scanned(const GreyImage& image, double noiseSigma, int jpegQuality, unsigned seed);

// A line of black text in the font, on white, with a few pixels of margin.
GreyImage text(const QString& line, const QFont& font, int dpi = 100);
// A box as a layout prints it (a frame of the given grey, one pixel wide)
// with an optional character drawn into it.
GreyImage handPrintBox(int side, QChar character, const QFont& font, std::uint8_t frameLevel = 200);

// The font of the test texts: DejaVu Sans (installed with Qt on Debian) at a
// pixel size; `handLike` takes the bold oblique face, the nearest this
// machine has to hand printing.
QFont testFont(int pixelSize, bool handLike = false);

enum class Symbology
{
    Code39,
    Code128,
    ITF,
    QRCode,
    EAN13 // content: the 13 digits, check digit included
};
// A barcode drawn with modules of `module` pixels, `height` pixels high
// (square modules for 2D codes), with a quiet zone of 10 modules.
std::string symbologyName(Symbology symbology);
GreyImage barcode(Symbology symbology, const std::string& content, int module, int height);

} // namespace vendrel::testimages
