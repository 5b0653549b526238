// The check kinds over one small fixture store, on a value database and on
// the server's read-data tables.

#include "datacheck/RecordList.h"
#include "ReadStoreFixture.h"
#include "datacheck/CheckKinds.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Asks listRecords for the reads that fail a check and compares them, written as "form/repeat",
// with what the fixture's five reads should give. The Cases table holds the check kinds with their
// settings and results; one test runs it as it stands, and another runs it before and after the
// blanks are turned into Null. The remaining tests look at what the table leaves out: tags, block
// values, the candidate and member tables, and the block list. The request() helper fills in the
// sheet and the candidates' connection, and a test then sets what else it needs.
QStringList forms(const RecordListing& listing)
{
    QStringList out;
    for (const ReadRecord& r : listing.rows)
        out << r.formId + QLatin1Char('/') + r.repeat;
    return out;
}

// Filled as an aggregate, so a case may stop after the expected reads: it is then compared without
// regard to order and has both lengths 0.
struct CheckCase
{
    const char* name;
    int kind;
    const char* block;
    const char* value;
    QStringList expected; // "form/repeat"; compared as sets unless ordered
    // Set where the order is part of the check's result, as with the most empty read first.
    bool ordered = false;
    int formIdLength = 0;
    int sorterLength = 0;
};

// Stands in the order of read identifiers 1 to 5, which one test compares unsorted. It must be
// defined before Cases, which copies it: objects in one source file are initialised from top to
// bottom.
const QStringList Everyone{"1001/0", "1001/1", "1002/0", "99999/0", "1003/0"};

// The results follow from the fixture's values. Form length 4 fails 99999 alone, which has five
// digits; length 5 fails the other four. Info1 holds 12, so sorter length 2 passes all reads and 3
// fails them all. Read 4 has two empty blocks and read 2 has one, which gives the order of the
// left blocks. Multi-marked means more than one character: among the questions that is just BD of
// read 1, while the blocks add the texts of field 3 and the MF of read 5.
const CheckCase Cases[] = {
    {"show all", CheckKind::ShowAll, "", "", Everyone},
    {"duplicate forms", CheckKind::Duplicates, "", "", {"1001/0", "1001/1"}},
    {"duplicates in block Info are those of no block",
     CheckKind::Duplicates,
     "Info",
     "",
     {"1001/0", "1001/1"}},
    {"duplicate values of a block", CheckKind::Duplicates, "4", "", {"1001/0", "1001/1"}},
    {"unregistered form, despite a candidate without identifier",
     CheckKind::Unregistered,
     "",
     "",
     {"99999/0"}},
    {"unregistered in block Info", CheckKind::Unregistered, "Info", "", {"99999/0"}},
    {"blank in any block", CheckKind::BlankBlock, "", "", {"1001/1", "99999/0"}},
    {"blank in block 1", CheckKind::BlankBlock, "1", "", {"1001/1"}},
    {"value contains", CheckKind::ValueContains, "", "B", {"1001/0", "1002/0", "1003/0"}},
    {"value contains in block 2", CheckKind::ValueContains, "2", "D", {"1001/0", "1002/0"}},
    {"value contains a quote", CheckKind::ValueContains, "", "O'N", {"1001/0"}},
    {"value contains a wildcard as text", CheckKind::ValueContains, "", "%", {}},
    {"value equals", CheckKind::ValueEquals, "", "C", {"1001/1", "99999/0"}},
    {"value equals a quoted text", CheckKind::ValueEquals, "3", "O'NE", {"1001/0"}},
    // Texts are found whatever the case of their letters.
    {"value contains in lower case", CheckKind::ValueContains, "", "b", {"1001/0", "1002/0", "1003/0"}},
    {"value equals in lower case", CheckKind::ValueEquals, "3", "o'ne", {"1001/0"}},
    {"key length of forms; sorter length 0 checks no Info1",
     CheckKind::InvalidKeyLength,
     "",
     "",
     {"99999/0"},
     false,
     4,
     0},
    {"sorter length of Info1", CheckKind::InvalidKeyLength, "Info1", "", Everyone, false, 4, 3},
    {"block Info checks the form length only",
     CheckKind::InvalidKeyLength,
     "Info",
     "",
     {"99999/0"},
     false,
     4,
     3},
    {"both lengths, no block: a read fails by either",
     CheckKind::InvalidKeyLength,
     "",
     "",
     {"99999/0"},
     false,
     4,
     2},
    {"both lengths, no block: the sorter's fails every read", CheckKind::InvalidKeyLength, "", "", Everyone,
     false, 5, 3},
    {"a block that is no header block checks nothing: every read", CheckKind::InvalidKeyLength, "1", "",
     Everyone, false, 4, 3},
    {"left blocks, most empty first", CheckKind::LeftBlocksOrder, "", "", {"99999/0", "1001/1"}, true},
    {"multi-marked questions", CheckKind::MultiMarkedQuestions, "", "", {"1001/0"}},
    {"multi-marked blocks", CheckKind::MultiMarkedBlocks, "", "", {"1001/0", "1002/0", "1003/0"}},
    {"space: empty text is one space", CheckKind::SpaceInValue, "", "", {"1002/0", "1003/0"}},
    {"space: 0 is one space", CheckKind::SpaceInValue, "", "0", {"1002/0", "1003/0"}},
    {"space: -1 is one space", CheckKind::SpaceInValue, "", "-1", {"1002/0", "1003/0"}},
    {"space: 3 spaces", CheckKind::SpaceInValue, "", "3", {"1003/0"}},
    {"space: 2.6 rounds to 3", CheckKind::SpaceInValue, "3", "2.6", {"1003/0"}},
    {"space: in another block", CheckKind::SpaceInValue, "4", "", {}},
};

