// The main job of the program from a fresh program folder to a printed
// result list, on each engine: the sample test, key and candidates loaded,
// the sample sheets read through the reading station's own run, one value
// corrected in the data window, the test scored, the result search run and
// the mark list written to PDF. Every stage feeds the next, so a value lost
// or changed anywhere shows in the totals and ranks of the PDF. An
// installation that keeps read data in the server's tables reads and
// corrects the same sheets there.

#include "../export/ExportTestSupport.h"
#include "../platform/report/PdfText.h"
#include "../reports/ReportTestData.h"
#include "SampleData.h"
#include "StationSupport.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "datacheck/CheckKinds.h"
#include "datacheck/RecordList.h"
#include "datacheck/RecordView.h"
#include "datacheck/ValueCorrection.h"
#include "datacheck/ValueStoreAccess.h"
#include "marking/AnswerKeyStore.h"
#include "platform/ProgressObserver.h"
#include "platform/report/ReportPdf.h"
#include "reading/ReadingRun.h"
#include "reading/ReadingSession.h"
#include "reports/ReportAdapter.h"
#include "reports/ReportCommands.h"
#include "reports/ResultSearch.h"
#include "results/ResultExport.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "scoring/ScoreCalculation.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>

using namespace vendrel;

namespace {

const QString SamplesFolder = QStringLiteral(VENDREL_SAMPLES_DIR);

// What each candidate must get, worked out by hand from samples/marks.csv,
// the key on its KEY line and the sample scheme (right +4, wrong -1, blank
// 0; part A is questions 1-10, part B 11-20):
//  - the double mark of 10000003 on question 5 ([AC], key A) is read as the
//    two options "AC"; under "all right needed" only the exact key is right,
//    so as read it is a wrong answer (-1, total 56). The operator settles it
//    in the data window as A, a right answer: +4, part A 30, total 61;
//  - the faint mark of 10000004 on question 7 (key D) is far lighter than
//    the sheet's other marks, far darker than an erasure: the reader doubts
//    it and shows it in the verification grid, where the operator sees a D
//    on the paper and types it: a right answer, +4;
//  - 10000099 is no registered candidate; the search lists every scored
//    sheet, so the sheet keeps its place and its rank.
// Ranks are dense (the regular pattern): 62, 61, 57, 56 rank 1, 2, 3, 4.
struct Expected
{
    const char* candidate;
    int partA, partB, total, rank;
};
const Expected expectedResults[] = {
    {"10000001", 31, 26, 57, 3}, {"10000002", 26, 31, 57, 3}, {"10000003", 30, 31, 61, 2},
    {"10000004", 26, 31, 57, 3}, {"10000005", 31, 26, 57, 3}, {"10000006", 31, 30, 61, 2},
    {"10000007", 31, 26, 57, 3}, {"10000008", 26, 31, 57, 3}, {"10000009", 26, 36, 62, 1},
    {"10000010", 31, 26, 57, 3}, {"10000011", 30, 26, 56, 4}, {"10000099", 31, 26, 57, 3},
};
const char* const correctedCandidate = "10000003";
const char* const correctedQuestion = "5";

// Where the installation keeps what it reads.
struct Installation
{
    SqlEngine engine;
    bool serverStore; // the server's read-data tables instead of value database files
    const char* name;
};

class MainRoad : public ::testing::TestWithParam<Installation>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(SamplesFolder.isEmpty());
        dataFolder = withSlash(program.state().GDATAPATH);
        program.state().GORGNAME = QStringLiteral("Riverside Public School");
        program.state().install.readStore = GetParam().serverStore;
        if (GetParam().engine == SqlEngine::Postgres) {
            VENDREL_REQUIRE_PG();
            server = std::make_unique<test::EngineDatabase>(SqlEngine::Postgres);
            ASSERT_TRUE(server->conn.isOpen()) << server->error.toStdString();
            db = server->conn;
            ASSERT_TRUE(schema::createBaseSchema(db).ok());
        } else {
            // What start-up does for a fresh installation.
            const QString file = dataFolder + QStringLiteral("DBOMR12.mdb");
            ASSERT_TRUE(schema::createDataDatabase(file).ok());
            QString why;
            db = Connection::openSqlite(file, &why);
            ASSERT_TRUE(db.isOpen()) << why.toStdString();
            QSqlQuery(db.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
        }
        program.state().dataConnection = db;
        schema::SchemaUpgrader upgrader;
        ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
        renewReportAdapter();
    }

