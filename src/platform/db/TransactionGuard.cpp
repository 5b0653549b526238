#include "platform/db/TransactionGuard.h"

namespace vendrel {

TransactionGuard::TransactionGuard(const Connection& conn) : m_conn(conn)
{
    m_active = m_conn.beginTransaction();
}

TransactionGuard::~TransactionGuard()
{
    rollback();
}

bool TransactionGuard::commit()
{
    if (!m_active) return false;
    m_active = false;
    if (m_conn.commitTransaction()) return true;
    // A failed commit of the outermost transaction leaves it open: end it.
    if (m_conn.transactionDepth() == 0) m_conn.database().rollback();
    return false;
}

void TransactionGuard::rollback()
{
    if (!m_active) return;
    m_active = false;
    m_conn.rollbackTransaction();
}

} // namespace vendrel
