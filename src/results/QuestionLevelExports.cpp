#include "results/QuestionLevelExports.h"

#include "core/Language.h"
#include "export/DatabaseFileWriter.h"
#include "results/OptionWiseScoreExport.h"
#include "results/QuestionResponseExport.h"
#include "results/TopicScoreExport.h"

#include <QFileInfo>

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

QString openQuestion(const ResultExportRequest& request)
{
    return request.exportTypeCaption.toUpper() + QLatin1Char(' ') +
           languageText(1137, QStringLiteral("EXPORTED, DO YOU WANT OPEN FILE?"));
}

// Type 13: the search rows as they are, into the database file QUESTION.
Result<ResultExportOutcome> exportQuestionDatabase(const ResultExportRequest& request, qint64 test,
                                                   ProgressObserver& progress)
{
    if (!request.searchRows.isOpen() || request.searchRows.recordCount() < 1)
        return endedWith(Ending::NothingToExport);
    QString base = QStringLiteral("QUESTION");
    if (request.dateStamp) base += QLatin1Char(' ') + exportStamp(request.now);
    const QString file = freeExportFile(request.dataFolder, base, QStringLiteral(".mdb"));
    const exports::DatabaseTableTarget target{request.dataFolder, QFileInfo(file).fileName(),
                                              QStringLiteral("QRES_%1").arg(test)};
    auto written = exports::writeDatabaseTable(request.searchRows.clone(), target, progress);
    if (!written) return written.error();
    if (*written == exports::ExportOutcome::NothingToWrite) return endedWith(Ending::NothingToExport);
    ResultExportOutcome outcome = endedWith(Ending::Written);
    outcome.file = file;
    outcome.question = openQuestion(request);
    return outcome;
}

} // namespace

bool isQuestionLevelExport(int type)
{
    return (type >= 11 && type <= 15) || type == 41;
}

Result<ResultExportOutcome> exportQuestionLevel(const Connection& db, const ResultExportRequest& request,
                                                int type, ProgressObserver& progress)
{
    Result<QuestionLevelTable> built = QuestionLevelTable();
    if (type == 15) {
        built = topicScoreTable(db, request.tests, request.captions, request.dataFolder, progress);
    } else if (type == 41) {
        built = optionWiseScoreTable(db, request.searchRows, request.tests, request.captions, progress);
    } else if (auto refused = checkQuestionResponseRequest(request.tests, request.questions)) {
        built = *refused;
    } else if (type == 13) {
        return exportQuestionDatabase(request, request.tests.first(), progress);
    } else {
        built = questionResponseTable(db, type, request.tests.first(), request.dataFolder, request.siteCode,
                                      request.questions, progress);
    }
    if (!built) return built.error();
    switch (built->ending) {
    case QuestionLevelTable::Ending::Nothing:
        return endedWith(Ending::NothingToExport);
    case QuestionLevelTable::Ending::Refused:
        return endedWith(Ending::Refused, built->message, built->focus);
    case QuestionLevelTable::Ending::Table:
        break;
    }
    ExportTable table{built->rows, built->title};
    table.highlights = built->highlights;
    return writeExportTable(table, request, progress);
}

} // namespace vendrel::results
