// Key storage on a data database at the current schema: a pasted key, the
// rows of the key grid, clearing, the sheet fit check and the settings.

#include "marking/AnswerKeyStore.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;
using vendrel::test::texts;

namespace {

// Every test here runs once per engine listed in the instantiation below, and GetParam() picks the
// engine that `data` opens. Google Test constructs a new fixture object for each test, so `data`
// is built and destroyed around every run.
class AnswerKeyStoreTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // A fatal failure in SetUp makes Google Test skip the test body, so a database that could not
    // be prepared shows its own error instead of a string of failing queries.
    void SetUp() override { ASSERT_TRUE(data.ready()) << data.error.toStdString(); }
    // Reads the stored keys in ID order, which is the order the rows were added and not the order
    // of the question numbers. Only names that start with "Info" are left out, so the expected
    // lists below hold question rows alone.
    QVariantList keys(int exid)
    {
        return data.column(
            "SELECT BASICANS FROM T603ANSWER WHERE EXID=? AND BLOCKID NOT LIKE 'Info%' ORDER BY ID", {exid});
    }
    test::DataDatabase data{GetParam()};
};

} // namespace

TEST_P(AnswerKeyStoreTest, PasteStoresTheLinesBeforeARefusedOneAndNamesIt)
{
    data.addTest(5, "Four options");
    data.addHeaderRow(5, "Info1");
    // Only question 4 starts with a key. Its "C" shows whether anything after the refused line was
    // written.
    for (int q = 1; q <= 4; ++q)
        data.addQuestion(5, q, blocktype::General, 4, 1, q == 4 ? QVariant("C") : QVariant());
    AnswerKeyStore store(data.db);
    Result<PasteOutcome> out = store.pasteKey(5, {"bd", "A", "Z", "B"});
    // A refused line is not an error of the call: the Result is ok, and the refusal comes back in
    // the message.
    ASSERT_TRUE(out.ok()) << out.error().description.toStdString();
    // The number in KEY[n] counts the pasted lines from 1, so the third line, "Z", is KEY[3]. The
    // two lines before it are already stored, "bd" in capitals as "BD".
    EXPECT_EQ(out->message, "INVALID GENERAL BLOCK KEY !\rKEY[3]=Z");
    EXPECT_EQ(out->rowsWritten, 2);
    // The refused question and the ones after it keep their keys.
    EXPECT_EQ(texts(keys(5)), (QStringList{"BD", "A", "<null>", "C"}));
}

TEST_P(AnswerKeyStoreTest, PasteTakesQuestionsInNumberOrderAndStopsAtTheShorterSide)
{
    data.addTest(6, "Mixed");
    data.addHeaderRow(6, "Info");
    // Created out of order: line 1 goes to question 1 whatever the row order.
    data.addQuestion(6, 2, blocktype::NumericInteger, 3, 10);
    data.addQuestion(6, 1, blocktype::NumericDecimal, 5, 12);
    // Question 10 tells number order from text order: compared as text, "10" would come before "2"
    // and take the second line.
    data.addQuestion(6, 10, blocktype::XMatrix, 4, 3);
    data.addQuestion(6, 3, blocktype::LithoCode, 8, 10, QVariant("KEEP"));
    AnswerKeyStore store(data.db);
    // Four questions by number: 1 (decimal), 2 (integer), 3 (litho, skipped), 10 (matrix).
    Result<PasteOutcome> out =
        store.pasteKey(6, keyLinesOfClipboardText("2.50\r\n13.5\r\nignored\r\npxrx-xqxx-pqrs\r\n"));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->message, "");
    // The closing line end makes a fifth, empty line, which finds no fifth question. Of the four
    // lines used, the one for the litho code question is passed over, which leaves three rows
    // written.
    EXPECT_EQ(out->rowsWritten, 3);
    // In ID order: question 2, 1, 10, 3.
    EXPECT_EQ(texts(keys(6)), (QStringList{"14", "2.5", "PXRX-XQXX-PQRS", "KEEP"}));

    // Fewer lines than questions: the rest keep their keys.
    ASSERT_TRUE(store.pasteKey(6, {"007"}).ok());
    // The single line goes to question 1, the second row in ID order, where "007" is stored as
    // "7".
    EXPECT_EQ(texts(keys(6)), (QStringList{"14", "7", "PXRX-XQXX-PQRS", "KEEP"}));
}

