// The result export command: file names (stamp, the 200-character rule,
// counters that keep earlier exports), and the simple exports written in
// every format from a real score search and read back.

#include "ResultsTestData.h"

#include "core/Database.h"
#include "export/CsvWriter.h"
#include "platform/office/XlsxReader.h"
#include "reports/ResultSearch.h"
#include "results/CandidateTestExports.h"
#include "results/ResultExport.h"
#include "support/EngineConnection.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::results;

namespace {

const QDateTime Moment(QDate(2026, 12, 14), QTime(9, 5));

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("earlier");
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ExportFileNameTest, ShortensLongTitlesOnce)
{
    const QString folder190 = QStringLiteral("/") + QString(188, QLatin1Char('d')) + QStringLiteral("/");
    ASSERT_EQ(folder190.size(), 190);
    struct Case
    {
        QString folder;
        QString title;
        QString kept;
    } cases[] = {
        {"/data/", "TEST SUMMARY(12,15)", "TEST SUMMARY(12,15)"},
        {folder190, "TEST SUMMARY(12,15)", "TEST SUMMARY"},
        {folder190, "Question Stats Data (12,15)", "Question Stats Data "},
        {folder190, "DEZAZARA FULL", "DEZAZARA"},
        {folder190, "ABSENTCANDIDATES", "ABSENTCA"},
        // 190 + 10 is not above 200.
        {folder190, "TEST(1,2)X", "TEST(1,2)X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortenedExportTitle(c.folder, c.title), c.kept) << c.title.toStdString();
}

TEST(ExportFileNameTest, StampsAndNeverReusesAName)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    EXPECT_EQ(exportStamp(Moment), "141226 0905");
    EXPECT_EQ(exportFilePath(folder, "TEST SUMMARY(12,15)", ExportFormat::Excel, Moment),
              folder + "TEST SUMMARY(12,15) 141226 0905.xlsx");
    EXPECT_EQ(exportFilePath(folder, "Question Stats Data ", ExportFormat::Csv, Moment),
              folder + "Question Stats Data  141226 0905.csv");
    // Two exports in one minute.
    touch(folder + "CHART DATA(7) 141226 0905.xml");
    EXPECT_EQ(exportFilePath(folder, "CHART DATA(7)", ExportFormat::Xml, Moment),
              folder + "CHART DATA(7) 141226 0905_1.xml");
    touch(folder + "CHART DATA(7) 141226 0905_1.xml");
    EXPECT_EQ(exportFilePath(folder, "CHART DATA(7)", ExportFormat::Xml, Moment),
              folder + "CHART DATA(7) 141226 0905_2.xml");

    // dBASE names carry no stamp and stay at 8 characters; a second export
    // of the kind goes to the same name, whose table the writer replaces.
    EXPECT_EQ(exportFilePath(folder, "TEST SUMMARY(12)", ExportFormat::DBase3, Moment),
              folder + "TESTSUMM.dbf");
    touch(folder + "TESTSUMM.dbf");
    EXPECT_EQ(exportFilePath(folder, "TEST SUMMARY(12)", ExportFormat::DBase4, Moment),
              folder + "TESTSUMM.dbf");
    EXPECT_EQ(dbaseName("CANDIDATE SUMMARY(12,15)"), "CANDIDAT");
    EXPECT_EQ(dbaseName("ANS"), "ANS");
}

class ResultExportTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        test::addSchoolResults(db);
        dataFolder = folder.state().GDATAPATH;
        ASSERT_TRUE(dataFolder.endsWith('/'));
    }

    Recordset searchBothTests() { return test::searchScores(db.conn, dataFolder, {101, 102}, {1, 2}); }

    ResultExportRequest request(const QString& type, ExportFormat format)
    {
        ResultExportRequest r;
        r.exportType = type;
        r.exportTypeCaption = exportFormatName(format) + QStringLiteral("- Full Details");
        r.tests = {101, 102};
        r.format = format;
        r.dataFolder = dataFolder;
        r.now = Moment;
        return r;
    }

    ResultExportOutcome run(const ResultExportRequest& r)
    {
        NoProgress progress;
        auto outcome = exportResults(db.conn, r, progress);
        EXPECT_TRUE(outcome.ok()) << (outcome ? "" : outcome.error().description.toStdString());
        return outcome ? *outcome : ResultExportOutcome();
    }

    QStringList dataFiles() const { return QDir(dataFolder).entryList(QDir::Files, QDir::Name); }

    test::TempProgramFolder folder;
    test::ScoreTestDatabase db{GetParam()};
    QString dataFolder;
};

