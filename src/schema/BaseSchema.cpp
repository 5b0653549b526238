/*
 * Builds a new data database from a JSON definition compiled into the program as a Qt resource.
 * createBaseSchema does the shared work: it creates the tables, then inserts their starting rows,
 * in one transaction. Around it sit two makers of SQLite files, which refuse a path that exists
 * and remove the file when building fails, and one maker for a server database, which looks for
 * base tables before and after taking the write lock.
 */
#include "schema/BaseSchema.h"
#include "platform/Errors.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "schema/SchemaUpgrader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The resource of a static library must be registered by name, outside any namespace.
static void initBaseSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace vendrel::schema {

namespace {

Result<QJsonObject> loadDefinition()
{
    // The static local runs the registration once, on the first call, and the comma operator turns
    // the void call into a value. It must come before the open below, which would not find the
    // path otherwise.
    static const bool registered = (initBaseSchemaResource(), true);
    Q_UNUSED(registered);
    QFile f(QStringLiteral(":/schema/base10.json"));
    if (!f.open(QIODevice::ReadOnly))
        return Error(-1, QStringLiteral("The base schema is missing from the program."));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (doc.isNull() || !doc.isObject())
        return Error(-1, QStringLiteral("The base schema cannot be read: %1").arg(pe.errorString()));
    return doc.object();
}

// Turns one JSON cell into a value to bind: null or undefined gives an invalid QVariant, and true
// gives -1, as in Access.
QVariant cellValue(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant();
    case QJsonValue::Bool:
        return v.toBool() ? -1 : 0;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON has a single number type, so a whole number is recognised by surviving the trip
        // through qint64: 10.0 becomes 10, while 0.5 would become 0 and stays a double.
        if (d == double(qint64(d))) return qint64(d);
        return d;
    }
    default:
        return v.toString();
    }
}

} // namespace

Status createBaseSchema(const Connection& db)
{
    if (!db.isOpen()) return errors::objectClosed();
    auto def = loadDefinition();
    if (!def) return def.error();

    TransactionGuard guard(db);
    if (!guard.active()) return sqlError(db.database().lastError());
    for (const QJsonValue& tv : def->value(QStringLiteral("tables")).toArray()) {
        const QJsonObject t = tv.toObject();
        QStringList parts;
        // Columns and constraints are finished SQL fragments, and CREATE TABLE wants the
        // constraints last. Columns "A INT" and "B TEXT" with the constraint "PRIMARY KEY (A)"
        // give "A INT, B TEXT, PRIMARY KEY (A)".
        for (const QJsonValue& c : t.value(QStringLiteral("columns")).toArray())
            parts << c.toString();
        for (const QJsonValue& c : t.value(QStringLiteral("constraints")).toArray())
            parts << c.toString();
        const QString name = t.value(QStringLiteral("name")).toString();
        if (database().tableExists(name, db))
            return Error(-1, QStringLiteral("The table %1 exists already.").arg(name));
        const Status st = database().createTable(name, parts.join(QStringLiteral(", ")), db);
        // Takes away any failure recorded by the call, since st already carries it; a record left
        // behind could be picked up by a later takeSchemaFailure().
        database().takeSchemaFailure();
        if (!st) return st;
    }
    for (const QJsonValue& rv : def->value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = rv.toObject();
        const QString table = SqlDialect::ident(r.value(QStringLiteral("table")).toString());
        QStringList cols, marks;
        for (const QJsonValue& c : r.value(QStringLiteral("columns")).toArray()) {
            const QString col = SqlDialect::ident(c.toString());
            // Names cannot be bound as parameters, so they go into the SQL text only after ident
            // has accepted them; an empty result means it did not.
            if (col.isEmpty())
                return Error(-1, QStringLiteral("Invalid column in the base schema: %1").arg(c.toString()));
            cols << col;
            marks << QStringLiteral("?");
        }
        if (table.isEmpty() || cols.isEmpty())
            return Error(-1, QStringLiteral("Invalid rows in the base schema."));
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        for (const QJsonValue& vv : r.value(QStringLiteral("values")).toArray()) {
            const QJsonArray values = vv.toArray();
            if (values.size() != cols.size())
                return Error(-1,
                             QStringLiteral("A row of %1 in the base schema has %2 values for %3 columns.")
                                 .arg(table)
                                 .arg(values.size())
                                 .arg(cols.size()));
            QVariantList params;
            for (const QJsonValue& v : values)
                params << cellValue(v);
            if (Status st = database().executeDirect(sql, db, params); !st) return st.error();
        }
    }
    if (!guard.commit()) return sqlError(db.database().lastError());
    return {};
}

