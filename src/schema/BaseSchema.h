#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel::schema {

// Creates a new SQLite data database file holding the version-10 base
// schema and its rows (version row at 10). The caller then opens it and runs
// the upgrade chain (SchemaUpgrader::upgrade), as for any older database.
// Fails when the file exists already.
vendrel::Status createDataDatabase(const QString& filePath);

// Creates the version-10 base tables and rows on an open, empty database of
// either engine, in one transaction.
vendrel::Status createBaseSchema(const Connection& db);

} // namespace vendrel::schema
