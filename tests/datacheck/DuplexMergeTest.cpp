// The duplex merge: the starting block the operator answers, the block
// counts of both sides from the layouts, and the second side's values
// written into the first side's value database.

#include "datacheck/DuplexMerge.h"
#include "ValueFileFixture.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Sheet number of the first side. The second side is the next number, 501, both in the block table
// and in the name of its value file.
constexpr qint64 First = 500;

TEST(DuplexStartingBlock, AnswersGiveAPositiveWholeNumberOrNothing)
{
    // Halves go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. A minus sign is dropped
    // and text after the leading number is ignored. What rounds to 0, such as 0.4, or is too large
    // for an int gives no block at all.
    const struct
    {
        const char* answer;
        std::optional<int> block;
    } cases[] = {
        {"1", 1},
        {"3", 3},
        {"-3", 3},
        {"2.5", 2},
        {"3.5", 4},
        {"12ab", 12},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0.4", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startingBlockOfAnswer(QString::fromLatin1(c.answer)), c.block) << c.answer;
}

// Each test runs once per engine. The engine holds the block layouts that the counts come from;
// the two value files are SQLite files either way. A fatal failure in SetUp keeps the test body
// from running on half-made data.
class DuplexMergeTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        data = std::make_unique<DataDatabase>(GetParam());
        ASSERT_TRUE(data->ready()) << data->error.toStdString();
        ASSERT_TRUE(dir.isValid());
        // The folder ends in a slash because file() puts the file name straight after it.
        folder = dir.path() + QLatin1Char('/');
        // First side: two header blocks and six questions; second side: three header blocks and three
        // questions.
        int id = 0;
        // Block IDs start at 0 and count the header blocks too, so the first question of this
        // sheet has ID 2.
        for (const char* name :
             {"Info", "Info1", "QUESTION", "QUESTION", "QUESTION", "QUESTION", "QUESTION", "QUESTION"})
            ASSERT_TRUE(data->exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM) VALUES (?,?,?)",
                                   {First, id++, QString::fromLatin1(name)}));
        id = 0;
        for (const char* name : {"Info", "Info1", "Info2", "QUESTION", "QUESTION", "QUESTION"})
            ASSERT_TRUE(data->exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM) VALUES (?,?,?)",
                                   {First + 1, id++, QString::fromLatin1(name)}));
        writeSides();
    }
    void writeSides()
    {
        // These further blocks get the form number, a dash and the block name as their value, so
        // block 5 of form 1001 starts as 1001-5. A moved value therefore shows where it came from:
        // 1001-3 found in block 5 was brought from block 3.
        const QStringList more{"3", "4", "5", "6"};
        QString why = writeValueFile(
            file(First), First, 0,
            {{"1001", 0, {"A", "B"}, more}, {"1001", 1, {"C", "D"}, more}, {"2002", 0, {"E", "F"}, more}},
            false);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        // Form 1001 is on both sides with two readings, 2002 is on the first side alone and 3003
        // on the second alone. The second reading of 1001 has an empty value, to show that it
        // replaces a filled one.
        why = writeValueFile(file(First + 1), First + 1, 0,
                             {{"1001", 0, {"p", "q"}, {"3", "Info2"}},
                              {"1001", 1, {"r", ""}, {"3", "Info2"}},
                              {"3003", 0, {"s", "t"}, {"3", "Info2"}}},
                             false);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }
    QString file(qint64 sheet) const { return folder + QStringLiteral("OMRVALUE_%1.mdb").arg(sheet); }
    // Ordering by ID keeps the blocks in written order, eight rows to a reading: Info, Info1, then
    // 1 to 6. The tests cut out single readings by these positions.
    QStringList firstSide() const
    {
        return rowsInFile(file(First),
                          QStringLiteral("SELECT FRMID,STN,BLKNM,READVAL FROM TBLDATA ORDER BY ID"));
    }
    // The counts are taken afresh from the layouts on each call. If that fails, the test is marked
    // failed and the merge still runs with default counts.
    MergeOutcome merge(int startingBlock)
    {
        auto counts = duplexBlockCounts(data->db, First);
        EXPECT_TRUE(counts.ok());
        return mergeDuplexSides({folder, First, startingBlock, counts.valueOr({})});
    }

    std::unique_ptr<DataDatabase> data;
    // The folder goes away with the fixture, so what one test merges or deletes does not reach the
    // next.
    QTemporaryDir dir;
    QString folder;
};

} // namespace

