/*
 * Carries pictures between FreeImage bitmaps and the program's own views, grey images and sheet
 * rasters. FreeImage keeps its bottom row first, so the views start at the last scan line with a
 * negative stride, and the copying loops turn row y into scan line height - 1 - y. Towards grey,
 * greyFromBitmap tries one-bit pixels first and then greyPixelsOf, which uses the bitmap's own
 * pixels, rounded 16-bit samples or a FreeImage conversion, in that order. The way back builds
 * 8-bit, 24-bit or one-bit bitmaps, the one-bit ones through one shared builder. Failed
 * conversions and allocations come back as an error or a null handle, and views own nothing.
 */
#include "platform/image/FreeImageConversion.h"

#include "platform/image/ImageMessages.h"

#include <cmath>
#include <cstring>

namespace vendrel {

int dpiOf(FIBITMAP* bitmap)
{
    // Rounding matters because dots per metre are whole numbers: 300 dpi is stored as 11811, and
    // 11811 x 0.0254 = 299.9994, which truncation would turn into 299. The horizontal resolution
    // stands for both directions.
    return bitmap ? int(std::lround(FreeImage_GetDotsPerMeterX(bitmap) * 0.0254)) : 0;
}

void setDpi(FIBITMAP* bitmap, int dpi)
{
    if (!bitmap) return;
    const unsigned dpm = dpi > 0 ? unsigned(std::lround(dpi / 0.0254)) : 0;
    FreeImage_SetDotsPerMeterX(bitmap, dpm);
    FreeImage_SetDotsPerMeterY(bitmap, dpm);
}

bool isPlainGrey(FIBITMAP* bitmap)
{
    // An 8-bit bitmap with an inverted ramp or a colour palette fails the last test, since its
    // bytes are palette indexes and not grey values; greyPixelsOf then converts it.
    return bitmap && FreeImage_GetImageType(bitmap) == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 8 &&
           FreeImage_GetColorType(bitmap) == FIC_MINISBLACK;
}

GreyView greyView(FIBITMAP* bitmap)
{
    if (!isPlainGrey(bitmap)) return {};
    const int height = int(FreeImage_GetHeight(bitmap));
    return {FreeImage_GetScanLine(bitmap, height - 1), int(FreeImage_GetWidth(bitmap)), height,
            -std::ptrdiff_t(FreeImage_GetPitch(bitmap))};
}

BitView bitView(FIBITMAP* bitmap)
{
    if (!bitmap || FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 1) return {};
    const int height = int(FreeImage_GetHeight(bitmap));
    const RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    // Which of the two palette entries is the darker one decides the ink.
    bool zeroIsBlack = true;
    if (palette) {
        const int grey0 = palette[0].rgbRed + palette[0].rgbGreen + palette[0].rgbBlue;
        const int grey1 = palette[1].rgbRed + palette[1].rgbGreen + palette[1].rgbBlue;
        // Compares the sums of the three components: black then white gives 0 <= 765, so a zero
        // bit is ink; white then black gives 765 <= 0, so a one bit is. Equal entries count as
        // zero being black, as does a missing palette.
        zeroIsBlack = grey0 <= grey1;
    }
    return {FreeImage_GetScanLine(bitmap, height - 1), int(FreeImage_GetWidth(bitmap)), height,
            -std::ptrdiff_t(FreeImage_GetPitch(bitmap)), zeroIsBlack};
}

ColourView colourView(FIBITMAP* bitmap)
{
    if (!bitmap || FreeImage_GetImageType(bitmap) != FIT_BITMAP) return {};
    const int bpp = int(FreeImage_GetBPP(bitmap));
    const FREE_IMAGE_COLOR_TYPE type = FreeImage_GetColorType(bitmap);
    // The colour type is tested besides the depth because a 32-bit bitmap can also hold CMYK,
    // whose bytes must not be read as red, green and blue.
    if ((bpp != 24 && bpp != 32) || (type != FIC_RGB && type != FIC_RGBALPHA)) return {};
    const int height = int(FreeImage_GetHeight(bitmap));
    return {FreeImage_GetScanLine(bitmap, height - 1),
            int(FreeImage_GetWidth(bitmap)),
            height,
            -std::ptrdiff_t(FreeImage_GetPitch(bitmap)),
            bpp / 8,
            FI_RGBA_RED,
            FI_RGBA_GREEN,
            FI_RGBA_BLUE};
}

namespace {

// A 16-bit sample rounded to 8 bits: 257 v gives v back.
inline std::uint8_t eightBits(WORD sample)
{
    // Adding 128, half of 257, rounds to the nearest: 65535 gives 65663 / 257 = 255, and 255 gives
    // 383 / 257 = 1, where dropping the low byte would give 0.
    return std::uint8_t((unsigned(sample) + 128) / 257);
}

// FreeImage's luma of an 8-bit colour (Rec. 709, in float, rounded).
inline std::uint8_t luma(unsigned red, unsigned green, unsigned blue)
{
    // The weights add up to 1, so white gives 255.5, cut to 255, and the result fits a byte. Pure
    // red gives 54.213 + 0.5, cut to 54.
    return std::uint8_t(0.2126F * float(red) + 0.7152F * float(green) + 0.0722F * float(blue) + 0.5F);
}

// Works for any pixel type with 16-bit red, green and blue members; alpha is ignored. The caller
// must have sized the grey image first, as its width and height drive the loops.
template <typename Pixel> void colourSamplesToGrey(FIBITMAP* bitmap, GreyImage& grey)
{
    for (int y = 0; y < grey.height; ++y) {
        const auto* s = reinterpret_cast<const Pixel*>(FreeImage_GetScanLine(bitmap, grey.height - 1 - y));
        std::uint8_t* d = grey.row(y);
        for (int x = 0; x < grey.width; ++x)
            d[x] = luma(eightBits(s[x].red), eightBits(s[x].green), eightBits(s[x].blue));
    }
}

// 16-bit grey and 48- or 64-bit colour to 8-bit grey; false for other types.
bool wideSamplesToGrey(FIBITMAP* bitmap, GreyImage& grey)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    // Refusing before anything is written leaves the grey image empty, and greyFromBitmap relies
    // on that: it takes a non-null copy as the sign that this conversion ran.
    if (type != FIT_UINT16 && type != FIT_RGB16 && type != FIT_RGBA16) return false;
    grey.width = int(FreeImage_GetWidth(bitmap));
    grey.height = int(FreeImage_GetHeight(bitmap));
    grey.pixels.resize(std::size_t(grey.width) * std::size_t(grey.height));
    if (type == FIT_RGB16) {
        colourSamplesToGrey<FIRGB16>(bitmap, grey);
    } else if (type == FIT_RGBA16) {
        colourSamplesToGrey<FIRGBA16>(bitmap, grey);
    } else {
        for (int y = 0; y < grey.height; ++y) {
            const auto* s = reinterpret_cast<const WORD*>(FreeImage_GetScanLine(bitmap, grey.height - 1 - y));
            std::uint8_t* d = grey.row(y);
            for (int x = 0; x < grey.width; ++x)
                d[x] = eightBits(s[x]);
        }
    }
    return true;
}

} // namespace

