/*
 * Builds small sheet layouts in memory and checks the template that buildReadingTemplate makes of
 * them: which blocks get a row, in what order, and with what page geometry. The helpers sheetRow
 * and block supply valid records, so a test changes just the part it is about, and ids reduces a
 * template to its row names for comparison. Forms, answer sheets and duplex pairs are covered,
 * then the error number for unusable input. Later tests check which recognition engines a template
 * needs and which characters a box may hold, the latter also directly on AllowedCharacters.
 */
#include "recognition/ReadingTemplate.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace vendrel;

namespace {

// The dpi text has three parts split by semicolons: the margins in the order top, bottom, left,
// right, then the index width and height, then the digit start. The default therefore means
// margins of 10, an index mark of 7 by 7 and a digit start of 1.
SheetRow sheetRow(qint64 id, const char* dpi = "10,10,10,10;7,7;1")
{
    SheetRow s;
    s.sheetId = id;
    s.sheetName = QStringLiteral("Layout %1").arg(id);
    // Sizes and spacings are stored as whole numbers and converted by the builder: a bubble width
    // of 70 becomes the factor 0.7, and a spacing of 50 becomes a step of 50 / 3.
    s.bubbleWidth = 70;
    s.bubbleHeight = 60;
    s.gridColumns = 40;
    s.gridRows = 70;
    s.spacingH = 50;
    s.spacingV = 40;
    s.sheetDpi = QString::fromLatin1(dpi);
    return s;
}

BlockRow block(qint64 sheet, int id, const char* name, int type = BlockType::General)
{
    BlockRow b;
    b.sheetId = sheet;
    b.blockId = id;
    b.name = QString::fromLatin1(name);
    // The box position is derived from the block number, so a row shows which block it came from:
    // block 1 sits at x 101, block 4 at 104.
    b.boxX = 100 + id;
    b.boxY = 200 + id;
    b.hor = 5;
    b.ver = 1;
    b.blockType = type;
    return b;
}

// Header rows appear here under their block name, such as "Info1", and other rows under their
// block number as text.
QStringList ids(const ReadingTemplate& t)
{
    QStringList out;
    for (const TemplateRow& r : t.rows)
        out << r.blockId;
    return out;
}

} // namespace

// Header blocks come first, ordered by name as Info, Info1, Info2, even though their block numbers
// are 1, 2 and 3 among others given out of order. The remaining blocks follow by block number.
TEST(ReadingTemplate, FormRowsInReadingOrder)
{
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    src.sheets = {sheetRow(10)};
    // given out of order on purpose
    src.blocks = {block(10, 7, "QUESTION"),
                  block(10, 3, "Info2", BlockType::Numeric),
                  block(10, 1, "Info", BlockType::Numeric),
                  block(10, 5, "Name", BlockType::AlphaNumeric),
                  block(10, 2, "Info1", BlockType::Numeric),
                  block(10, 4, "Info", BlockType::Numeric),
                  block(10, 6, "Region", BlockType::General)};
    auto t = buildReadingTemplate(src);
    ASSERT_TRUE(t.ok()) << t.error().description.toStdString();
    EXPECT_EQ(ids(*t),
              (QStringList{"Info", "Info1", "Info2", "5", "6", "7"})); // the second "Info" gets no row
    // 101 is 100 + 1, so the row was made from block 1 and not from block 4, which has the same
    // name.
    EXPECT_EQ(t->rows[0].boxX, 101);
    EXPECT_EQ(t->rows[0].basicAnswer, QStringLiteral("Info"));
    // A row that is no header keeps the block's name here, while its blockId is the number "5".
    EXPECT_EQ(t->rows[3].basicAnswer, QStringLiteral("Name"));
    EXPECT_EQ(t->rows[3].questionNumber, QStringLiteral("5"));
    EXPECT_TRUE(t->hasInfo[0] && t->hasInfo[1] && t->hasInfo[2]);
    EXPECT_FALSE(t->hasInfo[3]);
    EXPECT_TRUE(t->hasQuestions);
    EXPECT_NEAR(t->pages[0].hStep, 50 / 3.0, 1e-12);
    // The width is one step more than the 40 columns, 41 * 50 / 3 or about 683.3, and the height
    // is likewise 71 steps for 70 rows.
    EXPECT_NEAR(t->pages[0].sheetWidth, 41 * 50 / 3.0, 1e-9);
    EXPECT_NEAR(t->pages[0].sheetHeight, 71 * 40 / 3.0, 1e-9);
    EXPECT_NEAR(t->pages[0].bubbleWidthFactor, 0.7, 1e-6);
    EXPECT_EQ(t->pages[0].marginTop, 10);
    EXPECT_EQ(t->pages[0].indexWidth, 7);
}

