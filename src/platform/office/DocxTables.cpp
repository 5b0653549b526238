/*
 * Reads the tables of a .docx body, with the text and pictures of their cells, and writes a new
 * .docx made of a heading and such tables. Reading goes from the package to the document text,
 * through the walk that yields cells and picture ids, and then back to the package for the picture
 * bytes, with one memory budget charged along the way. Writing fills the document XML and its
 * relationships side by side, because each picture adds to both, and saves the package only when
 * both are complete.
 */
#include "platform/office/DocxTables.h"

#include "platform/office/DocxDocument.h"
#include "platform/office/DocxNamespaces.h"
#include "platform/office/DocxTableParse.h"
#include "platform/office/ZipPackageReader.h"
#include "platform/office/ZipPackageWriter.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <optional>

namespace vendrel::office {

namespace {

// Used for writing only; reading follows a picture's relationship id without looking at the type.
const QString relImage =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");

// Relationship id -> package part name, for the relationships of word/document.xml.
QHash<QString, QString> documentRelationships(const QByteArray& xml)
{
    QHash<QString, QString> targets;
    QXmlStreamReader x(xml);
    // A syntax error ends the loop as the end of the text does, and the relationships read before
    // it are kept.
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("Relationship")) continue;
        const auto a = x.attributes();
        // An external target lies outside the package, so there is no part to read. Leaving it out
        // of the map makes readPictures treat its id as a missing relationship.
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
        // Targets are relative to the folder of the document part, hence the base. Should an id
        // occur twice, the later one replaces the earlier.
        targets.insert(a.value(QLatin1String("Id")).toString(),
                       resolvePart(QStringLiteral("word/"), a.value(QLatin1String("Target")).toString()));
    }
    return targets;
}

// Reads the pictures the walk found into their cells; a picture whose
// relationship is missing, or whose part is empty, is kept without bytes. Each part is read once and
// shared by the cells that show it: a few bytes of XML may name one large
// picture thousands of times. Their bytes take from the document's budget.
Status readPictures(DocxBodyTables& body, const ZipPackageReader& package,
                    const QHash<QString, QString>& rels, MemoryBudget& budget)
{
    // Keyed by part name rather than by relationship id, so two ids that lead to the same part
    // also share one read.
    QHash<QString, QByteArray> read;
    for (size_t t = 0; t < body.tables.size(); ++t)
        for (size_t r = 0; r < body.tables[t].rows.size(); ++r) {
            std::vector<DocxCell>& cells = body.tables[t].rows[r].cells;
            // The walk adds a list of ids whenever it adds a cell, even for a cell without
            // pictures, so ids[c] exists for each c.
            const std::vector<QStringList>& ids = body.sources[t].rows[r].pictureIds;
            for (size_t c = 0; c < cells.size(); ++c)
                for (const QString& id : ids[c]) {
                    const QString partName = rels.value(id);
                    // A picture whose relationship is missing or whose part
                    // is empty stays in its cell without bytes: the reader
                    // says it is not shown rather than dropping it unseen.
                    if (partName.isEmpty()) {
                        // A picture without bytes still costs a list entry, so a long run of
                        // unresolved ids is held to the budget too.
                        if (!budget.take(64))
                            return Error(
                                -1, QStringLiteral("The document is too large: %1.").arg(budget.refusal()));
                        cells[c].images.push_back({QStringLiteral("(relationship %1)").arg(id), {}});
                        continue;
                    }
                    // The iterator is used before the next insert into the hash, which could
                    // invalidate it.
                    auto known = read.constFind(partName);
                    if (known == read.constEnd()) {
                        Result<QByteArray> bytes = package.part(partName);
                        if (!bytes) return bytes.error();
                        if (!budget.take(bytes->size() + 64))
                            return Error(-1, QStringLiteral("The pictures of the document are too large: %1.")
                                                 .arg(budget.refusal()));
                        known = read.insert(partName, *bytes);
                    }
                    // Charged for each showing, on top of the bytes charged once at the first
                    // read: a picture of 1,000,000 bytes shown three times costs 1,000,064 + 3 *
                    // 64 = 1,000,256.
                    if (!budget.take(64))
                        return Error(-1,
                                     QStringLiteral("The document is too large: %1.").arg(budget.refusal()));
                    cells[c].images.push_back({partName, *known});
                }
        }
    return {};
}