TEST_P(DuplexMergeTest, SecondSideBlocksGoFromTheStartingBlockOn)
{
    auto counts = duplexBlockCounts(data->db, First);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    // Two headers and six questions count as 6.
    EXPECT_EQ(counts->first, 6);
    EXPECT_EQ(counts->second, 4) << "Info2 counts, Info and Info1 do not";
    const QByteArray second = fileBytes(file(First + 1));

    const MergeOutcome outcome = merge(3);
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    const QStringList merged = firstSide();
    // Block k of the second side lands on block k + 2; blocks 1, 2 and 6
    // keep their values; each reading pairs with the same STN; a form read
    // on one side only keeps its values; an empty value comes over as it is.
    EXPECT_EQ(merged,
              (QStringList{"1001|0|Info|1001", "1001|0|Info1|0",  "1001|0|1|A",      "1001|0|2|B",
                           "1001|0|3|p",       "1001|0|4|q",      "1001|0|5|1001-3", "1001|0|6|1001-6", //
                           "1001|1|Info|1001", "1001|1|Info1|0",  "1001|1|1|C",      "1001|1|2|D",
                           "1001|1|3|r",       "1001|1|4|",       "1001|1|5|1001-3", "1001|1|6|1001-6", //
                           "2002|0|Info|2002", "2002|0|Info1|0",  "2002|0|1|E",      "2002|0|2|F",
                           "2002|0|3|2002-3",  "2002|0|4|2002-4", "2002|0|5|2002-5", "2002|0|6|2002-6"}));
    EXPECT_EQ(fileBytes(file(First + 1)), second) << "the second side never changes";

    // The second side is unchanged and the same blocks land on the same places, so repeating the
    // merge writes the values that are already there.
    ASSERT_TRUE(merge(3).isDone());
    EXPECT_EQ(firstSide(), merged) << "a second run changes nothing more";
}

TEST_P(DuplexMergeTest, HeaderBlocksNeverPairEvenFromBlockOne)
{
    ASSERT_TRUE(merge(1).isDone());
    const QStringList rows = firstSide();
    // From block 1 the second side's k lands on the first side's k. Info and Info1 exist on both
    // sides but keep 1001 and 0. Block 3 reads 1001-3 whichever side it came from, so p and q are
    // what show the merge.
    EXPECT_EQ(rows.mid(0, 8),
              (QStringList{"1001|0|Info|1001", "1001|0|Info1|0", "1001|0|1|p", "1001|0|2|q",
                           "1001|0|3|1001-3", "1001|0|4|1001-4", "1001|0|5|1001-5", "1001|0|6|1001-6"}));
}

TEST_P(DuplexMergeTest, RefusalsLeaveTheFirstSideAsItWas)
{
    // Compared again after the five refusals caused by the starting block or the second side, and
    // before the first side's file is itself removed.
    const QByteArray before = fileBytes(file(First));
    // Six blocks on the first side, four counted on the second: 4 is too far.
    for (const int start : {4, 5})
        EXPECT_EQ(merge(start).message.toStdString(),
                  "SECOND SHEET BLOCKS ARE MORE THAN FIRST SHEET STARTING BLOCK NO.!")
            << start;
    // A fatal assertion returns from the function it stands in, so it works in this lambda because
    // the lambda returns nothing; it ends the lambda, not the test.
    const auto writeText = [](const QString& path) {
        QFile text(path);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a database");
    };
    ASSERT_TRUE(QFile::remove(file(First + 1)));
    // Starting block 1 fits (1 + 4 - 1 = 4 of 6 blocks), so the refusals from here on come from
    // the files and not from the bound.
    EXPECT_EQ(merge(1).message.toStdString(), "SECOND SHEET READ DATA NOT FOUND!");
    writeText(file(First + 1));
    EXPECT_EQ(merge(1).message.toStdString(), "SECOND SHEET READ DATA NOT VALID!");
    ASSERT_TRUE(QFile::remove(file(First + 1)));
    ASSERT_TRUE(writeValueFile(file(First + 1), First + 1, 0, {{"1001", 0, {}, {}}}).isEmpty());
    // The file stays a valid database with its table; with the row of block 1 gone, the refusal is
    // about its records.
    ASSERT_EQ(execInFile(file(First + 1), {"DELETE FROM TBLDATA WHERE BLKNM='1'"}), "");
    EXPECT_EQ(merge(1).message.toStdString(), "SECOND SHEET RECORDS NOT FOUND!");
    EXPECT_EQ(fileBytes(file(First)), before);

    // The second side is still the file without usable records, yet the messages now name the
    // first sheet: the first side's file and records are judged before the second side's records.
    ASSERT_TRUE(QFile::remove(file(First)));
    EXPECT_EQ(merge(1).message.toStdString(), "FIRST SHEET READ DATA NOT FOUND!");
    writeText(file(First));
    EXPECT_EQ(merge(1).message.toStdString(), "FIRST SHEET READ DATA NOT VALID!");
    ASSERT_TRUE(QFile::remove(file(First)));
    ASSERT_TRUE(writeValueFile(file(First), First, 0, {}).isEmpty());
    EXPECT_EQ(merge(1).message.toStdString(), "FIRST SHEET RECORDS NOT FOUND!");
}

// The second side is paired from its copy in the first side's TBLDATA2,
// which the merge replaces when an interrupted run left one and drops at
// its end.
TEST_P(DuplexMergeTest, TheScratchCopyOfTheSecondSideIsReplacedAndDropped)
{
    // The stale row has the form, STN and block that the second side's first value has, so using
    // it would put "stale" where p is expected.
    ASSERT_EQ(
        execInFile(file(First), {"CREATE TABLE TBLDATA2 (FRMID TEXT, STN INTEGER, BLKNM TEXT, READVAL TEXT)",
                                 "INSERT INTO TBLDATA2 VALUES ('1001', 0, '1', 'stale')"}),
        "");
    ASSERT_TRUE(merge(1).isDone());
    // The pattern matches TBLDATA2 as well, so a scratch table left behind would show up as a
    // second name.
    EXPECT_EQ(
        rowsInFile(file(First), "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'TBLDATA%'"),
        QStringList{"TBLDATA"});
    EXPECT_EQ(firstSide().mid(2, 2), (QStringList{"1001|0|1|p", "1001|0|2|q"}))
        << "the stale copy is not used";
}

// The bound counts Info2 of the second side: 6 >= 4 + 3 - 1 is the last
// start taken, though Info2 has no value to bring.
TEST_P(DuplexMergeTest, TheLastStartingBlockThatFitsIsTaken)
{
    const QByteArray before = fileBytes(file(First));
    // Starting at 4 the last counted block would land on 4 + 4 - 1 = 7, one past the six there
    // are.
    EXPECT_TRUE(merge(4).isRefused());
    EXPECT_EQ(fileBytes(file(First)), before);
    ASSERT_TRUE(merge(3).isDone());
    EXPECT_EQ(firstSide().mid(2, 6), (QStringList{"1001|0|1|A", "1001|0|2|B", "1001|0|3|p", "1001|0|4|q",
                                                  "1001|0|5|1001-3", "1001|0|6|1001-6"}));
}

// The engine's name becomes the suffix of the test name, so a failure tells which engine it
// happened on.
INSTANTIATE_TEST_SUITE_P(Engines, DuplexMergeTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });
