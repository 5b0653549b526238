// The two readers of a document's tables: the one that hands out cells with
// their paragraphs and pictures, and the one that keeps rows for copying.
// They must see the same tables, the same columns and the same cell texts.

#include "platform/office/DocxTables.h"
#include "platform/office/DocxTableCopy.h"
#include "platform/office/ZipPackageWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::office;

namespace {

QString cell(const QString& content, int span = 1)
{
    const QString props =
        span > 1 ? QStringLiteral("<w:tcPr><w:gridSpan w:val=\"%1\"/></w:tcPr>").arg(span) : QString();
    return "<w:tc>" + props + content + "</w:tc>";
}

QString para(const QString& runs)
{
    return "<w:p><w:r>" + runs + "</w:r></w:p>";
}

QString text(const QString& t)
{
    return "<w:t xml:space=\"preserve\">" + t + "</w:t>";
}

// Two tables: one with a grid of three columns, a spanning cell, a cell of
// two paragraphs with a tab and a line break, a text box written the modern
// way and again as a fallback, and a nested table; one without a grid whose
// only row spans four columns.
QByteArray documentXml()
{
    const QString textBox =
        "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>" +
        para(text("box")) + "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" +
        para(text("box")) + "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
    const QString nested =
        "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr>" + cell(para(text("inner"))) + "</w:tr></w:tbl>";
    const QString first =
        "<w:tbl><w:tblPr><w:tblW w:w=\"0\"/></w:tblPr><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/>"
        "</w:tblGrid><w:tr>" +
        cell(para(text("Q 12.")), 2) +
        cell(para(text("x") + "<w:tab/>" + text("y")) + para(text("a") + "<w:br/>" + text("b"))) +
        "</w:tr><w:tr>" + cell(textBox) + cell(para(text("outer")) + nested) + cell("<w:p/>") +
        "</w:tr></w:tbl>";
    const QString second =
        "<w:tbl><w:tr>" + cell(para(text("wide")), 3) + cell(para(text("end"))) + "</w:tr></w:tbl>";
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>" +
            first + "<w:p/>" + second + "<w:sectPr/></w:body></w:document>")
        .toUtf8();
}

TEST(DocxTables, BothReadersSeeTheSameTablesColumnsAndCellTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tables.docx");
    ZipPackageWriter zip;
    zip.addPart("word/document.xml", documentXml());
    zip.addPart("word/_rels/document.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
    ASSERT_TRUE(zip.save(path).ok());

    Result<std::vector<DocxTable>> tables = readDocxTables(path);
    ASSERT_TRUE(tables.ok()) << tables.error().description.toStdString();
    Result<DocxTablesDocument> copy = DocxTablesDocument::load(path);
    ASSERT_TRUE(copy.ok()) << copy.error().description.toStdString();

    ASSERT_EQ(tables->size(), 2u);
    ASSERT_EQ(copy->tables().size(), 2);
    // A grid of three; a row of four grid columns where the grid is missing.
    EXPECT_EQ((*tables)[0].columnCount, 3);
    EXPECT_EQ((*tables)[1].columnCount, 4);

    const std::vector<DocxTableRow>& rows = (*tables)[0].rows;
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].cells.size(), 2u);
    EXPECT_EQ(rows[0].cells[1].paragraphs, (QStringList{"x\ty", "a\nb"}));
    ASSERT_EQ(rows[1].cells.size(), 3u);
    EXPECT_EQ(rows[1].cells[0].text(), "box");          // the fallback is not read again
    EXPECT_EQ(rows[1].cells[1].text(), "outer\ninner"); // a nested table belongs to its cell
    EXPECT_EQ(rows[1].cells[2].paragraphs, QStringList{""});

    for (int t = 0; t < 2; ++t) {
        const DocxCopiedTable& copied = copy->tables()[t];
        const DocxTable& read = (*tables)[size_t(t)];
        EXPECT_EQ(copied.number, t + 1);
        EXPECT_EQ(copied.columnCount, read.columnCount);
        ASSERT_EQ(size_t(copied.rows.size()), read.rows.size());
        for (size_t r = 0; r < read.rows.size(); ++r) {
            const DocxCopiedRow& row = copied.rows[qsizetype(r)];
            EXPECT_EQ(row.row, int(r) + 1);
            QStringList texts;
            for (const DocxCell& c : read.rows[r].cells)
                texts << c.text();
            EXPECT_EQ(row.cellTexts, texts) << "table " << t + 1 << " row " << r + 1;
            EXPECT_TRUE(row.xml.startsWith("<w:tr>")) << row.xml.toStdString();
            EXPECT_TRUE(row.xml.endsWith("</w:tr>")) << row.xml.toStdString();
        }
    }
    EXPECT_EQ(
        copy->tables()[0].propertiesXml,
        "<w:tblPr><w:tblW w:w=\"0\"/></w:tblPr><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>");
    EXPECT_EQ(copy->tables()[1].propertiesXml, "");
}

TEST(DocxTables, MalformedDocumentsAreRefusedByBothReaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.docx");
    ZipPackageWriter zip;
    zip.addPart("word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                     "wordprocessingml/2006/main\"><w:body><w:tbl><w:tr></w:tbl>");
    ASSERT_TRUE(zip.save(path).ok());
    Result<std::vector<DocxTable>> tables = readDocxTables(path);
    ASSERT_FALSE(tables.ok());
    EXPECT_TRUE(tables.error().description.startsWith("The document cannot be read: "));
    Result<DocxTablesDocument> copy = DocxTablesDocument::load(path);
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.error().number, 75);
    EXPECT_TRUE(copy.error().description.startsWith(path + " cannot be read: "));
}

// A few bytes of XML may name one large picture from thousands of cells:
// the picture is read once and every cell shares its bytes. Pictures that
// together pass 256 MiB refuse the document.
TEST(DocxTables, PicturesAreReadOnceAndWithinABudget)
{
    QTemporaryDir dir;
    const QByteArray picture(16 << 20, '\0');
    const auto document = [&](int pictures, int cells) {
        QString rels;
        QString row;
        for (int c = 0; c < cells; ++c)
            row += cell("<w:p><w:r><w:drawing><a:blip r:embed=\"rId" + QString::number(c % pictures) +
                        "\"/></w:drawing></w:r></w:p>");
        ZipPackageWriter zip;
        for (int p = 0; p < pictures; ++p) {
            rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"image\" Target=\"media/image%1.png\"/>")
                        .arg(p);
            zip.addPart(QStringLiteral("word/media/image%1.png").arg(p), picture);
        }
        zip.addPart(
            "word/document.xml",
            ("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><w:body><w:tbl><w:tr>" +
             row + "</w:tr></w:tbl></w:body></w:document>")
                .toUtf8());
        zip.addPart(
            "word/_rels/document.xml.rels",
            ("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
             "</Relationships>")
                .toUtf8());
        const QString path = dir.filePath(QStringLiteral("pictures%1.docx").arg(pictures));
        EXPECT_TRUE(zip.save(path).ok());
        return path;
    };

    // 16 MiB named 2,000 times: 32 GB were it read for each cell.
    Result<std::vector<DocxTable>> once = readDocxTables(document(1, 2000));
    ASSERT_TRUE(once.ok()) << once.error().description.toStdString();
    const std::vector<DocxCell>& cells = once->at(0).rows.at(0).cells;
    ASSERT_EQ(cells.size(), 2000u);
    for (const DocxCell& c : cells) {
        ASSERT_EQ(c.images.size(), 1u);
        EXPECT_EQ(c.images[0].bytes.constData(), cells[0].images[0].bytes.constData());
    }
    EXPECT_EQ(cells[0].images[0].bytes.size(), picture.size());

    Result<std::vector<DocxTable>> many = readDocxTables(document(17, 17));
    ASSERT_FALSE(many.ok());
    EXPECT_TRUE(many.error().description.startsWith("The pictures of the document are too large"))
        << many.error().description.toStdString();
}

} // namespace
