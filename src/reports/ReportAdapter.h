#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportPresenter.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <vector>

namespace vendrel {

struct RunState;

using report::ReportHeadings;

// What the reports take from the program: where the templates lie, whose
// site variants come first, where the candidates' PDF files go and who
// heads a report that is given no first heading.
struct ReportOptions
{
    QString reportFolder;  // the REPORTS folder, ending in "/"
    QString shippedFolder; // templates that ship with the program; empty: none are copied
    QString siteCode;      // as template names carry it (siteCodeText)
    QString dataFolder;    // the PDF folders go here; ends in "/"
    QString organisation;  // the first heading when a report is given none
    // Tells the operator what went wrong on the way without ending the
    // report (a column list that cannot be written); empty: nobody is told.
    std::function<void(const QString& text)> tellOperator;
};

// The options of a report the program shows: reportsFolder, the templates
// shipped beside the executable, the site code, GDATAPATH and GORGNAME.
ReportOptions reportOptions(const RunState& state);

// The data of one subreport: the name the template knows it by, and its rows.
struct SubreportSource
{
    QString name; // empty: no subreport
    Recordset rs;
};

// One PDF file per candidate (exportCandidatePdfs).
struct CandidatePdfRequest
{
    ReportHeadings headings; // an empty first heading becomes the organisation name
    QString reportName;
    Recordset rs; // sorted by the candidate field when done
    // 0 takes the default: first page 1, last page the report's last. The
    // pages per file are checked by the caller and kept for it; a file
    // always holds all of its own candidate's pages, however many.
    int pageStart = 0, pageEnd = 0, pageStep = 0;
    QString pdfPrefix; // folder prefix; empty: the report name
    ProgressObserver* progress = nullptr;
    std::vector<SubreportSource> subreports; // up to three
};

struct CandidatePdfResult
{
    Status status;     // a failure: its description is what the operator is shown
    QStringList files; // the files written, in order
};

struct PrintFlags
{
    bool directPrint = false; // print one copy at once, no preview
    bool printButtons = true; // the preview's print and print-setup buttons
    bool exportButton = true; // the preview's export button
};

// The one way the program's windows print reports: it finds the template
// of a report name in the REPORTS folder (a site variant first), binds the
// recordsets to it and previews, prints or writes one PDF per candidate.
// It shows no message: a failure comes back as an error whose description
// the caller shows in the plain message box.
class ReportAdapter
{
public:
    ReportAdapter() = default;
    ReportAdapter(const ReportAdapter&) = delete;
    ReportAdapter& operator=(const ReportAdapter&) = delete;

    // Writes one PDF per candidate: <data>/<prefix>_<test>/<test>_<candidate>.pdf.
    // Each file is the candidate's own rows rendered with the template on
    // their own, so it holds that candidate's pages whatever their number.
    // The page fields choose the candidates: those whose part of the whole
    // report begins on a page from pageStart to pageEnd.
    CandidatePdfResult exportCandidatePdfs(const ReportOptions& options, CandidatePdfRequest request);

    // Previews the report (or prints it at once); the preview stays open
    // and held by this adapter until it is released or replaced.
    Status printReport(const ReportOptions& options, const ReportHeadings& headings,
                       const QString& reportName, const Recordset& rs, const PrintFlags& flags);
    // The same with up to three subreports; always a preview, buttons on, no title.
    Status printReportWithSubreports(const ReportOptions& options, const ReportHeadings& headings,
                                     const QString& reportName, const Recordset& rs,
                                     const std::vector<SubreportSource>& subreports);

    // The report held for the open preview, and the last one exported.
    std::shared_ptr<report::ReportDocument> previewedReport() const { return m_previewed; }
    std::shared_ptr<report::ReportDocument> exportedReport() const { return m_exported; }

private:
    struct Prepared;
    Result<Prepared> prepare(const ReportOptions& options, const ReportHeadings& headings,
                             const QString& reportName, const Recordset& rs,
                             const std::vector<SubreportSource>& subreports);
    Status show(Prepared prepared, const report::PreviewOptions& options);

    std::shared_ptr<report::ReportDocument> m_previewed;
    std::unique_ptr<report::ReportView> m_view;
    std::shared_ptr<report::ReportDocument> m_exported;
};

// The shared adapter, made on first use.
ReportAdapter& reportAdapter();
// Makes a new shared adapter in place of the old one, which closes its
// preview once nobody holds it any more. A caller keeps the pointer while
// its report runs, so that a second report asked for meanwhile (the window
// lets events run during a long export) takes a new adapter instead of
// pulling this one from under the running export.
std::shared_ptr<ReportAdapter> renewReportAdapter();

// The candidate and test fields of a report's data: the last field named
// STID, FRMID, D.STID, CID or C.CID, and the last one named BTESTID,
// TESTID, EXID, D.EXID, C.EID or EID. Empty when there is none.
QString candidateFieldOf(const Recordset& rs);
QString testFieldOf(const Recordset& rs);

} // namespace vendrel
