// Question documents made to hurt their reader (HostileQuestionDocuments.h):
// each is refused with a message that names what is wrong, or read so that
// every question shows with its pictures, without hanging and within
// 300 MB, as the viewer and the paper builder read them.

#include "HostileQuestionDocuments.h"
#include "platform/ChildRun.h"

#include "marking/QuestionDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

using namespace vendrel;
using namespace vendrel::marking;
using namespace vendrel::test;

namespace {

void expectRefusedOrRead(const std::vector<HostileDocument>& documents)
{
    for (const HostileDocument& document : documents) {
        SCOPED_TRACE(document.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions.docx"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            const QByteArray bytes = xlsxPackage(document.parts);
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        const ChildOutcome o = runInChild([&](ChildOutcome& outcome) {
            const Result<std::vector<QuestionRow>> rows = findQuestions(path, BlankCheck::On);
            const Result<std::vector<QuestionContent>> shown = questionsToShow(path, std::nullopt);
            outcome.succeeded = rows.ok() && shown.ok();
            if (!rows) describe(outcome, rows.error());
            if (!shown) describe(outcome, shown.error());
            if (shown) {
                outcome.numbers[0] = int(shown->size());
                for (const QuestionContent& q : *shown) {
                    outcome.numbers[1] += int(q.images.size());
                    if (!q.notes.isEmpty() && !outcome.numbers[2]++)
                        describe(outcome, Error(0, q.notes.first()));
                }
            }
        });
        ASSERT_TRUE(o.finished) << "the read did not finish";
        std::printf("%-58s %6.2f s %5ld MB\n", document.name, o.seconds, o.peakGrowthKb / 1024);
        EXPECT_LT(o.seconds, 10.0);
        EXPECT_GE(o.peakGrowthKb, 0);
        EXPECT_LT(o.peakGrowthKb, 300 * 1024);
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
    const auto shared = std::find_if(documents.begin(), documents.end(), [](const HostileDocument& d) {
        return std::string_view(d.name).starts_with("30 questions");
    });
    ASSERT_NE(shared, documents.end());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.docx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xlsxPackage(shared->parts));
    f.close();
    const Result<std::vector<QuestionContent>> shown = questionsToShow(path, std::nullopt);
    ASSERT_TRUE(shown) << shown.error().description.toStdString();
    ASSERT_EQ(shown->size(), 30u);
    const QImage& first = shown->front().images.at(0);
    EXPECT_EQ(first.size(), QSize(2048, 2048));
    for (const QuestionContent& q : *shown)
        EXPECT_EQ(q.images.at(0).cacheKey(), first.cacheKey()) << "question " << q.identifier.toStdString();
}
