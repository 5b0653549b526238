/*
 * Prepares a layout's stored settings, on the server and in the data database. One function reads
 * the layout's field map rows from the data database and puts them in place of the server's copy;
 * the other obtains the layout's block list and passes it on to the refresh of the output column
 * rows.
 */
#include "dataview/ViewSettingsPreparation.h"

#include "core/Database.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

namespace vendrel {

Status copyFieldMapsToServer(const Connection& dataDb, const Connection& server, qint64 sheetId)
{
    Database& db = database();
    // The table is made when missing; a refusal is not tested here: the
    // deletion below then fails on the missing table and says so.
    (void)schema::createServerTable(QStringLiteral("T000MASTER"), server, QString());
    // Read before the transaction opens, so a failed read returns with the server's rows
    // untouched. When the query finds no row, the deletion below is still committed and the server
    // keeps none for this layout.
    auto rows = db.query(QStringLiteral("SELECT ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,DESCR FROM "
                                        "T000MASTER WHERE MSTID=611 AND CRIT1=? ORDER BY ID"),
                         dataDb, {sheetId});
    if (!rows) return rows.error();
    TransactionGuard guard(server, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    Status st =
        db.execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=611 AND CRIT1=?"), server, {sheetId});
    if (!st) return st;
    auto number = [](const QVariant& v) { return v.isNull() ? QVariant(0.0) : QVariant(v.toDouble()); };
    auto text = [](const QVariant& v) {
        return v.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(v.toString());
    };
    for (; !rows->eof(); rows->moveNext()) {
        st = db.execute(
            QStringLiteral("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,DESCR) "
                           "VALUES (?,?,?,?,?,?,?,?,?)"),
            server,
            {rows->value(0).toLongLong(), text(rows->value(1)), rows->value(2).toLongLong(),
             number(rows->value(3)), number(rows->value(4)), number(rows->value(5)), text(rows->value(6)),
             text(rows->value(7)), text(rows->value(8))});
        if (!st) return st;
    }
    // Reached only when the deletion and each insert succeeded; the error returns above leave
    // without committing.
    if (!guard.commit()) return guard.error();
    return Status::success();
}

Status createMissingOutputColumns(const Connection& dataDb, qint64 sheetId,
                                  const std::vector<CheckTemplateRow>& templateRows)
{
    auto blockList = settingsBlockList(dataDb, sheetId, templateRows);
    if (!blockList) return blockList.error();
    return refreshOutputColumnRows(dataDb, sheetId, templateRows, *blockList);
}

} // namespace vendrel
