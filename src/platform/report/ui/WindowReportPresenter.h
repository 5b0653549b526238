#pragma once

#include "platform/report/ReportPresenter.h"

namespace vendrel::report {

class ReportPreviewWindow;

// Shows reports in ReportPreviewWindow, sized to the screen, or prints them
// on the default printer when asked to print directly.
class WindowReportPresenter : public ReportPresenter
{
public:
    Result<std::unique_ptr<ReportView>> present(std::shared_ptr<ReportDocument> doc,
                                                const PreviewOptions& options) override;
    // The window of the last preview while it is open (tests look at it).
    ReportPreviewWindow* lastWindow() const;
};

// Installs the window presenter and the Qt Charts painter for the rest of
// the run; the program calls it once after creating its QApplication.
void installReportWindows();

} // namespace vendrel::report
