/*
 * Builds small image files in memory from a grey picture or from bare sizes. Several formats are
 * written field by field through the byte writers; JPEG, PNG and coded TIFF data come from the
 * image libraries by way of a temporary file, read back before its directory goes. The damaged
 * scans start as sound coded data that is then cut, while the header-only builders write sizes
 * with little or nothing behind them. Where a header counts bytes, the counted part is built first
 * and the header put before it.
 */
#include "FormatTestFiles.h"

#include "ByteWriting.h"
#include "ImageTestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vendrel::test {

namespace {

// Lets the image library encode the picture and returns the file's bytes. The directory goes when
// the function returns, so readAll has to run before that. A failed write gives an empty array.
QByteArray savedAs(const GreyImage& grey, FREE_IMAGE_FORMAT format)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    return writeGrey(grey, format, path) ? readAll(path) : QByteArray();
}

// PackBits as literal runs of up to 128 bytes.
QByteArray packBits(const std::uint8_t* row, int length)
{
    QByteArray packed;
    for (int at = 0; at < length; at += 128) {
        const int n = std::min(128, length - at);
        // The header byte n - 1 stands for n literal bytes. A row of 300 becomes runs of 128, 128
        // and 44 behind the bytes 127, 127 and 43, 303 bytes in all.
        packed.append(char(n - 1));
        packed.append(reinterpret_cast<const char*>(row + at), n);
    }
    return packed;
}

// The fixed 26 bytes at the front of a PSD, height before width. The low byte of the channel count
// lands at offset 13.
QByteArray photoshopHeader(int width, int height, int channels, int mode)
{
    QByteArray psd("8BPS");
    putBig16(psd, 1);
    psd.append(QByteArray(6, '\0'));
    putBig16(psd, std::uint32_t(channels));
    putBig32(psd, std::uint32_t(height));
    putBig32(psd, std::uint32_t(width));
    putBig16(psd, 8);
    putBig16(psd, std::uint32_t(mode));
    return psd;
}

// IEEE half of a value from 0 to 1.
std::uint16_t half(float value)
{
    // Zero has no power of two to store, so it leaves early. 1.0 gives mantissa 0.5 and exponent
    // 1, so biased is 15 and the result 0x3C00.
    if (value <= 0) return 0;
    int exponent = 0;
    const float mantissa =
        std::frexp(value, &exponent); // value = mantissa * 2^exponent, mantissa in [0.5, 1)
    const int biased = exponent - 1 + 15;
    // Values too small for a normal half become zero. The least non-zero sample, 1/255, still has
    // a biased exponent of 7, so 8-bit pixels do not end here.
    if (biased <= 0) return 0;
    const auto fraction = std::uint16_t(std::lround((mantissa * 2 - 1) * 1024)) & 0x3FF;
    return std::uint16_t(biased << 10 | fraction);
}

// Name and type each end in a zero byte. A reader steps over an attribute by the size that follows
// them, so it has to be the value's exact length.
void putExrAttribute(QByteArray& exr, const char* name, const char* type, const QByteArray& value)
{
    exr.append(name);
    exr.append('\0');
    exr.append(type);
    exr.append('\0');
    putLittle32(exr, std::uint32_t(value.size()));
    exr.append(value);
}

QByteArray littleFloat(float f)
{
    std::uint32_t bits = 0;
    // Takes the float's bit pattern without a pointer cast; putLittle32 then fixes the byte order,
    // so 1.0f becomes 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    QByteArray b;
    putLittle32(b, bits);
    return b;
}

// Sun raster run-length coding: 0x80, a count and a byte for count + 1
// copies; a lone 0x80 as 0x80 0.
QByteArray sunRunLength(const std::vector<std::uint8_t>& bytes)
{
    QByteArray coded;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t run = 1;
        // A run stops at 256 because the count byte holds run - 1, at most 255.
        while (at + run < bytes.size() && run < 256 && bytes[at + run] == bytes[at])
            ++run;
        if (run >= 3) {
            coded.append(char(0x80));
            coded.append(char(run - 1));
            coded.append(char(bytes[at]));
        } else {
            // One byte goes out and the scan moves on by one, so a pair of 0x80 becomes 80 00 80
            // 00. Coded runs start at 3, so their count byte is at least 2 and cannot be taken for
            // the zero of a lone 0x80.
            run = 1;
            coded.append(char(bytes[at]));
            if (bytes[at] == 0x80) coded.append('\0');
        }
        at += run;
    }
    return coded;
}

