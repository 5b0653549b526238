/*
 * Pins the built-in sheet and block tables to exact values, so that a changed number in them shows
 * up as a failing test. Rows are fetched by sheet identifier, then read through the recordset's
 * cursor or turned into LayoutSheet and LayoutBlock values. Besides the numbers, the tests fix how
 * a fresh recordset behaves: where its cursor stands, how filters and sorting act on it, and that
 * each call gives rows the caller can edit alone.
 */
#include "layout/BuiltInLayouts.h"
#include "layout/LayoutModel.h"
#include "layout/SheetDrawing.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Keeps the rows in recordset order, which lets the tests below find question n at index n - 1.
std::vector<LayoutBlock> blocksOf(Recordset rs)
{
    std::vector<LayoutBlock> v;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        v.push_back(LayoutBlock::fromRecord(rs));
    return v;
}

// Matches by prefix and without regard to case, so it takes both Info and Info1 but no QUESTION
// row.
bool isHeader(const Recordset& r)
{
    return r.text("BLKNM").startsWith("info", Qt::CaseInsensitive);
}

// Identifier 0 asks for the whole set, another known one for its single row, and an unknown one
// for an empty recordset that is still a success.
TEST(BuiltinLayouts, SheetRows)
{
    auto all = BuiltInLayouts::sheetRows(0);
    ASSERT_TRUE(all.ok()) << all.error().description.toStdString();
    ASSERT_EQ(all->recordCount(), 5);
    EXPECT_EQ(all->fieldNames(), QStringList({"SheetID", "SheetNm", "BxWdth", "BxHght", "ShtWd", "ShtHt",
                                              "BxDistH", "BxDistV", "MaxBlock", "SheetType", "SheetDPI"}));
    EXPECT_EQ(all->value("sheetid").toLongLong(), 234) << "the current row is the last one added";
    QList<qint64> ids;
    // The cursor starts on the last row, so without moveFirst() the walk would collect 234 alone.
    // The order expected is that of the set, not numeric: 999001 comes before 234.
    for (all->moveFirst(); !all->eof(); all->moveNext())
        ids << all->value("SHEETID").toLongLong();
    EXPECT_EQ(ids, QList<qint64>({226, 231, 232, 999001, 234}));

    auto form = BuiltInLayouts::sheetRows(999001);
    ASSERT_TRUE(form.ok());
    ASSERT_EQ(form->recordCount(), 1);
    const LayoutSheet s = LayoutSheet::fromRecord(*form);
    EXPECT_EQ(s.SheetNm, "DATA FORM");
    // The current layout format: bubble size in percent, grid in whole cells,
    // spacing in dots at 300 per inch, the margins text with its commas.
    EXPECT_EQ(s.BxWdth, 70);
    EXPECT_EQ(s.BxHght, 70);
    EXPECT_EQ(s.ShtWd, 36);
    EXPECT_EQ(s.ShtHt, 65);
    EXPECT_EQ(s.BxDistH, 60);
    EXPECT_EQ(s.BxDistV, 48);
    EXPECT_EQ(s.MaxBlock, 24);
    EXPECT_EQ(s.SheetType, 1);
    EXPECT_EQ(s.SheetDPI, "10,10,10,10;7,7;1");

    // The Kelvard sheets are converted older layouts.
    for (int id : {226, 231, 232, 234}) {
        auto one = BuiltInLayouts::sheetRows(id);
        ASSERT_TRUE(one.ok());
        EXPECT_EQ(LayoutSheet::fromRecord(*one).SheetType, 2) << id;
        EXPECT_EQ(LayoutSheet::fromRecord(*one).SheetDPI, "10,10,10,10;7,7;1") << id;
    }

    for (int id : {235, -1, 1}) {
        auto none = BuiltInLayouts::sheetRows(id);
        ASSERT_TRUE(none.ok());
        EXPECT_EQ(none->recordCount(), 0) << id;
        EXPECT_TRUE(none->eof());
    }
}

TEST(BuiltinLayouts, BlockSetSizes)
{
    // The identifier is text here and is read by its leading number: a space before 231 or letters
    // after it still give that sheet's 52 rows, 50 questions and 2 headers. Unlike in sheetRows(),
    // "0" gives no rows, not all of them.
    const QPair<QString, int> cases[] = {{"226", 52},  {"231", 52},  {"232", 102},   {"999001", 18},
                                         {"234", 102}, {" 231", 52}, {"231abc", 52}, {"0", 0},
                                         {"999", 0},   {"", 0}};
    for (const auto& [text, rows] : cases) {
        auto rs = BuiltInLayouts::blockRows(text);
        ASSERT_TRUE(rs.ok()) << text.toStdString();
        EXPECT_EQ(rs->recordCount(), rows) << text.toStdString();
        // Checked for the empty sets too: a recordset without rows still has its nine fields.
        EXPECT_EQ(rs->fieldCount(), 9);
    }
}

TEST(BuiltinLayouts, HeaderAndQuestionFiltersAsTheReadersUseThem)
{
    auto rs = BuiltInLayouts::blockRows("231");
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(rs->value("BLOCKID").toInt(), 52) << "the current row is the last one added";

    // From here recordCount() counts the rows that pass the filter, 2 of the 52. No moveFirst()
    // follows the sort, so the reads below also check that the lowest block, 51, has become the
    // current row.
    rs->setFilter(isHeader);
    rs->sort("BLOCKID");
    ASSERT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->text("blknm"), "Info");
    EXPECT_EQ(rs->value("BlockID").toInt(), 51);
    const LayoutBlock info = LayoutBlock::fromRecord(*rs);
    EXPECT_EQ(info.BoxX, 684);
    EXPECT_EQ(info.BoxY, 2538);
    EXPECT_EQ(info.across, 8);
    EXPECT_EQ(info.down, 10);
    EXPECT_EQ(info.Blocktype, 1);
    rs->moveNext();
    EXPECT_EQ(rs->text("BLKNM"), "Info1");

    // This filter replaces the one before it; were the two combined, no row would pass, as a
    // header is never named QUESTION.
    rs->setFilter("BLKNM", "QUESTION");
    EXPECT_EQ(rs->recordCount(), 50);
}

