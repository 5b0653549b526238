/*
 * Wraps a libzip archive so that changes are queued on the open handle and reach the disk only
 * through close(), while single entries can be copied out under size limits. The methods that add
 * or replace entries build a libzip source and pass its ownership to the archive, which reads it
 * when close() runs. All extractions from one archive draw on the same byte allowance. Failures
 * come back as an Error holding a libzip code, and an object dropped while still open discards
 * what was queued.
 */
#include "platform/zip/ZipArchive.h"

#include "platform/RegularFile.h"

#include "platform/WholeFile.h"
#include "platform/office/DocumentLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <cerrno>

namespace vendrel {

namespace {

// Copies the text out of e, so the caller may finish or reuse e afterwards.
Error zipError(zip_error_t* e)
{
    return Error(zip_error_code_zip(e), QString::fromUtf8(zip_error_strerror(e)), zip_error_code_system(e));
}

struct FileClose
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Frees a source only while the archive has not taken it. After a successful add or replace the
// pointer must be released, or the source would be freed twice.
struct SourceFree
{
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

} // namespace

// Runs when an archive is dropped or assigned over while still open; zip_discard frees the handle
// without writing to disk.
void ZipArchive::Discard::operator()(zip* z) const
{
    zip_discard(z);
}

// The allowance is set here once and is not refilled between extractions.
ZipArchive::ZipArchive(zip* z) : m_zip(z), m_extractLeft(office::kMaxExtractedBytes) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(const QString& path, Mode mode)
{
    int flags = 0;
    switch (mode) {
    case Mode::ReadOnly:
        flags = ZIP_RDONLY;
        break;
    case Mode::Update:
        flags = 0;
        break;
    case Mode::CreateOrUpdate:
        flags = ZIP_CREATE;
        break;
    }
    // Checked before zip_open, so a path refused here is never opened by libzip.
    if (Status regular = refuseSpecialFile(path); !regular) return regular.error();
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!z) {
        // zip_open reports only a code, since there is no handle to ask. The temporary zip_error_t
        // turns it into an Error with its number and system code; the description is then replaced
        // by one that names the path.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        Error err = zipError(&e);
        zip_error_fini(&e);
        err.description = path + QStringLiteral(": ") + zipOpenFailure(path, code);
        return err;
    }
    ZipArchive archive(z);
    archive.m_path = path;
    return archive;
}

QString zipOpenFailure(const QString& path, int code)
{
    if (code == ZIP_ER_NOENT && QFileInfo(path).isFile())
        return QStringLiteral(
            "the archive is damaged: an entry's size or place is missing from its directory");
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString why = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return why;
}

// Needs an open handle, so callers test m_zip first, and must run before another libzip call
// replaces the stored error.
Error ZipArchive::lastError() const
{
    return zipError(zip_get_error(m_zip.get()));
}

QStringList ZipArchive::entryNames() const
{
    QStringList names;
    if (!m_zip) return names;
    const zip_int64_t n = zip_get_num_entries(m_zip.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(m_zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An entry without a name still adds an empty string, so a position in the list stays
        // equal to the index extractEntry() takes.
        names << (name ? QString::fromUtf8(name) : QString());
    }
    return names;
}

Status ZipArchive::addFile(const QString& entryName, const QString& sourceFile)
{
    if (!m_zip) return Error(ZIP_ER_INVAL, QStringLiteral("The archive is not open."));
    // A length of -1 takes the whole file.
    std::unique_ptr<zip_source_t, SourceFree> source(
        zip_source_file(m_zip.get(), QFile::encodeName(sourceFile).constData(), 0, -1));
    if (!source) return lastError();
    const QByteArray name = entryName.toUtf8();
    // ZIP_FL_OVERWRITE is not given, so a name the archive already holds makes this fail. On
    // failure libzip leaves the source to the caller, and the unique_ptr frees it.
    if (zip_file_add(m_zip.get(), name.constData(), source.get(), ZIP_FL_ENC_UTF_8) < 0) return lastError();
    source.release(); // the archive owns it now
    return {};
}

Status ZipArchive::replaceEntry(const QString& entryName, const QByteArray& bytes)
{
    if (!m_zip) return Error(ZIP_ER_INVAL, QStringLiteral("The archive is not open."));
    const zip_int64_t index = zip_name_locate(m_zip.get(), entryName.toUtf8().constData(), 0);
    if (index < 0) return Error(ZIP_ER_NOENT, QStringLiteral("The archive has no entry %1.").arg(entryName));
    // The source made below only points at the bytes, so they are kept here until close() has read
    // them. When the vector grows it moves the QByteArray objects but not their heap data, so
    // pointers given to earlier sources stay valid.
    m_replacements.push_back(bytes);
    const QByteArray& kept = m_replacements.back();
    std::unique_ptr<zip_source_t, SourceFree> source(
        zip_source_buffer(m_zip.get(), kept.constData(), zip_uint64_t(kept.size()), 0));
    if (!source) return lastError();
    if (zip_file_replace(m_zip.get(), zip_uint64_t(index), source.get(), ZIP_FL_ENC_UTF_8) < 0)
        return lastError();
    source.release(); // the archive owns it now
    return {};
}

// Works like replaceEntry(), but the source names a file, so nothing goes into m_replacements.
Status ZipArchive::replaceEntryFromFile(const QString& entryName, const QString& sourceFile)
{
    if (!m_zip) return Error(ZIP_ER_INVAL, QStringLiteral("The archive is not open."));
    const zip_int64_t index = zip_name_locate(m_zip.get(), entryName.toUtf8().constData(), 0);
    if (index < 0) return Error(ZIP_ER_NOENT, QStringLiteral("The archive has no entry %1.").arg(entryName));
    // A length of -1 takes the whole file.
    std::unique_ptr<zip_source_t, SourceFree> source(
        zip_source_file(m_zip.get(), QFile::encodeName(sourceFile).constData(), 0, -1));
    if (!source) return lastError();
    if (zip_file_replace(m_zip.get(), zip_uint64_t(index), source.get(), ZIP_FL_ENC_UTF_8) < 0)
        return lastError();
    source.release(); // the archive owns it now
    return {};
}

Status ZipArchive::extractEntry(int index, const QString& targetFile) const
{
    if (!m_zip) return Error(ZIP_ER_INVAL, QStringLiteral("The archive is not open."));
    zip_stat_t st;
    zip_stat_init(&st);
    // A negative index turns into a huge unsigned one, which libzip rejects here before the target
    // is touched.
    if (zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) != 0) return lastError();
    // A stored entry's size is its inflated size whatever the header says.
    const qint64 stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE
                              ? qint64(st.size)
                          : (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size)
                                                            : 0;
    std::unique_ptr<zip_file_t, FileClose> in(zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0));
    if (!in) return lastError();
    // Data goes to a temporary file. Each return before commitWholeFile() destroys the QSaveFile
    // uncommitted, which leaves an existing target as it was.
    QSaveFile out(targetFile);
    if (!out.open(QIODevice::WriteOnly)) return Error(ZIP_ER_OPEN, out.errorString());
    char buffer[64 * 1024];
    qint64 inflated = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(in.get(), buffer, sizeof buffer);
        // A checksum mismatch also shows up as a failed read, at the end of the data, so such an
        // entry is not committed.
        if (got < 0) return zipError(zip_file_get_error(in.get()));
        if (got == 0) break;
        // The bytes actually inflated count, not what the headers declare:
        // a zip bomb is stopped, and the file is not put in place.
        inflated += got;
        // Bytes of extractions that fail later are used up as well. Once the allowance is spent,
        // any further entry with data fails at its first chunk.
        m_extractLeft -= got;
        if (m_extractLeft < 0)
            return Error(ZIP_ER_INCONS, QStringLiteral("The archive inflates to more than %1 MB.")
                                            .arg(office::kMaxExtractedBytes / (1024 * 1024)));
        // With a ratio of 100, an entry stored in 1 MB (1048576 bytes) fails once 104857700 bytes
        // are out. One of unknown stored size counts as 0 and fails as soon as it passes the
        // floor. Dividing avoids the overflow that multiplying a huge stored size could cause.
        if (inflated > office::kInflateRatioFloor && inflated / office::kMaxInflateRatio > stored)
            return Error(
                ZIP_ER_INCONS,
                QStringLiteral("The entry %1 inflates from %2 KB to more than %3 MB, which no archive does.")
                    .arg(index)
                    .arg(stored / 1024)
                    .arg(inflated / (1024 * 1024)));
        // Cleared so that a value left by an earlier call is not taken for the cause of this
        // write's failure.
        errno = 0;
        if (out.write(buffer, got) != got)
            return Error(ZIP_ER_WRITE, cannotWriteFile(targetFile, writeFailureCause(out)).description);
    }
    if (Status s = commitWholeFile(out); !s) return Error(ZIP_ER_WRITE, s.error().description);
    return {};
}

Status ZipArchive::close()
{
    // Closing twice is harmless: the second call finds no handle and succeeds.
    if (!m_zip) return {};
    // Queued files and buffers are read now, so a source file that has vanished fails here and not
    // when it was added. After a failure the handle is still valid, which lets lastError() read it
    // and the destructor discard it.
    if (zip_close(m_zip.get()) < 0) {
        Error failed = lastError();
        failed.description =
            QStringLiteral("cannot write %1 (%2)").arg(QDir::toNativeSeparators(m_path), failed.description);
        return failed;
    }
    (void)m_zip.release(); // closed and freed by zip_close
    // libzip checks its own writes; the sync asks the disk for them too.
    // An archive left without entries is removed by libzip.
    if (QFileInfo::exists(m_path)) return syncWrittenFile(m_path, m_path);
    return {};
}

} // namespace vendrel
