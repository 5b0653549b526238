// The database side of the identifier checks on a small SQLite data
// database and per-sheet value store built here.

#include "reading/IdentifierStore.h"
#include "platform/db/TransactionGuard.h"
#include "reading/IdentifierEntry.h"
#include "reading/StoredReadFiles.h"

#include "platform/db/SqlDialect.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

void run(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << q.lastError().text().toStdString();
}

// Gives -1 when the query fails or has no row, so that a failure can't pass for a count of zero.
int count(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    EXPECT_TRUE(runQuery(q, sql));
    return q.next() ? q.value(0).toInt() : -1;
}

// Gives each test a data database with keys, tests and candidates, and an empty value database for
// the sheets it stores. Both are files in a temporary folder, so no rows carry over from one test
// to the next.
class IdentifierStoreTest : public ::testing::Test
{
protected:
    // A fatal failure in here, even inside run(), keeps GoogleTest from starting the test body, so
    // no test works on half-built tables.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = Connection::openSqlite(dir.filePath(QStringLiteral("DBOMR12.mdb")), nullptr, true, false);
        values =
            Connection::openSqlite(dir.filePath(QStringLiteral("OMRVALUE_7001.mdb")), nullptr, true, false);
        ASSERT_TRUE(data.isOpen() && values.isOpen());
        run(data,
            QStringLiteral("CREATE TABLE T603ANSWER (ID INTEGER PRIMARY KEY, EXID INTEGER, SHEETID INTEGER, "
                           "BLOCKID TEXT, BOXX REAL, BOXY REAL, HOR INTEGER, VER INTEGER, BASICANS TEXT, "
                           "BLOCKTYPE INTEGER, VAL TEXT)"));
        run(data, QStringLiteral("CREATE TABLE T605TEST (EXID INTEGER, EXTYPE TEXT)"));
        run(data, QStringLiteral("CREATE TABLE T609STUDENT (ID INTEGER PRIMARY KEY, STID TEXT, NAME TEXT)"));
        // In the data rows STN is the duplicate serial, with 0 for the main record, and C1N is the
        // test as a number.
        run(values,
            QStringLiteral("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                           "STN INTEGER, C1N INTEGER, BLKNM TEXT, SHEETREADID INTEGER, FILENM TEXT)"));
        // The picture rows keep the test as text in STS, not in a C1N column. A statement that
        // picks rows by test therefore needs a different column for each of the two tables.
        run(values,
            QStringLiteral("CREATE TABLE TBLPHOTO (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                           "STN INTEGER, STS TEXT, SHEETREADID INTEGER, PICTYPE INTEGER, PIC BLOB)"));
        // Tests 7, 12 and 512 have an answer row on sheet 7001, and on no other sheet.
        for (qint64 exid : {7, 12, 512})
            run(data, QStringLiteral("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID) VALUES (?,7001,'1')"),
                {exid});
        // Series 5 holds both 12 and 512, so that a lookup of "12" in it can show which of the two
        // is meant. Test 7 belongs to series A.
        run(data, QStringLiteral("INSERT INTO T605TEST VALUES (12,'5'),(512,'5'),(7,'A')"));
        // Just 1001 and 1002 are registered, the second without a name.
        run(data, QStringLiteral("INSERT INTO T609STUDENT (STID,NAME) VALUES ('1001','ANA'),('1002',NULL)"));
    }

    // Stores one read sheet as an "Info" data row and a picture row. The read number and the file
    // name follow from the serial: serial 2 gives 102 and "f2.tif", so a test can tell which copy
    // it was handed.
    void storeSheet(const QString& formId, int serial, qint64 test = 7)
    {
        run(values,
            QStringLiteral("INSERT INTO TBLDATA (SHEETID,FRMID,STN,C1N,BLKNM,SHEETREADID,FILENM) "
                           "VALUES (7001,?,?,?,'Info',?,?)"),
            {formId, serial, test, 100 + serial, QStringLiteral("f%1.tif").arg(serial)});
        run(values,
            QStringLiteral("INSERT INTO TBLPHOTO (SHEETID,FRMID,STN,STS,SHEETREADID,PICTYPE) VALUES "
                           "(7001,?,?,?,?,0)"),
            {formId, serial, QString::number(test), 100 + serial});
    }

    // Builds a store on the fixture's two connections, with no linked member database. The false
    // and the empty suffix stand for the SQLite layout; the server test passes true and a table
    // suffix.
    IdentifierStore store()
    {
        return IdentifierStore(CandidateRegister{data, std::nullopt, 0}, ValueStore{values, false, {}});
    }

    // Declared before the connections and so destroyed after them: the folder is removed once they
    // are gone.
    QTemporaryDir dir;
    Connection data, values;
};

} // namespace

