// Continuous reading: which files of a watched folder are ready, and the
// online-test file names.

#include "reading/ContinuousReading.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace vendrel;

namespace {

QByteArray imageBytes(const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

void writeBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    ASSERT_TRUE(f.open(mode));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A grey TIFF written by libtiff as a scanner writes one: `pages` pages of
// strips of 16 rows, or of 32 x 32 tiles; BigTIFF when asked.
QByteArray tiffBytes(const QString& path, int pages, bool tiles, bool bigTiff)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), bigTiff ? "w8" : "w");
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    const std::uint32_t width = 96, height = 80;
    std::vector<std::uint8_t> pixels(width * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 37 % 251);
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (tiles) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 32);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 32);
            std::vector<std::uint8_t> tile(32 * 32);
            for (std::uint32_t y = 0; y < height; y += 32)
                for (std::uint32_t x = 0; x < width; x += 32) {
                    for (std::uint32_t r = 0; r < 32; ++r)
                        for (std::uint32_t c = 0; c < 32; ++c)
                            tile[r * 32 + c] =
                                y + r < height && x + c < width ? pixels[(y + r) * width + x + c] : 0;
                    EXPECT_GE(TIFFWriteTile(t, tile.data(), x, y, 0, 0), 0);
                }
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
            for (std::uint32_t y = 0; y < height; ++y)
                EXPECT_GE(TIFFWriteScanline(t, pixels.data() + y * width, y, 0), 0);
        }
        EXPECT_TRUE(TIFFWriteDirectory(t));
    }
    TIFFClose(t);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

// A TIFF is whole only when its directories and every strip or tile lie
// within the file: no part a scanner has written so far is taken for the
// whole file, whatever the layout, and the whole file is.
TEST(ContinuousReadingTest, ATiffIsWholeOnlyWithItsDirectoriesAndStripsInTheFile)
{
    QTemporaryDir dir;
    struct Layout
    {
        const char* name;
        int pages;
        bool tiles;
        bool bigTiff;
    };
    for (const Layout& layout : {Layout{"strips", 1, false, false}, Layout{"two pages", 2, false, false},
                                 Layout{"tiles", 1, true, false}, Layout{"BigTIFF strips", 1, false, true},
                                 Layout{"BigTIFF tiles, two pages", 2, true, true}}) {
        SCOPED_TRACE(layout.name);
        const QByteArray whole =
            tiffBytes(dir.filePath("made.tif"), layout.pages, layout.tiles, layout.bigTiff);
        ASSERT_GT(whole.size(), 7680);
        const QString path = dir.filePath("scan.tif");
        writeBytes(path, whole);
        EXPECT_TRUE(imageFileLooksComplete(path));
        for (qsizetype cut = 1; cut < whole.size(); cut += cut < 64 ? 1 : 97) {
            writeBytes(path, whole.left(cut));
            ASSERT_FALSE(imageFileLooksComplete(path))
                << "taken whole when cut at " << cut << " of " << whole.size();
        }
        writeBytes(path, whole.left(whole.size() - 1));
        EXPECT_FALSE(imageFileLooksComplete(path));
        // The header is written first, its first directory not yet known.
        QByteArray noDirectory = whole;
        noDirectory.replace(layout.bigTiff ? 8 : 4, layout.bigTiff ? 8 : 4,
                            QByteArray(layout.bigTiff ? 8 : 4, '\0'));
        writeBytes(path, noDirectory);
        EXPECT_FALSE(imageFileLooksComplete(path));
    }
    // A file under a TIFF name that is no TIFF is left to the reader to refuse.
    writeBytes(dir.filePath("text.tif"), "this is no picture at all");
    EXPECT_TRUE(imageFileLooksComplete(dir.filePath("text.tif")));
}

