#include "results/QuestionLevelExports.h"

#include "core/Database.h"
#include "core/Language.h"
#include "export/DatabaseFileWriter.h"
#include "platform/db/BulkStatement.h"
#include "reports/AnalysisData.h"
#include "results/OptionWiseScoreExport.h"
#include "results/QuestionResponseExport.h"
#include "results/TopicScoreExport.h"

#include <QFileInfo>
#include <QSet>

namespace vendrel::results {

namespace {

using Ending = ResultExportOutcome::Ending;

ResultExportOutcome endedWith(Ending ending, const QString& message = {}, const QString& focus = {})
{
    ResultExportOutcome outcome;
    outcome.ending = ending;
    outcome.message = message;
    outcome.focus = focus;
    return outcome;
}

// Type 13: the search rows as they are, into the database file QUESTION,
// replacing one of the same name.
Result<ResultExportOutcome> exportQuestionDatabase(const ResultExportRequest& request, qint64 test,
                                                   ProgressObserver& progress)
{
    if (!request.searchRows.isOpen() || request.searchRows.recordCount() < 1)
        return endedWith(Ending::NothingToExport);
    QString base = QStringLiteral("QUESTION");
    if (request.dateStamp) base += QLatin1Char(' ') + exportStamp(request.now);
    // The fixed name is the operator's choice (setting 19) and replaces the
    // earlier file; a stamped one never replaces the one of the same minute.
    const QString file = request.dateStamp ? freeExportFile(request.dataFolder, base, QStringLiteral(".mdb"))
                                           : request.dataFolder + base + QStringLiteral(".mdb");
    const exports::DatabaseTableTarget target{request.dataFolder, QFileInfo(file).fileName(),
                                              QStringLiteral("QRES_%1").arg(test)};
    auto written = exports::writeDatabaseTable(request.searchRows.clone(), target, progress);
    if (!written) return endedWith(Ending::WriterFailed, exports::writerFailureText(written.error()));
    if (*written == exports::ExportOutcome::NothingToWrite) return endedWith(Ending::NothingToExport);
    ResultExportOutcome outcome = endedWith(Ending::Written);
    outcome.file = file;
    outcome.question = exportOpenQuestion(
        request.exportTypeCaption, languageText(1137, QStringLiteral("EXPORTED, DO YOU WANT OPEN FILE?")));
    return outcome;
}

// The read rows the best candidates' sheets are found by: one per read form
// of the test, its form number written as the question-response table
// writes it ("1234_1" for the form's second sheet), so later sheets are
// found too. A test without a value database has none.
Result<Recordset> sheetRowsOf(const Connection& db, const QString& dataFolder, qint64 test)
{
    Recordset rows = Recordset::inMemory({{QStringLiteral("FRMID"), FieldType::VarWChar, 255, true},
                                          {QStringLiteral("FILENM"), FieldType::VarWChar, 255, true},
                                          {QStringLiteral("C1N"), FieldType::VarWChar, 50, true},
                                          {QStringLiteral("SHEETID"), FieldType::VarWChar, 50, true}});
    auto files = reports::findValueDatabases(db, dataFolder, {test});
    if (!files) return files.error();
    if (files->missingTest || files->files.isEmpty()) return rows;
    const QString file = files->files.first();
    QString why;
    Connection values = Connection::openSqlite(file, &why, false, false);
    if (!values.isOpen())
        return Error(-1, QStringLiteral("The value database %1 cannot be opened: %2").arg(file, why));
    Status status;
    {
        // Every value row of the test: streamed, not loaded.
        BulkStatement q(
            values,
            QStringLiteral("SELECT FRMID, STN, FILENM, SHEETID FROM TBLDATA WHERE C1N=? ORDER BY ID"));
        if (Status started = q.start({test}); !started) {
            status = Error(-1, QStringLiteral("The value database %1 cannot be read: %2")
                                   .arg(file, started.error().description));
        } else {
            QSet<QString> forms;
            while (q.next()) {
                const int sheet = int(q.number(1));
                QString form = q.text(0);
                if (sheet > 0) form += QLatin1Char('_') + QString::number(sheet);
                if (forms.contains(form)) continue;
                forms.insert(form);
                rows.addNew();
                rows.setValue(0, form);
                rows.setValue(1, q.isNull(2) ? QVariant() : QVariant(q.text(2)));
                rows.setValue(2, QString::number(test));
                rows.setValue(3, q.text(3));
            }
        }
    }
    values.close();
    if (!status) return status.error();
    if (Status s = rows.updateBatch(); !s) return s.error();
    return rows;
}

} // namespace

namespace {

// The common output of a question-level table: its ending, the best
// candidates' sheets when they are copied, the form data when ticked.
Result<ResultExportOutcome> writeQuestionLevelTable(const Connection& db, const ResultExportRequest& request,
                                                    Result<QuestionLevelTable> built, bool copiesSheets,
                                                    ProgressObserver& progress)
{
    if (!built) return built.error();
    switch (built->ending) {
    case QuestionLevelTable::Ending::Nothing:
        return endedWith(Ending::NothingToExport);
    case QuestionLevelTable::Ending::Refused:
        return endedWith(Ending::Refused, built->message, built->focus);
    case QuestionLevelTable::Ending::Table:
        break;
    }
    ExportTable handed{built->rows, built->title};
    handed.highlights = built->highlights;
    // A question-response export copies its best candidates' sheets, found
    // through the test's read rows; those are read only when asked for.
    if (copiesSheets && request.exportSheets) {
        auto sheetRows = sheetRowsOf(db, request.dataFolder, request.tests.first());
        if (!sheetRows) return sheetRows.error();
        handed.sheets = ExportTable::SheetSource{request.tests.first(), *sheetRows};
    }
    // No column of these tables names the test: a row takes the form data
    // of every ticked test, each test's own reads, the later test's over
    // the earlier's.
    auto widened = withFormDataIfTicked(db, request, std::move(handed), {}, progress);
    if (!widened) return widened.error();
    return writeExportTable(**widened, request, progress);
}

} // namespace

Result<ResultExportOutcome> exportQuestionResponses(const Connection& db, const ResultExportRequest& request,
                                                    int type, ProgressObserver& progress)
{
    if (auto refused = checkQuestionResponseRequest(request.tests, request.questions))
        return writeQuestionLevelTable(db, request, *refused, true, progress);
    return writeQuestionLevelTable(db, request,
                                   questionResponseTable(db, type, request.tests.first(), request.dataFolder,
                                                         request.siteCode, request.questions, progress),
                                   true, progress);
}

Result<ResultExportOutcome> exportQuestionResponseDatabase(const Connection& db,
                                                           const ResultExportRequest& request,
                                                           ProgressObserver& progress)
{
    if (auto refused = checkQuestionResponseRequest(request.tests, request.questions))
        return writeQuestionLevelTable(db, request, *refused, true, progress);
    return exportQuestionDatabase(request, request.tests.first(), progress);
}

Result<ResultExportOutcome> exportTopicScores(const Connection& db, const ResultExportRequest& request,
                                              ProgressObserver& progress)
{
    return writeQuestionLevelTable(
        db, request, topicScoreTable(db, request.tests, request.captions, request.dataFolder, progress),
        false, progress);
}

Result<ResultExportOutcome> exportOptionWiseScores(const Connection& db, const ResultExportRequest& request,
                                                   ProgressObserver& progress)
{
    return writeQuestionLevelTable(
        db, request, optionWiseScoreTable(db, request.searchRows, request.tests, request.captions, progress),
        false, progress);
}

} // namespace vendrel::results
