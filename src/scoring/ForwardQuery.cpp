/*
 * Runs one bound statement and returns its open query or the database error.
 */
#include "scoring/ForwardQuery.h"

#include "platform/db/SqlDialect.h"

namespace vendrel::scoring {

Result<QSqlQuery> forwardQuery(const Connection& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    // Must come before the statement runs, or the mode does not apply to its result.
    q.setForwardOnly(true);
    if (!runQuery(q, sql, params)) return sqlError(q.lastError());
    return q;
}

} // namespace vendrel::scoring