TEST_F(IdentifierStoreTest, NextFormNumberIsTakenInsideTheStoringTransaction)
{
    // Holds the value database alone, since the numbering needs no candidate register.
    const ValueStore vs{values, false, {}};
    EXPECT_FALSE(nextFormNumber(vs, 1000).ok()); // outside a transaction: refused
    {
        // With nothing stored the first number is the given minimum itself. The block ends this
        // transaction before the rows below are written and the next one begins.
        TransactionGuard tx(values, TransactionMode::Immediate);
        auto first = nextFormNumber(vs, 1000);
        ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
        EXPECT_EQ(*first, QStringLiteral("1000"));
    }
    // The highest number among these is 1200. "ABC" is no number and "0099" lies below the
    // minimum, so neither moves the result.
    for (const char* id : {"1100", "1200", "ABC", "0099"})
        storeSheet(QString::fromLatin1(id), 0);
    // Stored under block '1', not 'Info'. If this row counted, the next number would be 5001.
    run(values, QStringLiteral("INSERT INTO TBLDATA (SHEETID,FRMID,STN,BLKNM) VALUES (7001,'5000',0,'1')"));
    TransactionGuard tx(values, TransactionMode::Immediate);
    EXPECT_EQ(*nextFormNumber(vs, 1000), QStringLiteral("1201")); // only the "Info" rows count
    // A minimum above the highest stored number plus one wins: 1500 against 1201.
    EXPECT_EQ(*nextFormNumber(vs, 1500), QStringLiteral("1500"));
}

TEST_F(IdentifierStoreTest, EarlierSheetsAndSerialsCompareIdentifiersAsText)
{
    // Three copies of one identifier, with serials 0, 1 and 2. The lookup has to return the
    // newest.
    for (int serial : {0, 1, 2})
        storeSheet(QStringLiteral("1001"), serial);
    storeSheet(QStringLiteral("12"), 0);
    IdentifierStore s = store();
    auto earlier = s.findEarlierSheet(QStringLiteral("1001"), 7001, 7);
    ASSERT_TRUE(earlier.ok());
    ASSERT_TRUE(*earlier);
    // Serial, read number and file name must all come from the same row, the one with serial 2.
    EXPECT_EQ((*earlier)->serial, 2);
    EXPECT_EQ((*earlier)->readId, 102);
    EXPECT_EQ((*earlier)->fileName, QStringLiteral("f2.tif"));
    // One more than the highest serial stored, 2 + 1.
    EXPECT_EQ(*s.nextDuplicateSerial(QStringLiteral("1001"), 7001, 7), 3);
    EXPECT_FALSE(s.findEarlierSheet(QStringLiteral("1001"), 7001, 8)->has_value()); // another test
    // Without a test the lookup takes sheets of whichever test.
    EXPECT_TRUE(
        s.findEarlierSheet(QStringLiteral("1001"), 7001, std::nullopt)->has_value()); // series or duplex
    EXPECT_FALSE(s.findEarlierSheet(QStringLiteral("0012"), 7001, 7)->has_value());   // "0012" is not "12"
    // The identifier is compared as a plain value, so the quotes in it are ordinary characters and
    // nothing matches.
    EXPECT_FALSE(s.findEarlierSheet(QStringLiteral("1' OR '1'='1"), 7001, 7)->has_value());
}

