#pragma once

#include "platform/Error.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/Picture.h"
#include "platform/image/RasterConversion.h"
#include "platform/image/SheetRaster.h"

namespace vendrel {

// Adapters between FreeImage bitmaps and this library's images.

// The FreeImage bitmap a Picture owns (null for a null picture), a Picture
// taking over a bitmap, and the bitmap taken back from a Picture.
struct PictureAccess
{
    static FIBITMAP* bitmap(const Picture& picture);
    static Picture adopt(FreeImageBitmap bitmap);
    static FreeImageBitmap release(Picture&& picture);
};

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
// A view into a 24- or 32-bit colour bitmap's pixels (top row first); null
// for any other bitmap.
ColourView colourView(FIBITMAP* bitmap);

// The grey pixels of a bitmap: its own when it is plain grey; else a grey
// copy by FreeImage's luma (colour and palette bitmaps, and 16-bit grey and
// 48- or 64-bit colour, whose samples are first rounded to 8 bits, so that
// such a scan reads as its 8-bit copy does), or by FreeImage's conversion of
// other sample types. The view stays valid while both the bitmap and this
// live; an error when the pixel type cannot be brought to grey.
struct GreyPixels
{
    GreyView view;
    FreeImageBitmap converted; // FreeImage's grey copy, when made
    GreyImage copy;            // the grey copy of 16-bit samples, when made
};
Result<GreyPixels> greyPixelsOf(FIBITMAP* bitmap);

// Any bitmap as grey (see greyPixelsOf); dpi from the bitmap.
Result<GreyImage> greyFromBitmap(FIBITMAP* bitmap);

// A bitmap of wider samples with 8 bits a sample, as greyPixelsOf takes
// them: 16-bit grey rounded to 8-bit grey, 48- and 64-bit colour to 24- and
// 32-bit, other single samples (floating point, 32-bit integers) spread
// over 0..255 from their least to their most. Null for a bitmap of 8-bit
// samples and for one it cannot convert (floating-point colour). The
// resolution is kept.
FreeImageBitmap eightBitSamples(FIBITMAP* bitmap);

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

// FreeImage_Rescale of `bitmap`, null when it fails. A 4-bit picture is
// rescaled from its colours: the library takes one whose palette is a ramp
// of 16 dark greys for grey and then reads a palette it never made.
FreeImageBitmap rescaledBitmap(FIBITMAP* bitmap, int width, int height, FREE_IMAGE_FILTER filter);

// Encodes the bitmap in memory and writes it through a temporary file that
// replaces `path` only once complete: a failed or interrupted save leaves
// whatever was there before.
Status saveBitmapFile(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags, const QString& path);

// The TIFF loader gives a grey or palette page a transparency table of
// whatever it found; written back, the TIFF writer makes it grey with an
// alpha sample it does not declare (a file other programs refuse), and a
// rescale makes it 32-bit colour with that alpha. A scan has none: a TIFF
// page of 8 bits or fewer that is written again is made opaque first.
void dropTiffPageTransparency(FIBITMAP* page);

} // namespace vendrel
