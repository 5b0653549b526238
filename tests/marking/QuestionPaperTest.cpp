// The question paper of a test copy, from a question document built here.

#include "marking/QuestionPaper.h"
#include "marking/KeyEntry.h"
#include "marking/TestCopy.h"
#include "platform/office/ZipPackageReader.h"
#include "platform/office/ZipPackageWriter.h"
#include "support/DataDatabase.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vendrel;
using namespace vendrel::marking;

namespace {

// The body element opened here is closed in writeDocument, and the prefix w is bound here for the
// fragments built below.
const char* kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";

// The text goes into the markup as it is, so a caller must pass it already escaped for XML, as
// table() does with its ampersand.
QString cell(const QString& text)
{
    return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

// A table of `columns` columns: a heading row, then question rows numbered
// 1..count ("Question k", options in cells 3 to 6), and a row with a blank question.
QString table(int columns, int count)
{
    QString t = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>";
    for (int c = 0; c < columns; ++c)
        t += "<w:gridCol w:w=\"1000\"/>";
    t += "</w:tblGrid><w:tr>" + cell("No.") + cell("Question");
    for (int c = 2; c < columns; ++c)
        t += cell("");
    t += "</w:tr>";
    for (int q = 1; q <= count; ++q) {
        // Question 1 is written with an escaped ampersand and reads back as `Question 1 &`; the
        // number gets a full stop, which the reader has to drop.
        t += "<w:tr>" + cell(QString::number(q) + ".") +
             cell(QString("Question %1 <b>&amp;</b>").arg(q).replace("<b>", "").replace("</b>", ""));
        // Indexes 2 to 5 give opt1 to opt4 and later cells stay empty, so each question of a
        // seven- or eight-column table has four options.
        for (int c = 2; c < columns; ++c)
            t += cell(c < 6 ? QString("opt%1").arg(c - 1) : QString());
        t += "</w:tr>";
    }
    // This row has a number but a question of blanks only, so it must not count as a question.
    // With the heading it makes a table of count + 2 rows: table(8, 6) has 8.
    t += "<w:tr>" + cell("99") + cell("  ");
    for (int c = 2; c < columns; ++c)
        t += cell("");
    return t + "</w:tr></w:tbl>";
}

// ASSERT_TRUE needs a function that returns void, and a failure here leaves this function alone;
// the calling test goes on with its next line.
void writeDocument(const QString& path, const QString& body)
{
    office::ZipPackageWriter w;
    w.addPart("[Content_Types].xml", "<?xml version=\"1.0\"?><Types "
                                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    w.addPart("word/document.xml", (kDocumentStart + body + "<w:sectPr/></w:body></w:document>").toUtf8());
    w.addPart("word/media/image1.png", QByteArray("picture bytes"));
    ASSERT_TRUE(w.save(path).ok());
}

// Gives the second cell of every row in the document, headings and blank rows included. A document
// that does not load gives its error text as the one entry, so a failed comparison shows the
// cause, and an empty list means that it loaded without rows.
QStringList questionTexts(const QString& path)
{
    Result<office::DocxTablesDocument> doc = office::DocxTablesDocument::load(path);
    if (!doc) return {doc.error().description};
    QStringList out;
    for (const office::DocxCopiedTable& t : doc->tables())
        for (const office::DocxCopiedRow& r : t.rows)
            out << r.cellTexts.value(1);
    return out;
}

class QuestionPaperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.ready());
        data.addTest(12301, "Source");
        data.addHeaderRow(12301, "Info1");
        // The last argument parts the questions into 1 to 3 and 4 to 6. The shuffled copy below
        // keeps to these two groups: its expected order is 3, 2, 1, 6, 5, 4 and not 6 down to 1.
        for (int q = 1; q <= 6; ++q)
            data.addQuestion(12301, q, blocktype::General, 4, 1, QVariant("A"), q <= 3 ? 1 : 2);
    }
    test::DataDatabase data;
};

} // namespace

