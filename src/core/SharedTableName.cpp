/*
 * Finds the data database's own table of a name and returns it qualified with its schema, asking
 * the PostgreSQL catalogue on a server and SQLite's table list otherwise. A failed query comes
 * back as an error and a missing table as an empty text, so callers have to check for both.
 */
#include "core/SharedTableName.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"

namespace vendrel {

Result<QString> sharedTableName(const Connection& db, const QString& table)
{
    const QString plain = SqlDialect::ident(table);
    if (plain.isEmpty()) return Error(-1, QStringLiteral("Invalid table name: %1").arg(table));
    // PostgreSQL folds unquoted names to lower case, hence toLower. Among several schemas the
    // first in search-path order wins, as it would for a plain name.
    if (db.isServer()) {
        auto schema = database().query(
            QStringLiteral("SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid=c.relnamespace "
                           "WHERE c.relname=? AND c.relkind='r' AND n.oid<>pg_my_temp_schema() "
                           "AND n.nspname=ANY(current_schemas(false)) "
                           "ORDER BY array_position(current_schemas(false), n.nspname) LIMIT 1"),
            db, {table.toLower()});
        if (!schema) return schema.error();
        if (schema->eof()) return QString();
        QString name = schema->value(0).toString();
        // Inside a quoted identifier a quote is doubled: the schema a"b is written "a""b".
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + name + QStringLiteral("\".") + plain;
    }
    auto found = database().query(
        QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE type='table' AND UPPER(name)=UPPER(?)"),
        db, {table});
    if (!found) return found.error();
    if (found->eof() || found->value(0).toInt() == 0) return QString();
    return QStringLiteral("main.") + plain;
}

} // namespace vendrel
