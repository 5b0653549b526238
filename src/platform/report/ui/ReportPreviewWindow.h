#pragma once

#include "platform/Error.h"
#include "platform/report/ReportPresenter.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace vendrel::report {

class ReportDocument;

// The preview of one report: page navigation, zoom, text search, print,
// print setup and PDF export (as the options allow), refresh and cancel.
// The first page shows at once; the rest of the report is laid out in small
// steps while the window waits for the operator. Cancel stops those steps
// (a page asked for is still laid out); Refresh lays the report out anew
// from its first page.
class ReportPreviewWindow : public QWidget
{
    Q_OBJECT

public:
    ReportPreviewWindow(std::shared_ptr<ReportDocument> doc, const PreviewOptions& options,
                        QWidget* parent = nullptr);
    ~ReportPreviewWindow() override;

    int currentPage() const { return m_page; } // 0-based
    void showPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double factor);
    // Finds the text on the pages after the current one (then from the
    // start) and shows the first page holding it; false when none does.
    bool findText(const QString& text);
    Status exportPdf(const QString& filePath);
    Status printTo(QPrinter& printer);

    // Where export asks for the file name (default: a file dialog) and how
    // failures are shown (default: a message box); tests replace both.
    std::function<QString()> askExportPath;
    std::function<void(const QString&)> showError;

private slots:
    void layoutSomeMore();
    void onCancel();
    void onRefresh();

private:
    void preparePrinter();
    void onPrint();
    void onPrintSetup();
    void onExport();
    void onSearch();
    void updatePageLabel();
    void renderPage();
    // Lays out the rest of the report in the background, unless cancelled.
    void layoutInBackground();

    std::shared_ptr<ReportDocument> m_doc;
    std::unique_ptr<QPrinter> m_printer;
    int m_page = 0;
    double m_zoom = 1.0;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_pageImage = nullptr;
    QLineEdit* m_pageNumber = nullptr;
    QLabel* m_pageCount = nullptr;
    QComboBox* m_zoomChoice = nullptr;
    QLineEdit* m_searchText = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_layoutCancelled = false;
    bool m_layoutPending = false; // a background step is due
};

} // namespace vendrel::report
