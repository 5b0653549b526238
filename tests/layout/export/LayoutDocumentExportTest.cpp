/*
 * Loads the built-in data form into a fixture, exports it with exportLayoutToWord and
 * exportLayoutToSvg into a temporary folder, and reads the files back to check what was drawn.
 * SetUp turns the form's records into elements in twips; expectedShapes and cellCount work out
 * from those same elements what a file must hold, so a test that edits input.elements changes the
 * expectation too. The exporters answer in three ways that the tests compare: the returned
 * outcome, the stop flag, and the lists of notices and failures. Both helpers read the elements as
 * blocks and have to run while no label is in the list.
 */
#include "layout/export/LayoutDocumentExport.h"

#include "layout/LayoutModel.h"
#include "layout/SheetGeometry.h"
#include "layout/export/ExportLabels.h"
#include "layout/export/ExportTestSupport.h"
#include "platform/OfficeTestUtil.h"
#include "support/ScriptedMessages.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <cmath>

using namespace vendrel;
using vendrel::test::parseXml;
using vendrel::test::readZipFile;
using vendrel::test::RecordingProgress;
using vendrel::test::ScriptedMessages;
using vendrel::test::XmlNode;

namespace {

// A shape expected in the document: its name and its place and size in dots.
struct Expected
{
    // expectedShapes fills these by position, so their order matters: {59.5, 65.5, 21, 21} is the
    // first corner mark with margins of 100 dots and cells of 60 x 48.
    double left, top, width, height;
};

// The built-in data form placed on the canvas as the designer loads a layout
// (margins 100, 100): bubble blocks from their first cell, field blocks from
// their edge, positions in twips.
class BuiltinFormExport : public ::testing::Test
{
protected:
    SheetDrawing drawing{SheetUnits(15.0f)};
    LayoutExportInput input;
    QTemporaryDir dir;
    // Tests expect the shown list to stay empty: results reach the caller through the return
    // value, the notices and the failures, and telling the operator is the caller's part.
    ScriptedMessages messages;
    // Goes to the exporters by reference and works both ways: raised by the caller it ends the
    // drawing, and a failure while drawing raises it. Google Test builds a new fixture for each
    // test, so it starts false, but a test that runs several exports has to watch what the last
    // one left in it.
    bool stop = false;

    // A failed ASSERT in here makes Google Test skip the test body, so the tests can rely on 18
    // blocks. The elements keep the order of the records, which the tests use when they pick
    // input.elements[1] or [17].
    void SetUp() override
    {
        Result<Recordset> sheet = BuiltInLayouts::sheetRows(999001);
        ASSERT_TRUE(sheet.ok());
        ASSERT_EQ(sheet->recordCount(), 1);
        auto geometry = SheetGeometry::fromSheetRecord(*sheet, 100, 100);
        ASSERT_TRUE(geometry.ok()) << geometry.error().description.toStdString();
        drawing.setGeometry(*geometry);
        const SheetGeometry& g = drawing.geometry();
        ASSERT_GT(g.spacingX, 0);

        Result<Recordset> blocks = BuiltInLayouts::blockRows("999001");
        ASSERT_TRUE(blocks.ok());
        ASSERT_EQ(blocks->recordCount(), 18);
        for (blocks->moveFirst(); !blocks->eof(); blocks->moveNext()) {
            const LayoutBlock b = LayoutBlock::fromRecord(*blocks);
            ExportBlockElement e;
            // The number becomes part of the shape names, as in B_2_0_0 for block 2, row 0, column
            // 0, so it has to differ from block to block.
            e.index = b.BlockID;
            e.blockType = b.Blocktype;
            e.shape = b.Shape;
            if (isBoxBlockType(b.Blocktype)) {
                // Half a cell is taken off here: with a margin of 100 and a spacing of 60, a BoxX
                // of 60 gives 60 + 100 - 30 = 130 dots, or 624 twips at 4.8 a dot. For these
                // blocks across and down are a size in dots.
                e.left = drawing.dotsToTwips(float(b.BoxX + g.marginLeft - g.spacingX / 2));
                e.top = drawing.dotsToTwips(float(b.BoxY + g.marginTop - g.spacingY / 2));
                e.width = drawing.dotsToTwips(float(b.across));
                e.height = drawing.dotsToTwips(float(b.down));
            } else {
                // For these blocks down and across count cells, and a whole cell is taken off: a
                // BoxX of 60 lands on 100 dots, the left edge of the grid's first column.
                e.rows = b.down;
                e.columns = b.across;
                e.left = drawing.dotsToTwips(float(b.BoxX + g.marginLeft - g.spacingX));
                e.top = drawing.dotsToTwips(float(b.BoxY + g.marginTop - g.spacingY));
            }
            input.elements.push_back(e);
        }
        input.paperSize = "A4";
        input.labelStyle = 1;
        // Half of this size is the 10.5 that expectedShapes subtracts to get from a mark's centre
        // to its corner; change them together.
        input.indexMarkWidth = input.indexMarkHeight = 21;
    }

    // Every shape the layout must give, by name, from the geometry.
    QMap<QString, Expected> expectedShapes() const
    {
        const SheetGeometry& g = drawing.geometry();
        QMap<QString, Expected> out;
        const double cx[] = {g.marginLeft - g.spacingX / 2.0, g.marginLeft + g.gridWidth + g.spacingX / 2.0};
        const double cy[] = {g.marginTop - g.spacingY / 2.0, g.marginTop + g.gridHeight + g.spacingY / 2.0};
        // i % 2 picks left or right and i / 2 top or bottom, so the marks run top left, top right,
        // bottom left, bottom right. With 36 x 65 cells of 60 x 48 dots, Index_4 is centred at 100
        // + 2160 + 30 = 2290 and 100 + 3120 + 24 = 3244.
        for (int i = 0; i < 4; ++i)
            out.insert(QString("Index_%1").arg(i + 1), {cx[i % 2] - 10.5, cy[i / 2] - 10.5, 21, 21});
        for (const ExportElement& element : input.elements) {
            // std::get throws std::bad_variant_access when the element is a label.
            const auto& b = std::get<ExportBlockElement>(element);
            const double x0 = drawing.twipsToDots(b.left), y0 = drawing.twipsToDots(b.top);
            if (isBoxBlockType(b.blockType)) {
                out.insert(QString("RECT_%1").arg(b.index),
                           {x0, y0, drawing.twipsToDots(b.width), drawing.twipsToDots(b.height)});
                continue;
            }
            for (int r = 0; r < b.rows; ++r) {
                for (int c = 0; c < b.columns; ++c) {
                    // Cells of type 7 are boxes that fill the cell; the other cells get a bubble
                    // in the middle, moved in by half of the room that the bubble leaves.
                    if (b.blockType == 7)
                        out.insert(QString("X_%1_%2_%3").arg(b.index).arg(r).arg(c),
                                   {x0 + c * g.spacingX, y0 + r * g.spacingY, g.spacingX, g.spacingY});
                    else
                        out.insert(QString("B_%1_%2_%3").arg(b.index).arg(r).arg(c),
                                   {x0 + c * g.spacingX + (g.spacingX - g.bubbleWidth) / 2.0,
                                    y0 + r * g.spacingY + (g.spacingY - g.bubbleHeight) / 2.0,
                                    double(g.bubbleWidth), double(g.bubbleHeight)});
                }
            }
        }
        return out;
    }

    // Counts the type 7 cells when boxes is true and the bubble cells when it is false: comparing
    // the two booleans keeps a block whose kind matches the question. Field rectangles fall in
    // neither count.
    int cellCount(bool boxes) const
    {
        int n = 0;
        for (const ExportElement& element : input.elements) {
            const auto& b = std::get<ExportBlockElement>(element);
            if (!isBoxBlockType(b.blockType) && (b.blockType == 7) == boxes) n += b.rows * b.columns;
        }
        return n;
    }

    // The names of a written Word document's shapes, in the document's order.
    static QStringList shapeNames(const QString& path)
    {
        QString error;
        const auto anchors = vendrel::test::readAnchors(readZipFile(path).parts["word/document.xml"], &error);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QStringList names;
        for (const auto& a : anchors)
            names << a.name;
        return names;
    }

    // Hidden files are listed as well, so a temporary file left beside the export breaks the
    // comparison. QDir sorts by name unless told otherwise, which gives the tests a fixed order to
    // compare with.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// Dots (300 an inch) as English metric units (914400 an inch).
qint64 emuOf(double dots)
{
    // One dot is 914400 / 300 = 3048 units, so 59.5 dots give 181356.
    return std::llround(dots / 300.0 * 914400.0);
}

} // namespace

// Works from the package inwards: the parts that lead a reader to the document, then the shapes,
// the page set-up and the letters. ASSERT guards what later lines build on, such as a body that
// parses; EXPECT lets the other differences be reported together.
TEST_F(BuiltinFormExport, DocxIsAPackageWithOneShapePerElementAtItsPlace)
{
    const QString path = dir.filePath("999001 DATA FORM 2503.docx");
    ASSERT_EQ(exportLayoutToWord(drawing, input, path, stop), LayoutExportOutcome::Written);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('\n').toStdString();

    const auto zip = readZipFile(path);
    ASSERT_TRUE(zip.ok()) << zip.error.toStdString();
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml"})
        EXPECT_TRUE(zip.parts.contains(part)) << part;
    QString error;
    const XmlNode types = parseXml(zip.parts["[Content_Types].xml"], &error);
    ASSERT_TRUE(error.isEmpty());
    EXPECT_NE(types.findFirst("Override"), nullptr);
    const XmlNode rels = parseXml(zip.parts["_rels/.rels"], &error);
    ASSERT_TRUE(error.isEmpty());
    EXPECT_EQ(rels.findFirst("Relationship")->attr("Target"), "word/document.xml");

    const QByteArray body = zip.parts["word/document.xml"];
    const auto anchors = vendrel::test::readAnchors(body, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QMap<QString, Expected> expected = expectedShapes();
    // Equal counts, names that are all expected and no name twice together mean that both sets
    // match one to one, so a missing shape is found without a second loop over the expected map.
    ASSERT_EQ(anchors.size(), size_t(expected.size()));
    // Reaches the same total from rows and columns instead of names. Two shapes with one name
    // would replace each other in the map and leave it smaller than this sum.
    EXPECT_EQ(expected.size(), 4 + cellCount(false) + cellCount(true) + 1) << "one field rectangle (Info)";
    // Positions to a thousandth of a point.
    const auto near = [](qint64 emu, double dots) { return std::llabs(emu - emuOf(dots)) <= 13; };
    QSet<QString> seen;
    for (const auto& a : anchors) {
        const std::string name = a.name.toStdString();
        ASSERT_TRUE(expected.contains(a.name)) << name;
        EXPECT_FALSE(seen.contains(a.name)) << name;
        seen.insert(a.name);
        // The map is const, so the brackets return a copy, which this reference keeps alive. For
        // an unknown name the copy would hold zeros; the ASSERT above rules that out.
        const Expected& e = expected[a.name];
        EXPECT_EQ(a.horizontalFrom, "page");
        EXPECT_EQ(a.verticalFrom, "page");
        // A point is 12700 units and a thousandth of it 12.7, hence the tolerance of 13: enough
        // for rounding, far too little to hide a shift of one dot, 3048 units.
        EXPECT_TRUE(near(a.left, e.left)) << name << " " << a.left << " " << emuOf(e.left);
        EXPECT_TRUE(near(a.top, e.top)) << name << " " << a.top << " " << emuOf(e.top);
        EXPECT_TRUE(near(a.width, e.width)) << name << " " << a.width;
        EXPECT_TRUE(near(a.height, e.height)) << name << " " << a.height;
    }
    // The text area is the grid of 36 x 65 cells of 60 x 48 dots from the
    // margins of 100 dots: A4 is 11906 x 16838 twips, a dot 4.8 twips.
    const qsizetype at = body.indexOf("<w:pgMar ");
    ASSERT_GE(at, 0);
    // Right is 11906 - 4.8 x (100 + 36 x 60) = 1058, bottom is 16838 - 4.8 x (100 + 65 x 48) =
    // 1382, and left and top are 100 x 4.8 = 480. Comparing the start of the tag fixes the order
    // of the attributes too.
    EXPECT_TRUE(body.mid(at).startsWith(
        "<w:pgMar w:top=\"480\" w:right=\"1058\" w:bottom=\"1382\" w:left=\"480\" w:header=\"720\""))
        << body.mid(at, 120).toStdString();
    // The section: a new page, portrait A4, top-aligned, left to right, and
    // none of the header, footer or book-fold variants switched on.
    const qsizetype sect = body.indexOf("<w:sectPr>");
    ASSERT_GE(sect, 0);
    // The section is cut out first so that the words searched for below cannot be found elsewhere
    // in the body.
    const QByteArray section = body.mid(sect, body.indexOf("</w:sectPr>", sect) - sect);
    for (const char* on : {"<w:type w:val=\"nextPage\"/>", "<w:vAlign w:val=\"top\"/>", "w:code=\"9\""})
        EXPECT_TRUE(section.contains(on)) << on << " in " << section.toStdString();
    for (const char* off : {"orient", "titlePg", "bidi", "lnNumType", "textDirection", "rtlGutter"})
        EXPECT_FALSE(section.contains(off)) << off;
    for (const auto& [name, part] : zip.parts.asKeyValueRange())
        for (const char* off : {"evenAndOddHeaders", "mirrorMargins", "bookFold", "printTwoOnOne"})
            EXPECT_FALSE(part.contains(off)) << off << " in " << name.toStdString();
    // Labels of the letter grid of the name (block 2): A to Z down each column.
    QStringList firstColumn;
    // The underscore after the 2 keeps blocks such as 20 out, and the ending takes column 0 alone,
    // since column 10 ends in _10. The anchors are in document order, so the first and last labels
    // are the top and bottom of the column.
    for (const auto& a : anchors)
        if (a.name.startsWith("B_2_") && a.name.endsWith("_0")) firstColumn << a.texts.join("");
    EXPECT_EQ(firstColumn.size(), 26);
    EXPECT_EQ(firstColumn.first(), "A");
    EXPECT_EQ(firstColumn.last(), "Z");
    EXPECT_EQ(filesInDir(), QStringList{"999001 DATA FORM 2503.docx"});
}

// "Timeline" ticked, and a block whose first bubbles stand in the grid's
// first column, as the designer allows: the document draws the four corner
// marks and the elements, and nothing of it lies over a bubble.
TEST_F(BuiltinFormExport, TimelineBoxDrawsNothingOverTheBubbles)
{
    const SheetGeometry& g = drawing.geometry();
    ExportBlockElement edge;
    edge.index = 40;
    edge.blockType = 0;
    edge.rows = 6; // rows 1 to 6, above the form's own blocks
    edge.columns = 4;
    edge.left = drawing.dotsToTwips(float(g.marginLeft));
    edge.top = drawing.dotsToTwips(float(g.marginTop + g.spacingY));
    // Added before expectedShapes runs, so the 6 x 4 = 24 bubbles of this block are part of the
    // expected count below.
    input.elements.push_back(edge);
    // In the SVG this setting adds marks, as the next test counts. In the Word document it must
    // change neither the number of shapes nor the notices.
    input.timelineMarks = true;
    const QString path = dir.filePath("timeline.docx");
    QStringList notices;
    ASSERT_EQ(exportLayoutToWord(drawing, input, path, stop, nullptr, &notices),
              LayoutExportOutcome::Written);
    EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();

    QString error;
    const auto anchors = vendrel::test::readAnchors(readZipFile(path).parts["word/document.xml"], &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(anchors.size(), size_t(expectedShapes().size())) << "the corner marks and the elements only";
    std::vector<const vendrel::test::DrawingAnchor*> bubbles, others;
    for (const auto& a : anchors)
        (a.name.startsWith("B_") ? bubbles : others).push_back(&a);
    // With no bubbles the loops below would pass without comparing anything.
    ASSERT_GT(bubbles.size(), 40u);
    int inFirstColumn = 0;
    for (const auto* b : bubbles) {
        // The comparison adds 0 or 1. Its limit is the right edge of column 0, 100 + 60 = 160
        // dots, so the six rows of the added block must turn up here.
        inFirstColumn += b->left < emuOf(g.marginLeft + g.spacingX);
        for (const auto* o : others) {
            // Two shapes overlap when each starts before the other ends, on both axes. The strict
            // signs let shapes touch along an edge.
            const bool overlaps = o->left < b->left + b->width && b->left < o->left + o->width &&
                                  o->top < b->top + b->height && b->top < o->top + o->height;
            EXPECT_FALSE(overlaps) << o->name.toStdString() << " over " << b->name.toStdString();
        }
    }
    EXPECT_GE(inFirstColumn, 6) << "bubbles stand in the grid's first column";
}

TEST_F(BuiltinFormExport, DrawingHoldsTheSameElementsAndParses)
{
    const QString path = dir.filePath("999001 DATA FORM 2503.svg");
    input.timelineMarks = true;
    ASSERT_EQ(exportLayoutToSvg(drawing, input, path, stop), LayoutExportOutcome::Written);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('\n').toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString error;
    const XmlNode svg = parseXml(f.readAll(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The root has two children, the labels first and the drawn shapes second; the counts below
    // depend on that order.
    ASSERT_EQ(svg.children.size(), 2u);
    const XmlNode& labels = svg.children[0];
    const XmlNode& work = svg.children[1];
    const SheetGeometry& g = drawing.geometry();
    // Timeline marks: one per grid row but the first and the last.
    const int timeline = g.gridRows - 2;
    EXPECT_EQ(work.findAll("ellipse").size(), size_t(cellCount(false)));
    // With 65 grid rows there are 63 timeline marks. They share the rect element with the four
    // corner marks, the type 7 cells and the one field rectangle, so one sum covers them.
    EXPECT_EQ(work.findAll("rect").size(), size_t(4 + timeline + cellCount(true) + 1));
    // bubbleLabel may return no value for a cell, and such a cell gets no text element, so the
    // labels are counted one by one instead of taking the number of bubbles.
    int labelled = 0;
    for (const ExportElement& element : input.elements) {
        const auto& b = std::get<ExportBlockElement>(element);
        if (isBoxBlockType(b.blockType) || b.blockType == 7) continue;
        for (int r = 0; r < b.rows; ++r)
            for (int c = 0; c < b.columns; ++c)
                labelled += bubbleLabel(b.blockType, r, c, input.numericFromOne != 0).has_value();
    }
    EXPECT_EQ(labels.findAll("text").size(), size_t(labelled));
    EXPECT_EQ(work.findAll("text").size(), 0u);
    // One locked group per bubble or box block, and one for the timeline marks.
    int groups = 0;
    for (const XmlNode* n : work.findAll("g"))
        groups += n->attr("http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd", "insensitive") == "true";
    // The form's 18 blocks less its one field rectangle leave 17.
    EXPECT_EQ(groups, 17 + 1);
}

TEST_F(BuiltinFormExport, LabelsAreWrittenToTheDocumentOnly)
{
    ExportLabelElement label;
    label.index = 4;
    // At 4.8 twips a dot, 1440 and 720 are 300 and 150 dots, and the size of 960 x 240 is 200 x 50
    // dots, the numbers compared below.
    label.left = 1440;
    label.top = 720;
    label.width = 960;
    label.height = 240;
    label.text = "SCHOOL";
    label.options = QString::fromUtf8("|FontSize¡10");
    input.elements = {label};
    const QString docx = dir.filePath("a.docx"), svg = dir.filePath("a.svg");
    ASSERT_EQ(exportLayoutToWord(drawing, input, docx, stop), LayoutExportOutcome::Written);
    ASSERT_EQ(exportLayoutToSvg(drawing, input, svg, stop), LayoutExportOutcome::Written);
    QString error;
    const XmlNode document = parseXml(readZipFile(docx).parts["word/document.xml"], &error);
    const auto anchors = document.findAll("anchor");
    // Four corner marks and the label. Elements are drawn after the marks, which is why back() is
    // the label.
    ASSERT_EQ(anchors.size(), 5u);
    const XmlNode* box = anchors.back();
    EXPECT_EQ(box->child("docPr")->attr("name"), "TextBox4");
    EXPECT_EQ(box->child("positionH")->child("posOffset")->text.toLongLong(), emuOf(300));
    EXPECT_EQ(box->child("positionV")->child("posOffset")->text.toLongLong(), emuOf(150));
    EXPECT_EQ(box->child("extent")->attr("cx").toLongLong(), emuOf(200));
    EXPECT_EQ(box->child("extent")->attr("cy").toLongLong(), emuOf(50));
    EXPECT_EQ(box->findFirst("t")->text, "SCHOOL");
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("SCHOOL"));
}

// A stop keeps the document drawn so far, in both kinds.
TEST_F(BuiltinFormExport, AStopKeepsTheDocumentDrawnSoFar)
{
    for (bool svg : {false, true}) {
        const QString path = dir.filePath(svg ? "stopped.svg" : "stopped.docx");
        RecordingProgress progress;
        // A flag of its own for each pass: the stop raised in the Word pass would otherwise end
        // the SVG pass before its first cell.
        bool flag = false;
        int cells = 0;
        progress.onValue = [&](int v) {
            // A reported value of 0 is not a cell and is skipped. The flag goes up while the 100th
            // value is being reported, and that cell still belongs to the document, as the count
            // of 100 shapes below shows.
            if (v > 0 && ++cells == 100) flag = true; // the operator's stop part-way through a block
        };
        const auto outcome = svg ? exportLayoutToSvg(drawing, input, path, flag, &progress)
                                 : exportLayoutToWord(drawing, input, path, flag, &progress);
        EXPECT_EQ(outcome, LayoutExportOutcome::Written);
        EXPECT_EQ(cells, 100) << "no cell is drawn after the stop";
        EXPECT_FALSE(progress.visible);
        ASSERT_TRUE(QFile::exists(path));
        if (!svg) {
            const QByteArray body = test::readZipFile(path).parts.value(QStringLiteral("word/document.xml"));
            EXPECT_EQ(body.count("name=\"B_") + body.count("name=\"X_"), 100)
                << "the cells drawn before the stop";
        }
    }
    EXPECT_EQ(filesInDir(), (QStringList{QStringLiteral("stopped.docx"), QStringLiteral("stopped.svg")}));
    EXPECT_TRUE(messages.shown.isEmpty());

    // A drawing stopped before its first element is still a drawing, in
    // place of an older file of that name.
    const QString older = dir.filePath("older.svg");
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("previous");
    f.close();
    bool flag = true;
    // The flag is up before the export begins and the outcome is still Written: a stop is no
    // failure, and the old text gives way to an SVG document.
    EXPECT_EQ(exportLayoutToSvg(drawing, input, older, flag), LayoutExportOutcome::Written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<svg"));
}

// The failure stops the drawing as a stop does: what was drawn is kept.
TEST_F(BuiltinFormExport, TimelineOnATooFineGridStopsTheDrawingWithAFailure)
{
    drawing.geometry().spacingY = 0.5f;
    // The sizes that follow from the spacing are worked out again, so this call has to come after
    // the change.
    drawing.geometry().deriveSizes();
    input.timelineMarks = true;
    const QString path = dir.filePath("fine.svg");
    std::vector<ExportFailure> failures;
    // Written and a failure come together here, because a file with part of the drawing exists. A
    // caller that looks at the outcome alone would miss the failure.
    EXPECT_EQ(exportLayoutToSvg(drawing, input, path, stop, nullptr, &failures),
              LayoutExportOutcome::Written);
    EXPECT_TRUE(stop);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].text().contains("timeline marks")) << failures[0].text().toStdString();
    EXPECT_TRUE(messages.shown.isEmpty()) << "the caller tells the operator";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("<ellipse"), 0) << "no block is drawn after the failure";
}

// An element the document cannot hold is left out and named; the rest of
// the document is written all the same.
TEST_F(BuiltinFormExport, ABubbleBlockThatCannotBeDrawnStopsTheExportAndIsNamed)
{
    auto& second = std::get<ExportBlockElement>(input.elements[1]);
    // This shape makes the Word export of the second block fail. Unlike a label that cannot be
    // drawn, which costs a notice, a block raises stop, so the label added behind the blocks is
    // not reached.
    second.shape = 7;
    const auto& before = std::get<ExportBlockElement>(input.elements[0]);
    // Worked out before the push_back below, which may move the elements and leave both references
    // dangling. The count is 0 when the first block's shapes are not named B_.
    const int bubblesBefore =
        isBoxBlockType(before.blockType) || before.blockType == 7 ? 0 : before.rows * before.columns;
    ExportLabelElement label;
    label.index = 9;
    label.width = label.height = 1440;
    label.text = "After";
    input.elements.push_back(label);
    const QString path = dir.filePath("stopped.docx");
    QStringList notices;
    std::vector<ExportFailure> failures;
    ASSERT_EQ(exportLayoutToWord(drawing, input, path, stop, nullptr, &notices, &failures),
              LayoutExportOutcome::Written);
    EXPECT_TRUE(stop) << "no further element is drawn";
    EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].text().startsWith("Error ")) << failures[0].text().toStdString();
    EXPECT_TRUE(failures[0].text().endsWith(") in procedure WordPrintBubbles"))
        << failures[0].text().toStdString();
    const QStringList names = shapeNames(path);
    EXPECT_TRUE(names.contains("Index_4")) << "what was drawn before the failure stays";
    EXPECT_EQ(names.filter(QRegularExpression("^B_")).size(), bubblesBefore) << names.join(' ').toStdString();
    EXPECT_FALSE(names.contains("TextBox9"));
}

TEST_F(BuiltinFormExport, LabelsThatCannotBeDrawnAreNamedNotTheDocumentLost)
{
    // Counted before the labels are added, since cellCount would throw on them.
    const int bubbles = cellCount(false);
    ExportLabelElement label;
    label.index = 3;
    label.width = label.height = 1440;
    label.text = "Class";
    label.options = QString::fromUtf8("|FontSize¡large|");
    input.elements.push_back(label);
    ExportLabelElement good = label;
    good.index = 4;
    good.text = "School";
    good.options = QString::fromUtf8("|FontSize¡10|");
    input.elements.push_back(good);
    const QString path = dir.filePath("partial.docx");
    QStringList notices;
    std::vector<ExportFailure> failures;
    ASSERT_EQ(exportLayoutToWord(drawing, input, path, stop, nullptr, &notices, &failures),
              LayoutExportOutcome::Written);
    // The streamed text is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(failures.empty()) << failures.front().text().toStdString();
    EXPECT_FALSE(stop);
    ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
    EXPECT_TRUE(notices[0].startsWith("Label 3 \"Class\" was left out: Type mismatch (label 3: FontSize is "
                                      "\"large\", not a number)"))
        << notices[0].toStdString();
    const QStringList names = shapeNames(path);
    EXPECT_FALSE(names.contains("TextBox3"));
    EXPECT_TRUE(names.contains("TextBox4"));
    EXPECT_EQ(names.filter(QRegularExpression("^B_")).size(), bubbles) << "every block's bubbles";

    // A folder that does not exist.
    input.elements.pop_back();
    input.elements.pop_back();
    const QString nowhere = dir.filePath("missing/folder/a.svg");
    failures.clear();
    EXPECT_EQ(exportLayoutToSvg(drawing, input, nowhere, stop, nullptr, &failures),
              LayoutExportOutcome::Failed);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].text().endsWith("in procedure ExportLayoutToDrawing"));
}

namespace {

// Impossible numbers are refused before anything is drawn, with a message
// naming the element and the value, and neither export writes a file; no
// "nan" or negative size reaches a document.
TEST_F(BuiltinFormExport, ImpossibleNumbersAreRefusedBeforeAnythingIsWritten)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pairs a change to a good layout with the words its failure must contain. Messages count
    // elements from 1 and the code from 0, so elements[2] is reported as element 3.
    const struct
    {
        std::function<void(SheetDrawing&, LayoutExportInput&)> spoil;
        const char* message;
    } cases[] = {
        {[&](SheetDrawing& d, LayoutExportInput&) { d.geometry().spacingY = nan; },
         "the vertical spacing is nan"},
        {[](SheetDrawing& d, LayoutExportInput&) { d.geometry().spacingX = -60; },
         "the horizontal spacing is -60"},
        {[](SheetDrawing& d, LayoutExportInput&) { d.geometry().bubbleWidth = -42; },
         "the bubble size is -42"},
        {[&](SheetDrawing&, LayoutExportInput& in) {
             std::get<ExportBlockElement>(in.elements[2]).top = nan;
         },
         "element 3 (block): its top edge is nan twips"},
        {[](SheetDrawing&, LayoutExportInput& in) {
             std::get<ExportBlockElement>(in.elements[17]).width = -600;
         },
         "element 18 (block): its width is -600 twips"},
        {[](SheetDrawing&, LayoutExportInput& in) {
             std::get<ExportBlockElement>(in.elements[0]).left = 1e9f;
         },
         "element 1 (block): its left edge is 1000000000 twips"},
        {[](SheetDrawing&, LayoutExportInput& in) {
             // The columns stay as loaded, and the message gives both numbers, hence the 35.
             std::get<ExportBlockElement>(in.elements[1]).rows = -26;
         },
         "element 2 (block): -26 rows x 35 columns"},
        {[](SheetDrawing&, LayoutExportInput& in) { in.indexMarkWidth = -21; },
         "the index mark size is -21 x 21"},
        {[](SheetDrawing&, LayoutExportInput& in) { in.labelFontSize = -5; }, "the label font size is -5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Working on copies keeps one case's change out of the next and leaves the fixture's
        // layout good for the last check.
        SheetDrawing spoilt = drawing;
        LayoutExportInput in = input;
        c.spoil(spoilt, in);
        std::vector<ExportFailure> failures;
        // Lowered for each case. The SVG export then runs with whatever the Word export left in
        // the flag and has to fail all the same.
        stop = false;
        const QString docx = dir.filePath("refused.docx"), svg = dir.filePath("refused.svg");
        EXPECT_EQ(exportLayoutToWord(spoilt, in, docx, stop, nullptr, nullptr, &failures),
                  LayoutExportOutcome::Failed);
        EXPECT_EQ(exportLayoutToSvg(spoilt, in, svg, stop, nullptr, &failures), LayoutExportOutcome::Failed);
        // Both calls add to the same list, so the Word failure is first and the SVG failure
        // second.
        ASSERT_EQ(failures.size(), 2u);
        EXPECT_TRUE(failures[0].text().contains(QLatin1String(c.message)))
            << failures[0].text().toStdString();
        EXPECT_TRUE(failures[0].text().endsWith("in procedure ExportLayoutToWord"));
        EXPECT_TRUE(failures[1].text().contains(QLatin1String(c.message)));
        EXPECT_TRUE(failures[1].text().endsWith("in procedure ExportLayoutToDrawing"));
        EXPECT_TRUE(filesInDir().isEmpty());
    }
    // The unchanged layout passes, so the refusals above come from the changed numbers and not
    // from a check that refuses everything.
    EXPECT_TRUE(validateLayoutExport(drawing.geometry(), input).ok());
}

} // namespace

namespace {

// The exports place everything in dots of 1/300 inch whatever the screen's
// pixel size: with 12 twips per pixel the files are those of the usual screen.
TEST_F(BuiltinFormExport, ScreenPixelSizeDoesNotScaleTheFiles)
{
    input.timelineMarks = true;
    // Shares the geometry in dots and differs in the pixel size alone, 12 twips where the fixture
    // has 15.
    const SheetDrawing finer(SheetUnits(12), drawing.geometry());
    const QString usualSvg = dir.filePath("usual.svg"), finerSvg = dir.filePath("finer.svg");
    ASSERT_EQ(exportLayoutToSvg(drawing, input, usualSvg, stop), LayoutExportOutcome::Written);
    ASSERT_EQ(exportLayoutToSvg(finer, input, finerSvg, stop), LayoutExportOutcome::Written);
    QFile a(usualSvg), b(finerSvg);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray usual = a.readAll();
    // Equal to the last byte, so nothing in the file may depend on its path or the time of writing
    // either.
    EXPECT_EQ(usual, b.readAll());

    // The block at the canvas's one-inch point lies at 300 dots in the drawing.
    auto& first = std::get<ExportBlockElement>(input.elements[0]);
    first.left = first.top = 1440;
    // A single cell, so its place is the block's own corner: 1440 / 4.8 = 300 dots.
    first.rows = first.columns = 1;
    ASSERT_EQ(exportLayoutToSvg(finer, input, finerSvg, stop), LayoutExportOutcome::Written);
    QFile c(finerSvg);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    const QByteArray moved = c.readAll();
    // Writing boxes cover whole cells of 60 x 48 dots from the corner.
    EXPECT_TRUE(moved.contains("x=\"300\" y=\"300\" width=\"60\" height=\"48\""))
        << moved.left(3000).toStdString();

    const QString usualDocx = dir.filePath("usual.docx"), finerDocx = dir.filePath("finer.docx");
    ASSERT_EQ(exportLayoutToWord(drawing, input, usualDocx, stop), LayoutExportOutcome::Written);
    ASSERT_EQ(exportLayoutToWord(finer, input, finerDocx, stop), LayoutExportOutcome::Written);
    // The unpacked part is compared and not the package, because zip entries also carry a
    // modification time that can differ between two runs.
    EXPECT_EQ(readZipFile(usualDocx).parts["word/document.xml"],
              readZipFile(finerDocx).parts["word/document.xml"]);
    EXPECT_TRUE(messages.shown.isEmpty());
}

} // namespace
