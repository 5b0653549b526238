/*
 * Runs the preview and PDF commands of the results window. Both refuse an empty choice first, pick
 * the rows to print, take a renewed shared adapter and, for report kind "6", add the comparison
 * rows as a subreport before handing over to it. Refused input comes back as a numbered message
 * with the control to focus, a database or report failure as its plain description. After a PDF
 * run over separately made rows, the search result is moved to match where that run left them.
 */
#include "reports/ReportCommands.h"

#include "core/Database.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace vendrel {

namespace {

ReportCommandResult exclaim(int number, const QString& english, ReportControl focus = ReportControl::None)
{
    return {focus, ReportMessage{ReportMessage::Box::Exclamation, number, english}};
}

ReportCommandResult failed(const Error& error)
{
    return {ReportControl::None, ReportMessage{ReportMessage::Box::Plain, 0, error.description}};
}

// A comma list of test IDs goes into statements as it stands, so it must be
// nothing but whole numbers.
bool isIdList(const QString& ids)
{
    // Both ends are anchored, so "12, 15" passes while an empty list, "12,,15" or "12 OR 1" does
    // not.
    static const QRegularExpression pattern(QStringLiteral("^\\s*\\d+\\s*(,\\s*\\d+\\s*)*$"));
    return pattern.match(ids).hasMatch();
}

constexpr const char* PerformanceSubreport = "6PFMSUB1";

// The reference points into choice, so it must not outlive it.
const Recordset& printedRows(const ReportChoice& choice)
{
    return choice.reportRows.isOpen() ? choice.reportRows : choice.searchResult;
}

// The search's later exports read it as a run over the rows it printed
// leaves those: sorted by candidate, at its end or at the candidate the run
// stopped at. Rows made from the search for the templates are sorted in its
// place, so the search follows them here.
void followPrintedRows(Recordset search, Recordset printed)
{
    const QString field = candidateFieldOf(search);
    const QString printedField = candidateFieldOf(printed);
    if (!search.isOpen() || field.isEmpty()) return;
    search.sort(field);
    search.moveFirst();
    // Printed rows at their end mean the run went through, so the search goes to its end too.
    // Otherwise the candidate under the cursor is where the run stopped; if the search has no such
    // candidate, it also ends up past its last row.
    if (!printed.eof() && !printedField.isEmpty()) {
        const QString stoppedAt = printed.text(printedField);
        if (search.find([&](const Recordset& r) { return r.text(field) == stoppedAt; })) return;
    }
    // Moving on from the last row is what leaves the search at its end rather than on that row.
    search.moveLast();
    search.moveNext();
}

} // namespace

