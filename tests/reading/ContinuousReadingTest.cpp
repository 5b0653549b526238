// Continuous reading: which files of a watched folder are ready, and the
// online-test file names.

#include "reading/ContinuousReading.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace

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
