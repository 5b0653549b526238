#include "../platform/report/PdfText.h"
#include "AnalysisTestData.h"
#include "ReportDataFolder.h"
#include "ReportTestData.h"

#include "core/Database.h"
#include "platform/report/ReportPdf.h"
#include "reports/AnalysisOptionResponses.h"
#include "reports/AnalysisQuestionResponses.h"
#include "reports/ReportAdapter.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

// The question-difficulty, topic-wise and choice reports of the question
// response kinds, rendered through their shipped templates into PDF files
// and read back with pdftotext. Set VENDREL_KEEP_REPORTS to a folder to keep
// the files for a look.
class QuestionAnalysisReportsPdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.state().GORGNAME = QStringLiteral("Hillside College");
        test::openUpgradedDataDatabase(folder, db);
        if (HasFatalFailure()) return;
        renewReportAdapter();
    }

    void TearDown() override { renewReportAdapter(); }

    AnalysisOptions options(qint64 test, qint64 subject)
    {
        AnalysisOptions o;
        o.selection.testIds = {test};
        o.selection.subjectIds = {subject};
        o.dataFolder = folder.state().GDATAPATH;
        return o;
    }

    // Renders the report from the rows; returns the text of its PDF file
    // with every run of blanks and line breaks made one blank.
    QString renderedText(const QString& reportName, const Recordset& rows)
    {
        const Status printed = reportAdapter().printReport(
            reportOptions(folder.state()), {QString(), "0", "0"}, reportName, rows, PrintFlags{});
        EXPECT_TRUE(printed.ok()) << printed.error().description.toStdString();
        if (!presenter.lastDocument) return {};
        const QString pdf = pdfDir.path() + "/" + reportName + ".pdf";
        EXPECT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
        test::keepReportForALook(pdf, reportName + ".pdf");
        return test::pdfText(pdf).simplified();
    }

    static void expectAll(const QString& text, const QStringList& expected)
    {
        for (const QString& e : expected)
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << " in\n" << text.toStdString();
    }

    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::RecordingPresenter presenter;
    QTemporaryDir pdfDir;
    Connection db;
};

// Five candidates on four questions (101 RRRR, 102 RRWR, 103 RWRL, 104 WRLW,
// 105 WWWR): question 3 has two right answers of five, the others three.
TEST_F(QuestionAnalysisReportsPdfTest, DifficultyAnalysisListsTheHardestQuestionFirst)
{
    test::fillFiveCandidates(db, folder.state().GDATAPATH);
    test::runSql(db, QStringLiteral("UPDATE T603ANSWER SET BASICANS='C' WHERE BLOCKID='3'"));
    NoProgress none;
    auto result = searchQuestionResponses(db, options(1, 1), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    const QString text = renderedText(QStringLiteral("6ANALYSISDIFF"), result->reportRows);
    expectAll(text, {"Hillside College", "QUESTION DIFFICULTY ANALYSIS", "Test: Item Test",
                     "Hardest question first"});
    // Place, question, subject, topic, key, right, wrong, left, share right.
    const QStringList lines{"1 3 Physics (no topic) C 2 2 1 40.0", "2 1 Physics (no topic) A 3 2 0 60.0",
                            "3 2 Physics (no topic) A 3 2 0 60.0", "4 4 Physics (no topic) A 3 1 1 60.0"};
    qsizetype at = -1;
    for (const QString& line : lines) {
        const qsizetype found = text.indexOf(line);
        EXPECT_GT(found, at) << line.toStdString() << " in\n" << text.toStdString();
        at = found;
    }
    EXPECT_EQ(text.count(QStringLiteral("Physics")), 4); // one line per question, not per candidate
}

TEST_F(QuestionAnalysisReportsPdfTest, TopicWiseMarkListAddsEachCandidatesMarksPerTopic)
{
    test::fillFiveCandidates(db, folder.state().GDATAPATH);
    test::runSql(
        db, QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (7, 'Mechanics', 603, "
                           "0), (8, 'Optics', 603, 0)"));
    test::runSql(db, QStringLiteral("UPDATE T603ANSWER SET TAGID=7 WHERE BLOCKID IN ('1','2')"));
    test::runSql(db, QStringLiteral("UPDATE T603ANSWER SET TAGID=8 WHERE BLOCKID IN ('3','4')"));
    test::runSql(
        db, QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (1, '104', 'Mira Sen', "
                           "'8-C')"));
    NoProgress none;
    auto result = searchQuestionResponses(db, options(1, 1), {}, none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    const QString text = renderedText(QStringLiteral("6TOPICWISE"), result->reportRows);
    expectAll(text, {"TOPIC WISE MARK LIST", "Test: Item Test"});
    // 104 answered W R on the mechanics questions and L W on the optics ones;
    // topic, questions, right, wrong, left, marks.
    const qsizetype from = text.indexOf(QStringLiteral("104 Mira Sen"));
    ASSERT_GE(from, 0) << text.toStdString();
    const QString block = text.mid(from, text.indexOf(QStringLiteral("105"), from) - from);
    expectAll(block, {"Mechanics 2 1 1 0 1.00", "Optics 2 0 1 1 0.00", "Total 4 1 2 1 1.00"});
    // 101 answered all four right.
    expectAll(text, {"Mechanics 2 2 0 0 2.00", "Total 4 4 0 0 4.00"});
    EXPECT_EQ(text.count(QStringLiteral("Total")), 5); // a block per candidate
}

TEST_F(QuestionAnalysisReportsPdfTest, ChoiceReportNamesTheMostChosenOptionAgainstTheKey)
{
    // Question 1 (key B): A read by 101 and 104, B by 102, "AB" by 103;
    // question 2 (key D): D by 101, 102, 103.
    test::fillOptionTest(db, folder.state().GDATAPATH);
    test::runSql(db, QStringLiteral("UPDATE T603ANSWER SET BASICANS='B' WHERE EXID=3 AND BLOCKID='1'"));
    NoProgress none;
    auto result = searchOptionResponses(db, options(3, 3), none);
    ASSERT_TRUE(result.ok()) << result.error().description.toStdString();
    ASSERT_FALSE(result->message) << result->messageText().toStdString();
    const QString text = renderedText(QStringLiteral("6CHOICE"), result->reportRows);
    expectAll(text, {"APPROPRIATE CHOICE", "Test: Options Test", "Shares of the 4 candidates who answered"});
    // Question, subject, key, most chosen, candidates, share, is key, chose key, key share.
    expectAll(text, {"1 Chemistry B A 2 50.0 No 1 25.0", "2 Chemistry D D 3 75.0 Yes 3 75.0"});
}

} // namespace
} // namespace vendrel::reports
