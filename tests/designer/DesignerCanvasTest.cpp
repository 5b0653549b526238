// The designer canvas offscreen: elements drawn from the document, the
// drag with its clamp and snap, arrow keys and Delete, the design menu,
// question numbers, the element bar, index-mark drops with the layout's
// own margins item, and the trace background.

#include "core/RunState.h"
#include "designer/CanvasEdits.h"
#include "designer/CanvasFrame.h"
#include "designer/CanvasRules.h"
#include "designer/DesignerSettings.h"
#include "designer/DesignerTestSupport.h"
#include "designer/ElementSizes.h"
#include "designer/ElementTexts.h"
#include "designer/LayoutSvgExport.h"
#include "designer/ui/BlockPropertyPanel.h"
#include "designer/ui/CanvasItems.h"
#include "designer/ui/DesignerWindow.h"
#include "designer/ui/ElementBar.h"
#include "designer/ui/ElementPanelStack.h"
#include "designer/ui/LayoutGalleryView.h"
#include "designer/ui/PrintedElementPanels.h"
#include "designer/ui/SheetCanvasView.h"
#include "layout/SheetFrame.h"
#include "layout/SheetSettingsText.h"
#include "layout/SheetUnits.h"
#include "layout/export/LayoutSvgWriter.h"
#include "shell/ShellMenus.h"
#include "support/DataDatabase.h"
#include "support/ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vendrel {
namespace {

// The first index mark as the stored SVG draws it for a layout with 7 x 7
// marks at the given geometry's margins.
QString firstIndexMarkInSvg(const SheetGeometry& geometry)
{
    const SvgSheetGeometry svgGeometry = SvgSheetGeometry::fromSheet(geometry);
    const float markSize = float(7 * 0.9375 - 0.3);
    const auto marks = MarkFrame<double>{double(svgGeometry.marginLeft), double(svgGeometry.marginTop),
                                         double(svgGeometry.gridWidth),  double(svgGeometry.gridHeight),
                                         double(svgGeometry.spacingX),   double(svgGeometry.spacingY)}
                           .marks(markSize, markSize);
    return QStringLiteral("id=\"index1\" x=\"%1px\" y=\"%2px\"")
        .arg(svgNumber(float(marks[0].x)), svgNumber(float(marks[0].y)));
}

const QChar kItem(0x00A6), kValue(0x00A1);

QString optionsText(std::initializer_list<std::pair<int, const char*>> items)
{
    QString text;
    for (const auto& [id, value] : items)
        text += kItem + SheetSettingsText::itemText(id, QString::fromLatin1(value));
    return text + kItem;
}

TEST(LayoutMargins, ItemFortyOneIsReplacedOrAdded)
{
    const struct
    {
        QString before, after;
    } cases[] = {
        {optionsText({{5, "30"}, {41, "50,50"}, {6, "0,15"}}),
         optionsText({{5, "30"}, {41, "96,104"}, {6, "0,15"}})},
        {optionsText({{5, "30"}}), optionsText({{5, "30"}, {41, "96,104"}})},
        {kItem + QStringLiteral("S005") + kValue + QStringLiteral("30"),
         optionsText({{5, "30"}, {41, "96,104"}})},
        {QString(), optionsText({{41, "96,104"}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withMarginsItem(c.before, 96, 104), c.after) << c.before.toStdString();
}

class LayoutMarginsStore : public test::DesignerDatabaseTest
{
};

TEST_P(LayoutMarginsStore, OnlyTheLayoutsOwnTextChanges)
{
    addSheet(1234001);
    addSheet(1234002);
    const QString own = optionsText({{5, "30"}, {41, "100,100"}});
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETOPTS=? WHERE SHEETID=1234001", {own}));
    const QString program = data.scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=41").toString();

    ASSERT_TRUE(storeLayoutMargins(data.db, 1234001, 96, 104));
    EXPECT_EQ(data.scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=1234001").toString(),
              optionsText({{5, "30"}, {41, "96,104"}}));
    // A layout without a text of its own gets the program's per-sheet
    // settings with the new margins.
    ASSERT_TRUE(storeLayoutMargins(data.db, 1234002, 80, 90));
    const QString made = data.scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=1234002").toString();
    auto settings = withSheetOptions(DesignerSettings{}, made);
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->marginLeft, 80);
    EXPECT_EQ(settings->marginTop, 90);
    EXPECT_GT(SheetSettingsText::parse(made).size(), 10) << made.toStdString();
    EXPECT_EQ(data.scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=41").toString(), program);
}

INSTANTIATE_TEST_SUITE_P(Engines, LayoutMarginsStore,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

// Mouse events with the buttons held given explicitly, at scene points.
void mouse(SheetCanvasView& view, QEvent::Type type, const QPointF& scenePos, Qt::MouseButton button,
           Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {})
{
    const QPoint local = view.mapFromScene(scenePos);
    QMouseEvent event(type, QPointF(local), QPointF(view.viewport()->mapToGlobal(local)), button, held,
                      modifiers);
    QApplication::sendEvent(view.viewport(), &event);
}

void press(SheetCanvasView& v, const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(v, QEvent::MouseButtonPress, at, button, button);
}

void drag(SheetCanvasView& v, const QPointF& from, const QPointF& to)
{
    mouse(v, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void key(SheetCanvasView& v, int k, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(&v, &event);
}

// A canvas of 30-dot spacing and margins of 100 dots (a spacing is 144
// twips, the grid starts at 480 twips) with question blocks 1, 2 and 5, an
// OCR block 3 and a label.
class SheetCanvas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.ready()) << data.error.toStdString();
        doc = test::presetLayoutAt(0, 100, 100);
        doc.geometry.spacingX = doc.geometry.spacingY = 30;
        doc.geometry.deriveSizes();
        doc.blocks = {test::blockAtCell(doc, 1, "QUESTION", 0, 2, 2, 1, 4),
                      test::blockAtCell(doc, 2, "QUESTION", 0, 2, 6, 1, 4),
                      test::blockAtCell(doc, 3, "BLOCK", 4, 10, 2, 120, 150),
                      test::blockAtCell(doc, 5, "QUESTION", 0, 2, 10, 1, 4)};
        doc.labels = {{1, "Name", newLabelOptions(), 400, 150, 100, 30}};
        state.lastBlockIndex = 5;
        state.counts = countBlocks(doc);
        view.resize(900, 700);
        view.setDocument(&doc, &state);
        view.show();
        view.showLayout(PaperSize::A4);
        QApplication::processEvents();
    }
    QPointF centreOf(const CanvasElementRef& e) const
    {
        return view.elementItem(e)->sceneBoundingRect().center();
    }
    static CanvasElementRef block(int position) { return {CanvasElementKind::Block, position}; }
    QString numberBeside(int blockNumber) const
    {
        QuestionNumberItem* item = view.questionNumberItem(blockNumber);
        return item ? item->text() : QString();
    }

    test::DataDatabase data;
    test::ScriptedMessages messages;
    LayoutDocument doc;
    DesignerState state;
    SheetCanvasView view;
};

TEST_F(SheetCanvas, OneItemPerElementWithItsTexts)
{
    auto* ocr = static_cast<BlockItem*>(view.elementItem(block(2)));
    ASSERT_NE(ocr, nullptr);
    EXPECT_EQ(ocr->caption(), "B3");
    EXPECT_EQ(ocr->toolTip(), "3 - [BLOCK][OCR]");
    EXPECT_EQ(ocr->size(), QSizeF(150 * 4.8, 120 * 4.8));
    EXPECT_EQ(view.elementItem(block(0))->toolTip(), "1 - [QUESTION][DUZ GENERAL][CIRCLE]");
    EXPECT_EQ(view.elementItem(block(0))->pos(), QPointF(480 + 2 * 144, 480 + 2 * 144));
    EXPECT_NE(view.elementItem({CanvasElementKind::Label, 0}), nullptr);
    EXPECT_EQ(view.elementItem({CanvasElementKind::Label, 1}), nullptr);
    // A label sized to its text takes the text's size.
    EXPECT_NE(doc.labels[0].width, 100);

    // Question numbers run by element number and sit left of their block.
    EXPECT_EQ(numberBeside(1), "1");
    EXPECT_EQ(numberBeside(2), "2");
    EXPECT_EQ(numberBeside(5), "3");
    EXPECT_EQ(numberBeside(3), "");
    const QRectF number = view.questionNumberItem(5)->sceneBoundingRect();
    const QRectF five = view.elementItem(block(3))->sceneBoundingRect();
    EXPECT_NEAR(number.right(), five.left(), 0.01);
    EXPECT_NEAR(number.center().y(), five.center().y(), 0.01);
    EXPECT_EQ(view.questionNumberItem(5)->font().family(), "MS Sans Serif");
    EXPECT_EQ(view.questionNumberItem(5)->font().pixelSize(), 11); // 8.25 points

    // A panel changed the OCR block: the redraw shows it where the canvas was.
    view.verticalScrollBar()->setValue(120);
    doc.blocks[2].rows = 200;
    view.refresh();
    EXPECT_EQ(view.verticalScrollBar()->value(), 120);
    EXPECT_DOUBLE_EQ(view.elementItem(block(2))->size().height(), 200 * 4.8);
}

TEST_F(SheetCanvas, DropsSnapToTheGrid)
{
    // Dragged ten pixels (150 twips) left to each drop point.
    const struct
    {
        double dropped, snapped;
    } cases[] = {{1000, 912}, {870, 912}, {1007, 912}, {1100, 1056}};
    for (const auto& c : cases) {
        doc.blocks[0].left = (c.dropped + 150) / 4.8;
        view.refresh();
        state.isSaved = true;
        const QPointF from = centreOf(block(0));
        drag(view, from, from - QPointF(150, 0));
        EXPECT_DOUBLE_EQ(view.elementItem(block(0))->pos().x(), c.snapped) << c.dropped;
        EXPECT_DOUBLE_EQ(doc.blocks[0].left * 4.8, c.snapped) << c.dropped;
        EXPECT_FALSE(state.isSaved);
    }
    // The question number follows its block.
    EXPECT_NEAR(view.questionNumberItem(1)->sceneBoundingRect().right(), 1056, 0.01);

    // Without snapping the block stays where it was dropped.
    view.setSnapToGrid(false);
    doc.blocks[0].left = 1150 / 4.8;
    view.refresh();
    const QPointF from = centreOf(block(0));
    drag(view, from, from - QPointF(150, 0));
    EXPECT_NEAR(view.elementItem(block(0))->pos().x(), 1000, 1e-9);
}

TEST_F(SheetCanvas, DragsAreHeldInsideTheGridArea)
{
    QSignalSpy clicked(&view, &SheetCanvasView::elementClicked);
    const QPointF from = centreOf(block(1));
    // Far above and left of the canvas: the block stops at the margins.
    drag(view, from, from - QPointF(30000, 30000));
    EXPECT_EQ(view.elementItem(block(1))->pos(), QPointF(480, 480));
    // Far beyond the grid: its far edges lie on the grid's far edges.
    drag(view, centreOf(block(1)), centreOf(block(1)) + QPointF(90000, 90000));
    const QRectF held = view.elementItem(block(1))->sceneBoundingRect();
    const double right = (100 + 37 * 30) * 4.8, bottom = (100 + 54 * 30) * 4.8;
    EXPECT_NEAR(held.right(), right, 150) << "snapped within a spacing of the edge";
    EXPECT_LE(held.right(), right + 1e-6);
    EXPECT_LE(held.bottom(), bottom + 1e-6);
    // A label may leave the grid, not the canvas.
    const QPointF label = centreOf({CanvasElementKind::Label, 0});
    drag(view, label, label - QPointF(30000, 30000));
    const QPointF at = view.elementItem({CanvasElementKind::Label, 0})->pos();
    EXPECT_GE(at.x(), -144);
    EXPECT_LT(at.x(), 480);
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(clicked.last().at(0).value<CanvasElementKind>(), CanvasElementKind::Label);
}

// An image is not held inside the grid area: dragged off it, it stays
// there, and the drop still snaps it to the grid's positions; its click
// says it was an image.
TEST_F(SheetCanvas, AnImageLeavesTheGridAreaAndStillSnaps)
{
    QImage picture(50, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    DesignImage image;
    image.index = 1;
    image.picture = picture;
    image.left = image.top = 1000 / 4.8;
    image.width = image.height = 50;
    doc.images = {image};
    view.refresh();
    const CanvasElementRef ref{CanvasElementKind::Image, 0};
    ASSERT_NE(view.elementItem(ref), nullptr);
    QSignalSpy clicked(&view, &SheetCanvasView::elementClicked);
    state.isSaved = true;
    const QPointF from = centreOf(ref);
    // 900 twips up and left: 100 twips from the paper's edge, inside the
    // margin of 480; 100 snaps back to 48, the grid's band position.
    drag(view, from, from - QPointF(900, 900));
    EXPECT_EQ(view.elementItem(ref)->pos(), QPointF(48, 48));
    EXPECT_FALSE(state.isSaved);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.last().at(0).value<CanvasElementKind>(), CanvasElementKind::Image);
}

TEST_F(SheetCanvas, APressWithoutMovementChangesNothing)
{
    state.isSaved = true;
    QSignalSpy edited(&view, &SheetCanvasView::layoutEdited);
    QSignalSpy clicked(&view, &SheetCanvasView::elementClicked);
    const QPointF at = view.elementItem(block(0))->pos();
    const QPointF centre = centreOf(block(0));
    mouse(view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    // Dragged away and back to the start: no move either.
    drag(view, centre, centre + QPointF(300, 0));
    state.isSaved = true;
    edited.clear();
    mouse(view, QEvent::MouseButtonPress, centreOf(block(0)), Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, centreOf(block(0)) + QPointF(300, 0), Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, centreOf(block(0)) - QPointF(300, 0), Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, centreOf(block(0)), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(state.isSaved);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(clicked.first().at(1).toInt(), 0);
    EXPECT_NE(view.elementItem(block(0))->pos(), at) << "the second drag moved it by 300 twips and snapped";

    // A click on the empty canvas clears the selection.
    ASSERT_TRUE(view.focusedElement().has_value());
    QSignalSpy canvasClicked(&view, &SheetCanvasView::canvasClicked);
    mouse(view, QEvent::MouseButtonPress, QPointF(4000, 7000), Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, QPointF(4000, 7000), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(canvasClicked.count(), 1);
    EXPECT_FALSE(view.focusedElement().has_value());
}

// A label pressed and released in place, or dragged back to its start,
// leaves the layout saved; Delete with Shift, Ctrl or Alt, or another key,
// leaves the label.
TEST_F(SheetCanvas, ALabelStaysWithoutAMoveOrAPlainDelete)
{
    const CanvasElementRef label{CanvasElementKind::Label, 0};
    const QPointF start(doc.labels[0].left, doc.labels[0].top);
    state.isSaved = true;
    QSignalSpy edited(&view, &SheetCanvasView::layoutEdited);
    const QPointF centre = centreOf(label);
    mouse(view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    mouse(view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, centre + QPointF(500, 300), Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, centre, Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(state.isSaved);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(QPointF(doc.labels[0].left, doc.labels[0].top), start);

    for (const Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        key(view, Qt::Key_Delete, held);
        EXPECT_EQ(doc.labels.size(), 1u) << held;
    }
    for (const int other : {int(Qt::Key_Backspace), int(Qt::Key_Left), int(Qt::Key_A)}) {
        key(view, other);
        EXPECT_EQ(doc.labels.size(), 1u) << other;
        EXPECT_EQ(QPointF(doc.labels[0].left, doc.labels[0].top), start) << other;
    }
    EXPECT_TRUE(state.isSaved);
    key(view, Qt::Key_Delete);
    EXPECT_TRUE(doc.labels.empty());
}

// Question numbers follow the element numbers, not the places: block 5
// dragged above block 1 keeps 3, and a renumbering gives the same again.
TEST_F(SheetCanvas, QuestionNumbersStayWithTheirBlocksWhenDragged)
{
    const QPointF top = centreOf(block(0));
    drag(view, centreOf(block(3)), top - QPointF(0, 600));
    ASSERT_LT(doc.blocks[3].top, doc.blocks[0].top);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(numberBeside(1), "1") << round;
        EXPECT_EQ(numberBeside(2), "2") << round;
        EXPECT_EQ(numberBeside(5), "3") << round;
        view.refresh();
    }
}

TEST_F(SheetCanvas, ArrowKeysMoveTheSelectedBlock)
{
    press(view, centreOf(block(1)));
    mouse(view, QEvent::MouseButtonRelease, centreOf(block(1)), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(static_cast<BlockItem*>(view.elementItem(block(1)))->hasSelectedOutline());
    const QPointF start = view.elementItem(block(1))->pos();
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QPointF by;
    } steps[] = {{Qt::Key_Right, {}, {144, 0}},
                 {Qt::Key_Down, Qt::ShiftModifier, {0, 288}},
                 {Qt::Key_Left, Qt::ControlModifier, {-72, 0}},
                 {Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier, {0, -144}}};
    QPointF expected = start;
    for (const auto& s : steps) {
        state.isSaved = true;
        key(view, s.key, s.modifiers);
        expected += s.by;
        EXPECT_EQ(view.elementItem(block(1))->pos(), expected) << s.key;
        EXPECT_FALSE(state.isSaved);
    }
    // Keys held down at the margin stop there.
    for (int i = 0; i < 200; ++i)
        key(view, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(view.elementItem(block(1))->pos().x(), 480);
    // Another key neither moves nor marks the layout.
    state.isSaved = true;
    key(view, Qt::Key_A);
    EXPECT_TRUE(state.isSaved);
}

TEST_F(SheetCanvas, DeleteRemovesTheBlockOrLabelOnly)
{
    QSignalSpy removed(&view, &SheetCanvasView::elementRemoved);
    // Delete with a modifier does nothing.
    press(view, centreOf(block(1)));
    for (const Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier}) {
        key(view, Qt::Key_Delete, held);
        EXPECT_EQ(doc.blocks.size(), 4u) << held;
    }
    key(view, Qt::Key_Delete);
    ASSERT_EQ(doc.blocks.size(), 3u);
    EXPECT_EQ(removed.count(), 1);
    // Question block 2 gone: 1 keeps 1, 5 becomes 2.
    EXPECT_EQ(numberBeside(1), "1");
    EXPECT_EQ(numberBeside(5), "2");
    EXPECT_EQ(state.counts.questions, 2);
    EXPECT_EQ(state.lastBlockIndex, 5);
    EXPECT_FALSE(view.focusedElement().has_value());

    // A clicked label takes Delete; the counters stay.
    const QPointF label = centreOf({CanvasElementKind::Label, 0});
    mouse(view, QEvent::MouseButtonPress, label, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, label, Qt::LeftButton, Qt::NoButton);
    key(view, Qt::Key_Delete);
    EXPECT_TRUE(doc.labels.empty());
    EXPECT_EQ(state.counts.questions, 2);
    EXPECT_EQ(state.counts.blocks, 1);

    // The newest block deleted lowers the last block index.
    press(view, centreOf(block(2)));
    key(view, Qt::Key_Delete);
    EXPECT_EQ(state.lastBlockIndex, 4);
}

TEST_F(SheetCanvas, TheDesignMenuDeletesRaisesAndLowers)
{
    std::vector<QStringList> shownItems;
    int choose = 1;
    view.popUpMenu = [&](QMenu* menu, const QPoint&) {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        shownItems.push_back(texts);
        ShellMenus::instance()->designAction(choose)->trigger();
    };
    // The exported document follows the order of creation, not the stacking.
    const auto exported = [&] {
        bool stop = false;
        return layoutSvgDocument(doc, {}, stop);
    };
    const QByteArray before = exported();
    // The label lies over nothing; the OCR block is raised over block 1.
    press(view, centreOf(block(2)), Qt::RightButton);
    ASSERT_EQ(shownItems.size(), 1u);
    EXPECT_EQ(shownItems[0], (QStringList{"Delete Block", "Bring to Front", "Send to Back"}));
    EXPECT_GT(view.elementItem(block(2))->zValue(), view.elementItem(block(0))->zValue());
    state.isSaved = true;
    choose = 2;
    press(view, centreOf(block(2)), Qt::RightButton);
    EXPECT_LT(view.elementItem(block(2))->zValue(), view.elementItem(block(0))->zValue());
    EXPECT_TRUE(state.isSaved) << "the stacking order is no edit";
    // The order survives a redraw.
    view.refresh();
    EXPECT_LT(view.elementItem(block(2))->zValue(), view.elementItem(block(0))->zValue());
    EXPECT_EQ(exported(), before);

    choose = 0;
    press(view, centreOf(block(0)), Qt::RightButton);
    EXPECT_EQ(shownItems.back().first(), "Delete Question");
    EXPECT_EQ(doc.blocks.size(), 3u);
    EXPECT_EQ(numberBeside(2), "1");
    // Labels and images leave the block and question counters as they were;
    // deleting them is an edit all the same.
    const auto countsBefore = state.counts;
    state.isSaved = true;
    press(view, centreOf({CanvasElementKind::Label, 0}), Qt::RightButton);
    EXPECT_EQ(shownItems.back().first(), "Delete Label");
    EXPECT_TRUE(doc.labels.empty());
    EXPECT_FALSE(state.isSaved);
    EXPECT_EQ(state.counts.questions, 2);

    DesignImage image;
    image.index = 1;
    image.picture = QImage(50, 50, QImage::Format_RGB32);
    image.picture.fill(Qt::darkGray);
    image.left = image.top = 300;
    image.width = image.height = 50;
    doc.images = {image};
    view.refresh();
    state.isSaved = true;
    press(view, centreOf({CanvasElementKind::Image, 0}), Qt::RightButton);
    EXPECT_EQ(shownItems.back().first(), "Delete Image");
    EXPECT_TRUE(doc.images.empty());
    EXPECT_EQ(view.elementItem({CanvasElementKind::Image, 0}), nullptr);
    EXPECT_FALSE(state.isSaved);
    EXPECT_EQ(state.counts.blocks, countsBefore.blocks);
    EXPECT_EQ(state.counts.questions, countsBefore.questions);
}

// Times are printed, not tested: they depend on the machine's load.
// A right press selects the block and opens the menu where the pointer is,
// arming no drag; during a left drag another button's release and moves with
// another button held change nothing; the outline stays when the focus goes
// elsewhere.
TEST_F(SheetCanvas, OnlyTheLeftButtonDragsAndTheOutlineOutlivesTheFocus)
{
    std::vector<QPoint> shownAt;
    view.popUpMenu = [&](QMenu*, const QPoint& at) { shownAt.push_back(at); };
    const QPointF at = centreOf(block(2));
    const auto placeOf = [&] { return QPointF(doc.blocks[2].left, doc.blocks[2].top); };
    const QPointF start = placeOf();
    const QPointF away = at + QPointF(1500, 1500);
    const auto outlined = [&](int position) {
        auto* item = dynamic_cast<BlockItem*>(view.elementItem(block(position)));
        return item && item->hasSelectedOutline();
    };

    press(view, at, Qt::RightButton);
    ASSERT_EQ(shownAt.size(), 1u);
    EXPECT_EQ(shownAt[0], view.viewport()->mapToGlobal(view.mapFromScene(at)));
    EXPECT_EQ(view.focusedElement(), block(2));
    EXPECT_TRUE(outlined(2));
    mouse(view, QEvent::MouseMove, away, Qt::NoButton, Qt::RightButton);
    mouse(view, QEvent::MouseButtonRelease, away, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(placeOf(), start) << "a right press arms no drag";

    mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, away, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(placeOf(), start) << "a move with another button held";
    mouse(view, QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, away, Qt::LeftButton, Qt::NoButton);
    EXPECT_NE(placeOf(), start) << "still armed after the other button's release";

    QLineEdit elsewhere;
    elsewhere.show();
    view.setFocus();
    elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(view.focusedElement(), block(2));
    EXPECT_TRUE(outlined(2));
}

TEST_F(SheetCanvas, TwoThousandBlocksStayResponsive)
{
    doc.blocks.clear();
    for (int i = 0; i < 2000; ++i)
        doc.blocks.push_back(
            test::blockAtCell(doc, i + 1, i % 2 ? "QUESTION" : "BLOCK", 0, (i % 8) * 4, (i / 8) % 54, 1, 4));
    QElapsedTimer timer;
    timer.start();
    view.refresh();
    const qint64 built = timer.restart();
    QApplication::processEvents();
    view.viewport()->repaint();
    const qint64 painted = timer.restart();
    const QPointF from = centreOf(block(1999));
    press(view, from);
    mouse(view, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(view.focusedElement().has_value());
    const CanvasElementRef pressed = *view.focusedElement();
    const QPointF start = view.elementItem(pressed)->pos();
    for (int i = 0; i < 20; ++i) {
        key(view, Qt::Key_Down);
        QApplication::processEvents();
    }
    EXPECT_EQ(view.elementItem(pressed)->pos(), start + QPointF(0, 20 * 144));
    drag(view, centreOf(pressed), centreOf(pressed) + QPointF(600, 600));
    QApplication::processEvents();
    const qint64 moved = timer.restart();
    key(view, Qt::Key_Delete);
    QApplication::processEvents();
    const qint64 deleted = timer.elapsed();
    std::cout << "[ measured ] 2000 blocks: items made in " << built << " ms, painted in " << painted
              << " ms; 20 arrow keys and a drag in " << moved << " ms; a deletion in " << deleted << " ms\n";
    EXPECT_EQ(doc.blocks.size(), 1999u);
    // The question numbers still run without a gap to the last question block.
    const auto numbers = questionNumbers(doc.blocks);
    ASSERT_EQ(numbers.size(), size_t(pressed.position % 2 ? 999 : 1000));
    ASSERT_NE(view.questionNumberItem(numbers.back().first), nullptr);
    EXPECT_EQ(view.questionNumberItem(numbers.back().first)->text(), QString::number(numbers.size()));
}

// The designer window on a stored layout 1234001 (spacing 60, margins 100)
// with question blocks 1 and 2 and block 3.
class DesignerCanvasWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::prepareDesignerWindow(data);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(
            data.exec("INSERT INTO T600SHEET(SHEETID,SHEETNM,BXWDTH,BXHGHT,SHTWD,SHTHT,BXDISTH,BXDISTV,"
                      "MAXBLOCK,SHEETTYPE,SHEETDPI) "
                      "VALUES(1234001,'Alpha',70,70,37,50,60,60,3,1,'10,10,10,10;7,7;1')"));
        const struct
        {
            int number;
            const char* name;
            double x, y;
            int type, across, down;
        } blocks[] = {{1, "QUESTION", 60, 60, 0, 4, 10},
                      {2, "QUESTION", 400, 60, 0, 4, 10},
                      {3, "NAME", 60, 900, 3, 20, 26}};
        for (const auto& b : blocks)
            ASSERT_TRUE(
                data.exec("INSERT INTO T600BLOCK(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE) "
                          "VALUES(1234001,?,?,?,?,?,?,?,0)",
                          {b.number, QString::fromLatin1(b.name), b.x, b.y, b.across, b.down, b.type}));
        ASSERT_TRUE(data.exec(
            "INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKOPTS,BLKVALS) "
            "VALUES(1234001,1,'LABEL',700,60,100,40,90,0,?,'Candidate name')",
            {newLabelOptions()}));
        w = std::make_unique<DesignerWindow>();
        w->resize(1280, 860);
        w->show();
        QApplication::processEvents();
        auto* list = w->findChild<QComboBox*>("cmbLoadSheet");
        ASSERT_NE(list, nullptr);
        list->setCurrentIndex(list->findData(1234001));
        w->findChild<QPushButton*>("cmdLoad")->click();
        ASSERT_FALSE(w->isGalleryShown());
        canvas = w->canvas();
    }
    QToolButton* icon(int type) const
    {
        return w->findChild<QToolButton*>(QStringLiteral("imgBlockType(%1)").arg(type));
    }
    static void shoot(QWidget& widget, const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (shots.isEmpty()) return;
        QApplication::processEvents();
        widget.grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    std::vector<StoredPosition> storedPositions() const
    {
        std::vector<StoredPosition> at;
        const LayoutDocument& doc = w->document();
        for (const DesignBlock& b : doc.blocks)
            at.push_back(storedPosition(b.left, b.top, !b.isBoxBlock(), doc.geometry));
        for (const DesignLabel& l : doc.labels)
            at.push_back(storedPosition(l.left, l.top, false, doc.geometry));
        return at;
    }

    test::DataDatabase data;
    test::ScriptedMessages messages;
    std::unique_ptr<DesignerWindow> w;
    SheetCanvasView* canvas = nullptr;
};

// A stored picture lies behind the blocks and labels over it, and opening
// the same layout again gives the same elements, places, numbers and counters.
TEST_F(DesignerCanvasWindow, AStoredPictureLiesBehindAndASecondLoadIsTheSame)
{
    ASSERT_TRUE(
        data.exec("INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKOPTS) "
                  "VALUES(1234001,1,'IMAGE',60,60,900,300,91,0,'|Strech\u00a1True|FileName\u00a1a.png|')"));
    const auto snapshot = [&] {
        QStringList seen;
        for (QGraphicsItem* item : canvas->scene()->items(Qt::AscendingOrder))
            if (auto* element = dynamic_cast<CanvasElementItem*>(item))
                seen << QStringLiteral("%1,%2")
                            .arg(element->sceneBoundingRect().left())
                            .arg(element->sceneBoundingRect().top());
            else if (auto* number = dynamic_cast<QuestionNumberItem*>(item))
                seen << QStringLiteral("Q%1=%2").arg(number->blockNumber()).arg(number->text());
        for (const char* counter : {"LCNTF", "LCNTT", "LCNTB", "LCNTQ"})
            seen << w->findChild<QLabel*>(QLatin1String(counter))->text();
        seen << w->windowTitle();
        return seen;
    };
    std::vector<QStringList> loads;
    for (int load = 0; load < 2; ++load) {
        w->findChild<QPushButton*>("cmdLoad")->click();
        QApplication::processEvents();
        ASSERT_EQ(w->document().images.size(), 1u);
        loads.push_back(snapshot());
    }
    EXPECT_EQ(loads[0].size(), 12) << "five elements, two numbers, four counters, the caption";
    EXPECT_EQ(loads[0], loads[1]);
    EXPECT_EQ(w->state().counts.questions, 2);
    EXPECT_EQ(w->state().counts.blocks, 1);

    const double picture = canvas->elementItem({CanvasElementKind::Image, 0})->zValue();
    for (int block = 0; block < 3; ++block)
        EXPECT_GT(canvas->elementItem({CanvasElementKind::Block, block})->zValue(), picture) << block;
    EXPECT_GT(canvas->elementItem({CanvasElementKind::Label, 0})->zValue(), picture);
}

TEST_F(DesignerCanvasWindow, TheElementBarPlacesBlocksLabelsAndImages)
{
    EXPECT_EQ(w->state().counts.questions, 2);
    EXPECT_EQ(canvas->questionNumberItem(2)->text(), "2");
    w->findChild<QRadioButton*>("optBlock(1)")->click();
    std::vector<int> shown;
    for (int type : {0, 1, 2, 4, 5, 6, 10, 45, 90, 91})
        if (icon(type)->isVisible()) shown.push_back(icon(type)->x() * 15);
    EXPECT_EQ(shown, (std::vector<int>{60, 825, 1590, 2355, 3120}));

    icon(0)->click();
    const LayoutDocument& doc = w->document();
    ASSERT_EQ(doc.blocks.size(), 4u);
    EXPECT_EQ(doc.blocks.back().index, 4);
    EXPECT_EQ(doc.blocks.back().title, "QUESTION");
    EXPECT_EQ(canvas->questionNumberItem(4)->text(), "3");
    EXPECT_EQ(w->findChild<QLabel*>("LCNTQ")->text(), "QUE: 3");
    EXPECT_TRUE(w->windowTitle().endsWith("*)"));
    // Placed with its left edge half way along margin and grid, in sight.
    EXPECT_DOUBLE_EQ(doc.blocks.back().left, (100 + 37 * 60) / 2.0);
    const QRectF visible = canvas->mapToScene(canvas->viewport()->rect()).boundingRect();
    EXPECT_TRUE(visible.contains(canvas->elementItem({CanvasElementKind::Block, 3})->sceneBoundingRect()));

    // Labels and images are counted under the chosen title, BLOCK, and move
    // the newest block index on although no block is made.
    w->findChild<QRadioButton*>("optBlock(0)")->click();
    EXPECT_TRUE(icon(90)->isVisible());
    icon(90)->click();
    icon(91)->click();
    EXPECT_EQ(doc.labels.size(), 2u);
    EXPECT_EQ(doc.labels.back().text, "LABEL2");
    EXPECT_EQ(doc.labels.back().left, 0);
    ASSERT_EQ(doc.images.size(), 1u);
    EXPECT_EQ(doc.images[0].picture.size(), QSize(50, 50));
    EXPECT_EQ(w->state().lastBlockIndex, 5);
    EXPECT_EQ(w->findChild<QLabel*>("LCNTB")->text(), "BLK: 3");
    EXPECT_EQ(w->state().counts.questions, 3);

    icon(4)->click();
    EXPECT_EQ(blockTag(doc.blocks.back()), "240,240,4,0,5,BLOCK");
    EXPECT_EQ(w->findChild<QLabel*>("LCNTB")->text(), "BLK: 4");
    shoot(*w, "designer-canvas-elements");
}

// A placed element stands in front of everything on the canvas; a new block
// takes the selection with its outline, which the block before loses, and a
// new label is sized to its text.
TEST_F(DesignerCanvasWindow, ANewElementStandsInFrontAndANewBlockIsSelected)
{
    const auto front = [&](const CanvasElementRef& placed) {
        const double z = canvas->elementItem(placed)->zValue();
        for (QGraphicsItem* item : canvas->scene()->items())
            if (auto* element = dynamic_cast<CanvasElementItem*>(item);
                element && element != canvas->elementItem(placed))
                if (element->zValue() >= z) return false;
        return true;
    };
    const auto outlined = [&](int position) {
        auto* item = dynamic_cast<BlockItem*>(canvas->elementItem({CanvasElementKind::Block, position}));
        return item && item->hasSelectedOutline();
    };
    const LayoutDocument& doc = w->document();
    icon(0)->click();
    const CanvasElementRef first{CanvasElementKind::Block, int(doc.blocks.size()) - 1};
    EXPECT_EQ(canvas->focusedElement(), first);
    EXPECT_TRUE(outlined(first.position));
    EXPECT_TRUE(front(first));
    icon(1)->click();
    const CanvasElementRef second{CanvasElementKind::Block, int(doc.blocks.size()) - 1};
    EXPECT_EQ(canvas->focusedElement(), second);
    EXPECT_TRUE(outlined(second.position));
    EXPECT_FALSE(outlined(first.position));
    EXPECT_TRUE(front(second));

    icon(90)->click();
    const CanvasElementRef label{CanvasElementKind::Label, int(doc.labels.size()) - 1};
    EXPECT_TRUE(front(label));
    EXPECT_FALSE(outlined(second.position));
    const DesignLabel& placed = doc.labels.back();
    EXPECT_EQ(QSizeF(placed.width, placed.height), printedLabelSize(placed.text, placed.options));
}

// Two blocks placed in a row take consecutive numbers and the same place,
// the second over the first.
TEST_F(DesignerCanvasWindow, TwoBlocksPlacedInARowShareThePlace)
{
    const LayoutDocument& doc = w->document();
    icon(0)->click();
    icon(0)->click();
    ASSERT_EQ(doc.blocks.size(), 5u);
    const DesignBlock& first = doc.blocks[3];
    const DesignBlock& second = doc.blocks[4];
    EXPECT_EQ(first.index, 4);
    EXPECT_EQ(second.index, 5);
    EXPECT_EQ(QPointF(second.left, second.top), QPointF(first.left, first.top));
    EXPECT_GT(canvas->elementItem({CanvasElementKind::Block, 4})->zValue(),
              canvas->elementItem({CanvasElementKind::Block, 3})->zValue());
}

// A new element lies half the window's height below the scrolled-off part
// of the canvas, moved down by the top margin while the canvas is scrolled
// at most twice that margin, up by it further on: a bubble block centred
// there, a box block and a label a cell higher and less the tool bar.
TEST_F(DesignerCanvasWindow, NewElementsComeHalfTheWindowDownThePage)
{
    const LayoutDocument& doc = w->document();
    const double margin = doc.geometry.marginTop * 4.8, cell = doc.geometry.spacingY * 4.8;
    const double window = w->height() * 15.0;
    const double toolBar = w->findChild<QWidget*>("picToolBar")->height() * 15.0;
    const auto scrolled = [&] {
        return std::max(0.0, canvas->mapToScene(canvas->viewport()->rect().topLeft()).y());
    };
    const auto topTwips = [&] { return doc.blocks.back().top * 4.8; };
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "scrolled down" : "at the top");
        canvas->verticalScrollBar()->setValue(down ? canvas->verticalScrollBar()->maximum() / 2 : 0);
        const double s = scrolled();
        ASSERT_EQ(s > 2 * margin, down);
        const double middle = s + window / 2 + (down ? -margin : margin);
        icon(0)->click(); // one row of four bubbles
        EXPECT_NEAR(topTwips() + cell / 2, middle, 0.5);
        icon(4)->click(); // a box block
        EXPECT_NEAR(topTwips(), middle - toolBar - cell / 2, 0.5);
        icon(90)->click();
        EXPECT_NEAR(doc.labels.back().top * 4.8, middle - toolBar - cell / 2, 0.5);
        EXPECT_EQ(doc.labels.back().left, 0);
    }
}

TEST_F(DesignerCanvasWindow, ALabelDropSnapsAndShowsItsStoredPosition)
{
    icon(90)->click();
    const LayoutDocument& doc = w->document();
    const CanvasElementRef label{CanvasElementKind::Label, 1};
    CanvasElementItem* item = canvas->elementItem(label);
    ASSERT_NE(item, nullptr);
    // Spacing 60 dots is 288 twips, the margin's phase 192: a label
    // dropped at 1005 goes forward to 1056, stored half a spacing in.
    const QPointF grip = item->sceneBoundingRect().topLeft() + QPointF(30, 30);
    drag(*canvas, grip, grip + QPointF(1005, 300));
    EXPECT_DOUBLE_EQ(canvas->elementItem(label)->pos().x(), 1056);
    const StoredPosition at = storedPosition(doc.labels[1].left, doc.labels[1].top, false, doc.geometry);
    EXPECT_NEAR(at.x, 150, 1e-9);
    // Down too it lands on the grid, wherever the element bar placed it.
    EXPECT_NEAR(std::remainder(at.y - 30, 60), 0, 1e-6) << at.y;
    // Deleting the label keeps the counters.
    const BlockCounts before = w->state().counts;
    canvas->deleteElement(label);
    EXPECT_EQ(doc.labels.size(), 1u);
    EXPECT_EQ(w->state().counts.questions, before.questions);
    EXPECT_EQ(w->state().counts.blocks, before.blocks);
}

// The layout opened under an A4 or a B5 preset: the canvas's height, the
// magenta paper edge and the black box round it as the window draws them
// (looked at 5 twips to a pixel, one line across and one down the page),
// and the index mark's handle.
TEST_F(DesignerCanvasWindow, ThePaperOutlineAndTheCanvasFollowTheChosenPreset)
{
    auto* presets = w->findChild<QComboBox*>("cmbNew");
    ASSERT_NE(presets, nullptr);
    const struct
    {
        int preset;
        double canvasHeight;
        QSizeF edge, box; // twips
    } cases[] = {
        {0, 17334, {11908.8, 16833.6}, {11908.8 + 4 * 4.8, 16833.6 + 3 * 4.8}},
        // B5's 14670 twips cannot hold margin and grid: 3100 dots at 5 twips and the scroll bar.
        {2, (100 + 3000) * 5 + 255, {10324.8, 14572.8}, {10324.8 + 3 * 4.8, 14572.8 + 4 * 4.8}},
    };
    constexpr double TwipsPerPixel = 5;
    const auto isMagenta = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) > 200; };
    const auto isBlack = [](QRgb c) { return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        presets->setCurrentIndex(presets->findData(c.preset));
        w->findChild<QPushButton*>("cmdLoad")->click();
        canvas = w->canvas();
        const QRectF extent = canvas->extent();
        EXPECT_DOUBLE_EQ(extent.height(), c.canvasHeight);
        // As wide as the area up to the vertical scroll bar, less the 50 twips it stands in.
        EXPECT_DOUBLE_EQ(
            extent.width(),
            (canvas->maximumViewportSize().width() - canvas->verticalScrollBar()->sizeHint().width()) * 15.0 -
                50);
        QApplication::processEvents();
        EXPECT_FALSE(canvas->horizontalScrollBar()->isVisible()) << "the page fits across";
        QImage page(int(extent.width() / TwipsPerPixel) + 1, int(extent.height() / TwipsPerPixel) + 1,
                    QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            canvas->scene()->render(&painter, QRectF(QPointF(), extent.size() / TwipsPerPixel), extent);
        }
        // Across the page below its grid's top, and down it right of the grid.
        const int row = 1200, column = int(12000 / TwipsPerPixel) / 5;
        int magentaX = -1, blackX = -1, magentaY = -1, blackY = -1;
        for (int x = 0; x < page.width(); ++x) {
            if (isMagenta(page.pixel(x, row))) magentaX = x;
            if (isBlack(page.pixel(x, row))) blackX = x;
        }
        for (int y = 0; y < page.height(); ++y) {
            if (isMagenta(page.pixel(column, y))) magentaY = y;
            if (isBlack(page.pixel(column, y))) blackY = y;
        }
        EXPECT_NEAR(magentaX, c.edge.width() / TwipsPerPixel, 1.5);
        EXPECT_NEAR(blackX, c.box.width() / TwipsPerPixel, 1.5);
        EXPECT_NEAR(magentaY, c.edge.height() / TwipsPerPixel, 1.5);
        EXPECT_NEAR(blackY, c.box.height() / TwipsPerPixel, 1.5);
        // Shown from its top left corner, the canvas stands 50 twips (3 pixels) in.
        EXPECT_EQ(canvas->mapFromScene(QPointF(0, 0)), QPoint(3, 3));
        const QRectF handle = canvas->indexHandle();
        EXPECT_NEAR(handle.left(), 285.6, 1e-3);
        EXPECT_NEAR(handle.top(), 285.6, 1e-3);
        EXPECT_NEAR(handle.width(), 100.8, 1e-3);
    }
    shoot(*w, "designer-canvas-b5");
}

// A new window size shows the canvas from its top-left corner again;
// opening a panel beside it, which narrows the canvas, does not.
TEST_F(DesignerCanvasWindow, ANewWindowSizeShowsTheCanvasFromItsTopLeft)
{
    QScrollBar* down = canvas->verticalScrollBar();
    ASSERT_GT(down->maximum(), 300);
    down->setValue(300);
    w->elementPanels()->showBlockPanel(0);
    QApplication::processEvents();
    EXPECT_EQ(down->value(), 300);
    w->resize(1200, 820);
    QApplication::processEvents();
    EXPECT_EQ(down->value(), down->minimum());
    EXPECT_EQ(canvas->horizontalScrollBar()->value(), canvas->horizontalScrollBar()->minimum());
}

// The index mark moves with the left button only: a right press opens no
// menu and a right drag moves nothing; a click without a move leaves the
// margins, the elements and the mark where they were.
TEST_F(DesignerCanvasWindow, OnlyALeftDragMovesTheIndexMark)
{
    int menus = 0;
    canvas->popUpMenu = [&](QMenu*, const QPoint&) { ++menus; };
    const QRectF handle = canvas->indexHandle();
    ASSERT_FALSE(handle.isEmpty());
    const LayoutDocument& doc = w->document();
    const int left = doc.geometry.marginLeft, top = doc.geometry.marginTop;
    const QPointF at = handle.center(), away = handle.center() + QPointF(150, 300);

    mouse(*canvas, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    mouse(*canvas, QEvent::MouseMove, away, Qt::NoButton, Qt::RightButton);
    mouse(*canvas, QEvent::MouseButtonRelease, away, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(doc.geometry.marginLeft, left);
    EXPECT_EQ(doc.geometry.marginTop, top);
    EXPECT_EQ(canvas->indexHandle(), handle);

    const std::vector<StoredPosition> before = storedPositions();
    mouse(*canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(*canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(doc.geometry.marginLeft, left);
    EXPECT_EQ(doc.geometry.marginTop, top);
    EXPECT_EQ(canvas->indexHandle(), handle);
    const std::vector<StoredPosition> after = storedPositions();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].x, before[i].x, 1e-9) << i;
        EXPECT_NEAR(after[i].y, before[i].y, 1e-9) << i;
    }
    EXPECT_TRUE(w->state().isSaved);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// A drop stores the new margins at once in the layout's settings (its
// margins item only) and in the program's setting; the stored elements keep
// their places from the grid, the stored drawing waits for SAVE, and the
// layout stays saved.
TEST_F(DesignerCanvasWindow, AnIndexMarkDropMovesTheLayoutsOwnMargins)
{
    const auto stored = [this](const char* column) {
        return data.scalar(QStringLiteral("SELECT %1 FROM T600SHEET WHERE SHEETID=1234001").arg(column));
    };
    // The layout's own settings: a font and the margins the window opened with.
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETOPTS=? WHERE SHEETID=1234001",
                          {optionsText({{35, "Arial,7"}, {41, "100,100"}})}));
    const QVariant svgBefore = stored("SHTSVG"), savedAt = stored("DTMODIF");
    const std::vector<StoredPosition> before = storedPositions();
    const QRectF handle = canvas->indexHandle();
    ASSERT_FALSE(handle.isEmpty());
    canvas->verticalScrollBar()->setValue(10);
    drag(*canvas, handle.center(), handle.center() + QPointF(150, 300));
    EXPECT_EQ(canvas->verticalScrollBar()->value(), canvas->verticalScrollBar()->minimum());
    const LayoutDocument& doc = w->document();
    const SheetGeometry old = [&] {
        SheetGeometry g = doc.geometry;
        g.marginLeft = g.marginTop = 100;
        return g;
    }();
    const Margins expected = marginsFromIndexMark(handle.topLeft() + QPointF(150, 300), old, 7, 7);
    EXPECT_EQ(doc.geometry.marginLeft, expected.left);
    EXPECT_EQ(doc.geometry.marginTop, expected.top);
    EXPECT_NE(expected.top, 100);
    const std::vector<StoredPosition> after = storedPositions();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].x, before[i].x, 1e-9) << i;
        EXPECT_NEAR(after[i].y, before[i].y, 1e-9) << i;
    }
    EXPECT_EQ(canvas->indexHandle(), indexMarkHandle(doc.geometry, 7, 7));
    EXPECT_TRUE(w->state().isSaved);
    // Stored in the layout's own settings and in the program's setting.
    const QString own = data.scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=1234001").toString();
    auto settings = withSheetOptions(DesignerSettings{}, own);
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->marginLeft, expected.left);
    EXPECT_EQ(settings->marginTop, expected.top);
    EXPECT_EQ(data.scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=41").toString(),
              QStringLiteral("%1,%2").arg(expected.left).arg(expected.top));
    // Only the margins item changed in the layout's own settings.
    EXPECT_EQ(own,
              optionsText({{35, "Arial,7"},
                           {41, qPrintable(QStringLiteral("%1,%2").arg(expected.left).arg(expected.top))}}));
    // Nothing else is stored again: the rows keep their positions from the
    // marks, the drawing waits for the next SAVE.
    EXPECT_EQ(data.scalar("SELECT BOXY FROM T600BLOCK WHERE SHEETID=1234001 AND BLOCKID=1").toDouble(), 60);
    EXPECT_EQ(stored("SHTSVG"), svgBefore);
    EXPECT_EQ(stored("DTMODIF"), savedAt);
    EXPECT_EQ(w->windowTitle(), "SHEET LAYOUT DESIGN (1234001-Alpha)");

    // Off the page: refused, nothing moves.
    const QRectF moved = canvas->indexHandle();
    drag(*canvas, moved.center(), moved.center() - QPointF(3000, 600));
    EXPECT_TRUE(messages.texts().last().startsWith("INDEX MARK OUTSIDE THE PAGE!"));
    EXPECT_EQ(doc.geometry.marginLeft, expected.left);
    EXPECT_EQ(canvas->indexHandle(), moved);
    // Within 5 mm of the edge (the left marks' outer edge about 47.5 dots,
    // 4.0 mm, in): refused as typed margins are, nothing moves.
    const double towardsTheEdge = (expected.left - 88) * SheetUnits::TwipsPerDot;
    drag(*canvas, moved.center(), moved.center() - QPointF(towardsTheEdge, 0));
    EXPECT_TRUE(messages.texts().last().startsWith("INDEX MARK TOO NEAR THE EDGE!"))
        << messages.texts().last().toStdString();
    EXPECT_TRUE(messages.texts().last().contains("mm from the left edge"))
        << messages.texts().last().toStdString();
    EXPECT_EQ(doc.geometry.marginLeft, expected.left);
    EXPECT_EQ(canvas->indexHandle(), moved);
}

// A layout with changes not yet saved takes the moved margins into its
// settings at once and keeps its star; its SVG waits for SAVE, which stores
// the rest.
TEST_F(DesignerCanvasWindow, AnIndexMarkDropInAnUnsavedLayoutStoresItsMarginsAtOnce)
{
    const auto stored = [this](const char* column) {
        return data.scalar(QStringLiteral("SELECT %1 FROM T600SHEET WHERE SHEETID=1234001").arg(column));
    };
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETOPTS=? WHERE SHEETID=1234001",
                          {optionsText({{35, "Arial,7"}, {41, "100,100"}})}));
    const QVariant svgBefore = stored("SHTSVG");
    const QPointF block = canvas->elementItem({CanvasElementKind::Block, 0})->sceneBoundingRect().center();
    drag(*canvas, block, block);
    canvas->setFocus();
    key(*canvas, Qt::Key_Down);
    ASSERT_FALSE(w->state().isSaved);
    const QRectF handle = canvas->indexHandle();
    drag(*canvas, handle.center(), handle.center() + QPointF(240, 480));
    const LayoutDocument& doc = w->document();
    ASSERT_NE(doc.geometry.marginTop, 100);
    EXPECT_FALSE(w->state().isSaved);
    EXPECT_TRUE(w->windowTitle().endsWith("*)"));
    EXPECT_EQ(stored("SHEETOPTS").toString(),
              withMarginsItem(optionsText({{35, "Arial,7"}, {41, "100,100"}}), doc.geometry.marginLeft,
                              doc.geometry.marginTop));
    EXPECT_EQ(stored("SHTSVG"), svgBefore);

    w->findChild<QPushButton*>("cmdSave")->click();
    EXPECT_TRUE(w->state().isSaved);
    auto settings = withSheetOptions(DesignerSettings{}, stored("SHEETOPTS").toString());
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->marginLeft, doc.geometry.marginLeft);
    EXPECT_EQ(settings->marginTop, doc.geometry.marginTop);
    EXPECT_NE(stored("SHTSVG"), svgBefore);
    EXPECT_EQ(messages.texts().last(), "SHEET LAYOUT SAVED!");
    // Loaded again, the layout stands where it was saved.
    const std::vector<DesignBlock> saved = doc.blocks;
    w->findChild<QPushButton*>("cmdReLoad")->click();
    EXPECT_EQ(w->document().geometry.marginTop, settings->marginTop);
    EXPECT_EQ(w->document().blocks, saved);
}

// A drop in a layout never saved writes the program's setting only: no
// layout row takes the margins until the first SAVE, which stores them.
TEST_F(DesignerCanvasWindow, AnIndexMarkDropInANewLayoutWaitsForItsFirstSave)
{
    w->findChild<QToolButton*>("imgHome")->click();
    emit w->gallery()->blankTileClicked();
    ASSERT_FALSE(w->isGalleryShown());
    const QStringList rowsBefore = data.rows("SELECT SHEETID, SHEETOPTS FROM T600SHEET ORDER BY SHEETID");
    const LayoutDocument& doc = w->document();
    const int left = doc.geometry.marginLeft, top = doc.geometry.marginTop;
    const QRectF handle = canvas->indexHandle();
    drag(*canvas, handle.center(), handle.center() + QPointF(60, 60));
    ASSERT_NE(doc.geometry.marginLeft, left);
    ASSERT_NE(doc.geometry.marginTop, top);
    const QString margins = QStringLiteral("%1,%2").arg(doc.geometry.marginLeft).arg(doc.geometry.marginTop);
    EXPECT_EQ(data.scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=41").toString(), margins);
    EXPECT_EQ(data.rows("SELECT SHEETID, SHEETOPTS FROM T600SHEET ORDER BY SHEETID"), rowsBefore);

    w->askText = [](const QString&, const QString&, const QString&) -> std::optional<QString> {
        return QStringLiteral("Fresh");
    };
    w->findChild<QPushButton*>("cmdSave")->click();
    ASSERT_TRUE(w->state().isSaved) << messages.texts().join('|').toStdString();
    auto settings =
        withSheetOptions(DesignerSettings{}, data.scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=?",
                                                         {qint64(doc.geometry.sheetId)})
                                                 .toString());
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(QStringLiteral("%1,%2").arg(settings->marginLeft).arg(settings->marginTop), margins);
}

