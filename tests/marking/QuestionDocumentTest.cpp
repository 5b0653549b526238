// Question documents: written and read back as .docx, the question rows a
// document holds, finding one identifier, and the picture services.

#include "marking/QuestionDocument.h"
#include "platform/image/Picture.h"
#include "platform/office/ZipPackageWriter.h"
#include "support/FullDisk.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;
using office::DocxCell;
using office::DocxTable;
using office::DocxTableRow;

namespace {

// An empty string becomes a cell without a paragraph, any other string a cell with one paragraph.
DocxTableRow row(const QStringList& cells)
{
    DocxTableRow r;
    for (const QString& c : cells) {
        DocxCell cell;
        if (!c.isEmpty()) cell.paragraphs << c;
        r.cells.push_back(cell);
    }
    return r;
}

// The column count is not checked against the rows, so each list passed in must hold as many
// strings as `columns` says. The listing takes or skips a table by this count.
DocxTable table(int columns, const std::vector<QStringList>& rows)
{
    DocxTable t;
    t.columnCount = columns;
    for (const QStringList& r : rows)
        t.rows.push_back(row(r));
    return t;
}

// A document of three tables: a question table, one of seven columns (not a
// question table for the listing) and a second question table.
std::vector<DocxTable> sampleTables()
{
    // The first table has one row for each case: a heading without digits, 12 with a gap after its
    // second option, the identifier 0, 13 with a blank question, and 14 with six filled cells
    // after it. The tests name rows by their place here, counted from 1 with the heading included,
    // so an inserted row shifts the expected numbers.
    return {
        table(8, {{"QID", "QUESTION", "A", "B", "C", "D", "E", ""},
                  {"Q.12)", "Which gas?", "O2", "N2", "", "CO2", "", ""},
                  {"0", "Not a question", "x", "", "", "", "", ""},
                  {"13", "", "a", "b", "", "", "", ""},
                  {"14", "Six filled", "1", "2", "3", "4", "5", "6"}}),
        table(7, {{"15", "In a narrow table", "a", "", "", "", ""}}),
        table(9, {{"16", "Second table", "yes", "no", "", "", "", "", ""}}),
    };
}

class QuestionDocumentTest : public ::testing::Test
{
protected:
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
};

} // namespace

TEST_F(QuestionDocumentTest, AWrittenDocumentReadsBackWithItsQuestionsOptionsAndPictures)
{
    // One red pixel on white tests more than the size does: it must come back at the same place in
    // the same colour, so scaling or lossy storage on the way would show.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(10, 5, qRgb(200, 0, 0));
    // The entries carry what the file format could spoil: a line break, characters that XML must
    // escape, letters outside ASCII, and a sixth option where a row keeps five.
    const std::vector<QuestionEntry> written{
        {101, QStringLiteral("What is 2 + 2?"), {"3", "4", "5", "22"}, {}},
        {102,
         QStringLiteral("Name the shape:\nit has <three> sides & \"angles\""),
         {"Triangle", "Square"},
         {picture}},
        {103, QStringLiteral("Ünïcödé: किताब"), {"α", "β", "γ", "δ", "ε", "never written"}, {}},
    };
    const QString path = file("questions.docx");
    ASSERT_TRUE(writeQuestionDocument(path, QStringLiteral("PAPER 1"), written));

    auto rows = findQuestions(path, BlankCheck::On);
    ASSERT_TRUE(rows) << rows.error().description.toStdString();
    ASSERT_EQ(rows->size(), 3u);
    for (size_t i = 0; i < rows->size(); ++i) {
        EXPECT_EQ(rows->at(i).questionId, written[i].questionId);
        EXPECT_EQ(rows->at(i).tableNumber, 1);
        EXPECT_EQ(rows->at(i).rowNumber, int(i) + 1);
        // The entries have 4, 2 and 6 options, so the expected counts are 4, 2 and 5.
        EXPECT_EQ(rows->at(i).optionCount, std::min<int>(written[i].options.size(), 5));
    }
    for (const QuestionEntry& q : written) {
        auto shown = questionsToShow(path, q.questionId);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->size(), 1u);
        EXPECT_EQ(shown->front().text, q.text);
        EXPECT_EQ(shown->front().options, q.options.mid(0, 5));
        ASSERT_EQ(shown->front().images.size(), q.images.size());
        for (size_t i = 0; i < q.images.size(); ++i) {
            EXPECT_EQ(shown->front().images[i].size(), q.images[i].size());
            EXPECT_EQ(shown->front().images[i].pixel(10, 5), qRgb(200, 0, 0));
        }
    }
    auto all = questionsToShow(path, std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
}

TEST_F(QuestionDocumentTest, OnlyRowsOfWideTablesWithAnIdentifierAreQuestions)
{
    const QString path = file("sample.docx");
    ASSERT_TRUE(office::writeDocxTables(path, {}, sampleTables()));
    auto withCheck = findQuestions(path, BlankCheck::On);
    ASSERT_TRUE(withCheck);
    QStringList found;
    for (const QuestionRow& r : *withCheck)
        found << QStringLiteral("%1@%2.%3:%4")
                     .arg(r.questionId)
                     .arg(r.tableNumber)
                     .arg(r.rowNumber)
                     .arg(r.optionCount);
    // "Q.12)" names 12; its options stop at the first empty cell; six filled cells give five options.
    EXPECT_EQ(found, (QStringList{"12@1.2:2", "14@1.5:5", "16@3.1:2"}));

    StopFlag progress;
    auto withoutCheck = findQuestions(path, BlankCheck::Off, &progress);
    ASSERT_TRUE(withoutCheck);
    EXPECT_EQ(withoutCheck->size(), 4u); // 13 with its empty question text counts now
    EXPECT_EQ(progress.lastDone, 1);     // the last table read has one row
    EXPECT_EQ(progress.lastTotal, 1);

    auto missing = findQuestions(file("nowhere.docx"), BlankCheck::On);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().description.endsWith(" Not found!"));
    QFile notZip(file("plain.docx"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("not a document");
    notZip.close();
    EXPECT_FALSE(findQuestions(file("plain.docx"), BlankCheck::On));
}

TEST_F(QuestionDocumentTest, AWordProcessorsTextBoxCountsOnceAndNestedTablesBelongToTheirCell)
{
    // As a word processor writes a text box: once for new readers, once as a fallback.
    const QByteArray box =
        "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent><w:p><w:r><w:t>"
        "BOX</w:t></w:r></w:p></w:txbxContent></wps:txbx></w:drawing></"
        "mc:Choice><mc:Fallback><w:pict><v:textbox>"
        "<w:txbxContent><w:p><w:r><w:t>BOX</w:t></w:r></w:p></w:txbxContent></v:textbox></w:pict></"
        "mc:Fallback>"
        "</mc:AlternateContent>";
    // This table stands inside the question cell, after its paragraph. Its row and cell must add
    // text to that cell, not a question row or an option to the outer table.
    const QByteArray nested =
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>inner</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    QByteArray cells = "<w:tc><w:p><w:r><w:t>7</w:t></w:r></w:p></w:tc>"
                       "<w:tc><w:p><w:r><w:t xml:space=\"preserve\">Read </w:t></w:r><w:r><w:t>this</w:t>"
                       "<w:tab/><w:t>now</w:t></w:r><w:r>" +
                       box + "</w:r></w:p>" + nested + "</w:tc>";
    for (int c = 3; c <= 8; ++c)
        cells += "<w:tc><w:p/></w:tc>";
    const QByteArray document =
        "<?xml version=\"1.0\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body><w:tbl><w:tblGrid>" +
        QByteArray("<w:gridCol/>").repeated(8) + "</w:tblGrid><w:tr>" + cells +
        "</w:tr></w:tbl></w:body></w:document>";
    office::ZipPackageWriter zip;
    zip.addPart("word/document.xml", document);
    zip.addPart("word/_rels/document.xml.rels",
                "<?xml version=\"1.0\"?><Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
    const QString path = file("word.docx");
    ASSERT_TRUE(zip.save(path));
    auto shown = questionsToShow(path, 7);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    ASSERT_EQ(shown->size(), 1u);
    // The runs join to `Read this`, a tab and `now`; the text box follows at once with a single
    // BOX, although the markup has it twice; the nested table's paragraph comes after a line
    // break.
    EXPECT_EQ(shown->front().text, "Read this\tnowBOX\ninner");
    auto rows = findQuestions(path, BlankCheck::On);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // The third cell is empty, so the count stops at 0; the nested cell with `inner` is not taken
    // for an option.
    EXPECT_EQ(rows->front().optionCount, 0);
}

TEST_F(QuestionDocumentTest, FindingOneIdentifierInTablesAndWorksheets)
{
    const auto tables = sampleTables();
    auto at = findQuestionId(tables, 12, BlankCheck::On);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->tableNumber, 1);
    EXPECT_EQ(at->rowNumber, 2);
    EXPECT_EQ(at->optionCount, 2);
    // Narrow tables are searched too, and a whole word is needed: 1 is not found inside 12.
    EXPECT_EQ(findQuestionId(tables, 15, BlankCheck::On).value_or(QuestionLocation{}).tableNumber, 2);
    EXPECT_FALSE(findQuestionId(tables, 1, BlankCheck::On));
    // 13 has no question text: with the check the search ends there.
    EXPECT_FALSE(findQuestionId(tables, 13, BlankCheck::On));
    // 13 has the options a and b before its first empty cell. value_or turns a missed search into
    // a default location, so a failure shows as a wrong count and not as access to an empty
    // optional.
    EXPECT_EQ(findQuestionId(tables, 13, BlankCheck::Off).value_or(QuestionLocation{}).optionCount, 2);

    const std::vector<QStringList> sheet{
        {"ID", "Q", "A"}, {"7", "Seven", "a", "b", "c", "d", "e"}, {"8", "", "a"}, {"77", "Other", "x"}};
    // The last argument is the most options counted: a limit of 5 takes all of a to e, a limit of
    // 4 stops at d. The heading counts as row 1, so 7 is found in row 2.
    auto five = findQuestionInWorksheet(sheet, 7, BlankCheck::On, 5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->rowNumber, 2);
    EXPECT_EQ(five->optionCount, 5);
    EXPECT_EQ(findQuestionInWorksheet(sheet, 7, BlankCheck::On, 4)->optionCount, 4);
    // 8 stands in the sheet, but its question is blank, so it is found only with the check off; 9
    // stands nowhere and is not found even then.
    EXPECT_FALSE(findQuestionInWorksheet(sheet, 8, BlankCheck::On, 5));
    EXPECT_EQ(findQuestionInWorksheet(sheet, 8, BlankCheck::Off, 5)->optionCount, 1);
    EXPECT_FALSE(findQuestionInWorksheet(sheet, 9, BlankCheck::Off, 5));
}

TEST(QuestionDocumentText, DigitsAndCellTexts)
{
    EXPECT_EQ(keepDigits("Q.12)"), "12");
    EXPECT_EQ(keepDigits("12a"), "12");
    EXPECT_EQ(keepDigits("no digits"), "");
    EXPECT_EQ(keepDigits(QStringLiteral("é1")), QStringLiteral("é1")); // characters above 127 stay
    // An identifier is the number the kept digits start with.
    EXPECT_EQ(questionIdOf("Q.12)"), 12);
    // The é stays among the kept characters and ends the number, so this gives 1 and not 12; where
    // it comes first, no number starts and the result is 0.
    EXPECT_EQ(questionIdOf(QStringLiteral("1é2")), 1);
    EXPECT_EQ(questionIdOf(QStringLiteral("é12")), 0);
    EXPECT_EQ(questionIdOf("no digits"), 0);
    // The carriage return and character 7 are the end-of-cell mark Word adds to a cell's text. The
    // mark and the blanks around the text go, and a cell of the mark alone comes out empty.
    EXPECT_EQ(cleanCellText(QStringLiteral("  Which gas? \r\x07")), "Which gas?");
    EXPECT_EQ(cleanCellText(QStringLiteral("\r\x07")), "");
}

TEST(QuestionPictures, CroppingKeepsTheDrawnPartAndFiveMorePixels)
{
    QImage white(100, 60, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(cropToDrawnPart(white).size(), QSize(5, 5)); // 75 x 75 twips
    QImage drawn = white;
    drawn.setPixel(30, 10, qRgb(0, 0, 0));
    drawn.setPixel(12, 40, qRgb(0, 0, 255));
    const QImage cropped = cropToDrawnPart(drawn);
    // The drawn pixels reach x = 30 at the right and y = 40 at the bottom, and 30 + 5 by 40 + 5
    // gives 35 x 45. The left and top edges are not cut, so the pixel at (30, 10) keeps its
    // coordinates.
    EXPECT_EQ(cropped.size(), QSize(35, 45));
    EXPECT_EQ(cropped.pixel(30, 10), qRgb(0, 0, 0));
}

TEST(QuestionPictures, AGifHoldsThePicture)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/q.gif";
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(saveAsGif(picture, path, 300));
    EXPECT_EQ(Picture::formatOfFile(path), PictureFormat::Gif);
    const auto loaded = Picture::load(path);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->width(), 20);
    EXPECT_EQ(loaded->height(), 10);
    // A GIF stores palette indexes, so the 32-bit picture comes back at 8 bits; its one colour
    // fits the palette and is expected unchanged.
    EXPECT_EQ(loaded->bitsPerPixel(), 8);
    EXPECT_EQ(loaded->toImage().pixel(3, 3), qRgb(10, 200, 30));
    EXPECT_FALSE(saveAsGif(QImage(), path, 300));
}

// A question picture the disk did not take whole is never told saved: the
// failure names the file and the earlier picture of the name stays.
TEST(QuestionPictures, AGifCutShortOnAFullDiskIsNeverPutInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/q.gif";
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    // This first save must succeed, since it leaves the earlier file that the cut saves below have
    // to keep. The lambda repeats the save to the same path and hands back its result.
    ASSERT_TRUE(saveAsGif(picture, path, 300));
    test::expectCutWritesLeaveTheEarlierFile(path, [&] { return saveAsGif(picture, path, 300); });
}
