#pragma once

#include "platform/Error.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/RasterConversion.h"
#include "platform/image/SheetRaster.h"

namespace vendrel {

// Adapters between FreeImage bitmaps and this library's images.

// Resolution of a bitmap in dots per inch (dots per metre x 0.0254, rounded).
int dpiOf(FIBITMAP* bitmap);
// Sets both resolutions; 0 or less writes none (FreeImage would otherwise
// keep its default of 72 dpi, which a later load would take at its word).
void setDpi(FIBITMAP* bitmap, int dpi);

// True for an 8-bit bitmap whose palette is the grey ramp 0..255.
bool isPlainGrey(FIBITMAP* bitmap);
// Views into a bitmap's pixels (top row first); null unless the bitmap is
// plain grey (greyView) or one bit per pixel (bitView). Valid while it lives.
GreyView greyView(FIBITMAP* bitmap);
BitView bitView(FIBITMAP* bitmap);

// Any bitmap as grey (FreeImage's luma for colours); dpi from the bitmap.
Result<GreyImage> greyFromBitmap(FIBITMAP* bitmap);

// Grey of an ink's colour by FreeImage's luma (Rec. 709, rounded).
int greyOfInk(SheetRaster::Ink ink);

// A grey image as an 8-bit grey bitmap; a raster as a 24-bit bitmap in its
// ink colours; either as a one-bit bitmap by FreeImage's threshold rule (dark
// below `threshold`, for a raster the grey of each ink's colour). The
// resolution is set when known.
FreeImageBitmap bitmapFromGrey(const GreyImage& grey);
FreeImageBitmap colourBitmapFromRaster(const SheetRaster& raster);
FreeImageBitmap oneBitBitmapFromRaster(const SheetRaster& raster, int threshold = 128);
FreeImageBitmap oneBitBitmapFromGrey(const GreyImage& grey, int threshold);

// Encodes the bitmap in memory and writes it through a temporary file that
// replaces `path` only once complete: a failed or interrupted save leaves
// whatever was there before.
Status saveBitmapFile(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags, const QString& path);

} // namespace vendrel