Result<GreyPixels> greyPixelsOf(FIBITMAP* bitmap)
{
    GreyPixels grey;
    if (isPlainGrey(bitmap)) {
        grey.view = greyView(bitmap);
        return grey;
    }
    if (wideSamplesToGrey(bitmap, grey.copy)) {
        grey.view = viewOf(grey.copy);
        return grey;
    }
    FreeImageBitmap standard;
    // Other sample types are first scaled to a standard bitmap. It is needed just until the grey
    // conversion below has made its own bitmap, so it is freed on return.
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP) {
        standard.reset(FreeImage_ConvertToStandardType(bitmap, TRUE));
        if (!standard) return Error(481, QStringLiteral("Invalid picture: unsupported pixel type"));
    }
    grey.converted.reset(FreeImage_ConvertToGreyscale(standard ? standard.get() : bitmap));
    // Checked again because greyView gives a null view for anything but plain grey, and that would
    // otherwise be returned as success.
    if (!grey.converted || !isPlainGrey(grey.converted.get()))
        return Error(481, QStringLiteral("Invalid picture: cannot convert to grey"));
    grey.view = greyView(grey.converted.get());
    return grey;
}

Result<GreyImage> greyFromBitmap(FIBITMAP* bitmap)
{
    installImageMessageHandlers();
    if (!bitmap || !FreeImage_HasPixels(bitmap) || FreeImage_GetWidth(bitmap) == 0 ||
        FreeImage_GetHeight(bitmap) == 0)
        return Error(481, QStringLiteral("Invalid picture"));
    GreyImage grey;
    if (const BitView bits = bitView(bitmap); !bits.isNull()) {
        grey = bitsToGrey(bits);
    } else {
        Result<GreyPixels> pixels = greyPixelsOf(bitmap);
        if (!pixels) return pixels.error();
        // A copy made from 16-bit samples is already a packed image and is moved out. Otherwise
        // the view looks into a FreeImage bitmap and its pixels must be copied before that bitmap
        // goes.
        if (!pixels->copy.isNull()) {
            grey = std::move(pixels->copy);
        } else {
            const GreyView view = pixels->view;
            grey.width = view.width;
            grey.height = view.height;
            grey.pixels.resize(std::size_t(grey.width) * grey.height);
            // Copied row by row because FreeImage pads rows to four bytes, while the image holds
            // exactly width bytes a row: a width of 5 has a pitch of 8.
            for (int y = 0; y < grey.height; ++y)
                std::memcpy(grey.row(y), view.row(y), std::size_t(grey.width));
        }
    }
    // Set last, since the branches above replace the whole image and the 16-bit path fills in no
    // resolution.
    grey.dpi = dpiOf(bitmap);
    return grey;
}

