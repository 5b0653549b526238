#pragma once

#include "export/ExportFormat.h"
#include "platform/db/Connection.h"
#include "reports/Ranking.h"

#include <QString>
#include <QStringList>

namespace vendrel::results {

// The export file formats of program setting 23; the writers pick by it.
using ExportFormat = exports::ExportFormat;

// The program settings the results window works with (602/19 ... 66).
struct ResultsSettings
{
    int useTimeStamp = 0;                      // 19: date and time in export file names
    ExportFormat exportTo = ExportFormat::Csv; // 23; Excel while password protection is on
    QString exportToName = QStringLiteral("CSV");
    reports::RankPattern rankPattern = reports::RankPattern::Regular;  // 29
    int rankPatternByte = 0;                                           // 29 as stored, 0 to 255
    int seriesDigits = 0;                                              // 34
    int itemSampleSize = 25;                                           // 44: percent in upper and lower group
    int writeResultCodes = 0;                                          // 46
    QStringList captions;                                              // 48: five candidate field captions
    int setMinimumMarks = 0;                                           // 50, first part
    double minimumMarks = 0;                                           // 50, second part
    int sheetExportCount = 0;                                          // 63
    int fileLink = 0;                                                  // 61
    QString uploadServer, uploadLogin, uploadPassword, uploadDatabase; // 66
};

// The name an export format is shown by: "EXCEL", "ACCESS", "dBASE III",
// "dBASE IV", "XML", else "CSV".
QString exportFormatName(ExportFormat format);

// Reads the settings; a missing row or a value that is no number takes the
// setting's default. With password protection on, the export format is Excel.
ResultsSettings loadResultsSettings(const Connection& db, bool passwordProtected, const QString& siteCode);

} // namespace vendrel::results
