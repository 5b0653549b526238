/*
 * Filters a string down to what XML can hold: a first pass only looks for a reason to copy, and a
 * second builds the reduced text.
 */
#include "platform/XmlText.h"

namespace vendrel {

namespace {

bool isXmlChar(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

} // namespace

QString xmlSafeText(const QString& text)
{
    // Most texts are clean: hand them back without a copy.
    bool clean = true;
    for (QChar c : text) {
        if (c.isSurrogate() || !isXmlChar(c.unicode())) {
            clean = false;
            break;
        }
    }
    if (clean) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Both halves of a pair are copied together, since isXmlChar refuses either half alone; a
        // lone half falls through and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(text[++i]);
            continue;
        }
        if (!c.isSurrogate() && isXmlChar(c.unicode())) out.append(c);
    }
    return out;
}

} // namespace vendrel
