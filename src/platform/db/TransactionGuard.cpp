#include "platform/db/TransactionGuard.h"
#include "platform/Errors.h"

#include <QSqlError>
#include <QThread>

namespace vendrel {

namespace {

// SQLite reports a held write lock as busy (5) or locked (6).
bool isBusy(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6") ||
           e.text().contains(QLatin1String("locked"), Qt::CaseInsensitive);
}

} // namespace

TransactionGuard::TransactionGuard(const Connection& db, TransactionMode mode) : m_db(db)
{
    m_outerDepth = m_db.transactionDepth();
    begin(mode);
    // An outermost transaction that could not begin has sent nothing: on a
    // connection the server dropped it begins again once the connection is
    // open again.
    if (m_active || m_outerDepth > 0) return;
    auto reopened = m_db.reopenIfDropped(m_db.isOpen() ? Connection::DropCheck::Probe
                                                       : Connection::DropCheck::OnlyIfClosed);
    if (!reopened) {
        m_error = reopened.error();
        return;
    }
    if (*reopened) begin(mode);
}

void TransactionGuard::begin(TransactionMode mode)
{
    m_error = Error();
    if (mode == TransactionMode::Deferred) {
        m_active = m_db.beginTransaction();
    } else {
        // Another station may hold the lock for longer than the driver's busy wait.
        for (int attempt = 0; attempt < 12 && !m_active; ++attempt) {
            m_active = m_db.beginTransaction(true);
            if (m_active || !m_db.isOpen() || !isBusy(m_db.transactionError())) break;
            QThread::msleep(200);
        }
    }
    if (m_active) return;
    if (!m_db.isOpen()) {
        m_error = errors::objectClosed();
        return;
    }
    // The begin ran on a query of its own: its error is the connection's
    // transaction error, not the driver's last one.
    const QSqlError why = m_db.transactionError();
    m_lockHeldElsewhere = mode == TransactionMode::Immediate && isBusy(why);
    m_error = sqlError(why);
    if (m_error.description.isEmpty())
        m_error = Error(-1, QStringLiteral("The transaction could not begin."));
}

TransactionGuard::~TransactionGuard()
{
    rollback();
}

bool TransactionGuard::innerTransactionOpen() const
{
    return m_active && m_db.transactionDepth() > m_outerDepth + 1;
}

bool TransactionGuard::commit()
{
    if (!m_active) return false;
    if (innerTransactionOpen()) {
        m_error = Error(-1, QStringLiteral("A transaction inside was left open."));
        rollback();
        return false;
    }
    if (m_db.commitTransaction()) {
        m_active = false;
        return true;
    }
    m_active = false;
    m_error = sqlError(m_db.transactionError());
    // A failed commit of the outermost transaction leaves it open: end it.
    if (m_db.transactionDepth() == 0) m_db.database().rollback();
    return false;
}

void TransactionGuard::rollback()
{
    if (!m_active) return;
    m_active = false;
    while (m_db.transactionDepth() > m_outerDepth)
        if (!m_db.rollbackTransaction()) break;
}

} // namespace vendrel
