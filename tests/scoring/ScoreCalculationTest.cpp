// The calculation on an SQLite data database and value databases made in
// code: score rows, the write-back of the question rows, candidate lists,
// manual marks, linked questions and the failures that must leave the old
// scores whole.

#include "ScoringFixture.h"
#include "scoring/ScoreRows.h"

#include <QFile>

#include <functional>

using namespace vendrel;
using namespace vendrel::scoring;
using vendrel::test::ReadRow;

namespace {

constexpr SchemeValues kQuarter{1, 0.25, 0.5, 0, 0, 0};

class AnswerAll : public CalculationQuestions
{
public:
    explicit AnswerAll(bool yes) : m_yes(yes) {}
    bool confirm(const QString& question) override
    {
        asked << question;
        return m_yes;
    }
    QStringList asked;

private:
    bool m_yes;
};

class Calculation : public test::ScoringFixture
{
protected:
    // Test 12 on sheet 231: keys B, A, C; two candidates.
    void SetUp() override
    {
        ScoringFixture::SetUp();
        if (HasFatalFailure()) return;
        addScheme(0, QStringLiteral("BASIC_0"), kQuarter);
        addTest(12, 231, {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")});
        auto read = answers(QStringLiteral("1001"), {QStringLiteral("B"), QStringLiteral("A"), QString()});
        const auto second =
            answers(QStringLiteral("1002"), {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("C")});
        read.insert(read.end(), second.begin(), second.end());
        valueDb = makeValueDatabase(QStringLiteral("OMRVALUE_231.mdb"), 12, read);
    }

    CalculationRequest test12() const
    {
        CalculationRequest r;
        r.testIds = {12};
        return r;
    }

    QStringList scoreRows(qint64 test = 12)
    {
        return rows(db(),
                    QStringLiteral(
                        "SELECT STID,SUBID,QTYPEID,MARK,CORR,INCORR,UNATTMP,CANC,CORRECT,INCORRECT,\"LEFT\","
                        "CANCLED,RECTYPID,REMARK FROM T601DATA WHERE EXID=? ORDER BY STID,REMARK"),
                    {test});
    }

    QStringList questionRows(const QString& formId)
    {
        return rows(valueDb,
                    QStringLiteral("SELECT STS,C1S,C2N,C3N,C2S,C3S FROM TBLDATA WHERE FRMID=? ORDER BY ID"),
                    {formId});
    }

    Connection valueDb;
};

TEST_F(Calculation, WritesScoreRowsAndQuestionResults)
{
    const CalculationOutcome out = calculate(test12());
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    EXPECT_EQ(out.testsCalculated, QList<qint64>{12});
    EXPECT_EQ(scoreRows(), (QStringList{"1001|1|0|2|2|0|1|0|1,2||3||0|DEZAZARA_12",
                                        "1002|1|0|1.75|2|1|0|0|2,3|1|||0|DEZAZARA_12"}));
    // The header row keeps what it was read with.
    EXPECT_EQ(questionRows(QStringLiteral("1001")),
              (QStringList{"0|~|~|~|~|~", "1|B|0|0|R|1", "2|A|0|0|R|1", "3|C|0|0|L|0"}));
    EXPECT_EQ(questionRows(QStringLiteral("1002")),
              (QStringList{"0|~|~|~|~|~", "1|B|0|0|W|-0.25", "2|A|0|0|R|1", "3|C|0|0|R|1"}));
}

// A recalculation writes back only the question records whose key, code or
// mark changed, or that do not hold a whole result (a trigger in the value
// database lists the records written).
TEST_F(Calculation, RecalculationWritesOnlyTheRecordsThatChange)
{
    exec(valueDb, QStringLiteral("CREATE TABLE WRITTEN (RECORD TEXT)"));
    exec(valueDb, QStringLiteral("CREATE TRIGGER NOTEWRITE AFTER UPDATE ON TBLDATA BEGIN INSERT INTO WRITTEN "
                                 "VALUES (NEW.FRMID || '/' || NEW.STS); END"));
    const auto written = [&] {
        QStringList r = rows(valueDb, QStringLiteral("SELECT RECORD FROM WRITTEN ORDER BY RECORD"));
        exec(valueDb, QStringLiteral("DELETE FROM WRITTEN"));
        return r;
    };
    const QStringList every{"1001/1", "1001/2", "1001/3", "1002/1", "1002/2", "1002/3"};
    const struct
    {
        const char* change; // before the calculation ("#": in the value database); empty: none
        QStringList written;
    } cases[] = {
        {"", every},
        {"", {}},
        // A new key changes the question's key, codes and marks.
        {"UPDATE T603ANSWER SET BASICANS='A' WHERE EXID=12 AND BLOCKID='1'", {"1001/1", "1002/1"}},
        // Records changed outside the calculation are put right.
        {"#UPDATE TBLDATA SET C3N=7 WHERE FRMID='1002' AND STS='2'", {"1002/2"}},
        {"#UPDATE TBLDATA SET C1S=NULL WHERE FRMID='1001' AND STS='3'", {"1001/3"}},
        {"#UPDATE TBLDATA SET C2S=NULL, C3S=NULL WHERE FRMID='1001' AND STS='2'", {"1001/2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const QString change = QString::fromLatin1(c.change);
        if (change.startsWith(QLatin1Char('#')))
            exec(valueDb, change.mid(1));
        else if (!change.isEmpty())
            exec(db(), change);
        written(); // the change itself is no write-back
        const CalculationOutcome out = calculate(test12());
        ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
        EXPECT_EQ(written(), c.written);
    }
    EXPECT_EQ(questionRows(QStringLiteral("1001")),
              (QStringList{"0|~|~|~|~|~", "1|A|0|0|W|-0.25", "2|A|0|0|R|1", "3|C|0|0|L|0"}));
    EXPECT_EQ(questionRows(QStringLiteral("1002")),
              (QStringList{"0|~|~|~|~|~", "1|A|0|0|R|1", "2|A|0|0|R|1", "3|C|0|0|R|1"}));
}

TEST_F(Calculation, FurtherCopyOfAFormIsItsOwnScoreRow)
{
    valueDb.close();
    valueDb = makeValueDatabase(QStringLiteral("OMRVALUE_231.mdb"), 12,
                                answers(QStringLiteral("1045"), {QStringLiteral("B")}, 3));
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA WHERE STID LIKE '1045%'")),
              QStringList{"1045_3|1"});
    // Typed as its candidate's number, the copy's earlier row is replaced,
    // not left beside the new one.
    exec(db(), QStringLiteral("UPDATE T601DATA SET MARK=9 WHERE STID='1045_3'"));
    CalculationRequest typed = test12();
    typed.typedCandidateIds = QStringLiteral("1045");
    ASSERT_EQ(calculate(typed).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA WHERE STID LIKE '1045%'")),
              QStringList{"1045_3|1"});
}

TEST_F(Calculation, RecalculationReplacesItsRowsAndKeepsManualMarks)
{
    insertScoreRow(12, QStringLiteral("2000"), 9, QStringLiteral("Manual Entry"));  // no sheet read
    insertScoreRow(12, QStringLiteral("1002"), 7, QStringLiteral("Manual Import")); // marks set by hand
    AnswerAll yes(true);
    auto o = options();
    o.questions = &yes;
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(calculateScores(test12(), o, progress).ending, CalculationOutcome::Ending::Done) << run;
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK,REMARK FROM T601DATA WHERE EXID=12 ORDER BY STID")),
              (QStringList{"1001|2|DEZAZARA_12", "1002|7|Manual Import", "2000|9|Manual Entry"}));
}

TEST_F(Calculation, FailureHalfWayLeavesOldScoresAndValueRowsWhole)
{
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    const QStringList scoresBefore = scoreRows();
    const QStringList valuesBefore = questionRows(QStringLiteral("1001"));
    // A new key would change every score; the second sheet's score row cannot be written.
    setKey(12, QStringLiteral("1"), QStringLiteral("A"));
    exec(db(), QStringLiteral("CREATE TRIGGER refuse_second AFTER INSERT ON T601DATA WHEN NEW.STID='1002' "
                              "BEGIN SELECT RAISE(ABORT,'disk full'); END"));
    const CalculationOutcome out = calculate(test12());
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Failed);
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("ERROR#"))) << out.message.toStdString();
    EXPECT_TRUE(out.message.contains(QStringLiteral("disk full")));
    EXPECT_EQ(out.messageIcon, MessageIcon::Critical);
    EXPECT_EQ(scoreRows(), scoresBefore);
    EXPECT_EQ(questionRows(QStringLiteral("1001")), valuesBefore);
}

