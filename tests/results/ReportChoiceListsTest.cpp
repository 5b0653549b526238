// The report-kind, export-type and report lists, the template label and the
// results window's settings.

#include "ResultsTestData.h"

#include "core/RunState.h"
#include "results/ReportChoiceLists.h"
#include "results/ResultsSettings.h"
#include "support/DocumentedBlock.h"
#include "support/EngineConnection.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::results;

namespace {

// Keeps list order and duplicates, so comparing the result with a literal QStringList checks the
// order and the number of entries as well as the codes.
QStringList values(const QList<ListChoice>& list)
{
    QStringList v;
    for (const ListChoice& c : list)
        v << c.value;
    return v;
}

// The counterpart for the visible texts. Tests compare codes and captions separately where one of
// the two is enough to pin a list.
QStringList captions(const QList<ListChoice>& list)
{
    QStringList v;
    for (const ListChoice& c : list)
        v << c.caption;
    return v;
}

} // namespace

TEST(ExportTypes, DependOnTheReportKindAndTheExportFormat)
{
    // The expected lists stand in parentheses because the preprocessor does not treat braces as
    // grouping: the commas inside would otherwise split the macro's arguments.
    EXPECT_EQ(captions(exportTypes("0", ExportFormat::Access)),
              (QStringList{"ACCESS- Full Details", "ACCESS- Candidate Summary", "ACCESS- Test Summary",
                           "ACCESS- Test Details"}));
    EXPECT_EQ(values(exportTypes("1", ExportFormat::Access)), (QStringList{"2", "3", "4", "5"}));
    EXPECT_EQ(values(exportTypes("2", ExportFormat::Access)), (QStringList{"11", "12", "14", "15"}));
    // Type 13 comes last, out of numeric order, and its caption below starts with "Access-"
    // although the format asked for is Excel. The prefix of a caption therefore can't be used to
    // tell which format was chosen.
    EXPECT_EQ(values(exportTypes("6", ExportFormat::Excel)), (QStringList{"11", "12", "14", "15", "13"}));
    EXPECT_EQ(captions(exportTypes("6", ExportFormat::Excel)),
              (QStringList{"EXCEL- Question Response Data", "EXCEL- Question Response R/W/L/C",
                           "EXCEL- Question Wise Score", "EXCEL- Topic Wise Score",
                           "Access- Question Response Data"}));
    // Under CSV, kind 0 starts with type 1, which keeps its "Access-" caption, while type 2 takes
    // the prefix of the format.
    const auto csv = exportTypes("0", ExportFormat::Csv);
    // Fatal on purpose: the next two lines index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(csv.size(), 5);
    EXPECT_EQ(csv[0], (ListChoice{"1", "Access- Full Details"}));
    EXPECT_EQ(csv[1], (ListChoice{"2", "CSV- Full Details"}));
    EXPECT_EQ(exportTypes("3", ExportFormat::Xml),
              QList<ListChoice>{(ListChoice{"31", "XML- Statistical Data"})});
    EXPECT_EQ(exportTypes("9", ExportFormat::Xml),
              QList<ListChoice>{(ListChoice{"91", "XML- Statistical Data"})});
    EXPECT_EQ(values(exportTypes("8", ExportFormat::DBase3)), QStringList{"81"});
    // With no report kind chosen there is nothing to offer, and the result is an empty list, not a
    // default one.
    EXPECT_TRUE(exportTypes("", ExportFormat::Csv).isEmpty());

    // Report kinds in list order, each offering at least one export type.
    EXPECT_EQ(values(reportKinds()), (QStringList{"0", "1", "2", "4", "6", "5", "3", "9", "7", "8"}));
    // Walks the real list of kinds, so a kind added there without export types for Excel fails
    // here, with its code in the message.
    for (const ListChoice& kind : reportKinds())
        EXPECT_FALSE(exportTypes(kind.value, ExportFormat::Excel).isEmpty()) << kind.value.toStdString();
}

TEST(ExportTypes, EnableTheirOptions)
{
    // One export type with the three flags expected for it. Type 14, for example, allows form data
    // and sheets but no blueprint, and type 15 form data alone. The empty type stands for no
    // choice and enables none of them.
    struct Case
    {
        const char* type;
        bool formData, sheets, blueprint;
    } cases[] = {
        {"", false, false, false},  {"1", false, false, false},  {"3", true, false, false},
        {"5", true, false, false},  {"11", true, true, true},    {"13", true, true, true},
        {"14", true, true, false},  {"15", true, false, false},  {"31", false, false, false},
        {"41", true, false, false}, {"91", false, false, false},
    };
    for (const Case& c : cases) {
        // The code is kept as a plain C string in the table so that it can be streamed into the
        // failure messages; it becomes a QString only for the call.
        const ExportOptionsEnabled e = exportOptionsFor(QString::fromLatin1(c.type));
        EXPECT_EQ(e.attachFormData, c.formData) << c.type;
        EXPECT_EQ(e.exportSheets, c.sheets) << c.type;
        EXPECT_EQ(e.blueprint, c.blueprint) << c.type;
    }
    EXPECT_TRUE(exportUsableBeforeSearch("2"));
    EXPECT_TRUE(exportUsableBeforeSearch("6"));
    EXPECT_FALSE(exportUsableBeforeSearch("0"));
}

// The test works in two stages: it looks for two shipped reports first, then replaces the whole
// group with known rows. The order matters, because the shipped rows are gone after the DELETE.
TEST(ReportList, OffersTheRowsOfTheKindsGroupSortedByTitle)
{
    test::TempProgramFolder folder;
    test::ScoreTestDatabase db(SqlEngine::Sqlite);
    ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
    // The shipped mark list and performance report are offered for their kinds.
    EXPECT_TRUE(values(*reportList(db.conn, "0")).contains("61T1S"));
    EXPECT_TRUE(values(*reportList(db.conn, "6")).contains("6PERFORMANCE"));

    // Empties group 601 so that the lists below can be compared whole; shipped rows would
    // otherwise show up among the expected ones.
    db.exec("DELETE FROM T000MASTER WHERE MSTID=601");
    // CRIT4 comes back as the value and NAME as the caption. Zeta has the lower ID and is inserted
    // first, so an order by ID or by insertion would fail the title order expected below. The
    // hidden row differs from Zeta in CRIT2 alone besides its names and ID, which shows that CRIT2
    // = 1 keeps a row out.
    db.exec("INSERT INTO T000MASTER (MSTID, ID, NAME, CRIT1, CRIT2, CRIT3, CRIT4) VALUES "
            "(601, 1, 'Zeta list', 1, 0, 0, 'ZETA'), (601, 2, 'Alpha list', 1, 0, 4, 'ALPHA'), "
            "(601, 3, 'Hidden list', 1, 1, 0, 'HIDDEN'), (601, 4, 'Responses', 2, 0, 1, 'RESP'), "
            "(601, 5, 'Performance', 2, 0, 2, 'PERF'), (601, 6, 'Absent', 5, 0, 0, 'ABS')");
    EXPECT_EQ(*reportList(db.conn, "0"), (QList<ListChoice>{{"ALPHA", "Alpha list"}, {"ZETA", "Zeta list"}}));
    // Kind 1 offers the same rows as kind 0. Alpha has CRIT3 = 4 and Zeta 0, so CRIT3 does not
    // separate rows for these two kinds.
    EXPECT_EQ(values(*reportList(db.conn, "1")), (QStringList{"ALPHA", "ZETA"}));
    // Kinds 2 and 6 both draw on rows with CRIT1 = 2, and here CRIT3 does decide: 1 goes to kind 2
    // and 2 to kind 6.
    EXPECT_EQ(values(*reportList(db.conn, "2")), QStringList{"RESP"});
    EXPECT_EQ(values(*reportList(db.conn, "6")), QStringList{"PERF"});
    EXPECT_EQ(values(*reportList(db.conn, "8")), QStringList{"ABS"});
    EXPECT_TRUE(reportList(db.conn, "")->isEmpty());
}

// The row the template documentation tells an operator to add puts the
// template into the list of its report kind.
TEST(ReportList, TheDocumentedRowOffersANewTemplate)
{
    // The SQL is taken from the documentation itself, so editing the documented row changes what
    // this test runs. Renaming that heading or file means changing the arguments here too.
    const QString row =
        test::documentedBlock("report-templates.md", "## A template in the results window's list", "sql");
    // Stops before the statement is used: chopped(1) below needs at least one character to remove.
    ASSERT_FALSE(row.isEmpty());

    test::TempProgramFolder folder;
    test::ScoreTestDatabase db(SqlEngine::Sqlite);
    ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
    // Checked before the insert, so that finding the template afterwards proves the documented row
    // put it there.
    EXPECT_FALSE(values(*reportList(db.conn, "0")).contains("CLASSLIST"));
    // trimmed() has to come first: with a line end still in place, chopped(1) would remove that
    // and leave the semicolon.
    db.exec(row.trimmed().chopped(1)); // without its ";"
    EXPECT_TRUE(reportList(db.conn, "0")->contains(ListChoice{"CLASSLIST", "Class list with shares"}));
    EXPECT_FALSE(values(*reportList(db.conn, "2")).contains("CLASSLIST"));
}

