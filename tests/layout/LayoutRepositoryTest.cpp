/*
 * Runs LayoutRepository against sheet, block and printed element tables, on SQLite and on
 * PostgreSQL, and checks the layouts it gives back. The fixture empties the sheet and block tables
 * first; a test then stores rows through addSheet and addBlock or with its own SQL, and a
 * repository on the same connection reads them. blockKeys turns the blocks into short strings, so
 * that content and order are compared in one step. The test at the end needs no database: it
 * checks the name comparisons of LayoutBlock alone.
 */
#include "layout/LayoutRepository.h"

#include "layout/BuiltInLayouts.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vendrel {
namespace {

class LayoutRepositoryTables : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so an engine that cannot be
        // used shows up as one message with its own error text.
        ASSERT_TRUE(data.ready()) << data.error.toStdString();
        // The tests compare complete lists, allBlocks() above all, so a single row already in the
        // tables would make them fail.
        ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK"));
        ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
    }

    // An omitted opts is an invalid QVariant and is bound as a Null string, which keeps SHEETOPTS
    // Null rather than empty. The width 14 and the SHEETDPI text are fixed because the first test
    // expects them back. ASSERT_TRUE leaves only this helper: after a failed insert the calling
    // test is marked failed but runs on.
    void addSheet(qint64 id, const QString& name, const QVariant& opts = {})
    {
        ASSERT_TRUE(data.exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, SHTWD, BXDISTH, SHEETDPI, "
                              "SHEETOPTS) VALUES (?, ?, 70, 14, 150, '10,10,10,10;7,7;1', ?)",
                              {id, name, opts.isValid() ? opts : QVariant(QMetaType(QMetaType::QString))}));
    }
    // The name is a QVariant so that a caller can store a Null name. BOXY 90 and HOR 4 are the
    // values the first test looks for in BoxY and across.
    void addBlock(qint64 sheet, int block, const QVariant& name, double boxX = 0, int type = 0)
    {
        ASSERT_TRUE(
            data.exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, "
                      "SHAPE) VALUES (?, ?, ?, ?, 90, 4, 1, ?, 0)",
                      {sheet, block, name, boxX, type}));
    }

    // gtest sets the parameter before it constructs the fixture, so GetParam() can already be used
    // in this initializer.
    test::DataDatabase data{GetParam()};
};

// One string a block, such as "500/1 QUESTION" for block 1 of sheet 500. A null name is written as
// <null>, since it would otherwise look the same as an empty one.
QStringList blockKeys(const std::vector<LayoutBlock>& blocks)
{
    QStringList keys;
    for (const LayoutBlock& b : blocks)
        keys << QStringLiteral("%1/%2 %3")
                    .arg(b.SheetID)
                    .arg(b.BlockID)
                    .arg(b.name.isNull() ? "<null>" : b.name);
    return keys;
}