TEST_F(Calculation, WithoutPerQuestionResultsEveryQuestionEndsUnscored)
{
    settings.storeQuestionResults = false;
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(questionRows(QStringLiteral("1002")),
              (QStringList{"0|~|~|~|~|~", "1|B|0|0|X|0", "2|A|0|0|X|0", "3|C|0|0|X|0"}));
    EXPECT_EQ(scoreRows().size(), 2);
}

TEST_F(Calculation, TypedCandidatesAloneAreScoredAndWrittenBack)
{
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET C2S='old' WHERE FRMID='1002'"));
    setKey(12, QStringLiteral("3"), QStringLiteral("D"));
    CalculationRequest r = test12();
    r.typedCandidateIds = QStringLiteral(" 1001 , ,,, '999'");
    ASSERT_EQ(calculate(r).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA ORDER BY STID")),
              (QStringList{"1001|2", "1002|1.75"}));
    EXPECT_EQ(questionRows(QStringLiteral("1001")).last(), QStringLiteral("3|D|0|0|L|0"));
    EXPECT_EQ(scalar(valueDb, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID='1002' AND C2S='old'"))
                  .toInt(),
              4);
}

// A text of blanks alone in SELECTED IDs names the sheets without a
// candidate ID: none here, so nothing is scored and no score row goes.
TEST_F(Calculation, BlanksAloneAsTypedIdsTakeNoCandidate)
{
    insertScoreRow(12, QStringLiteral("1001"), 5, QStringLiteral("DEZAZARA_12"));
    CalculationRequest r = test12();
    r.typedCandidateIds = QStringLiteral("   ");
    const CalculationOutcome out = calculate(r);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::NoRecordsFound);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA")), QStringList{"1001|5"});
}

TEST_F(Calculation, NewCandidatesOnlyLeavesScoredSheetsAlone)
{
    insertScoreRow(12, QStringLiteral("1001"), 5, QStringLiteral("DEZAZARA_12"));
    AnswerAll no(false);
    auto o = options();
    o.questions = &no;
    CalculationRequest r = test12();
    r.newCandidatesOnly = true;
    ASSERT_EQ(calculateScores(r, o, progress).ending, CalculationOutcome::Ending::Done);
    EXPECT_TRUE(no.asked.isEmpty());
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA ORDER BY STID")),
              (QStringList{"1001|5", "1002|1.75"}));
    EXPECT_EQ(
        scalar(valueDb, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID='1001' AND C2S IS NOT NULL"))
            .toInt(),
        0);
}

// Recent Only leaves out those a test has scored, test by test: a test
// without score rows takes all its candidates, also the one an earlier
// test of the run had scored.
TEST_F(Calculation, NewCandidatesOnlyCountsEachTestsOwnScoreRows)
{
    addTest(13, 232, {QStringLiteral("A")});
    auto read = answers(QStringLiteral("1001"), {QStringLiteral("A")});
    const auto second = answers(QStringLiteral("2001"), {QStringLiteral("B")});
    read.insert(read.end(), second.begin(), second.end());
    makeValueDatabase(QStringLiteral("OMRVALUE_232.mdb"), 13, read);
    insertScoreRow(12, QStringLiteral("1001"), 5, QStringLiteral("DEZAZARA_12"));
    CalculationRequest r;
    r.testIds = {12, 13};
    r.newCandidatesOnly = true;
    ASSERT_EQ(calculate(r).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT EXID,STID,MARK FROM T601DATA ORDER BY EXID,STID")),
              (QStringList{"12|1001|5", "12|1002|1.75", "13|1001|1", "13|2001|-0.25"}));
}

TEST_F(Calculation, OperatorsNoToDifferingCountsChangesNothing)
{
    insertScoreRow(12, QStringLiteral("1001"), 5, QStringLiteral("DEZAZARA_12"));
    insertScoreRow(12, QStringLiteral("1002"), 5, QStringLiteral("DEZAZARA_12"));
    insertScoreRow(12, QStringLiteral("1003"), 5, QStringLiteral("DEZAZARA_12"));
    AnswerAll no(false);
    auto o = options();
    o.questions = &no;
    const CalculationOutcome out = calculateScores(test12(), o, progress);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Declined);
    ASSERT_EQ(no.asked.size(), 1);
    EXPECT_EQ(no.asked[0],
              QStringLiteral("3 CANDIDATE RECORDS EXIST\r2 WILL BE CREATED AFTER CALCULATION, CONTINUE?"));
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT SUM(MARK) FROM T601DATA")).toDouble(), 15);
}

// A linked question counts only after a right base question; a link naming
// a question the key lacks is skipped, and one that no sheet holds leaves
// its pass without a group: neither ends the calculation.
TEST_F(Calculation, LinkedQuestionCountsOnlyAfterItsBaseAndStaleLinksAreSkipped)
{
    addLink(12, 3, 1);
    addLink(12, 99, 1); // names no question of the key
    const CalculationOutcome out = calculate(test12());
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    ASSERT_EQ(out.notices.size(), 1);
    EXPECT_TRUE(out.notices[0].contains(QStringLiteral("99")));
    // 1001: question 1 right, 3 left. 1002: question 1 wrong, so 3 is wrong without deduction.
    EXPECT_EQ(
        rows(db(), QStringLiteral("SELECT STID,MARK,CORRECT,INCORRECT,\"LEFT\" FROM T601DATA ORDER BY STID")),
        (QStringList{"1001|2|1,2||3", "1002|0.75|2|1,3|"}));
    EXPECT_EQ(questionRows(QStringLiteral("1002")).last(), QStringLiteral("3|C|0|0|W|0"));

    // A linked question that no sheet holds leaves the linked pass without
    // a group: the test is written all the same.
    exec(db(), QStringLiteral("INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID,HOR,VER,BASICANS,SUBID,QTYPEID,"
                              "BLOCKTYPE,TAGID,MQNO) VALUES(12,231,'4',4,1,'D',1,0,0,0,'4')"));
    exec(db(), QStringLiteral("DELETE FROM T604LINKQ"));
    addLink(12, 4, 1);
    const CalculationOutcome unread = calculate(test12());
    ASSERT_EQ(unread.ending, CalculationOutcome::Ending::Done) << unread.message.toStdString();
    EXPECT_EQ(
        rows(db(), QStringLiteral("SELECT STID,MARK,CORRECT,INCORRECT,\"LEFT\" FROM T601DATA ORDER BY STID")),
        (QStringList{"1001|2|1,2||3", "1002|1.75|2,3|1|"}));
    EXPECT_EQ(questionRows(QStringLiteral("1002")).last(), QStringLiteral("3|C|0|0|R|1"));
    exec(db(), QStringLiteral("DELETE FROM T603ANSWER WHERE EXID=12 AND BLOCKID='4'"));
    exec(db(), QStringLiteral("DELETE FROM T604LINKQ"));
    addLink(12, 3, 1);

    // The marks do not depend on whether question results are kept.
    settings.storeQuestionResults = false;
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(
        rows(db(), QStringLiteral("SELECT STID,MARK,CORRECT,INCORRECT,\"LEFT\" FROM T601DATA ORDER BY STID")),
        (QStringList{"1001|2|1,2||3", "1002|0.75|2|1,3|"}));
}

