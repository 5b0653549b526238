// The printed key sheet: which bubbles a key fills, and the page drawn for
// a test on a built-in layout, on a data database at the current schema.

#include "marking/AnswerKeySheet.h"
#include "layout/BuiltInLayouts.h"
#include "layout/SheetImage.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;

namespace {

using Bubbles = std::vector<KeyBubble>;

TEST(AnswerKeySheet, KeysBecomeTheBubblesTheReaderReadsBack)
{
    struct Case
    {
        const char* key;
        int blockType, columns, rows, digitStart;
        std::optional<Bubbles> expected;
    } cases[] = {
        // Options across a row; more than one letter fills each of them.
        {"B", 0, 4, 1, 1, Bubbles{{1, 0}}},
        {"ac", 0, 4, 1, 1, Bubbles{{0, 0}, {2, 0}}},
        {"A-D", 0, 4, 2, 1, Bubbles{{0, 0}, {3, 1}}},
        {"E", 0, 4, 1, 1, std::nullopt},
        {"A-B", 0, 4, 1, 1, std::nullopt},
        // Numbers: a digit a column from the left; rows 1 to 9 then 0, or 0 to 9.
        {"42", 1, 3, 10, 1, Bubbles{{0, 3}, {1, 1}}},
        {"42", 1, 3, 10, 0, Bubbles{{0, 4}, {1, 2}}},
        {"0", 1, 2, 10, 1, Bubbles{{0, 9}}},
        {"-3", 1, 2, 11, 1, Bubbles{{0, 10}, {1, 2}}},
        {"-3", 1, 2, 10, 1, std::nullopt},
        {"1234", 1, 3, 10, 1, std::nullopt},
        // Of a range or alternatives, the first number.
        {"5,10", 1, 2, 10, 1, Bubbles{{0, 4}}},
        {"3|4", 1, 2, 10, 0, Bubbles{{0, 3}}},
        // A single row of digits: the digit is the column.
        {"3", 1, 10, 1, 1, Bubbles{{2, 0}}},
        {"3", 1, 10, 1, 0, Bubbles{{3, 0}}},
        // Decimal columns: "/", ".", 0 to 9, "-".
        {"2.5", 11, 5, 13, 1, Bubbles{{0, 4}, {1, 1}, {2, 7}}},
        {"1/2", 11, 5, 13, 1, Bubbles{{0, 3}, {1, 0}, {2, 4}}},
        // Matrices: X a part per row, Y a part per column; X marks an empty cell.
        {"PX-XQ", 2, 2, 2, 1, Bubbles{{0, 0}, {1, 1}}},
        {"PXR-XQX", 8, 2, 3, 1, Bubbles{{0, 0}, {0, 2}, {1, 1}}},
        {"PX", 2, 2, 2, 1, std::nullopt},
        // Fields without bubbles, and no key.
        {"HELLO", 4, 100, 30, 1, std::nullopt},
        {"  ", 0, 4, 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = keyBubbles(QString::fromLatin1(c.key), c.blockType, c.columns, c.rows, c.digitStart);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.key << " type " << c.blockType;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.key << " type " << c.blockType;
        }
    }
}

class AnswerKeySheetTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override { ASSERT_TRUE(data.ready()) << data.error.toStdString(); }

    // Test 40 on built-in layout 231: a key row on each of the layout's
    // first question blocks, placed where the skeleton places them.
    void addKeyOnLayout(const QStringList& keys)
    {
        ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(data.db, 231).ok());
        data.addTest(40, QStringLiteral("Key Sheet Test"));
        const QStringList blocks = data.rows(
            QStringLiteral("SELECT BOXX, BOXY, HOR, VER, BLOCKTYPE FROM T600BLOCK WHERE SHEETID=231 AND "
                           "BLKNM='QUESTION' ORDER BY BLOCKID"));
        ASSERT_GE(blocks.size(), keys.size());
        for (int q = 0; q < keys.size(); ++q) {
            const QStringList b = blocks[q].split(QLatin1Char('|'));
            data.exec(
                QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BOXX, BOXY, HOR, VER, "
                               "BASICANS, SUBID, QTYPEID, BLOCKTYPE, TAGID, MQNO) VALUES (?, 40, 231, ?, "
                               "?, ?, ?, ?, ?, 1, 0, ?, 0, ?)"),
                {400 + q, QString::number(q + 1), b[0].toDouble(), b[1].toDouble(), b[2].toInt(),
                 b[3].toInt(), keys[q].isEmpty() ? QVariant() : QVariant(keys[q]), b[4].toInt(),
                 QString::number(q + 1)});
        }
    }

    test::DataDatabase data{GetParam()};
};

