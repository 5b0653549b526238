// Question documents made to hurt their reader (HostileQuestionDocuments.h):
// each is refused with a message that names what is wrong, or read so that
// every question shows with its pictures, without hanging and within
// 300 MB, as the viewer and the paper builder read them.

#include "HostileQuestionDocuments.h"
#include "platform/ChildRun.h"

#include "marking/QuestionDocument.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

using namespace vendrel;
using namespace vendrel::marking;
using namespace vendrel::test;

namespace {

// Writes each document to a file, has a child run read it with both the question list and the
// viewer, and compares what comes back with the document's expectations. The numbers sent back are
// the questions shown, the pictures shown, and the questions that carry a note.
void expectRefusedOrRead(const std::vector<HostileDocument>& documents)
{
    for (const HostileDocument& document : documents) {
        SCOPED_TRACE(document.name);
        // A new folder for each document, removed at the end of its turn, so the large packages do
        // not pile up on disk.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions.docx"));
        {
            // The inner scope closes the file, and so flushes it, before the child opens the path.
            // The package writer is the one for workbooks; only the part names make this a
            // word-processing document.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            const QByteArray bytes = xlsxPackage(document.parts);
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        // The reading happens inside this call, and only what is put into `outcome` is looked at
        // afterwards, which is why counts and texts are copied there instead of the Results.
        const ChildOutcome o = runInChild([&](ChildOutcome& outcome) {
            const Result<std::vector<QuestionRow>> rows = findQuestions(path, BlankCheck::On);
            const Result<std::vector<QuestionContent>> shown = questionsToShow(path, std::nullopt);
            // Both readers have to accept the document. A refusal by either one counts as refused.
            outcome.succeeded = rows.ok() && shown.ok();
            if (!rows) describe(outcome, rows.error());
            if (!shown) describe(outcome, shown.error());
            if (shown) {
                outcome.numbers[0] = int(shown->size());
                for (const QuestionContent& q : *shown) {
                    outcome.numbers[1] += int(q.images.size());
                    // The counter goes up for each question with a note, but only the first such
                    // question has its note described. The text compared below is therefore the
                    // first note of the first question that has one.
                    if (!q.notes.isEmpty() && !outcome.numbers[2]++)
                        describe(outcome, Error(0, q.notes.first()));
                }
            }
        });
        // A fatal assertion leaves the whole function, so the documents after one that did not
        // finish are not tried.
        ASSERT_TRUE(o.finished) << "the read did not finish";
        std::printf("%-58s %6.2f s %5ld MB\n", document.name, o.seconds, o.peakGrowthKb / 1024);
        EXPECT_LT(o.seconds, 10.0);
        EXPECT_GE(o.peakGrowthKb, 0);
        // The growth is in kilobytes, so the limit is 300 * 1024 = 307,200.
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
        // A document with a refusal text must fail with a message containing it. One without must
        // be read with the exact counts of questions and pictures.
        if (document.refusal) {
            EXPECT_FALSE(o.succeeded);
            EXPECT_NE(std::strstr(o.description, document.refusal), nullptr) << o.description;
        } else {
            EXPECT_TRUE(o.succeeded) << o.description;
            EXPECT_EQ(o.numbers[0], document.questions);
            EXPECT_EQ(o.numbers[1], document.pictures);
            if (document.note) {
                EXPECT_NE(std::strstr(o.description, document.note), nullptr) << o.description;
            } else {
                // A document that expects no note must leave none on any question, so a picture
                // dropped unexpectedly is noticed.
                EXPECT_EQ(o.numbers[2], 0) << o.description;
            }
        }
    }
}

} // namespace

TEST(HostileQuestionDocuments, RefusedWithAReasonOrReadWithin300MB)
{
    expectRefusedOrRead(hostileDocuments());
}

TEST(HostileQuestionDocuments, LargePartsRefusedWithin300MB)
{
    expectRefusedOrRead(largeHostileDocuments());
}

// Thirty questions showing one picture share its one decoded image, scaled
// to 2048 pixels a side.
TEST(HostileQuestionDocuments, APictureShownByManyQuestionsIsDecodedOnce)
{
    const std::vector<HostileDocument> documents = hostileDocuments();
    // The document is found by the start of its name, so renaming it in the list makes the
    // assertion below fail.
    const auto shared = std::find_if(documents.begin(), documents.end(), [](const HostileDocument& d) {
        return std::string_view(d.name).starts_with("30 questions");
    });
    ASSERT_NE(shared, documents.end());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.docx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xlsxPackage(shared->parts));
    // `f` lives to the end of the test, so it has to be closed here for the reader to find the
    // whole package on disk.
    f.close();
    const Result<std::vector<QuestionContent>> shown = questionsToShow(path, std::nullopt);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    ASSERT_EQ(shown->size(), 30u);
    const QImage& first = shown->front().images.at(0);
    // The stored picture is 4000 x 4000. Copies of a QImage that share their data have the same
    // cacheKey(), while thirty separate decodes would have thirty different keys.
    EXPECT_EQ(first.size(), QSize(2048, 2048));
    for (const QuestionContent& q : *shown)
        EXPECT_EQ(q.images.at(0).cacheKey(), first.cacheKey()) << "question " << q.identifier.toStdString();
}