TEST_P(ResultExportTest, FullDetailsInEveryFormatReadBack)
{
    const Recordset search = searchBothTests();
    ASSERT_TRUE(search.isOpen());
    const int rows = search.recordCount();
    ASSERT_EQ(rows, 40 + 27);
    const QStringList columns = search.fieldNames();
    ASSERT_GE(columns.size(), 8);
    ASSERT_TRUE(columns.contains("STID", Qt::CaseInsensitive)) << columns.join(',').toStdString();
    const QString stem = dataFolder + "DEZAZARA 141226 0905";

    for (ExportFormat format : {ExportFormat::Excel, ExportFormat::Access, ExportFormat::DBase3,
                                ExportFormat::DBase4, ExportFormat::Xml, ExportFormat::Csv}) {
        SCOPED_TRACE(exportFormatName(format).toStdString());
        ResultExportRequest r = request("2", format);
        r.searchRows = search;
        const ResultExportOutcome out = run(r);
        ASSERT_EQ(out.ending, ResultExportOutcome::Ending::Written);
        EXPECT_EQ(out.question,
                  exportFormatName(format).toUpper() + "- FULL DETAILS EXPORTED, DO YOU WANT OPEN FILE?");
        ASSERT_TRUE(QFileInfo::exists(out.file)) << out.file.toStdString();
        switch (format) {
        case ExportFormat::Excel: {
            EXPECT_EQ(out.file, stem + ".xlsx");
            auto book = office::readXlsxWorkbook(out.file);
            ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
            const office::XlsxSheet& sheet = book->sheets.at(0);
            QStringList header;
            for (int c = 1; c <= columns.size(); ++c)
                header << sheet.text(1, c);
            EXPECT_EQ(header, columns);
            EXPECT_EQ(sheet.lastRow, rows + 1);
            break;
        }
        case ExportFormat::Access: {
            EXPECT_EQ(out.file, stem + ".mdb");
            QString why;
            Connection file = Connection::openSqlite(out.file, &why, false);
            ASSERT_TRUE(file.isOpen()) << why.toStdString();
            auto table = Recordset::open(file, "SELECT * FROM TMPOMR");
            ASSERT_TRUE(table.ok());
            EXPECT_EQ(table->recordCount(), rows);
            EXPECT_EQ(table->fieldNames(), QStringList(columns).replaceInStrings(".", "_"));
            break;
        }
        case ExportFormat::DBase3:
        case ExportFormat::DBase4: {
            // The second dBASE export of the same kind replaces the first.
            EXPECT_EQ(out.file, dataFolder + "DEZAZARA.dbf");
            EXPECT_EQ(QDir(dataFolder).entryList({"*.dbf"}, QDir::Files), QStringList{"DEZAZARA.dbf"});
            const QByteArray dbf = contents(out.file);
            ASSERT_GT(dbf.size(), 32);
            EXPECT_EQ(qFromLittleEndian<quint32>(dbf.constData() + 4), quint32(rows));
            break;
        }
        case ExportFormat::Xml:
            EXPECT_EQ(out.file, stem + ".xml");
            EXPECT_EQ(contents(out.file).count("<DATA>"), rows);
            break;
        case ExportFormat::Csv: {
            EXPECT_EQ(out.file, stem + ".csv");
            const QList<QByteArray> lines = contents(out.file).split('\n');
            QStringList header;
            for (const QString& c : columns)
                header << exports::csvField(c);
            EXPECT_EQ(lines[0], header.join(',').toUtf8() + "\r");
            EXPECT_EQ(lines.size() - 1, rows + 1); // the last line ends too
            break;
        }
        }
    }
    // The search was only read: its rows and position are as they were.
    EXPECT_EQ(search.recordCount(), rows);
}

TEST_P(ResultExportTest, FullDetailsDatabaseReplacesTheOneOfItsName)
{
    Recordset search = searchBothTests();
    search.setAbsolutePosition(2);
    ResultExportRequest r = request("1", ExportFormat::Excel);
    r.exportTypeCaption = "Access- Full Details";
    r.searchRows = search;
    const ResultExportOutcome first = run(r);
    ASSERT_EQ(first.ending, ResultExportOutcome::Ending::Written);
    // The search itself was walked, not a copy: it stands past its last row.
    EXPECT_TRUE(search.eof());
    EXPECT_EQ(first.file, dataFolder + "DEZAZARA.mdb");
    EXPECT_EQ(first.question,
              "ACCESS- FULL DETAILS RESULT EXPORTED, DO YOU WANT OPEN FILE?\r[" + first.file + "]");
    // A later search of fewer rows, with the same fixed name: the file holds that one alone.
    const Recordset fewer = test::searchScores(db.conn, dataFolder, {101}, {1, 2});
    ASSERT_GT(fewer.recordCount(), 0);
    ASSERT_LT(fewer.recordCount(), search.recordCount());
    r.searchRows = fewer;
    const ResultExportOutcome second = run(r);
    EXPECT_EQ(second.file, dataFolder + "DEZAZARA.mdb");
    EXPECT_EQ(dataFiles().filter("DEZAZARA"), QStringList{"DEZAZARA.mdb"});
    {
        QString why;
        Connection file = Connection::openSqlite(second.file, &why, false);
        ASSERT_TRUE(file.isOpen()) << why.toStdString();
        auto table = Recordset::open(file, "SELECT * FROM TMPOMR");
        ASSERT_TRUE(table.ok());
        EXPECT_EQ(table->recordCount(), fewer.recordCount());
    }

    r.dateStamp = true;
    EXPECT_EQ(run(r).file, dataFolder + "DEZAZARA 141226 0905.mdb");
}

