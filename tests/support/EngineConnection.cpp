/*
 * Opens a new database on the chosen engine; on failure conn stays closed and error tells why.
 */
#include "support/EngineConnection.h"

#include "support/PgServer.h"

namespace vendrel::test {

EngineDatabase::EngineDatabase(SqlEngine engine)
{
    if (engine == SqlEngine::Postgres) {
        PgServer& pg = PgServer::instance();
        if (!pg.ok()) {
            error = pg.error();
            return;
        }
        pgDatabase = pg.createDatabase();
        conn = pg.connect(pgDatabase);
        if (!conn.isOpen()) error = QStringLiteral("cannot connect to ") + pgDatabase;
    } else {
        // Kept as a member because QTemporaryDir deletes its folder, database file included, when
        // destroyed.
        m_dir = std::make_unique<QTemporaryDir>();
        sqliteFile = m_dir->filePath(QStringLiteral("test.mdb"));
        conn = Connection::openSqlite(sqliteFile, &error, true);
    }
}

} // namespace vendrel::test