// A folder read again: only names a good read gives, whose form and copy
// the store holds under the batch's sheet and test, count as stored.
TEST_F(IdentifierStoreTest, AReadFileCountsAsStoredOnlyWhenTheStoreHoldsItsForm)
{
    // Form 601 is stored as copies 0 and 1, and the name "A_7" looks like copy 7 of a form "A".
    // "0602" is stored under test 13, not 12.
    storeSheet(QStringLiteral("601"), 0, 12);
    storeSheet(QStringLiteral("601"), 1, 12);
    storeSheet(QStringLiteral("A_7"), 0, 12);
    storeSheet(QStringLiteral("0602"), 0, 13);
    struct Case
    {
        const char* name;
        StoredFileQuery query;
        bool stored;
    };
    // The first number is the sheet. The flag says what a file name starts with: the test when
    // true, the sheet when false. The last number is the chosen test, and 0 takes whichever test
    // the name gives.
    const StoredFileQuery test12{7001, true, 12}, anyTest{7001, true, 0}, sheet{7001, false, 0};
    // An ending such as "_1" can be read in two ways. "12_601_1" counts because copy 1 of "601" is
    // stored, "12_A_7" because a form "A_7" is stored as copy 0, and "12_601_2" fails both ways.
    const Case cases[] = {
        {"12_601.jpg", test12, true},
        {"12_601.TIF", test12, true},
        {"12_601", test12, true},       // no extension
        {"12_601_1.jpg", test12, true}, // the duplicate copy 1
        {"12_601_2.jpg", test12, false},
        {"12_A_7.jpg", test12, true}, // a form whose own name ends in "_7"
        {"12_602.jpg", test12, false},
        {"13_601.jpg", test12, false},  // another test's prefix
        {"13_0602.jpg", test12, false}, // stored, but under a test not chosen
        {"13_0602.jpg", anyTest, true}, // a series: each sheet names its test
        {"13_602.jpg", anyTest, false}, // "602" is not "0602"
        {"7001_601.jpg", sheet, true},  // forms: the sheet is the prefix
        {"7002_601.jpg", sheet, false}, // another sheet
        {"12_601.jpg", sheet, false},   // forms look at the sheet's prefix only
        {"DUP_12_601.jpg", test12, false},
        {"scan_12_601.jpg", test12, false},
        {"12601.jpg", test12, false},
        {"12_.jpg", test12, false},
        {"12_1' OR '1'='1.jpg", test12, false},
    };
    const ValueStore vs{values, false, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name is looked up alone here, so that a wrong answer is traced to its case; the
        // lookup of several names follows below.
        auto stored = filesStoredBefore(vs, {QString::fromUtf8(c.name)}, c.query);
        ASSERT_TRUE(stored.ok()) << stored.error().description.toStdString();
        EXPECT_EQ(stored->contains(QString::fromUtf8(c.name)), c.stored);
    }
    // Many names in one look.
    auto some = filesStoredBefore(vs, {"12_601.jpg", "p3.jpg", "12_601_1.jpg", "12_602.jpg"}, test12);
    ASSERT_TRUE(some.ok());
    // The names that were found come back as they were given. "p3.jpg" fits no pattern and is left
    // out without an error.
    EXPECT_EQ(*some, (QSet<QString>{"12_601.jpg", "12_601_1.jpg"}));
}

TEST_F(IdentifierStoreTest, SeriesLookupFindsTheTestAfterTheSeriesDigits)
{
    IdentifierStore s = store();
    // The series digits are put in front of the typed test, "5" and "12" giving 512. Test 12 is in
    // series 5 as well but must not be the answer.
    auto m = s.findSeriesTest(QStringLiteral("5"), QStringLiteral("12"));
    ASSERT_TRUE(m.ok() && *m);
    EXPECT_EQ((*m)->testId, 512);
    EXPECT_EQ((*m)->sheetId, 7001);
    EXPECT_EQ((*s.findSeriesTest(QStringLiteral("5"), QStringLiteral("7"))),
              std::nullopt); // 7 is of series A
    // Text that isn't a number finds no test and is no error either, and the count below shows
    // that the table kept its three rows.
    EXPECT_EQ((*s.findSeriesTest(QStringLiteral("5"), QStringLiteral("12 OR 1=1"))), std::nullopt);
    EXPECT_EQ(count(data, QStringLiteral("SELECT COUNT(*) FROM T605TEST")), 3);
}

