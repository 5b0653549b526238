/*
 * Holds the steps from which an exchange with the layout server is put together: opening and
 * closing the connection, choosing layouts by prefix, copying rows between two databases and
 * stamping time and address. The copying and stamping functions return their errors without
 * telling the operator; openLayoutServer and reportExchangeFailure log and tell. Stamps are
 * written on the server first and then copied to the local row, so copyStampsBack belongs after
 * stampExchange. No function here starts a transaction.
 */
#include "designer/LayoutServerAccess.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/RunState.h"

namespace vendrel {

namespace {

// Identifiers have at most seven digits; a prefix is a thousand of them.
constexpr qint64 kIdentifierLimit = 10'000'000;
constexpr qint64 kPrefixSpan = 1000;

// The table and the condition become part of the statement's text and only params are bound, so
// values belong in params, in the order of the question marks.
Result<qint64> countRows(const Connection& db, const QString& table, const QString& where,
                         const QVariantList& params)
{
    auto rs = database().query(QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE %2").arg(table, where), db,
                               params);
    if (!rs) return rs.error();
    return rs->eof() ? 0 : rs->value(0).toLongLong();
}

// Compares without regard to case, since databases differ in the case in which they report column
// names.
bool isCriterion(const QString& column)
{
    const QString c = column.toUpper();
    return c == QLatin1String("CRIT1") || c == QLatin1String("CRIT2") || c == QLatin1String("CRIT3");
}

} // namespace

LayoutServerSettings LayoutServerSettings::load(const QString& programFolder)
{
    LayoutServerSettings s;
    s.server = InstallSettings::value(programFolder, QStringLiteral("LayoutServer/Server")).toString();
    s.database = InstallSettings::value(programFolder, QStringLiteral("LayoutServer/Database")).toString();
    return s;
}

// All failures meet at the end, where they are logged, told to the operator and returned. A caller
// therefore need not tell the operator again.
Result<Connection> openLayoutServer(const LayoutServerSettings& settings, LayoutOperator& who)
{
    const InstallSettings& inst = runState().install;
    Error failure;
    if (!settings.configured()) {
        failure = Error(-1, QStringLiteral("No layout server is set: set LayoutServer/Server and "
                                           "LayoutServer/Database in install.ini."));
    } else if (inst.sheetUser.trimmed().isEmpty()) {
        failure = credentialsMissing(QStringLiteral("Credentials/SheetUser and Credentials/SheetPassword"));
    } else {
        ConnectionTarget target;
        target.kind = DbServer;
        target.name = settings.database.trimmed();
        target.location = settings.server.trimmed();
        target.user = inst.sheetUser;
        target.password = inst.sheetPassword;
        target.purpose = QStringLiteral("SHEET");
        auto server = database().open(target);
        if (server) return server;
        failure = server.error();
    }
    logError(QStringLiteral("DGN-SERVER"), failure);
    // An empty text means there is no special wording for this failure, and the error's own
    // description is shown instead.
    QString text = Database::connectionFailureMessage(failure);
    if (text.isEmpty()) text = failure.description;
    who.tell(text, MessageIcon::Warning);
    return failure;
}

// Both bars start with a total of 0, before any count is known; copyRows starts the row bar again
// with its real total.
void showExchangeBars(ProgressObserver* layoutProgress, ProgressObserver* rowProgress)
{
    startProgress(layoutProgress, 0);
    startProgress(rowProgress, 0);
}

void endLayoutExchange(Connection& server, ProgressObserver* layoutProgress, ProgressObserver* rowProgress)
{
    hideProgress(layoutProgress);
    hideProgress(rowProgress);
    server.close();
}

// 1120005 gives 1120 and 112001 gives 112. Negative identifiers and those from 10000000 up have no
// prefix.
std::optional<int> exchangePrefixOf(qint64 sheetId)
{
    if (sheetId < 0 || sheetId >= kIdentifierLimit) return std::nullopt;
    return int(sheetId / kPrefixSpan);
}

SqlCondition prefixCondition(const QList<int>& prefixes)
{
    SqlCondition c;
    QStringList parts;
    for (int prefix : prefixes) {
        parts << QStringLiteral("(SHEETID>=? AND SHEETID<?)");
        // The upper bound is excluded: prefix 112 takes 112000 up to 112999. Widening to 64 bits
        // before multiplying keeps a large prefix from overflowing.
        c.params << qint64(prefix) * kPrefixSpan << (qint64(prefix) + 1) * kPrefixSpan;
    }
    // The outer brackets make the identifier limit apply to every prefix and not just the last
    // one. An empty list gives 1=0, a valid condition that selects nothing.
    c.sql = QLatin1Char('(') +
            (parts.isEmpty() ? QStringLiteral("1=0") : parts.join(QStringLiteral(" OR "))) +
            QStringLiteral(") AND SHEETID<") + QString::number(kIdentifierLimit);
    return c;
}

// PostgreSQL evaluates this on the server, so stamps from all stations follow one clock. Within a
// transaction now() stays at its start time.
QString serverTimeExpression()
{
    return QStringLiteral("to_char(now(), 'DD-Mon-YYYY HH24:MI:SS')");
}

// The address is the one the server sees, which behind address translation is the gateway's; it is
// null for a connection over a local socket.
QString clientAddressExpression()
{
    return QStringLiteral("host(inet_client_addr())");
}

// Pair is the start of the column names. TM2 and IP2 hold the latest exchange, TM1 and IP1 the
// first. The latest is written first because the second statement copies from it: the first
// exchange fills both pairs, a later one changes only TM2 and IP2. If either first value is
// present, both stay.
Status stampExchange(const Connection& server, const QString& pair, qint64 sheetId)
{
    const QString latest = QStringLiteral("UPDATE T600SHEET SET %1TM2=%2, %1IP2=%3 WHERE SHEETID=?")
                               .arg(pair, serverTimeExpression(), clientAddressExpression());
    if (Status s = database().execute(latest, server, {sheetId}); !s) return s;
    return database().execute(
        QStringLiteral("UPDATE T600SHEET SET %1TM1=%1TM2, %1IP1=%1IP2 WHERE (%1TM1 IS NULL OR "
                       "%1TM1='') AND (%1IP1 IS NULL OR %1IP1='') AND SHEETID=?")
            .arg(pair),
        server, {sheetId});
}

Status copyStampsBack(const Connection& server, const Connection& local, const QString& pair, qint64 sheetId)
{
    auto rs = database().query(
        QStringLiteral("SELECT %1TM1, %1TM2, %1IP1, %1IP2 FROM T600SHEET WHERE SHEETID=?").arg(pair), server,
        {sheetId});
    if (!rs) return rs.error();
    // With no such layout on the server there is nothing to copy; the local stamps stay as they
    // are and the call succeeds.
    if (rs->eof()) return {};
    return database().execute(
        QStringLiteral("UPDATE T600SHEET SET %1TM1=?, %1TM2=?, %1IP1=?, %1IP2=? WHERE SHEETID=?").arg(pair),
        local, {rs->value(0), rs->value(1), rs->value(2), rs->value(3), sheetId});
}

Result<QStringList> tableColumns(const Connection& db, const QString& table)
{
    // The condition is never true, so the result has the table's columns but no rows.
    auto rs = database().query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table), db);
    if (!rs) return rs.error();
    return rs->fieldNames();
}

