/*
 * Shows a report page by page in a window, with zoom, search, printing and PDF export. The pages
 * come from the shared ReportDocument: the constructor lays out the first one, and a chain of
 * zero-length timers lays out the rest in steps so that the window stays responsive. Moving to
 * another page goes through showPage, which lays out as far as needed, limits the page number and
 * redraws. The current page m_page counts from 0, while the page box and the printer count from 1.
 * Printing and page setup share one printer, made when first needed.
 */
#include "platform/report/ui/ReportPreviewWindow.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/ReportPdf.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace vendrel::report {

namespace {
// Pages laid out per step in the background: a few milliseconds each.
constexpr int PagesPerLayoutStep = 200;
} // namespace

// Builds the controls, connects them, and lays out and draws the first page before starting the
// background layout. The controls must exist before renderPage and updatePageLabel run, since both
// write into them.
ReportPreviewWindow::ReportPreviewWindow(std::shared_ptr<ReportDocument> doc, const PreviewOptions& options,
                                         QWidget* parent)
    : QWidget(parent), m_doc(std::move(doc))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(options.title);
    // Closing the window deletes it, so it has to be created with new, and a pointer to it is not
    // valid afterwards. The document lives on if another shared pointer holds it.
    setAttribute(Qt::WA_DeleteOnClose);

    auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    auto* first = button(QStringLiteral("cmdFirstPage"), QStringLiteral("|<"));
    auto* previous = button(QStringLiteral("cmdPreviousPage"), QStringLiteral("<"));
    auto* next = button(QStringLiteral("cmdNextPage"), QStringLiteral(">"));
    auto* last = button(QStringLiteral("cmdLastPage"), QStringLiteral(">|"));
    for (QPushButton* arrow : {first, previous, next, last})
        arrow->setMaximumWidth(40); // no more room than the arrows need
    m_pageNumber = new QLineEdit(this);
    m_pageNumber->setObjectName(QStringLiteral("txtPageNumber"));
    // QLineEdit sends returnPressed only for input its validator accepts, so an empty box or 0
    // does nothing. A number beyond the last page gets through and is limited in showPage.
    m_pageNumber->setValidator(new QIntValidator(1, 1000000, m_pageNumber));
    m_pageNumber->setMaximumWidth(60);
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("lblPageCount"));
    m_zoomChoice = new QComboBox(this);
    m_zoomChoice->setObjectName(QStringLiteral("cboZoom"));
    // The item's data holds the factor that setZoom expects, so 125% carries 1.25.
    for (int percent : {50, 75, 100, 125, 150, 200})
        m_zoomChoice->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    // Index 2 is 100%. It is chosen before the signal is connected, so that it does not draw a
    // page while the window is still being built.
    m_zoomChoice->setCurrentIndex(2);
    m_searchText = new QLineEdit(this);
    m_searchText->setObjectName(QStringLiteral("txtSearch"));
    m_searchText->setPlaceholderText(QStringLiteral("Search"));
    auto* search = button(QStringLiteral("cmdSearch"), QStringLiteral("Find"));
    auto* refresh = button(QStringLiteral("cmdRefresh"), QStringLiteral("Refresh"));
    m_cancel = button(QStringLiteral("cmdCancel"), QStringLiteral("Cancel"));
    auto* printSetup = button(QStringLiteral("cmdPrintSetup"), QStringLiteral("Print Setup"));
    auto* print = button(QStringLiteral("cmdPrint"), QStringLiteral("Print"));
    auto* exportPdfButton = button(QStringLiteral("cmdExport"), QStringLiteral("Export PDF"));
    auto* close = button(QStringLiteral("cmdClose"), QStringLiteral("Close"));

    // A tool bar, so that on a screen narrower than all of its controls the
    // last ones move into its extension menu instead of past the screen's edge.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("barPreview"));
    for (QWidget* w : std::initializer_list<QWidget*>{first, previous, m_pageNumber, m_pageCount, next, last,
                                                      m_zoomChoice, m_searchText, search, refresh, m_cancel})
        bar->addWidget(w);
    // An empty widget that takes up the spare width and so pushes the buttons after it to the
    // right end of the bar.
    auto* gap = new QWidget(bar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(gap);
    // A tool bar shows or hides its controls through their actions.
    bar->addWidget(printSetup)->setVisible(options.printButtons);
    bar->addWidget(print)->setVisible(options.printButtons);
    bar->addWidget(exportPdfButton)->setVisible(options.exportButton);
    bar->addWidget(close);

    // Made without a parent because setWidget hands it to the scroll area.
    m_pageImage = new QLabel;
    m_pageImage->setObjectName(QStringLiteral("picPage"));
    m_pageImage->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_pageImage);
    // The label grows to fill the view, which keeps a small page centred; a page larger than the
    // view still scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    connect(first, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(previous, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(m_doc->pageCount() - 1); });
    connect(m_pageNumber, &QLineEdit::returnPressed, this,
            [this] { showPage(m_pageNumber->text().toInt() - 1); });
    connect(m_zoomChoice, &QComboBox::currentIndexChanged, this,
            [this] { setZoom(m_zoomChoice->currentData().toDouble()); });
    connect(search, &QPushButton::clicked, this, &ReportPreviewWindow::onSearch);
    connect(m_searchText, &QLineEdit::returnPressed, this, &ReportPreviewWindow::onSearch);
    connect(printSetup, &QPushButton::clicked, this, &ReportPreviewWindow::onPrintSetup);
    connect(print, &QPushButton::clicked, this, &ReportPreviewWindow::onPrint);
    connect(exportPdfButton, &QPushButton::clicked, this, &ReportPreviewWindow::onExport);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(refresh, &QPushButton::clicked, this, &ReportPreviewWindow::onRefresh);
    connect(m_cancel, &QPushButton::clicked, this, &ReportPreviewWindow::onCancel);

    // The file and message dialogs are held as callables, and the handlers below reach them only
    // through these members, so assigning another callable replaces the dialog. An empty path
    // means that the user cancelled.
    askExportPath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"),
                                            windowTitle() + QStringLiteral(".pdf"),
                                            QStringLiteral("PDF files (*.pdf)"));
    };
    showError = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    // Only the first page is laid out before the window shows.
    m_doc->layoutPages(0);
    renderPage();
    updatePageLabel();
    layoutInBackground();
}

ReportPreviewWindow::~ReportPreviewWindow() = default;

// Queues the next layout step, unless the layout is complete or cancelled, and sets the Cancel
// button to match. m_layoutPending keeps it to one queued timer, however often this is called.
void ReportPreviewWindow::layoutInBackground()
{
    m_cancel->setEnabled(!m_doc->layoutComplete() && !m_layoutCancelled);
    if (m_layoutPending || !m_cancel->isEnabled()) return;
    m_layoutPending = true;
    // A timer of 0 ms fires once the event loop has dealt with waiting events, so clicks and
    // repaints get their turn between steps.
    QTimer::singleShot(0, this, &ReportPreviewWindow::layoutSomeMore);
}

void ReportPreviewWindow::layoutSomeMore()
{
    // Cleared before the cancel check: if it stayed set after a cancelled step, a later refresh
    // could not queue a new one.
    m_layoutPending = false;
    if (m_layoutCancelled) return;
    // The target moves with the progress: with 201 pages laid out, the next step asks for layout
    // up to 401.
    m_doc->layoutPages(m_doc->pagesLaidOut() + PagesPerLayoutStep);
    updatePageLabel();
    if (m_doc->layoutComplete()) renderPage(); // a page that shows the page count has it now
    layoutInBackground();
}

// Stops only the background steps. A timer already queued still fires, but layoutSomeMore returns
// at once. The pages laid out so far stay, and showPage can still lay out more on demand.
void ReportPreviewWindow::onCancel()
{
    m_layoutCancelled = true;
    m_cancel->setEnabled(false);
}

// Lays the report out afresh from the first page. The cancel flag must be cleared before
// layoutInBackground, which otherwise queues nothing. If a step is still queued from before, it
// simply carries on with the new layout.
void ReportPreviewWindow::onRefresh()
{
    m_doc->restartLayout();
    m_layoutCancelled = false;
    showPage(0);
    layoutInBackground();
}

// While layout is under way the newest page is left out of the count and a plus is added: 201
// pages laid out read "of 200+", and a single one reads "of 1+".
void ReportPreviewWindow::updatePageLabel()
{
    const int pages = m_doc->pagesLaidOut();
    m_pageNumber->setText(QString::number(m_page + 1));
    m_pageCount->setText(m_doc->layoutComplete() ? QStringLiteral("of %1").arg(pages)
                                                 : QStringLiteral("of %1+").arg(std::max(pages - 1, 1)));
}

// Lays out as far as the wanted page first, because the limit depends on how many pages there are
// by then. Callers may pass a number out of range: Previous on the first page passes -1 and stays
// at 0, and page 500 of a complete report of 12 pages ends at index 11.
void ReportPreviewWindow::showPage(int page)
{
    m_doc->layoutPages(page);
    // Until the layout is complete the newest page cannot be chosen, in line with the count in
    // updatePageLabel.
    const int last = m_doc->layoutComplete() ? m_doc->pagesLaidOut() - 1 : m_doc->pagesLaidOut() - 2;
    m_page = std::clamp(page, 0, std::max(last, 0));
    renderPage();
    updatePageLabel();
}

void ReportPreviewWindow::setZoom(double factor)
{
    m_zoom = std::clamp(factor, 0.25, 4.0);
    renderPage();
}

void ReportPreviewWindow::renderPage()
{
    const double dotsPerMm = m_zoom * 96.0 / 25.4;
    const QSizeF mm = m_doc->pageSizeMillimetres();
    QImage image(qRound(mm.width() * dotsPerMm), qRound(mm.height() * dotsPerMm), QImage::Format_RGB32);
    // Fonts sized in points follow the image's resolution, so it must match dotsPerMm for text to
    // grow with the zoom as the lengths do.
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    // A new QImage has undefined contents until it is filled.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_doc->paintPage(painter, m_page, dotsPerMm);
    }
    m_pageImage->setPixmap(QPixmap::fromImage(image));
}

// Searches from the page after the current one, wraps round, and tries the current page last: on
// index 3 of 5 pages the order is 4, 0, 1, 2, 3. Searching again therefore moves on to the next
// page with a match. Case is ignored, and the text must lie within one string of pageTexts.
bool ReportPreviewWindow::findText(const QString& text)
{
    if (text.isEmpty()) return false;
    const int pages = m_doc->pageCount();
    for (int step = 1; step <= pages; ++step) {
        const int page = (m_page + step) % pages;
        for (const QString& shown : m_doc->pageTexts(page))
            if (shown.contains(text, Qt::CaseInsensitive)) {
                showPage(page);
                return true;
            }
    }
    return false;
}

void ReportPreviewWindow::onSearch()
{
    if (!findText(m_searchText->text()))
        showError(QStringLiteral("\"%1\" is not in the report.").arg(m_searchText->text()));
}

Status ReportPreviewWindow::exportPdf(const QString& filePath)
{
    return writeReportPdf(*m_doc, filePath);
}

void ReportPreviewWindow::onExport()
{
    const QString path = askExportPath();
    if (path.isEmpty()) return;
    const Status done = exportPdf(path);
    if (!done) showError(done.error().description);
}

// Prints the pages chosen in the printer's settings, numbered from 1. A range of 3 to 10 in a
// report of 6 pages prints 3 to 6. A range without a start prints the whole report, and one
// without an end runs to the last page.
Status ReportPreviewWindow::printTo(QPrinter& printer)
{
    const int pages = m_doc->pageCount();
    int first = 1, last = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = std::min(printer.toPage() > 0 ? printer.toPage() : pages, pages);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = m_page + 1;
    }
    // Puts the origin at the corner of the paper instead of the printable area, so positions are
    // measured from the paper's edge. It is set before the painter begins.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) return Error(482, QStringLiteral("The printer could not be started."));
    const double dotsPerMm = printer.resolution() / 25.4;
    for (int page = first; page <= last; ++page) {
        // Beginning the painter already opens the first sheet, so a new one is asked for only
        // between pages.
        if (page > first) printer.newPage();
        m_doc->paintPage(painter, page - 1, dotsPerMm);
    }
    painter.end();
    return Status::success();
}

// Creates the printer on first use and keeps it, so what is chosen in Print Setup still holds when
// Print is pressed. Later calls return at once and leave those choices alone.
void ReportPreviewWindow::preparePrinter()
{
    if (m_printer) return;
    // The printer starts with the report's own paper and orientation.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const ReportTemplate& t = m_doc->reportTemplate();
    m_printer->setPageLayout(QPageLayout(
        t.qPageSize(), t.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_printer->setDocName(windowTitle());
}

void ReportPreviewWindow::onPrintSetup()
{
    preparePrinter();
    QPageSetupDialog dialog(m_printer.get(), this);
    // The dialog writes accepted settings into the printer itself, so its result is not needed.
    dialog.exec();
}

void ReportPreviewWindow::onPrint()
{
    preparePrinter();
    QPrintDialog dialog(m_printer.get(), this);
    // Offers the current page as a choice, which printTo turns into m_page + 1.
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    if (dialog.exec() != QDialog::Accepted) return;
    const Status done = printTo(*m_printer);
    if (!done) showError(done.error().description);
}

} // namespace vendrel::report
