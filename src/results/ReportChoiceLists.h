#pragma once

#include "reports/AnalysisData.h"
#include "reports/AnalysisQuestionResponses.h"

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "results/ResultExportTypes.h"
#include "results/ResultsSettings.h"

#include <QList>
#include <QString>

namespace vendrel::results {

// One row of a choice list: the bound value and the text shown.
struct ListChoice
{
    QString value;
    QString caption;
    bool operator==(const ListChoice&) const = default;
};

// The report kinds, in list order (bound values "0" to "9").
const QList<ListChoice>& reportKinds();
// The print order and percentage lists.
const QList<ListChoice>& reportOrders();
const QList<ListChoice>& percentageKinds();

// The export types a report kind offers (resultExportTypes()), captioned with the export format's name.
QList<ListChoice> exportTypes(const QString& reportKind, ExportFormat format);

// The report list of a report kind: the titles and report file names of the
// T000MASTER rows with MSTID 601 of the kind's group, sorted by title.
Result<QList<ListChoice>> reportList(const Connection& db, const QString& reportKind);

// The blueprints of the question bank (T000MASTER rows with MSTID 708), by
// name; the bound value is the blueprint's ID.
Result<QList<ListChoice>> blueprintList(const Connection& questionBank);
// The test papers (groups or sets) of one blueprint: the question bank's
// T000MASTER rows with MSTID 30 whose ID is a TPID of the blueprint in
// T703SELECT, by name.
Result<QList<ListChoice>> blueprintPaperList(const Connection& questionBank, const QString& blueprint);

// The export button is usable without a search for the question-response
// and test-performance kinds.
bool exportUsableBeforeSearch(const QString& reportKind);
// True for the kinds whose choice reloads the subject and group lists on a tick.
bool tickReloadsSubjects(const QString& reportKind);
// True for the question-response kinds (QUESTION RESPONSE, TEST STATISTICS,
// TEST PERFORMANCE), whose search compacts the data database first and then
// reads the report and export lists afresh.
bool searchCompactsTheDatabase(const QString& reportKind);

// Which export options a chosen export type enables.
ExportOptionsEnabled exportOptionsFor(const QString& exportType);

// The template name the printing opens for a report file name: the site
// variant "<site code>_<name>" when the report folder holds it, else the
// name itself; "---" for no report.
QString templateLabel(const QString& reportFile, const QString& siteCode, const QString& reportFolder);

// Characters that the number boxes refuse when typed: the page and question
// boxes, and the candidate ID box (which keeps the comma).
const QString& numberBoxRefusedCharacters();
const QString& candidateBoxRefusedCharacters();

// ---- The search of the report kinds that the score lists do not cover ----

// What a search of an analysis kind gives the window.
struct AnalysisSearchResult
{
    Recordset rows;       // the result set the reports and exports read
    Recordset reportRows; // what the templates print instead, when open
    QString progressText; // the progress label afterwards
    // The question-response kinds end at once on an empty result: the
    // progress label keeps the search's last caption.
    bool keepsProgressText = false;
    // An empty question-response search whose nested score-table search
    // found rows leaves the state that search ended in: the progress label
    // cleared, the report and export choices enabled.
    bool choicesStayEnabled = false;
    QString message; // what the operator is told, when anything
};

// What the analysis kinds search: the window's selection and settings.
struct AnalysisSearchRequest
{
    reports::AnalysisOptions options;
    reports::QuestionRange questions; // the window's question range, when both are above 0
    bool seriesTicked = false;        // the absent list counts a series once
    QList<qint64> groupIds;           // the ticked groups' IDs (mGRPIDS), with the member link on
};

// The question range of the boxes TextQ1 and TextQ2: each counts by its
// leading number (VAL), so "5a" is 5; the range is off unless both are
// above 0.
reports::QuestionRange questionRangeOf(const QString& first, const QString& last);

// The search of report kinds 2 to 9 (option-wise and question responses,
// test statistics and performance, survey analysis, answer key, absent
// list, overall test performance). Every such kind passes through here; a
// kind outside them gives an error that says so.
Result<AnalysisSearchResult> searchAnalysisKind(const Connection& db, const QString& reportKind,
                                                const AnalysisSearchRequest& request,
                                                ProgressObserver& progress);

// The message of an export type that this version does not write yet.
QString exportNotAvailableText();

} // namespace vendrel::results
