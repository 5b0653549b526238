/*
 * Makes sure that written bytes are on the disk before success is told, and words the failure when
 * they are not. checkOnDisk compares the size and syncs; commitWholeFile runs it on a QSaveFile
 * before the rename, and syncWrittenFile runs it on a file reopened by name. writeWholeFile ends
 * in the first, while syncWrittenPackage starts with the second and then reads the zip's end and,
 * if asked, its parts. Failures pass through cannotWriteFile, whose system number isOutOfSpace
 * later reads.
 */
#include "platform/WholeFile.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrel {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// fsync fails with these where the file system cannot sync at all, which
// says nothing about the bytes.
bool syncUnsupported(int error)
{
    return error == EINVAL || error == EROFS || error == ENOTSUP;
}

// The size check and the sync of an open descriptor; the cause of a
// failure, or an empty text.
QString checkOnDisk(int fd, qint64 expectedSize, int* systemError)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        *systemError = errno;
        return errnoText(errno);
    }
    // A negative expectedSize skips this test, and a larger file passes it. A short file sets no
    // errno of its own, so ENOSPC is given for isOutOfSpace to recognise.
    if (expectedSize >= 0 && qint64(st.st_size) < expectedSize) {
        *systemError = ENOSPC;
        return QStringLiteral("only %1 of its %2 bytes reached the disk")
            .arg(qint64(st.st_size))
            .arg(expectedSize);
    }
    if (::fsync(fd) != 0 && !syncUnsupported(errno)) {
        *systemError = errno;
        return errnoText(errno);
    }
    return {};
}

} // namespace

Error cannotWriteFile(const QString& path, const QString& cause, int systemError)
{
    Error e =
        errors::pathAccess(QStringLiteral("cannot write %1 (%2)").arg(QDir::toNativeSeparators(path), cause));
    e.systemError = systemError;
    return e;
}

bool isOutOfSpace(const Error& error)
{
    for (const int number : {ENOSPC, EDQUOT, EFBIG}) {
        if (error.systemError == number) return true;
        // Covers errors whose systemError stayed 0 but whose text quotes the system's message.
        if (error.description.contains(errnoText(number), Qt::CaseInsensitive)) return true;
    }
    return error.description.contains(QLatin1String("database or disk is full"), Qt::CaseInsensitive);
}

namespace {

// The name of the first part (prefix*.xml) that does not end with `end`
// once inflated, or an empty text; a package libzip cannot read names
// itself.
QString partCutShort(const QString& path, const QString& prefix, const QByteArray& end)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) return QFileInfo(path).fileName();
    QString cut;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries && cut.isEmpty(); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".xml"))) continue;
        zip_file_t* part = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!part) {
            cut = name;
            break;
        }
        QByteArray tail;
        char buffer[64 * 1024];
        zip_int64_t got = 0;
        while ((got = zip_fread(part, buffer, sizeof buffer)) > 0) {
            tail.append(buffer, qsizetype(got));
            // The last 1024 bytes are kept, so an end that is split between two reads is still
            // found whole while a large part never fills the memory.
            if (tail.size() > 4096) tail = tail.right(1024);
        }
        zip_fclose(part);
        // A negative count is a failed read, for instance data that does not inflate; the part
        // then counts as cut even if its tail looks right.
        if (got < 0 || !tail.trimmed().endsWith(end)) cut = name;
    }
    zip_discard(archive);
    return cut;
}

} // namespace

Status syncWrittenPackage(const QString& path, const QString& shownAs, const QString& partPrefix,
                          const QByteArray& partEnd)
{
    if (Status synced = syncWrittenFile(path, shownAs); !synced) return synced;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return cannotWriteFile(shownAs, file.errorString());
    // The end record: "PK\5\6", 18 bytes, then its comment (at most 65,535).
    constexpr qint64 record = 22;
    const qint64 size = file.size();
    const qint64 tail = std::min<qint64>(size, record + 65535);
    QByteArray end;
    if (file.seek(size - tail)) end = file.read(tail);
    // Searches backwards, since the four signature bytes can also occur by chance within the
    // comment or the packed data. The test on at > 0 matters: lastIndexOf takes a start of -1 as
    // the last position and would begin again from the end.
    for (qsizetype at = end.lastIndexOf("PK\x05\x06"); at >= 0 && end.size() == tail;
         at = at > 0 ? end.lastIndexOf("PK\x05\x06", at - 1) : -1) {
        if (end.size() - at < record) continue;
        // The comment's length is little-endian: bytes 05 01 give 5 + 256 = 261. The record counts
        // only if its 22 bytes and that comment end exactly where the file does.
        const int comment = quint8(end.at(at + 20)) | quint8(end.at(at + 21)) << 8;
        if (at + record + comment != end.size()) continue;
        if (partPrefix.isEmpty()) return {};
        if (const QString cut = partCutShort(path, partPrefix, partEnd); !cut.isEmpty())
            return cannotWriteFile(shownAs, QStringLiteral("its part %1 was cut short on the disk").arg(cut),
                                   ENOSPC);
        return {};
    }
    return cannotWriteFile(shownAs, QStringLiteral("the package ends before its directory does"), ENOSPC);
}

QString writeFailureCause(const QFileDevice& file)
{
    const int error = errno;
    return error != 0 ? errnoText(error) : file.errorString();
}

Status commitWholeFile(QSaveFile& file, QString* cause)
{
    const QString target = file.fileName();
    auto dropped = [&](const QString& why, int systemError) {
        file.cancelWriting();
        if (cause) *cause = why;
        return Status(cannotWriteFile(target, why, systemError));
    };
    if (!file.isOpen())
        return dropped(file.errorString().isEmpty() ? QStringLiteral("it is not open") : file.errorString(),
                       0);
    // A failed write before (a short write of a large buffer) already
    // stands in error().
    if (file.error() != QFileDevice::NoError) return dropped(file.errorString(), 0);
    // Cleared so that a number left by an earlier call is not taken for the cause of a failed
    // flush.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // After a short write Qt knows no cause ("Unknown error"); the
        // system's is that of the write that failed.
        const int flushError = errno;
        return dropped(flushError != 0 ? errnoText(flushError) : file.errorString(), flushError);
    }
    int systemError = 0;
    // Comes after the flush, because fstat sees no bytes still in Qt's buffer, and before
    // commit(), so a failure leaves the old file in place. pos() stands for the size written, so
    // the writer has to finish at the end of its data.
    if (const QString why = checkOnDisk(file.handle(), file.pos(), &systemError); !why.isEmpty())
        return dropped(why, systemError);
    if (!file.commit()) {
        if (cause) *cause = file.errorString();
        return Status(cannotWriteFile(target, file.errorString()));
    }
    return {};
}

Status writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return cannotWriteFile(path, file.errorString());
    // writeFailureCause reads errno, so an old value must not be left in it.
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const QString cause = writeFailureCause(file);
        file.cancelWriting();
        return cannotWriteFile(path, cause);
    }
    return commitWholeFile(file);
}

Status syncWrittenFile(const QString& path, const QString& shownAs, qint64 expectedSize)
{
    // A read-only descriptor is enough, as fsync works on the file and not on one descriptor's
    // writes. Bytes the writing library still buffers are not seen, so it must have flushed or
    // closed the file before.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return cannotWriteFile(shownAs, errnoText(errno), errno);
    int systemError = 0;
    const QString cause = checkOnDisk(fd, expectedSize, &systemError);
    ::close(fd);
    if (!cause.isEmpty()) return cannotWriteFile(shownAs, cause, systemError);
    return {};
}

} // namespace vendrel
