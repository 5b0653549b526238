#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// How a scan's new size is rounded from its old size x dpi / the scan's dpi.
enum class LengthRounding
{
    NearestPixel,     // to the nearest pixel, halves away from zero
    ThroughHundredths // to hundredths of a pixel, then to the pixel, halves to the even one each time
};

struct ScanJpegOptions
{
    int dpi = 100;         // the JPEG's resolution
    int unstatedDpi = 100; // what a scan that states no resolution is taken at
    int quality = 50;      // the encoder's normal quality
    LengthRounding rounding = LengthRounding::NearestPixel;
};

// A scanned sheet as a small JPEG for people to look at: the first page of
// `source` (any format the decoder reads, told by its bytes) rescaled with
// a box filter to the same printed size at options.dpi (at least one pixel
// a side) unless it is at that resolution already, a one-bit scan made grey,
// and brought to a depth JPEG stores: grey stays 8-bit grey (a palette that
// runs from white to black is turned round), colour palettes and 4-bit
// scans become 24-bit colour, 32 bits and wider become 24, 15- and 16-bit
// colour 8. Written through a temporary file that replaces `target` once
// complete. The error says what failed, without the source's name.
Status writeScanJpeg(const QString& source, const QString& target, const ScanJpegOptions& options);

} // namespace vendrel
