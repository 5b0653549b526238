// Small files whose headers lie: each is refused quickly and without the
// memory its header asks for, or read. The files are made in code, byte by
// byte (HostileImageFiles.h).

#include "HostileImageFiles.h"
#include "ImageTestFiles.h"

#include "platform/image/ImageFileTools.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageRotation.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendrel;

namespace {

// What one piece of work did, as a child process saw it.
struct ChildOutcome
{
    bool succeeded = false;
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

void describe(ChildOutcome& o, const Error& error)
{
    o.errorNumber = error.number;
    std::strncpy(o.description, error.description.toUtf8().constData(), sizeof o.description - 1);
}

// Runs `work` in a child process, so that its peak resident memory is the
// work's alone (a forked child starts with the parent's resident size as its
// peak). A child that does not finish within 20 s is stopped.
ChildOutcome runInChild(const std::function<void(ChildOutcome&)>& work)
{
    ChildOutcome outcome;
    int channel[2];
    if (pipe(channel) != 0) return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(20);
        ChildOutcome o;
        const long before = peakResidentKb();
        const auto start = std::chrono::steady_clock::now();
        work(o);
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        o.peakGrowthKb = before < 0 ? -1 : peakResidentKb() - before;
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

ChildOutcome loadInChild(const QString& path)
{
    return runInChild([&](ChildOutcome& o) {
        Result<LoadedSheet> sheet = loadSheetImage(path, {});
        o.succeeded = sheet.ok();
        if (sheet) {
            o.rasterWidth = sheet->raster.width();
            o.rasterHeight = sheet->raster.height();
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
            EXPECT_GT(o.rasterWidth, 0);
            EXPECT_LE(o.rasterWidth, 10200);
            EXPECT_LE(o.rasterHeight, 10200);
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
