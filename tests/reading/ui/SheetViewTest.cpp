// The controls over the sheet picture: the four margin lines and the four
// index-mark boxes, dragged with real mouse events.

#include "reading/ui/SheetView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A mouse event at `at` (relative to the control), as the window system sends it.
void mouse(QWidget* control, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), control->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(control, &event);
}

// Presses at `from`, moves by `by` in two steps (the control follows the
// pointer, so each step is measured from where it stands then), lets go.
void drag(QWidget* control, QPoint from, QPoint by, Qt::MouseButton button)
{
    mouse(control, QEvent::MouseButtonPress, from, button, button);
    mouse(control, QEvent::MouseMove, from + by / 2, Qt::NoButton, button);
    mouse(control, QEvent::MouseMove, from + by - by / 2, Qt::NoButton, button);
    mouse(control, QEvent::MouseButtonRelease, from, button, Qt::NoButton);
}

struct ShownSheet
{
    SheetView view;
    ShownSheet()
    {
        view.resize(1000, 1200);
        QImage picture(800, 1100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        view.showImage(picture);
        view.show();
    }
    QWidget* line(const char* name) { return view.findChild<QWidget*>(name); }
};

} // namespace

TEST(SheetViewMargins, TheLinesStandAtTheMarginsAndOnlyThoseAbove0Show)
{
    ShownSheet s;
    std::array<QRect, 4> windows{QRect(10, 30, 150, 200), QRect(), QRect(), QRect()};
    s.view.setMargins(Margins{10, 20, 30, 40}, windows);
    struct Expect
    {
        const char* name;
        QRect geometry;
    } lines[] = {
        {"picML", QRect(10, 30, 2, 1030)},
        {"picMR", QRect(780, 30, 2, 1030)},
        {"picMT", QRect(10, 30, 770, 2)},
        {"picMB", QRect(10, 1060, 772, 2)},
    };
    for (const Expect& e : lines) {
        ASSERT_NE(s.line(e.name), nullptr) << e.name;
        EXPECT_TRUE(s.line(e.name)->isVisible()) << e.name;
        EXPECT_EQ(s.line(e.name)->geometry(), e.geometry) << e.name;
    }
    // The search window of the first corner is outlined in blue on the picture.
    EXPECT_EQ(s.view.image().pixelColor(80, 30), QColor(0, 0, 255));
    EXPECT_EQ(s.view.image().pixelColor(80, 100), QColor(Qt::white));
    // Its right and bottom sides stand on the window's last column and row, not one past.
    EXPECT_EQ(s.view.image().pixelColor(159, 100), QColor(0, 0, 255));
    EXPECT_EQ(s.view.image().pixelColor(160, 100), QColor(Qt::white));
    EXPECT_EQ(s.view.image().pixelColor(80, 229), QColor(0, 0, 255));
    EXPECT_EQ(s.view.image().pixelColor(80, 230), QColor(Qt::white));

    // On a fresh picture, a margin of 0 draws no outlines.
    QImage fresh(800, 1100, QImage::Format_RGB32);
    fresh.fill(Qt::white);
    s.view.showImage(fresh);
    s.view.setMargins(Margins{10, 0, 30, 40}, windows);
    EXPECT_FALSE(s.line("picMR")->isVisible()) << "a margin of 0 shows no line";
    EXPECT_TRUE(s.line("picML")->isVisible());
    EXPECT_EQ(s.view.image().pixelColor(80, 30), QColor(Qt::white)) << "no outlines unless all four are set";
    // A new picture takes the lines away until the margins are set for it.
    s.view.showImage(QImage(600, 800, QImage::Format_RGB32));
    EXPECT_FALSE(s.line("picML")->isVisible());
}

TEST(SheetViewMargins, ReleasingALineWithTheLeftButtonGivesItsNewPosition)
{
    ShownSheet s;
    s.view.setMargins(Margins{10, 20, 30, 40});
    QSignalSpy released(&s.view, &SheetView::marginLineReleased);

    struct Case
    {
        const char* line;
        QPoint by;
        Qt::MouseButton button;
        std::optional<MarginUpdate> update;
    } cases[] = {
        {"picML", {24, 7}, Qt::LeftButton, MarginUpdate{34, 0, 0, 0}},
        {"picMR", {-30, 0}, Qt::LeftButton, MarginUpdate{0, 750, 0, 0}},
        {"picMT", {5, 16}, Qt::LeftButton, MarginUpdate{0, 0, 46, 0}},
        {"picMB", {0, -60}, Qt::LeftButton, MarginUpdate{0, 0, 0, 1000}},
        // A click without moving stores the margin where it is.
        {"picML", {0, 0}, Qt::LeftButton, MarginUpdate{10, 0, 0, 0}},
        // The right button neither moves a line nor stores a margin.
        {"picMT", {0, 50}, Qt::RightButton, std::nullopt},
    };
    for (const Case& c : cases) {
        s.view.setMargins(Margins{10, 20, 30, 40});
        released.clear();
        QWidget* line = s.line(c.line);
        const QPoint before = line->pos();
        drag(line, QPoint(1, 1), c.by, c.button);
        if (!c.update) {
            EXPECT_EQ(released.count(), 0) << c.line;
            EXPECT_EQ(line->pos(), before) << c.line;
            continue;
        }
        ASSERT_EQ(released.count(), 1) << c.line;
        EXPECT_EQ(released.at(0).at(0).value<MarginUpdate>(), *c.update) << c.line;
        // A line moves on its own axis only.
        const bool across = c.line == std::string("picML") || c.line == std::string("picMR");
        EXPECT_EQ(across ? line->y() : line->x(), across ? before.y() : before.x()) << c.line;
    }
}

TEST(SheetViewMarks, OnlyTheLeftButtonDragsAnIndexMarkBox)
{
    ShownSheet s;
    s.view.showMarkBoxes({QPoint(40, 50), QPoint(760, 50), QPoint(40, 1050), QPoint(760, 1050)},
                         QSize(20, 20));
    QWidget* box = s.view.findChild<QWidget*>("pIdx_2");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry(), QRect(30, 1040, 20, 20));

    drag(box, QPoint(5, 5), QPoint(40, -30), Qt::RightButton);
    EXPECT_EQ(s.view.markBoxCentres()[2], QPoint(40, 1050)) << "the right button does nothing";

    drag(box, QPoint(5, 5), QPoint(40, -30), Qt::LeftButton);
    EXPECT_EQ(box->pos(), QPoint(70, 1010));
    EXPECT_EQ(s.view.markBoxCentres()[2], QPoint(80, 1020));
    EXPECT_EQ(s.view.markBoxCentres()[0], QPoint(40, 50)) << "the other boxes stay";
}
// Each box is the index mark's size at the working resolution, however
// small, and stands centred on the point it was given.
TEST(SheetViewMarks, TheBoxesHaveTheSizeOfTheIndexMark)
{
    const QSize sizes[] = {{7, 7}, {14, 14}, {21, 10}};
    for (const QSize size : sizes) {
        ShownSheet s;
        s.view.showMarkBoxes({QPoint(40, 50), QPoint(760, 50), QPoint(40, 1050), QPoint(760, 1050)}, size);
        QWidget* box = s.view.findChild<QWidget*>("pIdx_3");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->size(), size) << size.width() << "x" << size.height();
        EXPECT_EQ(box->pos(), QPoint(760 - size.width() / 2, 1050 - size.height() / 2));
        EXPECT_EQ(s.view.markBoxCentres()[3], QPoint(760, 1050));
    }
}

TEST(SheetViewContrast, LevelsMoveAwayFromMidGrey)
{
    struct Case
    {
        int percent, from, to;
    } cases[] = {
        {60, 128, 128}, {60, 100, 83}, {60, 200, 243},  {60, 250, 255},
        {60, 10, 0},    {0, 77, 77},   {-100, 10, 128}, {-50, 0, 64},
    };
    for (const Case& c : cases) {
        QImage grey(2, 1, QImage::Format_RGB32);
        grey.fill(QColor(c.from, c.from, c.from));
        grey.setPixelColor(1, 0, QColor(c.from, 0, 255));
        const QImage out = withContrast(grey, c.percent);
        EXPECT_EQ(out.pixelColor(0, 0), QColor(c.to, c.to, c.to)) << c.percent << " " << c.from;
        EXPECT_EQ(out.pixelColor(1, 0).red(), c.to) << "each channel on its own";
    }
}

