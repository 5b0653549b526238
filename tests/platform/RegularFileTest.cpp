/*
 * Checks that paths which are not regular files are refused promptly, that file size limits hold,
 * and that text files are decoded by their encoding. The first test crosses a table of ways to
 * open a path with the special files from the support code, running each pair in a child process
 * so that a hanging open cannot block the suite. The child hands its refusal text back in a
 * ChildOutcome, which the parent compares with the expected wording. The other two tests run
 * in-process, on small files written here and on byte arrays passed straight to the decoder.
 */
#include "platform/RegularFile.h"

#include "ChildRun.h"
#include "platform/db/Connection.h"
#include "platform/db/OutsideDatabase.h"
#include "platform/office/XlsxReader.h"
#include "platform/office/ZipPackageReader.h"
#include "platform/zip/ZipArchive.h"
#include "support/NonRegularFiles.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Puts the byte-order mark first, then each 16-bit unit in the chosen order: "ü" (0x00FC) becomes
// FC 00 little-endian and 00 FC big-endian. Callers wanting text without the mark drop the first
// two bytes.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        // The explicit length of 1 matters: the high byte of a Latin letter is zero and would
        // otherwise count as the end of a string.
        out += littleEndian ? QByteArray{&low, 1} + QByteArray{&high, 1}
                            : QByteArray{&high, 1} + QByteArray{&low, 1};
    }
    return out;
}

// A short write counts as failure too. The file is closed when f goes out of scope, so the bytes
// can be read as soon as this returns.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Each way the platform opens a file the operator names refuses a pipe, a
// device, a socket and a folder at once, naming the path and what it is.
// Each runs in a child stopped after a few seconds: an open that waits for a
// pipe's writer, or a read of /dev/zero, never finishes there.
TEST(RegularFile, NonRegularFilesAreRefusedAtOnceOnEveryWayIn)
{
    QTemporaryDir dir;
    // Each entry reduces its own result type to one string, so that a single loop can judge them
    // all. To cover a further way of opening a file, add an entry that returns the error's
    // description, or an empty string on success.
    const struct Way
    {
        const char* name;
        std::function<QString(const QString&)> open; // the refusal's text; empty when it opened
    } ways[] = {
        {"refuseSpecialFile",
         [](const QString& p) {
             const Status s = refuseSpecialFile(p);
             return s ? QString() : s.error().description;
         }},
        {"openRegularFile",
         [](const QString& p) {
             QFile f;
             const Status s = openRegularFile(f, p);
             return s ? QString() : s.error().description;
         }},
        {"readRegularFile",
         [](const QString& p) {
             auto r = readRegularFile(p, 1 << 20);
             return r ? QString() : r.error().description;
         }},
        {"readTextFile",
         [](const QString& p) {
             auto r = readTextFile(p, 1 << 20);
             return r ? QString() : r.error().description;
         }},
        {"a workbook",
         [](const QString& p) {
             auto r = office::readWorkbook(p);
             return r ? QString() : r.error().description;
         }},
        {"a workbook's sheet names",
         [](const QString& p) {
             auto r = office::readWorksheetNames(p);
             return r ? QString() : r.error().description;
         }},
        {"an .xls workbook",
         [](const QString& p) {
             auto r = office::readXlsWorkbook(p);
             return r ? QString() : r.error().description;
         }},
        {"a zip package",
         [](const QString& p) {
             auto r = office::ZipPackageReader::open(p);
             return r ? QString() : r.error().description;
         }},
        {"a zip archive",
         [](const QString& p) {
             auto r = ZipArchive::open(p, ZipArchive::Mode::ReadOnly);
             return r ? QString() : r.error().description;
         }},
        {"an SQLite file",
         [](const QString& p) {
             QString why;
             Connection db = Connection::openSqlite(p, &why);
             return db.isOpen() ? QString() : why;
         }},
        {"an outside database",
         [](const QString& p) {
             auto r = openOutsideDatabase(p);
             return r ? QString() : r.error().description;
         }},
        {"an outside database read from a copy",
         [](const QString& p) {
             auto r = openOutsideDatabaseCopy(p);
             return r ? QString() : r.error().description;
         }},
        {"a copy of an outside database",
         [&dir](const QString& p) {
             const Status s = copyOutsideDatabaseFile(p, dir.filePath("copy.mdb"));
             return s ? QString() : s.error().description;
         }},
    };
    int made = 0;
    for (const SpecialFile& special : specialFiles()) {
        // The counter gives every special file a fresh path: f0.mdb, f1.mdb and so on.
        const QString path = dir.filePath(QStringLiteral("f%1.mdb").arg(made++));
        ASSERT_TRUE(special.make(path)) << special.name;
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(special.name) + " through " + way.name);
            const ChildOutcome o = runInChild(
                [&](ChildOutcome& out) {
                    const QString refusal = way.open(path);
                    // Success is turned round here: the child succeeds when the open was refused.
                    // An empty text means that the path was opened.
                    out.succeeded = !refusal.isEmpty();
                    // The text travels in a fixed-size array, so a longer refusal is cut at its
                    // end.
                    std::strncpy(out.description, refusal.toUtf8().constData(), sizeof out.description - 1);
                },
                5);
            // This is checked first because the other fields mean something only if the child
            // ended by itself within its five seconds.
            ASSERT_TRUE(o.finished) << "it waited or read without end";
            EXPECT_TRUE(o.succeeded) << "it was opened";
            EXPECT_TRUE(QString::fromUtf8(o.description).contains(specialFileRefusal(path, special)))
                << o.description;
            // Stricter than the child's limit of five seconds: a refusal that comes only after a
            // long wait fails as well.
            EXPECT_LT(o.wallSeconds, 2.0);
        }
    }
    // The companion of a database: a pipe as its log is refused, not waited on.
    const QString db = dir.filePath("with-pipe-log.mdb");
    {
        Connection made = Connection::openSqlite(db, nullptr, true, false);
        QSqlQuery q(made.database());
        ASSERT_TRUE(runQuery(q, "CREATE TABLE T(A)"));
        // The query is finished before the connection is closed, so that no statement still holds
        // the database.
        q.finish();
        made.close();
    }
    // SQLite keeps a database's write-ahead log beside it under the same name plus "-wal", so a
    // copy that takes the log along would meet this pipe. The database itself is a regular file,
    // so the refusal can come only from its companion.
    ASSERT_TRUE(makePipe(db + "-wal"));
    const ChildOutcome o = runInChild(
        [&](ChildOutcome& out) {
            const Status s = copyOutsideDatabaseFile(db, dir.filePath("copy2.mdb"));
            out.succeeded = !s.ok();
            if (!s) describe(out, s.error());
        },
        5);
    ASSERT_TRUE(o.finished);
    EXPECT_TRUE(o.succeeded);
    EXPECT_TRUE(QString::fromUtf8(o.description).contains(db + "-wal is not a file but a named pipe"))
        << o.description;
}

