#include "platform/WholeFile.h"
#include "platform/office/DocxDocument.h"
#include "platform/zip/ZipArchive.h"

#include "support/FullDisk.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace vendrel;
using namespace vendrel::office;
using namespace vendrel::test;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 13) % 26);
    return bytes;
}

// One way of writing a file to `path`, as a program's writer does.
struct Writer
{
    const char* name;
    std::function<Status(const QString& path)> write;
    bool replacesAnOldFile = true;
};

// `root` holds the archive and the part the archive writers read.
std::vector<Writer> writers(const QString& root)
{
    return {
        {"QSaveFile of one small write",
         [](const QString& path) {
             QSaveFile file(path);
             if (!file.open(QIODevice::WriteOnly)) return Status(Error(-1, file.errorString()));
             // Qt reports the bytes of a small write as written at once.
             if (file.write(pattern(3000)) != 3000) return Status(Error(-1, file.errorString()));
             return commitWholeFile(file);
         }},
        {"QSaveFile of many writes beyond its buffer",
         [](const QString& path) {
             QSaveFile file(path);
             if (!file.open(QIODevice::WriteOnly)) return Status(Error(-1, file.errorString()));
             for (int i = 0; i < 12; ++i)
                 if (file.write(pattern(5000)) != 5000) {
                     const QString why = writeFailureCause(file);
                     file.cancelWriting();
                     return Status(cannotWriteFile(path, why));
                 }
             return commitWholeFile(file);
         }},
        {"bytes written whole", [](const QString& path) { return writeWholeFile(path, pattern(9000)); }},
        {"Word document",
         [](const QString& path) {
             DocxDocument doc;
             for (int i = 0; i < 40; ++i)
                 doc.addShape(DocxGeometry::Rectangle, 10 + i, 20, 30, 40).name =
                     QStringLiteral("R%1").arg(i);
             return doc.save(path);
         }},
        {"entry extracted from an archive",
         [root](const QString& path) {
             const QString source = root + QStringLiteral("/source.zip");
             auto zip = ZipArchive::open(source, ZipArchive::Mode::ReadOnly);
             if (!zip) return Status(zip.error());
             return zip->extractEntry(0, path);
         }},
        {"archive made",
         [root](const QString& path) {
             auto zip = ZipArchive::open(path, ZipArchive::Mode::CreateOrUpdate);
             if (!zip) return Status(zip.error());
             if (Status s = zip->addFile(QStringLiteral("part.bin"), root + QStringLiteral("/part.bin")); !s)
                 return s;
             return zip->close();
         },
         false},
    };
}

} // namespace

// A file the disk did not take whole is never put in place: the writer
// fails naming the file and the cause, and the folder holds what it held
// (the old file under the name, or nothing). Each writer is first run with
// room to learn its file's size, then with no room, half the room, and one
// byte too few.
TEST(WholeFile, AFileTheDiskDidNotTakeWholeIsNeverPutInPlace)
{
    QTemporaryDir dir;
    // Random bytes, which no archive packs smaller.
    QByteArray noise(30000, Qt::Uninitialized);
    QRandomGenerator(143).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    putFile(dir.filePath("part.bin"), noise);
    {
        auto zip = ZipArchive::open(dir.filePath("source.zip"), ZipArchive::Mode::CreateOrUpdate);
        ASSERT_TRUE(zip);
        ASSERT_TRUE(zip->addFile("part.bin", dir.filePath("part.bin")));
        ASSERT_TRUE(zip->close());
    }
    int row = 0;
    for (const Writer& writer : writers(dir.path())) {
        SCOPED_TRACE(writer.name);
        const QString folder = dir.filePath(QString::number(++row));
        ASSERT_TRUE(QDir().mkpath(folder + "/room"));
        const Status roomy = writer.write(folder + "/room/out.file");
        ASSERT_TRUE(roomy) << roomy.error().description.toStdString();
        const qint64 size = QFileInfo(folder + "/room/out.file").size();
        ASSERT_GT(size, 1000);

        for (const qint64 room : {qint64(0), size / 2, size - 1}) {
            SCOPED_TRACE(room);
            const QString target = folder + "/out.file";
            if (writer.replacesAnOldFile) putFile(target, "the earlier export");
            const QStringList before = namesIn(folder);
            Status written;
            {
                FullDisk disk(room);
                written = writer.write(target);
            }
            ASSERT_FALSE(written) << "a cut file was told written";
            EXPECT_TRUE(written.error().description.contains(target))
                << written.error().description.toStdString();
            EXPECT_TRUE(written.error().description.contains("File too large"))
                << written.error().description.toStdString();
            EXPECT_EQ(namesIn(folder), before);
            if (writer.replacesAnOldFile) {
                EXPECT_EQ(fileBytes(target), "the earlier export");
            }
            QFile::remove(target);
        }
    }
}

// A file another library wrote by name is checked for its size and synced;
// a shortfall names the file the operator asked for, not the temporary.
TEST(WholeFile, AWrittenFileShorterThanItsBytesNamesTheExport)
{
    QTemporaryDir dir;
    putFile(dir.filePath(".export.xlsx.Ab12Cd"), pattern(10));
    EXPECT_TRUE(syncWrittenFile(dir.filePath(".export.xlsx.Ab12Cd"), dir.filePath("export.xlsx"), 10));
    const Status short_ =
        syncWrittenFile(dir.filePath(".export.xlsx.Ab12Cd"), dir.filePath("export.xlsx"), 20);
    ASSERT_FALSE(short_);
    EXPECT_EQ(short_.error().description, "Path/File access error: cannot write " +
                                              dir.filePath("export.xlsx") +
                                              " (only 10 of its 20 bytes reached the disk)");
    const Status missing = syncWrittenFile(dir.filePath("gone"), dir.filePath("export.xlsx"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().description.contains(dir.filePath("export.xlsx") + " (No such file"))
        << missing.error().description.toStdString();
}

// On a real file system that fills up (a tmpfs of 64 KB, which only root
// can mount) the cause is the disk's own.
TEST(WholeFile, ARealFullFileSystemIsToldAsSuch)
{
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no file system of 64 KB can be mounted here (that takes root): the file size "
                        "limit of the other tests stands in for it";
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    const QString target = dir.filePath("report.csv");
    putFile(target, "old");
    {
        // As much as the file system takes.
        QFile filler(dir.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(pattern(1024)) == 1024) {
        }
    }
    const Status written = writeWholeFile(target, pattern(3000));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().description,
              "Path/File access error: cannot write " + target + " (No space left on device)");
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"filler", "report.csv"}));
    EXPECT_EQ(fileBytes(target), "old");
}
