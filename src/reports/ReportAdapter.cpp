#include "reports/ReportAdapter.h"

#include "core/MessagePresenter.h"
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

struct ReportAdapter::Prepared
{
    ReportTemplateFile file;
    report::ReportTemplate tmpl;
    ReportTable data;
    QMap<QString, ReportTable> subreports;
    ReportHeadings headings;
};

namespace {

Error shown(const QString& text, int number = 1)
{
    showPlainMessage(text);
    return Error(number, text);
}

QString lastFieldNamed(const Recordset& rs, const QStringList& names)
{
    QString found;
    for (const QString& field : rs.fieldNames())
        if (names.contains(field.toUpper())) found = field;
    return found;
}

std::shared_ptr<ReportAdapter>& sharedAdapter()
{
    static std::shared_ptr<ReportAdapter> adapter;
    return adapter;
}

} // namespace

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

Result<ReportAdapter::Prepared> ReportAdapter::prepare(const ReportHeadings& headings,
                                                       const QString& reportName, const Recordset& rs,
                                                       const std::vector<SubreportSource>& subreports)
{
    const RunState& st = runState();
    const auto file = findReportTemplate(st.GREPPATH, siteCodeText(), reportName,
                                         shippedResourcesFolder() + QStringLiteral("reports/"));
    if (!file)
        return shown(QStringLiteral("REPORT FILE NOT FOUND.\n") + reportTemplatePath(st.GREPPATH, reportName),
                     53);

    // The column lists are a help for whoever edits templates; a report
    // does not depend on them.
    writeFieldDefinitionFile(st.GREPPATH, file->reportName, rs);
    for (const SubreportSource& sub : subreports)
        writeFieldDefinitionFile(st.GREPPATH, sub.name, sub.rs);

    auto tmpl = report::loadReportTemplate(file->path);
    if (!tmpl) return shown(tmpl.error().description);
    Prepared prepared{*file, std::move(*tmpl), ReportTable::fromRecordset(rs), {}, headings};
    for (const SubreportSource& sub : subreports)
        if (!sub.name.isEmpty()) prepared.subreports.insert(sub.name, ReportTable::fromRecordset(sub.rs));
    if (prepared.headings.heading1.isEmpty()) prepared.headings.heading1 = st.GORGNAME;
    return prepared;
}

Status ReportAdapter::show(Prepared prepared, const report::PreviewOptions& options)
{
    auto doc = ReportDocument::create(std::move(prepared.tmpl), std::move(prepared.data), prepared.headings,
                                      prepared.subreports);
    if (!doc) return shown(doc.error().description);
    report::ReportPresenter* presenter = report::reportPresenter();
    if (!presenter) return shown(QStringLiteral("The report window is not available."));
    // The report held before goes when this one is shown.
    m_view.reset();
    m_previewed = *doc;
    auto view = presenter->present(*doc, options);
    if (!view) return shown(view.error().description);
    m_view = std::move(*view);
    return Status::success();
}

Status ReportAdapter::printReport(const ReportHeadings& headings, const QString& reportName,
                                  const Recordset& rs, const PrintFlags& flags)
{
    auto prepared = prepare(headings, reportName, rs, {});
    if (!prepared) return prepared.error();
    report::PreviewOptions options{prepared->file.reportName, flags.printButtons, flags.exportButton,
                                   flags.directPrint};
    return show(std::move(*prepared), options);
}

Status ReportAdapter::printReportWithSubreports(const ReportHeadings& headings, const QString& reportName,
                                                const Recordset& rs,
                                                const std::vector<SubreportSource>& subreports)
{
    auto prepared = prepare(headings, reportName, rs, subreports);
    if (!prepared) return prepared.error();
    return show(std::move(*prepared), report::PreviewOptions{QString(), true, true, false});
}

