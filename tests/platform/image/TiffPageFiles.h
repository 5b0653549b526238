#pragma once

// TIFF and JPEG files the image and reading tests make with libtiff and
// libjpeg themselves, in the layouts those libraries and their tools write,
// and with a page damaged in the ways scans arrive damaged.

#include "platform/image/SheetRaster.h"

#include <QString>

#include <vector>

namespace vendrel::test {

// How a page is stored. The JPEG layouts are those libtiff writes (its tool
// tiffcp -c jpeg writes the same): in strips of 16 rows, or in tiles of
// 256 x 256 (the last ones filled out past the picture); grey, grey with an
// opaque alpha, YCbCr (subsampled 2 x 2, libtiff converting from RGB) or RGB.
enum class TiffPageStore
{
    GreyLzw,
    JpegGreyStrips,
    JpegGreyTiles,
    JpegYCbCrStrips,
    JpegYCbCrTiles,
    JpegRgbStrips,
    JpegRgbTiles,
    // Grey with an alpha sample, as libtiff's tools copy a page that has one.
    JpegGreyAlphaStrips,
    JpegGreyAlphaTiles,
};

// Damage done to a page's bytes once the file is written.
enum class TiffPageDamage
{
    None,
    ZeroWidth,         // its ImageWidth says 0
    GarbageJpegTables, // its JPEGTables hold bytes that are no tables (a JPEG store only)
};

struct TiffTestPage
{
    GreyImage grey; // the page; a colour store holds it in each channel
    TiffPageStore store = TiffPageStore::GreyLzw;
    TiffPageDamage damage = TiffPageDamage::None;
};

// Writes the pages, at each grey's resolution; false when libtiff refused.
bool writeTiffPages(const QString& path, const std::vector<TiffTestPage>& pages);

// A grey picture as a CMYK JPEG as Photoshop writes it (an Adobe segment,
// the inks stored inverted): black ink where the picture is dark.
bool writeCmykJpeg(const QString& path, const GreyImage& grey);

// A grey picture as a TIFF of 32-bit floating-point samples from 0 to 1.
bool writeFloatTiff(const QString& path, const GreyImage& grey);

// A picture of `width` x `height` at `dpi`: light paper with dark squares
// of 32 pixels placed by `seed`, so that pages are told apart. With a seed
// of 0 or 7 the square at the top left corner is dark, the next one light.
GreyImage patternPage(int width, int height, int dpi, int seed);

} // namespace vendrel::test
