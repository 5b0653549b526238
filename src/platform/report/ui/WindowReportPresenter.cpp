#include "platform/report/ui/WindowReportPresenter.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/ui/QtChartPainter.h"
#include "platform/report/ui/ReportPreviewWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

namespace vendrel::report {

namespace {

QPointer<ReportPreviewWindow>& lastPreview()
{
    static QPointer<ReportPreviewWindow> window;
    return window;
}

class PreviewView : public ReportView
{
public:
    explicit PreviewView(ReportPreviewWindow* window) : m_window(window) {}
    ~PreviewView() override
    {
        if (m_window && QCoreApplication::instance()) m_window->close();
    }

private:
    QPointer<ReportPreviewWindow> m_window;
};

} // namespace

Result<std::unique_ptr<ReportView>> WindowReportPresenter::present(std::shared_ptr<ReportDocument> doc,
                                                                   const PreviewOptions& options)
{
    auto* window = new ReportPreviewWindow(std::move(doc), options);
    if (options.directPrint) {
        std::unique_ptr<ReportPreviewWindow> owner(window);
        if (QPrinterInfo::defaultPrinter().isNull())
            return Error(482, QStringLiteral("No printer is installed."));
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        printer.setCopyCount(1);
        const Status printed = window->printTo(printer);
        if (!printed) return printed.error();
        return std::unique_ptr<ReportView>();
    }
    // At the screen's top left corner and as large as the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->geometry().topLeft());
        window->resize(screen->size());
    }
    // Asked from a modal window (the settings window prints its lists), the
    // preview is modal in its turn: above that window and the one to take
    // the input, so its buttons and Escape reach it and not the window behind.
    if (QApplication::activeModalWidget()) window->setWindowModality(Qt::ApplicationModal);
    window->show();
    lastPreview() = window;
    return std::unique_ptr<ReportView>(new PreviewView(window));
}

ReportPreviewWindow* WindowReportPresenter::lastWindow() const
{
    return lastPreview();
}

void installReportWindows()
{
    static QtChartPainter charts;
    static WindowReportPresenter presenter;
    setChartPainter(&charts);
    setReportPresenter(&presenter);
    // The program ends with its main window: a preview still open goes
    // with it, before the application object it needs.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete lastPreview().data(); });
}

} // namespace vendrel::report
