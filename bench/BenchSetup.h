#pragma once

// The set-up steps the database benchmarks share: a step that fails ends the
// run with its reason, since the figures of a half-made fixture mean nothing.

#include "platform/db/Connection.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <cstdio>
#include <cstdlib>

namespace vendrel::bench {

inline void must(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
        std::exit(1);
    }
}

inline void exec(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    must(runQuery(q, sql, params), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

} // namespace vendrel::bench