// A duplex pair comes back page by page, each page's blocks in block order
// however they were stored, with nothing of the other layouts.
TEST_P(LayoutRepositoryTables, LoadsThePagesWithTheirBlocksInOrder)
{
    // Sheet 501 is stored before 500 and block 3 before block 1, so a result in order of insertion
    // fails. Sheet 600 is there to be left out by load and found by allBlocks.
    addSheet(501, "Back");
    addSheet(500, "Front", "own¦settings¡");
    addSheet(600, "Other");
    addBlock(501, 2, "QUESTION");
    addBlock(500, 3, "Info");
    addBlock(600, 1, "Info");
    // The fraction in 234.5 would be lost if the position passed through an integer on its way.
    addBlock(500, 1, "QUESTION", 234.5, 2);
    addBlock(501, 1, QVariant(QMetaType(QMetaType::QString)));

    auto layout = LayoutRepository(data.db).load({500, 501});
    ASSERT_TRUE(layout.ok()) << layout.error().description.toStdString();
    ASSERT_EQ(layout->sheets.size(), 2u);
    EXPECT_EQ(layout->sheets[0].SheetID, 500);
    EXPECT_EQ(layout->sheets[0].SheetNm, "Front");
    EXPECT_EQ(layout->sheets[0].SheetOpts, "own¦settings¡");
    EXPECT_EQ(layout->sheets[0].SheetDPI, "10,10,10,10;7,7;1");
    EXPECT_EQ(layout->sheets[0].ShtWd, 14);
    // The Null must arrive as a null string; an empty one would fail here.
    EXPECT_TRUE(layout->sheets[1].SheetOpts.isNull());
    EXPECT_EQ(blockKeys(layout->blocks),
              (QStringList{"500/1 QUESTION", "500/3 Info", "501/1 <null>", "501/2 QUESTION"}));
    // Index 0 is block 1 of sheet 500, the one stored with 234.5 and type 2. Index 2, used below,
    // is block 1 of sheet 501 with the Null name.
    EXPECT_EQ(layout->blocks[0].BoxX, 234.5);
    EXPECT_EQ(layout->blocks[0].BoxY, 90);
    EXPECT_EQ(layout->blocks[0].across, 4);
    EXPECT_EQ(layout->blocks[0].Blocktype, 2);
    EXPECT_TRUE(layout->blocks[0].nullColumns.isEmpty());
    EXPECT_EQ(layout->blocks[2].nullColumns, QStringList{"BLKNM"});

    // blocksOf and sheet pick from what was loaded. For an identifier that is not in the layout,
    // sheet returns a null pointer, so callers have to test it.
    EXPECT_EQ(blockKeys(layout->blocksOf(501)), (QStringList{"501/1 <null>", "501/2 QUESTION"}));
    ASSERT_NE(layout->sheet(501), nullptr);
    EXPECT_EQ(layout->sheet(501)->SheetNm, "Back");
    EXPECT_EQ(layout->sheet(502), nullptr);

    auto front = LayoutRepository(data.db).blocks(500);
    ASSERT_TRUE(front.ok());
    EXPECT_EQ(blockKeys(*front), (QStringList{"500/1 QUESTION", "500/3 Info"}));

    auto all = LayoutRepository(data.db).allBlocks();
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(blockKeys(*all),
              (QStringList{"500/1 QUESTION", "500/3 Info", "501/1 <null>", "501/2 QUESTION", "600/1 Info"}));

    // An identifier without a row is not an error: the result is ok and both lists are empty, so a
    // caller must look at the lists as well.
    auto missing = LayoutRepository(data.db).load({502});
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->sheets.empty());
    EXPECT_TRUE(missing->blocks.empty());
}

// The built-in layouts replace the tables' rows, but the settings text stays
// the one stored for the identifier.
TEST_P(LayoutRepositoryTables, BuiltInPagesKeepTheStoredSettingsText)
{
    // Of this stored row only the settings text may show up in the result. Sheet 232 gets no row
    // at all, hence its null SheetOpts below.
    addSheet(231, "Stored", "stored¦text¡");
    addBlock(231, 1, "Stored block");

    auto layout = LayoutRepository(data.db).load({231, 232}, LayoutSource::BuiltIn);
    ASSERT_TRUE(layout.ok()) << layout.error().description.toStdString();
    ASSERT_EQ(layout->sheets.size(), 2u);
    EXPECT_EQ(layout->sheets[0].SheetNm, "Kelvard NUM 50");
    EXPECT_EQ(layout->sheets[0].SheetOpts, "stored¦text¡");
    EXPECT_TRUE(layout->sheets[1].SheetOpts.isNull());

    // The expected values are read from the built-in rows themselves, so the test holds when their
    // content changes. Only the number of blocks and the first one are compared.
    auto builtIn = BuiltInLayouts::blockRows("231");
    ASSERT_TRUE(builtIn.ok());
    const std::vector<LayoutBlock> page = layout->blocksOf(231);
    ASSERT_EQ(int(page.size()), builtIn->recordCount());
    // The values are read from the current record, so the record set is put on its first row
    // before comparing with page.front().
    builtIn->moveFirst();
    EXPECT_EQ(page.front().name, builtIn->text("BLKNM"));
    EXPECT_EQ(page.front().BoxY, builtIn->value("BoxY").toDouble());
    EXPECT_FALSE(layout->blocksOf(232).empty());

    auto notBuiltIn = LayoutRepository(data.db).load({500}, LayoutSource::BuiltIn);
    ASSERT_TRUE(notBuiltIn.ok());
    EXPECT_TRUE(notBuiltIn->sheets.empty());
    EXPECT_TRUE(notBuiltIn->blocks.empty());
}