FreeImageBitmap eightBitSamples(FIBITMAP* bitmap)
{
    if (!bitmap || !FreeImage_HasPixels(bitmap)) return {};
    FreeImageBitmap converted;
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        return {};
    case FIT_UINT16: {
        GreyImage grey;
        if (!wideSamplesToGrey(bitmap, grey)) return {};
        converted = bitmapFromGrey(grey);
        break;
    }
    case FIT_RGB16:
        converted.reset(FreeImage_ConvertTo24Bits(bitmap));
        break;
    case FIT_RGBA16:
        converted.reset(FreeImage_ConvertTo32Bits(bitmap));
        break;
    default:
        converted.reset(FreeImage_ConvertToStandardType(bitmap, TRUE));
        break;
    }
    if (!converted) return {};
    // Copied in dots per metre, which avoids a rounding through dpi. For 16-bit grey it also
    // replaces what bitmapFromGrey wrote from an image whose dpi was not filled in.
    FreeImage_SetDotsPerMeterX(converted.get(), FreeImage_GetDotsPerMeterX(bitmap));
    FreeImage_SetDotsPerMeterY(converted.get(), FreeImage_GetDotsPerMeterY(bitmap));
    return converted;
}

FreeImageBitmap rescaledBitmap(FIBITMAP* bitmap, int width, int height, FREE_IMAGE_FILTER filter)
{
    if (!bitmap) return {};
    // The result of this branch has 24 bits, not 4, so a caller that saves it must check that the
    // format takes that depth, as resizeImageFile does through storableDepth.
    if (FreeImage_GetBPP(bitmap) == 4) {
        const FreeImageBitmap colours(FreeImage_ConvertTo24Bits(bitmap));
        if (!colours) return {};
        return FreeImageBitmap(FreeImage_Rescale(colours.get(), width, height, filter));
    }
    return FreeImageBitmap(FreeImage_Rescale(bitmap, width, height, filter));
}

FreeImageBitmap bitmapFromGrey(const GreyImage& grey)
{
    installImageMessageHandlers();
    if (grey.isNull()) return {};
    FreeImageBitmap bitmap(FreeImage_Allocate(grey.width, grey.height, 8));
    if (!bitmap) return {};
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    // The identity ramp makes each byte its own grey value, which isPlainGrey needs to recognise
    // the bitmap later.
    for (int i = 0; i < 256; ++i)
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    for (int y = 0; y < grey.height; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), grey.height - 1 - y), grey.row(y),
                    std::size_t(grey.width));
    setDpi(bitmap.get(), grey.dpi);
    return bitmap;
}

