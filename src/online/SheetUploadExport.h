#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// The scanned answer sheets of one test made ready for the online
// service's upload page: small 72-dpi JPEG files in one zip, and the
// addresses of the upload page and of the installation's results panel.
namespace vendrel::online {

// The error number of a folder without sheets of the test.
inline constexpr int SheetsNotFound = 1167;

// The sheets of test T in a folder (not its sub-folders): T_*.bmp, .tif,
// .tiff, .jpg, .jpeg in any letter case, sorted by name.
QStringList sheetsOfTest(const QString& folder, qint64 testId);

struct SheetUploadExport
{
    QString workFolder;  // folder/JPG/
    QString archive;     // SHEETS_UPLOAD_<T>.zip in the work folder; empty when no sheet reached it
    QStringList entries; // the archive's entries
    QStringList skipped; // "file: why", for sheets left out
    // The JPEGs made that no archive received, when the archive could not
    // be written, and why; they stay in the work folder.
    QStringList unarchived;
    QString archiveFailure;
};

// Converts each sheet of the test to an 8-bit grey (from 1 bit) or colour
// JPEG at 72 dots per inch, keeping its printed size (no stored resolution
// counts as 100 dpi), into the work folder, and packs them into the
// test's archive, which replaces an older one; each JPEG in the archive is
// deleted. A sheet that cannot be read or written is skipped; of sheets
// with the same name but another extension the first is kept. Fails with
// SheetsNotFound, creating nothing, when the folder holds no sheet of the test.
Result<SheetUploadExport> exportSheetsForUpload(const QString& folder, qint64 testId,
                                                ProgressObserver* progress = nullptr);

// The online service's sheet upload page for the installation: page (its
// address without query) with cid, mid, act, ddl and omr.
QUrl sheetUploadPage(const QString& page, const QString& siteCode);
// The installation's online results panel: page with ecid, the site code
// scrambled afresh on each call.
QUrl resultsPanelPage(const QString& page, const QString& siteCode);

} // namespace vendrel::online
