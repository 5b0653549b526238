// A picture is read the way its file says it is turned: sheets stored as a
// phone or a scan app stores them (turned or mirrored, with the EXIF
// orientation of a JPEG or the Orientation tag of a TIFF saying how) read
// as the same sheets stored upright.

#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "platform/image/ExifOrientation.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "support/ExifSegment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTransform>

#include <tiffio.h>

#include <random>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 60;
constexpr int kTest = 7;

// How a file stores an upright page for each orientation value: turned
// clockwise by `turn` degrees, then mirrored left to right or not.
struct StoredTurn
{
    int orientation;
    int turn;
    bool mirrored;
};
constexpr StoredTurn kStoredTurns[] = {
    {1, 0, false}, {2, 0, true},    {3, 180, false}, {4, 180, true},
    {5, 90, true}, {6, -90, false}, {7, -90, true},  {8, 90, false},
};

GreyImage storedAs(const GreyImage& upright, const StoredTurn& how)
{
    QImage image = toQImage(upright).transformed(QTransform().rotate(how.turn));
    if (how.mirrored) image = image.mirrored(true, false);
    GreyImage stored = greyFromQImage(image);
    stored.dpi = upright.dpi;
    return stored;
}

bool writeJpegWithExif(const GreyImage& stored, const QString& path, int orientation, bool bigEndian)
{
    JpegSaveOptions jpeg;
    jpeg.quality = 85;
    jpeg.dpi = stored.dpi;
    return saveJpeg(stored, path, jpeg).ok() && addExifOrientation(path, orientation, bigEndian);
}

// A TIFF page with its Orientation tag: 8-bit grey (LZW) or one-bit G4.
bool writeTiff(const GreyImage& stored, const QString& path, int orientation, bool g4)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff) return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(stored.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(stored.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(g4 ? 1 : 8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, g4 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(stored.height));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(stored.dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(stored.dpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(orientation));
    std::vector<std::uint8_t> row(size_t(stored.width));
    bool ok = true;
    for (int y = 0; y < stored.height && ok; ++y) {
        const std::uint8_t* grey = stored.row(y);
        if (g4) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < stored.width; ++x)
                if (grey[x] < 128) row[size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        } else {
            std::copy(grey, grey + stored.width, row.begin());
        }
        ok = TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

enum class Stored
{
    Jpeg,
    JpegBigEndianExif,
    GreyTiff,
    G4Tiff
};

} // namespace

// Each orientation of EXIF and of the TIFF tag, on sheets filled at random
// and scanned at 200 dpi: every sheet reads right, and the loader says how
// the file had it turned.
TEST(SheetFiles, APictureIsReadTheWayItsFileSaysItIsTurned)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TestLayout layout = answerSheetLayout(kQuestions);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    ReadingSettings settings;
    applySkipThreshold(settings, QStringLiteral("0,15"));
    settings.maximumSkew = 40;
    SheetFolderReading folder = folderReading(layout, *tmpl, settings, kTest);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    std::mt19937 rng(10700);
    struct Row
    {
        Stored stored;
        int orientation;
    };
    std::vector<Row> rows;
    for (const StoredTurn& how : kStoredTurns)
        rows.push_back({how.orientation % 2 ? Stored::Jpeg : Stored::JpegBigEndianExif, how.orientation});
    for (const int orientation : {3, 6, 8})
        rows.push_back({Stored::GreyTiff, orientation});
    for (const int orientation : {5, 6})
        rows.push_back({Stored::G4Tiff, orientation});
    int n = 0;
    for (const Row& row : rows) {
        const StoredTurn& how = kStoredTurns[row.orientation - 1];
        SCOPED_TRACE(::testing::Message()
                     << "orientation " << row.orientation << ", stored as " << int(row.stored));
        SheetDrawing d;
        d.layout = layout;
        d.dpi = 200;
        d.scan.rotationDeg = (int(rng() % 9) - 4) / 10.0;
        d.scan.background = 245;
        d.scan.noiseSigma = 5;
        d.scan.blurDots = 1.5;
        d.scan.seed = 10700 + unsigned(n);
        const RandomAnswers answers = randomAnswers(rng, kQuestions, kTest);
        for (const auto& [block, column, r] : filledBubbles(answers))
            d.marks.push_back({block, column, r, greyOfInk(between(rng, 0.8, 1.0)), 1.0});
        GreyImage upright = drawSheet(d);
        upright.dpi = d.dpi;
        const GreyImage stored = storedAs(upright, how);
        const QString path = dir.filePath(
            QStringLiteral("%1.%2").arg(++n).arg(row.stored >= Stored::GreyTiff ? "tif" : "jpg"));
        const bool written =
            row.stored >= Stored::GreyTiff
                ? writeTiff(stored, path, row.orientation, row.stored == Stored::G4Tiff)
                : writeJpegWithExif(stored, path, row.orientation, row.stored == Stored::JpegBigEndianExif);
        ASSERT_TRUE(written);
        auto loaded = loadSheetImage(path, folder.load);
        ASSERT_TRUE(loaded.ok()) << loaded.error().description.toStdString();
        EXPECT_EQ(int(loaded->orientation), row.orientation);
        EXPECT_LT(loaded->raster.width(), loaded->raster.height()) << "the page lies upright";
        const GeneratedSheetFile file{n, path, answers.candidate, expectedValues(answers)};
        SheetTally tally;
        readAndTally(reader, folder, file, tally);
        EXPECT_EQ(tally.right, 1) << tally.reasons.join(QLatin1Char('\n')).toStdString()
                                  << tally.wrongValues.join(QLatin1Char('\n')).toStdString();
    }
}

// The orientation of a JPEG's EXIF block is read only from bytes the block
// holds: a block cut short, an IFD or an entry beyond its segment, a tag of
// another type or count, and values outside 1 to 8 leave the picture upright.
TEST(SheetFiles, AnExifOrientationIsReadWithinItsSegment)
{
    const QByteArray start("\xFF\xD8", 2);
    const QByteArray rest("\xFF\xDA\x00\x02", 4); // the picture data begins
    const QByteArray good = exifOrientationSegment(6, false);
    // Where each part of the segment lies: exifOrientationSegment says.
    const auto changed = [&](qsizetype at, QByteArray bytes) {
        QByteArray s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const struct
    {
        const char* name;
        QByteArray file;
        int orientation;
    } cases[] = {
        {"as written", start + good + rest, 6},
        {"big-endian", start + exifOrientationSegment(8, true) + rest, 8},
        {"after another segment", start + QByteArray("\xFF\xE0\x00\x04zz", 6) + good + rest, 6},
        {"no EXIF", start + rest, 1},
        {"not a JPEG", good, 1},
        {"after the picture data begins", start + rest + good, 1},
        {"value 0", start + exifOrientationSegment(0, false) + rest, 1},
        {"value 9", start + exifOrientationSegment(9, false) + rest, 1},
        {"segment longer than the file", start + changed(2, QByteArray("\x7F\xFF", 2)), 1},
        {"segment too short for its entries", start + changed(2, QByteArray("\x00\x1A", 2)) + rest, 1},
        {"IFD beyond the segment", start + changed(14, QByteArray("\xF0\x00\x00\x00", 4)) + rest, 1},
        {"IFD offset wraps", start + changed(14, QByteArray("\xFF\xFF\xFF\xFF", 4)) + rest, 1},
        {"entry count beyond the segment", start + changed(18, QByteArray("\xFF\xFF", 2)) + rest, 1},
        {"orientation as a long", start + changed(34, QByteArray("\x04\x00", 2)) + rest, 1},
        {"orientation of two values", start + changed(36, QByteArray("\x02\x00", 2)) + rest, 1},
        {"byte order unknown", start + changed(10, QByteArray("XX", 2)) + rest, 1},
        {"empty", QByteArray(), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(jpegExifOrientation(c.file)), c.orientation) << c.name;
}

// A picture in its own colours is turned upright as the grey picture the
// reader reads is, for every orientation a file may state.
TEST(PictureOrientation, ColourPicturesTurnAsGreyOnes)
{
    GreyImage grey;
    grey.width = 5;
    grey.height = 3;
    grey.pixels.resize(15);
    QImage colour(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const int v = 10 * (y * 5 + x);
            grey.row(y)[x] = std::uint8_t(v);
            colour.setPixel(x, y, qRgb(v, 255 - v, v / 2));
        }
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE(tag);
        const PictureOrientation o = orientationFromTag(tag);
        const GreyImage g = orientedUpright(grey, o);
        const QImage c = orientedUpright(colour, o);
        ASSERT_EQ(c.width(), g.width);
        ASSERT_EQ(c.height(), g.height);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int v = g.row(y)[x];
                EXPECT_EQ(c.pixel(x, y), qRgb(v, 255 - v, v / 2)) << x << "," << y;
            }
    }
}
