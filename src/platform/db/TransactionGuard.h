#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

namespace vendrel {

// How a transaction starts. An immediate one takes the database's write lock
// at once (see Connection::beginTransaction), so that two stations cannot both
// read a state and then write over each other; while another station holds
// the lock it waits a few seconds before giving up.
enum class TransactionMode
{
    Deferred,
    Immediate
};

// Begins a transaction on a connection and rolls it back in the destructor
// unless commit() succeeded: a change of several statements is either all
// written or not at all. Inside a caller's transaction it is a savepoint.
//
// Whatever the guarded work leaves open inside (a savepoint it forgot to
// end) is rolled back with it, and a commit that fails ends the transaction
// itself, so the connection is always usable afterwards.
class TransactionGuard
{
public:
    explicit TransactionGuard(const Connection& db, TransactionMode mode = TransactionMode::Deferred);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // False when the transaction could not begin (error() tells why).
    bool active() const { return m_active; }
    // True when the guarded work left a transaction of its own open inside this one.
    bool innerTransactionOpen() const;
    // Commits. False when the work left an inner transaction open or the
    // commit failed; either way everything is rolled back and error() tells why.
    bool commit();
    // Rolls back this transaction and whatever is still open inside it.
    void rollback();
    // Why the begin or the commit failed.
    const Error& error() const { return m_error; }
    // True when an immediate transaction could not begin because another
    // connection or station held the write lock all the while: trying again
    // later may succeed.
    bool lockHeldElsewhere() const { return m_lockHeldElsewhere; }

private:
    void begin(TransactionMode mode);
    Connection m_db;
    int m_outerDepth = 0;
    bool m_active = false;
    bool m_lockHeldElsewhere = false;
    Error m_error;
};

} // namespace vendrel
