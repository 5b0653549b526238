// Small files whose headers lie: each is refused quickly and without the
// memory its header asks for, or read. The files are made in code, byte by
// byte (HostileImageFiles.h).

#include "HostileImageFiles.h"
#include "ImageTestFiles.h"

#include "platform/image/ImageLoader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendrel;

namespace {

// What one load did, as a child process saw it.
struct LoadOutcome
{
    bool loaded = false;
    int errorNumber = 0;
    char description[256] = {};
    int rasterWidth = 0;
    int rasterHeight = 0;
    double seconds = 0;
    long peakGrowthKb = 0; // growth of the child's peak resident memory
    bool finished = false;
};

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Loads the file in a child process, so that its peak resident memory is the
// load's alone (a forked child starts with the parent's resident size as its
// peak). A child that does not finish within 20 s is stopped.
LoadOutcome loadInChild(const QString& path)
{
    LoadOutcome outcome;
    int channel[2];
    if (pipe(channel) != 0) return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(20);
        LoadOutcome o;
        const long before = peakResidentKb();
        const auto start = std::chrono::steady_clock::now();
        Result<LoadedSheet> sheet = loadSheetImage(path, {});
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        o.peakGrowthKb = before < 0 ? -1 : peakResidentKb() - before;
        o.loaded = sheet.ok();
        if (sheet) {
            o.rasterWidth = sheet->raster.width();
            o.rasterHeight = sheet->raster.height();
        } else {
            o.errorNumber = sheet.error().number;
            std::strncpy(o.description, sheet.error().description.toUtf8().constData(),
                         sizeof o.description - 1);
        }
        o.finished = true;
        const ssize_t written = write(channel[1], &o, sizeof o);
        _exit(written == ssize_t(sizeof o) ? 0 : 1);
    }
    close(channel[1]);
    if (child > 0) {
        const ssize_t got = read(channel[0], &outcome, sizeof outcome);
        if (got != ssize_t(sizeof outcome)) outcome.finished = false;
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(channel[0]);
    return outcome;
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
        const LoadOutcome o = loadInChild(path);
        ASSERT_TRUE(o.finished) << "the load did not finish";
        EXPECT_LT(o.seconds, 1.0);
        EXPECT_GE(o.peakGrowthKb, 0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        if (!c.refusal) {
            EXPECT_TRUE(o.loaded) << o.description;
            EXPECT_GT(o.rasterWidth, 0);
            EXPECT_LE(o.rasterWidth, 10200);
            EXPECT_LE(o.rasterHeight, 10200);
            continue;
        }
        EXPECT_FALSE(o.loaded);
        EXPECT_EQ(o.errorNumber, ImageErrorNoPicture);
        EXPECT_NE(std::strstr(o.description, c.refusal), nullptr) << o.description;
    }
    // As small as the files they stand for: the damage is in the header alone.
    EXPECT_EQ(test::hugeFrameGif().size(), 797);
    EXPECT_EQ(test::floatRgbaTiff(20000, 20000, 262).size(), 262);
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
