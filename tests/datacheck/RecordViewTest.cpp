// The record view and the value corrections over the fixture store, on a
// value database and on the server's read-data tables.

#include "datacheck/RecordView.h"
#include "ReadStoreFixture.h"
#include "datacheck/CheckKinds.h"
#include "datacheck/ValueCorrection.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Shows a read's values through recordValues, corrects them through applyValueEdit and fetches its
// picture through storedSheetPicture. readOf() builds the read as a list row would name it; edit()
// looks up the row of a block and hands both to the correction, which returns the read as it is
// named afterwards. The tests compare that result and the rows read back with plain SQL, since
// form number, repeat index and test are stored beside the values and must change together with
// them. Refused edits are checked for their message number and for unchanged rows.
ReadRecord readOf(const char* form, int repeat, int readId)
{
    ReadRecord r;
    r.formId = QLatin1String(form);
    r.repeat = QString::number(repeat);
    r.readId = QString::number(readId);
    r.testId = QStringLiteral("12");
    return r;
}

class RecordViewTest : public ReadStoreTest
{
protected:
    // With the defaults, kind 0 and no block, the whole read comes back although filtered is on. A
    // failure is noted and gives an empty list, so a test that goes on to index the result must
    // check its size first.
    std::vector<RecordValue> values(const ReadRecord& read, int kind = 0, const QString& block = {},
                                    const QString& text = {}, bool filtered = true)
    {
        RecordViewRequest r;
        r.sheetId = ReadStoreFixture::Sheet;
        r.read = read;
        r.filtered = filtered;
        r.kind = kind;
        r.block = block;
        r.valueText = text;
        auto got = recordValues(fixture->store, fixture->registered, r);
        EXPECT_TRUE(got) << got.error().description.toStdString();
        return got ? *got : std::vector<RecordValue>{};
    }
    static QStringList blocks(const std::vector<RecordValue>& vs)
    {
        QStringList out;
        for (const RecordValue& v : vs)
            out << v.block + QLatin1Char('=') + v.value;
        return out;
    }
    // ASSERT leaves only this helper. The calling test is marked as failed but carries on with its
    // next line.
    void exec(const QString& sql)
    {
        QSqlQuery q(fixture->store.db.database());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
    }
    // Null and empty text both come out as an empty cell here.
    QStringList rows(const QString& serverSql, const QString& valueSql)
    {
        QStringList out;
        QSqlQuery q(fixture->store.db.database());
        EXPECT_TRUE(q.exec(server() ? serverSql : valueSql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // The identity and Info and Info1 values of a read, as both stores keep them.
    QStringList readRows(int readId)
    {
        // The identity is printed beside each value. On the value database it comes from that
        // value's own row, so a rename that missed some of the rows would show. Field 3 stands for
        // the blocks that are not part of the identity.
        const QString id = QString::number(readId);
        return rows(
            QStringLiteral("SELECT D.FRMID,D.DUPID,D.TESTID,V.BLKNM,V.RVAL FROM \"TBLDATA_231(12)\" D JOIN "
                           "\"TBLVALUES_231(12)\" V ON V.SRID=D.SRID WHERE D.SRID=%1 AND V.BLKNM IN "
                           "('Info','Info1','3') ORDER BY V.VLID")
                .arg(id),
            QStringLiteral("SELECT FRMID,STN,C1N,BLKNM,READVAL FROM TBLDATA WHERE SHEETREADID=%1 AND BLKNM "
                           "IN ('Info','Info1','3') ORDER BY ID")
                .arg(id));
    }
    qint64 rowIdOf(int readId, const char* block)
    {
        const QStringList found =
            rows(QStringLiteral("SELECT VLID FROM \"TBLVALUES_231(12)\" WHERE SRID=%1 AND BLKNM='%2'")
                     .arg(readId)
                     .arg(QLatin1String(block)),
                 QStringLiteral("SELECT ID FROM TBLDATA WHERE SHEETREADID=%1 AND BLKNM='%2'")
                     .arg(readId)
                     .arg(QLatin1String(block)));
        // Gives 0 when the read has no such block, as the missing entry is an empty string.
        return found.value(0).toLongLong();
    }
    // The edit names its target twice, by the read's identity as the view showed it and by the row
    // of the value. A test can therefore pass an identity that no longer fits the store and see
    // the edit refused. On success the result holds the read under its new identity.
    Result<ReadRecord> edit(const ReadRecord& read, int readId, const char* block, const QString& value)
    {
        ValueEdit e;
        e.sheetId = ReadStoreFixture::Sheet;
        e.read = read;
        e.block = QLatin1String(block);
        e.rowId = rowIdOf(readId, block);
        e.value = value;
        return applyValueEdit(fixture->store, e);
    }
};

} // namespace

TEST_P(RecordViewTest, ShowsTheReadsValuesFilteredByTheCheck)
{
    const ReadRecord first = readOf("1001", 0, 1);
    EXPECT_EQ(blocks(values(first)), (QStringList{"Info=1001", "Info1=12", "1=A", "2=BD", "3=O'NE", "4=M"}));
    // The filter picks blocks within one read, where the list picks reads. In read 3, "equals B"
    // gives question 1 but not field 3, whose "A B" merely contains it. In read 1 the multi-marked
    // question is BD; O'NE has several characters too, but field 3 is no question. "Show all"
    // ignores the chosen block 3.
    const struct
    {
        const char* name;
        ReadRecord read;
        int kind;
        const char* block;
        const char* text;
        QStringList expected;
    } cases[] = {
        {"contains B", first, CheckKind::ValueContains, "", "B", {"2=BD"}},
        {"contains b in any case", first, CheckKind::ValueContains, "", "b", {"2=BD"}},
        {"equals whole values only", readOf("1002", 0, 3), CheckKind::ValueEquals, "", "B", {"1=B"}},
        {"three blanks in a row", readOf("1003", 0, 5), CheckKind::SpaceInValue, "", "3", {"3=A   B"}},
        {"one blank", readOf("1002", 0, 3), CheckKind::SpaceInValue, "", "", {"3=A B"}},
        {"blank blocks", readOf("99999", 0, 4), CheckKind::BlankBlock, "", "", {"2=", "4="}},
        {"blank in a chosen block", readOf("99999", 0, 4), CheckKind::BlankBlock, "4", "", {"4="}},
        {"multi-marked question", first, CheckKind::MultiMarkedQuestions, "", "", {"2=BD"}},
        {"multi-marked blocks",
         readOf("1003", 0, 5),
         CheckKind::MultiMarkedBlocks,
         "",
         "",
         {"3=A   B", "4=MF"}},
        {"a quote in the text", first, CheckKind::ValueEquals, "", "O'NE", {"3=O'NE"}},
        {"show all",
         first,
         CheckKind::ShowAll,
         "3",
         "",
         {"Info=1001", "Info1=12", "1=A", "2=BD", "3=O'NE", "4=M"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocks(values(c.read, c.kind, QLatin1String(c.block), QString::fromUtf8(c.text))),
                  c.expected);
    }
    // Duplicates with a block: the server shows that block only, the value database the whole read.
    EXPECT_EQ(values(first, CheckKind::Duplicates, QStringLiteral("4")).size(), server() ? 1u : 6u);
    // Unfiltered the whole read shows.
    EXPECT_EQ(values(first, CheckKind::ValueContains, {}, QStringLiteral("B"), false).size(), 6u);
}

TEST_P(RecordViewTest, FieldTitlesNameTheBlocksOfAValueDatabase)
{
    QSqlQuery q(fixture->registered.database());
    // The row ties block 3 of sheet 231 to the title NAME. It has to be there before the values
    // are fetched.
    ASSERT_TRUE(
        q.exec("INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR) VALUES (1, 611, 231, '3', 'NAME')"));
    const std::vector<RecordValue> vs = values(readOf("1001", 0, 1));
    ASSERT_EQ(vs.size(), 6u);
    // Index 4 is field 3, after Info, Info1 and questions 1 and 2. The server shows the block's
    // own name even though the title row exists.
    EXPECT_EQ(vs[4].title, server() ? QStringLiteral("3") : QStringLiteral("NAME"));
    // Field 4 has no title row, so its block name serves as the title on both engines.
    EXPECT_EQ(vs[5].title, QStringLiteral("4"));
    EXPECT_TRUE(vs[0].fileName.endsWith(QStringLiteral("scans/1001.jpg")));
}

// Needs no store: the names are put together from the folder and extension of the scanned file,
// the sheet number and the read.
TEST(SheetImageNames, LookupOrderOfTheScannedFile)
{
    ReadRecord read;
    read.formId = QStringLiteral("77");
    read.repeat = QStringLiteral("1");
    read.testId = QStringLiteral("1203");
    // A test-wise form is looked for under the test number 1203 first and then under the sheet
    // number 231, each time without the repeat index before with it. The extension keeps its
    // capitals.
    EXPECT_EQ(sheetImageCandidates(QStringLiteral("/scans/x.JPG"), 231, FormType::TestWise, read),
              (QStringList{"/scans/1203_77.JPG", "/scans/1203_77_1.JPG", "/scans/231_77.JPG",
                           "/scans/231_77_1.JPG"}));
    // A sheet-wise form uses the sheet number alone, and a path with backslashes keeps them.
    EXPECT_EQ(sheetImageCandidates(QStringLiteral("C:\\scans\\x.tif"), 231, FormType::SheetWise, read),
              (QStringList{"C:\\scans\\231_77.tif", "C:\\scans\\231_77_1.tif"}));
    // Without a scanned file there is no folder to look in, so there are no candidates.
    EXPECT_TRUE(sheetImageCandidates(QString(), 231, FormType::SheetWise, read).isEmpty());
}

TEST_P(RecordViewTest, FormNumberEditsAreCheckedAndWholeOrNothing)
{
    const QStringList before = readRows(4);
    // Clearing the form number.
    auto cleared = edit(readOf("99999", 0, 4), 4, "Info", QString());
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().number, CorrectionMessage::InvalidFormNo);
    EXPECT_EQ(cleared.error().description, QStringLiteral("INVALID FORM NO!"));
    // The number of a set-aside read counts.
    exec(server() ? QStringLiteral("UPDATE \"TBLDATA_231(12)\" SET DUPID=100 WHERE SRID=3")
                  : QStringLiteral("UPDATE TBLDATA SET STN=100 WHERE SHEETREADID=3"));
    // Read 3 now has index 100, yet its number 1002 is still refused to read 4.
    auto taken = edit(readOf("99999", 0, 4), 4, "Info", QStringLiteral("1002"));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().number, CorrectionMessage::DuplicateFormNo);
    // Covers both refusals above: neither the cleared nor the taken number has left a trace.
    EXPECT_EQ(readRows(4), before);
    // A repeated read retyping its own number would become a second primary read.
    const QStringList repeated = readRows(2);
    // Read 1 already holds 1001 with index 0, and an accepted edit would give read 2 index 0 as
    // well.
    auto own = edit(readOf("1001", 1, 2), 2, "Info", QStringLiteral("1001"));
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().number, CorrectionMessage::DuplicateFormNo);
    EXPECT_EQ(readRows(2), repeated);
    // A new number renames the read; it becomes the primary read.
    auto renamed = edit(readOf("99999", 0, 4), 4, "Info", QStringLiteral("5'55"));
    // The quote in the new number must reach the store as text and not end a string in the SQL.
    ASSERT_TRUE(renamed) << renamed.error().description.toStdString();
    EXPECT_EQ(renamed->tag(), QStringLiteral("5'55;0;4;12"));
    // The rename changes the form number stored beside all three values, but among the values
    // themselves only Info.
    EXPECT_EQ(readRows(4), (QStringList{"5'55|0|12|Info|5'55", "5'55|0|12|Info1|12", "5'55|0|12|3|L"}));
}