// The statistical, chart, absent-candidate and question-statistics types
// write the search as it stands under their own titles, from a copy that
// leaves the search where it was.
TEST_P(ResultExportTest, SearchTypesWriteTheSearchUnderTheirTitles)
{
    Recordset search = searchBothTests();
    const int rows = search.recordCount();
    ASSERT_GT(rows, 2);
    const struct Case
    {
        const char* type;
        const char* caption;
        const char* file;
    } cases[] = {
        {"31", "CSV- Statistical Data", "STATISTICAL DATA(101,102) 141226 0905.csv"},
        {"51", "CSV- Chart Data", "CHART DATA(101,102) 141226 0905.csv"},
        {"81", "CSV- Absent Candidate List", "ABSENT CANDIDATE LIST(101,102) 141226 0905.csv"},
        {"91", "CSV- Statistical Data", "Question Stats Data (101,102) 141226 0905.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        search.setAbsolutePosition(2);
        ResultExportRequest r = request(c.type, ExportFormat::Csv);
        r.exportTypeCaption = c.caption;
        r.searchRows = search;
        const ResultExportOutcome out = run(r);
        ASSERT_EQ(out.ending, ResultExportOutcome::Ending::Written);
        EXPECT_EQ(out.file, dataFolder + c.file);
        EXPECT_EQ(out.question, QString(c.caption).toUpper() + " EXPORTED, DO YOU WANT OPEN FILE?");
        const QList<QByteArray> lines = contents(out.file).split('\n');
        EXPECT_EQ(lines.size() - 1, rows + 1);
        EXPECT_EQ(search.absolutePosition(), 2);
    }
}

TEST_P(ResultExportTest, AnswerKeysOfTheTickedTestsInKeyRowOrder)
{
    db.addScheme(3, "HALF");
    db.exec(
        "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES (5, 'OPTICS', 603, 0, 0, 0)");
    const QString insert = "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, SUBID, QTYPEID, TAGID) "
                           "VALUES (?, 231, ?, ?, ?, ?, ?)";
    db.exec(insert, {101, "Info", QVariant(), 0, 0, 0});
    db.exec(insert, {102, "1", "B", 2, 0, 0});
    db.exec(insert, {101, "1", "A", 1, 3, 5});
    db.exec(insert, {103, "1", "C", 1, 0, 0}); // not ticked
    db.exec(insert, {101, "2", "D", 1, 0, 0});
    ResultExportRequest r = request("71", ExportFormat::Excel);
    r.exportTypeCaption = "EXCEL- Answerkey Data";
    r.tests = {101, 102};
    const ResultExportOutcome out = run(r); // no search needed
    ASSERT_EQ(out.ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(out.file, dataFolder + "ANSWER KEY(101,102) 141226 0905.xlsx");
    auto book = office::readXlsxWorkbook(out.file);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    QStringList header;
    for (int c = 1; c <= sheet.lastColumn; ++c)
        header << sheet.text(1, c);
    EXPECT_EQ(header, (QStringList{"TEST ID", "TEST TITLE", "TEST DATE", "QNO", "SUBJECT", "TOPIC", "SCHEME",
                                   "POS", "NEG", "PART POS", "PART NEG", "ANSWER"}));
    QStringList keys;
    for (int row = 2; row <= sheet.lastRow; ++row)
        keys << QStringList{sheet.text(row, 1), sheet.text(row, 4), sheet.text(row, 5),
                            sheet.text(row, 6), sheet.text(row, 7), sheet.text(row, 12)}
                    .join('/');
    EXPECT_EQ(keys, (QStringList{"102/1/CHEMISTRY//BASIC_0/B", "101/1/PHYSICS/OPTICS/HALF/A",
                                 "101/2/PHYSICS//BASIC_0/D"}));
}

TEST_P(ResultExportTest, TestSummaryOneRowPerCandidateAndTest)
{
    // A second marking scheme gives candidates 1001 and 1002 a second search
    // row in test 101; 1002's marks come out negative.
    db.addScheme(3, "HALF");
    db.addScore(101, 1, "1001", 5, 3);
    db.addScore(101, 1, "1002", -5, 3);
    const Recordset search = searchBothTests();
    ASSERT_EQ(search.recordCount(), 40 + 27 + 2);
    NoProgress progress;
    auto table = testSummaryTable(db.conn, search, {1, 2}, {}, progress);
    ASSERT_TRUE(table.ok()) << table.error().description.toStdString();
    EXPECT_EQ(table->fieldNames(),
              (QStringList{"CANDIDATE ID", "CANDIDATE NAME", "FATHER",      "GROUP",       "OTHER",
                           "ExID",         "ExNm",           "PHYSICS R",   "PHYSICS W",   "PHYSICS L",
                           "PHYSICS Mk",   "CHEMISTRY R",    "CHEMISTRY W", "CHEMISTRY L", "CHEMISTRY Mk",
                           "Test Mk",      "Exam Rank",      "Final Rank",  "Group Rank",  "Percentage"}));
    ASSERT_EQ(table->recordCount(), 40 + 27);
    QStringList rows;
    for (int i = 0; i < 5; ++i, table->moveNext())
        rows << QStringList{table->text("CANDIDATE ID"), table->text("ExID"), table->text("PHYSICS Mk"),
                            table->text("CHEMISTRY Mk"), table->text("Percentage")}
                    .join('/');
    EXPECT_EQ(rows, (QStringList{"1001/101/6/0/15", "1001/102/0/39/97.5", "1002/101/-3/0/0",
                                 "1002/102/0/38/95", "1003/101/3/0/7.5"}));

    // Setting 48's captions name the first five columns; an unticked
    // subject has no columns.
    auto renamed =
        testSummaryTable(db.conn, search, {2}, {"ROLL", "NAME", "PARENT", "CLASS", "PHONE"}, progress);
    ASSERT_TRUE(renamed.ok());
    EXPECT_EQ(renamed->fieldNames().mid(0, 9), (QStringList{"ROLL", "NAME", "PARENT", "CLASS", "PHONE",
                                                            "ExID", "ExNm", "CHEMISTRY R", "CHEMISTRY W"}));
    // The search's own order is untouched.
    EXPECT_EQ(search.recordCount(), 40 + 27 + 2);
}

TEST_P(ResultExportTest, CandidateSummaryOneRowPerCandidate)
{
    db.addScheme(3, "HALF");
    db.addScore(101, 1, "1001", 5, 3); // a second row of the same test: its maxima count once
    NoProgress progress;
    const auto rowsOf = [](Recordset& table, const QStringList& columns, int count) {
        QStringList rows;
        table.moveFirst();
        for (int i = 0; i < count && !table.eof(); ++i, table.moveNext()) {
            QStringList values;
            for (const QString& c : columns)
                values << table.text(c);
            rows << values.join('/');
        }
        return rows.join(' ').toStdString();
    };

    // Two tests: marks summed per subject, the final ranks.
    const Recordset both = searchBothTests();
    auto two = candidateSummaryTable(db.conn, both, {1, 2}, {}, false, progress);
    ASSERT_TRUE(two.ok()) << two.error().description.toStdString();
    EXPECT_EQ(two->fieldNames(),
              (QStringList{"CANDIDATE ID", "CANDIDATE NAME", "FATHER", "GROUP", "OTHER", "PHYSICS",
                           "CHEMISTRY", "Total", "Final Rank", "Group Rank", "Percentage"}));
    EXPECT_EQ(two->recordCount(), 40);
    // Each column takes the type and size of its source column, a subject
    // those of its "S" & n & "MK" column; the percentage is a double.
    const QStringList sourceOf{"RollNo", "Stname", "Father",  "Class",  "Phone",
                               "S1MK",   "S2MK",   "AllExMk", "FinRnk", "ClassRnk"};
    for (int c = 0; c < sourceOf.size(); ++c) {
        SCOPED_TRACE(sourceOf[c].toStdString());
        const RecordsetField source = both.field(both.fieldIndex(sourceOf[c]));
        EXPECT_EQ(two->field(c).type, source.type);
        EXPECT_EQ(two->field(c).definedSize, source.definedSize);
    }
    EXPECT_EQ(two->field(10).type, FieldType::Double);
    EXPECT_EQ(rowsOf(*two, {"CANDIDATE ID", "PHYSICS", "CHEMISTRY", "Percentage"}, 3),
              "1001/6/39/56.25 1002/2/38/50 1003/3/37/50");
    // The bar runs over the search's rows, from 0.
    struct Steps : ProgressObserver
    {
        void progress(int done, int total, const QString&) override
        {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
        }
        QStringList seen;
    } steps;
    ASSERT_TRUE(candidateSummaryTable(db.conn, both, {1, 2}, {}, false, steps).ok());
    const QString rowCount = QString::number(both.recordCount());
    ASSERT_FALSE(steps.seen.isEmpty());
    EXPECT_EQ(steps.seen.first(), "0/" + rowCount);
    EXPECT_EQ(steps.seen.last(), rowCount + "/" + rowCount);
    two->find("CANDIDATE ID", "1030");
    EXPECT_EQ(two->text("Percentage"), "75"); // only test 101's maxima: 30 of 40

    // The percentage is the candidate's total of the search over the maxima,
    // whatever the ticked subjects' columns add up to.
    Recordset edited = both.clone();
    // A negative total on the later row leaves the percentage of the
    // earlier one (60 of test 101's 40).
    for (edited.moveFirst(); !edited.eof(); edited.moveNext()) {
        if (edited.text("STID") == "1002") {
            ASSERT_TRUE(edited.setValue("AllExMk", 60));
        }
        if (edited.text("STID") == "1003") {
            ASSERT_TRUE(edited.setValue("AllExMk", edited.value("EXID").toInt() == 101 ? 60 : -1));
        }
    }
    // Test 101 alone gives 1030 the maxima 40: 33.3333 of them is 83.333 %.
    edited.moveFirst();
    ASSERT_TRUE(edited.find("STID", "1030"));
    ASSERT_TRUE(edited.setValue("AllExMk", 33.3333));
    auto fromTotal = candidateSummaryTable(db.conn, edited, {1, 2}, {}, false, progress);
    ASSERT_TRUE(fromTotal.ok()) << fromTotal.error().description.toStdString();
    ASSERT_TRUE(fromTotal->find("CANDIDATE ID", "1002"));
    EXPECT_EQ(fromTotal->text("Total"), "60");
    EXPECT_EQ(fromTotal->text("Percentage"), "75"); // 60 of 80, the subjects hold 40
    fromTotal->moveFirst();
    ASSERT_TRUE(fromTotal->find("CANDIDATE ID", "1003"));
    EXPECT_EQ(fromTotal->text("Percentage"), "150");
    fromTotal->moveFirst();
    ASSERT_TRUE(fromTotal->find("CANDIDATE ID", "1030"));
    EXPECT_DOUBLE_EQ(fromTotal->value("Percentage").toDouble(), 83.333);

    // No maxima: the percentage stays 0. The captions of the result
    // settings head the first five columns.
    Recordset noMaxima = both.clone();
    for (noMaxima.moveFirst(); !noMaxima.eof(); noMaxima.moveNext())
        for (const char* maximum : {"S1MAX", "S2MAX"})
            ASSERT_TRUE(noMaxima.setValue(maximum, 0));
    auto unmarked = candidateSummaryTable(db.conn, noMaxima, {1, 2},
                                          {"ROLL", "PUPIL", "PARENT", "HOUSE", "MOBILE"}, false, progress);
    ASSERT_TRUE(unmarked.ok()) << unmarked.error().description.toStdString();
    EXPECT_EQ(unmarked->fieldNames().mid(0, 5), (QStringList{"ROLL", "PUPIL", "PARENT", "HOUSE", "MOBILE"}));
    QStringList percentages;
    for (unmarked->moveFirst(); !unmarked->eof(); unmarked->moveNext())
        percentages << unmarked->text("Percentage");
    EXPECT_EQ(percentages.size(), 40);
    EXPECT_EQ(percentages.filter(QRegularExpression("^0$")).size(), 40)
        << percentages.join(',').toStdString();

    // One test: its name and ranks.
    reports::ScoreSearchOptions options;
    options.selection.testIds = {101};
    options.selection.subjectIds = {1};
    options.dataFolder = dataFolder;
    auto found = reports::searchScores(db.conn, options, progress);
    ASSERT_TRUE(found.ok());
    auto one = candidateSummaryTable(db.conn, found->rows, {1}, {}, true, progress);
    ASSERT_TRUE(one.ok()) << one.error().description.toStdString();
    EXPECT_EQ(one->fieldNames().mid(5),
              (QStringList{"ExID", "ExNm", "PHYSICS", "Total", "Final Rank", "Group Rank", "Percentage"}));
    EXPECT_EQ(rowsOf(*one, {"CANDIDATE ID", "ExNm", "PHYSICS", "Percentage"}, 2),
              "1001/PHYSICS/6/15 1002/PHYSICS/2/5");
    Recordset oneSearch = found->rows.clone();
    ASSERT_TRUE(oneSearch.find("STID", "1002"));
    one->moveFirst();
    ASSERT_TRUE(one->find("CANDIDATE ID", "1002"));
    EXPECT_EQ(one->text("Final Rank"), oneSearch.text("ExRnk"));
    EXPECT_EQ(one->text("Group Rank"), oneSearch.text("ClassExRnk"));

    // A subject named as another column, the computed "Percentage" too, in
    // any case: an error naming it, and no file in any format.
    ResultExportRequest r = request("3", ExportFormat::Csv);
    r.searchRows = both;
    r.subjects = {1, 2};
    for (const char* name : {"Total", "Percentage", "PERCENTAGE"})
        for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Access}) {
            SCOPED_TRACE(std::string(name) + " format " + std::to_string(int(format)));
            db.exec(QStringLiteral("UPDATE T000MASTER SET NAME='%1' WHERE MSTID=600 AND ID=2").arg(name));
            r.format = format;
            auto refused = exportResults(db.conn, r, progress);
            ASSERT_FALSE(refused.ok());
            EXPECT_TRUE(refused.error().description.contains(name, Qt::CaseInsensitive))
                << refused.error().description.toStdString();
            EXPECT_FALSE(refused.error().description.contains("duplicate column"))
                << refused.error().description.toStdString();
            EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(',').toStdString();
        }
    r.format = ExportFormat::Csv;
    // Site 753's candidate summary has no subject columns of its own.
    r.siteCode = "753";
    EXPECT_EQ(run(r).ending, ResultExportOutcome::Ending::Written);
}

