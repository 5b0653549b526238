#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace vendrel::office {

// Qt's XML reader spends more than the length of a part in three places:
// it compares each attribute of a tag with every one before it (200,000 on
// one tag took two minutes), it looks a prefix up through every namespace
// declared on the open elements, and it keeps a record of every open element
// (5 million nested ones took 927 MB). XmlShapeCheck reads a part's bytes as
// they pass to the reader and stops the part beyond limits no Office
// document comes near, so that reading a part takes time in proportion to
// its length and memory in proportion to what is kept. Office parts hold no
// document type declaration (the format forbids one), and one is refused:
// its contents would hide tags from this count. A part that does not start
// as XML (a picture) is let through unread.
class XmlShapeCheck
{
public:
    // Attributes of one tag, namespace declarations left aside (a tag of a
    // document has a few, some twenty at most).
    static constexpr int kMaxAttributes = 64;
    // Namespaces declared on the elements open at once (a Word document
    // declares some forty on its root).
    static constexpr int kMaxNamespaces = 128;
    // Elements open at once (tables nested in tables reach a few thousand).
    static constexpr int kMaxDepth = 10000;
    // The bytes of one tag, from "<" to ">", its attribute values with it.
    static constexpr qint64 kMaxTagBytes = 4 * 1024 * 1024;

    // Takes the next bytes of the part; false once the part passed a limit,
    // which refusal() names.
    bool read(const char* data, qint64 size);
    bool refused() const { return m_refusal != Refusal::None; }
    // "The part xl/worksheets/sheet1.xml has a tag of more than 64
    // attributes, which no document writes."
    QString refusal(const QString& part) const;

private:
    enum class State : std::uint8_t
    {
        Start,       // before the first byte that is not blank
        Text,        // between markup
        AfterOpen,   // after "<"
        Bang,        // after "<!"
        BangDash,    // after "<!-"
        CDataOpen,   // inside "<![CDATA["
        Comment,     // inside "<!--"
        CData,       // inside "<![CDATA["
        Instruction, // inside "<?"
        Tag,         // inside a start or end tag
        Value,       // inside a quoted attribute value
        NotXml,      // a part that is no XML: let through
    };
    enum class Refusal : std::uint8_t
    {
        None,
        Attributes,
        Namespaces,
        Depth,
        TagBytes,
        DocumentType,
    };

    void startTag(char first);
    void endTag();
    bool refuse(Refusal why);

    State m_state = State::Start;
    Refusal m_refusal = Refusal::None;
    char m_quote = 0;
    char m_last = 0;       // the last byte of markup that is not blank
    int m_matched = 0;     // of "[CDATA[" or of the closing "--" / "]]" / "?"
    bool m_endTag = false; // the tag in hand is an end tag
    int m_attributes = 0;  // of the tag in hand
    int m_declared = 0;    // namespaces declared by the tag in hand
    int m_nameLength = 0;  // of the attribute name in hand
    char m_name[6] = {};   // its first bytes, to tell "xmlns" and "xmlns:"
    qint64 m_tagBytes = 0;
    int m_namespacesInScope = 0;
    std::vector<std::uint8_t> m_declaredOpen; // namespaces of each open element
};

} // namespace vendrel::office