// Width and height of a PNG from its header; nothing when the bytes are not a PNG.
std::optional<std::pair<quint32, quint32>> pngSize(const QByteArray& bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), the width (4)
    // and the height (4). The size check comes first because the reads below go up to byte 23.
    if (bytes.size() < 24 || !bytes.startsWith(signature) || bytes.mid(12, 4) != "IHDR") return std::nullopt;
    // Reads a big-endian number. Going through quint8 matters where char is signed, since a byte
    // of 0x80 or more would otherwise spread its sign over the higher bits. The bytes 00 00 03 20
    // give 800.
    auto be32 = [&](int at) {
        return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
               (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
    };
    const quint32 w = be32(16), h = be32(20);
    // PNG allows no zero dimension, so such a header counts as no PNG.
    if (w == 0 || h == 0) return std::nullopt;
    return std::pair{w, h};
}

} // namespace

// Leaves no line feed after the last paragraph, and gives an empty string for a cell without
// paragraphs. A line break within a paragraph is a line feed too, so the two cannot be told apart
// in the result.
QString DocxCell::text() const
{
    return paragraphs.join(QLatin1Char('\n'));
}

// The cell's text as Word itself reports it: a carriage return after each paragraph, then the cell
// mark, character 7. Paragraphs "a" and "b" give a, CR, b, CR, mark.
QString DocxCell::wordText() const
{
    QString text;
    for (const QString& p : paragraphs)
        text += p + QLatin1Char('\r');
    // A cell without paragraphs reads like one with a single empty paragraph: CR, mark.
    if (paragraphs.isEmpty()) text += QLatin1Char('\r');
    text += QChar(7);
    return text;
}

// Each step's failure is returned at once, so a caller gets either the tables with their pictures
// or an error, not a part of them.
Result<std::vector<DocxTable>> readDocxTables(const QString& path)
{
    if (!QFile::exists(path)) return Error(53, path + QStringLiteral(" Not found!"));
    Result<ZipPackageReader> package = ZipPackageReader::open(path);
    if (!package) return package.error();
    MemoryBudget budget(documentMemoryBudget(package->fileSize()));
    Result<QString> text = QString();
    {
        // The inner scope lets go of the part's raw bytes as soon as their text is made, so they
        // are not held through the walk.
        Result<QByteArray> document = package->part(QStringLiteral("word/document.xml"));
        if (!document) return document.error();
        if (document->isEmpty())
            return Error(-1, path + QStringLiteral(" is not a word-processing document."));
        text = documentText(*document, budget);
    }
    if (!text)
        return Error(-1, QStringLiteral("The document cannot be read: %1").arg(text.error().description));
    Result<QByteArray> rels = package->part(QStringLiteral("word/_rels/document.xml.rels"));
    if (!rels) return rels.error();
    Result<DocxBodyTables> body = parseDocxBodyTables(*text, budget);
    if (!body)
        return Error(-1, QStringLiteral("The document cannot be read: %1").arg(body.error().description));
    // A document whose body is in no namespace read here (neither the
    // transitional nor the strict one) would show no table and no reason.
    if (body->bodyContentStart == 0)
        return Error(-1,
                     path + QStringLiteral(" is not a word-processing document this program reads: its body "
                                           "is in no WordprocessingML namespace it knows."));
    *text = QString();
    // Must follow the walk, which supplies the cells and ids to fill. The document text has been
    // dropped by now, so it is not held in memory beside the pictures.
    if (Status st = readPictures(*body, *package, documentRelationships(*rels), budget); !st)
        return st.error();
    return std::move(body->tables);
}