// Writes 40 bytes whatever headerSize says; a caller that states a larger header has to add the
// rest itself, as bmpWithHeaderOf does. The positive height means rows stored bottom up, the order
// bmpRows gives.
QByteArray bmpInfo(int headerSize, int width, int height, int bits, int compression, int imageBytes)
{
    QByteArray info;
    putLittle32(info, std::uint32_t(headerSize));
    putLittle32(info, std::uint32_t(width));
    putLittle32(info, std::uint32_t(height));
    putLittle16(info, 1);
    putLittle16(info, std::uint32_t(bits));
    putLittle32(info, std::uint32_t(compression));
    putLittle32(info, std::uint32_t(imageBytes));
    putLittle32(info, 0); // no resolution
    putLittle32(info, 0);
    putLittle32(info, bits <= 8 ? (1u << bits) : 0);
    putLittle32(info, 0);
    return info;
}

// Rows bottom up, each padded to four bytes.
QByteArray bmpRows(const GreyImage& grey, int bits)
{
    const int bytes = bits / 8;
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, four words, 16
    // bytes. bits has to be a multiple of 8, as each pixel repeats its grey in bits / 8 bytes.
    const int stride = (grey.width * bits + 31) / 32 * 4;
    QByteArray rows;
    for (int y = grey.height - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < grey.width; ++x)
            row.append(QByteArray(bytes, char(grey.row(y)[x])));
        rows.append(row.leftJustified(stride, '\0'));
    }
    return rows;
}

// Entry i is grey i with a zero fourth byte, so a pixel's grey value serves as its index.
QByteArray greyPalette()
{
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette.append(QByteArray(3, char(i)) + '\0');
    return palette;
}

// Carries a coded strip, with the tags needed to read it, from codedTiffPage to tiffWithStrip, so
// that the strip can be altered between the two.
struct TiffPage
{
    std::uint32_t width = 0, height = 0;
    int compression = 1;
    int bits = 8;
    QByteArray strip; // the coded strip
};

// The page coded by libtiff as one strip.
TiffPage codedTiffPage(int compression, const GreyImage& grey)
{
    TiffPage page;
    page.width = std::uint32_t(grey.width);
    page.height = std::uint32_t(grey.height);
    page.compression = compression;
    // LZW keeps the 8-bit greys; any other compression gets one bit a pixel, as the fax coders
    // need.
    page.bits = compression == COMPRESSION_LZW ? 8 : 1;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("page.tif")));
    if (TIFF* t = TIFFOpen(path.constData(), "w")) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, page.bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     page.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        // One strip holds the whole page, so raw strip 0, read below, is all of its coded data.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, page.height);
        std::vector<std::uint8_t> row((page.width * std::uint32_t(page.bits) + 7) / 8);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            // Ink bits are only OR-ed in, so the row before has to be cleared. Pixel 10 sets 0x20
            // in byte 1.
            std::fill(row.begin(), row.end(), 0);
            for (std::uint32_t x = 0; x < page.width; ++x) {
                const std::uint8_t v = grey.row(int(y))[x];
                if (page.bits == 8)
                    row[x] = v;
                else if (v < 128)
                    row[x / 8] |= std::uint8_t(0x80 >> (x % 8)); // ink
            }
            TIFFWriteScanline(t, row.data(), y, 0);
        }
        TIFFClose(t);
    }
    // TIFFClose has written the directory by now, so the strip can be read back without decoding
    // it. If the file cannot be opened, strip stays empty.
    if (TIFF* t = TIFFOpen(path.constData(), "r")) {
        const tmsize_t size = TIFFRawStripSize(t, 0);
        if (size > 0) {
            page.strip.resize(qsizetype(size));
            TIFFReadRawStrip(t, 0, page.strip.data(), size);
        }
        TIFFClose(t);
    }
    return page;
}

// A TIFF of the page whose strip is `strip`, as it is.
QByteArray tiffWithStrip(const TiffPage& page, const QByteArray& strip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.tif"));
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, page.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, page.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, page.height);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Stores the bytes past the codec, so a shortened strip goes in unchanged and the directory
    // states its shortened size. What is lacking shows in the coded data, not in the file's
    // structure.
    TIFFWriteRawStrip(t, 0, const_cast<char*>(strip.constData()), strip.size());
    TIFFClose(t);
    return readAll(path);
}

// The JPEG's coded data: from after its (first) scan header to its end marker.
std::pair<qsizetype, qsizetype> jpegScanData(const QByteArray& jpeg)
{
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    // With this empty range jpegCutAtMarker returns a bare end marker and jpegWithDataLost its
    // whole JPEG.
    if (scan < 0) return {0, 0};
    // The two length bytes count themselves, so scan + 2 + length is the first coded byte: a
    // one-component header of length 8 puts it 10 bytes after scan.
    const qsizetype from = scan + 2 + ((std::uint8_t(jpeg[scan + 2]) << 8) | std::uint8_t(jpeg[scan + 3]));
    const qsizetype to = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    return {from, to};
}

} // namespace

// At 64 x 48 the square covers columns 16 to 31 of rows 12 to 23, and the stripe rows 36 to 38. At
// 8 x 8 the stripe would need rows 6 to 8, so the test against height drops the last.
GreyImage twoToneImage(int width, int height)
{
    GreyImage g;
    g.width = width;
    g.height = height;
    g.pixels.assign(std::size_t(width) * std::size_t(height), 255);
    for (int y = height / 4; y < height / 2; ++y)
        for (int x = width / 4; x < width / 2; ++x)
            g.row(y)[x] = 0;
    for (int y = height * 3 / 4; y < height * 3 / 4 + 3 && y < height; ++y)
        for (int x = 0; x < width; ++x)
            g.row(y)[x] = 0;
    return g;
}

// Two families of slanted lines: one takes two pixels of every eleven and shifts by two columns a
// row, the other one pixel of every seventeen. Nothing but x and y decides, so repeated calls give
// the same picture.
GreyImage hatchedImage(int width, int height)
{
    GreyImage g;
    g.width = width;
    g.height = height;
    g.pixels.assign(std::size_t(width) * std::size_t(height), 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x + 2 * y) % 11 < 2 || (3 * x + y) % 17 == 0) g.row(y)[x] = 0;
    return g;
}

namespace {

// The size field counts the data without its padding byte, yet the padding has to be there, as the
// next resource starts at an even offset.
void putPhotoshopResource(QByteArray& resources, std::uint32_t id, const QByteArray& data)
{
    resources.append("8BIM");
    putBig16(resources, id);
    putBig16(resources, 0); // no name, padded
    putBig32(resources, std::uint32_t(data.size()));
    resources.append(data);
    if (data.size() % 2) resources.append('\0');
}

} // namespace

// The sections keep a fixed order: header, colour mode data, resources, layers, then the
// compression word and the pixels. The middle three each start with their length, which is zero
// for an empty one.
QByteArray psdOf(const GreyImage& grey, bool runLength, bool cmyk, bool thumbnail)
{
    const int channels = cmyk ? 4 : 1;
    QByteArray psd = photoshopHeader(grey.width, grey.height, channels, cmyk ? 4 : 1);
    putBig32(psd, 0); // no colour mode data
    QByteArray resources;
    if (thumbnail) {
        // As Photoshop writes them: the resolution, and a JPEG thumbnail.
        QByteArray resolution; // 300 dpi across and down, in inches
        for (int axis = 0; axis < 2; ++axis) {
            // The resolution is 16.16 fixed point, hence the shift by 16 bits.
            putBig32(resolution, 300u << 16);
            putBig16(resolution, 1);
            putBig16(resolution, 1);
        }
        putPhotoshopResource(resources, 1005, resolution);
        GreyImage small;
        small.width = 16;
        small.height = 12;
        small.pixels.assign(16 * 12, 200);
        const QByteArray jpeg = savedAs(small, FIF_JPEG);
        QByteArray data;
        // Kind 1 (JPEG), width, height, bytes a row (16 x 3 = 48), bytes when decoded (576) and
        // the JPEG's own size.
        for (std::uint32_t v : {1u, 16u, 12u, 48u, 48u * 12u, std::uint32_t(jpeg.size())})
            putBig32(data, v);
        putBig16(data, 24);
        putBig16(data, 1);
        putPhotoshopResource(resources, 1036, data + jpeg);
    }
    putBig32(psd, std::uint32_t(resources.size()));
    psd.append(resources);
    putBig32(psd, 0); // no layers
    putBig16(psd, runLength ? 1 : 0);
    // CMYK is stored as 255 less the ink: no cyan, magenta or yellow, and
    // the grey's own darkness in black.
    std::vector<std::uint8_t> none(std::size_t(grey.width), 255);
    // Planes follow each other, and the run-length counts for the rows of all planes come before
    // the first packed row. Filling two arrays side by side keeps both in the same order; uncoded
    // files leave counts empty.
    QByteArray counts, rows;
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < grey.height; ++y) {
            // The last plane takes the grey rows: the single one of a grey file, or black in CMYK.
            const std::uint8_t* row = c + 1 < channels ? none.data() : grey.row(y);
            if (!runLength) {
                rows.append(reinterpret_cast<const char*>(row), grey.width);
                continue;
            }
            const QByteArray packed = packBits(row, grey.width);
            putBig16(counts, std::uint32_t(packed.size()));
            rows.append(packed);
        }
    }
    return psd + counts + rows;
}

