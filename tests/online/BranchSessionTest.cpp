// A station login bound to its branch by the exchange server: the set-up
// of the server, the branch session a right code opens, what a station
// login can and cannot do with the queue, the server-side limit on wrong
// codes, and what the server's statement log gets to see.

#include "core/BranchSession.h"
#include "ExchangeFixture.h"
#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "online/BranchLogin.h"
#include "online/ExchangeQueue.h"
#include "online/ExchangeServerSetup.h"
#include "online/FormUpload.h"
#include "reading/UploadQueue.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

using Outcome = BranchLoginAnswer::Outcome;

// Runs a statement; gives its error text ("" when it worked).
QString tryRun(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    if (runQuery(q, sql, params)) return {};
    const QString text = q.lastError().text();
    return text.isEmpty() ? QStringLiteral("failed") : text;
}

void run(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    const QString failure = tryRun(db, sql, params);
    EXPECT_TRUE(failure.isEmpty()) << sql.toStdString() << ": " << failure.toStdString();
}

// A challenge as branch_login_begin gives it, for the tests that take the
// login's steps one by one as an attacker would.
struct RawChallenge
{
    QByteArray ticket, salt, nonce;
    int rounds = 0;
    qint64 wait = -1;
};

RawChallenge beginChallenge(const Connection& c, qint64 branch)
{
    QSqlQuery q(c.database());
    RawChallenge out;
    EXPECT_TRUE(runQuery(q,
                         "SELECT challenge, code_salt, code_rounds, challenge_nonce, wait_seconds FROM "
                         "branch_login_begin(?)",
                         {branch}) &&
                q.next())
        << q.lastError().text().toStdString();
    if (!q.isValid()) return out;
    out.ticket = q.value(0).toByteArray();
    out.salt = q.value(1).toByteArray();
    out.rounds = q.value(2).toInt();
    out.nonce = q.value(3).toByteArray();
    out.wait = q.value(4).toLongLong();
    return out;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The station's answer to a challenge with the key of a code.
QByteArray proofOf(const QByteArray& key, const QByteArray& nonce)
{
    const QByteArray mask = sha256(sha256(key) + nonce);
    QByteArray proof = key;
    for (qsizetype i = 0; i < proof.size(); ++i)
        proof[i] = char(proof[i] ^ mask[i]);
    return proof;
}

class BranchSessionTest : public DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        VENDREL_REQUIRE_PG();
        admin = exchangeServer("vtbranch");
        ASSERT_TRUE(admin.isOpen());
        name = admin.database().databaseName();
        station = "vt_station_" + name;
        collector = "vt_collector_" + name;
        // Branches as an older set-up kept them: the codes in clear in CRIT6.
        ASSERT_TRUE(schema_T000MASTER());
        run(admin, "INSERT INTO T000MASTER (MSTID, ID, NAME, CRIT6) VALUES (100, 5, 'NORTH', 'Ab12'), "
                   "(100, 13, 'SOUTH', 'zz-9'), (100, 14, 'EAST', ''), (602, 5, 'SETTING', 'Ab12')");
        for (const QString& role : {station, collector})
            run(admin, "CREATE ROLE " + role + " LOGIN");
        auto prepared = online::prepareExchangeServer(admin);
        ASSERT_TRUE(prepared.ok()) << prepared.error().description.toStdString();
        report = *prepared;
        ASSERT_TRUE(online::grantStationLogin(admin, station).ok());
        ASSERT_TRUE(online::grantCollectorLogin(admin, collector).ok());
        stationDb = valueDatabase(stationDir.path() + "/DBOMR12.mdb");
    }

    bool schema_T000MASTER()
    {
        return tryRun(admin,
                      "CREATE TABLE T000MASTER (ID BIGINT NOT NULL DEFAULT 0, NAME VARCHAR(255), MSTID "
                      "BIGINT NOT NULL DEFAULT 0, CRIT1 DOUBLE PRECISION NOT NULL DEFAULT 0, CRIT2 DOUBLE "
                      "PRECISION NOT NULL DEFAULT 0, CRIT3 DOUBLE PRECISION NOT NULL DEFAULT 0, CRIT4 "
                      "VARCHAR(255), CRIT5 VARCHAR(255), CRIT6 VARCHAR(255), DT1 TIMESTAMP, DT2 "
                      "TIMESTAMP, DESCR TEXT)")
            .isEmpty();
    }

    Connection login(const QString& role)
    {
        return Connection::openPostgres(PgServer::instance().serverName(), name, role, {}, nullptr, 10);
    }

    // A station connection logged into the branch with the code.
    Connection stationIn(qint64 branch, const QString& code, BranchKey* key = nullptr)
    {
        Connection c = login(station);
        EXPECT_TRUE(c.isOpen());
        auto answer = online::logIntoBranch(c, branch, code);
        EXPECT_TRUE(answer.ok()) << (answer ? "" : answer.error().description.toStdString());
        EXPECT_TRUE(answer && answer->outcome == Outcome::Accepted) << "branch " << branch;
        if (answer && answer->key && key) *key = *answer->key;
        return c;
    }

    Connection admin;
    QString name, station, collector;
    online::ExchangeSetupReport report;
    QTemporaryDir stationDir;
    Connection stationDb;
};