TEST_F(IdentifierStoreTest, ContinueChecksTable)
{
    // The main record that the "duplicate" case runs into. It is stored under test 7, the test
    // typed there.
    storeSheet(QStringLiteral("1002"), 0);
    // One press of CONTINUE: the typed texts, a change to the default options, and the message
    // expected. Message 0 means that the sheet is accepted and the prompt closes.
    struct Case
    {
        const char* name;
        QString candidate, test;
        std::function<void(ContinueCheckOptions&)> options;
        int message;
        const char* text;
        qint64 testAfter = -1; // the test the sheet goes under afterwards; -1: not looked at
    };
    // The checks differ in how they read the text. A candidate's length counts characters, so "
    // 12345" passes a length of 6 with its leading space, while a test is read as a number, so
    // "0012" is test 12. Test 9 has no answer row and is unknown.
    const std::vector<Case> cases = {
        {"spaces", QStringLiteral("   "), QStringLiteral("7"), {}, 609, "ENTER CANDIDATE ID!"},
        {"empty", QString(), QStringLiteral("7"), {}, 609, "ENTER CANDIDATE ID!"},
        {"zero", QStringLiteral("0"), QStringLiteral("7"), {}, 609, "ENTER CANDIDATE ID!"},
        {"negative", QStringLiteral("-5"), QStringLiteral("7"), {}, 609, "ENTER CANDIDATE ID!"},
        {"no test", QStringLiteral("1001"), QStringLiteral(" "), {}, 606, "ENTER TEST ID!"},
        {"test of letters", QStringLiteral("1001"), QStringLiteral("AB"), {}, 606, "ENTER TEST ID!"},
        {"not registered", QStringLiteral("1009"), QStringLiteral("7"),
         [](ContinueCheckOptions& o) { o.validateCandidates = true; }, 605,
         "INVALID CANDIDATE ID!\r\n[x.tif]"},
        {"quote is no candidate", QStringLiteral("1001\" OR \"\"=\""), QStringLiteral("7"),
         [](ContinueCheckOptions& o) { o.validateCandidates = true; }, 605,
         "INVALID CANDIDATE ID!\r\n[x.tif]"},
        {"length", QStringLiteral("12345"), QStringLiteral("7"),
         [](ContinueCheckOptions& o) { o.candidateIdLength = 6; }, 629,
         "INVALID ID LENGTH OF CANDIDATE[6]!\r\n[x.tif]"},
        {"leading space counts", QStringLiteral(" 12345"), QStringLiteral("7"),
         [](ContinueCheckOptions& o) { o.candidateIdLength = 6; }, 0, ""},
        {"test length", QStringLiteral("1001"), QStringLiteral("7"),
         [](ContinueCheckOptions& o) { o.testIdLength = 2; }, 624,
         "INVALID TEST ID LENGTH OF CANDIDATE[2]!\r\n[x.tif]"},
        {"unknown test",
         QStringLiteral("1001"),
         QStringLiteral("9"),
         {},
         625,
         "INVALID TEST OF CANDIDATE!\r\n[x.tif]"},
        {"0012 is test 12", QStringLiteral("1001"), QStringLiteral("0012"), {}, 0, "", 12},
        {"SKIP TEST checks no test and keeps the one in force", QStringLiteral("1001"), QStringLiteral("x"),
         [](ContinueCheckOptions& o) { o.skipTestCheck = true; }, 0, "", 7},
        {"series test", QStringLiteral("1001"), QStringLiteral("512"),
         [](ContinueCheckOptions& o) { o.series = QStringLiteral("5"); }, 0, ""},
        {"series test of another series", QStringLiteral("1001"), QStringLiteral("7"),
         [](ContinueCheckOptions& o) { o.series = QStringLiteral("5"); }, 625,
         "INVALID TEST OF CANDIDATE!\r\n[x.tif]"},
        {"series test keyed on another sheet", QStringLiteral("1001"), QStringLiteral("512"),
         [](ContinueCheckOptions& o) {
             // Test 512 does belong to series 5, so the sheet must be what refuses it: the answer
             // rows are all on 7001.
             o.series = QStringLiteral("5");
             o.sheetId = 7002;
         },
         625, "INVALID TEST OF CANDIDATE!\r\n[x.tif]"},
        {"forms check no test", QStringLiteral("ABC"), QStringLiteral("x"),
         [](ContinueCheckOptions& o) { o.readerType = ReaderType::Forms; }, 0, "", 7},
        {"duplicate",
         QStringLiteral("1002"),
         QStringLiteral("7"),
         {},
         630,
         "DUPLICATE ID OF CANDIDATE, \r\n\r\n- [1002]\r\n[x.tif]"},
    };
    // Shared by all the cases, since none of them may change what is stored.
    IdentifierStore s = store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New options for each case, with the case's own change applied after the defaults so that
        // it can replace them, as the one with sheet 7002 does.
        ContinueCheckOptions o;
        o.readerType = ReaderType::AnswerSheets;
        o.sheetId = 7001;
        o.fileName = QStringLiteral("x.tif");
        // Calling an empty std::function would throw, and cases without a change leave it empty.
        if (c.options) c.options(o);
        IdentifierContinueCheck check(s, o);
        // The identifier last looked at, the serial of a reported duplicate, and the test in
        // force. Serial 0 means that no duplicate is waiting for confirmation.
        ContinueState state{QStringLiteral("1001"), 0, 7};
        auto outcome = check.onContinue(c.candidate, c.test, state);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        EXPECT_EQ(outcome->messageNumber, c.message);
        // The prompt must stay open whenever there is a message and close when there is none.
        EXPECT_EQ(outcome->close, c.message == 0);
        EXPECT_EQ(outcome->message, QString::fromLatin1(c.text));
        // Cases that don't name a test keep -1 and skip this check.
        if (c.testAfter >= 0) {
            EXPECT_EQ(state.testId, c.testAfter);
        }
    }
    // Reporting a duplicate must not touch the stored sheet: that takes a second CONTINUE.
    EXPECT_EQ(count(values, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE STN<>0")),
              0); // nothing renumbered
}