QByteArray exrOf(const GreyImage& grey)
{
    QByteArray exr;
    // The magic number, then version 2 with no flag set, which means one part of scan lines.
    putLittle32(exr, 20000630);
    putLittle32(exr, 2);
    // Length 2 takes in the zero byte that ends the channel's name.
    QByteArray channels("Y", 2);
    putLittle32(channels, 1); // half
    channels.append(QByteArray(4, '\0'));
    putLittle32(channels, 1);
    putLittle32(channels, 1);
    channels.append('\0');
    putExrAttribute(exr, "channels", "chlist", channels);
    putExrAttribute(exr, "compression", "compression", QByteArray(1, '\0'));
    QByteArray window;
    for (std::uint32_t v : {0u, 0u, std::uint32_t(grey.width - 1), std::uint32_t(grey.height - 1)})
        putLittle32(window, v);
    putExrAttribute(exr, "dataWindow", "box2i", window);
    putExrAttribute(exr, "displayWindow", "box2i", window);
    putExrAttribute(exr, "lineOrder", "lineOrder", QByteArray(1, '\0'));
    putExrAttribute(exr, "pixelAspectRatio", "float", littleFloat(1.0f));
    putExrAttribute(exr, "screenWindowCenter", "v2f", littleFloat(0) + littleFloat(0));
    putExrAttribute(exr, "screenWindowWidth", "float", littleFloat(1.0f));
    // An empty name ends the attribute list, as the one above ends the channel list.
    exr.append('\0');
    const std::uint32_t rowBytes = std::uint32_t(grey.width) * 2;
    // The offset table comes before the rows, so positions are computed: 8 bytes a row for the
    // table, then blocks of 8 + rowBytes. At width 64 rowBytes is 128 and the blocks lie 136 bytes
    // apart. A change to the blocks written below has to be made here too.
    const std::uint64_t first = std::uint64_t(exr.size()) + 8 * std::uint64_t(grey.height);
    for (int y = 0; y < grey.height; ++y) {
        const std::uint64_t at = first + std::uint64_t(y) * (8 + rowBytes);
        putLittle32(exr, std::uint32_t(at));
        putLittle32(exr, std::uint32_t(at >> 32));
    }
    for (int y = 0; y < grey.height; ++y) {
        putLittle32(exr, std::uint32_t(y));
        putLittle32(exr, rowBytes);
        for (int x = 0; x < grey.width; ++x)
            putLittle16(exr, half(float(grey.row(y)[x]) / 255.0f));
    }
    return exr;
}

QByteArray sunRasterOf(const GreyImage& grey, bool runLength)
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < grey.height; ++y) {
        pixels.insert(pixels.end(), grey.row(y), grey.row(y) + grey.width);
        if (grey.width % 2) pixels.push_back(0); // rows of whole 16-bit words
    }
    // The padded rows are coded as one buffer, so a run may cross from one row into the next.
    const QByteArray data =
        runLength ? sunRunLength(pixels)
                  : QByteArray(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size()));
    QByteArray ras;
    for (std::uint32_t v : {0x59A66A95u, std::uint32_t(grey.width), std::uint32_t(grey.height), 8u,
                            std::uint32_t(data.size()), runLength ? 2u : 1u, 0u, 0u})
        putBig32(ras, v);
    return ras + data;
}

