#pragma once

#include "platform/db/Connection.h"

namespace vendrel {

// Begins a transaction on a connection and rolls it back in the destructor
// unless commit() succeeded: a change of several statements is either all
// written or not at all.
class TransactionGuard
{
public:
    explicit TransactionGuard(const Connection& conn);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    bool active() const { return m_active; }
    bool commit();
    void rollback();

private:
    Connection m_conn;
    bool m_active = false;
};

} // namespace vendrel
