// The SVG document of a layout: numbers, index marks, cells, bubbles and
// their characters, the colour modes, pictures, the background and the
// document's frame, read back with an XML reader.

#include "layout/export/LayoutSvgWriter.h"

#include "layout/export/ExportTestSupport.h"

#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

using namespace vendrel;
using vendrel::test::RecordingProgress;

namespace {

// One element as read back. parentId is the id of the element directly around it and is empty for
// the root or when that parent has no id.
struct SvgElement
{
    QString name;
    QString parentId;
    QString text;
    std::map<QString, QString> attributes;
    QString operator[](const char* name) const
    {
        // The parameter hides the member of the same name here. A missing attribute gives an empty
        // string, so a comparison with "" cannot tell a missing attribute from an empty one.
        const auto it = attributes.find(QString::fromLatin1(name));
        return it == attributes.end() ? QString() : it->second;
    }
};

// Every element of the document by id, in document order; an error when
// the document is not well-formed.
struct ParsedSvg
{
    QString error;
    std::vector<SvgElement> elements;
    const SvgElement* byId(const QString& id) const
    {
        // A plain search that returns the first match. The pointer leads into this object's list,
        // so the ParsedSvg has to outlive it, and the tests check it against nullptr before they
        // read through it where absence is possible.
        for (const SvgElement& e : elements)
            if (e[("id")] == id) return &e;
        return nullptr;
    }
    std::vector<const SvgElement*> childrenOf(const QString& id) const
    {
        // Direct children only, in document order. An unknown id gives an empty list, just like a
        // group with nothing in it, so a test that must tell them apart asks byId first.
        std::vector<const SvgElement*> out;
        for (const SvgElement& e : elements)
            if (e.parentId == id) out.push_back(&e);
        return out;
    }
};

// Flattens the document into a list while a stack follows the nesting. A start tag records the
// element and its parent, text goes to the innermost open element, and an end tag closes it.
// Malformed input ends the loop and leaves the reader's message in error.
ParsedSvg parse(const QByteArray& document)
{
    ParsedSvg out;
    QXmlStreamReader xml(document);
    // Indices and not pointers, because adding to the elements can move them in memory.
    std::vector<size_t> open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            SvgElement e;
            e.name = xml.name().toString();
            if (!open.empty()) e.parentId = out.elements[open.back()]["id"];
            // The qualified name keeps the prefix, so a picture's data is found under
            // "xlink:href".
            for (const QXmlStreamAttribute& a : xml.attributes())
                e.attributes[a.qualifiedName().toString()] = a.value().toString();
            out.elements.push_back(e);
            open.push_back(out.elements.size() - 1);
        } else if (xml.isCharacters() && !open.empty()) {
            // Appended, not assigned: the reader may hand over one text in several pieces.
            out.elements[open.back()].text += xml.text().toString();
        } else if (xml.isEndElement()) {
            open.pop_back();
        }
    }
    if (xml.hasError()) out.error = xml.errorString();
    return out;
}

// Margins 30, spacing 18 pixels (100 dots and 60 dots), grid 10 x 20 cells,
// bubbles 13 x 12 pixels.
SvgSheetGeometry sampleGeometry()
{
    // Sizes fit together by hand: 10 x 18 = 180 and 20 x 18 = 360. Tests that give positions of
    // 1600 and 3200 twips start their blocks at 100 and 200 pixels.
    SvgSheetGeometry g;
    g.sheetId = 1234001;
    g.marginLeft = 30;
    g.marginTop = 30;
    g.spacingX = 18;
    g.spacingY = 18;
    g.gridWidth = 180;
    g.gridHeight = 360;
    g.bubbleWidth = 13;
    g.bubbleHeight = 12;
    return g;
}

// The float form keeps seven significant digits and the double form fifteen, without trailing
// zeros or an exponent. So 123456789 as a float is padded to 123456800, and 0.1 + 0.2 as a double
// loses its rounding tail.
TEST(LayoutSvgWriter, NumbersAreShortPlainDecimals)
{
    const struct
    {
        double value;
        bool single;
        const char* text;
    } cases[] = {
        {30, true, "30"},
        {0.3, true, "0.3"},
        {37.5, true, "37.5"},
        {6.2625, true, "6.2625"},
        {17.86875, true, "17.86875"},
        {-2, true, "-2"},
        {0.00001234, true, "0.00001234"},
        {123456789, true, "123456800"},
        {0.1 + 0.2, false, "0.3"},
        {1.0 / 3, false, "0.333333333333333"},
        {1.0 / 3, true, "0.3333333"},
    };
    for (const auto& c : cases) {
        // The cast picks the overload, which is what decides the number of digits.
        const QString text = c.single ? svgNumber(float(c.value)) : svgNumber(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.value;
    }
    EXPECT_EQ(svgNumber(7), "7");
}

// Canvas twips become SVG pixels at 90/96 of a screen pixel: an OCR block
// at 1600, 3200 twips, 1600 x 480, lies at 100, 200 and is 100 x 30.
TEST(LayoutSvgWriter, TwipsToPixels)
{
    const LayoutSvgWriter at15(SvgSheetGeometry{});
    const struct
    {
        float twips, pixels;
    } cases[] = {{1600, 100}, {3200, 200}, {480, 30}, {15, 0.9375f}, {0, 0}, {-160, -10}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(at15.twipsToPixels(c.twips), c.pixels) << c.twips;
    // A screen pixel of 12 twips makes the same length longer: 1600 / 12 = 133.33 screen pixels,
    // times 90/96 is 125, where 15 twips give 100.
    const LayoutSvgWriter at12(SvgSheetGeometry{}, 12);
    EXPECT_FLOAT_EQ(at12.twipsToPixels(1600), 125);
}

TEST(LayoutSvgWriter, SheetGeometryIsScaledToNinetyPixelsPerInch)
{
    SheetGeometry sheet;
    sheet.sheetId = 1234005;
    sheet.marginLeft = 100;
    sheet.marginTop = 105; // 31.5 -> 32 (half to even)
    sheet.gridColumns = 37;
    sheet.gridRows = 42;
    sheet.spacingX = 50;
    sheet.spacingY = 70;
    sheet.bubblePercent = {70, 70};
    sheet.deriveSizes(); // bubbles 35 x 49 dots
    // Dots are multiplied by 90/300 = 0.3. Margins and bubbles become whole pixels, while spacing
    // and grid size keep their fractions: the grid is 37 x 50 x 0.3 = 555 wide and 42 x 70 x 0.3 =
    // 882 high.
    const SvgSheetGeometry g = SvgSheetGeometry::fromSheet(sheet);
    EXPECT_EQ(g.sheetId, 1234005);
    EXPECT_EQ(g.marginLeft, 30);
    EXPECT_EQ(g.marginTop, 32);
    EXPECT_FLOAT_EQ(g.spacingX, 15);
    EXPECT_FLOAT_EQ(g.spacingY, 21);
    EXPECT_FLOAT_EQ(g.gridWidth, 555);
    EXPECT_FLOAT_EQ(g.gridHeight, 882);
    EXPECT_EQ(g.bubbleWidth, 10);  // 10.5 -> 10
    EXPECT_EQ(g.bubbleHeight, 15); // 14.7
}

// The marks sit half a cell diagonally outside each corner of the grid,
// the style sheet first; a mark size of 0 or below is written as it is.
TEST(LayoutSvgWriter, IndexMarksAndStyleSheet)
{
    LayoutSvgWriter writer(sampleGeometry());
    writer.addStyles("Courier New", 5);
    // Size 7 at 90/96 is 6.5625, and 0.3 less gives 6.2625, the 0.3 being the stroke width in the
    // style sheet. The first centre is 30 - 9 = 21, so the corner is 21 - 3.13125 = 17.86875. On
    // the far side 30 + 180 + 9 - 3.13125 = 215.86875 is cut to seven digits, 215.8687.
    writer.addIndexMarks(7, 7);
    const ParsedSvg svg = parse(writer.finish());
    ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();

    const struct
    {
        const char* id;
        const char* x;
        const char* y;
    } marks[] = {{"index1", "17.86875px", "17.86875px"},
                 {"index2", "215.8687px", "17.86875px"},
                 {"index3", "17.86875px", "395.8687px"},
                 {"index4", "215.8687px", "395.8687px"}};
    for (const auto& m : marks) {
        const SvgElement* e = svg.byId(m.id);
        ASSERT_NE(e, nullptr) << m.id;
        EXPECT_EQ(e->parentId, "gIndexs");
        EXPECT_EQ((*e)["x"], m.x) << m.id;
        EXPECT_EQ((*e)["y"], m.y) << m.id;
        EXPECT_EQ((*e)["width"], "6.2625px");
        EXPECT_EQ((*e)["height"], "6.2625px");
        // The colour comes from the class on the group, so the mark itself carries no fill.
        EXPECT_EQ((*e)["fill"], "");
    }
    EXPECT_EQ((*svg.byId("gIndexs"))["class"], "gidxblk");

    const SvgElement& style = svg.elements[2]; // svg, defs, style
    ASSERT_EQ(style.name, "style");
    EXPECT_EQ(style["type"], "text/css");
    // Exactly the eight rules, in their order, each after a line break and one
    // more at the end (a reader sees CR as LF).
    const QString font = QStringLiteral("font-family:Courier New; font-size:6.25px; }");
    EXPECT_EQ(style.text,
              QStringLiteral("\n.gidxblk {fill: #000000; stroke: #000000; stroke-width: .3px; }"
                             "\n.gboxblk {fill: none; stroke: #000000; stroke-width: .3px; }"
                             "\n.gbblblk {fill: none; stroke: #000000; stroke-width: .3px; }"
                             "\n.gtxtblk {fill: #000000; ") +
                  font +
                  QStringLiteral("\n.gidxmgt {fill: #FF00FF; stroke: #FF00FF; stroke-width: .3px; }"
                                 "\n.gboxmgt {fill: none; stroke: #FF00FF; stroke-width: .3px; }"
                                 "\n.gbblmgt {fill: none; stroke: #FF00FF; stroke-width: .3px; }"
                                 "\n.gtxtmgt {fill: #FF00FF; ") +
                  font + QStringLiteral("\n"));

    // A second writer is needed because the first one was finished above. It also shows that marks
    // can be added without a style sheet.
    LayoutSvgWriter odd(sampleGeometry());
    odd.addIndexMarks(0, -2);
    const ParsedSvg oddSvg = parse(odd.finish());
    EXPECT_EQ((*oddSvg.byId("index1"))["width"], "0px");
    EXPECT_EQ((*oddSvg.byId("index1"))["height"], "-2px");
}

TEST(LayoutSvgWriter, DocumentFrameStatesTheA4PageAndTheSheet)
{
    LayoutSvgWriter writer(sampleGeometry());
    writer.addStyles("Courier New", 5);
    const QByteArray doc = writer.finish();
    // Splitting at the line feed leaves the carriage return on each line, which is why the
    // expected lines end in \r.
    const QList<QByteArray> lines = doc.split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r");
    EXPECT_TRUE(lines[1].startsWith("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\""));
    // The root's id is the sheet number. The viewBox is the A4 page at 90 pixels an inch: 210 /
    // 25.4 x 90 = 744.094 and 297 / 25.4 x 90 = 1052.362.
    EXPECT_EQ(lines[2], "<svg id=\"1234001\" xmlns:svg=\"http://www.w3.org/2000/svg\" "
                        "xmlns=\"http://www.w3.org/2000/svg\"  xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                        "width=\"210mm\" height=\"297mm\" viewBox=\"0 0 744.09448 1052.3622\" "
                        "version=\"1.1\">\r");
    EXPECT_TRUE(doc.endsWith("</svg>"));
    EXPECT_EQ(doc.count("<svg"), 1);
    EXPECT_TRUE(writer.finish().isEmpty()) << "a finished writer writes nothing more";
}

TEST(LayoutSvgWriter, CellBlockTilesItsCells)
{
    LayoutSvgWriter writer(sampleGeometry());
    bool stop = false;
    ASSERT_TRUE(writer.addCellBlock("box75", 3, 4, 1600, 3200, stop).ok());
    const ParsedSvg svg = parse(writer.finish());
    ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();
    EXPECT_EQ((*svg.byId("box75"))["class"], "gboxblk");
    const auto cells = svg.childrenOf("box75");
    // Rows and columns in the ids count from 0 and the cells run row by row, so 3 rows of 4 end
    // with r2c3.
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ((*cells.front())["id"], "box75r0c0");
    EXPECT_EQ((*cells.back())["id"], "box75r2c3");
    const SvgElement* last = svg.byId("box75r2c3");
    EXPECT_EQ((*last)["x"], "154px"); // 100 + 3 x 18
    EXPECT_EQ((*last)["y"], "236px"); // 200 + 2 x 18
    EXPECT_EQ((*last)["width"], "18px");
}

// The characters of each block type, by row and column, with the digit
// order; the printing modes choose colours and whether characters show.
TEST(LayoutSvgWriter, BubbleCharactersByBlockType)
{
    const auto column = [](int type, int rows, bool fromOne) {
        QStringList out;
        // Follows column 0 downwards, so the joined string reads like the printed column of a
        // block.
        for (int r = 0; r < rows; ++r)
            out << svgBubbleCharacter(type, r, 0, fromOne);
        return out.join(' ');
    };
    EXPECT_EQ(column(1, 10, true), "1 2 3 4 5 6 7 8 9 0");
    EXPECT_EQ(column(1, 10, false), "0 1 2 3 4 5 6 7 8 9");
    // Type 11 starts its digits at 0 even with the digit order from one, which changes type 1
    // above.
    EXPECT_EQ(column(11, 13, true), "/ . 0 1 2 3 4 5 6 7 8 9 10");
    EXPECT_EQ(svgBubbleCharacter(11, 13, 0, true), "-");
    EXPECT_EQ(column(3, 42, true).right(11), ". - _ @ , /");
    EXPECT_EQ(column(3, 42, true).left(5), "A B C");
    // In type 0 the letter follows the column: column 2 is C here, and SquareAndMissingBubbles
    // finds B in column 1.
    EXPECT_EQ(svgBubbleCharacter(0, 5, 2, true), "C");
    EXPECT_EQ(svgBubbleCharacter(2, 5, 1, true), "Q");
    EXPECT_EQ(svgBubbleCharacter(8, 2, 7, true), "R");
    EXPECT_EQ(svgBubbleCharacter(4, 0, 0, true), "");
}

TEST(LayoutSvgWriter, PrintModesChooseClassesAndCharacters)
{
    const struct
    {
        BubblePrintMode mode;
        const char* bubbles;
        const char* characters;
        bool printed;
    } modes[] = {{BubblePrintMode::Plain, "gbblblk", "gtxtblk", false},
                 {BubblePrintMode::MagentaWithCharacters, "gbblmgt", "gtxtmgt", true},
                 {BubblePrintMode::Magenta, "gbblmgt", "gtxtblk", false},
                 {BubblePrintMode::Characters, "gbblblk", "gtxtblk", true}};
    for (const auto& m : modes) {
        // One writer for each mode, since finish() ends a writer.
        LayoutSvgWriter writer(sampleGeometry());
        SvgBubbleBlock block;
        block.id = "blk15";
        block.rows = 10;
        block.columns = 2;
        block.leftTwips = 1600;
        block.topTwips = 3200;
        block.mode = m.mode;
        block.blockType = 1;
        bool stop = false;
        ASSERT_TRUE(writer.addBubbleBlock(block, stop).ok());
        const ParsedSvg svg = parse(writer.finish());
        ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();
        EXPECT_EQ((*svg.byId("blk15"))["class"], m.bubbles) << int(m.mode);
        // The characters have a group of their own, named after the block with a t added, so their
        // class can differ from that of the bubbles: Magenta colours the bubbles and leaves the
        // character class black.
        EXPECT_EQ((*svg.byId("blk15t"))["class"], m.characters) << int(m.mode);
        const SvgElement* bubble = svg.byId("blk15r2c1");
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->name, "ellipse");
        EXPECT_EQ((*bubble)["cx"], "127px"); // 100 + 9 + 18
        EXPECT_EQ((*bubble)["cy"], "245px"); // 200 + 9 + 36
        EXPECT_EQ((*bubble)["rx"], "6.5px");
        EXPECT_EQ((*bubble)["ry"], "6px");
        const SvgElement* character = svg.byId("blk15tr2c1");
        ASSERT_NE(character, nullptr);
        // The text element is there in all four modes and is empty when characters are not
        // printed. Row 2 reads 3 because the digits start from one unless the block says
        // otherwise.
        EXPECT_EQ(character->text, m.printed ? "3" : "");
        // Printed characters are centred by their size; otherwise at the bubble's centre.
        EXPECT_EQ((*character)["x"], m.printed ? "124.5px" : "127px");
        EXPECT_EQ((*character)["y"], m.printed ? "247.5px" : "245px");
        EXPECT_EQ(svg.childrenOf("blk15t").size(), 20u);
    }
}

TEST(LayoutSvgWriter, SquareAndMissingBubbles)
{
    LayoutSvgWriter writer(sampleGeometry());
    // The 2 near the end draws squares and the 7 in the next block draws no bubble at all. The
    // characters do not depend on it, so the second block still gets its letters.
    SvgBubbleBlock square{"blk01", 1, 2, 0, 0, BubblePrintMode::Plain, 2, 0};
    SvgBubbleBlock none{"blk02", 1, 2, 0, 0, BubblePrintMode::Characters, 7, 0};
    bool stop = false;
    ASSERT_TRUE(writer.addBubbleBlock(square, stop).ok());
    ASSERT_TRUE(writer.addBubbleBlock(none, stop).ok());
    const ParsedSvg svg = parse(writer.finish());
    const SvgElement* s = svg.byId("blk01r0c1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "rect");
    EXPECT_EQ((*s)["x"], "20.5px"); // (18 - 13) / 2 + 18
    EXPECT_EQ((*s)["width"], "13px");
    EXPECT_TRUE(svg.childrenOf("blk02").empty());
    EXPECT_EQ(svg.byId("blk02tr0c1")->text, "B");
}

// A stop before a block, or a progress indicator that cannot count its
// cells, leaves the whole block out; the rest of the document stays.
TEST(LayoutSvgWriter, StoppedOrFailedBlocksAddNothing)
{
    LayoutSvgWriter writer(sampleGeometry());
    RecordingProgress progress;
    bool stop = true;
    // A stop is not an error: the call reports success, adds nothing and does not bring up the
    // indicator.
    ASSERT_TRUE(writer.addBubbleBlock({"blk01", 3, 3, 0, 0}, stop, &progress).ok());
    EXPECT_FALSE(progress.visible);
    stop = false;
    // Raises the stop at the fifth of nine cells. The cells already made are dropped with the
    // block, as box72 is missing from the document.
    progress.onValue = [&](int v) {
        if (v == 5) stop = true;
    };
    ASSERT_TRUE(writer.addCellBlock("box72", 3, 3, 0, 0, stop, &progress).ok());
    EXPECT_TRUE(stop);
    stop = false;
    progress.onValue = nullptr;
    // 200 x 200 = 40000 cells are more than the indicator can count. This is a real failure, and
    // it raises stop as well, so the flag is lowered before the next block or that block would be
    // left out too.
    const Status overflow = writer.addCellBlock("box73", 200, 200, 0, 0, stop, &progress);
    EXPECT_FALSE(overflow.ok());
    EXPECT_TRUE(stop);
    stop = false;
    ASSERT_TRUE(writer.addCellBlock("box74", 200, 200, 0, 0, stop).ok()) << "no indicator, no limit";
    // Zero rows are allowed, even with an indicator: the group is written and stays empty.
    ASSERT_TRUE(writer.addCellBlock("box76", 0, 3, 0, 0, stop, &progress).ok());

    const ParsedSvg svg = parse(writer.finish());
    ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();
    EXPECT_EQ(svg.byId("blk01"), nullptr);
    EXPECT_EQ(svg.byId("box72"), nullptr);
    EXPECT_EQ(svg.byId("box73"), nullptr);
    EXPECT_EQ(svg.childrenOf("box74").size(), 40000u);
    ASSERT_NE(svg.byId("box76"), nullptr);
    EXPECT_TRUE(svg.childrenOf("box76").empty());
}

// Text and attributes that XML could not hold are escaped or left out.
TEST(LayoutSvgWriter, AnyLabelTextKeepsTheDocumentWellFormed)
{
    // Mixes markup, control characters, a noncharacter and half of a surrogate pair. XML cannot
    // hold the last three even when escaped, so they must vanish, while the emoji, a complete
    // pair, must survive.
    const QString hostile = QString::fromUtf8("a<svg>&\"'</svg>]]>\x01\x1f tab\there ") + QChar(0xFFFF) +
                            QChar(0xD800) + QString::fromUtf8("ü😀");
    LayoutSvgWriter writer(sampleGeometry());
    writer.addStyles(hostile, 5);
    writer.addText("lbl1", hostile, "1", "2", hostile, "12", {"#" + hostile, "", ""}, hostile);
    writer.addRect("lblrect1", "1", "2", "3", "4", {"none", "#000000", "0.3px"});
    const QByteArray doc = writer.finish();
    const ParsedSvg svg = parse(doc);
    ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();
    const SvgElement* text = svg.byId("lbl1");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, QString::fromUtf8("a<svg>&\"'</svg>]]> tab\there ü😀"));
    // An XML reader turns a bare tab in an attribute into a space, so a tab that survives here was
    // written as a character reference.
    EXPECT_EQ((*text)["font-family"], QString::fromUtf8("a<svg>&\"'</svg>]]> tab\there ü😀"));
    // The size of 12 becomes 15 pixels, a factor of 1.25, the same that turns 5 into 6.25 in the
    // style sheet.
    EXPECT_EQ((*text)["font-size"], "15px");
    EXPECT_EQ((*svg.byId("lblrect1"))["stroke-width"], "0.3px");
    EXPECT_EQ(doc.count("<svg"), 1) << "the label's <svg> is escaped";
}

// The trace background is as wide as the page, right after the style sheet,
// behind everything else; pictures are embedded at 90 pixels per inch.
TEST(LayoutSvgWriter, BackgroundAndPictures)
{
    QImage background(1000, 1414, QImage::Format_RGB32);
    background.fill(Qt::yellow);
    QImage picture(96, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);

    LayoutSvgWriter writer(sampleGeometry());
    writer.addStyles("Courier New", 5);
    writer.addIndexMarks(7, 7);
    EXPECT_TRUE(writer.addImage("image3", picture, "10", "20", 96, 48));
    EXPECT_FALSE(writer.addImage("image4", QImage(), "10", "20", 96, 48));
    // 0.4 x 90/96 = 0.375 rounds to a width of 0, and a picture without width is refused, as is
    // the null image above.
    EXPECT_FALSE(writer.addImage("image5", picture, "10", "20", 0.4, 48));
    // 7.5 and 22.5 pixels at 90 an inch: halves go to the even neighbour.
    EXPECT_TRUE(writer.addImage("image6", picture, "10", "20", 8, 24));
    // The background arrives with finish(), after the marks and pictures, and still has to stand
    // before them in the file, since SVG paints later elements over earlier ones.
    const ParsedSvg svg = parse(writer.finish(background));
    ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();

    ASSERT_GE(svg.elements.size(), 5u);
    const SvgElement& bg = svg.elements[3]; // svg, defs, style, then the background
    EXPECT_EQ(bg.name, "image");
    EXPECT_EQ(bg["id"], "image1234001");
    EXPECT_EQ(bg["width"], "744px");
    // 1000 x 1414 brought to a width of 744 is 1052 high, which is also the height of the page in
    // whole pixels.
    EXPECT_EQ(bg["height"], "1052px");
    EXPECT_EQ(bg["x"], "0px");

    const SvgElement* image = svg.byId("image3");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ((*image)["width"], "90px");
    EXPECT_EQ((*image)["height"], "45px");
    const QString href = (*image)["xlink:href"];
    ASSERT_TRUE(href.startsWith("data:image/png;base64,"));
    // The prefix checked above is 22 characters long, and what follows it is the encoded PNG.
    // Decoding it shows that the pixels themselves were scaled to 90 x 45, not just the stated
    // size.
    const QImage embedded = QImage::fromData(QByteArray::fromBase64(href.mid(22).toLatin1()), "PNG");
    EXPECT_EQ(embedded.size(), QSize(90, 45));
    EXPECT_EQ(embedded.pixelColor(45, 22), QColor(Qt::red));
    // The embedded picture states 90 pixels an inch (3543 a metre) both ways.
    EXPECT_EQ(embedded.dotsPerMeterX(), 3543);
    EXPECT_EQ(embedded.dotsPerMeterY(), 3543);
    const SvgElement* halves = svg.byId("image6");
    ASSERT_NE(halves, nullptr);
    EXPECT_EQ((*halves)["width"], "8px");
    EXPECT_EQ((*halves)["height"], "22px");
    EXPECT_EQ(svg.byId("image4"), nullptr);
    EXPECT_EQ(svg.byId("image5"), nullptr);
}

} // namespace