TEST_F(QuestionPaperTest, DocumentQuestionsAreRowsOfWideTablesWithANumberAndAQuestion)
{
    const QString path = data.folder + "narrow.docx";
    writeDocument(path, table(7, 3) + "<w:p/>" + table(8, 2));
    Result<office::DocxTablesDocument> doc = office::DocxTablesDocument::load(path);
    ASSERT_TRUE(doc.ok()) << doc.error().description.toStdString();
    ASSERT_EQ(doc->tables().size(), 2);
    EXPECT_EQ(doc->tables()[0].columnCount, 7);
    const QList<DocumentQuestion> found = documentQuestions(*doc);
    // Only the eight-column table counts; its heading and blank question are skipped.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].number, 1);
    // The position counts questions alone, while row.table and row.row count everything in the
    // document: the narrow table is table 1, and below the heading Question 1 is row 2 and
    // Question 2 is row 3.
    EXPECT_EQ(found[1].position, 2);
    EXPECT_EQ(found[1].row.table, 2);
    EXPECT_EQ(found[1].row.row, 3);
    EXPECT_EQ(found[0].optionCount, 4);
    EXPECT_EQ(found[0].row.cellTexts.value(1), "Question 1 &");
}

// A question cell counts as blank only when nothing is left once the
// end-of-cell marks and the blanks around it are taken away; the identifier
// is the number the digits start with.
TEST_F(QuestionPaperTest, DocumentQuestionsCleanCellsAsTheListingDoes)
{
    // The second cell comes as finished markup, so a row can have a cell that cell() does not
    // make, such as one of two paragraphs. Two cells of x give each row two options.
    const auto row = [](const QString& first, const QString& second) {
        QString r = "<w:tr>" + cell(first) + second;
        for (int c = 2; c < 8; ++c)
            r += cell(c < 4 ? "x" : "");
        return r + "</w:tr>";
    };
    QString t = "<w:tbl><w:tblGrid>";
    for (int c = 0; c < 8; ++c)
        t += "<w:gridCol w:w=\"1000\"/>";
    t += "</w:tblGrid>";
    t += row("1", cell(QString(QChar(0xA0))));                    // a no-break space is text
    t += row("2", "<w:tc><w:p/><w:p/></w:tc>");                   // two empty paragraphs are blank
    t += row(QString("3") + QChar(0xE9) + "4", cell("Accented")); // digits 3, then a letter above 127
    t += "</w:tbl>";
    const QString path = data.folder + "cells.docx";
    writeDocument(path, t);
    Result<office::DocxTablesDocument> doc = office::DocxTablesDocument::load(path);
    ASSERT_TRUE(doc.ok()) << doc.error().description.toStdString();
    const QList<DocumentQuestion> found = documentQuestions(*doc);
    QStringList seen;
    for (const DocumentQuestion& q : found)
        seen << QString("%1@%2:%3").arg(q.number).arg(q.row.row).arg(q.optionCount);
    // Row 2 is dropped but keeps its place, so the third row is still row 3. Its number is 3 and
    // not 34, since the digits end at the letter.
    EXPECT_EQ(seen, (QStringList{"1@1:2", "3@3:2"}));
}

TEST_F(QuestionPaperTest, PaperOfAShuffledCopyHoldsTheSourceRowsInTheCopysOrder)
{
    const QString source = data.folder + "math.docx";
    writeDocument(source, table(8, 6));
    // The function passed in settles the shuffled order; reversing each list makes the result the
    // same at every run.
    ASSERT_TRUE(copyTest(data.db, {12301, 12304, true, 2}, [](QVariantList& l) {
                    std::reverse(l.begin(), l.end());
                }).ok());

    struct Steps : ProgressObserver
    {
        QStringList seen;
        void progress(int done, int total, const QString&) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
    } steps;
    Result<QuestionPaperOutcome> out = buildQuestionPaper(data.db, source, 12304, &steps);
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    EXPECT_EQ(QFileInfo(out->paperFile).fileName(), "12304.docx");
    // The scan goes over the table's eight rows (heading and blank question
    // included), then the six questions are placed one by one.
    EXPECT_EQ(steps.seen, (QStringList{"0/8", "1/8", "2/8", "3/8", "4/8", "5/8", "6/8", "7/8", "8/8", "0/6",
                                       "1/6", "2/6", "3/6", "4/6", "5/6", "6/6"}));
    EXPECT_EQ(out->questionsPlaced, 6);
    EXPECT_EQ(questionTexts(out->paperFile), (QStringList{"Question 3 &", "Question 2 &", "Question 1 &",
                                                          "Question 6 &", "Question 5 &", "Question 4 &"}));
    // Pictures and other parts go with the rows; the source stays as it was.
    Result<office::DocxTablesDocument> paper = office::DocxTablesDocument::load(out->paperFile);
    ASSERT_TRUE(paper.ok());
    EXPECT_EQ(paper->tables().size(), 1);
    EXPECT_EQ(questionTexts(source).size(), 8);
    // Legal paper in landscape, margins of a quarter inch (half an inch at the left), in twips.
    Result<office::ZipPackageReader> zip = office::ZipPackageReader::open(out->paperFile);
    ASSERT_TRUE(zip.ok());
    const QString body = QString::fromUtf8(*zip->part("word/document.xml"));
    // At 1440 twips to the inch, 20160 x 12240 is 14 x 8.5 inches; the longer side is the width
    // because the page lies on its side.
    EXPECT_TRUE(body.contains("<w:pgSz w:w=\"20160\" w:h=\"12240\" w:orient=\"landscape\"/>"))
        << qPrintable(body.right(300));
    // The text is matched without the end of the element, so further margin attributes may follow.
    EXPECT_TRUE(body.contains("<w:pgMar w:top=\"360\" w:right=\"360\" w:bottom=\"360\" w:left=\"720\""));

    // A second paper of the same copy does not replace the first.
    Result<QuestionPaperOutcome> again = buildQuestionPaper(data.db, source, 12304);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(QFileInfo(again->paperFile).fileName(), "12304_1.docx");
    // With 12304.docx and 12304_1.docx in the source's folder, the next free number is 2.
    EXPECT_EQ(questionPaperFileName(source, 12304), data.folder + "12304_2.docx");
}

TEST_F(QuestionPaperTest, QuestionsBeyondTheDocumentAreLeftOut)
{
    const QString source = data.folder + "short.docx";
    writeDocument(source, table(8, 4));
    Result<QuestionPaperOutcome> out = buildQuestionPaper(data.db, source, 12301);
    ASSERT_TRUE(out.ok());
    // The key has questions 1 to 6 and the document 1 to 4: four are placed, 5 and 6 are counted
    // as missing, and the paper is written all the same.
    EXPECT_EQ(out->questionsPlaced, 4);
    EXPECT_EQ(out->questionsMissing, 2);
    EXPECT_EQ(questionTexts(out->paperFile).size(), 4);
}

TEST_F(QuestionPaperTest, DocumentsWithoutQuestionsOldFormatsAndMissingFilesWriteNothing)
{
    const QString narrow = data.folder + "narrow.docx";
    writeDocument(narrow, table(7, 6));
    Result<QuestionPaperOutcome> out = buildQuestionPaper(data.db, narrow, 12301);
    // A document without question rows is no error: the call succeeds, sets the flag and writes no
    // paper.
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out->noQuestionsInDocument);
    EXPECT_FALSE(QFile::exists(data.folder + "12301.docx"));

    const QString old = data.folder + "old.doc";
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 binary", 16));
    f.close();
    Result<QuestionPaperOutcome> refused = buildQuestionPaper(data.db, old, 12301);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().description.contains("not a .docx document"));

    // A test without questions gets a paper without questions when the
    // document has question rows, and none when it has none.
    data.addTest(500, "No questions");
    data.addHeaderRow(500, "Info1");
    writeDocument(data.folder + "full.docx", table(8, 6));
    Result<QuestionPaperOutcome> empty = buildQuestionPaper(data.db, data.folder + "full.docx", 500);
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->noQuestionsInDocument);
    EXPECT_EQ(empty->questionsPlaced, 0);
    EXPECT_TRUE(QFile::exists(data.folder + "500.docx"));
    EXPECT_TRUE(questionTexts(data.folder + "500.docx").isEmpty());
    writeDocument(data.folder + "narrow7.docx", table(7, 6));
    Result<QuestionPaperOutcome> none = buildQuestionPaper(data.db, data.folder + "narrow7.docx", 500);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->noQuestionsInDocument);
    // 500.docx is there from the step before, so a further paper would have taken the name
    // 500_1.docx; that is the name to look for.
    EXPECT_FALSE(QFile::exists(data.folder + "500_1.docx"));

    Result<QuestionPaperOutcome> missing = buildQuestionPaper(data.db, data.folder + "gone.docx", 12301);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().description.endsWith(" Not found!"));
    EXPECT_FALSE(QFile::exists(data.folder + "12301.doc"));
}