// Copies the matching rows by column name, so the two tables may differ in columns and their
// order. Rows are only added; those already in the target are neither replaced nor removed. A
// failure stops the copy with the earlier rows already inserted, so undoing them takes a
// transaction of the caller.
Status copyRows(const Connection& source, const Connection& target, const QString& table,
                const QString& where, const QVariantList& params, ProgressObserver* rowProgress,
                NullCriteria nulls)
{
    auto targetColumns = tableColumns(target, table);
    if (!targetColumns) return targetColumns.error();
    auto count = countRows(source, table, where, params);
    if (!count) return count.error();
    if (*count == 0) return {};
    auto rs = database().query(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where), source, params);
    if (!rs) return rs.error();

    QStringList columns;
    QList<int> sourceIndex;
    for (const QString& column : *targetColumns) {
        const int index = rs->fieldIndex(column);
        // A column the source lacks is left out of the INSERT and gets the target's default. With
        // target columns A, B, C and source columns C, A, the insert names A, C and reads source
        // fields 1 and 0.
        if (index < 0) continue;
        columns << column;
        sourceIndex << index;
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                               .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));

    startProgress(rowProgress, int(*count));
    int copied = 0;
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList values;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            QVariant v = rs->value(sourceIndex[i]);
            // Only CRIT1 to CRIT3 are changed, and only with AsZero; a null in another column is
            // copied as null.
            if (nulls == NullCriteria::AsZero && v.isNull() && isCriterion(columns[i])) v = 0;
            values << v;
        }
        if (Status s = database().execute(insert, target, values); !s) return s;
        if (rowProgress) rowProgress->progress(++copied, int(*count), QString());
    }
    return {};
}

// The rows that belong to a layout besides its T600SHEET row. Each condition has one question
// mark, for the layout's identifier. The record of identifiers given, MSTID 610, is not among
// them.
const std::vector<LayoutTable>& layoutChildTables()
{
    static const std::vector<LayoutTable> tables = {
        {"T600BLOCK", "SHEETID=?"},
        {"T600DESIGN", "SHEETID=?"},
        {"T000MASTER", "MSTID IN (611,612,613) AND CRIT1=?"},
    };
    return tables;
}

void reportExchangeFailure(const QString& tag, const Error& error, qint64 sheetId, LayoutOperator& who)
{
    logError(tag, error, {sheetId});
    // The description is filled in last, so a percent sign in it is not taken for a placeholder.
    who.tell(
        QStringLiteral("The layout exchange stopped at layout %1: %2").arg(sheetId).arg(error.description),
        MessageIcon::Warning);
}

} // namespace vendrel
