#include "platform/office/DocxTables.h"

#include "platform/office/DocxDocument.h"
#include "platform/office/ZipPackageWriter.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace vendrel::office {

namespace {

const QString nsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString nsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString nsWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString nsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString nsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString nsMc = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString relImage =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");

struct ZipDiscard
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The parts of a package, read into memory on demand.
class PackageReader
{
public:
    static Result<PackageReader> open(const QString& path)
    {
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!z) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            Error err(-1, path + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(&e)));
            zip_error_fini(&e);
            return err;
        }
        PackageReader r;
        r.m_zip.reset(z);
        return r;
    }

    // The part's bytes; an empty result when the package has no such part.
    Result<QByteArray> part(const QString& name) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        const QByteArray n = name.toUtf8();
        if (zip_stat(m_zip.get(), n.constData(), 0, &st) != 0) return QByteArray();
        std::unique_ptr<zip_file_t, ZipFileClose> f(zip_fopen(m_zip.get(), n.constData(), 0));
        if (!f) return Error(-1, QStringLiteral("The part %1 cannot be opened.").arg(name));
        // A part larger than a document could sensibly hold is not read.
        if (st.size > 256u * 1024u * 1024u)
            return Error(-1, QStringLiteral("The part %1 is too large.").arg(name));
        QByteArray bytes;
        bytes.resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(f.get(), bytes.data(), st.size);
        if (got < 0 || zip_uint64_t(got) != st.size)
            return Error(-1, QStringLiteral("The part %1 cannot be read.").arg(name));
        return bytes;
    }

private:
    std::unique_ptr<zip_t, ZipDiscard> m_zip;
};

// Relationship id -> package part name, for the relationships of word/document.xml.
QHash<QString, QString> documentRelationships(const QByteArray& xml)
{
    QHash<QString, QString> targets;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("Relationship")) continue;
        const auto a = x.attributes();
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
        QString target = a.value(QLatin1String("Target")).toString();
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("word/") + target;
        targets.insert(a.value(QLatin1String("Id")).toString(), target);
    }
    return targets;
}

class TableParser
{
public:
    TableParser(const PackageReader& package, QHash<QString, QString> relationships)
        : m_package(package), m_rels(std::move(relationships))
    {
    }

    Result<std::vector<DocxTable>> parse(const QByteArray& documentXml)
    {
        QXmlStreamReader x(documentXml);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() && !x.isEndElement()) {
                if (x.isCharacters() && m_inText && m_cell) m_paragraph += x.text();
                continue;
            }
            const bool start = x.isStartElement();
            const bool isW = x.namespaceUri() == nsW;
            const auto name = x.name();
            // Alternate content holds the same text and pictures twice: the
            // modern form and a fallback for old readers. Only the first counts.
            if (start && x.namespaceUri() == nsMc && name == QLatin1String("Fallback")) {
                x.skipCurrentElement();
                continue;
            }
            if (isW && name == QLatin1String("tbl")) {
                if (start) {
                    if (++m_tableDepth == 1) m_tables.emplace_back();
                } else {
                    --m_tableDepth;
                    if (m_tableDepth == 0) finishTable();
                }
            } else if (m_tableDepth == 1 && isW && name == QLatin1String("gridCol") && start) {
                ++m_tables.back().columnCount;
            } else if (m_tableDepth == 1 && isW && name == QLatin1String("tr")) {
                if (start) m_tables.back().rows.emplace_back();
            } else if (m_tableDepth == 1 && isW && name == QLatin1String("tc")) {
                if (start) {
                    m_tables.back().rows.back().cells.emplace_back();
                    m_cell = &m_tables.back().rows.back().cells.back();
                } else {
                    m_cell = nullptr;
                }
            } else if (m_cell && isW && name == QLatin1String("p")) {
                // A paragraph inside another (a text box's) continues the outer one.
                if (start) {
                    if (m_paragraphDepth++ == 0) m_paragraph.clear();
                } else if (--m_paragraphDepth == 0) {
                    m_cell->paragraphs << m_paragraph;
                }
            } else if (m_cell && isW && name == QLatin1String("t")) {
                m_inText = start;
            } else if (m_cell && start && isW && name == QLatin1String("tab")) {
                m_paragraph += QLatin1Char('\t');
            } else if (m_cell && start && isW &&
                       (name == QLatin1String("br") || name == QLatin1String("cr"))) {
                m_paragraph += QLatin1Char('\n');
            } else if (m_cell && start && name == QLatin1String("blip")) {
                if (Status st = addImage(x.attributes().value(nsR, QLatin1String("embed")).toString()); !st)
                    return st.error();
            } else if (m_cell && start && name == QLatin1String("imagedata")) {
                if (Status st = addImage(x.attributes().value(nsR, QLatin1String("id")).toString()); !st)
                    return st.error();
            }
        }
        if (x.hasError())
            return Error(-1, QStringLiteral("The document cannot be read: %1").arg(x.errorString()));
        return std::move(m_tables);
    }

private:
    Status addImage(const QString& relId)
    {
        const QString partName = m_rels.value(relId);
        if (partName.isEmpty()) return {};
        Result<QByteArray> bytes = m_package.part(partName);
        if (!bytes) return bytes.error();
        if (!bytes->isEmpty()) m_cell->images.push_back({partName, *bytes});
        return {};
    }
    void finishTable()
    {
        DocxTable& t = m_tables.back();
        if (t.columnCount == 0)
            for (const DocxTableRow& r : t.rows)
                t.columnCount = std::max(t.columnCount, int(r.cells.size()));
    }

    const PackageReader& m_package;
    QHash<QString, QString> m_rels;
    std::vector<DocxTable> m_tables;
    int m_tableDepth = 0;
    DocxCell* m_cell = nullptr;
    QString m_paragraph;
    int m_paragraphDepth = 0;
    bool m_inText = false;
};

// Width and height of a PNG from its header; nothing when the bytes are not a PNG.
std::optional<std::pair<quint32, quint32>> pngSize(const QByteArray& bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || !bytes.startsWith(signature) || bytes.mid(12, 4) != "IHDR") return std::nullopt;
    auto be32 = [&](int at) {
        return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
               (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
    };
    const quint32 w = be32(16), h = be32(20);
    if (w == 0 || h == 0) return std::nullopt;
    return std::pair{w, h};
}

} // namespace

QString DocxCell::wordText() const
{
    QString text;
    for (const QString& p : paragraphs)
        text += p + QLatin1Char('\r');
    if (paragraphs.isEmpty()) text += QLatin1Char('\r');
    text += QChar(7);
    return text;
}

Result<std::vector<DocxTable>> readDocxTables(const QString& path)
{
    if (!QFile::exists(path)) return Error(53, path + QStringLiteral(" Not found!"));
    Result<PackageReader> package = PackageReader::open(path);
    if (!package) return package.error();
    Result<QByteArray> document = package->part(QStringLiteral("word/document.xml"));
    if (!document) return document.error();
    if (document->isEmpty()) return Error(-1, path + QStringLiteral(" is not a word-processing document."));
    Result<QByteArray> rels = package->part(QStringLiteral("word/_rels/document.xml.rels"));
    if (!rels) return rels.error();
    TableParser parser(*package, documentRelationships(*rels));
    return parser.parse(*document);
}

