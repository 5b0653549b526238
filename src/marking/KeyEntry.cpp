#include "marking/KeyEntry.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

namespace vendrel::marking {

namespace {

const QString kMatrixLetters = QStringLiteral("PpQqRrSsTtUuVvWwXx");

// The first n capitals from A together with their small letters.
bool isOptionLetter(QChar c, int optionCount)
{
    const QChar up = c.toUpper();
    return up >= QLatin1Char('A') && up <= QLatin1Char('Z') && up.unicode() - 'A' < optionCount;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Why a matrix key is refused, or "" when it has groupCount groups of
// groupLength matrix letters joined by "-". rowWise: an X-matrix (groups are rows).
QString matrixKeyFault(const QString& key, int groupCount, int groupLength, bool rowWise)
{
    const int expected = groupCount * groupLength + groupCount - 1;
    if (groupCount <= 0 || groupLength <= 0 || key.size() != expected)
        return QStringLiteral("INVALID MATRIX BLOCK KEY LENGTH !");
    const QStringList groups = key.split(QLatin1Char('-'));
    if (groups.size() != groupCount) return QStringLiteral("INVALID MATRIX BLOCK KEY LENGTH !");
    for (const QString& g : groups) {
        if (g.size() != groupLength)
            return rowWise ? QStringLiteral("INVALID MATRIX-ROW KEY LENGTH !")
                           : QStringLiteral("INVALID MATRIX-COL KEY LENGTH !");
        for (QChar c : g)
            if (!kMatrixLetters.contains(c))
                return rowWise ? QStringLiteral("INVALID MATRIX-ROW KEY !")
                               : QStringLiteral("INVALID MATRIX-COL KEY !");
    }
    return {};
}

// A typed range "low,high": two parts read by their leading numbers, the
// second greater, written plainly ("05,10" as "5,10"); nothing otherwise.
std::optional<QString> normalisedRange(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char(','));
    if (parts.size() != 2) return std::nullopt;
    const double low = leadingNumber(parts[0]), high = leadingNumber(parts[1]);
    if (!(high > low)) return std::nullopt;
    return plainNumberText(low) + QLatin1Char(',') + plainNumberText(high);
}

// A number as the scorer reads one from a key or a read value: an optional
// "-", digits and at most one point, at least one digit; no blanks, no "+".
bool isScoredNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    return re.match(text).hasMatch();
}

// "a/b" of two numbers (a denominator of 0 gives the value 0 when scored).
bool isTwoNumberFraction(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('/'));
    return pieces.size() == 2 && isScoredNumber(pieces[0]) && isScoredNumber(pieces[1]);
}

// Alternatives "a|b|c" are kept as typed: the scorer compares a read value
// with each part as text, so the key can be met as long as one part is
// something a numeric block reads (a number, or a fraction of two). Other
// parts are no obstacle.
bool someAlternativeCanBeRead(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('|'));
    for (const QString& p : parts)
        if (isScoredNumber(p) || isTwoNumberFraction(p)) return true;
    return false;
}

// A fraction key: with other than two pieces the scorer cancels the
// question for every candidate, which it may; two pieces must both be
// numbers, or the calculation stops at the key.
bool fractionKeyCanBeScored(const QString& key)
{
    return key.split(QLatin1Char('/')).size() != 2 || isTwoNumberFraction(key);
}

// A pasted range is kept as typed: the scorer takes the first two of its
// parts as the low and high end. They must be numbers (or the calculation
// stops at the key), the low end not above the high end (or no read value
// is ever right); a fraction slash beside the comma gives no candidate any
// result.
bool pastedRangeCanBeMet(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char(','));
    if (parts.size() < 2) return false;
    const QString low = parts[0].trimmed(), high = parts[1].trimmed();
    return !key.contains(QLatin1Char('/')) && isScoredNumber(low) && isScoredNumber(high) &&
           low.toDouble() <= high.toDouble();
}

bool isNumericType(int t)
{
    return t == blocktype::NumericInteger || t == blocktype::Ocr || t == blocktype::IcrDigits ||
           t == blocktype::NumericDecimal;
}

} // namespace

