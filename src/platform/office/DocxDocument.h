#pragma once

#include "platform/Error.h"
#include "platform/XmlText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace vendrel::office {

// A word-processing document of one section whose content is a set of
// floating drawing shapes, written as WordprocessingML (.docx) with the
// shapes as DrawingML. Lengths are points unless a name says otherwise;
// colours are six hexadecimal digits "RRGGBB".

enum class DocxPaper
{
    A4,
    B5
};

enum class DocxVerticalAlignment
{
    Top,
    Center,
    Justify,
    Bottom
};

struct DocxPageSetup
{
    DocxPaper paper = DocxPaper::A4;
    bool landscape = false;
    bool lineNumbering = false;
    double topMargin = 72, bottomMargin = 72, leftMargin = 72, rightMargin = 72;
    double gutter = 0;
    double headerDistance = 36, footerDistance = 36;
    bool sectionStartsNewPage = true;
    DocxVerticalAlignment verticalAlignment = DocxVerticalAlignment::Top;
    bool rightToLeft = false;

    // Page size of the paper, in twentieths of a point, portrait.
    int pageWidthTwips() const;
    int pageHeightTwips() const;
    double pageWidth() const { return pageWidthTwips() / 20.0; }
    double pageHeight() const { return pageHeightTwips() / 20.0; }
};

enum class DocxGeometry
{
    Rectangle,
    Oval
};
enum class DocxParagraphAlignment
{
    Left,
    Center,
    Right
};
enum class DocxTextAnchor
{
    Top,
    Middle,
    Bottom
};

struct DocxFill
{
    bool visible = true;
    QString color = QStringLiteral("FFFFFF");
};

struct DocxLine
{
    bool visible = true;
    double weight = 0.75;
    QString color = QStringLiteral("000000");
};

// The formatting that one shape can hand on to the shapes added after it.
struct DocxShapeFormat
{
    DocxFill fill;
    DocxLine line;
};

struct DocxFont
{
    QString name = QStringLiteral("Calibri");
    double size = 11;
    double sizeBi = 11; // size of right-to-left text
    QString color = QStringLiteral("000000");
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
};

struct DocxTextFrame
{
    QString text; // line breaks start new paragraphs
    DocxFont font;
    double marginLeft = 7.2, marginRight = 7.2, marginTop = 3.6, marginBottom = 3.6;
    DocxParagraphAlignment alignment = DocxParagraphAlignment::Center;
    DocxTextAnchor anchor = DocxTextAnchor::Middle;
    // Off: each paragraph stays one line however narrow the shape.
    bool wrapsInShape = true;
    // On: the shape grows to hold its text, so that a word processor whose
    // letters run wider than the shape was drawn for cuts none of them. Off:
    // the shape keeps its size and what does not fit in it is cut.
    bool growsWithText = false;
};

// One floating shape, placed from the page's left and top edges.
struct DocxShape
{
    QString name;
    DocxGeometry geometry = DocxGeometry::Rectangle;
    double left = 0, top = 0, width = 0, height = 0;
    DocxShapeFormat format;
    DocxTextFrame textFrame;
};

struct DocxGroup
{
    QString name;
    std::vector<DocxShape> shapes;
};

using vendrel::xmlSafeText;

class DocxDocument
{
public:
    using Item = std::variant<DocxShape, DocxGroup>;

    DocxPageSetup& pageSetup() { return m_page; }
    const DocxPageSetup& pageSetup() const { return m_page; }

    // Adds a shape formatted with the document's current default shape
    // formatting and returns it for further settings. The reference is valid
    // until the next change of the document's items.
    DocxShape& addShape(DocxGeometry geometry, double left, double top, double width, double height);
    // Makes the formatting of `shape` the default of shapes added from now on.
    void setShapesDefaultProperties(const DocxShape& shape) { m_defaultFormat = shape.format; }
    const DocxShapeFormat& defaultShapeFormat() const { return m_defaultFormat; }

    // The items in drawing order (later ones lie on top).
    const std::vector<Item>& items() const { return m_items; }
    // Names of the ungrouped shapes, in drawing order.
    QStringList shapeNames() const;
    // The ungrouped shape of that name, or null.
    DocxShape* findShape(const QString& name);

    // Groups the ungrouped shapes of these names into one group that takes the
    // place of the topmost of them. Fails when a name is missing or fewer than
    // two shapes are named.
    Status groupShapes(const QStringList& names);

    // The parts of the package.
    QByteArray documentXml() const;
    static QByteArray contentTypesXml();
    static QByteArray packageRelationshipsXml();

    // The .docx as bytes; written with save() through a temporary file.
    Result<QByteArray> toBytes() const;
    Status save(const QString& path) const;

private:
    DocxPageSetup m_page;
    DocxShapeFormat m_defaultFormat;
    std::vector<Item> m_items;
    int m_groupCount = 0;
};

} // namespace vendrel::office
