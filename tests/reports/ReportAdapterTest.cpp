/*
 * Drives the report adapter from template lookup through preview and PDF export, with SQLite
 * tables as data and a temporary program folder for the files. Export tests write a template,
 * build rows that fill one page each, run the export and read the PDFs back as text; preview tests
 * look at what a recording presenter was handed. Failures are expected in the returned status,
 * with the message list checked to show that nothing was popped up as well. The adapter outlives a
 * single test and holds its last preview, so the fixture renews it before each one. The last tests
 * call the template lookup directly, without the adapter.
 */
#include "../platform/ChildRun.h"
#include "../platform/report/PdfText.h"
#include "ReportTestData.h"

#include "reports/ReportAdapter.h"
#include "reports/ReportTemplateFiles.h"

#include "support/EngineConnection.h"
#include "support/NonRegularFiles.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// One candidate part per page: detail bands of 200 mm, a page per candidate.
const QByteArray CandidateCard = R"({"format": "vendrel-report/1",
  "groups": [{"field": "STID", "newPage": true}],
  "pageHeader": {"height": 10, "elements": [{"text": "{heading1}|{heading2}|{heading3}", "x": 0, "y": 0, "w": 150, "h": 10}]},
  "detail": {"height": 200, "elements": [{"text": "{field:STNAME} part {field:PART}", "x": 0, "y": 0, "w": 150, "h": 10}]},
  "pageFooter": {"height": 8, "elements": [{"text": "Page {page} of {pages}", "x": 0, "y": 0, "w": 60, "h": 8}]}})";

class ReportAdapterTest : public ::testing::Test
{
protected:
    // The site code makes a template named 1000_LIST win over LIST, and the organisation stands in
    // for an empty first heading. Renewing the adapter drops a preview held from an earlier test,
    // which would otherwise be released during this one and upset its count.
    void SetUp() override
    {
        folder.state().siteCodeDigits = QStringLiteral("1000");
        folder.state().GORGNAME = QStringLiteral("Hill School");
        renewReportAdapter();
    }

    QString reports() { return folder.state().reportsFolder; }
    // Built anew from the run state at each call, so a test can change GDATAPATH halfway and the
    // next export sees it.
    ReportOptions options() { return reportOptions(folder.state()); }
    QString dataFolder() { return folder.state().GDATAPATH; }

    // Candidates with their parts: one row, and so one page, per part.
    Recordset candidates(const std::vector<std::pair<QString, int>>& partsPerCandidate,
                         const QString& test = "7")
    {
        // A candidate with three parts gets three rows, numbered 1 to 3. The name is made from the
        // trimmed identifier while STID keeps its blanks, so the trimming of file names can be
        // tested.
        std::vector<QVariantList> rows;
        // Stored newest first, so that the export has to sort them.
        for (auto it = partsPerCandidate.rbegin(); it != partsPerCandidate.rend(); ++it)
            for (int part = 1; part <= it->second; ++part)
                rows.push_back({it->first, QStringLiteral("Name ") + it->first.trimmed(), test, part});
        // The declared column types matter beyond storage: the column list written beside the
        // templates shows TEXT as Text and INTEGER as Number.
        return test::tableRecordset(db.conn, QStringLiteral("CARDS"),
                                    {"STID TEXT", "STNAME TEXT", "EXID INTEGER", "PART INTEGER"}, rows);
    }

    // Twelve pages in all by default. With partsOfC3 = 3 there are thirteen, and the candidates
    // after C3 begin one page later.
    std::vector<std::pair<QString, int>> six(int partsOfC3 = 2)
    {
        return {{"C1", 2}, {"C2", 2}, {"C3", partsOfC3}, {"C4", 2}, {"C5", 2}, {"C6", 2}};
    }

    // Zeros for start, end and step stand for page fields left empty. The recordset is passed by
    // value, yet its copies share one position and sort order: tests that keep their own variable
    // see where the export left it.
    CandidatePdfResult exportCards(Recordset rs, int start = 0, int end = 0, int step = 0)
    {
        CandidatePdfRequest request;
        request.headings = {QString(), QStringLiteral("1"), QStringLiteral("0")};
        request.reportName = QStringLiteral("CARD");
        request.rs = rs;
        request.pageStart = start;
        request.pageEnd = end;
        request.pageStep = step;
        return reportAdapter().exportCandidatePdfs(options(), request);
    }

    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::EngineDatabase db{SqlEngine::Sqlite};
    // Stands in for the preview window: it keeps the last document and its options, and counts the
    // previews shown and released.
    test::RecordingPresenter presenter;
};

