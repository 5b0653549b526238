// The answer-key skeleton a saved test gets: identifier rows, question rows
// over the subjects, and the problems that leave no row behind.

#include "examsetup/AnswerKeySkeleton.h"
#include "ExamSetupFixture.h"

#include <QSqlQuery>

using namespace vendrel;

namespace {

class AnswerKeySkeletonTest : public test::ExamSetupFixture
{
protected:
    // STARTQ runs on from subject to subject: {4, 20}, {9, 30} gives starts 1 and 21. An empty
    // list writes no row at all, which is how a test without subjects is made.
    void addMapping(qint64 test, std::initializer_list<std::pair<qint64, int>> subjects)
    {
        int start = 1;
        for (const auto& [subject, questions] : subjects) {
            exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (?,?,?,?)",
                 {test, subject, questions, start});
            start += questions;
        }
    }
    struct Row
    {
        QString blockId, mqno;
        qint64 subject, type, boxX;
    };
    QList<Row> rows(qint64 test)
    {
        QList<Row> out;
        QSqlQuery q(db.database());
        // An ASSERT cannot be used here, because the method returns a value. The order by ID
        // matters, since the tests pick rows by their position.
        EXPECT_TRUE(runQuery(q,
                             "SELECT BLOCKID, MQNO, SUBID, BLOCKTYPE, BOXX, QTYPEID, TAGID, BASICANS FROM "
                             "T603ANSWER WHERE EXID=? ORDER BY ID",
                             {test}));
        while (q.next()) {
            // Question type, tag and answer are checked here and not kept in Row, so a test that
            // calls rows() also checks that these start as 0, 0 and null.
            EXPECT_EQ(q.value(5).toInt(), 0);
            EXPECT_EQ(q.value(6).toInt(), 0);
            EXPECT_TRUE(q.value(7).isNull());
            out << Row{q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                       q.value(3).toLongLong(), q.value(4).toLongLong()};
        }
        return out;
    }
};

} // namespace

TEST_F(AnswerKeySkeletonTest, IdentifierRowsThenOneRowPerQuestionOverTheSubjects)
{
    // Sixty question blocks for fifty mapped questions, so ten are left over and must bring no
    // rows.
    addLayout(231, {"Info", "Info1", "Info2"}, 60);
    addMapping(12, {{4, 20}, {9, 30}});
    SkeletonProblem problem;
    ASSERT_TRUE(layAnswerKeySkeleton(db, 12, 231, &problem).ok());
    EXPECT_EQ(problem.messageNumber, 0);
    const QList<Row> r = rows(12);
    ASSERT_EQ(r.size(), 53); // 3 identifier rows, 50 questions; blocks 51 to 60 unused
    EXPECT_EQ(r[0].blockId, "Info");
    EXPECT_EQ(r[1].blockId, "Info1");
    EXPECT_EQ(r[2].blockId, "Info2");
    EXPECT_EQ(r[1].type, 1);
    for (int q = 1; q <= 50; ++q) {
        // The identifier rows take places 0 to 2, so question 1 is at place 3.
        const Row& row = r[2 + q];
        EXPECT_EQ(row.blockId, QString::number(q));
        EXPECT_EQ(row.mqno, QString::number(q));
        EXPECT_EQ(row.subject, q <= 20 ? 4 : 9) << q;
        EXPECT_EQ(row.boxX, 100 + q - 1) << q; // the question blocks in block order
    }
    // As many different IDs as rows means that no ID was given twice.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT ID) FROM T603ANSWER WHERE EXID=12").toInt(), 53);
    EXPECT_EQ(count("T603ANSWER", "EXID=12 AND SHEETID<>231"), 0);
}

TEST_F(AnswerKeySkeletonTest, MissingOrUnusableBlocksGetDefaultsOrAreLeftOut)
{
    // Info is a header block (not searched), Info1 is missing, one QUESTION
    // block of each excluded type sits among the usable ones.
    addLayout(300, {}, 0);
    // Types 3, 5, 6 and 7 are passed over, which leaves blocks 2 and 7 at BOXX 11 and 16 for the
    // two questions. Had the header block Info been used, its row would show type 7 and BOXX 5,
    // not zeros.
    exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
         "(300,1,'Info',5,5,3,3,7),(300,2,'QUESTION',11,0,4,1,0),(300,3,'QUESTION',12,0,4,1,3),"
         "(300,4,'QUESTION',13,0,4,1,5),(300,5,'QUESTION',14,0,4,1,6),(300,6,'QUESTION',15,0,4,1,7),"
         "(300,7,'QUESTION',16,0,4,1,1)");
    addMapping(5, {{1, 2}});
    ASSERT_TRUE(layAnswerKeySkeleton(db, 5, 300, nullptr).ok());
    const QList<Row> r = rows(5);
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].blockId, "Info");
    EXPECT_EQ(r[0].type, 0);
    EXPECT_EQ(r[0].boxX, 0);
    EXPECT_EQ(r[1].blockId, "Info1");
    EXPECT_EQ(r[1].boxX, 0);
    EXPECT_EQ(r[2].boxX, 11);
    EXPECT_EQ(r[3].boxX, 16);
    EXPECT_EQ(r[3].type, 1);
}

TEST_F(AnswerKeySkeletonTest, ProblemsLeaveNoRowForTheTest)
{
    // Layout 231 has ten question blocks and layout 232 none. Test 7 maps 6 + 5 = 11 questions and
    // test 8 maps no subject, so the cases meet no question blocks (807), no subjects (588) and
    // one question too many (808).
    addLayout(231, {"Info", "Info1"}, 10);
    addLayout(232, {"Info"}, 0);
    addMapping(7, {{1, 6}, {2, 5}});
    addMapping(8, {});
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (901, 99, 231, 'Info')");
    struct Case
    {
        qint64 test, sheet;
        int number;
    } cases[] = {{7, 232, 807}, {8, 231, 588}, {7, 231, 808}};
    for (const Case& c : cases) {
        // A reading template lies in the table; the problem takes it away too.
        exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (900, 0, 231, 'Info')");
        SkeletonProblem problem;
        // The call still succeeds when it finds a problem; the reason is told by messageNumber
        // alone, so both have to be looked at.
        ASSERT_TRUE(layAnswerKeySkeleton(db, c.test, c.sheet, &problem).ok());
        EXPECT_EQ(problem.messageNumber, c.number);
        EXPECT_FALSE(problem.english.isEmpty());
        EXPECT_EQ(count("T603ANSWER", "EXID=?", {c.test}), 0) << c.number;
        EXPECT_EQ(count("T603ANSWER", "EXID=0"), 0) << c.number;
    }
    EXPECT_EQ(count("T603ANSWER"), 1); // another test's key is not touched
}
