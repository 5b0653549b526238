/*
 * Follows manually entered marks from typed text to the T601DATA table. The rules for counts and
 * numbers are tested alone first, then through ManualMarksModel: addScore stores rows, load()
 * fills the model for one choice, setFigures() supplies the limits and weights that edits are
 * judged by, and type() edits a cell. An accepted edit stays in the model, and a refused one
 * changes nothing. save() then writes deletions, changes and new rows together, which the tests
 * confirm by reading the table.
 */
#include "candidates/ManualMarks.h"

#include "support/DataDatabase.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

// The choice that addScore stores under by default and that the tests load. A row that differs in
// any one of the three values belongs to another choice.
const MarksChoice Choice{7, 1, 2};
// MAX 100; 50 questions, 1 per correct answer, 0.25 off per incorrect one, 1 per cancelled one.
const MarkFigures Figures{100, 50, 1, 0.25, 1};

// All four counts are stored as 0 whatever the mark, so a loaded row can hold a mark that its
// counts do not explain. The remark sets manual rows apart from calculated ones.
void addScore(test::DataDatabase& d, qint64 id, const QString& stid, double mark, const QString& remark,
              const MarksChoice& choice = Choice)
{
    d.exec(
        QStringLiteral("INSERT INTO T601DATA (ID, EXID, SUBID, QTYPEID, STID, MARK, CORR, INCORR, UNATTMP, "
                       "CANC, RECTYPID, REMARK) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?)"),
        {id, choice.testId, choice.subjectId, choice.schemeId, stid, mark, remark});
}

void addCandidate(test::DataDatabase& d, qint64 id, const QString& stid, const QString& group)
{
    d.exec(QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (?, ?, 'N', ?)"),
           {id, stid, group});
}

// The row's roll number, mark and four counts, for comparing at a glance.
QString rowText(const ManualMarksModel& model, int row)
{
    // The loop relies on the columns from RollNoColumn to CancelledColumn being numbered without a
    // gap, in the order the expected strings use.
    QStringList cells;
    for (int c = ManualMarksModel::RollNoColumn; c <= ManualMarksModel::CancelledColumn; ++c)
        cells << model.data(model.index(row, c)).toString();
    return cells.join(QLatin1Char('|'));
}

// Passes the text to setData with the default edit role, as a cell editor does, so the model does
// the parsing. False means that the entry was refused.
bool type(ManualMarksModel& model, int row, int column, const QString& text)
{
    return model.setData(model.index(row, column), text);
}

} // namespace