// The scan as it came shows in its own picture over the sheet, at its own
// size; the left button drags it aside, and it goes when hidden.
TEST(SheetViewScan, TheScanShowsOverTheSheetAndTheLeftButtonDragsIt)
{
    ShownSheet s;
    auto* scan = s.view.findChild<QWidget*>("ImageSHEET");
    ASSERT_NE(scan, nullptr);
    EXPECT_FALSE(s.view.scanShown());
    EXPECT_EQ(s.view.pictureHeight(), 1100);
    QImage picture(300, 420, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    s.view.showScan(picture);
    EXPECT_TRUE(scan->isVisible());
    EXPECT_EQ(scan->size(), QSize(300, 420));
    const QPoint start = scan->pos();

    drag(scan, QPoint(10, 10), QPoint(60, 40), Qt::RightButton);
    EXPECT_EQ(scan->pos(), start) << "the right button does nothing";
    drag(scan, QPoint(10, 10), QPoint(60, 40), Qt::LeftButton);
    EXPECT_EQ(scan->pos(), start + QPoint(60, 40));
    EXPECT_TRUE(s.view.hasImage()) << "the sheet stays beneath";

    s.view.hideScan();
    EXPECT_FALSE(scan->isVisible());
}

// A drag moves the sheet picture by the pointer's way, also where the
// scroll bars cannot go (at the top left it moves right and down); only the
// left button drags it.
TEST(SheetViewPicture, ADragMovesThePictureByThePointersWay)
{
    ShownSheet s;
    auto* picture = s.view.findChild<QLabel*>("PictureSHEET");
    ASSERT_NE(picture, nullptr);
    const QPoint start = picture->pos();
    drag(picture, QPoint(50, 50), QPoint(30, 20), Qt::RightButton);
    EXPECT_EQ(picture->pos(), start) << "the right button does nothing";
    drag(picture, QPoint(50, 50), QPoint(30, 20), Qt::LeftButton);
    EXPECT_EQ(picture->pos(), start + QPoint(30, 20));
    drag(picture, QPoint(50, 50), QPoint(-70, -45), Qt::LeftButton);
    EXPECT_EQ(picture->pos(), start + QPoint(-40, -25));
}

// An arrow of a scroll bar moves the sheet 100 twips (7 pixels), a click
// beside the handle 500 twips (33 pixels), after every change of the range.
TEST(SheetViewPicture, TheScrollBarsStepBy100And500Twips)
{
    SheetView view;
    view.resize(600, 400);
    QImage image(900, 1500, QImage::Format_RGB32);
    image.fill(Qt::white);
    view.showImage(image);
    view.show();
    QApplication::processEvents();
    view.resize(500, 300); // the area sets a page of its own size again
    QApplication::processEvents();
    for (QScrollBar* bar : {view.verticalScrollBar(), view.horizontalScrollBar()}) {
        EXPECT_EQ(bar->singleStep(), 7);
        EXPECT_EQ(bar->pageStep(), 33);
    }
    QScrollBar* bar = view.verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), 33);
    EXPECT_EQ(view.findChild<QLabel*>("PictureSHEET")->pos().y(), -33);
}

