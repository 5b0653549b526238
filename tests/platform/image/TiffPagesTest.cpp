// Pages of TIFF files as scanners and libtiff's tools write them: a damaged
// page hides no other and is never written as a picture; JPEG-compressed
// pages read in every layout.

#include "TiffPageFiles.h"

#include "platform/image/ImageFileTools.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageRotation.h"
#include "platform/image/Picture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vendrel;
using test::TiffPageDamage;
using test::TiffPageStore;

namespace {

constexpr int Dpi = 200;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Result<LoadedSheet> loadPage(const QString& path, int page, bool checkOtherPages = false)
{
    SheetLoadOptions options;
    options.workingDpi = Dpi;
    options.keepGreyCopy = true;
    options.page = page;
    options.checkOtherPages = checkOtherPages;
    return loadSheetImage(path, options);
}

// The mean difference of two grey pictures of one size; 255 when their
// sizes differ.
double meanDifference(const GreyImage& a, const GreyImage& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 255;
    long sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return double(sum) / double(a.pixels.size());
}

class TiffPagesTest : public ::testing::Test
{
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// A file of three pages with one damaged (first, middle, last; a width of
// 0, JPEG tables of garbage): every page is counted, each sound page reads
// as it was written, the damaged one is named with its reason wherever it
// is met, and no whole-file tool writes it as a picture or drops a page.
TEST_F(TiffPagesTest, ADamagedPageHidesNoOtherAndIsNeverWritten)
{
    struct Case
    {
        const char* name;
        int damaged; // page from 0
        TiffPageDamage damage;
        TiffPageStore store; // of the damaged page
    } cases[] = {
        {"width 0, middle", 1, TiffPageDamage::ZeroWidth, TiffPageStore::GreyLzw},
        {"width 0, first", 0, TiffPageDamage::ZeroWidth, TiffPageStore::GreyLzw},
        {"width 0, last", 2, TiffPageDamage::ZeroWidth, TiffPageStore::GreyLzw},
        {"garbage JPEG tables, middle, strips", 1, TiffPageDamage::GarbageJpegTables,
         TiffPageStore::JpegGreyStrips},
        {"garbage JPEG tables, first, tiles", 0, TiffPageDamage::GarbageJpegTables,
         TiffPageStore::JpegGreyTiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("scan.tif");
        std::vector<test::TiffTestPage> pages;
        for (int p = 0; p < 3; ++p) {
            pages.push_back({test::patternPage(300, 200, Dpi, p)});
            if (p == c.damaged) {
                pages.back().store = c.store;
                pages.back().damage = c.damage;
            }
        }
        ASSERT_TRUE(test::writeTiffPages(path, pages));
        const QByteArray written = bytesOf(path);
        const QString damagedName = QStringLiteral("Page %1 of 3").arg(c.damaged + 1);

        EXPECT_EQ(imagePageCount(path).valueOr(0), 3);
        EXPECT_EQ(tiffPageCount(path), 3);

        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            const Result<LoadedSheet> sheet = loadPage(path, p);
            if (p == c.damaged) {
                ASSERT_FALSE(sheet);
                EXPECT_TRUE(sheet.error().description.startsWith(damagedName))
                    << sheet.error().description.toStdString();
                EXPECT_NE(sheet.error().number, ImageErrorNoPixels);
                continue;
            }
            ASSERT_TRUE(sheet) << sheet.error().description.toStdString();
            EXPECT_EQ(sheet->pageCount, 3);
            EXPECT_EQ(meanDifference(sheet->greyCopy, pages[std::size_t(p)].grey), 0.0);
        }

        // The batch's load of the first sound page names the damaged one.
        const int sound = c.damaged == 0 ? 1 : 0;
        const Result<LoadedSheet> checked = loadPage(path, sound, true);
        ASSERT_TRUE(checked);
        ASSERT_EQ(checked->damagedPages.size(), 1u);
        EXPECT_TRUE(checked->damagedPages[0].description.startsWith(damagedName))
            << checked->damagedPages[0].description.toStdString();
        EXPECT_TRUE(loadPage(path, sound)->damagedPages.empty()) << "checked only when asked";

        // The split writes every sound page and names the damaged one.
        const auto target = [&](int page) { return folder.filePath(QStringLiteral("page%1.tif").arg(page)); };
        const TiffSplit split = splitTiffPages(path, target);
        EXPECT_EQ(split.pages, 3);
        ASSERT_EQ(split.failures.size(), 1);
        EXPECT_TRUE(split.failures[0].contains(damagedName)) << split.failures[0].toStdString();
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(QFile::exists(target(p)), p != c.damaged);
            if (p == c.damaged) continue;
            const Result<LoadedSheet> single = loadPage(target(p), 0);
            ASSERT_TRUE(single);
            EXPECT_EQ(single->pageCount, 1);
            EXPECT_EQ(meanDifference(single->greyCopy, pages[std::size_t(p)].grey), 0.0);
        }

        // Rescaling or turning the file would drop or garble the damaged
        // page: the file is left as it was.
        ResizeOptions resize;
        resize.dotsPerInch = 100;
        const Result<ResizeOutcome> resized = resizeImageFile(path, path, resize);
        EXPECT_TRUE(!resized || *resized == ResizeOutcome::Unreadable);
        EXPECT_FALSE(rotateImageFile(path, 180));
        EXPECT_EQ(bytesOf(path), written);

        // Nor is it joined as a page of a merged file.
        const QString alone = folder.filePath("alone.tif");
        ASSERT_TRUE(test::writeTiffPages(alone, {pages[std::size_t(c.damaged)]}));
        const TiffMerge merge = mergeTiffPages({alone, target(sound)}, folder.filePath("merged.tif"));
        EXPECT_EQ(merge.appended, 1);
        EXPECT_EQ(merge.skipped, 1);
        EXPECT_EQ(tiffPageCount(folder.filePath("merged.tif")), 1);
    }
}

// JPEG-compressed pages in every layout libtiff writes read as the picture
// they hold, on the batch's path, the field pictures' and the preview's.
TEST_F(TiffPagesTest, JpegCompressedPagesReadInEveryLayout)
{
    struct Case
    {
        const char* name;
        TiffPageStore store;
    } cases[] = {
        {"grey strips", TiffPageStore::JpegGreyStrips},
        {"grey tiles", TiffPageStore::JpegGreyTiles},
        {"YCbCr strips", TiffPageStore::JpegYCbCrStrips},
        {"YCbCr tiles", TiffPageStore::JpegYCbCrTiles},
        {"RGB strips", TiffPageStore::JpegRgbStrips},
        {"RGB tiles", TiffPageStore::JpegRgbTiles},
        {"grey and alpha strips", TiffPageStore::JpegGreyAlphaStrips},
        {"grey and alpha tiles", TiffPageStore::JpegGreyAlphaTiles},
    };
    // Sizes a tile fits into evenly, and a US Letter page at 100 dpi, whose
    // last tiles reach past the picture.
    const std::pair<int, int> sizes[] = {{512, 256}, {850, 1100}};
    for (const Case& c : cases) {
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(QStringLiteral("%1, %2 x %3").arg(c.name).arg(width).arg(height).toStdString());
            const GreyImage page = test::patternPage(width, height, Dpi, 7);
            const QString path = file(QStringLiteral("%1-%2.tif").arg(int(c.store)).arg(width));
            ASSERT_TRUE(test::writeTiffPages(path, {{page, c.store}}));

            const Result<LoadedSheet> sheet = loadPage(path, 0);
            ASSERT_TRUE(sheet) << sheet.error().number << " " << sheet.error().description.toStdString();
            EXPECT_LT(meanDifference(sheet->greyCopy, page), 3.0);
            // A dark square of the pattern is black, the paper beside it white.
            EXPECT_EQ(sheet->raster.ink(16, 16), SheetRaster::Black);
            EXPECT_EQ(sheet->raster.ink(48, 16), SheetRaster::White);

            const Result<GreyImage> grey = loadGreyImage(path);
            ASSERT_TRUE(grey) << grey.error().description.toStdString();
            EXPECT_LT(meanDifference(*grey, page), 3.0);
            const Result<Picture> shown = Picture::load(path);
            ASSERT_TRUE(shown) << shown.error().description.toStdString();
            EXPECT_FALSE(shown->toImage().isNull());
        }
    }
}

