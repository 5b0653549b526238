/*
 * Finds the scanned image of each result identifier and writes it as a JPEG into the target
 * folder. The results are walked in sorted order on a clone; an identifier leads to its read row,
 * the read row to the image's folder, extension and possible names, and the first file that exists
 * is converted. A failed conversion is noted in the summary and the walk goes on.
 */
#include "export/SheetImageExport.h"

#include "platform/image/ScanJpeg.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace vendrel::exports {

namespace {

// Serves as the output resolution and as the one assumed for a scan that states none.
constexpr int ExportDpi = 100;

// The folder (with its separator) and extension of a stored image path,
// written with either separator.
void splitImagePath(const QString& path, QString* folder, QString* extension)
{
    // Without a separator both searches give -1, so the folder is empty and the whole path is the
    // name.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    *folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // Searched in the name alone, so a dot in a folder name is not taken for the extension's.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    *extension = dot >= 0 ? name.mid(dot + 1) : QString();
}

// A sheet at 100 dpi, its size rounded through hundredths of a pixel.
Status writeSheetJpeg(const QString& source, const QString& target)
{
    ScanJpegOptions options;
    options.dpi = ExportDpi;
    options.unstatedDpi = ExportDpi;
    options.rounding = LengthRounding::ThroughHundredths;
    if (Status written = writeScanJpeg(source, target, options); !written)
        return Error(written.error().number, source + QStringLiteral(": ") + written.error().description);
    return Status::success();
}

} // namespace

// Separators and dots are dropped, not replaced: "12/A.3" becomes "12A3". Letters outside ASCII
// stay.
QString safeFileBaseName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) out.append(c);
    return out;
}

SheetImageSummary exportSheetImages(const Recordset& resultRows, const Recordset& readRowsIn,
                                    const SheetImageRequest& request, ProgressObserver& progress)
{
    SheetImageSummary summary;
    Recordset results = resultRows.clone();
    Recordset readRows = readRowsIn.clone();
    const int total = results.recordCount();
    if (total <= 0) return summary;
    // The loop compares an identifier only with the one before it. The identifier as last sort key
    // puts rows that tie in the sort order next to each other by identifier, so their repeats are
    // noticed.
    results.sort(request.sortOrder + QLatin1Char(',') + request.idColumn);
    const QDir target(request.targetFolder);

    // The first row's previous identifier is empty: a row without one exports nothing.
    QString previous;
    int done = 0;
    // One step more than the rows: the bar is never full while the work is shown.
    const int steps = total + 1;
    progress.progress(0, steps, QString());
    for (results.moveFirst(); !results.eof(); results.moveNext()) {
        const QString id = results.text(request.idColumn);
        if (id == previous) {
            progress.progress(++done, steps, id);
            continue;
        }
        previous = id;
        ++summary.visited;

        readRows.moveFirst();
        if (readRows.find(QStringLiteral("FRMID"), id) && !readRows.isNull(QStringLiteral("FILENM"))) {
            QString folder, extension;
            splitImagePath(readRows.text(QStringLiteral("FILENM")), &folder, &extension);
            const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
            // The C1N name is tried before the SHEETID name.
            for (const QString& prefix :
                 {readRows.text(QStringLiteral("C1N")), readRows.text(QStringLiteral("SHEETID"))}) {
                // The cleaned name serves for the source as well as the target: C1N "A/1" with
                // identifier 77 looks for "A1_77".
                const QString base = safeFileBaseName(prefix + QLatin1Char('_') + id);
                const QString source = folder + base + suffix;
                if (base.isEmpty() || !QFile::exists(source)) continue;
                const QString jpeg = target.filePath(base + QStringLiteral(".jpg"));
                if (Status s = writeSheetJpeg(source, jpeg); s)
                    summary.written << jpeg;
                else
                    summary.failed << s.error().description;
                // The first existing file settles the identifier, even when its conversion failed;
                // the SHEETID name is then not tried.
                break;
            }
        }
        // Counts identifiers, not files: with topCount 2 the loop ends after the second one,
        // whether or not an image was found.
        if (request.topCount > 0 && summary.visited >= request.topCount) break;
        progress.progress(++done, steps, id);
        // Files written before the stop remain, and the summary lists them.
        if (progress.stopRequested()) break;
    }
    return summary;
}

} // namespace vendrel::exports
