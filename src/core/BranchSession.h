#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// A reading station's branch session on the exchange server. The server
// keeps each branch code only as a salted check value, and binds the
// station's connection to its branch once the station has shown, without
// sending the code, that it knows it:
//
//   1. branch_login_begin(branch) gives a one-time challenge: a random
//      ticket that names it to this connection only, the branch's salt and
//      rounds, a fresh random nonce and how long the branch still holds back
//      tries after wrong codes;
//   2. the station derives its key K from the code (branchKey) and answers
//      with K xor sha256(V || nonce), V being sha256(K), which the server
//      keeps: branch_login_answer(ticket, proof) keeps the proof and counts
//      it as a wrong code before anything judges it;
//   3. branch_login_result(ticket), in a later transaction, judges the
//      proof, takes the count back when it was right, tells the outcome
//      and, when right, opens the session of this connection.
//
// The server's statement log sees the challenge and the proof, never the
// code or the key: a proof holds only for its own nonce, which is spent once
// answered, and does not give the key away without the check value, which
// never leaves the server. Because every answer is counted as wrong when it
// is given and judged only once it is committed, a caller that rolls its
// transaction back has learnt nothing, and one that does not has paid for
// the try.
namespace vendrel {

// What a station knows after a successful login: enough to open the
// session again on its next connection, without the code itself.
struct BranchKey
{
    qint64 branch = 0;
    QByteArray salt;
    int rounds = 0;
    QByteArray key; // K
};

// K: sha256(salt || code as UTF-8), hashed again rounds - 1 times.
QByteArray branchKey(const QString& code, const QByteArray& salt, int rounds);

// True when the exchange server binds station logins to branch sessions
// (its set-up made branch_login_begin); a failure when it still has the
// branch login of an older set-up, which this version does not use.
Result<bool> serverHasBranchSessions(const Connection& server);

struct BranchLoginAnswer
{
    enum class Outcome
    {
        Accepted,
        UnknownBranch, // no such branch, or one without a code
        WrongCode,
        HeldBack // too many wrong codes: the server takes no try before `wait` has passed
    };
    Outcome outcome = Outcome::WrongCode;
    std::chrono::seconds wait{0};
    std::optional<BranchKey> key; // when accepted
};

// Logs the connection into the branch with the code. The connection must
// have no transaction open: each step commits on its own. An empty code is
// a wrong one, and is not sent.
Result<BranchLoginAnswer> loginToBranch(const Connection& server, qint64 branch, const QString& code);

// Opens the session of a new connection with the key of an earlier login.
// Fails when the server no longer takes the key (a new code was issued).
Status reopenBranchSession(const Connection& server, const BranchKey& key);

} // namespace vendrel