    void TearDown() override
    {
        renewReportAdapter();
        program.state().dataConnection = Connection();
        db.close();
        server.reset();
    }

    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    test::RecordingPresenter presenter;
    std::unique_ptr<test::EngineDatabase> server;
    Connection db;
    QString dataFolder;
};

// A copy of the sample sheets, as the operator's scans folder.
QString copySamples(const QString& target)
{
    QDir().mkpath(target);
    const QStringList files =
        QDir(SamplesFolder).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.tif")}, QDir::Files);
    for (const QString& f : files)
        if (!QFile::copy(SamplesFolder + QLatin1Char('/') + f, target + f)) return f;
    return {};
}

TEST_P(MainRoad, SampleSheetsToMarkList)
{
    // 1. The samples, through the loader scripts/load-samples runs.
    auto marks = samples::readSampleMarks(SamplesFolder + QStringLiteral("/marks.csv"));
    ASSERT_TRUE(marks.ok()) << marks.error().description.toStdString();
    ASSERT_EQ(marks->sheets.size(), std::size(expectedResults));
    auto loaded = samples::loadSamples(db, dataFolder, *marks);
    ASSERT_TRUE(loaded.ok()) << loaded.error().description.toStdString();
    ASSERT_FALSE(loaded->alreadyLoaded);
    EXPECT_EQ(loaded->candidatesAdded, 11);
    auto again = samples::loadSamples(db, dataFolder, *marks);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->alreadyLoaded) << "a second load writes nothing";
    {
        const marking::AnswerKeyStore keys(db);
        auto rows = keys.gridRows(int(marks->testId));
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows->size(), 20);
        QStringList stored;
        for (const auto& r : *rows)
            stored << r.key.toString();
        EXPECT_EQ(stored, marks->key);
    }

    // 2. The reading station: answer sheets of test 12, every file of a
    // copy of samples/ selected, ALERT mode (the samples' settings show the
    // sheets with multiple or faint marks in the verification grid: the
    // double mark of 10000003, which the operator accepts as read, and the
    // faint mark of 10000004, which the operator settles as D),
    // identifiers checked against the candidate list but unregistered ones
    // taken ("REGISTERED ID ONLY" off), read through the run the reading
    // window starts, at the place the program's run state names. The server
    // of the read-data tables is the data server itself.
    const QString scans = program.path() + QStringLiteral("scans/");
    ASSERT_EQ(copySamples(scans), QString());
    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.testId = marks->testId;
    auto session = openReadingSession(db, request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    // Sheet 231 is read from the layout tables: the samples leave OPERATION
    // PANEL (setting 26) as it was, so the school's own layouts read as well.
    ASSERT_FALSE(session->builtInLayouts);
    const auto openServer = [this] { return Result<Connection>(db); };
    std::map<QString, QString> renamed; // candidate -> file name after reading
    {
        ReadingPlace place = readingPlace(runState());
        EXPECT_EQ(place.serverStore, GetParam().serverStore);
        place.openServer = openServer;
        ReadingRun run(*session);
        ReadingRunRequest batch;
        batch.folder = scans;
        batch.fileList = imageFolderEntries(scans);
        batch.selected = batch.fileList;
        batch.readMode = ReadMode::Alert;
        batch.skipTestCheck = true;
        e2e::AcceptingStation atStation;
        atStation.typed[QStringLiteral("7")] = QStringLiteral("D");
        ReadingOperator who;
        who.prompt = &atStation;
        e2e::CollectedOutcomes observer;
        auto outcome = run.read(place, batch, who, observer);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        ASSERT_FALSE(outcome->endedEarly);
        for (const SheetOutcome& o : observer.outcomes) {
            EXPECT_EQ(o.fate, SheetOutcome::Fate::Read)
                << o.fileName.toStdString() << ": " << o.issueText.toStdString();
            renamed[o.readId] = QFileInfo(o.newPath).fileName();
        }
        ASSERT_EQ(outcome->counts.good, 12);
        EXPECT_EQ(outcome->counts.issues, 0);
        EXPECT_EQ(atStation.asked, (QStringList{"Data Verification [Multiple Marked]: 5",
                                                "Data Verification [Probable Marked]: 7"}));
    }
    // Each sheet is renamed by what was read on it: test, candidate, its own extension.
    QStringList expectedFiles;
    for (const samples::SheetMarks& sheet : marks->sheets)
        expectedFiles << QStringLiteral("%1_%2.%3")
                             .arg(marks->testId)
                             .arg(sheet.candidate, QFileInfo(sheet.file).suffix());
    expectedFiles.sort();
    EXPECT_EQ(QDir(scans).entryList(QDir::Files, QDir::Name), expectedFiles);
    for (const samples::SheetMarks& sheet : marks->sheets)
        EXPECT_EQ(renamed[sheet.candidate], QStringLiteral("%1_%2.%3")
                                                .arg(marks->testId)
                                                .arg(sheet.candidate, QFileInfo(sheet.file).suffix()));

    // 3. The data window, test-wise: the check for questions with more
    // than one mark finds the double mark of 10000003 alone; the operator
    // looks at the sheet, finds option C crossed out on the paper and keeps A.
    StoreAccess access;
    access.kind = GetParam().serverStore ? ValueStoreKind::Server : ValueStoreKind::ValueDatabase;
    access.dataFolder = dataFolder;
    access.openServer = openServer;
    StoreChoice choice;
    choice.sheetId = session->sheetId;
    choice.formType = FormType::TestWise;
    choice.entryText = QStringLiteral("%1-%2").arg(marks->testId).arg(samples::SampleTestTitle);
    choice.seriesDigits = marking::readAnswerKeySettings(db).seriesDigits;
    {
        auto store = openValueStore(access, choice);
        ASSERT_TRUE(store.ok()) << store.error().description.toStdString();
        RecordRequest check;
        check.sheetId = choice.sheetId;
        check.kind = CheckKind::MultiMarkedQuestions;
        auto listed = listRecords(*store, check);
        ASSERT_TRUE(listed.ok()) << listed.error().description.toStdString();
        ASSERT_EQ(listed->rows.size(), 1u);
        const ReadRecord read = listed->rows.front();
        EXPECT_EQ(read.formId, QLatin1String(correctedCandidate));
        RecordViewRequest view;
        view.sheetId = choice.sheetId;
        view.formType = FormType::TestWise;
        view.read = read;
        auto values = recordValues(*store, db, view);
        ASSERT_TRUE(values.ok()) << values.error().description.toStdString();
        const auto doubled = std::find_if(values->begin(), values->end(),
                                          [](const RecordValue& v) { return v.block == correctedQuestion; });
        ASSERT_NE(doubled, values->end());
        EXPECT_EQ(doubled->value, QStringLiteral("AC"));
        ValueEdit edit;
        edit.sheetId = choice.sheetId;
        edit.read = read;
        edit.block = doubled->block;
        edit.rowId = doubled->rowId;
        edit.value = QStringLiteral("A");
        auto edited = applyValueEdit(*store, edit);
        ASSERT_TRUE(edited.ok()) << edited.error().description.toStdString();
        auto after = listRecords(*store, check);
        ASSERT_TRUE(after.ok());
        EXPECT_TRUE(after->rows.empty()) << "no double mark is left";

        // The candidates loaded with the samples are the register the data
        // window checks against: one sheet belongs to nobody registered.
        RecordRequest unregistered;
        unregistered.sheetId = choice.sheetId;
        unregistered.kind = CheckKind::Unregistered;
        unregistered.registered.db = db;
        auto strangers = listRecords(*store, unregistered);
        ASSERT_TRUE(strangers.ok()) << strangers.error().description.toStdString();
        ASSERT_EQ(strangers->rows.size(), 1u);
        EXPECT_EQ(strangers->rows.front().formId, QStringLiteral("10000099"));
    }

    // Scoring reads the value database files; read data kept on the server
    // is scored where it is uploaded to.
    if (GetParam().serverStore) return;

    // 4. Scoring, as the results window starts it.
    scoring::CalculationRequest calculation;
    calculation.testIds = {marks->testId};
    StopFlag progress;
    const scoring::CalculationOutcome scored =
        scoring::calculateScores(calculation, scoring::calculationOptions(runState()), progress);
    ASSERT_EQ(scored.ending, scoring::CalculationOutcome::Ending::Done) << scored.message.toStdString();

    // 5. The result search over both parts, then the mark list in rank
    // order, previewed and exported to PDF as the preview's button does.
    reports::ScoreSearchOptions search;
    search.selection.testIds = {marks->testId};
    search.selection.subjectIds = loaded->subjectIds;
    search.dataFolder = dataFolder;
    auto found = reports::searchScores(db, search, progress);
    ASSERT_TRUE(found.ok()) << found.error().description.toStdString();
    ASSERT_EQ(found->outcome, reports::ScoreSearchResult::Outcome::Completed);
    ReportChoice report;
    report.chosenReport = report.reportName = QStringLiteral("61T1S");
    report.orderValue = QStringLiteral("1"); // rank order
    report.percentValue = QStringLiteral("0");
    report.reportKind = QStringLiteral("0");
    report.searchResult = found->rows;
    report.testIds = QString::number(marks->testId);
    const ReportCommandResult previewed = previewChosenReport(report, reportOptions(runState()), db);
    ASSERT_EQ(previewed.focus, ReportControl::None);
    ASSERT_FALSE(previewed.message) << previewed.message->defaultText.toStdString();
    ASSERT_TRUE(presenter.lastDocument);
    const QString pdf = program.path() + QStringLiteral("marklist.pdf");
    ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('\n').toStdString();

    // 6. The PDF: a line per candidate, in rank order, with its name and
    // class, total, rank and the marks of both parts.
    const QString text = test::pdfText(pdf);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Test: ") + samples::SampleTestTitle)) << text.toStdString();
    for (const QString& subject : samples::SampleSubjects)
        EXPECT_TRUE(text.contains(subject)) << subject.toStdString() << " in\n" << text.toStdString();
    const QRegularExpression rowPattern(
        QStringLiteral(R"(^\s*(\d+) (\d{8})\s+(.*?)\s+(\d+\.\d\d)\s+(\d+)\s+(\d+\.\d\d)\s+(\d+\.\d\d)\s*$)"));
    std::map<QString, QString> printed; // candidate -> "name|class|total|rank|part A|part B"
    QStringList printOrder;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const auto m = rowPattern.match(line);
        if (!m.hasMatch()) continue;
        QString nameAndClass = m.captured(3);
        const auto split = QRegularExpression(QStringLiteral(R"(^(.*?)\s{2,}(\S+)$)")).match(nameAndClass);
        const QString name = split.hasMatch() ? split.captured(1) : QString();
        const QString group = split.hasMatch() ? split.captured(2) : nameAndClass;
        EXPECT_EQ(m.captured(1).toInt(), printOrder.size() + 1) << line.toStdString();
        printOrder << m.captured(2);
        printed[m.captured(2)] =
            QStringList{name, group, m.captured(4), m.captured(5), m.captured(6), m.captured(7)}.join(
                QLatin1Char('|'));
    }
    std::map<QString, samples::SampleCandidate> registered;
    for (const auto& c : samples::sampleCandidates())
        registered[c.id] = c;
    std::map<QString, QString> expected;
    for (const Expected& e : expectedResults) {
        const samples::SampleCandidate c = registered[QLatin1String(e.candidate)];
        expected[QLatin1String(e.candidate)] = QStringList{c.name,
                                                           c.group,
                                                           QString::number(e.total) + QStringLiteral(".00"),
                                                           QString::number(e.rank),
                                                           QString::number(e.partA) + QStringLiteral(".00"),
                                                           QString::number(e.partB) + QStringLiteral(".00")}
                                                   .join(QLatin1Char('|'));
    }
    EXPECT_EQ(printed, expected) << text.toStdString();
    // The list runs by rank.
    int lastRank = 0;
    for (const QString& candidate : printOrder) {
        const int rank = printed[candidate].section(QLatin1Char('|'), 3, 3).toInt();
        EXPECT_GE(rank, lastRank) << candidate.toStdString();
        lastRank = rank;
    }

    // 7. The results exported as the README's "Try it" does: the test
    // summary, one row per candidate, to a workbook in the data folder, read
    // back by a reader that shares nothing with the writer.
    results::ResultExportRequest exported;
    exported.exportType = QStringLiteral("4");
    exported.exportTypeCaption = QStringLiteral("EXCEL- Test Summary");
    exported.searchRows = found->rows;
    exported.tests = {marks->testId};
    exported.subjects = loaded->subjectIds;
    exported.format = results::ExportFormat::Excel;
    exported.dataFolder = dataFolder;
    exported.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
    auto written = results::exportResults(db, exported, progress);
    ASSERT_TRUE(written.ok()) << written.error().description.toStdString();
    ASSERT_EQ(written->ending, results::ResultExportOutcome::Ending::Written);
    EXPECT_EQ(written->file,
              dataFolder + QStringLiteral("TEST SUMMARY(%1) 141226 0905.xlsx").arg(marks->testId));
    const auto python = test::pythonWith(QStringLiteral("openpyxl"));
    ASSERT_TRUE(python) << "python3 with openpyxl is missing: scripts/setup installs python3-openpyxl";
    QString why;
    const auto rows = test::runPython(*python, QStringLiteral(R"(
import sys, openpyxl
for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):
    print("|".join("" if v is None else str(v) for v in row))
)"),
                                      {written->file}, &why);
    ASSERT_TRUE(rows) << why.toStdString();
    const QStringList lines = QString::fromUtf8(*rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QStringList header = lines.first().split(QLatin1Char('|'));
    const auto at = [&](const QString& column) { return header.indexOf(column); };
    const QString partA = samples::SampleSubjects.at(0) + QStringLiteral(" Mk");
    const QString partB = samples::SampleSubjects.at(1) + QStringLiteral(" Mk");
    for (const QString& column : {QStringLiteral("CANDIDATE ID"), partA, partB, QStringLiteral("Test Mk"),
                                  QStringLiteral("Exam Rank")})
        ASSERT_GE(at(column), 0) << column.toStdString() << " in " << lines.first().toStdString();
    std::map<QString, QString> inWorkbook; // candidate -> "part A|part B|total|rank"
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char('|'));
        ASSERT_EQ(cells.size(), header.size()) << line.toStdString();
        inWorkbook[cells[at(QStringLiteral("CANDIDATE ID"))]] =
            QStringList{cells[at(partA)], cells[at(partB)], cells[at(QStringLiteral("Test Mk"))],
                        cells[at(QStringLiteral("Exam Rank"))]}
                .join(QLatin1Char('|'));
    }
    std::map<QString, QString> expectedRows;
    for (const Expected& e : expectedResults)
        expectedRows[QLatin1String(e.candidate)] =
            QStringLiteral("%1|%2|%3|%4").arg(e.partA).arg(e.partB).arg(e.total).arg(e.rank);
    EXPECT_EQ(inWorkbook, expectedRows) << QString::fromUtf8(*rows).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Installations, MainRoad,
                         ::testing::Values(Installation{SqlEngine::Sqlite, false, "Sqlite"},
                                           Installation{SqlEngine::Postgres, false, "Postgres"},
                                           Installation{SqlEngine::Postgres, true, "PostgresServerStore"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