TEST_F(ReportAdapterTest, SixCandidatesOfTwoPagesGiveSixFilesEachWithItsOwnCandidate)
{
    test::writeTemplate(reports(), QStringLiteral("CARD"), CandidateCard);
    const CandidatePdfResult done = exportCards(candidates(six()), 0, 0, 2);
    ASSERT_TRUE(done.status.ok()) << done.status.error().description.toStdString();
    // Has to be an ASSERT, as the loop below indexes the list up to 5.
    ASSERT_EQ(done.files.size(), 6);
    for (int i = 1; i <= 6; ++i) {
        // Folder and file names both carry the test number: report CARD of test 7 goes to CARD_7,
        // and candidate C1 to 7_C1.pdf in it.
        const QString path = dataFolder() + QStringLiteral("CARD_7/7_C%1.pdf").arg(i);
        EXPECT_EQ(done.files[i - 1], path);
        ASSERT_EQ(test::pdfPageCount(path), 2) << path.toStdString();
        const QString text = test::pdfText(path);
        EXPECT_TRUE(text.contains(QStringLiteral("Name C%1 part 1").arg(i)));
        EXPECT_TRUE(text.contains(QStringLiteral("Name C%1 part 2").arg(i)));
        // Pages are numbered within the candidate's own file; counted over the whole report, C1
        // would read "Page 2 of 12".
        EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 2")));
        EXPECT_TRUE(
            text.contains(QStringLiteral("Hill School|1|0"))); // the organisation for an empty first heading
        for (int other = 1; other <= 6; ++other) {
            if (other != i) {
                EXPECT_FALSE(text.contains(QStringLiteral("Name C%1").arg(other))) << path.toStdString();
            }
        }
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ReportAdapterTest, ACandidateWithAPageMoreKeepsItAndTheNextKeepsOnlyItsOwn)
{
    test::writeTemplate(reports(), QStringLiteral("CARD"), CandidateCard);
    // C3 fills pages 5 to 7 and C4 begins at 8, although the step says 2. Cutting by the step
    // alone would make the fourth file from pages 7 and 8, giving it the last page of C3 and only
    // the first of C4.
    const CandidatePdfResult done = exportCards(candidates(six(3)), 0, 0, 2);
    ASSERT_EQ(done.files.size(), 6);
    const QString c3 = dataFolder() + QStringLiteral("CARD_7/7_C3.pdf");
    const QString c4 = dataFolder() + QStringLiteral("CARD_7/7_C4.pdf");
    EXPECT_EQ(test::pdfPageCount(c3), 3);
    EXPECT_TRUE(test::pdfText(c3, 3).contains(QStringLiteral("Name C3 part 3")));
    EXPECT_EQ(test::pdfPageCount(c4), 2);
    const QString fourth = test::pdfText(c4);
    EXPECT_TRUE(fourth.contains(QStringLiteral("Name C4 part 1")));
    EXPECT_FALSE(fourth.contains(QStringLiteral("Name C3")));
    // The last file shows whether the shift caused by C3 was carried through to the end: cut by
    // the step, it would hold pages 11 and 12, the first of which belongs to C5.
    EXPECT_FALSE(
        test::pdfText(dataFolder() + QStringLiteral("CARD_7/7_C6.pdf")).contains(QStringLiteral("Name C5")));
}

TEST_F(ReportAdapterTest, PageFieldsChooseTheCandidatesByWhereTheirPartBegins)
{
    test::writeTemplate(reports(), QStringLiteral("CARD"), CandidateCard);
    // Whole report: C1 pages 1-2, C2 3-4, C3 5-6, C4 7-8 ...
    Recordset rs = candidates(six());
    // A candidate is taken when its first page lies from 3 to 6. C2 begins at 3 and C3 at 5, while
    // C1 at 1 and C4 at 7 fall outside.
    const CandidatePdfResult done = exportCards(rs, 3, 6, 2);
    ASSERT_TRUE(done.status.ok());
    EXPECT_EQ(done.files, (QStringList{dataFolder() + "CARD_7/7_C2.pdf", dataFolder() + "CARD_7/7_C3.pdf"}));
    // Left at the last candidate exported, sorted by candidate.
    EXPECT_EQ(rs.text(QStringLiteral("STID")), QStringLiteral("C3"));
    // The rows were stored from C6 down, so finding C1 first shows that the sorting done by the
    // export stays in the caller's recordset.
    rs.moveFirst();
    EXPECT_EQ(rs.text(QStringLiteral("STID")), QStringLiteral("C1"));
}

TEST_F(ReportAdapterTest, WithoutPageFieldsTheRecordsEndAtTheirEnd)
{
    test::writeTemplate(reports(), QStringLiteral("CARD"), CandidateCard);
    Recordset rs = candidates(six());
    const CandidatePdfResult done = exportCards(rs);
    EXPECT_EQ(done.files.size(), 6);
    // Without a page range the export runs through the records and leaves the position past the
    // last one, unlike a run with a range, which stops on its last candidate.
    EXPECT_TRUE(rs.eof());
}

// No candidates: nothing to split, and no folder left behind that would
// suggest files were written.
TEST_F(ReportAdapterTest, NoRecordsWriteNoFileAndNoFolder)
{
    test::writeTemplate(reports(), QStringLiteral("CARD"), CandidateCard);
    const CandidatePdfResult done = exportCards(candidates({}));
    // An empty set counts as success with an empty file list, not as an error.
    ASSERT_TRUE(done.status.ok()) << done.status.error().description.toStdString();
    EXPECT_TRUE(done.files.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("CARD_7")));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ReportAdapterTest, IdentifiersMakeSafeFileNamesAndEmptyCandidatesNoFile)
{
    test::writeTemplate(reports(), QStringLiteral("CARD"), CandidateCard);
    // Four identifiers give three files. The empty one is passed over, " C7 " loses its blanks,
    // and slash, colon and star each become an underscore, so "../../etc" turns into ".._.._etc".
    const CandidatePdfResult done =
        exportCards(candidates({{"", 1}, {" C7 ", 1}, {"../../etc", 1}, {"a:b*c", 1}}, QStringLiteral("7")));
    ASSERT_TRUE(done.status.ok());
    const QString folderPath = dataFolder() + QStringLiteral("CARD_7/");
    EXPECT_EQ(QDir(folderPath).entryList(QDir::Files, QDir::Name),
              (QStringList{"7_.._.._etc.pdf", "7_C7.pdf", "7_a_b_c.pdf"}));
    // Looks at the data folder itself: a slash kept in an identifier would be read as part of the
    // path and could put the file outside CARD_7.
    EXPECT_EQ(QDir(dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"CARD_7"});
    EXPECT_TRUE(test::pdfText(folderPath + "7_C7.pdf").contains(QStringLiteral("Name C7 part 1")));
}