TEST_P(AnswerKeyStoreTest, PastedRangesAndAlternativesAreStoredAsTypedUnlessNoValueCouldMatch)
{
    data.addTest(7, "Numeric");
    // Each question starts with a different key, so the final list shows exactly which rows were
    // overwritten.
    data.addQuestion(7, 1, blocktype::NumericInteger, 3, 10, QVariant("1"));
    data.addQuestion(7, 2, blocktype::NumericInteger, 3, 10, QVariant("2"));
    data.addQuestion(7, 3, blocktype::NumericInteger, 3, 10, QVariant("3"));
    data.addQuestion(7, 4, blocktype::NumericInteger, 3, 10, QVariant("4"));
    AnswerKeyStore store(data.db);
    // A range keeps its leading zero ("05,10"), unlike a plain number such as "007" above. "7,3"
    // runs from high to low, so no value lies in it: it is refused, and the "1" after it is not
    // stored either.
    Result<PasteOutcome> out = store.pasteKey(7, {"05,10", "5|06", "7,3", "1"});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->message, "INVALID NUMERIC BLOCK KEY !\rKEY[3]=7,3");
    EXPECT_EQ(texts(keys(7)), (QStringList{"05,10", "5|06", "3", "4"}));
}

// A copied column ends in CR LF: its empty last line empties the next
// question's key when there is one, and an empty line is no matrix key.
TEST_P(AnswerKeyStoreTest, TheEmptyLineAfterTheLastKeyEmptiesTheNextQuestion)
{
    data.addTest(4, "Trailing");
    data.addQuestion(4, 1, blocktype::General, 4, 1, QVariant("B"));
    data.addQuestion(4, 2, blocktype::NumericInteger, 3, 10, QVariant("9"));
    data.addQuestion(4, 3, blocktype::General, 4, 1, QVariant("D"));
    AnswerKeyStore store(data.db);
    // "a\r\n" splits into "a" and an empty line. The first sets question 1, the second empties
    // question 2, and question 3 has no line and keeps "D".
    Result<PasteOutcome> out = store.pasteKey(4, keyLinesOfClipboardText("a\r\n"));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->message, "");
    EXPECT_EQ(texts(keys(4)), (QStringList{"A", "<null>", "D"}));

    data.addTest(3, "Matrix");
    data.addQuestion(3, 1, blocktype::General, 4, 1, QVariant("B"));
    data.addQuestion(3, 2, blocktype::XMatrix, 4, 3, QVariant("PXRX-XQXX-PQRS"));
    out = store.pasteKey(3, keyLinesOfClipboardText("c\r\n"));
    ASSERT_TRUE(out.ok());
    // Nothing follows the equals sign because the refused line is empty. The general key before it
    // has already been stored as "C".
    EXPECT_EQ(out->message, "INVALID MATRIX BLOCK KEY LENGTH !\rKEY[2]=");
    EXPECT_EQ(texts(keys(3)), (QStringList{"C", "PXRX-XQXX-PQRS"}));
}

TEST_P(AnswerKeyStoreTest, PasteWithoutKeyRowsAsksForABlankKeyFirst)
{
    data.addTest(8, "Empty");
    data.addHeaderRow(8, "Info1");
    // The test has a header row but no question row, so there is nothing to write a key to. This
    // too is an ok Result with a message.
    Result<PasteOutcome> out = AnswerKeyStore(data.db).pasteKey(8, {"A"});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->message, "CREATE BLANK ANSWERS FIRST!");
    EXPECT_EQ(out->rowsWritten, 0);
}

TEST_P(AnswerKeyStoreTest, GridRowsLeaveOutHeaderRowsAndNameBlockTypesAndSchemes)
{
    data.addTest(9, "Grid");
    data.exec("INSERT INTO T602QTYPE (QTYPEID,QTYPE) VALUES (3,'SECTION A_2')");
    data.addHeaderRow(9, "Info");
    // The last argument is the marking scheme: 3 has a name in T602QTYPE, while 77 on the next
    // question has none.
    data.addQuestion(9, 1, blocktype::General, 4, 1, QVariant("A"), 1, 3);
    data.addHeaderRow(9, "Info2");
    data.addQuestion(9, 2, blocktype::ExactText, 4, 1, {}, 1, 77);
    data.addHeaderRow(9, "12Info"); // "Info" anywhere in the name keeps a row out
    AnswerKeyStore store(data.db);
    Result<QList<KeyRow>> rows = store.gridRows(9);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ((*rows)[0].blockId, "1");
    EXPECT_EQ((*rows)[0].key.toString(), "A");
    EXPECT_EQ((*rows)[0].schemeName, "SECTION A_2");
    EXPECT_EQ(blockTypeName((*rows)[1].question.blockType), "OCR");
    EXPECT_TRUE((*rows)[1].key.isNull());
    EXPECT_EQ((*rows)[1].schemeName, ""); // scheme 77 does not exist

    ASSERT_TRUE(store.storeKey((*rows)[1].id, QVariant("7")).ok());
    ASSERT_TRUE(store.setMarkingScheme((*rows)[1].id, 3).ok());
    // The list is a copy taken at the time of the call, so it must be read again to see the new
    // key and scheme.
    rows = store.gridRows(9);
    EXPECT_EQ((*rows)[1].key.toString(), "7");
    EXPECT_EQ((*rows)[1].schemeName, "SECTION A_2");
}