QByteArray haloCutOf(const GreyImage& grey)
{
    QByteArray cut;
    putLittle16(cut, std::uint32_t(grey.width));
    putLittle16(cut, std::uint32_t(grey.height));
    putLittle32(cut, 0);
    for (int y = 0; y < grey.height; ++y) {
        const std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width;) {
            int run = 1;
            // Runs stop at 127, the most that seven bits hold beside the 0x80 flag, and at the
            // row's end. A white row of 203 pixels becomes FF FF CC FF: 127 pixels and then 76.
            while (x + run < grey.width && run < 127 && row[x + run] == row[x])
                ++run;
            cut.append(char(0x80 | run));
            cut.append(char(row[x]));
            x += run;
        }
        if (y + 1 < grey.height) cut.append(QByteArray(3, '\0')); // the row's end and two bytes after it
    }
    return cut;
}

QByteArray pixmapOf(const GreyImage& grey)
{
    QByteArray xpm = "/* XPM */\nstatic char *picture[] = {\n\"" + QByteArray::number(grey.width) + ' ' +
                     QByteArray::number(grey.height) + " 256 2\",\n";
    for (int i = 0; i < 256; ++i)
        xpm += QStringLiteral("\"%1 c #%2%2%2\",\n")
                   .arg(i, 2, 16, QLatin1Char('0'))
                   .arg(i, 2, 16, QLatin1Char('0'))
                   .toLatin1();
    for (int y = 0; y < grey.height; ++y) {
        xpm += '"';
        // OR-ing 0x100 gives three digits, of which the last two keep a leading zero: 7 is 0x107,
        // then 07. These have to match the colour keys above exactly.
        for (int x = 0; x < grey.width; ++x)
            xpm += QByteArray::number(grey.row(y)[x] | 0x100, 16).right(2);
        xpm += y + 1 < grey.height ? "\",\n" : "\"\n};\n";
    }
    return xpm;
}

QByteArray iconOf(const GreyImage& grey, bool png)
{
    QByteArray picture;
    if (png) {
        picture = savedAs(grey, FIF_PNG);
    } else {
        const QByteArray rows = bmpRows(grey, 8);
        // One mask bit a pixel, in whole 32-bit words: 48 pixels take 8 bytes. The mask is why the
        // header states twice the height, and its zeros leave the picture opaque.
        const int maskStride = (grey.width + 31) / 32 * 4;
        picture = bmpInfo(40, grey.width, grey.height * 2, 8, 0, int(rows.size())) + greyPalette() + rows +
                  QByteArray(maskStride * grey.height, '\0');
    }
    QByteArray ico;
    putLittle16(ico, 0);
    putLittle16(ico, 1);
    putLittle16(ico, 1);
    // The entry has one byte for each side, and 0 stands for 256.
    ico.append(char(grey.width >= 256 ? 0 : grey.width));
    ico.append(char(grey.height >= 256 ? 0 : grey.height));
    ico.append('\0');
    ico.append('\0');
    putLittle16(ico, 1);
    putLittle16(ico, png ? 32 : 8);
    putLittle32(ico, std::uint32_t(picture.size()));
    // The picture starts after the 6-byte header and one 16-byte entry.
    putLittle32(ico, 22);
    return ico + picture;
}

