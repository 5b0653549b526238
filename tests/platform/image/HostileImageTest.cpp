// Small files whose headers lie: each is refused quickly and without the
// memory its header asks for, or read. The files are made in code, byte by
// byte (HostileImageFiles.h).

#include "FormatTestFiles.h"
#include "HostileImageFiles.h"
#include "ImageTestFiles.h"
#include "platform/ChildRun.h"

#include "platform/image/ImageFileTools.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageRotation.h"
#include "platform/image/Picture.h"
#include "support/NonRegularFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendrel;

namespace {

using test::ChildOutcome;
using test::describe;
using test::runInChild;

ChildOutcome loadInChild(const QString& path)
{
    return runInChild([&](ChildOutcome& o) {
        Result<LoadedSheet> sheet = loadSheetImage(path, {});
        o.succeeded = sheet.ok();
        if (sheet) {
            o.numbers[0] = sheet->raster.width();
            o.numbers[1] = sheet->raster.height();
        } else {
            describe(o, sheet.error());
        }
    });
}

} // namespace

// The hostile files: each is refused with the loader's own error (which the
// batch takes as an unreadable file and sets aside) within a second and
// 300 MB, before its header's size is ever asked for, or read.
TEST(HostileImageFiles, RefusedQuicklyOrRead)
{
    for (const test::HostileFile& c : test::hostileImageFiles()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile"));
        test::writeAll(path, c.bytes);
        ASSERT_EQ(test::readAll(path).size(), c.bytes.size());
        const ChildOutcome o = loadInChild(path);
        ASSERT_TRUE(o.finished) << "the load did not finish";
        // What each took, for the documented limits.
        std::printf("%-66s %6.2f s %5ld MB\n", c.name, o.seconds, o.peakGrowthKb / 1024);
        EXPECT_LT(o.seconds, 1.0);
        EXPECT_GE(o.peakGrowthKb, 0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        if (!c.refusal) {
            EXPECT_TRUE(o.succeeded) << o.description;
            EXPECT_GT(o.numbers[0], 0) << "width";
            EXPECT_LE(o.numbers[0], 10200) << "width";
            EXPECT_LE(o.numbers[1], 10200) << "height";
            continue;
        }
        EXPECT_FALSE(o.succeeded);
        EXPECT_EQ(o.errorNumber, ImageErrorNoPicture);
        EXPECT_NE(std::strstr(o.description, c.refusal), nullptr) << o.description;
    }
    // As small as the files they stand for: the damage is in the header alone.
    EXPECT_EQ(test::hugeFrameGif().size(), 797);
    EXPECT_EQ(test::floatRgbaTiff(20000, 20000, 262).size(), 262);
}

// Headers of a page's size (7,000 x 7,000 to 10,000 x 7,000) over a few
// bytes, in each format read through the image library's header: the loader
// refuses them for their missing data before it decodes a pixel, where it
// made pages of zeros of them.
TEST(HostileImageFiles, PagesWithoutTheirDataAreRefusedInEveryFormat)
{
    const std::pair<const char*, QByteArray> pages[] = {
        {"TGA 7000 x 7000 grey", test::targaClaiming(7000, 7000, 3, 8, 18)},
        {"TGA 7000 x 7000 24-bit", test::targaClaiming(7000, 7000, 2, 24, 84)},
        {"run-length TGA 10000 x 7000 grey", test::targaClaiming(10000, 7000, 11, 8, 1000)},
        {"PCX 10000 x 7000 grey", test::pcxClaiming(10000, 7000, 1, 2)},
        {"PCX 7000 x 7000 24-bit", test::pcxClaiming(7000, 7000, 3, 2)},
        {"PGM 10000 x 7000", test::netpbmClaiming("P5", 10000, 7000, 10)},
        {"PPM 7000 x 7000", test::netpbmClaiming("P6", 7000, 7000, 10)},
        {"PBM 10000 x 7000", test::netpbmClaiming("P4", 10000, 7000, 10)},
        {"PFM 5000 x 5000 grey", test::pfmClaiming("Pf", 5000, 5000, 16)},
        {"HDR 4000 x 4000", test::hdrClaiming(4000, 4000, 16)},
    };
    for (const auto& [name, bytes] : pages) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page"));
        test::writeAll(path, bytes);
        const ChildOutcome o = loadInChild(path);
        ASSERT_TRUE(o.finished) << "the load did not finish";
        EXPECT_LT(o.seconds, 1.0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        EXPECT_FALSE(o.succeeded);
        EXPECT_NE(std::strstr(o.description, "too little"), nullptr) << o.description;
    }
}

// A stated resolution below 50 dpi is none: the picture is read at the
// working resolution (or the one its paper size tells), not blown up.
TEST(HostileImageFiles, ResolutionBelowFiftyDpiCountsAsNone)
{
    struct Case
    {
        int statedDpi;
        int expectedFileDpi;
    } cases[] = {{1, 0}, {2, 0}, {49, 0}, {50, 50}, {200, 200}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statedDpi);
        const QString path = dir.filePath(QStringLiteral("page%1.tif").arg(c.statedDpi));
        test::writeAll(path, test::g4StatingDpi(300, 200, c.statedDpi));
        Result<LoadedSheet> sheet = loadSheetImage(path, {});
        ASSERT_TRUE(sheet) << sheet.error().description.toStdString();
        EXPECT_EQ(sheet->fileDpi, c.expectedFileDpi);
        const int dpi = c.expectedFileDpi > 0 ? c.expectedFileDpi : 100;
        EXPECT_EQ(sheet->raster.width(), 300 * 100 / dpi);
        EXPECT_EQ(sheet->raster.height(), 200 * 100 / dpi);
    }
}

// The whole-file tools (turning, rescaling, copying, splitting and joining)
// refuse what would ask for gigabytes before FreeImage decodes it.
TEST(HostileImageFiles, FileToolsRefuseThemToo)
{
    const std::pair<const char*, QByteArray> files[] = {
        {"GIF frame of 65535 x 65535", test::hugeFrameGif()},
        {"TIFF 20000 x 20000 RGBA float", test::floatRgbaTiff(20000, 20000, 262)},
        {"PNG whose data chunk claims 16 MB", test::pngWithLongData(7000, 9000, 16'252'934)},
        {"G4 TIFF whose strips lie past its end",
         test::tiffWithoutData(20000, 20000, test::TiffData::BeyondEnd)},
    };
    using Tool = std::function<void(const QString&, ChildOutcome&)>;
    const std::pair<const char*, Tool> tools[] = {
        {"rotate",
         [](const QString& path, ChildOutcome& o) {
             Result<bool> turned = rotateImageFile(path, 90);
             o.succeeded = turned.ok();
             if (!turned) describe(o, turned.error());
         }},
        {"resize",
         [](const QString& path, ChildOutcome& o) {
             Result<ResizeOutcome> resized = resizeImageFile(path, path + QStringLiteral(".out"), {300, 180});
             o.succeeded = resized.ok() && *resized != ResizeOutcome::Unreadable;
         }},
        {"copy as TIFF",
         [](const QString& path, ChildOutcome& o) {
             Status copied = copyAsLzwTiff(path, path + QStringLiteral(".tif"));
             o.succeeded = copied.ok();
             if (!copied) describe(o, copied.error());
         }},
        {"join",
         [](const QString& path, ChildOutcome& o) {
             o.succeeded = mergeTiffPages({path}, path + QStringLiteral(".joined.tif")).appended > 0;
         }},
    };
    for (const auto& [what, bytes] : files) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile"));
        test::writeAll(path, bytes);
        for (const auto& [tool, run] : tools) {
            SCOPED_TRACE(std::string(what) + ", " + tool);
            const ChildOutcome o = runInChild([&](ChildOutcome& outcome) { run(path, outcome); });
            ASSERT_TRUE(o.finished) << "the tool did not finish";
            EXPECT_FALSE(o.succeeded);
            EXPECT_LT(o.seconds, 1.0);
            EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        }
    }
}

// Every decode of a picture from outside goes through the one budget: a
// picture to show (the designer's picture element, a stored field) and a
// scan loaded whole (the sheet's block pictures) refuse the hostile files as
// the loader does, before their header's size is asked for, or read them.
TEST(HostileImageFiles, EveryDecodeOfAPictureKeepsTheOneBudget)
{
    using Decode = std::function<Result<QImage>(const QString&)>;
    const std::pair<const char*, Decode> decodes[] = {
        {"a picture to show",
         [](const QString& path) -> Result<QImage> {
             // As the designer takes a picture: decoded, then made the window's.
             Result<Picture> picture = Picture::decode(test::readAll(path));
             if (!picture) return picture.error();
             return picture->toImage();
         }},
        {"a scan loaded whole",
         [](const QString& path) -> Result<QImage> {
             Result<Picture> picture = Picture::load(path, FormatDetection::ContentsOrName);
             if (!picture) return picture.error();
             return QImage(picture->width(), picture->height(), QImage::Format_Mono);
         }},
    };
    for (const test::HostileFile& c : test::hostileImageFiles()) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile"));
        test::writeAll(path, c.bytes);
        for (const auto& [what, decode] : decodes) {
            SCOPED_TRACE(std::string(c.name) + ", " + what);
            const ChildOutcome o = runInChild([&](ChildOutcome& outcome) {
                const Result<QImage> image = decode(path);
                outcome.succeeded = image.ok() && !image->isNull();
                if (!image) describe(outcome, image.error());
            });
            ASSERT_TRUE(o.finished) << "the decode did not finish";
            EXPECT_LT(o.seconds, 1.0);
            EXPECT_LT(o.peakGrowthKb, 300 * 1024);
            if (!c.refusal) {
                EXPECT_TRUE(o.succeeded) << o.description;
                continue;
            }
            EXPECT_FALSE(o.succeeded);
            EXPECT_EQ(o.errorNumber, ImageErrorNoPicture) << o.description;
            EXPECT_NE(std::strstr(o.description, c.refusal), nullptr) << o.description;
        }
    }
}

// The largest pages the loader takes stay within 300 MB: the largest sheet
// in grey and 16-bit grey, colour pages up to the decoding budget; a page a
// little beyond it is refused before it is decoded. The pages are black
// PNGs of a few megabytes.
TEST(HostileImageFiles, TheLargestPagesTakenStayWithin300MB)
{
    const struct
    {
        const char* name;
        int width, height, depth, colourType;
        bool taken;
    } pages[] = {
        {"8-bit grey, 10,200 x 7,200", 10200, 7200, 8, 0, true},
        {"16-bit grey, 10,200 x 7,200", 10200, 7200, 16, 0, true},
        {"24-bit colour, 8,192 x 8,192", 8192, 8192, 8, 2, true},
        {"32-bit colour with alpha, 7,300 x 7,300", 7300, 7300, 8, 6, true},
        {"24-bit colour, 10,200 x 7,200", 10200, 7200, 8, 2, false},
        {"24-bit colour, 8,200 x 8,200", 8200, 8200, 8, 2, false},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.png"));
        test::writeAll(path, test::blackPng(p.width, p.height, p.depth, p.colourType));
        const ChildOutcome o = loadInChild(path);
        ASSERT_TRUE(o.finished) << "the load did not finish";
        std::printf("%-44s %6.2f s %5ld MB\n", p.name, o.seconds, o.peakGrowthKb / 1024);
        EXPECT_LT(o.seconds, 10.0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        EXPECT_EQ(o.succeeded, p.taken) << o.description;
        if (!p.taken) {
            EXPECT_NE(std::strstr(o.description, "MB to decode"), nullptr) << o.description;
        }
    }
    // Arithmetic coding has no least data: a page of a few kilobytes is
    // decoded with its coefficients counted (a baseline page beside it);
    // one whose coefficients go beyond the budget is refused before.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool taken;
    } jpegs[] = {
        {"baseline grey JPEG, 10,200 x 7,200",
         [] {
             QImage white(10200, 7200, QImage::Format_Grayscale8);
             white.fill(200);
             QByteArray b;
             QBuffer buffer(&b);
             buffer.open(QIODevice::WriteOnly);
             white.save(&buffer, "JPG");
             return b;
         }(),
         true},
        {"progressive arithmetic grey JPEG, 10,200 x 7,200", test::jpegCodedAs(0xCA, 10200, 7200, 1, 1),
         false},
        {"arithmetic grey JPEG, 10,200 x 7,200", test::jpegCodedAs(0xC9, 10200, 7200, 1, 1), true},
        {"arithmetic colour JPEG, 8,000 x 8,000, scans of one component",
         test::jpegCodedAs(0xC9, 8000, 8000, 3, 1), false},
        {"arithmetic colour JPEG, 8,000 x 8,000, one scan", test::jpegCodedAs(0xC9, 8000, 8000, 3, 3), false},
    };
    for (const auto& j : jpegs) {
        SCOPED_TRACE(j.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.jpg"));
        test::writeAll(path, j.bytes);
        const ChildOutcome o = loadInChild(path);
        ASSERT_TRUE(o.finished) << "the load did not finish";
        std::printf("%-62s %6.2f s %5ld MB\n", j.name, o.seconds, o.peakGrowthKb / 1024);
        EXPECT_LT(o.seconds, 10.0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        EXPECT_EQ(o.succeeded, j.taken) << o.description;
    }
}

// Scans whose data ends or goes wrong only once they are decoded (a fax
// page cut short, an LZW strip without its end, a JPEG cut at a marker or
// that lost part of its data) are set aside with what the decoder said,
// never read with the rest of the page white or grey, where their lower
// answers would be stored as blanks. The same pages whole are read.
TEST(HostileImageFiles, DamagedScansAreSetAsideWithWhatTheDecoderSaid)
{
    for (const test::HostileFile& c : test::damagedScans()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("scan"));
        test::writeAll(path, c.bytes);
        const ChildOutcome o = loadInChild(path);
        ASSERT_TRUE(o.finished) << "the load did not finish";
        EXPECT_LT(o.seconds, 10.0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        EXPECT_FALSE(o.succeeded);
        EXPECT_EQ(o.errorNumber, ImageErrorInvalidPicture) << o.description;
        EXPECT_NE(std::strstr(o.description, c.refusal), nullptr) << o.description;
    }
    const GreyImage page = test::hatchedImage(600, 800);
    QTemporaryDir dir;
    for (const auto& [name, bytes] :
         {std::pair<const char*, QByteArray>{"G4", test::tiffPageCutShort(4, page, 100)},
          {"G3", test::tiffPageCutShort(3, page, 100)},
          {"LZW", test::tiffPageCutShort(5, page, 100)}}) {
        SCOPED_TRACE(name);
        test::writeAll(dir.filePath(QStringLiteral("whole")), bytes);
        Result<LoadedSheet> whole = loadSheetImage(dir.filePath(QStringLiteral("whole")), {});
        ASSERT_TRUE(whole) << whole.error().description.toStdString();
        EXPECT_EQ(whole->fileHeight, 800);
    }
    // A fax page of the largest sheet whose data is one byte: too little to
    // hold a bit a row, refused before it is decoded.
    test::writeAll(dir.filePath(QStringLiteral("byte.tif")), test::g4PageOfBytes(10200, 7200, 1));
    const ChildOutcome o = loadInChild(dir.filePath(QStringLiteral("byte.tif")));
    ASSERT_TRUE(o.finished);
    EXPECT_FALSE(o.succeeded);
    EXPECT_NE(std::strstr(o.description, "too little"), nullptr) << o.description;
}

namespace {

// Pixels by the side of 128 they lie on.
int pixelsOffThePicture(const GreyImage& expected, int width, int height,
                        const std::function<int(int x, int y)>& grey)
{
    if (width != expected.width || height != expected.height) return -1;
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += (grey(x, y) < 128) != (expected.row(y)[x] < 128);
    return differing;
}

} // namespace

// The formats whose decoders trust their headers, and the BMP headers
// other programs write, read as the picture they hold through the sheet
// loader (which tells a format by its contents: a CUT file has no
// signature) and as a picture loaded whole: the checks take what is whole.
TEST(HostileImageFiles, FormatsTheDecodersTrustReadRight)
{
    const GreyImage grey = test::twoToneImage(120, 90);
    const struct
    {
        const char* name;
        const char* file;
        QByteArray bytes;
    } files[] = {
        {"PSD as it is", "page.psd", test::psdOf(grey, false)},
        {"PSD run-length coded", "page.psd", test::psdOf(grey, true)},
        {"CMYK PSD run-length coded", "page.psd", test::psdOf(grey, true, true)},
        {"CMYK PSD as it is", "page.psd", test::psdOf(grey, false, true)},
        {"PSD with a resolution and a thumbnail", "page.psd", test::psdOf(grey, true, false, true)},
        {"EXR", "page.exr", test::exrOf(grey)},
        {"Sun raster", "page.ras", test::sunRasterOf(grey, false)},
        {"Sun raster run-length coded", "page.ras", test::sunRasterOf(grey, true)},
        {"CUT", "page.cut", test::haloCutOf(grey)},
        {"XPM", "page.xpm", test::pixmapOf(grey)},
        {"icon of a bitmap", "page.ico", test::iconOf(grey, false)},
        {"icon of a PNG", "page.ico", test::iconOf(grey, true)},
        {"BMP V4, 8 bits", "page.bmp", test::bmpWithHeaderOf(grey, 108, 8)},
        {"BMP V5, 24 bits", "page.bmp", test::bmpWithHeaderOf(grey, 124, 24)},
        {"BMP V5, 32 bits in bit fields", "page.bmp", test::bmpWithHeaderOf(grey, 124, 32)},
        {"PNG with text", "page.png", test::pngWithChunks(grey, "tEXt", 3, 100)},
        {"PNG with international text", "page.png", test::pngWithChunks(grey, "iTXt", 3, 100)},
        {"PNG with a colour profile of 1 MB", "page.png", test::pngWithChunks(grey, "iCCP", 1, 1 << 20)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(f.file));
        test::writeAll(path, f.bytes);
        if (QLatin1String(f.file) != QLatin1String("page.cut")) {
            Result<GreyImage> read = loadGreyImage(path);
            ASSERT_TRUE(read) << read.error().description.toStdString();
            EXPECT_EQ(pixelsOffThePicture(grey, read->width, read->height,
                                          [&](int x, int y) { return read->row(y)[x]; }),
                      0);
        }
        Result<Picture> whole = Picture::load(path, FormatDetection::ContentsOrName, DecodeBudget::Shown);
        ASSERT_TRUE(whole) << whole.error().description.toStdString();
        EXPECT_EQ(whole->width(), grey.width);
        EXPECT_EQ(whole->height(), grey.height);
        if (whole->hasWideSamples()) continue; // floats are not shown
        const QImage image = whole->toImage();
        EXPECT_EQ(pixelsOffThePicture(grey, image.width(), image.height(),
                                      [&](int x, int y) { return qGray(image.pixel(x, y)); }),
                  0);
    }
}

// The PSD that crashed the image library and the EXR that hung the header
// check, named as TIFF scans or as what they are, are refused on every path
// that reads a picture: the sheet loader, a scan loaded whole (told by its
// contents or its name), a picture to show and turning a file.
TEST(HostileImageFiles, EveryPathRefusesThemWhateverTheirName)
{
    using Path = std::function<void(const QString&, ChildOutcome&)>;
    const std::pair<const char*, Path> paths[] = {
        {"sheet loader",
         [](const QString& path, ChildOutcome& o) {
             Result<LoadedSheet> sheet = loadSheetImage(path, {});
             o.succeeded = sheet.ok();
             if (!sheet) describe(o, sheet.error());
         }},
        {"scan loaded whole",
         [](const QString& path, ChildOutcome& o) {
             Result<Picture> picture = Picture::load(path, FormatDetection::ContentsOrName);
             o.succeeded = picture.ok();
             if (!picture) describe(o, picture.error());
         }},
        {"picture to show",
         [](const QString& path, ChildOutcome& o) {
             Result<Picture> picture = Picture::decode(test::readAll(path));
             o.succeeded = picture.ok();
             if (!picture) describe(o, picture.error());
         }},
        {"turned",
         [](const QString& path, ChildOutcome& o) {
             Result<bool> turned = rotateImageFile(path, 90);
             o.succeeded = turned.ok() && *turned;
             if (!turned) describe(o, turned.error());
         }},
    };
    const std::pair<const char*, QByteArray> files[] = {
        {"PSD whose runs overrun their row", test::psdRunsPastTheRow()},
        {"EXR whose attribute claims more than the file holds", test::exrAttributePastTheEnd()},
        {"CUT file whose row ends pass its height", test::haloCutRowEnds(64, 2, 3000)},
        {"CUT header of 4,000 x 3,000 without data", test::haloCutHeaderOnly(4000, 3000)},
    };
    for (const auto& [what, bytes] : files) {
        for (const char* name : {"scan.tif", "scan.psd", "scan.exr", "scan.cut"}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QLatin1String(name));
            test::writeAll(path, bytes);
            for (const auto& [pathName, run] : paths) {
                SCOPED_TRACE(std::string(what) + " as " + name + ", " + pathName);
                const ChildOutcome o = runInChild([&](ChildOutcome& outcome) { run(path, outcome); });
                ASSERT_TRUE(o.finished) << "did not finish";
                EXPECT_FALSE(o.succeeded);
                EXPECT_LT(o.seconds, 1.0);
            }
        }
    }
}

// A format whose picture only the decoder's own header load sizes (here
// Photo CD, told by its name) is no sheet: nothing of its data is checked.
TEST(HostileImageFiles, FormatsOnlyTheDecoderSizesAreNoSheets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.pcd"));
    test::writeAll(path, QByteArray(4096, '\0'));
    Result<Picture> scan = Picture::load(path, FormatDetection::ContentsOrName);
    ASSERT_FALSE(scan);
    EXPECT_EQ(scan.error().number, ImageErrorNoPicture);
    EXPECT_TRUE(scan.error().description.contains(QLatin1String("not read as a sheet")))
        << scan.error().description.toStdString();
}

// Pictures that crashed the image library (a 4-bit palette of dark greys in
// its rescale, an Exif directory claiming 65,535 entries in its JPEG
// loading) are read on every picture path, each in a process of its own:
// the sheet loader, a scan loaded whole and rescaled as the batch and the
// reading window's preview do, a picture to show, and a file resized.
TEST(HostileImageFiles, PicturesThatCrashedTheLibraryAreReadOnEveryPath)
{
    using Path = std::function<void(const QString&, ChildOutcome&)>;
    const auto rescaledHalf = [](const Result<Picture>& picture, RescaleFilter filter, ChildOutcome& o) {
        o.succeeded = picture.ok();
        if (!picture) return describe(o, picture.error());
        const Picture half =
            picture->rescaled(std::max(1, picture->width() / 2), std::max(1, picture->height() / 2), filter);
        o.succeeded = !half.isNull();
        o.numbers[0] = half.width();
    };
    const std::pair<const char*, Path> paths[] = {
        {"sheet loader",
         [](const QString& path, ChildOutcome& o) {
             Result<LoadedSheet> sheet = loadSheetImage(path, {});
             o.succeeded = sheet.ok();
             if (sheet) o.numbers[0] = sheet->raster.width();
             if (!sheet) describe(o, sheet.error());
         }},
        {"scan loaded whole and rescaled (box)",
         [&](const QString& path, ChildOutcome& o) {
             rescaledHalf(Picture::load(path, FormatDetection::ContentsOrName), RescaleFilter::Box, o);
         }},
        {"picture to show, rescaled (bicubic)",
         [&](const QString& path, ChildOutcome& o) {
             rescaledHalf(Picture::decode(test::readAll(path)), RescaleFilter::Bicubic, o);
         }},
        {"file resized to 100 dpi",
         [](const QString& path, ChildOutcome& o) {
             Result<ResizeOutcome> resized = resizeImageFile(path, path + QStringLiteral(".out"));
             o.succeeded = resized.ok() && *resized != ResizeOutcome::Unreadable;
             if (!resized) describe(o, resized.error());
         }},
        {"file turned a quarter (the turn buttons)",
         [](const QString& path, ChildOutcome& o) {
             Result<bool> turned = rotateImageFile(path, 90);
             o.succeeded = turned.ok() && *turned;
             if (!turned) describe(o, turned.error());
         }},
    };
    for (const test::HostileFile& c : test::libraryCrashers()) {
        for (const auto& [pathName, run] : paths) {
            SCOPED_TRACE(std::string(c.name) + ", " + pathName);
            QTemporaryDir dir;
            const QString path = dir.filePath(c.bytes.startsWith("BM")   ? QStringLiteral("scan.bmp")
                                              : c.bytes.startsWith("II") ? QStringLiteral("scan.tif")
                                                                         : QStringLiteral("scan.jpg"));
            test::writeAll(path, c.bytes);
            const ChildOutcome o = runInChild([&](ChildOutcome& outcome) { run(path, outcome); });
            ASSERT_TRUE(o.finished) << "did not finish (crashed or hung)";
            std::printf("%-62s %-42s %5.2f s %4ld MB\n", c.name, pathName, o.seconds, o.peakGrowthKb / 1024);
            // Refused, where libjpeg too finds the file damaged.
            EXPECT_EQ(o.succeeded, c.refusal == nullptr) << o.description;
            EXPECT_LT(o.seconds, 5.0);
            // A thumbnail beside the page is never decoded.
            EXPECT_LT(o.peakGrowthKb, 100 * 1024);
        }
    }
    // The segment's bytes are where the Exif block claims its entries.
    EXPECT_LT(test::withExifClaimingEntries(test::smallJpeg()).size(), 2000);
}

// A pipe, a link to /dev/zero, a socket or a folder under a picture's name
// is refused at once on every picture path, by name where the path says why,
// and never taken for a picture: no open waits and nothing is read without end.
TEST(HostileImageFiles, NonRegularFilesAreRefusedOnEveryPicturePath)
{
    using Path = std::function<void(const QString&, ChildOutcome&)>;
    const std::pair<const char*, Path> paths[] = {
        {"sheet loader",
         [](const QString& path, ChildOutcome& o) {
             Result<LoadedSheet> sheet = loadSheetImage(path, {});
             o.succeeded = sheet.ok();
             if (!sheet) describe(o, sheet.error());
         }},
        {"picture loaded whole",
         [](const QString& path, ChildOutcome& o) {
             Result<Picture> picture = Picture::load(path, FormatDetection::ContentsOrName);
             o.succeeded = picture.ok();
             if (!picture) describe(o, picture.error());
         }},
        {"file turned a quarter",
         [](const QString& path, ChildOutcome& o) {
             Result<bool> turned = rotateImageFile(path, 90);
             o.succeeded = turned.ok() && *turned;
             if (!turned) describe(o, turned.error());
         }},
        {"file resized",
         [](const QString& path, ChildOutcome& o) {
             Result<ResizeOutcome> resized = resizeImageFile(path, path + QStringLiteral(".out"));
             o.succeeded = resized.ok() && *resized != ResizeOutcome::Unreadable;
             if (!resized) describe(o, resized.error());
         }},
        {"pages counted",
         [](const QString& path, ChildOutcome& o) { o.succeeded = tiffPageCount(path) > 0; }},
        {"pages split",
         [](const QString& path, ChildOutcome& o) {
             o.succeeded = splitTiffPages(path, [&](int p) { return path + QString::number(p); }).pages > 0;
         }},
        {"format told",
         [](const QString& path, ChildOutcome& o) { o.succeeded = Picture::formatOfFile(path).has_value(); }},
    };
    QTemporaryDir dir;
    int made = 0;
    for (const test::SpecialFile& special : test::specialFiles()) {
        const QString path = dir.filePath(QStringLiteral("scan%1.tif").arg(++made));
        ASSERT_TRUE(special.make(path)) << special.name;
        for (const auto& [pathName, run] : paths) {
            SCOPED_TRACE(std::string(special.name) + ", " + pathName);
            const ChildOutcome o = runInChild([&](ChildOutcome& outcome) { run(path, outcome); }, 5);
            ASSERT_TRUE(o.finished) << "it waited or read without end";
            EXPECT_FALSE(o.succeeded);
            EXPECT_LT(o.wallSeconds, 2.0);
            if (o.description[0] != '\0') {
                EXPECT_TRUE(
                    QString::fromUtf8(o.description).contains(test::specialFileRefusal(path, special)))
                    << o.description;
            }
        }
    }
}

// A GIF as the image library writes it, of a page and of a small picture,
// is read whole: the walk of its LZW stream takes what is sound.
TEST(HostileImageFiles, SoundGifsAreRead)
{
    QTemporaryDir dir;
    for (const auto& [name, grey] : {std::pair<const char*, GreyImage>{"page", test::hatchedImage(600, 800)},
                                     {"small", test::squareImage(64, 48, 8, 8, 16, 0)}}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QStringLiteral("%1.gif").arg(QLatin1String(name)));
        ASSERT_TRUE(test::writeGrey(grey, FIF_GIF, path));
        Result<LoadedSheet> sheet = loadSheetImage(path, {});
        ASSERT_TRUE(sheet) << sheet.error().description.toStdString();
        EXPECT_EQ(sheet->fileWidth, grey.width);
    }
}

namespace {

// The grey of a page as one path read it, at a point of the picture as
// the file holds it.
struct ReadPage
{
    const char* path;
    std::function<QImage(const QString&)> read;
};

} // namespace

// Files scanners and converters write that the image library reads wrong or
// not at all (RLE8 and RLE4 BMPs whose rows run on into their padding, as
// ImageMagick codes them; an 8-bit TIFF whose photometric is WhiteIsZero)
// are read as their pictures are on every path: the batch's loader, the
// picture the preview shows, and a file turned by the turn buttons (turned
// twice a half: the picture as it was).
TEST(HostileImageFiles, FilesConvertersWriteAreReadAsTheirPicturesAre)
{
    const GreyImage page = test::twoToneImage(203, 150);
    const auto greyOf = [](const GreyImage& g) {
        QImage image(g.width, g.height, QImage::Format_Grayscale8);
        for (int y = 0; y < g.height; ++y)
            std::memcpy(image.scanLine(y), g.row(y), std::size_t(g.width));
        return image;
    };
    const ReadPage paths[] = {
        {"sheet loader",
         [&](const QString& path) {
             SheetLoadOptions load;
             load.keepGreyCopy = true;
             Result<LoadedSheet> sheet = loadSheetImage(path, load);
             return sheet ? greyOf(sheet->greyCopy) : QImage();
         }},
        {"picture shown",
         [](const QString& path) {
             Result<Picture> picture = Picture::load(path, FormatDetection::ContentsOrName);
             return picture ? picture->toImage().convertToFormat(QImage::Format_Grayscale8) : QImage();
         }},
        {"file turned twice a half",
         [&](const QString& path) {
             for (int turn = 0; turn < 2; ++turn) {
                 Result<bool> turned = rotateImageFile(path, 180);
                 if (!turned || !*turned) return QImage();
             }
             Result<GreyImage> grey = loadGreyImage(path);
             return grey ? greyOf(*grey) : QImage();
         }},
    };
    // Inside the square, beside it, on the line across the page, at its right edge.
    const QPoint points[] = {{70, 50}, {150, 50}, {202, 113}, {202, 20}};
    for (const test::HostileFile& f : test::convertersFiles()) {
        for (const ReadPage& p : paths) {
            SCOPED_TRACE(std::string(f.name) + ", " + p.path);
            QTemporaryDir dir;
            const QString path = dir.filePath(f.bytes.startsWith("BM") ? QStringLiteral("page.bmp")
                                                                       : QStringLiteral("page.tif"));
            test::writeAll(path, f.bytes);
            const QImage read = p.read(path);
            ASSERT_FALSE(read.isNull());
            ASSERT_EQ(read.size(), QSize(page.width, page.height));
            for (const QPoint& at : points)
                EXPECT_NEAR(qGray(read.pixel(at)), page.row(at.y())[at.x()], 20)
                    << "at " << at.x() << ", " << at.y();
        }
    }
}
