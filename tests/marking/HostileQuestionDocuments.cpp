/*
 * Builds in memory the word-processing packages the tests feed to the question reader, each with
 * what the reader is expected to make of it. Small helpers write cells, rows and tables as text,
 * and questionDocumentParts() wraps the result into a document part, with a relationships part if
 * one is given. Pictures are tied together by number: a cell names rId<n>, the relationships lead
 * from that id to a target, and a media part of that name holds the bytes, so all three must agree
 * unless a case breaks the link on purpose. The two list functions at the end put these pieces
 * together, and the larger inputs are kept in a list of their own.
 */
#include "HostileQuestionDocuments.h"

#include "image/ByteWriting.h"

#include <QBuffer>
#include <QString>

#include <QImage>
#include <iterator>
#include <string_view>

namespace vendrel::test {

namespace {

// These two strings are also what the Strict case below searches for and replaces, so the markup
// must use them unchanged.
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

// The blip declares the prefix "a" itself, but "r" is declared only on the document element that
// questionDocumentParts() writes. The cell is well-formed XML with namespaces only inside such a
// body.
QByteArray pictureCell(const QByteArray& relationship)
{
    return cell("<w:p><w:r><w:drawing><a:blip xmlns:a=\"" + DrawingNs + "\" r:embed=\"" + relationship +
                "\"/></w:drawing></w:r></w:p>");
}

// Eight columns, matching the eight cells that questionRow() writes.
const QByteArray Grid = "<w:tblGrid>" + QByteArray("<w:gridCol/>").repeated(8) + "</w:tblGrid>";

// A question row of eight cells: identifier, text (or the given cell), five options and one more.
QByteArray questionRow(int id, const QByteArray& second = textCell("What is two and two?"))
{
    // `second` goes in as it is, so it must be a complete w:tc element. With the identifier before
    // it and six option cells after it, the row has 1 + 1 + 6 = 8 cells.
    QByteArray row = "<w:tr>" + textCell(QByteArray::number(id)) + second;
    for (const char* option : {"1", "2", "3", "4", "5", "6"})
        row += textCell(option);
    return row + "</w:tr>";
}

QByteArray table(const QByteArray& rows)
{
    return "<w:tbl>" + Grid + rows + "</w:tbl>";
}

// Ids and file names count from 1, and the targets are relative to the folder word/. For 2
// pictures it writes rId1 and rId2, leading to media/image1.png and media/image2.png, the parts
// picturedQuestions() adds.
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

// The format decides what building a test picture costs: 40,000 x 1,000 pixels take 160 MB at 32
// bits a pixel but 5 MB at one bit.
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
    // With 10 questions and 5 pictures, questions 101 and 106 both show rId1, and 105 and 110 both
    // show rId5.
    for (int q = 0; q < questions; ++q)
        rows += questionRow(101 + q, pictureCell("rId" + QByteArray::number(q % pictures + 1)));
    WorkbookParts parts = questionDocumentParts(table(rows), imageRelationships(pictures));
    for (int p = 1; p <= pictures; ++p)
        parts.push_back({QStringLiteral("word/media/image%1.png").arg(p), png});
    return parts;
}

// A picture header of the given format claiming width x height pixels,
// with a few bytes of data behind it.
QByteArray hugePictureHeader(const char* format, quint32 width, quint32 height)
{
    // BMP and the "II" form of TIFF store the low byte first, JPEG the high byte first.
    const auto le16 = [](QByteArray& b, quint32 v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
    const auto le32 = [&](QByteArray& b, quint32 v) { le16(b, v & 0xFFFF), le16(b, v >> 16); };
    const auto be16 = [](QByteArray& b, quint32 v) { b += char(v >> 8 & 0xFF), b += char(v & 0xFF); };
    QByteArray b;
    if (std::string_view(format) == "bmp") {
        b = "BM";
        // The file size of 118 is 54 bytes of headers plus the 64 data bytes added below, and the
        // second 54 is where those data start. Only width and height are out of proportion.
        le32(b, 118), le32(b, 0), le32(b, 54), le32(b, 40), le32(b, width), le32(b, height);
        le16(b, 1), le16(b, 24), le32(b, 0), le32(b, 64), le32(b, 2835), le32(b, 2835), le32(b, 0),
            le32(b, 0);
        b += QByteArray(64, '\xFF');
    } else if (std::string_view(format) == "jpeg") {
        b = QByteArray("\xFF\xD8\xFF\xC0", 4);
        // The frame header's length of 11 counts its own two bytes, the sample precision, height,
        // width, the component count and three bytes for the one component. Height comes before
        // width here, unlike in the other two formats.
        be16(b, 11), b += char(8), be16(b, height), be16(b, width);
        b += QByteArray("\x01\x01\x11\x00\xFF\xDA", 6);
        // The scan header's length of 8 is its own two bytes plus the six that follow. The 64 zero
        // bytes stand in for the scan data, and FF D9 ends the image.
        be16(b, 8), b += QByteArray("\x01\x01\x00\x00\x3F\x00", 6), b += QByteArray(64, '\0');
        b += QByteArray("\xFF\xD9", 2);
    } else { // tiff: one uncompressed strip of 64 bytes
        // The length is passed because the signature contains a zero byte, at which a plain string
        // would end.
        b = QByteArray("II*\0", 4);
        le32(b, 8);
        // Each entry is a tag, a type (3 for 16 bits, 4 for 32) and a value, in the ascending tag
        // order TIFF asks for. Tags 273 and 279 place the one strip at offset 128 with 64 bytes,
        // which the padding below has to match.
        const quint32 entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1},
                                      {262, 3, 1},     {273, 4, 128},    {277, 3, 1}, {279, 4, 64}};
        le16(b, 8);
        for (const auto& e : entries) {
            le16(b, e[0]), le16(b, e[1]), le32(b, 1);
            // A 16-bit value fills the first half of the four-byte field, so the zero half comes
            // after it.
            if (e[1] == 3)
                le16(b, e[2]), le16(b, 0);
            else
                le32(b, e[2]);
        }
        le32(b, 0);
        // The directory ends at 8 + 2 + 8 * 12 + 4 = 110 bytes, so 18 zero bytes bring the strip
        // to offset 128.
        b += QByteArray(128 - b.size(), '\0') + QByteArray(64, '\0');
    }
    return b;
}

} // namespace

