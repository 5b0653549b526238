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
#include <cstring>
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

// libjpeg takes a frame's colours from the segments the built stream leaves
// out: the stream says them again with an Adobe segment of its own where
// the components' ids alone would say otherwise.
TEST(JpegStream, TheFramesColoursAreKept)
{
    const auto segment = [](std::uint32_t marker, const QByteArray& data) {
        QByteArray s;
        s.append(char(0xFF));
        s.append(char(marker));
        s.append(char((data.size() + 2) >> 8));
        s.append(char((data.size() + 2) & 0xFF));
        return s + data;
    };
    const QByteArray jfif = segment(0xE0, QByteArray("JFIF\0\1\1\1\0\x64\0\x64\0\0", 14));
    const auto adobe = [&](int transform) {
        return segment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0", 11) + char(transform));
    };
    const auto frame = [&](const char* ids) {
        QByteArray data("\x08\0\x10\0\x10", 5);
        data.append(char(std::strlen(ids)));
        for (const char* id = ids; *id; ++id)
            data.append(QByteArray(1, *id) + QByteArray("\x11\0", 2));
        return segment(0xC0, data);
    };
    const struct
    {
        const char* name;
        QByteArray segments;
        int transform; // of the Adobe segment built; -1 none
    } cases[] = {
        {"JFIF, ids 1 2 3", jfif + frame("\1\2\3"), -1},
        {"JFIF, ids R G B: YCbCr", jfif + frame("RGB"), 1},
        {"ids R G B alone: RGB", frame("RGB"), -1},
        {"Adobe RGB, ids 1 2 3", adobe(0) + frame("\1\2\3"), 0},
        {"Adobe YCbCr, ids 1 2 3", adobe(1) + frame("\1\2\3"), -1},
        {"CMYK", frame("CMYK"), -1},
        {"Adobe CMYK", adobe(0) + frame("CMYK"), 0},
        {"Adobe YCCK", adobe(2) + frame("CMYK"), 2},
        {"grey", jfif + adobe(0) + frame("\1"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray built = decoderInput(FIF_JPEG, QByteArray("\xFF\xD8", 2) + c.segments + "\xFF\xD9");
        const bool hasAdobe = built.mid(2, 2) == "\xFF\xEE";
        EXPECT_EQ(hasAdobe, c.transform >= 0);
        if (hasAdobe) {
            EXPECT_EQ(int(std::uint8_t(built[17])), c.transform);
        }
    }
}
