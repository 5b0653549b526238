#pragma once

#include "platform/Error.h"
#include "platform/image/SheetRaster.h"

#include <QString>

#include <vector>

namespace vendrel {

// Saving of sheet pictures. Every file is written under a temporary name in
// the target folder and renamed over the target only when complete, so a
// failed save leaves an existing file whole.

struct JpegSaveOptions
{
    int quality = 100; // 1..100; 100 is FreeImage's "superb" quality
    int dpi = 0;       // resolution written into the file; 0 keeps the image's own
    // A grey image written with three channels, 24 bits per pixel, for
    // readers of the file that expect a colour JPEG.
    bool trueColour = false;
};

// A grey image as a grey JPEG.
Status saveJpeg(const GreyImage& grey, const QString& path, const JpegSaveOptions& options = {});
// A raster (with its painted indicators) as a 24-bit colour JPEG.
Status saveJpeg(const SheetRaster& raster, const QString& path, const JpegSaveOptions& options = {});

// A one-bit BMP at `dpi` dots per inch: from a raster (an ink is black when
// the grey of its colour is below 128, as FreeImage's threshold sees a
// painted picture) or from a grey image by `threshold`.
Status saveOneBitBmp(const SheetRaster& raster, const QString& path, int dpi);
Status saveOneBitBmp(const GreyImage& grey, const QString& path, int dpi, int threshold);

// Pages of black and white as one CCITT Group 4 TIFF (multi-page when more
// than one), each page at its raster's dpi.
Status saveG4Tiff(const std::vector<const SheetRaster*>& pages, const QString& path);
inline Status saveG4Tiff(const SheetRaster& page, const QString& path)
{
    return saveG4Tiff(std::vector<const SheetRaster*>{&page}, path);
}

} // namespace vendrel
