/*
 * Draws parts of a form layout into a DocxDocument through WordLayoutExport and checks the shapes,
 * page setup and errors that result. Positions start as dots, reach the exporter partly as twips,
 * and are read back from the document as points, so each expected value is worked out again from
 * dots with pt(). Drawing calls also leave traces in shared state: the document's default shape
 * format, the progress observer and the stop flag, which several tests examine after a call.
 * Failures are expected as a returned Status, with nothing shown to the user.
 */
#include "layout/export/WordLayoutExport.h"

#include "layout/export/ExportTestSupport.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vendrel;
using namespace vendrel::office;
using vendrel::test::cellBlock;
using vendrel::test::labelInput;
using vendrel::test::markInput;
using vendrel::test::RecordingProgress;
using vendrel::test::sampleLayout;
using vendrel::test::ScriptedMessages;

namespace {

// Expected points of a length in dots: 300 dots an inch, 72 points an inch.
float pt(double dots)
{
    // The sum is done in double and narrowed once at the end, to match the float comparisons in
    // the tests. For example, 150 dots are half an inch, so 36 points.
    return float(dots / 300.0 * 72.0);
}

// Gives the document's loose shapes in item order. Bubbles already moved into a DocxGroup are left
// out. The pointers refer to items inside doc, so doc must outlive them, and the list should be
// fetched again after anything more is drawn.
std::vector<const DocxShape*> shapesOf(const DocxDocument& doc)
{
    std::vector<const DocxShape*> out;
    for (const auto& it : doc.items())
        if (const auto* s = std::get_if<DocxShape>(&it)) out.push_back(s);
    return out;
}

// GoogleTest builds a new fixture for each test, so the default formatting left in doc by one test
// cannot affect another.
class WordExport : public ::testing::Test
{
protected:
    // Must stay declared before word: members are initialised in declaration order, and word is
    // built from this drawing.
    SheetDrawing drawing = sampleLayout();
    WordLayoutExport word{drawing};
    DocxDocument doc;
    // The exporter has to see changes made to this while a call is running; the stop test sets it
    // from inside a progress callback.
    bool stop = false;
    ScriptedMessages messages;

    // A block whose top-left corner lies at (x, y) dots, given in twips as the canvas holds it.
    void bubbles(int rows, int cols, float x, float y, int labelStyle, int shape, int type, int index,
                 ProgressObserver* progress = nullptr, int numericFromOne = 1)
    {
        // The returned Status is not passed on, so a test that needs the outcome calls drawBubbles
        // itself and the others judge by the document.
        word.drawBubbles(
            doc, cellBlock(rows, cols, drawing.dotsToTwips(x), drawing.dotsToTwips(y), shape, type, index),
            labelInput(labelStyle, numericFromOne, "Courier New", 5), stop, progress);
    }
};

} // namespace

// The name is matched with its case: "b5" is not B5, and a name without a match falls back to A4
// instead of failing.
TEST_F(WordExport, PaperSizeFollowsTheExactName)
{
    const struct
    {
        const char* name;
        DocxPaper paper;
    } cases[] = {{"B5", DocxPaper::B5}, {"A4", DocxPaper::A4}, {"b5", DocxPaper::A4}, {"", DocxPaper::A4}};
    for (const auto& c : cases) {
        DocxDocument d;
        ASSERT_TRUE(word.setUpPage(d, c.name, stop).ok());
        EXPECT_EQ(d.pageSetup().paper, c.paper) << c.name;
    }
}

