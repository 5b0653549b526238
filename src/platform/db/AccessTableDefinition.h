#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel {

// Table definitions written in the Access dialect ("ID LONG NOT NULL, NAME
// TEXT(50), CONSTRAINT PK PRIMARY KEY (ID)"), as the schema and its upgrade
// steps keep them, turned into SQL that SQLite and PostgreSQL both take.
class AccessTableDefinition
{
public:
    // The SQL type that both engines take for an Access column type:
    // TEXT(n) -> VARCHAR(n), MEMO -> TEXT, IMAGE/LONGBINARY -> BLOB/BYTEA,
    // SINGLE -> REAL, DOUBLE -> DOUBLE PRECISION, LONG -> INTEGER,
    // AUTOINCREMENT/COUNTER -> an engine-numbered integer key, DATETIME ->
    // TIMESTAMP, YESNO -> SMALLINT, ... Types already portable pass through.
    // Empty for an unknown type.
    static QString sqlColumnType(const QString& accessType, SqlEngine engine);
    // A comma-separated list of Access column definitions and table
    // constraints with every type mapped by sqlColumnType; empty when a
    // definition is malformed or names an unknown type.
    static QString sqlColumnDefinitions(const QString& accessDefs, SqlEngine engine);
    // How many definitions the list holds (commas inside parentheses,
    // brackets and quotes do not separate).
    static int definitionCount(const QString& accessDefs);
    // AUTOINCREMENT, COUNTER and their sized forms.
    static bool isAutoNumberType(const QString& accessType);

    // SQLite cannot change a column's type: the table is built again under a
    // scratch name with the new (already mapped) type, filled, and put in
    // place of the old one, with its indexes and triggers. The caller runs
    // this inside a transaction.
    static Status rebuildSqliteColumn(const Connection& db, const QString& tableName, const QString& column,
                                      const QString& newType);
};

} // namespace vendrel