// Null relationships leave that part out of the package, while an empty but non-null array would
// still add it.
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

// Gives question 101 + i the picture at position i. A picture with null bytes still gets its
// question and its cell, but neither relationship nor part, whereas empty bytes give a part that
// holds nothing.
WorkbookParts questionsShowing(const std::vector<QuestionPicture>& pictures)
{
    QByteArray rows, relationships;
    WorkbookParts media;
    for (int i = 0; i < int(pictures.size()); ++i) {
        const QByteArray id = "rId" + QByteArray::number(i + 1);
        rows += questionRow(101 + i, pictureCell(id));
        if (pictures[i].bytes.isNull()) continue; // no relationship of that id
        const QByteArray target = "media/picture" + QByteArray::number(i + 1) + "." + pictures[i].extension;
        relationships +=
            "<Relationship Id=\"" + id +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"" +
            target + "\"/>";
        media.push_back({QStringLiteral("word/") + QString::fromLatin1(target), pictures[i].bytes});
    }
    WorkbookParts parts = questionDocumentParts(
        table(rows), "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                     "package/2006/relationships\">" +
                         relationships + "</Relationships>");
    // The media parts are gathered in a list of their own because the document and relationships
    // parts can be written only after the loop has collected all rows and relationships.
    parts.insert(parts.end(), media.begin(), media.end());
    return parts;
}

// Each entry gives the name, the parts, the text a refusal must contain (null if the document is
// to be read), the questions and pictures expected, and the text of a note if one is due. The
// tests find the shared picture by its entry's name.
std::vector<HostileDocument> hostileDocuments()
{
    const QByteArray twoQuestions = table(questionRow(101) + questionRow(102));
    std::vector<HostileDocument> documents;
    documents.push_back({"two questions", questionDocumentParts(twoQuestions), nullptr, 2, 0});
    // Half of the table's bytes end in the middle of the markup, so the elements opened before are
    // never closed.
    documents.push_back({"cut off in a row",
                         questionDocumentParts(twoQuestions.left(twoQuestions.size() / 2)),
                         "cannot be read"});
    // All the nested tables sit in the second cell of question 101, so the document still counts
    // as one question.
    documents.push_back({"tables nested 2000 deep",
                         questionDocumentParts("<w:tbl>" + Grid + "<w:tr>" + textCell("101") + "<w:tc>" +
                                               QByteArray("<w:tbl><w:tr><w:tc>").repeated(2000) + "<w:p/>" +
                                               QByteArray("</w:tc></w:tr></w:tbl>").repeated(2000) +
                                               "</w:tc></w:tr></w:tbl>"),
                         nullptr, 1, 0});
    {
        // Qt's XML reader compares each attribute of a tag with those before
        // it: 200,000 on one tag took two minutes.
        QByteArray paragraph = "<w:p";
        // Every attribute gets a name of its own (a0, a1, ...). A repeated name would be malformed
        // XML and could be refused for that instead of for the number of attributes.
        for (int i = 0; i < 200000; ++i)
            paragraph += " a" + QByteArray::number(i) + "=\"\"";
        documents.push_back(
            {"one tag of 200,000 attributes",
             questionDocumentParts(table(questionRow(101, "<w:tc>" + paragraph + "/></w:tc>"))),
             "more than 64 attributes"});
    }
    // The target climbs out of the package, and no part has that name. The question is expected to
    // be shown with a note, not the document to be refused.
    documents.push_back(
        {"a picture whose part is missing",
         questionDocumentParts(
             table(questionRow(103, pictureCell("rId7"))),
             "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
             "package/2006/relationships\"><Relationship Id=\"rId7\" Type=\"image\" "
             "Target=\"../../../etc/passwd\"/></Relationships>"),
         nullptr, 1, 0, "holds nothing for it"});
    // The repeated cells all belong to one row, so one question is expected, not 100,000.
    documents.push_back(
        {"a row of 100,000 cells",
         questionDocumentParts(table("<w:tr>" + textCell("104").repeated(100000) + "</w:tr>")), nullptr, 1,
         0});
    // The package holds a part, but not word/document.xml.
    documents.push_back(
        {"no document part", {{QStringLiteral("word/other.xml"), "<x/>"}}, "not a word-processing"});
    // 2147483647 is the largest 32-bit signed value, so adding even one more column to it no
    // longer fits an int. The second row asks for three times as much and has no identifier, so
    // only question 105 counts.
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
        // The lowest 32-bit value, zero, a negative and two values above the 32-bit range: each
        // must be taken as some usable span, with question 106 still found.
        documents.push_back(
            {"cells spanning -2147483648, 0 and 99999999999 columns",
             questionDocumentParts(table(questionRow(106, spanning("-2147483648")) + "<w:tr>" +
                                         spanning("0") + spanning("-1") + spanning("99999999999") +
                                         spanning("2147483648") + "</w:tr>")),
             nullptr, 1, 0});
        // 100,000 such spans add up to about 2.1 * 10^14 columns, far beyond 32 bits.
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
            // Resolved from word/, "../word/media/./image1.png" comes to word/media/image1.png.
            // The leading slash of the second target starts at the package's root instead, and it
            // comes to word/media/image2.png.
            part.content.replace("Target=\"media/image1.png\"", "Target=\"../word/media/./image1.png\"");
            part.content.replace("Target=\"media/image2.png\"", "Target=\"/word/../word/media/image2.png\"");
        }
        documents.push_back({"pictures named through \"..\" and from the root", parts, nullptr, 2, 2});
    }
    {
        // A picture part whose name has a blank, its target percent-encoded
        // as a URI is: the picture is found.
        WorkbookParts parts = picturedQuestions(1, 1, whitePng(20, 20));
        for (WorkbookPart& part : parts) {
            part.content.replace("Target=\"media/image1.png\"", "Target=\"media/my%20pic.png\"");
            // The part name holds a real blank where the target has %20, so the picture is found
            // only if the target is decoded before the lookup.
            if (part.name == u"word/media/image1.png") part.name = QStringLiteral("word/media/my pic.png");
        }
        documents.push_back({"a picture whose target is percent-encoded", parts, nullptr, 1, 1});
    }
    {
        // A Strict Open XML document ("Strict Open XML Document"): the same
        // elements in namespaces of their own.
        WorkbookParts parts = picturedQuestions(2, 1, whitePng(20, 20));
        for (WorkbookPart& part : parts) {
            part.content.replace(WordNs, "http://purl.oclc.org/ooxml/wordprocessingml/main");
            // This changes the "r" prefix in the document and also the start of each
            // relationship's Type, which keeps its "/image" ending. The namespace of the
            // relationships part itself is a different string and stays.
            part.content.replace("http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                                 "http://purl.oclc.org/ooxml/officeDocument/relationships");
            part.content.replace(DrawingNs, "http://purl.oclc.org/ooxml/drawingml/main");
        }
        documents.push_back({"a Strict Open XML document", parts, nullptr, 2, 2});
    }
    // The table is the same as in a good document; only the address bound to the prefix "w"
    // differs. The prefix alone must not be enough to accept it.
    documents.push_back({"a body in no WordprocessingML namespace",
                         {{QStringLiteral("word/document.xml"),
                           "<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:no-such-namespace\"><w:body>" +
                               table(questionRow(101)) + "</w:body></w:document>"}},
                         "no WordprocessingML namespace"});
    {
        // Pictures whose headers claim sizes no question shows, each in a
        // few bytes, between questions with a picture that can be shown:
        // each such question is shown without its picture, with a note.
        const std::pair<const char*, QByteArray> huge[] = {
            {"bmp", hugePictureHeader("bmp", 16000, 16000)},
            {"bmp", hugePictureHeader("bmp", 65535, 65535)},
            {"jpeg", hugePictureHeader("jpeg", 65535, 65535)},
            {"tiff", hugePictureHeader("tiff", 65535, 65535)},
        };
        // Four oversized pictures and one good one make 5, shown by 10 questions. Only questions
        // 101 and 106 show the good one, hence the 2 pictures expected.
        const int pictures = int(std::size(huge)) + 1;
        WorkbookParts parts = picturedQuestions(2 * pictures, pictures, whitePng(20, 20));
        // Replacement starts at image2, so image1 stays the small PNG. The parts keep their .png
        // names although they now hold other formats.
        for (int i = 0; i < int(std::size(huge)); ++i)
            for (WorkbookPart& part : parts)
                if (part.name == QStringLiteral("word/media/image%1.png").arg(i + 2))
                    part.content = huge[i].second;
        documents.push_back({"pictures claiming 16,000 and 65,535 pixels a side", parts, nullptr,
                             2 * pictures, 2, "too large"});
    }
    {
        // Pictures no question can show: each leaves a note.
        QByteArray emf(88, '\0');
        emf[0] = 1;
        emf.replace(40, 4, " EMF");
        // The expected note is "(WMF)" because the test compares the first question's note, and
        // the WMF comes first.
        documents.push_back(
            {"a WMF, an EMF, a part of XML, a missing relationship",
             questionsShowing({{"wmf", QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, '\0')},
                               {"emf", emf},
                               {"xml", "<?xml version=\"1.0\"?><a/>"},
                               {"png", QByteArray()}}),
             nullptr, 4, 0, "(WMF)"});
    }
    {
        // A small picture followed by text chunks that inflate to 8 MB each,
        // which the decoder would inflate for nothing (5.6 s before).
        const QByteArray png = whitePng(8, 8);
        // The nine bytes are the keyword, the zero that ends it and a zero for the compression
        // method. qCompress() puts a four-byte length before its zlib stream, which PNG does not
        // have, so mid(4) drops it.
        const QByteArray text = QByteArray("Comment\0\0", 9) + qCompress(QByteArray(8 << 20, 'a'), 9).mid(4);
        QByteArray chunk;
        putPngChunk(chunk, "zTXt", text);
        // The 8-byte signature and the header chunk, whose 13 data bytes have 12 bytes of length,
        // type and checksum around them, end at offset 33. The text chunks go in there because PNG
        // requires the header chunk to come first.
        const qsizetype afterHeader = 8 + 12 + 13;
        documents.push_back(
            {"a picture of 100 text chunks of 8 MB inflated",
             picturedQuestions(1, 1, png.left(afterHeader) + chunk.repeated(100) + png.mid(afterHeader)),
             nullptr, 1, 1});
    }
    // One decode at 32 bits a pixel takes 64 MB, so thirty separate ones would need about 1.9 GB,
    // far past the 300 MB the test allows.
    documents.push_back({"30 questions showing one 4000 x 4000 picture",
                         picturedQuestions(30, 1, whitePng(4000, 4000)), nullptr, 30, 30});
    // A picture over a limit: its question is shown without it, with a
    // note, and so are the others.
    documents.push_back({"a picture of 40,000 x 1,000 pixels",
                         picturedQuestions(1, 1, whitePng(40000, 1000, QImage::Format_Mono)), nullptr, 1, 0,
                         "too large (40000 x 1000"});
    // Each picture has 4,194,304 pixels. Nine make 37,748,736 and a tenth would bring 41,943,040,
    // past 40 million, so 9 of the 12 are shown.
    documents.push_back({"12 pictures of 2048 x 2048 pixels",
                         picturedQuestions(12, 12, whitePng(2048, 2048, QImage::Format_Mono)), nullptr, 12, 9,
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

// These inputs run in a test of their own, with the same limits on time and memory as the others.
std::vector<HostileDocument> largeHostileDocuments()
{
    std::vector<HostileDocument> documents;
    {
        // A million cells showing one small picture.
        const QByteArray cells = pictureCell("rId1").repeated(8);
        // 125,000 rows of 8 cells make the million, all pointing to the single relationship rId1.
        // The parts are built in a lambda called on the spot, because the picture has to be
        // appended before the entry is made.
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
    // The blanks come after a complete table with a readable question, so the bulk of the part is
    // the only reason to refuse it.
    documents.push_back({"250 MB of blanks",
                         questionDocumentParts(table(questionRow(101)) + QByteArray(250 * 1024 * 1024, ' ')),
                         "which no document does"});
    return documents;
}

} // namespace vendrel::test
