/*
 * Tests the ways candidates leave the program: as an export table written to a workbook, as a
 * printed list, and as a copy in a server's T609STUDENT. The first two read four rows stored by a
 * fixture, so that selection by group and order by candidate ID run against a real database; an
 * empty group stands for all candidates. The printed list is followed from its rows through the
 * report adapter and a recorded document to the text of a PDF. The server copy takes its rows
 * straight from the test, into a PostgreSQL database created for each test.
 */
#include "../platform/report/PdfText.h"
#include "../reports/ReportDataFolder.h"
#include "../reports/ReportTestData.h"

#include "candidates/CandidateOutput.h"
#include "core/Database.h"
#include "core/RunState.h"
#include "platform/ProgressObserver.h"
#include "platform/report/ReportPdf.h"
#include "reports/ReportAdapter.h"

#include "support/DataDatabase.h"
#include "support/PgServer.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

// The rows are stored out of candidate-ID order: B2 has ID 1 and B1 has ID 3. A result with B1
// first therefore shows a sort by STID, not the order of insertion.
class CandidateOutputTest : public test::DataDatabaseTest
{
protected:
    void SetUp() override
    {
        test::DataDatabaseTest::SetUp();
        // A null variant of string type binds as SQL NULL, which is a different stored value from
        // ''. FATHER and PHONE each occur in both forms below.
        const QVariant null(QMetaType::fromType<QString>());
        const QVariantList rows[] = {
            {1, "B2", "Grace O'Malley", "Sean", "B", "555-0102"},
            {2, "A1", "Aarav Sharma", null, "A", ""},
            {3, "B1", "Bianca Rossi", "", "B", null},
            {4, "A2", "Chen Wei", "Li", "A", "555-0104"},
        };
        for (const QVariantList& r : rows)
            exec(QStringLiteral(
                     "INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) VALUES (?,?,?,?,?,?)"),
                 r);
    }
};

TEST(CandidateExport, FileNameCarriesDayAndMinute)
{
    // Day, month and two-digit year, then hours and minutes: 14:07:59 gives 1407, the seconds
    // being dropped and not rounded up to 1408.
    EXPECT_EQ(candidateExportFileName(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 59))),
              "CANDIDATE 050324 1407.xlsx");
    EXPECT_EQ(candidateExportFileName(QDateTime(QDate(2031, 12, 31), QTime(0, 0))),
              "CANDIDATE 311231 0000.xlsx");
}

TEST_F(CandidateOutputTest, ExportTableIsNamedByTheFieldLabels)
{
    // The labels are one comma-separated text in field order. It must be stored before
    // readFieldLabels runs, as the columns are looked up by these labels afterwards.
    exec(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=48"),
         {QStringLiteral("ROLL NO,STUDENT,PARENT,BATCH,MOBILE")});
    auto table = candidateExportTable(db, QStringLiteral("B"), readFieldLabels(db));
    ASSERT_TRUE(table.ok()) << table.error().description.toStdString();
    EXPECT_EQ(table->fieldNames(), (QStringList{"ROLL NO", "STUDENT", "PARENT", "BATCH", "MOBILE"}));
    QStringList read;
    // The father of B1 is '' and leaves nothing between the bars. The phone is asked for Null
    // first, so that a Null shows as <null> and cannot pass for an empty text.
    for (table->moveFirst(); !table->eof(); table->moveNext())
        read << QStringList{table->text("ROLL NO"), table->text("STUDENT"), table->text("PARENT"),
                            table->isNull("MOBILE") ? "<null>" : table->text("MOBILE")}
                    .join('|');
    EXPECT_EQ(read, (QStringList{"B1|Bianca Rossi||<null>", "B2|Grace O'Malley|Sean|555-0102"}));

    auto all = candidateExportTable(db, {}, parseFieldLabels(DefaultFieldLabels));
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->recordCount(), 4);
    EXPECT_EQ(all->fieldName(0), "CANDIDATE ID");
    // A group without candidates is no error: the table comes back ok with no rows.
    auto none = candidateExportTable(db, QStringLiteral("Nobody"), parseFieldLabels(DefaultFieldLabels));
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->recordCount(), 0);

    // The window's progress bar follows the rows as they are written.
    QTemporaryDir folder;
    StopFlag progress;
    ASSERT_TRUE(writeCandidateWorkbook(*all, folder.filePath("CANDIDATE.xlsx"), {}, progress));
    EXPECT_EQ(progress.lastDone, 4);
    EXPECT_EQ(progress.lastTotal, 4);
}