// A linked question whose base question has no record on the candidate's
// sheet is left out of its group and gets no outcome; a linked group left
// without questions writes and changes no score row. The other sheet's
// linked question is scored after its base as usual.
TEST_F(Calculation, ALinkedQuestionWithoutItsBaseOnTheSheetGetsNoOutcome)
{
    addLink(12, 3, 1);
    exec(valueDb, QStringLiteral("DELETE FROM TBLDATA WHERE FRMID='1002' AND STS='1'"));
    const CalculationOutcome out = calculate(test12());
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    // 1001: question 1 right, linked 3 left. 1002: question 2 right only.
    EXPECT_EQ(
        rows(db(), QStringLiteral(
                       "SELECT STID,MARK,CORRECT,INCORRECT,\"LEFT\",CANCLED FROM T601DATA ORDER BY STID")),
        (QStringList{"1001|2|1,2||3|", "1002|1|2|||"}));
    const QStringList questions = questionRows(QStringLiteral("1002"));
    ASSERT_EQ(questions.size(), 3) << questions.join(' ').toStdString();
    EXPECT_EQ(questions[1], QStringLiteral("2|A|0|0|R|1"));
    // No outcome: the finalisation marks it unscored, as any question the groups never reached.
    EXPECT_EQ(questions[2], QStringLiteral("3|C|0|0|X|0"));
}

TEST_F(Calculation, SchemeRulesOfTheKey)
{
    addScheme(4, QStringLiteral("MRKANS_0"), {});
    setKey(12, QStringLiteral("2"), QVariant(), 4, 2);
    setKey(12, QStringLiteral("1"), QVariant()); // no key: cancelled
    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='6.5' WHERE FRMID='1001' AND STS='2'"));
    const CalculationOutcome out = calculate(test12());
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    EXPECT_TRUE(out.notices.isEmpty());
    EXPECT_EQ(
        rows(db(), QStringLiteral("SELECT SUBID,QTYPEID,MARK,CANCLED,CORRECT FROM T601DATA WHERE STID='1001' "
                                  "ORDER BY SUBID")),
        (QStringList{"1|0|0.5|1|", "2|4|6.5||2"}));
    EXPECT_EQ(questionRows(QStringLiteral("1001")),
              (QStringList{"0|~|~|~|~|~", "1|~|0|0|C|0.5", "2|6.5|0|0|R|6.5", "3|C|0|0|L|0"}));
}

// Blank answers as older stores keep them (Null) and as they are stored now
// (empty text) score alike: the same score rows and the same question
// results, also where the mark is read from the sheet, whose question keeps
// its blank read value as empty text.
TEST_F(Calculation, BlankAnswersScoreAlikeAsNullOrEmptyText)
{
    addScheme(4, QStringLiteral("MRKANS_0"), {});
    setKey(12, QStringLiteral("2"), QVariant(), 4, 2);
    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL=NULL WHERE FRMID='1002' AND STS='2'"));
    ASSERT_EQ(
        rows(valueDb, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE READVAL IS NULL AND STS<>'0'")),
        QStringList{"2"});
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    const QStringList nullScores = scoreRows();
    const QStringList nullQuestions =
        questionRows(QStringLiteral("1001")) + questionRows(QStringLiteral("1002"));

    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='' WHERE READVAL IS NULL AND STS<>'0'"));
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(scoreRows(), nullScores);
    EXPECT_EQ(questionRows(QStringLiteral("1001")) + questionRows(QStringLiteral("1002")), nullQuestions);
    EXPECT_TRUE(nullQuestions.contains("3|C|0|0|L|0")) << nullQuestions.join(' ').toStdString();
    EXPECT_TRUE(nullQuestions.contains("2||0|0|R|0")) << nullQuestions.join(' ').toStdString();
}

// A question whose mark is read from the sheet keeps its own read value,
// also when a recalculation writes only the records that changed.
TEST_F(Calculation, MarkReadFromTheSheetKeepsItsReadValueAlsoWhenBlank)
{
    addScheme(4, QStringLiteral("MRKANS_0"), {});
    setKey(12, QStringLiteral("2"), QVariant(), 4, 2);
    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='4' WHERE FRMID='1001' AND STS='2'"));
    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='' WHERE FRMID='1002' AND STS='2'"));
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(questionRows(QStringLiteral("1001"))[2], QStringLiteral("2|4|0|0|R|4"));
    EXPECT_EQ(questionRows(QStringLiteral("1002"))[2], QStringLiteral("2||0|0|R|0"));

    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='' WHERE FRMID='1001' AND STS='2'"));
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(questionRows(QStringLiteral("1001"))[2], QStringLiteral("2||0|0|R|0"));
    EXPECT_EQ(
        scalar(db(), QStringLiteral("SELECT MARK FROM T601DATA WHERE STID='1001' AND SUBID=2")).toDouble(),
        0);
}

TEST_F(Calculation, MinimumMarksApplyToTheStoredMark)
{
    settings.minimumMarks = MinimumMarks::fromSetting(QStringLiteral("1,0"));
    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='D' WHERE FRMID='1002' AND STS<>'0'"));
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT MARK FROM T601DATA WHERE STID='1002'")).toDouble(), 0);
    EXPECT_EQ(questionRows(QStringLiteral("1002")).last(), QStringLiteral("3|C|0|0|W|-0.25"));
}

TEST_F(Calculation, RegisteredCandidatesOnly)
{
    CalculationRequest r = test12();
    r.registeredOnly = true;
    // Nobody registered: the run fails before any test is scored.
    CalculationOutcome out = calculate(r);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Failed);
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("ERROR#"))) << out.message.toStdString();
    EXPECT_EQ(out.messageIcon, MessageIcon::Critical);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID FROM T601DATA")), QStringList{});
    exec(db(), QStringLiteral("INSERT INTO T609STUDENT(ID,STID,NAME) VALUES(1,'1002','B')"));
    out = calculate(r);
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID FROM T601DATA")), QStringList{"1002"});
}

