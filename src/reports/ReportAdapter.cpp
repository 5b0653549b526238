/*
 * Turns a recordset and a named template into a report that is either previewed or written as one
 * PDF file per candidate. Both paths begin with prepare, which finds and loads the template and
 * reads the rows into tables. For a preview, show builds the document and hands it to the
 * presenter. The PDF export builds the whole report once to learn its page numbers, then a small
 * document for each candidate. One shared adapter keeps the latest documents and the view until
 * renewReportAdapter replaces it.
 */
#include "reports/ReportAdapter.h"

#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/Startup.h"
#include "platform/report/ReportPdf.h"
#include "platform/report/ReportTable.h"
#include "platform/report/ReportTemplate.h"
#include "reports/ReportTemplateFiles.h"

#include <QDir>
#include <QMap>

namespace vendrel {

using report::ReportDocument;
using report::ReportTable;

// Everything a document is built from. show moves the template and the main table out, so one
// Prepared serves one preview; the PDF export keeps it and builds many documents from it.
struct ReportAdapter::Prepared
{
    ReportTemplateFile file;
    report::ReportTemplate tmpl;
    ReportTable data;
    QMap<QString, ReportTable> subreports;
    ReportHeadings headings;
};

namespace {

// A failure as the operator reads it in the plain message box.
Error failure(const QString& text, int number = 1)
{
    return Error(number, text);
}

// The order of the recordset decides, not the order of names: with the fields STID and then CID,
// the result is CID. Only the field is turned to upper case, so names must be given in upper case.
// The field comes back in its own spelling, or empty when none matches.
QString lastFieldNamed(const Recordset& rs, const QStringList& names)
{
    QString found;
    for (const QString& field : rs.fieldNames())
        if (names.contains(field.toUpper())) found = field;
    return found;
}

// The static is created at first use and handed out by reference, so that callers can replace the
// adapter it holds.
std::shared_ptr<ReportAdapter>& sharedAdapter()
{
    static std::shared_ptr<ReportAdapter> adapter;
    return adapter;
}

} // namespace

// Takes the folders, site code and organisation as they are at the call; later changes to the run
// state do not reach options already made.
ReportOptions reportOptions(const RunState& state)
{
    ReportOptions options;
    options.reportFolder = state.reportsFolder;
    options.shippedFolder = shippedResourcesFolder() + QStringLiteral("reports/");
    options.siteCode = siteCodeText(state);
    options.dataFolder = state.GDATAPATH;
    options.organisation = state.GORGNAME;
    options.tellOperator = [](const QString& text) { messageBox().warn(text); };
    return options;
}

QString candidateFieldOf(const Recordset& rs)
{
    return lastFieldNamed(rs, {QStringLiteral("STID"), QStringLiteral("FRMID"), QStringLiteral("D.STID"),
                               QStringLiteral("CID"), QStringLiteral("C.CID")});
}

QString testFieldOf(const Recordset& rs)
{
    return lastFieldNamed(rs, {QStringLiteral("BTESTID"), QStringLiteral("TESTID"), QStringLiteral("EXID"),
                               QStringLiteral("D.EXID"), QStringLiteral("C.EID"), QStringLiteral("EID")});
}

Result<ReportAdapter::Prepared> ReportAdapter::prepare(const ReportOptions& options,
                                                       const ReportHeadings& headings,
                                                       const QString& reportName, const Recordset& rs,
                                                       const std::vector<SubreportSource>& subreports)
{
    const auto file =
        findReportTemplate(options.reportFolder, options.siteCode, reportName, options.shippedFolder);
    if (!file)
        return failure(QStringLiteral("REPORT FILE NOT FOUND.\n") +
                           reportTemplatePath(options.reportFolder, reportName),
                       53);

    // The column lists are a help for whoever edits templates; a report
    // does not depend on them, so one that cannot be written is told and
    // the report goes on.
    const auto writeColumnList = [&](const QString& name, const Recordset& source) {
        QString failure;
        if (!writeFieldDefinitionFile(options.reportFolder, name, source, &failure) && !failure.isEmpty() &&
            options.tellOperator)
            options.tellOperator(failure);
    };
    writeColumnList(file->reportName, rs);
    for (const SubreportSource& sub : subreports)
        writeColumnList(sub.name, sub.rs);

    auto tmpl = report::loadReportTemplate(file->path);
    if (!tmpl) return failure(tmpl.error().description);
    Prepared prepared{*file, std::move(*tmpl), ReportTable::fromRecordset(rs), {}, headings};
    // Subreports are kept by name, so one without a name is left out and a later one replaces an
    // earlier one of the same name.
    for (const SubreportSource& sub : subreports)
        if (!sub.name.isEmpty()) prepared.subreports.insert(sub.name, ReportTable::fromRecordset(sub.rs));
    if (prepared.headings.heading1.isEmpty()) prepared.headings.heading1 = options.organisation;
    return prepared;
}

// The document is built and the presenter checked before the old view is dropped, so a failure in
// either leaves the earlier report open.
Status ReportAdapter::show(Prepared prepared, const report::PreviewOptions& options)
{
    auto doc = ReportDocument::create(std::move(prepared.tmpl), std::move(prepared.data), prepared.headings,
                                      prepared.subreports);
    if (!doc) return failure(doc.error().description);
    report::ReportPresenter* presenter = report::reportPresenter();
    if (!presenter) return failure(QStringLiteral("The report window is not available."));
    // The report held before goes when this one is shown.
    m_view.reset();
    m_previewed = *doc;
    auto view = presenter->present(*doc, options);
    if (!view) return failure(view.error().description);
    m_view = std::move(*view);
    return Status::success();
}

Status ReportAdapter::printReport(const ReportOptions& options, const ReportHeadings& headings,
                                  const QString& reportName, const Recordset& rs, const PrintFlags& flags)
{
    auto prepared = prepare(options, headings, reportName, rs, {});
    if (!prepared) return prepared.error();
    // Has to be filled before prepared is moved away in the next statement, because it takes the
    // report name from it.
    report::PreviewOptions preview{prepared->file.reportName, flags.printButtons, flags.exportButton,
                                   flags.directPrint};
    return show(std::move(*prepared), preview);
}

Status ReportAdapter::printReportWithSubreports(const ReportOptions& options, const ReportHeadings& headings,
                                                const QString& reportName, const Recordset& rs,
                                                const std::vector<SubreportSource>& subreports)
{
    auto prepared = prepare(options, headings, reportName, rs, subreports);
    if (!prepared) return prepared.error();
    return show(std::move(*prepared), report::PreviewOptions{QString(), true, true, false});
}

// Walks the rows in runs of one candidate and writes a PDF for each run whose first page lies in
// the requested range. On a failure, result.files still lists the files written before it, and the
// status tells what went wrong.
CandidatePdfResult ReportAdapter::exportCandidatePdfs(const ReportOptions& options,
                                                      CandidatePdfRequest request)
{
    CandidatePdfResult result;
    Recordset& rs = request.rs;
    auto prepared = prepare(options, request.headings, request.reportName, rs, request.subreports);
    if (!prepared) {
        result.status = prepared.error();
        return result;
    }
    const QString candidateField = candidateFieldOf(rs);
    const QString testField = testFieldOf(rs);
    if (candidateField.isEmpty() || testField.isEmpty()) {
        result.status =
            failure(QStringLiteral("The report's data has no %1 field, so no PDF file can be named.")
                        .arg(candidateField.isEmpty() ? QStringLiteral("candidate (STID, FRMID, CID)")
                                                      : QStringLiteral("test (EXID, TESTID, EID)")));
        return result;
    }
    // Data without rows is no failure: the result goes back with no files.
    if (rs.recordCount() == 0) return result;

    // The candidates in ascending order; the rows are read again in that order.
    rs.sort(candidateField);
    // prepare read the rows before the sort. The loop below takes neighbouring rows as one
    // candidate, so in the old order a candidate could fall into several runs, each writing to the
    // same path.
    prepared->data = ReportTable::fromRecordset(rs);
    const ReportTable& data = prepared->data;
    // The template and data are passed without a move, since each candidate's document needs them
    // again.
    auto whole = ReportDocument::create(prepared->tmpl, data, prepared->headings, prepared->subreports);
    if (!whole) {
        result.status = failure(whole.error().description);
        return result;
    }
    // Where each candidate's part of the whole report begins decides which
    // candidates the page fields take.
    const int pages = (*whole)->pageCount();
    const int pageStart = request.pageStart <= 0 ? 1 : request.pageStart;
    // An end of 0 or less, or beyond the report, means the last page. For a report of 12 pages, a
    // start of 0 and an end of 20 give pages 1 to 12.
    const int pageEnd = request.pageEnd <= 0 || request.pageEnd > pages ? pages : request.pageEnd;
    const std::vector<int> firstPages = (*whole)->firstPagesOfRows();

    const int candidateColumn = data.column(candidateField);
    const int testColumn = data.column(testField);
    const int rows = data.rowCount();
    const QString prefix = request.pdfPrefix.isEmpty() ? prepared->file.reportName : request.pdfPrefix;
    int stoppedAt = -1;
    if (request.progress) request.progress->progress(0, rows, QString());
    for (int begin = 0; begin < rows;) {
        const QString candidate = data.value(begin, candidateColumn).toString();
        int end = begin + 1;
        while (end < rows && data.value(end, candidateColumn).toString() == candidate)
            ++end;
        // Finds the lowest page on which one of the candidate's rows first appears; a negative
        // entry is a row without a page. Entries -1, 4 and 5 give 4, which is page 5 when counted
        // from 1.
        int firstPage = -1;
        for (int r = begin; r < end; ++r)
            if (firstPages[size_t(r)] >= 0 && (firstPage < 0 || firstPages[size_t(r)] < firstPage))
                firstPage = firstPages[size_t(r)];
        const int page = firstPage + 1; // 0 when the template shows none of the rows
        // Only the page where a candidate begins counts: with a range of 3 to 4, one who begins on
        // page 2 and runs on to page 3 is not exported. The first who begins after the range ends
        // the loop.
        if (page > pageEnd) {
            stoppedAt = begin;
            break;
        }
        // Rows without a candidate get no file. Page 0 passes whatever the start page, as there is
        // no position to compare.
        if (!candidate.trimmed().isEmpty() && (page == 0 || page >= pageStart)) {
            const QString test = data.value(begin, testColumn).toString().trimmed();
            // The data folder is joined as it stands, so it must end with a separator. The test
            // comes from the candidate's first row: prefix MARKS, test 12 and candidate 0045 give
            // MARKS_12/12_0045.pdf.
            const QString folder = options.dataFolder + safeFileName(prefix + QLatin1Char('_') + test);
            const QString path = folder + QLatin1Char('/') +
                                 safeFileName(test + QLatin1Char('_') + candidate.trimmed()) +
                                 QStringLiteral(".pdf");
            if (!QDir().mkpath(folder)) {
                result.status = failure(QStringLiteral("Path/File access error: ") + folder, 75);
                break;
            }
            ReportTable own{data.columns, {data.rows.begin() + begin, data.rows.begin() + end}};
            auto doc = ReportDocument::create(prepared->tmpl, std::move(own), prepared->headings,
                                              prepared->subreports);
            const Status written = doc ? report::writeReportPdf(**doc, path) : Status(doc.error());
            if (!written) {
                result.status = failure(written.error().description, written.error().number);
                stoppedAt = begin;
                break;
            }
            result.files.append(path);
            m_exported = *doc;
        }
        // Progress counts rows, including those of skipped candidates, so it reaches the total
        // when the loop runs to its end.
        if (request.progress) request.progress->progress(end, rows, QString());
        begin = end;
    }
    // stoppedAt counts from 0 and the record position from 1, so the same number names the record
    // before the stop: 5 means rows 0 to 4 are done and record 5 is the last of them. The lower
    // limit of 1 covers a stop at the first row.
    if (stoppedAt >= 0)
        rs.setAbsolutePosition(std::max(stoppedAt, 1)); // the last record exported
    else {
        rs.moveLast();
        rs.moveNext();
    }
    return result;
}

ReportAdapter& reportAdapter()
{
    auto& adapter = sharedAdapter();
    if (!adapter) adapter = std::make_shared<ReportAdapter>();
    return *adapter;
}

// The old adapter is released before the new one is made, and its documents and view go with it
// unless someone still shares it. A reference taken from reportAdapter earlier must not be used
// after this call.
std::shared_ptr<ReportAdapter> renewReportAdapter()
{
    auto& adapter = sharedAdapter();
    adapter.reset();
    adapter = std::make_shared<ReportAdapter>();
    return adapter;
}

} // namespace vendrel
