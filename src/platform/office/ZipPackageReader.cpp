/*
 * Reads the parts of a zip package through libzip, as devices or as whole byte arrays, under
 * limits on what they inflate to. Both ways lead through openIndex(), which refuses on the
 * declared sizes before anything is inflated; ZipPartDevice::readData() then counts the bytes that
 * really come out. All devices of a reader draw on one counter in its State, and bytes once
 * charged are not given back, so reading a part twice costs twice. A device points into that State
 * and must not be read after its reader is gone.
 */
#include "platform/office/ZipPackageReader.h"

#include "platform/RegularFile.h"

#include "platform/zip/ZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <zip.h>

#include <algorithm>

namespace vendrel::office {

namespace {

// The first entry name the directory holds twice; empty when none is.
QString nameStoredTwice(zip_t* z)
{
    // Names are compared as the raw bytes the directory holds, before libzip converts their
    // encoding.
    QSet<QByteArray> seen;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw) continue;
        const QByteArray name(raw);
        if (seen.contains(name)) return QString::fromUtf8(name);
        seen.insert(name);
    }
    return {};
}

struct ZipDiscard
{
    // Closes the archive without writing anything back to the file.
    void operator()(zip_t* z) const { zip_discard(z); }
};

QString megabytes(qint64 bytes)
{
    // Rounds down, so 1.5 MB is shown as 1.
    return QString::number(bytes / (1024 * 1024));
}

// Whether `inflated` bytes from `stored` bytes is past what any document
// deflates to.
bool beyondRatio(qint64 inflated, qint64 stored)
{
    // Dividing avoids the overflow a multiplication could run into. Above the floor and with a
    // ratio of 100, 1000 stored bytes may give 100,099 (100,099 / 100 = 1000) but not 100,100.
    // Parts up to the floor are exempt, however well they deflate.
    return inflated > kInflateRatioFloor && inflated / kMaxInflateRatio > stored;
}

} // namespace

QString resolvePart(const QString& folder, const QString& target)
{
    // Dot segments go whether the target is relative or from the root, and
    // ".." stops at the root (as a URI's path is resolved): no target names
    // a place outside the package, and "/xl/./a.xml" is "xl/a.xml".
    // A target is a URI: "my%20pic.png" names the part "my pic.png". Each
    // segment is decoded on its own, so an encoded "/" makes no new one.
    QStringList parts;
    // Skipping empty pieces makes a trailing "/" on the folder, or a doubled one, of no matter.
    if (!target.startsWith(QLatin1Char('/'))) parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& encoded : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString piece =
            encoded.contains(QLatin1Char('%')) ? QUrl::fromPercentEncoding(encoded.toUtf8()) : encoded;
        // The decoded piece is compared, so "%2E%2E" climbs just as ".." does.
        if (piece == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (piece != QLatin1String(".")) {
            parts.append(piece);
        }
    }
    return parts.join(QLatin1Char('/'));
}

// Lives on the heap behind the reader's pointer, so moving a reader leaves bytesLeft where its
// devices expect it.
struct ZipPackageReader::State
{
    std::unique_ptr<zip_t, ZipDiscard> zip;
    qint64 fileSize = 0;
    // Drops below zero once a read goes past the budget, and stays there.
    qint64 bytesLeft = 0;
    // The budget as first given, kept for the messages.
    qint64 budget = 0;
};

// Takes over the open zip_file, which the destructor closes; bytesLeft stays the property of the
// reader's State.
ZipPartDevice::ZipPartDevice(zip_file* file, QString name, qint64 storedSize, qint64* bytesLeft,
                             qint64 budget)
    : m_file(file), m_name(std::move(name)), m_storedSize(storedSize), m_bytesLeft(bytesLeft),
      m_budget(budget)
{
    open(QIODevice::ReadOnly);
}

ZipPartDevice::~ZipPartDevice()
{
    zip_fclose(m_file);
}

qint64 ZipPartDevice::readData(char* data, qint64 maxSize)
{
    // A failure is final: the stream stands past the refused bytes, and reading on would hand out
    // a part with a gap.
    if (m_exceeded || m_failed) return -1;
    const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (got < 0) {
        m_failed = true;
        setErrorString(QStringLiteral("The part %1 cannot be read: %2")
                           .arg(m_name, QString::fromUtf8(zip_file_strerror(m_file))));
        return -1;
    }
    m_inflated += got;
    *m_bytesLeft -= got;
    // Using up the budget exactly is allowed: with 10 bytes left, reading 10 leaves 0 and passes,
    // reading 12 leaves -2 and fails. As the counter is shared and stays negative, the package's
    // other devices fail at their next read too.
    if (*m_bytesLeft < 0) {
        m_exceeded = true;
        setErrorString(QStringLiteral("The document inflates to more than %1 MB (at the part %2).")
                           .arg(megabytes(m_budget), m_name));
        return -1;
    }
    // Checked before the count is returned, so the caller is told of no bytes from a refused
    // block.
    if (!m_shape.read(data, got)) {
        m_failed = true;
        setErrorString(m_shape.refusal(m_name));
        return -1;
    }
    // The header's sizes were checked when the part was opened; the bytes
    // inflated are what counts.
    if (beyondRatio(m_inflated, m_storedSize)) {
        m_failed = true;
        setErrorString(
            QStringLiteral("The part %1 inflates from %2 KB to more than %3 MB, which no document does.")
                .arg(m_name)
                .arg(m_storedSize / 1024)
                .arg(megabytes(m_inflated)));
        return -1;
    }
    return got;
}