TEST_F(BranchSessionTest, TheSetUpKeepsCodesOnlyAsCheckValues)
{
    EXPECT_EQ(report.codesHashed, 2);
    EXPECT_EQ(report.branchesWithoutCode, QStringList{"14 EAST"});
    EXPECT_EQ(rowTexts(admin, "SELECT ID, NAME, CRIT6 FROM T000MASTER WHERE MSTID=100 ORDER BY ID"),
              (QStringList{"5|NORTH|<null>", "13|SOUTH|<null>", "14|EAST|<null>"}));
    EXPECT_EQ(rowTexts(admin, "SELECT CRIT6 FROM T000MASTER WHERE MSTID=602"), QStringList{"Ab12"})
        << "only branch rows are branch codes";
    EXPECT_EQ(rowTexts(admin, "SELECT branch, length(salt), rounds, length(verifier) FROM t617branchcode "
                              "ORDER BY branch"),
              (QStringList{"5|16|20000|32", "13|16|20000|32"}));
    // Run again, with forms queued meanwhile: nothing is lost or hashed twice.
    queueRow(admin, 5, 231, "1", "1");
    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->codesHashed, 0);
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"1"});

    // The codes of before still log in; the one without a code cannot, and
    // an empty code is not even tried.
    Connection c = login(station);
    const struct
    {
        qint64 branch;
        const char* code;
        Outcome outcome;
    } cases[] = {
        {5, "Ab12", Outcome::Accepted},       {13, "zz-9", Outcome::Accepted},
        {5, "ab12", Outcome::WrongCode},      {5, "", Outcome::WrongCode},
        {14, "", Outcome::UnknownBranch},     {14, "x", Outcome::UnknownBranch},
        {99, "Ab12", Outcome::UnknownBranch}, {0, "x", Outcome::UnknownBranch},
    };
    for (const auto& k : cases) {
        auto answer = online::logIntoBranch(c, k.branch, k.code);
        ASSERT_TRUE(answer.ok()) << answer.error().description.toStdString();
        EXPECT_EQ(answer->outcome, k.outcome) << k.branch << " '" << k.code << "'";
        EXPECT_EQ(answer->key.has_value(), k.outcome == Outcome::Accepted);
    }

    // A new code: the server makes it, the old one ends.
    auto code = online::issueBranchCode(admin, 14, "EAST SCHOOL");
    ASSERT_TRUE(code.ok()) << code.error().description.toStdString();
    EXPECT_EQ(code->size(), 10);
    EXPECT_TRUE(QRegularExpression("^[A-HJKMNP-Z2-9]{10}$").match(*code).hasMatch()) << code->toStdString();
    EXPECT_EQ(online::logIntoBranch(c, 14, *code)->outcome, Outcome::Accepted);
    EXPECT_EQ(rowTexts(admin, "SELECT NAME FROM T000MASTER WHERE MSTID=100 AND ID=14"),
              QStringList{"EAST SCHOOL"});
    auto fresh = online::issueBranchCode(admin, 20, "WEST");
    ASSERT_TRUE(fresh.ok());
    EXPECT_NE(*fresh, *code);
    EXPECT_EQ(online::logIntoBranch(c, 20, *fresh)->outcome, Outcome::Accepted);
    EXPECT_FALSE(online::issueBranchCode(admin, 0, "HEAD").ok()) << "ID 0 is never a branch";
}

