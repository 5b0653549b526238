// What a JPEG is handed to the image library as: a stream made here of its
// frame and scan segments and its coded data, whatever the file holds
// between, around or inside them.

#include "FormatTestFiles.h"
#include "HostileImageFiles.h"
#include "ImageTestFiles.h"
#include "JpegStreamCheck.h"

#include "platform/image/DecoderInput.h"
#include "platform/image/ImageLoader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace vendrel;

namespace {

// What the image library is handed of `jpeg` is such a stream of the
// segments decoding needs, an Adobe segment second at most, and is handed
// as it is when made again.
void expectBuiltStream(const QByteArray& jpeg)
{
    const std::string fault = test::builtJpegStreamFault(jpeg);
    EXPECT_TRUE(fault.empty()) << fault;
}

} // namespace

// The Exif directory that crashed the library, by every door: in a JFIF
// thumbnail, between two scans of a progressive file, and joined anew from
// the bytes around an Exif segment dropped; and sound files of each kind.
TEST(JpegStream, TheLibraryIsHandedOnlyTheFramesAndScans)
{
    const std::pair<const char*, QByteArray> files[] = {
        {"baseline", test::pageJpeg()},
        {"progressive", test::progressiveJpeg(test::hatchedImage(600, 800))},
        {"JFIF thumbnail",
         test::jpegWithJfxxThumbnail(test::pageJpeg(), test::withExifClaimingEntries(test::smallJpeg()))},
        {"Exif between scans",
         test::withSegmentBeforeScan(test::progressiveJpeg(test::hatchedImage(600, 800)), 2,
                                     test::exifSegmentClaimingEntries())},
        {"a new Exif joined", test::jpegWhoseStrippingJoinsANewExif(test::pageJpeg())},
        {"cut inside a segment", test::withExifClaimingEntries(test::smallJpeg()).left(300)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), 100);
        expectBuiltStream(bytes);
    }
}

// The segment walk fuzzed: the files above with bytes changed, markers of
// application segments, comments and fills put in, and pieces cut out, each
// still handed on as a stream of needed segments alone.
TEST(JpegStream, NoChangeToAFileLetsASegmentThrough)
{
    const QByteArray seeds[] = {
        test::withExifClaimingEntries(test::smallJpeg()),
        test::withSegmentBeforeScan(test::progressiveJpeg(test::hatchedImage(120, 90)), 2,
                                    test::exifSegmentClaimingEntries()),
        test::jpegWhoseStrippingJoinsANewExif(test::smallJpeg()),
    };
    const char* inserts[] = {"\xFF",     "\xFF\xE1",     "\xFF\xE0\x00\x10JFXX",
                             "\xFF\xFE", "\xFF\xFF\xE1", "\xFF\xDA",
                             "\xFF\x00", "\xFF\xD9"};
    std::mt19937 random(118);
    for (int run = 0; run < 20000; ++run) {
        QByteArray bytes = seeds[run % 3];
        for (int change = 0, changes = 1 + int(random() % 4); change < changes; ++change) {
            const qsizetype at = qsizetype(random() % std::uint32_t(bytes.size()));
            switch (random() % 4) {
            case 0:
                bytes[at] = char(random());
                break;
            case 1:
                bytes.insert(at, inserts[random() % std::size(inserts)]);
                break;
            case 2:
                bytes.remove(at, qsizetype(1 + random() % 8));
                break;
            default:
                bytes[at] = char(0xFF);
                break;
            }
        }
        if (bytes.size() < 2) continue;
        bytes[0] = char(0xFF);
        bytes[1] = char(0xD8);
        SCOPED_TRACE("run " + std::to_string(run));
        expectBuiltStream(bytes);
        if (HasFailure()) return;
    }
}

// A progressive page read with an Exif segment between its scans reads as
// the page does without it: every scan reaches the decoder.
TEST(JpegStream, EveryScanOfAProgressiveFileIsDecoded)
{
    const QByteArray page = test::progressiveJpeg(test::hatchedImage(600, 800));
    const QByteArray withExif = test::withSegmentBeforeScan(page, 3, test::exifSegmentClaimingEntries());
    ASSERT_GT(withExif.size(), page.size());
    QTemporaryDir dir;
    std::vector<GreyImage> read;
    for (const QByteArray& bytes : {page, withExif}) {
        const QString path = dir.filePath(QStringLiteral("page%1.jpg").arg(read.size()));
        test::writeAll(path, bytes);
        Result<GreyImage> grey = loadGreyImage(path);
        ASSERT_TRUE(grey) << grey.error().description.toStdString();
        read.push_back(*grey);
    }
    EXPECT_EQ(read[0].pixels, read[1].pixels);
    // The last scans refine the picture: without them it would differ.
    const QByteArray firstScansOnly = test::withSegmentBeforeScan(page, 3, QByteArray("\xFF\xD9", 2));
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    test::writeAll(cut, firstScansOnly.left(firstScansOnly.indexOf(QByteArray("\xFF\xD9", 2)) + 2));
    Result<GreyImage> coarse = loadGreyImage(cut);
    ASSERT_TRUE(coarse) << coarse.error().description.toStdString();
    EXPECT_NE(coarse->pixels, read[0].pixels);
}
