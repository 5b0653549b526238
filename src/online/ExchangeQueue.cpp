#include "online/ExchangeQueue.h"

#include "core/Scrambler.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vendrel::online {

namespace {

Error failed(const QSqlQuery& q)
{
    return sqlError(q.lastError());
}

} // namespace

Status prepareUploadQueue(const Connection& server)
{
    return schema::createUploadQueueTables(server);
}

Result<std::vector<QueuedFormRow>> listQueuedForms(const Connection& server, qint64 sheetId, qint64 branchId)
{
    QString sql =
        QStringLiteral("SELECT ID, INSTID, FRMID, READVALS, STATUS FROM T617UPLOAD WHERE SHEETID=?");
    QVariantList params{sheetId};
    if (branchId > 0) {
        sql += QStringLiteral(" AND INSTID=?");
        params << branchId;
    }
    sql += QStringLiteral(" ORDER BY ID");
    QSqlQuery q(server.database());
    q.setForwardOnly(true);
    if (!runQuery(q, sql, params)) return failed(q);
    std::vector<QueuedFormRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                        q.value(3).toByteArray(), q.value(4).toLongLong()});
    return rows;
}

Result<qint64> nextFormNumber(const Connection& server, qint64 branchId)
{
    // Eighteen digits always fit a bigint; a form number that is no whole
    // number is passed over instead of failing the whole statement.
    QString sql = QStringLiteral("SELECT COALESCE(MAX(CASE WHEN FRMID ~ '^[0-9]{1,18}$' THEN "
                                 "CAST(FRMID AS BIGINT) END), 0) + 1 FROM T617UPLOAD WHERE ID<>0");
    QVariantList params;
    if (branchId > 0) {
        sql += QStringLiteral(" AND INSTID=?");
        params << branchId;
    }
    QSqlQuery q(server.database());
    if (!runQuery(q, sql, params)) return failed(q);
    return q.next() ? q.value(0).toLongLong() : qint64(1);
}

QString shownValueText(const QByteArray& storedValues)
{
    QString text = Scrambler::fromWindows1252Bytes(storedValues);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = QChar(0x00B7);
    return text;
}

ClearReport clearQueuedForms(const Connection& server, qint64 sheetId, qint64 branchId,
                             const std::vector<qint64>& rowIds)
{
    ClearReport report;
    for (const qint64 rowId : rowIds) {
        TransactionGuard tx(server);
        if (!tx.active()) {
            report.failure = tx.error();
            return report;
        }
        // The form of the row, when it is the branch's and of this sheet.
        QSqlQuery row(server.database());
        if (!runQuery(
                row,
                QStringLiteral("SELECT FRMID, STATUS FROM T617UPLOAD WHERE ID=? AND SHEETID=? AND INSTID=?"),
                {rowId, sheetId, branchId})) {
            report.failure = failed(row);
            return report;
        }
        if (!row.next()) continue;
        const QString formId = row.value(0).toString();
        const bool pending = row.value(1).toLongLong() == 0;
        row.finish();
        QSqlQuery remove(server.database());
        if (pending &&
            !runQuery(remove, QStringLiteral("DELETE FROM T617UPLOAD WHERE ID=? AND STATUS=0"), {rowId})) {
            report.failure = failed(remove);
            return report;
        }
        const int removed = pending ? remove.numRowsAffected() : 0;
        QSqlQuery pictures(server.database());
        if (!runQuery(
                pictures,
                QStringLiteral("DELETE FROM T617UPLOADPICS WHERE SHEETID=? AND INSTID=? AND FRMID=? AND "
                               "STATUS=0"),
                {sheetId, branchId, formId})) {
            report.failure = failed(pictures);
            return report;
        }
        if (!tx.commit()) {
            report.failure = tx.error();
            return report;
        }
        report.cleared += std::max(removed, 0);
    }
    return report;
}

} // namespace vendrel::online
