#pragma once

#include "export/ExportText.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel::exports {

// Colour rules of a data sheet, in the texts the callers store and pass
// (colours are indexes 1 to 56 of Excel's classic palette):
//   fields + values + colours: value colours, e.g. "MC1,MC3" / "NULL,NULL" /
//     "3,3": a blank MC1 or MC3 turns its cell (and the FRMID cell) red;
//   fields alone: row comparisons, e.g. "Marks,<>,DUZ;A,=,B", with colours
//     the one colour of "=" ("<>" is always yellow);
//   highlights: "row,column,colour;..." with row 0 the header, row k the
//     k-th record and column 0 the first field.
struct WorkbookColourRules
{
    QString fields;
    QString values;
    QString colours;
    QString highlights;
};

// Summary rows under the records, for the group fields ("Q1,Q2", any case)
// and the summary codes ("11,12,1,2": count and sum of each group column,
// count and sum per group value); the sheet layouts 101041, 1640003 and
// 1640004 get the single-choice tally instead. With charts, the workbook
// also gets the sheets "Charts", "Charts Data", "Count of Values" (code 11)
// and "Sum of Values" (code 12), and the data sheet is named "Data".
struct WorkbookSummaryRules
{
    QString groupFields;
    QString summaryCodes;
    bool charts = false;
    int sheetLayoutId = 0;
};

// One data sheet: a header row of the field names, then one row per record
// of the recordset's view. A sheet that is full (its row limit, or
// linksPerSheet hyperlinks) continues on a new sheet named after it
// ("Sheet1" -> "Sheet2", "Data" -> "Data2").
struct WorkbookSheetSource
{
    QString name = QStringLiteral("Sheet1");
    Recordset records;
    // Fields whose values become hyperlinks ("SHEET_LINK,PHOTO_PATH"); case counts.
    QString linkFields;
    WorkbookColourRules colours;
    WorkbookSummaryRules summary;
};

struct WorkbookOptions
{
    // The open password; empty for none. ASCII only.
    QString openPassword;
    // Rows of a sheet, the header among them.
    int sheetRowLimit = 1048576;
    int linksPerSheet = 65530;
};

struct WorkbookOutcome
{
    ExportOutcome outcome = ExportOutcome::Written;
    // What was left out without stopping the export ("Sheet1!C5: the bytes
    // are no picture"), for the caller's log.
    QStringList notes;
};

// Writes the sheets into a new .xlsx workbook at `path`, replacing a file of
// that name only once the workbook is complete (and encrypted, with an open
// password); a file of the name without the final "x" (the ".xls" the export
// was asked for) is deleted then too. Cells: texts that are plain decimals of at most 15 significant
// digits without a leading zero become numbers, other texts stay texts
// (trimmed; blank leaves the cell empty); dates show as 05-Mar-2024; byte
// fields holding a picture become the picture, at most 400 points high.
// No records in any sheet: NothingToWrite and no file. A malformed rule
// text fails with a message naming the item, before any file is made.
Result<WorkbookOutcome> writeWorkbook(const QList<WorkbookSheetSource>& sheets, const QString& path,
                                      const WorkbookOptions& options, ProgressObserver& progress);

// The workbook's file name for the name a caller asked for: an empty name is
// `dataFolder` & "EXPORTDATA.xlsx"; a name whose last character is not "x"
// gets one ("a.xls" -> "a.xlsx"), so a caller that finds no file under its
// own name looks under its name and "x".
QString workbookFileName(const QString& requested, const QString& dataFolder);

} // namespace vendrel::exports
