// The data window's own template of a sheet, the block labels of the
// settings tabs and the output column rows.

#include "layout/CheckTemplate.h"
#include "support/DataDatabase.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

LayoutBlock block(int id, const char* name, int type = 0)
{
    LayoutBlock b;
    b.SheetID = 231;
    b.BlockID = id;
    b.name = QLatin1String(name);
    b.Blocktype = type;
    b.BoxX = id * 10;
    b.BoxY = id * 20;
    b.across = 2;
    b.down = 5;
    return b;
}

QStringList describe(const std::vector<CheckTemplateRow>& rows)
{
    QStringList out;
    for (const CheckTemplateRow& r : rows)
        out << QStringLiteral("%1:%2|%3|%4|%5,%6")
                   .arg(r.id)
                   .arg(r.blockId, r.questionNumber, r.basicAnswer)
                   .arg(r.boxX)
                   .arg(r.boxY);
    return out;
}

using DataDatabaseTest = test::DataDatabaseTest;

} // namespace

TEST(CheckTemplate, HeaderBlocksFirstThenTheOthersInBlockOrder)
{
    // Stored out of order; header blocks come last in the layout's numbering.
    const std::vector<LayoutBlock> blocks{block(3, "NAME", 3), block(5, " Info1 ", 7), block(1, "QUESTION"),
                                          block(4, "Info", 7), block(2, "QUESTION")};
    EXPECT_EQ(describe(buildCheckTemplate(blocks, false)),
              (QStringList{"1:Info|Info|Info|40,80", "2:Info1|Info1|Info1|50,100", "3:1|1|QUESTION|10,20",
                           "4:2|2|QUESTION|20,40", "5:3|3|NAME|30,60"}));
}

TEST(CheckTemplate, LayoutAndBuiltInSetsCountHeaderBlocksDifferently)
{
    const std::vector<LayoutBlock> blocks{block(1, "Info"), block(2, "Info4"), block(3, "QUESTION"),
                                          block(4, "PHOTO")};
    // From the layout tables Info4 is an ordinary block under its number.
    EXPECT_EQ(describe(buildCheckTemplate(blocks, false)),
              (QStringList{"1:Info|Info|Info|10,20", "2:2|2|Info4|20,40", "3:3|3|QUESTION|30,60",
                           "4:4|4|PHOTO|40,80"}));
    // Built in, every name starting with Info is a header block and only QUESTION blocks follow.
    EXPECT_EQ(describe(buildCheckTemplate(blocks, true)),
              (QStringList{"1:Info|Info|Info|10,20", "2:Info4|Info4|Info4|20,40", "3:3|3|QUESTION|30,60"}));
    // Header blocks without others, or the reverse, give no template.
    EXPECT_TRUE(buildCheckTemplate({block(1, "Info")}, false).empty());
    EXPECT_TRUE(buildCheckTemplate({block(1, "QUESTION")}, false).empty());
}

TEST(CheckTemplate, BlockLabels)
{
    const struct
    {
        const char* id;
        QString title;
        int type;
        const char* label;
    } cases[] = {{"12", QString(), 1, "12-[12][NUMERIC]"},
                 {"12", QStringLiteral("GENDER"), 1, "12-[GENDER][NUMERIC]"},
                 {"Info", QString(), 7, "Info-[Info][HEADER]"},
                 {"3", QStringLiteral(""), 45, "3-[][OCR]"},
                 {"4", QString(), 11, "4-[4][NUMERIC]"},
                 {"9", QString(), 10, "9-[9][LITHO-CODE]"},
                 {"9", QString(), 9, "9-[9][OTHER]"}};
    for (const auto& c : cases)
        EXPECT_EQ(blockLabel(QLatin1String(c.id), c.title, c.type), QLatin1String(c.label)) << c.label;
}

TEST_F(DataDatabaseTest, LayoutTemplateLabelsAndOutputColumnRows)
{
    exec(QStringLiteral("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1000001, 'Survey')"));
    exec(QStringLiteral(
        "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
        "(1000001, 1, 'Info', 1, 1, 5, 10, 7), (1000001, 2, 'Info1', 1, 1, 3, 10, 7), "
        "(1000001, 12, 'GENDER', 1, 1, 2, 1, 1), (1000001, 13, 'AGE', 1, 1, 2, 10, 1)"));
    // Block 12 has a field title; block 13's output row has an old label and
    // its own COLUMN; an old block's row stays.
    exec(QStringLiteral(
        "INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT4, CRIT5) VALUES "
        "(1, 611, 1000001, '12', 'GENDER', '1', 'M'), (2, 611, 1000001, '12', 'GENDER', '2', 'F')"));
    exec(QStringLiteral("INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT2, CRIT3) VALUES "
                        "(7, 612, 1000001, '13', 'edited', 1, 0), (8, 612, 1000001, '99', 'gone', 0, 0)"));
    auto rowsOf = loadCheckTemplate(db, 1000001);
    ASSERT_TRUE(rowsOf) << rowsOf.error().description.toStdString();
    ASSERT_EQ(rowsOf->size(), 4u);
    auto list = settingsBlockList(db, 1000001, *rowsOf);
    ASSERT_TRUE(list) << list.error().description.toStdString();
    QStringList labels;
    for (const SettingsBlockRow& b : *list)
        labels << b.label;
    EXPECT_EQ(labels, (QStringList{"Info-[Info][HEADER]", "Info1-[Info1][HEADER]", "12-[GENDER][NUMERIC]",
                                   "13-[13][NUMERIC]"}));

    const QString outputRows = QStringLiteral(
        "SELECT ID, NAME, DESCR, CRIT2, CRIT3 FROM T000MASTER WHERE MSTID=612 AND CRIT1=1000001 ORDER BY ID");
    ASSERT_TRUE(refreshOutputColumnRows(db, 1000001, *rowsOf, *list));
    EXPECT_EQ(rows(outputRows),
              (QStringList{"7|13|13-[13][NUMERIC]|1|0", "8|99|gone|0|0", "9|Info|Info-[Info][HEADER]|0|0",
                           "10|Info1|Info1-[Info1][HEADER]|0|0", "11|12|12-[GENDER][NUMERIC]|0|0"}));
    // Again: nothing new, every row of a template block gets its current
    // label (block 12's title changed meanwhile); the old block's row stays.
    exec(QStringLiteral("UPDATE T000MASTER SET DESCR='SEX' WHERE MSTID=611 AND NAME='12'"));
    list = settingsBlockList(db, 1000001, *rowsOf);
    ASSERT_TRUE(list);
    ASSERT_TRUE(refreshOutputColumnRows(db, 1000001, *rowsOf, *list));
    EXPECT_EQ(rows(outputRows),
              (QStringList{"7|13|13-[13][NUMERIC]|1|0", "8|99|gone|0|0", "9|Info|Info-[Info][HEADER]|0|0",
                           "10|Info1|Info1-[Info1][HEADER]|0|0", "11|12|12-[SEX][NUMERIC]|0|0"}));

    auto missing = loadCheckTemplate(db, 4242);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().number, 587);
}
