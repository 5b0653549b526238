#include "platform/db/OutsideDatabase.h"

#include "platform/db/FileUseLock.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

namespace vendrel {

Status keepFileCodeFromRunning(const Connection& db)
{
    if (db.engine() != SqlEngine::Sqlite) return {};
    const QVariant handle = db.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return Error(-1, QStringLiteral("The database connection gives no SQLite handle."));
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    if (!h) return Error(-1, QStringLiteral("The database connection is not open."));
    const std::pair<int, int> settings[] = {
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
    };
    for (const auto& [option, value] : settings)
        if (sqlite3_db_config(h, option, value, static_cast<int*>(nullptr)) != SQLITE_OK)
            return Error(-1,
                         QStringLiteral("The database connection cannot be made safe for an outside file: %1")
                             .arg(QString::fromUtf8(sqlite3_errmsg(h))));
    return {};
}

Status refuseFileWithOwnCode(const Connection& db, const QString& schema, const QString& fileName)
{
    // The schema name is the caller's own (main or an attachment's name).
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    if (!q.exec(
            QStringLiteral("SELECT type, name FROM \"%1\".sqlite_master WHERE type IN ('view', 'trigger') "
                           "ORDER BY type, name")
                .arg(schema)))
        return Error(-1, QStringLiteral("%1 cannot be read as a database: %2")
                             .arg(fileName, q.lastError().databaseText()));
    QStringList found;
    while (q.next())
        found << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    if (found.isEmpty()) return {};
    const int shown = 5;
    QString list = QStringList(found.mid(0, shown)).join(QStringLiteral(", "));
    if (found.size() > shown) list += QStringLiteral(" and %1 more").arg(found.size() - shown);
    return Error(-1, QStringLiteral("%1 holds views or triggers of its own (%2), which could change what the "
                                    "program reads or writes: it is not used.")
                         .arg(fileName, list));
}

Result<Connection> openOutsideDatabase(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    QString why;
    const bool shared = QFileInfo::exists(FileUseLock::companionOf(file));
    Connection db = Connection::openSqlite(file, &why, false, shared);
    if (!db.isOpen()) return Error(-1, QStringLiteral("%1: %2").arg(name, why));
    Status st = keepFileCodeFromRunning(db);
    if (st) st = refuseFileWithOwnCode(db, QStringLiteral("main"), name);
    if (!st) {
        db.close();
        return st.error();
    }
    return db;
}

} // namespace vendrel
