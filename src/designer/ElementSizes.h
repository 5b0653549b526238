#pragma once

#include "designer/LayoutDocument.h"
#include "layout/SheetGeometry.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel {

// The two size values of a new element by read type: rows and columns of
// a bubble block; height and width in dots of a box block or a label;
// height and width in screen pixels of an image.
struct ElementSize
{
    float first = 0;
    float second = 0;
    friend bool operator==(const ElementSize&, const ElementSize&) = default;
};

// The default size of a read type (the element bar's and the block
// panel's): general 1 x 4, numeric 10 x 1, matrices 4 x 4, alphanumeric
// 26 x 30, header 1 x 10, litho 1 x 32, decimal 12 x 4, box blocks four
// spacings each way, a label one spacing high and four wide, an image 50
// x 50 pixels. None for a type not in the table.
std::optional<ElementSize> defaultElementSize(int readType, const SheetGeometry& geometry);

// Which size value a refusal puts the focus in.
enum class SizeBox
{
    First,
    Second
};

// A refused size: the language text (number, English default; number 0 for
// the fixed text), the suffix after it and the box at fault.
struct SizeRefusal
{
    int textNumber = 0;
    QString english;
    QString suffix;
    SizeBox focus = SizeBox::First;
    // The message as shown: the language text followed by the suffix.
    QString message() const;
};

// The size tests of a read type, in order; the first that refuses answers.
// Values are taken unrounded (1.4 rows passes, 0.6 does not); labels and
// images pass whatever their values.
std::optional<SizeRefusal> checkElementSize(int readType, double first, double second,
                                            const SheetGeometry& geometry);

// The size in whole dots a label sized to its text takes: the text in the
// font, size and style of its options text as a printer lays it out at the
// sheet's 300 dots an inch (unhinted: screen measures round each letter to
// screen pixels, and bold print then runs past the box a word processor
// draws, which wraps and cuts the text), kerned or not, whichever is wider,
// and wider still by PrintedLabelSlack. An empty text measures as a blank.
QSizeF printedLabelSize(const QString& text, const QString& optionsText);

// The share a label's width is given beyond its measured text.
constexpr double PrintedLabelSlack = 0.03;

// One line for the operator on each label that, with Auto Size off, has a
// box smaller than its text needs (printedLabelSize): the print cuts what
// does not fit, as the canvas does. Empty when every label fits.
QStringList labelsCutByTheirBox(const LayoutDocument& doc);

} // namespace vendrel
