#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QVariant>

namespace vendrel {

// The few places where SQLite and PostgreSQL need different statement text,
// and the checks for names that are built from data.
namespace SqlDialect {

// True for names made of [A-Za-z0-9_] only (plus "(" and ")" when allowParens,
// as in the value-table names "TBLDATA_1234001(5)").
bool isSafeIdentifier(const QString& name, bool allowParens = false);

// The table or column name as statements must write it. Plain names stay
// unquoted (so that they match the names of the schema on both engines);
// reserved words (T601DATA's LEFT) are quoted in lower case; names with
// parentheses are quoted exactly as given. Returns an empty text for an
// unsafe name, which no statement accepts.
QString ident(const QString& name);

// True for the words the server reserves (LEFT, ORDER, USER, ...).
bool isReservedWord(const QString& name);

// "SELECT TOP n ..." of the Jet and T-SQL statements: both engines take LIMIT.
QString limit(int n);

// Rewrites the Jet and T-SQL habits that neither engine takes, outside
// string literals: "[NAME]" becomes ident(NAME), and a leading
// "SELECT TOP n" becomes a trailing LIMIT n.
QString translate(const QString& sql, SqlEngine engine);

// The SQL type of an auto-numbered integer key column, with its key clause.
QString autoIncrementKey(SqlEngine engine);

// The type of a long binary column.
QString blobType(SqlEngine engine);

// Installs the functions that the statements use on both engines: VAL,
// VBFORMAT and INSTR. Jet's IIF, LEFT and RIGHT have no portable form
// (LEFT and RIGHT are join keywords in SQLite): write CASE and SUBSTR.
void prepareConnection(QSqlDatabase& db, SqlEngine engine);

// The number a text starts with, read as typed numbers and stored texts
// have always been read: blanks anywhere are skipped, then an optional
// sign, digits and one decimal point ("12ab" -> 12, " 1 2.5x" -> 12.5,
// "a1" -> 0). The SQL function VAL reads the same way.
double leadingNumberSkippingBlanks(const QString& text);

// A number written by the patterns the program uses ("000", "0.00",
// "#,##0"): zero padding, fixed or optional decimals rounded half away from
// zero, thousands separators. The SQL function VBFORMAT writes the same.
QString formatNumberByPattern(double value, const QString& pattern);

} // namespace SqlDialect
} // namespace vendrel
