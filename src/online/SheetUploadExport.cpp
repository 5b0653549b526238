/*
 * Turns the scanned sheets of one test into small JPEGs, packs them into a single zip and builds
 * the addresses of two web pages from the site code. The export takes its file list from
 * sheetsOfTest, converts each sheet into the JPG subfolder and then archives what was converted. A
 * sheet that fails is noted and passed over, so the caller has to read the returned lists as well
 * as the error state.
 */
#include "online/SheetUploadExport.h"

#include "core/Scrambler.h"
#include "platform/image/ScanJpeg.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrlQuery>

namespace vendrel::online {

namespace {

constexpr int UploadDpi = 72;
// What a sheet without a stored resolution is taken to have.
constexpr int UnstatedDpi = 100;

// Same printed size at 72 dots per inch: a 300-dpi scan becomes 24 per cent.
Status writeUploadJpeg(const QString& source, const QString& target)
{
    // The scale is 72 over the sheet's own resolution, so a sheet with none stored counts as 100
    // dpi and shrinks to 72 per cent: 1000 pixels become 720.
    ScanJpegOptions options;
    options.dpi = UploadDpi;
    options.unstatedDpi = UnstatedDpi;
    options.rounding = LengthRounding::NearestPixel;
    return writeScanJpeg(source, target, options);
}

} // namespace

QStringList sheetsOfTest(const QString& folder, qint64 testId)
{
    static const QStringList extensions = {QStringLiteral("bmp"), QStringLiteral("tif"),
                                           QStringLiteral("tiff"), QStringLiteral("jpg"),
                                           QStringLiteral("jpeg")};
    // The underscore ends the number, so test 12 does not pick up 123_1.tif.
    const QString prefix = QString::number(testId) + QLatin1Char('_');
    QStringList sheets;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        if (file.fileName().startsWith(prefix) && extensions.contains(file.suffix().toLower()))
            sheets << file.fileName();
    return sheets;
}

Result<SheetUploadExport> exportSheetsForUpload(const QString& folder, qint64 testId,
                                                ProgressObserver* progress)
{
    const QStringList sheets = sheetsOfTest(folder, testId);
    if (sheets.isEmpty())
        return Error(SheetsNotFound, QStringLiteral("SHEETS NOT FOUND IN FOLDER FOR THE TEST!"));
    const QDir source(folder);
    SheetUploadExport done;
    done.workFolder = source.filePath(QStringLiteral("JPG")) + QLatin1Char('/');
    QDir().mkpath(done.workFolder);
    const QString archivePath = done.workFolder + QStringLiteral("SHEETS_UPLOAD_%1.zip").arg(testId);
    // The archive is opened below in a mode that can update an existing file, so one left by an
    // earlier run must go first.
    QFile::remove(archivePath);

    QStringList written;
    const int total = int(sheets.size());
    for (int j = 0; j < total; ++j) {
        const QString& name = sheets[j];
        if (progress)
            progress->progress(j, total, QStringLiteral("[%1/%2]  %3").arg(j + 1).arg(total).arg(testId));
        const QString entry = QFileInfo(name).completeBaseName() + QStringLiteral(".jpg");
        // Sheets differing only in extension share an entry name: of 12_a.bmp and 12_a.tif the
        // first in name order wins, and the second is tried only if the first failed to convert.
        if (written.contains(entry)) {
            done.skipped << name + QStringLiteral(": ") + entry +
                                QStringLiteral(" is in the archive already");
            continue;
        }
        if (Status s = writeUploadJpeg(source.filePath(name), done.workFolder + entry); !s) {
            done.skipped << name + QStringLiteral(": ") + s.error().description;
            continue;
        }
        written << entry;
    }
    if (progress) progress->progress(total, total, QStringLiteral("[%1/%1]  %2").arg(total).arg(testId));
    // With no sheet converted this is still a success without an archive; skipped holds the
    // reasons.
    if (written.isEmpty()) return done;

    // The JPEG files are read when the archive closes; they go once it is written.
    auto zip = ZipArchive::open(archivePath, ZipArchive::Mode::CreateOrUpdate);
    // The first failure sticks: later entries are not added and close is not called.
    Status packed = zip ? Status{} : Status(zip.error());
    for (const QString& entry : written)
        if (packed) packed = zip->addFile(entry, done.workFolder + entry);
    if (packed) packed = zip->close();
    // The JPEGs stay in the work folder here, and unarchived names them.
    if (!packed) {
        done.archiveFailure = QStringLiteral("%1: %2").arg(archivePath, packed.error().description);
        done.unarchived = written;
        return done;
    }
    done.archive = archivePath;
    done.entries = written;
    for (const QString& entry : written)
        QFile::remove(done.workFolder + entry);
    return done;
}

QUrl sheetUploadPage(const QString& page, const QString& siteCode)
{
    QUrl url(page);
    QUrlQuery query;
    // The number conversion drops blanks and leading zeros, so " 0042 " gives 42, and a code that
    // is not a number gives 0.
    query.addQueryItem(QStringLiteral("cid"), QString::number(siteCode.trimmed().toLongLong()));
    query.addQueryItem(QStringLiteral("mid"), QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("act"), QStringLiteral("test"));
    query.addQueryItem(QStringLiteral("ddl"), QStringLiteral("omrsht"));
    query.addQueryItem(QStringLiteral("omr"), QStringLiteral("1"));
    // Replaces any query the page address already carried.
    url.setQuery(query);
    return url;
}

QUrl resultsPanelPage(const QString& page, const QString& siteCode)
{
    QUrl url(page);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ecid"),
                       Scrambler::digitsToLetters(QString::number(siteCode.trimmed().toLongLong())));
    url.setQuery(query);
    return url;
}

} // namespace vendrel::online
