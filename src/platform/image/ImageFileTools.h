#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vendrel {

// Whole-file work on scanned images: a TIFF copy of a picture, a change of
// resolution, and the pages of multi-page TIFF files taken apart and put
// together. Every target is written under a temporary name and renamed
// into place once complete, so a failure never leaves a half-written file
// and never touches the source.

// Writes `source` (any format the image library reads) as an LZW TIFF at
// its own size and colour depth. An existing target is replaced.
Status copyAsLzwTiff(const QString& source, const QString& target);

struct ResizeOptions
{
    int dotsPerInch = 100;
    // Brightness below which a pixel of a rescaled one-bit image turns black.
    int oneBitThreshold = 180;
};

enum class ResizeOutcome
{
    Resized,
    // Already at the wanted resolution, or the file states none.
    LeftAlone,
    // The file could not be read as an image.
    Unreadable
};

// Rescales every page of `source` from the resolution it states to
// options.dotsPerInch and writes the result to `target` (which may be the
// source itself) in the source's format, at its colour depth where the
// format can store it, else the nearest lower one. A one-bit image is
// brought back to one bit by options.oneBitThreshold. The error is a
// failed write.
Result<ResizeOutcome> resizeImageFile(const QString& source, const QString& target,
                                      const ResizeOptions& options = {});

// Pages of a TIFF file; 0 when it does not open as one.
int tiffPageCount(const QString& path);

struct TiffSplit
{
    int pages = 0;        // pages the file holds
    QStringList failures; // one line per page that could not be written
};

// Writes each page of `source` as a single-page LZW TIFF named by
// pageTarget(page index from 0). The source stays unchanged.
TiffSplit splitTiffPages(const QString& source, const std::function<QString(int page)>& pageTarget);

struct TiffMerge
{
    int appended = 0; // files taken as pages, in order
    int skipped = 0;  // files with no or several pages, or that do not load
    Status written;   // writing the merged file
};

// Joins the single-page files of `sources`, in order, as the pages of one
// LZW TIFF at `target` (replaced when it exists). Nothing is written when
// no page was taken. `afterEachFile`, when given, hears how many of the
// sources are done after each one, taken or skipped.
TiffMerge mergeTiffPages(const QStringList& sources, const QString& target,
                         const std::function<void(int done)>& afterEachFile = {});

} // namespace vendrel
