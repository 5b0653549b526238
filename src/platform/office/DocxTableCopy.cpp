/*
 * Reads a .docx package whole, cuts the tables of its body into rows of raw XML, and writes the
 * package again with chosen rows as its only table. DocxTablesDocument::load comes first: it keeps
 * the parts, the decoded document text and the offset where the body's content starts, and the
 * writing methods build on these. Rows and table properties travel as slices of that text, so the
 * ids and styles they name still match the other parts, which are written back with the same
 * bytes.
 */
#include "platform/office/DocxTableCopy.h"

#include "platform/Errors.h"
#include "platform/RegularFile.h"
#include "platform/office/DocxTableParse.h"
#include "platform/office/ZipPackageReader.h"
#include "platform/office/ZipPackageWriter.h"

#include <QFile>

namespace vendrel::office {

namespace {

const QString kDocumentPart = QStringLiteral("word/document.xml");

Error docxError(const QString& text)
{
    return errors::fileAccess(text);
}

// Sets fileSize only once the package has opened; on an earlier failure it keeps the caller's
// value.
Result<QList<std::pair<QString, QByteArray>>> readParts(const QString& path, qint64* fileSize)
{
    QFile file;
    if (!QFile::exists(path)) return docxError(path + QStringLiteral(" Not found!"));
    if (Status opened = openRegularFile(file, path); !opened) return docxError(opened.error().description);
    const QByteArray head = file.read(4);
    file.close();
    // The length is given so that exactly four bytes are compared. A file shorter than that gives
    // a shorter head and is refused here too.
    if (head != QByteArray("PK\x03\x04", 4))
        return docxError(
            path + QStringLiteral(" is not a .docx document (an old .doc must first be saved as .docx)."));
    Result<ZipPackageReader> package = ZipPackageReader::open(path);
    if (!package) return docxError(QStringLiteral("Unable to read ") + path);
    *fileSize = package->fileSize();
    Result<QList<std::pair<QString, QByteArray>>> parts = package->allParts();
    if (!parts)
        return docxError(QStringLiteral("Unable to read %1: %2").arg(path, parts.error().description));
    return parts;
}

} // namespace

Result<DocxTablesDocument> DocxTablesDocument::load(const QString& path)
{
    qint64 fileSize = 0;
    Result<QList<std::pair<QString, QByteArray>>> parts = readParts(path, &fileSize);
    if (!parts) return parts.error();
    // The parts are kept to be written again, the document's text besides
    // them, and each row's text once more.
    MemoryBudget budget(documentMemoryBudget(fileSize));
    // Holds the budget by reference, so the reason is asked for when a charge fails, not when the
    // lambda is made.
    const auto tooLarge = [&] {
        return docxError(path + QStringLiteral(" cannot be read: ") + budget.refusal());
    };
    DocxTablesDocument doc;
    doc.m_parts = std::move(*parts);
    bool found = false;
    // There is no break at the document part: the parts after it must be charged to the budget as
    // well.
    for (const auto& [name, bytes] : doc.m_parts) {
        if (!budget.take(bytes.size())) return tooLarge();
        if (name != kDocumentPart) continue;
        Result<QString> text = documentText(bytes, budget);
        // documentText fails only when the budget refuses, so the same message fits.
        if (!text) return tooLarge();
        doc.m_documentXml = std::move(*text);
        found = true;
    }
    if (!found) return docxError(path + QStringLiteral(" holds no document body."));
    // Pays beforehand for the row and property slices cut below, at two bytes a character: a text
    // of 1,000,000 characters takes 2,000,000. The slices never overlap, so together they are no
    // longer than the text.
    if (!budget.take(2 * doc.m_documentXml.size())) return tooLarge();

    Result<DocxBodyTables> body = parseDocxBodyTables(doc.m_documentXml, budget);
    if (!body) return docxError(path + QStringLiteral(" cannot be read: ") + body.error().description);
    doc.m_bodyContentStart = body->bodyContentStart;
    // The walk appends to tables and sources in the same step, so one index serves both, and
    // likewise for their rows.
    for (size_t t = 0; t < body->tables.size(); ++t) {
        const DocxTable& table = body->tables[t];
        const DocxTableSource& source = body->sources[t];
        DocxCopiedTable copied{int(t) + 1, table.columnCount, {}, {}};
        // A table without rows has equal start and end here, and so empty properties.
        copied.propertiesXml =
            doc.m_documentXml.mid(source.propertiesStart, source.propertiesEnd - source.propertiesStart);
        for (size_t r = 0; r < table.rows.size(); ++r) {
            DocxCopiedRow row{copied.number, int(r) + 1, {}, {}};
            for (const DocxCell& cell : table.rows[r].cells) {
                row.cellTexts << cell.text();
                if (!budget.take(48 + 2 * row.cellTexts.last().size())) return tooLarge();
            }
            // The end offset lies just past the row's end tag, so the slice holds the whole
            // element: 500 to 620 gives 120 characters.
            row.xml = doc.m_documentXml.mid(source.rows[r].start, source.rows[r].end - source.rows[r].start);
            copied.rows.append(row);
        }
        doc.m_tables.append(copied);
    }
    return doc;
}

// Rows may come from several tables, but the properties and grid are those of the first row's
// table: rows of table 2 followed by rows of table 3 all stand in table 2's grid. With no rows the
// body is just an empty paragraph and the page set-up.
Result<QByteArray> DocxTablesDocument::withTableRows(const QList<DocxCopiedRow>& rows,
                                                     const DocxPageFrame& page) const
{
    QString body;
    if (!rows.isEmpty()) {
        QString props;
        for (const DocxCopiedTable& t : m_tables)
            if (t.number == rows.first().table) props = t.propertiesXml;
        body += QStringLiteral("<w:tbl>") + props;
        for (const DocxCopiedRow& r : rows)
            body += r.xml;
        body += QStringLiteral("</w:tbl>");
    }
    // The section properties must be the last child of the body. Landscape swaps the two sizes as
    // well as naming the orientation: 12240 by 15840 is written as width 15840, height 12240.
    body +=
        QStringLiteral("<w:p/><w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"%3/>"
                       "<w:pgMar w:top=\"%4\" w:right=\"%5\" w:bottom=\"%6\" w:left=\"%7\" w:header=\"360\" "
                       "w:footer=\"360\" w:gutter=\"0\"/></w:sectPr>")
            .arg(page.landscape ? page.pageHeight : page.pageWidth)
            .arg(page.landscape ? page.pageWidth : page.pageHeight)
            .arg(page.landscape ? QStringLiteral(" w:orient=\"landscape\"") : QString())
            .arg(page.topMargin)
            .arg(page.rightMargin)
            .arg(page.bottomMargin)
            .arg(page.leftMargin);
    // The document element as it stood (with its namespace declarations), the new body.
    const QString document =
        m_documentXml.left(m_bodyContentStart) + body + QStringLiteral("</w:body></w:document>");
    ZipPackageWriter writer;
    for (const auto& [name, bytes] : m_parts)
        writer.addPart(name, name == kDocumentPart ? document.toUtf8() : bytes);
    return writer.toBytes();
}

// The package is built in memory first, so a failed build returns before the file at path is
// touched.
Status DocxTablesDocument::saveWithTableRows(const QString& path, const QList<DocxCopiedRow>& rows,
                                             const DocxPageFrame& page) const
{
    Result<QByteArray> bytes = withTableRows(rows, page);
    if (!bytes) return bytes.error();
    return writeFileAtomically(path, *bytes);
}

} // namespace vendrel::office