namespace {

// True when the database holds any table of the base schema.
Result<bool> holdsBaseTables(const Connection& db, const QJsonObject& definition)
{
    for (const QJsonValue& tv : definition.value(QStringLiteral("tables")).toArray()) {
        // Keeps a failed lookup apart from an absent table; otherwise a database that could not be
        // examined would count as empty.
        Status looked;
        const bool exists =
            database().tableExists(tv.toObject().value(QStringLiteral("name")).toString(), db, &looked);
        database().takeSchemaFailure();
        if (!looked) return looked.error();
        if (exists) return true;
    }
    return false;
}

} // namespace

Result<bool> createServerDataDatabaseWhenEmpty(const Connection& db, const StepTable* steps)
{
    if (Status ready = readyForUse(db); !ready) return ready.error();
    if (!db.isServer()) return Error(-1, QStringLiteral("Only a server database is made this way."));
    auto def = loadDefinition();
    if (!def) return def.error();
    auto holds = holdsBaseTables(db, *def);
    if (!holds) return holds.error();
    if (*holds) return false;
    // The write lock is taken before the second look, so no other station can create the tables
    // between that look and the commit.
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    // Another station may have made it while this one waited for the lock.
    holds = holdsBaseTables(db, *def);
    if (!holds) return holds.error();
    if (*holds) return false;
    // Opens a guard of its own inside tx; the whole is finished only by tx.commit() below, once
    // the upgrade has succeeded too.
    if (Status made = createBaseSchema(db); !made) return made.error();
    SchemaUpgrader upgrader(steps);
    upgrader.setDatabase(db);
    if (!upgrader.upgrade()) return Error(-1, upgrader.lastMessage());
    if (!tx.commit()) return tx.error();
    return true;
}

Status createDataDatabase(const QString& filePath)
{
    if (QFileInfo::exists(filePath)) return errors::fileExists(filePath);
    Status st;
    {
        QString err;
        Connection db = Connection::openSqlite(filePath, &err, true);
        if (!db.isOpen()) return Error(-1, err);
        st = createBaseSchema(db);
        // The connection is closed, and its scope left, before the file may be removed: Windows
        // does not delete a database file that is still open.
        db.close();
    }
    // A half-made file would be taken for a data database at the next start.
    if (!st) QFile::remove(filePath);
    return st;
}

Status createUpgradedDataDatabase(const QString& filePath, const StepTable* steps)
{
    if (QFileInfo::exists(filePath)) return errors::fileExists(filePath);
    Status st;
    {
        QString err;
        Connection db = Connection::openSqlite(filePath, &err, true, false);
        if (!db.isOpen()) return Error(-1, err);
        st = database().executeDirect(QStringLiteral("PRAGMA journal_mode=MEMORY"), db);
        if (st) st = database().executeDirect(QStringLiteral("PRAGMA synchronous=OFF"), db);
        if (st) st = createBaseSchema(db);
        if (st) {
            SchemaUpgrader upgrader(steps);
            upgrader.setDatabase(db);
            if (!upgrader.upgrade()) st = Error(-1, upgrader.lastMessage());
        }
        db.close();
    }
    if (!st) QFile::remove(filePath);
    return st;
}

} // namespace vendrel::schema
