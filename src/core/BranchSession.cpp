/*
 * Carries out the station's side of the branch login and turns the server's rows into outcomes.
 * loginToBranch and reopenBranchSession both fetch a challenge through beginLogin and send the
 * proof through answer; they differ in whether the key is derived from a code or kept from an
 * earlier login. A refused login is an ordinary BranchLoginAnswer in the first and an Error in the
 * second. No state stays here between calls: the caller holds the key.
 */
#include "core/BranchSession.h"

#include "core/Database.h"

#include <QCryptographicHash>

namespace vendrel {

namespace {

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

struct Challenge
{
    QByteArray ticket; // names the challenge to the server process that gave it, and to no other
    QByteArray salt;
    int rounds = 0;
    QByteArray nonce;
    qint64 waitSeconds = 0;
};

// An empty optional means the server gave no row for the branch, which callers must keep apart
// from a failed call. The columns are read by position, so the SELECT list and the members of
// Challenge must keep the same order.
Result<std::optional<Challenge>> beginLogin(const Connection& server, qint64 branch)
{
    auto q = database().query(QStringLiteral("SELECT challenge, code_salt, code_rounds, challenge_nonce, "
                                             "wait_seconds FROM branch_login_begin(?)"),
                              server, {branch});
    if (!q) return q.error();
    if (q->eof()) return std::optional<Challenge>();
    return std::optional<Challenge>(Challenge{q->value(0).toByteArray(), q->value(1).toByteArray(),
                                              q->value(2).toInt(), q->value(3).toByteArray(),
                                              q->value(4).toLongLong()});
}

// XOR undoes itself, so a server that holds sha256(key) and the nonce can rebuild the mask and get
// the key back from the proof. The mask has 32 bytes and the key must not be longer; branchKey
// gives exactly 32.
QByteArray proofFor(const QByteArray& key, const QByteArray& nonce)
{
    const QByteArray mask = sha256(sha256(key) + nonce);
    QByteArray proof(key.size(), '\0');
    for (qsizetype i = 0; i < key.size(); ++i)
        proof[i] = char(key[i] ^ mask[i]);
    return proof;
}

// Answers the challenge and reads the outcome in a transaction of its own.
Result<BranchLoginAnswer> answer(const Connection& server, const Challenge& challenge, const QByteArray& key)
{
    // Within a caller's transaction the answer and its result would share that transaction, but
    // the proof is judged only in a later one. Checking before the first statement leaves the
    // ticket unanswered on refusal.
    if (server.transactionDepth() > 0)
        return Error(-1, QStringLiteral("A branch login needs a connection without an open transaction."));
    if (Status answered = database().executeDirect(QStringLiteral("SELECT branch_login_answer(?, ?)"), server,
                                                   {challenge.ticket, proofFor(key, challenge.nonce)});
        !answered)
        return answered.error();
    auto q =
        database().query(QStringLiteral("SELECT login_outcome, wait_seconds FROM branch_login_result(?)"),
                         server, {challenge.ticket});
    if (!q) return q.error();
    if (q->eof())
        return Error(-1, QStringLiteral("The exchange server gave no outcome of the branch login."));
    BranchLoginAnswer out;
    out.wait = std::chrono::seconds(q->value(1).toLongLong());
    // An unknown number must become an error: left alone, it would pass for WrongCode, the default
    // outcome.
    switch (q->value(0).toInt()) {
    case 0:
        out.outcome = BranchLoginAnswer::Outcome::UnknownBranch;
        break;
    case 1:
        out.outcome = BranchLoginAnswer::Outcome::WrongCode;
        break;
    case 2:
        out.outcome = BranchLoginAnswer::Outcome::Accepted;
        break;
    case 3:
        out.outcome = BranchLoginAnswer::Outcome::HeldBack;
        break;
    default:
        return Error(-1, QStringLiteral("The exchange server did not take the branch login's answer."));
    }
    return out;
}

} // namespace

QByteArray branchKey(const QString& code, const QByteArray& salt, int rounds)
{
    // The first hash counts as round one, so the loop starts at 1: with rounds = 3 it runs twice,
    // three hashes in all.
    QByteArray key = sha256(salt + code.toUtf8());
    for (int i = 1; i < rounds; ++i)
        key = sha256(key);
    return key;
}

Result<bool> serverHasBranchSessions(const Connection& server)
{
    // to_regprocedure gives NULL for a function that does not exist instead of raising an error,
    // so a server without branch sessions can be asked too.
    auto q =
        database().query(QStringLiteral("SELECT to_regprocedure('branch_login_begin(bigint)') IS NOT NULL, "
                                        "to_regprocedure('branch_login_answer(bytea,bytea)') IS NOT NULL"),
                         server);
    if (!q) return q.error();
    if (q->eof() || !q->value(0).toBool()) return false;
    // The challenges of an older set-up could be answered by any connection.
    if (!q->value(1).toBool())
        return Error(-1, QStringLiteral("The exchange server's branch login is of an older set-up: its "
                                        "administrator runs scripts/server-setup prepare again."));
    return true;
}

Result<BranchLoginAnswer> loginToBranch(const Connection& server, qint64 branch, const QString& code)
{
    auto challenge = beginLogin(server, branch);
    if (!challenge) return challenge.error();
    BranchLoginAnswer out;
    if (!challenge->has_value()) {
        out.outcome = BranchLoginAnswer::Outcome::UnknownBranch;
        return out;
    }
    const Challenge& c = **challenge;
    // Returning before answer is called means that a held-back login sends no proof and costs no
    // further try.
    if (c.waitSeconds > 0) {
        out.outcome = BranchLoginAnswer::Outcome::HeldBack;
        out.wait = std::chrono::seconds(c.waitSeconds);
        return out;
    }
    // An empty code never logs in: it is not even tried.
    if (code.isEmpty()) return out;
    // The number of rounds comes from the server and sets how long branchKey loops, so it is
    // bounded before any hashing.
    if (c.rounds < 1 || c.rounds > 10'000'000)
        return Error(-1, QStringLiteral("The exchange server keeps the branch code in a form this "
                                        "version does not know."));
    const QByteArray key = branchKey(code, c.salt, c.rounds);
    auto answered = answer(server, c, key);
    if (!answered) return answered.error();
    // Salt and rounds are kept beside the key so that reopenBranchSession can tell whether the
    // code has changed since.
    if (answered->outcome == BranchLoginAnswer::Outcome::Accepted)
        answered->key = BranchKey{branch, c.salt, c.rounds, key};
    return answered;
}

Status reopenBranchSession(const Connection& server, const BranchKey& key)
{
    auto challenge = beginLogin(server, key.branch);
    if (!challenge) return challenge.error();
    const QString refused = QStringLiteral("The exchange server no longer takes this station's login to "
                                           "branch %1: log in to the branch again.")
                                .arg(key.branch);
    // A new code brings a new salt: the key of the old one would only count as a wrong code.
    if (!challenge->has_value() || (*challenge)->salt != key.salt || (*challenge)->rounds != key.rounds)
        return Error(-1, refused);
    if ((*challenge)->waitSeconds > 0)
        return Error(-1, QStringLiteral("The exchange server holds back logins to branch %1 for %2 more "
                                        "seconds after wrong codes.")
                             .arg(key.branch)
                             .arg((*challenge)->waitSeconds));
    auto answered = answer(server, **challenge, key.key);
    if (!answered) return answered.error();
    // Here a wrong code, an unknown branch and a hold that began after the challenge all give the
    // same message.
    if (answered->outcome != BranchLoginAnswer::Outcome::Accepted) return Error(-1, refused);
    return {};
}

} // namespace vendrel
