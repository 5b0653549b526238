/*
 * Builds a .docx in memory from a list of floating shapes and groups, then returns it as bytes or
 * saves it. addShape and groupShapes edit the item list; documentXml walks that list in order,
 * hands each item to one BodyWriter and ends with the section settings. The writer's counters for
 * ids and stacking run through the whole body, so one instance has to serve all items. toBytes
 * joins the document part with two fixed parts whose paths must agree with it. Shape lengths stay
 * in points until small helpers convert them on writing.
 */
#include "platform/office/DocxDocument.h"

#include "platform/office/DocxNamespaces.h"
#include "platform/office/ZipPackageWriter.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vendrel::office {

namespace {

// An inch is 914400 EMU and 72 points, so one point is 12700 EMU.
constexpr double kEmuPerPoint = 12700.0;

// DrawingML takes whole EMU here, so the product is rounded: the default line weight of 0.75 pt
// becomes 9525.
qint64 emu(double points)
{
    return std::llround(points * kEmuPerPoint);
}

// A twip is a twentieth of a point, so a 72 pt margin is written as 1440.
QString twips(double points)
{
    return QString::number(std::lround(points * 20.0));
}

QString num(qint64 v)
{
    return QString::number(v);
}

// Word keeps font sizes in half points.
QString halfPoints(double points)
{
    // 11 pt is written as 22; a size between two halves goes to the nearest, so 10.3 pt becomes
    // 21.
    return QString::number(std::lround(points * 2.0));
}

// Edges in points, measured from the page's left and top, so right and bottom are positions and
// not sizes.
struct Bounds
{
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The smallest rectangle around all the shapes, line width not counted. Shapes at left 10, width
// 50 and at left 40, width 100 give left 10 and right 140.
Bounds boundsOf(const std::vector<DocxShape>& shapes)
{
    Bounds b;
    // Without this return an empty list would yield the inverted extremes set below.
    if (shapes.empty()) return b;
    // The edges start inside out so that the first shape sets all four. lowest() is needed because
    // min() of a double is the smallest positive value, which would win over a negative right
    // edge.
    b.left = b.top = std::numeric_limits<double>::max();
    b.right = b.bottom = std::numeric_limits<double>::lowest();
    for (const DocxShape& s : shapes) {
        b.left = std::min(b.left, s.left);
        b.top = std::min(b.top, s.top);
        b.right = std::max(b.right, s.left + s.width);
        b.bottom = std::max(b.bottom, s.top + s.height);
    }
    return b;
}

// Writes items as runs into a paragraph the caller has already opened, and leaves the XML at the
// depth it found. An attribute goes to the tag written last, so it has to be written before any
// child or text.
class BodyWriter
{
public:
    explicit BodyWriter(QXmlStreamWriter& x) : w(x) {}

    // A reader takes the Choice only if it understands the namespace behind the prefix in
    // Requires, so both prefixes used here must be ones that documentXml declares.
    void item(const DocxDocument::Item& it)
    {
        w.writeStartElement(nsW, "r");
        w.writeStartElement(nsMc, "AlternateContent");
        w.writeStartElement(nsMc, "Choice");
        w.writeAttribute("Requires", std::holds_alternative<DocxGroup>(it) ? "wpg" : "wps");
        w.writeStartElement(nsW, "drawing");
        // Item has two alternatives, so what is not a shape is a group. A third type would need
        // its own branch here, as std::get throws on a mismatch.
        if (const auto* shape = std::get_if<DocxShape>(&it))
            anchoredShape(*shape);
        else
            anchoredGroup(std::get<DocxGroup>(it));
        w.writeEndElement(); // drawing
        w.writeEndElement(); // Choice
        w.writeEndElement(); // AlternateContent
        w.writeEndElement(); // r
    }

private:
    QXmlStreamWriter& w;
    // Shared by anchors and grouped shapes, so that no drawing id repeats in the document. A
    // single shape followed by a group of two uses 1 for the shape, 2 for the group, and 3 and 4
    // for its members.
    int nextId = 1;
    // Goes up by one for each anchor, so a later item has the greater relativeHeight and lies on
    // top.
    qint64 zOrder = 251658240;

    // Leaves anchor, graphic and graphicData open, the last with its start tag still unfinished.
    // The caller must write the uri attribute next and finish with anchorEnd.
    void anchorStart(double left, double top, double width, double height, const QString& name)
    {
        w.writeStartElement(nsWp, "anchor");
        w.writeAttribute("distT", "0");
        w.writeAttribute("distB", "0");
        // These distances are in EMU: 114300 / 12700 is 9 pt.
        w.writeAttribute("distL", "114300");
        w.writeAttribute("distR", "114300");
        w.writeAttribute("simplePos", "0");
        w.writeAttribute("relativeHeight", num(zOrder++));
        w.writeAttribute("behindDoc", "0");
        w.writeAttribute("locked", "0");
        w.writeAttribute("layoutInCell", "1");
        w.writeAttribute("allowOverlap", "1");
        // The schema wants this element even though the simplePos attribute of 0 tells readers to
        // go by positionH and positionV. An element from writeEmptyElement still takes attributes
        // but needs no end call.
        w.writeEmptyElement(nsWp, "simplePos");
        w.writeAttribute("x", "0");
        w.writeAttribute("y", "0");
        // Both references are the page: every position is measured from the paper's edges.
        w.writeStartElement(nsWp, "positionH");
        w.writeAttribute("relativeFrom", "page");
        w.writeTextElement(nsWp, "posOffset", num(emu(left)));
        w.writeEndElement();
        w.writeStartElement(nsWp, "positionV");
        w.writeAttribute("relativeFrom", "page");
        w.writeTextElement(nsWp, "posOffset", num(emu(top)));
        w.writeEndElement();
        w.writeEmptyElement(nsWp, "extent");
        w.writeAttribute("cx", num(emu(width)));
        w.writeAttribute("cy", num(emu(height)));
        w.writeEmptyElement(nsWp, "effectExtent");
        w.writeAttribute("l", "0");
        w.writeAttribute("t", "0");
        w.writeAttribute("r", "0");
        w.writeAttribute("b", "0");
        w.writeEmptyElement(nsWp, "wrapNone");
        w.writeEmptyElement(nsWp, "docPr");
        w.writeAttribute("id", num(nextId++));
        w.writeAttribute("name", xmlSafeText(name));
        w.writeEmptyElement(nsWp, "cNvGraphicFramePr");
        w.writeStartElement(nsA, "graphic");
        w.writeStartElement(nsA, "graphicData");
    }

    // Closes what anchorStart left open; whatever is written between the two calls must close its
    // own elements.
    void anchorEnd()
    {
        w.writeEndElement(); // graphicData
        w.writeEndElement(); // graphic
        w.writeEndElement(); // anchor
    }

    void anchoredShape(const DocxShape& s)
    {
        anchorStart(s.left, s.top, s.width, s.height, s.name);
        // Has to come straight after anchorStart, while graphicData still takes attributes. It
        // tells the reader which kind of content follows.
        w.writeAttribute("uri", nsWps);
        shapeBody(s, false, 0, 0);
        anchorEnd();
    }

    // The anchor takes the bounding box of the members, and each member is then placed from that
    // box's corner: members at left 100 and 130 get offsets 0 and 30.
    void anchoredGroup(const DocxGroup& g)
    {
        const Bounds b = boundsOf(g.shapes);
        const double width = b.right - b.left, height = b.bottom - b.top;
        anchorStart(b.left, b.top, width, height, g.name);
        w.writeAttribute("uri", nsWpg);
        w.writeStartElement(nsWpg, "wgp");
        w.writeEmptyElement(nsWpg, "cNvGrpSpPr");
        w.writeStartElement(nsWpg, "grpSpPr");
        w.writeStartElement(nsA, "xfrm");
        // The child extent equals the group's own, so members are drawn at a scale of one, and a
        // child offset of zero makes their offsets count from the group's corner. Changing one
        // pair without the other would move or stretch the members.
        point("off", 0, 0);
        extent("ext", width, height);
        point("chOff", 0, 0);
        extent("chExt", width, height);
        w.writeEndElement(); // xfrm
        w.writeEndElement(); // grpSpPr
        for (const DocxShape& s : g.shapes)
            shapeBody(s, true, b.left, b.top);
        w.writeEndElement(); // wgp
        anchorEnd();
    }

    // Serves both a shape's own offset and the group's child offset, which differ only in element
    // name.
    void point(const char* element, double x, double y)
    {
        w.writeEmptyElement(nsA, element);
        w.writeAttribute("x", num(emu(x)));
        w.writeAttribute("y", num(emu(y)));
    }

    void extent(const char* element, double cx, double cy)
    {
        w.writeEmptyElement(nsA, element);
        w.writeAttribute("cx", num(emu(cx)));
        w.writeAttribute("cy", num(emu(cy)));
    }

    // The colour is written as it stands, so callers pass bare RRGGBB digits without a leading #.
    void solidFill(const QString& color)
    {
        w.writeStartElement(nsA, "solidFill");
        w.writeEmptyElement(nsA, "srgbClr");
        w.writeAttribute("val", color);
        w.writeEndElement();
    }

    // A shape on its own takes its place from the anchor; inside a group it
    // carries its name and its offset from the group's corner.
    void shapeBody(const DocxShape& s, bool inGroup, double originX, double originY)
    {
        // The schema fixes the order of the children: cNvPr, cNvSpPr, spPr, txbx, bodyPr. Moving
        // one of these blocks makes the part invalid.
        w.writeStartElement(nsWps, "wsp");
        if (inGroup) {
            w.writeEmptyElement(nsWps, "cNvPr");
            w.writeAttribute("id", num(nextId++));
            w.writeAttribute("name", xmlSafeText(s.name));
        }
        w.writeEmptyElement(nsWps, "cNvSpPr");
        w.writeStartElement(nsWps, "spPr");
        w.writeStartElement(nsA, "xfrm");
        point("off", inGroup ? s.left - originX : 0, inGroup ? s.top - originY : 0);
        extent("ext", s.width, s.height);
        w.writeEndElement(); // xfrm
        w.writeStartElement(nsA, "prstGeom");
        w.writeAttribute("prst", s.geometry == DocxGeometry::Oval ? "ellipse" : "rect");
        w.writeEmptyElement(nsA, "avLst");
        w.writeEndElement();
        // An invisible fill is stated as noFill, because leaving the element out would leave the
        // choice to the reader's defaults.
        if (s.format.fill.visible)
            solidFill(s.format.fill.color);
        else
            w.writeEmptyElement(nsA, "noFill");
        w.writeStartElement(nsA, "ln");
        if (s.format.line.visible) {
            // Width and compound type are attributes of ln, so they must be written before
            // solidFill opens a child.
            w.writeAttribute("w", num(emu(s.format.line.weight)));
            w.writeAttribute("cmpd", "sng");
            solidFill(s.format.line.color);
            w.writeEmptyElement(nsA, "prstDash");
            w.writeAttribute("val", "solid");
        } else {
            w.writeEmptyElement(nsA, "noFill");
        }
        w.writeEndElement(); // ln
        w.writeEndElement(); // spPr
        const DocxTextFrame& t = s.textFrame;
        // Without text there is no txbx at all, while bodyPr follows in either case because the
        // schema requires it.
        if (!t.text.isEmpty()) textBox(t);
        // Only the growing form has a child, so only it is opened as a full element. The
        // attributes below go to either form, and the end call further down depends on the same
        // condition.
        if (t.growsWithText)
            w.writeStartElement(nsWps, "bodyPr");
        else
            w.writeEmptyElement(nsWps, "bodyPr");
        w.writeAttribute("rot", "0");
        w.writeAttribute("vert", "horz");
        w.writeAttribute("wrap", t.wrapsInShape ? "square" : "none");
        w.writeAttribute("lIns", num(emu(t.marginLeft)));
        w.writeAttribute("tIns", num(emu(t.marginTop)));
        w.writeAttribute("rIns", num(emu(t.marginRight)));
        w.writeAttribute("bIns", num(emu(t.marginBottom)));
        w.writeAttribute("anchor", t.anchor == DocxTextAnchor::Top      ? "t"
                                   : t.anchor == DocxTextAnchor::Middle ? "ctr"
                                                                        : "b");
        w.writeAttribute("anchorCtr", "0");
        if (t.growsWithText) {
            w.writeEmptyElement(nsA, "spAutoFit");
            w.writeEndElement(); // bodyPr
        }
        w.writeEndElement(); // wsp
    }

    // Each line becomes a paragraph of its own: "a", an empty line and "b" give three, the middle
    // one without a run.
    void textBox(const DocxTextFrame& t)
    {
        w.writeStartElement(nsWps, "txbx");
        w.writeStartElement(nsW, "txbxContent");
        QString text = xmlSafeText(t.text);
        // The pair is folded first; replacing lone carriage returns before it would turn each \r\n
        // into two breaks and add an empty paragraph.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            w.writeStartElement(nsW, "p");
            w.writeStartElement(nsW, "pPr");
            w.writeEmptyElement(nsW, "jc");
            w.writeAttribute(nsW, "val",
                             t.alignment == DocxParagraphAlignment::Left     ? "left"
                             : t.alignment == DocxParagraphAlignment::Center ? "center"
                                                                             : "right");
            // Inside pPr these properties format the paragraph mark, so an empty line also takes
            // its height from this font.
            runProperties(t.font);
            w.writeEndElement(); // pPr
            if (!line.isEmpty()) {
                w.writeStartElement(nsW, "r");
                runProperties(t.font);
                w.writeStartElement(nsW, "t");
                // Keeps leading and trailing spaces of the line, which a reader may otherwise
                // drop.
                w.writeAttribute("xml:space", "preserve");
                w.writeCharacters(line);
                w.writeEndElement(); // t
                w.writeEndElement(); // r
            }
            w.writeEndElement(); // p
        }
        w.writeEndElement(); // txbxContent
        w.writeEndElement(); // txbx
    }

    // Serves the paragraph mark and the run alike, so the two cannot drift apart. The children
    // follow the schema's sequence, with u after the sizes, so a new property belongs at its place
    // in that sequence and not simply at the end.
    void runProperties(const DocxFont& f)
    {
        w.writeStartElement(nsW, "rPr");
        const QString font = xmlSafeText(f.name);
        w.writeEmptyElement(nsW, "rFonts");
        // One face serves Latin text (ascii, hAnsi) and complex scripts such as Arabic (cs).
        w.writeAttribute(nsW, "ascii", font);
        w.writeAttribute(nsW, "hAnsi", font);
        w.writeAttribute(nsW, "cs", font);
        if (f.bold) w.writeEmptyElement(nsW, "b");
        if (f.italic) w.writeEmptyElement(nsW, "i");
        if (f.strikethrough) w.writeEmptyElement(nsW, "strike");
        w.writeEmptyElement(nsW, "color");
        w.writeAttribute(nsW, "val", f.color);
        w.writeEmptyElement(nsW, "sz");
        w.writeAttribute(nsW, "val", halfPoints(f.size));
        w.writeEmptyElement(nsW, "szCs");
        w.writeAttribute(nsW, "val", halfPoints(f.sizeBi));
        if (f.underline) {
            w.writeEmptyElement(nsW, "u");
            w.writeAttribute(nsW, "val", "single");
        }
        w.writeEndElement(); // rPr
    }
};

// A sectPr directly in the body describes the last section and must be the body's last child, so
// this runs after the paragraph is closed. Its own children keep the schema's order too: type,
// pgSz, pgMar, lnNumType, vAlign, bidi.
void writeSection(QXmlStreamWriter& w, const DocxPageSetup& p)
{
    w.writeStartElement(nsW, "sectPr");
    w.writeEmptyElement(nsW, "type");
    w.writeAttribute(nsW, "val", p.sectionStartsNewPage ? "nextPage" : "continuous");
    // The page methods give portrait sizes, so the width is the short side. Landscape swaps the
    // two, and A4 is written as w 16838, h 11906; the swap turns the page, and orient only states
    // it.
    const int shortSide = p.pageWidthTwips(), longSide = p.pageHeightTwips();
    w.writeEmptyElement(nsW, "pgSz");
    w.writeAttribute(nsW, "w", QString::number(p.landscape ? longSide : shortSide));
    w.writeAttribute(nsW, "h", QString::number(p.landscape ? shortSide : longSide));
    if (p.landscape) w.writeAttribute(nsW, "orient", "landscape");
    // Printer paper codes: 9 A4, 13 B5 (JIS).
    w.writeAttribute(nsW, "code", p.paper == DocxPaper::B5 ? "13" : "9");
    w.writeEmptyElement(nsW, "pgMar");
    w.writeAttribute(nsW, "top", twips(p.topMargin));
    w.writeAttribute(nsW, "right", twips(p.rightMargin));
    w.writeAttribute(nsW, "bottom", twips(p.bottomMargin));
    w.writeAttribute(nsW, "left", twips(p.leftMargin));
    w.writeAttribute(nsW, "header", twips(p.headerDistance));
    w.writeAttribute(nsW, "footer", twips(p.footerDistance));
    w.writeAttribute(nsW, "gutter", twips(p.gutter));
    if (p.lineNumbering) {
        w.writeEmptyElement(nsW, "lnNumType");
        // Numbers every line; with the element left out, the section has no line numbers.
        w.writeAttribute(nsW, "countBy", "1");
    }
    w.writeEmptyElement(nsW, "vAlign");
    // Justify is the case left over, which the format calls "both".
    w.writeAttribute(nsW, "val",
                     p.verticalAlignment == DocxVerticalAlignment::Top      ? "top"
                     : p.verticalAlignment == DocxVerticalAlignment::Center ? "center"
                     : p.verticalAlignment == DocxVerticalAlignment::Bottom ? "bottom"
                                                                            : "both");
    if (p.rightToLeft) w.writeEmptyElement(nsW, "bidi");
    w.writeEndElement(); // sectPr
}

} // namespace

// Millimetres become twips as mm * 1440 / 25.4, rounded: 210 gives 11905.5 and so 11906, 182 gives
// 10318.1 and so 10318.
int DocxPageSetup::pageWidthTwips() const
{
    // A4 210 mm, B5 (JIS) 182 mm.
    return paper == DocxPaper::B5 ? 10318 : 11906;
}

// Same conversion as for the width: 297 mm gives 16837.8, rounded to 16838, and 257 mm gives
// 14570.1, rounded to 14570.
int DocxPageSetup::pageHeightTwips() const
{
    // A4 297 mm, B5 (JIS) 257 mm.
    return paper == DocxPaper::B5 ? 14570 : 16838;
}

// The shape starts with an empty name, which the caller sets through the returned reference so
// that it can be found or grouped by name. That reference points into m_items, whose growth may
// move the shapes.
DocxShape& DocxDocument::addShape(DocxGeometry geometry, double left, double top, double width, double height)
{
    DocxShape shape;
    shape.geometry = geometry;
    shape.left = left;
    shape.top = top;
    shape.width = width;
    shape.height = height;
    // A copy, so changing the default later leaves this shape as it is.
    shape.format = m_defaultFormat;
    m_items.emplace_back(std::move(shape));
    return std::get<DocxShape>(m_items.back());
}

QStringList DocxDocument::shapeNames() const
{
    QStringList names;
    for (const Item& it : m_items)
        if (const auto* s = std::get_if<DocxShape>(&it)) names << s->name;
    return names;
}

// Names are compared exactly, and of several equal ones the first in drawing order is returned.
// The pointer goes into m_items, so adding or grouping shapes may invalidate it.
DocxShape* DocxDocument::findShape(const QString& name)
{
    for (Item& it : m_items)
        if (auto* s = std::get_if<DocxShape>(&it); s && s->name == name) return s;
    return nullptr;
}