// The adapter shows nothing itself: its failures come back with the text
// the window shows.
TEST_F(ReportAdapterTest, ExportFailuresComeBackWithTheirMessage)
{
    // No template: the message with the path, nothing written.
    CandidatePdfResult done = exportCards(candidates(six()));
    ASSERT_FALSE(done.status.ok());
    EXPECT_EQ(done.status.error().description,
              QStringLiteral("REPORT FILE NOT FOUND.\n") + reports() + "CARD.json");
    EXPECT_EQ(done.status.error().number, 53);
    // The missing template is noticed before the column list is written, so a failed lookup leaves
    // no TTX file behind.
    EXPECT_FALSE(QFileInfo::exists(reports() + "TTX/CARD.TTX"));

    // A data folder that cannot take the folder of the files.
    test::writeTemplate(reports(), QStringLiteral("CARD"), CandidateCard);
    // A plain file where a folder is needed makes creating blocked/CARD_7 fail without relying on
    // access rights, which may not hold back every user.
    QFile blocker(folder.path() + "blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    folder.state().GDATAPATH = folder.path() + "blocked/";
    // Reads the CARDS table that candidates() filled at the start of this test.
    Recordset rs = Recordset::open(db.conn, QStringLiteral("SELECT * FROM CARDS")).value();
    done = exportCards(rs);
    ASSERT_FALSE(done.status.ok());
    EXPECT_TRUE(done.files.isEmpty());
    EXPECT_TRUE(done.status.error().description.contains(QStringLiteral("blocked/CARD_7")))
        << done.status.error().description.toStdString();

    // Data without a candidate field names no file.
    folder.state().GDATAPATH = folder.path() + "DATA/";
    // The data folder is usable again and EXID is present, so the missing candidate field is what
    // remains to be refused.
    Recordset noCandidate =
        test::tableRecordset(db.conn, "NOCAND", {"NAME TEXT", "EXID INTEGER"}, {{"x", 1}});
    // The template names no field, so it cannot itself fail against this table.
    test::writeTemplate(reports(), QStringLiteral("PLAIN"), R"({"format": "vendrel-report/1"})");
    CandidatePdfRequest request;
    request.reportName = QStringLiteral("PLAIN");
    request.rs = noCandidate;
    done = reportAdapter().exportCandidatePdfs(options(), request);
    ASSERT_FALSE(done.status.ok());
    EXPECT_TRUE(done.status.error().description.contains(QStringLiteral("candidate")));
    EXPECT_TRUE(messages.shown.isEmpty());
}

// The program's reports take their folders, site and organisation from the
// run state; the site code as template names carry it.
TEST(ReportOptionsOfTheRun, TakeTheFoldersSiteAndOrganisation)
{
    test::TempProgramFolder folder;
    RunState& state = folder.state();
    state.GORGNAME = QStringLiteral("Hill School");
    const ReportOptions options = reportOptions(state);
    EXPECT_EQ(options.reportFolder, state.reportsFolder);
    EXPECT_EQ(options.dataFolder, state.GDATAPATH);
    EXPECT_EQ(options.organisation, QStringLiteral("Hill School"));
    EXPECT_TRUE(options.shippedFolder.endsWith(QStringLiteral("reports/")))
        << options.shippedFolder.toStdString();

    // The digits already shown win over the installed code, as in 77 over 0042. Otherwise the
    // installed code is trimmed and, when it is a number, loses its leading zeros: " 0042 " gives
    // 42, while AB12 stays as it is.
    const struct
    {
        const char* shown; // siteCodeDigits, set once the main window has shown it
        const char* installed;
        const char* expected;
    } cases[] = {
        {"", "1000", "1000"},
        {"", " 0042 ", "42"},
        {"", "AB12", "AB12"},
        {"77", "0042", "77"},
    };
    for (const auto& c : cases) {
        state.siteCodeDigits = QString::fromLatin1(c.shown);
        state.install.siteCode = QString::fromLatin1(c.installed);
        EXPECT_EQ(reportOptions(state).siteCode, QString::fromLatin1(c.expected)) << c.installed;
    }
}

TEST(ReportFields, CandidateAndTestFieldsAreTheLastOfTheirNames)
{
    test::EngineDatabase db{SqlEngine::Sqlite};
    // The table stays empty, as the fields are found from the column names alone. It holds two
    // names of each sort: STID is taken over FRMID, and EID over EXID, the later column both
    // times.
    QSqlQuery(db.conn.database())
        .exec("CREATE TABLE T (FRMID TEXT, EXID INTEGER, STID TEXT, EID INTEGER, NAME TEXT)");
    Recordset rs = Recordset::open(db.conn, QStringLiteral("SELECT * FROM T")).value();
    EXPECT_EQ(candidateFieldOf(rs), QStringLiteral("STID"));
    EXPECT_EQ(testFieldOf(rs), QStringLiteral("EID"));
    // With neither sort of column present the answer is an empty name, not an error.
    Recordset none = Recordset::open(db.conn, QStringLiteral("SELECT NAME FROM T")).value();
    EXPECT_TRUE(candidateFieldOf(none).isEmpty());
    EXPECT_TRUE(testFieldOf(none).isEmpty());
}

TEST_F(ReportAdapterTest, PreviewTakesTheSiteVariantFirstAndHoldsItsWindow)
{
    // The title tells which of the two template files was used. It is filled in by a plain replace
    // of %1, which leaves the braces of the headings untouched.
    const QByteArray list = R"({"format": "vendrel-report/1", "title": "%1",
      "pageHeader": {"height": 10, "elements": [{"text": "{heading1}|{heading2}|{heading3}", "x": 0, "y": 0, "w": 150, "h": 10}]},
      "detail": {"height": 8, "elements": [{"field": "STNAME", "x": 0, "y": 0, "w": 60, "h": 8}]}})";
    test::writeTemplate(reports(), QStringLiteral("LIST"), QByteArray(list).replace("%1", "plain"));
    Recordset rs = candidates(six());

    ASSERT_TRUE(reportAdapter()
                    .printReport(options(),
                                 {QString(), QStringLiteral("It's \"ours\""), QStringLiteral("11")},
                                 QStringLiteral("LIST"), rs, PrintFlags{false, false, true})
                    .ok());
    // The window title is the name of the template found, so it changes to 1000_LIST once the
    // site's own template exists.
    EXPECT_EQ(presenter.lastOptions.title, QStringLiteral("LIST"));
    EXPECT_FALSE(presenter.lastOptions.printButtons);
    EXPECT_TRUE(presenter.lastOptions.exportButton);
    EXPECT_EQ(presenter.lastDocument->reportTemplate().title, QStringLiteral("plain"));
    // Headings as given, quotes and all; the organisation for an empty first one.
    EXPECT_EQ(presenter.lastDocument->pageTexts(0).first(), QStringLiteral("Hill School|It's \"ours\"|11"));

    // Nothing else changes between the two calls: the caller still asks for LIST, and the site
    // code with an underscore in front of that name is tried first.
    test::writeTemplate(reports(), QStringLiteral("1000_LIST"), QByteArray(list).replace("%1", "site"));
    ASSERT_TRUE(reportAdapter().printReport(options(), {}, QStringLiteral("LIST"), rs, PrintFlags{}).ok());
    EXPECT_EQ(presenter.lastOptions.title, QStringLiteral("1000_LIST"));
    EXPECT_EQ(presenter.lastDocument->reportTemplate().title, QStringLiteral("site"));
    // The column list of the data, under the resolved name.
    QFile ttx(reports() + "TTX/1000_LIST.TTX");
    ASSERT_TRUE(ttx.open(QIODevice::ReadOnly));
    // One line per column in the order of the table: name, tab, type.
    EXPECT_EQ(QString::fromUtf8(ttx.readAll()),
              QStringLiteral("STID\tText\nSTNAME\tText\nEXID\tNumber\nPART\tNumber\n"));
    // The first preview went when the second came; the second goes with its adapter.
    EXPECT_EQ(presenter.released, 1);
    renewReportAdapter();
    EXPECT_EQ(presenter.released, 2);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// The progress of a PDF export starts at 0 of the record count and climbs
