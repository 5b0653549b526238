#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vendrel::online {

inline Error queryError(const QSqlQuery& q)
{
    return sqlError(q.lastError());
}

// Runs a statement as it is, without a savepoint of its own: inside the
// caller's transaction, or where none may be open (ATTACH, VACUUM).
inline Status runPlainStatement(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    if (!runQuery(q, sql, params)) return queryError(q);
    return {};
}

} // namespace vendrel::online