// Margins changed through the Settings command move the marks the stored
// SVG and picture draw: the open layout is stored again whole at once.
TEST_F(DesignerCanvasWindow, MarginsChangedInTheSettingsAreStoredWithTheSvg)
{
    const auto stored = [this](const char* column) {
        return data.scalar(QStringLiteral("SELECT %1 FROM T600SHEET WHERE SHEETID=1234001").arg(column));
    };
    const QVariant svgBefore = stored("SHTSVG");
    int asked = 0;
    w->editSettings = [&](const QString& ids, qint64 sheetId, QSize) {
        ++asked;
        EXPECT_EQ(sheetId, 1234001);
        EXPECT_TRUE(ids.split(',').contains("41"));
        ASSERT_TRUE(storeLayoutMargins(data.db, sheetId, 180, 240).ok());
    };
    w->findChild<QToolButton*>("imgSettings")->click();
    ASSERT_EQ(asked, 1);
    const LayoutDocument& doc = w->document();
    EXPECT_EQ(doc.geometry.marginLeft, 180);
    EXPECT_EQ(doc.geometry.marginTop, 240);
    EXPECT_TRUE(w->state().isSaved);
    const QString svg = stored("SHTSVG").toString();
    EXPECT_NE(svg, svgBefore.toString());
    EXPECT_TRUE(svg.contains(firstIndexMarkInSvg(doc.geometry))) << svg.left(900).toStdString();

    // Settings that leave the margins as they are store nothing again.
    const QVariant savedAt = stored("DTMODIF");
    w->editSettings = [&](const QString&, qint64, QSize) { ++asked; };
    w->findChild<QToolButton*>("imgSettings")->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stored("DTMODIF"), savedAt);
}