TEST_F(Calculation, PerTestValueDatabaseWinsOverThePerSheetOne)
{
    makeValueDatabase(
        QStringLiteral("OMRVALUE_231(12).mdb"), 12,
        answers(QStringLiteral("3001"), {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA")), QStringList{"3001|3"});
}

// Two selected tests: the run takes the second after the first and ends
// normally, each scored from its own value database, the staging table
// emptied at the end.
TEST_F(Calculation, TwoSelectedTestsAreScoredInTurnToTheNormalEnd)
{
    addTest(13, 232, {QStringLiteral("A"), QStringLiteral("B")});
    makeValueDatabase(QStringLiteral("OMRVALUE_232.mdb"), 13,
                      answers(QStringLiteral("2001"), {QStringLiteral("A"), QStringLiteral("C")}));
    CalculationRequest r;
    r.testIds = {12, 13};
    const CalculationOutcome out = calculate(r);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    EXPECT_EQ(out.testsCalculated, (QList<qint64>{12, 13}));
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT EXID,STID,CORR,INCORR FROM T601DATA ORDER BY EXID,STID")),
              (QStringList{"12|1001|2|0", "12|1002|2|1", "13|2001|1|1"}));
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM TBLDATA")).toInt(), 0);
}

// Each test's own calculation starts (the time its clock counts from)
// after the operator answered that test's question, and the next test
// starts it again.
TEST_F(Calculation, EachTestStartsItsClockAfterItsQuestion)
{
    addTest(13, 232, {QStringLiteral("A"), QStringLiteral("B")});
    makeValueDatabase(QStringLiteral("OMRVALUE_232.mdb"), 13,
                      answers(QStringLiteral("2001"), {QStringLiteral("A"), QStringLiteral("C")}));
    for (const qint64 test : {12, 13}) {
        insertScoreRow(test, QStringLiteral("9001"), 5, QStringLiteral("DEZAZARA_%1").arg(test));
        insertScoreRow(test, QStringLiteral("9002"), 5, QStringLiteral("DEZAZARA_%1").arg(test));
        insertScoreRow(test, QStringLiteral("9003"), 5, QStringLiteral("DEZAZARA_%1").arg(test));
    }
    QStringList steps;
    class Logged : public CalculationQuestions
    {
    public:
        explicit Logged(QStringList& steps) : m_steps(steps) {}
        bool confirm(const QString& question) override
        {
            m_steps << QStringLiteral("asked ") + question.section(QLatin1Char(' '), 0, 0);
            return true;
        }

    private:
        QStringList& m_steps;
    } logged(steps);
    CalculationOptions o = options();
    o.questions = &logged;
    o.testStarted = [&](qint64 test) { steps << QStringLiteral("started %1").arg(test); };
    CalculationRequest r;
    r.testIds = {12, 13};
    ASSERT_EQ(calculateScores(r, o, progress).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(steps, (QStringList{"asked 3", "started 12", "asked 3", "started 13"}));
}

TEST_F(Calculation, MissingValueDatabaseOfTheSecondTestScoresNothing)
{
    addTest(13, 232, {QStringLiteral("A")});
    CalculationRequest r;
    r.testIds = {12, 13};
    const CalculationOutcome out = calculate(r);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::ValueDatabaseMissing);
    EXPECT_EQ(out.message, QStringLiteral("OMRVALUE DATABASE NOT FOUND FOR TEST [13]!"));
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA")).toInt(), 0);
}

// A test's maximum marks are recomputed before its rows are staged and again
// when it is scored, so a key that cannot give them ends the run before the
// first test is scored.
TEST_F(Calculation, MaximumMarksAreRecomputedBeforeStagingAndWhenScored)
{
    class Steps : public ProgressObserver
    {
    public:
        void progress(int, int, const QString& what) override
        {
            if (what.contains(QLatin1String("Importing")) || what.contains(QLatin1String("Checking")))
                seen << what;
        }
        QStringList seen;
    };
    addTest(13, 232, {QStringLiteral("A")});
    const struct
    {
        const char* name;
        QList<qint64> tests;
        qint64 failing; // the test whose maximum marks cannot be computed
        CalculationOutcome::Ending ending;
        QStringList steps;
        int scoreRows;
    } cases[] = {
        {"one test",
         {12},
         0,
         CalculationOutcome::Ending::Done,
         {"max 12", "[12] Importing Data...", "[12] Checking Data...", "max 12"},
         2},
        {"no value database for the second",
         {12, 13},
         0,
         CalculationOutcome::Ending::ValueDatabaseMissing,
         {"max 12", "[12] Importing Data...", "max 13", "[13] Importing Data..."},
         0},
        // Last: it gives test 13 its value database.
        {"the second test's key fails",
         {12, 13},
         13,
         CalculationOutcome::Ending::Failed,
         {"max 12", "[12] Importing Data...", "max 13"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failing == 13)
            makeValueDatabase(QStringLiteral("OMRVALUE_232.mdb"), 13,
                              answers(QStringLiteral("2001"), {QStringLiteral("A")}));
        exec(db(), QStringLiteral("DELETE FROM T601DATA"));
        Steps steps;
        auto o = options();
        o.recomputeMaximumMarks = [&steps, failing = c.failing](qint64 test) -> Status {
            steps.seen << QStringLiteral("max %1").arg(test);
            if (test == failing) return Error(3021, QStringLiteral("No current record."));
            return {};
        };
        CalculationRequest r;
        r.testIds = c.tests;
        const CalculationOutcome out = calculateScores(r, o, steps);
        EXPECT_EQ(out.ending, c.ending);
        EXPECT_EQ(steps.seen, c.steps);
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA")).toInt(), c.scoreRows);
    }
}

TEST_F(Calculation, ValueDatabaseWithoutItsTableIsNotValid)
{
    valueDb.close();
    QFile::remove(folder() + QStringLiteral("OMRVALUE_231.mdb"));
    Connection empty = Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_231.mdb"), nullptr, true);
    exec(empty, QStringLiteral("CREATE TABLE OTHER(X INTEGER)"));
    empty.close();
    const CalculationOutcome out = calculate(test12());
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Failed);
    EXPECT_EQ(out.message, QStringLiteral("OMRVALUE DATABASE NOT VALID FOR TEST [12]"));
}

// A test that gives no scoring group ends the run after its earlier score
// rows are removed, as far as a write would have replaced them.
TEST_F(Calculation, NoGroupEndsAfterTheEarlierScoresGoAndNothingSelectedIsSaid)
{
    exec(db(), QStringLiteral("UPDATE T603ANSWER SET QTYPEID=77 WHERE EXID=12"));
    const struct
    {
        const char* name;
        const char* typed;
        bool newOnly;
        QStringList left;
    } cases[] = {
        {"every candidate", "", false, {"1001|Manual Entry"}},
        {"typed candidates", "1002", false, {"1001|DEZAZARA_12", "1001|Manual Entry"}},
        {"new candidates only", "", true, {"1001|DEZAZARA_12", "1001|Manual Entry"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(db(), QStringLiteral("DELETE FROM T601DATA"));
        insertScoreRow(12, QStringLiteral("1001"), 5, QStringLiteral("DEZAZARA_12"));
        insertScoreRow(12, QStringLiteral("1001"), 4, QStringLiteral("Manual Entry"), 2);
        CalculationRequest r = test12();
        r.typedCandidateIds = QLatin1String(c.typed);
        r.newCandidatesOnly = c.newOnly;
        const CalculationOutcome out = calculate(r);
        EXPECT_EQ(out.ending, CalculationOutcome::Ending::NoRecordsFound);
        EXPECT_EQ(out.message, QStringLiteral("NO RECORDS FOUND!"));
        EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,REMARK FROM T601DATA ORDER BY REMARK")), c.left);
    }
    const CalculationOutcome none = calculate(CalculationRequest{});
    EXPECT_EQ(none.ending, CalculationOutcome::Ending::NothingSelected);
    EXPECT_EQ(none.message, QStringLiteral("Select Test First!"));
}

// The rows a run takes wait in the data database's TBLDATA: gone after a
// normal end, kept as far as the run came when it ends early (the test
// being scored with its key written in and its results cleared).
TEST_F(Calculation, StagedRowsStayOnlyWhenTheRunEndsEarly)
{
    addTest(13, 232, {QStringLiteral("A")});
    const QString stagedSql =
        QStringLiteral("SELECT FRMID,STS,C1N,C1S,C2N,C3N,C2S,C3S FROM TBLDATA ORDER BY ID");
    const QStringList asRead{"1001|0|12|~|~|~|~|~", "1001|1|12|~|~|~|~|~", "1001|2|12|~|~|~|~|~",
                             "1001|3|12|~|~|~|~|~", "1002|0|12|~|~|~|~|~", "1002|1|12|~|~|~|~|~",
                             "1002|2|12|~|~|~|~|~", "1002|3|12|~|~|~|~|~"};
    const struct
    {
        const char* name;
        QList<qint64> tests;
        const char* typed;
        bool newOnly;
        const char* before;       // on the data database
        const char* valuesBefore; // on the value database
        CalculationOutcome::Ending ending;
        QStringList staged;
        bool answerNo = false;
    } cases[] = {
        {"no value database for the second test",
         {12, 13},
         "",
         false,
         "",
         "",
         CalculationOutcome::Ending::ValueDatabaseMissing,
         asRead},
        {"typed candidates",
         {12, 13},
         "1002",
         false,
         "",
         "",
         CalculationOutcome::Ending::ValueDatabaseMissing,
         asRead.mid(4)},
        {"new candidates only",
         {12, 13},
         "",
         true,
         "INSERT INTO T601DATA (ID,EXID,SUBID,STID,MARK,RECTYPID,QTYPEID) VALUES (900,12,1,'1001',5,0,0)",
         "",
         CalculationOutcome::Ending::ValueDatabaseMissing,
         asRead.mid(4)},
        // An earlier score row of one of the two candidates: the question
        // comes before the key is written in.
        {"No to the question",
         {12},
         "",
         false,
         "INSERT INTO T601DATA (ID,EXID,SUBID,STID,MARK,RECTYPID,QTYPEID) VALUES (900,12,1,'1001',5,0,0)",
         "",
         CalculationOutcome::Ending::Declined,
         asRead,
         true},
        {"an error after the scoring",
         {12},
         "",
         false,
         "UPDATE T603ANSWER SET QTYPEID=77 WHERE EXID=12 AND BLOCKID='2'",
         "",
         CalculationOutcome::Ending::Failed,
         {"1001|0|12|~|~|~|~|~", "1001|1|12|B;0|1|0|~|~", "1001|2|12|A;0|1|77|~|~", "1001|3|12|C;0|1|0|~|~",
          "1002|0|12|~|~|~|~|~", "1002|1|12|B;0|1|0|~|~", "1002|2|12|A;0|1|77|~|~", "1002|3|12|C;0|1|0|~|~"}},
        {"no scoring group",
         {12},
         "",
         false,
         // Question 2 without a key: its rows get ";" and the block type.
         "UPDATE T603ANSWER SET QTYPEID=77, BASICANS=CASE WHEN BLOCKID='2' THEN NULL ELSE BASICANS END "
         "WHERE EXID=12",
         // Results of an earlier calculation: the key's questions start
         // without them, the identifier rows keep theirs.
         "UPDATE TBLDATA SET C2S='R', C3S='1'",
         CalculationOutcome::Ending::NoRecordsFound,
         {"1001|0|12|~|~|~|R|1", "1001|1|12|B;0|1|77|~|~", "1001|2|12|;0|1|77|~|~", "1001|3|12|C;0|1|77|~|~",
          "1002|0|12|~|~|~|R|1", "1002|1|12|B;0|1|77|~|~", "1002|2|12|;0|1|77|~|~",
          "1002|3|12|C;0|1|77|~|~"}},
        // Last: its results reach the value database.
        {"normal end", {12}, "", false, "", "", CalculationOutcome::Ending::Done, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(db(), QStringLiteral("DELETE FROM T601DATA"));
        exec(db(), QStringLiteral("UPDATE T603ANSWER SET QTYPEID=0 WHERE EXID=12"));
        // Rows an earlier run left go at the start.
        exec(db(), QStringLiteral("INSERT INTO TBLDATA (FRMID,STS,C1N) VALUES ('old','1',99)"));
        if (*c.before) exec(db(), QLatin1String(c.before));
        if (*c.valuesBefore) exec(valueDb, QLatin1String(c.valuesBefore));
        CalculationRequest r;
        r.testIds = c.tests;
        r.typedCandidateIds = QLatin1String(c.typed);
        r.newCandidatesOnly = c.newOnly;
        AnswerAll no(false);
        CalculationOptions o = options();
        if (c.answerNo) o.questions = &no;
        EXPECT_EQ(calculateScores(r, o, progress).ending, c.ending);
        EXPECT_EQ(rows(db(), stagedSql), c.staged);
    }
}

// A run that ends early in its second test leaves the first test's rows as
// they were written back, its results in them, beside the second test's rows
// with the key stamped in; a question the key names twice takes its last row.
TEST_F(Calculation, AnEarlyEndInALaterTestLeavesTheEarlierTestsRowsAsWritten)
{
    addTest(13, 232, {QStringLiteral("A"), QStringLiteral("B")});
    exec(db(),
         QStringLiteral("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BASICANS,BLOCKTYPE,SUBID,QTYPEID) "
                        "VALUES (13,232,'2','D',0,1,0)"));
    makeValueDatabase(QStringLiteral("OMRVALUE_232.mdb"), 13,
                      answers(QStringLiteral("2001"), {QStringLiteral("A"), QStringLiteral("C")}));
    exec(db(), QStringLiteral("UPDATE T603ANSWER SET QTYPEID=77 WHERE EXID=13"));
    CalculationRequest r;
    r.testIds = {12, 13};
    EXPECT_EQ(calculate(r).ending, CalculationOutcome::Ending::NoRecordsFound);
    EXPECT_EQ(
        rows(db(), QStringLiteral("SELECT FRMID,STS,C1N,C1S,C2N,C3N,C2S,C3S FROM TBLDATA WHERE STS<>'0' "
                                  "ORDER BY C1N,ID")),
        (QStringList{"1001|1|12|B|0|0|R|1", "1001|2|12|A|0|0|R|1", "1001|3|12|C|0|0|L|0",
                     "1002|1|12|B|0|0|W|-0.25", "1002|2|12|A|0|0|R|1", "1002|3|12|C|0|0|R|1",
                     "2001|1|13|A;0|1|77|~|~", "2001|2|13|D;0|1|77|~|~"}));
}

// The rows are staged with the key as it stood then. A key changed before
// the test comes to be scored is written in again. Alike whether the value
// database is attached or its rows go through the program; the data
// connection keeps its own way of deleting.
TEST_F(Calculation, StagedRowsHoldTheKeyTheTestIsScoredWith)
{
    // No scheme exists: the run ends with the staged rows kept.
    exec(db(), QStringLiteral("UPDATE T603ANSWER SET QTYPEID=77 WHERE EXID=12"));
    const QVariant overwrite = scalar(db(), QStringLiteral("PRAGMA secure_delete"));
    for (const bool busy : {false, true})
        for (const bool keyChanged : {false, true}) {
            SCOPED_TRACE(busy ? "value database on its own connection" : "value database attached");
            SCOPED_TRACE(keyChanged ? "key changed" : "key as staged");
            exec(db(), QStringLiteral("UPDATE T603ANSWER SET BASICANS='B' WHERE EXID=12 AND BLOCKID='1'"));
            CalculationOptions o = options();
            int calls = 0;
            // Called once when the test is staged and again before it is scored.
            o.recomputeMaximumMarks = [&](qint64) -> Status {
                if (++calls == 2 && keyChanged)
                    exec(db(),
                         QStringLiteral("UPDATE T603ANSWER SET BASICANS='D' WHERE EXID=12 AND BLOCKID='1'"));
                return {};
            };
            Connection data = db();
            if (busy) {
                ASSERT_TRUE(data.beginTransaction());
            }
            EXPECT_EQ(calculateScores(test12(), o, progress).ending,
                      CalculationOutcome::Ending::NoRecordsFound);
            const QString first =
                keyChanged ? QStringLiteral("D;0|1|77|~|~") : QStringLiteral("B;0|1|77|~|~");
            EXPECT_EQ(
                rows(db(), QStringLiteral("SELECT FRMID,STS,C1S,C2N,C3N,C2S,C3S FROM TBLDATA WHERE STS IN "
                                          "('0','1','2') ORDER BY ID")),
                (QStringList{"1001|0|~|~|~|~|~", "1001|1|" + first, "1001|2|A;0|1|77|~|~", "1002|0|~|~|~|~|~",
                             "1002|1|" + first, "1002|2|A;0|1|77|~|~"}));
            if (busy) {
                ASSERT_TRUE(data.commitTransaction());
            }
            EXPECT_EQ(calls, 2);
            EXPECT_EQ(scalar(db(), QStringLiteral("PRAGMA secure_delete")), overwrite);
        }
}

TEST_F(Calculation, ValueDatabaseOnItsOwnConnectionWhenTheDataConnectionIsBusy)
{
    // Another window keeps a transaction open on the data connection.
    Connection busy = db();
    ASSERT_TRUE(busy.beginTransaction());
    const CalculationOutcome out = calculate(test12());
    ASSERT_TRUE(busy.commitTransaction());
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    EXPECT_EQ(scoreRows().size(), 2);
    EXPECT_EQ(questionRows(QStringLiteral("1002"))[1], QStringLiteral("1|B|0|0|W|-0.25"));
}

} // namespace

namespace {

using ServerCalculation = test::ScoringFixture;

// A data database on the server: the value database's rows go through the
// program, the score rows are replaced in the server's transaction, and
// manual marks stay.
TEST_F(ServerCalculation, ScoresIntoTheServerAndKeepsManualMarks)
{
    useServerDatabase();
    if (HasFatalFailure()) return;
    exec(db(), QStringLiteral("UPDATE T602QTYPE SET QTPOS=1, QTNEG=0.25 WHERE QTYPEID=0"));
    addTest(12, 231, {QStringLiteral("B"), QStringLiteral("A")});
    auto read = answers(QStringLiteral("1001"), {QStringLiteral("B"), QString()});
    const auto second = answers(QStringLiteral("1002"), {QStringLiteral("C"), QStringLiteral("A")});
    read.insert(read.end(), second.begin(), second.end());
    Connection valueDb = makeValueDatabase(QStringLiteral("OMRVALUE_231.mdb"), 12, read);
    insertScoreRow(12, QStringLiteral("1001"), 4, QStringLiteral("DEZAZARA_12"));
    insertScoreRow(12, QStringLiteral("2000"), 9, QStringLiteral("Manual Entry"));
    AnswerAll yes(true);
    auto o = options();
    o.questions = &yes;
    CalculationRequest r;
    r.testIds = {12};
    const CalculationOutcome out = calculateScores(r, o, progress);
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    EXPECT_EQ(
        rows(db(), QStringLiteral(
                       "SELECT STID,MARK,CORR,INCORR,UNATTMP,CORRECT,REMARK FROM T601DATA ORDER BY STID")),
        (QStringList{"1001|1|1|0|1|1|DEZAZARA_12", "1002|0.75|1|1|0|2|DEZAZARA_12",
                     "2000|9|0|0|0|~|Manual Entry"}));
    EXPECT_EQ(
        rows(valueDb, QStringLiteral("SELECT STS,C1S,C2S,C3S FROM TBLDATA WHERE FRMID='1002' ORDER BY ID")),
        (QStringList{"0|~|~|~", "1|B|W|-0.25", "2|A|R|1"}));
}

} // namespace

namespace {

using ScoreRows = test::ScoringFixture;

TEST_F(ScoreRows, RunOfRowsWithOneIdentifierQuery)
{
    insertScoreRow(12, QStringLiteral("900"), 1, QStringLiteral("Manual Entry"));
    qint64 counter = 0;
    ScoreRow row;
    row.testId = 12;
    row.sheetId = QStringLiteral("901");
    row.totals.mark = 2.5;
    row.totals.rightList = QStringLiteral("1,2");
    ASSERT_TRUE(scoring::addScoreRow(db(), row, counter).ok());
    row.sheetId = QStringLiteral("902");
    row.remark = QStringLiteral("x");
    ASSERT_TRUE(scoring::addScoreRow(db(), row, counter).ok());
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(
        rows(db(), QStringLiteral(
                       "SELECT ID,STID,MARK,CORRECT,INCORRECT,REMARK FROM T601DATA WHERE ID>1 ORDER BY ID")),
        (QStringList{"2|901|2.5|1,2|~|~", "3|902|2.5|1,2|~|x"}));
}

TEST(OptionMarks, LettersAToF)
{
    EXPECT_EQ(optionMark(QStringLiteral("A")), 1);
    EXPECT_EQ(optionMark(QStringLiteral("F")), 6);
    EXPECT_EQ(optionMark(QStringLiteral("G")), 0);
    EXPECT_EQ(optionMark(QStringLiteral("a")), 0);
    EXPECT_EQ(optionMark(QString()), 0);
    EXPECT_EQ(optionMark(QStringLiteral("AB")), 0);
}

} // namespace

namespace {

TEST_F(Calculation, OptionsFromTheRunStateWithTheMemberLink)
{
    exec(db(), QStringLiteral("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=46"));
    exec(db(), QStringLiteral("UPDATE T000MASTER SET DESCR='1,5' WHERE MSTID=602 AND ID=50"));
    Connection members = Connection::openSqlite(folder() + QStringLiteral("members.mdb"), nullptr, true);
    exec(members, QStringLiteral("CREATE TABLE T007MEMBER(REFID TEXT, MODID INTEGER, C3N INTEGER)"));
    exec(members, QStringLiteral("CREATE TABLE T000MASTER(ID INTEGER, MSTID INTEGER, NAME TEXT)"));
    exec(members, QStringLiteral("INSERT INTO T000MASTER VALUES(4,243,'CLASS A'),(0,243,'NONE')"));
    // 1001 is in a group of the member module; 1002 has no group.
    exec(members, QStringLiteral("INSERT INTO T007MEMBER VALUES('1001',2,4),('1002',2,0),('1002',3,4)"));
    runState().memberLinkOn = 1;
    runState().memberLinkConnection = members;
    const CalculationOptions o = calculationOptions(runState());
    runState().memberLinkConnection = Connection();
    EXPECT_FALSE(o.settings.storeQuestionResults);
    EXPECT_DOUBLE_EQ(o.settings.minimumMarks.apply(3), 5);
    // The score row of 1002, who is no member, neither counts nor goes.
    insertScoreRow(12, QStringLiteral("1002"), 9, QStringLiteral("DEZAZARA_12"));
    CalculationRequest r = test12();
    r.registeredOnly = true;
    ASSERT_EQ(calculateScores(r, o, progress).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA ORDER BY STID")),
              (QStringList{"1001|5", "1002|9"}));
    EXPECT_EQ(questionRows(QStringLiteral("1001"))[1], QStringLiteral("1|B|0|0|X|0"));
}

} // namespace

namespace {

TEST_F(Calculation, LargeTestIsAskedAndItsEndIsTold)
{
    for (const int candidates : {100, 101}) {
        SCOPED_TRACE(candidates);
        valueDb.close();
        QFile::remove(folder() + QStringLiteral("OMRVALUE_231.mdb"));
        std::vector<ReadRow> read;
        for (int c = 0; c < candidates; ++c)
            read.push_back({QString::number(5000 + c), 0, QStringLiteral("1"), QStringLiteral("B"), {}});
        valueDb = makeValueDatabase(QStringLiteral("OMRVALUE_231.mdb"), 12, read);
        exec(db(), QStringLiteral("DELETE FROM T601DATA"));
        AnswerAll yes(true);
        auto o = options();
        o.questions = &yes;
        const CalculationOutcome out = calculateScores(test12(), o, progress);
        ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done);
        EXPECT_EQ(out.lastStagedSheets, candidates);
        if (candidates == 100) {
            EXPECT_TRUE(yes.asked.isEmpty());
            EXPECT_TRUE(out.message.isEmpty());
        } else {
            EXPECT_EQ(yes.asked, QStringList{"DO YOU WISH TO CALCULATE RESULT FOR TESTID? [12]"});
            EXPECT_EQ(out.message, QStringLiteral("RESULT CALCULATION DONE!"));
        }
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA")).toInt(), candidates);
    }
}

} // namespace

namespace {

// A large test is read by several readers at once, each a run of whole
// sheets on a connection of its own: the score rows (in their order) and
// the question results are those one reader writes, also when a sheet's
// records were not stored together and the readers fall back to reading
// sheet by sheet.
TEST_F(Calculation, ReadersAtOnceWriteWhatOneReaderWrites)
{
    const QStringList keys{"A", "B", "C", "D", "A"};
    addTest(14, 232, keys);
    std::vector<ReadRow> read;
    for (int c = 0; c < 60; ++c) {
        QStringList answers;
        for (int q = 0; q < keys.size(); ++q)
            answers << ((c + q) % 3 == 0 ? QString() : QString(QChar(u'A' + (c * 7 + q) % 4)));
        const auto sheet = this->answers(QString::number(1000 + c), answers, c % 17 == 0 ? 1 : 0);
        read.insert(read.end(), sheet.begin(), sheet.end());
    }
    Connection values = makeValueDatabase(QStringLiteral("OMRVALUE_232.mdb"), 14, read);
    CalculationRequest request;
    request.testIds = {14};
    const auto results = [&](int readerRows) {
        exec(db(), QStringLiteral("DELETE FROM T601DATA WHERE EXID=14"));
        exec(values, QStringLiteral("UPDATE TBLDATA SET C1S=NULL,C2N=NULL,C3N=NULL,C2S=NULL,C3S=NULL"));
        rowsPerReader = readerRows;
        const CalculationOutcome out = calculate(request);
        EXPECT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
        return rows(db(),
                    QStringLiteral("SELECT ID,STID,MARK,CORR,INCORR,UNATTMP,CORRECT,INCORRECT,\"LEFT\" FROM "
                                   "T601DATA WHERE EXID=14 ORDER BY ID")) +
               rows(values,
                    QStringLiteral("SELECT ID,FRMID,STN,C1S,C2N,C3N,C2S,C3S FROM TBLDATA ORDER BY ID"));
    };
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "a sheet stored apart" : "every sheet together");
        // The last record of form 1030 stored after every other sheet.
        if (apart)
            exec(values, QStringLiteral("UPDATE TBLDATA SET ID=100000 WHERE FRMID='1030' AND STS='5'"));
        const QStringList oneReader = results(1000000);
        ASSERT_EQ(oneReader.size(), 60 + 60 * 6);
        EXPECT_EQ(oneReader.filter(QStringLiteral("|~|~|~|~|~")).size(),
                  60); // only the header rows unwritten
        EXPECT_EQ(results(20), oneReader);
    }
}

} // namespace

// A key row without a subject or a marking scheme, or naming a scheme that
// does not exist or cannot be scored (no method digit, an empty value or
// one that is no number), ends the calculation with the error and writes
// nothing.
TEST_F(Calculation, KeyRowWithoutSubjectOrSchemeEndsTheCalculation)
{
    addScheme(9, QStringLiteral("PLAIN"), kQuarter); // no evaluation method digit
    addScheme(10, QStringLiteral("EMPTY_0"), kQuarter);
    exec(db(), QStringLiteral("UPDATE T602QTYPE SET QTNEG=NULL WHERE QTYPEID=10"));
    addScheme(11, QStringLiteral("BLANK_0"), kQuarter);
    exec(db(), QStringLiteral("UPDATE T602QTYPE SET PQTBON='' WHERE QTYPEID=11"));
    for (const char* change :
         {"SUBID=NULL", "QTYPEID=NULL", "QTYPEID=77", "QTYPEID=9", "QTYPEID=10", "QTYPEID=11"}) {
        SCOPED_TRACE(change);
        exec(db(), QStringLiteral("DELETE FROM T601DATA"));
        exec(db(), QStringLiteral("UPDATE T603ANSWER SET SUBID=1,QTYPEID=0 WHERE EXID=12"));
        exec(db(), QStringLiteral("UPDATE T603ANSWER SET %1 WHERE EXID=12 AND BLOCKID='2'")
                       .arg(QString::fromLatin1(change)));
        const CalculationOutcome out = calculate(test12());
        EXPECT_EQ(out.ending, CalculationOutcome::Ending::Failed);
        EXPECT_TRUE(out.message.startsWith(QStringLiteral("ERROR#"))) << out.message.toStdString();
        EXPECT_EQ(out.messageIcon, MessageIcon::Critical);
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA")).toInt(), 0);
    }
}

// The empty value ends the calculation only for questions that would be
// scored with it: with GQTYPEONLY, questions of scheme 0 are not.
TEST_F(Calculation, AnEmptySchemeValueMattersOnlyWhereItWouldScore)
{
    addScheme(10, QStringLiteral("TEN_0"), kQuarter);
    setKey(12, QStringLiteral("1"), QStringLiteral("B"), 10);
    exec(db(), QStringLiteral("UPDATE T602QTYPE SET QTBON=NULL WHERE QTYPEID=0"));

    const CalculationOutcome out = calculate(test12());
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Failed);
    EXPECT_TRUE(out.message.endsWith(QStringLiteral(
        "The marking scheme of test [12] question 2, 3 has a value that is empty or no number")))
        << out.message.toStdString();
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA")).toInt(), 0);

    settings.scoredSchemesOnly = true;
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT DISTINCT QTYPEID FROM T601DATA")), QStringList{"10"});
}