// A scanner that writes a TIFF in parts with long pauses: the watch sees
// the part unchanged at two looks, and still waits for the rest.
TEST(ContinuousReadingTest, ATiffWrittenInPartsIsWaitedForWhateverThePauses)
{
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    const QByteArray whole = tiffBytes(d + "made.tif", 2, false, false);
    NewFileWatch watch("scan");
    qsizetype written = 0;
    for (const qsizetype part : {qsizetype(8), whole.size() / 3, whole.size() - 200}) {
        writeBytes(d + "scan1.tif", whole.mid(written, part - written), QIODevice::Append);
        written = part;
        watch.readyFiles(d);
        EXPECT_TRUE(watch.readyFiles(d).isEmpty()) << "taken at " << written << " of " << whole.size();
    }
    writeBytes(d + "scan1.tif", whole.mid(written), QIODevice::Append);
    EXPECT_TRUE(watch.readyFiles(d).isEmpty()) << "changed since the last look";
    EXPECT_EQ(watch.readyFiles(d), QStringList{"scan1.tif"});
}

TEST(ContinuousReadingTest, AFileIsReadyOnlyWhenWholeAndUnchangedSinceTheLastLook)
{
    QTemporaryDir dir;
    const QString d = dir.path() + '/';
    const QByteArray jpeg = imageBytes("JPG");
    const QByteArray bmp = imageBytes("BMP");
    NewFileWatch watch("scan");

    // A JPEG written in two steps, a BMP cut short, and files the prefix does not name.
    writeBytes(d + "scan1.jpg", jpeg.left(jpeg.size() / 2));
    writeBytes(d + "SCAN2.bmp", bmp.left(bmp.size() - 10));
    writeBytes(d + "other.jpg", jpeg);
    writeBytes(d + "scan3.txt", jpeg);
    writeBytes(d + "scan4.jpg", QByteArray());
    EXPECT_TRUE(watch.readyFiles(d).isEmpty()); // first look: nothing is known to be steady
    EXPECT_TRUE(watch.readyFiles(d).isEmpty()); // steady, but neither file is whole
    EXPECT_TRUE(watch.anyCandidate(d));

    writeBytes(d + "scan1.jpg", jpeg.mid(jpeg.size() / 2), QIODevice::Append);
    writeBytes(d + "SCAN2.bmp", bmp);
    EXPECT_TRUE(watch.readyFiles(d).isEmpty()) << "both changed since the last look";
    // The prefix is matched whatever the letter case; the empty file never counts.
    EXPECT_EQ(watch.readyFiles(d), (QStringList{"SCAN2.bmp", "scan1.jpg"}));

    // A file read and renamed away is no longer offered.
    ASSERT_TRUE(QFile::rename(d + "scan1.jpg", d + "231_7.jpg"));
    EXPECT_EQ(watch.readyFiles(d), QStringList{"SCAN2.bmp"});
    // Without a prefix nothing is watched.
    NewFileWatch none;
    none.readyFiles(d);
    EXPECT_TRUE(none.readyFiles(d).isEmpty());
}

TEST(ContinuousReadingTest, OnlineTestFileNames)
{
    const struct
    {
        const char* name;
        bool testListed;
        qint64 testId;
        const char* formPart;
        const char* prefix;
    } cases[] = {
        {"OLT-12-5.jpg", true, 12, "5.jpg", ""},     {"OLT-0012-000731.tif", true, 12, "000731.tif", ""},
        {"OLT-X1-5.jpg", true, 0, "5.jpg", "ILT_"},  {"OLT-999-5.jpg", false, 999, "5.jpg", "IVT_"},
        {"OLT-0-5.jpg", false, 0, "5.jpg", "ILT_"},  {"OLT-7.jpg", false, 7, "", "IVT_"},
        {"A-12-4711.jpg", true, 12, "4711.jpg", ""},
    };
    for (const auto& c : cases) {
        const OnlineTestFileName parsed = parseOnlineTestFileName(c.name);
        EXPECT_EQ(parsed.testId, c.testId) << c.name;
        EXPECT_EQ(parsed.formPart, c.formPart) << c.name;
        EXPECT_EQ(onlineTestFaultPrefix(onlineTestFileFault(parsed, c.testListed)), c.prefix) << c.name;
    }
}