TEST(ReadingTemplate, QuestionsFollowSubjectsInTheirGivenOrder)
{
    TemplateSource src;
    src.readerType = ReaderType::AnswerSheets;
    src.sheets = {sheetRow(20)};
    src.blocks = {block(20, 61, "Info", BlockType::Numeric), block(20, 62, "Info1", BlockType::Numeric),
                  block(20, 63, "Remarks", BlockType::General)};
    // Counts down so that the question blocks arrive in reverse; the rows must still come out from
    // block 1 upwards.
    for (int q = 60; q >= 1; --q)
        src.blocks.push_back(block(20, q, "QUESTION"));
    // Taken in the order given: 902 first. A subject without questions takes no block and leaves the
    // next subject at block 31.
    src.subjects = {{902, 30}, {900, 0}, {901, 20}};
    auto t = buildReadingTemplate(src);
    ASSERT_TRUE(t.ok()) << t.error().description.toStdString();
    // Two header rows, 30 + 20 questions and the Remarks block make 53 rows. The check is an
    // ASSERT because the lines below index up to row 52.
    ASSERT_EQ(t->rows.size(), size_t(2 + 50 + 1));
    EXPECT_EQ(t->rows[0].blockId, QStringLiteral("Info"));
    EXPECT_EQ(t->rows[2].blockId, QStringLiteral("1"));
    EXPECT_EQ(*t->rows[2].subjectId, 902);
    // Subject 902 takes blocks 1 to 30, which are rows 2 to 31 behind the two headers. Subject 901
    // then starts at row 32 with block 31 and ends at row 51 with block 50.
    EXPECT_EQ(*t->rows[31].subjectId, 902);
    EXPECT_EQ(*t->rows[32].subjectId, 901);
    EXPECT_EQ(t->rows[32].blockId, QStringLiteral("31"));
    EXPECT_EQ(t->rows[51].blockId, QStringLiteral("50"));
    EXPECT_EQ(t->rows[52].blockId, QStringLiteral("63")); // blocks 51 to 60 get no row
    EXPECT_TRUE(t->rows[2].isQuestion());
}

// Each case holds a complete source with one thing wrong or absent, and the test compares the
// error number and not its wording.
TEST(ReadingTemplate, FailuresTable)
{
    struct Case
    {
        const char* what;
        int expected;
        TemplateSource src;
    };
    std::vector<Case> cases;
    {
        TemplateSource s;
        cases.push_back({"no sheet", TemplateMessage::SheetDataNotFound, s});
    }
    {
        TemplateSource s;
        s.sheets = {sheetRow(1)};
        cases.push_back({"no blocks", TemplateMessage::SheetDataNotFound, s});
    }
    {
        // The blocks alone would do for a single page; the duplex flag asks for a second sheet
        // that is not there.
        TemplateSource s;
        s.sheets = {sheetRow(1)};
        s.duplex = true;
        s.blocks = {block(1, 1, "Info"), block(1, 2, "Q")};
        cases.push_back({"duplex with one sheet", TemplateMessage::SheetDataNotFound, s});
    }
    {
        // Neither name is one of the Info headers, and a template needs at least one of them.
        TemplateSource s;
        s.sheets = {sheetRow(1)};
        s.blocks = {block(1, 1, "Name"), block(1, 2, "Q")};
        cases.push_back({"no header block", TemplateMessage::SheetDataInvalid, s});
    }
    {
        TemplateSource s;
        s.readerType = ReaderType::AnswerSheets;
        s.sheets = {sheetRow(1)};
        s.blocks = {block(1, 1, "Info"), block(1, 2, "QUESTION")};
        cases.push_back({"no subjects", TemplateMessage::TestNotComplete, s});
    }
    {
        // The subject asks for two questions while the sheet has a single QUESTION block.
        TemplateSource s;
        s.readerType = ReaderType::AnswerSheets;
        s.sheets = {sheetRow(1)};
        s.blocks = {block(1, 1, "Info"), block(1, 2, "QUESTION")};
        s.subjects = {{1, 2}};
        cases.push_back({"too few question blocks", TemplateMessage::BlockCountMismatch, s});
    }
    {
        // Two margins stand where four are needed. A text that is one plain number is treated
        // differently: it loads with fallback values, as
        // BuiltInRowsWithAPlainDpiNumberUseTheFallbackIndexSettings shows.
        TemplateSource s;
        s.sheets = {sheetRow(1, "10,10;7,7;1")};
        s.blocks = {block(1, 1, "Info"), block(1, 2, "Q")};
        cases.push_back({"truncated SHEETDPI", TemplateMessage::SheetDataInvalid, s});
    }
    {
        // A spacing of 0 would make the horizontal step 0, leaving no grid to place bubbles on.
        TemplateSource s;
        SheetRow r = sheetRow(1);
        r.spacingH = 0;
        s.sheets = {r};
        s.blocks = {block(1, 1, "Info"), block(1, 2, "Q")};
        cases.push_back({"no grid", TemplateMessage::SheetDataInvalid, s});
    }
    for (const Case& c : cases) {
        auto t = buildReadingTemplate(c.src);
        ASSERT_FALSE(t.ok()) << c.what;
        EXPECT_EQ(t.error().number, c.expected) << c.what;
    }
}

