#include "reading/ContinuousReading.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <set>
#include <vector>

namespace vendrel {

const QStringList& readableImageExtensions()
{
    static const QStringList extensions{QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                        QStringLiteral("jpg"), QStringLiteral("jpeg")};
    return extensions;
}

namespace {

// The bytes [offset, offset + count) of the file, or nothing when the file
// does not hold them all (yet).
std::optional<QByteArray> bytesAt(QFile& file, qint64 size, quint64 offset, quint64 count)
{
    if (offset > quint64(size) || count > quint64(size) - offset) return std::nullopt;
    if (!file.seek(qint64(offset))) return std::nullopt;
    QByteArray bytes = file.read(qint64(count));
    if (quint64(bytes.size()) != count) return std::nullopt;
    return bytes;
}

class TiffNumbers
{
public:
    explicit TiffNumbers(bool bigEndian) : m_big(bigEndian) {}
    quint64 at(const QByteArray& bytes, qsizetype pos, int width) const
    {
        quint64 v = 0;
        for (int i = 0; i < width; ++i) {
            const quint64 byte = quint8(bytes.at(pos + (m_big ? i : width - 1 - i)));
            v = v << 8 | byte;
        }
        return v;
    }

private:
    bool m_big;
};

// The size of one value of a TIFF field type; 0 for a type TIFF does not know.
int tiffTypeSize(quint64 type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0;
    }
}

// Whether the TIFF's directories, the values they point to and every strip
// or tile lie within the file. A scanner that writes a TIFF in parts writes
// the header first, its first directory offset still 0, and the data and
// the directory later: until the last part is there something lies beyond
// the end. A file that is no TIFF at all is not judged here.
bool tiffLooksComplete(QFile& file, qint64 size)
{
    const std::optional<QByteArray> head = bytesAt(file, size, 0, 8);
    if (!head) return false;
    const bool big = head->startsWith("MM");
    if (!big && !head->startsWith("II")) return true;
    const TiffNumbers n(big);
    const quint64 magic = n.at(*head, 2, 2);
    if (magic != 42 && magic != 43) return true;
    const bool bigTiff = magic == 43;
    const int offsetWidth = bigTiff ? 8 : 4;
    const int countWidth = bigTiff ? 8 : 2;
    const int entryWidth = bigTiff ? 20 : 12;
    quint64 directory = 0;
    if (bigTiff) {
        const std::optional<QByteArray> bigHead = bytesAt(file, size, 0, 16);
        if (!bigHead) return false;
        directory = n.at(*bigHead, 8, 8);
    } else {
        directory = n.at(*head, 4, 4);
    }
    std::set<quint64> visited;
    while (directory != 0) {
        // A loop of directories is damage the reader tells of, not a file still being written.
        if (!visited.insert(directory).second || visited.size() > 65536) return true;
        const std::optional<QByteArray> countBytes = bytesAt(file, size, directory, quint64(countWidth));
        if (!countBytes) return false;
        const quint64 entries = n.at(*countBytes, 0, countWidth);
        const std::optional<QByteArray> ifd = bytesAt(file, size, directory + quint64(countWidth),
                                                      entries * quint64(entryWidth) + quint64(offsetWidth));
        if (!ifd) return false;
        std::vector<quint64> offsets, counts;
        for (quint64 e = 0; e < entries; ++e) {
            const qsizetype at = qsizetype(e * quint64(entryWidth));
            const quint64 tag = n.at(*ifd, at, 2);
            const quint64 type = n.at(*ifd, at + 2, 2);
            const quint64 count = n.at(*ifd, at + 4, countWidth == 8 ? 8 : 4);
            const qsizetype valueAt = at + 4 + (bigTiff ? 8 : 4);
            const int typeSize = tiffTypeSize(type);
            if (typeSize == 0 || count > quint64(size)) continue;
            const quint64 length = count * quint64(typeSize);
            QByteArray values;
            if (length <= quint64(offsetWidth)) {
                values = ifd->mid(valueAt, qsizetype(length));
            } else {
                const quint64 valueOffset = n.at(*ifd, valueAt, offsetWidth);
                const bool arrayOfParts = tag == 273 || tag == 279 || tag == 324 || tag == 325;
                // The other values need only be within the file; the
                // strips' and tiles' places and lengths are read.
                if (!arrayOfParts) {
                    if (valueOffset > quint64(size) || length > quint64(size) - valueOffset) return false;
                    continue;
                }
                const std::optional<QByteArray> read = bytesAt(file, size, valueOffset, length);
                if (!read) return false;
                values = *read;
            }
            if (tag != 273 && tag != 279 && tag != 324 && tag != 325) continue;
            if (typeSize != 2 && typeSize != 4 && typeSize != 8) continue;
            std::vector<quint64>& into = tag == 273 || tag == 324 ? offsets : counts;
            for (quint64 i = 0; i < count; ++i)
                into.push_back(n.at(values, qsizetype(i * quint64(typeSize)), typeSize));
        }
        for (std::size_t i = 0; i < std::min(offsets.size(), counts.size()); ++i)
            if (offsets[i] > quint64(size) || counts[i] > quint64(size) - offsets[i]) return false;
        directory = n.at(*ifd, qsizetype(entries * quint64(entryWidth)), offsetWidth);
    }
    // A TIFF without a directory is one whose first directory is not written yet.
    return !visited.empty();
}

// Whether a PNG ends with its end chunk (some writers add bytes after it).
bool pngLooksComplete(QFile& file, qint64 size)
{
    const std::optional<QByteArray> head = bytesAt(file, size, 0, 8);
    if (!head) return false;
    if (!head->startsWith("\x89PNG")) return true;
    const qint64 tail = std::min<qint64>(size, 64);
    const std::optional<QByteArray> end = bytesAt(file, size, quint64(size - tail), quint64(tail));
    return end && end->contains(QByteArray("IEND\xAE\x42\x60\x82", 8));
}

} // namespace

