/*
 * Opens a path as a regular file or refuses it, and turns file bytes into text or refuses their
 * encoding. openDescriptor does the opening both for openRegularFile, which hands the descriptor
 * to a QFile, and for readRegularFile, which reads to the end under a byte bound. readTextFile
 * chains readRegularFile and decodeTextFile; the latter looks for byte-order marks first, then for
 * NUL bytes, then for broken UTF-8. No state is kept between calls, and a failure travels back as
 * an Error.
 */
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrel {

namespace {

FileKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

Error notAFile(const QString& path, FileKind kind)
{
    return Error(
        -1,
        QStringLiteral("%1 is not a file but %2: only files are read.").arg(shown(path), fileKindText(kind)));
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A larger unit is used only where it divides the bound exactly, so the message never rounds:
// 5242880 gives "5 MB", 2048 gives "2 KB", and 1536 stays "1536 bytes".
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Opens without waiting and checks what was opened; the descriptor, or why not.
Result<int> openDescriptor(const QString& path, struct stat* st)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        // O_NONBLOCK lets the open of a pipe without a writer return at once, O_NOCTTY keeps a
        // terminal from becoming the controlling one, and O_CLOEXEC closes the descriptor on exec.
        // A signal can interrupt the call, hence the retry.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved first, because the stat() within fileKindOf can overwrite errno before the
        // messages below use it.
        const int code = errno;
        // A socket cannot be opened at all; say what it is all the same.
        if (const FileKind kind = fileKindOf(path); kind != FileKind::Missing && kind != FileKind::Regular)
            return notAFile(path, kind);
        if (code == ENOENT) return Error(-1, QStringLiteral("File not found: %1").arg(shown(path)), code);
        return Error(-1, QStringLiteral("%1 cannot be opened: %2").arg(shown(path), systemText(code)), code);
    }
    // A folder or a pipe can be opened for reading without error, so the kind is taken from the
    // descriptor, which stays bound to what was opened even when the path is replaced meanwhile.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        const FileKind kind = kindOfMode(st->st_mode);
        ::close(fd);
        return notAFile(path, kind);
    }
    // Reads of a regular file never wait; the flag is dropped all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The offset of the first byte that is no part of a UTF-8 character (over-long
// forms, surrogates and values past U+10FFFF included); -1 when all are.
qsizetype firstNonUtf8Byte(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = quint8(bytes[i]);
        int follow = 0;
        char32_t c = 0;
        // Bytes 0x80 to 0xC1 cannot begin a character: they are continuation bytes or would start
        // over-long two-byte forms. From 0xF5 on the value would pass U+10FFFF. Both ranges fall
        // to the last branch.
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            follow = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            follow = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            follow = 3;
            c = b & 0x07;
        } else {
            return i;
        }
        // The last byte needed is at i + follow, so a character cut off by the end is reported at
        // its first byte: a three-byte lead at offset 4 of 6 bytes returns 4.
        if (i + follow >= n) return i;
        for (int k = 1; k <= follow; ++k) {
            const auto f = quint8(bytes[i + k]);
            if ((f & 0xC0) != 0x80) return i;
            // Each continuation byte adds six bits: for C3 A9, c starts as 3 and becomes 3 * 64 +
            // 0x29 = 0xE9.
            c = (c << 6) | (f & 0x3F);
        }
        // The lead byte alone lets some over-long forms through: E0 80 80 decodes to 0, below the
        // 0x800 a three-byte form must reach, and is refused here.
        const char32_t least = follow == 1 ? 0x80 : follow == 2 ? 0x800 : 0x10000;
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
        i += follow + 1;
    }
    return -1;
}

// UTF-16 saved without its mark: every other byte of plain letters is 0.
QString markLessUtf16(const QByteArray& bytes)
{
    qsizetype even = 0, odd = 0;
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i < n; ++i)
        if (bytes[i] == '\0') ++(i % 2 ? odd : even);
    // "AB" in little-endian is 41 00 42 00: n is 4, odd is 2, more than 4 / 4, and even is 0. One
    // NUL on the other side leaves the order undecided and the result empty.
    if (odd > n / 4 && even == 0) return QStringLiteral("UTF-16 little-endian without its byte-order mark");
    if (even > n / 4 && odd == 0) return QStringLiteral("UTF-16 big-endian without its byte-order mark");
    return {};
}

Error wrongEncoding(const QString& path, const QString& encoding)
{
    return Error(-1, QStringLiteral("%1 is saved as %2, which is not read: save it as UTF-8, or as UTF-16 "
                                    "with its byte-order mark.")
                         .arg(shown(path), encoding));
}

} // namespace

// A stat() that fails for another reason, such as a folder on the way that may not be searched,
// also gives Missing, so Missing does not prove that nothing is there.
FileKind fileKindOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return FileKind::Missing;
    return kindOfMode(st.st_mode);
}