// A search as the score search gives it, with only the values a case sets.
Recordset searchOf(const QList<QVariantMap>& rows)
{
    QList<RecordsetField> fields;
    const auto text = [&](const QString& name) {
        fields << RecordsetField{name, FieldType::VarWChar, 255, true};
    };
    const auto number = [&](const QString& name) {
        fields << RecordsetField{name, FieldType::Double, 8, true};
    };
    for (const char* name : {"STID", "RollNo", "Stname", "Father", "Class", "Phone", "ExNm"})
        text(QLatin1String(name));
    fields << RecordsetField{"EXID", FieldType::Integer, 4, true}
           << RecordsetField{"ExDt", FieldType::Date, 8, true};
    for (const char* name :
         {"Duration", "ExMk", "AllExMk", "ExGMax", "ExGmin", "ExAvg", "ExRnk", "FinRnk", "ClassExRnk"})
        number(QLatin1String(name));
    for (int n = 1; n <= 3; ++n) {
        for (const char* name : {"S%1MAX", "S%1MIN", "QS%1COR", "QS%1INC", "QS%1UNA", "QS%1CAN", "QS%1MK",
                                 "S%1GMAX", "S%1GMIN", "S%1AVG"})
            number(QString::fromLatin1(name).arg(n));
        for (const char* name : {"QS%1CORIDS", "QS%1INCORIDS", "QS%1LEFTIDS", "QS%1CANC"})
            text(QString::fromLatin1(name).arg(n));
    }
    Recordset search = Recordset::inMemory(fields);
    for (const QVariantMap& row : rows) {
        search.addNew();
        for (auto it = row.begin(); it != row.end(); ++it)
            EXPECT_TRUE(search.setValue(it.key(), it.value())) << it.key().toStdString();
    }
    EXPECT_TRUE(search.updateBatch().ok());
    return search;
}

