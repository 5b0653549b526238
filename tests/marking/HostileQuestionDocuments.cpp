#include "HostileQuestionDocuments.h"

#include <QBuffer>
#include <QImage>

namespace vendrel::test {

namespace {

const QByteArray WordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const QByteArray DrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

QByteArray cell(const QByteArray& content)
{
    return "<w:tc>" + content + "</w:tc>";
}

QByteArray textCell(const QByteArray& text)
{
    return cell("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>");
}

QByteArray pictureCell(const QByteArray& relationship)
{
    return cell("<w:p><w:r><w:drawing><a:blip xmlns:a=\"" + DrawingNs + "\" r:embed=\"" + relationship +
                "\"/></w:drawing></w:r></w:p>");
}

const QByteArray Grid = "<w:tblGrid>" + QByteArray("<w:gridCol/>").repeated(8) + "</w:tblGrid>";

// A question row of eight cells: identifier, text (or the given cell), five options and one more.
QByteArray questionRow(int id, const QByteArray& second = textCell("What is two and two?"))
{
    QByteArray row = "<w:tr>" + textCell(QByteArray::number(id)) + second;
    for (const char* option : {"1", "2", "3", "4", "5", "6"})
        row += textCell(option);
    return row + "</w:tr>";
}

QByteArray table(const QByteArray& rows)
{
    return "<w:tbl>" + Grid + rows + "</w:tbl>";
}

QByteArray imageRelationships(int count)
{
    QByteArray items;
    for (int i = 1; i <= count; ++i)
        items += "<Relationship Id=\"rId" + QByteArray::number(i) +
                 "\" Type=\"http://schemas.openxmlformats.org/"
                 "officeDocument/2006/relationships/image\" Target=\"media/image" +
                 QByteArray::number(i) + ".png\"/>";
    return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships\">" +
           items + "</Relationships>";
}

QByteArray whitePng(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(width, height, format);
    picture.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// A document whose questions 101 on each show the picture of relationship
// rId<n> (n cycling through `pictures`), each picture part holding `png`.
WorkbookParts picturedQuestions(int questions, int pictures, const QByteArray& png)
{
    QByteArray rows;
    for (int q = 0; q < questions; ++q)
        rows += questionRow(101 + q, pictureCell("rId" + QByteArray::number(q % pictures + 1)));
    WorkbookParts parts = questionDocumentParts(table(rows), imageRelationships(pictures));
    for (int p = 1; p <= pictures; ++p)
        parts.push_back({QStringLiteral("word/media/image%1.png").arg(p), png});
    return parts;
}

} // namespace

WorkbookParts questionDocumentParts(const QByteArray& body, const QByteArray& relationships)
{
    WorkbookParts parts{{QStringLiteral("word/document.xml"),
                         "<?xml version=\"1.0\"?><w:document xmlns:w=\"" + WordNs +
                             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships\"><w:body>" +
                             body + "</w:body></w:document>"}};
    if (!relationships.isNull())
        parts.push_back({QStringLiteral("word/_rels/document.xml.rels"), relationships});
    return parts;
}

std::vector<HostileDocument> hostileDocuments()
{
    const QByteArray twoQuestions = table(questionRow(101) + questionRow(102));
    std::vector<HostileDocument> documents;
    documents.push_back({"two questions", questionDocumentParts(twoQuestions), nullptr, 2, 0});
    documents.push_back({"cut off in a row",
                         questionDocumentParts(twoQuestions.left(twoQuestions.size() / 2)),
                         "cannot be read"});
    documents.push_back({"tables nested 2000 deep",
                         questionDocumentParts("<w:tbl>" + Grid + "<w:tr>" + textCell("101") + "<w:tc>" +
                                               QByteArray("<w:tbl><w:tr><w:tc>").repeated(2000) + "<w:p/>" +
                                               QByteArray("</w:tc></w:tr></w:tbl>").repeated(2000) +
                                               "</w:tc></w:tr></w:tbl>"),
                         nullptr, 1, 0});
    documents.push_back(
        {"a picture whose part is missing",
         questionDocumentParts(
             table(questionRow(103, pictureCell("rId7"))),
             "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
             "package/2006/relationships\"><Relationship Id=\"rId7\" Type=\"image\" "
             "Target=\"../../../etc/passwd\"/></Relationships>"),
         nullptr, 1, 0});
    documents.push_back(
        {"a row of 100,000 cells",
         questionDocumentParts(table("<w:tr>" + textCell("104").repeated(100000) + "</w:tr>")), nullptr, 1,
         0});
    documents.push_back(
        {"no document part", {{QStringLiteral("word/other.xml"), "<x/>"}}, "not a word-processing"});
    documents.push_back(
        {"a cell spanning 2147483647 columns",
         questionDocumentParts(table(questionRow(105, "<w:tc><w:tcPr><w:gridSpan w:val=\"2147483647\"/>"
                                                      "</w:tcPr><w:p/></w:tc>") +
                                     "<w:tr>" +
                                     QByteArray("<w:tc><w:tcPr><w:gridSpan w:val=\"2147483647\"/>"
                                                "</w:tcPr><w:p/></w:tc>")
                                         .repeated(3) +
                                     "</w:tr>")),
         nullptr, 1, 0});
    {
        // Spans below one and past any table, and a row whose spans add up
        // to far more columns than an int holds.
        const auto spanning = [](const QByteArray& span) {
            return "<w:tc><w:tcPr><w:gridSpan w:val=\"" + span + "\"/></w:tcPr><w:p/></w:tc>";
        };
        documents.push_back(
            {"cells spanning -2147483648, 0 and 99999999999 columns",
             questionDocumentParts(table(questionRow(106, spanning("-2147483648")) + "<w:tr>" +
                                         spanning("0") + spanning("-1") + spanning("99999999999") +
                                         spanning("2147483648") + "</w:tr>")),
             nullptr, 1, 0});
        documents.push_back(
            {"a row of 100,000 cells each spanning 2147483647 columns",
             questionDocumentParts(
                 table(questionRow(107) + "<w:tr>" + spanning("2147483647").repeated(100000) + "</w:tr>")),
             nullptr, 1, 0});
    }
    {
        // Picture parts named from the package's root and through "..":
        // found where the relationships resolve them.
        WorkbookParts parts = picturedQuestions(2, 2, whitePng(20, 20));
        for (WorkbookPart& part : parts) {
            part.content.replace("Target=\"media/image1.png\"", "Target=\"../word/media/./image1.png\"");
            part.content.replace("Target=\"media/image2.png\"", "Target=\"/word/../word/media/image2.png\"");
        }
        documents.push_back({"pictures named through \"..\" and from the root", parts, nullptr, 2, 2});
    }
    documents.push_back({"30 questions showing one 4000 x 4000 picture",
                         picturedQuestions(30, 1, whitePng(4000, 4000)), nullptr, 30, 30});
    documents.push_back({"a picture of 40,000 x 1,000 pixels",
                         picturedQuestions(1, 1, whitePng(40000, 1000, QImage::Format_Mono)),
                         "more than a question's picture can be"});
    documents.push_back({"12 pictures of 2048 x 2048 pixels",
                         picturedQuestions(12, 12, whitePng(2048, 2048, QImage::Format_Mono)),
                         "more than 40 million pixels"});
    // A million empty rows: 32 MB of text from a small file.
    documents.push_back(
        {"a table of a million empty rows",
         questionDocumentParts("<w:tbl>" + Grid +
                               QByteArray("<w:tr><w:tc><w:p/></w:tc></w:tr>").repeated(1000000) + "</w:tbl>"),
         "which no document does"});
    // Just under the size past which a part's compression is judged: rows
    // that cost more memory than so small a file may take.
    documents.push_back(
        {"16 MB of empty rows",
         questionDocumentParts("<w:tbl>" + Grid +
                               QByteArray("<w:tr><w:tc/></w:tr>").repeated(16 * 1024 * 1024 / 20 - 100) +
                               "</w:tbl>"),
         "MB of memory"});
    return documents;
}

std::vector<HostileDocument> largeHostileDocuments()
{
    std::vector<HostileDocument> documents;
    {
        // A million cells showing one small picture.
        const QByteArray cells = pictureCell("rId1").repeated(8);
        documents.push_back({"a million cells showing one picture",
                             [&] {
                                 WorkbookParts parts = questionDocumentParts(
                                     table(("<w:tr>" + cells + "</w:tr>").repeated(125000)),
                                     imageRelationships(1));
                                 parts.push_back({QStringLiteral("word/media/image1.png"), whitePng(20, 20)});
                                 return parts;
                             }(),
                             "which no document does"});
    }
    documents.push_back({"250 MB of blanks",
                         questionDocumentParts(table(questionRow(101)) + QByteArray(250 * 1024 * 1024, ' ')),
                         "which no document does"});
    return documents;
}

} // namespace vendrel::test
