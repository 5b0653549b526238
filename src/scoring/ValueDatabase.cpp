#include "scoring/ValueDatabase.h"

#include "core/Database.h"

namespace vendrel::scoring {

namespace {

// The schema name under which a value database is attached to the data connection.
const QString kValueSchema = QStringLiteral("valuedb");

} // namespace

Status ValueDatabase::open(const Connection& dataDb, const QString& file)
{
    m_file = file;
    if (dataDb.engine() == SqlEngine::Sqlite && dataDb.transactionDepth() == 0) {
        if (database().executeDirect(QStringLiteral("ATTACH DATABASE ? AS ") + kValueSchema, dataDb,
                                     {file})) {
            m_db = dataDb;
            m_attached = true;
            m_table = kValueSchema + QStringLiteral(".TBLDATA");
            setLargeCache();
            return {};
        }
    }
    QString why;
    m_db = Connection::openSqlite(file, &why);
    if (!m_db.isOpen()) return Error(3044, why);
    m_table = QStringLiteral("TBLDATA");
    setLargeCache();
    return {};
}

void ValueDatabase::release()
{
    if (m_attached)
        database().executeDirect(QStringLiteral("DETACH DATABASE ") + kValueSchema, m_db);
    else if (m_db.isValid())
        m_db.close();
    m_db = Connection();
    m_attached = false;
}

Result<bool> ValueDatabase::hasDataTable() const
{
    auto tables = database().query(
        QStringLiteral("SELECT COUNT(*) FROM %1sqlite_master WHERE type='table' AND name='TBLDATA'")
            .arg(schemaPrefix()),
        m_db);
    if (!tables) return tables.error();
    return !tables->eof() && tables->value(0).toInt() > 0;
}

Result<qint64> ValueDatabase::dataVersion() const
{
    auto version = database().query(QStringLiteral("PRAGMA %1data_version").arg(schemaPrefix()), m_db);
    if (!version) return version.error();
    return !version->eof() ? version->value(0).toLongLong() : 0;
}

QString ValueDatabase::schemaPrefix() const
{
    return m_attached ? kValueSchema + QLatin1Char('.') : QString();
}

// A test's write-back changes every page of its rows: with a page cache
// smaller than the file (some 100 MB for 10,000 candidates × 200
// questions) the engine would spill and sync its journal many times
// within the one transaction. Pages are taken only as they are used.
void ValueDatabase::setLargeCache()
{
    database().executeDirect(QStringLiteral("PRAGMA %1cache_size=-262144").arg(schemaPrefix()), m_db);
}

} // namespace vendrel::scoring
