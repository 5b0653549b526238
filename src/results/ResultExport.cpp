#include "results/ResultExport.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/ValueDatabaseFiles.h"
#include "export/DatabaseFileWriter.h"
#include "export/RecordsetFileExport.h"
#include "export/SafeFileReplace.h"
#include "export/WorkbookWriter.h"
#include "results/CandidateTestExports.h"
#include "results/FormDataColumns.h"
#include "results/QuestionLevelExports.h"
#include "results/ResultSheetImages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace vendrel::results {

namespace {

using Ending = ResultExportOutcome::Ending;

// Full details exported as they are to a database file of their own.
const QString FullDetailsName = QStringLiteral("DEZAZARA");
const QString FullDetailsTable = QStringLiteral("TMPOMR");

ResultExportOutcome ended(Ending ending, const QString& message = {})
{
    ResultExportOutcome outcome;
    outcome.ending = ending;
    outcome.message = message;
    return outcome;
}

bool usableSearch(const Recordset& rows)
{
    return rows.isOpen() && rows.recordCount() > 0;
}

QString testList(const QList<qint64>& tests)
{
    QStringList ids;
    for (qint64 id : tests)
        ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}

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
    return QStringLiteral(".csv");
}

bool fileTaken(const QString& folder, const QString& fileName)
{
    return !exports::findFileIgnoringCase(folder, fileName).isEmpty();
}

// The keys of the ticked tests, question rows only, in key-row order; the
// test ids are numbers, so they go into the list as they are.
Result<Recordset> answerKeyRows(const Connection& db, const QList<qint64>& tests)
{
    const QString ids = tests.isEmpty() ? QStringLiteral("NULL") : testList(tests);
    return database().openRecordset(
        QStringLiteral(
            "SELECT T.EXID AS \"TEST ID\", T.EXNAME AS \"TEST TITLE\", T.EXDT AS \"TEST DATE\", "
            "A.BLOCKID AS \"QNO\", S.NAME AS \"SUBJECT\", G.NAME AS \"TOPIC\", Q.QTYPE AS \"SCHEME\", "
            "Q.QTPOS AS \"POS\", Q.QTNEG AS \"NEG\", Q.PQTPOS AS \"PART POS\", Q.PQTNEG AS \"PART NEG\", "
            "A.BASICANS AS \"ANSWER\" FROM T603ANSWER A "
            "LEFT JOIN T605TEST T ON A.EXID = T.EXID "
            "LEFT JOIN (SELECT * FROM T000MASTER WHERE MSTID = 600 AND CRIT1 = 0) S ON A.SUBID = S.ID "
            "LEFT JOIN (SELECT * FROM T000MASTER WHERE MSTID = 603 AND CRIT1 = 0) G ON A.TAGID = G.ID "
            "LEFT JOIN T602QTYPE Q ON A.QTYPEID = Q.QTYPEID "
            "WHERE A.EXID IN (%1) AND A.BLOCKID NOT IN ('Info', 'Info1', 'Info2', 'Info3') ORDER BY A.ID")
            .arg(ids),
        db);
}

} // namespace

Result<std::optional<ExportTable>> withFormDataIfTicked(const Connection& db,
                                                        const ResultExportRequest& request, ExportTable table,
                                                        const QString& testColumn, ProgressObserver& progress)
{
    if (!request.formData) return std::optional<ExportTable>(std::move(table));
    FormDataRequest form{request.tests, request.dataFolder, request.fileLinks, table.rows.fieldName(0),
                         testColumn};
    auto widened = withFormData(db, table.rows, form, progress);
    if (!widened) return widened.error();
    // The form-data columns come after the table's own, so the highlighted
    // cells and the sheets' rank columns keep their places.
    table.rows = widened->rows;
    table.linkColumns = widened->linkColumns;
    return std::optional<ExportTable>(std::move(table));
}

namespace {

// Site 753's candidate summary: answer counts per candidate, multiple marks
// counted in the first ticked test's value database. Its title is never
// shortened, and its picture paths stay plain text.
Result<std::optional<ExportTable>>
answerCountSummary(const Connection& db, const ResultExportRequest& request, ProgressObserver& progress)
{
    if (request.tests.isEmpty()) return std::optional<ExportTable>();
    auto valueDatabase = testValueDatabaseFile(db, request.dataFolder, request.tests.first());
    if (!valueDatabase) return valueDatabase.error();
    auto summary = answerCountSummaryTable(db, request.searchRows, request.subjects, request.captions,
                                           *valueDatabase, progress);
    if (!summary) return summary.error();
    auto table = withFormDataIfTicked(db, request,
                                      ExportTable{*summary, QStringLiteral("CANDIDATE SUMMARY(") +
                                                                testList(request.tests) + QLatin1Char(')')},
                                      {}, progress);
    if (table && table->has_value()) {
        (*table)->linkColumns.clear();
        (*table)->wholeTitle = true;
    }
    return table;
}

// The type's table, nothing when there is nothing to export, or an error.
// Types this version does not build give NotAvailable through `ending`.
Result<std::optional<ExportTable>> exportTableOf(const Connection& db, const ResultExportRequest& request,
                                                 int type, Ending& ending, ProgressObserver& progress)
{
    const QString ids = testList(request.tests);
    const auto searchCopy = [&](const QString& title) -> std::optional<ExportTable> {
        if (!usableSearch(request.searchRows)) return std::nullopt;
        return ExportTable{request.searchRows.clone(), title};
    };
    switch (type) {
    case 2:
        return searchCopy(FullDetailsName);
    case 3: {
        if (!usableSearch(request.searchRows)) return std::optional<ExportTable>();
        if (request.siteCode == QLatin1String("753")) return answerCountSummary(db, request, progress);
        auto summary = candidateSummaryTable(db, request.searchRows, request.subjects, request.captions,
                                             request.tests.size() == 1, progress);
        if (!summary) return summary.error();
        return withFormDataIfTicked(
            db, request, ExportTable{*summary, QStringLiteral("CANDIDATE SUMMARY(") + ids + QLatin1Char(')')},
            {}, progress);
    }
    case 4: {
        if (!usableSearch(request.searchRows)) return std::optional<ExportTable>();
        auto summary = testSummaryTable(db, request.searchRows, request.subjects, request.captions, progress);
        if (!summary) return summary.error();
        return withFormDataIfTicked(
            db, request, ExportTable{*summary, QStringLiteral("TEST SUMMARY(") + ids + QLatin1Char(')')},
            QStringLiteral("ExID"), progress);
    }
    case 5: {
        if (!usableSearch(request.searchRows)) return std::optional<ExportTable>();
        auto details = testDetailsTable(db, request.searchRows, request.subjects, request.captions, progress);
        if (!details) return details.error();
        return withFormDataIfTicked(
            db, request, ExportTable{*details, QStringLiteral("TEST DETAILS(") + ids + QLatin1Char(')')},
            QStringLiteral("Test ID"), progress);
    }
    case 31:
        return searchCopy(QStringLiteral("STATISTICAL DATA(") + ids + QLatin1Char(')'));
    case 51:
        return searchCopy(QStringLiteral("CHART DATA(") + ids + QLatin1Char(')'));
    case 81:
        return searchCopy(QStringLiteral("ABSENT CANDIDATE LIST(") + ids + QLatin1Char(')'));
    case 91:
        return searchCopy(QStringLiteral("Question Stats Data (") + ids + QLatin1Char(')'));
    case 71: {
        auto keys = answerKeyRows(db, request.tests);
        if (!keys) return keys.error();
        return std::optional<ExportTable>(
            ExportTable{*keys, QStringLiteral("ANSWER KEY(") + ids + QLatin1Char(')')});
    }
    default:
        break;
    }
    ending = Ending::NotAvailable;
    return std::optional<ExportTable>();
}

ResultExportOutcome writtenOutcome(const QString& file, const QString& question)
{
    ResultExportOutcome outcome;
    outcome.ending = Ending::Written;
    outcome.file = file;
    outcome.question = question;
    return outcome;
}

// Type 1: the search as it stands to its own database file, DEZAZARA
// (stamped when setting 19 says so).
Result<ResultExportOutcome> exportFullDetailsDatabase(const ResultExportRequest& request,
                                                      ProgressObserver& progress)
{
    if (!usableSearch(request.searchRows)) return ended(Ending::NothingToExport);
    if (Status allowed = unlockedFileAllowed(request); !allowed) return allowed.error();
    QString base = FullDetailsName;
    if (request.dateStamp) base += QLatin1Char(' ') + exportStamp(request.now);
    const QString file = freeExportFile(request.dataFolder, base, QStringLiteral(".mdb"));
    exports::DatabaseTableTarget target{request.dataFolder, QFileInfo(file).fileName(), FullDetailsTable};
    auto written = exports::writeDatabaseTable(request.searchRows.clone(), target, progress);
    if (!written) return written.error();
    if (*written == exports::ExportOutcome::NothingToWrite) return ended(Ending::NothingToExport);
    return writtenOutcome(
        file,
        exportOpenQuestion(request.exportTypeCaption,
                           languageText(1158, QStringLiteral("RESULT EXPORTED, DO YOU WANT OPEN FILE?")) +
                               QStringLiteral("\r[") + file + QLatin1Char(']'),
                           file));
}

} // namespace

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
        if (request.openPassword) {
            auto password = request.openPassword();
            if (!password) return password.error();
            options.openPassword = *password;
        }
        exports::WorkbookSheetSource sheet;
        sheet.records = table.rows;
        if (request.fileLinks != 0) sheet.linkFields = table.linkColumns.join(QLatin1Char(','));
        sheet.colours.highlights = table.highlights;
        auto written = exports::writeWorkbook({sheet}, file, options, progress);
        if (!written) return written.error();
        result = written->outcome;
        notes = written->notes;
    } else {
        const QFileInfo info(file);
        exports::RecordsetFileTarget target{request.dataFolder, info.fileName(),
                                            request.format == ExportFormat::Access ? FullDetailsTable
                                                                                   : info.completeBaseName()};
        auto written = exports::writeRecordsetFile(table.rows, request.format, target, progress);
        if (!written) return written.error();
        result = *written;
    }
    if (result == exports::ExportOutcome::NothingToWrite) return ended(Ending::NothingToExport);
    if (request.exportSheets && table.sheets) {
        // The export is written: a sheet that cannot be copied is only noted.
        auto copied = copyBestSheets(
            table.rows, table.sheets->readRows,
            {table.sheets->testId, request.dataFolder, request.siteCode, request.sheetCount}, progress);
        notes << (copied ? copied->failed : QStringList{copied.error().description});
    }
    ResultExportOutcome outcome = writtenOutcome(
        file,
        exportOpenQuestion(request.exportTypeCaption,
                           languageText(1137, QStringLiteral("EXPORTED, DO YOU WANT OPEN FILE?")), file));
    outcome.notes = notes;
    return outcome;
}

Status unlockedFileAllowed(const ResultExportRequest& request)
{
    if (!request.openPassword) return {};
    auto password = request.openPassword();
    if (!password) return password.error();
    return {};
}

QString exportOpenQuestion(const QString& exportTypeCaption, const QString& languageQuestion,
                           const QString& file)
{
    QString question = exportTypeCaption.toUpper() + QLatin1Char(' ') + languageQuestion;
    if (file.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
        question += QStringLiteral("\r\r(AN SQLITE DATABASE FILE: IT OPENS IN AN SQLITE BROWSER, OR IN "
                                   "LIBREOFFICE BASE THROUGH ITS SQLITE DRIVER, NOT IN ACCESS.)");
    return question;
}

QString shortenedExportTitle(const QString& dataFolder, const QString& title)
{
    if (dataFolder.size() + title.size() <= 200) return title;
    for (QChar cut : {QLatin1Char('('), QLatin1Char(' ')}) {
        const qsizetype at = title.indexOf(cut);
        if (at >= 0) return title.left(at);
    }
    return title.left(8);
}

QString exportStamp(const QDateTime& when)
{
    return QLocale::c().toString(when, QStringLiteral("ddMMyy HHmm"));
}

QString freeExportFile(const QString& folder, const QString& base, const QString& extension)
{
    QString name = base + extension;
    for (int counter = 1; fileTaken(folder, name); ++counter)
        name = base + QLatin1Char('_') + QString::number(counter) + extension;
    return folder + name;
}

QString freeDbaseName(const QString& folder, const QString& title)
{
    const QString base = QString(title).remove(QLatin1Char(' ')).left(8);
    QString name = base;
    for (int counter = 1; fileTaken(folder, name + QStringLiteral(".dbf")); ++counter) {
        const QString suffix = QString::number(counter);
        name = base.left(8 - suffix.size()) + suffix;
    }
    return name;
}

QString exportFilePath(const QString& dataFolder, const QString& title, ExportFormat format,
                       const QDateTime& when)
{
    if (format == ExportFormat::DBase3 || format == ExportFormat::DBase4)
        return dataFolder + freeDbaseName(dataFolder, title) + QStringLiteral(".dbf");
    return freeExportFile(dataFolder, title + QLatin1Char(' ') + exportStamp(when), extensionOf(format));
}

Result<ResultExportOutcome> exportResults(const Connection& db, const ResultExportRequest& request,
                                          ProgressObserver& progress)
{
    if (request.exportType.isEmpty())
        return ended(Ending::NoTypeChosen, languageText(1161, QStringLiteral("SELECT EXPORT TYPE!")));
    const int type = request.exportType.toInt();
    if (type == 1) return exportFullDetailsDatabase(request, progress);
    if (isQuestionLevelExport(type)) return exportQuestionLevel(db, request, type, progress);
    Ending ending = Ending::NothingToExport;
    auto table = exportTableOf(db, request, type, ending, progress);
    if (!table) return table.error();
    if (!table->has_value()) return ended(ending);
    return writeExportTable(**table, request, progress);
}

} // namespace vendrel::results
