// The candidate import from a worksheet: the keys a candidate ID is found and
// stored by, the field mapping, and the three manners of import on both
// engines.

#include "candidates/CandidateImport.h"

#include "MarksWorkbook.h"
#include "SampleData.h"

#include "platform/office/XlsxReader.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

// One key finds and stores a candidate ID, so an ID imported once is found
// again whatever blanks and apostrophes surround it.
TEST(CandidateImportKeys, BlanksApostrophesAndCaseGiveOneKey)
{
    const QString fifty(50, QLatin1Char('a'));
    const struct
    {
        QString value, key;
    } cases[] = {
        {" o'Brien ", "OBRIEN"},
        {"OBRIEN", "OBRIEN"},
        {"r-12", "R-12"},
        {QString(60, QLatin1Char('b')), QString(50, QLatin1Char('B'))},
        // Blanks first are trimmed before the cut.
        {"  " + fifty, fifty.toUpper()},
        // Apostrophes beside blanks at either end.
        {"' x", "X"},
        {" ' x", "X"},
        {"x '", "X"},
        {"''", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(candidateKey(c.value), c.key) << c.value.toStdString();

    // The cut never splits a character written as two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString letters49(49, QLatin1Char('a'));
    EXPECT_EQ(candidateKey(letters49 + emoji), letters49.toUpper());
    EXPECT_EQ(candidateKey(QString(48, QLatin1Char('a')) + emoji + "b"),
              QString(48, QLatin1Char('A')) + emoji);
    EXPECT_EQ(cutToFieldLength(letters49 + emoji + "z"), letters49);
    EXPECT_EQ(cutToFieldLength(QString(48, QLatin1Char('a')) + emoji), QString(48, QLatin1Char('a')) + emoji)
        << "a text of the length stays whole";
    EXPECT_EQ(worksheetText(1001.0).toString(), "1001");
    EXPECT_EQ(worksheetText(12.5).toString(), "12.5");
    EXPECT_TRUE(worksheetText(QVariant()).isNull());
    // Dates as the workbook readers show them, the time only when there is one.
    EXPECT_EQ(worksheetText(QDateTime(QDate(2024, 1, 5), QTime(0, 0))).toString(), "2024-01-05");
    EXPECT_EQ(worksheetText(QDateTime(QDate(2024, 1, 5), QTime(6, 30))).toString(), "2024-01-05 06:30:00");
}

TEST(CandidateImportMapping, AColumnFeedsOneFieldAndRequiredFieldsStay)
{
    ImportMapping mapping = ImportMapping::byPosition(3);
    EXPECT_EQ(mapping.column(NameField), 1);
    EXPECT_EQ(mapping.column(GroupField), -1);
    EXPECT_EQ(mapping.firstFieldWithoutColumn(), int(GroupField)) << "too few columns for the group";

    // Choosing the name's column for the candidate ID takes it from the name.
    mapping.choose(CandidateIdField, 1);
    EXPECT_EQ(mapping.column(CandidateIdField), 1);
    EXPECT_EQ(mapping.column(NameField), -1);
    EXPECT_EQ(mapping.firstFieldWithoutColumn(), int(NameField));

    mapping.choose(NameField, 0);
    mapping.choose(GroupField, 2);
    EXPECT_EQ(mapping.firstFieldWithoutColumn(), int(FatherField)) << "FATHER lost column 2 to the group";
    // FATHER and OTHER need a column only while they are imported.
    mapping.setImported(FatherField, false);
    EXPECT_EQ(mapping.firstFieldWithoutColumn(), int(PhoneField));
    mapping.choose(PhoneField, 2);
    EXPECT_EQ(mapping.column(GroupField), -1);
    mapping.setImported(GroupField, false);
    EXPECT_TRUE(mapping.imported(GroupField)) << "the group cannot be left out";
    EXPECT_EQ(mapping.firstFieldWithoutColumn(), int(GroupField));
    mapping.setImported(PhoneField, false);
    EXPECT_EQ(mapping.column(PhoneField), -1) << "a field left out loses its column";
    mapping.choose(GroupField, 2);
    EXPECT_EQ(mapping.firstFieldWithoutColumn(), -1);
}

class CandidateImportTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        d = std::make_unique<test::DataDatabase>(GetParam());
        ASSERT_TRUE(d->ready()) << d->error.toStdString();
        d->exec(QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) VALUES "
                               "(4, 'A1', 'Old Name', 'Old Father', 'G1', '111'), "
                               "(7, 'OBRIEN', 'Sean', 'Liam', 'G2', NULL)"));
    }
    Recordset sheet(const QList<QVariantList>& rows, bool headerRow = true)
    {
        const QString path = test::writeMarksWorkbook(dir.path(), rows, QStringLiteral("candidates.xlsx"),
                                                      QStringLiteral("Candidates"));
        auto workbook = office::readXlsxWorkbook(path);
        EXPECT_TRUE(workbook.ok());
        auto records = office::worksheetRecordset(workbook->sheets.first(), headerRow);
        EXPECT_TRUE(records.ok());
        return *records;
    }
    QStringList stored()
    {
        return d->rows(
            QStringLiteral("SELECT ID, STID, NAME, FATHER, CLASS, PHONE FROM T609STUDENT ORDER BY ID"));
    }
    std::unique_ptr<test::DataDatabase> d;
    QTemporaryDir dir;
    const QVariant none;
};

