#include "dataview/ServerTableExport.h"

#include "core/Database.h"
#include "dataview/SheetDataExport.h"
#include "export/ServerExportTable.h"
#include "platform/Errors.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/TransactionGuard.h"

#include <QSet>

namespace vendrel {

namespace {

// The name the server keeps for a column the export names: it folds a
// plain name to lower case and keeps a quoted one as written.
Result<QString> storedName(const QString& name)
{
    auto written = exports::serverIdentifier(name);
    if (!written) return written.error();
    if (written->startsWith(QLatin1Char('"')))
        return written->mid(1, written->size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return written->toLower();
}

Result<bool> tableExists(const Connection& db, const QString& written)
{
    auto q = database().query(
        QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_class WHERE oid = to_regclass(?)"), db, {written});
    if (!q) return q.error();
    return !q->eof() && q->value(0).toLongLong() > 0;
}

} // namespace

Result<ServerTableOutcome> exportToServerTable(const Recordset& shownTable, const Recordset& exportTable,
                                               const QString& table, const Connection& server,
                                               const MissingColumnsQuestion& continueWithout,
                                               const CreationFailureNotice& creationFailed,
                                               ProgressObserver& progress)
{
    if (exportTable.recordCount() <= 0)
        return Error(SheetExportMessage::NoRecordsFound, QStringLiteral("NO RECORDS FOUND!"));
    if (Status s = checkExportName(table); !s) return s.error();
    if (!server.isOpen() || !server.isServer())
        return Error(-1, QStringLiteral("The export table needs a server connection."));
    auto written = exports::serverIdentifier(table);
    if (!written) return written.error();

    ServerTableOutcome outcome;
    auto existed = tableExists(server, *written);
    if (!existed) return existed.error();
    if (!*existed) {
        // A table made here stays when its rows then fail: it is a table of
        // the shown columns, which the next export to the name appends to.
        auto made = exports::createServerExportTable(shownTable, table, server, {true, true});
        if (!made && creationFailed) creationFailed(made.error());
        outcome.created = made && *made == exports::ExportOutcome::Written;
    }

    QSet<QString> targetColumns;
    {
        auto q = database().query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(*written), server);
        if (!q) return q.error();
        for (const QString& name : q->fieldNames())
            targetColumns.insert(name);
    }
    QStringList columns;
    std::vector<int> sourceIndexes;
    for (int i = 0; i < exportTable.fieldCount(); ++i) {
        const QString name = exportTable.fieldName(i);
        auto stored = storedName(name);
        if (!stored) return stored.error();
        if (!targetColumns.contains(*stored)) {
            outcome.leftOut << name;
            continue;
        }
        columns << *exports::serverIdentifier(name);
        sourceIndexes.push_back(i);
    }
    // A table just made from the shown columns is not asked about: the first
    // row finds no place for a column it lacks (a merge column).
    if (!outcome.leftOut.isEmpty() && outcome.created) return errors::itemNotFound(outcome.leftOut.first());
    if (!outcome.leftOut.isEmpty()) {
        if (!continueWithout || !continueWithout(outcome.leftOut)) {
            outcome.declined = true;
            return outcome;
        }
    }

    // Rows of a table holding none of the export's columns carry only their
    // number and time stamp.
    const QString insertSql =
        columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(*written)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(*written, columns.join(QStringLiteral(", ")),
                       QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    // The rows go in one transaction: a failure writes none of them.
    TransactionGuard transaction(server);
    if (!transaction.active()) return transaction.error();
    BulkStatement insert(server, insertSql);
    if (!insert.failure()) return insert.failure().error();
    Recordset rows = exportTable.clone();
    const int total = rows.recordCount();
    progress.quietProgress(0, total);
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        QVariantList values;
        values.reserve(qsizetype(sourceIndexes.size()));
        for (size_t c = 0; c < sourceIndexes.size(); ++c)
            values << rows.value(sourceIndexes[c]);
        if (Status st = insert.run(values); !st) return st.error();
        ++outcome.rows;
        progress.quietProgress(outcome.rows, total);
    }
    if (!transaction.commit()) return transaction.error();
    return outcome;
}

} // namespace vendrel
