#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QHash>

#include <memory>

namespace vendrel {

// Gives cells pasted from one .xlsx workbook into another the formats they
// had: each source cell format (its number format, font, fill, border,
// alignment and protection) is added to the destination's styles part,
// once, and the pasted cell takes its index there. A format the destination
// already holds word for word is taken as it is.
class WorkbookStyleCopy
{
public:
    // Both styles parts as stored; an unreadable part is an error.
    static Result<WorkbookStyleCopy> open(const QByteArray& sourceStyles,
                                          const QByteArray& destinationStyles);
    WorkbookStyleCopy(WorkbookStyleCopy&&) noexcept;
    WorkbookStyleCopy& operator=(WorkbookStyleCopy&&) noexcept;
    ~WorkbookStyleCopy();

    // The destination's index of the source's cell format `sourceIndex`
    // (0, the default, for an index the source does not hold).
    int destinationIndex(int sourceIndex);
    // Whether the destination's styles part gained anything.
    bool changed() const;
    // The destination's styles part with what was added.
    QByteArray destinationStyles() const;

private:
    struct Parts;
    explicit WorkbookStyleCopy(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> m;
};

} // namespace vendrel