// Every picture a question cannot show leaves a note saying why, as one over
// a limit does: a metafile (named), a damaged JPEG, a format that is no
// picture shown, a part holding no picture, a relationship the document
// lacks. The question and its neighbours are shown.
TEST(HostileQuestionDocuments, EveryPictureLeftOutHasItsNote)
{
    QImage white(20, 20, QImage::Format_RGB32);
    white.fill(Qt::white);
    const auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        white.save(&buffer, format);
        return bytes;
    };
    // A JPEG whose scan names a component its frame does not have.
    QByteArray damaged = encoded("JPG");
    // FF DA starts the scan header. Two length bytes and the component count follow, so offset 5
    // is the id of the first component, which is changed to 9.
    const qsizetype scan = damaged.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    damaged[scan + 5] = char(9);
    // A metafile header of 88 bytes, zero but for the record type at the start and the " EMF"
    // signature at offset 40.
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    // Case i becomes question i of the document. QByteArray("") is empty but not null, so that
    // picture gets a part and a relationship, while the null QByteArray() of the last case leaves
    // the question pointing to an id that is not defined.
    const struct
    {
        const char* name;
        QuestionPicture picture;
        const char* note; // null: shown
    } cases[] = {
        {"a PNG", {"png", encoded("PNG")}, nullptr},
        {"a placeable WMF", {"wmf", QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, '\0')}, "(WMF)"},
        {"a plain WMF", {"wmf", QByteArray("\x01\x00\x09\x00\x00\x03", 6) + QByteArray(40, '\0')}, "(WMF)"},
        {"an EMF", {"emf", emf}, "(EMF)"},
        {"a JPEG naming a component it lacks", {"jpeg", damaged}, "damaged"},
        {"a WBMP", {"wbmp", QByteArray("\x00\x00\x10\x10", 4) + QByteArray(32, '\0')}, "cannot be shown"},
        {"a part of XML", {"xml", "<?xml version=\"1.0\"?><a/>"}, "no picture of a format"},
        {"an empty part", {"png", QByteArray("")}, "holds nothing"},
        {"no relationship", {"png", QByteArray()}, "holds nothing"},
    };
    std::vector<QuestionPicture> pictures;
    for (const auto& c : cases)
        pictures.push_back(c.picture);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pictures.docx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xlsxPackage(questionsShowing(pictures)));
    }
    const Result<std::vector<QuestionContent>> shown = questionsToShow(path, std::nullopt);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    // The loop pairs cases and questions by position, so the counts must agree before any question
    // is looked up.
    ASSERT_EQ(shown->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QuestionContent& q = shown->at(i);
        if (!cases[i].note) {
            EXPECT_EQ(q.images.size(), 1u);
            EXPECT_TRUE(q.notes.isEmpty()) << q.notes.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        EXPECT_TRUE(q.images.empty());
        // Exactly one note is expected, holding both the reason of the case and the general words
        // "cannot be shown".
        ASSERT_EQ(q.notes.size(), 1);
        EXPECT_TRUE(q.notes.front().contains(QLatin1String(cases[i].note))) << q.notes.front().toStdString();
        EXPECT_TRUE(q.notes.front().contains(QLatin1String("cannot be shown")))
            << q.notes.front().toStdString();
    }
}

// A question's identifier is read one way by the list of questions and by
// the viewer: the number its digits make.
TEST(HostileQuestionDocuments, TheListAndTheViewerReadAnIdentifierAlike)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ids.docx"));
    QByteArray rows;
    // Five ways of writing the numbers 1 to 5, with letters, brackets or dots around the digits.
    for (const char* id : {"Q.1)", "(2)", "3.", "No. 4", "5"}) {
        rows += "<w:tr><w:tc><w:p><w:r><w:t>" + QByteArray(id) + "</w:t></w:r></w:p></w:tc>";
        // Seven filler cells after the identifier make the eight columns declared in the grid
        // below.
        for (int c = 2; c <= 8; ++c)
            rows += "<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>";
        rows += "</w:tr>";
    }
    const WorkbookParts parts = questionDocumentParts(
        "<w:tbl><w:tblGrid>" + QByteArray("<w:gridCol/>").repeated(8) + "</w:tblGrid>" + rows + "</w:tbl>");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xlsxPackage(parts));
    }
    const Result<std::vector<QuestionRow>> listed = findQuestions(path, BlankCheck::On);
    ASSERT_TRUE(listed) << listed.error().description.toStdString();
    ASSERT_EQ(listed->size(), 5u);
    for (const QuestionRow& row : *listed) {
        SCOPED_TRACE(row.questionId);
        // The identifier given by the list is handed to the viewer, which must find exactly one
        // question, in the same table row. If the two read identifiers differently, a listed
        // question could not be opened.
        const Result<std::vector<QuestionContent>> shown = questionsToShow(path, row.questionId);
        ASSERT_TRUE(shown) << shown.error().description.toStdString();
        ASSERT_EQ(shown->size(), 1u);
        EXPECT_EQ(shown->front().location.rowNumber, row.rowNumber);
    }
}
