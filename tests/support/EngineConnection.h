#pragma once

#include "platform/db/Connection.h"

#include <QTemporaryDir>

#include <memory>

namespace vendrel::test {

// A fresh empty database of either engine, for tests that must behave the
// same on both.
class EngineDatabase
{
public:
    explicit EngineDatabase(SqlEngine engine);
    Connection conn;
    QString error;
    QString sqliteFile; // the SQLite file, or empty
    QString pgDatabase; // the server database, or empty

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

inline const char* engineName(SqlEngine e)
{
    return e == SqlEngine::Postgres ? "Postgres" : "Sqlite";
}

} // namespace vendrel::test