TEST_P(AnswerKeyStoreTest, ClearingEmptiesOnlyThatTestsKeysHeaderRowsIncluded)
{
    data.addTest(10, "A");
    data.addTest(11, "B");
    data.addQuestion(10, 1, blocktype::General, 4, 1, QVariant("A"));
    // The header row gets a key through plain SQL to show that clearing reaches it. The check
    // below queries the table directly because keys() would leave this row out.
    data.exec("INSERT INTO T603ANSWER (EXID,BLOCKID,BASICANS) VALUES (10,'Info1','X')");
    data.addQuestion(11, 1, blocktype::General, 4, 1, QVariant("B"));
    ASSERT_TRUE(AnswerKeyStore(data.db).clearAnswers(10).ok());
    EXPECT_EQ(texts(data.column("SELECT BASICANS FROM T603ANSWER WHERE EXID=10")),
              (QStringList{"<null>", "<null>"}));
    EXPECT_EQ(texts(keys(11)), QStringList{"B"});
}

TEST_P(AnswerKeyStoreTest, SheetFitComparesBlocksWithTheTestsQuestions)
{
    data.addTest(12, "Fit");
    data.exec("INSERT INTO T600SHEET (SHEETID,SHEETNM,MAXBLOCK) VALUES (901,'S',50)");
    AnswerKeyStore store(data.db);
    EXPECT_EQ(*store.checkSheetFit(12, 901), SheetFit::DefinitionIncomplete);
    // The two subjects ask for 30 + 20 = 50 questions, exactly the 50 blocks of the sheet, which
    // still fits. Raising the second to 21 makes 51, one too many.
    data.addSubject(12, 1, 30);
    data.addSubject(12, 2, 20);
    EXPECT_EQ(*store.checkSheetFit(12, 901), SheetFit::Fits);
    data.exec("UPDATE T606SUBJECT SET QCOUNT=21 WHERE EXID=12 AND SUBID=2");
    EXPECT_EQ(*store.checkSheetFit(12, 901), SheetFit::TooFewBlocks);
    EXPECT_EQ(*store.checkSheetFit(12, 999), SheetFit::NoSuchSheet);
}

TEST_P(AnswerKeyStoreTest, SettingsGiveIndexMarkSizeInDotsAndSeriesDigits)
{
    data.exec("UPDATE T000MASTER SET DESCR='12,8' WHERE MSTID=602 AND ID=33");
    data.exec("UPDATE T000MASTER SET DESCR='2' WHERE MSTID=602 AND ID=34");
    AnswerKeySettings s = readAnswerKeySettings(data.db);
    // Both numbers of the setting come back multiplied by three: 12 gives 36 and 8 gives 24.
    EXPECT_EQ(s.indexMarkWidth, 36);
    EXPECT_EQ(s.indexMarkHeight, 24);
    EXPECT_EQ(s.seriesDigits, 2);
    // Text that holds no number gives the defaults, a width of 30 and one series digit, rather
    // than an error.
    data.exec("UPDATE T000MASTER SET DESCR='junk' WHERE MSTID=602 AND ID IN (33,34)");
    s = readAnswerKeySettings(data.db);
    EXPECT_EQ(s.indexMarkWidth, 30);
    EXPECT_EQ(s.seriesDigits, 1);
}

// The engine's name becomes the suffix of each test name, so a failure shows which engine it came
// from.
INSTANTIATE_TEST_SUITE_P(Engines, AnswerKeyStoreTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

// A key copied on Linux ends its lines with a bare LF, one from a Windows
// spreadsheet with CR LF: both give one key a line, and a closing line end
// a last empty line.
TEST(KeyLinesOfClipboardText, SplitsAtCrLfAndAtABareLf)
{
    EXPECT_EQ(keyLinesOfClipboardText("A\r\nB\r\n"), (QStringList{"A", "B", ""}));
    // No line end closes this text, so there is no empty last line, and the comma of a range does
    // not split it.
    EXPECT_EQ(keyLinesOfClipboardText("A\nB\n12,15"), (QStringList{"A", "B", "12,15"}));
    EXPECT_EQ(keyLinesOfClipboardText("A\r\n\nC"), (QStringList{"A", "", "C"}));
}
