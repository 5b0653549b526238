#include "scoring/ValueDatabase.h"

#include "scoring/ForwardQuery.h"

namespace vendrel::scoring {

namespace {

// The schema name under which a value database is attached to the data connection.
const QString kValueSchema = QStringLiteral("valuedb");

} // namespace

Status ValueDatabase::open(const Connection& dataDb, const QString& file)
{
    m_file = file;
    if (dataDb.engine() == SqlEngine::Sqlite && dataDb.transactionDepth() == 0) {
        auto attached = forwardQuery(dataDb, QStringLiteral("ATTACH DATABASE ? AS ") + kValueSchema, {file});
        if (attached) {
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
        forwardQuery(m_db, QStringLiteral("DETACH DATABASE ") + kValueSchema);
    else if (m_db.isValid())
        m_db.close();
    m_db = Connection();
    m_attached = false;
}

Result<bool> ValueDatabase::hasDataTable() const
{
    auto q = forwardQuery(
        m_db, QStringLiteral("SELECT COUNT(*) FROM %1sqlite_master WHERE type='table' AND name='TBLDATA'")
                  .arg(schemaPrefix()));
    if (!q) return q.error();
    return q->next() && q->value(0).toInt() > 0;
}

Result<qint64> ValueDatabase::dataVersion() const
{
    auto q = forwardQuery(m_db, QStringLiteral("PRAGMA %1data_version").arg(schemaPrefix()));
    if (!q) return q.error();
    return q->next() ? q->value(0).toLongLong() : 0;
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
    forwardQuery(m_db, QStringLiteral("PRAGMA %1cache_size=-262144").arg(schemaPrefix()));
}

} // namespace vendrel::scoring
