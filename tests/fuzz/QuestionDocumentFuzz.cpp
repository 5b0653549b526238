// libFuzzer target for the Word question documents: the input is the parts
// of a .docx (FuzzInput.h), packed into a valid zip here; the document is
// searched for its questions and shown, as the marking windows do.
//   vendrel_fuzz_question_document -max_total_time=300 corpus/
// With no fuzzing engine (VENDREL_FUZZ_SMOKE), main() runs a few damaged
// documents through it once.

#include "FuzzInput.h"

#include "marking/QuestionDocument.h"

using namespace vendrel;
using namespace vendrel::marking;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = fuzz::fuzzFile(QStringLiteral("questions.docx"));
    if (!fuzz::writeFuzzFile(path, fuzz::packageOfInput(data, size))) return 0;
    (void)findQuestions(path, BlankCheck::On);
    (void)questionsToShow(path, std::nullopt);
    (void)questionsToShow(path, 101);
    return 0;
}

#ifdef VENDREL_FUZZ_SMOKE
namespace {

const QByteArray WordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray cell(const QByteArray& text)
{
    return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

QByteArray questionRow(const QByteArray& id)
{
    QByteArray row = "<w:tr>" + cell(id) + cell("What is two and two?");
    for (const char* option : {"1", "2", "3", "4", "5", "6"})
        row += cell(option);
    return row + "</w:tr>";
}

test::WorkbookParts document(const QByteArray& body, const QByteArray& rels = {})
{
    test::WorkbookParts parts{{QStringLiteral("word/document.xml"),
                               "<?xml version=\"1.0\"?><w:document xmlns:w=\"" + WordNs +
                                   "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                   "relationships\"><w:body>" +
                                   body + "</w:body></w:document>"}};
    if (!rels.isNull()) parts.push_back({QStringLiteral("word/_rels/document.xml.rels"), rels});
    return parts;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray grid = "<w:tblGrid>" + QByteArray("<w:gridCol/>").repeated(8) + "</w:tblGrid>";
    const QByteArray table = "<w:tbl>" + grid + questionRow("101") + questionRow("102") + "</w:tbl>";
    const QByteArray nested = "<w:tbl>" + grid + "<w:tr><w:tc>" +
                              QByteArray("<w:tbl><w:tr><w:tc>").repeated(2000) + "<w:p/>" +
                              QByteArray("</w:tc></w:tr></w:tbl>").repeated(2000) + "</w:tc></w:tr></w:tbl>";
    const QByteArray picture = "<w:tbl>" + grid + "<w:tr>" + cell("103") +
                               "<w:tc><w:p><w:r><w:drawing><a:blip "
                               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                               "r:embed=\"rId7\"/></w:drawing></w:r></w:p></w:tc></w:tr></w:tbl>";
    const std::vector<std::pair<QString, QByteArray>> inputs = {
        {QStringLiteral("two questions"), fuzz::inputOfParts(document(table))},
        {QStringLiteral("cut off in a row"), fuzz::inputOfParts(document(table.left(table.size() / 2)))},
        {QStringLiteral("tables nested 2000 deep"), fuzz::inputOfParts(document(nested))},
        {QStringLiteral("a picture whose part is missing"),
         fuzz::inputOfParts(document(
             picture,
             "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
             "2006/relationships\"><Relationship Id=\"rId7\" Type=\"image\" Target=\"../../../etc/passwd\"/>"
             "</Relationships>"))},
        {QStringLiteral("a row of 100,000 cells"),
         fuzz::inputOfParts(
             document("<w:tbl>" + grid + "<w:tr>" + cell("104").repeated(100000) + "</w:tr></w:tbl>"))},
        {QStringLiteral("no document part"),
         fuzz::inputOfParts({{QStringLiteral("word/other.xml"), "<x/>"}})},
    };
    return fuzz::runSmoke(inputs, argc, argv);
}
#endif
