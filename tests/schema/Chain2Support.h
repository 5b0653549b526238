#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QChar>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace vendrel::test {

// The separators of the per-sheet settings text: "¦" between entries, "¡"
// between a setting's number and its value.
inline const QChar kBar(0x00A6);
inline const QChar kMark(0x00A1);

// "¦" and "¡" written as "!" and "^" in the test tables, for readability.
QString opts(const char* text);

// A Null text value.
QVariant nullText();

// Runs a statement, failing the current test when it fails.
void execOk(const Connection& c, const QString& sql, const QVariantList& params = {});

// The first value of the first row; an invalid QVariant when there is no row.
QVariant scalar(const Connection& c, const QString& sql, const QVariantList& params = {});

// The number of rows a query returns.
int rowCount(const Connection& c, const QString& sql, const QVariantList& params = {});

// One T000MASTER row by kind and number.
struct MasterRow
{
    int count = 0; // rows with that kind and number
    QVariant name, crit1, crit2, crit3, crit4, crit6, descr;
};
MasterRow masterRow(const Connection& c, int mstid, int id);

// A test database need not survive a power cut: SQLite skips its disk syncs.
void skipDiskSync(const Connection& c);

// Creates T000MASTER with the columns of the data database.
void createMasterTable(const Connection& c);

// Inserts a settings row with its value in DESCR (a null value for Null).
void putSetting(const Connection& c, int mstid, int id, const QString& name, const QVariant& descr);

// Runs the late upgrade step that reaches the version the way the driver
// does: inside a transaction that is kept only when the step succeeds.
Status runLateStep(const Connection& c, int version);

// The declared SQL type of a column (SQLite) or its data type (server), upper-cased.
QString columnTypeOf(const Connection& c, const QString& table, const QString& column);

// The column names of a table in order, upper-cased; empty for a missing table.
QStringList columnsOf(const Connection& c, const QString& table);

} // namespace vendrel::test
