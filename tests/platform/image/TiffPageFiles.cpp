/*
 * Builds test pictures and writes them as TIFF or JPEG through libtiff and libjpeg directly. A
 * multi-page TIFF takes two passes: libtiff writes each page as a directory and closes the file,
 * then the bytes are read back, the directories walked by hand and the damage written over them.
 * Damage never changes the length, so the offsets in the file stay valid. The CMYK and
 * floating-point writers make one picture each in a single pass.
 */
#include "TiffPageFiles.h"

#include <QFile>

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>

namespace vendrel::test {

namespace {

// Anything but GreyLzw counts as JPEG, so a new store with another compression must be excluded
// here.
bool isJpeg(TiffPageStore store)
{
    return store != TiffPageStore::GreyLzw;
}

// A store not listed here is written in strips.
bool isTiled(TiffPageStore store)
{
    return store == TiffPageStore::JpegGreyTiles || store == TiffPageStore::JpegYCbCrTiles ||
           store == TiffPageStore::JpegRgbTiles || store == TiffPageStore::JpegGreyAlphaTiles;
}

int samplesOf(TiffPageStore store)
{
    switch (store) {
    case TiffPageStore::GreyLzw:
    case TiffPageStore::JpegGreyStrips:
    case TiffPageStore::JpegGreyTiles:
        return 1;
    case TiffPageStore::JpegGreyAlphaStrips:
    case TiffPageStore::JpegGreyAlphaTiles:
        return 2;
    // The YCbCr and RGB stores land here, as would a new store without a case.
    default:
        return 3;
    }
}

// Writes one page and closes its directory. The tags come before the pixels, because libtiff fixes
// the layout when the first data is written.
bool writePage(TIFF* tiff, const TiffTestPage& page)
{
    const GreyImage& grey = page.grey;
    const int samples = samplesOf(page.store);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(grey.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(grey.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(grey.dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(grey.dpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Must come before the JPEG colour mode and quality below: libtiff knows those two settings
    // only once the JPEG codec is chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, isJpeg(page.store) ? COMPRESSION_JPEG : COMPRESSION_LZW);
    if (page.store == TiffPageStore::JpegYCbCrStrips || page.store == TiffPageStore::JpegYCbCrTiles) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        // The caller hands over RGB samples, and libtiff converts them to the YCbCr the file
        // holds.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    }
    // Declares the second sample as alpha, so that readers do not take it for an unexplained extra
    // channel.
    if (samples == 2) {
        const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), alpha);
    }
    if (isJpeg(page.store)) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
    // Beyond the picture the sample is white, which fills the last tiles. At a width of 850 the
    // fourth tile covers columns 768 to 1023, and those from 850 on are 255.
    const auto sampleAt = [&](int x, int y) -> std::uint8_t {
        return x < grey.width && y < grey.height
                   ? grey.pixels[std::size_t(y) * std::size_t(grey.width) + std::size_t(x)]
                   : std::uint8_t(255);
    };
    if (isTiled(page.store)) {
        const int side = 256;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(side));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(side));
        std::vector<std::uint8_t> tile(std::size_t(side) * side * std::size_t(samples));
        for (int top = 0; top < grey.height; top += side)
            for (int left = 0; left < grey.width; left += side) {
                // The whole buffer is refilled for each tile, so nothing of the one before
                // remains. Samples of a pixel lie side by side, and all but alpha take the same
                // grey.
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        for (int s = 0; s < samples; ++s)
                            tile[(std::size_t(y) * side + std::size_t(x)) * std::size_t(samples) +
                                 std::size_t(s)] = samples == 2 && s == 1 ? 255 : sampleAt(left + x, top + y);
                if (TIFFWriteTile(tiff, tile.data(), std::uint32_t(left), std::uint32_t(top), 0, 0) < 0)
                    return false;
            }
    } else {
        // With 2 x 2 subsampling JPEG codes blocks of 16 rows, so a strip must hold a multiple of
        // 16.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(16));
        std::vector<std::uint8_t> row(std::size_t(grey.width) * std::size_t(samples));
        for (int y = 0; y < grey.height; ++y) {
            for (int x = 0; x < grey.width; ++x)
                for (int s = 0; s < samples; ++s)
                    row[std::size_t(x) * std::size_t(samples) + std::size_t(s)] =
                        samples == 2 && s == 1 ? 255 : sampleAt(x, y);
            if (TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) != 1) return false;
        }
    }
    // Ends this page, and the next call then starts a fresh directory.
    return TIFFWriteDirectory(tiff) == 1;
}

// The bytes of a little-endian classic TIFF, as libtiff writes it here.
std::uint32_t u16(const QByteArray& b, qsizetype at)
{
    // The cast to unsigned comes first, since a signed char of 0xFF would otherwise widen to
    // 0xFFFFFFFF and spoil the upper bits.
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}

std::uint32_t u32(const QByteArray& b, qsizetype at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

void put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    // Lowest byte first: 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The entry of `tag` in directory `page`; -1 when there is none.
qsizetype entryOf(const QByteArray& b, int page, std::uint32_t tag)
{
    // Bytes 4 to 7 of the header hold the offset of the first directory.
    qsizetype directory = u32(b, 4);
    // A directory is a 2-byte count, 12 bytes for each entry and the offset of the next directory.
    // With 10 entries at 1000 that offset is at 1122. An offset of 0 ends the chain.
    for (int p = 0; p < page && directory != 0; ++p)
        directory = u32(b, directory + 2 + 12 * qsizetype(u16(b, directory)));
    if (directory == 0) return -1;
    const std::uint32_t entries = u16(b, directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + 12 * qsizetype(i);
        if (u16(b, entry) == tag) return entry;
    }
    return -1;
}

// Changes the bytes in memory only. False means the damage could not be done, as with garbage
// tables asked of a page that has none; no damage asked is a success.
bool damage(QByteArray& b, int page, TiffPageDamage how)
{
    if (how == TiffPageDamage::ZeroWidth) {
        const qsizetype entry = entryOf(b, page, TIFFTAG_IMAGEWIDTH);
        if (entry < 0) return false;
        put32(b, entry + 8, 0); // a short's value sits in the first two bytes: both forms are 0
        return true;
    }
    if (how == TiffPageDamage::GarbageJpegTables) {
        const qsizetype entry = entryOf(b, page, TIFFTAG_JPEGTABLES);
        if (entry < 0) return false;
        // In an entry the count is at 4 and the value at 8. A value longer than 4 bytes lies
        // elsewhere and the entry holds its offset.
        const qsizetype count = u32(b, entry + 4), at = u32(b, entry + 8);
        // A count of 8 or more also ensures that the field is an offset, and the second test keeps
        // the loop inside the file.
        if (count < 8 || at + count > b.size()) return false;
        // Keep the start and the end of the stream, garble the tables between.
        for (qsizetype i = 2; i < count - 2; ++i)
            b[at + i] = char((i * 37 + 11) & 0xFF);
        return true;
    }
    return true;
}

} // namespace

bool writeTiffPages(const QString& path, const std::vector<TiffTestPage>& pages)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff) return false;
    bool ok = true;
    // After a failure the remaining pages are skipped, but the file is still closed below.
    for (const TiffTestPage& page : pages)
        ok = ok && writePage(tiff, page);
    // Closing writes out what libtiff still holds, so it must happen before the bytes are read
    // back.
    TIFFClose(tiff);
    if (!ok) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    for (std::size_t p = 0; p < pages.size(); ++p)
        if (!damage(bytes, int(p), pages[p].damage)) return false;
    // Reading left the position at the end, where writing would append a second copy.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

bool writeCmykJpeg(const QString& path, const GreyImage& grey)
{
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error handler must be in place before the compressor is created, since creation may
    // already report through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(grey.width);
    cinfo.image_height = JDIMENSION(grey.height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // Reads the input colour space, so that is set above. It also resets quality and density, so
    // those are set below.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    cinfo.density_unit = 1;
    cinfo.X_density = UINT16(grey.dpi);
    cinfo.Y_density = UINT16(grey.dpi);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(grey.width) * 4);
    // libjpeg advances next_scanline with each row written, which both ends the loop and picks the
    // source row.
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* g =
            grey.pixels.data() + std::size_t(cinfo.next_scanline) * std::size_t(grey.width);
        for (int x = 0; x < grey.width; ++x) {
            // Inverted, as Photoshop stores it: 255 is no ink.
            row[std::size_t(x) * 4 + 0] = 255;
            row[std::size_t(x) * 4 + 1] = 255;
            row[std::size_t(x) * 4 + 2] = 255;
            // Only the black channel carries the picture: a grey of 25 is nearly full ink, 230
            // nearly none.
            row[std::size_t(x) * 4 + 3] = g[x];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The last buffered bytes are written here, so a full disk may show only now.
    return std::fclose(out) == 0;
}

bool writeFloatTiff(const QString& path, const GreyImage& grey)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff) return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(grey.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(grey.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(32));
    // Without this tag the 32 bits would be read as unsigned integers.
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(16));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(grey.dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(grey.dpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<float> row(std::size_t(grey.width));
    bool ok = true;
    for (int y = 0; y < grey.height && ok; ++y) {
        // Scales to 0 to 1: 230 becomes about 0.902.
        for (int x = 0; x < grey.width; ++x)
            row[std::size_t(x)] =
                float(grey.pixels[std::size_t(y) * std::size_t(grey.width) + std::size_t(x)]) / 255.0F;
        ok = TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

GreyImage patternPage(int width, int height, int dpi, int seed)
{
    GreyImage grey{width, height, dpi, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height))};
    // A square is dark where column + 2 x row + seed, counted in squares, divides by 7. Seed 0
    // darkens columns 0 and 7 of the first row and column 5 of the second; seed 1 moves each one
    // to the left.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.row(y)[x] = (x / 32 + 2 * (y / 32) + seed) % 7 == 0 ? 25 : 230;
    return grey;
}

} // namespace vendrel::test
