/*
 * Prints the shipped report templates from a small, fully known set of results and checks the
 * pages that come out. The fixture opens an upgraded data database, writes two tests with computed
 * marks and installs a chart painter. Its tests then open a recordset, hand it to the report
 * adapter under a template name, and read the document back from the recording presenter, either
 * as page texts or as a PDF file; the candidate report writes its own PDF files instead. Expected
 * figures follow from the formulas in fillResults, so a change there changes them throughout. Two
 * plain tests at the end need no database: one measures the fixed texts of the template files, the
 * other compares their git history with the list of shipped versions.
 */
#include "../platform/report/PdfText.h"
#include "ReportDataFolder.h"
#include "ReportTestData.h"

#include "core/Database.h"
#include "platform/report/ReportPdf.h"
#include "platform/report/ReportTemplate.h"
#include "platform/report/ui/QtChartPainter.h"
#include "reports/AnalysisListings.h"
#include "reports/ReportAdapter.h"
#include "reports/ReportCommands.h"
#include "reports/ReportTemplateFiles.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include "support/DocumentedBlock.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// The templates that ship with the program, filled from an upgraded data
// database the way the results and answer-key windows fill them. Set
// VENDREL_KEEP_REPORTS to a folder to keep the PDF files for a look.
class ShippedReportTemplatesTest : public ::testing::Test
{
protected:
    // The folder's state is filled in before anything prints, because reportOptions reads it in
    // the tests. A fatal failure in here, also one inside fillResults, keeps googletest from
    // running the test body.
    void SetUp() override
    {
        folder.state().GORGNAME = QStringLiteral("Riverside Public School, Examination Office");
        folder.state().siteCodeDigits = QStringLiteral("1000");
        // A fatal assertion in a called function leaves only that function, so SetUp has to ask
        // for the failure itself before it fills a database that may not be open.
        test::openUpgradedDataDatabase(folder, db);
        if (HasFatalFailure()) return;
        fillResults();
        // The painter is set before the adapter is renewed, and TearDown keeps the same order when
        // it takes the painter away.
        report::setChartPainter(&charts);
        renewReportAdapter();
    }

    // The painter is a member of the fixture while the pointer to it is set globally, so the
    // pointer is cleared here, before the member is destroyed.
    void TearDown() override
    {
        report::setChartPainter(nullptr);
        renewReportAdapter();
    }

    // Binds the values by position, one for each question mark; an invalid QVariant goes in as
    // NULL. The assertion ends only this function, so a caller that must not go on has to check
    // HasFatalFailure.
    void run(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db.database());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // The index is the candidate's place from 0, and 12 starts over at the first name. Index 1 is
    // Bianca Rossi, whose STID becomes 1002.
    static QString candidateName(int i)
    {
        static const char* names[] = {"Aarav Sharma",  "Bianca Rossi", "Chen Wei",       "Dmitri Volkov",
                                      "Esther Mensah", "Farid Haddad", "Grace O'Malley", "Hiro Tanaka",
                                      "Ines Duarte",   "Jonas Berg",   "Kavya Nair",     "Lena Fischer"};
        return QString::fromLatin1(names[i % 12]);
    }