TEST(ReadingTemplate, DuplexPairAndEngineNeeds)
{
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    src.duplex = true;
    src.recognitionLevel = 3;
    // The sheets are given with the higher id first. The builder still takes 30 as the front page,
    // so pages[0] belongs to sheet 30 and pages[1] to sheet 31.
    src.sheets = {sheetRow(31, "5,6,7,8;9,9;0"), sheetRow(30)};
    src.blocks = {block(30, 1, "Info"),
                  block(30, 2, "Numbers", BlockType::IcrNumeric),
                  block(31, 1, "Info"),
                  block(31, 2, "Info2"),
                  block(31, 3, "Name", BlockType::IcrCustom),
                  block(31, 4, "Code", BlockType::Barcode),
                  block(31, 5, "Print", BlockType::Ocr)};
    src.allowedCharacters = {{31, 3, QStringLiteral("A,B,C")}};
    auto t = buildReadingTemplate(src);
    ASSERT_TRUE(t.ok()) << t.error().description.toStdString();
    EXPECT_EQ(t->firstSheetId, 30);
    // The rows of the front page come before those of the back. The back page's own "Info" gets no
    // row, since the front already has one.
    EXPECT_EQ(ids(*t), (QStringList{"Info", "2", "Info2", "3", "4", "5"}));
    EXPECT_EQ(t->rows[2].sheetId, 31);
    // The back page is still recorded as carrying "Info", although that block got no row.
    EXPECT_TRUE(t->backInfo[0]);
    EXPECT_TRUE(t->backInfo[2]);
    EXPECT_EQ(t->pages[1].marginTop, 5);
    EXPECT_EQ(t->pages[1].marginRight, 8);
    EXPECT_EQ(t->pages[1].indexWidth, 9);
    EXPECT_EQ(t->pages[1].digitStart, 0);
    // Looks the page up by sheet id, not by position; 7 is the third margin in the text of sheet
    // 31.
    EXPECT_EQ(t->pageOf(31).marginLeft, 7);
    EXPECT_EQ(t->icrNeed, 4); // the full model wins over the numeric one
    EXPECT_EQ(t->ocrNeed, 1);
    EXPECT_TRUE(t->hasBarcode);
    EXPECT_EQ(t->allowedCharacters.forBlock(31, QStringLiteral("3")), QStringLiteral("A,B,C"));
    EXPECT_EQ(t->rowsOfPage(30).size(), size_t(2));
}

// Which engines a template needs, by the installed recognition level (1
// hand print, 2 printed text, 3 both) and its field types: the full
// hand-print model wins over the numeric one in either order.
TEST(ReadingTemplate, EngineNeedsFollowTheLevelAndTheFieldTypes)
{
    // A need of 0 means that the engine is not used, 3 stands for the numeric hand-print model and
    // 4 for the full one. A field whose engine the level does not include adds no need: at level 2
    // the Ocr field counts and the IcrNumeric field beside it does not. The template is built all
    // the same.
    struct Case
    {
        int level;
        std::vector<int> types;
        int ocrNeed, icrNeed;
    } cases[] = {
        {3, {BlockType::Ocr}, 1, 0},
        {1, {BlockType::Ocr}, 0, 0},
        {2, {BlockType::Ocr, BlockType::IcrNumeric}, 1, 0},
        {1, {BlockType::IcrNumeric}, 0, 3},
        {3, {BlockType::IcrNumeric, BlockType::IcrAlphabet}, 0, 4},
        {3, {BlockType::IcrOther, BlockType::IcrNumeric}, 0, 4},
        {1, {BlockType::IcrCustom}, 0, 4},
        {1, {BlockType::IcrAlphaNumeric}, 0, 4},
        {0, {BlockType::Ocr, BlockType::IcrAlphabet}, 0, 0},
        {3, {BlockType::General}, 0, 0},
    };
    for (const Case& c : cases) {
        TemplateSource src;
        src.readerType = ReaderType::Forms;
        src.recognitionLevel = c.level;
        src.sheets = {sheetRow(50)};
        // The header block is there because a template without one is refused; the fields under
        // test are numbered from 2 to stay clear of it.
        src.blocks = {block(50, 1, "Info")};
        for (size_t i = 0; i < c.types.size(); ++i)
            src.blocks.push_back(block(50, int(i) + 2, "Field", c.types[i]));
        auto t = buildReadingTemplate(src);
        ASSERT_TRUE(t.ok()) << t.error().description.toStdString();
        EXPECT_EQ(t->ocrNeed, c.ocrNeed) << "level " << c.level << ", first type " << c.types.front();
        EXPECT_EQ(t->icrNeed, c.icrNeed) << "level " << c.level << ", first type " << c.types.front();
    }
}