// A regular file, and a link to one, are read as they are; past the bound
// a file is refused by its size before it is read.
TEST(RegularFile, RegularFilesAreReadWithinTheirBound)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.ini");
    ASSERT_TRUE(write(file, QByteArray(1024, 'x')));
    ASSERT_TRUE(QFile::link(file, dir.filePath("link.ini")));
    for (const QString& path : {file, dir.filePath("link.ini")}) {
        EXPECT_TRUE(refuseSpecialFile(path).ok());
        // The bound is inclusive: 1024 bytes pass a limit of 1024, while the limit of 1023 below
        // refuses the same file.
        auto bytes = readRegularFile(path, 1024);
        ASSERT_TRUE(bytes.ok()) << bytes.error().description.toStdString();
        EXPECT_EQ(bytes->size(), 1024);
    }
    auto tooLarge = readRegularFile(file, 1023);
    ASSERT_FALSE(tooLarge.ok());
    // The message gives both the limit and the file's real size.
    EXPECT_EQ(tooLarge.error().description,
              file + " is larger than 1023 bytes (1024 bytes): it is not read.");
    auto megabyte = readRegularFile(file, 1);
    ASSERT_FALSE(megabyte.ok());
    EXPECT_TRUE(megabyte.error().description.contains("larger than 1 bytes"));
    // A missing file is no special file; reading it says it is not found.
    EXPECT_TRUE(refuseSpecialFile(dir.filePath("none")).ok());
    auto missing = readRegularFile(dir.filePath("none"), 10);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().description, "File not found: " + dir.filePath("none"));
}

// Text as editors save it: UTF-8 with or without its mark, UTF-16 either way
// round with its mark, read alike; any other encoding is refused by name.
TEST(RegularFile, TextFilesAreReadInTheEncodingsEditorsSave)
{
    // The non-ASCII letters make the encodings differ in their bytes, and the CRLF line ends must
    // come back unchanged.
    const QString text =
        QStringLiteral("[Installation]\r\nSUPERVISED=1\r\nSITECODE=1234\r\nNAME=Schüle 学校\r\n");
    // Arrays containing zero bytes are given their length, or they would end at the first zero.
    // The UTF-32 little-endian mark begins with the same FF FE as the UTF-16 one, so the decoder
    // has to tell them apart. Offsets count from the start of the file: 14 bytes of the first line
    // plus 8 of "NAME=Sch" give 22, and a 3-byte mark plus "NAME=" gives 8.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* refusal; // empty: read as `text`
    } cases[] = {
        {"UTF-8", text.toUtf8(), ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8(), ""},
        {"UTF-16 little-endian", utf16(text, true), ""},
        {"UTF-16 big-endian", utf16(text, false), ""},
        {"UTF-16 without its mark", utf16(text, true).mid(2),
         "UTF-16 little-endian without its byte-order mark"},
        {"UTF-16 big-endian without its mark", utf16(text, false).mid(2),
         "UTF-16 big-endian without its byte-order mark"},
        {"UTF-32", QByteArray("\xFF\xFE\0\0[\0\0\0", 8), "is saved as UTF-32 little-endian"},
        {"UTF-32 big-endian", QByteArray("\0\0\xFE\xFF\0\0\0[", 8), "is saved as UTF-32 big-endian"},
        {"Latin-1", QByteArray("SITECODE=1234\nNAME=Sch\xFCle\n"), "byte 0xfc at offset 22 is no UTF-8"},
        {"Latin-1 after a UTF-8 mark", QByteArray("\xEF\xBB\xBFNAME=\xE9"),
         "byte 0xe9 at offset 8 is no UTF-8"},
        {"cut UTF-16", utf16(text, true).chopped(1), "is marked as UTF-16 little-endian but is no whole"},
        {"binary", QByteArray("PK\x03\x04\0\0\x14\0", 8), "binary data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The decoder works on the bytes alone; no such file exists, and the path serves only to
        // begin the error message.
        const Result<QString> read = decodeTextFile(c.bytes, "/x/install.ini");
        if (*c.refusal == '\0') {
            ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
            EXPECT_EQ(*read, text);
        } else {
            // The decoded text is printed only if this assertion fails, which is exactly when
            // there is a text to print.
            ASSERT_FALSE(read.ok()) << read->toStdString();
            EXPECT_TRUE(read.error().description.startsWith("/x/install.ini is "))
                << read.error().description.toStdString();
            EXPECT_TRUE(read.error().description.contains(QString::fromUtf8(c.refusal)))
                << read.error().description.toStdString();
        }
    }
}