// with each candidate's records to the count.
TEST_F(ReportAdapterTest, PdfProgressRunsFromNoneToEveryRecord)
{
    test::writeTemplate(reports(), QStringLiteral("CARD"), CandidateCard);
    // Keeps the numbers and the texts apart, and a text only when it is not empty, so that a
    // candidate's number sent along with the progress would show up in texts.
    class Steps : public ProgressObserver
    {
    public:
        void progress(int done, int total, const QString& what) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
            if (!what.isEmpty()) texts << what;
        }
        QStringList seen, texts;
    } steps;
    CandidatePdfRequest request;
    request.reportName = QStringLiteral("CARD");
    request.rs = candidates({{"C1", 2}, {"C2", 1}, {"C3", 2}});
    request.progress = &steps;
    const CandidatePdfResult done = reportAdapter().exportCandidatePdfs(options(), std::move(request));
    ASSERT_TRUE(done.status.ok()) << done.status.error().description.toStdString();
    EXPECT_EQ(done.files.size(), 3);
    // The parts are 2, 1 and 2, so the count after each candidate is 2, 3 and 5. The step is
    // counted in records, not in files, and the opening 0/5 comes before the first file.
    EXPECT_EQ(steps.seen, (QStringList{"0/5", "2/5", "3/5", "5/5"}));
    // Only the bar moves: the progress line gets no candidate's number.
    EXPECT_TRUE(steps.texts.isEmpty()) << steps.texts.join('|').toStdString();
}

