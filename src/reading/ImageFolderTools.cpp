/*
 * Runs one batch tool over the image files of a folder and, if asked, its subfolders, and words
 * the result for the operator. runTree hands each folder to runFolder, which lists the files once;
 * doFile then sends each file to the code of the chosen tool, while merging takes the folder as a
 * whole. Results go through shared done and skipped counters, and failures are logged. A file that
 * fails does not stop the run.
 */
#include "reading/ImageFolderTools.h"

#include "core/ErrorLog.h"
#include "core/RunState.h"
#include "platform/Errors.h"
#include "platform/image/ImageFileTools.h"
#include "reading/SheetFileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace vendrel {

namespace {

// QDir matches name patterns without regard to case unless told otherwise, so "A.JPG" is listed
// too.
const QStringList ImagePatterns{QStringLiteral("*.bmp"), QStringLiteral("*.tif"), QStringLiteral("*.tiff"),
                                QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
const QStringList TiffPatterns{QStringLiteral("*.tif"), QStringLiteral("*.tiff")};
// "*.jpeg" must not be added on its own: doFile cuts the last four characters of the name, which
// would turn "scan.jpeg" into "scan..tif".
const QStringList JpegPatterns{QStringLiteral("*.jpg")};
const QStringList AllFiles{QStringLiteral("*")};

struct ToolTraits
{
    QStringList patterns;
    const char* logTag; // null: the tool writes no log line
};

ToolTraits traitsOf(FolderTool tool)
{
    switch (tool) {
    case FolderTool::Rename:
        return {ImagePatterns, "REN-FIX"};
    case FolderTool::RemovePrefix:
        return {AllFiles, "REM-FIX"};
    case FolderTool::ReplacePrefix:
        return {AllFiles, "REP-FIX"};
    case FolderTool::JpegToTiff:
        return {JpegPatterns, "REN-JPG"};
    case FolderTool::ResizeTo100Dpi:
        return {ImagePatterns, "RSZ-100"};
    case FolderTool::SplitTiff:
        return {TiffPatterns, "SPT-TIF"};
    case FolderTool::MergeTiff:
        return {TiffPatterns, "MRG-TIF"};
    }
    return {};
}

// Extension: the text after the last dot, its case kept; empty without a dot.
QString extensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Splits at the same dot as extensionOf, the last one: "a.b.tif" gives "a.b" here and "tif" there.
QString stemOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// One run of one tool, meant to be used once: the counters and the visited folders are not reset.
// The options and the observer are held by reference and must outlive the run.
class FolderToolRun
{
public:
    FolderToolRun(FolderTool tool, const FolderToolOptions& options, ProgressObserver& progress)
        : m_tool(tool), m_traits(traitsOf(tool)), m_options(options), m_progress(progress)
    {
    }

    void runTree(const QString& folder)
    {
        const QFileInfo top(folder);
        if (!top.isDir()) return;
        // The start folder counts as visited from the outset, so a link below it that points back
        // is not entered.
        m_visited.insert(top.canonicalFilePath());
        runFolder(folder);
        if (m_options.includeSubFolders) walk(folder);
    }

    FolderToolCounts counts;

private:
    // The folders below `folder`: each processed in list order, then each
    // walked in turn. Listed only after the tool ran in `folder`.
    void walk(const QString& folder)
    {
        const QDir dir(folder);
        if (!dir.exists()) return;
        QStringList subFolders;
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
            // A link back up the tree would be walked for ever.
            const QString canonical = entry.canonicalFilePath();
            // The canonical path is empty for a link whose target does not exist; such an entry is
            // passed over.
            if (canonical.isEmpty() || m_visited.contains(canonical)) continue;
            m_visited.insert(canonical);
            subFolders << withSlash(folder) + entry.fileName();
        }
        for (const QString& sub : subFolders)
            runFolder(sub);
        for (const QString& sub : subFolders)
            walk(sub);
    }

    void runFolder(const QString& folder)
    {
        const QDir dir(folder);
        if (folder.isEmpty() || !dir.exists()) return;
        // The names as they were before the first file is touched, sorted
        // ignoring case. Hidden files (our own temporary files among them)
        // are not listed.
        const QStringList files =
            dir.entryList(m_traits.patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
        switch (m_tool) {
        case FolderTool::JpegToTiff:
            // Leaving before the mkdir below keeps folders without JPEG files from getting an
            // empty TIF folder.
            if (files.isEmpty()) return;
            m_pending.reset();
            // Without the folder each copy fails on its own, counted and
            // logged as any other copy that cannot be written.
            if (!m_options.replaceOriginal && !dir.exists(QStringLiteral("TIF")) &&
                !dir.mkdir(QStringLiteral("TIF")))
                fail(errors::fileAccess(QStringLiteral("The folder TIF cannot be made in ") + folder));
            break;
        case FolderTool::MergeTiff:
            // A single file has nothing to be merged with and counts as skipped; an empty folder
            // adds nothing.
            if (files.size() < 2) {
                counts.skipped += int(files.size());
                return;
            }
            mergeFolder(folder, files);
            return;
        default:
            break;
        }
        const int count = int(files.size());
        // The bar starts the folder empty (of 1 when it lists nothing); the
        // status line keeps its text until the first file is done.
        m_progress.progress(0, std::max(count, 1), QString());
        // Serial numbers have as many digits as the folder's file count.
        m_width = int(QString::number(count).size());
        for (int i = 0; i < count; ++i) {
            doFile(folder, files[i], i);
            // The folder is filled in last, so a "%1" in its name is not taken for a placeholder.
            m_progress.progress(i + 1, count,
                                QStringLiteral("[%1/%2]  %3").arg(i + 1).arg(count).arg(folder));
        }
        // A conversion that failed on some file of the folder says so once
        // more when the folder is done, with the last failure.
        if (m_tool == FolderTool::JpegToTiff && m_pending) {
            logError(QStringLiteral("REN-JPG2TIF"), *m_pending);
            m_pending.reset();
        }
    }

    void doFile(const QString& folder, const QString& name, int index)
    {
        const QString path = withSlash(folder) + name;
        switch (m_tool) {
        case FolderTool::Rename:
            return renameSerially(folder, name, index);
        case FolderTool::RemovePrefix:
        case FolderTool::ReplacePrefix:
            return changePrefix(folder, name);
        case FolderTool::JpegToTiff: {
            // The copy lands beside the original or in TIF. With originals kept, "scan.jpg" loses
            // its last four characters and becomes "TIF/scan.tif".
            const QString target = withSlash(folder) +
                                   (m_options.replaceOriginal ? QString() : QStringLiteral("TIF/")) +
                                   name.left(name.size() - 4) + QStringLiteral(".tif");
            const Status copied = copyAsLzwTiff(path, target);
            // Only the last failure is kept, for the closing log line in runFolder; count still
            // logs each one.
            if (!copied) m_pending = copied.error();
            count(copied);
            return;
        }
        case FolderTool::ResizeTo100Dpi:
            return resize(folder, name);
        case FolderTool::SplitTiff:
            return split(folder, name);
        // Not reached from runFolder, which merges the folder as a whole and returns before its
        // file loop.
        case FolderTool::MergeTiff:
            return;
        }
    }

    // With 12 files and prefix "X", the third file "scan.tif" becomes "X03.tif". With duplex and
    // suffixes A and B it becomes "X03A.tif", as even indexes take the first suffix and odd ones
    // the second. Duplex without a prefix keeps the old stem and adds only the suffix, giving
    // "scanA.tif".
    void renameSerially(const QString& folder, const QString& name, int index)
    {
        const int serial = index + 1;
        QString stem =
            m_options.prefix.isEmpty() && m_options.duplex
                ? stemOf(name)
                : m_options.prefix + QStringLiteral("%1").arg(serial, m_width, 10, QLatin1Char('0'));
        if (m_options.duplex) stem += m_options.duplexSuffixes.value(index % 2);
        const QString extension = extensionOf(name);
        // A name that ends in a dot has an empty extension but keeps its dot; a name without a dot
        // gets none.
        const QString newName = extension.isEmpty() && !name.endsWith(QLatin1Char('.'))
                                    ? stem
                                    : stem + QLatin1Char('.') + extension;
        // The file already has the wanted name: it counts as done, without a rename onto itself.
        if (newName == name) {
            ++counts.done;
            return;
        }
        count(renameWithoutReplacing(withSlash(folder) + name, withSlash(folder) + newName));
    }

    void changePrefix(const QString& folder, const QString& name)
    {
        const QString& prefix = m_options.prefix;
        // Files without the prefix are passed over and counted nowhere. With prefix "ab" and
        // replacement "X", "AB12.tif" becomes "X12.tif". An empty prefix matches each name, so
        // ReplacePrefix then puts the replacement in front.
        if (name.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0) return;
        const QString rest = name.mid(prefix.size());
        const QString newName = m_tool == FolderTool::ReplacePrefix ? m_options.replacement + rest : rest;
        if (newName == name) return;
        // Reached when the file name is nothing but the prefix, such as a file "ab" with prefix
        // "ab". It keeps its name and counts as skipped.
        if (newName.isEmpty()) {
            count(errors::fileAccess(QStringLiteral("Removing the prefix would leave no name: ") + name));
            return;
        }
        count(renameWithoutReplacing(withSlash(folder) + name, withSlash(folder) + newName));
    }

    void resize(const QString& folder, const QString& name)
    {
        const QString path = withSlash(folder) + name;
        QString target = path;
        if (!m_options.replaceOriginal) {
            // Made only once a file needs it: a folder left alone gets none.
            target = withSlash(folder) + QStringLiteral("RESIZED/") + name;
        }
        ResizeOptions options;
        // A threshold below 1 is taken as 180.
        options.oneBitThreshold = m_options.blackWhiteThreshold < 1 ? 180 : m_options.blackWhiteThreshold;
        if (!m_options.replaceOriginal) {
            // Whether the file needs resizing is known only from its
            // contents; the folder is made first and removed again when it
            // stayed empty.
            const QDir dir(folder);
            const bool made = !dir.exists(QStringLiteral("RESIZED")) && dir.mkdir(QStringLiteral("RESIZED"));
            const Result<ResizeOutcome> outcome = resizeImageFile(path, target, options);
            // Only a folder made for this very file is removed; one left by an earlier file or run
            // stays. rmdir deletes empty folders only, so finished images in it cannot be lost.
            if (made && (!outcome || *outcome != ResizeOutcome::Resized))
                dir.rmdir(QStringLiteral("RESIZED"));
            countResize(outcome);
            return;
        }
        countResize(resizeImageFile(path, target, options));
    }

    void countResize(const Result<ResizeOutcome>& outcome)
    {
        if (!outcome) return count(outcome.error());
        // Images left alone, and files that are no image, count nowhere.
        if (*outcome == ResizeOutcome::Resized) ++counts.done;
    }

    void split(const QString& folder, const QString& name)
    {
        const QString path = withSlash(folder) + name;
        // The page count is tested before the mkdir, so a folder with nothing to split gets no
        // SPLITTED folder.
        if (tiffPageCount(path) < 2) {
            ++counts.skipped;
            return;
        }
        const QDir dir(folder);
        if (!dir.exists(QStringLiteral("SPLITTED")) && !dir.mkdir(QStringLiteral("SPLITTED"))) {
            count(errors::fileAccess(QStringLiteral("The folder SPLITTED cannot be made in ") + folder));
            return;
        }
        const QString extension = extensionOf(name);
        const QString base = stemOf(name);
        // Gives the target name of each page: page 3 of "doc.tif" goes to
        // "SPLITTED/doc_PAGE0003.tif". The four digits keep the pages in order when sorted by
        // name.
        const TiffSplit result = splitTiffPages(path, [&](int page) {
            return withSlash(folder) + QStringLiteral("SPLITTED/") + base + QStringLiteral("_PAGE") +
                   QStringLiteral("%1").arg(page, 4, 10, QLatin1Char('0')) +
                   (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        });
        // Each failure adds one to skipped, while the file itself still counts once as done: two
        // failures in one file add 2 to skipped and 1 to done.
        for (const QString& failure : result.failures) {
            fail(errors::fileAccess(failure));
            ++counts.skipped;
        }
        ++counts.done;
    }

    void mergeFolder(const QString& folder, const QStringList& files)
    {
        m_progress.progress(0, int(files.size()), QString());
        QStringList paths;
        for (const QString& name : files)
            paths << withSlash(folder) + name;
        const int total = int(files.size());
        // The target is named after the first file of the sorted list: "a.tif" and "b.tif" give
        // "Merged_a.tif".
        const TiffMerge merge = mergeTiffPages(
            paths, withSlash(folder) + QStringLiteral("Merged_") + files.first(), [&](int done) {
                m_progress.progress(done, total,
                                    QStringLiteral("[%1/%2]  %3").arg(done).arg(total).arg(folder));
            });
        // With 4 appended and 1 skipped, a written file adds 4 to done and 1 to skipped. If the
        // write fails, the 4 go to skipped too, making 5.
        counts.skipped += merge.skipped;
        // A merged file that could not be written merged nothing.
        if (merge.written.ok()) {
            counts.done += merge.appended;
        } else {
            fail(merge.written.error());
            counts.skipped += merge.appended;
        }
    }

    void count(const Status& status)
    {
        if (status.ok()) {
            ++counts.done;
            return;
        }
        fail(status.error());
        ++counts.skipped;
    }

    // Logs without counting. It is called directly where the caller raises the counters itself, or
    // where the failure belongs to no single file, such as a TIF folder that cannot be made.
    void fail(const Error& error)
    {
        if (m_traits.logTag) logError(QString::fromLatin1(m_traits.logTag), error);
    }

    FolderTool m_tool;
    ToolTraits m_traits;
    const FolderToolOptions& m_options;
    ProgressObserver& m_progress;
    QSet<QString> m_visited;
    int m_width = 1;
    // The conversion's last failure in the folder in work.
    std::optional<Error> m_pending;
};

} // namespace

FolderToolCounts runFolderTool(FolderTool tool, const QString& folder, const FolderToolOptions& options,
                               ProgressObserver& progress)
{
    FolderToolRun run(tool, options, progress);
    // The run joins and builds paths with "/", so native separators are converted once, here.
    run.runTree(QDir::fromNativeSeparators(folder));
    return run.counts;
}

QString folderToolSummary(FolderTool tool, const FolderToolCounts& counts, bool replaceOriginal,
                          const TextLookup& texts)
{
    QString doneText;
    switch (tool) {
    case FolderTool::Rename:
        doneText = texts(1400, QStringLiteral("FILE(S) RENAMED."));
        break;
    case FolderTool::RemovePrefix:
    case FolderTool::ReplacePrefix:
        doneText = texts(1399, QStringLiteral("FILE(S) RECONVERTED."));
        break;
    case FolderTool::JpegToTiff:
        doneText = texts(1397, QStringLiteral("FILE(S) CONVERTED AND COPIED TO [TIF] FOLDER!"));
        break;
    case FolderTool::ResizeTo100Dpi:
        doneText = replaceOriginal
                       ? texts(1401, QStringLiteral("FILE(S) RESIZED."))
                       : texts(1402, QStringLiteral("FILE(S) RESIZED AND COPIED TO [RESIZED] FOLDER."));
        break;
    case FolderTool::SplitTiff:
        doneText = texts(1404, QStringLiteral("FILE(S) SPLIT."));
        break;
    case FolderTool::MergeTiff:
        doneText = texts(1398, QStringLiteral("FILE(S) MERGED."));
        break;
    }
    // Three files renamed and one skipped give "3 FILE(S) RENAMED." and, on a second line, "1
    // FILE(S) SKIPPED." in the English texts.
    return QString::number(counts.done) + QLatin1Char(' ') + doneText + QStringLiteral("\r\n") +
           QString::number(counts.skipped) + QLatin1Char(' ') +
           texts(1403, QStringLiteral("FILE(S) SKIPPED."));
}

// A prefix becomes part of a path when files are renamed, so a separator in it would put the file
// into another folder. The first broken rule gives the message; an empty prefix passes.
Status checkFilePrefix(const QString& prefix)
{
    const auto refuse = [&](const QString& why) {
        // Both values go in through one arg call, so a "%2" inside the prefix is shown as typed
        // and not replaced. The cut to 40 characters keeps an overlong prefix from filling the
        // message.
        return Error(5, QStringLiteral("INVALID PREFIX [%1]: %2").arg(prefix.left(40), why));
    };
    if (prefix.size() > MaximumPrefixLength)
        return refuse(QStringLiteral("at most %1 characters").arg(MaximumPrefixLength));
    if (prefix.contains(QLatin1Char('/')) || prefix.contains(QLatin1Char('\\')) ||
        prefix.contains(QStringLiteral("..")))
        return refuse(QStringLiteral("a prefix may not hold \"/\", \"\\\" or \"..\""));
    if (prefix.contains(QLatin1Char('"')) || prefix.contains(QLatin1Char('\'')))
        return refuse(QStringLiteral("a prefix may not hold quotes"));
    for (const QChar c : prefix)
        if (c.category() == QChar::Other_Control)
            return refuse(QStringLiteral("a prefix may not hold control characters"));
    return {};
}

// "L,R" gives L and R; a null setting or a text without a comma gives A and B. Parts are not
// trimmed and may be empty, so "X," gives X and no second suffix. renameSerially uses the first
// two entries only.
QStringList duplexSuffixList(const QVariant& setting)
{
    const QString text = setting.isNull() ? QString() : setting.toString();
    if (!text.contains(QLatin1Char(','))) return {QStringLiteral("A"), QStringLiteral("B")};
    return text.split(QLatin1Char(','));
}

} // namespace vendrel