class RecordListTest : public ReadStoreTest
{
protected:
    RecordRequest request(int kind, const QString& block = {}, const QString& value = {}) const
    {
        RecordRequest r;
        r.sheetId = ReadStoreFixture::Sheet;
        r.kind = kind;
        r.block = block;
        r.valueText = value;
        // On the value database the candidates are in a database of their own, so the request has
        // to carry this connection beside the store.
        r.registered.db = fixture->registered;
        return r;
    }
};

} // namespace

TEST_P(RecordListTest, EveryCheckKindListsTheReadsThatFailIt)
{
    // The cases share one store, so a listing must leave it as it was. A listing that fails ends
    // the test, while a wrong result is noted and the next case still runs.
    for (const CheckCase& c : Cases) {
        SCOPED_TRACE(c.name);
        RecordRequest r = request(c.kind, QLatin1String(c.block), QString::fromUtf8(c.value));
        r.formIdLength = c.formIdLength;
        r.sorterLength = c.sorterLength;
        auto listing = listRecords(fixture->store, r);
        ASSERT_TRUE(listing) << listing.error().description.toStdString();
        QStringList got = forms(*listing);
        QStringList expected = c.expected;
        // Both sides are sorted, so a read listed twice would still be noticed.
        if (!c.ordered) {
            got.sort();
            expected.sort();
        }
        EXPECT_EQ(got, expected);
    }
}

// Older stores kept blank answers as Null, the reading station now writes
// empty text: every check kind lists the same reads with the same values
// either way.
TEST_P(RecordListTest, BlanksAsNullOrEmptyTextAreCheckedAlike)
{
    // A lambda that returns a list cannot use ASSERT, so a failed listing is noted and skipped.
    // The rows are not sorted here: the comparison covers their order and block values too.
    const auto everyListing = [&] {
        QStringList out;
        for (const CheckCase& c : Cases) {
            RecordRequest r = request(c.kind, QLatin1String(c.block), QString::fromUtf8(c.value));
            r.formIdLength = c.formIdLength;
            r.sorterLength = c.sorterLength;
            auto listing = listRecords(fixture->store, r);
            EXPECT_TRUE(listing) << c.name;
            if (!listing) continue;
            QStringList rows;
            for (const ReadRecord& read : listing->rows)
                rows << read.formId + "/" + read.repeat + "=" + read.blockValue;
            out << QString::fromUtf8(c.name) + ": " + rows.join(',');
        }
        return out;
    };
    const QString values = server() ? QStringLiteral("\"TBLVALUES_231(12)\" SET RVAL=NULL WHERE RVAL=''")
                                    : QStringLiteral("TBLDATA SET READVAL=NULL WHERE READVAL=''");
    // Has to run before the update below, as it is the measure for the second run.
    const QStringList asEmpty = everyListing();
    QSqlQuery q(fixture->store.db.database());
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE ") + values));
    // The fixture has three blanks: question 1 of read 2, and question 2 and field 4 of read 4.
    // Without this count the test would also pass if the update had changed nothing.
    ASSERT_GE(q.numRowsAffected(), 3);
    EXPECT_EQ(everyListing(), asEmpty);
}

TEST_P(RecordListTest, RowsCarryTheTagAndMarkRepeatedReads)
{
    auto listing = listRecords(fixture->store, request(CheckKind::Duplicates));
    ASSERT_TRUE(listing) << listing.error().description.toStdString();
    ASSERT_EQ(listing->rows.size(), 2u);
    const ReadRecord& first = listing->rows[0];
    const ReadRecord& again = listing->rows[1];
    EXPECT_EQ(first.tag(), QStringLiteral("1001;0;1;12"));
    EXPECT_EQ(again.tag(), QStringLiteral("1001;1;2;12"));
    // The first read of a form has index 0 and is not a repeat; index 1 is.
    EXPECT_FALSE(first.repeated());
    EXPECT_TRUE(again.repeated());
    // A tag can be turned back into a read: "1001;1;2;12" gives form 1001 and read 2.
    const ReadRecord back = recordOfTag(again.tag());
    EXPECT_EQ(back.formId, QStringLiteral("1001"));
    EXPECT_EQ(back.readId, QStringLiteral("2"));
    // No block was chosen, so neither engine offers a column of block values.
    EXPECT_FALSE(listing->blockValues);
}

