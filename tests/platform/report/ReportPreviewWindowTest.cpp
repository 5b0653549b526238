/*
 * Drives the report preview window and its presenter through real widgets, with reports built in
 * memory, so no template file or database is needed. candidatePages gives a document with as many
 * pages as candidates, which lets the tests state exact page numbers. The window tests find
 * controls by object name, click or type into them, then compare the current page, the count label
 * and the document's own layout state. The two tests with 2000 pages need the layout still
 * unfinished once the window is open. The presenter tests tie the window's life to the view handed
 * back and its modality to the window behind it.
 */
#include "PdfText.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/ui/ReportPreviewWindow.h"
#include "platform/report/ui/WindowReportPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::report;

namespace {

// One candidate a page, a page footer with the page count.
std::shared_ptr<ReportDocument> candidatePages(int candidates)
{
    ReportTable data;
    data.columns = {QStringLiteral("STID"), QStringLiteral("STNAME")};
    // Each STID is different, so the group on STID with newPage puts every row on a page of its
    // own. Candidate 7 gets C0007 and lands on page index 6.
    for (int i = 1; i <= candidates; ++i)
        data.rows.push_back(
            {QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Candidate %1").arg(i)});
    auto t = parseReportTemplate(R"({"format": "vendrel-report/1",
      "groups": [{"field": "STID", "newPage": true}],
      "detail": {"height": 10, "elements": [{"field": "STNAME", "x": 0, "y": 0, "w": 80, "h": 10}]},
      "pageFooter": {"height": 8, "elements": [{"text": "Page {page} of {pages}", "x": 0, "y": 0, "w": 80, "h": 8}]}})",
                                 QStringLiteral("pages.json"));
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, so they do not compile
    // in a function that returns a document.
    EXPECT_TRUE(t.ok());
    auto doc = ReportDocument::create(*t, data, {});
    EXPECT_TRUE(doc.ok());
    return *doc;
}

TEST(ReportPreviewWindow, OpensAtOnceAndLaysOutTheRestWhileWaiting)
{
    auto doc = candidatePages(2000);
    QElapsedTimer clock;
    // The clock starts after the data is built, so the time covers only the window's constructor
    // and show().
    clock.start();
    ReportPreviewWindow window(doc, PreviewOptions{QStringLiteral("61T1S"), true, true, false});
    window.show();
    const qint64 openMs = clock.elapsed();
    // Must come before anything that waits: QTRY_VERIFY below runs the event loop, and the layout
    // goes on to its end in that time.
    EXPECT_FALSE(doc->layoutComplete());
    EXPECT_LT(openMs, 2000);
    std::cout << "preview of 2000 candidates open after " << openMs << " ms" << std::endl;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("61T1S"));
    auto* count = window.findChild<QLabel*>(QStringLiteral("lblPageCount"));
    ASSERT_NE(count, nullptr);
    // While pages are still being laid out the total is not known, so the label ends in a plus
    // sign; the plain "of 2000" appears only with the last page.
    EXPECT_TRUE(count->text().endsWith(QLatin1Char('+')));
    QTRY_VERIFY_WITH_TIMEOUT(doc->layoutComplete(), 10000);
    EXPECT_EQ(count->text(), QStringLiteral("of 2000"));
}

