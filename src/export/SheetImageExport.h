#pragma once

#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

#include <QStringList>

namespace vendrel::exports {

struct SheetImageRequest
{
    QString idColumn;     // identifier column of the result rows ("STID")
    QString sortOrder;    // order of the result rows ("TOTR DESC"); ties by identifier
    int topCount = 0;     // identifiers to visit; 0 or less: all
    QString targetFolder; // exists already
};

struct SheetImageSummary
{
    int visited = 0;     // distinct identifiers looked at
    QStringList written; // the JPEG files written
    QStringList failed;  // one line per image found but not written
};

// Keeps letters, digits, "_" and "-" of a name taken from data, so that a
// file named by it stays in its folder.
QString safeFileBaseName(const QString& text);

// Copies the scanned sheets of the result rows, best first, into the target
// folder as JPEG files at 100 dots per inch. Each distinct identifier (rows
// repeating the previous identifier count once) is looked up in the read
// rows (FRMID as text, FILENM, C1N, SHEETID); its image is the file in
// FILENM's folder with FILENM's extension named C1N_identifier, or else
// SHEETID_identifier, and is written under that name. A sheet with a
// resolution other than 100 dpi is rescaled to it (none stated counts as
// 100), one-bit sheets become 8-bit grey and 4-bit ones 24-bit colour.
// A row without a read row, a file or a readable image is passed over; the
// identifiers visited count towards topCount all the same. Neither
// recordset's own position changes.
SheetImageSummary exportSheetImages(const Recordset& results, const Recordset& readRows,
                                    const SheetImageRequest& request, ProgressObserver& progress);

} // namespace vendrel::exports
