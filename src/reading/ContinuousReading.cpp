#include "reading/ContinuousReading.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vendrel {

const QStringList& readableImageExtensions()
{
    static const QStringList extensions{QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                        QStringLiteral("jpg"), QStringLiteral("jpeg")};
    return extensions;
}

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