// Cancel stops the layout in the background where it is (a page asked for
// is still laid out); Refresh lays the report out anew from its first page.
TEST(ReportPreviewWindow, CancelStopsTheLayoutAndRefreshStartsItAgain)
{
    auto doc = candidatePages(2000);
    ReportPreviewWindow window(doc, PreviewOptions{QStringLiteral("list"), false, false, false});
    window.resize(1200, 600); // wide enough for every control of its bar
    window.show();
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    auto* refresh = window.findChild<QPushButton*>(QStringLiteral("cmdRefresh"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(refresh->isVisible());
    // Cancel is enabled only while the layout runs. A click on a disabled button does nothing, so
    // the rest of the test would prove nothing if the layout were already done.
    ASSERT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Read after the click, because pages may be laid out up to that moment. The wait then runs
    // the event loop for 300 ms, in which a layout still going would raise the number.
    const int laidOut = doc->pagesLaidOut();
    QTest::qWait(300);
    EXPECT_FALSE(doc->layoutComplete());
    EXPECT_EQ(doc->pagesLaidOut(), laidOut);
    EXPECT_FALSE(cancel->isEnabled());
    auto* count = window.findChild<QLabel*>(QStringLiteral("lblPageCount"));
    EXPECT_TRUE(count->text().endsWith(QLatin1Char('+')));
    // Pages count from 0, so this asks for the 41st page and needs at least 41 pages laid out,
    // although the background layout stays stopped.
    window.showPage(40);
    EXPECT_EQ(window.currentPage(), 40);

    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(window.currentPage(), 0);
    // At least 41 pages existed before the click, so fewer than 40 now shows that the old pages
    // were dropped. Check this before waiting, as the count climbs again once events run.
    EXPECT_LT(doc->pagesLaidOut(), 40);
    EXPECT_TRUE(cancel->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(doc->layoutComplete(), 10000);
    EXPECT_EQ(count->text(), QStringLiteral("of 2000"));
    EXPECT_FALSE(cancel->isEnabled());
}

TEST(ReportPreviewWindow, NavigatesSearchesAndZooms)
{
    auto doc = candidatePages(30);
    ReportPreviewWindow window(doc, PreviewOptions{QStringLiteral("list"), true, true, false});
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdNextPage")), Qt::LeftButton);
    EXPECT_EQ(window.currentPage(), 1);
    // The test never waits for the layout to finish, so the jump to the last page has to work from
    // whatever state the layout is in.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdLastPage")), Qt::LeftButton);
    EXPECT_EQ(window.currentPage(), 29);
    // On the last page Next has nowhere to go and must leave the page at index 29.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdNextPage")), Qt::LeftButton);
    EXPECT_EQ(window.currentPage(), 29);
    auto* pageNumber = window.findChild<QLineEdit*>(QStringLiteral("txtPageNumber"));
    // The box counts pages from 1 as the reader does, while currentPage() counts from 0: 12 typed
    // gives 11.
    pageNumber->setText(QStringLiteral("12"));
    QTest::keyClick(pageNumber, Qt::Key_Return);
    EXPECT_EQ(window.currentPage(), 11);

    // Ignores case, and finds index 6 from index 11, so the search is not limited to the pages
    // after the current one.
    EXPECT_TRUE(window.findText(QStringLiteral("candidate 7")));
    EXPECT_EQ(window.currentPage(), 6);
    // The footer is searched as it is printed, with {page} and {pages} filled in. Page 3 is index
    // 2.
    EXPECT_TRUE(window.findText(QStringLiteral("Page 3 of 30")));
    EXPECT_EQ(window.currentPage(), 2);
    // A search without a match leaves the shown page where it was.
    EXPECT_FALSE(window.findText(QStringLiteral("Candidate 31")));
    EXPECT_EQ(window.currentPage(), 2);

    auto* picture = window.findChild<QLabel*>(QStringLiteral("picPage"));
    const int width = picture->pixmap().width();
    window.setZoom(2.0);
    // Twice the zoom means twice the pixel width; the tolerance of 2 leaves room for rounding to
    // whole pixels.
    EXPECT_NEAR(picture->pixmap().width(), 2 * width, 2);
}

TEST(ReportPreviewWindow, ButtonsFollowTheOptionsAndExportWritesThePdf)
{
    auto doc = candidatePages(3);
    ReportPreviewWindow plain(doc, PreviewOptions{QString(), false, false, false});
    plain.show();
    // isVisible() is also false for a child of a hidden window, so the window is shown first. The
    // search button being visible shows that the others are hidden by the options.
    EXPECT_FALSE(plain.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->isVisible());
    EXPECT_FALSE(plain.findChild<QPushButton*>(QStringLiteral("cmdPrintSetup"))->isVisible());
    EXPECT_FALSE(plain.findChild<QPushButton*>(QStringLiteral("cmdExport"))->isVisible());
    EXPECT_TRUE(plain.findChild<QPushButton*>(QStringLiteral("cmdSearch"))->isVisible());

    ReportPreviewWindow full(doc, PreviewOptions{QString(), true, true, false});
    full.resize(1200, 600); // wide enough for every control of its bar
    full.show();
    EXPECT_TRUE(full.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->isVisible());
    EXPECT_TRUE(full.findChild<QPushButton*>(QStringLiteral("cmdExport"))->isVisible());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("export.pdf"));
    QStringList errors;
    // These two hooks supply the path and collect the error text, so a click runs the whole export
    // with nobody at the screen.
    full.askExportPath = [&] { return pdf; };
    full.showError = [&](const QString& text) { errors.append(text); };
    QTest::mouseClick(full.findChild<QPushButton*>(QStringLiteral("cmdExport")), Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(test::pdfPageCount(pdf), 3);
    EXPECT_TRUE(test::pdfText(pdf, 3).contains(QStringLiteral("Candidate 3")));
    // A file that cannot be written is shown, not passed over.
    full.askExportPath = [] { return QStringLiteral("/nonexistent/folder/export.pdf"); };
    QTest::mouseClick(full.findChild<QPushButton*>(QStringLiteral("cmdExport")), Qt::LeftButton);
    // The first export added nothing, so exactly one message must come from the second. ASSERT,
    // because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("/nonexistent/folder/export.pdf")));
}

TEST(WindowReportPresenter, PreviewClosesWhenItsViewIsReleased)
{
    WindowReportPresenter presenter;
    auto view =
        presenter.present(candidatePages(2), PreviewOptions{QStringLiteral("6ANSWERKEY"), true, true, false});
    ASSERT_TRUE(view.ok());
    ASSERT_TRUE(*view);
    // QPointer turns null when the window is destroyed, so the test can watch for that without
    // holding a dangling pointer.
    QPointer<ReportPreviewWindow> window = presenter.lastWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("6ANSWERKEY"));
    // At the screen's top left corner, as large as the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(window->pos(), screen->geometry().topLeft());
    EXPECT_EQ(window->size(), screen->size());
    view->reset();
    // The deletion may wait for the event loop, so this polls while events run instead of checking
    // once.
    QTRY_VERIFY(!window);
}

// A preview asked for from a modal window (the settings window's PRINT) is
// modal itself, so that its buttons and keys reach it and not the window
// behind; asked for from a plain window it is a window of its own.
TEST(WindowReportPresenter, PreviewFromAModalWindowTakesTheInput)
{
    WindowReportPresenter presenter;
    for (const bool fromModal : {false, true}) {
        SCOPED_TRACE(fromModal);
        QDialog settings;
        if (fromModal) {
            // Set before show(), since Qt does not apply a change of modality to a window that is
            // already visible.
            settings.setWindowModality(Qt::ApplicationModal);
            settings.show();
            ASSERT_EQ(QApplication::activeModalWidget(), &settings);
        }
        auto view = presenter.present(candidatePages(1), PreviewOptions{QStringLiteral("6SUBJECT")});
        ASSERT_TRUE(view.ok());
        QPointer<ReportPreviewWindow> window = presenter.lastWindow();
        ASSERT_TRUE(window);
        if (fromModal) {
            // Qt reports the modal window opened last, so the preview must be modal itself and lie
            // above the settings window.
            EXPECT_EQ(QApplication::activeModalWidget(), window.data());
            // Escape in the preview leaves the settings window open.
            QTest::keyClick(window.data(), Qt::Key_Escape);
            EXPECT_TRUE(settings.isVisible());
        } else {
            EXPECT_EQ(window->windowModality(), Qt::NonModal);
        }
        view->reset();
        QTRY_VERIFY(!window);
        // With the preview gone, the input goes back to the settings window in the modal round,
        // and no modal window is left in the plain one.
        EXPECT_EQ(QApplication::activeModalWidget(), fromModal ? &settings : nullptr);
    }
}

} // namespace