// Builds the whole package in memory and saves it in the last line. A picture that is not a PNG
// ends the call with an error before anything is written to path.
Status writeDocxTables(const QString& path, const QString& heading, const std::vector<DocxTable>& tables)
{
    // An inch has 914400 of these units, and 914400 / 96 = 9525.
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
    // Namespaces written before the first start element are declared on that element, so the whole
    // body shares the prefixes from the root.
    w.writeNamespace(nsW, QStringLiteral("w"));
    w.writeNamespace(nsR, QStringLiteral("r"));
    w.writeNamespace(nsWp, QStringLiteral("wp"));
    w.writeNamespace(nsA, QStringLiteral("a"));
    w.writeNamespace(nsPic, QStringLiteral("pic"));
    w.writeStartElement(nsW, QStringLiteral("document"));
    w.writeStartElement(nsW, QStringLiteral("body"));

    // Turns text back into the markup the reader takes it from: a line feed becomes a break and a
    // tab character a tab element. "a", tab, "b", line feed, "c" gives text a, tab, text b, br,
    // text c within one run. Empty text gives a paragraph without a run.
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
                    // Two tabs in a row, or one at either end of a line, leave an empty piece; its
                    // tab is already written and no empty text element is needed.
                    if (pieces[j].isEmpty()) continue;
                    w.writeStartElement(nsW, QStringLiteral("t"));
                    // Without this, spaces at the start or end of the piece may be dropped when
                    // the document is opened.
                    w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                    w.writeCharacters(pieces[j]);
                    w.writeEndElement();
                }
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    };

    // Counts across all tables of the document, which keeps relationship ids, part names and
    // drawing ids unique.
    int pictureCount = 0;
    // Writes one picture as a paragraph of its own and adds its part and relationship. A picture
    // shown in two cells is stored twice, each time under its own number.
    auto picture = [&](const DocxImage& image) -> Status {
        const auto size = pngSize(image.bytes);
        if (!size) return Error(-1, QStringLiteral("Only PNG pictures can be written into a document."));
        ++pictureCount;
        const QString relId = QStringLiteral("rIdImg%1").arg(pictureCount);
        // Relative to the word folder, as the relationship's target must be; only the name in the
        // package gets the prefix.
        const QString part = QStringLiteral("media/image%1.png").arg(pictureCount);
        zip.addPart(QStringLiteral("word/") + part, image.bytes);
        relsXml.writeEmptyElement(QStringLiteral("Relationship"));
        relsXml.writeAttribute(QStringLiteral("Id"), relId);
        relsXml.writeAttribute(QStringLiteral("Type"), relImage);
        relsXml.writeAttribute(QStringLiteral("Target"), part);
        qint64 cx = qint64(size->first) * kEmuPerPixel, cy = qint64(size->second) * kEmuPerPixel;
        // Wide pictures shrink to the limit in proportion; the height has no limit of its own. At
        // 800 by 600 pixels, cx is 7620000 and cy 5715000, which become 5486400 and 4114800. The
        // height comes first because it needs the old width.
        if (cx > kMaxPictureWidth) {
            cy = cy * kMaxPictureWidth / cx;
            cx = kMaxPictureWidth;
        }
        w.writeStartElement(nsW, QStringLiteral("p"));
        w.writeStartElement(nsW, QStringLiteral("r"));
        w.writeStartElement(nsW, QStringLiteral("drawing"));
        w.writeStartElement(nsWp, QStringLiteral("inline"));
        // Attributes go to the element opened last, so those of an empty element must follow it
        // before anything else is written.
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
        // The link between drawing and picture: this id must equal the Id written to the
        // relationships above.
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
        // The shape repeats the size given in the inline extent; the two must stay equal.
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
        // The count given may be smaller than a row needs: a count of 2 with a row of 4 cells
        // makes 4 columns. Shorter rows are filled up with empty cells below, as no cell written
        // here spans columns.
        int columns = table.columnCount;
        for (const DocxTableRow& r : table.rows)
            columns = std::max(columns, int(r.cells.size()));
        w.writeStartElement(nsW, QStringLiteral("tbl"));
        w.writeStartElement(nsW, QStringLiteral("tblPr"));
        // No styles part is added to this package, so the table carries its own border lines.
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
                // Null past the end of a shorter row; such a cell gets just the empty paragraph.
                const DocxCell* cell = c < int(r.cells.size()) ? &r.cells[size_t(c)] : nullptr;
                // A cell must hold at least one paragraph.
                if (!cell || cell->paragraphs.isEmpty()) paragraph({});
                if (cell) {
                    for (const QString& p : cell->paragraphs)
                        paragraph(p);
                    // Pictures come after all the cell's text, since DocxCell does not record
                    // where among the paragraphs they stood.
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
    // Both XML documents must be closed before their bytes are added to the package below.
    w.writeEndElement(); // body
    w.writeEndElement(); // document
    w.writeEndDocument();
    relsXml.writeEndElement();
    relsXml.writeEndDocument();

    QByteArray types = DocxDocument::contentTypesXml();
    // Each part needs a content type, and this declares the one for the png extension. It is put
    // in front of the xml entry, which the replacement repeats; the search text must match that
    // entry as contentTypesXml writes it, or nothing is inserted.
    types.replace("<Default Extension=\"xml\"",
                  "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"xml\"");
    zip.addPart(QStringLiteral("[Content_Types].xml"), types);
    zip.addPart(QStringLiteral("_rels/.rels"), DocxDocument::packageRelationshipsXml());
    zip.addPart(QStringLiteral("word/document.xml"), doc);
    // Added even when there are no pictures, as an empty list of relationships.
    zip.addPart(QStringLiteral("word/_rels/document.xml.rels"), rels);
    return zip.save(path);
}

} // namespace vendrel::office