TEST_P(RecordListTest, TheServerShowsTheBlockValueOfBlockChecks)
{
    auto listing = listRecords(fixture->store, request(CheckKind::Duplicates, QStringLiteral("4")));
    ASSERT_TRUE(listing) << listing.error().description.toStdString();
    const bool server = GetParam() == SqlEngine::Postgres;
    // The value database lists the same two reads but without the block's value.
    EXPECT_EQ(listing->blockValues, server);
    ASSERT_EQ(listing->rows.size(), 2u);
    if (server) {
        EXPECT_EQ(listing->rows[0].blockValue, QStringLiteral("M"));
    }
    // With block Info the column is there, but the rows are those without a block.
    auto info = listRecords(fixture->store, request(CheckKind::Unregistered, QStringLiteral("Info")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->blockValues, server);
    ASSERT_EQ(info->rows.size(), 1u);
    EXPECT_TRUE(info->rows[0].blockValue.isEmpty());
}

TEST_P(RecordListTest, OutsideTheCheckTabEveryReadIsListed)
{
    // Kind, block and text would each narrow the list; allReads must override all three.
    RecordRequest r = request(CheckKind::Duplicates, QStringLiteral("4"), QStringLiteral("x"));
    r.allReads = true;
    auto listing = listRecords(fixture->store, r);
    ASSERT_TRUE(listing);
    QStringList got = forms(*listing);
    EXPECT_EQ(got, Everyone); // in storage order
}

TEST_P(RecordListTest, WithNobodyRegisteredEveryReadIsUnregisteredOrTheServerSaysWhy)
{
    QSqlQuery q(fixture->registered.database());
    // The candidates are reached through the registered connection, not through the store's own.
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM T609STUDENT")));
    auto empty = listRecords(fixture->store, request(CheckKind::Unregistered));
    if (GetParam() == SqlEngine::Postgres) {
        ASSERT_FALSE(empty);
        // The server tells an empty candidate table, 1176, from one that is not there, 1175. The
        // value database treats the empty table as nobody registered and lists all five reads.
        EXPECT_EQ(empty.error().number, 1176);
        EXPECT_EQ(empty.error().description, QStringLiteral("CANDIDATE RECORDS NOT FOUND!"));
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE T609STUDENT")));
        auto missing = listRecords(fixture->store, request(CheckKind::Unregistered));
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().number, 1175);
    } else {
        ASSERT_TRUE(empty) << empty.error().description.toStdString();
        EXPECT_EQ(empty->rows.size(), 5u);
    }
}

// With the member link on, the registered identifiers of a value database's
// check are the members of the linked module alone, for the form number or
// for the chosen block's value.
TEST_P(RecordListTest, UnregisteredTakesTheLinkedModulesMembers)
{
    if (server()) GTEST_SKIP() << "the server checks its own candidate table";
    QSqlQuery q(fixture->registered.database());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T007MEMBER (ID INTEGER, MODID INTEGER, REFID TEXT)")));
    // Module 5 holds three form numbers, module 6 just 99999, and module 7 values of field 3
    // instead of form numbers. Its Null member matters: in SQL a NOT IN over a list with a Null is
    // never true, so a check written that way would list no read at all.
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO T007MEMBER (ID, MODID, REFID) VALUES (1,5,'1001'),(2,5,'1002'),"
                              "(3,5,'1003'),(4,6,'99999'),(5,7,'K'),(6,7,'L'),(7,7,NULL)")));
    struct MemberCase
    {
        int module;
        const char* block;
        QStringList expected;
    };
    // For module 7 with block 3, K and L are members, so reads 2 and 4 pass and the other three
    // are listed. Block Info gives the same reads as no block, since it holds the form number.
    const MemberCase cases[] = {
        {5, "", {"99999/0"}},
        {6, "", {"1001/0", "1001/1", "1002/0", "1003/0"}},
        {6, "Info", {"1001/0", "1001/1", "1002/0", "1003/0"}},
        {7, "3", {"1001/0", "1002/0", "1003/0"}},
        {8, "", Everyone}, // a module without members: every read
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.module);
        SCOPED_TRACE(c.block);
        RecordRequest r = request(CheckKind::Unregistered, QLatin1String(c.block));
        r.registered.members = true;
        r.registered.memberModule = c.module;
        auto listing = listRecords(fixture->store, r);
        ASSERT_TRUE(listing) << listing.error().description.toStdString();
        QStringList got = forms(*listing);
        got.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(got, expected);
    }
}

TEST_P(RecordListTest, BlockListHoldsTheFirstReadsBlocks)
{
    auto all = firstReadBlocks(fixture->store, ReadStoreFixture::Sheet, false);
    ASSERT_TRUE(all) << all.error().description.toStdString();
    // The blocks come in the order they are stored, with the header blocks first, not sorted by
    // name.
    EXPECT_EQ(*all, (QStringList{"Info", "Info1", "1", "2", "3", "4"}));
    // With true the list is cut down to the header blocks, leaving out questions and fields.
    auto headers = firstReadBlocks(fixture->store, ReadStoreFixture::Sheet, true);
    ASSERT_TRUE(headers);
    EXPECT_EQ(*headers, (QStringList{"Info", "Info1"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordListTest, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });
