#pragma once

#include "platform/Error.h"

#include <QString>

#include <array>
#include <optional>

namespace vendrel {

// The character printed in the bubble of row r and column c (both from 0) of
// a block of that type; none for types without labels. With numericFromOne the rows of
// a numeric block stand for 1 to 9 and then 0.
std::optional<QString> bubbleLabel(int blockType, int row, int col, bool numericFromOne);

// The look of a printed text label, read from its property text: items
// separated by "|", each "key¡value"; unknown keys and items without "¡" are
// ignored, a key given twice keeps its last value.
class LabelOptions
{
public:
    enum Slot
    {
        FontName,
        FontBold,
        FontItalic,
        FontSize,
        FontStrikethrough,
        FontUnderline,
        BackColor,
        ForeColor,
        CaptionAlignment,
        BackStyle,
        BorderStyle,
        ToolTipForeColor, // outline colour
        ToolTipMaxWidth,  // outline weight in points
        AutoSize,
        SlotCount
    };

    // Every slot at its default.
    LabelOptions();
    static LabelOptions parse(const QString& optionsText);

    const QString& text(Slot slot) const { return m_slots[slot]; }

    // The slot as a boolean ("True", "False" or a number); a text that does
    // not convert is a type mismatch.
    Result<bool> flag(Slot slot) const;
    // The slot as a number (decimal, or hexadecimal after "&H").
    Result<double> number(Slot slot) const;

    static QString key(Slot slot);

private:
    std::array<QString, SlotCount> m_slots;
};

// The value of a text the way a number is read from the start of a text:
// leading blanks skipped, the longest number at the front (with an exponent),
// 0 without one. (Not the identifier reader's leadingNumber, which takes no exponent.)
double leadingExportNumber(const QString& text);

} // namespace vendrel
