#include "platform/office/ZipPackageReader.h"

#include <QFile>

#include <zip.h>

#include <algorithm>

namespace vendrel::office {

namespace {

struct ZipFileClose
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

constexpr zip_uint64_t kMaxPartSize = 256u * 1024u * 1024u;

// Office parts are XML, which deflates some ten to thirty times; a part that
// claims a hundred times its stored size, once past a few megabytes, is a
// zip bomb (as other Office readers judge it too).
constexpr zip_uint64_t kMaxInflateRatio = 100;
constexpr zip_uint64_t kInflateRatioFloor = 16u * 1024u * 1024u;

// The bytes of the entry at `index`, its name given for the messages.
Result<QByteArray> readEntry(zip_t* z, zip_uint64_t index, const QString& name)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return Error(-1, QStringLiteral("The part %1 cannot be read.").arg(name));
    if (st.size > kMaxPartSize) return Error(-1, QStringLiteral("The part %1 is too large.").arg(name));
    std::unique_ptr<zip_file_t, ZipFileClose> f(zip_fopen_index(z, index, 0));
    if (!f) return Error(-1, QStringLiteral("The part %1 cannot be opened.").arg(name));
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_uint64_t done = 0;
    while (done < st.size) {
        const zip_int64_t got = zip_fread(f.get(), bytes.data() + done, st.size - done);
        if (got <= 0) return Error(-1, QStringLiteral("The part %1 cannot be read.").arg(name));
        done += zip_uint64_t(got);
    }
    return bytes;
}

} // namespace

ZipPartDevice::ZipPartDevice(zip_file* file, QString name, qint64* bytesLeft)
    : m_file(file), m_name(std::move(name)), m_bytesLeft(bytesLeft)
{
    open(QIODevice::ReadOnly);
}

ZipPartDevice::~ZipPartDevice()
{
    zip_fclose(m_file);
}

qint64 ZipPartDevice::readData(char* data, qint64 maxSize)
{
    if (m_exceeded || m_failed) return -1;
    const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (got < 0) {
        m_failed = true;
        setErrorString(QStringLiteral("The part %1 cannot be read: %2")
                           .arg(m_name, QString::fromUtf8(zip_file_strerror(m_file))));
        return -1;
    }
    *m_bytesLeft -= got;
    if (*m_bytesLeft < 0) {
        m_exceeded = true;
        return -1;
    }
    return got;
}

void ZipPackageReader::Discard::operator()(zip* z) const
{
    zip_discard(z);
}

ZipPackageReader::ZipPackageReader(ZipPackageReader&&) noexcept = default;
ZipPackageReader& ZipPackageReader::operator=(ZipPackageReader&&) noexcept = default;
ZipPackageReader::~ZipPackageReader() = default;

Result<ZipPackageReader> ZipPackageReader::open(const QString& path)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        Error err(-1, path + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return err;
    }
    return ZipPackageReader(z);
}

Result<QByteArray> ZipPackageReader::part(const QString& name) const
{
    const zip_int64_t index = zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0);
    if (index < 0) return QByteArray();
    return readEntry(m_zip.get(), zip_uint64_t(index), name);
}

Result<std::unique_ptr<ZipPartDevice>> ZipPackageReader::openPart(const QString& name,
                                                                  qint64* bytesLeft) const
{
    const zip_int64_t index = zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0);
    if (index < 0) return std::unique_ptr<ZipPartDevice>();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return Error(-1, QStringLiteral("The part %1 cannot be read.").arg(name));
    if (st.size > zip_uint64_t(std::max<qint64>(*bytesLeft, 0)))
        return Error(-1, QStringLiteral("The part %1 is too large.").arg(name));
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > kInflateRatioFloor &&
        st.size / kMaxInflateRatio > st.comp_size)
        return Error(-1, QStringLiteral("The part %1 inflates from %2 KB to %3 MB, which no document does.")
                             .arg(name)
                             .arg(st.comp_size / 1024)
                             .arg(st.size / (1024 * 1024)));
    zip_file_t* f = zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0);
    if (!f) return Error(-1, QStringLiteral("The part %1 cannot be opened.").arg(name));
    return std::unique_ptr<ZipPartDevice>(new ZipPartDevice(f, name, bytesLeft));
}

Result<QList<std::pair<QString, QByteArray>>> ZipPackageReader::allParts() const
{
    QList<std::pair<QString, QByteArray>> parts;
    const zip_int64_t count = zip_get_num_entries(m_zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(m_zip.get(), zip_uint64_t(i), 0);
        if (!raw) continue;
        const QString name = QString::fromUtf8(raw);
        if (name.endsWith(QLatin1Char('/'))) continue;
        Result<QByteArray> bytes = readEntry(m_zip.get(), zip_uint64_t(i), name);
        if (!bytes) return bytes.error();
        parts.append({name, *bytes});
    }
    return parts;
}

} // namespace vendrel::office