TEST(TemplateLabel, TakesTheSiteVariantWhenTheFolderHoldsIt)
{
    QTemporaryDir dir;
    // The folder carries its closing slash because file names are appended to it directly, as in
    // the line that builds the variant's path.
    const QString folder = dir.path() + "/";
    // Same call as after the file is made; here the folder is still empty, so the plain template
    // name comes back.
    EXPECT_EQ(templateLabel("MARKS", "1234", folder), "MARKS");
    QFile f(folder + "1234_MARKS.json");
    // Opening for writing creates the file, and it stays empty: the label depends on the file
    // being there, not on its content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(templateLabel("MARKS", "1234", folder), "1234_MARKS");
    // The leading zero of the site code is dropped before the file name is formed, so 01234 finds
    // 1234_MARKS.json as well.
    EXPECT_EQ(templateLabel("MARKS", "01234", folder), "1234_MARKS");
    // The variant is looked up per template: a file for MARKS has no effect on OTHER.
    EXPECT_EQ(templateLabel("OTHER", "1234", folder), "OTHER");
    EXPECT_EQ(templateLabel("", "1234", folder), "---");
}

TEST(AnalysisKinds, EachKindRunsItsSearchAndAnUnknownOneSaysSo)
{
    test::ScoreTestDatabase db(SqlEngine::Sqlite);
    ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
    NoProgress progress;
    AnalysisSearchRequest request; // nothing ticked
    auto unknown = searchAnalysisKind(db.conn, QStringLiteral("X"), request, progress);
    // An unknown kind is reported as a failed result, unlike a known kind that finds nothing,
    // which succeeds with a message.
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.error().description.contains("not available in this version"));
    // The listings of kinds 5 and 7 find nothing without a ticked test.
    for (const char* kind : {"5", "7"}) {
        auto r = searchAnalysisKind(db.conn, QString::fromLatin1(kind), request, progress);
        ASSERT_TRUE(r.ok()) << kind << r.error().description.toStdString();
        // The result set is open though it has no rows. That separates a listing that ran and
        // found nothing from a search that ended before it had a result set.
        EXPECT_TRUE(r->rows.isOpen()) << kind;
        EXPECT_EQ(r->progressText, "RECORDS NOT FOUND!") << kind;
    }
    // With a ticked test they list its score rows and key rows.
    db.addTest(11, "Term One");
    // Two score rows against one key row give the listings different counts, [2] and [1], so a
    // mix-up of kinds 5 and 7 would show.
    db.addScore(11, 1, "201", 30);
    db.addScore(11, 2, "201", 20);
    db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, SUBID, QTYPEID, BLOCKTYPE, TAGID) VALUES "
            "(11, 231, '1', 1, 0, 0, 0)");
    // A second request, because the loop further down still needs the first one with nothing
    // ticked.
    AnalysisSearchRequest ticked;
    ticked.options.selection.testIds = {11};
    auto scores = searchAnalysisKind(db.conn, QStringLiteral("5"), ticked, progress);
    ASSERT_TRUE(scores.ok()) << scores.error().description.toStdString();
    EXPECT_EQ(scores->progressText, "SEARCH COMPLETE [2]");
    auto key = searchAnalysisKind(db.conn, QStringLiteral("7"), ticked, progress);
    ASSERT_TRUE(key.ok()) << key.error().description.toStdString();
    EXPECT_EQ(key->progressText, "SEARCH COMPLETE [1]");
    // The built kinds reach their own search: with nothing ticked each ends
    // with its own message, never the "not available" one.
    for (const char* kind : {"2", "3", "4", "6", "8", "9"}) {
        auto r = searchAnalysisKind(db.conn, QString::fromLatin1(kind), request, progress);
        // A search may end either way here, as a success with a message or as an error, so the
        // text is taken from whichever side is filled before it is checked.
        const QString said = r.ok() ? r->message : r.error().description;
        EXPECT_FALSE(said.contains("not available in this version")) << kind;
        // Ended before it had a result set: no count on the progress line.
        if (r.ok() && !r->rows.isOpen()) {
            EXPECT_EQ(r->progressText, "") << kind;
        }
    }
    // The absent list names its own refusal.
    auto absent = searchAnalysisKind(db.conn, QStringLiteral("8"), request, progress);
    ASSERT_TRUE(absent.ok()) << absent.error().description.toStdString();
    EXPECT_TRUE(absent->message.contains("PLEASE SELECT AT LEAST ONE TEST")) << absent->message.toStdString();
}

