/*
 * Builds documents in memory, writes them out as XML, as package bytes or as a file, and reads the
 * output back to check what was really written. Lengths go in as points and come out in the units
 * of the format: twentieths of a point for the page, 12700 EMU to a point for shapes, half points
 * for font sizes. No state passes from one test to another. The last test uses the package writer
 * directly, without a document.
 */
#include "platform/office/DocxDocument.h"
#include "platform/office/ZipPackageWriter.h"

#include "OfficeTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::office;
using vendrel::test::parseXml;
using vendrel::test::readZip;
using vendrel::test::XmlNode;

namespace {

// A parse error is recorded as a failure but does not stop the test: the caller still gets
// whatever root the parser returned.
XmlNode documentOf(const DocxDocument& doc)
{
    QString error;
    XmlNode root = parseXml(doc.documentXml(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return root;
}

// The name given in the anchor's properties (shapes on their own and groups).
QStringList anchorNames(const XmlNode& root)
{
    // Members of a group carry their names in cNvPr instead of docPr, so a group adds a single
    // name here. The order is that of the anchors in the document, and callers compare it too.
    QStringList names;
    for (const XmlNode* a : root.findAll("anchor"))
        names << a->child("docPr")->attr("name");
    return names;
}

// The axis is the element name, positionH or positionV. The offset is the text of a nested element
// and not an attribute, hence the conversion; text that is no number would read as 0.
qint64 offsetOf(const XmlNode& anchor, const char* axis)
{
    return anchor.child(axis)->child("posOffset")->text.toLongLong();
}

} // namespace

TEST(DocxDocument, PackageHoldsContentTypesRelationshipsAndMainPart)
{
    DocxDocument doc;
    doc.addShape(DocxGeometry::Rectangle, 10, 20, 30, 40).name = "R";
    Result<QByteArray> bytes = doc.toBytes();
    ASSERT_TRUE(bytes.ok()) << bytes.error().description.toStdString();
    const auto zip = readZip(*bytes);
    ASSERT_TRUE(zip.ok()) << zip.error.toStdString();
    // Compared as a list, so the order of the parts in the archive counts as well as their names.
    EXPECT_EQ(zip.names, QStringList({"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));

    QString error;
    const XmlNode types = parseXml(zip.parts["[Content_Types].xml"], &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Both flags start false and only a matching entry can set them, so a missing entry fails just
    // as a wrong content type does. The main part is registered by its full name with a leading
    // slash, which its name in the archive lacks, and the relationships part by its extension.
    bool mainPart = false, rels = false;
    for (const XmlNode& t : types.children) {
        if (t.name == "Override" && t.attr("PartName") == "/word/document.xml")
            mainPart = t.attr("ContentType") ==
                       "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
        if (t.name == "Default" && t.attr("Extension") == "rels")
            rels = t.attr("ContentType") == "application/vnd.openxmlformats-package.relationships+xml";
    }
    EXPECT_TRUE(mainPart);
    EXPECT_TRUE(rels);

    const XmlNode relRoot = parseXml(zip.parts["_rels/.rels"], &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Stops the test before children[0] is read from an empty list.
    ASSERT_EQ(relRoot.children.size(), 1u);
    EXPECT_EQ(relRoot.children[0].attr("Target"), "word/document.xml");
    EXPECT_EQ(relRoot.children[0].attr("Type"),
              "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");

    const XmlNode body = parseXml(zip.parts["word/document.xml"], &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(body.name, "document");
    EXPECT_EQ(body.ns, "http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    EXPECT_EQ(anchorNames(body), QStringList{"R"});
}

TEST(DocxDocument, PageSizeAndMarginsInTwips)
{
    // The expected sizes are the paper's points times 20: the A4 width of 595.3 gives 11906 and
    // the B5 height of 728.5 gives 14570.
    struct Case
    {
        DocxPaper paper;
        const char* w;
        const char* h;
        const char* code;
    } cases[] = {{DocxPaper::A4, "11906", "16838", "9"}, {DocxPaper::B5, "10318", "14570", "13"}};
    for (const Case& c : cases) {
        DocxDocument doc;
        DocxPageSetup& p = doc.pageSetup();
        p.paper = c.paper;
        // The margins include zero and fractions of a point that still come to whole twips: 12.25
        // gives 245 and 100.5 gives 2010.
        p.topMargin = 24;
        p.bottomMargin = 0;
        p.leftMargin = 12.25;
        p.rightMargin = 100.5;
        p.headerDistance = p.footerDistance = 36;
        const XmlNode root = documentOf(doc);
        const XmlNode* size = root.findFirst("pgSz");
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->attr("w:w"), c.w);
        EXPECT_EQ(size->attr("w:h"), c.h);
        EXPECT_EQ(size->attr("w:code"), c.code);
        const XmlNode* mar = root.findFirst("pgMar");
        ASSERT_NE(mar, nullptr);
        EXPECT_EQ(mar->attr("w:top"), "480");
        EXPECT_EQ(mar->attr("w:bottom"), "0");
        EXPECT_EQ(mar->attr("w:left"), "245");
        EXPECT_EQ(mar->attr("w:right"), "2010");
        EXPECT_EQ(mar->attr("w:header"), "720");
        EXPECT_EQ(mar->attr("w:gutter"), "0");
        EXPECT_EQ(root.findFirst("lnNumType"), nullptr) << "line numbering stays off";
        EXPECT_EQ(root.findFirst("type")->attr("w:val"), "nextPage");
        EXPECT_EQ(root.findFirst("vAlign")->attr("w:val"), "top");
    }
    DocxPageSetup b5;
    b5.paper = DocxPaper::B5;
    EXPECT_DOUBLE_EQ(b5.pageHeight(), 728.5);
    // A page setup that nobody touched has the A4 width.
    EXPECT_DOUBLE_EQ(DocxPageSetup().pageWidth(), 595.3);
}

TEST(DocxDocument, ShapesArePlacedFromThePageEdgesInEmu)
{
    DocxDocument doc;
    // addShape returns a reference into the document, through which the shape is filled in. Each
    // shape is finished before the next one is added, so nothing here depends on a reference
    // staying valid across a later addShape.
    DocxShape& oval = doc.addShape(DocxGeometry::Oval, 72, 36.5, 10, 20);
    oval.name = "B_1_0_0";
    oval.format.fill.visible = false;
    oval.format.line = {true, 0.25, "FF00FF"};
    DocxShape& box = doc.addShape(DocxGeometry::Rectangle, 0, 0, 1, 1);
    box.name = "Index_1";
    box.format.fill = {true, "000000"};
    box.format.line.visible = false;

    const XmlNode root = documentOf(doc);
    const auto anchors = root.findAll("anchor");
    ASSERT_EQ(anchors.size(), 2u);
    const XmlNode& a = *anchors[0];
    EXPECT_EQ(a.child("positionH")->attr("relativeFrom"), "page");
    EXPECT_EQ(a.child("positionV")->attr("relativeFrom"), "page");
    // 72 points times 12700 is 914400, and 36.5 points give 463550. The line weight of 0.25
    // further down becomes 3175 in the same way.
    EXPECT_EQ(offsetOf(a, "positionH"), 914400);
    EXPECT_EQ(offsetOf(a, "positionV"), 463550);
    EXPECT_EQ(a.child("extent")->attr("cx"), "127000");
    EXPECT_EQ(a.child("extent")->attr("cy"), "254000");
    EXPECT_EQ(a.findFirst("prstGeom")->attr("prst"), "ellipse");
    const XmlNode* spPr = a.findFirst("spPr");
    // An invisible fill has to be written as an explicit noFill; leaving the fill out would fail
    // here. For an invisible line the same element sits inside ln.
    EXPECT_NE(spPr->child("noFill"), nullptr);
    const XmlNode* ln = spPr->child("ln");
    EXPECT_EQ(ln->attr("w"), "3175");
    EXPECT_EQ(ln->findFirst("srgbClr")->attr("val"), "FF00FF");
    EXPECT_EQ(ln->findFirst("prstDash")->attr("val"), "solid");

    const XmlNode& b = *anchors[1];
    EXPECT_EQ(b.findFirst("prstGeom")->attr("prst"), "rect");
    EXPECT_EQ(b.findFirst("spPr")->child("solidFill")->child("srgbClr")->attr("val"), "000000");
    EXPECT_NE(b.findFirst("ln")->child("noFill"), nullptr);
    EXPECT_EQ(b.findFirst("txbx"), nullptr) << "no text frame without text";
    // Every drawing object has its own id.
    EXPECT_NE(a.child("docPr")->attr("id"), b.child("docPr")->attr("id"));
}

TEST(DocxDocument, TextFrameCarriesFontAlignmentAnchorAndMargins)
{
    DocxDocument doc;
    DocxShape& s = doc.addShape(DocxGeometry::Rectangle, 0, 0, 50, 20);
    s.name = "TextBox1";
    DocxTextFrame& t = s.textFrame;
    // The carriage return and line feed together make one break, so two paragraphs are expected
    // and not three. The parser gives back the less-than sign and the ampersand only if the writer
    // escaped them.
    t.text = "A < B & C\r\nsecond";
    // The size of 5 points is written as 10 half points, for sz and szCs alike. Of the four flags
    // only the second, italic, is false, and it must leave no element behind.
    t.font = {"Courier New", 5, 5, "969696", true, false, true, true};
    t.marginLeft = t.marginRight = t.marginBottom = 0;
    // Only the top margin differs from zero, so a mix-up of the left and top insets would show.
    t.marginTop = 1;
    t.alignment = DocxParagraphAlignment::Right;
    t.anchor = DocxTextAnchor::Bottom;

    const XmlNode root = documentOf(doc);
    const auto paragraphs = root.findFirst("txbxContent")->findAll("p");
    ASSERT_EQ(paragraphs.size(), 2u) << "a line break starts a paragraph";
    EXPECT_EQ(paragraphs[0]->findFirst("t")->text, "A < B & C");
    EXPECT_EQ(paragraphs[1]->findFirst("t")->text, "second");
    const XmlNode* jc = paragraphs[0]->findFirst("jc");
    EXPECT_EQ(jc->attr("w:val"), "right");
    const XmlNode* rPr = paragraphs[0]->child("r")->child("rPr");
    EXPECT_EQ(rPr->child("rFonts")->attr("w:ascii"), "Courier New");
    EXPECT_EQ(rPr->child("sz")->attr("w:val"), "10");
    EXPECT_EQ(rPr->child("szCs")->attr("w:val"), "10");
    EXPECT_EQ(rPr->child("color")->attr("w:val"), "969696");
    EXPECT_NE(rPr->child("b"), nullptr);
    EXPECT_EQ(rPr->child("i"), nullptr);
    EXPECT_EQ(rPr->child("u")->attr("w:val"), "single");
    EXPECT_NE(rPr->child("strike"), nullptr);
    const XmlNode* bodyPr = root.findFirst("bodyPr");
    EXPECT_EQ(bodyPr->attr("lIns"), "0");
    EXPECT_EQ(bodyPr->attr("tIns"), "12700");
    EXPECT_EQ(bodyPr->attr("anchor"), "b");
}

TEST(DocxDocument, CharactersXmlCannotHoldAreDropped)
{
    DocxDocument doc;
    DocxShape& s = doc.addShape(DocxGeometry::Rectangle, 0, 0, 50, 20);
    // The literals are split after the control characters because a hex escape swallows all hex
    // digits that follow it: \x02 directly before B would be read as the single character 0x2B.
    s.name = QString("TextBox\x01") + "1";
    // 0xD800 is half of a surrogate pair with no partner and must go, while the last character is
    // itself stored as a valid pair and must stay. The filter therefore has to judge surrogates by
    // their neighbours and cannot drop them one by one.
    s.textFrame.text = QString("A\x02"
                               "B\tC") +
                       QChar(0xD800) + QChar(0xFFFF) + QString::fromUtf8("\xF0\x9F\x98\x80");
    s.textFrame.font.name = QString("Ari\x1F") + "al";
    const XmlNode root = documentOf(doc);
    EXPECT_EQ(anchorNames(root), QStringList{"TextBox1"});
    EXPECT_EQ(root.findFirst("t")->text, QString("AB\tC") + QString::fromUtf8("\xF0\x9F\x98\x80"))
        << "tabs and characters beyond the basic plane stay";
    EXPECT_EQ(root.findFirst("rFonts")->attr("w:ascii"), "Arial");
    EXPECT_EQ(xmlSafeText("plain text"), "plain text");
}

TEST(DocxDocument, DefaultFormattingGoesToLaterShapesOnly)
{
    DocxDocument doc;
    DocxShape& first = doc.addShape(DocxGeometry::Rectangle, 0, 0, 1, 1);
    // A copy and not a reference, so it keeps the format from before the changes below.
    const DocxShapeFormat initial = first.format;
    first.format.fill = {false, "123456"};
    first.format.line = {true, 0.25, "FF00FF"};
    // Takes the format from the given shape; the oval added next starts with it without being set
    // itself.
    doc.setShapesDefaultProperties(first);
    const DocxShape& second = doc.addShape(DocxGeometry::Oval, 0, 0, 1, 1);
    EXPECT_FALSE(second.format.fill.visible);
    EXPECT_EQ(second.format.line.color, "FF00FF");
    EXPECT_DOUBLE_EQ(second.format.line.weight, 0.25);
    EXPECT_TRUE(initial.fill.visible) << "a new document starts with filled shapes";
}

TEST(DocxDocument, GroupTakesThePlaceOfItsTopmostShape)
{
    DocxDocument doc;
    const char* names[] = {"B_1_0_0", "Index_1", "B_1_0_1", "X_2_0_0"};
    double x = 10;
    for (const char* n : names) {
        // The shapes land at (10, 20), (20, 40), (30, 60) and (40, 80), each 5 points wide and
        // high.
        doc.addShape(DocxGeometry::Oval, x, 2 * x, 5, 5).name = n;
        x += 10;
    }
    ASSERT_TRUE(doc.groupShapes({"B_1_0_0", "B_1_0_1"}).ok());
    // shapeNames() leaves out the group and its members, while items() counts the group as one
    // entry. The topmost member was third; with the first shape gone from below it, the group ends
    // up at index 1.
    EXPECT_EQ(doc.shapeNames(), QStringList({"Index_1", "X_2_0_0"}));
    ASSERT_EQ(doc.items().size(), 3u);
    ASSERT_TRUE(std::holds_alternative<DocxGroup>(doc.items()[1]));

    const XmlNode root = documentOf(doc);
    // The test gives the group no name, so "Group 1" comes from the document.
    EXPECT_EQ(anchorNames(root), QStringList({"Index_1", "Group 1", "X_2_0_0"}));
    const XmlNode* group = root.findAll("anchor")[1];
    EXPECT_EQ(group->findFirst("graphicData")->attr("uri"),
              "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup");
    // The group spans both bubbles: from (10, 20) to (35, 65) points.
    EXPECT_EQ(offsetOf(*group, "positionH"), 10 * 12700);
    EXPECT_EQ(offsetOf(*group, "positionV"), 20 * 12700);
    EXPECT_EQ(group->child("extent")->attr("cx"), QString::number(25 * 12700));
    EXPECT_EQ(group->child("extent")->attr("cy"), QString::number(45 * 12700));
    const auto members = group->findAll("wsp");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->child("cNvPr")->attr("name"), "B_1_0_0");
    EXPECT_EQ(members[1]->child("cNvPr")->attr("name"), "B_1_0_1");
    // The second bubble is at (30, 60) and the group's corner at (10, 20), which leaves an offset
    // of 20 and 40 points.
    const XmlNode* off = members[1]->findFirst("off");
    EXPECT_EQ(off->attr("x"), QString::number(20 * 12700)) << "members are placed from the group's corner";
    EXPECT_EQ(off->attr("y"), QString::number(40 * 12700));
}

TEST(DocxDocument, GroupingNeedsTwoExistingShapes)
{
    DocxDocument doc;
    doc.addShape(DocxGeometry::Oval, 0, 0, 1, 1).name = "B_1_0_0";
    doc.addShape(DocxGeometry::Oval, 0, 0, 1, 1).name = "B_1_0_1";
    // Refused in turn are a single name, a name that no shape has, and one name given twice, which
    // does not count as two shapes. All three run on the same document, so the check at the end
    // covers them together.
    EXPECT_FALSE(doc.groupShapes({"B_1_0_0"}).ok());
    EXPECT_FALSE(doc.groupShapes({"B_1_0_0", "B_9_0_0"}).ok());
    EXPECT_FALSE(doc.groupShapes({"B_1_0_0", "B_1_0_0"}).ok());
    EXPECT_EQ(doc.shapeNames(), QStringList({"B_1_0_0", "B_1_0_1"})) << "a refused group changes nothing";
}

TEST(DocxDocument, SaveWritesTheWholeFileOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("layout.docx");
    DocxDocument doc;
    doc.addShape(DocxGeometry::Rectangle, 1, 2, 3, 4).name = "RECT_1";
    ASSERT_TRUE(doc.save(path).ok());
    const auto zip = vendrel::test::readZipFile(path);
    ASSERT_TRUE(zip.ok()) << zip.error.toStdString();
    EXPECT_TRUE(zip.parts.contains("word/document.xml"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"layout.docx"})
        << "no temporary file stays";

    // Saving does not create missing folders: it fails with a description, and the file saved
    // before is still the only one listed.
    const Status missingFolder = doc.save(dir.filePath("no/such/folder/layout.docx"));
    EXPECT_FALSE(missingFolder.ok());
    EXPECT_FALSE(missingFolder.error().description.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"layout.docx"});
}

TEST(ZipPackageWriter, LaterPartOfTheSameNameReplacesTheFirst)
{
    ZipPackageWriter zip;
    zip.addPart("a.xml", "<a/>");
    zip.addPart("b/c.xml", "<c/>");
    zip.addPart("a.xml", "<z/>");
    Result<QByteArray> bytes = zip.toBytes();
    ASSERT_TRUE(bytes.ok());
    const auto read = readZip(*bytes);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    // The replaced part keeps its first place: a.xml is added again after b/c.xml and still comes
    // before it, with the new content.
    EXPECT_EQ(read.names, QStringList({"a.xml", "b/c.xml"}));
    EXPECT_EQ(read.parts["a.xml"], "<z/>");
    EXPECT_TRUE(ZipPackageWriter().toBytes().ok()) << "an empty package is still an archive";
}