// What the issue called unsafe as built: a station login queued as another
// branch and deleted any branch's rows. The server now holds the rule.
TEST_F(BranchSessionTest, AStationLoginWorksOnlyTheQueueOfItsOwnBranch)
{
    const qint64 otherPending = queueRow(admin, 13, 231, "900", "900,07,A");
    const qint64 ownDownloaded = queueRow(admin, 5, 231, "40", "40,07,A", 1);
    Connection out = login(station); // a connection that never logged in
    Connection in = stationIn(5, "Ab12");

    // Before a login nothing is seen or queued.
    EXPECT_EQ(rowTexts(out, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});
    EXPECT_TRUE(tryRun(out, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (5, 231, '7', 0)")
                    .contains("row-level security"));

    // Queueing as its own branch works the way the program does it.
    storeForm(stationDb, 231, "101", 0, 1, exampleValues("101"), {{4, "photo"}});
    storeForm(stationDb, 231, "102", 0, 2, exampleValues("102"));
    {
        SqlUploadExchange exchange(in);
        const auto sent = online::uploadForms(stationDb, exchange, {231, 5, {"101;0;1;7"}, {}});
        ASSERT_TRUE(sent.failure.ok()) << sent.failure.error().description.toStdString();
        EXPECT_EQ(sent.queued, 1);
        // As another branch: refused by the server, the form stays here.
        const auto refused = online::uploadForms(stationDb, exchange, {231, 13, {"102;0;2;7"}, {}});
        EXPECT_FALSE(refused.failure.ok());
        EXPECT_EQ(refused.queued, 0);
        EXPECT_EQ(rowTexts(stationDb, "SELECT DISTINCT FRMID FROM TBLDATA"), QStringList{"102"});
    }
    const struct
    {
        const char* what;
        QString sql;
        const char* refusal;
    } refused[] = {
        {"queue as another branch",
         "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (13, 231, '7', 0)",
         "row-level security"},
        {"queue as downloaded",
         "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (5, 231, '8', 1)",
         "row-level security"},
        {"a picture for another branch",
         "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, STATUS) VALUES (13, 231, '7', 0)",
         "row-level security"},
        {"mark forms downloaded", "UPDATE T617UPLOAD SET STATUS=1", "permission denied"},
        {"read the codes", "SELECT CRIT6 FROM T000MASTER", "permission denied"},
        {"read the check values", "SELECT * FROM t617branchcode", "permission denied"},
        {"read the sessions", "SELECT * FROM t617branchsession", "permission denied"},
        {"set a code", "SELECT branch_new_code(5, 'MINE')", "permission denied"},
        {"give its own session another branch", "UPDATE t617branchsession SET branch=13",
         "permission denied"},
    };
    for (const auto& r : refused)
        EXPECT_TRUE(tryRun(in, r.sql).contains(r.refusal))
            << r.what << ": " << tryRun(in, r.sql).toStdString();

    // Listing and withdrawing see only its own rows, however asked.
    EXPECT_EQ(rowTexts(in, "SELECT INSTID, FRMID, STATUS FROM T617UPLOAD ORDER BY ID"),
              (QStringList{"5|40|1", "5|101|0"}));
    for (qint64 asked : {0, 5, 13}) {
        auto listed = online::listQueuedForms(in, 231, asked);
        ASSERT_TRUE(listed.ok());
        for (const auto& row : *listed)
            EXPECT_EQ(row.branchId, 5) << "listed as branch " << asked;
    }
    const auto cleared = online::clearQueuedForms(in, 231, 13, {otherPending});
    ASSERT_TRUE(cleared.failure.ok());
    EXPECT_EQ(cleared.cleared, 0);
    run(in, "DELETE FROM T617UPLOAD");
    run(in, "DELETE FROM T617UPLOADPICS");
    EXPECT_EQ(
        rowTexts(admin, "SELECT ID, INSTID, FRMID, STATUS FROM T617UPLOAD ORDER BY ID"),
        (QStringList{QString("%1|13|900|0").arg(otherPending), QString("%1|5|40|1").arg(ownDownloaded)}))
        << "its own pending form went; another branch's and its downloaded one stay";
    EXPECT_EQ(*online::nextFormNumber(in, 0), 41) << "its own rows only";

    // The session is the connection's: another connection, or a token made
    // up, opens nothing.
    run(out, "SET branch_login.session = '00'");
    EXPECT_EQ(rowTexts(out, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});

    // The collecting login sees every branch and marks forms.
    Connection collecting = login(collector);
    EXPECT_EQ(rowTexts(collecting, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"2"});
    run(collecting, "UPDATE T617UPLOAD SET STATUS=1 WHERE INSTID=13");
    EXPECT_EQ(rowTexts(admin, "SELECT STATUS FROM T617UPLOAD WHERE INSTID=13"), QStringList{"1"});
}

// Guessing codes on the server: five wrong codes, then the branch holds
// back every try, the right code too, for 15 minutes after each; neither a
// rolled-back transaction nor a second connection gets around the count.
TEST_F(BranchSessionTest, WrongCodesArePayedForOnTheServer)
{
    Connection guesser = login(station);
    for (int i = 1; i <= 5; ++i) {
        auto answer = online::logIntoBranch(guesser, 5, QString("guess%1").arg(i));
        ASSERT_TRUE(answer.ok()) << answer.error().description.toStdString();
        EXPECT_EQ(answer->outcome, Outcome::WrongCode) << i;
        EXPECT_EQ(answer->wait.count() > 0, i == 5) << i;
    }
    for (const char* code : {"guess6", "Ab12"}) {
        Connection other = login(station);
        auto answer = online::logIntoBranch(other, 5, code);
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer->outcome, Outcome::HeldBack) << code;
        EXPECT_GT(answer->wait.count(), 14 * 60) << code;
        EXPECT_LE(answer->wait.count(), 15 * 60) << code;
    }
    EXPECT_EQ(rowTexts(admin, "SELECT failures FROM t617branchcode WHERE branch=5"), QStringList{"5"});
    EXPECT_EQ(online::logIntoBranch(guesser, 13, "zz-9")->outcome, Outcome::Accepted)
        << "other branches are free";

    // The wait has passed: one more wrong code holds back for 30 minutes.
    run(admin,
        "UPDATE t617branchcode SET last_failure = last_failure - interval '16 minutes' WHERE branch=5");
    EXPECT_EQ(online::logIntoBranch(guesser, 5, "guess6")->outcome, Outcome::WrongCode);
    auto longer = online::logIntoBranch(guesser, 5, "Ab12");
    EXPECT_EQ(longer->outcome, Outcome::HeldBack);
    EXPECT_GT(longer->wait.count(), 29 * 60);

    // An answer read in its own transaction is refused, so rolling it back
    // cannot undo the count; answering a spent challenge again counts nothing.
    run(admin, "UPDATE t617branchcode SET failures = 0, last_failure = NULL WHERE branch=13");
    const QByteArray id = beginChallenge(guesser, 13).ticket;
    QSqlDatabase raw = guesser.database();
    ASSERT_TRUE(raw.transaction());
    run(guesser, "SELECT branch_login_answer(?, ?)", {id, QByteArray(32, 'x')});
    EXPECT_TRUE(tryRun(guesser, "SELECT * FROM branch_login_result(?)", {id}).contains("must be committed"));
    raw.rollback();
    EXPECT_EQ(rowTexts(guesser, "SELECT login_outcome FROM branch_login_result(?)", {id}), QStringList{"-1"})
        << "a rolled-back answer gives nothing";
    run(guesser, "SELECT branch_login_answer(?, ?)", {id, QByteArray(32, 'y')});
    run(guesser, "SELECT branch_login_answer(?, ?)", {id, QByteArray(32, 'z')});
    EXPECT_EQ(rowTexts(guesser, "SELECT login_outcome FROM branch_login_result(?)", {id}), QStringList{"1"});
    EXPECT_EQ(rowTexts(admin, "SELECT failures FROM t617branchcode WHERE branch=13"), QStringList{"1"})
        << "one challenge, one try";

    // A new code from the administrator ends the hold.
    auto code = online::issueBranchCode(admin, 5, "NORTH");
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(online::logIntoBranch(guesser, 5, *code)->outcome, Outcome::Accepted);
}

