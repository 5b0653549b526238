#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "recognition/SheetReader.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace vendrel {

// The tools of the image folder window: each works on every matching file
// of a folder and, when asked, of every folder below it, and counts the
// files it did and the files it skipped or failed on.
enum class FolderTool
{
    Rename,         // serial numbers, optionally with the duplex suffixes
    RemovePrefix,   // takes a typed prefix off the names
    ReplacePrefix,  // exchanges it for another text
    JpegToTiff,     // an LZW TIFF copy of every JPEG
    ResizeTo100Dpi, // every image whose resolution is another
    SplitTiff,      // the pages of multi-page TIFF files as single files
    MergeTiff       // single-page TIFF files as the pages of one file
};

struct FolderToolOptions
{
    QString prefix;      // the prefix box, as typed
    QString replacement; // the new prefix of ReplacePrefix, as typed
    bool duplex = false; // RENAME FOR DUPLEX
    // Front and back suffixes of duplex renaming (setting 602/32).
    QStringList duplexSuffixes{QStringLiteral("A"), QStringLiteral("B")};
    // REPLACE ORIGINAL: the TIFF copy beside the JPEG, the resized image in
    // place of its file; otherwise in the sub-folders TIF and RESIZED.
    bool replaceOriginal = true;
    // Brightness threshold that brings a resized one-bit image back to one
    // bit; below 1 means 180.
    int blackWhiteThreshold = 0;
    bool includeSubFolders = false;
};

struct FolderToolCounts
{
    int done = 0;
    int skipped = 0;
};

// Runs the tool on `folder` and, with includeSubFolders, on every folder
// below it (each folder listed after the tool ran in its parent, so output
// folders it made are visited too; hidden folders are not; a folder reached
// twice through a symbolic link is done once). A folder that does not exist
// is passed over. Failures are logged under the tool's tag and counted as
// skipped; none stops the command. progress() is called after each file
// with "[n/count]  folder".
FolderToolCounts runFolderTool(FolderTool tool, const QString& folder, const FolderToolOptions& options,
                               ProgressObserver& progress);

// The closing message: "<done> <done text>" CR LF "<skipped> FILE(S) SKIPPED.".
QString folderToolSummary(FolderTool tool, const FolderToolCounts& counts, bool replaceOriginal,
                          const TextLookup& texts);

// A prefix (or its replacement) that can only name files of the same
// folder: no "/", "\", "..", quotes or control characters, at most
// MaximumPrefixLength characters. The error holds the message to show.
constexpr int MaximumPrefixLength = 100;
Status checkFilePrefix(const QString& prefix);

// The duplex suffixes of setting 602/32: its items when it holds a ",",
// else A and B.
QStringList duplexSuffixList(const QVariant& setting);

} // namespace vendrel