bool imageFileLooksComplete(const QString& path)
{
    QFile file;
    if (!openRegularFile(file, path)) return false;
    const qint64 size = file.size();
    if (size <= 0) return false;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) {
        // Some writers pad after the end-of-image marker: look at the last bytes.
        const qint64 tail = std::min<qint64>(size, 64);
        if (!file.seek(size - tail)) return false;
        const QByteArray end = file.read(tail);
        return end.contains(QByteArray("\xFF\xD9", 2));
    }
    if (extension == QLatin1String("bmp")) {
        const QByteArray header = file.read(6);
        if (header.size() < 6 || !header.startsWith("BM")) return true; // not ours to judge: the reader says
        const auto byte = [&](int i) { return quint32(quint8(header.at(i))); };
        const quint32 declared = byte(2) | byte(3) << 8 | byte(4) << 16 | byte(5) << 24;
        return declared == 0 || qint64(declared) <= size;
    }
    if (extension == QLatin1String("tif") || extension == QLatin1String("tiff"))
        return tiffLooksComplete(file, size);
    if (extension == QLatin1String("png")) return pngLooksComplete(file, size);
    return true;
}

QStringList NewFileWatch::candidates(const QString& folder) const
{
    QStringList out;
    if (m_prefix.isEmpty()) return out;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!info.isFile()) continue;
        const QString name = info.fileName();
        if (!name.startsWith(m_prefix, Qt::CaseInsensitive)) continue;
        if (!readableImageExtensions().contains(info.suffix().toLower())) continue;
        out << name;
    }
    return out;
}

bool NewFileWatch::anyCandidate(const QString& folder) const
{
    return !candidates(folder).isEmpty();
}

QStringList NewFileWatch::readyFiles(const QString& folder)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::map<QString, Seen> seenNow;
    QStringList ready;
    for (const QString& name : candidates(folder)) {
        const QFileInfo info(base + name);
        Seen now{info.size(), info.lastModified()};
        const auto before = m_seen.find(name);
        const bool steady = before != m_seen.end() && before->second.size == now.size &&
                            before->second.modified == now.modified;
        if (steady && now.size > 0 && imageFileLooksComplete(base + name)) ready << name;
        seenNow[name] = now;
    }
    m_seen = std::move(seenNow);
    return ready;
}

OnlineTestFileName parseOnlineTestFileName(const QString& fileName)
{
    OnlineTestFileName out;
    const QStringList parts = fileName.split(QLatin1Char('-'));
    if (parts.size() >= 2) {
        const QString test = parts.at(1).trimmed();
        int digits = 0;
        while (digits < test.size() && test.at(digits).isDigit())
            ++digits;
        bool ok = false;
        const qint64 n = test.left(digits).toLongLong(&ok);
        out.testId = ok ? n : 0;
    }
    if (parts.size() >= 3) out.formPart = parts.at(2);
    return out;
}

OnlineTestFileFault onlineTestFileFault(const OnlineTestFileName& name, bool testListed)
{
    if (name.testId <= 0) return OnlineTestFileFault::IllegalTest;
    return testListed ? OnlineTestFileFault::None : OnlineTestFileFault::InvalidTest;
}

QString onlineTestFaultPrefix(OnlineTestFileFault fault)
{
    switch (fault) {
    case OnlineTestFileFault::InvalidTest:
        return QStringLiteral("IVT_");
    case OnlineTestFileFault::IllegalTest:
        return QStringLiteral("ILT_");
    case OnlineTestFileFault::None:
        break;
    }
    return {};
}

} // namespace vendrel