bool isBlack(const QImage& image, QPointF p)
{
    return qGray(image.pixel(p.toPoint())) < 60;
}

TEST_P(AnswerKeySheetTest, TheLayoutIsDrawnWithTheKeysBubblesFilled)
{
    addKeyOnLayout({"A", "C", "", "BD", "Z"});
    // A question whose row lies where the layout has no block.
    data.exec(QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BOXX, BOXY, HOR, VER, "
                             "BASICANS, BLOCKTYPE) VALUES (499, 40, 231, '99', 1, 1, 4, 1, 'A', 0)"));
    auto pages = drawAnswerKeySheet(data.db, 40, {150});
    ASSERT_TRUE(pages.ok()) << pages.error().description.toStdString();
    ASSERT_EQ(pages->size(), 1u);
    const KeySheetPage& page = pages->front();
    EXPECT_EQ(page.sheetId, 231);
    EXPECT_EQ(page.keysDrawn, 3);
    EXPECT_EQ(page.keysNotDrawn, (QStringList{"5", "99"}));

    // The same layout drawn blank tells where each bubble lies.
    auto blank = drawBuiltInSheetImage(231, {150, {}});
    ASSERT_TRUE(blank.ok());
    ASSERT_EQ(page.image.size(), blank->image.size());
    const std::vector<std::vector<int>> filled = {{0}, {2}, {}, {1, 3}, {}};
    int question = 0;
    for (const DrawnBlock& block : blank->blocks) {
        if (block.name != QLatin1String("QUESTION") || question >= int(filled.size())) continue;
        for (int option = 0; option < block.columns; ++option) {
            const bool key = std::count(filled[question].begin(), filled[question].end(), option) > 0;
            EXPECT_EQ(isBlack(page.image, block.bubbleCentre(option, 0)), key)
                << "question " << question + 1 << " option " << option;
            EXPECT_FALSE(isBlack(blank->image, block.bubbleCentre(option, 0)));
        }
        ++question;
    }
    EXPECT_EQ(question, 5);
    // The corner marks are drawn as on the blank sheet.
    for (const QPointF& mark : blank->indexMarkCentres)
        EXPECT_TRUE(isBlack(page.image, mark));

    // The report's rows: a page each, its picture written where asked.
    QTemporaryDir pictures;
    const QString folder = pictures.filePath(QStringLiteral("KEYSHEET/"));
    auto rows = keySheetReportRows(data.db, 40, *pages, folder);
    ASSERT_TRUE(rows.ok()) << rows.error().description.toStdString();
    ASSERT_EQ(rows->rows.size(), 1u);
    QVariantMap row;
    for (int c = 0; c < rows->columns.size(); ++c)
        row[rows->columns[c]] = rows->rows[0].value(c);
    EXPECT_EQ(row["EXID"].toInt(), 40);
    EXPECT_EQ(row["EXNAME"].toString(), "Key Sheet Test");
    EXPECT_EQ(row["SHEETID"].toInt(), 231);
    EXPECT_EQ(row["KEYSDRAWN"].toInt(), 3);
    EXPECT_EQ(row["NOTDRAWN"].toString(), "5, 99");
    EXPECT_EQ(row["SHEETIMAGE"].toString(), folder + "40_231.png");
    const QImage written(row["SHEETIMAGE"].toString());
    EXPECT_TRUE(written.convertToFormat(page.image.format()) == page.image) << "the picture is the page";
}

TEST_P(AnswerKeySheetTest, ATestWithoutKeyRowsOrLayoutIsRefusedWithAReason)
{
    data.addTest(41, QStringLiteral("No key"));
    auto none = drawAnswerKeySheet(data.db, 41);
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().description.contains(QStringLiteral("no answer key")))
        << none.error().description.toStdString();

    data.addQuestion(41, 1, 0, 4, 1, QStringLiteral("A"), 1, 0, 777);
    auto noLayout = drawAnswerKeySheet(data.db, 41);
    ASSERT_FALSE(noLayout.ok());
    EXPECT_TRUE(noLayout.error().description.contains(QStringLiteral("777")))
        << noLayout.error().description.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, AnswerKeySheetTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
