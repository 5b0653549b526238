#include "platform/office/ZipPackageWriter.h"
#include "platform/WholeFile.h"

#include <zip.h>

#include <memory>

namespace vendrel::office {

namespace {

struct ArchiveDiscard
{
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct SourceFree
{
    void operator()(zip_source_t* src) const { zip_source_free(src); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// Error numbers of the package writer, in the range of the program's own file errors.
constexpr int kZipError = 31001;
constexpr int kFileError = 31002;

Error zipError(const QString& what, zip_error_t* err)
{
    return Error(kZipError, what + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(err)),
                 zip_error_code_system(err));
}

Error archiveError(const QString& what, zip_t* za)
{
    return zipError(what, zip_get_error(za));
}

// Reads the whole content of a buffer source after the archive was closed into it.
Result<QByteArray> readSource(zip_source_t* src)
{
    if (zip_source_open(src) < 0)
        return zipError(QStringLiteral("Cannot read the package"), zip_source_error(src));
    QByteArray bytes;
    bool ok = zip_source_seek(src, 0, SEEK_END) == 0;
    const zip_int64_t size = ok ? zip_source_tell(src) : -1;
    ok = ok && size >= 0 && zip_source_seek(src, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<qsizetype>(size));
        ok = zip_source_read(src, bytes.data(), static_cast<zip_uint64_t>(size)) == size;
    }
    Error failure;
    if (!ok) failure = zipError(QStringLiteral("Cannot read the package"), zip_source_error(src));
    zip_source_close(src);
    if (!ok) return failure;
    return bytes;
}

} // namespace

void ZipPackageWriter::addPart(const QString& name, const QByteArray& content)
{
    const qsizetype at = m_names.indexOf(name);
    if (at >= 0) {
        m_contents[at] = content;
        return;
    }
    m_names.append(name);
    m_contents.append(content);
}

Result<QByteArray> ZipPackageWriter::toBytes() const
{
    // libzip drops an archive without entries when it is closed; an empty
    // archive is just its end record.
    if (m_names.isEmpty()) return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

    zip_error_t err;
    zip_error_init(&err);
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &err));
    if (!buffer) {
        Error e = zipError(QStringLiteral("Cannot create the package"), &err);
        zip_error_fini(&err);
        return e;
    }
    zip_t* raw = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &err);
    if (!raw) {
        Error e = zipError(QStringLiteral("Cannot create the package"), &err);
        zip_error_fini(&err);
        return e;
    }
    zip_error_fini(&err);
    // The archive now holds one reference to the buffer; keep ours so the
    // written bytes outlive the archive.
    zip_source_keep(buffer.get());
    ArchivePtr archive(raw);

    for (qsizetype i = 0; i < m_names.size(); ++i) {
        const QByteArray name = m_names[i].toUtf8();
        const QByteArray& data = m_contents[i];
        zip_source_t* part = zip_source_buffer(archive.get(), data.constData(), data.size(), 0);
        if (!part) return archiveError(QStringLiteral("Cannot add ") + m_names[i], archive.get());
        if (zip_file_add(archive.get(), name.constData(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(part);
            return archiveError(QStringLiteral("Cannot add ") + m_names[i], archive.get());
        }
    }
    // Closing writes the archive; only a successful close gives up the owner.
    if (zip_close(archive.get()) != 0)
        return archiveError(QStringLiteral("Cannot write the package"), archive.get());
    archive.release();
    return readSource(buffer.get());
}

Status ZipPackageWriter::save(const QString& path) const
{
    Result<QByteArray> bytes = toBytes();
    if (!bytes) return bytes.error();
    return writeFileAtomically(path, *bytes);
}

Status writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeWholeFile(path, bytes);
}

} // namespace vendrel::office
