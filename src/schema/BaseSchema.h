#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "schema/UpgradeStep.h"

#include <QString>

namespace vendrel::schema {

// Creates a new SQLite data database file holding the version-10 base
// schema and its rows (version row at 10). The caller then opens it and runs
// the upgrade chain (SchemaUpgrader::upgrade), as for any older database.
// Fails when the file exists already.
vendrel::Status createDataDatabase(const QString& filePath);

// Creates a new SQLite data database file at the current version: the base
// schema, then every upgrade step as SchemaUpgrader runs it on an older
// database (`steps`: a step table of the caller's own instead of allSteps(),
// for tests). Made for a file that nothing else uses yet: SQLite keeps its
// rollback journal in memory and does not wait for the disk after each step,
// so a start that is killed half-way may leave a damaged file, which the
// caller never puts into use; the caller syncs the finished file. Fails when
// the file exists already; a failure removes it.
vendrel::Status createUpgradedDataDatabase(const QString& filePath, const StepTable* steps = nullptr);

// Creates the version-10 base tables and rows on an open, empty database of
// either engine, in one transaction.
vendrel::Status createBaseSchema(const Connection& db);

// Makes an empty server database (one that holds none of the base tables) a
// data database at the current version, as a fresh installation's first
// start makes its data file: the base schema and every upgrade step, in one
// transaction that holds the database's write lock. A second station that
// starts at the same moment waits for that lock and then finds the
// database made. A database that holds any base table is left as it is, to
// the schema check and the upgrade chain. True when this call made it.
vendrel::Result<bool> createServerDataDatabaseWhenEmpty(const Connection& db,
                                                        const StepTable* steps = nullptr);

} // namespace vendrel::schema