// A column list that cannot be written (a file stands where its folder
// goes) is told with its cause, and the report is previewed all the same.
TEST_F(ReportAdapterTest, AColumnListThatCannotBeWrittenIsToldAndTheReportGoesOn)
{
    test::writeTemplate(reports(), QStringLiteral("LIST"), R"({"format": "vendrel-report/1",
      "detail": {"height": 8, "elements": [{"field": "STNAME", "x": 0, "y": 0, "w": 60, "h": 8}]}})");
    QFile blocker(reports() + "TTX");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Recordset rs = candidates(six());
    ASSERT_TRUE(reportAdapter().printReport(options(), {}, QStringLiteral("LIST"), rs, PrintFlags{}).ok());
    EXPECT_EQ(presenter.shown, 1);
    // Here the adapter does show a message itself: the report succeeds, so its status has no room
    // for the warning.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    // Only the path and the colon are compared; the wording of the cause after them is left open.
    EXPECT_TRUE(messages.shown[0].text.startsWith(reports() + "TTX/LIST.TTX: "))
        << messages.shown[0].text.toStdString();
}

TEST_F(ReportAdapterTest, PreviewFailuresComeBackWithTheirCause)
{
    Recordset rs = candidates(six());
    // The cases fail at successive stages: no file of that name, a file that is not whole JSON,
    // and a valid template whose field SCORE is not in the CARDS table. A name that climbs out of
    // the report folder is answered like a missing one. Elements are counted from 1 in the
    // message.
    struct Case
    {
        const char* name;
        QByteArray json; // empty: no template
        QStringList expected;
    } cases[] = {
        {"NOPE", {}, {"REPORT FILE NOT FOUND.\n", "REPORTS/NOPE.json"}},
        {"../CARD", {}, {"REPORT FILE NOT FOUND."}},
        {"BADJSON", "{\"format\": \"vendrel-report/1\",", {"BADJSON.json", "not valid JSON"}},
        {"BADFIELD",
         R"({"format": "vendrel-report/1", "detail": {"height": 8, "elements": [{"field": "SCORE", "x": 0, "y": 0, "w": 60, "h": 8}]}})",
         {"BADFIELD.json", "detail element 1", "field \"SCORE\""}},
    };
    for (const Case& c : cases) {
        // For a case without JSON nothing is written, so the lookup itself has to fail.
        if (!c.json.isEmpty()) test::writeTemplate(reports(), QString::fromLatin1(c.name), c.json);
        const Status st =
            reportAdapter().printReport(options(), {}, QString::fromLatin1(c.name), rs, PrintFlags{});
        ASSERT_FALSE(st.ok()) << c.name;
        for (const QString& part : c.expected)
            EXPECT_TRUE(st.error().description.contains(part)) << st.error().description.toStdString();
    }
    // Checked after the loop, so it holds for the whole table: none of the failures got as far as
    // a preview.
    EXPECT_EQ(presenter.shown, 0);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(reports() + "TTX/NOPE.TTX"));
}

// A template's name in the report folder may hold anything: a pipe or a
// device there is refused at once, naming what it is, and so is a file far
// larger than any template, whether or not a shipped copy of that name is
// there to compare it with. Each report runs in a child stopped after a few
// seconds, as a read that waits or never ends would not finish.
TEST_F(ReportAdapterTest, ATemplateThatIsNoTemplateFileIsRefusedAtOnce)
{
    Recordset rs = candidates({{"C1", 1}});
    QTemporaryDir shipped;
    ASSERT_TRUE(QDir().mkpath(reports()));
    // Numbers the names across both rounds, so a special file left by one report is never met by
    // the next.
    int made = 0;
    for (const bool withShippedCopy : {false, true}) {
        ReportOptions opts = options();
        // An empty shipped folder means there is no copy to compare with. In the second round a
        // valid copy lies there, which must not be read as a reason to open or replace the special
        // file.
        opts.shippedFolder = withShippedCopy ? shipped.path() + "/" : QString();
        for (const test::SpecialFile& special : test::specialFiles()) {
            const QString name = QStringLiteral("SPECIAL%1").arg(made++);
            if (withShippedCopy) test::writeTemplate(opts.shippedFolder, name, CandidateCard);
            const QString path = reports() + name + ".json";
            ASSERT_TRUE(special.make(path)) << special.name;
            SCOPED_TRACE(std::string(special.name) + (withShippedCopy ? " beside a shipped copy" : ""));
            // The child hands its result back through the outcome it is given. There succeeded
            // means that the report was refused, and the description carries the error text to
            // compare.
            const test::ChildOutcome o = test::runInChild(
                [&](test::ChildOutcome& out) {
                    const Status st = reportAdapter().printReport(opts, {}, name, rs, PrintFlags{});
                    out.succeeded = !st.ok();
                    if (!st) test::describe(out, st.error());
                },
                5);
            // Comes first, because the other values say nothing about a child that had to be
            // stopped.
            ASSERT_TRUE(o.finished) << "it waited or read without end";
            EXPECT_TRUE(o.succeeded) << "the report was shown";
            EXPECT_TRUE(QString::fromUtf8(o.description).contains(test::specialFileRefusal(path, special)))
                << o.description;
            // Tighter than the limit of 5 seconds, so a refusal that comes only after some waiting
            // fails as well.
            EXPECT_LT(o.wallSeconds, 2.0);
        }
        // A file past the bound: a template's opening, then blanks.
        const QString name = QStringLiteral("HUGE%1").arg(made++);
        if (withShippedCopy) test::writeTemplate(opts.shippedFolder, name, CandidateCard);
        QByteArray huge = CandidateCard;
        // Blanks after the closing brace are allowed in JSON, so the text would still parse and
        // the size is the one thing to refuse. The file exceeds the bound by the length of the
        // card.
        huge.append(QByteArray(report::MaxReportTemplateBytes, ' '));
        test::writeTemplate(reports(), name, huge);
        const Status st = reportAdapter().printReport(opts, {}, name, rs, PrintFlags{});
        ASSERT_FALSE(st.ok());
        EXPECT_TRUE(st.error().description.contains(name + ".json is larger than"))
            << st.error().description.toStdString();
        // The shipped copy in the second round is much smaller, so an unchanged size shows that it
        // was not written over the office's file.
        QFile kept(reports() + name + ".json");
        EXPECT_EQ(kept.size(), huge.size()) << "the file was replaced";
    }
    // Covers the oversized files, whose reports are run directly here and not in a child.
    EXPECT_EQ(presenter.shown, 0);
}

TEST_F(ReportAdapterTest, SubreportsAreBoundByName)
{
    test::writeTemplate(reports(), QStringLiteral("WITHSUB"), R"({"format": "vendrel-report/1",
      "groups": [{"field": "STID", "newPage": true, "footer": {"height": 30, "elements": [
        {"type": "subreport", "name": "6PFMSUB1", "x": 0, "y": 0, "w": 100, "h": 30}]}}],
      "detail": {"height": 8, "elements": [{"field": "STNAME", "x": 0, "y": 0, "w": 60, "h": 8}]},
      "subreports": [{"name": "6PFMSUB1", "linkField": "STID",
        "detail": {"height": 5, "elements": [{"text": "{field:EXNAME}: {field:MYMK}", "x": 0, "y": 0, "w": 60, "h": 5}]}}]})");
    Recordset rs = candidates({{"C1", 1}, {"C2", 1}});
    // The rows of C1 are split by one of C2, so the link on STID has to pick rows by value and not
    // take a run of neighbours.
    Recordset sub =
        test::tableRecordset(db.conn, "SUB", {"STID TEXT", "EXNAME TEXT", "MYMK REAL"},
                             {{"C1", "Term 1", 40.5}, {"C2", "Term 1", 30.0}, {"C1", "Term 2", 41.0}});
    // The second binding has neither name nor data and must not make the report fail.
    ASSERT_TRUE(reportAdapter()
                    .printReportWithSubreports(options(), {}, QStringLiteral("WITHSUB"), rs,
                                               {{QStringLiteral("6PFMSUB1"), sub}, {QString(), Recordset()}})
                    .ok());
    // Unlike printReport, this call passes no title and leaves the print buttons on.
    EXPECT_TRUE(presenter.lastOptions.title.isEmpty());
    EXPECT_TRUE(presenter.lastOptions.printButtons);
    // Each page gets only the rows of its own candidate, in stored order. Numbers print without
    // needless decimals: 40.5 stays, 41.0 becomes 41.
    EXPECT_EQ(presenter.lastDocument->pageTexts(0), (QStringList{"Name C1", "Term 1: 40.5", "Term 2: 41"}));
    EXPECT_EQ(presenter.lastDocument->pageTexts(1), (QStringList{"Name C2", "Term 1: 30"}));
    // The data of a subreport gets a column list too, under the subreport's name.
    EXPECT_TRUE(QFileInfo::exists(reports() + "TTX/6PFMSUB1.TTX"));
}