TEST(ResultsSettingsLoad, ReadsTheWindowsSettingsWithTheirDefaults)
{
    test::TempProgramFolder folder;
    test::ScoreTestDatabase db(SqlEngine::Sqlite);
    ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
    const QString fiveCaptions = "ID,NAME,PARENT,CLASS,NOTE";
    // Expected whenever setting 48 does not split into exactly five parts: four, six and a text
    // without commas all fall back to the full default set, not to a mixture.
    const QStringList defaultCaptions{"CANDIDATE ID", "CANDIDATE NAME", "FATHER", "GROUP", "OTHER"};
    // The first three members are the raw texts of settings 48, 50 and 23. "1,35.5" gives the
    // switch 1 and the minimum 35.5; "1" has no comma and gives 0 for both; "0,2" still delivers
    // the minimum 2 with the switch at 0.
    struct Case
    {
        const char* captions;
        const char* minimum;
        const char* format;
        bool protectedRun;
        QStringList expectedCaptions;
        int setMinimum;
        double minimumMarks;
        const char* formatName;
    } cases[] = {
        {"ID,NAME,PARENT,CLASS,NOTE", "1,35.5", "2", false, fiveCaptions.split(','), 1, 35.5, "ACCESS"},
        {"A,B,C,D", "1", "0", false, defaultCaptions, 0, 0, "CSV"},
        {"NOCOMMA", "0,0", "7", false, defaultCaptions, 0, 0, "CSV"},
        {"A,B,C,D,E,F", "0,2", "5", true, defaultCaptions, 0, 2, "EXCEL"},
    };
    for (const Case& c : cases) {
        // Each case writes all three settings, so nothing carries over from the case before it.
        db.setSetting(48, c.captions);
        db.setSetting(50, c.minimum);
        db.setSetting(23, c.format);
        const ResultsSettings s = loadResultsSettings(db.conn, c.protectedRun, "0987");
        EXPECT_EQ(s.captions, c.expectedCaptions) << c.captions;
        EXPECT_EQ(s.setMinimumMarks, c.setMinimum) << c.minimum;
        EXPECT_DOUBLE_EQ(s.minimumMarks, c.minimumMarks) << c.minimum;
        EXPECT_EQ(s.exportToName, c.formatName) << c.format;
        // The database name starts with the site code without its leading zero: 0987 becomes 987.
        EXPECT_EQ(s.uploadDatabase, "987Corvale");
    }
    db.setSetting(34, "2");
    EXPECT_EQ(loadResultsSettings(db.conn, false, "1").seriesDigits, 2);

    // Setting 66: without a comma the built-in server, no login and the site's
    // database; otherwise its first four parts, as far as present.
    db.setSetting(66, "");
    // Taken from the loader instead of being spelled out, so the cases below follow the built-in
    // value if it changes.
    const QString builtInServer = loadResultsSettings(db.conn, false, "0987").uploadServer;
    // Guards the comparison below, which would otherwise accept an empty server name on both
    // sides.
    EXPECT_FALSE(builtInServer.isEmpty());
    const struct
    {
        const char* value;
        QStringList expected; // server, login, password, database
    } uploads[] = {
        {"NOCOMMA", {builtInServer, "", "", "987Corvale"}},
        {"srv,usr", {"srv", "usr", "", "987Corvale"}},
        {"srv,usr,pw,db,extra", {"srv", "usr", "pw", "db"}},
    };
    // Two parts leave the password empty and the database at the site's own name, while a fifth
    // part is ignored. The four fields are compared as one list, so a failure prints them
    // together.
    for (const auto& u : uploads) {
        db.setSetting(66, u.value);
        const ResultsSettings s = loadResultsSettings(db.conn, false, "0987");
        EXPECT_EQ((QStringList{s.uploadServer, s.uploadLogin, s.uploadPassword, s.uploadDatabase}),
                  u.expected)
            << u.value;
    }
}

// The question boxes count by their leading number, as VAL reads a text;
// the range is on only when both are above 0.
TEST(QuestionRangeBoxes, LeadingNumbersAboveZeroMakeTheRange)
{
    // The texts cover the reading rules: "5a" counts as 5, the blank before 12.5 is skipped and
    // its decimals are kept, and "x" or an empty box counts as 0.
    const struct
    {
        const char* first;
        const char* last;
        bool active;
        double from, to;
    } cases[] = {
        {"5", "5", true, 5, 5}, {"5a", "7", true, 5, 7}, {" 12.5", "20", true, 12.5, 20},
        {"", "7", false, 0, 7}, {"0", "3", false, 0, 3}, {"x", "3", false, 0, 3},
    };
    for (const auto& c : cases) {
        const reports::QuestionRange range =
            questionRangeOf(QString::fromLatin1(c.first), QString::fromLatin1(c.last));
        EXPECT_EQ(range.active(), c.active) << c.first << "-" << c.last;
        // The bounds are filled even when the range is off: an empty first box with "7" gives 0
        // and 7. Code using a range must therefore ask active() and not look at one bound alone.
        EXPECT_DOUBLE_EQ(range.first, c.from) << c.first;
        EXPECT_DOUBLE_EQ(range.last, c.to) << c.last;
    }
}
