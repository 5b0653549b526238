#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel::scoring {

// The value database seen from the data connection: attached to it when the
// data database is an SQLite file outside a transaction, else a connection
// of its own whose rows go through the program.
class ValueDatabase
{
public:
    ValueDatabase() = default;
    ~ValueDatabase() { release(); }
    ValueDatabase(const ValueDatabase&) = delete;
    ValueDatabase& operator=(const ValueDatabase&) = delete;

    Status open(const Connection& dataDb, const QString& file);
    void release();

    Result<bool> hasDataTable() const;
    // The file's change counter: it moves whenever another connection
    // commits a change to the file.
    Result<qint64> dataVersion() const;

    const Connection& db() const { return m_db; }
    const QString& file() const { return m_file; }
    bool sharesDataConnection() const { return m_attached; }
    // The read-data table as statements on db() name it.
    const QString& table() const { return m_table; }

private:
    // What names the value database's own tables and settings on db().
    QString schemaPrefix() const;
    void setLargeCache();

    Connection m_db;
    QString m_file;
    bool m_attached = false;
    QString m_table;
};

} // namespace vendrel::scoring