CandidatePdfResult ReportAdapter::exportCandidatePdfs(CandidatePdfRequest request)
{
    CandidatePdfResult result;
    Recordset& rs = request.rs;
    auto prepared = prepare(request.headings, request.reportName, rs, request.subreports);
    if (!prepared) {
        result.status = prepared.error();
        return result;
    }
    const QString candidateField = candidateFieldOf(rs);
    const QString testField = testFieldOf(rs);
    if (candidateField.isEmpty() || testField.isEmpty()) {
        result.status =
            shown(QStringLiteral("The report's data has no %1 field, so no PDF file can be named.")
                      .arg(candidateField.isEmpty() ? QStringLiteral("candidate (STID, FRMID, CID)")
                                                    : QStringLiteral("test (EXID, TESTID, EID)")));
        return result;
    }
    if (rs.recordCount() == 0) return result;

    // The candidates in ascending order; the rows are read again in that order.
    rs.sort(candidateField);
    prepared->data = ReportTable::fromRecordset(rs);
    const ReportTable& data = prepared->data;
    auto whole = ReportDocument::create(prepared->tmpl, data, prepared->headings, prepared->subreports);
    if (!whole) {
        result.status = shown(whole.error().description);
        return result;
    }
    // Where each candidate's part of the whole report begins decides which
    // candidates the page fields take.
    const int pages = (*whole)->pageCount();
    const int pageStart = request.pageStart <= 0 ? 1 : request.pageStart;
    const int pageEnd = request.pageEnd <= 0 || request.pageEnd > pages ? pages : request.pageEnd;
    const std::vector<int> firstPages = (*whole)->firstPagesOfRows();

    const int candidateColumn = data.column(candidateField);
    const int testColumn = data.column(testField);
    const int rows = data.rowCount();
    const QString prefix = request.pdfPrefix.isEmpty() ? prepared->file.reportName : request.pdfPrefix;
    int stoppedAt = -1;
    for (int begin = 0; begin < rows;) {
        const QString candidate = data.value(begin, candidateColumn).toString();
        int end = begin + 1;
        while (end < rows && data.value(end, candidateColumn).toString() == candidate)
            ++end;
        int firstPage = -1;
        for (int r = begin; r < end; ++r)
            if (firstPages[size_t(r)] >= 0 && (firstPage < 0 || firstPages[size_t(r)] < firstPage))
                firstPage = firstPages[size_t(r)];
        const int page = firstPage + 1; // 0 when the template shows none of the rows
        if (page > pageEnd) {
            stoppedAt = begin;
            break;
        }
        if (!candidate.trimmed().isEmpty() && (page == 0 || page >= pageStart)) {
            const QString test = data.value(begin, testColumn).toString().trimmed();
            const QString folder = runState().GDATAPATH + safeFileName(prefix + QLatin1Char('_') + test);
            const QString path = folder + QLatin1Char('/') +
                                 safeFileName(test + QLatin1Char('_') + candidate.trimmed()) +
                                 QStringLiteral(".pdf");
            if (!QDir().mkpath(folder)) {
                result.status = shown(QStringLiteral("Path/File access error: ") + folder, 75);
                break;
            }
            ReportTable own{data.columns, {data.rows.begin() + begin, data.rows.begin() + end}};
            auto doc = ReportDocument::create(prepared->tmpl, std::move(own), prepared->headings,
                                              prepared->subreports);
            const Status written = doc ? report::writeReportPdf(**doc, path) : Status(doc.error());
            if (!written) {
                result.status = shown(written.error().description, written.error().number);
                stoppedAt = begin;
                break;
            }
            result.files.append(path);
            m_exported = *doc;
        }
        if (request.progress) request.progress->progress(end, rows, candidate);
        begin = end;
    }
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

std::shared_ptr<ReportAdapter> renewReportAdapter()
{
    auto& adapter = sharedAdapter();
    adapter.reset();
    adapter = std::make_shared<ReportAdapter>();
    return adapter;
}

} // namespace vendrel
