#pragma once

#include "layout/SheetFrame.h"
#include "layout/SheetGeometry.h"
#include "layout/export/ExportSupport.h"
#include "platform/Error.h"
#include "platform/XmlText.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vendrel {

// The geometry of a layout in SVG pixels (90 per inch): every length of the
// sheet geometry times 0.3, whole-number fields rounded half to even.
struct SvgSheetGeometry
{
    qint32 sheetId = 0;
    QString title;
    qint16 marginLeft = 0, marginTop = 0; // top-left corner of the cell grid
    float spacingX = 0, spacingY = 0;     // one cell
    float gridWidth = 0, gridHeight = 0;
    qint16 bubbleWidth = 0, bubbleHeight = 0;

    static SvgSheetGeometry fromSheet(const SheetGeometry& sheet);
};

// Numbers as the document writes them: a single rounded to seven
// significant digits, a double to fifteen; plain decimals with a point, a 0
// before it below 1, no trailing zeros, no exponent (17.86875, 0.3, 90).
QString svgNumber(float value);
QString svgNumber(double value);
inline QString svgNumber(int value)
{
    return QString::number(value);
}

// How a bubble block is drawn (the designer's two-colour and text-label
// boxes): Plain black bubbles; MagentaWithCharacters magenta bubbles and
// characters; Magenta bubbles without characters; Characters black bubbles
// with black characters. Index marks and box cells are black in every mode.
enum class BubblePrintMode
{
    Plain = 0,
    MagentaWithCharacters = 1,
    Magenta = 2,
    Characters = 3
};

// Fill, stroke and stroke width of a shape, written as given; an empty one
// leaves its attribute out.
struct SvgPaint
{
    QString fill;
    QString stroke;
    QString strokeWidth;
};

// One bubble block handed to the writer: its id, cells, place on the canvas
// in twips, shape and block type (which selects the printed characters).
struct SvgBubbleBlock
{
    QString id;
    int rows = 0, columns = 0;
    float leftTwips = 0, topTwips = 0;
    BubblePrintMode mode = BubblePrintMode::Plain;
    int shape = 0;
    int blockType = 0;
    bool numericFromOne = true; // numeric rows stand for 1 to 9, then 0
    int fontSize = 5;           // points of the printed characters
};

// Writes one sheet layout as an SVG 1.1 document on an A4 page at 90 pixels
// per inch, built in memory with QXmlStreamWriter: the style sheet, the four
// index marks, then the caller's elements in the caller's order; finish()
// gives the whole text with the optional trace background behind everything.
// Canvas positions arrive in twips and pass through twipsToPixels; the cell
// and bubble sizes come from the SVG geometry. Text and attribute values are
// escaped and cleared of characters XML cannot hold, so the document stays
// well-formed whatever a label holds.
class LayoutSvgWriter
{
public:
    explicit LayoutSvgWriter(const SvgSheetGeometry& geometry, float twipsPerPixel = 15.0f);

    const SvgSheetGeometry& geometry() const { return m_geometry; }

    // Twips of the canvas to SVG pixels: twips x 0.9375 / twips per pixel.
    float twipsToPixels(float twips) const;

    // The style sheet, with the font and point size of the bubble characters.
    void addStyles(const QString& fontName, int fontSize);
    // The four corner index marks, each centred half a cell diagonally
    // outside a corner of the grid; a positive size (in units of three dots)
    // becomes size x 0.9375 - 0.3 pixels.
    void addIndexMarks(float width, float height);
    // Shapes placed straight on the page; lengths are pixel number texts.
    void addRect(const QString& id, const QString& x, const QString& y, const QString& width,
                 const QString& height, const SvgPaint& paint = {});
    void addText(const QString& id, const QString& text, const QString& x, const QString& y,
                 const QString& fontName, const QString& fontSize, const SvgPaint& paint = {},
                 const QString& style = {});
    // The picture rescaled to width x height pixels at 96 per inch taken to
    // 90 per inch, embedded as PNG. False, and nothing added, when the
    // picture is empty or cannot be encoded.
    bool addImage(const QString& id, const QImage& picture, const QString& x, const QString& y,
                  double width96, double height96);

    // A box block: one rectangle per cell of rows x columns, the cells
    // tiling the block. The stop flag is tested before every cell; a stop,
    // or a failure (more than 32767 cells with a progress indicator), adds
    // nothing of the block. A failure also sets the flag and is returned.
    Status addCellBlock(const QString& id, int rows, int columns, float leftTwips, float topTwips, bool& stop,
                        ProgressObserver* progress = nullptr);
    // A bubble block: its group of bubbles and its group of characters, in
    // the same way.
    Status addBubbleBlock(const SvgBubbleBlock& block, bool& stop, ProgressObserver* progress = nullptr);

    // The whole document: declaration, document type, the svg element with
    // the A4 page size, and what was added; the background (may be null)
    // rescaled to the page's width right after the style sheet. The writer
    // can then be used no more.
    QByteArray finish(const QImage& background = {});

    // The page: A4 at 90 pixels per inch.
    static constexpr double PageWidth = 744.09448;
    static constexpr double PageHeight = 1052.3622;

private:
    // The cells of a block whose corner lies there on the canvas, in pixels.
    CellGrid<double> cellsAt(float leftTwips, float topTwips) const;

    SvgSheetGeometry m_geometry;
    float m_twipsPerPixel;
    QString m_body;
    qsizetype m_afterStyles = -1; // where the background goes
    bool m_finished = false;
};

// The character printed in the bubble of row r and column c of a bubble
// block of that type ("" for types without characters).
QString svgBubbleCharacter(int blockType, int row, int column, bool numericFromOne);

} // namespace vendrel
