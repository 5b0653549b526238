#include "recognition/fields/FieldValues.h"

#include <QList>

namespace vendrel::fields {

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

} // namespace

QString trimSpaces(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString textBeforeNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    const QString before = nul < 0 ? text : text.left(nul);
    // A barcode may carry control characters (a GS1 separator, a line end),
    // and any text may carry a right-to-left override that shows "123" for
    // "321": in a stored identifier they only make equal-looking values differ.
    QString shown;
    shown.reserve(before.size());
    for (const char32_t c : before.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            shown.append(QString::fromUcs4(&c, 1));
    }
    return trimSpaces(shown);
}

QString lettersAndDigitsOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (isAsciiLetterOrDigit(c)) out.append(c);
    return out;
}

QString handPrintValue(int characterCode)
{
    if (characterCode < 0) return QStringLiteral("XX");
    if (characterCode >= 32 && characterCode <= 126) return QString(QChar(characterCode)).toUpper();
    return QStringLiteral("X") + QString::number(characterCode);
}

QString withoutFileNameCharacters(const QString& text)
{
    static const QString taken = QStringLiteral("'\"%/\\:*?><|");
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!taken.contains(c)) out.append(c);
    return out;
}

QString fileNameSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (isAsciiLetterOrDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('-')) out.append(c);
    return out;
}

std::array<int, 3> barcodeThresholds(int first)
{
    auto clamp = [](int t) { return t > 255 ? 250 : (t < 1 ? 5 : t); };
    // The first try takes the setting as it is; a byte cannot hold more.
    const int t1 = first < 0 ? 0 : (first > 255 ? 255 : first);
    const int t2 = clamp(t1 + 10);
    const int t3 = clamp(t2 - 20);
    return {t1, t2, t3};
}

} // namespace vendrel::fields
