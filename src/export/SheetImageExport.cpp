#include "export/SheetImageExport.h"

#include "platform/image/FreeImageConversion.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/ImageMessages.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace vendrel::exports {

namespace {

constexpr int ExportDpi = 100;

// The folder (with its separator) and extension of a stored image path,
// written with either separator.
void splitImagePath(const QString& path, QString* folder, QString* extension)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    *folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    *extension = dot >= 0 ? name.mid(dot + 1) : QString();
}

// The new size: old x 10000 / dpi rounded, then / 100 rounded (halves to even).
int rescaledLength(unsigned length, int dpi)
{
    const double hundredths = std::nearbyint(double(length) * 10000.0 / dpi);
    return int(std::nearbyint(hundredths / 100.0));
}

Status writeSheetJpeg(const QString& source, const QString& target)
{
    const QByteArray native = QFile::encodeName(source);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(native.constData(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return Error(-1, QStringLiteral("%1 is no image").arg(source));
    FreeImageBitmap bitmap(FreeImage_Load(format, native.constData(), 0));
    if (!bitmap || !FreeImage_HasPixels(bitmap.get()))
        return Error(-1, QStringLiteral("%1 could not be loaded").arg(source));
    int dpi = dpiOf(bitmap.get());
    if (dpi <= 0) dpi = ExportDpi;
    const unsigned depth = FreeImage_GetBPP(bitmap.get());
    if (dpi != ExportDpi) {
        const int width = rescaledLength(FreeImage_GetWidth(bitmap.get()), dpi);
        const int height = rescaledLength(FreeImage_GetHeight(bitmap.get()), dpi);
        if (width < 1 || height < 1)
            return Error(-1, QStringLiteral("%1 is too small to rescale").arg(source));
        // A 4-bit sheet is rescaled from its colours, as JPEG cannot hold it anyway.
        if (depth == 4) bitmap.reset(FreeImage_ConvertTo24Bits(bitmap.get()));
        if (!bitmap) return Error(-1, QStringLiteral("%1 could not be converted").arg(source));
        bitmap.reset(FreeImage_Rescale(bitmap.get(), width, height, FILTER_BOX));
        if (!bitmap) return Error(-1, QStringLiteral("%1 could not be rescaled").arg(source));
        setDpi(bitmap.get(), ExportDpi);
    }
    if (depth == 1) bitmap.reset(FreeImage_ConvertToGreyscale(bitmap.get()));
    if (!bitmap) return Error(-1, QStringLiteral("%1 could not be converted").arg(source));
    const unsigned bpp = FreeImage_GetBPP(bitmap.get());
    const FREE_IMAGE_COLOR_TYPE colours = FreeImage_GetColorType(bitmap.get());
    if (bpp == 8 && colours == FIC_MINISWHITE)
        bitmap.reset(FreeImage_ConvertToGreyscale(bitmap.get()));
    else if (bpp == 4 || (bpp == 8 && colours != FIC_MINISBLACK))
        bitmap.reset(FreeImage_ConvertTo24Bits(bitmap.get()));
    else if (bpp >= 32)
        bitmap.reset(FreeImage_ConvertTo24Bits(bitmap.get()));
    else if (bpp == 16 || bpp == 15)
        bitmap.reset(FreeImage_ConvertTo8Bits(bitmap.get()));
    if (!bitmap) return Error(-1, QStringLiteral("%1 could not be converted").arg(source));
    return saveBitmapFile(bitmap.get(), FIF_JPEG, JPEG_QUALITYNORMAL, target);
}

} // namespace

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
    installImageMessageHandlers();
    SheetImageSummary summary;
    Recordset results = resultRows.clone();
    Recordset readRows = readRowsIn.clone();
    const int total = results.recordCount();
    if (total <= 0) return summary;
    results.sort(request.sortOrder + QLatin1Char(',') + request.idColumn);
    const QDir target(request.targetFolder);

    // The first row's previous identifier is empty: a row without one exports nothing.
    QString previous;
    int done = 0;
    for (results.moveFirst(); !results.eof(); results.moveNext()) {
        const QString id = results.text(request.idColumn);
        progress.progress(++done, total, id);
        if (id == previous) continue;
        previous = id;
        ++summary.visited;

        readRows.moveFirst();
        if (readRows.find(QStringLiteral("FRMID"), id) && !readRows.isNull(QStringLiteral("FILENM"))) {
            QString folder, extension;
            splitImagePath(readRows.text(QStringLiteral("FILENM")), &folder, &extension);
            const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
            for (const QString& prefix :
                 {readRows.text(QStringLiteral("C1N")), readRows.text(QStringLiteral("SHEETID"))}) {
                const QString base = safeFileBaseName(prefix + QLatin1Char('_') + id);
                const QString source = folder + base + suffix;
                if (base.isEmpty() || !QFile::exists(source)) continue;
                const QString jpeg = target.filePath(base + QStringLiteral(".jpg"));
                if (Status s = writeSheetJpeg(source, jpeg); s)
                    summary.written << jpeg;
                else
                    summary.failed << s.error().description;
                break;
            }
        }
        if (request.topCount > 0 && summary.visited >= request.topCount) break;
        if (progress.stopRequested()) break;
    }
    return summary;
}

} // namespace vendrel::exports
