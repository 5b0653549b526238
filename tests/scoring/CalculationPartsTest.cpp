// The parts the calculation is built from, each on its own: the key it
// scores with, the value database it reads and writes, the records as read
// and the merge of what several readers scored.

#include "ScoringFixture.h"
#include "core/TextPool.h"
#include "platform/db/BulkStatement.h"
#include "scoring/ReadRecord.h"
#include "scoring/TestKey.h"
#include "scoring/TestScorer.h"
#include "scoring/ValueDatabase.h"

#include <QByteArray>

using namespace vendrel;
using namespace vendrel::scoring;

namespace {

class CalculationParts : public test::ScoringFixture
{
};

// A scheme that does not exist and a link to a question the key lacks are
// told; the key's signature changes with any value it was made of, also
// when a key turns from Null to empty text.
TEST_F(CalculationParts, TestKeyTellsWhatItCannotUseAndSignsEveryValue)
{
    addScheme(0, QStringLiteral("BASIC_0"), {1, 0.25, 0, 0, 0, 0});
    addScheme(4, QStringLiteral("TOP2_0"), {});
    addTest(12, 231, {QStringLiteral("B"), QStringLiteral("A"), QString()});
    setKey(12, QStringLiteral("2"), QStringLiteral("A"), 77);
    addLink(12, 3, 1);
    addLink(12, 9, 1);

    QStringList notices;
    auto key = loadTestKey(db(), 12, notices);
    ASSERT_TRUE(key.ok()) << key.error().description.toStdString();
    ASSERT_EQ(notices.size(), 2) << notices.join('\n').toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("77")));
    EXPECT_TRUE(notices[1].contains(QStringLiteral("9")));
    EXPECT_EQ(key->questions.size(), 3); // the header blocks are no questions
    EXPECT_EQ(key->questions.value(QStringLiteral("1")).key, QStringLiteral("B"));
    EXPECT_EQ(key->questions.value(QStringLiteral("3")).number, 3);
    EXPECT_EQ(key->schemes.at(4).rules.attemptLimit, 2);
    EXPECT_EQ(key->links, (std::map<double, double>{{3, 1}}));

    const auto signatureAfter = [&](const QString& change) {
        exec(db(), change);
        QStringList ignored;
        auto again = loadTestKey(db(), 12, ignored);
        EXPECT_TRUE(again.ok());
        return again ? again->signature : QString();
    };
    const QString first = key->signature;
    EXPECT_EQ(signatureAfter(QStringLiteral("UPDATE T603ANSWER SET BASICANS=BASICANS")), first);
    const QString emptyKey =
        signatureAfter(QStringLiteral("UPDATE T603ANSWER SET BASICANS='' WHERE EXID=12 AND BLOCKID='3'"));
    EXPECT_NE(emptyKey, first);
    const QString otherMark =
        signatureAfter(QStringLiteral("UPDATE T602QTYPE SET QTNEG=0.5 WHERE QTYPEID=0"));
    EXPECT_NE(otherMark, emptyKey);
}

// Attached to the data connection outside a transaction, on a connection
// of its own inside one; either way it sees its own table, tells a file
// without one, and notices a commit of another connection.
TEST_F(CalculationParts, ValueDatabaseAttachedOrOnItsOwn)
{
    Connection values = makeValueDatabase(QStringLiteral("OMRVALUE_231.mdb"), 12,
                                          answers(QStringLiteral("1001"), {QStringLiteral("A")}));
    const QString file = folder() + QStringLiteral("OMRVALUE_231.mdb");
    Connection data = db(); // the same connection
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        if (inTransaction) {
            ASSERT_TRUE(data.beginTransaction());
        }
        {
            ValueDatabase v;
            ASSERT_TRUE(v.open(db(), file).ok());
            EXPECT_EQ(v.sharesDataConnection(), !inTransaction);
            EXPECT_EQ(v.table(),
                      inTransaction ? QStringLiteral("TBLDATA") : QStringLiteral("valuedb.TBLDATA"));
            EXPECT_EQ(v.hasDataTable().value(), true);
            EXPECT_EQ(scalar(v.db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(v.table())).toInt(), 2);
            const qint64 before = v.dataVersion().value();
            exec(values, QStringLiteral("UPDATE TBLDATA SET READVAL=READVAL||'x' WHERE STS='1'"));
            EXPECT_NE(v.dataVersion().value(), before);
        } // released: detached again, so the next open can attach
        if (inTransaction) {
            ASSERT_TRUE(data.rollbackTransaction());
        }
    }

    Connection bare = Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_232.mdb"), nullptr, true);
    exec(bare, QStringLiteral("CREATE TABLE OTHER (ID INTEGER)"));
    ValueDatabase v;
    ASSERT_TRUE(v.open(db(), folder() + QStringLiteral("OMRVALUE_232.mdb")).ok());
    EXPECT_TRUE(v.sharesDataConnection()) << "the last one was detached";
    EXPECT_EQ(v.hasDataTable().value(), false);
}

// Null and empty text stay apart, equal bytes give the one text, and a
// text outlives the engine's buffer it was read from.
TEST(TextPool, KeepsNullApartFromEmptyAndOwnsItsTexts)
{
    TextPool pool;
    EXPECT_TRUE(pool.text(QByteArrayView()).isNull());
    const QString empty = pool.text(QByteArrayView("", 0));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(pool.text(QByteArrayView()).isNull()) << "an empty text read first does not make Null empty";

    QByteArray buffer("B");
    EXPECT_EQ(pool.text(buffer), QStringLiteral("B"));
    buffer[0] = 'C'; // the engine reuses its buffer for the next row
    EXPECT_EQ(pool.text(buffer), QStringLiteral("C"));
    EXPECT_EQ(pool.text(QByteArrayView("B")), QStringLiteral("B"));
    EXPECT_EQ(pool.text(QByteArrayView("\xc3\xa9")), QStringLiteral("\u00e9"));
}

// A record is complete from the last calculation only with its code and
// mark and both working columns back at 0; its hash tells Null from empty
// text in every column.
TEST_F(CalculationParts, ReadRecordCompletenessAndFingerprint)
{
    Connection c = Connection::openSqlite(folder() + QStringLiteral("records.db"), nullptr, true);
    exec(c, QStringLiteral("CREATE TABLE R (ID INTEGER, FRMID TEXT, STN INTEGER, STS TEXT, READVAL TEXT, "
                           "C1S TEXT, C2S TEXT, C3S TEXT, C2N INTEGER, C3N INTEGER)"));
    struct Case
    {
        const char* what;
        QVariant readValue, key, code, mark, c2, c3;
        bool complete;
    };
    const QVariant null;
    const Case cases[] = {
        {"calculated", "A", "A", "R", "1", 0, 0, true},
        {"calculated, key Null", "A", null, "C", "0.5", 0, 0, true},
        {"no code", "A", "A", null, "1", 0, 0, false},
        {"no mark", "A", "A", "R", null, 0, 0, false},
        {"stamped, not finalised", "A", "A;0", "R", "1", 1, 4, false},
        {"working column Null", "A", "A", "R", "1", null, 0, false},
        {"never calculated", "A", null, null, null, null, null, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        exec(c, QStringLiteral("INSERT INTO R VALUES(?,'1001',0,'1',?,?,?,?,?,?)"),
             {qint64(i + 1), k.readValue, k.key, k.code, k.mark, k.c2, k.c3});
    }
    // Two records alike but for Null against empty text in one column.
    exec(c, QStringLiteral("INSERT INTO R VALUES(100,'1001',0,'1',NULL,'A','R','1',0,0)"));
    exec(c, QStringLiteral("INSERT INTO R VALUES(100,'1001',0,'1','','A','R','1',0,0)"));

    BulkStatement rows(c,
                       QStringLiteral("SELECT %1 FROM R ORDER BY rowid").arg(QLatin1String(kRecordColumns)));
    ASSERT_TRUE(rows.start({}).ok());
    TextPool texts;
    for (const Case& k : cases) {
        ASSERT_TRUE(rows.next());
        const ReadRecord r(rows, texts);
        EXPECT_EQ(r.stored.complete, k.complete) << k.what;
        EXPECT_EQ(r.stored.key.isNull(), k.key.isNull()) << k.what;
    }
    ASSERT_TRUE(rows.next());
    const ReadRecord blankAsNull(rows, texts);
    ASSERT_TRUE(rows.next());
    const ReadRecord blankAsEmpty(rows, texts);
    EXPECT_FALSE(rows.next());
    EXPECT_NE(blankAsNull.hash(), blankAsEmpty.hash());
    EXPECT_EQ(blankAsNull.readValue, blankAsEmpty.readValue);
}

// What writing a record back would change: a Null key and an empty one
// differ, as do code and mark; an incomplete record always changes.
TEST(StoredResult, MatchesOnlyWhatWouldBeWrittenAlike)
{
    const QVariant nullKey{QMetaType(QMetaType::QString)};
    const QVariant emptyKey{QString(QLatin1String(""))};
    StoredResult stored{QString(), QStringLiteral("C"), QStringLiteral("0.5"), true};
    EXPECT_TRUE(stored.matches(nullKey, QStringLiteral("C"), QStringLiteral("0.5")));
    EXPECT_FALSE(stored.matches(emptyKey, QStringLiteral("C"), QStringLiteral("0.5")));
    EXPECT_FALSE(stored.matches(nullKey, QStringLiteral("W"), QStringLiteral("0.5")));
    EXPECT_FALSE(stored.matches(nullKey, QStringLiteral("C"), QStringLiteral("0")));
    stored.key = QString(0, QChar());
    EXPECT_TRUE(stored.matches(emptyKey, QStringLiteral("C"), QStringLiteral("0.5")));
    EXPECT_FALSE(stored.matches(nullKey, QStringLiteral("C"), QStringLiteral("0.5")));
    stored.complete = false;
    EXPECT_FALSE(stored.matches(emptyKey, QStringLiteral("C"), QStringLiteral("0.5")));
}

// Two readers number their texts each in their own order: merged, every
// record keeps the key, code and mark it was given.
TEST(ScoredTest, AbsorbRenumbersTheTextsOfAReader)
{
    ScoredTest first;
    const int a = first.textNumber(QStringLiteral("A"));
    const int right = first.textNumber(QStringLiteral("R"));
    first.questionWrites[{a, right, first.markNumber(1)}] = {1, 2};
    first.records = 10;
    first.groups = 2;

    ScoredTest second;
    const int wrong = second.textNumber(QStringLiteral("W"));
    const int b = second.textNumber(QStringLiteral("B"));
    const int secondA = second.textNumber(QStringLiteral("A"));
    second.questionWrites[{b, wrong, second.markNumber(-0.25)}] = {7};
    second.questionWrites[{secondA, second.textNumber(QStringLiteral("R")), second.markNumber(1)}] = {8};
    second.questionWrites[{-1, second.textNumber(QStringLiteral("C")), second.markNumber(0.5)}] = {9};
    second.records = 5;
    second.groups = 1;

    first.absorb(std::move(second));
    std::map<qint64, QString> written;
    for (const auto& [values, ids] : first.questionWrites)
        for (const qint64 id : ids)
            written[id] = (values.key < 0 ? QStringLiteral("~") : first.texts[values.key]) +
                          QLatin1Char('|') + first.texts[values.code] + QLatin1Char('|') +
                          first.texts[values.mark];
    EXPECT_EQ(written, (std::map<qint64, QString>{
                           {1, "A|R|1"}, {2, "A|R|1"}, {7, "B|W|-0.25"}, {8, "A|R|1"}, {9, "~|C|0.5"}}));
    EXPECT_EQ(first.questionWrites.size(), 3u) << "records given the same values share one write";
    EXPECT_EQ(first.texts[first.markNumber(-0.25)], QStringLiteral("-0.25"));
    EXPECT_EQ(first.records, 15);
    EXPECT_EQ(first.groups, 3);
}

} // namespace