// Both pages of a duplex pair keep their own character lists, also for
// boxes with the same block number: the front page's box is not read with
// the back page's list, nor with the digits.
TEST(ReadingTemplate, EachPageOfADuplexPairKeepsItsOwnCharacterLists)
{
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    src.duplex = true;
    src.sheets = {sheetRow(40), sheetRow(41)};
    // The header stands on the front page alone, which is enough for the pair. Both pages have a
    // block 3, so a lookup by block number without the sheet id would mix up their lists.
    src.blocks = {block(40, 1, "Info"), block(40, 3, "Name", BlockType::IcrCustom),
                  block(41, 3, "Code", BlockType::IcrCustom), block(41, 4, "Town", BlockType::IcrCustom)};
    src.allowedCharacters = {{40, 3, QStringLiteral("X,Y")}, {41, 3, QStringLiteral("A,B,C")}};
    auto t = buildReadingTemplate(src);
    ASSERT_TRUE(t.ok()) << t.error().description.toStdString();
    EXPECT_EQ(t->allowedCharacters.forBlock(40, QStringLiteral("3")), QStringLiteral("X,Y"));
    EXPECT_EQ(t->allowedCharacters.forBlock(41, QStringLiteral("3")), QStringLiteral("A,B,C"));
    // Block 4 is a custom field for which no list was given, so it gets the default.
    EXPECT_EQ(t->allowedCharacters.forBlock(41, QStringLiteral("4")), AllowedCharacters::defaultList());
}

TEST(ReadingTemplate, BuiltInRowsWithAPlainDpiNumberUseTheFallbackIndexSettings)
{
    TemplateSource src;
    src.sheets = {sheetRow(226, "100")};
    src.blocks = {block(226, 1, "Info"), block(226, 2, "Field")};
    auto t = buildReadingTemplate(src);
    ASSERT_TRUE(t.ok());
    // The helper's usual text would give a margin of 10, so the 1 shows that the fallback was
    // used; the index width of 7 is the same either way.
    EXPECT_EQ(t->pages[0].marginTop, 1);
    EXPECT_EQ(t->pages[0].indexWidth, 7);
    EXPECT_EQ(t->pages[0].digitStart, 1);
}

// The first layout is built again after the second. State shared between builds would show up as
// rows or index sizes of one sheet in the other's template. The second layout also shows that
// "Info1" alone is enough of a header.
TEST(ReadingTemplate, TwoSessionsHoldTheirOwnTemplates)
{
    TemplateSource a, b;
    a.sheets = {sheetRow(1)};
    a.blocks = {block(1, 1, "Info"), block(1, 2, "Q")};
    b.sheets = {sheetRow(2, "3,3,3,3;5,5;0")};
    b.blocks = {block(2, 1, "Info1"), block(2, 2, "Z"), block(2, 3, "Y")};
    auto ta = buildReadingTemplate(a);
    auto tb = buildReadingTemplate(b);
    ASSERT_TRUE(ta.ok() && tb.ok());
    auto ta2 = buildReadingTemplate(a); // a second build for the first session changes nothing of the other
    EXPECT_EQ(ids(*ta2), (QStringList{"Info", "2"}));
    EXPECT_EQ(ids(*tb), (QStringList{"Info1", "2", "3"}));
    EXPECT_EQ(tb->pages[0].indexWidth, 5);
    EXPECT_EQ(ta->pages[0].indexWidth, 7);
}

// A list is found by sheet and block together, so block 12 has different lists on sheets 5 and 6.
// A null string, an absent value, a block that was never set and a block name that is no number
// all lead to the ten digits.
TEST(AllowedCharacters, ListsTable)
{
    AllowedCharacters lists;
    lists.set(5, QStringLiteral("12"), QStringLiteral("A,B,C"));
    lists.set(5, QStringLiteral("13"), QString());
    lists.set(5, QStringLiteral("14"), std::nullopt);
    lists.set(6, QStringLiteral("12"), QStringLiteral("X,Y"));
    struct Case
    {
        qint64 sheet;
        const char* block;
        const char* expected;
    } cases[] = {
        {5, "12", "A,B,C"},
        {5, "13", "0,1,2,3,4,5,6,7,8,9"},
        {5, "14", "0,1,2,3,4,5,6,7,8,9"},
        {5, "99", "0,1,2,3,4,5,6,7,8,9"},
        {6, "12", "X,Y"},
        {5, "Info", "0,1,2,3,4,5,6,7,8,9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lists.forBlock(c.sheet, QString::fromLatin1(c.block)), QString::fromLatin1(c.expected))
            << c.block;
}
