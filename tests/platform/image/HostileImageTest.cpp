// Small files whose headers lie: each is refused quickly and without the
// memory its header asks for, or read. The files are made in code, byte by
// byte (HostileImageFiles.h).

#include "HostileImageFiles.h"
#include "ImageTestFiles.h"
#include "platform/ChildRun.h"

#include "platform/image/ImageFileTools.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageRotation.h"
#include "platform/image/Picture.h"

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
