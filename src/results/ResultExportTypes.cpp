#include "results/ResultExportTypes.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/ValueDatabaseFiles.h"
#include "export/DatabaseFileWriter.h"
#include "platform/Errors.h"
#include "results/CandidateTestExports.h"
#include "results/QuestionLevelExports.h"
#include "results/ResultExport.h"

#include <QFileInfo>

namespace vendrel::results {

namespace {

using Ending = ResultExportOutcome::Ending;

// Full details exported as they are to a database file of their own.
const QString FullDetailsName = QStringLiteral("DEZAZARA");

// The title of a table of the ticked tests: "TEST SUMMARY(12,13)".
QString titled(const char* title, const ResultExportRequest& request)
{
    return QString::fromLatin1(title) + QLatin1Char('(') + testIdList(request.tests) + QLatin1Char(')');
}

// A type's table; nothing when there is nothing to export.
using TableBuilder = Result<std::optional<ExportTable>> (*)(const Connection&, const ResultExportRequest&,
                                                            ProgressObserver&);

template <TableBuilder buildTable>
Result<ResultExportOutcome> writtenTable(const Connection& db, const ResultExportRequest& request,
                                         ProgressObserver& progress)
{
    auto table = buildTable(db, request, progress);
    if (!table) return table.error();
    if (!table->has_value()) return exportEnded(Ending::NothingToExport);
    return writeExportTable(**table, request, progress);
}

std::optional<ExportTable> searchCopy(const ResultExportRequest& request, const QString& title)
{
    if (!usableSearch(request.searchRows)) return std::nullopt;
    return ExportTable{request.searchRows.clone(), title};
}

// Types 31, 51, 81 and 91: the search as it stands, under the type's title.
template <const char* title>
Result<std::optional<ExportTable>> searchTable(const Connection&, const ResultExportRequest& request,
                                               ProgressObserver&)
{
    return searchCopy(request, titled(title, request));
}

constexpr char StatisticalData[] = "STATISTICAL DATA";
constexpr char ChartData[] = "CHART DATA";
constexpr char AbsentList[] = "ABSENT CANDIDATE LIST";
constexpr char QuestionStatsData[] = "Question Stats Data ";

Result<std::optional<ExportTable>> fullDetails(const Connection&, const ResultExportRequest& request,
                                               ProgressObserver&)
{
    return searchCopy(request, FullDetailsName);
}

// Site 753's candidate summary: answer counts per candidate, multiple marks
// counted in the first ticked test's value database. Its title is never
// shortened, and its picture paths stay plain text.
Result<std::optional<ExportTable>>
answerCountSummary(const Connection& db, const ResultExportRequest& request, ProgressObserver& progress)
{
    // The first ticked test names the value database: without a real one there is nothing to count.
    if (request.tests.isEmpty() || request.tests.first() < 1) return std::optional<ExportTable>();
    const qint64 firstTest = request.tests.first();
    // The sheet comes from the test's first key row: a test without key rows
    // has no sheet to count in, and that is the export's error, not an empty
    // column. A first row naming no sheet only leaves the column empty.
    auto keyRows =
        database().query(QStringLiteral("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=?"), db, {firstTest});
    if (!keyRows) return keyRows.error();
    if (keyRows->eof() || keyRows->value(0).toLongLong() < 1) return errors::noCurrentRecord();
    auto valueDatabase = testValueDatabaseFile(db, request.dataFolder, firstTest);
    if (!valueDatabase) return valueDatabase.error();
    auto summary = answerCountSummaryTable(db, request.searchRows, request.subjects, request.captions,
                                           *valueDatabase, progress);
    if (!summary) return summary.error();
    auto table = withFormDataIfTicked(
        db, request, ExportTable{*summary, titled("CANDIDATE SUMMARY", request)}, {}, progress);
    if (table && table->has_value()) {
        (*table)->linkColumns.clear();
        (*table)->wholeTitle = true;
    }
    return table;
}

Result<std::optional<ExportTable>> candidateSummary(const Connection& db, const ResultExportRequest& request,
                                                    ProgressObserver& progress)
{
    if (!usableSearch(request.searchRows)) return std::optional<ExportTable>();
    if (request.siteCode == QLatin1String("753")) return answerCountSummary(db, request, progress);
    auto summary = candidateSummaryTable(db, request.searchRows, request.subjects, request.captions,
                                         request.tests.size() == 1, progress);
    if (!summary) return summary.error();
    return withFormDataIfTicked(db, request, ExportTable{*summary, titled("CANDIDATE SUMMARY", request)}, {},
                                progress);
}

Result<std::optional<ExportTable>> testSummary(const Connection& db, const ResultExportRequest& request,
                                               ProgressObserver& progress)
{
    if (!usableSearch(request.searchRows)) return std::optional<ExportTable>();
    auto summary = testSummaryTable(db, request.searchRows, request.subjects, request.captions, progress);
    if (!summary) return summary.error();
    return withFormDataIfTicked(db, request, ExportTable{*summary, titled("TEST SUMMARY", request)},
                                QStringLiteral("ExID"), progress);
}

Result<std::optional<ExportTable>> testDetails(const Connection& db, const ResultExportRequest& request,
                                               ProgressObserver& progress)
{
    if (!usableSearch(request.searchRows)) return std::optional<ExportTable>();
    auto details = testDetailsTable(db, request.searchRows, request.subjects, request.captions, progress);
    if (!details) return details.error();
    return withFormDataIfTicked(db, request, ExportTable{*details, titled("TEST DETAILS", request)},
                                QStringLiteral("Test ID"), progress);
}

// The keys of the ticked tests, question rows only, in key-row order; the
// test ids are numbers, so they go into the list as they are.
Result<std::optional<ExportTable>> answerKeys(const Connection& db, const ResultExportRequest& request,
                                              ProgressObserver&)
{
    const QString ids = request.tests.isEmpty() ? QStringLiteral("NULL") : testIdList(request.tests);
    auto keys = database().openRecordset(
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
    if (!keys) return keys.error();
    return std::optional<ExportTable>(ExportTable{*keys, titled("ANSWER KEY", request)});
}

// Type 1: the search as it stands to its own database file, DEZAZARA
// (stamped when setting 19 says so), replacing one of the same name.
Result<ResultExportOutcome> fullDetailsDatabase(const Connection&, const ResultExportRequest& request,
                                                ProgressObserver& progress)
{
    if (!usableSearch(request.searchRows)) return exportEnded(Ending::NothingToExport);
    QString base = FullDetailsName;
    if (request.dateStamp) base += QLatin1Char(' ') + exportStamp(request.now);
    // The fixed name is the operator's choice (setting 19) and replaces the
    // earlier file; a stamped one never replaces the one of the same minute.
    const QString file = request.dateStamp ? freeExportFile(request.dataFolder, base, QStringLiteral(".mdb"))
                                           : request.dataFolder + base + QStringLiteral(".mdb");
    exports::DatabaseTableTarget target{request.dataFolder, QFileInfo(file).fileName(), databaseFileTable()};
    auto written = exports::writeDatabaseTable(request.searchRows.clone(), target, progress);
    // This export walks the window's search itself, not a copy, so the
    // search is left past its last row as the walk leaves it.
    Recordset search = request.searchRows;
    search.moveLast();
    search.moveNext();
    if (!written) return exportEnded(Ending::WriterFailed, exports::writerFailureText(written.error()));
    if (*written == exports::ExportOutcome::NothingToWrite) return exportEnded(Ending::NothingToExport);
    return exportWritten(
        file,
        exportOpenQuestion(request.exportTypeCaption,
                           languageText(1158, QStringLiteral("RESULT EXPORTED, DO YOU WANT OPEN FILE?")) +
                               QStringLiteral("\r[") + file + QLatin1Char(']')));
}

// Question responses 11, 12 and 14.
template <int type>
Result<ResultExportOutcome> questionResponses(const Connection& db, const ResultExportRequest& request,
                                              ProgressObserver& progress)
{
    return exportQuestionResponses(db, request, type, progress);
}

constexpr ExportOptionsEnabled None{};
constexpr ExportOptionsEnabled FormData{true, false, false};
constexpr ExportOptionsEnabled FormDataSheets{true, true, false};
constexpr ExportOptionsEnabled FormDataSheetsBlueprint{true, true, true};

const ResultExportType Types[] = {
    {1, "Access- Full Details", true, kindSet({0, 1}), None, fullDetailsDatabase},
    {2, "- Full Details", false, kindSet({0, 1}), None, writtenTable<fullDetails>},
    {3, "- Candidate Summary", false, kindSet({0, 1}), FormData, writtenTable<candidateSummary>},
    {4, "- Test Summary", false, kindSet({0, 1}), FormData, writtenTable<testSummary>},
    {5, "- Test Details", false, kindSet({0, 1}), FormData, writtenTable<testDetails>},
    {11, "- Question Response Data", false, kindSet({2, 6}), FormDataSheetsBlueprint, questionResponses<11>},
    {12, "- Question Response R/W/L/C", false, kindSet({2, 6}), FormDataSheetsBlueprint,
     questionResponses<12>},
    {14, "- Question Wise Score", false, kindSet({2, 6}), FormDataSheets, questionResponses<14>},
    {15, "- Topic Wise Score", false, kindSet({2, 6}), FormData, exportTopicScores},
    {13, "Access- Question Response Data", true, kindSet({2, 6}), FormDataSheetsBlueprint,
     exportQuestionResponseDatabase},
    {31, "- Statistical Data", false, kindSet({3}), None, writtenTable<searchTable<StatisticalData>>},
    {41, "- Option Wise Score", false, kindSet({4}), FormData, exportOptionWiseScores},
    {51, "- Chart Data", false, kindSet({5}), None, writtenTable<searchTable<ChartData>>},
    {71, "- Answerkey Data", false, kindSet({7}), None, writtenTable<answerKeys>},
    {81, "- Absent Candidate List", false, kindSet({8}), None, writtenTable<searchTable<AbsentList>>},
    {91, "- Statistical Data", false, kindSet({9}), None, writtenTable<searchTable<QuestionStatsData>>},
};

} // namespace

QString ResultExportType::captionIn(ExportFormat format) const
{
    const QString text = QString::fromLatin1(caption);
    return ownDatabaseFile ? text : exportFormatName(format) + text;
}

bool ResultExportType::offeredFor(int reportKind, ExportFormat format) const
{
    if (reportKind < 0 || reportKind > 15 || (reportKinds & (1u << reportKind)) == 0) return false;
    return !(ownDatabaseFile && format == ExportFormat::Access);
}

std::span<const ResultExportType> resultExportTypes()
{
    return Types;
}

const ResultExportType* findResultExportType(int id)
{
    for (const ResultExportType& type : Types)
        if (type.id == id) return &type;
    return nullptr;
}

} // namespace vendrel::results
