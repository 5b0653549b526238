/*
 * Exercises reading and writing zip archives on real files in a temporary folder. An archive is
 * opened in a mode, entries are added by name from source files, and close() is the step that puts
 * the result on disk; reading goes by entry index. The tests compare bytes before and after, and
 * check that a failed or abandoned operation leaves neither a changed archive nor a stray output
 * file. Failures come back as values to be tested, not as exceptions.
 */
#include "platform/zip/ZipArchive.h"

#include "HostileWorkbookFiles.h"
#include "platform/office/ZipPackageWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Makes repeatable bytes over the whole 0 to 255 range; the i / 13 term shifts the sequence so
// that it does not simply repeat every 256 bytes.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 13) & 0xff);
    return b;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The file closes when f goes out of scope, which flushes the bytes before a test opens the
    // path again.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ZipArchiveTest, RoundTrip)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath("sheets.zip");
    const QByteArray a = pattern(70000), b = "second";
    writeFile(dir.filePath("a.bin"), a);
    // The blank and the accented letter check that entry names survive the round trip as well as
    // the contents.
    writeFile(dir.filePath("b é.txt"), b);
    {
        auto zip = ZipArchive::open(zipPath, ZipArchive::Mode::CreateOrUpdate);
        ASSERT_TRUE(zip.ok()) << zip.error().description.toStdString();
        ASSERT_TRUE(zip->addFile("a.bin", dir.filePath("a.bin")).ok());
        ASSERT_TRUE(zip->addFile("b é.txt", dir.filePath("b é.txt")).ok());
        ASSERT_TRUE(zip->close().ok());
        // After a successful close the object no longer counts as open, so the archive is opened
        // afresh for reading.
        EXPECT_FALSE(zip->isOpen());
    }
    auto zip = ZipArchive::open(zipPath, ZipArchive::Mode::ReadOnly);
    ASSERT_TRUE(zip.ok());
    EXPECT_EQ(zip->entryNames(), QStringList({"a.bin", "b é.txt"}));
    ASSERT_TRUE(zip->extractEntry(0, dir.filePath("out_a")).ok());
    ASSERT_TRUE(zip->extractEntry(1, dir.filePath("out_b")).ok());
    EXPECT_EQ(readFile(dir.filePath("out_a")), a);
    EXPECT_EQ(readFile(dir.filePath("out_b")), b);
    // The archive has entries 0 and 1. An index past the end must fail before an output file is
    // created, or at least leave none behind.
    EXPECT_FALSE(zip->extractEntry(5, dir.filePath("out_c")).ok());
    EXPECT_FALSE(QFile::exists(dir.filePath("out_c")));
}

TEST(ZipArchiveTest, FailuresAreValues)
{
    QTemporaryDir dir;
    EXPECT_FALSE(ZipArchive::open(dir.filePath("missing.zip"), ZipArchive::Mode::ReadOnly).ok());
    writeFile(dir.filePath("not.zip"), "this is no archive at all, just text");
    // The file exists but is not an archive, so the failure comes from its content, unlike the
    // missing file above.
    auto bad = ZipArchive::open(dir.filePath("not.zip"), ZipArchive::Mode::Update);
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().description.isEmpty());

    // A source file that vanishes before the archive is written: close fails
    // and the archive on disk stays as it was.
    const QString zipPath = dir.filePath("keep.zip");
    writeFile(dir.filePath("x"), "x");
    {
        auto zip = ZipArchive::open(zipPath, ZipArchive::Mode::CreateOrUpdate);
        ASSERT_TRUE(zip->addFile("x", dir.filePath("x")).ok());
        ASSERT_TRUE(zip->close().ok());
    }
    // Taken after a good close, as the reference for the failed update below.
    const QByteArray before = readFile(zipPath);
    writeFile(dir.filePath("gone"), "soon gone");
    {
        auto zip = ZipArchive::open(zipPath, ZipArchive::Mode::Update);
        ASSERT_TRUE(zip.ok());
        const Status added = zip->addFile("gone", dir.filePath("gone"));
        // Removed between addFile() and close(), since the source may be read as late as close().
        QFile::remove(dir.filePath("gone"));
        // Either step may report the loss. If addFile() already failed, close() is not called and
        // the archive is simply dropped.
        EXPECT_FALSE(added.ok() && zip->close().ok());
    }
    EXPECT_EQ(readFile(zipPath), before);
}

TEST(ZipArchiveTest, DroppedWithoutCloseLeavesTheFileAlone)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("x"), "x");
    {
        // CreateOrUpdate on a path that does not exist yet: without close() not even an empty
        // archive may appear.
        auto zip = ZipArchive::open(dir.filePath("never.zip"), ZipArchive::Mode::CreateOrUpdate);
        ASSERT_TRUE(zip.ok());
        ASSERT_TRUE(zip->addFile("x", dir.filePath("x")).ok());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("never.zip")));
}

} // namespace

// An entry that inflates far beyond its stored size is not extracted,
// whatever its headers declare: the bytes actually inflated count.
TEST(ZipArchiveTest, AZipBombIsNotExtracted)
{
    QTemporaryDir dir;
    office::ZipPackageWriter writer;
    // 64 MiB of a single repeated byte deflate to a tiny fraction of that size.
    writer.addPart(QStringLiteral("bomb.bin"), QByteArray(64 * 1024 * 1024, '\0'));
    writer.addPart(QStringLiteral("small.txt"), QByteArray("small"));
    const Result<QByteArray> honest = writer.toBytes();
    ASSERT_TRUE(honest.ok());
    // The first pass declares the true size, so the header alone could give the entry away. The
    // second declares 1,000 bytes, so a check of the header would let it through.
    for (const bool lying : {false, true}) {
        SCOPED_TRACE(lying ? "declaring 1,000 bytes" : "declaring its size");
        const QString path = dir.filePath(lying ? "lying.zip" : "honest.zip");
        writeFile(path, lying ? test::withDeclaredSize(*honest, "bomb.bin", 1000) : *honest);
        auto zip = ZipArchive::open(path, ZipArchive::Mode::ReadOnly);
        ASSERT_TRUE(zip.ok());
        const Status bomb = zip->extractEntry(0, dir.filePath("bomb.out"));
        ASSERT_FALSE(bomb.ok());
        EXPECT_FALSE(QFile::exists(dir.filePath("bomb.out")));
        // The refusal concerns one entry: the small one in the same archive can still be extracted
        // afterwards.
        ASSERT_TRUE(zip->extractEntry(1, dir.filePath("small.out")).ok());
        EXPECT_EQ(readFile(dir.filePath("small.out")), "small");
    }
}