int pageFieldNumber(const QString& text)
{
    QString compact = text;
    // Blanks inside the number go as well, so "1 2" reads as 12.
    compact.remove(QRegularExpression(QStringLiteral("[ \\t\\r\\n]")));
    static const QRegularExpression leading(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const auto m = leading.match(compact);
    if (!m.hasMatch()) return 0;
    const double value = m.captured(0).toDouble();
    // This must come before the conversion to int, which is undefined for a value int cannot hold.
    // Such a number counts as 0, like text without one.
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return 0;
    return int(std::nearbyint(value)); // the default rounding mode sends halves to the even neighbour
}

Result<Recordset> performanceComparisonRows(const Connection& db, const QString& testIds)
{
    Database& data = database();
    auto tests = data.openRecordset(
        QStringLiteral("SELECT EXID FROM T601DATA WHERE STID IN (SELECT STID FROM TMPOMR1) GROUP BY EXID "
                       "ORDER BY EXID LIMIT 10"),
        db);
    if (!tests) return tests.error();
    QStringList list;
    // Each ID passes through a whole number, so the list can be put into the statement as text.
    for (tests->moveFirst(); !tests->eof(); tests->moveNext())
        list.append(QString::number(tests->value(0).toLongLong()));
    // Without tests the statement still runs and gives no rows.
    const QString testList = list.isEmpty() ? QStringLiteral("NULL") : list.join(QLatin1Char(','));

    QString best;
    if (isIdList(testIds)) {
        // The lowest FINRNK wins, and a tie goes to the lower STID. The given test IDs only decide
        // where this best candidate is looked for; the tests that get rows come from the list
        // above.
        auto top = data.openRecordset(QStringLiteral("SELECT STID FROM TMPOMR1 WHERE EXID IN (") + testIds +
                                          QStringLiteral(") ORDER BY FINRNK, STID LIMIT 1"),
                                      db);
        if (!top) return top.error();
        if (!top->eof()) best = top->text(QStringLiteral("STID"));
    }
    // The average needs two levels: marks are first summed per candidate and test, then averaged.
    // Totals of 40 and 60 give 50, whereas averaging MARK directly would give the mean of single
    // mark rows. Both %1 places receive the same test list, and the one question mark is bound to
    // the best candidate.
    const QString sql =
        QStringLiteral(
            "SELECT STID,D.EXID AS EXID,(SELECT EXNAME FROM T605TEST WHERE EXID=D.EXID) AS EXNAME,"
            "SUM(MARK) AS MYMK,(SELECT SUM(MARK) FROM T601DATA WHERE EXID=D.EXID AND STID=?) AS TOPMK, "
            "(SELECT AVG(EXMK) FROM (SELECT STID,EXID,SUM(MARK) AS EXMK FROM T601DATA WHERE EXID IN (%1) "
            "GROUP BY STID,EXID) AS X WHERE X.EXID=D.EXID) AS AVGMK,"
            "(SELECT SUM(MAXMK) FROM T606SUBJECT WHERE EXID=D.EXID) AS MAXMK "
            "FROM T601DATA AS D INNER JOIN T606SUBJECT AS S ON (D.EXID=S.EXID) AND (D.SUBID=S.SUBID) "
            "WHERE D.EXID IN (%1) AND STID IN (SELECT STID FROM TMPOMR) GROUP BY STID, D.EXID")
            .arg(testList);
    return data.openRecordset(sql, db, {best});
}

ReportCommandResult previewChosenReport(const ReportChoice& choice, const ReportOptions& options,
                                        const Connection& db)
{
    if (choice.chosenReport.isEmpty())
        return exclaim(1165, QStringLiteral("SELECT REPORT!"), ReportControl::RepCombo);
    // The cut-off travels as a leading "1" in the third heading: percentValue "0" gives "10" with
    // it and "0" without.
    const ReportHeadings headings{options.organisation, choice.orderValue,
                                  (choice.cutOff ? QStringLiteral("1") : QString()) + choice.percentValue};
    // The shared adapter is replaced before the comparison query runs, so a query failure still
    // leaves the new adapter in place, without a preview.
    const std::shared_ptr<ReportAdapter> adapter = renewReportAdapter();
    Status shown;
    if (choice.reportKind != QLatin1String("6")) {
        shown = adapter->printReport(options, headings, choice.reportName, printedRows(choice),
                                     PrintFlags{false, true, true});
    } else {
        auto comparison = performanceComparisonRows(db, choice.testIds);
        if (!comparison) return failed(comparison.error());
        shown =
            adapter->printReportWithSubreports(options, headings, choice.reportName, printedRows(choice),
                                               {{QString::fromLatin1(PerformanceSubreport), *comparison}});
    }
    if (!shown) return failed(shown.error());
    return {};
}

ReportCommandResult createCandidatePdfs(const ReportChoice& choice, const PdfPageFields& pages,
                                        const ReportOptions& options, const Connection& db,
                                        ProgressObserver* progress)
{
    if (choice.chosenReport.isEmpty())
        return exclaim(1165, QStringLiteral("SELECT REPORT!"), ReportControl::RepCombo);
    const int start = pageFieldNumber(pages.start);
    const int end = pageFieldNumber(pages.end);
    const int step = pageFieldNumber(pages.step);
    // An empty box is allowed and passes 0 on, which the request takes as its default. A filled
    // box must give at least 1 after rounding, so "abc" and "0.4" are both refused. The first
    // check that fails decides the focus.
    if (!pages.start.isEmpty() && start <= 0)
        return exclaim(1145, QStringLiteral("INVALID PAGE START NO.!"), ReportControl::TextPGSTART);
    if (!pages.end.isEmpty() && end <= 0)
        return exclaim(1144, QStringLiteral("INVALID PAGE END NO.!"), ReportControl::TextPGEND);
    if (!pages.step.isEmpty() && step <= 0)
        return exclaim(1146, QStringLiteral("INVALID PAGES/PDF COUNTS!"), ReportControl::TextPGSTEP);
    // Compared only when both boxes are filled: an empty end reads as 0 and would otherwise make a
    // start of 3 look too high. Equal pages pass.
    if (!pages.start.isEmpty() && !pages.end.isEmpty() && end < start)
        return exclaim(1145, QStringLiteral("INVALID PAGE START NO.!"), ReportControl::TextPGSTART);
    CandidatePdfRequest request;
    request.headings = {options.organisation, choice.orderValue, choice.percentValue};
    request.reportName = choice.reportName;
    request.rs = printedRows(choice);
    request.pageStart = start;
    request.pageEnd = end;
    request.pageStep = step;
    request.progress = progress;
    const std::shared_ptr<ReportAdapter> adapter = renewReportAdapter();
    if (choice.reportKind == QLatin1String("6")) {
        auto comparison = performanceComparisonRows(db, choice.testIds);
        if (!comparison) return failed(comparison.error());
        request.subreports.push_back({QString::fromLatin1(PerformanceSubreport), *comparison});
    }
    // Taken before request is moved away, because the position of these rows is still needed after
    // the export.
    const Recordset printed = request.rs;
    const CandidatePdfResult done = adapter->exportCandidatePdfs(options, std::move(request));
    // The search follows when the run succeeded or wrote at least one file before failing. A run
    // that failed without writing a file leaves it where it was.
    if (choice.reportRows.isOpen() && (done.status || !done.files.isEmpty()))
        followPrintedRows(choice.searchResult, printed);
    // A failed export is told as a failure, not announced as done.
    if (!done.status) return failed(done.status.error());
    ReportCommandResult written = exclaim(1152, QStringLiteral("PDF FILE(S) EXPORTED!"));
    // Files of one test share a folder, so each folder is listed once, where it first appears:
    // three files in two folders give two entries.
    for (const QString& file : done.files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!written.folders.contains(folder)) written.folders << folder;
    }
    return written;
}

} // namespace vendrel