TEST(ReportTemplateFiles, ShippedTemplatesAreCopiedWhereMissingAndKeptWhereChanged)
{
    QTemporaryDir shipped, reports;
    // The content is no JSON on purpose: the lookup copies the bytes and does not parse them.
    test::writeTemplate(shipped.path() + "/", QStringLiteral("61T1S"), "shipped");
    // REPORTS does not exist yet, so the lookup has to create it before copying.
    const QString folder = reports.path() + "/REPORTS/";
    auto found = findReportTemplate(folder, QStringLiteral("1000"), QStringLiteral("61T1S"), shipped.path());
    ASSERT_TRUE(found);
    // No 1000_61T1S exists in either folder, so the plain name is the one reported.
    EXPECT_EQ(found->reportName, QStringLiteral("61T1S"));
    QFile copy(folder + "61T1S.json");
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    EXPECT_EQ(copy.readAll(), QByteArray("shipped"));
    copy.resize(0);
    copy.write("changed by the office");
    copy.close();
    // Called for its effect on the folder: a second lookup must leave the changed file alone. No
    // list of earlier versions lies in the shipped folder here, so nothing marks the text as an
    // old release.
    findReportTemplate(folder, QStringLiteral("1000"), QStringLiteral("61T1S"), shipped.path());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("changed by the office"));
    // A name found in neither folder gives an empty result.
    EXPECT_FALSE(findReportTemplate(folder, QStringLiteral("1000"), QStringLiteral("NONE"), shipped.path()));
}

TEST(ReportTemplateFiles, AnUnchangedEarlierShippedCopyIsRenewedAndAnyOtherKept)
{
    // Gives the hash as lower-case hex, the form in which the list of shipped versions holds it.
    auto sha = [](const QByteArray& text) {
        return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
    };
    QTemporaryDir shipped;
    test::writeTemplate(shipped.path() + "/", QStringLiteral("61T1S"), "current");
    {
        // The inner block closes the file, and so writes it out, before the lookup reads it.
        QFile list(shipped.filePath(QString::fromLatin1(ShippedVersionsFile)));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // The lines have the form that sha256sum writes: hash, blank, then a second blank or a
        // star, then the file name. The second release uses the star, so both forms are read.
        list.write(sha("first release") + "  61T1S.json\n" + sha("second release") + " *61T1S.json\n" +
                   sha("current") + "  61T1S.json\n" + sha("chart release") + "  6CHART.json\n");
    }
    // A file is replaced only if its hash stands in the list beside its own name. "chart release"
    // is listed, but for 6CHART.json, so it stays; one added line break gives another hash, and
    // that file stays too.
    struct Case
    {
        const char* installed;
        const char* expected;
    } const cases[] = {
        {"first release", "current"},
        {"second release", "current"},
        {"first release\n", "first release\n"}, // one byte changed by the office
        {"chart release", "chart release"},     // another template's earlier version
        {"current", "current"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a copy renewed in one does not reach the next.
        QTemporaryDir reports;
        const QString folder = reports.path() + "/REPORTS/";
        test::writeTemplate(folder, QStringLiteral("61T1S"), c.installed);
        auto found =
            findReportTemplate(folder, QStringLiteral("1000"), QStringLiteral("61T1S"), shipped.path());
        ASSERT_TRUE(found) << c.installed;
        QFile copy(found->path);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray(c.expected)) << "installed: " << c.installed;
    }
}

} // namespace