// No background at first; a second bitmap replaces the first; the layout
// loaded again keeps it behind; the gallery takes it away.
TEST_F(DesignerCanvasWindow, ABackgroundStaysThroughALoadUntilTheGallery)
{
    EXPECT_TRUE(canvas->traceBackgroundPath().isEmpty());
    EXPECT_TRUE(canvas->traceBackground().isNull());
    QTemporaryDir folder;
    const QString first = folder.filePath("first.bmp"), second = folder.filePath("second.bmp");
    for (const auto& [file, width] : {std::pair{first, 300}, std::pair{second, 500}}) {
        QImage picture(width, 200, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        ASSERT_TRUE(picture.save(file, "BMP"));
    }
    QString answer;
    w->chooseBackgroundFile = [&answer] { return answer; };
    w->findChild<QPushButton*>("cmdREDEF")->click();
    auto* load = w->findChild<QToolButton*>("imgLoadBG");
    ASSERT_NE(load, nullptr);
    for (const QString& file : {first, second}) {
        answer = file;
        load->click();
    }
    EXPECT_EQ(canvas->traceBackgroundPath(), second);
    EXPECT_EQ(canvas->traceBackground().width(), 500);
    w->findChild<QPushButton*>("cmdUpdateLayout(0)")->click(); // the layout panel's Close
    QApplication::processEvents();

    w->findChild<QPushButton*>("cmdReLoad")->click();
    ASSERT_FALSE(w->isGalleryShown());
    EXPECT_EQ(canvas->traceBackgroundPath(), second) << "kept behind the layout loaded again";
    EXPECT_EQ(canvas->traceBackground().width(), 500);
    w->findChild<QToolButton*>("imgHome")->click();
    EXPECT_TRUE(canvas->traceBackgroundPath().isEmpty());
}

TEST_F(DesignerCanvasWindow, TheTraceBackgroundIsABitmapAtNinetySixPixelsAnInch)
{
    QTemporaryDir folder;
    const QString page = folder.filePath("page.bmp"), huge = folder.filePath("huge.bmp"),
                  fake = folder.filePath("fake.bmp");
    QImage scan(794, 1123, QImage::Format_RGB32);
    scan.fill(QColor(255, 250, 225));
    for (int y = 150; y < 1100; y += 40)
        for (int x = 60; x < 740; ++x)
            scan.setPixelColor(x, y, QColor(120, 120, 200));
    ASSERT_TRUE(scan.save(page, "BMP"));
    QImage wide(30000, 2, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    ASSERT_TRUE(wide.save(huge, "BMP"));
    QFile text(fake);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a bitmap");
    text.close();

    QString answer;
    w->chooseBackgroundFile = [&answer] { return answer; };
    w->findChild<QPushButton*>("cmdREDEF")->click();
    auto* load = w->findChild<QToolButton*>("imgLoadBG");
    ASSERT_NE(load, nullptr);
    answer = page;
    load->click();
    EXPECT_EQ(canvas->traceBackgroundPath(), page);
    EXPECT_EQ(canvas->traceBackground().width(), 794);
    // Unscaled at 15 twips a pixel: the scan's lines end at its 740th
    // column and its colour reaches the A4 outline (793.92 pixels).
    QImage shown(800, 100, QImage::Format_RGB32);
    {
        QPainter painter(&shown);
        canvas->scene()->render(&painter, QRectF(0, 0, 800, 100), QRectF(0, 320 * 15, 800 * 15, 100 * 15));
    }
    EXPECT_EQ(shown.pixelColor(735, 30), QColor(120, 120, 200)); // bitmap row 350
    EXPECT_EQ(shown.pixelColor(745, 30), QColor(255, 250, 225));
    EXPECT_EQ(shown.pixelColor(735, 50), QColor(255, 250, 225));
    EXPECT_EQ(shown.pixelColor(int(paperEdge(PaperSize::A4).width() / 15) - 3, 50), QColor(255, 250, 225));
    // A 16-bit grey picture has no colours to draw: refused for what it is.
    const QString deep = folder.filePath("deep.png");
    QImage grey16(64, 48, QImage::Format_Grayscale16);
    grey16.fill(Qt::gray);
    ASSERT_TRUE(grey16.save(deep, "PNG"));
    // Cancelled, too large, not a picture, 16-bit: the background stays.
    for (const QString& refused : {QString(), huge, fake, deep}) {
        answer = refused;
        load->click();
        EXPECT_EQ(canvas->traceBackgroundPath(), page) << refused.toStdString();
        EXPECT_EQ(canvas->traceBackground().width(), 794);
    }
    QFile log(runState().appPath + "debug.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains("a 16-bit picture is not shown as a background")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("Out of memory")) << logged.toStdString();
    EXPECT_TRUE(messages.shown.isEmpty());
    w->findChild<QPushButton*>("cmdUpdateLayout(0)")->click(); // the layout panel's Close
    QApplication::processEvents();

    // Selected block over the background, for a look.
    const QPointF block = canvas->elementItem({CanvasElementKind::Block, 2})->sceneBoundingRect().center();
    press(*canvas, block);
    mouse(*canvas, QEvent::MouseButtonRelease, block, Qt::LeftButton, Qt::NoButton);
    shoot(*w, "designer-canvas-background");

    // An index-mark drop loads the file again.
    QImage narrower(400, 300, QImage::Format_RGB32);
    narrower.fill(Qt::yellow);
    ASSERT_TRUE(narrower.save(page, "BMP"));
    const QRectF handle = canvas->indexHandle();
    drag(*canvas, handle.center(), handle.center() + QPointF(150, 150));
    EXPECT_EQ(canvas->traceBackground().width(), 400);

    // SAVE stores the layout again and EXPORT writes its document: both
    // carry the picture, page-wide, behind the index marks.
    w->findChild<QPushButton*>("cmdSave")->click();
    const auto backgroundOf = [](const QString& svg) {
        const qsizetype at = svg.indexOf(QStringLiteral("<image id=\"image1234001\""));
        return at >= 0 && at < svg.indexOf(QStringLiteral("gIndexs")) ? svg.mid(at, 80) : QString();
    };
    EXPECT_TRUE(w->state().isSaved);
    const QString stored =
        data.scalar(QStringLiteral("SELECT SHTSVG FROM T600SHEET WHERE SHEETID=1234001")).toString();
    EXPECT_TRUE(backgroundOf(stored).contains(QStringLiteral("width=\"744px\" height=\"558px\"")))
        << stored.left(1200).toStdString();
    QDir dataFolder(runState().GDATAPATH);
    for (const QString& old : dataFolder.entryList({QStringLiteral("*.svg")}, QDir::Files))
        dataFolder.remove(old);
    messages.answer(MessageAnswer::No);
    w->findChild<QPushButton*>("cmdCOREL")->click();
    const QStringList exported = dataFolder.entryList({QStringLiteral("*.svg")}, QDir::Files);
    ASSERT_EQ(exported.size(), 1) << messages.texts().join('|').toStdString();
    QFile file(dataFolder.filePath(exported[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(backgroundOf(QString::fromUtf8(file.readAll())).isEmpty());
    messages.shown.clear();

    // Home takes it away.
    w->findChild<QToolButton*>("imgHome")->click();
    EXPECT_TRUE(canvas->traceBackgroundPath().isEmpty());
    EXPECT_TRUE(canvas->traceBackground().isNull());
}

// The canvas and the element panels work on one document: a click opens the
// element's panel, a move shows in its position boxes, and a deletion or a
// click beside every element closes the panel.
// A label clicked on the canvas opens its panel and keeps the keyboard:
// Delete pressed next removes the label.
TEST_F(DesignerCanvasWindow, AClickedLabelTakesTheDeleteKeyWithItsPanelOpen)
{
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const QPointF onLabel = canvas->elementItem({CanvasElementKind::Label, 0})->sceneBoundingRect().center();
    const QPoint at = canvas->mapFromScene(onLabel);
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    ASSERT_TRUE(w->elementPanels()->isVisible());
    ASSERT_EQ(w->elementPanels()->currentWidget(), static_cast<QWidget*>(w->elementPanels()->labelPanel()));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Delete);
    EXPECT_TRUE(w->document().labels.empty()) << focus->objectName().toStdString();
}

TEST_F(DesignerCanvasWindow, AClickOnAnElementOpensItsPanel)
{
    ElementPanelStack* panels = w->elementPanels();
    ASSERT_FALSE(panels->isVisible());
    const CanvasElementRef second{CanvasElementKind::Block, 1};
    const QPointF inside = canvas->elementItem(second)->sceneBoundingRect().center();
    drag(*canvas, inside, inside); // a press and release without movement
    ASSERT_TRUE(panels->isVisible());
    EXPECT_EQ(panels->currentWidget(), static_cast<QWidget*>(panels->blockPanel()));
    auto* x = w->findChild<QLineEdit*>("TextX1");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->text(), "400");
    shoot(*w, "designer-canvas-block-panel");

    canvas->setFocus();
    key(*canvas, Qt::Key_Right);
    EXPECT_NE(x->text(), "400") << "the arrow key's move shows in the panel";

    const CanvasElementRef label{CanvasElementKind::Label, 0};
    const QPointF onLabel = canvas->elementItem(label)->sceneBoundingRect().center();
    drag(*canvas, onLabel, onLabel);
    EXPECT_EQ(panels->currentWidget(), static_cast<QWidget*>(panels->labelPanel()));

    canvas->deleteElement(label);
    EXPECT_FALSE(panels->isVisible());
    drag(*canvas, inside, inside);
    ASSERT_TRUE(panels->isVisible());
    press(*canvas, QPointF(20, 20)); // the margin, beside every element
    mouse(*canvas, QEvent::MouseButtonRelease, QPointF(20, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(panels->isVisible());
}

// A panel open while a new element is placed stays on its element, and so
// does the canvas's selection: the panel and the outline name one element.
TEST_F(DesignerCanvasWindow, TheOpenPanelStaysOnItsElementWhenOneIsPlaced)
{
    ElementPanelStack* panels = w->elementPanels();
    const CanvasElementRef second{CanvasElementKind::Block, 1};
    const QPointF inside = canvas->elementItem(second)->sceneBoundingRect().center();
    drag(*canvas, inside, inside);
    ASSERT_TRUE(panels->isVisible());
    ASSERT_EQ(panels->blockPanel()->position(), 1u);

    const LayoutDocument& doc = w->document();
    for (int type : {0, 90, 91}) {
        SCOPED_TRACE(type);
        const size_t elements = doc.blocks.size() + doc.labels.size() + doc.images.size();
        icon(type)->click();
        EXPECT_EQ(doc.blocks.size() + doc.labels.size() + doc.images.size(), elements + 1);
        EXPECT_TRUE(panels->isVisible());
        EXPECT_EQ(panels->currentWidget(), static_cast<QWidget*>(panels->blockPanel()));
        EXPECT_EQ(panels->blockPanel()->position(), 1u);
        EXPECT_EQ(canvas->focusedElement(), second);
        EXPECT_TRUE(static_cast<BlockItem*>(canvas->elementItem(second))->hasSelectedOutline());
    }
}

// After Insert down or Insert right the panel shows the last copy, and the
// canvas's outline and keys go with it: one selection, which the panel's
// Apply and the arrow keys both change.
TEST_F(DesignerCanvasWindow, CopiesLeaveOneSelectionOnTheLastCopy)
{
    ElementPanelStack* panels = w->elementPanels();
    const QPointF first = canvas->elementItem({CanvasElementKind::Block, 0})->sceneBoundingRect().center();
    drag(*canvas, first, first);
    ASSERT_TRUE(panels->isVisible());
    const LayoutDocument& doc = w->document();
    const auto outlined = [this, &doc] {
        std::vector<size_t> out;
        for (size_t i = 0; i < doc.blocks.size(); ++i)
            if (static_cast<BlockItem*>(canvas->elementItem({CanvasElementKind::Block, int(i)}))
                    ->hasSelectedOutline())
                out.push_back(i);
        return out;
    };
    const struct
    {
        const char* button;
        const char* count;
        size_t lastCopy;
    } inserts[] = {{"cmdUpdateBlock(3)", "2", 2}, {"cmdUpdateBlock(4)", "1", 3}};
    for (const auto& c : inserts) {
        SCOPED_TRACE(c.button);
        w->findChild<QLineEdit*>("txtDupCnt")->setText(QString::fromLatin1(c.count));
        w->findChild<QPushButton*>(QLatin1String(c.button))->click();
        EXPECT_EQ(panels->blockPanel()->position(), c.lastCopy);
        EXPECT_EQ(canvas->focusedElement(), (CanvasElementRef{CanvasElementKind::Block, int(c.lastCopy)}));
        EXPECT_EQ(outlined(), std::vector<size_t>{c.lastCopy});
    }
    // The arrow key moves the block the panel shows, and its boxes follow.
    const double top = doc.blocks[3].top, originalTop = doc.blocks[0].top;
    canvas->setFocus();
    key(*canvas, Qt::Key_Down);
    EXPECT_EQ(doc.blocks[3].top, top + double(doc.geometry.spacingY));
    EXPECT_EQ(doc.blocks[0].top, originalTop);
    shoot(*w, "designer-canvas-copies");
}

} // namespace
} // namespace vendrel
