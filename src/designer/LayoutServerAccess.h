#pragma once

#include "designer/LayoutOperator.h"
#include "layout/export/ExportSupport.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace vendrel {

// The layout server: a PostgreSQL database holding the layout tables under
// the data database's column names, named in install.ini
// ("LayoutServer/Server", "host" or "host,port", and
// "LayoutServer/Database") and reached with the sheet login of install.ini.
struct LayoutServerSettings
{
    QString server;
    QString database;

    bool configured() const { return !server.trimmed().isEmpty() && !database.trimmed().isEmpty(); }
    static LayoutServerSettings load(const QString& programFolder);
};

// Opens the layout server with the sheet login. The login goes to the
// configured server only: without a server and database set, or without a
// sheet login, nothing is tried. A failure is told to the operator (and
// logged as "DGN-SERVER") and handed back.
Result<Connection> openLayoutServer(const LayoutServerSettings& settings, LayoutOperator& who);

// Once the layout server is open the exchange's bars are shown as they
// stand, before anything is read or asked: a report with nothing to count.
void showExchangeBars(ProgressObserver* layoutProgress, ProgressObserver* rowProgress);

// Where an exchange with the layout server ends, whatever its outcome: its
// progress bars are hidden and the server's connection closed.
void endLayoutExchange(Connection& server, ProgressObserver* layoutProgress, ProgressObserver* rowProgress);

// The site prefix of a layout identifier: its first four digits when
// written with seven, that is the identifier divided by 1000 (112005 -> 112,
// 1120005 -> 1120). Identifiers of eight digits or more have none.
std::optional<int> exchangePrefixOf(qint64 sheetId);

// The condition "SHEETID has one of these prefixes", with its values bound:
// each prefix is a range of identifiers below 10,000,000, so both sides
// test it alike.
struct SqlCondition
{
    QString sql;
    QVariantList params;
};
SqlCondition prefixCondition(const QList<int>& prefixes);

// The exchange stamps the server computes: its clock as
// "DD-Mon-YYYY HH24:MI:SS" and the address it sees the client at.
QString serverTimeExpression();
QString clientAddressExpression();

// Sets the latest stamp pair (prefix "UP" or "DW") of a layout on the
// server to the server's clock and the client's address, and copies it into
// the first pair when that pair is still empty.
Status stampExchange(const Connection& server, const QString& pair, qint64 sheetId);

// Reads the four stamps of the pair from the server and writes them into
// the local layout row.
Status copyStampsBack(const Connection& server, const Connection& local, const QString& pair, qint64 sheetId);

// The columns of a table as the connection names them.
Result<QStringList> tableColumns(const Connection& db, const QString& table);

// How copyRows writes a value.
enum class NullCriteria
{
    Keep,  // values go over unchanged, Nulls included
    AsZero // a Null in CRIT1, CRIT2 or CRIT3 becomes 0
};

// Copies the rows `where` selects from one table of the source into the
// same table of the target, each column of the target that the source also
// has taken by name (so the two may differ in order and in columns the
// other lacks). The target's rows are not deleted here. The row progress
// shows the rows copied when there are any.
Status copyRows(const Connection& source, const Connection& target, const QString& table,
                const QString& where, const QVariantList& params, ProgressObserver* rowProgress,
                NullCriteria nulls = NullCriteria::Keep);

// The tables of a layout besides its sheet row, with the condition that
// selects its rows (bound to the identifier), in the order they are copied.
struct LayoutTable
{
    const char* table;
    const char* where;
};
const std::vector<LayoutTable>& layoutChildTables();

// Tells the operator of a failed exchange and logs it under the tag.
void reportExchangeFailure(const QString& tag, const Error& error, qint64 sheetId, LayoutOperator& who);

} // namespace vendrel