TEST_P(ResultExportTest, TestDetailsMergeACandidatesRowsOfOneTest)
{
    db.addSubject(3, "BIOLOGY");
    const QVariantMap maxima303040{{"S1MAX", 30}, {"S2MAX", 30}, {"S3MAX", 40}};
    const auto row = [](QVariantMap values, const char* candidate, QVariantMap more) {
        values.insert({{"STID", candidate}, {"RollNo", candidate}, {"EXID", 7}, {"ExNm", "GEOGRAPHY"}});
        values.insert(more);
        return values;
    };
    const QVariantMap maxima303030{{"S1MAX", 30}, {"S2MAX", 30}, {"S3MAX", 30}};
    // 1001's two rows of test 7 are apart in the search.
    const Recordset search = searchOf({
        row(maxima303040, "1001",
            {{"QS1COR", 12},
             {"QS1CORIDS", "R: 1,2"},
             {"QS1MK", 20},
             {"QS2MK", 15},
             {"QS3MK", 5},
             {"ExMk", 45},
             {"QS2INCORIDS", "W: 4"},
             {"ExRnk", 1}}),
        // The test mark, not the ticked subjects' marks, over the maxima.
        row(maxima303030, "1002", {{"QS1MK", 30}, {"ExMk", 37}}),
        row(maxima303040, "1001",
            {{"QS1COR", 3}, {"QS1CORIDS", "R: 9"}, {"QS1MK", 5}, {"ExMk", 45}, {"ExRnk", 9}}),
        row(maxima303030, "1003", {{"QS1MK", 2}, {"QS2MK", -4}, {"ExMk", -2}}),
        row({}, "1004", {{"QS1MK", 9}, {"ExMk", 9}}),
        // A later row's negative test mark leaves the earlier percentage.
        row(maxima303040, "1005", {{"ExMk", 20}}),
        row(maxima303040, "1005", {{"ExMk", -3}}),
    });
    NoProgress progress;
    auto table = testDetailsTable(db.conn, search, {1, 2, 3}, {}, progress);
    ASSERT_TRUE(table.ok()) << table.error().description.toStdString();
    const QStringList names = table->fieldNames();
    ASSERT_EQ(names.size(), 5 + 4 + 3 * 14 + 6 + 1);
    EXPECT_EQ(names.mid(5, 8), (QStringList{"Test ID", "Test Name", "Test Date", "Duration", "PHYSICS Max",
                                            "PHYSICS Min", "PHYSICS R", "PHYSICS R IDS"}));
    EXPECT_EQ(names.mid(5 + 4 + 14 * 3), (QStringList{"Test Mk", "Test GMax", "Test GMin", "Test Avg",
                                                      "Test Rank", "Test Group Rank", "Percentage"}));
    QStringList rows;
    for (table->moveFirst(); !table->eof(); table->moveNext())
        rows << QStringList{table->text("CANDIDATE ID"),  table->text("PHYSICS R"),
                            table->text("PHYSICS R IDS"), table->text("CHEMISTRY W IDS"),
                            table->text("Test Rank"),     table->text("Percentage")}
                    .join('/');
    EXPECT_EQ(rows.join(' ').toStdString(),
              "1001/15/1,2,9/4,/1/45 1002/////41.111 1003/////0 1004/////0 1005/0/,/,//20")
        << "a merged row's empty list still adds its \",\"";
    // The search is left sorted by candidate and past its last row.
    EXPECT_TRUE(search.eof());
    QStringList order;
    for (Recordset view = search.clone(); !view.eof(); view.moveNext())
        order << view.text("STID");
    EXPECT_EQ(order, (QStringList{"1001", "1001", "1002", "1003", "1004", "1005", "1005"}));

    // A candidate's rows of test 7 with a row of test 9 between them still
    // make one row for test 7, holding all of its marks.
    const Recordset apart = searchOf({row({}, "2001", {{"QS1COR", 1}, {"ExMk", 10}}),
                                      row({}, "2001", {{"EXID", 9}, {"QS1COR", 2}, {"ExMk", 20}}),
                                      row({}, "2001", {{"QS1COR", 4}, {"ExMk", 10}})});
    auto merged = testDetailsTable(db.conn, apart, {1, 2, 3}, {}, progress);
    ASSERT_TRUE(merged.ok()) << merged.error().description.toStdString();
    QStringList perTest;
    for (merged->moveFirst(); !merged->eof(); merged->moveNext())
        perTest << merged->text("Test ID") + "/" + merged->text("PHYSICS R");
    EXPECT_EQ(perTest, (QStringList{"7/5", "9/2"}));
}

