#include "platform/office/DocxTableCopy.h"

#include "platform/office/ZipPackageWriter.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace vendrel::office {

namespace {

const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kDocumentPart = QStringLiteral("word/document.xml");

struct ZipDiscard
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

Error docxError(const QString& text)
{
    return Error(75, text);
}

Result<QList<std::pair<QString, QByteArray>>> readParts(const QString& path)
{
    QFile file(path);
    if (!file.exists()) return docxError(path + QStringLiteral(" Not found!"));
    if (!file.open(QIODevice::ReadOnly)) return docxError(QStringLiteral("Unable to read ") + path);
    const QByteArray head = file.read(4);
    file.close();
    if (head != QByteArray("PK\x03\x04", 4))
        return docxError(
            path + QStringLiteral(" is not a .docx document (an old .doc must first be saved as .docx)."));
    int err = 0;
    std::unique_ptr<zip_t, ZipDiscard> z(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err));
    if (!z) return docxError(QStringLiteral("Unable to read ") + path);
    QList<std::pair<QString, QByteArray>> parts;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z.get(), zip_uint64_t(i), 0);
        if (!name) continue;
        const QString entry = QString::fromUtf8(name);
        if (entry.endsWith(QLatin1Char('/'))) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return docxError(QStringLiteral("Unable to read ") + path);
        std::unique_ptr<zip_file_t, ZipFileClose> f(zip_fopen_index(z.get(), zip_uint64_t(i), 0));
        if (!f) return docxError(QStringLiteral("Unable to read ") + path);
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t done = 0;
        while (done < zip_int64_t(st.size)) {
            const zip_int64_t got = zip_fread(f.get(), bytes.data() + done, st.size - zip_uint64_t(done));
            if (got <= 0) return docxError(QStringLiteral("Unable to read ") + path);
            done += got;
        }
        parts.append({entry, bytes});
    }
    return parts;
}

} // namespace

Result<DocxTablesDocument> DocxTablesDocument::load(const QString& path)
{
    Result<QList<std::pair<QString, QByteArray>>> parts = readParts(path);
    if (!parts) return parts.error();
    DocxTablesDocument doc;
    doc.m_parts = std::move(*parts);
    bool found = false;
    for (const auto& [name, bytes] : doc.m_parts)
        if (name == kDocumentPart) {
            doc.m_documentXml = QString::fromUtf8(bytes);
            found = true;
        }
    if (!found) return docxError(path + QStringLiteral(" holds no document body."));

    // Walk the body: offsets of each token let a row be copied as it stands.
    QXmlStreamReader xml(doc.m_documentXml);
    qint64 tokenStart = 0;
    int tableDepth = 0, cellDepthInTable = 0;
    DocxCopiedTable* table = nullptr;
    DocxCopiedRow row;
    qint64 rowStart = 0, propsStart = -1;
    QString cellText;
    int gridColumns = 0, widestRow = 0, rowCells = 0;
    while (!xml.atEnd()) {
        tokenStart = xml.characterOffset();
        const auto token = xml.readNext();
        const bool word = xml.namespaceUri() == kWordNs;
        if (token == QXmlStreamReader::StartElement && word) {
            const auto name = xml.name();
            if (name == QLatin1String("body")) doc.m_bodyContentStart = xml.characterOffset();
            if (name == QLatin1String("tbl")) {
                ++tableDepth;
                if (tableDepth == 1) {
                    doc.m_tables.append(DocxCopiedTable{int(doc.m_tables.size()) + 1, 0, {}, {}});
                    table = &doc.m_tables.last();
                    gridColumns = widestRow = 0;
                    propsStart = xml.characterOffset();
                }
            } else if (tableDepth == 1 && name == QLatin1String("gridCol")) {
                ++gridColumns;
            } else if (tableDepth == 1 && name == QLatin1String("tr")) {
                if (propsStart >= 0) {
                    table->propertiesXml = doc.m_documentXml.mid(propsStart, tokenStart - propsStart);
                    propsStart = -1;
                }
                row = DocxCopiedRow{table->number, int(table->rows.size()) + 1, {}, {}};
                rowStart = tokenStart;
                rowCells = 0;
            } else if (tableDepth == 1 && name == QLatin1String("tc")) {
                cellText.clear();
                cellDepthInTable = 1;
            } else if (tableDepth == 1 && name == QLatin1String("gridSpan")) {
                rowCells += qMax(0, xml.attributes().value(kWordNs, QStringLiteral("val")).toInt() - 1);
            } else if (tableDepth >= 1 && cellDepthInTable && name == QLatin1String("t")) {
                cellText += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (tableDepth >= 1 && cellDepthInTable && name == QLatin1String("tab")) {
                cellText += QLatin1Char('\t');
            }
        } else if (token == QXmlStreamReader::EndElement && word) {
            const auto name = xml.name();
            if (name == QLatin1String("tbl")) {
                if (tableDepth == 1 && table) table->columnCount = qMax(gridColumns, widestRow);
                --tableDepth;
            } else if (tableDepth == 1 && name == QLatin1String("tc")) {
                row.cellTexts << cellText;
                ++rowCells;
                cellDepthInTable = 0;
            } else if (tableDepth == 1 && name == QLatin1String("tr")) {
                row.xml = doc.m_documentXml.mid(rowStart, xml.characterOffset() - rowStart);
                widestRow = qMax(widestRow, rowCells);
                table->rows.append(row);
            }
        }
    }
    if (xml.hasError()) return docxError(path + QStringLiteral(" cannot be read: ") + xml.errorString());
    return doc;
}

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

Status DocxTablesDocument::saveWithTableRows(const QString& path, const QList<DocxCopiedRow>& rows,
                                             const DocxPageFrame& page) const
{
    Result<QByteArray> bytes = withTableRows(rows, page);
    if (!bytes) return bytes.error();
    return writeFileAtomically(path, *bytes);
}

} // namespace vendrel::office
