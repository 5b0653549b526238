#include "reading/ImageFolderTools.h"
#include "core/ErrorLog.h"
#include "platform/image/ImageFileTools.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/Picture.h"
#include "platform/image/SheetRaster.h"
#include "support/ExifSegment.h"
#include "support/TempProgramFolder.h"
#include "support/TiffTags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <functional>

using namespace vendrel;

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

QStringList namesIn(const QString& folder, const QStringList& filters = {})
{
    return QDir(folder).entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// A picture with a pattern that tells its pages apart: a dark square whose
// place depends on `seed`; grey, black and white, or 24-bit colour.
Picture patternPicture(int width, int height, int bpp, int dpi, int seed)
{
    GreyImage grey{width, height, 0, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.row(y)[x] = (x / 16 + y / 16 + seed) % 5 == 0 ? 20 : 235;
    Picture picture = bpp == 1    ? Picture::oneBitFromGrey(grey, 128)
                      : bpp == 24 ? Picture::fromGrey(grey).toBits(24)
                                  : Picture::fromGrey(grey);
    picture.setDpi(dpi);
    return picture;
}

void writeImage(const QString& path, PictureFormat format, int width, int height, int bpp, int dpi,
                int seed = 0)
{
    const Picture picture = patternPicture(width, height, bpp, dpi, seed);
    ASSERT_TRUE(picture.save(path, {format}).ok()) << path.toStdString();
}

// Pages of the pattern at 200 dpi, joined by the image library.
void writeMultiPageTiff(const QString& path, int pages, int width = 64, int height = 48)
{
    QTemporaryDir single;
    QStringList files;
    for (int p = 0; p < pages; ++p) {
        files << single.filePath(QStringLiteral("page%1.tif").arg(p));
        writeImage(files.last(), PictureFormat::Tiff, width, height, 8, 200, p);
    }
    const TiffMerge merged = mergeTiffPages(files, path);
    ASSERT_TRUE(merged.written.ok());
    ASSERT_EQ(merged.appended, pages);
}

// A TIFF of one page per orientation tag, each page the same stored
// picture (one that no turn or mirror leaves as it is): 8-bit grey LZW,
// or one-bit G4.
bool writeTurnedPages(const QString& path, const std::vector<int>& orientations, bool g4)
{
    const int width = 40, height = 24, dpi = 200;
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff) return false;
    bool ok = true;
    for (const int orientation : orientations) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(g4 ? 1 : 8));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, g4 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(orientation));
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        std::vector<std::uint8_t> row(static_cast<size_t>(width));
        for (int y = 0; y < height && ok; ++y) {
            // Dark: a block at the top left, a bar along the right edge
            // in the upper half only, and the pixel row 5.
            const auto dark = [&](int x) {
                return (x < 12 && y < 6) || (x >= 36 && y < 12) || y == 5 + x / 10;
            };
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < width; ++x) {
                if (g4)
                    row[size_t(x / 8)] |= dark(x) ? std::uint8_t(0x80 >> (x % 8)) : 0;
                else
                    row[size_t(x)] = dark(x) ? 30 : 220;
            }
            ok = TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1;
        }
        ok = ok && TIFFWriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// A page as the reader sees it: turned as its file says, at 200 dpi.
GreyImage readerView(const QString& path, int page = 0)
{
    SheetLoadOptions options;
    options.workingDpi = 200;
    options.keepGreyCopy = true;
    options.page = page;
    auto sheet = loadSheetImage(path, options);
    return sheet ? sheet->greyCopy : GreyImage{};
}

struct ImageFacts
{
    int width = 0, height = 0, bpp = 0, dpi = 0;
};

ImageFacts factsOf(const QString& path)
{
    const auto picture = Picture::load(path);
    if (!picture) return {};
    return {picture->width(), picture->height(), picture->bitsPerPixel(), picture->dpi()};
}

// Grey values of every pixel of one page.
std::vector<std::uint8_t> pixelsOf(const QString& path, int page = 0)
{
    const auto grey = loadGreyImage(path, page);
    return grey ? grey->pixels : std::vector<std::uint8_t>{};
}

FolderToolCounts run(FolderTool tool, const QString& folder, const FolderToolOptions& options = {})
{
    NoProgress progress;
    return runFolderTool(tool, folder, options, progress);
}

class ImageFolderTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QLatin1Char('/');
    }
    QString logText() { return program.readText(QStringLiteral("debug.log")); }

    test::TempProgramFolder program; // the error log goes here
    QTemporaryDir dir;
    QString folder;
};

} // namespace

