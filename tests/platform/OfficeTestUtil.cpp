/*
 * Reads written office documents back so that tests can look inside them. Archives are unpacked
 * whole into memory with libzip, giving the entry names and their bytes. XML is read either into a
 * tree of XmlNode, which can be searched by local name, or in one pass that keeps only the drawing
 * anchors. Failures come back as text, in the result or through the error pointer. The pointers
 * that the searches return lead into the tree and are valid only while it lives unchanged.
 */
#include "OfficeTestUtil.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace vendrel::test {

namespace {
// Lets unique_ptr close the archive on each way out of readZip; discarding suits an archive that
// was only read.
struct ArchiveClose
{
    void operator()(zip_t* za) const { zip_discard(za); }
};
} // namespace

ZipContents readZip(const QByteArray& bytes)
{
    ZipContents out;
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the bytes in the caller's ownership: libzip reads them in place, so they must
    // outlive the archive, which is closed before readZip returns.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &err);
    if (!src) {
        out.error = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        return out;
    }
    zip_t* raw = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!raw) {
        out.error = QString::fromUtf8(zip_error_strerror(&err));
        // A failed open leaves the source with the caller, while a successful one hands it to the
        // archive, so it is freed only here.
        zip_source_free(src);
        zip_error_fini(&err);
        return out;
    }
    zip_error_fini(&err);
    std::unique_ptr<zip_t, ArchiveClose> archive(raw);
    const zip_int64_t count = zip_get_num_entries(raw, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(raw, i, 0, &st) != 0) {
            out.error = QStringLiteral("cannot stat entry %1").arg(i);
            return out;
        }
        // st.size is the uncompressed size, so one read should fill the buffer; fewer bytes are
        // reported as an error below. Entries read before a failure stay in the result, so check
        // ok() first.
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(raw, i, 0);
        if (!f) {
            out.error = QStringLiteral("cannot open entry %1").arg(i);
            return out;
        }
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got != static_cast<zip_int64_t>(st.size)) {
            out.error = QStringLiteral("short read of entry %1").arg(i);
            return out;
        }
        const QString name = QString::fromUtf8(st.name);
        // The list keeps the order of the archive, which the map, sorted by name, loses.
        out.names << name;
        out.parts.insert(name, data);
    }
    return out;
}

ZipContents readZipFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ZipContents out;
        out.error = f.errorString();
        return out;
    }
    return readZip(f.readAll());
}

const XmlNode* XmlNode::child(const QString& localName) const
{
    // Looks only at direct children and ignores the namespace.
    for (const XmlNode& c : children)
        if (c.name == localName) return &c;
    return nullptr;
}

namespace {
void collect(const XmlNode& n, const QString& localName, std::vector<const XmlNode*>& out)
{
    for (const XmlNode& c : n.children) {
        // Adding a match before descending gives document order: in <a><b><b/></b><b/></a> the
        // outer b comes first, then the inner one, then the last. The starting element itself is
        // not tested.
        if (c.name == localName) out.push_back(&c);
        collect(c, localName, out);
    }
}
} // namespace

std::vector<const XmlNode*> XmlNode::findAll(const QString& localName) const
{
    std::vector<const XmlNode*> out;
    collect(*this, localName, out);
    return out;
}

const XmlNode* XmlNode::findFirst(const QString& localName) const
{
    const auto all = findAll(localName);
    return all.empty() ? nullptr : all.front();
}

XmlNode parseXml(const QByteArray& xml, QString* error)
{
    XmlNode root; // holds the document element as its only child
    // The path of open elements, with the innermost at the back.
    std::vector<XmlNode*> stack{&root};
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            XmlNode n;
            n.ns = r.namespaceUri().toString();
            n.name = r.name().toString();
            n.attributes = r.attributes();
            stack.back()->children.push_back(std::move(n));
            // Growing a children vector may move its elements, yet this pointer holds: a sibling
            // is added only after this element has ended and left the stack.
            stack.push_back(&stack.back()->children.back());
        } else if (r.isEndElement()) {
            stack.pop_back();
        } else if (r.isCharacters()) {
            // Text arrives in pieces around child elements, so it is appended: <p>a<b/>c</p> gives
            // p the text "ac".
            stack.back()->text += r.text();
        }
    }
    // A document that breaks off gives an empty node, not the part built so far.
    if (r.hasError()) {
        if (error) *error = r.errorString() + QStringLiteral(" at line %1").arg(r.lineNumber());
        return {};
    }
    if (error) error->clear();
    return root.children.empty() ? XmlNode{} : std::move(root.children.front());
}

std::vector<DrawingAnchor> readAnchors(const QByteArray& documentXml, QString* error)
{
    std::vector<DrawingAnchor> out;
    QXmlStreamReader r(documentXml);
    QString axis; // "positionH" or "positionV" while inside one
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QStringView name = r.name();
            if (name == u"anchor") {
                // Values found from here on go to this newest anchor, until the next one starts.
                out.emplace_back();
            } else if (out.empty()) {
                // Without an anchor there is no out.back() to fill, so earlier elements are passed
                // over.
                continue;
            } else if (name == u"positionH" || name == u"positionV") {
                axis = name.toString();
                (axis == u"positionH" ? out.back().horizontalFrom : out.back().verticalFrom) =
                    r.attributes().value(QStringLiteral("relativeFrom")).toString();
            } else if (name == u"posOffset") {
                // The same element serves both axes, so the last position element seen decides:
                // 914400 after positionH becomes left, after positionV top.
                const qint64 v = r.readElementText().toLongLong();
                (axis == u"positionH" ? out.back().left : out.back().top) = v;
            } else if (name == u"extent") {
                out.back().width = r.attributes().value(QStringLiteral("cx")).toLongLong();
                out.back().height = r.attributes().value(QStringLiteral("cy")).toLongLong();
            } else if (name == u"docPr") {
                out.back().name = r.attributes().value(QStringLiteral("name")).toString();
            } else if (name == u"t") {
                // Each t element adds its own entry, so a sentence split over two runs gives two
                // strings.
                out.back().texts << r.readElementText();
            }
        }
    }
    // Unlike parseXml, this keeps the anchors read before an error, so the caller has to look at
    // the error text.
    if (error) *error = r.hasError() ? r.errorString() : QString();
    return out;
}

} // namespace vendrel::test