TEST_F(IdentifierStoreTest, ConfirmingADuplicateMakesTheStoredRecordADuplicate)
{
    // Serials 0 and 1 are taken, so the main record can only move to 2.
    storeSheet(QStringLiteral("1001"), 0);
    storeSheet(QStringLiteral("1001"), 1);
    IdentifierStore s = store();
    ContinueCheckOptions o;
    o.readerType = ReaderType::AnswerSheets;
    o.sheetId = 7001;
    IdentifierContinueCheck check(s, o);
    IdentifierPromptSession session(check);

    IdentifierPromptRequest request;
    // Differs from what is entered below, to show that the typed identifier is written back into
    // the request.
    request.candidateText = QStringLiteral("1003");
    request.testText = QStringLiteral("7");
    // The session keeps hold of the request and writes the answer into it, so the request has to
    // live as long as the prompt is open. The 7 is the test in force.
    session.open(request, 7);
    // First CONTINUE: the duplicate is reported and the prompt stays open.
    auto first = session.pressContinue(QStringLiteral("1001"), QStringLiteral("7"));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->messageNumber, 630);
    EXPECT_TRUE(session.isOpen());
    // The serial held for the confirmation is the highest stored one plus one, 1 + 1.
    EXPECT_EQ(session.state().duplicateSerial, 2);
    // Second CONTINUE with the same identifier: the stored main record becomes duplicate 2.
    auto second = session.pressContinue(QStringLiteral("1001"), QStringLiteral("7"));
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(second->close);
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(session.answer(), PromptAnswer::Accept);
    EXPECT_EQ(request.candidateText, QStringLiteral("1001"));
    // The new sheet takes serial 0, the place the stored main record has just given up.
    EXPECT_EQ(request.duplicateSerial, 0);
    EXPECT_EQ(count(values, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID='1001' AND STN=0")), 0);
    EXPECT_EQ(count(values, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID='1001' AND STN=2")), 1);
    // The picture row must move along with its data row, or the picture would be found under the
    // wrong copy.
    EXPECT_EQ(count(values, QStringLiteral("SELECT COUNT(*) FROM TBLPHOTO WHERE FRMID='1001' AND STN=2")), 1);
}

TEST_F(IdentifierStoreTest, AConfirmationNeedsTheSameIdentifierAsText)
{
    storeSheet(QStringLiteral("1001"), 0);
    IdentifierStore s = store();
    ContinueCheckOptions o;
    o.readerType = ReaderType::AnswerSheets;
    o.sheetId = 7001;
    IdentifierContinueCheck check(s, o);
    // The duplicate was reported for "01001": "1001" is another identifier,
    // so it is searched again, not confirmed.
    ContinueState state{QStringLiteral("01001"), 1, 7};
    // As numbers the two identifiers would be equal and this press would count as the
    // confirmation. Compared as text they differ, so the search starts over.
    auto outcome = check.onContinue(QStringLiteral("1001"), QStringLiteral("7"), state);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome->messageNumber, 630);
    // The state now waits for "1001". A further CONTINUE with that text would be the confirmation.
    EXPECT_EQ(state.candidateReference, QStringLiteral("1001"));
    EXPECT_EQ(state.duplicateSerial, 1);
    // The main record keeps serial 0, since the duplicate was reported and not confirmed.
    EXPECT_EQ(count(values, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE STN=0")), 1);
}

// The digits left of a number that lost one are refused as they were
// read, as a wrong length is, even where they are a registered candidate
// and a known test; what the operator types instead is checked as usual.
TEST_F(IdentifierStoreTest, TheDigitsLeftOfANumberThatLostOneAreRefused)
{
    IdentifierStore s = store();
    ContinueCheckOptions o;
    o.readerType = ReaderType::AnswerSheets;
    // Candidate 1001 is registered and test 12 has an answer row, so the refusals below can only
    // come from the lost digits.
    o.validateCandidates = true;
    o.sheetId = 7001;
    o.fileName = QStringLiteral("x.tif");
    IdentifierContinueCheck check(s, o);
    IdentifierPromptSession session(check);
    IdentifierPromptRequest request;
    request.candidateText = QStringLiteral("1001"); // read from 10_01
    request.testText = QStringLiteral("12");        // read from 1_2
    // The text that must not be accepted as it stands. It is kept apart from the candidate text,
    // which the operator may change.
    request.candidateDigitLost = QStringLiteral("1001");
    request.testDigitLost = QStringLiteral("12");
    session.open(request, 7);
    auto candidate = session.pressContinue(QStringLiteral("1001"), QStringLiteral("7"));
    ASSERT_TRUE(candidate.ok());
    EXPECT_EQ(candidate->messageNumber, 629);
    // The message shows the required length from the options, which is 0 here because the test
    // sets none.
    EXPECT_EQ(candidate->message, QStringLiteral("INVALID ID LENGTH OF CANDIDATE[0]!\r\n[x.tif]"));
    EXPECT_EQ(candidate->focus, PromptField::Candidate);
    // The candidate is now another one and passes, so the check reaches the test, which is still
    // the text that lost a digit.
    auto test = session.pressContinue(QStringLiteral("1002"), QStringLiteral("12"));
    ASSERT_TRUE(test.ok());
    EXPECT_EQ(test->messageNumber, 624);
    EXPECT_EQ(test->focus, PromptField::Test);
    EXPECT_TRUE(session.isOpen());
    // Neither text is the refused one any more, and no sheet is stored that could be a duplicate.
    // The session has stayed open through both refusals.
    auto typed = session.pressContinue(QStringLiteral("1002"), QStringLiteral("7"));
    ASSERT_TRUE(typed.ok());
    EXPECT_TRUE(typed->close);
    EXPECT_EQ(request.candidateText, QStringLiteral("1002"));
}

// With a member database linked, candidates are looked up there by module and number, and the
// register in the data database isn't asked.
TEST_F(IdentifierStoreTest, LinkedMembersAreLookedUpByNumber)
{
    Connection members =
        Connection::openSqlite(dir.filePath(QStringLiteral("members.mdb")), nullptr, true, false);
    run(members, QStringLiteral("CREATE TABLE T007MEMBER (MODID INTEGER, REFID INTEGER, NAME TEXT)"));
    run(members, QStringLiteral("INSERT INTO T007MEMBER VALUES (3,1001,'ANA'),(4,1002,'BO')"));
    // The 3 is the module whose members count. Member 1001 belongs to it and 1002 to module 4.
    IdentifierStore s(CandidateRegister{data, members, 3}, ValueStore{values, false, {}});
    auto found = s.findCandidate(QStringLiteral("1001"));
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ((*found)->name, QStringLiteral("ANA"));
    // Candidate 1002 is also in the fixture's own register, so finding nothing shows that the
    // lookup doesn't fall back to it.
    EXPECT_FALSE(s.findCandidate(QStringLiteral("1002"))->has_value()); // another module
    EXPECT_FALSE(s.findCandidate(QStringLiteral("1001 OR 1=1"))->has_value());
}

TEST_F(IdentifierStoreTest, StopEndsThePendingPrompt)
{
    IdentifierStore s = store();
    ContinueCheckOptions o;
    o.sheetId = 7001;
    IdentifierContinueCheck check(s, o);
    IdentifierPromptSession session(check);
    IdentifierPromptRequest request;
    request.candidateText = QStringLiteral("1001");
    session.open(request, 0);
    // STOP runs no checks: the typed texts are taken as they are and the answer is Skip.
    session.pressStop(QStringLiteral("99"), QStringLiteral("1"));
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(session.answer(), PromptAnswer::Skip);
    EXPECT_EQ(request.candidateText, QStringLiteral("99")); // STOP writes the typed texts back
    // An answer after STOP changes nothing.
    auto late = session.pressContinue(QStringLiteral("1002"), QStringLiteral("1"));
    // A press on a closed session is no error. It reports that nothing was closed and leaves both
    // the answer and the request alone.
    ASSERT_TRUE(late.ok());
    EXPECT_FALSE(late->close);
    EXPECT_EQ(session.answer(), PromptAnswer::Skip);
    EXPECT_EQ(request.candidateText, QStringLiteral("99"));

    // The same session is opened again with another request. Closing the window brings no typed
    // texts along, so the request keeps the text it came with, unlike after STOP.
    IdentifierPromptRequest closing;
    closing.candidateText = QStringLiteral("1001");
    session.open(closing, 0);
    session.windowClosing();
    EXPECT_EQ(session.answer(), PromptAnswer::Skip);
    EXPECT_EQ(closing.candidateText, QStringLiteral("1001"));
}

TEST_F(IdentifierStoreTest, TypedTextIsCutToTheBoxes)
{
    IdentifierStore s = store();
    ContinueCheckOptions o;
    o.readerType = ReaderType::AnswerSheets;
    o.sheetId = 7001;
    IdentifierContinueCheck check(s, o);
    IdentifierPromptSession session(check);
    IdentifierPromptRequest request;
    session.open(request, 7);
    // The candidate is cut to 50 characters and the test to ten, the 7 and nine of its twenty
    // spaces. The trailing spaces don't stop it from being read as test 7, so the prompt closes.
    auto outcome = session.pressContinue(QString(500, QLatin1Char('9')),
                                         QStringLiteral("7") + QString(20, QLatin1Char(' ')));
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(outcome->close);
    EXPECT_EQ(request.candidateText, QString(50, QLatin1Char('9')));
    EXPECT_EQ(request.testText, QStringLiteral("7") + QString(9, QLatin1Char(' ')));
}

TEST_F(IdentifierStoreTest, AFailedRenumberingLeavesTheStoreAsItWas)
{
    storeSheet(QStringLiteral("1001"), 0);
    // A picture table without the test column: its statement fails after the data rows were renumbered.
    run(values, QStringLiteral("DROP TABLE TBLPHOTO"));
    // The STS column, which holds the test of a picture, is left out.
    run(values,
        QStringLiteral(
            "CREATE TABLE TBLPHOTO (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, STN INTEGER)"));
    IdentifierStore s = store();
    // Asking for test 7 makes the picture statement use the STS column, and that is where the move
    // fails.
    EXPECT_FALSE(s.moveMainRecordToSerial(QStringLiteral("1001"), 7001, 7, 1).ok());
    // The data rows are back at serial 0, so both tables must be changed in one transaction that
    // is undone as a whole.
    EXPECT_EQ(count(values, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID='1001' AND STN=0")), 1);
    // Without a test the statement has no use for the STS column and the same move goes through.
    // This shows that the failure came from that column and left nothing locked.
    EXPECT_TRUE(s.moveMainRecordToSerial(QStringLiteral("1001"), 7001, std::nullopt, 1).ok());
    EXPECT_EQ(count(values, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID='1001' AND STN=1")), 1);
}

TEST_F(IdentifierStoreTest, TheEarlierSheetsPictureComesFromTheStoreOrBesideItsFile)
{
    IdentifierStore s = store();
    const QString folder = dir.filePath(QStringLiteral("read/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Serial 2 and read number 102, with a file name that doesn't exist in the folder. The folder
    // part still tells where to look for other names.
    const EarlierSheet gone{2, 102, folder + QStringLiteral("scan0007.jpg")};

    auto none = s.earlierSheetPicture(QStringLiteral("1001"), 7001, 7, gone);
    ASSERT_TRUE(none.ok());
    // Finding no picture at all is a normal result with both fields empty, not an error.
    EXPECT_TRUE(none->picture.isEmpty() && none->filePath.isEmpty());

    auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    // Named after sheet, identifier and serial.
    touch(folder + QStringLiteral("7001_1001_2.jpg"));
    EXPECT_EQ(s.earlierSheetPicture(QStringLiteral("1001"), 7001, 7, gone)->filePath,
              folder + QStringLiteral("7001_1001_2.jpg"));
    // Named after test and identifier. Both files exist now and this one is returned, so the name
    // with the test goes before the name with the sheet.
    touch(folder + QStringLiteral("7_1001.jpg"));
    EXPECT_EQ(s.earlierSheetPicture(QStringLiteral("1001"), 7001, 7, gone)->filePath,
              folder + QStringLiteral("7_1001.jpg"));
    // An identifier with a path in it yields no file, so the search doesn't leave the sheet's
    // folder.
    EXPECT_TRUE(s.earlierSheetPicture(QStringLiteral("../1001"), 7001, 7, gone)->filePath.isEmpty());

    // The row matches the earlier sheet in serial, test and read number. Both files are still
    // there, so the check below also shows that a stored picture goes before them.
    run(values,
        QStringLiteral("INSERT INTO TBLPHOTO (SHEETID,FRMID,STN,STS,SHEETREADID,PICTYPE,PIC) VALUES "
                       "(7001,'1001',2,'7',102,0,?)"),
        {QByteArray("PICTURE")});
    auto stored = s.earlierSheetPicture(QStringLiteral("1001"), 7001, 7, gone);
    EXPECT_EQ(stored->picture, QByteArray("PICTURE"));
    // One of the two fields is filled, never both in these checks: the picture's bytes or the path
    // of a file.
    EXPECT_TRUE(stored->filePath.isEmpty());
}

// The server's read-data tables, under a plain suffix and one with the
// duplex parentheses.
TEST(IdentifierServerStore, DuplicatesAndFormNumbersOnTheServer)
{
    VENDREL_REQUIRE_PG();
    test::EngineDatabase server(SqlEngine::Postgres);
    ASSERT_TRUE(server.conn.isOpen()) << server.error.toStdString();
    QTemporaryDir dir;
    Connection data =
        Connection::openSqlite(dir.filePath(QStringLiteral("DBOMR12.mdb")), nullptr, true, false);
    // The candidate register stays in SQLite while the read sheets are on the server, so the store
    // works across two engines.
    run(data, QStringLiteral("CREATE TABLE T609STUDENT (STID TEXT, NAME TEXT)"));
    for (const QString& suffix : {QStringLiteral("_7001"), QStringLiteral("_7001(5)")}) {
        SCOPED_TRACE(suffix.toStdString());
        const QString table = SqlDialect::ident(QStringLiteral("TBLDATA") + suffix);
        // On the server SRID is the read number, DUPID the duplicate serial and TESTID the test.
        // They do the work of SHEETREADID, STN and C1N in the SQLite tables.
        run(server.conn,
            QStringLiteral("CREATE TABLE %1 (SRID SERIAL PRIMARY KEY, SHID BIGINT NOT NULL DEFAULT 0, "
                           "FRMID TEXT NOT NULL, DUPID BIGINT NOT NULL DEFAULT 0, TESTID BIGINT NOT NULL "
                           "DEFAULT 0, FILENM TEXT)")
                .arg(table));
        for (int serial : {0, 1, 2})
            run(server.conn,
                QStringLiteral(
                    "INSERT INTO %1 (SHID,FRMID,DUPID,TESTID,FILENM) VALUES (7001,'A-12',?,7,'f.tif')")
                    .arg(table),
                {serial});
        // The one identifier that is a number, for the form numbering at the end of the loop.
        run(server.conn,
            QStringLiteral("INSERT INTO %1 (SHID,FRMID,DUPID,TESTID) VALUES (7001,'1200',0,7)").arg(table));
        IdentifierStore s(CandidateRegister{data, std::nullopt, 0}, ValueStore{server.conn, true, suffix});
        auto earlier = s.findEarlierSheet(QStringLiteral("A-12"), 7001, 7);
        ASSERT_TRUE(earlier.ok()) << earlier.error().description.toStdString();
        ASSERT_TRUE(earlier->has_value());
        EXPECT_EQ((*earlier)->serial, 2);
        EXPECT_EQ(*s.nextDuplicateSerial(QStringLiteral("A-12"), 7001, 7), 3);
        // Identifiers differ by case, so "a-12" isn't "A-12".
        EXPECT_FALSE(s.findEarlierSheet(QStringLiteral("a-12"), 7001, 7)->has_value());
        // Copy 0 becomes copy 3, the serial that was just found to be free.
        ASSERT_TRUE(s.moveMainRecordToSerial(QStringLiteral("A-12"), 7001, 7, 3).ok());
        // Copies 1, 2 and 3 are still stored, so an earlier sheet is reported only while a main
        // record with serial 0 exists.
        EXPECT_FALSE(s.findEarlierSheet(QStringLiteral("A-12"), 7001, 7)->has_value());
        // The next serial counts the copies even without a main record, 3 + 1.
        EXPECT_EQ(*s.nextDuplicateSerial(QStringLiteral("A-12"), 7001, 7), 4);

        const ValueStore vs{server.conn, true, suffix};
        // The form number has to be taken inside a transaction, on the server as in SQLite. The
        // guard ends with this round of the loop, before the next tables are created.
        TransactionGuard tx(server.conn, TransactionMode::Immediate);
        auto number = nextFormNumber(vs, 1000);
        ASSERT_TRUE(number.ok()) << number.error().description.toStdString();
        // "A-12" is no number and is passed over, which leaves 1200 + 1.
        EXPECT_EQ(*number, QStringLiteral("1201"));
    }
    // A restart on the server's read-data tables: the form and copy under the test.
    const ValueStore plain{server.conn, true, QStringLiteral("_7001")};
    // (Copy 0 of A-12 became copy 3 above.)
    auto stored = filesStoredBefore(
        plain, {"7_A-12.jpg", "7_A-12_3.jpg", "7_A-12_4.jpg", "7_1200.jpg", "8_1200.jpg", "7_1201.jpg"},
        StoredFileQuery{7001, true, 7});
    ASSERT_TRUE(stored.ok()) << stored.error().description.toStdString();
    // Copy 0 is gone and there is no copy 4. "8_1200" names another test, and 1201 was worked out
    // as the next number but never stored.
    EXPECT_EQ(*stored, (QSet<QString>{"7_A-12_3.jpg", "7_1200.jpg"}));
    // A suffix that can't belong to a read-data table gives an error, not an empty set that would
    // read as "nothing stored".
    EXPECT_FALSE(filesStoredBefore(ValueStore{server.conn, true, QStringLiteral("; DROP")}, {"7_1200.jpg"},
                                   StoredFileQuery{7001, true, 7})
                     .ok());
    // The store can be built with such a suffix; the error comes with the first lookup, so callers
    // have to check that result.
    IdentifierStore bad(CandidateRegister{data, std::nullopt, 0},
                        ValueStore{server.conn, true, QStringLiteral("; DROP")});
    EXPECT_FALSE(bad.findEarlierSheet(QStringLiteral("A-12"), 7001, 7).ok());
}