// Defined here and not in the header because unique_ptr needs the complete State to destroy it.
ZipPackageReader::ZipPackageReader(std::unique_ptr<State> state) : m_state(std::move(state)) {}
ZipPackageReader::ZipPackageReader(ZipPackageReader&&) noexcept = default;
ZipPackageReader& ZipPackageReader::operator=(ZipPackageReader&&) noexcept = default;
ZipPackageReader::~ZipPackageReader() = default;

Result<ZipPackageReader> ZipPackageReader::open(const QString& path, qint64 inflateBudget)
{
    // Comes before zip_open(), so libzip never opens a path that is refused here.
    if (Status regular = refuseSpecialFile(path); !regular) return regular.error();
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z) return Error(-1, path + QStringLiteral(": ") + zipOpenFailure(path, code));
    auto state = std::make_unique<State>();
    // From here on the state owns the archive, and the early return below discards it.
    state->zip.reset(z);
    // Readers differ on which of two entries of one name is the part (this
    // one takes the first, others the last), and a merge would write both
    // back: such a package is damaged.
    if (const QString twice = nameStoredTwice(z); !twice.isEmpty())
        return Error(-1, path + QStringLiteral(": the package is damaged: two of its entries are named ") +
                             twice);
    state->fileSize = QFileInfo(path).size();
    // A negative budget becomes 0, under which only empty parts can be read.
    state->budget = state->bytesLeft = std::max<qint64>(inflateBudget, 0);
    return ZipPackageReader(std::move(state));
}

qint64 ZipPackageReader::fileSize() const
{
    return m_state->fileSize;
}

Result<std::unique_ptr<ZipPartDevice>> ZipPackageReader::openPart(const QString& name) const
{
    const zip_int64_t index = zip_name_locate(m_state->zip.get(), name.toUtf8().constData(), 0);
    // A missing part is a success holding nullptr, so callers must test the pointer as well as the
    // result.
    if (index < 0) return std::unique_ptr<ZipPartDevice>();
    return openIndex(index, name);
}

Result<std::unique_ptr<ZipPartDevice>> ZipPackageReader::openIndex(qint64 index, const QString& name) const
{
    zip_t* z = m_state->zip.get();
    zip_stat_t st;
    zip_stat_init(&st);
    // Both sizes must be known, since the budget check needs one and the ratio check needs both.
    if (zip_stat_index(z, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_COMP_SIZE))
        return Error(-1, QStringLiteral("The part %1 cannot be read.").arg(name));
    // Without the max, a counter of -1 would turn into a huge unsigned number and let any size
    // through.
    if (st.size > zip_uint64_t(std::max<qint64>(m_state->bytesLeft, 0)))
        return Error(-1, QStringLiteral("The part %1 is too large: the document may inflate to %2 MB in all.")
                             .arg(name, megabytes(m_state->budget)));
    if (st.size > zip_uint64_t(kInflateRatioFloor) && st.size / kMaxInflateRatio > st.comp_size)
        return Error(-1, QStringLiteral("The part %1 inflates from %2 KB to %3 MB, which no document does.")
                             .arg(name)
                             .arg(st.comp_size / 1024)
                             .arg(st.size / (1024 * 1024)));
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(index), 0);
    if (!f) return Error(-1, QStringLiteral("The part %1 cannot be opened.").arg(name));
    // A stored part's size is its inflated size whatever the header says.
    const qint64 stored = st.comp_method == ZIP_CM_STORE ? qint64(st.size) : qint64(st.comp_size);
    // The constructor is private and open to this class as a friend; std::make_unique could not
    // call it.
    return std::unique_ptr<ZipPartDevice>(
        new ZipPartDevice(f, name, stored, &m_state->bytesLeft, m_state->budget));
}

Result<QByteArray> ZipPackageReader::readWhole(qint64 index, const QString& name) const
{
    // Going through a device puts whole reads under the same budget, ratio and shape checks as
    // streamed ones.
    Result<std::unique_ptr<ZipPartDevice>> device = openIndex(index, name);
    if (!device) return device.error();
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = (*device)->read(buffer, sizeof buffer);
        if (got < 0) return Error(-1, (*device)->errorString());
        if (got == 0) break;
        // The array grows with the bytes that arrive; no memory is set aside on the word of a
        // declared size.
        bytes.append(buffer, got);
    }
    return bytes;
}

Result<QByteArray> ZipPackageReader::part(const QString& name) const
{
    const zip_int64_t index = zip_name_locate(m_state->zip.get(), name.toUtf8().constData(), 0);
    // An absent part and an empty one look the same here; openPart() tells them apart by its
    // nullptr.
    if (index < 0) return QByteArray();
    return readWhole(index, name);
}

Result<QList<std::pair<QString, QByteArray>>> ZipPackageReader::allParts() const
{
    QList<std::pair<QString, QByteArray>> parts;
    const zip_int64_t count = zip_get_num_entries(m_state->zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(m_state->zip.get(), zip_uint64_t(i), 0);
        if (!raw) continue;
        const QString name = QString::fromUtf8(raw);
        if (name.endsWith(QLatin1Char('/'))) continue;
        // Read by index, which spares a second lookup by name. One unreadable part fails the whole
        // call, and the parts gathered so far are dropped.
        Result<QByteArray> bytes = readWhole(i, name);
        if (!bytes) return bytes.error();
        parts.append({name, *bytes});
    }
    return parts;
}

} // namespace vendrel::office