// A value database of test 7 on sheet 231 with the question rows (form,
// sheet number, question, read value).
void writeQuestionRows(const QString& file, const QList<QVariantList>& rows)
{
    QString why;
    Connection values = Connection::openSqlite(file, &why, true, false);
    ASSERT_TRUE(values.isOpen()) << why.toStdString();
    {
        QSqlQuery q(values.database());
        ASSERT_TRUE(
            q.exec("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID VARCHAR(255), "
                   "STN INTEGER, STS VARCHAR(255), C1N INTEGER, BLKNM VARCHAR(255), READVAL VARCHAR(255))"));
        for (const QVariantList& row : rows) {
            q.prepare("INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N, BLKNM, READVAL) VALUES (231, ?, "
                      "?, ?, 7, "
                      "'1', ?)");
            for (const QVariant& v : row)
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    values.close();
}

TEST_P(ResultExportTest, SiteCandidateSummaryCountsAnswersAndMultipleMarks)
{
    db.addSubject(3, "BIOLOGY");
    db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (7, 231, '1')");
    writeQuestionRows(dataFolder + "OMRVALUE_231(7).mdb",
                      {{"1001", 0, "1", "AB"},
                       {"1001", 0, "2", "A"},
                       {"1001", 0, "0", "1001"}, // the form number, no question
                       {"1203", 0, "1", "AB"},
                       {"1203", 2, "3", "CD"},
                       {"1203", 2, "4", "BDE"}});
    // The score work table holds 0 in every count it was given none for.
    const auto row = [](const char* candidate, const QVariantMap& given) {
        QVariantMap values{{"STID", candidate}, {"RollNo", candidate}, {"EXID", 7}, {"Stname", "N"}};
        for (int n = 1; n <= 3; ++n)
            for (const char* count : {"QS%1COR", "QS%1INC", "QS%1UNA"})
                values.insert(QString::fromLatin1(count).arg(n), 0);
        values.insert(given);
        return values;
    };
    // 1001 has two rows (two marking schemes) of the test; 1005 was read but
    // has no question rows; 1300's second subject has no correct count, so
    // the correct and attempted sums are unknown.
    const Recordset search = searchOf({
        row("1001", {{"QS1COR", 10}, {"QS1INC", 5}, {"QS1UNA", 1}, {"QS2COR", 2}, {"AllExMk", 44}}),
        row("1300", {{"QS1COR", 4}, {"QS1INC", 2}, {"QS2COR", QVariant()}, {"QS3UNA", 5}, {"AllExMk", 8}}),
        row("1203_2", {{"QS1COR", 3}, {"QS3UNA", 9}, {"AllExMk", 3}}),
        row("1001", {{"QS1COR", 10}, {"QS1INC", 5}, {"QS1UNA", 1}, {"AllExMk", 44}}),
        row("1005", {{"QS1INC", 1}, {"AllExMk", -1}}),
    });
    ResultExportRequest r = request("3", ExportFormat::Csv);
    r.exportTypeCaption = "CSV- Candidate Summary";
    r.siteCode = "753";
    r.searchRows = search;
    r.tests = {7};
    r.subjects = {1, 2, 3};
    const ResultExportOutcome out = run(r);
    ASSERT_EQ(out.ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(out.file, dataFolder + "CANDIDATE SUMMARY(7) 141226 0905.csv");
    EXPECT_EQ(out.question, "CSV- CANDIDATE SUMMARY EXPORTED, DO YOU WANT OPEN FILE?");
    EXPECT_EQ(QString::fromUtf8(contents(out.file)).split("\r\n", Qt::SkipEmptyParts),
              (QStringList{"CANDIDATE ID,CANDIDATE NAME,Marks Obtained,No. of Correct Answers,"
                           "No. of Incorrect Answers,No. of Questions Attempted,No. of Questions Unattempted,"
                           "No. of Questions Marked Multiple",
                           "1001,N,44,22,10,32,2,1", "1005,N,-1,0,1,1,0,0", "1203_2,N,3,3,0,3,9,2",
                           "1300,N,8,,2,,5,0"}));

    // The counts' headers agree in the ten characters a dBASE field name
    // holds: the later ones are numbered, and every column is written.
    r.format = ExportFormat::DBase3;
    const ResultExportOutcome dbase = run(r);
    ASSERT_EQ(dbase.ending, ResultExportOutcome::Ending::Written);
    const QByteArray table = contents(dbase.file);
    QStringList fieldNames;
    for (int at = 32; at + 32 < table.size() && table[at] != '\x0D'; at += 32)
        fieldNames << QString::fromLatin1(table.mid(at, 11).constData());
    EXPECT_EQ(fieldNames, (QStringList{"CANDITE_ID", "CANDI_NAME", "MARKSAINED", "NO_OFSWERS", "NO_OFSWER2",
                                       "NO_OFMPTED", "NO_OFMPTE2", "NO_OFTIPLE"}));
    EXPECT_EQ(dbase.file, dataFolder + "CANDIDAT.dbf");

    // A workbook carries the minute stamp; with two tests ticked the title
    // names both and the multiple marks come from the first test's values.
    r.format = ExportFormat::Excel;
    r.tests = {7, 9};
    const ResultExportOutcome workbook = run(r);
    ASSERT_EQ(workbook.ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(workbook.file, dataFolder + "CANDIDATE SUMMARY(7,9) 141226 0905.xlsx");
    auto book = office::readXlsxWorkbook(workbook.file);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    EXPECT_EQ(sheet.text(1, 8), "No. of Questions Marked Multiple");
    EXPECT_EQ(sheet.text(2, 1), "1001");
    EXPECT_EQ(sheet.text(2, 8), "1");
    EXPECT_EQ(sheet.text(4, 8), "2");
    r.tests = {7};

    // Without the test's value database the multiple marks stay empty; a
    // long data folder leaves the title whole.
    const QString deep = dataFolder + QString(190, 'd') + "/";
    ASSERT_TRUE(QDir().mkpath(deep));
    r.format = ExportFormat::Csv;
    r.dataFolder = deep;
    const ResultExportOutcome far = run(r);
    EXPECT_EQ(far.file, deep + "CANDIDATE SUMMARY(7) 141226 0905.csv");
    EXPECT_TRUE(contents(far.file).contains("\r\n1001,N,44,22,10,32,2,\r\n"))
        << contents(far.file).toStdString();

    NoProgress progress;
    // Only the sheet-wide value database: its rows count. The captions of
    // the result settings name the first two columns, which keep the type
    // and size of RollNo and Stname, as "Marks Obtained" keeps AllExMk's.
    ASSERT_TRUE(QFile::rename(dataFolder + "OMRVALUE_231(7).mdb", dataFolder + "OMRVALUE_231.mdb"));
    r.captions = {"ROLL", "PUPIL", "F", "G", "O"};
    r.dataFolder = dataFolder;
    const ResultExportOutcome sheetWide = run(r);
    ASSERT_EQ(sheetWide.ending, ResultExportOutcome::Ending::Written);
    const QStringList sheetWideLines =
        QString::fromUtf8(contents(sheetWide.file)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(sheetWideLines.size(), 5);
    EXPECT_TRUE(sheetWideLines[0].startsWith("ROLL,PUPIL,Marks Obtained,"))
        << sheetWideLines[0].toStdString();
    EXPECT_EQ(sheetWideLines[1], "1001,N,44,22,10,32,2,1");
    EXPECT_EQ(sheetWideLines[3], "1203_2,N,3,3,0,3,9,2");
    auto sheetWideTable = answerCountSummaryTable(db.conn, search, {1, 2, 3}, r.captions,
                                                  dataFolder + "OMRVALUE_231.mdb", progress);
    ASSERT_TRUE(sheetWideTable.ok()) << sheetWideTable.error().description.toStdString();
    for (const auto& [column, source] :
         {std::pair{0, "RollNo"}, std::pair{1, "Stname"}, std::pair{2, "AllExMk"}}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(sheetWideTable->field(column).type, search.field(search.fieldIndex(source)).type);
        EXPECT_EQ(sheetWideTable->field(column).definedSize,
                  search.field(search.fieldIndex(source)).definedSize);
    }
    EXPECT_EQ(sheetWideTable->field(3).type, FieldType::Double);
    r.captions = {};
    ASSERT_TRUE(QFile::rename(dataFolder + "OMRVALUE_231.mdb", dataFolder + "OMRVALUE_231(7).mdb"));

    // A subject slot the search has no columns for: an error, and no file.
    db.addSubject(4, "ZOOLOGY");
    r.subjects = {1, 2, 3, 4};
    r.dataFolder = dataFolder;
    const QStringList before = dataFiles();
    EXPECT_FALSE(exportResults(db.conn, r, progress).ok());
    EXPECT_EQ(dataFiles(), before);

    // The first ticked test has no key rows: no sheet can be taken, and the
    // export fails with the missing row's error. A key row that names no
    // sheet is no error: there is no value database, the column stays empty.
    r.subjects = {1, 2, 3};
    r.tests = {9, 7};
    const auto noKeyRows = exportResults(db.conn, r, progress);
    ASSERT_FALSE(noKeyRows.ok());
    EXPECT_EQ(noKeyRows.error().number, 3021);
    EXPECT_EQ(dataFiles(), before);
    db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (9, NULL, '1')");
    const ResultExportOutcome noSheet = run(r);
    ASSERT_EQ(noSheet.ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(noSheet.file, dataFolder + "CANDIDATE SUMMARY(9,7) 141226 0905.csv");
    EXPECT_TRUE(contents(noSheet.file).contains("\r\n1001,N,44,22,10,32,2,\r\n"))
        << contents(noSheet.file).toStdString();
}

TEST_P(ResultExportTest, TestSummaryAndDetailsFilesAndTheirNames)
{
    const Recordset search = searchBothTests();
    ResultExportRequest r = request("4", ExportFormat::Excel);
    r.exportTypeCaption = "EXCEL- Test Summary";
    r.searchRows = search;
    r.subjects = {1, 2};
    const ResultExportOutcome out = run(r);
    ASSERT_EQ(out.ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(out.file, dataFolder + "TEST SUMMARY(101,102) 141226 0905.xlsx");
    EXPECT_EQ(out.question, "EXCEL- TEST SUMMARY EXPORTED, DO YOU WANT OPEN FILE?");
    auto book = office::readXlsxWorkbook(out.file);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    EXPECT_EQ(sheet.text(1, 1), "CANDIDATE ID");
    EXPECT_EQ(sheet.text(1, 20), "Percentage");
    EXPECT_EQ(sheet.text(2, 1), "1001");
    EXPECT_EQ(sheet.lastRow, 1 + 40 + 27);

    // dBASE: no stamp, 8 characters, and the second export replaces the
    // first under the same name (here a file spoilt in between).
    r.format = ExportFormat::DBase3;
    EXPECT_EQ(run(r).file, dataFolder + "TESTSUMM.dbf");
    const QByteArray first = contents(dataFolder + "TESTSUMM.dbf");
    EXPECT_EQ(qFromLittleEndian<quint32>(first.constData() + 4), quint32(40 + 27));
    {
        QFile spoilt(dataFolder + "TESTSUMM.dbf");
        ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoilt.write("stale");
    }
    EXPECT_EQ(run(r).file, dataFolder + "TESTSUMM.dbf");
    EXPECT_EQ(contents(dataFolder + "TESTSUMM.dbf"), first);
    EXPECT_EQ(QDir(dataFolder).entryList({"*.dbf"}, QDir::Files), QStringList{"TESTSUMM.dbf"});

    // Test details from the same search, as CSV.
    r.exportType = "5";
    r.format = ExportFormat::Csv;
    const ResultExportOutcome details = run(r);
    ASSERT_EQ(details.ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(details.file, dataFolder + "TEST DETAILS(101,102) 141226 0905.csv");
    const QList<QByteArray> lines = contents(details.file).split('\n');
    EXPECT_TRUE(
        lines[0].startsWith("CANDIDATE ID,CANDIDATE NAME,FATHER,GROUP,OTHER,Test ID,Test Name,Test Date,"
                            "Duration,PHYSICS Max,PHYSICS Min,PHYSICS R,PHYSICS R IDS,"))
        << lines[0].toStdString();
    EXPECT_EQ(lines.size() - 1, 1 + 40 + 27);
    EXPECT_TRUE(lines[1].startsWith("1001,Pupil 1,,7A,,101,PHYSICS,14-Mar-2026,")) << lines[1].toStdString();
}

TEST_P(ResultExportTest, QuotesAndCommasInNamesStayInTheirColumns)
{
    // A comma inside a subject's name is one subject; quotes pass as text.
    db.exec("UPDATE T000MASTER SET NAME=? WHERE MSTID=600 AND ID=1", {"Maths, \"Paper\" 1"});
    ResultExportRequest r = request("4", ExportFormat::Csv);
    r.searchRows = searchBothTests();
    r.subjects = {1, 2};
    r.captions = {"ROLL", "PUPIL'S NAME", "PARENT, GUARDIAN", "CLASS", "PHONE"};
    const ResultExportOutcome out = run(r);
    ASSERT_EQ(out.ending, ResultExportOutcome::Ending::Written);
    QStringList header;
    for (const QString& c : QStringList{"ROLL", "PUPIL'S NAME", "PARENT, GUARDIAN", "CLASS", "PHONE", "ExID",
                                        "ExNm", "Maths, \"Paper\" 1 R", "Maths, \"Paper\" 1 W",
                                        "Maths, \"Paper\" 1 L", "Maths, \"Paper\" 1 Mk", "CHEMISTRY R"})
        header << exports::csvField(c);
    const QByteArray first = contents(out.file).split('\n').first();
    EXPECT_TRUE(first.startsWith(header.join(',').toUtf8() + ",")) << first.toStdString();
}

TEST_P(ResultExportTest, NothingIsWrittenWithoutTypeSearchOrPassword)
{
    // No export type chosen.
    ResultExportOutcome out = run(request("", ExportFormat::Excel));
    EXPECT_EQ(out.ending, ResultExportOutcome::Ending::NoTypeChosen);
    EXPECT_EQ(out.message, "SELECT EXPORT TYPE!");
    // No search yet, a closed one, an empty one.
    Recordset closed = searchBothTests();
    closed.close();
    Recordset empty = Recordset::inMemory({RecordsetField{"STID"}});
    for (const char* type : {"1", "2", "3", "4", "5", "31", "51", "81", "91"})
        for (const Recordset& search : {Recordset(), closed, empty}) {
            ResultExportRequest r = request(type, ExportFormat::Csv);
            r.searchRows = search;
            EXPECT_EQ(run(r).ending, ResultExportOutcome::Ending::NothingToExport) << type;
        }
    // Site 753's own candidate summary ends silently as well, and so it does
    // over a search when the first ticked test id is below 1.
    for (const Recordset& search : {Recordset(), closed, empty}) {
        ResultExportRequest r = request("3", ExportFormat::Csv);
        r.siteCode = "753";
        r.searchRows = search;
        EXPECT_EQ(run(r).ending, ResultExportOutcome::Ending::NothingToExport);
    }
    {
        ResultExportRequest r = request("3", ExportFormat::Csv);
        r.siteCode = "753";
        r.searchRows = searchBothTests();
        r.subjects = {1, 2};
        r.tests = {0, 101};
        EXPECT_EQ(run(r).ending, ResultExportOutcome::Ending::NothingToExport);
    }
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(',').toStdString();
    // The question-level types that write the search: one test ticked.
    for (const char* type : {"13", "41"})
        for (const Recordset& search : {Recordset(), closed, empty}) {
            ResultExportRequest r = request(type, ExportFormat::Csv);
            r.tests = {101};
            r.searchRows = search;
            EXPECT_EQ(run(r).ending, ResultExportOutcome::Ending::NothingToExport) << type;
        }
    // Protection on and the panel password refused: the workbook is not
    // written unlocked.
    ResultExportRequest locked = request("2", ExportFormat::Excel);
    locked.searchRows = searchBothTests();
    locked.openPassword = [] { return Result<QString>(Error(1, "WRONG PASSWORD")); };
    NoProgress progress;
    auto refused = exportResults(db.conn, locked, progress);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().description, "WRONG PASSWORD");
    EXPECT_TRUE(dataFiles().filter("DEZAZARA").isEmpty()) << dataFiles().join(',').toStdString();
}

// The full details' own database file carries no password: with protection
// on nothing is asked (a refusing prompt would stop a workbook) and the file
// is written.
TEST_P(ResultExportTest, FullDetailsDatabaseAsksNoPassword)
{
    int asked = 0;
    ResultExportRequest r = request("1", ExportFormat::Excel);
    r.exportTypeCaption = "Access- Full Details";
    r.searchRows = searchBothTests();
    r.openPassword = [&] {
        ++asked;
        return Result<QString>(Error(0, "The panel password is wrong"));
    };
    NoProgress progress;
    auto out = exportResults(db.conn, r, progress);
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    EXPECT_EQ(out->ending, ResultExportOutcome::Ending::Written);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dataFiles().filter("DEZAZARA"), QStringList{"DEZAZARA.mdb"});
}

TEST_P(ResultExportTest, AFolderThatCannotBeWrittenGivesAnErrorAndNoFile)
{
    // A file where the data folder should be: no one, root included, can
    // write below it.
    touch(dataFolder + "blocked");
    const Recordset search = searchBothTests();
    for (const char* type : {"1", "2"})
        for (ExportFormat format : {ExportFormat::Excel, ExportFormat::Csv, ExportFormat::DBase3,
                                    ExportFormat::Xml, ExportFormat::Access}) {
            ResultExportRequest r = request(type, format);
            r.searchRows = search;
            r.dataFolder = dataFolder + "blocked/";
            NoProgress progress;
            const auto outcome = exportResults(db.conn, r, progress);
            // Every writer that cannot make its file ends as the writers do:
            // "Error N", CR and the reason; only the CSV writer's failure
            // goes to the error log as well.
            ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
            EXPECT_EQ(outcome->ending, ResultExportOutcome::Ending::WriterFailed)
                << type << exportFormatName(format).toStdString();
            EXPECT_TRUE(outcome->message.startsWith("Error 75\r")) << outcome->message.toStdString();
            EXPECT_EQ(outcome->csvFailure.has_value(),
                      QLatin1String(type) == "2" && format == ExportFormat::Csv)
                << type << exportFormatName(format).toStdString();
        }
    EXPECT_EQ(dataFiles(), QStringList{"blocked"});
}

INSTANTIATE_TEST_SUITE_P(Engines, ResultExportTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
