// Question tagging: the lists by block type, giving a scheme or topic tag,
// and copying the tagging of another test row by row.

#include "marking/QuestionTagging.h"
#include "support/DataDatabase.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;

namespace {

class QuestionTaggingTest : public test::DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        addScheme(1, "A_0", 2);
        exec("INSERT INTO T000MASTER (ID, NAME, MSTID) VALUES (1, 'ALGEBRA', 603), (2, 'GEOMETRY', 603)");
        addTest(10, "Maths");
        addKeyRow(10, "Info1", 7, 1, 0);
        for (int q = 1; q <= 5; ++q)
            rows[q] = addKeyRow(10, QString::number(q), 0, 4, 1, 0, 231, q == 3 ? "B" : "");
        addKeyRow(10, "6", 1);
        addKeyRow(10, "7", 11);
        addKeyRow(10, "8", 45);
        addKeyRow(10, "9", 4);
    }
    QStringList texts(const Result<std::vector<TaggedQuestion>>& r)
    {
        EXPECT_TRUE(r);
        QStringList t;
        if (r)
            for (const TaggedQuestion& q : *r)
                t << q.text;
        return t;
    }
    qint64 rows[6] = {};
};

} // namespace

TEST_F(QuestionTaggingTest, GivingASchemeShowsInBothListsAndLeavesTopicTagsAlone)
{
    ASSERT_TRUE(giveTag(db, 10, TagKind::Scheme, 1, {rows[3], rows[5]}));
    EXPECT_EQ(texts(listQuestions(db, 10, TagKind::Scheme, QuestionKind::Options)),
              (QStringList{"Q. 1 ( BASIC_0 )", "Q. 2 ( BASIC_0 )", "Q. 3 ( A_0 )", "Q. 4 ( BASIC_0 )",
                           "Q. 5 ( A_0 )"}));
    EXPECT_EQ(texts(questionsCarrying(db, 10, TagKind::Scheme, QuestionKind::Options, 1)),
              (QStringList{"Q. 3 ( B )", "Q. 5 (  )"}));
    // Numeric lists 1 and 11 together; OCR lists 4 and 43 but never 45.
    EXPECT_EQ(texts(listQuestions(db, 10, TagKind::Scheme, QuestionKind::Numeric)),
              (QStringList{"Q. 6 ( BASIC_0 )", "Q. 7 ( BASIC_0 )"}));
    EXPECT_EQ(texts(listQuestions(db, 10, TagKind::Scheme, QuestionKind::Ocr)),
              QStringList{"Q. 9 ( BASIC_0 )"});

    // A topic tag changes TAGID only; untagged questions show no parentheses.
    ASSERT_TRUE(giveTag(db, 10, TagKind::Topic, 2, {rows[3]}));
    EXPECT_EQ(scalar("SELECT QTYPEID FROM T603ANSWER WHERE ID=?", {rows[3]}).toInt(), 1);
    EXPECT_EQ(texts(listQuestions(db, 10, TagKind::Topic, QuestionKind::Options)).mid(1, 3),
              (QStringList{"Q. 2", "Q. 3 ( GEOMETRY )", "Q. 4"}));

    // A scheme that no longer exists leaves the question without parentheses.
    exec("UPDATE T603ANSWER SET QTYPEID=99 WHERE ID=?", {rows[1]});
    EXPECT_EQ(texts(listQuestions(db, 10, TagKind::Scheme, QuestionKind::Options)).front(), "Q. 1");
}

TEST_F(QuestionTaggingTest, RowsOfAnotherTestOrHeaderRowsAreNeverTagged)
{
    addTest(20, "Other");
    const qint64 foreign = addKeyRow(20, "1", 0);
    const qint64 header = scalar("SELECT ID FROM T603ANSWER WHERE EXID=10 AND BLOCKID='Info1'").toLongLong();
    ASSERT_TRUE(giveTag(db, 10, TagKind::Scheme, 1, {foreign, header, rows[2]}));
    EXPECT_EQ(scalar("SELECT QTYPEID FROM T603ANSWER WHERE ID=?", {foreign}).toInt(), 0);
    EXPECT_EQ(scalar("SELECT QTYPEID FROM T603ANSWER WHERE ID=?", {header}).toInt(), 0);
    EXPECT_EQ(scalar("SELECT QTYPEID FROM T603ANSWER WHERE ID=?", {rows[2]}).toInt(), 1);
}