FreeImageBitmap colourBitmapFromRaster(const SheetRaster& raster)
{
    installImageMessageHandlers();
    if (raster.isNull()) return {};
    FreeImageBitmap bitmap(FreeImage_Allocate(raster.width(), raster.height(), 24));
    if (!bitmap) return {};
    for (int y = 0; y < raster.height(); ++y) {
        const std::uint8_t* s = raster.row(y);
        BYTE* d = FreeImage_GetScanLine(bitmap.get(), raster.height() - 1 - y);
        for (int x = 0; x < raster.width(); ++x, d += 3) {
            const Colour c = SheetRaster::colourOf(SheetRaster::Ink(s[x]));
            // A Colour holds red in its lowest byte: 0x336699 gives red 0x99, green 0x66 and blue
            // 0x33. The FI_RGBA offsets place them in the byte order of FreeImage's build.
            d[FI_RGBA_RED] = BYTE(c & 0xFF);
            d[FI_RGBA_GREEN] = BYTE((c >> 8) & 0xFF);
            d[FI_RGBA_BLUE] = BYTE((c >> 16) & 0xFF);
        }
    }
    setDpi(bitmap.get(), raster.dpi());
    return bitmap;
}

int greyOfInk(SheetRaster::Ink ink)
{
    const Colour c = SheetRaster::colourOf(ink);
    const double luma =
        0.2126 * double(c & 0xFF) + 0.7152 * double((c >> 8) & 0xFF) + 0.0722 * double((c >> 16) & 0xFF);
    return int(luma + 0.5);
}

namespace {

// A one-bit bitmap (palette black, white) whose row y is filled by
// `isBlack(y, x)`.
template <typename IsBlack> FreeImageBitmap oneBitBitmap(int width, int height, int dpi, IsBlack isBlack)
{
    installImageMessageHandlers();
    FreeImageBitmap bitmap(FreeImage_Allocate(width, height, 1));
    if (!bitmap) return {};
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    palette[0].rgbRed = palette[0].rgbGreen = palette[0].rgbBlue = 0;
    palette[1].rgbRed = palette[1].rgbGreen = palette[1].rgbBlue = 255;
    const unsigned pitch = FreeImage_GetPitch(bitmap.get());
    for (int y = 0; y < height; ++y) {
        BYTE* d = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        // Zero is the black palette entry, so a row starts all black, padding included, and the
        // loop sets bits for light pixels alone. The leftmost pixel is the highest bit: x = 10
        // sets 0x80 >> 2 = 0x20 in byte 1.
        std::memset(d, 0, pitch);
        for (int x = 0; x < width; ++x)
            if (!isBlack(y, x)) d[x >> 3] |= BYTE(0x80 >> (x & 7));
    }
    setDpi(bitmap.get(), dpi);
    return bitmap;
}

} // namespace

FreeImageBitmap oneBitBitmapFromRaster(const SheetRaster& raster, int threshold)
{
    if (raster.isNull()) return {};
    bool black[256];
    // Ink greys are worked out once for the 256 possible bytes, not for each pixel. The comparison
    // is strict: at threshold 128 a pure red ink, grey 54, turns black, and a grey of exactly 128
    // stays white.
    for (int i = 0; i < 256; ++i)
        black[i] = greyOfInk(SheetRaster::Ink(i)) < threshold;
    return oneBitBitmap(raster.width(), raster.height(), raster.dpi(),
                        [&](int y, int x) { return black[raster.row(y)[x]]; });
}

FreeImageBitmap oneBitBitmapFromGrey(const GreyImage& grey, int threshold)
{
    if (grey.isNull()) return {};
    return oneBitBitmap(grey.width, grey.height, grey.dpi,
                        [&](int y, int x) { return grey.row(y)[x] < threshold; });
}

void dropTiffPageTransparency(FIBITMAP* page)
{
    // Deeper pages are left alone, so a 32-bit page keeps its alpha. The page is changed in place
    // and must be treated before it is turned, rescaled or saved, as those steps would carry the
    // transparency on.
    if (!page || FreeImage_GetBPP(page) > 8) return;
    FreeImage_SetTransparencyTable(page, nullptr, 0);
    FreeImage_SetTransparent(page, FALSE);
}

} // namespace vendrel