// Names are compared exactly, as the database compares them.
TEST_P(LayoutRepositoryTables, FindsTheLayoutsHoldingABlockOfAName)
{
    addSheet(500, "Candidate");
    addSheet(501, "Test");
    addSheet(502, "Lower case");
    addSheet(503, "Questions");
    addBlock(500, 1, "Info");
    addBlock(501, 1, "Info1");
    // A second matching block in the same layout: 501 must still be listed once.
    addBlock(501, 2, "Info1");
    addBlock(502, 1, "info");
    addBlock(503, 1, "QUESTION");

    // The order of the titles is not part of what is checked, so both sides are compared sorted.
    const auto sorted = [](std::vector<LayoutTitle> titles) {
        QStringList out;
        for (const LayoutTitle& t : titles)
            out << QString::number(t.sheetId) + "-" + t.sheetName;
        out.sort();
        return out;
    };
    const LayoutRepository repository(data.db);
    auto identified = repository.layoutsWithBlockNamed({"Info", "Info1"});
    ASSERT_TRUE(identified.ok());
    EXPECT_EQ(sorted(*identified), (QStringList{"500-Candidate", "501-Test"}));
    auto questions = repository.layoutsWithBlockNamed({"QUESTION"});
    ASSERT_TRUE(questions.ok());
    EXPECT_EQ(sorted(*questions), QStringList{"503-Questions"});
}

// A block table that lacks the later columns still gives its blocks.
TEST_P(LayoutRepositoryTables, ReadsABlockTableWithoutTheLaterColumns)
{
    // The table is built again with just the identifying columns and the name, and the blocks are
    // stored in reverse to show that they are still sorted.
    ASSERT_TRUE(data.exec("DROP TABLE T600BLOCK"));
    ASSERT_TRUE(data.exec("CREATE TABLE T600BLOCK (SHEETID INTEGER, BLOCKID INTEGER, BLKNM VARCHAR(50))"));
    ASSERT_TRUE(data.exec("INSERT INTO T600BLOCK VALUES (500, 2, 'QUESTION'), (500, 1, 'Info')"));

    auto blocks = LayoutRepository(data.db).blocks(500);
    ASSERT_TRUE(blocks.ok()) << blocks.error().description.toStdString();
    EXPECT_EQ(blockKeys(*blocks), (QStringList{"500/1 Info", "500/2 QUESTION"}));
    EXPECT_EQ((*blocks)[0].Blocktype, 0);
    EXPECT_EQ((*blocks)[0].across, 0);
    // A missing column counts as Null, so that a view can tell it from a stored 0.
    EXPECT_TRUE((*blocks)[0].isNull("BLOCKTYPE"));
    // The lower-case name must find the column too: isNull does not depend on the case of the
    // column name.
    EXPECT_TRUE((*blocks)[0].isNull("boxx"));
    EXPECT_FALSE((*blocks)[0].isNull("BLKNM"));
}