QByteArray bmpWithHeaderOf(const GreyImage& grey, int headerSize, int bits)
{
    const bool fields = bits == 32;
    const QByteArray rows = bmpRows(grey, bits);
    QByteArray info = bmpInfo(headerSize, grey.width, grey.height, bits, fields ? 3 : 0, int(rows.size()));
    // The masks bring info to 56 bytes and the colour space tag below to 60. headerSize has to be
    // at least that, as leftJustified pads but does not cut.
    for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        putLittle32(info, fields ? mask : 0);
    info.append("BGRs");
    info = info.leftJustified(headerSize, '\0'); // end points, gamma, intent and profile: none
    const QByteArray palette = bits == 8 ? greyPalette() : QByteArray();
    QByteArray bmp("BM");
    // The 14 is the file header. A 64 x 48 picture of 24 bits with a 124-byte header has its
    // pixels at 138 and, with rows of 192 bytes, 9,354 bytes in all.
    putLittle32(bmp, std::uint32_t(14 + info.size() + palette.size() + rows.size()));
    putLittle32(bmp, 0);
    putLittle32(bmp, std::uint32_t(14 + info.size() + palette.size()));
    return bmp + info + palette + rows;
}

QByteArray pngWithChunks(const GreyImage& grey, const char* type, int chunks, int textBytes)
{
    const QByteArray png = savedAs(grey, FIF_PNG);
    // Signature (8), a chunk's length, type and checksum (12) and the header's data (13): the new
    // chunks go in at 33, before the picture data.
    const qsizetype afterHeader = 8 + 12 + 13;
    if (png.size() < afterHeader) return png;
    const bool compressed = std::strcmp(type, "tEXt") != 0;
    // qCompress puts the length before the zlib stream.
    const QByteArray deflated = compressed ? qCompress(QByteArray(textBytes, 'a'), 9).mid(4) : QByteArray();
    QByteArray data;
    // The length 8 takes in the zero byte that ends the keyword. The compression method follows;
    // iTXt has a flag before it, and an empty language and translated keyword after it.
    if (std::strcmp(type, "iCCP") == 0)
        data = QByteArray("profile", 8) + '\0' + deflated;
    else if (std::strcmp(type, "zTXt") == 0)
        data = QByteArray("Comment", 8) + '\0' + deflated;
    else if (std::strcmp(type, "iTXt") == 0)
        data = QByteArray("Comment", 8) + QByteArray("\x01\x00", 2) + '\0' + '\0' + deflated;
    else
        data = QByteArray("Comment", 8) + QByteArray(textBytes, 'a');
    QByteArray chunk;
    putPngChunk(chunk, type, data);
    QByteArray all;
    for (int i = 0; i < chunks; ++i)
        all.append(chunk);
    return png.left(afterHeader) + all + png.mid(afterHeader);
}

QByteArray psdRunsPastTheRow()
{
    // A row of 4 bytes coded as two repeats of 128.
    QByteArray psd = photoshopHeader(4, 1, 1, 1);
    for (int section = 0; section < 3; ++section)
        putBig32(psd, 0);
    putBig16(psd, 1);
    putBig16(psd, 4);
    // 0x81 as a signed header byte is -127, which repeats the next byte 128 times. The row's count
    // of 4 matches its coded bytes, so the excess shows on expansion alone: 256 bytes for a row of
    // 4.
    psd.append(QByteArray("\x81\x07\x81\x07", 4));
    return psd;
}

QByteArray exrAttributePastTheEnd()
{
    QByteArray exr;
    putLittle32(exr, 20000630);
    putLittle32(exr, 2);
    exr.append(QByteArray("comments\0string\0", 16));
    // The value claims 1,000 bytes, but 26 follow: the 28 bytes so far are filled up to 54.
    putLittle32(exr, 1000);
    exr.append("a page");
    return exr.leftJustified(54, '\0');
}

QByteArray psdWithRawThumbnail(int width, int height)
{
    QByteArray psd = photoshopHeader(8, 8, 1, 1);
    putBig32(psd, 0);
    QByteArray resource("8BIM");
    putBig16(resource, 1036);
    putBig16(resource, 0); // no name, padded
    QByteArray thumbnail;
    // Kind 0 is the raw form. Width, height and bytes a row state a bitmap, while the sizes after
    // them are 0 and no thumbnail pixels follow.
    for (std::uint32_t v :
         {0u, std::uint32_t(width), std::uint32_t(height), std::uint32_t(width * 3), 0u, 0u})
        putBig32(thumbnail, v);
    putBig16(thumbnail, 24);
    putBig16(thumbnail, 1);
    putBig32(resource, std::uint32_t(thumbnail.size()));
    resource.append(thumbnail);
    putBig32(psd, std::uint32_t(resource.size()));
    psd.append(resource);
    putBig32(psd, 0);
    putBig16(psd, 0);
    // The 8 x 8 picture itself is complete, so the thumbnail is what sets this file apart.
    return psd + QByteArray(64, char(0x80));
}

QByteArray haloCutRowEnds(int width, int height, int rowEnds)
{
    QByteArray cut;
    putLittle16(cut, std::uint32_t(width));
    putLittle16(cut, std::uint32_t(height));
    putLittle32(cut, 0);
    for (int i = 0; i < rowEnds; ++i)
        cut.append(QByteArray(3, '\0'));
    for (int i = 0; i < 3; ++i) {
        cut.append(char(0x80 | std::min(width, 127)));
        cut.append(char(7));
    }
    return cut;
}

// 40 bytes: the header's 26, three empty sections and a compression word for plain rows.
QByteArray psdHeaderOnly(int width, int height, bool cmyk)
{
    QByteArray psd = photoshopHeader(width, height, cmyk ? 4 : 1, cmyk ? 4 : 1);
    for (int section = 0; section < 3; ++section)
        putBig32(psd, 0);
    putBig16(psd, 0);
    return psd;
}

QByteArray sunRasterHeaderOnly(int width, int height)
{
    QByteArray ras;
    for (std::uint32_t v : {0x59A66A95u, std::uint32_t(width), std::uint32_t(height), 8u, 0u, 1u, 0u, 0u})
        putBig32(ras, v);
    return ras;
}

QByteArray haloCutHeaderOnly(int width, int height)
{
    QByteArray cut;
    putLittle16(cut, std::uint32_t(width));
    putLittle16(cut, std::uint32_t(height));
    putLittle32(cut, 0);
    return cut;
}

QByteArray pixmapHeaderOnly(int width, int height)
{
    return "/* XPM */\nstatic char *p[] = {\n\"" + QByteArray::number(width) + ' ' +
           QByteArray::number(height) + " 2 1\",\n\"  c #FFFFFF\",\n\". c #000000\",\n\"..\"\n};\n";
}

QByteArray iconHeaderOnly(int width, int height)
{
    QByteArray ico;
    putLittle16(ico, 0);
    putLittle16(ico, 1);
    putLittle16(ico, 1);
    ico.append(QByteArray(4, '\0'));
    putLittle16(ico, 1);
    putLittle16(ico, 8);
    // The 40 + 1024 bytes stated, header and palette, are all there; the pixels are not. The size
    // bytes in the entry stay 0, so the real size stands in the bitmap header.
    putLittle32(ico, 40 + 1024);
    putLittle32(ico, 22);
    return ico + bmpInfo(40, width, height * 2, 8, 0, 0) + greyPalette();
}

QByteArray tiffPageCutShort(int compression, const GreyImage& grey, int keptPercent)
{
    const TiffPage page = codedTiffPage(compression, grey);
    // Integer division rounds down: half of a 1,001-byte strip is 500 bytes.
    return tiffWithStrip(page, page.strip.left(page.strip.size() * keptPercent / 100));
}

QByteArray g4PageOfBytes(int width, int height, int bytes)
{
    TiffPage page;
    page.width = std::uint32_t(width);
    page.height = std::uint32_t(height);
    page.compression = COMPRESSION_CCITTFAX4;
    page.bits = 1;
    return tiffWithStrip(page, QByteArray(bytes, '\0'));
}

QByteArray jpegCutAtMarker(const GreyImage& grey)
{
    const QByteArray jpeg = savedAs(grey, FIF_JPEG);
    const auto [from, to] = jpegScanData(jpeg);
    return jpeg.left(from + (to - from) / 2) + QByteArray("\xFF\xD9", 2);
}

QByteArray jpegWithDataLost(const GreyImage& grey)
{
    const QByteArray jpeg = savedAs(grey, FIF_JPEG);
    const auto [from, to] = jpegScanData(jpeg);
    // A third of the data gone from its middle, as a transfer may lose a
    // block: the decoder runs into the end marker before the picture ends.
    const qsizetype third = (to - from) / 3;
    // Of 3,000 coded bytes, the first 1,000 and the last 1,000 stay, and the end marker with them.
    return jpeg.left(from + third) + jpeg.mid(from + 2 * third);
}

} // namespace vendrel::test