TEST(BuiltinLayouts, QuestionPositions)
{
    auto a = BuiltInLayouts::blockRows("226");
    auto b = BuiltInLayouts::blockRows("231");
    auto c = BuiltInLayouts::blockRows("232");
    auto d = BuiltInLayouts::blockRows("234");
    ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok());
    const auto s226 = blocksOf(*a), s231 = blocksOf(*b), s232 = blocksOf(*c), s234 = blocksOf(*d);

    // Sheets of one kind share every question position; their headers differ.
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(s226[i].BoxX, s231[i].BoxX);
        EXPECT_EQ(s226[i].BoxY, s231[i].BoxY);
    }
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(s232[i].BoxX, s234[i].BoxX);
        EXPECT_EQ(s232[i].BoxY, s234[i].BoxY);
    }
    // Index 50 is block 51, the first header after 50 questions; on the 100-question sheets the
    // first header is at index 100.
    EXPECT_NE(s226[50].Blocktype, s231[50].Blocktype);
    EXPECT_NE(s232[100].BoxX, s234[100].BoxX);

    // The places follow from the spacing. On sheet 226 rows are (1959 - 510) / 23 = 63 dots apart,
    // so the 25th row falls at 510 + 24 * 63 = 2022, where block 50 stands; block 25 is at 2019
    // and 231 instead of 2022 and 234. On sheet 232 rows are 60 apart and columns 573, which puts
    // block 100, last of the fourth column, at 150 + 3 * 573 = 1869.
    struct Pos
    {
        const std::vector<LayoutBlock>* set;
        int block;
        double x, y;
        int shape;
    } cases[] = {
        {&s226, 1, 234, 510, 0},   {&s226, 24, 234, 1959, 0},
        {&s226, 25, 231, 2019, 0}, // block 25 three dots off its line
        {&s226, 26, 984, 510, 0},  {&s226, 50, 984, 2022, 0},
        {&s232, 1, 150, 1575, 0},  {&s232, 25, 150, 3015, 0},
        {&s232, 26, 723, 1575, 0}, {&s232, 100, 1869, 3015, 0},
    };
    for (const Pos& p : cases) {
        // Block numbers count from 1 and the vector from 0; the BlockID check below proves that
        // the two keep step.
        const LayoutBlock& blk = (*p.set)[size_t(p.block - 1)];
        EXPECT_EQ(blk.BlockID, p.block);
        EXPECT_EQ(blk.name, "QUESTION");
        EXPECT_EQ(blk.BoxX, p.x) << p.block;
        EXPECT_EQ(blk.BoxY, p.y) << p.block;
        EXPECT_EQ(blk.across, 4);
        EXPECT_EQ(blk.down, 1);
        EXPECT_EQ(blk.Blocktype, 0);
        EXPECT_EQ(blk.Shape, p.shape);
    }
}

TEST(BuiltinLayouts, DataFormRows)
{
    auto rs = BuiltInLayouts::blockRows("999001");
    ASSERT_TRUE(rs.ok());
    const auto blocks = blocksOf(*rs);
    ASSERT_EQ(blocks.size(), 18u);
    EXPECT_EQ(blocks[3].name, "NumSchooll");
    EXPECT_EQ(blocks[8].Shape, 3);
    EXPECT_EQ(blocks[17].name, "Info");
    EXPECT_EQ(blocks[17].across, 600) << "a field's size in dots";
    EXPECT_EQ(blocks[17].down, 150);
    // The type decides the unit of across and down: dots for a box type, grid cells for the
    // others. Code that sizes a block has to ask this first.
    EXPECT_TRUE(isBoxBlockType(blocks[17].Blocktype));
    EXPECT_FALSE(isBoxBlockType(blocks[0].Blocktype)) << "writing boxes count grid cells";
    int writing = 0;
    for (const auto& b : blocks)
        writing += b.Blocktype == 7 ? 1 : 0;
    EXPECT_EQ(writing, 5);

    // The data form has no questions, and a filter that passes no row must leave an empty
    // recordset.
    rs->setFilter("BLKNM", "QUESTION");
    EXPECT_EQ(rs->recordCount(), 0);
}

// Two recordsets of the same sheet are held at once and only the first is edited. If they shared
// rows, the second would show 51 rows, or a BoxX of 1 in its first block instead of 234.
TEST(BuiltinLayouts, EachCallGivesItsOwnRecordset)
{
    auto first = BuiltInLayouts::blockRows("226");
    auto second = BuiltInLayouts::blockRows("226");
    ASSERT_TRUE(first.ok() && second.ok());
    first->moveFirst();
    first->setValue("BoxX", 1);
    first->deleteRow();
    EXPECT_EQ(first->recordCount(), 51);
    EXPECT_EQ(second->recordCount(), 52);
    second->moveFirst();
    EXPECT_EQ(second->value("BoxX").toInt(), 234);
    EXPECT_TRUE(first->updateBatch().ok()) << "the caller may edit its own rows";
}

} // namespace