// All names are resolved before anything changes, so a failure leaves the document as it was.
// Grouping A and C out of A, B, C, D finds positions 0 and 2, puts the group at 2 and erases 0,
// which leaves B, the group, D.
Status DocxDocument::groupShapes(const QStringList& names)
{
    if (names.size() < 2) return Error(5, QStringLiteral("A group needs at least two shapes"));
    std::vector<size_t> positions;
    for (const QString& name : names) {
        size_t i = 0;
        for (; i < m_items.size(); ++i)
            if (const auto* s = std::get_if<DocxShape>(&m_items[i]); s && s->name == name) break;
        // Reaching the end means no ungrouped shape has the name. A position already collected is
        // refused as well, so a name given twice cannot put one shape into the group twice.
        if (i == m_items.size() || std::find(positions.begin(), positions.end(), i) != positions.end())
            return Error(5, QStringLiteral("No shape named %1 to group").arg(name));
        positions.push_back(i);
    }
    // Sorting puts the members in drawing order, whatever order the names came in, and makes the
    // last position the topmost.
    std::sort(positions.begin(), positions.end());
    DocxGroup group;
    // Counted only after the checks have passed, so a failed call uses up no number and the first
    // group is "Group 1".
    group.name = QStringLiteral("Group %1").arg(++m_groupCount);
    for (size_t i : positions)
        group.shapes.push_back(std::get<DocxShape>(m_items[i]));
    const size_t topmost = positions.back();
    // Replacing the topmost member in place shifts no index, so the other positions still hold for
    // the erasing below.
    m_items[topmost] = std::move(group);
    // Erases from the highest position down, because each erase shifts only the items after it.
    // The + 1 skips the topmost position, which now holds the group.
    for (auto it = positions.rbegin() + 1; it != positions.rend(); ++it)
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(*it));
    return {};
}

QByteArray DocxDocument::documentXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    // Namespaces written before the first element are declared on it, which fixes their prefixes
    // for the whole part. BodyWriter names wps and wpg as plain text in Requires, so those two
    // must not be renamed here alone.
    w.writeNamespace(nsW, QStringLiteral("w"));
    w.writeNamespace(nsR, QStringLiteral("r"));
    w.writeNamespace(nsWp, QStringLiteral("wp"));
    w.writeNamespace(nsA, QStringLiteral("a"));
    w.writeNamespace(nsWps, QStringLiteral("wps"));
    w.writeNamespace(nsWpg, QStringLiteral("wpg"));
    w.writeNamespace(nsMc, QStringLiteral("mc"));
    w.writeStartElement(nsW, "document");
    w.writeStartElement(nsW, "body");
    // The shapes are anchored in the one paragraph; their places come from the page.
    w.writeStartElement(nsW, "p");
    // A new writer for each call starts ids and stacking afresh, so an unchanged document gives
    // the same XML each time.
    BodyWriter body(w);
    for (const Item& it : m_items)
        body.item(it);
    w.writeEndElement(); // p
    writeSection(w, m_page);
    w.writeEndElement(); // body
    w.writeEndElement(); // document
    w.writeEndDocument();
    return out;
}

// The Override is needed because the Default for xml would type the main part as plain
// application/xml. Its PartName starts with a slash and must name the same part that toBytes adds.
QByteArray DocxDocument::contentTypesXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
}

// Leads a reader from the package to its main part. The target is relative to the package root, so
// it has no leading slash, and it must change together with the part name in toBytes.
QByteArray DocxDocument::packageRelationshipsXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>"
        "</Relationships>");
}

Result<QByteArray> DocxDocument::toBytes() const
{
    ZipPackageWriter zip;
    zip.addPart(QStringLiteral("[Content_Types].xml"), contentTypesXml());
    zip.addPart(QStringLiteral("_rels/.rels"), packageRelationshipsXml());
    zip.addPart(QStringLiteral("word/document.xml"), documentXml());
    return zip.toBytes();
}

// The whole package is built before the path is touched, so an error in building it leaves an
// existing file alone.
Status DocxDocument::save(const QString& path) const
{
    Result<QByteArray> bytes = toBytes();
    if (!bytes) return bytes.error();
    return writeFileAtomically(path, *bytes);
}

} // namespace vendrel::office
