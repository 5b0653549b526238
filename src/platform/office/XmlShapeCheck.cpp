/*
 * Follows the markup of a part byte by byte with a state machine and counts attributes, namespace
 * declarations, open elements and tag bytes. read() drives it all: startTag() clears the counts
 * when a tag begins, and the tag's ">" either records an open element or, through endTag(), takes
 * one back. The position is kept in members, so markup may be split between calls at any byte, but
 * the bytes must come in order. Well-formedness is left to the XML reader, and a refusal is final.
 */
#include "platform/office/XmlShapeCheck.h"

#include <cstring>

namespace vendrel::office {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What may stand before the first "<" of an XML part: blanks and a byte
// order mark (of UTF-8 or UTF-16).
bool mayPrecedeXml(char c)
{
    // Where char is signed, 0xEF is held as -17 and would never equal the constant, so the byte is
    // compared unsigned.
    const auto byte = std::uint8_t(c);
    return isBlank(c) || byte == 0xEF || byte == 0xBB || byte == 0xBF || byte == 0xFE || byte == 0xFF;
}

} // namespace

bool XmlShapeCheck::refuse(Refusal why)
{
    // Returning false lets read() record the reason and stop in one statement.
    m_refusal = why;
    return false;
}

void XmlShapeCheck::startTag(char first)
{
    // An end tag leaves "/" in m_last too, so read() has to test m_endTag before it takes a last
    // "/" for an empty element.
    m_endTag = first == '/';
    m_attributes = 0;
    m_declared = 0;
    m_nameLength = 0;
    m_last = first;
}

void XmlShapeCheck::endTag()
{
    // A stray end tag has nothing to take back; back() must not be called on an empty vector.
    if (m_declaredOpen.empty()) return;
    m_namespacesInScope -= m_declaredOpen.back();
    m_declaredOpen.pop_back();
}

bool XmlShapeCheck::read(const char* data, qint64 size)
{
    if (refused()) return false;
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        if (m_state == State::NotXml) return true;
        if (m_state == State::Start) {
            if (c == '<') {
                m_state = State::AfterOpen;
                m_tagBytes = 1;
            } else if (c != '\0' && !mayPrecedeXml(c)) {
                // One foreign byte at the start, such as the 0x89 of a PNG, settles it for the
                // whole part: later calls return true at once.
                m_state = State::NotXml;
            }
            continue;
        }
        if (c == '\0') continue; // the other half of a UTF-16 character
        switch (m_state) {
        case State::Text:
            if (c == '<') {
                m_state = State::AfterOpen;
                m_tagBytes = 1;
            }
            continue;
        case State::AfterOpen:
            if (c == '!') {
                m_state = State::Bang;
            } else if (c == '?') {
                m_state = State::Instruction;
                m_matched = 0;
            } else {
                startTag(c);
                m_state = State::Tag;
            }
            continue;
        case State::Bang:
            if (c == '-') {
                m_state = State::BangDash;
            } else if (c == '[') {
                m_state = State::CDataOpen;
                m_matched = 0;
            } else {
                return refuse(Refusal::DocumentType);
            }
            continue;
        case State::BangDash:
            m_state = c == '-' ? State::Comment : State::Text; // "<!-x" is no XML: the reader says so
            m_matched = 0;
            continue;
        case State::CDataOpen:
            // The sixth match leaves this state, so the index stays within 0 to 5.
            if (c != "CDATA["[m_matched]) {
                m_state = State::Text;
            } else if (++m_matched == 6) {
                m_state = State::CData;
                m_matched = 0;
            }
            continue;
        case State::Comment:
        case State::CData: {
            const char closing = m_state == State::Comment ? '-' : ']';
            // At least two, not exactly two: "]]]>" counts 3 and still closes, while in "]] >" the
            // blank sets the count back to 0.
            if (c == '>' && m_matched >= 2)
                m_state = State::Text;
            else
                m_matched = c == closing ? m_matched + 1 : 0;
            continue;
        }
        case State::Instruction:
            // The "?" that opens the instruction is not counted, so "<?>" does not close itself.
            if (c == '>' && m_matched == 1) m_state = State::Text;
            m_matched = c == '?' ? 1 : 0;
            continue;
        case State::Value:
            // A ">" or the other kind of quote ends nothing inside a value, but its bytes still
            // count towards the tag.
            if (++m_tagBytes > kMaxTagBytes) return refuse(Refusal::TagBytes);
            if (c == m_quote) {
                m_state = State::Tag;
                m_nameLength = 0;
            }
            continue;
        case State::Tag:
            if (++m_tagBytes > kMaxTagBytes) return refuse(Refusal::TagBytes);
            if (c == '>') {
                m_state = State::Text;
                if (m_endTag) {
                    endTag();
                } else if (m_last != '/') {
                    // An empty element such as "<a/>" is not pushed, since no end tag will pop it.
                    // Values leave m_last alone, so the slash in "<a b="x/">" does not pass for an
                    // empty element's.
                    if (m_declaredOpen.size() >= std::size_t(kMaxDepth)) return refuse(Refusal::Depth);
                    // The namespace check below keeps m_declared at 128 or less, so the cast loses
                    // nothing.
                    m_declaredOpen.push_back(std::uint8_t(m_declared));
                    m_namespacesInScope += m_declared;
                }
            } else if (c == '"' || c == '\'') {
                // m_name is not cleared between names, so its bytes mean something only up to
                // m_nameLength. A length over 6 asks for at least one byte of prefix after
                // "xmlns:".
                const bool declaration = (m_nameLength == 5 && std::memcmp(m_name, "xmlns", 5) == 0) ||
                                         (m_nameLength > 6 && std::memcmp(m_name, "xmlns:", 6) == 0);
                // With 100 in scope, a tag's 28th declaration makes 128 and passes; the 29th is
                // refused.
                if (declaration && m_namespacesInScope + ++m_declared > kMaxNamespaces)
                    return refuse(Refusal::Namespaces);
                if (!declaration && ++m_attributes > kMaxAttributes) return refuse(Refusal::Attributes);
                m_quote = c;
                m_state = State::Value;
            } else if (isBlank(c)) {
                m_nameLength = 0;
            } else {
                if (c != '=') {
                    // Bytes past the sixth are counted but not kept: "xmlnsfoo" has length 8 and
                    // matches neither form.
                    if (m_nameLength < int(sizeof m_name)) m_name[m_nameLength] = c;
                    ++m_nameLength;
                }
                m_last = c;
            }
            continue;
        // Both are dealt with before the switch.
        case State::Start:
        case State::NotXml:
            continue;
        }
    }
    return true;
}

QString XmlShapeCheck::refusal(const QString& part) const
{
    switch (m_refusal) {
    case Refusal::Attributes:
        return QStringLiteral("The part %1 has a tag of more than %2 attributes, which no document writes.")
            .arg(part)
            .arg(kMaxAttributes);
    case Refusal::Namespaces:
        return QStringLiteral("The part %1 declares more than %2 namespaces at once, which no document does.")
            .arg(part)
            .arg(kMaxNamespaces);
    case Refusal::Depth:
        return QStringLiteral("The part %1 nests its elements more than %2 deep, which no document does.")
            .arg(part)
            .arg(kMaxDepth);
    case Refusal::TagBytes:
        // Whole megabytes: 4194304 / 1048576 gives 4.
        return QStringLiteral("The part %1 has a tag of more than %2 MB, which no document writes.")
            .arg(part)
            .arg(kMaxTagBytes / (1024 * 1024));
    case Refusal::DocumentType:
        return QStringLiteral("The part %1 declares a document type, which no Office document holds.")
            .arg(part);
    case Refusal::None:
        break;
    }
    return {};
}

} // namespace vendrel::office