TEST_P(RecordViewTest, TestIdentifiersMustBePositiveWholeNumbers)
{
    const QStringList before = readRows(1);
    // "12 --" and "1.5" begin with a valid number, so the text has to be taken as a whole and not
    // up to the first odd character.
    for (const char* bad : {"0", "-3", "abc", "12 --", "", "1.5"}) {
        SCOPED_TRACE(bad);
        auto refused = edit(readOf("1001", 0, 1), 1, "Info1", QLatin1String(bad));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().number, CorrectionMessage::InvalidTestId);
    }
    EXPECT_EQ(readRows(1), before);
    // Info1 holds the test, so the edit must change both this value and the test in the read's
    // identity. Form number and repeat index stay as they are.
    auto moved = edit(readOf("1001", 0, 1), 1, "Info1", QStringLiteral("13"));
    ASSERT_TRUE(moved) << moved.error().description.toStdString();
    EXPECT_EQ(moved->tag(), QStringLiteral("1001;0;1;13"));
    EXPECT_EQ(readRows(1), (QStringList{"1001|0|13|Info|1001", "1001|0|13|Info1|13", "1001|0|13|3|O'NE"}));
    // Other reads keep their test.
    EXPECT_EQ(readRows(3).first(), QStringLiteral("1002|0|12|Info|1002"));
}

