/*
 * Picks the ID and ranking columns by site, prepares the target folder and hands the rows to
 * exportSheetImages for the copying. A folder that cannot be made is an error, whereas missing
 * columns give an empty summary.
 */
#include "results/ResultSheetImages.h"

#include <QDir>

namespace vendrel::results {

Result<exports::SheetImageSummary> copyBestSheets(const Recordset& exportRows, const Recordset& readRows,
                                                  const BestSheetsRequest& request,
                                                  ProgressObserver& progress)
{
    const bool school = request.siteCode == QLatin1String("604");
    exports::SheetImageRequest sheets;
    sheets.idColumn = school ? QStringLiteral("Student Unique ID") : QStringLiteral("STID");
    const QString rankColumn = school ? QStringLiteral("Total") : QStringLiteral("TOTR");
    sheets.sortOrder = rankColumn + QStringLiteral(" DESC");
    sheets.topCount = request.count;
    sheets.targetFolder = request.dataFolder + QStringLiteral("SHEETS_") + QString::number(request.testId);
    if (!QDir().mkpath(sheets.targetFolder))
        return Error(-1, QStringLiteral("The folder %1 cannot be made.").arg(sheets.targetFolder));
    // The folder exists by this point, so an export without the ID or ranking column still leaves
    // it behind and returns no error.
    if (exportRows.fieldIndex(sheets.idColumn) < 0 || exportRows.fieldIndex(rankColumn) < 0)
        return exports::SheetImageSummary();
    return exports::exportSheetImages(exportRows, readRows, sheets, progress);
}

} // namespace vendrel::results
