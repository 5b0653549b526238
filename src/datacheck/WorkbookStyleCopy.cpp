/*
 * Brings cell formats from one workbook's styles part into another's and tells which index each
 * has there. Both parts are parsed into DOM documents first, with the source's entries listed and
 * the destination's also kept as text. Asking for a source format then copies its number format,
 * font, fill and border, rewrites the format's ids to the destination's numbers, and looks for the
 * result among the destination's formats before appending it. Results are remembered by source
 * index. The destination's XML is to be fetched after the last format has been asked for, since
 * each request may add to it.
 */
#include "datacheck/WorkbookStyleCopy.h"

#include <QDomDocument>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <tuple>

namespace vendrel {

namespace {

// Tag names keep their prefix because the parts are parsed without namespace processing: "x:font"
// gives "x", and "font" gives an empty text.
QString prefixOf(const QString& qualified)
{
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : qualified.left(colon);
}

QString localOf(const QString& qualified)
{
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// Looks at direct children and compares names without their prefix, so "x:fonts" and "fonts" both
// match. Without a match the result is a null element, which the callers test or pass on.
QDomElement childNamed(const QDomElement& parent, QStringView local)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localOf(e.tagName()) == local) return e;
    return {};
}

QList<QDomElement> childrenNamed(const QDomElement& parent, QStringView local)
{
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localOf(e.tagName()) == local) out << e;
    return out;
}

// The indent of -1 adds no line breaks or spaces, so nesting depth cannot make two equal entries
// differ as text.
QString serialised(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, -1);
    return text;
}

// One list of the styles part (fonts, fills, borders, cell formats), with
// the text of each entry, to find an entry the part holds already.
struct StyleList
{
    // A QDomElement is a handle to a node, so appending through this one changes the destination
    // document itself.
    QDomElement container;
    QList<QDomElement> entries;
    // Runs parallel to entries: the text at position i belongs to entry i, and i is the number the
    // cell formats refer to. Entries may therefore be added at the end but not removed or
    // reordered.
    QStringList texts;
};

} // namespace

struct WorkbookStyleCopy::Parts
{
    QDomDocument source;
    QDomDocument destination;
    QString sourcePrefix;              // the prefix the source's styles part writes its elements with
    QString destinationPrefix;         // and the destination's
    QSet<QString> declared;            // prefixes the destination's root declares
    QHash<int, QString> sourceFormats; // custom number formats by id
    QDomElement sourceRoot;
    QDomElement numberFormats; // the destination's numFmts, made when first needed
    StyleList fonts, fills, borders, cellFormats;
    QList<QDomElement> sourceFonts, sourceFills, sourceBorders, sourceCellFormats;
    // Source cell format index to destination index, filled as formats are asked for.
    QHash<int, int> mapped;
    bool changed = false;

    QString named(QStringView local) const
    {
        return destinationPrefix.isEmpty() ? local.toString()
                                           : destinationPrefix + QLatin1Char(':') + local.toString();
    }

    // Reads one list of the destination, adding an empty container at the end of the root when
    // there is none. It needs destinationPrefix set, as named() builds the new tag from it.
    StyleList list(QStringView containerName, QStringView entryName)
    {
        StyleList l;
        QDomElement root = destination.documentElement();
        l.container = childNamed(root, containerName);
        if (l.container.isNull()) {
            l.container = destination.createElement(named(containerName));
            root.appendChild(l.container);
        }
        l.entries = childrenNamed(l.container, entryName);
        for (const QDomElement& e : l.entries)
            l.texts << serialised(e);
        return l;
    }

