/*
 * Takes a results export from the chosen type to a written file and reports how it ended. The
 * entry function finds the type and hands over to its builder; the shared steps for builders add
 * form data to a table, pick a file name, write the format and copy sheets. Form data has to be
 * added before the table is written, as the writing step takes the rows as they stand. Ordinary
 * endings, a failed file writer included, come back as an outcome, while failures such as a
 * refused password come back as an error.
 */
#include "results/ResultExport.h"

#include "core/Language.h"
#include "export/RecordsetFileExport.h"
#include "export/SafeFileReplace.h"
#include "export/WorkbookWriter.h"
#include "results/FormDataColumns.h"
#include "results/ResultExportTypes.h"
#include "results/ResultSheetImages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace vendrel::results {

namespace {

using Ending = ResultExportOutcome::Ending;

QString extensionOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Excel:
        return QStringLiteral(".xlsx");
    case ExportFormat::Access:
        return QStringLiteral(".mdb");
    case ExportFormat::DBase3:
    case ExportFormat::DBase4:
        return QStringLiteral(".dbf");
    case ExportFormat::Xml:
        return QStringLiteral(".xml");
    case ExportFormat::Csv:
        break;
    }
    // CSV leaves the switch to end here. Without a default label, compilers can warn when a new
    // format is not handled.
    return QStringLiteral(".csv");
}

bool fileTaken(const QString& folder, const QString& fileName)
{
    return !exports::findFileIgnoringCase(folder, fileName).isEmpty();
}

} // namespace

Result<std::optional<ExportTable>> withFormDataIfTicked(const Connection& db,
                                                        const ResultExportRequest& request, ExportTable table,
                                                        const QString& testColumn, ProgressObserver& progress)
{
    // Without the tick the table passes through untouched. Every successful return of this
    // function holds a table.
    if (!request.formData) return std::optional<ExportTable>(std::move(table));
    FormDataRequest form{request.tests, request.dataFolder, request.fileLinks, table.rows.fieldName(0),
                         testColumn};
    auto widened = withFormData(db, table.rows, form, progress);
    if (!widened) return widened.error();
    // The form-data columns come after the table's own, so the highlighted
    // cells and the sheets' rank columns keep their places.
    table.rows = widened->rows;
    // The list is replaced, not extended: it names link columns among the form data just added.
    table.linkColumns = widened->linkColumns;
    return std::optional<ExportTable>(std::move(table));
}

Result<ResultExportOutcome> writeExportTable(const ExportTable& table, const ResultExportRequest& request,
                                             ProgressObserver& progress)
{
    const QString title =
        table.wholeTitle ? table.title : shortenedExportTitle(request.dataFolder, table.title);
    const QString file = exportFilePath(request.dataFolder, title, request.format, request.now);
    exports::ExportOutcome result = exports::ExportOutcome::Written;
    QStringList notes;
    if (request.format == ExportFormat::Excel) {
        exports::WorkbookOptions options;
        // An unset function means no password, and calling it would throw. The password is asked
        // before the writer starts, so a failure leaves no file behind.
        if (request.openPassword) {
            auto password = request.openPassword();
            if (!password) return password.error();
            options.openPassword = *password;
        }
        exports::WorkbookSheetSource sheet;
        sheet.records = table.rows;
        // Link columns and highlights reach the workbook writer only; the other formats receive
        // the rows without them.
        if (request.fileLinks != 0) sheet.linkFields = table.linkColumns.join(QLatin1Char(','));
        sheet.colours.highlights = table.highlights;
        auto written = exports::writeWorkbook({sheet}, file, options, progress);
        if (!written) return exportEnded(Ending::WriterFailed, exports::writerFailureText(written.error()));
        result = written->outcome;
        notes = written->notes;
    } else {
        const QFileInfo info(file);
        // The writer wants folder and file name apart, plus a table name. Database files use the
        // fixed name; the others use the file name without its last extension, so "Summary_1.csv"
        // gives "Summary_1".
        exports::RecordsetFileTarget target{request.dataFolder, info.fileName(),
                                            request.format == ExportFormat::Access ? databaseFileTable()
                                                                                   : info.completeBaseName()};
        auto written = exports::writeRecordsetFile(table.rows, request.format, target, progress);
        if (!written) {
            ResultExportOutcome failed =
                exportEnded(Ending::WriterFailed, exports::writerFailureText(written.error()));
            if (request.format == ExportFormat::Csv) failed.csvFailure = written.error();
            return failed;
        }
        result = *written;
    }
    // Checked before the sheets, so an export without rows copies none.
    if (result == exports::ExportOutcome::NothingToWrite) return exportEnded(Ending::NothingToExport);
    if (request.exportSheets && table.sheets) {
        // The export is written: a sheet that cannot be copied is only noted.
        auto copied = copyBestSheets(
            table.rows, table.sheets->readRows,
            {table.sheets->testId, request.dataFolder, request.siteCode, request.sheetCount}, progress);
        // Notes are appended, which keeps those of the workbook writer. When the copying fails as
        // a whole, its error text becomes a single note.
        notes << (copied ? copied->failed : QStringList{copied.error().description});
    }
    ResultExportOutcome outcome = exportWritten(
        file, exportOpenQuestion(request.exportTypeCaption,
                                 languageText(1137, QStringLiteral("EXPORTED, DO YOU WANT OPEN FILE?"))));
    outcome.notes = notes;
    return outcome;
}

QString exportOpenQuestion(const QString& exportTypeCaption, const QString& languageQuestion)
{
    // Only the caption is upper-cased; the language text stays as it was translated.
    return exportTypeCaption.toUpper() + QLatin1Char(' ') + languageQuestion;
}

QString shortenedExportTitle(const QString& dataFolder, const QString& title)
{
    if (dataFolder.size() + title.size() <= 200) return title;
    // The bracket is tried first even when a blank comes earlier: "Test Summary (12)" becomes
    // "Test Summary " with its trailing blank, not "Test". The result is not measured against the
    // limit again.
    for (QChar cut : {QLatin1Char('('), QLatin1Char(' ')}) {
        const qsizetype at = title.indexOf(cut);
        if (at >= 0) return title.left(at);
    }
    return title.left(8);
}

QString exportStamp(const QDateTime& when)
{
    // The C locale keeps the stamp the same under any system language. It has no seconds, so two
    // exports of one title within a minute share a stamp and are told apart by the counter in
    // freeExportFile().
    return QLocale::c().toString(when, QStringLiteral("ddMMyy HHmm"));
}

QString freeExportFile(const QString& folder, const QString& base, const QString& extension)
{
    QString name = base + extension;
    // The counter always starts from the plain base: with "A.csv" and "a_1.csv" present the result
    // is "A_2.csv". The folder is joined as it is and must end with a separator.
    for (int counter = 1; fileTaken(folder, name); ++counter)
        name = base + QLatin1Char('_') + QString::number(counter) + extension;
    return folder + name;
}

QString dbaseName(const QString& title)
{
    // Blanks go before the cut, so "Test Summary 12" gives "TestSumm". Titles that agree in their
    // first eight remaining characters share one name.
    return QString(title).remove(QLatin1Char(' ')).left(8);
}

QString exportFilePath(const QString& dataFolder, const QString& title, ExportFormat format,
                       const QDateTime& when)
{
    // dBASE names have no room for a stamp or counter, so this path skips the search for a free
    // name.
    if (format == ExportFormat::DBase3 || format == ExportFormat::DBase4)
        return dataFolder + dbaseName(title) + QStringLiteral(".dbf");
    return freeExportFile(dataFolder, title + QLatin1Char(' ') + exportStamp(when), extensionOf(format));
}

Result<ResultExportOutcome> exportResults(const Connection& db, const ResultExportRequest& request,
                                          ProgressObserver& progress)
{
    // Tested before the conversion, because toInt() turns empty text into 0 and type 0 would be
    // looked up instead of asking for a choice.
    if (request.exportType.isEmpty())
        return exportEnded(Ending::NoTypeChosen, languageText(1161, QStringLiteral("SELECT EXPORT TYPE!")));
    const ResultExportType* type = findResultExportType(request.exportType.toInt());
    if (!type) return exportEnded(Ending::NotAvailable);
    return type->build(db, request, progress);
}

QString databaseFileTable()
{
    return QStringLiteral("TMPOMR");
}

bool usableSearch(const Recordset& rows)
{
    // The open check comes first, so a closed or unset search is never asked for its count.
    return rows.isOpen() && rows.recordCount() > 0;
}

QString testIdList(const QList<qint64>& tests)
{
    QStringList ids;
    for (qint64 id : tests)
        ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}

ResultExportOutcome exportEnded(ResultExportOutcome::Ending ending, const QString& message)
{
    // File and question stay empty. A caller may still fill in more, as the CSV failure above
    // does.
    ResultExportOutcome outcome;
    outcome.ending = ending;
    outcome.message = message;
    return outcome;
}

ResultExportOutcome exportWritten(const QString& file, const QString& question)
{
    ResultExportOutcome outcome;
    // Set explicitly, since a fresh outcome starts as NothingToExport.
    outcome.ending = Ending::Written;
    outcome.file = file;
    outcome.question = question;
    return outcome;
}

} // namespace vendrel::results
