/*
 * Checks that the structure of an OLE compound file holds together and reads single streams from
 * its root storage. The check goes from the header to the allocation table and on to the
 * directory, as each is needed to find the next, then follows the streams' chains and the
 * directory tree. The tables it loads stay in the object and reading a stream relies on them, so
 * the check has to come first. The file's bytes are viewed, not copied, and have to outlive the
 * object.
 */
#include "platform/office/CompoundFileCheck.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace vendrel::office {

namespace {

// Table values from here up are markers, not sector numbers; of these, only kEndOfChain ends a
// chain properly.
constexpr quint32 kFirstSpecialSector = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
// As a link in the directory: no sibling or no child there.
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifatEntries = 109;
constexpr int kDirectoryEntrySize = 128;
constexpr int kMiniSectorSize = 64;
// A stream of 4095 bytes lies in 64-byte pieces inside the mini stream; one of 4096 bytes has
// sectors of its own.
constexpr quint64 kMiniStreamCutoff = 4096;

// The type byte of a directory entry as the file stores it; check() refuses any other value.
enum EntryType : quint8
{
    Unused = 0,
    Storage = 1,
    Stream = 2,
    Root = 5
};

// All failures carry the same code, so the text has to say what is wrong.
Error damaged(const QString& why)
{
    return Error(-1, why);
}

class CompoundFile
{
public:
    explicit CompoundFile(QByteArrayView file) : m_file(file) {}

    // Returns the names of the streams directly in the root and fills the tables for rootStream().
    // It appends to them, so it may run only once on an object.
    Result<QStringList> check();
    // A stream of the root storage after check(); empty when there is none.
    Result<QByteArray> rootStream(const QString& name) const;

private:
    // Does no bounds check: the caller has to know that the four bytes lie within the file.
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_file.data() + at); }
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_file.data() + at); }
    // The header takes up the first sector's length, so sector 0 starts after it: with 512-byte
    // sectors, sector 2 is at 1536.
    qsizetype sectorOffset(quint32 sector) const { return qsizetype(sector + 1) * m_sectorSize; }
    // The number is tested first, which keeps marker values out of the offset sum. The second test
    // refuses a last sector that the file ends within.
    bool sectorInFile(quint32 sector) const
    {
        return sector < m_sectorCount && sectorOffset(sector) + m_sectorSize <= m_file.size();
    }

    // The sectors of a chain in `table` from `start`; `what` names it in the error.
    Result<std::vector<quint32>> chain(const std::vector<quint32>& table, quint32 start, quint32 limit,
                                       const QString& what) const;
    Status readAllocationTable();
    Status checkStreamChain(const QString& name, quint32 start, quint64 size) const;

    QByteArrayView m_file;
    qsizetype m_sectorSize = 512;
    // Counts a last sector that is only partly there, so being below this number doesn't prove a
    // sector complete.
    quint32 m_sectorCount = 0;
    // Entry n holds the number of the sector that follows sector n in its chain.
    std::vector<quint32> m_fat;
    // The same for the 64-byte pieces of the mini stream.
    std::vector<quint32> m_miniFat;
    quint64 m_miniStreamSize = 0;
    // In chain order, so the index here gives the position within the mini stream.
    std::vector<quint32> m_miniStreamSectors;
    struct StreamPlace
    {
        QString name;
        quint32 start;
        quint64 size;
    };
    std::vector<StreamPlace> m_rootStreams;
};

Result<std::vector<quint32>> CompoundFile::chain(const std::vector<quint32>& table, quint32 start,
                                                 quint32 limit, const QString& what) const
{
    std::vector<quint32> sectors;
    // One flag per possible sector: a repeat is caught at once, so the walk ends after at most
    // `limit` steps.
    std::vector<bool> seen(limit, false);
    quint32 at = start;
    while (at != kEndOfChain) {
        // Both bounds are needed: `limit` is the size of `seen`, while the table can be shorter or
        // longer than that. A start that is kEndOfChain never gets here and gives an empty chain.
        if (at >= limit || at >= table.size())
            return damaged(QStringLiteral("the chain of %1 leads outside the file").arg(what));
        if (seen[at]) return damaged(QStringLiteral("the chain of %1 loops").arg(what));
        seen[at] = true;
        sectors.push_back(at);
        at = table[at];
        // Free, allocation-table and reserved sectors are no part of a chain.
        if (at >= kFirstSpecialSector && at != kEndOfChain)
            return damaged(
                QStringLiteral("the chain of %1 runs into the allocation table or a free sector").arg(what));
    }
    return sectors;
}