TEST_F(QuestionTaggingTest, AFailingRowStopsTheGivingAndTheRowsBeforeItKeepTheirScheme)
{
    exec(QString("CREATE TRIGGER refuse_row BEFORE UPDATE ON T603ANSWER WHEN NEW.ID=%1 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(rows[3]));
    EXPECT_FALSE(giveTag(db, 10, TagKind::Scheme, 1, {rows[1], rows[2], rows[3], rows[4]}));
    QStringList schemes;
    for (int q = 1; q <= 4; ++q)
        schemes << scalar("SELECT QTYPEID FROM T603ANSWER WHERE ID=?", {rows[q]}).toString();
    EXPECT_EQ(schemes, (QStringList{"1", "1", "0", "0"}));
}

TEST_F(QuestionTaggingTest, CopyingPairsRowsByTheirPlaceInIdOrder)
{
    // The source's rows stand in another order than their numbers, and it has
    // fewer rows than the test being tagged (whose rows are Info1, 1 ... 9).
    addTest(30, "Source");
    addKeyRow(30, "Info1", 7, 1, 0);
    addKeyRow(30, "5", 0, 4, 1, 1);
    addKeyRow(30, "3", 0, 4, 1, 0);
    addKeyRow(30, "1", 0, 4, 1, 1);
    exec("UPDATE T603ANSWER SET TAGID=2 WHERE EXID=30");
    exec("UPDATE T603ANSWER SET QTYPEID=1 WHERE ID IN (?,?)", {rows[4], rows[5]});

    Result<CopyResult> r = copyTagging(db, 10, 30, TagKind::Scheme);
    ASSERT_TRUE(r) << r.error().description.toStdString();
    EXPECT_EQ(r->outcome, CopyOutcome::Copied);
    EXPECT_EQ(r->rowsChanged, 4);
    QStringList schemes;
    for (int q = 1; q <= 5; ++q)
        schemes << scalar("SELECT QTYPEID FROM T603ANSWER WHERE ID=?", {rows[q]}).toString();
    // Rows 2 to 4 take rows 2 to 4 of the source whatever their numbers; the
    // rows beyond the source's last keep what they had.
    EXPECT_EQ(schemes, (QStringList{"1", "0", "1", "1", "1"}));
    // The scheme kind leaves the topic tags as they were.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=10 AND TAGID<>0").toInt(), 0);
}

TEST_F(QuestionTaggingTest, CopyingFromAnotherSheetLayoutChangesNothing)
{
    addTest(40, "Other sheet");
    addKeyRow(40, "Info1", 7, 1, 0, 0, 232);
    addKeyRow(40, "1", 0, 4, 1, 1, 232);
    Result<CopyResult> r = copyTagging(db, 10, 40, TagKind::Scheme);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, CopyOutcome::DifferentSheets);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=10 AND QTYPEID<>0").toInt(), 0);

    auto sources = taggingSources(db);
    ASSERT_TRUE(sources);
    QStringList texts;
    for (const TaggingSource& s : *sources)
        texts << s.text + ":" + QString::number(s.sheetId);
    EXPECT_EQ(texts, (QStringList{"10-Maths:231", "40-Other sheet:232"}));
}

TEST_F(QuestionTaggingTest, CopyingTakesAnEmptySchemeAsItIs)
{
    addTest(50, "Source");
    addKeyRow(50, "Info1", 7, 1, 0);
    addKeyRow(50, "1", 0, 4, 1, 1);
    addKeyRow(50, "2", 0, 4, 1, 1);
    exec("UPDATE T603ANSWER SET QTYPEID=NULL WHERE EXID=50 AND BLOCKID='1'");
    exec("UPDATE T603ANSWER SET QTYPEID=1 WHERE EXID=50 AND BLOCKID='2'");
    exec("UPDATE T603ANSWER SET QTYPEID=1 WHERE ID=?", {rows[1]});
    ASSERT_TRUE(copyTagging(db, 10, 50, TagKind::Scheme));
    // The row paired with the source's empty scheme is left empty, not given the basic scheme.
    EXPECT_TRUE(scalar("SELECT QTYPEID FROM T603ANSWER WHERE ID=?", {rows[1]}).isNull());
    EXPECT_EQ(scalar("SELECT QTYPEID FROM T603ANSWER WHERE ID=?", {rows[2]}).toInt(), 1);
}