    // A source element brought into the destination: its elements take the
    // destination's prefix; what belongs to a namespace the destination does
    // not declare (extensions of later versions) is left out.
    QDomElement imported(const QDomElement& from)
    {
        // importNode makes a deep copy owned by the destination document, so the renaming and
        // pruning in fit() leave the source's node as it was.
        QDomElement e = destination.importNode(from, true).toElement();
        fit(e);
        return e;
    }
    // Adapts an element and its descendants in place; false tells the caller to drop the element.
    // With source prefix "x" and none in the destination, "x:color" becomes "color".
    bool fit(QDomElement& e)
    {
        const QString prefix = prefixOf(e.tagName());
        if (prefix != sourcePrefix && !declared.contains(prefix)) return false;
        if (prefix == sourcePrefix) e.setTagName(named(localOf(e.tagName())));
        const QDomNamedNodeMap attributes = e.attributes();
        // Names are collected first and removed afterwards, because removing one while counting
        // through the live attribute map would shift the rest and skip some. Attributes without a
        // prefix are kept.
        QStringList foreign;
        for (int i = 0; i < attributes.count(); ++i) {
            const QString name = attributes.item(i).nodeName();
            const QString p = prefixOf(name);
            if (!p.isEmpty() && p != QLatin1String("xml") && !declared.contains(p)) foreign << name;
        }
        for (const QString& name : foreign)
            e.removeAttribute(name);
        // Removal waits until the walk is over, since a removed child no longer leads to its next
        // sibling.
        QList<QDomElement> gone;
        for (QDomElement child = e.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            if (!fit(child)) gone << child;
        for (QDomElement& child : gone)
            e.removeChild(child);
        return true;
    }

    // The destination's index of a copy of the source entry `index`.
    int copy(StyleList& into, const QList<QDomElement>& from, int index)
    {
        // An index outside the source list falls back to the destination's first entry.
        if (index < 0 || index >= from.size()) return 0;
        QDomElement e = imported(from[index]);
        return place(into, e);
    }
    // Returns the position of an entry with the same text, or appends this one. With three fonts
    // present, a new font gets index 3 and count becomes 4; asking for the same font again finds
    // index 3.
    int place(StyleList& into, QDomElement& e)
    {
        const QString text = serialised(e);
        const qsizetype known = into.texts.indexOf(text);
        if (known >= 0) return int(known);
        into.container.appendChild(e);
        into.entries << e;
        into.texts << text;
        into.container.setAttribute(QStringLiteral("count"), QString::number(into.entries.size()));
        changed = true;
        return int(into.entries.size() - 1);
    }

    // Number formats are matched by their code, not their id, as one custom id can stand for
    // different codes in the two workbooks. An id the source does not list itself is returned
    // unchanged.
    int numberFormat(int sourceId)
    {
        // Built-in formats (below 164) mean the same in every workbook.
        const auto custom = sourceFormats.constFind(sourceId);
        if (custom == sourceFormats.constEnd()) return sourceId;
        QDomElement root = destination.documentElement();
        if (numberFormats.isNull()) numberFormats = childNamed(root, u"numFmts");
        // Starting at 163 makes the first custom id 164. If the destination already uses 164 and
        // 170, the new format gets 171, so no listed id is used twice.
        int highest = 163;
        if (!numberFormats.isNull()) {
            for (const QDomElement& f : childrenNamed(numberFormats, u"numFmt")) {
                const int id = f.attribute(QStringLiteral("numFmtId")).toInt();
                if (f.attribute(QStringLiteral("formatCode")) == *custom) return id;
                highest = std::max(highest, id);
            }
        } else {
            // The list comes first in the styles part.
            numberFormats = destination.createElement(named(u"numFmts"));
            root.insertBefore(numberFormats, root.firstChildElement());
        }
        QDomElement f = destination.createElement(named(u"numFmt"));
        f.setAttribute(QStringLiteral("numFmtId"), QString::number(highest + 1));
        f.setAttribute(QStringLiteral("formatCode"), *custom);
        numberFormats.appendChild(f);
        numberFormats.setAttribute(QStringLiteral("count"),
                                   QString::number(childrenNamed(numberFormats, u"numFmt").size()));
        changed = true;
        return highest + 1;
    }
};

WorkbookStyleCopy::WorkbookStyleCopy(std::unique_ptr<Parts> parts) : m(std::move(parts)) {}
WorkbookStyleCopy::WorkbookStyleCopy(WorkbookStyleCopy&&) noexcept = default;
WorkbookStyleCopy& WorkbookStyleCopy::operator=(WorkbookStyleCopy&&) noexcept = default;
// The special members are defined here, below Parts, because unique_ptr needs the complete type to
// delete it. A moved-from object holds no Parts, so its other methods must not be called.
WorkbookStyleCopy::~WorkbookStyleCopy() = default;

Result<WorkbookStyleCopy> WorkbookStyleCopy::open(const QByteArray& sourceStyles,
                                                  const QByteArray& destinationStyles)
{
    auto p = std::make_unique<Parts>();
    // Both documents must parse before anything is derived from them; the first failure returns an
    // error naming the workbook and the line.
    for (auto [bytes, document, which] : {std::tuple{&sourceStyles, &p->source, "source"},
                                          std::tuple{&destinationStyles, &p->destination, "destination"}}) {
        QString message;
        int line = 0, column = 0;
        if (!document->setContent(*bytes, &message, &line, &column))
            return Error(-1, QStringLiteral("The styles of the %1 workbook cannot be read: %2 (line %3)")
                                 .arg(QLatin1String(which), message)
                                 .arg(line));
    }
    p->sourceRoot = p->source.documentElement();
    const QDomElement root = p->destination.documentElement();
    p->sourcePrefix = prefixOf(p->sourceRoot.tagName());
    p->destinationPrefix = prefixOf(root.tagName());
    const QDomNamedNodeMap attributes = root.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        // The six characters of "xmlns:" are cut off, so "xmlns:x14ac" is recorded as "x14ac". The
        // default namespace has no colon and is not recorded.
        if (name.startsWith(QLatin1String("xmlns:"))) p->declared.insert(name.mid(6));
    }
    if (const QDomElement formats = childNamed(p->sourceRoot, u"numFmts"); !formats.isNull())
        for (const QDomElement& f : childrenNamed(formats, u"numFmt"))
            p->sourceFormats.insert(f.attribute(QStringLiteral("numFmtId")).toInt(),
                                    f.attribute(QStringLiteral("formatCode")));
    // A missing container comes back as a null element, whose child list is empty, so these lists
    // may be empty without being an error.
    p->sourceFonts = childrenNamed(childNamed(p->sourceRoot, u"fonts"), u"font");
    p->sourceFills = childrenNamed(childNamed(p->sourceRoot, u"fills"), u"fill");
    p->sourceBorders = childrenNamed(childNamed(p->sourceRoot, u"borders"), u"border");
    p->sourceCellFormats = childrenNamed(childNamed(p->sourceRoot, u"cellXfs"), u"xf");
    p->fonts = p->list(u"fonts", u"font");
    p->fills = p->list(u"fills", u"fill");
    p->borders = p->list(u"borders", u"border");
    p->cellFormats = p->list(u"cellXfs", u"xf");
    return WorkbookStyleCopy(std::move(p));
}