QString blockTypeName(int blockType)
{
    switch (blockType) {
    case blocktype::General:
        return QStringLiteral("GENERAL");
    case blocktype::NumericInteger:
        return QStringLiteral("NUMERIC INTEGER");
    case blocktype::XMatrix:
        return QStringLiteral("X-MATRIX");
    case blocktype::Ocr:
    case blocktype::IcrDigits:
    case blocktype::ExactText:
        return QStringLiteral("OCR");
    case blocktype::YMatrix:
        return QStringLiteral("Y-MATRIX");
    case blocktype::LithoCode:
        return QStringLiteral("LITHO-CODE");
    case blocktype::NumericDecimal:
        return QStringLiteral("NUMERIC DECIMAL");
    default:
        return QStringLiteral("OTHER");
    }
}

double leadingNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

bool isPlainNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return re.match(text).hasMatch();
}

QString plainNumberText(double value)
{
    if (value == 0) return QStringLiteral("0");
    QString s = QString::number(value, 'f', 10);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

std::optional<QChar> filterTypedKeyCharacter(const KeyQuestion& q, QChar typed)
{
    const QChar up = typed.toUpper();
    switch (q.blockType) {
    case blocktype::General:
        if (isOptionLetter(typed, q.hor)) return up;
        return std::nullopt;
    case blocktype::ExactText:
        if (isAsciiDigit(typed) || (up >= QLatin1Char('A') && up <= QLatin1Char('Z'))) return up;
        return std::nullopt;
    case blocktype::XMatrix:
    case blocktype::YMatrix: {
        const int letters = q.blockType == blocktype::XMatrix ? q.hor : q.ver;
        if (typed == QLatin1Char('-') || up == QLatin1Char('X')) return up;
        if (up >= QLatin1Char('P') && up <= QLatin1Char('Z') && up.unicode() - 'P' < letters) return up;
        return std::nullopt;
    }
    case blocktype::NumericInteger:
        if (typed == QLatin1Char('|') || typed == QLatin1Char(',') || isAsciiDigit(typed)) return typed;
        if (typed == QLatin1Char('.') && q.ver >= 11) return typed;
        if (typed == QLatin1Char('-') && q.ver >= 12) return typed;
        return std::nullopt;
    case blocktype::NumericDecimal:
        if (QStringLiteral("|/.-,").contains(typed) || isAsciiDigit(typed)) return typed;
        return std::nullopt;
    case blocktype::Ocr:
        if (QStringLiteral(".-,").contains(typed) || isAsciiDigit(typed)) return typed;
        return std::nullopt;
    case blocktype::IcrDigits:
        if (isAsciiDigit(typed)) return typed;
        return std::nullopt;
    default:
        return typed;
    }
}

GridKeyVerdict checkTypedKey(const KeyQuestion& q, const QString& text)
{
    const GridKeyVerdict refused{false, {}};
    if (text.isEmpty()) return {true, QVariant()};
    if (text.size() > MaxKeyLength) return refused;
    const auto accept = [](const QString& s) { return GridKeyVerdict{true, s}; };
    switch (q.blockType) {
    case blocktype::General: {
        if (text.size() > q.hor) return refused;
        for (QChar c : text)
            if (!isOptionLetter(c, q.hor)) return refused;
        return accept(text.toUpper());
    }
    case blocktype::ExactText: {
        if (text.size() > 1) return refused;
        const QChar c = text[0].toUpper();
        if (!isAsciiDigit(c) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) return refused;
        return accept(text.toUpper());
    }
    case blocktype::XMatrix:
        if (!matrixKeyFault(text, q.ver, q.hor, true).isEmpty()) return refused;
        return accept(text.toUpper());
    case blocktype::YMatrix:
        if (!matrixKeyFault(text, q.hor, q.ver, false).isEmpty()) return refused;
        return accept(text.toUpper());
    default:
        break;
    }
    if (!isNumericType(q.blockType)) return accept(text);
    if (text.contains(QLatin1Char('|'))) return someAlternativeCanBeRead(text) ? accept(text) : refused;
    if (q.blockType == blocktype::NumericDecimal && text.contains(QLatin1Char('/')))
        return fractionKeyCanBeScored(text) ? accept(text) : refused;
    if (text.contains(QLatin1Char(','))) {
        const std::optional<QString> range = normalisedRange(text);
        return range ? accept(*range) : refused;
    }
    if (text.size() > q.hor || !isPlainNumber(text)) return refused;
    return accept(plainNumberText(leadingNumber(text)));
}

QString pastedKeyText(const QString& line)
{
    qsizetype from = 0, to = line.size();
    while (from < to && line[from] == QLatin1Char(' '))
        ++from;
    while (to > from && line[to - 1] == QLatin1Char(' '))
        --to;
    return line.mid(from, to - from);
}

PastedKeyVerdict checkPastedKeyLine(const KeyQuestion& q, const QString& line)
{
    using O = PastedKeyVerdict::Outcome;
    const QString key = pastedKeyText(line);
    const auto reject = [](const QString& why) { return PastedKeyVerdict{O::Reject, {}, why}; };
    const auto store = [](const QVariant& v) { return PastedKeyVerdict{O::Store, v, {}}; };
    switch (q.blockType) {
    case blocktype::General: {
        if (key.size() > q.hor) return reject(QStringLiteral("INVALID GENERAL BLOCK KEY LENGTH !"));
        if (key.isEmpty()) return store(QVariant());
        for (QChar c : key)
            if (!isOptionLetter(c, q.hor)) return reject(QStringLiteral("INVALID GENERAL BLOCK KEY !"));
        return store(key.toUpper());
    }
    case blocktype::ExactText: {
        if (key.size() > 1) return reject(QStringLiteral("INVALID GENERAL BLOCK KEY LENGTH !"));
        if (key.isEmpty()) return store(QVariant());
        if (!isAsciiDigit(key[0]) && !isOptionLetter(key[0], q.hor))
            return reject(QStringLiteral("INVALID GENERAL BLOCK KEY !"));
        return store(key.toUpper());
    }
    case blocktype::XMatrix:
    case blocktype::YMatrix: {
        const bool x = q.blockType == blocktype::XMatrix;
        const QString fault =
            x ? matrixKeyFault(key, q.ver, q.hor, true) : matrixKeyFault(key, q.hor, q.ver, false);
        if (!fault.isEmpty()) return reject(fault);
        return store(key.toUpper());
    }
    default:
        break;
    }
    if (!isNumericType(q.blockType)) return {O::Skip, {}, {}};
    const QString notNumber = QStringLiteral("INVALID NUMERIC BLOCK KEY !");
    if (key.isEmpty()) return store(QVariant());
    // The key column holds at most 255 characters.
    if (key.size() > MaxKeyLength) return reject(notNumber);
    // Ranges, alternatives and fractions are stored as typed, unless the
    // calculation would stop at them or no read value could ever meet them.
    if (key.contains(QLatin1Char('|'))) return someAlternativeCanBeRead(key) ? store(key) : reject(notNumber);
    if (key.contains(QLatin1Char(','))) return pastedRangeCanBeMet(key) ? store(key) : reject(notNumber);
    if (q.blockType == blocktype::NumericDecimal && key.contains(QLatin1Char('/')))
        return fractionKeyCanBeScored(key) ? store(key) : reject(notNumber);
    if (!isPlainNumber(key)) return reject(notNumber);
    const double value = leadingNumber(key);
    if (q.blockType == blocktype::NumericDecimal) return store(plainNumberText(value));
    // Nearest whole number, a half going to the even neighbour.
    return store(plainNumberText(std::nearbyint(value)));
}

bool testIdBoxAccepts(QChar typed)
{
    if ((typed >= QLatin1Char('a') && typed <= QLatin1Char('z')) ||
        (typed >= QLatin1Char('A') && typed <= QLatin1Char('Z')))
        return false;
    return !QStringLiteral("`~!@#$%^&+-.*/\\|:;?_',=(){}[]<>").contains(typed);
}

std::optional<int> parseTestId(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,10})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const qint64 v = m.captured(1).toLongLong();
    if (v <= 0 || v > std::numeric_limits<int>::max()) return std::nullopt;
    return int(v);
}

} // namespace vendrel::marking