// At the end of the vertical bar a picture stands 1000 twips (67 pixels)
// above the area's bottom; one taller than the area by more than 31767
// twips moves until its bottom edge reaches the area's top.
TEST(SheetViewPicture, TheScrollBarsReachPastThePicture)
{
    const struct
    {
        int height;
        bool toTheTop;
    } cases[] = {{1500, false}, {3000, true}};
    for (const auto& c : cases) {
        SheetView view;
        view.resize(600, 400);
        QImage image(500, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        view.showImage(image);
        view.show();
        QApplication::processEvents();
        auto* picture = view.findChild<QLabel*>("PictureSHEET");
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(bar->maximum());
        const int bottom = picture->pos().y() + c.height;
        if (c.toTheTop)
            EXPECT_EQ(bottom, 0) << c.height;
        else
            EXPECT_NEAR(bottom, view.viewport()->height() - 67, 1)
                << c.height << " (1000 twips: 66.7 pixels)";
        EXPECT_FALSE(view.horizontalScrollBar()->isVisible()) << "the picture is no wider than the area";
    }
}

// A prompt's block brought into view: the picture zoomed so that the block
// stands whole in the part of the view no panel covers, with the block and
// its bubbles framed; the margin lines wait until the picture is at its own
// size again. A block at the picture's far corner comes into view as well.
TEST(SheetViewFocus, TheBlockStandsZoomedInTheFreePartOfTheView)
{
    ShownSheet s;
    s.view.resize(700, 500);
    QApplication::processEvents();
    s.view.setMargins(Margins{10, 20, 30, 40});
    ASSERT_TRUE(s.line("picML")->isVisible());
    const QMargins covered(0, 120, 200, 0);
    s.view.setCoveredEdges(covered);
    struct Case
    {
        QRect block;
        std::vector<QRect> bubbles;
    } cases[] = {
        {QRect(100, 900, 80, 14), {QRect(140, 900, 14, 14)}}, // a question low on the page
        {QRect(700, 1070, 90, 16), {}},                       // at the far corner, nothing marked
        {QRect(300, 400, 120, 160), {QRect(300, 400, 14, 14), QRect(330, 420, 14, 14)}}, // a number block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.y());
        s.view.focusOn(c.block, c.bubbles);
        QApplication::processEvents();
        EXPECT_GT(s.view.zoom(), 1.0) << "a small block is shown larger than the picture";
        EXPECT_LE(s.view.zoom(), 3.0);
        if (!c.bubbles.empty()) {
            EXPECT_LE(c.bubbles.front().height() * s.view.zoom(), 40.5);
        }
        EXPECT_TRUE(s.view.pictureInView().contains(c.block))
            << s.view.pictureInView().x() << "," << s.view.pictureInView().y();
        // Where the block stands on the screen: inside the part no panel covers.
        auto* picture = s.view.findChild<QLabel*>("PictureSHEET");
        const QRect onScreen(picture->mapTo(s.view.viewport(), (c.block.topLeft() * s.view.zoom())),
                             c.block.size() * s.view.zoom());
        EXPECT_TRUE(s.view.viewport()->rect().marginsRemoved(covered).contains(onScreen))
            << onScreen.x() << "," << onScreen.y() << " " << onScreen.width() << "x" << onScreen.height();
        EXPECT_EQ(s.view.focusArea(), c.block);
        EXPECT_EQ(s.view.focusBubbles().size(), c.bubbles.size());
        EXPECT_FALSE(s.line("picML")->isVisible()) << "no margin line over a zoomed picture";
        // The frames are drawn where the block is on the screen.
        const QImage grabbed = s.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int framed = 0;
        for (int y = onScreen.top() - 10; y <= onScreen.bottom() + 10; ++y)
            for (int x = onScreen.left() - 10; x <= onScreen.right() + 10; ++x)
                if (grabbed.rect().contains(x, y)) {
                    const QRgb p = grabbed.pixel(x, y);
                    if (qRed(p) > 200 && qGreen(p) < 150 && qBlue(p) < 60) ++framed;
                }
        EXPECT_GT(framed, 20) << "the block is framed";
    }
    s.view.clearFocus();
    EXPECT_EQ(s.view.zoom(), 1.0);
    EXPECT_TRUE(s.line("picML")->isVisible()) << "the lines come back with the picture's own size";
    EXPECT_EQ(s.line("picML")->geometry(), QRect(10, 30, 2, 1030));
}

// The scan's box is no larger than the sheet area allows, scrolls, zooms
// with Ctrl and the wheel, and follows a prompt's block to the same place
// of the page.
TEST(SheetViewScan, TheScanBoxFitsTheAreaZoomsAndFollowsTheBlock)
{
    ShownSheet s;
    s.view.resize(700, 500);
    QApplication::processEvents();
    QImage scan(1600, 2200, QImage::Format_RGB32); // twice the picture's size
    scan.fill(Qt::lightGray);
    s.view.showScan(scan);
    auto* box = s.view.findChild<QScrollArea*>("ImageSHEETBOX");
    ASSERT_NE(box, nullptr);
    EXPECT_LE(box->width(), s.view.viewport()->width() / 2);
    EXPECT_LE(box->height(), s.view.viewport()->height());
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0) << "the rest of the scan is scrolled to";

    QWheelEvent in(QPointF(20, 20), box->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box->viewport(), &in);
    EXPECT_DOUBLE_EQ(s.view.scanZoom(), 1.25);
    const int scrolledBefore = box->verticalScrollBar()->value();
    QWheelEvent down(QPointF(20, 20), box->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box->viewport(), &down);
    EXPECT_DOUBLE_EQ(s.view.scanZoom(), 1.25) << "the wheel alone scrolls";
    EXPECT_GT(box->verticalScrollBar()->value(), scrolledBefore);

    const QRect block(600, 1000, 90, 16);
    s.view.focusOn(block, {QRect(640, 1000, 14, 14)});
    QApplication::processEvents();
    // The block at the same size as on the sheet picture, in the middle of the box.
    EXPECT_NEAR(s.view.scanZoom() * 2, s.view.zoom(), 0.01);
    const QPointF middle(
        (box->horizontalScrollBar()->value() + box->viewport()->width() / 2.0) / (2 * s.view.scanZoom()),
        (box->verticalScrollBar()->value() + box->viewport()->height() / 2.0) / (2 * s.view.scanZoom()));
    EXPECT_NEAR(middle.x(), QRectF(block).center().x(), 3);
    EXPECT_NEAR(middle.y(), QRectF(block).center().y(), 3);
}