TEST_P(RecordViewTest, AFailingValueWriteUndoesTheRename)
{
    // On the server the identity and the values lie in separate tables. The trigger stops the
    // update of the values alone, so the rename in the other table must be undone with it.
    if (server()) {
        exec(QStringLiteral(
            "CREATE FUNCTION forced_failure() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'forced'; "
            "END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral(
            "CREATE TRIGGER forced BEFORE UPDATE ON \"TBLVALUES_231(12)\" FOR EACH ROW EXECUTE "
            "FUNCTION forced_failure()"));
    } else {
        // Here identity and value share a table. Naming READVAL lets an update of the identity
        // columns pass and refuses the one that writes the value.
        exec(QStringLiteral("CREATE TRIGGER forced BEFORE UPDATE OF READVAL ON TBLDATA BEGIN "
                            "SELECT RAISE(ABORT, 'forced'); END"));
    }
    const QStringList before = readRows(4);
    auto failed = edit(readOf("99999", 0, 4), 4, "Info", QStringLiteral("5555"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(readRows(4), before);
}

TEST_P(RecordViewTest, AReadDeletedMeanwhileIsNotWritten)
{
    // The two engines lose the read in different ways. The server's row is gone; in the value
    // database the rows remain, but with index 100 they no longer match the identity 99999 with
    // index 0 that the edit carries.
    exec(server() ? QStringLiteral("DELETE FROM \"TBLDATA_231(12)\" WHERE SRID=4")
                  : QStringLiteral("UPDATE TBLDATA SET STN=100 WHERE SHEETREADID=4"));
    const QStringList before = readRows(4);
    auto gone = edit(readOf("99999", 0, 4), 4, "3", QStringLiteral("X"));
    ASSERT_FALSE(gone);
    // The row of field 3 is looked up just before the edit, so the refusal rests on the read's
    // identity and not on an outdated row number.
    EXPECT_EQ(gone.error().number, CorrectionMessage::ReadGone);
    EXPECT_EQ(readRows(4), before);
    // An ordinary block of a read still there changes only that value.
    auto ok = edit(readOf("1002", 0, 3), 3, "3", QStringLiteral("Z"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(readRows(3), (QStringList{"1002|0|12|Info|1002", "1002|0|12|Info1|12", "1002|0|12|3|Z"}));
}

// A read typing the number it already has, with no other read of that
// number stored, becomes the primary read: its repeat index turns 0.
TEST_P(RecordViewTest, RetypingItsOwnNumberMakesTheOnlyReadPrimary)
{
    // With read 1 gone, read 2 is the one read left with number 1001, although its own index is
    // still 1.
    exec(server() ? QStringLiteral("DELETE FROM \"TBLDATA_231(12)\" WHERE SRID=1")
                  : QStringLiteral("DELETE FROM TBLDATA WHERE SHEETREADID=1"));
    auto own = edit(readOf("1001", 1, 2), 2, "Info", QStringLiteral("1001"));
    ASSERT_TRUE(own) << own.error().description.toStdString();
    // The index went from 1 to 0, while number, read identifier and test are the same as before.
    EXPECT_EQ(own->tag(), QStringLiteral("1001;0;2;12"));
    EXPECT_EQ(readRows(2), (QStringList{"1001|0|12|Info|1001", "1001|0|12|Info1|12", "1001|0|12|3|K"}));
}

TEST_P(RecordViewTest, RetypingItsOwnNumberPassesASetAsideRead)
{
    // A set-aside read of the number is no primary read.
    exec(server() ? QStringLiteral("UPDATE \"TBLDATA_231(12)\" SET DUPID=100 WHERE SRID=1")
                  : QStringLiteral("UPDATE TBLDATA SET STN=100 WHERE SHEETREADID=1"));
    // A set-aside read blocks its number for a different read, as the test of form number edits
    // shows, but not for a read that already has that number. Read 1 has index 100 here, so read 2
    // may take index 0.
    auto own = edit(readOf("1001", 1, 2), 2, "Info", QStringLiteral("1001"));
    ASSERT_TRUE(own) << own.error().description.toStdString();
    EXPECT_EQ(own->tag(), QStringLiteral("1001;0;2;12"));
    EXPECT_EQ(readRows(2), (QStringList{"1001|0|12|Info|1001", "1001|0|12|Info1|12", "1001|0|12|3|K"}));
}

// A renamed read's stored pictures follow it: the view finds its sheet
// picture under the new number. In a value database they become the primary
// read's pictures; other reads' pictures stay.
TEST_P(RecordViewTest, ARenamedReadsPicturesFollowIt)
{
    // Read 2 gets two pictures, of types 0 and 5, and read 1 gets one. The server ties a picture
    // to its read by identifier alone; the value database also stores form number and repeat index
    // with it, and a rename must carry these along.
    if (server())
        exec(QStringLiteral("INSERT INTO \"TBLPHOTOS_231(12)\" (SRID,PTID,PIC) VALUES (2,0,'\\x01'::bytea),"
                            "(2,5,'\\x02'::bytea),(1,0,'\\x03'::bytea)"));
    else
        exec(QStringLiteral("INSERT INTO TBLPHOTO (ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) VALUES "
                            "(1,231,'1001',1,'12',0,x'01',2),(2,231,'1001',1,'12',5,x'02',2),"
                            "(3,231,'1001',0,'12',0,x'03',1)"));
    auto renamed = edit(readOf("1001", 1, 2), 2, "Info", QStringLiteral("1004"));
    ASSERT_TRUE(renamed) << renamed.error().description.toStdString();
    // Looks the picture up with the read that the edit returned, which carries the new number
    // 1004.
    auto picture = storedSheetPicture(fixture->store, *renamed);
    ASSERT_TRUE(picture) << picture.error().description.toStdString();
    EXPECT_EQ(*picture, QByteArray("\x01", 1));
    if (!server()) {
        // Both pictures of read 2 have moved to 1004 with index 0, whatever their type. Picture 3
        // has the same old number 1001 but belongs to read 1, so it stays.
        EXPECT_EQ(rows({}, QStringLiteral("SELECT ID, FRMID, STN, SHEETREADID FROM TBLPHOTO ORDER BY ID")),
                  (QStringList{"1|1004|0|2", "2|1004|0|2", "3|1001|0|1"}));
    }
}

// The value column holds 255 characters: a longer text is refused on every
// row, the form-number and test rows before their own checks, and nothing
// is written; 255 characters are written whole.
TEST_P(RecordViewTest, AValueLongerThanItsColumnIsTooLarge)
{
    const QStringList before = readRows(3);
    // 256 is one character over the limit. The texts for Info and Info1 are all digits, and 256
    // digits do not fit an integer: getting TextTooLarge and not InvalidTestId shows that the
    // length is checked first.
    const struct
    {
        const char* block;
        QString value;
    } tooLong[] = {{"3", QString(256, 'X')}, {"Info", QString(256, '7')}, {"Info1", QString(256, '1')}};
    for (const auto& c : tooLong) {
        SCOPED_TRACE(c.block);
        auto refused = edit(readOf("1002", 0, 3), 3, c.block, c.value);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().number, CorrectionMessage::TextTooLarge);
        EXPECT_EQ(refused.error().description, QStringLiteral("Text too large!"));
    }
    EXPECT_EQ(readRows(3), before);
    // The longest text that fits, to pin the limit from the other side.
    const QString full(255, 'Y');
    auto written = edit(readOf("1002", 0, 3), 3, "3", full);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    EXPECT_EQ(readRows(3).last(), QStringLiteral("1002|0|12|3|") + full);
}

TEST_P(RecordViewTest, TheStoredSheetPictureOfARead)
{
    auto none = storedSheetPicture(fixture->store, readOf("1001", 0, 1));
    ASSERT_TRUE(none) << none.error().description.toStdString();
    // A read without a picture is a success with empty bytes, so a caller has to test for
    // emptiness as well as for an error.
    EXPECT_TRUE(none->isEmpty());
    QSqlQuery q(fixture->store.db.database());
    // Read 1 gets its picture of type 7 before the one of type 0, so taking the first row found
    // would give the wrong bytes. Type 0 is the one expected as the sheet picture.
    if (server()) {
        ASSERT_TRUE(q.exec("INSERT INTO \"TBLPHOTOS_231(12)\" (SRID,PTID,PIC) VALUES (1,7,'\\x07'::bytea),"
                           "(1,0,'\\x0102'::bytea),(2,0,'\\x09'::bytea)"))
            << q.lastError().text().toStdString();
    } else {
        ASSERT_TRUE(q.exec("INSERT INTO TBLPHOTO (ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) VALUES "
                           "(1,231,'1001',0,'12',7,x'07',1),(2,231,'1001',0,'12',0,x'0102',1),"
                           "(3,231,'1001',1,'12',0,x'09',2)"))
            << q.lastError().text().toStdString();
    }
    auto picture = storedSheetPicture(fixture->store, readOf("1001", 0, 1));
    ASSERT_TRUE(picture);
    EXPECT_EQ(*picture, QByteArray("\x01\x02", 2));
    auto repeated = storedSheetPicture(fixture->store, readOf("1001", 1, 2));
    ASSERT_TRUE(repeated);
    // Read 2 shares form number 1001 with read 1 and must still get its own picture, so the number
    // alone does not settle the lookup.
    EXPECT_EQ(*repeated, QByteArray("\x09", 1));
}

// Runs the tests once for each engine and ends their names with the engine's name. Googletest
// accepts just letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Engines, RecordViewTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });
