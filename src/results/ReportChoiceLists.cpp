/*
 * Supplies the value and caption pairs for choosing a report, its order, its export type and a
 * blueprint, and runs the search that belongs to a report kind. A kind travels as the decimal text
 * of its number, the value held in reportKinds, and the other functions compare or convert that
 * text. Some lists are fixed in the code, while others are read from T000MASTER and pass a failed
 * query on as an error. searchAnalysisKind hands the request to one search per kind and turns the
 * differing outcomes into one result with rows, message and progress text.
 */
#include "results/ReportChoiceLists.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/db/SqlDialect.h"
#include "reports/AbsentList.h"
#include "reports/AnalysisListings.h"
#include "reports/AnalysisOptionResponses.h"
#include "reports/AnalysisPerformanceCharts.h"
#include "reports/ItemStatisticsSearch.h"
#include "reports/ReportTemplateFiles.h"
#include "reports/SurveyAnalysis.h"
#include "results/ResultExportTypes.h"

#include <QFileInfo>

namespace vendrel::results {

namespace {

// The number is stored as plain decimal text because later checks compare it with literals such as
// "2"; captions must be Latin-1.
ListChoice choice(int value, const char* caption)
{
    return {QString::number(value), QString::fromLatin1(caption)};
}

// The report-list group (CRIT1) and sub-group (CRIT3, 0: any) of a report kind.
struct ReportGroup
{
    int group = 0;
    int subGroup = 0;
};

// Gives nothing for empty or non-numeric text and for a kind not listed, which reportList turns
// into an empty list. Kinds 2, 6 and 3 share group 2 and are told apart only by the sub-group.
std::optional<ReportGroup> reportGroupOf(const QString& kind)
{
    bool ok = false;
    const int k = kind.toInt(&ok);
    if (!ok) return std::nullopt;
    switch (k) {
    case 0:
    case 1:
        return ReportGroup{1, 0};
    case 2:
        return ReportGroup{2, 1};
    case 6:
        return ReportGroup{2, 2};
    case 3:
        return ReportGroup{2, 3};
    case 4:
        return ReportGroup{3, 0};
    case 5:
        return ReportGroup{6, 0};
    case 7:
        return ReportGroup{7, 0};
    case 8:
        return ReportGroup{5, 0};
    case 9:
        return ReportGroup{9, 0};
    default:
        return std::nullopt;
    }
}

} // namespace

const QList<ListChoice>& reportKinds()
{
    // The order here is not numeric (4 follows 2, and 5 follows 6), so a position in the list must
    // not be taken for a kind. The list is built once, so the returned reference stays valid.
    static const QList<ListChoice> kinds{
        choice(0, "SCORE LIST"),        choice(1, "SCORE LIST (OPTION WISE)"),
        choice(2, "QUESTION RESPONSE"), choice(4, "QUESTION RESPONSE (OPTION WISE)"),
        choice(6, "TEST PERFORMANCE"),  choice(5, "TEST PERFORMANCE (OVERALL)"),
        choice(3, "TEST STATISTICS"),   choice(9, "SURVEY ANALYSIS"),
        choice(7, "ANSWER KEY"),        choice(8, "ABSENT LIST"),
    };
    return kinds;
}

const QList<ListChoice>& reportOrders()
{
    static const QList<ListChoice> orders{choice(0, "RollNo Order"), choice(1, "Rank Order"),
                                          choice(2, "Name Order")};
    return orders;
}

const QList<ListChoice>& percentageKinds()
{
    static const QList<ListChoice> kinds{choice(0, "Percentage"), choice(1, "Percentile")};
    return kinds;
}

QList<ListChoice> exportTypes(const QString& reportKind, ExportFormat format)
{
    QList<ListChoice> types;
    // Empty text has to end here, as toInt would turn it into 0, which is the kind "SCORE LIST".
    if (reportKind.isEmpty()) return types;
    const int kind = reportKind.toInt();
    for (const ResultExportType& type : resultExportTypes())
        if (type.offeredFor(kind, format)) types.append({QString::number(type.id), type.captionIn(format)});
    return types;
}

Result<QList<ListChoice>> reportList(const Connection& db, const QString& reportKind)
{
    const auto group = reportGroupOf(reportKind);
    // An unknown kind is a success with no entries, not an error, and no query is run.
    if (!group) return QList<ListChoice>{};
    QString sql =
        QStringLiteral("SELECT NAME, CRIT4 FROM T000MASTER WHERE MSTID=601 AND CRIT1=? AND CRIT2=0");
    QVariantList params{group->group};
    // The condition and its parameter are added together, so placeholders and values agree in
    // number and order. It has to come before ORDER BY is appended.
    if (group->subGroup != 0) {
        sql += QStringLiteral(" AND CRIT3=?");
        params << group->subGroup;
    }
    sql += QStringLiteral(" ORDER BY NAME");
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    QList<ListChoice> rows;
    // The value of an entry is CRIT4, not the row's ID as in masterChoices.
    for (; !rs->eof(); rs->moveNext())
        rows.append({rs->text(QStringLiteral("CRIT4")), rs->text(QStringLiteral("NAME"))});
    return rows;
}

namespace {

// Shared by the two blueprint lists; the statement passed in must return columns named ID and
// NAME.
Result<QList<ListChoice>> masterChoices(const Connection& db, const QString& sql, const QVariantList& params)
{
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    QList<ListChoice> rows;
    for (; !rs->eof(); rs->moveNext())
        rows.append({rs->text(QStringLiteral("ID")), rs->text(QStringLiteral("NAME"))});
    return rows;
}

} // namespace

Result<QList<ListChoice>> blueprintList(const Connection& questionBank)
{
    return masterChoices(
        questionBank,
        QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=708 AND ID<>0 ORDER BY NAME"), {});
}

// The subquery limits the papers to those T703SELECT holds for the chosen blueprint. Blueprint
// text that is not a number is bound as 0.
Result<QList<ListChoice>> blueprintPaperList(const Connection& questionBank, const QString& blueprint)
{
    return masterChoices(questionBank,
                         QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=30 AND ID<>0 AND ID IN "
                                        "(SELECT TPID FROM T703SELECT WHERE MAPID=?) ORDER BY NAME"),
                         {blueprint.toLongLong()});
}

bool exportUsableBeforeSearch(const QString& reportKind)
{
    // The comparison is on exact text, so "02" would not count as kind 2.
    return reportKind == QLatin1String("2") || reportKind == QLatin1String("6");
}

bool tickReloadsSubjects(const QString& reportKind)
{
    static const QStringList kinds{"0", "1", "2", "3", "6"};
    return kinds.contains(reportKind);
}

bool searchCompactsTheDatabase(const QString& reportKind)
{
    // These are the kinds reportGroupOf puts in group 2, and also the ones whose searches receive
    // the question range in searchAnalysisKind.
    static const QStringList kinds{"2", "3", "6"};
    return kinds.contains(reportKind);
}

ExportOptionsEnabled exportOptionsFor(const QString& exportType)
{
    // Without this check empty text would be converted to 0 and looked up as export type 0. A type
    // that is not found gives the same default options.
    if (exportType.isEmpty()) return {};
    const ResultExportType* type = findResultExportType(exportType.toInt());
    return type ? type->options : ExportOptionsEnabled{};
}

QString templateLabel(const QString& reportFile, const QString& siteCode, const QString& reportFolder)
{
    if (reportFile.isEmpty()) return QStringLiteral("---");
    bool ok = false;
    const qint64 site = siteCode.trimmed().toLongLong(&ok);
    // A numeric site code is written back as a number, so " 0604 " with "list.rpt" looks for
    // "604_list.rpt"; any other code is used trimmed. The site's own name is returned only when
    // that file exists in the report folder, otherwise the general name.
    const QString siteName =
        (ok ? QString::number(site) : siteCode.trimmed()) + QLatin1Char('_') + reportFile;
    if (QFileInfo::exists(reportTemplatePath(reportFolder, siteName))) return siteName;
    return reportFile;
}

// Digits are left out of this string, so they are not among the refused characters.
const QString& numberBoxRefusedCharacters()
{
    static const QString chars = QStringLiteral(
        "`~!@#$%^&+-*/\\|:;?_()'{}[]<>,=|.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ");
    return chars;
}

const QString& candidateBoxRefusedCharacters()
{
    // Differs from the number box's string only in lacking the comma, so a comma is not refused
    // here.
    static const QString chars = QStringLiteral(
        "`~!@#$%^&+-*/\\|:;?_()'{}[]<>=|.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ");
    return chars;
}

// Both ends are converted alike, and nothing here checks that the first is not after the last.
reports::QuestionRange questionRangeOf(const QString& first, const QString& last)
{
    return {SqlDialect::leadingNumberSkippingBlanks(first), SqlDialect::leadingNumberSkippingBlanks(last)};
}

Result<AnalysisSearchResult> searchAnalysisKind(const Connection& db, const QString& reportKind,
                                                const AnalysisSearchRequest& request,
                                                ProgressObserver& progress)
{
    // Only a starting value, since the variable needs one: each branch below either assigns a
    // search result or returns, so this empty error never reaches the caller.
    Result<reports::AnalysisResult> result = Error(0, QString());
    const reports::AnalysisOptions& options = request.options;
    if (reportKind == QLatin1String("2")) {
        result = reports::searchQuestionResponses(db, options, request.questions, progress);
    } else if (reportKind == QLatin1String("3")) {
        result = reports::searchTestStatistics(db, options, request.questions, progress);
    } else if (reportKind == QLatin1String("4")) {
        result = reports::searchOptionResponses(db, options, progress);
    } else if (reportKind == QLatin1String("5")) {
        result = reports::listOverallPerformance(db, options.selection);
    } else if (reportKind == QLatin1String("6")) {
        result = reports::searchTestPerformance(db, options, request.questions, progress);
    } else if (reportKind == QLatin1String("7")) {
        result = reports::listAnswerKeys(db, options.selection.testIds);
    } else if (reportKind == QLatin1String("8")) {
        // The absent list has its own options type, filled partly from the common selection and
        // partly from the request itself. Other fields of options are not passed on to it.
        reports::AbsentListOptions absent;
        absent.testIds = options.selection.testIds;
        absent.groupNames = options.selection.groupNames;
        absent.groupIds = request.groupIds;
        absent.seriesTicked = request.seriesTicked;
        absent.memberLink = options.memberLink;
        result = reports::buildAbsentList(db, absent, progress);
    } else if (reportKind == QLatin1String("9")) {
        result = reports::searchSurveyAnalysis(db, options, progress);
    } else {
        // Kinds 0 and 1 are in reportKinds but have no branch above, so they end here and are
        // named by their caption. A kind missing from that list is named by its raw text.
        QString caption = reportKind;
        for (const ListChoice& k : reportKinds())
            if (k.value == reportKind) caption = k.caption;
        return Error(0, QStringLiteral("The report kind %1 is not available in this version.").arg(caption));
    }
    if (!result) return result.error();
    AnalysisSearchResult found;
    found.rows = result->rows;
    found.reportRows = result->reportRows;
    // A message takes precedence over a notice; with neither, the text stays empty.
    found.message = result->message  ? result->messageText()
                    : result->notice ? result->notice->text()
                                     : QString();
    // A result set that is not open counts as 0 without being asked. Further down, 12 rows give
    // "SEARCH COMPLETE [12]" and an open but empty set gives "RECORDS NOT FOUND!", while a stopped
    // search gives no text even if it has rows.
    const int count = found.rows.isOpen() ? found.rows.recordCount() : 0;
    // The question-response kinds that end without rows, also before they
    // have a result set (a missing value database, the nested search's own
    // message), leave the progress line as their last step left it.
    if (count == 0 && !result->stopped &&
        (reportKind == QLatin1String("2") || reportKind == QLatin1String("3") ||
         reportKind == QLatin1String("6"))) {
        // The choices stay enabled only when score rows were found and no message was set. The
        // next line is the exact opposite, so one of the two flags is set on this path, and
        // progressText stays empty either way.
        found.choicesStayEnabled = result->scoreRowsFound && !result->message;
        found.keepsProgressText = !found.choicesStayEnabled;
        return found;
    }
    // A search that ended before it had a result set (its own message
    // said why) reports no count.
    found.progressText = result->stopped || !found.rows.isOpen() ? QString()
                         : count > 0 ? QStringLiteral("SEARCH COMPLETE [%1]").arg(count)
                                     : QStringLiteral("RECORDS NOT FOUND!");
    return found;
}

QString exportNotAvailableText()
{
    return QStringLiteral("This export type comes with a later version of the program.");
}

} // namespace vendrel::results