TEST_F(CandidateOutputTest, PrintedListCarriesItsHeadingsAndNames)
{
    // Keeps the document of the latest print in lastDocument, from which the PDF is written; it
    // has to exist before the first printReport.
    test::RecordingPresenter presenter;
    runState().GORGNAME = QStringLiteral("Riverside Public School");
    const struct
    {
        const char* group;
        const char* heading;
        QStringList names;
        // Names from other groups, which must not reach the page. Chen Wei is in group A, so the
        // list of B may not show him.
        QStringList absent;
    } cases[] = {
        {"", "All Records", {"Aarav Sharma", "Bianca Rossi", "Chen Wei", "Grace O'Malley"}, {}},
        {"B", "Selected Records [B]", {"Bianca Rossi", "Grace O'Malley", "555-0102"}, {"Chen Wei"}},
    };
    for (const auto& c : cases) {
        const QString group = QString::fromLatin1(c.group);
        auto rows = candidatePrintRows(db, group);
        ASSERT_TRUE(rows.ok());
        // Unlike the export table, the print rows keep the database's column names; the captions
        // checked in the PDF are not these names.
        EXPECT_EQ(rows->fieldNames(), (QStringList{"ID", "STID", "NAME", "FATHER", "CLASS", "PHONE"}));
        const Status printed = reportAdapter().printReport(reportOptions(runState()),
                                                           candidateListHeadings(runState().GORGNAME, group),
                                                           CandidateListReport, *rows, PrintFlags{});
        ASSERT_TRUE(printed.ok()) << printed.error().description.toStdString();
        QTemporaryDir dir;
        const QString pdf = dir.filePath("list.pdf");
        ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
        test::keepReportForALook(pdf, QStringLiteral("6STUDENT%1.pdf").arg(group));
        const QString text = test::pdfText(pdf);
        QStringList expected = c.names;
        expected << "Riverside Public School"
                 << "LIST OF RECORDS" << QString::fromLatin1(c.heading) << "CANDIDATE ID"
                 << "CANDIDATE NAME"
                 << "FATHER"
                 << "GROUP"
                 << "OTHER"
                 << "Page 1 of 1";
        for (const QString& e : expected)
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << " in\n" << text.toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(text.contains(a)) << a.toStdString();
        // Candidate-ID order.
        EXPECT_LT(text.indexOf("Bianca Rossi"), text.indexOf("Grace O'Malley"));
    }
    renewReportAdapter();
}

// The new server database gets no T609STUDENT here: the copy has to make the table itself. The
// tests hand over their own rows and leave the four-row fixture aside.
class ServerCopyTest : public test::DataDatabaseTest
{
protected:
    void SetUp() override
    {
        test::DataDatabaseTest::SetUp();
        VENDREL_REQUIRE_PG();
        server = test::PgServer::instance().connect(
            test::PgServer::instance().createDatabase(QStringLiteral("cand")));
        ASSERT_TRUE(server.isOpen());
    }
    // Name and father are variants so that a test can pass Null as well as ''. The fields stand in
    // the order STID, name, father, group, phone.
    static CandidateRow row(const char* stid, const QVariant& name, const QVariant& father, const char* group)
    {
        CandidateRow r;
        r.fields = {QString::fromLatin1(stid), name, father, QString::fromLatin1(group), QStringLiteral("9")};
        return r;
    }
    Connection server;
};

TEST_F(ServerCopyTest, ReplacesTheServerTableInOneTransaction)
{
    const QVariant null(QMetaType::fromType<QString>());
    // Puts X1 in the table first, so that its absence after the second copy shows that the old
    // rows were replaced, not added to.
    ASSERT_TRUE(copyCandidatesToServer(server, {row("X1", "Old", "", "Z")}).ok());
    // B2 stands before B1 on purpose: reading back by ID must give the list's order, not that of
    // the candidate IDs.
    const std::vector<CandidateRow> shown{row("B2", "Grace O'Malley", null, "B"),
                                          row("B1", "Bianca", "", "B"), row("B3", null, "", "B")};
    const Status copied = copyCandidatesToServer(server, shown);
    ASSERT_TRUE(copied.ok()) << copied.error().description.toStdString();
    // In the list's order, a Null father as Null, an empty one as empty; a row without name left out.
    EXPECT_EQ(test::rowTexts(server, "SELECT STID, NAME, FATHER, CLASS FROM T609STUDENT ORDER BY ID"),
              (QStringList{"B2|Grace O'Malley|<null>|B", "B1|Bianca||B"}));

    // A value over the server's 50 characters stops the copy: the table stays as it was.
    const std::vector<CandidateRow> tooLong{row("C1", "Cy", "", "C"),
                                            row("C2", QString(60, QLatin1Char('n')), "", "C")};
    // C1 would fit, but C2 has a name of 60 characters. Neither C1 nor an emptied table may
    // remain, so B2 and B1 are still there.
    EXPECT_FALSE(copyCandidatesToServer(server, tooLong).ok());
    EXPECT_EQ(test::rowTexts(server, "SELECT STID FROM T609STUDENT ORDER BY ID"), (QStringList{"B2", "B1"}));

    // An empty list empties the table.
    ASSERT_TRUE(copyCandidatesToServer(server, {}).ok());
    EXPECT_TRUE(test::rowTexts(server, "SELECT STID FROM T609STUDENT").isEmpty());
}

// The copy does not test whether the table could be made: when the server
// refuses it (here a type of that name stands in its way), the copy goes on
// and fails at emptying the table that is not there.
TEST_F(ServerCopyTest, ARefusedTableIsNotTestedAndTheEmptyingFails)
{
    // PostgreSQL folds unquoted names to lower case and keeps composite types among its relations,
    // so this type takes the very name the table needs.
    ASSERT_TRUE(database().execute(QStringLiteral("CREATE TYPE t609student AS (x INTEGER)"), server).ok());
    const Status copied = copyCandidatesToServer(server, {row("X1", "Ann", "", "Z")});
    ASSERT_FALSE(copied.ok());
    const std::string reason = copied.error().description.toStdString();
    // The emptying's failure ("… is a composite type"), not the creation's refusal ("… already exists").
    EXPECT_NE(reason.find("is a composite type"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("already exists"), std::string::npos) << reason;
}

} // namespace