TEST_P(CandidateImportTest, AppendAddsNewCandidatesOnly)
{
    const QString longName = QString(45, QLatin1Char('n')) + QStringLiteral("'s longer than fifty");
    Recordset rows = sheet({
        {"ROLL", "NAME", "FATHER", "GROUP", "PHONE"},
        {"a1", "New Name", "F", "G9", "9"},       // stored: left alone
        {" o'Brien ", "Other", none, "G9", none}, // the stored OBRIEN
        {1001.0, longName, none, "G3", 555.0},    // new, name cut to 50
        {"N'2 ", "Nila", "Dev", "G3", none},      // new, key without the apostrophe
        {"n2", "Twice", none, "G3", none},        // came earlier in the sheet
        {"N3", "  ", none, "G3", none},           // blank name
        {"N4", "No Group", none, none, none},     // no group
        {none, "No Id", none, "G3", none},        // no candidate ID
    });
    auto counts = importCandidates(d->db, rows, ImportMapping::byPosition(5), ImportManner::Append);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    EXPECT_EQ(counts->added, 2);
    EXPECT_EQ(counts->updated, 0);
    EXPECT_EQ(counts->skipped, 6);
    const QString cut = QString(45, QLatin1Char('n')) + QStringLiteral("s lo");
    EXPECT_EQ(stored(), (QStringList{"4|A1|Old Name|Old Father|G1|111", "7|OBRIEN|Sean|Liam|G2|<null>",
                                     "8|1001|" + cut + "|<null>|G3|555", "9|N2|Nila|Dev|G3|<null>"}));

    // An ID stored by one import is found by the next, however it was typed.
    counts = importCandidates(
        d->db, sheet({{"ROLL", "NAME", "FATHER", "GROUP", "PHONE"}, {"' q1", "Quinn", none, "G3"}}),
        ImportMapping::byPosition(5), ImportManner::Append);
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->added, 1);
    counts = importCandidates(
        d->db, sheet({{"ROLL", "NAME", "FATHER", "GROUP", "PHONE"}, {"Q1", "Quinn", none, "G3"}}),
        ImportMapping::byPosition(5), ImportManner::Append);
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->skipped, 1);
    EXPECT_EQ(d->column(QStringLiteral("SELECT STID FROM T609STUDENT WHERE ID=10")), QVariantList{"Q1"});
}

// A character beyond the basic plane takes two UTF-16 units; a cut between
// them would store half a character.
TEST_P(CandidateImportTest, LongValuesAreCutAtWholeCharacters)
{
    const QString letters49(49, QLatin1Char('e'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    auto counts = importCandidates(d->db,
                                   sheet({{"ROLL", "NAME", "FATHER", "GROUP", "PHONE"},
                                          {letters49 + emoji, letters49 + emoji + "!", none, "G3"}}),
                                   ImportMapping::byPosition(5), ImportManner::Append);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    EXPECT_EQ(counts->added, 1);
    EXPECT_EQ(stored().last(), "8|" + letters49.toUpper() + "|" + letters49 + "|<null>|G3|<null>");
}

TEST_P(CandidateImportTest, RefreshOverwritesButKeepsWhatTheSheetLeavesEmpty)
{
    Recordset rows = sheet({
        {"ROLL", "NAME", "FATHER", "GROUP", "PHONE"},
        {" a1", "New Name", none, "G9", 222.0},
        {"OBRIEN", "Sean Og", "Liam", "G2", none},
        {"N5", "Five", none, "G5", none},
        {"n5", "Five Again", "Dev", "G5", none}, // the second row updates the first
    });
    auto counts = importCandidates(d->db, rows, ImportMapping::byPosition(5), ImportManner::Refresh);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    EXPECT_EQ(counts->added, 1);
    EXPECT_EQ(counts->updated, 3);
    EXPECT_EQ(stored(), (QStringList{"4|A1|New Name|Old Father|G9|222", "7|OBRIEN|Sean Og|Liam|G2|<null>",
                                     "8|N5|Five Again|Dev|G5|<null>"}));

    // A field left out is cleared on every candidate the import touches.
    ImportMapping withoutFather = ImportMapping::byPosition(5);
    withoutFather.setImported(FatherField, false);
    counts = importCandidates(
        d->db, sheet({{"ROLL", "NAME", "FATHER", "GROUP", "PHONE"}, {"A1", "N", "F", "G", none}}),
        withoutFather, ImportManner::Refresh);
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(d->rows(QStringLiteral("SELECT NAME, FATHER, PHONE FROM T609STUDENT WHERE ID=4")),
              QStringList{"N|<null>|222"});
}

TEST_P(CandidateImportTest, ResetReplacesAllOrNothing)
{
    // Without a heading row the first row is a candidate.
    Recordset rows = sheet({{"X1", "Xavier", none, "G1", none},
                            {"X2", "Yusuf", none, "G1", none},
                            {"x1", "Again", none, "G1", none}},
                           false);
    EXPECT_EQ(rows.fieldNames(), (QStringList{"F1", "F2", "F3", "F4"}));
    ImportMapping mapping = ImportMapping::byPosition(4);
    mapping.setImported(PhoneField, false);
    auto counts = importCandidates(d->db, rows, mapping, ImportManner::Reset);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    EXPECT_EQ(stored(), (QStringList{"1|X1|Xavier|<null>|G1|<null>", "2|X2|Yusuf|<null>|G1|<null>"}));

    // A failing row leaves the candidates as they were, the deletion undone.
    d->exec(QStringLiteral("CREATE UNIQUE INDEX T609ONENAME ON T609STUDENT (NAME)"));
    Recordset clash = sheet({{"Z1", "Same", none, "G1", none}, {"Z2", "Same", none, "G1", none}}, false);
    EXPECT_FALSE(importCandidates(d->db, clash, mapping, ImportManner::Reset).ok());
    EXPECT_EQ(stored(), (QStringList{"1|X1|Xavier|<null>|G1|<null>", "2|X2|Yusuf|<null>|G1|<null>"}));

    // A mapping without a column for a required field writes nothing.
    ImportMapping incomplete = ImportMapping::byPosition(2);
    EXPECT_FALSE(importCandidates(d->db, rows, incomplete, ImportManner::Reset).ok());
    EXPECT_EQ(stored().size(), 2);
}

// The sample workbook holds the registered candidates of the sample sheets,
// in the field order, so that the mapping by position imports it as it is.
TEST_P(CandidateImportTest, TheSampleWorkbookHoldsTheSampleCandidates)
{
    auto workbook = office::readXlsxWorkbook(QStringLiteral(VENDREL_SAMPLES_DIR "/candidates.xlsx"));
    ASSERT_TRUE(workbook.ok()) << workbook.error().description.toStdString();
    ASSERT_EQ(workbook->sheetNames(), QStringList{"Candidates"});
    auto rows = office::worksheetRecordset(workbook->sheets.first(), true);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows->fieldNames(), (QStringList{"ROLL NO", "NAME", "FATHER", "CLASS", "PHONE"}));
    auto counts = importCandidates(d->db, *rows, ImportMapping::byPosition(5), ImportManner::Reset);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    QStringList expected;
    for (const samples::SampleCandidate& c : samples::sampleCandidates())
        expected << c.id + QLatin1Char('|') + c.name + QLatin1Char('|') + c.group;
    EXPECT_EQ(d->rows(QStringLiteral("SELECT STID, NAME, CLASS FROM T609STUDENT ORDER BY ID")), expected);
    EXPECT_EQ(
        d->scalar(QStringLiteral("SELECT COUNT(*) FROM T609STUDENT WHERE FATHER IS NULL OR PHONE IS NULL"))
            .toInt(),
        0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CandidateImportTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
