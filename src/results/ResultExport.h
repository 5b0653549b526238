#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "results/QuestionResponseExport.h"
#include "results/ResultsSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vendrel::results {

// What the results window holds when its export button is pressed.
struct ResultExportRequest
{
    QString exportType;        // the export-type list's bound value; empty when none is chosen
    QString exportTypeCaption; // the text it shows ("EXCEL- Test Summary")
    Recordset searchRows;      // the last search (closed or unset when none)
    QList<qint64> tests;       // the ticked tests, in list order
    QList<qint64> subjects;    // the ticked subjects (at most five)
    QStringList captions;      // program setting 48: the five candidate captions
    ExportFormat format = ExportFormat::Csv;
    bool dateStamp = false;    // program setting 602/19: a stamp in DEZAZARA's own name
    QString siteCode;          // GSITECODE: site 753 has a candidate summary of its own
    bool formData = false;     // Attach Form Data: the candidates' form data after the result columns
    int fileLinks = 0;         // program setting 602/61: which form-data columns are file links
    bool exportSheets = false; // Export Sheets: copy the best candidates' sheets too
    int sheetCount = 0;        // program setting 602/63: how many candidates' sheets
    QString dataFolder;        // ends with "/"
    QDateTime now;             // the moment the file names are stamped with
    // The workbook's open password (empty for none); asked only when a
    // workbook is about to be written. A failure (wrong or no panel password
    // while protection is on) writes nothing. The database files of the two
    // "Access-" types carry no password and ask none.
    std::function<Result<QString>()> openPassword;
    QuestionExportInputs questions; // the question range, blueprint and candidate names of types 11 to 14
};

struct ResultExportOutcome
{
    enum class Ending
    {
        Written,         // `file` was written; ask `question` before opening it
        NothingToExport, // no usable search or no rows: nothing written, nothing said
        NoTypeChosen,    // `message` asks for an export type
        NotAvailable,    // an export type this version does not write yet
        Refused,         // `message` says why; then the control named `focus` (if any) gets the focus
        WriterFailed     // the file writer failed: `message` goes to the system's plain box, nothing more
    };
    Ending ending = Ending::NothingToExport;
    QString file;
    QString question;
    QString message;
    QString focus;
    QStringList notes; // what the workbook writer left out, for the log
    // A CSV writer's failure is logged under "CMD-EXPCSV" (`csvFailure`)
    // before its message; the other writers log nothing.
    std::optional<Error> csvFailure;
};

// The result export command: the chosen export type (resultExportTypes(),
// ResultExportTypes.h) builds its table and writes it in the export format
// to a new file in the data folder. An earlier export is never replaced: a
// taken name gets a counter.
Result<ResultExportOutcome> exportResults(const Connection& db, const ResultExportRequest& request,
                                          ProgressObserver& progress);

// What an export type hands to the common output.
struct ExportTable
{
    Recordset rows;
    QString title;
    QStringList linkColumns; // form-data columns holding file paths
    bool wholeTitle = false; // the title is not shortened for a long data folder
    // The exports of one test's question responses also copy its best
    // candidates' sheets, found through the test's read rows.
    struct SheetSource
    {
        qint64 testId = 0;
        Recordset readRows;
    };
    std::optional<SheetSource> sheets;
    QString highlights; // the workbook's cells to colour, "row,column,colour;..."
};

// The table with the candidates' form data when Attach Form Data is ticked;
// the form number is in the first column, the test (if any) in testColumn.
Result<std::optional<ExportTable>> withFormDataIfTicked(const Connection& db,
                                                        const ResultExportRequest& request, ExportTable table,
                                                        const QString& testColumn,
                                                        ProgressObserver& progress);

// The common output of the export types: the table written in the export
// format to a new file of the data folder.
Result<ResultExportOutcome> writeExportTable(const ExportTable& table, const ResultExportRequest& request,
                                             ProgressObserver& progress);

// The question asked before a written export is opened: the export type's
// caption in upper case and the language text.
QString exportOpenQuestion(const QString& exportTypeCaption, const QString& languageQuestion);

// ---- For the export types' builders ----

// The table the database-file exports write: "TMPOMR".
QString databaseFileTable();
// A search there is something to export from: open, with rows.
bool usableSearch(const Recordset& rows);
// The ticked tests as "12,13".
QString testIdList(const QList<qint64>& tests);
ResultExportOutcome exportEnded(ResultExportOutcome::Ending ending, const QString& message = {});
ResultExportOutcome exportWritten(const QString& file, const QString& question);

// ---- File naming, public for the tests ----

// The export title kept when data folder and title together pass 200
// characters: the part before the first "(", else before the first blank,
// else the first 8 characters.
QString shortenedExportTitle(const QString& dataFolder, const QString& title);
// The stamp of export file names: "ddMMyy HHmm".
QString exportStamp(const QDateTime& when);
// The first free file of `folder` for base & extension, then base & "_1" &
// extension and so on. Names compare ignoring case, as the writers replace
// a file of the same name in any case.
QString freeExportFile(const QString& folder, const QString& base, const QString& extension);
// The dBASE table name of a title: blanks removed, 8 characters. The name
// is the same for every export of a kind, and the writer replaces the
// table an earlier export left under it.
QString dbaseName(const QString& title);
// The file the export of `title` goes to in that format (before writing).
QString exportFilePath(const QString& dataFolder, const QString& title, ExportFormat format,
                       const QDateTime& when);

} // namespace vendrel::results
