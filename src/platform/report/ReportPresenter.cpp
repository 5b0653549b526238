#include "platform/report/ReportPresenter.h"

namespace vendrel::report {

namespace {
ReportPresenter*& installed()
{
    static ReportPresenter* presenter = nullptr;
    return presenter;
}
} // namespace

void setReportPresenter(ReportPresenter* presenter)
{
    installed() = presenter;
}

ReportPresenter* reportPresenter()
{
    return installed();
}

} // namespace vendrel::report