// The statement log of a server that logs every statement holds no code,
// no key and no check value, and what it does hold opens nothing again.
TEST_F(BranchSessionTest, TheStatementLogGivesNothingAway)
{
    PgServer& pg = PgServer::instance();
    run(admin, "ALTER ROLE " + station + " SET log_statement = 'all'");
    run(admin, "ALTER ROLE " + station + " SET log_min_error_statement = 'error'");
    QFile log(pg.logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(log.size());

    BranchKey key;
    Connection in = stationIn(13, "zz-9", &key);
    Connection second = login(station);
    ASSERT_TRUE(reopenBranchSession(second, key).ok()) << "a later connection of the station";
    EXPECT_EQ(rowTexts(second, "SELECT branch_session()"), QStringList{"13"});
    // The proof of the log cannot be answered again.
    QSqlQuery q(admin.database());
    const QByteArray written = log.readAll();
    const QString text = QString::fromUtf8(written);
    EXPECT_TRUE(text.contains("branch_login_answer")) << "the server logged the station's statements";
    const auto hex = [](const QByteArray& b) { return QString::fromLatin1(b.toHex()); };
    const QByteArray verifier = QCryptographicHash::hash(key.key, QCryptographicHash::Sha256);
    for (const QString& secret : {QStringLiteral("zz-9"), hex(key.key), hex(verifier)})
        EXPECT_FALSE(text.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();

    // A replayed answer: its challenge is spent, and a new challenge wants another proof.
    // The driver sends bound values inside the statement it executes.
    static const QRegularExpression answered(R"(EXECUTE \w+ \('\\x([0-9a-f]{64})', '\\x([0-9a-f]{64})'\))");
    const auto m = answered.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.right(2000).toStdString();
    const QByteArray proof = QByteArray::fromHex(m.captured(2).toLatin1());
    Connection thief = login(station);
    const QByteArray loggedTicket = QByteArray::fromHex(m.captured(1).toLatin1());
    run(thief, "SELECT branch_login_answer(?, ?)", {loggedTicket, proof});
    EXPECT_EQ(rowTexts(thief, "SELECT login_outcome FROM branch_login_result(?)", {loggedTicket}),
              QStringList{"-1"})
        << "a ticket read in the log is no other connection's";
    const QByteArray fresh = beginChallenge(thief, 13).ticket;
    run(thief, "SELECT branch_login_answer(?, ?)", {fresh, proof});
    EXPECT_EQ(rowTexts(thief, "SELECT login_outcome FROM branch_login_result(?)", {fresh}), QStringList{"1"});
    EXPECT_EQ(rowTexts(thief, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});

    // A code the server makes reaches the administrator as a result, not
    // through the log.
    run(admin, "ALTER ROLE " + station + " RESET log_statement");
    Connection adminLogged = PgServer::instance().connect(name);
    run(adminLogged, "SET log_statement = 'all'");
    auto code = online::issueBranchCode(adminLogged, 21, "NEW");
    ASSERT_TRUE(code.ok());
    const QString after = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(after.contains("branch_new_code"));
    EXPECT_FALSE(after.contains(*code));
}

// A connection that knows another one's challenge, as a statement log or a
// look over the shoulder would give it, can neither answer it nor take the
// session its right answer opens; and challenges are named by tickets that
// say nothing about the next one.
TEST_F(BranchSessionTest, AChallengeServesOnlyTheConnectionThatBeganIt)
{
    queueRow(admin, 5, 231, "40", "40,07,A");
    Connection owner = login(station);
    Connection thief = login(station);
    const RawChallenge first = beginChallenge(owner, 5);
    const RawChallenge second = beginChallenge(owner, 5);
    EXPECT_EQ(first.ticket.size(), 32);
    EXPECT_NE(first.ticket, second.ticket);
    EXPECT_NE(first.ticket.left(24), second.ticket.left(24)) << "tickets are not counted up";
    const QByteArray proof = proofOf(branchKey("Ab12", first.salt, first.rounds), first.nonce);

    const auto outcome = [](const Connection& c, const QByteArray& ticket) {
        const QStringList rows = rowTexts(c, "SELECT login_outcome FROM branch_login_result(?)", {ticket});
        return rows.value(0);
    };
    // Every step the thief takes with the ticket, the right proof included, does nothing.
    EXPECT_EQ(outcome(thief, first.ticket), "-1");
    run(thief, "SELECT branch_login_answer(?, ?)", {first.ticket, proof});
    EXPECT_EQ(outcome(owner, first.ticket), "-1") << "the thief's answer was not taken";
    run(owner, "SELECT branch_login_answer(?, ?)", {first.ticket, proof});
    EXPECT_EQ(outcome(thief, first.ticket), "-1") << "an answer waiting for its outcome";
    EXPECT_EQ(rowTexts(thief, "SELECT branch_session() IS NULL"), QStringList{"true"});

    EXPECT_EQ(outcome(owner, first.ticket), "2");
    EXPECT_EQ(rowTexts(owner, "SELECT branch_session()"), QStringList{"5"});
    EXPECT_EQ(outcome(thief, first.ticket), "-1") << "spent";
    EXPECT_EQ(rowTexts(thief, "SELECT branch_session() IS NULL"), QStringList{"true"});
    EXPECT_EQ(rowTexts(thief, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"0"});
    EXPECT_TRUE(
        tryRun(thief, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (5, 231, '9', 0)")
            .contains("row-level security"));
    EXPECT_EQ(rowTexts(owner, "SELECT COUNT(*) FROM T617UPLOAD"), QStringList{"1"});

    // The program's own login beside a thief that asks for every outcome it can name.
    Connection program = login(station);
    auto answer = online::logIntoBranch(program, 13, "zz-9");
    ASSERT_TRUE(answer.ok()) << answer.error().description.toStdString();
    EXPECT_EQ(answer->outcome, Outcome::Accepted);
    EXPECT_EQ(rowTexts(thief, "SELECT branch_session() IS NULL"), QStringList{"true"});
}

// The attack on the count: in one transaction a guess and four wrong
// answers, then a look at how long the branch is held back (no wait would
// mean the guess was right and reset the count), then a rollback that
// takes the count back. Every answer counts before it is judged, so the
// look shows the same for every guess, and the judgement itself needs the
// answer committed.
TEST_F(BranchSessionTest, ARolledBackGuessTellsNothingAboutTheCode)
{
    // An old four-digit code, derived with one round so that a thousand
    // guesses are quick: the attack is on the count, not on the derivation.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString code = QStringLiteral("4711");
    run(admin, "UPDATE t617branchcode SET salt = ?, rounds = 1, verifier = ? WHERE branch = 13",
        {salt, sha256(branchKey(code, salt, 1))});
    Connection attacker = login(station);
    QSqlDatabase raw = attacker.database();
    std::map<QString, QStringList> guessesBySign;
    for (int n = 4000; n < 5000; ++n) {
        const QString guess = QString::number(n);
        ASSERT_TRUE(raw.transaction());
        const RawChallenge c = beginChallenge(attacker, 13);
        run(attacker, "SELECT branch_login_answer(?, ?)",
            {c.ticket, proofOf(branchKey(guess, c.salt, c.rounds), c.nonce)});
        for (int wrong = 0; wrong < 4; ++wrong) {
            const RawChallenge w = beginChallenge(attacker, 13);
            run(attacker, "SELECT branch_login_answer(?, ?)", {w.ticket, QByteArray(32, char('a' + wrong))});
        }
        const RawChallenge look = beginChallenge(attacker, 13);
        // Last, as it ends the transaction in an error: the outcome itself.
        QSqlQuery result(raw);
        const QString told =
            runQuery(result, "SELECT * FROM branch_login_result(?)", {c.ticket}) && result.next()
                ? result.value(0).toString()
                : result.lastError().text();
        ASSERT_TRUE(raw.rollback());
        const QString sign = QStringLiteral("held back %1 s; outcome: %2")
                                 .arg(look.wait > 0 ? QStringLiteral("some") : QStringLiteral("no"),
                                      told.contains("must be committed") ? QStringLiteral("refused") : told);
        guessesBySign[sign] << guess;
    }
    ASSERT_EQ(guessesBySign.size(), 1u) << "the guesses fall apart by what the attacker saw";
    EXPECT_EQ(guessesBySign.begin()->first, "held back some s; outcome: refused");
    EXPECT_TRUE(guessesBySign.begin()->second.contains(code));
    EXPECT_EQ(rowTexts(admin, "SELECT failures FROM t617branchcode WHERE branch=13"), QStringList{"0"})
        << "rolled back, the answers are gone with the count";
    EXPECT_EQ(rowTexts(attacker, "SELECT branch_session() IS NULL"), QStringList{"true"});
    // The code was among the guesses: the program logs in with it.
    EXPECT_EQ(online::logIntoBranch(login(station), 13, code)->outcome, Outcome::Accepted);
}

// Row numbers of the queue come from the server: a station that names its
// own, the numbers the next uploads would get, is refused, and the other
// branches go on uploading.
TEST_F(BranchSessionTest, AStationCannotTakeTheRowNumbersOfOtherBranches)
{
    Connection north = stationIn(5, "Ab12");
    Connection south = stationIn(13, "zz-9");
    const qint64 next = queueRow(admin, 5, 231, "1", "1,07,A") + 1;
    const struct
    {
        const char* what;
        QString sql;
        const char* refusal;
    } attacks[] = {
        {"a row number given",
         "INSERT INTO T617UPLOAD (ID, INSTID, SHEETID, FRMID, STATUS) VALUES (%1, 5, 231, '7', 0)",
         "GENERATED ALWAYS"},
        {"the server's number overridden",
         "INSERT INTO T617UPLOAD (ID, INSTID, SHEETID, FRMID, STATUS) OVERRIDING SYSTEM VALUE VALUES (%1, 5, "
         "231, '7', 0)",
         "permission denied"},
        {"a picture's row number",
         "INSERT INTO T617UPLOADPICS (ID, INSTID, SHEETID, FRMID, STATUS) OVERRIDING SYSTEM VALUE VALUES "
         "(%1, "
         "5, 231, '7', 0)",
         "permission denied"},
        {"the counter moved", "SELECT setval(pg_get_serial_sequence('t617upload', 'id'), %1)",
         "permission denied"},
    };
    for (const auto& a : attacks)
        for (qint64 id = next; id < next + 20; ++id) {
            const QString failure = tryRun(north, a.sql.arg(id));
            ASSERT_TRUE(failure.contains(a.refusal)) << a.what << " " << id << ": " << failure.toStdString();
        }
    // What the program queues names no number and goes in.
    EXPECT_EQ(
        tryRun(north, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (5, 231, '8', 0)"),
        QString());
    for (int form = 201; form <= 203; ++form)
        storeForm(stationDb, 231, QString::number(form), 0, form, exampleValues(QString::number(form)),
                  {{4, "photo"}});
    SqlUploadExchange exchange(south);
    const auto sent = online::uploadForms(stationDb, exchange,
                                          {231, 13, {"201;0;201;7", "202;0;202;7", "203;0;203;7"}, {}});
    ASSERT_TRUE(sent.failure.ok()) << sent.failure.error().description.toStdString();
    EXPECT_EQ(sent.queued, 3);
    EXPECT_EQ(rowTexts(admin, "SELECT INSTID, FRMID FROM T617UPLOAD WHERE INSTID=13 ORDER BY ID"),
              (QStringList{"13|201", "13|202", "13|203"}));
}

// An exchange server set up by the version before: its login functions
// answered challenges by number, and its station login inserted whole rows.
// Running the set-up again takes both away and keeps the rows.
TEST_F(BranchSessionTest, TheSetUpRunAgainMendsAServerOfTheVersionBefore)
{
    queueRow(admin, 13, 231, "90", "90,07,A");
    run(admin, "ALTER TABLE t617upload ALTER COLUMN id SET GENERATED BY DEFAULT");
    run(admin, "GRANT INSERT ON t617upload, t617uploadpics TO " + station);
    run(admin, "CREATE FUNCTION branch_login_result(challenge bigint) RETURNS integer LANGUAGE sql AS "
               "$$ SELECT 2 $$");
    run(admin, "GRANT EXECUTE ON FUNCTION branch_login_result(bigint) TO PUBLIC");
    run(admin, "INSERT INTO t617branchlogin (branch, nonce) VALUES (5, '\\x00')");
    const QString rights = "SELECT has_column_privilege('" + station + "', 't617upload', 'id', 'INSERT')";
    ASSERT_EQ(rowTexts(admin, rights), QStringList{"true"});

    auto again = online::prepareExchangeServer(admin);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(rowTexts(admin, rights), QStringList{"false"});
    EXPECT_EQ(
        rowTexts(admin, "SELECT has_column_privilege('" + station + "', 't617upload', 'frmid', 'INSERT')"),
        QStringList{"true"});
    EXPECT_EQ(rowTexts(admin, "SELECT to_regprocedure('branch_login_result(bigint)') IS NULL"),
              QStringList{"true"});
    EXPECT_EQ(rowTexts(admin, "SELECT attidentity FROM pg_attribute WHERE attrelid = 't617upload'::regclass "
                              "AND attname = 'id'"),
              QStringList{"a"});
    EXPECT_EQ(rowTexts(admin, "SELECT COUNT(*) FROM t617branchlogin"), QStringList{"0"});
    EXPECT_EQ(rowTexts(admin, "SELECT INSTID, FRMID FROM T617UPLOAD"), QStringList{"13|90"});
    Connection north = stationIn(5, "Ab12");
    EXPECT_EQ(
        tryRun(north, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, STATUS) VALUES (5, 231, '8', 0)"),
        QString());
}

// A station's exchange connection that the server dropped (a restart) is
// opened again by its next action with the branch session it held: without
// it the branch rule would show a listing without a single form, as if none
// were queued.
TEST_F(BranchSessionTest, AnExchangeConnectionOpenedAgainKeepsItsBranch)
{
    queueRow(admin, 5, 231, "40", "40,07,A");
    queueRow(admin, 13, 231, "90", "90,07,A");
    BranchKey key;
    stationIn(5, "Ab12", &key);
    RunState& rs = runState();
    rs.install.station = true;
    rs.install.exchangeUser = station;
    rs.install.exchangeDatabase = name;
    rs.stationBranchKey = key;
    ASSERT_TRUE(ProgramSettings(db)
                    .setLoginText(56, "127.0.0.1:" + QString::number(PgServer::instance().port()))
                    .ok());
    ConnectionTarget request;
    auto exchange = database().openExchangeServer(request);
    ASSERT_TRUE(exchange.ok()) << exchange.error().description.toStdString();
    const auto listed = [&] {
        QStringList forms;
        auto rows = online::listQueuedForms(*exchange, 231, 0);
        EXPECT_TRUE(rows.ok()) << (rows ? "" : rows.error().description.toStdString());
        if (rows)
            for (const auto& row : *rows)
                forms << QStringLiteral("%1|%2").arg(row.branchId).arg(row.formId);
        return forms;
    };
    EXPECT_EQ(listed(), QStringList{"5|40"});
    const QString backend = rowTexts(*exchange, "SELECT pg_backend_pid()").value(0);
    run(admin, "SELECT pg_terminate_backend(?)", {backend.toLongLong()});
    EXPECT_EQ(listed(), QStringList{"5|40"}) << "the next action, on the connection opened again";
    EXPECT_NE(rowTexts(*exchange, "SELECT pg_backend_pid()").value(0), backend);
    rs.install.station = false;
    rs.stationBranchKey.reset();
}

} // namespace
