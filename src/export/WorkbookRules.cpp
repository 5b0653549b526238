/*
 * Takes stored rule texts apart into typed rules and builds the pieces of text that formulas need.
 * The colour parser checks names and rows against the recordset and stops at the first bad item,
 * returning an error that quotes it instead of a partial result. Summary codes and group fields
 * are read leniently, without an error path. The functions keep no state between calls apart from
 * constant patterns and the palette, so they need no order of calls.
 */
#include "export/WorkbookRules.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace vendrel::exports {

namespace {

constexpr int kRuleError = 13; // Type mismatch: a rule text the writer cannot take apart

// The position is the meaning: index 1 is the first entry. Some colours occur twice (0x000080 at
// 11 and 25), so a colour does not lead back to one index.
constexpr std::array<unsigned, PaletteSize> ClassicPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

Error ruleError(const QString& what, const QString& item, const QString& why)
{
    // The three texts go in through one arg() call, so a "%1" inside a quoted item is not taken
    // for a placeholder.
    return Error(kRuleError, QStringLiteral("%1 \"%2\": %3").arg(what, item, why));
}

// A colour text as a palette index, or nothing.
std::optional<int> paletteIndex(const QString& text)
{
    const int index = leadingNumber(text);
    // Text without a leading number arrives as 0 and fails the same range test as "57"; "3x"
    // passes as 3.
    if (index < 1 || index > PaletteSize) return std::nullopt;
    return index;
}

// A whole number of a highlight item ("5", " 5", "4.6" -> 5 rounded half to even).
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The bound keeps the rounded value within int, and the finite test stops "inf" and "nan"
    // before the cast.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e9) return std::nullopt;
    return int(std::nearbyint(v));
}

} // namespace

unsigned paletteColour(int colourIndex)
{
    // An index out of range gives 0, which is also the black of index 1, so the result alone does
    // not tell the two apart.
    if (colourIndex < 1 || colourIndex > PaletteSize) return 0;
    return ClassicPalette[size_t(colourIndex - 1)];
}

int leadingNumber(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = leading.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const int v = m.captured(1).toInt(&ok);
    // Digits too large for an int match the pattern but fail the conversion, and give 0 like a
    // text without a number.
    return ok ? v : 0;
}

Result<ParsedColourRules> parseColourRules(const Recordset& rs, const QString& fields, const QString& values,
                                           const QString& colours, const QString& highlights)
{
    ParsedColourRules rules;
    // Whether values are given decides how the field text is read: with them it is a comma list of
    // names, without them a semicolon list of comparisons. Values without fields give no rule.
    if (!fields.isEmpty() && !values.isEmpty()) {
        const QStringList names = fields.split(QLatin1Char(','));
        const QStringList vals = values.split(QLatin1Char(','));
        const QStringList clrs = colours.split(QLatin1Char(','));
        const QStringList recordFields = rs.fieldNames();
        // The three lists are paired by position: "A,B" with "1,NULL" and "3,6" colours A at 1 and
        // B at NULL. A skipped name still uses up its position. Items are not trimmed, so " B"
        // does not name the field B.
        for (qsizetype i = 0; i < names.size(); ++i) {
            // An item naming no field (names compare exactly) never colours
            // anything, so its value and colour are never looked at.
            if (!recordFields.contains(names[i], Qt::CaseSensitive)) continue;
            if (i >= vals.size())
                return ruleError(QStringLiteral("Value colour"), names[i], QStringLiteral("it has no value"));
            // Splitting an empty text yields one empty item, so the size test alone would let the
            // first field through to the palette message.
            if (i >= clrs.size() || colours.isEmpty())
                return ruleError(QStringLiteral("Value colour"), names[i],
                                 QStringLiteral("it has no colour"));
            const auto colour = paletteIndex(clrs[i]);
            if (!colour)
                return ruleError(QStringLiteral("Value colour"), names[i] + QLatin1Char(',') + clrs[i],
                                 QStringLiteral("the colour is no palette index from 1 to 56"));
            rules.valueColours.append({names[i], vals[i], *colour});
        }
    } else if (!fields.isEmpty()) {
        bool needsEqualColour = false;
        for (const QString& item : fields.split(QLatin1Char(';'))) {
            const QStringList parts = item.split(QLatin1Char(','));
            // An empty item has one part, so a trailing semicolon fails here too.
            if (parts.size() != 3)
                return ruleError(QStringLiteral("Row comparison rule"), item,
                                 QStringLiteral("it needs a field, an operator and a field"));
            RowComparisonRule rule{rs.fieldIndex(parts[0]), parts[1], rs.fieldIndex(parts[2])};
            if (rule.firstField < 0 || rule.secondField < 0)
                return ruleError(QStringLiteral("Row comparison rule"), item,
                                 QStringLiteral("the records have no field %1")
                                     .arg(rule.firstField < 0 ? parts[0] : parts[2]));
            needsEqualColour = needsEqualColour || rule.op == QLatin1String("=");
            rules.rowComparisons.append(rule);
        }
        // The colour text is checked only when some rule uses "="; with "<>" rules alone it may be
        // empty, and equalRowColour stays 0.
        if (needsEqualColour) {
            const auto colour = paletteIndex(colours);
            if (!colour)
                return ruleError(QStringLiteral("Row colour"), colours,
                                 QStringLiteral("the colour is no palette index from 1 to 56"));
            rules.equalRowColour = *colour;
        }
    }
    if (!highlights.isEmpty()) {
        for (const QString& item : highlights.split(QLatin1Char(';'))) {
            const QStringList parts = item.split(QLatin1Char(','));
            if (parts.size() != 3)
                return ruleError(QStringLiteral("Highlight"), item,
                                 QStringLiteral("it needs a row, a column and a colour"));
            const auto row = wholeNumber(parts[0]);
            const auto column = wholeNumber(parts[1]);
            if (!row || !column)
                return ruleError(QStringLiteral("Highlight"), item,
                                 QStringLiteral("the row and column must be numbers"));
            // The record count itself is a valid row because row 0 is the header: ten records
            // allow rows 0 to 10.
            if (*row < 0 || *row > rs.recordCount() || *column < 0 || *column >= 16384)
                return ruleError(QStringLiteral("Highlight"), item,
                                 QStringLiteral("the cell lies outside the records"));
            const auto colour = paletteIndex(parts[2]);
            if (!colour)
                return ruleError(QStringLiteral("Highlight"), item,
                                 QStringLiteral("the colour is no palette index from 1 to 56"));
            rules.highlights.append({*row, *column, *colour});
        }
    }
    return rules;
}