// The captions before scoring: the key, then the linked questions only when
// the test has some (also when they are skipped), then the scoring itself,
// once a pass.
TEST_F(Calculation, LinkedQuestionsHaveTheirCaptionOnlyWhenTheTestHasSome)
{
    class Captions : public ProgressObserver
    {
    public:
        void progress(int, int, const QString& what) override
        {
            if (what.contains(QLatin1String("Updating")) || what.contains(QLatin1String("Starting")))
                seen << what;
        }
        QStringList seen;
    };
    const QStringList withoutLinks{"[12] Updating Data...", "[12] Starting Calculation..."};
    Captions first;
    ASSERT_EQ(calculateScores(test12(), options(), first).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(first.seen, withoutLinks);

    // A link naming a question the key lacks is read, then skipped: no
    // linked pass.
    addLink(12, 99, 1);
    Captions stale;
    ASSERT_EQ(calculateScores(test12(), options(), stale).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(stale.seen, (QStringList{"[12] Updating Data...", "[12] Updating Linked Ques...",
                                       "[12] Starting Calculation..."}));

    addLink(12, 3, 1);
    Captions linked;
    ASSERT_EQ(calculateScores(test12(), options(), linked).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(linked.seen, (QStringList{"[12] Updating Data...", "[12] Updating Linked Ques...",
                                        "[12] Starting Calculation...", "[12] Starting Calculation..."}));
}

// The progress line names each step of a test in turn.
TEST_F(Calculation, TheCaptionsNameTheStepsOfATestInTurn)
{
    class Captions : public ProgressObserver
    {
    public:
        void progress(int, int, const QString& what) override
        {
            if (!what.contains(QLatin1String("Calculating...")) && (seen.isEmpty() || seen.last() != what))
                seen << what;
        }
        QStringList seen;
    };
    Captions captions;
    ASSERT_EQ(calculateScores(test12(), options(), captions).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(captions.seen,
              (QStringList{"[12] Importing Data...", "[12] Checking Data...", "[12] Updating Data...",
                           "[12] Starting Calculation...", "[12] Finalizing Data...",
                           "[12] Exporting Data...", "[12] Calculation Done..."}));
}

// The progress line counts the scoring groups of each pass from 0: each
// sheet's subjects and schemes, those of linked questions in a pass of
// their own. Each pass's counts, first and last, joined by " ... ".
TEST_F(Calculation, TheProgressCountsScoringGroups)
{
    class Counts : public ProgressObserver
    {
    public:
        void progress(int, int, const QString& what) override
        {
            if (what.contains(QLatin1String("Starting Calculation..."))) passes << QStringList();
            if (!what.contains(QLatin1String("Calculating...")) || passes.isEmpty()) return;
            const QString count = what.section(QLatin1Char(' '), 2, 2);
            QStringList& pass = passes.last();
            if (pass.size() < 2)
                pass << count;
            else
                pass.last() = count;
        }
        QString seen() const
        {
            QStringList all;
            for (const QStringList& pass : passes)
                all << pass.join(QLatin1String(" ... "));
            return all.join(QLatin1String(", "));
        }
        QList<QStringList> passes;
    };
    const struct
    {
        const char* name;
        std::function<void()> change;
        const char* counts;
    } cases[] = {
        {"one subject and scheme", [] {}, "0/2 ... 2/2"},
        {"question 3 on a second subject",
         [this] { setKey(12, QStringLiteral("3"), QStringLiteral("C"), 0, 2); }, "0/4 ... 4/4"},
        {"question 2 linked to question 1", [this] { addLink(12, 2, 1); }, "0/4 ... 4/4, 0/2 ... 2/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        Counts seen;
        ASSERT_EQ(calculateScores(test12(), options(), seen).ending, CalculationOutcome::Ending::Done);
        EXPECT_EQ(seen.seen(), QLatin1String(c.counts));
    }
}

// The pass opens on its count from 0 alone; the time left joins the counts
// that follow it.
TEST_F(Calculation, ThePassOpensOnItsCountWithoutATimeLeft)
{
    class Counts : public ProgressObserver
    {
    public:
        void progress(int, int, const QString& what) override
        {
            if (what.contains(QLatin1String("Calculating..."))) seen << what;
        }
        QStringList seen;
    };
    Counts counts;
    ASSERT_EQ(calculateScores(test12(), options(), counts).ending, CalculationOutcome::Ending::Done);
    ASSERT_GE(counts.seen.size(), 2);
    EXPECT_EQ(counts.seen.first(), QStringLiteral("[12] Calculating... 0/2"));
    EXPECT_EQ(counts.seen.last(), QStringLiteral("[12] Calculating... 2/2 [00:00:00]"));
}

// The linked questions are scored in a pass after the first: their totals
// join the first pass's row of their group, whose mark the minimum-marks
// rule may have raised (the rule is not applied again), and a group of
// linked questions alone gets its row after every first-pass row.
TEST_F(Calculation, TheLinkedPassExtendsTheFirstPassRowsAndItsOwnGroupsFollowThem)
{
    addScheme(6, QStringLiteral("LINKED_0"), kQuarter);
    setKey(12, QStringLiteral("3"), QStringLiteral("C"), 6);
    addLink(12, 3, 1);
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    const QString byId = QStringLiteral(
        "SELECT STID,QTYPEID,MARK,CORRECT,INCORRECT,\"LEFT\" FROM T601DATA WHERE EXID=12 ORDER BY ID");
    // 1001 answered B, A and nothing; 1002 A, A, C.
    EXPECT_EQ(rows(db(), byId),
              (QStringList{"1001|0|2|1,2||", "1002|0|0.75|2|1|", "1001|6|0|||3", "1002|6|0||3|"}));

    exec(db(), QStringLiteral("DELETE FROM T604LINKQ"));
    setKey(12, QStringLiteral("3"), QStringLiteral("C"), 0);
    addLink(12, 2, 1);
    settings.minimumMarks = MinimumMarks::fromSetting(QStringLiteral("1,5"));
    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='C' WHERE FRMID='1001' AND STS='2'"));
    exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='D' WHERE FRMID='1001' AND STS='3'"));
    ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
    // 1001: 1 - 0.25 raised to 5, then question 2 wrong after a right base:
    // -0.25. 1002: -0.25 + 1 raised to 5; question 2 wrong as its base is.
    EXPECT_EQ(rows(db(), byId), (QStringList{"1001|0|4.75|1|3,2|", "1002|0|5|3|1,2|"}));
}

// The question bar: the key rows as the key is stamped, then each scoring
// group's questions as they are scored (a sheet's groups by subject and
// scheme, linked questions in a pass after the first; an attempt limit ends
// a group early), then the key rows again as the results are finalised. "|": the
// bar is hidden, after each of the three.
TEST_F(Calculation, TheQuestionBarCountsKeyRowsAndTheQuestionsOfAGroup)
{
    class Figures : public ProgressObserver
    {
    public:
        void progress(int done, int total, const QString&) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        void finished() override { seen << QStringLiteral("|"); }
        QStringList seen;
    };
    const QString stamp = QStringLiteral("0/3 1/3 2/3 3/3 |");
    const QString finalised = QStringLiteral("0/3 3/3 |");
    const struct
    {
        const char* name;
        std::function<void()> change;
        const char* groups; // of sheet 1001, then of sheet 1002
    } cases[] = {
        {"one subject and scheme", [] {}, "0/3 1/3 2/3 3/3 0/3 1/3 2/3 3/3 |"},
        {"question 3 on a second subject",
         [this] { setKey(12, QStringLiteral("3"), QStringLiteral("C"), 0, 2); },
         "0/2 1/2 2/2 0/1 1/1 0/2 1/2 2/2 0/1 1/1 |"},
        {"question 3 linked to question 1",
         [this] {
             setKey(12, QStringLiteral("3"), QStringLiteral("C"), 0, 1);
             addLink(12, 3, 1);
         },
         "0/2 1/2 2/2 0/2 1/2 2/2 0/1 1/1 0/1 1/1 |"},
        {"an attempt limit of one",
         [this] {
             exec(db(), QStringLiteral("DELETE FROM T604LINKQ"));
             addScheme(5, QStringLiteral("TOP1_0"), kQuarter);
             exec(db(), QStringLiteral("UPDATE T603ANSWER SET QTYPEID=5 WHERE EXID=12"));
         },
         "0/3 1/3 0/3 1/3 |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        Figures bar;
        CalculationOptions o = options();
        o.questionProgress = &bar;
        ASSERT_EQ(calculateScores(test12(), o, progress).ending, CalculationOutcome::Ending::Done);
        EXPECT_EQ(bar.seen.join(QLatin1Char(' ')),
                  stamp + QLatin1Char(' ') + QLatin1String(c.groups) + QLatin1Char(' ') + finalised);
    }

    // Readers on threads of their own leave their figures to the calling
    // thread, which tells the bar: the last of them ends a group.
    exec(db(), QStringLiteral("UPDATE T603ANSWER SET QTYPEID=0 WHERE EXID=12"));
    rowsPerReader = 1;
    Figures bar;
    CalculationOptions o = options();
    o.questionProgress = &bar;
    ASSERT_EQ(calculateScores(test12(), o, progress).ending, CalculationOutcome::Ending::Done);
    const QString all = bar.seen.join(QLatin1Char(' '));
    ASSERT_TRUE(all.startsWith(stamp + QLatin1Char(' ')) && all.endsWith(QLatin1Char(' ') + finalised))
        << all.toStdString();
    QStringList groups =
        all.mid(stamp.size() + 1, all.size() - stamp.size() - finalised.size() - 2).split(QLatin1Char(' '));
    ASSERT_EQ(groups.takeLast(), QStringLiteral("|")) << all.toStdString();
    ASSERT_FALSE(groups.isEmpty()) << all.toStdString();
    EXPECT_EQ(groups.last(), QStringLiteral("3/3")) << all.toStdString();
    for (const QString& figure : groups)
        EXPECT_TRUE(QStringList({"0/3", "1/3", "2/3", "3/3"}).contains(figure)) << all.toStdString();
}

// A scheme with an attempt limit takes the first attempts by question
// number (2 before 10); questions after the limit get no outcome and appear
// in no list. A marked question of a block type that has no scoring gets no
// outcome either, yet is an attempt.
TEST_F(Calculation, AttemptLimitFollowsQuestionNumbersAndSkipsUnscoredBlockTypes)
{
    addScheme(5, QStringLiteral("TOP5_0"), kQuarter);
    QStringList keys;
    for (int i = 0; i < 12; ++i)
        keys << QStringLiteral("A");
    addTest(20, 240, keys, 0, 1, 5);
    QStringList read = keys;
    read[3].clear(); // question 4 left
    makeValueDatabase(QStringLiteral("OMRVALUE_240.mdb"), 20, answers(QStringLiteral("2001"), read));
    CalculationRequest request;
    request.testIds = {20};
    const QString lists =
        QStringLiteral("SELECT MARK,CORR,UNATTMP,CORRECT,\"LEFT\" FROM T601DATA WHERE EXID=20");

    ASSERT_EQ(calculate(request).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), lists), QStringList{"5|5|1|1,2,3,5,6|4"});

    exec(db(), QStringLiteral("UPDATE T603ANSWER SET BLOCKTYPE=3 WHERE EXID=20 AND BLOCKID='2'"));
    ASSERT_EQ(calculate(request).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), lists), QStringList{"4|4|1|1,3,5,6|4"});

    settings.scoredSchemesOnly = true;
    exec(db(), QStringLiteral("UPDATE T603ANSWER SET QTYPEID=0 WHERE EXID=20 AND BLOCKID IN ('1','3')"));
    ASSERT_EQ(calculate(request).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(rows(db(), lists), QStringList{"4|4|1|5,6,7,8|4"});
}

// A numeric key in the fraction or range form that is no number ends the
// calculation once a read number has to be compared with it; a key that no
// read number reaches scores as usual.
TEST_F(Calculation, NumericKeyThatIsNoNumberEndsTheCalculation)
{
    exec(db(), QStringLiteral("UPDATE T603ANSWER SET BLOCKTYPE=1 WHERE EXID=12 AND BLOCKID='2'"));
    for (const char* key : {"a,b", "x/2"}) {
        SCOPED_TRACE(key);
        setKey(12, QStringLiteral("2"), QString::fromLatin1(key));
        exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='A' WHERE STS='2'"));
        ASSERT_EQ(calculate(test12()).ending, CalculationOutcome::Ending::Done);
        const QStringList before = scoreRows();

        exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL='5' WHERE FRMID='1001' AND STS='2'"));
        const CalculationOutcome out = calculate(test12());
        EXPECT_EQ(out.ending, CalculationOutcome::Ending::Failed);
        EXPECT_EQ(out.message,
                  QStringLiteral("ERROR#-1\rTest [12] question 2: The key \"%1\" is not a number")
                      .arg(QString::fromLatin1(key)));
        EXPECT_EQ(scoreRows(), before);
    }
}