Status CompoundFile::readAllocationTable()
{
    const quint32 fatSectors = u32(0x2C);
    const quint32 difatStart = u32(0x44);
    const quint32 difatSectors = u32(0x48);
    // Tested before anything is reserved, so a false count in the header can't ask for more memory
    // than the file's size warrants.
    if (fatSectors > m_sectorCount || difatSectors > m_sectorCount)
        return damaged(QStringLiteral("its allocation table is larger than the file"));
    std::vector<quint32> fatList;
    // The header itself lists up to 109 table sectors; further ones are listed in the chained
    // sectors read below.
    for (int i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
        fatList.push_back(u32(0x4C + 4 * i));
    // The last number of such a sector is the link to the next one: 512 bytes hold 128 numbers, so
    // 127 are entries.
    const quint32 perDifat = quint32(m_sectorSize / 4 - 1);
    std::vector<bool> seen(m_sectorCount, false);
    quint32 difat = difatStart;
    // Ends when the promised count is reached, so a link left over in the last sector is not
    // followed.
    for (quint32 n = 0; n < difatSectors && fatList.size() < fatSectors; ++n) {
        if (!sectorInFile(difat) || seen[difat])
            return damaged(QStringLiteral("the list of its allocation table's sectors is broken"));
        seen[difat] = true;
        const qsizetype base = sectorOffset(difat);
        for (quint32 i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(base + 4 * i));
        difat = u32(base + 4 * perDifat);
    }
    if (fatList.size() < fatSectors)
        return damaged(QStringLiteral("the list of its allocation table's sectors is short"));
    m_fat.reserve(std::size_t(fatSectors) * (m_sectorSize / 4));
    // The order of the list matters: with 512-byte sectors its first sector describes sectors 0 to
    // 127, its second 128 to 255.
    for (const quint32 sector : fatList) {
        if (!sectorInFile(sector))
            return damaged(QStringLiteral("its allocation table lies outside the file"));
        const qsizetype base = sectorOffset(sector);
        for (qsizetype i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(u32(base + 4 * i));
    }
    return {};
}

// Needs m_fat, and for small streams also m_miniFat and m_miniStreamSize, so check() loads these
// before the first call.
Status CompoundFile::checkStreamChain(const QString& name, quint32 start, quint64 size) const
{
    // An empty stream owns no sectors, so its start value is not looked at.
    if (size == 0) return {};
    if (size >= kMiniStreamCutoff) {
        if (size > quint64(m_file.size()))
            return damaged(QStringLiteral("the stream %1 claims to be larger than the file").arg(name));
        const Result<std::vector<quint32>> sectors =
            chain(m_fat, start, m_sectorCount, QStringLiteral("the stream %1").arg(name));
        if (!sectors) return sectors.error();
        // 5000 bytes need ten sectors of 512. A longer chain than needed is accepted.
        if (quint64(sectors->size()) * quint64(m_sectorSize) < size)
            return damaged(QStringLiteral("the stream %1 is shorter than it claims").arg(name));
        // The chain may hold the incomplete last sector that m_sectorCount counts, hence this
        // further test.
        for (const quint32 s : *sectors)
            if (!sectorInFile(s)) return damaged(QStringLiteral("the stream %1 is cut off").arg(name));
        return {};
    }
    // Without small streams this is 0 and the table empty, so a small stream that claims any bytes
    // fails below.
    const quint32 miniSectors = quint32(m_miniStreamSize / kMiniSectorSize);
    const Result<std::vector<quint32>> sectors =
        chain(m_miniFat, start, miniSectors, QStringLiteral("the small stream %1").arg(name));
    if (!sectors) return sectors.error();
    if (quint64(sectors->size()) * kMiniSectorSize < size)
        return damaged(QStringLiteral("the stream %1 is shorter than it claims").arg(name));
    return {};
}

Result<QStringList> CompoundFile::check()
{
    if (m_file.size() < 512 ||
        QByteArrayView(m_file.data(), 8) != QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return damaged(QStringLiteral("it is no compound file"));
    const quint16 major = u16(0x1A);
    const quint16 sectorShift = u16(0x1E);
    // Only 512-byte sectors in version 3 and 4096-byte ones in version 4 pass. The last test
    // demands pieces of 2^6 = 64 bytes, which kMiniSectorSize takes for granted.
    if (u16(0x1C) != 0xFFFE || !((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)) ||
        u16(0x20) != 6)
        return damaged(QStringLiteral("its header is not that of a compound file"));
    m_sectorSize = qsizetype(1) << sectorShift;
    if (m_file.size() < m_sectorSize) return damaged(QStringLiteral("it ends within its header"));
    // Rounds up what follows the header: 1536 bytes with 512-byte sectors give 2, and 1600 bytes
    // give 3, the last incomplete.
    m_sectorCount = quint32((m_file.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize);
    if (Status s = readAllocationTable(); !s) return s.error();

    const Result<std::vector<quint32>> directory =
        chain(m_fat, u32(0x30), m_sectorCount, QStringLiteral("the directory"));
    if (!directory) return directory.error();
    const quint32 entriesPerSector = quint32(m_sectorSize / kDirectoryEntrySize);
    const quint32 entryCount = quint32(directory->size()) * entriesPerSector;
    if (entryCount == 0) return damaged(QStringLiteral("its directory is empty"));
    // Has to come before the lambdas below are used, since they read directory entries without a
    // check.
    for (const quint32 s : *directory)
        if (!sectorInFile(s)) return damaged(QStringLiteral("its directory is cut off"));
    // Entries are numbered along the chain, not by place in the file: with 512-byte sectors there
    // are four to a sector, so entry 6 lies 256 bytes into the chain's second sector.
    auto entryOffset = [&](quint32 entry) {
        return sectorOffset((*directory)[entry / entriesPerSector]) +
               qsizetype(entry % entriesPerSector) * kDirectoryEntrySize;
    };
    // The upper half of the size counts only in version 4; in version 3 it is ignored, whatever it
    // holds.
    auto entrySize = [&](qsizetype at) {
        const quint64 low = u32(at + 0x78);
        return major == 3 ? low : low | (quint64(u32(at + 0x7C)) << 32);
    };

    const qsizetype root = entryOffset(0);
    if (quint8(m_file[root + 0x42]) != Root) return damaged(QStringLiteral("its directory has no root"));
    // The start and size of the root entry describe the mini stream, which holds the content of
    // all small streams.
    m_miniStreamSize = entrySize(root);
    if (m_miniStreamSize > 0) {
        const Result<std::vector<quint32>> miniStream =
            chain(m_fat, u32(root + 0x74), m_sectorCount, QStringLiteral("the small streams"));
        if (!miniStream) return miniStream.error();
        if (quint64(miniStream->size()) * quint64(m_sectorSize) < m_miniStreamSize)
            return damaged(QStringLiteral("the small streams are shorter than they claim"));
        for (const quint32 s : *miniStream)
            if (!sectorInFile(s)) return damaged(QStringLiteral("the small streams are cut off"));
        m_miniStreamSectors = *miniStream;
        const quint32 miniFatStart = u32(0x3C);
        if (u32(0x40) > 0) {
            const Result<std::vector<quint32>> miniFatSectors =
                chain(m_fat, miniFatStart, m_sectorCount, QStringLiteral("the small streams' table"));
            if (!miniFatSectors) return miniFatSectors.error();
            for (const quint32 s : *miniFatSectors) {
                if (!sectorInFile(s)) return damaged(QStringLiteral("the small streams' table is cut off"));
                for (qsizetype i = 0; i < m_sectorSize / 4; ++i)
                    m_miniFat.push_back(u32(sectorOffset(s) + 4 * i));
            }
        }
    }

    // Every entry, whether the tree reaches it or not: readers look entries
    // up by walking the directory from end to end, names and all.
    QStringList streams;
    for (quint32 entry = 0; entry < entryCount; ++entry) {
        const qsizetype at = entryOffset(entry);
        const quint8 type = quint8(m_file[at + 0x42]);
        const quint16 nameBytes = u16(at + 0x40);
        // Unused entries have to pass this too. The last test allows the root type at entry 0 and
        // nowhere else.
        if (nameBytes > 64 || nameBytes % 2 != 0 ||
            (type != Unused && type != Storage && type != Stream && type != Root) ||
            (type == Root) != (entry == 0))
            return damaged(QStringLiteral("its directory holds a broken entry"));
        if (type != Stream) continue;
        // The stored length is in bytes and includes the closing zero: 10 bytes are four
        // characters. The max() turns a length of 0 into an empty name.
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(m_file.data() + at),
                                                std::max(0, nameBytes / 2 - 1));
        if (Status s = checkStreamChain(name, u32(at + 0x74), entrySize(at)); !s) return s.error();
        streams.append(name);
    }

    // The tree of the directory, from the root's child: each entry reached
    // once, by its left, right and child links.
    QStringList rootStreams;
    // The root counts as visited from the start, so a link back to it is reported as a circle.
    std::vector<bool> seen(entryCount, false);
    seen[0] = true;
    struct Pending
    {
        quint32 entry;
        bool inRoot;
    };
    // A list of open links instead of recursion, so a very deep tree can't exhaust the call stack.
    // The last link added is followed first, so the names don't come out in sorted order.
    std::vector<Pending> pending{{u32(root + 0x4C), true}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        if (next.entry == kNoStream) continue;
        if (next.entry >= entryCount) return damaged(QStringLiteral("its directory refers outside itself"));
        // Also catches two links to the same entry, and so keeps the walk to one visit per entry.
        if (seen[next.entry]) return damaged(QStringLiteral("its directory refers to itself in a circle"));
        seen[next.entry] = true;
        const qsizetype at = entryOffset(next.entry);
        const quint8 type = quint8(m_file[at + 0x42]);
        if (type != Storage && type != Stream)
            return damaged(QStringLiteral("its directory links an empty entry"));
        // Streams inside sub-storages were checked in the scan above but are neither returned nor
        // readable through rootStream().
        if (type == Stream && next.inRoot) {
            rootStreams.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(m_file.data() + at),
                                                  std::max(0, u16(at + 0x40) / 2 - 1)));
            m_rootStreams.push_back({rootStreams.last(), u32(at + 0x74), entrySize(at)});
        }
        // Siblings lie in the same storage and inherit inRoot; the child of a storage is one level
        // down and never in the root.
        pending.push_back({u32(at + 0x44), next.inRoot});
        pending.push_back({u32(at + 0x48), next.inRoot});
        if (type == Storage) pending.push_back({u32(at + 0x4C), false});
    }
    if (!streams.isEmpty() && rootStreams.isEmpty())
        return damaged(QStringLiteral("its directory's tree reaches none of its streams"));
    return rootStreams;
}

// Finds the name without regard to case and copies the content out, so the result doesn't depend
// on the viewed file. A missing stream and an empty one both give empty bytes, not an error.
Result<QByteArray> CompoundFile::rootStream(const QString& name) const
{
    const auto place = std::find_if(m_rootStreams.begin(), m_rootStreams.end(), [&](const StreamPlace& p) {
        return p.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (place == m_rootStreams.end() || place->size == 0) return QByteArray();
    // The chains were walked by check(): the sizes below hold.
    QByteArray bytes;
    bytes.reserve(qsizetype(place->size));
    const QString what = QStringLiteral("the stream %1").arg(name);
    if (place->size >= kMiniStreamCutoff) {
        const Result<std::vector<quint32>> sectors = chain(m_fat, place->start, m_sectorCount, what);
        if (!sectors) return sectors.error();
        for (const quint32 s : *sectors) {
            // The last sector is seldom full: 5000 bytes are nine times 512 and then 392. Sectors
            // beyond the size are left unread.
            const qsizetype take = std::min<qsizetype>(m_sectorSize, qsizetype(place->size) - bytes.size());
            if (take <= 0) break;
            if (!sectorInFile(s)) return damaged(QStringLiteral("the stream %1 is cut off").arg(name));
            bytes.append(m_file.data() + sectorOffset(s), take);
        }
    } else {
        const quint32 miniSectors = quint32(m_miniStreamSize / kMiniSectorSize);
        const Result<std::vector<quint32>> sectors = chain(m_miniFat, place->start, miniSectors, what);
        if (!sectors) return sectors.error();
        // With 512-byte sectors eight pieces fit in one, so piece 19 lies in the mini stream's
        // sector at index 2, 3 * 64 = 192 bytes in.
        const quint64 perSector = quint64(m_sectorSize) / kMiniSectorSize;
        for (const quint32 s : *sectors) {
            const qsizetype take =
                std::min<qsizetype>(kMiniSectorSize, qsizetype(place->size) - bytes.size());
            if (take <= 0) break;
            const quint64 holder = s / perSector;
            // Tested before the index is used, as the piece's number comes from the file's own
            // table.
            if (holder >= m_miniStreamSectors.size())
                return damaged(QStringLiteral("the stream %1 lies outside the small streams").arg(name));
            bytes.append(m_file.data() + sectorOffset(m_miniStreamSectors[holder]) +
                             qsizetype(s % perSector) * kMiniSectorSize,
                         take);
        }
    }
    if (quint64(bytes.size()) < place->size)
        return damaged(QStringLiteral("the stream %1 is shorter than it claims").arg(name));
    return bytes;
}

} // namespace

Result<QStringList> checkCompoundFile(QByteArrayView file)
{
    return CompoundFile(file).check();
}

// Runs the full check on every call, so damage anywhere it looks gives an error even when the
// wanted stream is intact.
Result<QByteArray> readCompoundStream(QByteArrayView file, const QString& name)
{
    CompoundFile compound(file);
    if (Result<QStringList> checked = compound.check(); !checked) return checked.error();
    return compound.rootStream(name);
}

} // namespace vendrel::office