TEST_F(WordExport, MarginsMakeTheGridTheTextArea)
{
    // The sample grid starts 100 dots across and 150 down, with cells of 60 x 40 dots, so its 1800
    // x 2400 dots are 30 columns by 60 rows.
    ASSERT_TRUE(word.setUpPage(doc, "A4", stop).ok());
    const DocxPageSetup& p = doc.pageSetup();
    EXPECT_NEAR(p.topMargin, 36.0, 1e-3);  // 150 dots
    EXPECT_NEAR(p.leftMargin, 24.0, 1e-3); // 100 dots
    // The grid ends 150 + 2400 dots down and 100 + 1800 dots across.
    EXPECT_NEAR(p.bottomMargin, 841.9 - 612.0, 1e-3);
    // The right edge of the grid is at 1900 dots, or 456 points, which leaves 139.3 of the paper's
    // 595.3 points.
    EXPECT_NEAR(p.rightMargin, 595.3 - 456.0, 1e-3);
    EXPECT_DOUBLE_EQ(p.gutter, 0);
    EXPECT_DOUBLE_EQ(p.headerDistance, 36);
    EXPECT_DOUBLE_EQ(p.footerDistance, 36);
    EXPECT_FALSE(p.lineNumbering);
    EXPECT_FALSE(p.landscape);
    EXPECT_TRUE(p.sectionStartsNewPage);

    // A grid reaching past the paper's bottom and right edges gives margins of 0.
    drawing.geometry().gridRows = 100;
    drawing.geometry().gridColumns = 40;
    // Has to follow the new counts, so that the sizes match them. The grid then ends 150 + 100 *
    // 40 = 4150 dots down, or 996 points, and 100 + 40 * 60 = 2500 dots across, or 600 points.
    drawing.geometry().deriveSizes();
    DocxDocument big;
    ASSERT_TRUE(word.setUpPage(big, "B5", stop).ok());
    // Compared exactly, because the margin is cut off at 0 and not merely close to it; a plain
    // subtraction would give a negative margin here.
    EXPECT_EQ(big.pageSetup().bottomMargin, 0);
    EXPECT_EQ(big.pageSetup().rightMargin, 0);
}

TEST_F(WordExport, CornerMarksAreBlackAndSetTheDefault)
{
    word.drawIndexMarks(doc, markInput(1, 21, 15, false));
    const auto shapes = shapesOf(doc);
    // An ASSERT and not an EXPECT, since the loop below indexes four shapes and must not run on a
    // shorter list.
    ASSERT_EQ(shapes.size(), 4u);
    // Centres half a cell outside the grid's corners: x 70 or 1930, y 130 or 2570.
    const double cx[] = {70, 1930, 70, 1930}, cy[] = {130, 130, 2570, 2570};
    // The marks are numbered from 1 in reading order: top left, top right, bottom left, bottom
    // right.
    for (int i = 0; i < 4; ++i) {
        const DocxShape& s = *shapes[size_t(i)];
        EXPECT_EQ(s.name, QString("Index_%1").arg(i + 1));
        EXPECT_EQ(s.geometry, DocxGeometry::Rectangle);
        // A shape is placed by its top-left corner, so half the mark's 21 x 15 dots comes off the
        // centre. The first mark starts at 59.5 dots across and 122.5 down, which is 14.28 and
        // 29.4 points.
        EXPECT_FLOAT_EQ(float(s.left), pt(cx[i] - 10.5)) << i;
        EXPECT_FLOAT_EQ(float(s.top), pt(cy[i] - 7.5)) << i;
        EXPECT_FLOAT_EQ(float(s.width), pt(21));
        EXPECT_FLOAT_EQ(float(s.height), pt(15));
        EXPECT_TRUE(s.format.fill.visible);
        EXPECT_EQ(s.format.fill.color, "000000");
        EXPECT_TRUE(s.format.line.visible);
        EXPECT_DOUBLE_EQ(s.format.line.weight, 0.25);
        EXPECT_EQ(s.format.line.color, "000000");
    }
    // Shapes drawn afterwards start from this black fill unless they set their own, which is why
    // bubbles are checked for having no visible fill.
    EXPECT_EQ(doc.defaultShapeFormat().fill.color, "000000");
}

// The Timeline box does not change the document: the four corner marks
// alone, also on a grid too fine for timeline marks.
TEST_F(WordExport, TimelineBoxLeavesTheCornerMarksAlone)
{
    // With 60 rows, a spacing of 0.4 dots leaves a grid only 24 dots high.
    for (const float spacingY : {40.0f, 0.4f}) {
        drawing.geometry().spacingY = spacingY;
        drawing.geometry().deriveSizes();
        DocxDocument with, without;
        WordLayoutExport(drawing).drawIndexMarks(with, markInput(0, 21, 15, true));
        WordLayoutExport(drawing).drawIndexMarks(without, markInput(0, 21, 15, false));
        const auto shapes = shapesOf(with);
        ASSERT_EQ(shapes.size(), 4u) << spacingY;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(shapes[i]->name, QString("Index_%1").arg(i + 1));
            // Exact equality is right here, as both documents get their positions from the same
            // arithmetic.
            EXPECT_EQ(shapes[i]->left, shapesOf(without)[i]->left);
            EXPECT_EQ(shapes[i]->top, shapesOf(without)[i]->top);
        }
    }
}

TEST_F(WordExport, BubblesAreCentredInTheirCellsAndNamed)
{
    RecordingProgress progress;
    bubbles(2, 3, 400, 600, 0, 0, 0, 7, &progress);
    const auto shapes = shapesOf(doc);
    ASSERT_EQ(shapes.size(), 6u);
    int i = 0;
    // Cells are drawn row by row, so i runs along with the names: the fourth shape is B_7_1_0.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c, ++i) {
            const DocxShape& s = *shapes[size_t(i)];
            EXPECT_EQ(s.name, QString("B_7_%1_%2").arg(r).arg(c));
            EXPECT_EQ(s.geometry, DocxGeometry::Oval);
            // Bubbles of 42 x 28 dots in cells of 60 x 40.
            EXPECT_FLOAT_EQ(float(s.left), pt(400 + 60 * c + 9));
            // Half the spare room in a cell goes on each side: (60 - 42) / 2 = 9 across and (40 -
            // 28) / 2 = 6 down. The last bubble thus starts at 529 and 646 dots.
            EXPECT_FLOAT_EQ(float(s.top), pt(600 + 40 * r + 6));
            EXPECT_FLOAT_EQ(float(s.width), pt(42));
            EXPECT_FLOAT_EQ(float(s.height), pt(28));
            EXPECT_FALSE(s.format.fill.visible);
            EXPECT_EQ(s.format.line.color, "000000");
            EXPECT_TRUE(s.textFrame.text.isEmpty());
        }
    }
    // Progress counts cells, 2 * 3 of them. The bar is shown once for the block and hidden again
    // at the end.
    EXPECT_EQ(progress.maximum, 6);
    EXPECT_EQ(progress.current, 6);
    EXPECT_EQ(progress.shownCount, 1);
    EXPECT_FALSE(progress.visible);

    DocxDocument boxes;
    word.drawBubbles(boxes, cellBlock(1, 1, 0, 0, 2, 0, 3), labelInput(0, 1, "Arial", 5), stop, nullptr);
    ASSERT_EQ(boxes.items().size(), 1u);
    // std::get throws if the item is not a plain shape, so a lone bubble wrapped in a group would
    // fail here.
    const auto& only = std::get<DocxShape>(boxes.items()[0]);
    EXPECT_EQ(only.name, "B_3_0_0");
    EXPECT_EQ(only.geometry, DocxGeometry::Rectangle);
    EXPECT_FALSE(only.format.fill.visible) << "the only cell is formatted itself";
}

// Label styles 1 and 2 draw the outline in magenta, 0 and 3 in black. Only 1 and 3 write labels, 1
// in the outline's colour and 3 in grey.
TEST_F(WordExport, PrintModesSetOutlineAndLabelColours)
{
    const struct
    {
        int labelStyle;
        const char* outline;
        const char* text; // "" when there is no label
    } cases[] = {{0, "000000", ""}, {1, "FF00FF", "FF00FF"}, {2, "FF00FF", ""}, {3, "000000", "969696"}};
    for (const auto& c : cases) {
        DocxDocument d;
        word.drawBubbles(d, cellBlock(1, 2, drawing.dotsToTwips(400), drawing.dotsToTwips(600), 1, 0, 2),
                         labelInput(c.labelStyle, 1, "Courier New", 6), stop, nullptr);
        const auto shapes = shapesOf(d);
        ASSERT_EQ(shapes.size(), 2u);
        for (int col = 0; col < 2; ++col) {
            const DocxShape& s = *shapes[size_t(col)];
            EXPECT_EQ(s.format.line.color, c.outline) << c.labelStyle;
            EXPECT_DOUBLE_EQ(s.format.line.weight, 0.25);
            if (*c.text == 0) {
                EXPECT_TRUE(s.textFrame.text.isEmpty()) << c.labelStyle;
                continue;
            }
            // With block type 0 and a single row, the letter follows the column.
            EXPECT_EQ(s.textFrame.text, col == 0 ? "A" : "B");
            EXPECT_EQ(s.textFrame.font.color, c.text);
            EXPECT_EQ(s.textFrame.font.name, "Courier New");
            EXPECT_DOUBLE_EQ(s.textFrame.font.size, 6);
            EXPECT_DOUBLE_EQ(s.textFrame.font.sizeBi, 6);
            EXPECT_DOUBLE_EQ(s.textFrame.marginLeft, 0);
            EXPECT_DOUBLE_EQ(s.textFrame.marginRight, 0);
            EXPECT_DOUBLE_EQ(s.textFrame.marginTop, 1);
            EXPECT_DOUBLE_EQ(s.textFrame.marginBottom, 0);
        }
    }
}

TEST_F(WordExport, NumericBlocksAreLabelledByRow)
{
    // Draws one column in a document of its own and returns one text per row. An unlabelled bubble
    // still adds an empty string, so the list's length also shows how many bubbles were drawn.
    const auto labels = [&](int type, int rows, int numericFromOne) {
        DocxDocument d;
        word.drawBubbles(d, cellBlock(rows, 1, 0, 0, 0, type, 1), labelInput(3, numericFromOne, "Arial", 5),
                         stop, nullptr);
        QStringList out;
        for (const DocxShape* s : shapesOf(d))
            out << s->textFrame.text;
        return out;
    };
    // Two signs come before the digits, so digit n stands in row n + 2 counted from 0: "0" in row
    // 2 and "9" in row 11, followed by "10" and "-".
    EXPECT_EQ(labels(11, 14, 1),
              QStringList({"/", ".", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "-"}));
    // Counting from one, row r shows r + 1 and the tenth row wraps round to 0; counting from zero,
    // the label is the row number itself.
    EXPECT_EQ(labels(1, 10, 1), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}));
    EXPECT_EQ(labels(1, 10, 0), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Only the last six of the 42 rows are compared, those from row 36 on.
    EXPECT_EQ(labels(3, 42, 1).mid(36), QStringList({".", "-", "_", "@", ",", "/"}));
    EXPECT_EQ(labels(10, 2, 1), QStringList({"", ""})) << "a litho block has no labels";
}

TEST_F(WordExport, StopFlagIsTestedBeforeEveryCell)
{
    RecordingProgress progress;
    stop = true;
    bubbles(3, 3, 0, 0, 1, 0, 0, 1, &progress);
    EXPECT_TRUE(doc.items().empty());
    EXPECT_FALSE(progress.visible);

    stop = false;
    // Turns true at 4 and would turn false again at 5, so the flag must be tested between the
    // fourth and fifth cells. Four of the nine cells then remain.
    progress.onValue = [&](int v) { stop = v == 4; };
    bubbles(3, 3, 0, 0, 1, 0, 0, 1, &progress);
    EXPECT_EQ(doc.items().size(), 4u) << "the cells drawn before the stop stay";
    EXPECT_FALSE(progress.visible);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(WordExport, UnknownShapeLeavesTheBlockOutWithAnError)
{
    RecordingProgress progress;
    // Calls the exporter directly because the Status is what matters here. Shape code 3 is the
    // unknown one; the other tests draw codes 0, 1 and 2.
    const Status drawn = word.drawBubbles(doc, cellBlock(2, 2, 0, 0, 3, 0, 4),
                                          labelInput(1, 1, "Courier New", 5), stop, &progress);
    ASSERT_FALSE(drawn.ok());
    EXPECT_TRUE(drawn.error().description.contains("block 4: its shape code 3"))
        << drawn.error().description.toStdString();
    // The code is refused before any cell is drawn, so no half-finished block stays behind.
    EXPECT_TRUE(doc.items().empty());
    EXPECT_FALSE(stop) << "the other elements are drawn";
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(WordExport, WritingBoxesCoverWholeCells)
{
    RecordingProgress progress;
    // Label style 1 still chooses the magenta outline, although the boxes ignore its labels.
    word.drawCellBoxes(doc, cellBlock(1, 3, drawing.dotsToTwips(200), drawing.dotsToTwips(300), 1, 7, 9),
                       labelInput(1), stop, &progress);
    const auto shapes = shapesOf(doc);
    ASSERT_EQ(shapes.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        const DocxShape& s = *shapes[size_t(c)];
        EXPECT_EQ(s.name, QString("X_9_0_%1").arg(c));
        EXPECT_EQ(s.geometry, DocxGeometry::Rectangle) << "whatever the shape code";
        // There is no inset as there is for bubbles, so neighbouring boxes share an edge: the
        // third starts at 320 dots, where the second ends.
        EXPECT_FLOAT_EQ(float(s.left), pt(200 + 60 * c));
        EXPECT_FLOAT_EQ(float(s.top), pt(300));
        EXPECT_FLOAT_EQ(float(s.width), pt(60));
        EXPECT_FLOAT_EQ(float(s.height), pt(40));
        EXPECT_EQ(s.format.line.color, "FF00FF");
        EXPECT_TRUE(s.textFrame.text.isEmpty()) << "boxes carry no labels";
    }
    EXPECT_EQ(progress.maximum, 3);
    EXPECT_FALSE(progress.visible);
}

TEST_F(WordExport, FieldRectangleKeepsTheDefaultFormatting)
{
    // Draws a magenta bubble first so that the default differs from the rectangle's black;
    // otherwise an overwritten default would go unnoticed.
    bubbles(1, 1, 0, 0, 2, 0, 0, 1);
    const DocxShapeFormat before = doc.defaultShapeFormat();
    ASSERT_TRUE(word.drawFieldOutline(doc, {300, 150, 200, 50}, 5).ok());
    // The vector is a temporary, but the shape itself lives in doc, so the reference stays valid
    // after this line.
    const DocxShape& rect = *shapesOf(doc).back();
    EXPECT_EQ(rect.name, "RECT_5");
    EXPECT_FLOAT_EQ(float(rect.left), pt(300));
    EXPECT_FLOAT_EQ(float(rect.top), pt(150));
    EXPECT_FLOAT_EQ(float(rect.width), pt(200));
    EXPECT_FLOAT_EQ(float(rect.height), pt(50));
    EXPECT_FALSE(rect.format.fill.visible);
    EXPECT_EQ(rect.format.line.color, "000000");
    EXPECT_DOUBLE_EQ(rect.format.line.weight, 0.25);
    EXPECT_EQ(doc.defaultShapeFormat().line.color, before.line.color);
    EXPECT_EQ(doc.defaultShapeFormat().line.color, "FF00FF");
}

TEST_F(WordExport, TextLabelWithoutOptionsTakesTheDefaults)
{
    ASSERT_TRUE(word.addTextLabel(doc, {300, 150, 200, 50}, "Name", "", 3).ok());
    const DocxShape& s = *shapesOf(doc).back();
    EXPECT_EQ(s.name, "TextBox3");
    EXPECT_TRUE(s.format.fill.visible);
    EXPECT_EQ(s.format.fill.color, "FFFFFF");
    EXPECT_FALSE(s.format.line.visible);
    EXPECT_EQ(s.textFrame.text, "Name");
    EXPECT_EQ(s.textFrame.font.name, "Arial");
    EXPECT_DOUBLE_EQ(s.textFrame.font.size, 12);
    EXPECT_EQ(s.textFrame.font.color, "000000");
    EXPECT_FALSE(s.textFrame.font.bold || s.textFrame.font.italic || s.textFrame.font.underline ||
                 s.textFrame.font.strikethrough);
    EXPECT_EQ(s.textFrame.alignment, DocxParagraphAlignment::Left);
    EXPECT_EQ(s.textFrame.anchor, DocxTextAnchor::Top);
    EXPECT_DOUBLE_EQ(s.textFrame.marginLeft + s.textFrame.marginRight + s.textFrame.marginTop +
                         s.textFrame.marginBottom,
                     0);
    EXPECT_EQ(doc.defaultShapeFormat().fill.color, "FFFFFF") << "a label's look becomes the default";
}

TEST_F(WordExport, TextLabelOptionsStyleTheShape)
{
    // Each option is a bar, a name, an inverted exclamation mark and a value. That mark is two
    // bytes in UTF-8, hence fromUtf8. The two ToolTip options set the border's colour and weight.
    const QString opts =
        QString::fromUtf8("|BackStyle¡0|BorderStyle¡1|ToolTipForeColor¡255|ToolTipMaxWidth¡2"
                          "|FontBold¡True|FontItalic¡True|FontUnderline¡True"
                          "|FontStrikethrough¡True|ForeColor¡65280|FontName¡Verdana|FontSize¡9");
    ASSERT_TRUE(word.addTextLabel(doc, {0, 0, 10, 10}, "x", opts, 1).ok());
    const DocxShape& s = *shapesOf(doc).back();
    EXPECT_FALSE(s.format.fill.visible);
    EXPECT_TRUE(s.format.line.visible);
    EXPECT_DOUBLE_EQ(s.format.line.weight, 2);
    // Colour numbers hold red in the lowest byte, so 255 becomes FF0000 and 65280, which is 255 *
    // 256, becomes 00FF00.
    EXPECT_EQ(s.format.line.color, "FF0000");
    const DocxFont& f = s.textFrame.font;
    EXPECT_TRUE(f.bold && f.italic && f.underline && f.strikethrough);
    EXPECT_EQ(f.color, "00FF00");
    EXPECT_EQ(f.name, "Verdana");
    EXPECT_DOUBLE_EQ(f.size, 9);

    // Both values have the top bit set, which marks a system colour and not an RGB one:
    // -2147483640 is 80000008 in hex as a signed 32-bit number. The second also checks that the &H
    // notation is read.
    const QString negative = QString::fromUtf8("|ForeColor¡-2147483640|BackColor¡&H80000005");
    ASSERT_TRUE(word.addTextLabel(doc, {0, 0, 10, 10}, "x", negative, 2).ok());
    EXPECT_EQ(shapesOf(doc).back()->textFrame.font.color, "000000") << "a system text colour gives black";
    EXPECT_EQ(shapesOf(doc).back()->format.fill.color, "FFFFFF");
}

TEST_F(WordExport, CaptionAlignmentSetsParagraphAndAnchor)
{
    using A = DocxParagraphAlignment;
    using V = DocxTextAnchor;
    // An untouched frame supplies the expected values for codes that match no alignment, so the
    // test does not fix what those defaults are.
    const DocxTextFrame created;
    // The codes run as 2064 + 4 * down + across, each part from 0 to 2. For example, 2070 is 2064
    // + 4 + 2, middle and right. 2067 and 2075 would need an across of 3, so they change nothing.
    const struct
    {
        const char* code;
        A across;
        V down;
    } cases[] = {{"2064", A::Left, V::Top},
                 {"2065", A::Center, V::Top},
                 {"2066", A::Right, V::Top},
                 {"2068", A::Left, V::Middle},
                 {"2069", A::Center, V::Middle},
                 {"2070", A::Right, V::Middle},
                 {"2072", A::Left, V::Bottom},
                 {"2073", A::Center, V::Bottom},
                 {"2074", A::Right, V::Bottom},
                 {"2067", created.alignment, created.anchor},
                 {"2075", created.alignment, created.anchor},
                 {"0", created.alignment, created.anchor}};
    for (const auto& c : cases) {
        DocxDocument d;
        ASSERT_TRUE(
            word.addTextLabel(d, {0, 0, 10, 10}, "x", QString::fromUtf8("|CaptionAlignment¡") + c.code, 1)
                .ok());
        const DocxTextFrame& t = shapesOf(d).back()->textFrame;
        EXPECT_EQ(t.alignment, c.across) << c.code;
        EXPECT_EQ(t.anchor, c.down) << c.code;
    }
}

TEST_F(WordExport, TextLabelValueThatDoesNotConvertIsPassedOn)
{
    const Status s = word.addTextLabel(doc, {0, 0, 10, 10}, "x", QString::fromUtf8("|FontBold¡maybe"), 1);
    ASSERT_FALSE(s.ok());
    // A value that cannot be converted gives 13, while one that converts but lies out of range
    // gives 5, as the next test expects.
    EXPECT_EQ(s.error().number, 13);
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller reports it";
}

TEST_F(WordExport, TextLabelNumbersOutsideTheirRangeAreRefused)
{
    const struct
    {
        const char* options;
        const char* message;
    } cases[] = {
        {"|FontSize\u00A1-4", "label 2: FontSize is -4; it must be from 1 to 1638"},
        {"|FontSize\u00A10", "label 2: FontSize is 0"},
        {"|FontSize\u00A1100000", "FontSize is 100000"},
        {"|BorderStyle\u00A11|ToolTipMaxWidth\u00A1-2", "ToolTipMaxWidth is -2"},
        {"|ForeColor\u00A11e300", "ForeColor is 1e+300"},
    };
    for (const auto& c : cases) {
        const Status s = word.addTextLabel(doc, {0, 0, 10, 10}, "x", QString::fromUtf8(c.options), 2);
        ASSERT_FALSE(s.ok()) << c.options;
        EXPECT_EQ(s.error().number, 5);
        EXPECT_TRUE(s.error().description.contains(QLatin1String(c.message)))
            << s.error().description.toStdString();
    }
    // "nan" reads as no number at all.
    const Status nan =
        word.addTextLabel(doc, {0, 0, 10, 10}, "x", QString::fromUtf8("|FontSize\u00A1nan"), 2);
    // NaN compares false with any bound, so a check for too small or too large would not catch it;
    // it is turned away at conversion instead.
    ASSERT_FALSE(nan.ok());
    EXPECT_EQ(nan.error().number, 13);
}

TEST_F(WordExport, FinalizeGroupsTheBubblesOnly)
{
    bubbles(1, 1, 0, 0, 0, 0, 0, 1);
    // Succeeds without making a group, and the bubble stays loose, so a later call can still take
    // it in.
    ASSERT_TRUE(word.groupBubbles(doc).ok());
    EXPECT_EQ(doc.shapeNames(), QStringList{"B_1_0_0"}) << "one bubble is not grouped";

    word.drawIndexMarks(doc, markInput(0, 21, 21, false));
    bubbles(1, 2, 300, 300, 0, 0, 0, 2);
    word.drawCellBoxes(doc, cellBlock(1, 1, 0, 0, 0, 7, 3), labelInput(0), stop, nullptr);
    ASSERT_TRUE(word.groupBubbles(doc).ok());
    // shapeNames lists only loose shapes, so the bubbles are gone from it while the marks and the
    // writing box remain.
    EXPECT_EQ(doc.shapeNames(), QStringList({"Index_1", "Index_2", "Index_3", "Index_4", "X_3_0_0"}));
    QStringList grouped;
    for (const auto& it : doc.items())
        if (const auto* g = std::get_if<DocxGroup>(&it))
            for (const DocxShape& s : g->shapes)
                grouped << s.name;
    // The first bubble joins the later two although the corner marks were drawn between them, and
    // the group keeps the drawing order.
    EXPECT_EQ(grouped, QStringList({"B_1_0_0", "B_2_0_0", "B_2_0_1"}));
}
