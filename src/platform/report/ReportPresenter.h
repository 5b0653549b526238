#pragma once

#include "platform/Error.h"

#include <QString>

#include <memory>

namespace vendrel::report {

class ReportDocument;

// How a report is shown: the preview window's title and which of its
// buttons it offers, or printing at once without a preview.
struct PreviewOptions
{
    QString title;
    bool printButtons = true; // print and print setup
    bool exportButton = true; // export to PDF
    bool directPrint = false; // one copy on the default printer, no window
};

// A preview that is open. Letting go of it closes its window.
class ReportView
{
public:
    virtual ~ReportView() = default;
};

// Shows reports to the operator. The engine opens no window itself: the
// program installs the report windows' presenter, tests install their own.
class ReportPresenter
{
public:
    virtual ~ReportPresenter() = default;
    // Opens a preview (returning it) or prints directly (returning null).
    virtual Result<std::unique_ptr<ReportView>> present(std::shared_ptr<ReportDocument> doc,
                                                        const PreviewOptions& options) = 0;
};

void setReportPresenter(ReportPresenter* presenter);
ReportPresenter* reportPresenter();

} // namespace vendrel::report
