/*
 * Works out what is printed in and around a layout's bubbles: the character of a cell from its
 * block type and position, and the look of a text label from its property text. Label properties
 * are kept as raw text while parsing and converted only when flag or number is called, so a bad
 * value shows up as a type mismatch there and not in parse.
 */
#include "layout/export/ExportLabels.h"

#include "layout/export/ExportSupport.h"

#include <QRegularExpression>

#include <cmath>

namespace vendrel {

std::optional<QString> bubbleLabel(int blockType, int row, int col, bool numericFromOne)
{
    const auto character = [](int code) { return QString(QChar(char16_t(code))); };
    switch (blockType) {
    case 0: // general: by column
        // Column 0 is "A", and the row plays no part.
        return character(65 + col);
    case 1: // numeric
        if (!numericFromOne) return QString::number(row);
        // Rows 0 to 8 give 1 to 9; row 9 and any later row give "0".
        return row <= 8 ? QString::number(row + 1) : QStringLiteral("0");
    case 2: // X-matrix
        // Code 80 is "P", so columns 0, 1 and 2 print P, Q and R.
        return character(80 + col);
    case 3: { // alphanumeric
        // Rows 0 to 25 are A to Z, 26 to 35 the digits 0 to 9, and 36 to 41 the symbols.
        if (row >= 0 && row <= 25) return character(65 + row);
        if (row >= 26 && row <= 35) return QString::number(row - 26);
        static const char* const symbols[] = {".", "-", "_", "@", ",", "/"};
        if (row >= 36 && row <= 41) return QString::fromLatin1(symbols[row - 36]);
        return character(65 + row);
    }
    case 8: // Y-matrix
        return character(80 + row);
    case 11: // numeric decimal
        if (row == 0) return QStringLiteral("/");
        if (row == 1) return QStringLiteral(".");
        if (row == 13) return QStringLiteral("-");
        // The two symbols in front shift the digits: row 2 prints 0 and row 11 prints 9.
        return QString::number(row - 2);
    default:
        return std::nullopt;
    }
}

namespace {
// Both tables are indexed by Slot, so their entries must stay in the order of that enumeration.
const char* const kKeys[LabelOptions::SlotCount] = {
    "FontName",      "FontBold",         "FontItalic",      "FontSize",         "FontStrikethrough",
    "FontUnderline", "BackColor",        "ForeColor",       "CaptionAlignment", "BackStyle",
    "BorderStyle",   "ToolTipForeColor", "ToolTipMaxWidth", "AutoSize"};
const char* const kDefaults[LabelOptions::SlotCount] = {
    "Arial", "False", "False", "12", "False", "False", "16777215", "0", "2064", "1", "0", "0", "0", "0"};

std::optional<double> parseNumber(const QString& raw)
{
    const QString t = raw.trimmed();
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        bool ok = false;
        const qint64 v = t.mid(2).toLongLong(&ok, 16);
        // For &H80000005 the value 2147483653 wraps to -2147483643.
        if (!ok) return std::nullopt;
        // Up to eight digits are a 32-bit value: &H80000005 is negative.
        return t.size() - 2 <= 8 ? double(qint32(quint32(v))) : double(v);
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "nan" and "inf" read as numbers but are none.
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}
} // namespace

LabelOptions::LabelOptions()
{
    for (int i = 0; i < SlotCount; ++i)
        m_slots[i] = QString::fromLatin1(kDefaults[i]);
}

QString LabelOptions::key(Slot slot)
{
    return QString::fromLatin1(kKeys[slot]);
}

LabelOptions LabelOptions::parse(const QString& optionsText)
{
    LabelOptions o;
    for (const QString& item : optionsText.split(QLatin1Char('|'))) {
        const qsizetype mark = item.indexOf(QChar(0x00A1));
        if (mark < 0) continue;
        // Keys must match exactly, including case and blanks, because nothing is trimmed here.
        const QString k = item.left(mark);
        QString value = item.mid(mark + 1);
        // The value ends at a second "¡": "FontSize¡10¡x" gives "10".
        const qsizetype next = value.indexOf(QChar(0x00A1));
        if (next >= 0) value.truncate(next);
        for (int i = 0; i < SlotCount; ++i)
            if (k == QLatin1String(kKeys[i])) o.m_slots[i] = value;
    }
    return o;
}

Result<bool> LabelOptions::flag(Slot slot) const
{
    const QString t = m_slots[slot].trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    // Any number other than zero counts as true, so "-1" is true and "&H0" is false.
    if (const auto v = parseNumber(t)) return *v != 0;
    return ExportErrors::typeMismatch();
}

Result<double> LabelOptions::number(Slot slot) const
{
    if (const auto v = parseNumber(m_slots[slot])) return *v;
    return ExportErrors::typeMismatch();
}

double leadingExportNumber(const QString& text)
{
    // The exponent is matched only when it has digits: "12.5e2x" gives 1250, while "12e" gives 12.
    static const QRegularExpression re(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

} // namespace vendrel