// The designer's page comes whole: the sheet row with its save time, the
// blocks and the printed elements, each telling a Null column from a value.
TEST_P(LayoutRepositoryTables, LoadsAPageWholeForTheDesigner)
{
    addSheet(500, "Front");
    ASSERT_TRUE(
        data.exec("UPDATE T600SHEET SET DTMODIF='2026-01-02 10:00', MAXBLOCK=NULL WHERE SHEETID=500"));
    addBlock(500, 1, "QUESTION");
    // The placeholders are, in order, BLOCKID, BLOCKTYPE, BLKOPTS, BLKVALS and BLKIMAGE.
    const QString insert =
        "INSERT INTO T600DESIGN (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, "
        "SHAPE, BLKOPTS, BLKVALS, BLKIMAGE) VALUES (500, ?, 'X', 30, 35, 120, 40, ?, 0, ?, ?, ?)";
    const QVariant nullText(QMetaType(QMetaType::QString));
    // Element 2 is stored first and has text but a Null image; element 1 is the reverse. Each
    // therefore shows a Null in columns where the other has a value.
    ASSERT_TRUE(data.exec(insert, {2, 90, "bold", "Name:", QVariant(QMetaType(QMetaType::QByteArray))}));
    ASSERT_TRUE(data.exec(insert, {1, 91, nullText, nullText, QByteArray("\x01\x02", 2)}));

    auto layout = LayoutRepository(data.db).loadForDesign(500);
    ASSERT_TRUE(layout.ok()) << layout.error().description.toStdString();
    ASSERT_EQ(layout->sheets.size(), 1u);
    EXPECT_EQ(layout->sheets[0].DtModif, "2026-01-02 10:00");
    EXPECT_TRUE(layout->sheets[0].isNull("MAXBLOCK"));
    EXPECT_FALSE(layout->sheets[0].isNull("SHTWD"));
    EXPECT_EQ(blockKeys(layout->blocks), QStringList{"500/1 QUESTION"});

    ASSERT_EQ(layout->printedElements.size(), 2u);
    // Element 1 comes first although it was stored second, so the printed elements are sorted by
    // BLOCKID as well.
    const LayoutPrintedElement& picture = layout->printedElements[0];
    EXPECT_EQ(picture.BlockID, 1);
    EXPECT_EQ(picture.Blocktype, 91);
    EXPECT_EQ(picture.BLKIMAGE, QByteArray("\x01\x02", 2));
    EXPECT_TRUE(picture.isNull("BLKVALS"));
    EXPECT_TRUE(picture.BLKOPTS.isNull());
    const LayoutPrintedElement& label = layout->printedElements[1];
    EXPECT_EQ(label.BlockID, 2);
    EXPECT_EQ(label.BLKVALS, "Name:");
    EXPECT_EQ(label.BLKOPTS, "bold");
    EXPECT_EQ(label.Hor, 120);
    EXPECT_TRUE(label.isNull("BLKIMAGE"));
    EXPECT_TRUE(label.nullColumns == QStringList{"BLKIMAGE"});

    // The reading views do not carry the printed elements.
    auto reading = LayoutRepository(data.db).load({500});
    ASSERT_TRUE(reading.ok());
    EXPECT_TRUE(reading->printedElements.empty());
}

// The generator puts the engine's name into the test name in place of a running index, so a
// failure tells which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, LayoutRepositoryTables,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

// Follows SQL's rule for Null: both NAME IN (...) and NAME NOT IN (...) are not true for a Null
// name. So a null name answers false to both questions, and nameIsNoneOf is not simply the
// opposite of nameIsOneOf. An empty name is an ordinary value and does count as none of them. Case
// and a trailing blank make a different name.
TEST(LayoutBlockNames, CompareAsTheLayoutQueriesDo)
{
    struct Case
    {
        QString name;
        bool identifier;    // one of Info, Info1
        bool notIdentifier; // none of them
    } const cases[] = {
        {"Info", true, false},     {"Info1", true, false},    {"info", false, true},
        {"Info ", false, true},    {"QUESTION", false, true}, {QString(""), false, true},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        LayoutBlock b;
        b.name = c.name;
        EXPECT_EQ(b.nameIsOneOf({u"Info", u"Info1"}), c.identifier) << '"' << c.name.toStdString() << '"';
        EXPECT_EQ(b.nameIsNoneOf({u"Info", u"Info1"}), c.notIdentifier) << '"' << c.name.toStdString() << '"';
    }
}

} // namespace
} // namespace vendrel