Status writeDocxTables(const QString& path, const QString& heading, const std::vector<DocxTable>& tables)
{
    constexpr qint64 kEmuPerPixel = 9525;        // at 96 pixels per inch
    constexpr qint64 kMaxPictureWidth = 5486400; // six inches
    ZipPackageWriter zip;
    QByteArray rels;
    QXmlStreamWriter relsXml(&rels);
    relsXml.writeStartDocument();
    relsXml.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    relsXml.writeStartElement(QStringLiteral("Relationships"));

    QByteArray doc;
    QXmlStreamWriter w(&doc);
    w.writeStartDocument();
    w.writeNamespace(nsW, QStringLiteral("w"));
    w.writeNamespace(nsR, QStringLiteral("r"));
    w.writeNamespace(nsWp, QStringLiteral("wp"));
    w.writeNamespace(nsA, QStringLiteral("a"));
    w.writeNamespace(nsPic, QStringLiteral("pic"));
    w.writeStartElement(nsW, QStringLiteral("document"));
    w.writeStartElement(nsW, QStringLiteral("body"));

    auto paragraph = [&](const QString& text) {
        w.writeStartElement(nsW, QStringLiteral("p"));
        if (!text.isEmpty()) {
            w.writeStartElement(nsW, QStringLiteral("r"));
            const QStringList lines = xmlSafeText(text).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0) w.writeEmptyElement(nsW, QStringLiteral("br"));
                const QStringList pieces = lines[i].split(QLatin1Char('\t'));
                for (int j = 0; j < pieces.size(); ++j) {
                    if (j > 0) w.writeEmptyElement(nsW, QStringLiteral("tab"));
                    if (pieces[j].isEmpty()) continue;
                    w.writeStartElement(nsW, QStringLiteral("t"));
                    w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                    w.writeCharacters(pieces[j]);
                    w.writeEndElement();
                }
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    };

    int pictureCount = 0;
    auto picture = [&](const DocxImage& image) -> Status {
        const auto size = pngSize(image.bytes);
        if (!size) return Error(-1, QStringLiteral("Only PNG pictures can be written into a document."));
        ++pictureCount;
        const QString relId = QStringLiteral("rIdImg%1").arg(pictureCount);
        const QString part = QStringLiteral("media/image%1.png").arg(pictureCount);
        zip.addPart(QStringLiteral("word/") + part, image.bytes);
        relsXml.writeEmptyElement(QStringLiteral("Relationship"));
        relsXml.writeAttribute(QStringLiteral("Id"), relId);
        relsXml.writeAttribute(QStringLiteral("Type"), relImage);
        relsXml.writeAttribute(QStringLiteral("Target"), part);
        qint64 cx = qint64(size->first) * kEmuPerPixel, cy = qint64(size->second) * kEmuPerPixel;
        if (cx > kMaxPictureWidth) {
            cy = cy * kMaxPictureWidth / cx;
            cx = kMaxPictureWidth;
        }
        w.writeStartElement(nsW, QStringLiteral("p"));
        w.writeStartElement(nsW, QStringLiteral("r"));
        w.writeStartElement(nsW, QStringLiteral("drawing"));
        w.writeStartElement(nsWp, QStringLiteral("inline"));
        w.writeEmptyElement(nsWp, QStringLiteral("extent"));
        w.writeAttribute(QStringLiteral("cx"), QString::number(cx));
        w.writeAttribute(QStringLiteral("cy"), QString::number(cy));
        w.writeEmptyElement(nsWp, QStringLiteral("docPr"));
        w.writeAttribute(QStringLiteral("id"), QString::number(pictureCount));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("Picture %1").arg(pictureCount));
        w.writeStartElement(nsA, QStringLiteral("graphic"));
        w.writeStartElement(nsA, QStringLiteral("graphicData"));
        w.writeAttribute(QStringLiteral("uri"), nsPic);
        w.writeStartElement(nsPic, QStringLiteral("pic"));
        w.writeStartElement(nsPic, QStringLiteral("nvPicPr"));
        w.writeEmptyElement(nsPic, QStringLiteral("cNvPr"));
        w.writeAttribute(QStringLiteral("id"), QString::number(pictureCount));
        w.writeAttribute(QStringLiteral("name"), part);
        w.writeEmptyElement(nsPic, QStringLiteral("cNvPicPr"));
        w.writeEndElement(); // nvPicPr
        w.writeStartElement(nsPic, QStringLiteral("blipFill"));
        w.writeEmptyElement(nsA, QStringLiteral("blip"));
        w.writeAttribute(nsR, QStringLiteral("embed"), relId);
        w.writeStartElement(nsA, QStringLiteral("stretch"));
        w.writeEmptyElement(nsA, QStringLiteral("fillRect"));
        w.writeEndElement();
        w.writeEndElement(); // blipFill
        w.writeStartElement(nsPic, QStringLiteral("spPr"));
        w.writeStartElement(nsA, QStringLiteral("xfrm"));
        w.writeEmptyElement(nsA, QStringLiteral("off"));
        w.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
        w.writeEmptyElement(nsA, QStringLiteral("ext"));
        w.writeAttribute(QStringLiteral("cx"), QString::number(cx));
        w.writeAttribute(QStringLiteral("cy"), QString::number(cy));
        w.writeEndElement(); // xfrm
        w.writeStartElement(nsA, QStringLiteral("prstGeom"));
        w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
        w.writeEndElement();
        w.writeEndElement(); // spPr
        w.writeEndElement(); // pic
        w.writeEndElement(); // graphicData
        w.writeEndElement(); // graphic
        w.writeEndElement(); // inline
        w.writeEndElement(); // drawing
        w.writeEndElement(); // r
        w.writeEndElement(); // p
        return {};
    };

    if (!heading.isEmpty()) paragraph(heading);
    for (const DocxTable& table : tables) {
        int columns = table.columnCount;
        for (const DocxTableRow& r : table.rows)
            columns = std::max(columns, int(r.cells.size()));
        w.writeStartElement(nsW, QStringLiteral("tbl"));
        w.writeStartElement(nsW, QStringLiteral("tblPr"));
        w.writeStartElement(nsW, QStringLiteral("tblBorders"));
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            w.writeEmptyElement(nsW, QLatin1String(side));
            w.writeAttribute(nsW, QStringLiteral("val"), QStringLiteral("single"));
            w.writeAttribute(nsW, QStringLiteral("sz"), QStringLiteral("4"));
        }
        w.writeEndElement();
        w.writeEndElement(); // tblPr
        w.writeStartElement(nsW, QStringLiteral("tblGrid"));
        for (int c = 0; c < columns; ++c)
            w.writeEmptyElement(nsW, QStringLiteral("gridCol"));
        w.writeEndElement();
        for (const DocxTableRow& r : table.rows) {
            w.writeStartElement(nsW, QStringLiteral("tr"));
            for (int c = 0; c < columns; ++c) {
                w.writeStartElement(nsW, QStringLiteral("tc"));
                const DocxCell* cell = c < int(r.cells.size()) ? &r.cells[size_t(c)] : nullptr;
                // A cell must hold at least one paragraph.
                if (!cell || cell->paragraphs.isEmpty()) paragraph({});
                if (cell) {
                    for (const QString& p : cell->paragraphs)
                        paragraph(p);
                    for (const DocxImage& image : cell->images)
                        if (Status st = picture(image); !st) return st;
                }
                w.writeEndElement(); // tc
            }
            w.writeEndElement(); // tr
        }
        w.writeEndElement(); // tbl
        // Two tables in a row would merge into one: a paragraph keeps them apart.
        paragraph({});
    }
    w.writeEndElement(); // body
    w.writeEndElement(); // document
    w.writeEndDocument();
    relsXml.writeEndElement();
    relsXml.writeEndDocument();

    QByteArray types = DocxDocument::contentTypesXml();
    types.replace("<Default Extension=\"xml\"",
                  "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"xml\"");
    zip.addPart(QStringLiteral("[Content_Types].xml"), types);
    zip.addPart(QStringLiteral("_rels/.rels"), DocxDocument::packageRelationshipsXml());
    zip.addPart(QStringLiteral("word/document.xml"), doc);
    zip.addPart(QStringLiteral("word/_rels/document.xml.rels"), rels);
    return zip.save(path);
}

} // namespace vendrel::office
