#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace vendrel::scoring {

// One statement with bound values on a connection; a forward-only query
// that the caller walks.
Result<QSqlQuery> forwardQuery(const Connection& db, const QString& sql, const QVariantList& params = {});

} // namespace vendrel::scoring