SummaryCodes parseSummaryCodes(const QString& codes)
{
    SummaryCodes out;
    // Items are compared whole and untrimmed, and unknown ones are passed over: "11,2" sets
    // countOfValues and sumPerValue, while " 2" sets nothing.
    for (const QString& item : codes.split(QLatin1Char(','))) {
        if (item == QLatin1String("11")) out.countOfValues = true;
        if (item == QLatin1String("12")) out.sumOfValues = true;
        if (item == QLatin1String("1")) out.countPerValue = true;
        if (item == QLatin1String("2")) out.sumPerValue = true;
    }
    return out;
}

QSet<QString> parseGroupFields(const QString& groupFields)
{
    QSet<QString> out;
    // Without this return the split would put one empty name into the set.
    if (groupFields.isEmpty()) return out;
    for (const QString& item : groupFields.split(QLatin1Char(',')))
        out.insert(item.toUpper());
    return out;
}

bool isTallyLayout(int sheetLayoutId)
{
    return sheetLayoutId == 101041 || sheetLayoutId == 1640003 || sheetLayoutId == 1640004;
}

std::optional<double> plainDecimal(const QString& trimmed)
{
    // Written out rather than as a regular expression: every text cell of an
    // export passes here.
    const qsizetype n = trimmed.size();
    // The scan expects text already trimmed, as a blank stops it short of the end. For "-12.50"
    // the whole part spans positions 1 to 3 and the fraction 4 to 6; dropping the last zero leaves
    // three significant digits, and the result is -12.5.
    qsizetype i = 0;
    if (i < n && (trimmed[i] == u'+' || trimmed[i] == u'-')) ++i;
    const qsizetype wholeStart = i;
    // isDigit() also accepts the digits of other scripts, so the code-point test narrows it to 0
    // to 9.
    while (i < n && trimmed[i].isDigit() && trimmed[i].unicode() < 128)
        ++i;
    const qsizetype wholeEnd = i;
    qsizetype fractionStart = i;
    qsizetype fractionEnd = i;
    if (i < n && trimmed[i] == u'.') {
        fractionStart = ++i;
        while (i < n && trimmed[i].isDigit() && trimmed[i].unicode() < 128)
            ++i;
        fractionEnd = i;
    }
    const qsizetype wholeDigits = wholeEnd - wholeStart;
    // Leftover characters reject "12E3" and "1,234"; the digit counts reject an empty text, a lone
    // sign and a lone point, but let ".5" through.
    if (i != n || (wholeDigits == 0 && fractionEnd == fractionStart)) return std::nullopt;
    // An identifier with leading zeros keeps them.
    if (wholeDigits > 1 && trimmed[wholeStart] == u'0') return std::nullopt;
    // Significant digits: from the first non-zero digit to the last digit,
    // trailing zeros of the fraction left out.
    qsizetype lastFraction = fractionEnd;
    while (lastFraction > fractionStart && trimmed[lastFraction - 1] == u'0')
        --lastFraction;
    // Counting starts at the first non-zero digit and runs on across the point: "0.00123" has
    // three, and "100" also three, since zeros of the whole part count.
    qsizetype significant = 0;
    bool started = false;
    for (qsizetype k = wholeStart; k < wholeEnd; ++k) {
        started = started || trimmed[k] != u'0';
        if (started) ++significant;
    }
    for (qsizetype k = fractionStart; k < lastFraction; ++k) {
        started = started || trimmed[k] != u'0';
        if (started) ++significant;
    }
    // A double holds any 15 significant decimal digits faithfully; a longer identifier could come
    // back with its last digits changed.
    if (significant > 15) return std::nullopt;
    bool ok = false;
    const double v = trimmed.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString exactCriterion(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 4);
    for (QChar c : value) {
        // The tilde is itself escaped, or it would be read as the escape of the character after
        // it.
        if (c == QLatin1Char('~') || c == QLatin1Char('*') || c == QLatin1Char('?'))
            escaped.append(QLatin1Char('~'));
        if (c == QLatin1Char('"')) escaped.append(QLatin1Char('"'));
        escaped.append(c);
    }
    // The leading "=" keeps a value such as >5 from being read as a comparison.
    return QStringLiteral("\"=") + escaped + QLatin1Char('"');
}

QString sheetPrefix(const QString& sheetName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // A plain name that reads like a cell ("A1", "R1C1") must be quoted too.
    static const QRegularExpression cellLike(QStringLiteral("^[A-Za-z]{1,3}\\d+$|^[Rr]\\d*[Cc]\\d*$"));
    // Sheet1 has too many letters to look like a cell and stays bare, A1 becomes 'A1'!, and Count
    // of Values is quoted for its blanks.
    if (plain.match(sheetName).hasMatch() && !cellLike.match(sheetName).hasMatch())
        return sheetName + QLatin1Char('!');
    QString quoted = sheetName;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QStringLiteral("'!");
}

} // namespace vendrel::exports
