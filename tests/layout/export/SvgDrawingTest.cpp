#include "layout/export/SvgDrawing.h"
#include "layout/export/SvgLayoutExport.h"

#include "layout/export/ExportTestSupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cmath>

using namespace vendrel;

namespace {

// Groups keep the drawing order of their shapes and take the place of the
// topmost of them; what cannot be grouped is refused.
TEST(SvgDrawing, GroupingKeepsOrderAndPlace)
{
    SvgDrawing d;
    const int a = d.createRectangle(0, 0, 1, 1);
    const int b = d.createEllipse(0, 0, 1, 1);
    const int c = d.createRectangle(0, 0, 2, 2);
    const int e = d.createRectangle(0, 0, 3, 3);
    auto g = d.groupShapes({c, a});
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(d.group(*g).shapes, (std::vector<int>{a, c}));
    EXPECT_EQ(d.activeLayer().items, (std::vector<int>{b, -(*g + 1), e}));

    EXPECT_FALSE(d.groupShapes({a, b}).ok()) << "a shape already in a group";
    EXPECT_FALSE(d.groupShapes({b, b}).ok()) << "a shape named twice";
    EXPECT_FALSE(d.groupShapes({b, 99}).ok()) << "no such shape";
    EXPECT_FALSE(d.groupShapes({}).ok());
    d.createLayer("Other");
    ASSERT_TRUE(d.activateLayer("Other").ok());
    const int f = d.createRectangle(0, 0, 1, 1);
    EXPECT_FALSE(d.groupShapes({b, f}).ok()) << "shapes on two layers";
    EXPECT_EQ(d.groupCount(), 1) << "a refused grouping changes nothing";
    EXPECT_EQ(d.layers()[0].items, (std::vector<int>{b, -(*g + 1), e}));
}

// Grouping used to search the layer for every shape: a block of 300 x 300
// bubbles took seconds. It is linear now.
TEST(SvgDrawing, GroupingAHugeBlockIsQuick)
{
    SvgDrawing d;
    for (int i = 0; i < 50; ++i)
        d.createRectangle(0, 0, 1, 1);
    std::vector<int> block;
    for (int i = 0; i < 300 * 300; ++i)
        block.push_back(d.createEllipse(i, 0, i + 1, 1));
    QElapsedTimer timer;
    timer.start();
    auto g = d.groupShapes(block);
    const qint64 ms = timer.elapsed();
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(d.group(*g).shapes.size(), block.size());
    EXPECT_EQ(d.activeLayer().items.size(), 51u);
    EXPECT_LT(ms, 500) << "grouping 90000 shapes took " << ms << " ms";
}

// The label's baseline is placed so that its capitals sit centred in the
// bubble: the drawing does not rely on dominant-baseline, which renderers
// such as Qt's ignore.
TEST(SvgDrawing, LabelsAreCentredInTheirBubblesWhenRendered)
{
    SvgDrawing d;
    d.pageWidth = 400;
    d.pageHeight = 400;
    d.drawingOriginX = -200;
    d.drawingOriginY = 200; // top-left corner, y upwards
    const int bubble = d.createEllipse(100, -100, 300, -300);
    d.shape(bubble).fill.reset();
    d.shape(bubble).outlineWidth = 0;
    const int text = d.createText(100, -100, "E", "DejaVu Sans", 12, false, false, 3);
    SvgDrawing::Shape& t = d.shape(text);
    t.alignedTo = bubble;
    t.centredAcross = true;
    t.centredDown = true;

    const QByteArray svg = d.toSvg();
    EXPECT_FALSE(svg.contains("dominant-baseline"));
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    renderer.render(&p);
    p.end();

    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0) << "the label was drawn";
    const double middle = (top + bottom + 1) / 2.0;
    EXPECT_NEAR(middle, 200, 4) << "letter from " << top << " to " << bottom;
}

} // namespace
