#pragma once

#include <QString>
#include <QtGlobal>

namespace vendrel::office {

// What reading one outside document (a workbook, a question document) may
// take, whatever the document says of itself. Every reader of such files
// shares these, so that no small file can take a gigabyte.

// The parts of one zip package inflate to this much at most, all together,
// counted on the bytes actually inflated (a part's header may lie).
inline constexpr qint64 kMaxInflatedBytes = 256 * 1024 * 1024;
// Office parts are XML, which deflates some ten to thirty times; a part that
// inflates to more than a hundred times its stored size, once past a few
// megabytes, is a zip bomb (as other Office readers judge it too).
inline constexpr qint64 kMaxInflateRatio = 100;
inline constexpr qint64 kInflateRatioFloor = 16 * 1024 * 1024;
// An archive extracted to disk (not kept in memory) may inflate to this
// much in all, under the same ratio.
inline constexpr qint64 kMaxExtractedBytes = 2048ll * 1024 * 1024;

// What the contents kept of a document of `fileSize` bytes may cost in
// memory: 128 MB, and 64 bytes more for each byte of the file, up to 2 GB.
// A document of a megabyte may so take some 200 MB, and a large one what
// its rows legitimately need.
qint64 documentMemoryBudget(qint64 fileSize);

// The memory budget of one document's reading: each thing kept takes its
// cost from it.
class MemoryBudget
{
public:
    explicit MemoryBudget(qint64 bytes) : m_limit(bytes), m_left(bytes) {}

    // Takes the cost of one more thing kept; false once the budget is spent.
    bool take(qint64 bytes)
    {
        m_left -= bytes;
        return m_left >= 0;
    }
    bool spent() const { return m_left < 0; }
    qint64 limit() const { return m_limit; }
    // "it needs more than 192 MB of memory"
    QString refusal() const;

private:
    qint64 m_limit;
    qint64 m_left;
};

} // namespace vendrel::office