TEST(ManualMarkRules, CountsAreRecountedToTheQuestionCount)
{
    // Counts are given as correct, incorrect, unattempted, cancelled. With 50 questions, {40, 15,
    // 0, 2} leaves 50 - 2 - 40 = 8 for the incorrect ones. {45, 45, 0, 10} leaves 40 for the
    // correct ones and none for the incorrect. One count that is negative or above 50 rejects the
    // whole set.
    const struct
    {
        AnswerCounts typed;
        std::optional<AnswerCounts> kept;
    } cases[] = {
        {{30, 15, 9, 2}, AnswerCounts{30, 15, 3, 2}},  // the unattempted count is the remainder
        {{40, 15, 0, 2}, AnswerCounts{40, 8, 0, 2}},   // the incorrect count yields first
        {{45, 45, 0, 10}, AnswerCounts{40, 0, 0, 10}}, // then the correct one
        {{51, 0, 0, 0}, std::nullopt},
        {{0, -1, 0, 0}, std::nullopt},
        {{0, 0, 0, 51}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recountAnswers(50, c.typed), c.kept)
            << c.typed.correct << " " << c.typed.incorrect << " " << c.typed.cancelled;
}

TEST(ManualMarkRules, BoxesReadTheirLeadingNumberAndCellsTheirWholeText)
{
    // A box takes what it can: trailing words are ignored, and a text that does not begin with a
    // number counts as 0.
    EXPECT_EQ(leadingNumber(QStringLiteral("12.5 marks")), 12.5);
    EXPECT_EQ(leadingNumber(QStringLiteral(" -3")), -3);
    EXPECT_EQ(leadingNumber(QStringLiteral("marks 12")), 0);
    EXPECT_EQ(cellNumber(QStringLiteral(" 12.5 ")), 12.5);
    for (const char* text : {"", " ", "12a", "abc", "inf"})
        EXPECT_FALSE(cellNumber(QString::fromLatin1(text))) << text;
}

class ManualMarksTest : public test::DataDatabaseTest
{
protected:
    // Loads first and then sets the figures, both before any edit. Without a group the model is in
    // its normal mode, with an empty line below the rows.
    void loadModel(const std::optional<MarksGroup>& group = {})
    {
        ASSERT_TRUE(model.load(db, Choice, group).ok());
        model.setFigures(Figures);
    }
    ManualMarksModel model;
};

// Counts typed one after another, as an operator fills a row, give the same
// counts as the rules and the mark they earn; the remark becomes the manual one.
TEST_F(ManualMarksTest, TypedCountsAreRecountedAndMarked)
{
    // The first mark is 30 - 15 * 0.25 + 2 = 28.25, as cancelled questions earn a mark too. The
    // second is 40 - 8 * 0.25 + 2 = 40, and the third 40 + 10 = 50.
    const struct
    {
        int correct, incorrect, cancelled;
        const char* row; // RollNo, MARK, CORR, INCORR, UNATTMP, CANC
    } cases[] = {
        {30, 15, 2, "30|28.25|30|15|3|2"},
        {40, 15, 2, "40|40|40|8|0|2"},
        {45, 45, 10, "45|50|40|0|0|10"},
    };
    int id = 1;
    for (const auto& c : cases)
        addScore(*this, id++, QString::number(c.correct), 0, QStringLiteral("DEZAZARA_7"));
    loadModel();
    for (int row = 0; row < 3; ++row) { // rows sort by roll number as text: "30", "40", "45"
        const auto& c = cases[row];
        // Each entry triggers a recount. In the last case 45 correct leaves room for only 5 of the
        // 45 incorrect; the 10 cancelled then remove those 5 and cut correct to 40, just as
        // recounting all at once would.
        EXPECT_TRUE(type(model, row, ManualMarksModel::CorrectColumn, QString::number(c.correct)));
        EXPECT_TRUE(type(model, row, ManualMarksModel::IncorrectColumn, QString::number(c.incorrect)));
        EXPECT_TRUE(type(model, row, ManualMarksModel::CancelledColumn, QString::number(c.cancelled)));
        EXPECT_EQ(rowText(model, row), QString::fromLatin1(c.row));
        EXPECT_EQ(model.markRows().at(row).remark, "Manual Entry");
    }
    EXPECT_TRUE(model.hasUnsavedEdits());
}

// Refused entries change nothing and are reported.
TEST_F(ManualMarksTest, RefusedEntriesLeaveTheRowAsItWas)
{
    addScore(*this, 1, QStringLiteral("101"), 10, QStringLiteral("DEZAZARA_7"));
    addScore(*this, 2, QStringLiteral("102"), 20, QStringLiteral("DEZAZARA_7"));
    addScore(*this, 3, QStringLiteral("X9"), 5, QStringLiteral("DEZAZARA_7"));
    loadModel();
    int refused = 0;
    QObject::connect(&model, &ManualMarksModel::entryRefused, [&refused] { ++refused; });
    // "51" exceeds the 50 questions and "100.5" the maximum of 100. "0102" is refused because roll
    // numbers are compared as numbers and 102 is taken. Row 2 refuses even a mark of 6, since its
    // own roll number X9 is not numeric. "1e400" is too large for a double.
    const struct
    {
        int row, column;
        const char* text;
    } cases[] = {
        {0, ManualMarksModel::CorrectColumn, "51"},
        {0, ManualMarksModel::IncorrectColumn, "-1"},
        {0, ManualMarksModel::CorrectColumn, ""},
        {0, ManualMarksModel::MarkColumn, "abc"},
        {0, ManualMarksModel::MarkColumn, "100.5"},
        {0, ManualMarksModel::RollNoColumn, "0"},
        {0, ManualMarksModel::RollNoColumn, "102"},
        {0, ManualMarksModel::RollNoColumn, "0102"},
        {0, ManualMarksModel::RollNoColumn, "R101"},
        {2, ManualMarksModel::MarkColumn, "6"},
        // A typed mark is a finite number not above MAX.
        {0, ManualMarksModel::MarkColumn, "nan"},
        {0, ManualMarksModel::MarkColumn, "-inf"},
        {0, ManualMarksModel::MarkColumn, "1e400"},
    };
    const QStringList before{rowText(model, 0), rowText(model, 1), rowText(model, 2)};
    for (const auto& c : cases)
        EXPECT_FALSE(type(model, c.row, c.column, QString::fromLatin1(c.text))) << c.text;
    // Each refusal emits the signal exactly once, which the user interface can rely on for its
    // message.
    EXPECT_EQ(refused, int(std::size(cases)));
    EXPECT_EQ((QStringList{rowText(model, 0), rowText(model, 1), rowText(model, 2)}), before);
    EXPECT_FALSE(model.hasUnsavedEdits());

    // The same roll number typed again is taken; a mark within MAX clears the
    // counts and keeps the row's remark.
    EXPECT_TRUE(type(model, 1, ManualMarksModel::CorrectColumn, QStringLiteral("10")));
    EXPECT_TRUE(type(model, 1, ManualMarksModel::MarkColumn, QStringLiteral("100")));
    EXPECT_EQ(rowText(model, 1), "102|100|0|0|0|0");
    EXPECT_TRUE(type(model, 0, ManualMarksModel::MarkColumn, QStringLiteral("99")));
    EXPECT_EQ(model.markRows().at(0).remark, "DEZAZARA_7");
    // "0101" equals this row's own number 101, so it is no duplicate, and the text is kept as
    // typed with its leading zero.
    EXPECT_TRUE(type(model, 0, ManualMarksModel::RollNoColumn, QStringLiteral("0101")));
    EXPECT_TRUE(model.hasUnsavedEdits());

    // Counts may earn a mark below 0 under negative marking; the row stays editable.
    EXPECT_TRUE(type(model, 1, ManualMarksModel::IncorrectColumn, QStringLiteral("40")));
    EXPECT_EQ(model.markRows().at(1).mark, -10);
    EXPECT_TRUE(type(model, 1, ManualMarksModel::CancelledColumn, QStringLiteral("2")));
    // ... and such a mark is typed like any other: only MAX bounds it.
    EXPECT_TRUE(type(model, 0, ManualMarksModel::MarkColumn, QStringLiteral("-3")));
    EXPECT_EQ(rowText(model, 0), "0101|-3|0|0|0|0");
    EXPECT_TRUE(type(model, 0, ManualMarksModel::MarkColumn, QStringLiteral("-1e6")));
}

TEST_F(ManualMarksTest, AMarkAboveTheMaximumBlocksEveryOtherEdit)
{
    // The stored 150 is above the maximum of 100. Until the mark itself is brought within the
    // limit, counts and roll number stay locked.
    addScore(*this, 1, QStringLiteral("5"), 150, QStringLiteral("Manual Import"));
    loadModel();
    EXPECT_FALSE(type(model, 0, ManualMarksModel::CorrectColumn, QStringLiteral("1")));
    EXPECT_FALSE(type(model, 0, ManualMarksModel::RollNoColumn, QStringLiteral("6")));
    EXPECT_TRUE(type(model, 0, ManualMarksModel::MarkColumn, QStringLiteral("90")));
    EXPECT_TRUE(type(model, 0, ManualMarksModel::CorrectColumn, QStringLiteral("1")));
}

// A new roll number is the largest numeric one of the test plus 1, whatever
// the text order says; pending rows count.
TEST_F(ManualMarksTest, NewRollNumbersFollowTheLargestNumericOne)
{
    // valueOr({}) turns a failed query into an empty text, so an error shows up as a mismatch. A
    // test without rows starts at "1".
    EXPECT_EQ(nextRollNumber(db, Choice.testId).valueOr({}), "1");
    addScore(*this, 1, QStringLiteral("9"), 1, QStringLiteral("DEZAZARA_7"));
    // Another subject of the same test still counts, so this 10 decides the result. As text "9"
    // would sort last and give 10; "A700" is not numeric, and 500 belongs to test 8.
    addScore(*this, 2, QStringLiteral("10"), 1, QStringLiteral("DEZAZARA_7"), {7, 2, 2});
    addScore(*this, 3, QStringLiteral("A700"), 1, QStringLiteral("DEZAZARA_7"));
    addScore(*this, 4, QStringLiteral("500"), 1, QStringLiteral("DEZAZARA_7"), {8, 1, 2});
    EXPECT_EQ(nextRollNumber(db, Choice.testId).valueOr({}), "11");
    loadModel();
    // This row gets 11 although the loaded choice itself holds only 9 and A700: the number is
    // sought in the whole test. The second row then has to count this unsaved one to reach 12.
    ASSERT_TRUE(model.addRow().ok());
    auto second = model.addRow();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(model.markRows().at(*second).rollNo, "12");
    // Typing into the empty line below the rows begins a row too.
    const int emptyLine = model.rowCount() - 1;
    // The row is created with its roll number before the mark is stored in it, so the former empty
    // line reads 13.
    EXPECT_TRUE(type(model, emptyLine, ManualMarksModel::MarkColumn, QStringLiteral("33")));
    EXPECT_EQ(rowText(model, emptyLine), "13|33|0|0|0|0");
}

// Edits stay in the grid until SAVE writes them together.
TEST_F(ManualMarksTest, SaveWritesEveryEditAtOnce)
{
    addScore(*this, 4, QStringLiteral("101"), 10, QStringLiteral("DEZAZARA_7"));
    addScore(*this, 5, QStringLiteral("102"), 20, QStringLiteral("DEZAZARA_7"));
    addScore(*this, 6, QStringLiteral("103"), 30, QStringLiteral("DEZAZARA_7"));
    loadModel();
    EXPECT_TRUE(type(model, 0, ManualMarksModel::MarkColumn, QStringLiteral("11")));
    // Takes 103 out of the model only. It is still in the table, which is why the row added next
    // becomes 104 and does not reuse 103.
    ASSERT_TRUE(model.removeRows(2, 1));
    auto added = model.addRow();
    ASSERT_TRUE(added.ok());
    EXPECT_TRUE(type(model, *added, ManualMarksModel::CorrectColumn, QStringLiteral("2")));
    EXPECT_TRUE(model.hasUnsavedEdits());
    const QString stored =
        QStringLiteral("SELECT ID, STID, MARK, CORR, UNATTMP, RECTYPID, REMARK FROM T601DATA "
                       "ORDER BY ID");
    // The table is unchanged so far, although a change, a deletion and a new row are pending.
    EXPECT_EQ(rows(stored), (QStringList{"4|101|10|0|0|0|DEZAZARA_7", "5|102|20|0|0|0|DEZAZARA_7",
                                         "6|103|30|0|0|0|DEZAZARA_7"}));

    ASSERT_TRUE(model.save().ok());
    // Deleting record 6 first leaves 5 as the largest identifier, so the new row gets 6 again. Its
    // two correct answers earn 2 marks and leave 50 - 2 = 48 unattempted.
    EXPECT_EQ(rows(stored), (QStringList{"4|101|11|0|0|0|DEZAZARA_7", "5|102|20|0|0|0|DEZAZARA_7",
                                         "6|104|2|2|48|0|Manual Entry"}))
        << "the deleted row goes first, and the new one takes the next identifier";
    EXPECT_FALSE(model.hasUnsavedEdits());
    EXPECT_EQ(model.rowCount(), 4) << "three rows and the empty line";
}

TEST_F(ManualMarksTest, GroupModeAddsPlaceholdersThatSaveDropsUntouched)
{
    addCandidate(*this, 1, QStringLiteral("201"), QStringLiteral("IX"));
    addCandidate(*this, 2, QStringLiteral("202"), QStringLiteral("IX"));
    addCandidate(*this, 3, QStringLiteral("203"), QStringLiteral("IX"));
    addCandidate(*this, 4, QStringLiteral("301"), QStringLiteral("X"));
    addScore(*this, 1, QStringLiteral("202"), 12, QStringLiteral("Manual Entry"));
    addScore(*this, 2, QStringLiteral("301"), 40, QStringLiteral("DEZAZARA_7"));
    auto group = groupRollNumbers(db, QStringLiteral("IX"));
    ASSERT_TRUE(group.ok());
    // With true, the group decides which rows are shown: 301 is left out, and candidates without a
    // stored score, 201 and 203, get a row of zeros.
    loadModel(MarksGroup{*group, true});
    EXPECT_EQ(model.rowCount(), 3) << "no empty line in group mode";
    EXPECT_EQ((QStringList{rowText(model, 0), rowText(model, 1), rowText(model, 2)}),
              (QStringList{"201|0|0|0|0|0", "202|12|0|0|0|0", "203|0|0|0|0|0"}));
    EXPECT_FALSE(model.hasUnsavedEdits()) << "placeholders are no edits";
    // In group mode the roll numbers come from the candidates, so they cannot be edited.
    EXPECT_FALSE(model.flags(model.index(0, ManualMarksModel::RollNoColumn)) & Qt::ItemIsEditable);

    // One placeholder gets a mark; the stored manual row is typed back to 0.
    EXPECT_TRUE(type(model, 2, ManualMarksModel::MarkColumn, QStringLiteral("17")));
    EXPECT_TRUE(type(model, 1, ManualMarksModel::MarkColumn, QStringLiteral("0")));
    ASSERT_TRUE(model.save().ok());
    // Three outcomes of one save: the untouched placeholder 201 is not written, the manual row 202
    // typed back to 0 is deleted, and 203 is inserted. The calculated row 301 was not loaded and
    // stays.
    EXPECT_EQ(rows(QStringLiteral("SELECT STID, MARK, REMARK FROM T601DATA ORDER BY STID")),
              (QStringList{"203|17|Manual Entry", "301|40|DEZAZARA_7"}));

    // The member link's groups show the rows of the whole choice.
    loadModel(MarksGroup{{QStringLiteral("201")}, false});
    EXPECT_EQ((QStringList{rowText(model, 0), rowText(model, 1), rowText(model, 2)}),
              (QStringList{"201|0|0|0|0|0", "203|17|0|0|0|0", "301|40|0|0|0|0"}));
}

// DELETE removes every row of the choice, calculated ones included.
TEST_F(ManualMarksTest, DeleteTakesEveryRowOfTheChoiceOnly)
{
    addScore(*this, 1, QStringLiteral("1"), 1, QStringLiteral("DEZAZARA_7"));
    addScore(*this, 2, QStringLiteral("2"), 1, QStringLiteral("Manual Entry"));
    // Differs from Choice in its last value alone, so it shows that the deletion compares all
    // three.
    addScore(*this, 3, QStringLiteral("3"), 1, QStringLiteral("Manual Entry"), {7, 1, 3});
    ASSERT_TRUE(deleteChoiceRows(db, Choice).ok());
    EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM T601DATA")), QStringList{"3"});
}

// The save on the server kind: one transaction, new identifiers after the largest.
class ManualMarksEngineTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // Needs the same order as any test on both engines: server check, database, then ready(),
    // whose failure stops the test before its body.
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        d = std::make_unique<test::DataDatabase>(GetParam());
        ASSERT_TRUE(d->ready()) << d->error.toStdString();
    }
    std::unique_ptr<test::DataDatabase> d;
};

TEST_P(ManualMarksEngineTest, SavedRowsReachTheTable)
{
    addScore(*d, 40, QStringLiteral("7"), 10, QStringLiteral("DEZAZARA_7"));
    ManualMarksModel model;
    ASSERT_TRUE(model.load(d->db, Choice).ok());
    model.setFigures(Figures);
    // A change to the stored row, which becomes an UPDATE: the mark follows the count, from 10 to
    // 3, and the remark turns manual.
    EXPECT_TRUE(type(model, 0, ManualMarksModel::CorrectColumn, QStringLiteral("3")));
    // Row 1 is the empty line, so this starts a new row with roll number 7 + 1 = 8. On saving it
    // gets identifier 40 + 1 = 41.
    EXPECT_TRUE(type(model, 1, ManualMarksModel::MarkColumn, QStringLiteral("9.5")));
    ASSERT_TRUE(model.save().ok());
    EXPECT_EQ(d->rows(QStringLiteral("SELECT ID, STID, MARK, CORR, REMARK FROM T601DATA ORDER BY ID")),
              (QStringList{"40|7|3|3|Manual Entry", "41|8|9.5|0|Manual Entry"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ManualMarksEngineTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });
