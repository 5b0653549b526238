// The exports at the level of questions: answer classes, tallies, option
// counters and row maxima as tables of cases; then the question-response,
// option-wise and topic-wise tables built from keys, value databases and
// searches on both engines, and written through the export command.

#include "ResultsTestData.h"

#include "platform/db/SqlDialect.h"
#include "platform/office/XlsxReader.h"
#include "reports/AnalysisData.h"
#include "results/OptionWiseScoreExport.h"
#include "results/QuestionLevelExports.h"
#include "results/QuestionResponseExport.h"
#include "results/QuestionTallies.h"
#include "results/TopicScoreExport.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::results;

namespace {

const QDateTime Moment(QDate(2026, 12, 14), QTime(9, 5));
const QVariant Null;

TEST(AnswerClassTest, ClassesOfReadAnswers)
{
    struct Case
    {
        QVariant key, read;
        const char* letter;
    } cases[] = {
        {"A", " A ", "R"}, {" A ", "A", "R"}, {"A", "a", "W"},  {"A", "AB", "W"},  {"A", Null, "L"},
        {"A", "  ", "L"},  {Null, "B", "C"},  {"  ", "B", "C"}, {Null, Null, "C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answerClassLetter(classifyAnswer(c.key, c.read)), QLatin1String(c.letter))
            << c.key.toString().toStdString() << "/" << c.read.toString().toStdString();
}

TEST(RowMaximumTest, LargestCountsAboveZeroTiesIncluded)
{
    using Cells = QList<std::optional<double>>;
    struct Case
    {
        Cells cells;
        QList<int> marked;
    } cases[] = {
        {{0, 0, 0}, {}},
        {{2, 2}, {0, 1}},
        {{9, 10}, {1}},
        {{10, 9, 10}, {0, 2}},
        {{std::nullopt, 3, std::nullopt, 3}, {1, 3}},
        {{-1, -1}, {}},
        {{std::nullopt}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowMaximumPositions(c.cells), c.marked);

    HighlightList list;
    list.markRowMaximum(4, {0, 2, 2, 1}, {2, 4, 6, 8});
    list.markRowMaximum(5, {0, 0, 0, 0}, {2, 4, 6, 8});
    list.mark(6, 3);
    EXPECT_EQ(list.text(), "4,4,4;4,6,4;6,3,4");
}

TEST(QuestionTalliesTest, SummaryRowsOfThreeForms)
{
    // Q1 (key B) and Q2 (key A) with four options each; forms (B, A), (C, A)
    // and (B, nothing); Q3 is a numeric question without a key.
    QuestionTallies t;
    t.registerQuestion("1", true, 4);
    t.registerQuestion("2", true, 4);
    t.registerQuestion("3", false, 0);
    const QList<QList<QVariant>> forms = {{"B", "A", "7"}, {"C", "A", Null}, {"B", Null, Null}};
    const QVariant keys[] = {"B", "A", Null};
    for (const QList<QVariant>& form : forms) {
        t.startForm();
        for (int q = 0; q < 3; ++q) {
            if (form[q].isNull()) continue; // no answer row
            const QString question = QString::number(q + 1);
            t.recordClass(question, classifyAnswer(keys[q], form[q]));
            t.recordOption(question, form[q]);
        }
    }
    QStringList rows;
    for (const QuestionTallies::SummaryRow& row : t.summaryRows()) {
        QStringList cells{row.label};
        for (const std::optional<int>& c : row.counts)
            cells << (c ? QString::number(*c) : QStringLiteral("-"));
        rows << cells.join(' ');
    }
    EXPECT_EQ(rows, (QStringList{"A 0 2 -", "B 2 0 -", "C 1 0 -", "D 0 0 -", "CORRECT 2 2 3",
                                 "INCORRECT 1 0 0", "BLANK 0 1 0"}));

    // Letters beyond a question's options, several letters and lower case
    // count for no option.
    QuestionTallies few;
    few.registerQuestion("1", true, 2);
    few.startForm();
    for (const char* read : {"C", "AB", "a", " B "})
        few.recordOption("1", QLatin1String(read));
    EXPECT_EQ(few.optionLetters(), (QStringList{"A", "B"}));
    EXPECT_EQ(few.summaryRows().at(0).counts, (QList<std::optional<int>>{0}));
    EXPECT_EQ(few.summaryRows().at(1).counts, (QList<std::optional<int>>{1}));
}

TEST(OptionAnswerCountersTest, EachAnswerCountedOnce)
{
    const QStringList letters{"A", "B", "C", "D"};
    OptionAnswerCounters c(letters, {1, 2, 3, 4});
    // Candidate 1001: B earns 1 on question 1, D earns 2 on question 4.
    c.countAnswer(1, "B");
    c.addMark(1, 1);
    c.countAnswer(2, "AC");
    c.countAnswer(3, " ");
    c.countAnswer(4, "D");
    c.addMark(4, 2);
    struct Expected
    {
        const char* key;
        double value;
    } expected[] = {{"B001", 1},    {"CORR001", 1}, {"SCNT001", 1}, {"SVAL001", 1}, {"INCR001", 0},
                    {"INCR002", 1}, {"CORR002", 0}, {"A002", 0},    {"LEFT003", 1}, {"D004", 1},
                    {"CORR004", 1}, {"SCNT004", 1}, {"SVAL004", 2}, {"LEFT004", 0}};
    for (const Expected& e : expected)
        EXPECT_EQ(c.value(QLatin1String(e.key)), e.value) << e.key;

    struct Answer
    {
        QVariant read;
        const char* counted;
    } answers[] = {{"E", "INCR"}, {"a", "A"}, {"a", "CORR"}, {Null, "LEFT"}, {"AB", "INCR"}};
    for (const Answer& a : answers) {
        OptionAnswerCounters one(letters, {12});
        one.countAnswer(12, a.read);
        EXPECT_EQ(one.value(QLatin1String(a.counted), 12), 1) << a.read.toString().toStdString();
    }
    EXPECT_EQ(c.value("LEFT", 123), 0);
}

TEST(DivisionTest, MarksPerCountedAnswer)
{
    struct Case
    {
        QList<double> marks, counts, quotients;
        double total;
    } cases[] = {
        {{145, 84}, {53, 28}, {2.74, 3}, 2.87},
        {{145, 0}, {53, 0}, {2.74, 0}, 1.37},
        {{1}, {8}, {0.12}, 0.12}, // 0.125: the half goes to the even digit
        {{}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        const SubjectDivision d = divisionOf(c.marks, c.counts);
        EXPECT_EQ(d.perSubject, c.quotients);
        EXPECT_DOUBLE_EQ(d.total, c.total);
    }
}

TEST(CityListTest, NamesOfTheCodes)
{
    struct Case
    {
        int code;
        const char* name;
    } cases[] = {{11, "Ahmedabad"},
                 {12, "Aurangabd "},
                 {31, "Mumbai & Navi Mumbai"},
                 {40, "Visakhapatnam"},
                 {10, ""},
                 {41, ""},
                 {0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(cityName(c.code), QLatin1String(c.name)) << c.code;
    // Every lookup stands alone: falling codes are found too.
    EXPECT_EQ(cityName(40) + cityName(11), "VisakhapatnamAhmedabad");
}

TEST(TopicColumnsTest, SectionsTotalsAndScaleColumns)
{
    const QList<QPair<qint64, QString>> tags{{1, "LISTENING-SEC1"},
                                             {2, "LISTENING-SEC2"},
                                             {3, "WRITING-SEC1"},
                                             {4, "WRITING-SEC2"},
                                             {5, "WRITING-SEC3"}};
    const QList<TopicColumn> columns = topicColumns(tags);
    EXPECT_EQ(topicExportColumnNames("CANDIDATE ID", columns),
              (QStringList{"CANDIDATE ID", "LISTENING-SEC1", "LISTENING-SEC2", "LISTENING", "LISTENING_SCALE",
                           "WRITING-SEC1", "WRITING-SEC2", "WRITING-SEC3", "WRITING", "WRITING_SCALE"}));
    EXPECT_EQ(columns[4].section, "WRITING");
    EXPECT_EQ(columns[4].part, "SEC3");

    // One column per tag identifier; a tag outside every section stands
    // where its name sorts; an empty name has no column.
    const QList<TopicColumn> mixed = topicColumns(
        {{7, "LISTENING-SEC1"}, {8, " Speaking "}, {9, "speaking"}, {10, "  "}, {11, "WRITING- SEC2 -x"}});
    EXPECT_EQ(topicExportColumnNames("ID", mixed),
              (QStringList{"ID", "LISTENING-SEC1", "Speaking", "speaking_9", "LISTENING", "LISTENING_SCALE",
                           "WRITING- SEC2 -x", "WRITING", "WRITING_SCALE"}));
    EXPECT_TRUE(mixed[1].section.isEmpty());
    EXPECT_EQ(mixed[3].part, "SEC2");
}

TEST(TopicColumnsTest, ScaleLookupRoundsOnceHalfUp)
{
    struct Case
    {
        const char* section;
        double total, sec1, sec2, sec3;
        qint64 raw, criterion;
    } cases[] = {
        {"WRITING", 13.45, 3.5, 6.2, 6.25, 12, 4}, // 12.45 stays 12
        {"writing", 0, 0, 0, 0, 0, 0},
        {"LISTENING", 12.5, 9, 9, 9, 13, 0},
        {"LISTENING", 12.45, 0, 0, 0, 12, 0},
    };
    for (const Case& c : cases) {
        const SectionLookup l = sectionLookup(QLatin1String(c.section), c.total, c.sec1, c.sec2, c.sec3);
        EXPECT_EQ(l.rawScore, c.raw) << c.section << " " << c.total;
        EXPECT_EQ(l.criterion, c.criterion) << c.section;
    }
}

TEST(QuestionResponseChecksTest, RefusedRequests)
{
    struct Case
    {
        QList<qint64> tests;
        const char* first;
        const char* last;
        bool blueprint;
        QVariant map, paper;
        const char* message;
        const char* focus;
    } cases[] = {
        {{}, "", "", false, {}, {}, "Select Test First!", ""},
        {{5, 6}, "", "", false, {}, {}, "SELECT ONLY ONE TEST!", ""},
        {{5}, "abc", "", false, {}, {}, "Invalid start question no.!", "TextQ1"},
        {{5}, "-3", "4", false, {}, {}, "Invalid start question no.!", "TextQ1"},
        {{5}, "", "0", false, {}, {}, "Invalid end question no.!", "TextQ2"},
        {{5}, "10", "5", false, {}, {}, "Invalid question no.!", "TextQ1"},
        {{5}, "1", "5", true, {}, 2, "Select Blue Print!", "DataComboBP"},
        {{5}, "1", "5", true, 3, {}, "Select Group/Set!", "DataComboBPSET"},
    };
    for (const Case& c : cases) {
        QuestionExportInputs inputs;
        inputs.firstQuestion = QLatin1String(c.first);
        inputs.lastQuestion = QLatin1String(c.last);
        inputs.blueprint = c.blueprint;
        inputs.blueprintMap = c.map;
        inputs.blueprintPaper = c.paper;
        const auto refused = checkQuestionResponseRequest(c.tests, inputs);
        ASSERT_TRUE(refused.has_value()) << c.message;
        EXPECT_EQ(refused->message, QLatin1String(c.message));
        EXPECT_EQ(refused->focus, QLatin1String(c.focus)) << c.message;
    }
    // One box alone, or one question, passes.
    for (const auto& [first, last] : {std::pair{"5", ""}, std::pair{"", "7"}, std::pair{"4", "4"}}) {
        QuestionExportInputs inputs;
        inputs.firstQuestion = QLatin1String(first);
        inputs.lastQuestion = QLatin1String(last);
        EXPECT_FALSE(checkQuestionResponseRequest({5}, inputs).has_value()) << first << "-" << last;
    }
}

// One read row of a value database.
struct Answer
{
    qint64 test = 0;
    QString form;
    int sheet = 0;
    QString question;
    QVariant read;
    QVariant marks = {};
};

void writeAnswers(const QString& file, const QList<Answer>& answers)
{
    QString error;
    Connection c = Connection::openSqlite(file, &error, true);
    ASSERT_TRUE(c.isOpen()) << error.toStdString();
    {
        QSqlQuery q(c.database());
        ASSERT_TRUE(
            q.exec("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID VARCHAR(255), "
                   "STN INTEGER, STS VARCHAR(255), C1N INTEGER, C2S VARCHAR(50), C3S VARCHAR(50), "
                   "READVAL VARCHAR(255), BLKNM VARCHAR(50))"));
        for (const Answer& a : answers) {
            q.prepare("INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N, C3S, READVAL, BLKNM) "
                      "VALUES (231, ?, ?, ?, ?, ?, ?, 'Q')");
            for (const QVariant& v : QVariantList{a.form, a.sheet, a.question, a.test, a.marks, a.read})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    c.close();
}

// The fill colour of Excel's colour index 4.
constexpr unsigned Green = 0x00FF00;

class QuestionExportTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        dataFolder = folder.state().GDATAPATH;
        db.addSubject(1, "PHYSICS");
        db.addSubject(2, "CHEMISTRY");
    }

    void addKey(qint64 test, const QString& question, const QVariant& key, int options = 4, qint64 tag = 0,
                int blockType = 0, qint64 subject = 1)
    {
        db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, HOR, BLOCKTYPE, TAGID, SUBID) "
                "VALUES (?, 231, ?, ?, ?, ?, ?, ?)",
                {test, question, key, options, blockType, tag, subject});
    }

    QString valueFile(qint64 test) const
    {
        return dataFolder + QStringLiteral("OMRVALUE_231(%1).mdb").arg(test);
    }

    QuestionLevelTable build(int type, qint64 test, const QuestionExportInputs& inputs = {},
                             const QString& site = "1000")
    {
        NoProgress progress;
        auto built = questionResponseTable(db.conn, type, test, dataFolder, site, inputs, progress);
        EXPECT_TRUE(built.ok()) << (built ? "" : built.error().description.toStdString());
        return built ? *built : QuestionLevelTable();
    }

    // The rows of a table, values joined by "/".
    static QStringList rowsOf(Recordset rows, const QStringList& columns)
    {
        QStringList out;
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            QStringList values;
            for (const QString& c : columns)
                values << rows.text(c);
            out << values.join('/');
        }
        return out;
    }

    ResultExportRequest request(const QString& type, const QList<qint64>& tests)
    {
        ResultExportRequest r;
        r.exportType = type;
        r.exportTypeCaption = "EXCEL- Question Response Data";
        r.tests = tests;
        r.format = ExportFormat::Excel;
        r.dataFolder = dataFolder;
        r.now = Moment;
        return r;
    }

    test::TempProgramFolder folder;
    test::ScoreTestDatabase db{GetParam()};
    QString dataFolder;
};

TEST_P(QuestionExportTest, QuestionResponsesWrittenWithSummaryRowsHighlighted)
{
    addKey(401, "Info", Null);
    addKey(401, "1", "B");
    addKey(401, "2", "A");
    db.addCandidate("7001", "Asha");
    writeAnswers(valueFile(401), {{401, "7001", 0, "1", "B"},
                                  {401, "7001", 0, "2", "A"},
                                  {401, "7002", 0, "1", "C"},
                                  {401, "7002", 0, "2", "A"},
                                  {401, "7003", 0, "1", "B"},
                                  {401, "7003", 0, "Info", "7003"}});
    NoProgress progress;
    auto outcome = exportResults(db.conn, request("11", {401}), progress);
    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
    ASSERT_EQ(outcome->ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(outcome->file, dataFolder + "QUESTION RESPONSE(401) 141226 0905.xlsx");
    EXPECT_EQ(outcome->question, "EXCEL- QUESTION RESPONSE DATA EXPORTED, DO YOU WANT OPEN FILE?");

    auto book = office::readXlsxWorkbook(outcome->file);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    QStringList rows;
    for (int r = 1; r <= sheet.lastRow; ++r) {
        QStringList cells;
        for (int c = 1; c <= sheet.lastColumn; ++c)
            cells << sheet.text(r, c);
        rows << cells.join('/');
    }
    EXPECT_EQ(rows, (QStringList{"STID/STNAME/Q1/Q2/TOTR/TOTW/TOTL", "0/ANSWER KEY/B/A/2/0/0",
                                 "7001/Asha/B/A/2/0/0", "7002//C/A/1/1/0", "7003//B//1/0/0", "0/A/0/2///",
                                 "0/B/2/0///", "0/C/1/0///", "0/D/0/0///", "0/CORRECT/2/2///",
                                 "0/INCORRECT/1/0///", "0/BLANK/0/1///"}));
    QStringList green;
    for (int r = 1; r <= sheet.lastRow; ++r)
        for (int c = 1; c <= sheet.lastColumn; ++c)
            if (const office::XlsxCell* cell = sheet.cell(r, c); cell && cell->fill == Green)
                green << QStringLiteral("%1,%2").arg(r - 1).arg(c - 1);
    EXPECT_EQ(green.join(';'), "5,3;6,2;7,2;9,2;9,3;10,2;11,3");
}

TEST_P(QuestionExportTest, AnswerClassesMarksAndTagCounts)
{
    addKey(402, "1", "A", 4, 5);
    addKey(402, "2", "A", 4, 5);
    addKey(402, "3", Null);
    addKey(402, "4", "12", 0, 0, 1);
    addKey(402, "5", "C");
    writeAnswers(valueFile(402), {{402, "1234", 0, "1", " A "},
                                  {402, "1234", 0, "2", "a"},
                                  {402, "1234", 0, "3", "B"},
                                  {402, "1234", 0, "4", ""},
                                  {402, "1234", 0, "9", "A"}, // no key row: adds nothing
                                  {402, "1234", 1, "1", "B"},
                                  {402, "9999", 0, "1", "A"},
                                  {403, "1234", 0, "1", "A"}}); // another test of the file
    const QStringList columns{"STID",  "Q1",    "Q2",    "Q3",   "Q4",   "Q5",
                              "TAG5R", "TAG5W", "TAG5L", "TOTR", "TOTW", "TOTL"};
    const QuestionLevelTable classes = build(12, 402);
    ASSERT_EQ(classes.ending, QuestionLevelTable::Ending::Table);
    EXPECT_EQ(classes.title, "QUESTION RESPONSE(402)");
    EXPECT_EQ(classes.rows.fieldNames(), (QStringList{"STID", "STNAME"} + columns.mid(1)));
    EXPECT_EQ(rowsOf(classes.rows, columns).mid(0, 4),
              (QStringList{"0/A/A//12/C////5/0/0", "1234/R/W/C/L//1/1/0/1/1/1", "9999/R/////1/0/0/1/0/0",
                           "1234_1/W/////0/1/0/0/1/0"}));

    // Answers as read, and the marks of the calculation (none stored yet:
    // the cells stay empty while the classes are counted).
    EXPECT_EQ(rowsOf(build(11, 402).rows, {"STID", "Q1", "Q2", "TOTR"}).mid(1, 1),
              (QStringList{"1234/ A /a/1"}));
    EXPECT_EQ(rowsOf(build(14, 402).rows, {"STID", "Q1", "Q2", "Q3", "TOTR", "TOTW", "TOTL"}).mid(1, 1),
              (QStringList{"1234////1/1/1"}));

    // A question range keeps its questions only.
    QuestionExportInputs range;
    range.firstQuestion = "2";
    range.lastQuestion = "3";
    EXPECT_EQ(build(11, 402, range).rows.fieldNames(),
              (QStringList{"STID", "STNAME", "Q2", "Q3", "TAG5R", "TAG5W", "TAG5L", "TOTR", "TOTW", "TOTL"}));
}

// The summary rows and their highlights cover the questions in range only:
// with a numeric question alone in range there is no option-letter row, and
// the three count rows still follow.
TEST_P(QuestionExportTest, SummaryRowsCoverTheQuestionsInRangeOnly)
{
    addKey(405, "1", "A");
    addKey(405, "2", "12", 0, 0, 1);
    addKey(405, "3", "B");
    writeAnswers(valueFile(405), {{405, "5001", 0, "1", "A"},
                                  {405, "5001", 0, "2", "12"},
                                  {405, "5001", 0, "3", "C"},
                                  {405, "5002", 0, "1", "B"},
                                  {405, "5002", 0, "2", ""},
                                  {405, "5002", 0, "3", "B"}});
    QuestionExportInputs numeric;
    numeric.firstQuestion = "2";
    numeric.lastQuestion = "2";
    const QuestionLevelTable one = build(11, 405, numeric);
    ASSERT_EQ(one.ending, QuestionLevelTable::Ending::Table);
    EXPECT_EQ(
        rowsOf(one.rows, {"STID", "STNAME", "Q2"}),
        (QStringList{"0/ANSWER KEY/12", "5001//12", "5002//", "0/CORRECT/1", "0/INCORRECT/0", "0/BLANK/1"}));
    EXPECT_EQ(one.highlights, "4,2,4;6,2,4");

    // The whole test: option rows for the two choice questions (the numeric
    // one's cells empty), each row's largest counts marked, ties too.
    const QuestionLevelTable all = build(11, 405);
    EXPECT_EQ(rowsOf(all.rows, {"STID", "STNAME", "Q1", "Q2", "Q3"}).mid(3),
              (QStringList{"0/A/1//0", "0/B/1//1", "0/C/0//1", "0/D/0//0", "0/CORRECT/1/1/1",
                           "0/INCORRECT/1/0/1", "0/BLANK/0/1/0"}));
    EXPECT_EQ(all.highlights, "4,2,4;5,2,4;5,4,4;6,4,4;8,2,4;8,3,4;8,4,4;9,2,4;9,4,4;10,3,4");
}

TEST_P(QuestionExportTest, SchoolLayoutAtItsSite)
{
    addKey(1101, "1", "A");
    addKey(1101, "2", "B");
    writeAnswers(valueFile(1101), {{1101, "B2", 0, "1", "A"},
                                   {1101, "B2", 0, "2", "B"},
                                   {1101, "A1", 0, "1", " A"},
                                   {1101, "A1", 0, "2", Null}});
    const QuestionLevelTable school = build(14, 1101, {}, "604");
    EXPECT_EQ(school.rows.fieldNames(),
              (QStringList{"Student Unique ID", "School Name", "City", "Total", "Q1", "Q2"}));
    EXPECT_EQ(rowsOf(school.rows, school.rows.fieldNames()),
              (QStringList{"A1/1101/Ahmedabad/1/1/0", "B2/1101/Ahmedabad/2/1/1"}));
    EXPECT_TRUE(school.highlights.isEmpty());
    // Other types keep the normal layout at that site.
    EXPECT_EQ(build(12, 1101, {}, "604").rows.fieldName(0), "STID");
}

TEST_P(QuestionExportTest, QuestionResponseEndsWithItsMessages)
{
    NoProgress progress;
    const auto ending = [&](const ResultExportRequest& r) {
        auto out = exportResults(db.conn, r, progress);
        EXPECT_TRUE(out.ok()) << (out ? "" : out.error().description.toStdString());
        return out ? out->message : QString("(error)");
    };
    EXPECT_EQ(ending(request("11", {404})), "DATABASE OMRVALUE NOT FOUND!");
    addKey(404, "Info", Null);
    writeAnswers(valueFile(404), {{404, "1", 0, "Info", "1"}, {405, "1", 0, "7", "A"}});
    EXPECT_EQ(ending(request("12", {404})), "BASIC ANSWERS NOT FOUND FOR TESTID [404]");
    addKey(404, "7", "A");
    EXPECT_EQ(ending(request("14", {404})), "EXTRACTED ANSWERS NOT FOUND FOR TESTID [404]");
    ResultExportRequest ranged = request("11", {404});
    ranged.questions.firstQuestion = "10";
    ranged.questions.lastQuestion = "5";
    auto refused = exportResults(db.conn, ranged, progress);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->ending, ResultExportOutcome::Ending::Refused);
    EXPECT_EQ(refused->focus, "TextQ1");
    EXPECT_TRUE(QDir(dataFolder).entryList({"*.xlsx"}, QDir::Files).isEmpty());
}

// Without a file of its own the test's rows come from the sheet's value
// database, other tests' rows left out; one range box alone applies no range.
TEST_P(QuestionExportTest, SheetWideValuesAndOneRangeBox)
{
    addKey(407, "1", "A");
    addKey(407, "2", "B");
    writeAnswers(dataFolder + "OMRVALUE_231.mdb",
                 {{407, "31", 0, "1", "A"}, {407, "31", 0, "2", "C"}, {408, "32", 0, "1", "A"}});
    for (const auto& [first, last] : {std::pair{"2", ""}, std::pair{"", "1"}}) {
        QuestionExportInputs one;
        one.firstQuestion = QLatin1String(first);
        one.lastQuestion = QLatin1String(last);
        const QuestionLevelTable table = build(12, 407, one);
        ASSERT_EQ(table.ending, QuestionLevelTable::Ending::Table) << table.message.toStdString();
        EXPECT_EQ(rowsOf(table.rows, {"STID", "Q1", "Q2", "TOTR", "TOTW"}).mid(0, 2),
                  (QStringList{"0/A/B/2/0", "31/R/W/1/1"}))
            << first << "-" << last;
    }
}

// A form with every question right and none wrong ties with the answer-key
// row on both counts and follows it: "0" sorts first. The bar is set to 0 of
// the answer rows before the first of them, then rises by one with every
// answer row (without letting the window run its events) up to the last.
TEST_P(QuestionExportTest, AFullMarksFormFollowsTheKeyRowAndTheBarStartsAtZero)
{
    addKey(409, "1", "A");
    addKey(409, "2", "B");
    writeAnswers(valueFile(409), {{409, "0500", 0, "1", "A"},
                                  {409, "0500", 0, "2", "C"},
                                  {409, "0001", 0, "1", "A"},
                                  {409, "0001", 0, "2", "B"},
                                  {409, "0001", 0, "7", "A"}}); // no key row: still a step of the bar
    struct Steps : ProgressObserver
    {
        void progress(int done, int total, const QString&) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        void quietProgress(int done, int total) override
        {
            seen << QStringLiteral("%1/%2 quiet").arg(done).arg(total);
        }
        QStringList seen;
    } steps;
    auto built = questionResponseTable(db.conn, 12, 409, dataFolder, "1000", {}, steps);
    ASSERT_TRUE(built.ok()) << built.error().description.toStdString();
    EXPECT_EQ(rowsOf(built->rows, {"STID", "TOTR", "TOTW"}).mid(0, 3),
              (QStringList{"0/2/0", "0001/2/0", "0500/1/1"}));
    EXPECT_EQ(steps.seen,
              (QStringList{"0/5", "1/5 quiet", "2/5 quiet", "3/5 quiet", "4/5 quiet", "5/5 quiet"}));
}

// A test id below 1 ends the export without a word and writes nothing.
TEST_P(QuestionExportTest, ATestIdBelowOneEndsSilently)
{
    addKey(0, "1", "A");
    writeAnswers(valueFile(0), {{0, "1", 0, "1", "A"}});
    for (const char* type : {"11", "12", "14"}) {
        SCOPED_TRACE(type);
        NoProgress progress;
        auto out = exportResults(db.conn, request(type, {0}), progress);
        ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
        EXPECT_EQ(out->ending, ResultExportOutcome::Ending::NothingToExport);
        EXPECT_TRUE(out->message.isEmpty());
    }
    EXPECT_TRUE(QDir(dataFolder).entryList({"*.xlsx"}, QDir::Files).isEmpty());
}

TEST_P(QuestionExportTest, BlueprintRowAndMemberNumbersTrimmed)
{
    addKey(405, "1", "A");
    addKey(405, "2", "B");
    writeAnswers(valueFile(405), {{405, "88", 0, "1", "A"}, {405, "88", 0, "2", "A"}});
    // The question bank and the member database, each an SQLite file here.
    const auto sideDatabase = [&](const QString& name, const QStringList& statements) {
        QString why;
        Connection c = Connection::openSqlite(dataFolder + name, &why, true);
        EXPECT_TRUE(c.isOpen()) << why.toStdString();
        QSqlQuery q(c.database());
        for (const QString& s : statements)
            EXPECT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
        return c;
    };
    QuestionExportInputs inputs;
    inputs.blueprint = true;
    inputs.blueprintMap = 3;
    inputs.blueprintPaper = 1;
    inputs.questionBank = sideDatabase(
        "qbank.db",
        {"CREATE TABLE T703SELECT (MAPID INTEGER, TPID INTEGER, QNO INTEGER, QID VARCHAR(20))",
         "INSERT INTO T703SELECT VALUES (3, 1, 2, 'Q-77'), (3, 2, 1, 'OTHER'), (3, 1, 1, 'Q-12')"});
    reports::MemberLink link;
    link.db = sideDatabase(
        "members.db",
        {"CREATE TABLE T007MEMBER (REFID INTEGER, NAME VARCHAR(50), C3N INTEGER, MODID INTEGER)",
         "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(50), MSTID INTEGER)",
         "INSERT INTO T007MEMBER VALUES (88, 'Ravi', 1, 2)", "INSERT INTO T000MASTER VALUES (1, '7A', 243)"});
    // The member database writes numbers as text with a blank in front.
    QSqlQuery(link.db.database()).exec("UPDATE T007MEMBER SET REFID=' 88'");
    inputs.memberLink = link;
    const QuestionLevelTable table = build(11, 405, inputs);
    EXPECT_EQ(rowsOf(table.rows, {"STID", "STNAME", "Q1", "Q2", "TOTR"}).mid(0, 3),
              (QStringList{"/QUESTION ID/Q-12/Q-77/", "0/ANSWER KEY/A/B/2", "88/Ravi/A/A/1"}));
    // With the question-id row the summary rows start at row 4.
    EXPECT_TRUE(table.highlights.startsWith("4,")) << table.highlights.toStdString();
}

TEST_P(QuestionExportTest, QuestionDatabaseOfTheSearchReplacesTheOneOfItsName)
{
    auto earlier = reports::memoryRecordset({"STID", "QNO", "READVAL"}, {{"6001", 1, "D"}});
    auto search = reports::memoryRecordset({"STID", "QNO", "READVAL"},
                                           {{"7001", 1, "A"}, {"7001", 2, "B"}, {"7002", 1, "C"}});
    ASSERT_TRUE(earlier.ok());
    ASSERT_TRUE(search.ok());
    ResultExportRequest r = request("13", {406});
    r.exportTypeCaption = "Access- Question Response Data";
    NoProgress progress;
    QStringList files;
    for (bool stamp : {false, false, true}) {
        r.searchRows = files.isEmpty() ? *earlier : *search;
        r.dateStamp = stamp;
        auto out = exportResults(db.conn, r, progress);
        ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
        ASSERT_EQ(out->ending, ResultExportOutcome::Ending::Written);
        EXPECT_EQ(out->question, "ACCESS- QUESTION RESPONSE DATA EXPORTED, DO YOU WANT OPEN FILE?");
        files << QFileInfo(out->file).fileName();
    }
    EXPECT_EQ(files, (QStringList{"QUESTION.mdb", "QUESTION.mdb", "QUESTION 141226 0905.mdb"}));
    QString why;
    Connection written = Connection::openSqlite(dataFolder + "QUESTION.mdb", &why, false);
    ASSERT_TRUE(written.isOpen()) << why.toStdString();
    auto rows = Recordset::open(written, "SELECT STID, QNO, READVAL FROM QRES_406 ORDER BY STID, QNO");
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rowsOf(*rows, {"STID", "QNO", "READVAL"}), (QStringList{"7001/1/A", "7001/2/B", "7002/1/C"}));
    // Two tests ticked: refused before anything is written.
    r.tests = {406, 407};
    auto refused = exportResults(db.conn, r, progress);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->message, "SELECT ONLY ONE TEST!");

    // The file carries no password: with protection on nothing is asked
    // (a refusing prompt would stop a workbook) and the file is written.
    r.tests = {406};
    r.dateStamp = false;
    QFile::remove(dataFolder + "QUESTION.mdb");
    int asked = 0;
    r.openPassword = [&asked] {
        ++asked;
        return Result<QString>(Error(0, "The panel password is wrong"));
    };
    auto unlocked = exportResults(db.conn, r, progress);
    ASSERT_TRUE(unlocked.ok()) << unlocked.error().description.toStdString();
    EXPECT_EQ(unlocked->ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(QFileInfo::exists(dataFolder + "QUESTION.mdb"));
}

// An option-wise search as the search gives it: one row per candidate's
// answer and option-mark row of the question.
Recordset optionSearch(qint64 test, const QList<QPair<QString, QStringList>>& answers,
                       const QHash<int, QList<QPair<QString, double>>>& marks,
                       const QHash<int, QString>& subjects)
{
    std::vector<QVariantList> rows;
    for (const auto& [candidate, reads] : answers)
        for (int q = 1; q <= reads.size(); ++q) {
            const QVariant read = reads[q - 1].isNull() ? QVariant() : QVariant(reads[q - 1]);
            if (!marks.contains(q)) {
                rows.push_back(
                    {test, candidate, "Name " + candidate, q, Null, Null, read, subjects.value(q)});
                continue;
            }
            for (const auto& [option, mark] : marks.value(q))
                rows.push_back({test, candidate, "Name " + candidate, q, option, QString::number(mark), read,
                                subjects.value(q)});
        }
    auto rs = reports::memoryRecordset(
        {"A.EXID", "FRMID", "ST.NAME", "QNO", "OPT", "OPTMARK", "READVAL", "SM.NAME"}, rows);
    EXPECT_TRUE(rs.ok());
    return rs ? *rs : Recordset();
}

TEST_P(QuestionExportTest, OptionWiseScoresCountersAndSummaryRows)
{
    for (int q = 1; q <= 4; ++q)
        addKey(501, QString::number(q), "A", 4, 0, 0, q <= 2 ? 1 : 2);
    QHash<int, QList<QPair<QString, double>>> marks;
    marks[1] = {{"A", 0}, {"B", 1}, {"C", 0}, {"D", 0}};
    marks[2] = {{"A", 3}, {"B", 0}};
    marks[3] = {{"A", 1}};
    marks[4] = {{"C", 1}, {"D", 2}};
    for (auto it = marks.begin(); it != marks.end(); ++it)
        for (const auto& [option, mark] : it.value())
            db.exec("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES (?, 501, 1, ?, ?, ?)",
                    {it.key() * 10 + option.at(0).unicode(), it.key(), option, QString::number(mark)});
    const QHash<int, QString> subjects{{1, "PHYSICS"}, {2, "PHYSICS"}, {3, "CHEMISTRY"}, {4, "CHEMISTRY"}};
    const Recordset search = optionSearch(501,
                                          {{"1001", {"B", "AC", QString(), "D"}},
                                           {"1002", {"C", "A", "A", "A"}},
                                           {"1003", {"D", "A", "A", "E"}}},
                                          marks, subjects);
    NoProgress progress;
    auto built = optionWiseScoreTable(db.conn, search, {501}, {}, progress);
    ASSERT_TRUE(built.ok()) << built.error().description.toStdString();
    ASSERT_EQ(built->ending, QuestionLevelTable::Ending::Table);
    EXPECT_EQ(built->title, "OPTION WISE SCORES(501)");
    const QStringList columns{"CANDIDATE ID", "CANDIDATE NAME", "Q1", "Q1MK", "Q2",      "Q2MK",
                              "Q3",           "Q3MK",           "Q4", "Q4MK", "PHYSICS", "CHEMISTRY",
                              "TOTAL"};
    EXPECT_EQ(built->rows.fieldNames(), columns);
    EXPECT_EQ(rowsOf(built->rows, columns),
              (QStringList{"1001/Name 1001/B/1/AC////D/2/1/2/3", "1002/Name 1002/C/0/A/3/A/1/A//3/1/4",
                           "1003/Name 1003/D/0/A/3/A/1/E//3/1/4", "-/A/0//2//2//1//2/3/5",
                           "-/B/1//0//0//0//1/0/1", "-/C/1//0//0//0//1/0/1", "-/D/1//0//0//1//1/1/2",
                           "-/CORRECT/3//2//2//2//5/4/9", "-/INCORRECT/0//1//0//1//1/1/2",
                           "-/BLANK/0//0//1//0//0/1/1", "-/COUNT SUM/3//2//2//2//5/4/9",
                           "-/VALUE SUM//1//6//2//2/7/4/11", "-/DIVISION/////////1.4/1/1.2"}));
    // Row 4 (A): Q2 and Q3 tie; row 7 (D): Q1 and Q4 tie; VALUE SUM marks
    // the mark column Q2MK; DIVISION marks nothing.
    EXPECT_EQ(built->highlights,
              "4,4,4;4,6,4;5,2,4;6,2,4;7,2,4;7,8,4;8,2,4;9,4,4;9,8,4;10,6,4;11,2,4;12,5,4");

    // A test without option marks: its answers earn nothing and count
    // nowhere, and no row marks a largest count.
    addKey(503, "1", "A");
    auto bare = optionWiseScoreTable(db.conn, optionSearch(503, {{"2001", {"A"}}}, {}, {{1, "PHYSICS"}}),
                                     {503}, {}, progress);
    ASSERT_TRUE(bare.ok()) << bare.error().description.toStdString();
    EXPECT_EQ(rowsOf(bare->rows, {"CANDIDATE ID", "Q1", "PHYSICS", "TOTAL"}),
              (QStringList{"2001//0/0", "-/0/0/0", "-/0/0/0", "-/0/0/0", "-/0/0/0", "-//0/0", "-//0/0"}));
    EXPECT_TRUE(bare->highlights.isEmpty()) << bare->highlights.toStdString();

    // Several tests: the first one's table, the title naming them all; the
    // other test's answers (its key has the same questions) are left out.
    for (int q = 1; q <= 4; ++q)
        addKey(502, QString::number(q), "A", 4, 0, 0, 1);
    std::vector<QVariantList> bothRows;
    for (Recordset part :
         {optionSearch(502, {{"1001", {"A", "A", "A", "A"}}}, marks, subjects), search.clone()})
        for (part.moveFirst(); !part.eof(); part.moveNext()) {
            QVariantList row;
            for (int c = 0; c < part.fieldCount(); ++c)
                row << part.value(c);
            bothRows.push_back(row);
        }
    auto both = reports::memoryRecordset(search.fieldNames(), bothRows);
    ASSERT_TRUE(both.ok());
    auto two = optionWiseScoreTable(db.conn, *both, {501, 502}, {}, progress);
    ASSERT_TRUE(two.ok()) << two.error().description.toStdString();
    ASSERT_EQ(two->ending, QuestionLevelTable::Ending::Table) << two->message.toStdString();
    EXPECT_EQ(two->title, "OPTION WISE SCORES(501,502)");
    EXPECT_EQ(rowsOf(two->rows, columns), rowsOf(built->rows, columns));
    EXPECT_EQ(two->highlights, built->highlights);
    // No search: nothing to export.
    EXPECT_EQ(optionWiseScoreTable(db.conn, Recordset(), {501}, {}, progress)->ending,
              QuestionLevelTable::Ending::Nothing);

    // The bar is set over the search's rows and stays at 0 while the table
    // is built.
    struct Steps : ProgressObserver
    {
        void progress(int done, int total, const QString&) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        QStringList seen;
    } steps;
    ASSERT_TRUE(optionWiseScoreTable(db.conn, search, {501}, {}, steps).ok());
    EXPECT_EQ(steps.seen, QStringList{QStringLiteral("0/%1").arg(search.recordCount())});

    // A question whose key row names it with a leading zero has its column
    // under that name ("Q02"), so an answer to question 2 finds none: the
    // table stops with the failure, which the export shows with its number.
    addKey(504, "1", "A");
    addKey(504, "02", "A");
    db.exec("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES (9001, 504, 1, 1, 'A', '1'), "
            "(9002, 504, 1, 2, 'A', '1')");
    const QHash<int, QList<QPair<QString, double>>> zeroMarks{{1, {{"A", 1}}}, {2, {{"A", 1}}}};
    auto zero = optionWiseScoreTable(db.conn, optionSearch(504, {{"3001", {"A", "A"}}}, zeroMarks, {}), {504},
                                     {}, progress);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error().number, 3265);
    EXPECT_TRUE(zero.error().description.endsWith(": Q2")) << zero.error().description.toStdString();

    // The candidates come in the text order of their identifiers, whatever
    // the order of the search: "999" after "1002".
    auto reordered = optionWiseScoreTable(
        db.conn, optionSearch(501, {{"999", {"B"}}, {"1002", {"C"}}, {"1001", {"A"}}}, marks, subjects),
        {501}, {}, progress);
    ASSERT_TRUE(reordered.ok()) << reordered.error().description.toStdString();
    EXPECT_EQ(rowsOf(reordered->rows, {"CANDIDATE ID", "Q1", "Q1MK"}).mid(0, 3),
              (QStringList{"1001/A/0", "1002/C/0", "999/B/1"}));
}

TEST_P(QuestionExportTest, TopicScoresWithSectionsScalesAndEssayMarks)
{
    const QList<QPair<qint64, QString>> tags{
        {1, "LISTENING-SEC1"}, {2, "LISTENING-SEC2"}, {3, "WRITING-SEC1"}, {4, "WRITING-SEC2"},
        {5, "WRITING-SEC3"},   {6, "GRAMMAR"},        {7, "GRAMMAR"},      {8, "MISC"}};
    for (const auto& [id, name] : tags)
        db.exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES (?, ?, 603, 0, 0, 0)",
                {id, name});
    for (int q = 1; q <= 7; ++q)
        addKey(301, QString::number(q), "A", 4, q);
    addKey(301, "8", "A", 4, 7);
    addKey(301, "9", "A", 4, 8);
    addKey(301, "Info", Null, 0, 1);
    // Option marks: an answer earns those of every option letter it holds,
    // in any case; another test's options count for nothing.
    db.exec("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES (1, 301, 1, 8, 'A', '0.5'), "
            "(2, 301, 1, 1, 'A', '1'), (3, 302, 1, 8, 'B', '9'), (4, 301, 1, 1, 'B', '0.5'), "
            "(5, 301, 1, 2, 'b', '0.25'), (6, 301, 1, 3, 'C', '7')");
    // The first scale whose list holds the ticked tests counts, also where
    // it lists other tests too: 3011 is not 301, and the later scale of 301
    // alone comes too late.
    for (const auto& [id, tests] :
         {std::pair{1, "3011,302"}, std::pair{2, "300,301,302"}, std::pair{3, "301"}})
        db.exec("INSERT INTO T000MASTER (ID, NAME, MSTID, DESCR, CRIT1, CRIT2, CRIT3) VALUES (?, ?, 801, ?, "
                "0, 0, 0)",
                {id, QStringLiteral("SCALE %1").arg(id), QLatin1String(tests)});
    int row = 10;
    for (const auto& [scale, section, raw, criterion, scaled] :
         {std::tuple{1, "WRITING", 12, 4, "99"}, std::tuple{3, "WRITING", 12, 4, "98"},
          std::tuple{2, "WRITING", 12, 4, "7"}, std::tuple{2, "WRITING", 13, 4, "8"},
          std::tuple{2, "LISTENING", 5, 0, "2"}, std::tuple{2, "LISTENING", 9, 0, "6.5"}})
        db.exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3, CRIT4) VALUES (?, ?, 802, ?, "
                "?, ?, ?)",
                {row++, QLatin1String(section), raw, criterion, scale, QLatin1String(scaled)});
    db.addScheme(9, "Essay marks");
    db.addScore(301, 1, "5001", 3.5, 9);
    db.addScore(301, 1, "5001", 40, 0); // not an essay scheme
    writeAnswers(valueFile(301), {{301, "5001", 0, "1", "AB", "2"},
                                  {301, "5001", 0, "2", "B", "3"},
                                  {301, "5001", 0, "3", "A", "1"},
                                  {301, "5001", 0, "4", "A", "6.2"},
                                  {301, "5001", 0, "5", "A", "6.25"},
                                  {301, "5001", 0, "6", "A", "1"},
                                  {301, "5001", 0, "9", "A", "4"},
                                  {301, "5001", 0, "Info", "5001", "9"},
                                  {301, "5002", 1, "8", "A", "2"},
                                  {301, "5002", 1, "0", "A", "9"}});
    // The progress line names the test as its read data are taken, then as
    // its table is built.
    struct Captions : ProgressObserver
    {
        QStringList texts;
        void progress(int, int, const QString& what) override
        {
            if (!what.isEmpty()) texts << what;
        }
    } captions;
    // The working table of the data database is emptied and takes the
    // test's read rows; an older value database's missing columns stay empty.
    const QString stale =
        "INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N) VALUES (231, '9999', 0, '1', 777)";
    const auto working = [&] {
        auto rows =
            Recordset::open(db.conn, "SELECT SHEETID, FRMID, STN, STS, C1N, READVAL, C3S, BLKNM, FILENM, "
                                     "SHEETREADID FROM TBLDATA ORDER BY FRMID, STN, STS");
        EXPECT_TRUE(rows.ok());
        return rows ? rowsOf(*rows, {"SHEETID", "FRMID", "STN", "STS", "C1N", "READVAL", "C3S", "BLKNM",
                                     "FILENM", "SHEETREADID"})
                    : QStringList();
    };
    db.exec(stale);
    const QStringList readRows{"231/5001/0/1/301/AB/2/Q//",   "231/5001/0/2/301/B/3/Q//",
                               "231/5001/0/3/301/A/1/Q//",    "231/5001/0/4/301/A/6.2/Q//",
                               "231/5001/0/5/301/A/6.25/Q//", "231/5001/0/6/301/A/1/Q//",
                               "231/5001/0/9/301/A/4/Q//",    "231/5001/0/Info/301/5001/9/Q//",
                               "231/5002/1/0/301/A/9/Q//",    "231/5002/1/8/301/A/2/Q//"};
    ASSERT_TRUE(topicScoreTable(db.conn, {301}, {}, dataFolder, captions).ok());
    EXPECT_EQ(working(), readRows);
    EXPECT_EQ(captions.texts, (QStringList{"[301] Importing Data...", "[301] Creating Structure..."}));
    NoProgress progress;
    auto built = topicScoreTable(db.conn, {301}, {}, dataFolder, progress);
    ASSERT_TRUE(built.ok()) << built.error().description.toStdString();
    ASSERT_EQ(built->ending, QuestionLevelTable::Ending::Table) << built->message.toStdString();
    EXPECT_EQ(built->title, "TOPIC WISE SCORE(301)");
    const QStringList columns{"CANDIDATE ID",   "GRAMMAR",      "GRAMMAR_7",    "LISTENING-SEC1",
                              "LISTENING-SEC2", "MISC",         "LISTENING",    "LISTENING_SCALE",
                              "WRITING-SEC1",   "WRITING-SEC2", "WRITING-SEC3", "WRITING",
                              "WRITING_SCALE"};
    EXPECT_EQ(built->rows.fieldNames(), columns);
    QStringList rows;
    Recordset table = built->rows;
    for (table.moveFirst(); !table.eof(); table.moveNext()) {
        QStringList cells;
        for (const QString& c : columns)
            cells << (table.isNull(c)   ? QString()
                      : c == columns[0] ? table.text(c)
                                        : QString::number(table.value(c).toDouble(), 'g', 6));
        rows << cells.join('/');
    }
    // 5001: a tag of no section counts into the total of the section it
    // follows: MISC into LISTENING (2 + 3 + 4 = 9, scaled with 9); GRAMMAR,
    // before any section, into none. LISTENING-SEC1 and -SEC2 add the option
    // marks of "AB" (1 + 0.5) and "B" (0.25) to their read marks, not to the
    // section. WRITING-SEC1 is the essay mark; the scale row of WRITING is
    // found with SEC2 + SEC3 = 12.45 (12) and the essay mark 3.5 (4).
    // 5002, read on its second sheet: only the second GRAMMAR tag, with the
    // option mark of its letter.
    EXPECT_EQ(rows.join(' '), "5001/1//3.5/3.25/4/9/6/3.5/6.2/6.25/13.45/7 5002_1//2.5//////////");

    // Messages.
    const auto message = [&](const QList<qint64>& tests) {
        auto out = topicScoreTable(db.conn, tests, {}, dataFolder, progress);
        EXPECT_TRUE(out.ok());
        return out ? out->message : QString();
    };
    EXPECT_EQ(message({}), "Select Test First!");
    db.exec(stale);
    EXPECT_EQ(message({301, 303}), "OMRVALUE DATABASE NOT FOUND FOR TEST [303]!");
    EXPECT_EQ(working(), readRows) << "the test before the missing one is copied";
    addKey(304, "1", "A");
    writeAnswers(valueFile(304), {{304, "1", 0, "1", "A"}});
    EXPECT_EQ(message({304}), "TOPIC TAGGING NOT DONE!");
    EXPECT_EQ(working(), QStringList{"231/1/0/1/304/A//Q//"});

    // A test without key rows is looked up under the sheet of the test
    // before it: 302's rows come from that sheet's sheet-wide file, its
    // other tests' rows left out.
    writeAnswers(dataFolder + "OMRVALUE_231.mdb", {{302, "6001", 0, "1", "C"}, {305, "6002", 0, "1", "D"}});
    ASSERT_TRUE(topicScoreTable(db.conn, {301, 302}, {}, dataFolder, progress).ok());
    EXPECT_EQ(working(), readRows + QStringList{"231/6001/0/1/302/C//Q//"});

    // Two tests with key rows: a candidate's marks of one tag add up over
    // them, the title names the last test, and no scale holds "301,306".
    addKey(306, "1", "A", 4, 6);
    writeAnswers(valueFile(306), {{306, "5001", 0, "1", "A", "2"}});
    auto both = topicScoreTable(db.conn, {301, 306}, {}, dataFolder, progress);
    ASSERT_TRUE(both.ok()) << both.error().description.toStdString();
    ASSERT_EQ(both->ending, QuestionLevelTable::Ending::Table) << both->message.toStdString();
    EXPECT_EQ(both->title, "TOPIC WISE SCORE(306)");
    Recordset summed = both->rows;
    ASSERT_TRUE(summed.find("CANDIDATE ID", "5001"));
    EXPECT_EQ(summed.value("GRAMMAR").toDouble(), 3.0) << "1 of test 301 and 2 of test 306";
    EXPECT_EQ(summed.value("LISTENING").toDouble(), 9.0);
    EXPECT_EQ(summed.value("LISTENING_SCALE").toDouble(), 0.0);
    EXPECT_EQ(summed.value("WRITING_SCALE").toDouble(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Engines, QuestionExportTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres), [](const auto& info) {
                             return info.param == SqlEngine::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