TEST_F(ImageFolderTools, SerialRenamingTable)
{
    struct Case
    {
        const char* name;
        QStringList files;
        QString prefix;
        bool duplex;
        QStringList suffixes;
        QStringList expected;
        int done, skipped;
    };
    QStringList twelve;
    QStringList sch;
    for (int i = 1; i <= 12; ++i) {
        twelve << QStringLiteral("img%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(i % 2 ? "tif" : "jpg");
        sch << QStringLiteral("SCH%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i % 2 ? "tif" : "jpg");
    }
    QStringList nine, oneToNine, hundred, serials100;
    for (int i = 1; i <= 9; ++i) {
        nine << QStringLiteral("scan%1.tif").arg(i);
        oneToNine << QStringLiteral("%1.tif").arg(i);
    }
    for (int i = 1; i <= 100; ++i) {
        hundred << QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        serials100 << QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    }
    const std::vector<Case> cases = {
        {"prefix, 12 files", twelve, "SCH", false, {"A", "B"}, sch, 12, 0},
        {"duplex, empty prefix",
         {"scan_0001.tif", "scan_0002.tif", "scan_0003.tif"},
         "",
         true,
         {"A", "B"},
         {"scan_0001A.tif", "scan_0002B.tif", "scan_0003A.tif"},
         3,
         0},
        {"duplex with prefix counts files",
         {"a.tif", "b.tif", "c.tif", "d.tif"},
         "P",
         true,
         {"F", "R", "Z"},
         {"P1F.tif", "P2R.tif", "P3F.tif", "P4R.tif"},
         4,
         0},
        {"extension keeps its case", {"IMG_7.TIF"}, "SCH", false, {"A", "B"}, {"SCH1.TIF"}, 1, 0},
        {"empty prefix, 9 files", nine, "", false, {"A", "B"}, oneToNine, 9, 0},
        {"empty prefix, 100 files", hundred, "", false, {"A", "B"}, serials100, 100, 0},
        {"a name still taken is skipped",
         {"A.tif", "P1.tif"},
         "P",
         false,
         {"A", "B"},
         {"A.tif", "P2.tif"},
         1,
         1},
        {"other files are left",
         {"x.png", "y.pdf", "z.tif"},
         "Q",
         false,
         {"A", "B"},
         {"Q1.tif", "x.png", "y.pdf"},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        const QString f = caseDir.path() + QLatin1Char('/');
        for (const QString& name : c.files)
            touch(f + name);
        FolderToolOptions options;
        options.prefix = c.prefix;
        options.duplex = c.duplex;
        options.duplexSuffixes = c.suffixes;
        const FolderToolCounts counts = run(FolderTool::Rename, f, options);
        EXPECT_EQ(counts.done, c.done);
        EXPECT_EQ(counts.skipped, c.skipped);
        QStringList expected = c.expected;
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(namesIn(f), expected);
    }
    EXPECT_TRUE(logText().contains("REN-FIX"));
}

TEST_F(ImageFolderTools, SubFoldersAreNumberedOnTheirOwnAndLoopsEnd)
{
    for (const char* name : {"c.tif", "a.tif", "b.tif"})
        touch(folder + name);
    ASSERT_TRUE(QDir(folder).mkpath("sub/deeper"));
    for (int i = 0; i < 12; ++i)
        touch(folder + QStringLiteral("sub/s%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    touch(folder + "sub/deeper/only.bmp");
    ASSERT_TRUE(QDir(folder).mkdir(".hidden"));
    touch(folder + ".hidden/h.tif");
    // A link back to the top: without care the walk would never end.
    ASSERT_TRUE(QFile::link(folder, folder + "sub/deeper/loop"));

    FolderToolOptions options;
    options.prefix = "N";
    options.includeSubFolders = true;
    const FolderToolCounts counts = run(FolderTool::Rename, folder, options);
    EXPECT_EQ(counts.done, 16);
    EXPECT_EQ(counts.skipped, 0);
    EXPECT_EQ(namesIn(folder), (QStringList{"N1.tif", "N2.tif", "N3.tif"}));
    EXPECT_EQ(namesIn(folder + "sub").first(), "N01.jpg");
    EXPECT_EQ(namesIn(folder + "sub").last(), "N12.jpg");
    EXPECT_EQ(namesIn(folder + "sub/deeper"), QStringList{"N1.bmp"});
    EXPECT_EQ(namesIn(folder + ".hidden"), QStringList{"h.tif"});
}

TEST_F(ImageFolderTools, PrefixRemovalAndReplacement)
{
    touch(folder + "UNR_scan01.tif");
    touch(folder + "IDX_a.tif");
    touch(folder + "a.tif");
    touch(folder + "IDX_");
    touch(folder + "other.tif");
    FolderToolOptions options;
    options.prefix = "unr_"; // compared without regard to case
    FolderToolCounts counts = run(FolderTool::RemovePrefix, folder, options);
    EXPECT_EQ(counts.done, 1);
    EXPECT_EQ(counts.skipped, 0);
    EXPECT_TRUE(QFile::exists(folder + "scan01.tif"));

    options.prefix = "IDX_";
    counts = run(FolderTool::RemovePrefix, folder, options);
    // IDX_a.tif would overwrite a.tif; IDX_ would be left without a name.
    EXPECT_EQ(counts.done, 0);
    EXPECT_EQ(counts.skipped, 2);
    EXPECT_TRUE(QFile::exists(folder + "IDX_a.tif"));
    EXPECT_TRUE(logText().contains("REM-FIX"));

    options.prefix = "IDX_";
    options.replacement = "idx_";
    counts = run(FolderTool::ReplacePrefix, folder, options);
    EXPECT_EQ(counts.done, 2); // the case differs, so the names do
    EXPECT_TRUE(QFile::exists(folder + "idx_a.tif"));

    options.prefix.clear();
    counts = run(FolderTool::RemovePrefix, folder, options);
    EXPECT_EQ(counts.done + counts.skipped, 0);
    options.replacement = "NEW_";
    counts = run(FolderTool::ReplacePrefix, folder, options);
    EXPECT_EQ(counts.done, 5);
    EXPECT_TRUE(QFile::exists(folder + "NEW_other.tif"));

    // A folder that does not exist is passed over.
    counts = run(FolderTool::RemovePrefix, folder + "missing", options);
    EXPECT_EQ(counts.done + counts.skipped, 0);
}

TEST(ImageFolderToolsInput, PrefixesThatCouldLeaveTheFolderAreRefused)
{
    struct Case
    {
        QString prefix;
        bool accepted;
    };
    const std::vector<Case> cases = {{"SCH_", true},
                                     {"", true},
                                     {"a/b", false},
                                     {"..", false},
                                     {"x..y", false},
                                     {"back\\slash", false},
                                     {"it's", false},
                                     {"\"q\"", false},
                                     {QString(200, 'A'), false},
                                     {QString(MaximumPrefixLength, 'A'), true},
                                     {"tab\there", false}};
    for (const Case& c : cases)
        EXPECT_EQ(checkFilePrefix(c.prefix).ok(), c.accepted) << c.prefix.toStdString();
    EXPECT_EQ(duplexSuffixList(QVariant()), (QStringList{"A", "B"}));
    EXPECT_EQ(duplexSuffixList("X"), (QStringList{"A", "B"}));
    EXPECT_EQ(duplexSuffixList("F,R,Z"), (QStringList{"F", "R", "Z"}));
}

TEST_F(ImageFolderTools, JpegToTiffCopiesWithoutTouchingTheJpegs)
{
    writeImage(folder + "scan01.jpg", PictureFormat::Jpeg, 40, 30, 24, 200);
    writeImage(folder + "scan02.JPG", PictureFormat::Jpeg, 40, 30, 8, 200);
    writeImage(folder + "scan03.jpeg", PictureFormat::Jpeg, 40, 30, 8, 200); // not taken
    touch(folder + "broken.jpg");
    const qint64 before = QFileInfo(folder + "scan01.jpg").size();

    FolderToolOptions options;
    options.replaceOriginal = false;
    FolderToolCounts counts = run(FolderTool::JpegToTiff, folder, options);
    EXPECT_EQ(counts.done, 2);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(namesIn(folder + "TIF"), (QStringList{"scan01.tif", "scan02.tif"}));
    EXPECT_EQ(factsOf(folder + "TIF/scan01.tif").bpp, 24);
    EXPECT_EQ(factsOf(folder + "TIF/scan02.tif").bpp, 8);
    EXPECT_EQ(test::tiffTag(folder + "TIF/scan01.tif", 259), 5) << "LZW";
    EXPECT_EQ(QFileInfo(folder + "scan01.jpg").size(), before);
    EXPECT_TRUE(logText().contains("REN-JPG"));

    options.replaceOriginal = true;
    counts = run(FolderTool::JpegToTiff, folder, options);
    EXPECT_EQ(counts.done, 2);
    EXPECT_TRUE(QFile::exists(folder + "scan01.tif"));
    EXPECT_EQ(folderToolSummary(FolderTool::JpegToTiff, counts, true,
                                [](int, const QString& english) { return english; }),
              "2 FILE(S) CONVERTED AND COPIED TO [TIF] FOLDER!\r\n1 FILE(S) SKIPPED.");
}

TEST_F(ImageFolderTools, ResizingTo100Dpi)
{
    writeImage(folder + "page.tif", PictureFormat::Tiff, 2480, 3508, 8, 300);
    writeImage(folder + "bits.tif", PictureFormat::Tiff, 300, 450, 1, 300);
    writeImage(folder + "wide.bmp", PictureFormat::Bmp, 200, 100, 24, 72);
    writeImage(folder + "done.tif", PictureFormat::Tiff, 100, 100, 8, 100);
    writeImage(folder + "nodpi.bmp", PictureFormat::Bmp, 100, 100, 24, 0);
    // A fax page without resolution tags, which the image library calls 300 dpi.
    ASSERT_TRUE(saveG4Tiff(SheetRaster(240, 120), folder + "notags.tif").ok());
    ASSERT_EQ(factsOf(folder + "notags.tif").dpi, 300);
    writeMultiPageTiff(folder + "three.tif", 3, 400, 300);
    const QByteArray original = [&] {
        QFile f(folder + "page.tif");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    FolderToolOptions options;
    options.replaceOriginal = false;
    FolderToolCounts counts = run(FolderTool::ResizeTo100Dpi, folder, options);
    // 100 dpi and no resolution: left alone and counted nowhere.
    EXPECT_EQ(counts.done, 4);
    EXPECT_EQ(counts.skipped, 0);
    const ImageFacts page = factsOf(folder + "RESIZED/page.tif");
    EXPECT_EQ(page.width, 827);
    EXPECT_EQ(page.height, 1169);
    EXPECT_EQ(page.dpi, 100);
    // A grey page stays grey: one sample a pixel, which other programs read.
    EXPECT_EQ(page.bpp, 8);
    EXPECT_EQ(test::tiffTag(folder + "RESIZED/page.tif", 277), 1);
    EXPECT_EQ(test::tiffTag(folder + "RESIZED/three.tif", 277), 1);
    const ImageFacts bits = factsOf(folder + "RESIZED/bits.tif");
    EXPECT_EQ(bits.bpp, 1);
    EXPECT_EQ(bits.width, 100);
    const ImageFacts wide = factsOf(folder + "RESIZED/wide.bmp");
    EXPECT_EQ(wide.width, 278); // enlarged by 100/72
    EXPECT_FALSE(QFile::exists(folder + "RESIZED/done.tif"));
    EXPECT_FALSE(QFile::exists(folder + "RESIZED/notags.tif"));
    QFile f(folder + "page.tif");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    // Every page of a multi-page file is kept.
    EXPECT_EQ(tiffPageCount(folder + "RESIZED/three.tif"), 3);
    EXPECT_EQ(factsOf(folder + "RESIZED/three.tif").width, 200);

    options.replaceOriginal = true;
    counts = run(FolderTool::ResizeTo100Dpi, folder, options);
    EXPECT_EQ(counts.done, 4);
    EXPECT_EQ(factsOf(folder + "page.tif").width, 827);
    EXPECT_EQ(tiffPageCount(folder + "three.tif"), 3);
    EXPECT_EQ(factsOf(folder + "notags.tif").width, 240);
    // Nothing of the temporary files stays behind.
    EXPECT_TRUE(QDir(folder).entryList({".*.XXXXXX", ".*.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Resizing takes the scale from the resolution across and writes the
// picture back in its own format at 100 dpi both ways: a 72-dpi JPEG is
// enlarged by 100/72 and stays a JPEG; a page of 200 dpi across and 100
// down is halved both ways.
TEST_F(ImageFolderTools, ResizingScalesByTheResolutionAcrossAndKeepsTheFormat)
{
    const struct
    {
        const char* name;
        const char* format;
        QSize size;
        int dotsPerMeterX, dotsPerMeterY;
        QSize resized;
    } cases[] = {
        {"phone.jpg", "JPG", {144, 72}, 2835, 2835, {200, 100}},
        {"fax.bmp", "BMP", {200, 100}, 7874, 3937, {100, 50}},
    };
    for (const auto& c : cases) {
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(c.dotsPerMeterX);
        image.setDotsPerMeterY(c.dotsPerMeterY);
        ASSERT_TRUE(image.save(folder + c.name, c.format));
    }
    FolderToolOptions options;
    options.replaceOriginal = true;
    const FolderToolCounts counts = run(FolderTool::ResizeTo100Dpi, folder, options);
    EXPECT_EQ(counts.done, 2);
    EXPECT_EQ(counts.skipped, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImageReader reader(folder + c.name);
        EXPECT_EQ(reader.format(), QByteArray(c.format).toLower() == "jpg" ? "jpeg" : "bmp");
        const QImage resized = reader.read();
        EXPECT_EQ(resized.size(), c.resized);
        EXPECT_NEAR(resized.dotsPerMeterX(), 3937, 1);
        EXPECT_NEAR(resized.dotsPerMeterY(), 3937, 1);
    }
}

// After each file the bar shows how many of the folder's listed files are
// done, and the status line "[n/count]", two blanks and the folder as given.
// Each folder starts the bar at 0 of its listed files (1 when it lists
// none); after each file the bar shows how many are done, and the status
// line "[n/count]", two blanks and the folder as given, the merge's too.
// The conversion and the merge leave a folder with nothing to do without
// touching either.
TEST_F(ImageFolderTools, TheProgressNamesTheFileCountAndTheFolder)
{
    struct Reports : ProgressObserver
    {
        QStringList seen;
        void progress(int done, int total, const QString& what) override
        {
            seen << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(what);
        }
    };
    for (const char* name : {"a.jpg", "b.tif", "c.bmp"})
        touch(folder + name);
    QTemporaryDir empty;
    const QString none = empty.path() + "/";
    QTemporaryDir twoTiffs;
    const QString tiffs = twoTiffs.path() + "/";
    writeImage(tiffs + "p1.tif", PictureFormat::Tiff, 20, 20, 8, 200);
    writeImage(tiffs + "p2.tif", PictureFormat::Tiff, 20, 20, 8, 200);
    FolderToolOptions options;
    options.prefix = "S";
    const struct
    {
        FolderTool tool;
        QString folder;
        QStringList seen;
    } cases[] = {
        {FolderTool::Rename,
         folder,
         {"0/3 ", "1/3 [1/3]  " + folder, "2/3 [2/3]  " + folder, "3/3 [3/3]  " + folder}},
        // The folder's one JPEG (renamed S1.jpg above) is taken, and fails.
        {FolderTool::JpegToTiff, folder, {"0/1 ", "1/1 [1/1]  " + folder}},
        {FolderTool::RemovePrefix, none, {"0/1 "}},
        {FolderTool::JpegToTiff, none, {}},
        {FolderTool::MergeTiff, none, {}},
        {FolderTool::MergeTiff, tiffs, {"0/2 ", "1/2 [1/2]  " + tiffs, "2/2 [2/2]  " + tiffs}},
    };
    for (const auto& c : cases) {
        Reports reports;
        runFolderTool(c.tool, c.folder, options, reports);
        EXPECT_EQ(reports.seen, c.seen) << reports.seen.join('|').toStdString();
    }
}

// The tags of the error log's lines, in order.
QStringList loggedTags(const QString& log)
{
    QStringList tags;
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        tags << line.section(QLatin1Char('\t'), 1, 1);
    return tags;
}

// Each tool that fails on a file goes on with the next one and writes the
// failure to the error log under its own tag; the conversion says once
// more, when the folder is done, that a failure occurred in it. A page of
// a split that cannot be written is skipped on its own while the file still
// counts as split. The merge writes no line for the files it skips.
TEST_F(ImageFolderTools, EachToolLogsItsFailuresUnderItsOwnTag)
{
    const struct Case
    {
        const char* name;
        FolderTool tool;
        std::function<void(const QString& folder)> files;
        FolderToolOptions options;
        int done, skipped;
        QStringList tags;
    } cases[] = {
        {"remove",
         FolderTool::RemovePrefix,
         [](const QString& f) {
             touch(f + "IDX_a.tif");
             touch(f + "a.tif");
         },
         [] {
             FolderToolOptions o;
             o.prefix = "IDX_";
             return o;
         }(),
         0,
         1,
         {"REM-FIX"}},
        {"replace",
         FolderTool::ReplacePrefix,
         [](const QString& f) {
             touch(f + "X_a.tif");
             touch(f + "X_b.tif");
             touch(f + "Y_a.tif");
         },
         [] {
             FolderToolOptions o;
             o.prefix = "X_";
             o.replacement = "Y_";
             return o;
         }(),
         1,
         1,
         {"REP-FIX"}},
        {"convert",
         FolderTool::JpegToTiff,
         [](const QString& f) {
             touch(f + "a-broken.jpg");
             writeImage(f + "b.jpg", PictureFormat::Jpeg, 40, 30, 8, 200);
             touch(f + "c-broken.jpg");
             writeImage(f + "d.jpg", PictureFormat::Jpeg, 40, 30, 8, 200);
         },
         {},
         2,
         2,
         {"REN-JPG", "REN-JPG", "REN-JPG2TIF"}},
        {"convert without failures",
         FolderTool::JpegToTiff,
         [](const QString& f) { writeImage(f + "b.jpg", PictureFormat::Jpeg, 40, 30, 8, 200); },
         {},
         1,
         0,
         {}},
        {"split",
         FolderTool::SplitTiff,
         [](const QString& f) {
             writeMultiPageTiff(f + "scan.tif", 3);
             // A folder where the second page's file goes: that page cannot be written.
             ASSERT_TRUE(QDir(f).mkpath("SPLITTED/scan_PAGE0001.tif"));
         },
         {},
         1,
         1,
         {"SPT-TIF"}},
        {"merge",
         FolderTool::MergeTiff,
         [](const QString& f) {
             writeImage(f + "a.tif", PictureFormat::Tiff, 20, 20, 8, 200);
             writeImage(f + "b.tif", PictureFormat::Tiff, 20, 20, 8, 200);
             writeMultiPageTiff(f + "c.tif", 2);
             touch(f + "d.tif");
         },
         {},
         2,
         2,
         {}},
        // The merged file cannot be written (a folder has its name): its
        // pages merged nothing, and the failure is logged.
        {"merge that cannot be written",
         FolderTool::MergeTiff,
         [](const QString& f) {
             writeImage(f + "a.tif", PictureFormat::Tiff, 20, 20, 8, 200);
             writeImage(f + "b.tif", PictureFormat::Tiff, 20, 20, 8, 200);
             ASSERT_TRUE(QDir(f).mkdir("Merged_a.tif"));
         },
         {},
         0,
         2,
         {"MRG-TIF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        const QString f = caseDir.path() + "/";
        c.files(f);
        QFile::remove(program.file("debug.log"));
        const FolderToolCounts counts = run(c.tool, f, c.options);
        EXPECT_EQ(counts.done, c.done);
        EXPECT_EQ(counts.skipped, c.skipped);
        EXPECT_EQ(loggedTags(logText()), c.tags) << logText().toStdString();
        if (c.tool == FolderTool::SplitTiff) {
            EXPECT_EQ(namesIn(f + "SPLITTED"), (QStringList{"scan_PAGE0000.tif", "scan_PAGE0002.tif"}));
            EXPECT_EQ(pixelsOf(f + "SPLITTED/scan_PAGE0002.tif"), pixelsOf(f + "scan.tif", 2));
        }
    }
}

// Merging a folder again lists the earlier merged file too, which (of many
// pages) is skipped, and the new merged file replaces it. Where the merged
// file sorts first, the next one's name begins "Merged_" twice.
TEST_F(ImageFolderTools, MergingAFolderAgainSkipsAndReplacesTheEarlierMergedFile)
{
    for (int i = 1; i <= 3; ++i)
        writeImage(folder + QStringLiteral("a00%1.tif").arg(i), PictureFormat::Tiff, 30, 20, 8, 200, i);
    FolderToolCounts counts = run(FolderTool::MergeTiff, folder);
    EXPECT_EQ(counts.done, 3);
    EXPECT_EQ(counts.skipped, 0);
    ASSERT_EQ(tiffPageCount(folder + "Merged_a001.tif"), 3);

    // A fourth page; the merged file of three is now in the list as well.
    writeImage(folder + "a004.tif", PictureFormat::Tiff, 30, 20, 8, 200, 4);
    counts = run(FolderTool::MergeTiff, folder);
    EXPECT_EQ(counts.done, 4);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(namesIn(folder),
              (QStringList{"a001.tif", "a002.tif", "a003.tif", "a004.tif", "Merged_a001.tif"}));
    ASSERT_EQ(tiffPageCount(folder + "Merged_a001.tif"), 4) << "replaced, not appended to";
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(pixelsOf(folder + "Merged_a001.tif", p),
                  pixelsOf(folder + QStringLiteral("a00%1.tif").arg(p + 1)))
            << "page " << p;

    QTemporaryDir later;
    const QString l = later.path() + "/";
    writeImage(l + "x1.tif", PictureFormat::Tiff, 30, 20, 8, 200, 1);
    writeImage(l + "x2.tif", PictureFormat::Tiff, 30, 20, 8, 200, 2);
    counts = run(FolderTool::MergeTiff, l);
    EXPECT_EQ(counts.done, 2);
    counts = run(FolderTool::MergeTiff, l);
    EXPECT_EQ(counts.done, 2);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(namesIn(l), (QStringList{"Merged_Merged_x1.tif", "Merged_x1.tif", "x1.tif", "x2.tif"}));
    EXPECT_EQ(tiffPageCount(l + "Merged_Merged_x1.tif"), 2);
}

// A one-bit page comes back to one bit at the window's threshold after its
// resizing, at 180 when that is below 1: greys the rescaling makes of dots
// of several densities fall on the two sides of it as they do at 180.
TEST_F(ImageFolderTools, AResizedOneBitPageIsThresholdedAt180WhenNoThresholdIsGiven)
{
    // Bands of 30 columns, from white to black in steps of one black dot
    // in nine, at 300 dpi: a third of it at 100 dpi gives bands of greys.
    const int width = 300, height = 60;
    GreyImage grey{width, height, 0,
                   std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 255)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int band = x / 30; // 0..9 black dots in each 3 x 3 cell
            const int cell = (y % 3) * 3 + x % 3;
            if (cell < band) grey.row(y)[x] = 0;
        }
    const auto resizedWith = [&](int threshold) {
        QTemporaryDir d;
        Picture picture = Picture::oneBitFromGrey(grey, 128);
        picture.setDpi(300);
        EXPECT_TRUE(picture.save(d.filePath("page.tif"), {PictureFormat::Tiff}).ok());
        FolderToolOptions options;
        options.replaceOriginal = true;
        options.blackWhiteThreshold = threshold;
        const FolderToolCounts counts = run(FolderTool::ResizeTo100Dpi, d.path(), options);
        EXPECT_EQ(counts.done, 1);
        EXPECT_EQ(factsOf(d.filePath("page.tif")).bpp, 1);
        EXPECT_EQ(factsOf(d.filePath("page.tif")).width, 100);
        return pixelsOf(d.filePath("page.tif"));
    };
    const std::vector<std::uint8_t> at180 = resizedWith(180);
    ASSERT_EQ(at180.size(), 100u * 20u);
    EXPECT_EQ(resizedWith(0), at180);
    EXPECT_EQ(resizedWith(-3), at180);
    EXPECT_NE(resizedWith(128), at180) << "the bands of greys between 128 and 180 tell the two apart";
}

// The closing message of each tool: its done text (the resizing's by
// REPLACE ORIGINAL), then the skipped files.
TEST(ImageFolderToolsMessages, EachToolClosesWithItsOwnDoneText)
{
    const struct
    {
        FolderTool tool;
        bool replaceOriginal;
        const char* text;
    } cases[] = {
        {FolderTool::JpegToTiff, false,
         "3 FILE(S) CONVERTED AND COPIED TO [TIF] FOLDER!\r\n1 FILE(S) SKIPPED."},
        {FolderTool::ResizeTo100Dpi, true, "3 FILE(S) RESIZED.\r\n1 FILE(S) SKIPPED."},
        {FolderTool::ResizeTo100Dpi, false,
         "3 FILE(S) RESIZED AND COPIED TO [RESIZED] FOLDER.\r\n1 FILE(S) SKIPPED."},
        {FolderTool::SplitTiff, true, "3 FILE(S) SPLIT.\r\n1 FILE(S) SKIPPED."},
        {FolderTool::MergeTiff, true, "3 FILE(S) MERGED.\r\n1 FILE(S) SKIPPED."},
        {FolderTool::Rename, true, "3 FILE(S) RENAMED.\r\n1 FILE(S) SKIPPED."},
        {FolderTool::RemovePrefix, true, "3 FILE(S) RECONVERTED.\r\n1 FILE(S) SKIPPED."},
        {FolderTool::ReplacePrefix, true, "3 FILE(S) RECONVERTED.\r\n1 FILE(S) SKIPPED."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderToolSummary(c.tool, {3, 1}, c.replaceOriginal,
                                    [](int, const QString& english) { return english; }),
                  c.text);
}

TEST_F(ImageFolderTools, SplitAndMergeOfTiffPages)
{
    writeMultiPageTiff(folder + "Batch7.TIFF", 3);
    writeImage(folder + "a001.tif", PictureFormat::Tiff, 64, 48, 8, 200, 1);
    writeImage(folder + "a002.tif", PictureFormat::Tiff, 64, 48, 8, 200, 2);
    writeImage(folder + "a003.tif", PictureFormat::Tiff, 64, 48, 8, 200, 3);
    touch(folder + "corrupt.tif");

    FolderToolCounts counts = run(FolderTool::SplitTiff, folder);
    EXPECT_EQ(counts.done, 1);
    EXPECT_EQ(counts.skipped, 4); // three single pages and the file that does not open
    EXPECT_EQ(namesIn(folder + "SPLITTED"),
              (QStringList{"Batch7_PAGE0000.TIFF", "Batch7_PAGE0001.TIFF", "Batch7_PAGE0002.TIFF"}));
    EXPECT_EQ(tiffPageCount(folder + "Batch7.TIFF"), 3);
    EXPECT_EQ(test::tiffTag(folder + "SPLITTED/Batch7_PAGE0001.TIFF", 277), 1) << "grey, without an alpha";
    EXPECT_EQ(test::tiffTag(folder + "SPLITTED/Batch7_PAGE0001.TIFF", 259), 5) << "LZW";

    counts = run(FolderTool::MergeTiff, folder);
    EXPECT_EQ(counts.done, 3);
    EXPECT_EQ(counts.skipped, 2); // the multi-page file and the corrupt one
    const QString merged = folder + "Merged_a001.tif";
    ASSERT_EQ(tiffPageCount(merged), 3);
    EXPECT_EQ(test::tiffTag(merged, 277), 1);
    EXPECT_EQ(test::tiffTag(merged, 259), 5) << "LZW";
    for (int p = 0; p < 3; ++p) {
        const std::vector<std::uint8_t> page = pixelsOf(merged, p);
        ASSERT_FALSE(page.empty()) << "page " << p;
        EXPECT_EQ(page, pixelsOf(folder + QStringLiteral("a00%1.tif").arg(p + 1))) << "page " << p;
    }

    // One TIFF file: nothing is written.
    QTemporaryDir single;
    writeImage(single.path() + "/only.tif", PictureFormat::Tiff, 20, 20, 8, 200);
    counts = run(FolderTool::MergeTiff, single.path());
    EXPECT_EQ(counts.done, 0);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(namesIn(single.path()), QStringList{"only.tif"});
}

// INCLUDE SUBFOLDERS on a tree top, top/a, top/b, top/a/c: the tool runs on
// top, then on a and b, then on c; a folder whose name begins with a dot is
// left out. With REPLACE ORIGINAL ticked every folder of the tree, at any
// depth, is converted in place.
TEST_F(ImageFolderTools, TheWalkGoesLevelByLevelAndEveryFolderTakesTheReplaceChoice)
{
    struct Folders : ProgressObserver
    {
        QStringList seen;
        void progress(int done, int, const QString& what) override
        {
            if (done > 0) seen << QDir(what.section(QStringLiteral("  "), 1)).dirName();
        }
    };
    const QString top = folder + "top/";
    for (const char* sub : {"top/a/c", "top/b", "top/.d"})
        ASSERT_TRUE(QDir(folder).mkpath(sub));
    for (const char* file : {"t.jpg", "a/a.jpg", "b/b.jpg", "a/c/c.jpg", ".d/d.jpg"})
        writeImage(top + file, PictureFormat::Jpeg, 40, 30, 8, 200);
    FolderToolOptions options;
    options.replaceOriginal = true;
    options.includeSubFolders = true;
    Folders folders;
    const FolderToolCounts counts = runFolderTool(FolderTool::JpegToTiff, top, options, folders);
    EXPECT_EQ(folders.seen, (QStringList{"top", "a", "b", "c"}));
    EXPECT_EQ(counts.done, 4);
    for (const char* file : {"t.tif", "a/a.tif", "b/b.tif", "a/c/c.tif"})
        EXPECT_TRUE(QFile::exists(top + file)) << file;
    for (const char* sub : {"", "a/", "b/", "a/c/"})
        EXPECT_FALSE(QDir(top + sub + "TIF").exists()) << sub;
    EXPECT_EQ(namesIn(top + ".d"), QStringList{"d.jpg"});
}

// With INCLUDE SUBFOLDERS the walk also visits the folders the tool has
// just made: the split's single pages there count as skipped, the resized
// copies (at 100 dpi) are left alone, and every folder of two TIFF files
// or more gets its own merged file.
TEST_F(ImageFolderTools, TheSubFolderWalkVisitsTheFoldersTheToolMade)
{
    FolderToolOptions options;
    options.includeSubFolders = true;
    options.replaceOriginal = false;

    writeMultiPageTiff(folder + "scan.tif", 3);
    FolderToolCounts counts = run(FolderTool::SplitTiff, folder, options);
    EXPECT_EQ(counts.done, 1);
    EXPECT_EQ(counts.skipped, 3) << "the three pages in SPLITTED";
    EXPECT_EQ(namesIn(folder + "SPLITTED"),
              (QStringList{"scan_PAGE0000.tif", "scan_PAGE0001.tif", "scan_PAGE0002.tif"}));
    EXPECT_TRUE(QFile::exists(folder + "scan.tif"));

    counts = run(FolderTool::MergeTiff, folder, options);
    EXPECT_EQ(counts.done, 3) << "the three pages of SPLITTED";
    EXPECT_EQ(counts.skipped, 1) << "the folder's one file";
    EXPECT_EQ(tiffPageCount(folder + "SPLITTED/Merged_scan_PAGE0000.tif"), 3);
    EXPECT_FALSE(QFile::exists(folder + "Merged_scan.tif"));

    QTemporaryDir resizeDir;
    const QString r = resizeDir.path() + "/";
    writeImage(r + "page.bmp", PictureFormat::Bmp, 300, 300, 24, 300);
    counts = run(FolderTool::ResizeTo100Dpi, r, options);
    EXPECT_EQ(counts.done, 1);
    EXPECT_EQ(counts.skipped, 0);
    EXPECT_EQ(namesIn(r + "RESIZED"), QStringList{"page.bmp"});
    EXPECT_EQ(factsOf(r + "RESIZED/page.bmp").width, 100);
}

// A page stored turned or mirrored (a scan app's multi-page file, each page
// with its Orientation tag) is written upright by the split, so that each
// page reads after the split as it read in the file of many pages.
TEST_F(ImageFolderTools, SplitPagesReadAsTheyReadInTheFileOfManyPages)
{
    ASSERT_TRUE(writeTurnedPages(folder + "Grey.tif", {1, 2, 3, 4, 5, 6, 7, 8}, false));
    ASSERT_TRUE(writeTurnedPages(folder + "Fax.tif", {6, 2, 7}, true));
    const FolderToolCounts counts = run(FolderTool::SplitTiff, folder);
    EXPECT_EQ(counts.done, 2);
    const struct
    {
        const char* file;
        int pages;
    } files[] = {{"Grey", 8}, {"Fax", 3}};
    for (const auto& f : files) {
        const QString multi = folder + f.file + ".tif";
        QStringList distinct;
        for (int p = 0; p < f.pages; ++p) {
            SCOPED_TRACE(QStringLiteral("%1 page %2").arg(f.file).arg(p + 1).toStdString());
            const QString single =
                folder + QStringLiteral("SPLITTED/%1_PAGE%2.tif").arg(f.file).arg(p, 4, 10, QChar('0'));
            const GreyImage before = readerView(multi, p);
            const GreyImage after = readerView(single);
            ASSERT_GT(before.width, 0);
            EXPECT_EQ(after.width, before.width);
            EXPECT_EQ(after.height, before.height);
            EXPECT_EQ(after.pixels, before.pixels);
            EXPECT_EQ(factsOf(single).dpi, 200);
            const long tag = test::tiffTag(single, 274);
            EXPECT_TRUE(tag == -1 || tag == 1) << tag;
            const QString seen =
                QString::number(before.width) + "x" +
                QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(before.pixels.data()),
                                               qsizetype(before.pixels.size()))
                                        .toHex());
            EXPECT_FALSE(distinct.contains(seen)) << "the pages differ as the reader sees them";
            distinct << seen;
        }
    }
}

// Single pages stored turned or mirrored (each file with its Orientation
// tag) are joined upright: each page of the merged file reads as its file
// read alone.
TEST_F(ImageFolderTools, MergedPagesReadAsTheirFilesReadAlone)
{
    const int orientations[] = {1, 2, 3, 4, 5, 6, 7, 8};
    QStringList singles;
    for (const int o : orientations) {
        singles << folder + QStringLiteral("p%1.tif").arg(o);
        ASSERT_TRUE(writeTurnedPages(singles.back(), {o}, o % 2 == 0));
    }
    const FolderToolCounts counts = run(FolderTool::MergeTiff, folder);
    EXPECT_EQ(counts.done, 8);
    EXPECT_EQ(counts.skipped, 0);
    const QString merged = folder + "Merged_p1.tif";
    ASSERT_EQ(tiffPageCount(merged), 8);
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(QStringLiteral("orientation %1").arg(orientations[p]).toStdString());
        const GreyImage alone = readerView(singles[p]);
        const GreyImage joined = readerView(merged, p);
        ASSERT_GT(alone.width, 0);
        EXPECT_EQ(joined.width, alone.width);
        EXPECT_EQ(joined.height, alone.height);
        EXPECT_EQ(joined.pixels, alone.pixels);
    }
}

// Pictures stored turned or mirrored (TIFF pages with their Orientation tag,
// a phone's JPEG with its EXIF orientation) are written upright by the
// tools that write them anew at 100 dpi or as TIFF: each reads afterwards
// the way it read before.
TEST_F(ImageFolderTools, RewrittenPicturesReadAsTheyReadBefore)
{
    const int orientations[] = {1, 2, 3, 6, 8};
    QStringList tiffs;
    for (const int o : orientations) {
        tiffs << QStringLiteral("p%1.tif").arg(o);
        ASSERT_TRUE(writeTurnedPages(folder + tiffs.back(), {o}, false));
    }
    ASSERT_TRUE(writeTurnedPages(folder + "multi.tif", {6, 3}, false));
    // The phone's picture: dark at the top left and along the upper right edge.
    QImage phone(80, 48, QImage::Format_Grayscale8);
    phone.fill(220);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x)
            if ((x < 24 && y < 12) || (x >= 72 && y < 24)) phone.setPixel(x, y, qRgb(30, 30, 30));
    phone.setDotsPerMeterX(7874); // 200 dpi
    phone.setDotsPerMeterY(7874);
    ASSERT_TRUE(phone.save(folder + "phone.jpg", "JPG", 95));
    ASSERT_TRUE(vendrel::testing::addExifOrientation(folder + "phone.jpg", 6));

    FolderToolOptions options;
    options.replaceOriginal = false;
    run(FolderTool::ResizeTo100Dpi, folder, options);
    run(FolderTool::JpegToTiff, folder, options);

    // Dark where the picture read before was dark, allowing for the blur of
    // a picture read at a resolution other than its own.
    const auto readsAsBefore = [](const GreyImage& before, const GreyImage& after) {
        if (before.width == 0 || after.width != before.width || after.height != before.height) return false;
        size_t same = 0;
        for (size_t i = 0; i < before.pixels.size(); ++i)
            same += (before.pixels[i] < 128) == (after.pixels[i] < 128);
        return same * 10 >= before.pixels.size() * 9;
    };
    struct Rewritten
    {
        QString before, after;
        int page;
    };
    std::vector<Rewritten> files;
    for (const QString& t : tiffs)
        files.push_back({t, "RESIZED/" + t, 0});
    files.push_back({"multi.tif", "RESIZED/multi.tif", 0});
    files.push_back({"multi.tif", "RESIZED/multi.tif", 1});
    files.push_back({"phone.jpg", "RESIZED/phone.jpg", 0});
    files.push_back({"phone.jpg", "TIF/phone.tif", 0});
    for (const Rewritten& f : files) {
        SCOPED_TRACE(QStringLiteral("%1 page %2").arg(f.after).arg(f.page).toStdString());
        EXPECT_TRUE(
            readsAsBefore(readerView(folder + f.before, f.page), readerView(folder + f.after, f.page)));
    }
}