// Gives the destination index for a source cell format. An index outside the source's list gives
// 0, the destination's first format, and that answer is remembered too.
int WorkbookStyleCopy::destinationIndex(int sourceIndex)
{
    if (const auto known = m->mapped.constFind(sourceIndex); known != m->mapped.constEnd()) return *known;
    int index = 0;
    if (sourceIndex >= 0 && sourceIndex < m->sourceCellFormats.size()) {
        const QDomElement from = m->sourceCellFormats[sourceIndex];
        QDomElement xf = m->imported(from);
        // Reads from the source element, whose ids still count in the source's lists. A missing
        // attribute reads as 0.
        const auto id = [&from](const char* name) { return from.attribute(QLatin1String(name)).toInt(); };
        // The parts are placed before the format itself, because place() compares its text, ids
        // included. If the source's font 2 is found as font 7 in the destination, the copy must
        // say fontId 7 to match an existing format there.
        xf.setAttribute(QStringLiteral("numFmtId"), QString::number(m->numberFormat(id("numFmtId"))));
        xf.setAttribute(QStringLiteral("fontId"),
                        QString::number(m->copy(m->fonts, m->sourceFonts, id("fontId"))));
        xf.setAttribute(QStringLiteral("fillId"),
                        QString::number(m->copy(m->fills, m->sourceFills, id("fillId"))));
        xf.setAttribute(QStringLiteral("borderId"),
                        QString::number(m->copy(m->borders, m->sourceBorders, id("borderId"))));
        // The named cell styles stay the destination's own: the copy rests on its Normal.
        xf.setAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
        index = m->place(m->cellFormats, xf);
    }
    m->mapped.insert(sourceIndex, index);
    return index;
}

// Becomes true once an entry or number format has been appended; finding a match leaves it as it
// was.
bool WorkbookStyleCopy::changed() const
{
    return m->changed;
}

QByteArray WorkbookStyleCopy::destinationStyles() const
{
    // Written without added indentation, as the -1 asks.
    return m->destination.toByteArray(-1);
}

} // namespace vendrel