    // Two tests; twelve candidates sat the first, six the second.
    void fillResults()
    {
        // Dates are stored as ISO text; the printed pages are expected to show them day first,
        // 2026-03-02 as 02/03/2026.
        run("INSERT INTO T605TEST (EXID, EXTYPE, EXDT, EXNAME) VALUES (1, 'T', '2026-03-02', 'Mathematics "
            "Term Test')");
        run("INSERT INTO T605TEST (EXID, EXTYPE, EXDT, EXNAME) VALUES (2, 'T', '2026-04-14', 'Science Term "
            "Test')");
        // The same table holds several lists told apart by MSTID: 600 marks the subjects here, and
        // later tests add topics under 603.
        run("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (1, 'Algebra', 600, 0), (2, 'Geometry', "
            "600, 0), "
            "(3, 'Physics', 600, 0)");
        // Test 1 has two subjects of 20 questions, 1 to 20 and 21 to 40, with 50 marks each; test
        // 2 has one subject of 40 questions and 100 marks. Both tests therefore have a maximum of
        // 100.
        run("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ, MAXMK, MINMK) VALUES (1, 1, 20, 1, 50, "
            "0), "
            "(1, 2, 20, 21, 50, 0), (2, 3, 40, 1, 100, 0)");
        const char answers[] = "ABCDABDCCABDDACBBADC";
        // As 7 and 20 have no common factor, the step of 7 visits all twenty letters before it
        // repeats: question 1 takes index 7, a C, question 20 index 0, an A, and question 21 is a
        // C again.
        for (int q = 1; q <= 40; ++q)
            run("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, SUBID, QTYPEID, BLOCKTYPE) "
                "VALUES (1, 231, ?, ?, ?, 0, 0)",
                {QString::number(q), QString(QLatin1Char(answers[(q * 7) % 20])), q <= 20 ? 1 : 2});
        for (int test = 1; test <= 2; ++test) {
            const int count = test == 1 ? 12 : 6;
            std::vector<double> totals;
            // The remainders spread the totals without ties, so ranks are unambiguous. Test 1
            // gives 40, 77, 59, 41, 78, 60, 42, 79, 61, 43, 80, 62; test 2 gives 30, 83, 71, 59,
            // 47, 35.
            for (int i = 0; i < count; ++i)
                totals.push_back(test == 1 ? 40 + (i * 37) % 55 : 30 + (i * 53) % 65);
            // Average and best need all totals, so they are worked out before the first row is
            // written: the best is 80 in test 1 and 83 in test 2.
            double sum = 0, best = 0;
            for (double t : totals) {
                sum += t;
                best = std::max(best, t);
            }
            for (int i = 0; i < count; ++i) {
                // A rank is one more than the number of higher totals; equal totals would share
                // it. Bianca's 77 has 78, 79 and 80 above it and is ranked 4, while her 83 in test
                // 2 is ranked 1.
                int rank = 1;
                for (double t : totals)
                    rank += t > totals[size_t(i)];
                // The first subject gets half the total rounded down and the second the rest, so
                // the two always add up to it: 77 becomes 38 and 39. Test 2 has a single subject,
                // which takes the whole total.
                const double s1 = test == 1 ? std::floor(totals[size_t(i)] / 2) : totals[size_t(i)];
                const double s2 = test == 1 ? totals[size_t(i)] - s1 : 0;
                // The place is padded to two digits, which gives 1001 to 1012; the six of test 2
                // have the same numbers as the first six of test 1.
                const QString stid = QStringLiteral("10%1").arg(i + 1, 2, 10, QLatin1Char('0'));
                // The twenty values stand in the order of the column list in the INSERT below. For
                // test 2 the second subject's name and maximum are NULL, but its marks are 0.
                const QVariantList row{
                    stid,
                    candidateName(i),
                    QStringLiteral("Father of %1").arg(candidateName(i).section(' ', 0, 0)),
                    QString::number(500 + i),
                    i % 2 ? QStringLiteral("10-B") : QStringLiteral("10-A"),
                    test,
                    test == 1 ? "Mathematics Term Test" : "Science Term Test",
                    test == 1 ? "2026-03-02" : "2026-04-14",
                    test == 1 ? "Algebra" : "Physics",
                    test == 1 ? QVariant("Geometry") : QVariant(),
                    test == 1 ? 50.0 : 100.0,
                    test == 1 ? QVariant(50.0) : QVariant(),
                    s1,
                    s2,
                    totals[size_t(i)],
                    rank,
                    sum / count,
                    best,
                    count,
                    rank};
                // Both work tables get the same rows: the mark lists are printed from TMPOMR, the
                // candidate performance report from TMPOMR1.
                for (const char* table : {"TMPOMR", "TMPOMR1"})
                    run(QStringLiteral(
                            "INSERT INTO %1 (STID, STNAME, FATHER, ROLLNO, CLASS, EXID, EXNM, EXDT, S1NM, "
                            "S2NM, S1MAX, S2MAX, S1MK, S2MK, EXMK, EXRNK, EXAVG, EXGMAX, EXSTCOUNT, FINRNK) "
                            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                            .arg(QLatin1String(table)),
                        row);
                // The brief chart is built from these score rows, not from the work tables. The ID
                // leaves a gap for a second subject: Bianca has 102 and 103 for test 1 and 202 for
                // test 2.
                run("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (?, ?, ?, ?, ?, 0)",
                    {test * 100 + i * 2, test, test == 1 ? 1 : 3, stid, s1});
                if (test == 1)
                    run("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (?, 1, 2, ?, ?, "
                        "0)",
                        {test * 100 + i * 2 + 1, stid, s2});
            }
        }
    }

    // The brief chart of both tests, as report kind 5 previews it.
    void printBriefChart()
    {
        // The listing is searched in the database first and its rows are then printed. An
        // assertion that fails in here returns to the test, which is why the callers check
        // HasFatalFailure before they use lastDocument.
        reports::ResultSelection selection;
        selection.testIds = {1, 2};
        auto listing = reports::listOverallPerformance(db, selection);
        ASSERT_TRUE(listing.ok()) << listing.error().description.toStdString();
        const Status printed = reportAdapter().printReport(
            reportOptions(folder.state()), {QString(), "0", "0"}, "6CHART", listing->rows, PrintFlags{});
        ASSERT_TRUE(printed.ok()) << printed.error().description.toStdString();
    }

    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. After
    // a failed query the caller gets an empty Recordset and the test is already marked as failed.
    Recordset open(const QString& sql)
    {
        auto rs = database().openRecordset(sql, db);
        EXPECT_TRUE(rs.ok()) << rs.error().description.toStdString();
        return rs.ok() ? *rs : Recordset();
    }

    // Members are destroyed in reverse order, so the connection, declared last, goes before the
    // folder it was opened with.
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::RecordingPresenter presenter;
    report::QtChartPainter charts;
    Connection db;
};

TEST_F(ShippedReportTemplatesTest, MarkListListsEachTestOnItsOwnPagesInRankOrder)
{
    // Eighteen rows, twelve of test 1 and six of test 2; the template has to split them by test.
    Recordset rs = open("SELECT * FROM TMPOMR WHERE EXID IN (1,2)");
    // The second of the three values chooses the order of the lines: "0" roll number, "1" rank,
    // "2" name.
    const Status printed = reportAdapter().printReport(reportOptions(folder.state()), {QString(), "1", "0"},
                                                       "61T1S", rs, PrintFlags{});
    ASSERT_TRUE(printed.ok()) << printed.error().description.toStdString();
    EXPECT_TRUE(
        QFileInfo::exists(folder.state().reportsFolder + "61T1S.json")); // copied from the shipped ones
    QTemporaryDir dir;
    const QString pdf = dir.filePath("marklist.pdf");
    ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
    test::keepReportForALook(pdf, "61T1S.pdf");
    // One page for each test, so the longer list of twelve must still fit on a single page.
    ASSERT_EQ(test::pdfPageCount(pdf), 2);
    // pdfText counts pages from 1, pageTexts from 0; both calls here mean the page of the
    // mathematics test.
    const QString first = test::pdfText(pdf, 1);
    for (const char* text :
         {"Riverside Public School, Examination Office", "MARK LIST", "Mathematics Term Test", "02/03/2026",
          "Algebra", "Geometry", "Grace O'Malley", "Candidates:", "12", "Page 1 of 2"})
        EXPECT_TRUE(first.contains(QLatin1String(text))) << text << " in\n" << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Science Term Test")));
    // Rank order: the first row is the candidate ranked 1.
    const QStringList firstPage = presenter.lastDocument->pageTexts(0);
    // A QStringList is searched for whole entries, so "10-A" or "1001" does not pass for the rank
    // "1". The search starts at the column heading to leave out figures printed above the table.
    const int firstRow = int(firstPage.indexOf(QStringLiteral("Candidate Name")));
    ASSERT_GE(firstRow, 0);
    EXPECT_EQ(firstPage.mid(firstRow).indexOf(QStringLiteral("1")) >= 0, true);
    EXPECT_TRUE(test::pdfText(pdf, 2).contains(QStringLiteral("Science Term Test")));
}

// A test scored under two marking schemes has a work-table row per
// candidate and scheme; the mark list has a line per candidate and counts
// the candidates, not the rows.
TEST_F(ShippedReportTemplatesTest, MarkListPrintsACandidateScoredUnderTwoSchemesOnce)
{
    // Doubles the six rows of test 2 under another QTYPE with the same marks and ranks, so only
    // the scheme tells the two rows of a candidate apart.
    run("INSERT INTO TMPOMR (STID, STNAME, FATHER, ROLLNO, CLASS, EXID, EXNM, EXDT, S1NM, S1MAX, S1MK, EXMK, "
        "EXRNK, EXAVG, EXGMAX, EXSTCOUNT, FINRNK, QTYPE) SELECT STID, STNAME, FATHER, ROLLNO, CLASS, EXID, "
        "EXNM, EXDT, S1NM, S1MAX, S1MK, EXMK, EXRNK, EXAVG, EXGMAX, EXSTCOUNT, FINRNK, 'ESSAY_0' FROM TMPOMR "
        "WHERE EXID=2");
    Recordset rs = open("SELECT * FROM TMPOMR WHERE EXID=2");
    // Makes sure the duplicates are there; with six rows the checks below would pass without
    // testing anything.
    ASSERT_EQ(rs.recordCount(), 12);
    // In roll-number order (the mark list), rank order (the rank list) and name order.
    for (const char* order : {"0", "1", "2"}) {
        SCOPED_TRACE(order);
        const Status printed = reportAdapter().printReport(
            reportOptions(folder.state()), {QString(), QLatin1String(order), "0"}, "61T1S", rs, PrintFlags{});
        ASSERT_TRUE(printed.ok()) << printed.error().description.toStdString();
        ASSERT_EQ(presenter.lastDocument->pageCount(), 1);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("two-schemes.pdf");
        ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
        test::keepReportForALook(pdf,
                                 QStringLiteral("61T1S-two-schemes-order%1.pdf").arg(QLatin1String(order)));
        const QStringList page = presenter.lastDocument->pageTexts(0);
        // Counts whole entries, so "Father of Aarav" does not count as the name. Zero would mean a
        // lost candidate, two a line printed for each scheme.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(page.count(candidateName(i)), 1) << candidateName(i).toStdString();
        // The figure is the entry right after its label. It has to be 6, the candidates, where
        // counting rows would give 12.
        const int candidates = int(page.indexOf(QStringLiteral("Candidates:")));
        ASSERT_GE(candidates, 0);
        EXPECT_EQ(page.value(candidates + 1), QStringLiteral("6"));
    }
}

TEST_F(ShippedReportTemplatesTest, PerformanceReportGivesEachCandidateAPageWithComparisonAndChart)
{
    // The choice stands for what the results window would pass on: the template, the kind, the
    // rows found and the tests they came from.
    ReportChoice choice;
    choice.chosenReport = choice.reportName = QStringLiteral("6PERFORMANCE");
    choice.orderValue = QStringLiteral("0");
    choice.percentValue = QStringLiteral("0");
    choice.reportKind = QStringLiteral("6");
    choice.searchResult = open("SELECT * FROM TMPOMR1 WHERE EXID IN (1,2)");
    choice.testIds = QStringLiteral("1,2");
    // This path writes files itself, one for each candidate, so the test reads them from the data
    // folder and not from the presenter.
    const ReportCommandResult done = createCandidatePdfs(choice, {}, reportOptions(folder.state()), db);
    // Success is reported as a message together with no control to focus.
    EXPECT_EQ(done.focus, ReportControl::None);
    ASSERT_TRUE(done.message);
    EXPECT_EQ(done.message->defaultText, "PDF FILE(S) EXPORTED!");
    // The folder is named after the test of the candidate's first row; Bianca sat both tests.
    const QString file = folder.state().GDATAPATH + "6PERFORMANCE_1/1_1002.pdf";
    ASSERT_TRUE(QFileInfo::exists(file));
    test::keepReportForALook(file, "6PERFORMANCE.pdf");
    const QString text = test::pdfText(file);
    for (const char* expected :
         {"CANDIDATE PERFORMANCE REPORT", "Bianca Rossi", "Mathematics Term Test", "Science Term Test",
          "Rank", "Performance in recent tests", "Candidate, best and average", "Best candidate"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " in\n" << text.toStdString();
    // Another candidate's name in Bianca's file would mean that the rows were not separated by
    // candidate.
    EXPECT_FALSE(text.contains(QStringLiteral("Hiro Tanaka")));
    // The maximum of the whole test stands beside its subjects' maxima: 50 and 50 in
    // mathematics, 100 in science.
    const QRegularExpression maximum(QStringLiteral("Maximum\\s+100\\.00\\s+50\\.00\\s+50\\.00\\s"));
    // Any run of white space may stand between the figures, as text taken from a PDF does not keep
    // the column gaps. The second pattern cannot match the mathematics line, where 50.00 follows
    // the 100.00.
    EXPECT_TRUE(maximum.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("Maximum\\s+100\\.00\\s+100\\.00\\s")).match(text).hasMatch())
        << text.toStdString();
    // The eighteen rows make twelve files: the six candidates who sat both tests still get one
    // each.
    EXPECT_EQ(QDir(folder.state().GDATAPATH + "6PERFORMANCE_1").entryList(QDir::Files).size(), 12);
}

TEST_F(ShippedReportTemplatesTest, AnswerKeyPrintsEveryQuestionWithItsSubject)
{
    // Gives question 2 a topic through TAGID, so that "Fractions" can reach the page only by way
    // of the key row. BLOCKID holds text, hence the quoted number.
    run("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (9, 'Fractions', 603, 0)");
    run("UPDATE T603ANSWER SET TAGID=9 WHERE EXID=1 AND BLOCKID='2'");
    // The rows of the answer-key window's print and of report kind 7.
    auto key = reports::listAnswerKeys(db, {1});
    ASSERT_TRUE(key.ok()) << key.error().description.toStdString();
    Recordset rs = key->rows;
    const Status printed = reportAdapter().printReport(reportOptions(folder.state()), {QString(), "0", "0"},
                                                       "6ANSWERKEY", rs, PrintFlags{});
    ASSERT_TRUE(printed.ok()) << printed.error().description.toStdString();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("key.pdf");
    ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
    test::keepReportForALook(pdf, "6ANSWERKEY.pdf");
    // The page count is read from the file and then looked for in the footer; arg replaces both
    // markers, so a key of two pages must print "Page 2 of 2".
    const int pages = test::pdfPageCount(pdf);
    ASSERT_GE(pages, 1);
    const QString all = test::pdfText(pdf);
    for (const char* expected :
         {"ANSWER KEY", "Mathematics Term Test", "Algebra", "Geometry", "Fractions", "Checked by"})
        EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << " in\n" << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Page %1 of %1").arg(pages)));
}

// The complete example of the template documentation is a working template.
TEST_F(ShippedReportTemplatesTest, DocumentedExampleRendersTheClassList)
{
    // The template is taken from the documentation at run time, so an edit there that breaks the
    // example fails here.
    const QString example = test::documentedBlock("report-templates.md", "## A complete example", "json");
    ASSERT_FALSE(example.isEmpty());
    // Stored in the reports folder under a name of its own, which printReport then finds like that
    // of any other template.
    test::writeTemplate(folder.state().reportsFolder, QStringLiteral("CLASSLIST"), example.toUtf8());

    Recordset rs = open("SELECT * FROM TMPOMR WHERE EXID IN (1)");
    const Status printed = reportAdapter().printReport(reportOptions(folder.state()), {QString(), "2", "0"},
                                                       "CLASSLIST", rs, PrintFlags{});
    ASSERT_TRUE(printed.ok()) << printed.error().description.toStdString();
    const QStringList page = presenter.lastDocument->pageTexts(0);
    // The first two texts of the page are the organisation and the title line, with the date
    // turned day first.
    EXPECT_EQ(page.mid(0, 2), (QStringList{"Riverside Public School, Examination Office",
                                           "Results of Mathematics Term Test, 02/03/2026"}));
    // Class 10-A in name order: Aarav Sharma first; his place in the class by total.
    const qsizetype aarav = page.indexOf(QStringLiteral("Aarav Sharma"));
    ASSERT_GT(aarav, 0);
    // The offsets follow the order of the texts on the page: the class heading stands two entries
    // before the first name, and marks, percentage and place start three entries after it. The
    // totals in 10-A are 40, 59, 78, 42, 61 and 80.
    EXPECT_EQ(page[aarav - 2], QStringLiteral("Class 10-A"));
    // His total of 40 is 40 % of the maximum (50 + 50); the lowest of the six in 10-A.
    EXPECT_EQ(page.mid(aarav + 3, 3), (QStringList{"40.00", "40.0", "6"}));
    EXPECT_TRUE(page.contains(QStringLiteral("Class average")));
    // Counts both classes together, six in 10-A and six in 10-B.
    EXPECT_EQ(page[page.indexOf(QStringLiteral("Candidates")) + 1], QStringLiteral("12"));
}

// Report kind 5 with the brief chart: a page per candidate, each test's
// subjects with marks against the maximum, the test's total and a chart.
TEST_F(ShippedReportTemplatesTest, BriefChartGivesEachCandidateHerTestsWithTotalsAndCharts)
{
    // The work tables call the father "Father of Bianca"; "Marco Rossi" is only in this row, so
    // finding it on the page shows that the student table was read.
    run("INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS) VALUES (1, '1002', 'Bianca Rossi', 'Marco "
        "Rossi', '10-B')");
    printBriefChart();
    ASSERT_FALSE(HasFatalFailure());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("chart.pdf");
    ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
    test::keepReportForALook(pdf, "6CHART.pdf");
    // Twelve candidates sat the first test: a page each.
    ASSERT_EQ(test::pdfPageCount(pdf), 12);
    // The second page is Bianca's (1002): both tests in date order, mathematics (2 March) before
    // science (14 April).
    const QString bianca = test::pdfText(pdf, 2);
    for (const char* expected :
         {"Riverside Public School, Examination Office", "TEST PERFORMANCE (BRIEF CHART)", "Bianca Rossi",
          "Marco Rossi", "1002", "Mathematics Term Test", "Science Term Test", "Algebra", "Geometry",
          "Physics", "Marks against the maximum", "Total", "100.00"})
        EXPECT_TRUE(bianca.contains(QLatin1String(expected))) << expected << " in\n" << bianca.toStdString();
    // Both names were looked for above, so the comparison is about their order and not about a
    // missing text, which would give -1.
    EXPECT_LT(bianca.indexOf("Mathematics Term Test"), bianca.indexOf("Science Term Test"));
    // Her marks: 77 in the first test (38 + 39 of 50 + 50), 83 in the second (of 100).
    for (const char* figure : {"38.00", "39.00", "77.00", "83.00"})
        EXPECT_TRUE(bianca.contains(QLatin1String(figure))) << figure << " in\n" << bianca.toStdString();
    // Chen Wei is 1003, the next candidate, and belongs on the following page.
    EXPECT_FALSE(bianca.contains(QStringLiteral("Chen Wei")));
}

// The Total line of each test adds up the subjects' right, wrong and left
// answers beside the marks and the test's maximum.
TEST_F(ShippedReportTemplatesTest, BriefChartTotalsTheRightWrongAndLeftAnswers)
{
    // A subject belongs to one test here, so SUBID alone picks the rows. The counts add up to the
    // questions of the subject: 12+5+3 and 9+7+4 make 20, 30+6+4 makes 40.
    run("UPDATE T601DATA SET CORR=12, INCORR=5, UNATTMP=3 WHERE SUBID=1");
    run("UPDATE T601DATA SET CORR=9, INCORR=7, UNATTMP=4 WHERE SUBID=2");
    run("UPDATE T601DATA SET CORR=30, INCORR=6, UNATTMP=4 WHERE SUBID=3");
    printBriefChart();
    ASSERT_FALSE(HasFatalFailure());
    // Bianca's page: the mathematics test's two subjects, then science's one.
    const QStringList page = presenter.lastDocument->pageTexts(1);
    QStringList totals;
    // Takes each entry that is exactly "Total" with the five after it: marks, maximum, right,
    // wrong and left. The search goes on behind the last find and ends at -1.
    for (qsizetype i = page.indexOf(QStringLiteral("Total")); i >= 0;
         i = page.indexOf(QStringLiteral("Total"), i + 1))
        totals << page.mid(i, 6).join(QLatin1Char('|'));
    // Mathematics adds its two subjects, 12+9=21 right, 5+7=12 wrong and 3+4=7 left; science has
    // one subject, so its counts stay as they are.
    EXPECT_EQ(totals, (QStringList{"Total|77.00|100.00|21|12|7", "Total|83.00|100.00|30|6|4"}))
        << page.join('|').toStdString();
}

// The lists that the preferences window prints: subjects, topics and reports.
TEST_F(ShippedReportTemplatesTest, PreferenceListsPrintEveryRowWithTheirTitles)
{
    // Topics share the table with the subjects, so the subject list must still count 3 and the
    // topic list 2.
    run("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (4, 'Mechanics', 603, 0), (5, 'Optics', 603, "
        "0)");
    // The row for the reports list is not written by this fixture: "Brief Chart" with 6CHART has
    // to be in the upgraded database already.
    const struct
    {
        const char* report;
        const char* title;
        const char* sql;
        QStringList expected;
    } cases[] = {
        {"6SUBJECT",
         "LIST OF ALL SUBJECTS",
         "SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 ORDER BY ID",
         {"SUBJECT/SECTION", "Algebra", "Geometry", "Physics", "Records:", "3"}},
        {"6TOPIC",
         "LIST OF ALL TOPICS",
         "SELECT * FROM T000MASTER WHERE MSTID=603 ORDER BY ID",
         {"TOPIC", "Mechanics", "Optics", "Records:", "2"}},
        {"00REPORTS",
         "LIST OF ALL REPORTS",
         "SELECT * FROM T000MASTER WHERE MSTID=601 AND CRIT2=0 AND CRIT1=6 AND CRIT3=0 ORDER BY ID",
         {"REPORT TITLE", "REPORT FILE NAME", "Brief Chart", "6CHART"}},
    };
    for (const auto& c : cases) {
        Recordset rs = open(QString::fromLatin1(c.sql));
        ASSERT_GT(rs.recordCount(), 0) << c.report;
        // For these lists the three values are the heading texts themselves, whereas the result
        // reports get an empty first value and two choices.
        const Status printed = reportAdapter().printReport(
            reportOptions(folder.state()),
            {folder.state().GORGNAME, QString::fromLatin1(c.title), "All Records"},
            QString::fromLatin1(c.report), rs, PrintFlags{});
        ASSERT_TRUE(printed.ok()) << c.report << printed.error().description.toStdString();
        QTemporaryDir dir;
        const QString pdf = dir.filePath("list.pdf");
        ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
        test::keepReportForALook(pdf, QLatin1String(c.report) + QStringLiteral(".pdf"));
        const QString text = test::pdfText(pdf);
        QStringList expected = c.expected;
        expected << "Riverside Public School, Examination Office" << QString::fromLatin1(c.title)
                 << "All Records";
        for (const QString& e : expected)
            EXPECT_TRUE(text.contains(e)) << c.report << ": " << e.toStdString() << " in\n"
                                          << text.toStdString();
    }
}

} // namespace

// A survey of many questions: each question's option table stands whole on
// one page under its heading, however the pages fall.
TEST_F(ShippedReportTemplatesTest, SurveyAnalysisKeepsEachQuestionsTableOnOnePage)
{
    // "Blank" is how the report is to name the row whose OPT is NULL; the loop below stores it
    // that way.
    const QStringList options{"A", "B", "C", "D", "E", "Blank"};
    std::vector<QVariantList> rows;
    // Thirty questions with six option rows each make 180 rows, enough to run over several pages.
    for (int q = 1; q <= 30; ++q)
        for (int o = 0; o < options.size(); ++o)
            rows.push_back({21, "Opinion Poll", "2026-07-01", 120, 30, q, "A", "General", 60, 40, 20, 0.5,
                            options[o] == "Blank" ? QVariant() : QVariant(options[o]), 20 - o});
    // The values of each row stand in the order of these fourteen columns.
    Recordset rs =
        test::tableRecordset(db, "SURVEYROWS",
                             {"EXID INTEGER", "EXNAME TEXT", "EXDT TEXT", "EXSTCNT INTEGER", "QCNT INTEGER",
                              "QNO INTEGER", "KEY TEXT", "SUBNM TEXT", "RCNT INTEGER", "WCNT INTEGER",
                              "LCNT INTEGER", "P DOUBLE", "OPT TEXT", "OPTSTCNT INTEGER"},
                             rows);
    const Status printed = reportAdapter().printReport(reportOptions(folder.state()), {QString(), "0", "0"},
                                                       "6QUESTION_STATS", rs, PrintFlags{});
    ASSERT_TRUE(printed.ok()) << printed.error().description.toStdString();
    report::ReportDocument& doc = *presenter.lastDocument;
    // With too few pages no table would come near a page end, and the check below would prove
    // nothing.
    ASSERT_GT(doc.pageCount(), 2);
    int questions = 0;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const QStringList texts = doc.pageTexts(p);
        const int headings = int(texts.filter(QRegularExpression(QStringLiteral("^Question \\d+ "))).size());
        int lines = 0;
        // Each heading must have its six option texts on the same page: four questions need 24. A
        // table cut by the page end would leave its page short and give the next one too many.
        for (const QString& o : options)
            lines += int(texts.count(o));
        // The key "A" of every heading is in a text of its own line: options only count alone.
        EXPECT_EQ(lines, headings * int(options.size()))
            << "page " << p + 1 << ": " << texts.join('|').toStdString();
        questions += headings;
    }
    // The page check also holds for a page without questions, so the sum shows that none was lost
    // and no heading was repeated on a second page.
    EXPECT_EQ(questions, 30);
}

// Every fixed text of the shipped templates (column headings, labels) is
// shown whole: on one line within its box, or, where it wraps, within its
// box's height; in the PDF files and at the preview's screen resolution,
// where a text measures differently. A heading too long for its column
// would be cut.
TEST(ShippedReportTemplates, FixedTextsFitTheirBoxes)
{
    // The writer only lends its font measurements; nothing is drawn, and the buffer is there
    // because it needs a device to write to.
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QPdfWriter pdf(&buffer);
    pdf.setResolution(300); // as the PDF files are written
    QImage screen(10, 10, QImage::Format_RGB32);
    screen.setDotsPerMeterX(3780); // 96 dots per inch
    screen.setDotsPerMeterY(3780);
    const std::pair<QPaintDevice*, const char*> devices[] = {{&pdf, "PDF"}, {&screen, "screen"}};
    const QDir shipped(QStringLiteral(VENDREL_RESOURCES_DIR "/reports"));
    const QStringList files = shipped.entryList({QStringLiteral("*.json")}, QDir::Files);
    // A wrong or empty folder would give no files and so no misfits; the lower bound keeps the
    // test from passing that way.
    ASSERT_GE(files.size(), 17);
    QStringList cut;
    for (const QString& file : files) {
        auto t = report::loadReportTemplate(shipped.filePath(file));
        ASSERT_TRUE(t.ok()) << t.error().description.toStdString();
        // Collects pointers into the loaded template, which lives until the end of this round of
        // the loop. Bands of groups and subreports are added so that their headings are measured
        // too.
        std::vector<const report::Band*> bands{&t->reportHeader, &t->pageHeader, &t->detail, &t->pageFooter,
                                               &t->reportFooter};
        for (const report::Group& g : t->groups)
            bands.insert(bands.end(), {&g.header, &g.footer});
        for (const report::SubreportTemplate& sub : t->subreports)
            bands.insert(bands.end(), {&sub.header, &sub.detail, &sub.footer});
        for (const report::Band* band : bands)
            for (const report::Element& e : band->elements) {
                // A text with a brace is left out, as its printed length depends on the data and
                // not on the template.
                if (e.type != report::ElementType::Text || e.text.isEmpty() || e.text.contains(u'{'))
                    continue;
                for (const auto& [device, deviceName] : devices) {
                    const QFontMetricsF metrics(t->fontOf(e), device);
                    // Dots per millimetre, since the template measures in millimetres: 300 / 25.4
                    // is about 11.8 for the PDF, 96 / 25.4 about 3.8 for the screen.
                    const double k = device->logicalDpiX() / 25.4;
                    // The padding is taken off on both sides, so the text is held against the room
                    // it really has.
                    const double width = (e.width - 2 * report::TextPaddingMm) * k;
                    // Wrapped, a word longer than the box still runs over it.
                    const QRectF wrapped =
                        metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, e.text);
                    // A wrapped text is checked for height and for width, the latter for a single
                    // long word; any other text has to fit on its one line.
                    const bool fits = e.wrap ? wrapped.height() <= e.height * k && wrapped.width() <= width
                                             : metrics.horizontalAdvance(e.text) <= width;
                    // Misfits are collected and reported together, with file, place and device, so
                    // that one run shows them all.
                    if (!fits)
                        cut << QStringLiteral("%1: %2 \"%3\" (%4)")
                                   .arg(file, e.where, e.text, QLatin1String(deviceName));
                }
            }
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

// An installation keeps the templates an earlier version copied into its
// REPORTS folder; only a version in the list of shipped versions is renewed
// there. A template change committed without scripts/template-versions
// would leave that version's copies behind for good.
TEST(ShippedReportTemplates, EveryVersionInTheHistoryIsInTheListOfShippedVersions)
{
    const QString resources = QStringLiteral(VENDREL_RESOURCES_DIR);
    // Runs git in the resources folder. A git that cannot be started, runs over 30 seconds,
    // crashes or ends with an error gives false, and the output is then left as it was.
    auto git = [&](const QStringList& arguments, QByteArray* out) {
        QProcess process;
        process.start(QStringLiteral("git"), QStringList{QStringLiteral("-C"), resources} + arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return false;
        *out = process.readAllStandardOutput();
        return true;
    };
    QByteArray output;
    // Without git or outside a checkout there is no history to compare, so the test is skipped and
    // does not fail.
    if (!git({"rev-parse", "--is-inside-work-tree"}, &output)) GTEST_SKIP() << "not a git checkout";
    QFile listFile(resources + "/reports/" + QString::fromLatin1(ShippedVersionsFile));
    ASSERT_TRUE(listFile.open(QIODevice::ReadOnly));
    QSet<QByteArray> listed;
    // simplified() trims the line and turns each run of white space into one blank, so the entry
    // built below with a single blank matches however the columns are spaced.
    for (const QByteArray& line : listFile.readAll().split('\n'))
        listed.insert(line.simplified());
    const QStringList files = QDir(resources + "/reports").entryList({QStringLiteral("*.json")}, QDir::Files);
    ASSERT_GE(files.size(), 17);
    QStringList missing;
    int versions = 0;
    for (const QString& file : files) {
        // Lists the commits reachable from HEAD that changed this template, which is where its
        // different versions are.
        ASSERT_TRUE(git({"rev-list", "HEAD", "--", "reports/" + file}, &output));
        for (const QByteArray& commit : output.trimmed().split('\n')) {
            // A template that was never committed gives one empty entry here, and a commit that
            // deleted the file has nothing to show; both are passed over.
            QByteArray contents;
            if (commit.isEmpty() ||
                !git({"show", QString::fromLatin1(commit) + ":./reports/" + file}, &contents))
                continue;
            ++versions;
            // The form of a line in the list: the SHA-256 of the file's bytes in hex, a blank and
            // the file name. The bytes are hashed as git stores them, so a single changed
            // character makes another version.
            const QByteArray entry =
                QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex() + ' ' + file.toUtf8();
            if (!listed.contains(entry)) missing << file + " of " + QString::fromLatin1(commit.left(10));
        }
    }
    // Each template should have at least one committed version. Without this bound, a history that
    // could not be read would leave the missing list empty and the test would pass.
    EXPECT_GE(versions, files.size());
    EXPECT_TRUE(missing.isEmpty()) << "run scripts/template-versions; missing: "
                                   << missing.join(", ").toStdString();
}