// Pictures of wider samples than 8 bits, and CMYK ones, the batch reads:
// the preview shows them and the grey copy of the field pictures is made,
// as the batch takes them.
TEST_F(TiffPagesTest, PreviewAndGreyCopyOfEveryPictureTheBatchReads)
{
    const GreyImage page = test::patternPage(400, 300, Dpi, 7);
    ASSERT_TRUE(test::writeFloatTiff(file("float.tif"), page));
    ASSERT_TRUE(test::writeCmykJpeg(file("cmyk.jpg"), page));
    for (const char* name : {"float.tif", "cmyk.jpg"}) {
        SCOPED_TRACE(name);
        const Result<LoadedSheet> sheet = loadPage(file(name), 0);
        ASSERT_TRUE(sheet) << sheet.error().description.toStdString();
        const Result<GreyImage> grey = loadGreyImage(file(name));
        ASSERT_TRUE(grey) << grey.error().description.toStdString();
        // Dark squares dark, paper light, as the batch's own grey copy.
        EXPECT_LT(grey->row(16)[16], 60);
        EXPECT_GT(grey->row(16)[48], 200);
        EXPECT_LT(meanDifference(*grey, sheet->greyCopy), 4.0);

        const Result<Picture> picture = Picture::load(file(name));
        ASSERT_TRUE(picture) << picture.error().description.toStdString();
        const QImage shown = picture->toImage();
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(shown.width(), page.width);
        EXPECT_EQ(qGray(shown.pixel(16, 16)), grey->row(16)[16]);
        EXPECT_EQ(qGray(shown.pixel(48, 16)), grey->row(16)[48]);
    }
}

} // namespace
