#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace vendrel::test {

// A fresh empty schema of one test database shared by the test run, as the
// only schema its connection sees: much quicker to make than a database of
// its own. Dropped at the end.
class ServerSchema
{
public:
    ServerSchema();
    ~ServerSchema();
    ServerSchema(const ServerSchema&) = delete;
    ServerSchema& operator=(const ServerSchema&) = delete;
    bool ok() const { return conn.isOpen() && error.isEmpty(); }

    Connection conn;
    QString error;

private:
    QString m_name;
};

// The name as the server stores it: folded to lower case when plain, exact
// when it holds parentheses (and so is written quoted).
QString storedName(const QString& name);

// What the server holds of one table, read from the catalog and written in
// the terms of the T-SQL definitions, one line per item:
//   "<column> <type> <null|notnull>[ identity(1,1)][ =<default>][ DF:<default's name>]"
//   "PK <name>(<columns>)", "UNIQUE <name>(<columns>)", "INDEX <name>(<columns>)"
// Empty when the table does not exist.
std::string tableShape(const Connection& conn, const QString& fullName);

// One expected table: column rows "NAME[,NAME...] <type> <null|notnull|identity>[ =<default>[/<tag>]]",
// the default's name being DF_<table>_<tag> (tag: the column's name unless given).
struct ExpectedTable
{
    QString base;
    QStringList rows = {};
    QStringList primaryKey = {};
    QStringList unique = {};
    QStringList indexes = {}; // "TAG:COLUMN"
};

// The shape that tableShape must read for the table made under fullName.
std::string expectedShape(const ExpectedTable& t, const QString& fullName);

// The definitions the program's server tables must have.
const std::vector<ExpectedTable>& expectedMainTables();
const std::vector<ExpectedTable>& expectedReadDataTables();
const std::vector<ExpectedTable>& expectedOnlineDataTables();
const std::vector<ExpectedTable>& expectedOnlineBaseTables();
const ExpectedTable& expectedTable(const QString& base);

// Every relation of the connection's schema (tables, indexes, sequences,
// views), as "kind name", sorted: what a refused call must leave unchanged.
std::string relations(const Connection& conn);

// Every table's shape and row count of the schema, for "nothing changed".
std::string schemaSnapshot(const Connection& conn);

// Runs a statement directly and fails the test when it is refused.
void exec(const Connection& conn, const QString& sql);
// The first column of the first row, or an invalid value.
QVariant scalar(const Connection& conn, const QString& sql);

} // namespace vendrel::test