QString fileKindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
        return QStringLiteral("nothing");
    case FileKind::Regular:
        return QStringLiteral("a file");
    case FileKind::Folder:
        return QStringLiteral("a folder");
    case FileKind::Pipe:
        return QStringLiteral("a named pipe");
    case FileKind::Device:
        return QStringLiteral("a device");
    case FileKind::Socket:
        return QStringLiteral("a socket");
    case FileKind::Other:
        break;
    }
    return QStringLiteral("something other than a file");
}

Status refuseSpecialFile(const QString& path)
{
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::Missing || kind == FileKind::Regular) return {};
    return notAFile(path, kind);
}

Status openRegularFile(QFile& file, const QString& path)
{
    struct stat st
    {
    };
    const Result<int> fd = openDescriptor(path, &st);
    if (!fd) return fd.error();
    if (!file.open(*fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(*fd);
        return Error(-1, QStringLiteral("%1 cannot be opened: %2").arg(shown(path), file.errorString()));
    }
    return {};
}

Result<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    struct stat st
    {
    };
    const Result<int> opened = openDescriptor(path, &st);
    if (!opened) return opened.error();
    const int fd = *opened;
    const auto tooLarge = [&](qint64 size) {
        return Error(-1, QStringLiteral("%1 is larger than %2 (%3 bytes): it is not read.")
                             .arg(shown(path), sizeText(maxBytes))
                             .arg(size));
    };
    // A size equal to maxBytes passes. Some files, such as many under /proc, report 0 bytes yet
    // deliver data, so the loop below checks the bound too.
    if (st.st_size > maxBytes) {
        ::close(fd);
        return tooLarge(st.st_size);
    }
    // The size is read again as the bytes come: a file that grows meanwhile
    // is still read no further than the bound.
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            return Error(-1, QStringLiteral("%1 cannot be read: %2").arg(shown(path), systemText(code)),
                         code);
        }
        if (got == 0) break;
        // Checked before the append, so bytes never holds more than maxBytes: with a bound of
        // 100000 and 65536 bytes held, a block of 40000 is refused. The size reported is then what
        // was read so far.
        if (bytes.size() + got > maxBytes) {
            ::close(fd);
            return tooLarge(bytes.size() + got);
        }
        bytes.append(block, qsizetype(got));
    }
    ::close(fd);
    return bytes;
}

Result<QString> decodeTextFile(const QByteArray& bytes, const QString& path)
{
    const auto startsWith = [&bytes](const char* mark, int length) {
        return bytes.size() >= length && std::memcmp(bytes.constData(), mark, size_t(length)) == 0;
    };
    // Has to come before the UTF-16 test, because the UTF-32 little-endian mark begins with FF FE,
    // the whole UTF-16 little-endian mark.
    if (startsWith("\xFF\xFE\0\0", 4)) return wrongEncoding(path, QStringLiteral("UTF-32 little-endian"));
    if (startsWith("\0\0\xFE\xFF", 4)) return wrongEncoding(path, QStringLiteral("UTF-32 big-endian"));
    const bool littleEndian = startsWith("\xFF\xFE", 2);
    if (littleEndian || startsWith("\xFE\xFF", 2)) {
        const QString encoding =
            littleEndian ? QStringLiteral("UTF-16 little-endian") : QStringLiteral("UTF-16 big-endian");
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(2));
        if (decoder.hasError() || bytes.size() % 2 != 0)
            return Error(-1, QStringLiteral("%1 is marked as %2 but is no whole %2 text: it is not read.")
                                 .arg(shown(path), encoding));
        return text;
    }
    const QByteArrayView body = startsWith("\xEF\xBB\xBF", 3) ? QByteArrayView(bytes).sliced(3) : bytes;
    // NUL is valid UTF-8, so firstNonUtf8Byte would let it pass; UTF-16 letters without a mark
    // have to be caught here.
    if (body.contains('\0')) {
        const QString utf16 = markLessUtf16(bytes);
        return wrongEncoding(path,
                             utf16.isEmpty() ? QStringLiteral("binary data (it holds NUL bytes)") : utf16);
    }
    // The offset shown counts from the start of the file: with a three-byte mark removed, byte 10
    // of body is reported as 13.
    if (const qsizetype bad = firstNonUtf8Byte(body); bad >= 0)
        return wrongEncoding(path, QStringLiteral("an 8-bit code page (byte 0x%1 at offset %2 is no UTF-8)")
                                       .arg(quint8(body[bad]), 2, 16, QLatin1Char('0'))
                                       .arg(bad + (bytes.size() - body.size())));
    return QString::fromUtf8(body);
}

Result<QString> readTextFile(const QString& path, qint64 maxBytes)
{
    const Result<QByteArray> bytes = readRegularFile(path, maxBytes);
    if (!bytes) return bytes.error();
    return decodeTextFile(*bytes, path);
}

} // namespace vendrel
