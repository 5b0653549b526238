#include "online/ExchangeQueue.h"

#include "core/Database.h"
#include "core/Scrambler.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

namespace vendrel::online {

Status prepareUploadQueue(const Connection& server)
{
    return schema::createUploadQueueTables(server);
}

Result<std::vector<QueuedFormRow>> listQueuedForms(const Connection& server, qint64 sheetId, qint64 branchId,
                                                   int pageRows)
{
    std::vector<QueuedFormRow> rows;
    // The waiting forms, then the downloaded ones the page has room for:
    // each read by the index on the sheet and download mark in queue order,
    // so that neither costs more than the rows it gives. The list shows the
    // start of each form's values: what a branch queued is never read whole
    // here, however large.
    for (const int status : {0, 1}) {
        const qint64 room = qint64(pageRows) - qint64(rows.size());
        if (room <= 0) break;
        QString sql =
            QStringLiteral("SELECT ID, INSTID, FRMID, substr(READVALS, 1, %1), STATUS, length(READVALS) "
                           "FROM T617UPLOAD WHERE SHEETID=? AND STATUS=?")
                .arg(ListedValueBytes);
        QVariantList params{sheetId, status};
        if (branchId > 0) {
            sql += QStringLiteral(" AND INSTID=?");
            params << branchId;
        }
        sql += QStringLiteral(" ORDER BY ID LIMIT ?");
        params << room;
        auto q = database().query(sql, server, params);
        if (!q) return q.error();
        for (; !q->eof(); q->moveNext())
            rows.push_back({q->value(0).toLongLong(), q->value(1).toLongLong(), q->value(2).toString(),
                            q->value(3).toByteArray(), q->value(4).toLongLong(), q->value(5).toLongLong()});
    }
    return rows;
}

Result<QueuedFormCounts> countQueuedForms(const Connection& server, qint64 sheetId, qint64 branchId)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FILTER (WHERE STATUS=0), COUNT(*) FILTER (WHERE STATUS<>0) "
                                 "FROM T617UPLOAD WHERE SHEETID=?");
    QVariantList params{sheetId};
    if (branchId > 0) {
        sql += QStringLiteral(" AND INSTID=?");
        params << branchId;
    }
    auto q = database().query(sql, server, params);
    if (!q) return q.error();
    if (q->eof()) return QueuedFormCounts{};
    return QueuedFormCounts{q->value(0).toLongLong(), q->value(1).toLongLong()};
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
    auto q = database().query(sql, server, params);
    if (!q) return q.error();
    return !q->eof() ? q->value(0).toLongLong() : qint64(1);
}

QString shownValueText(const QByteArray& storedValues, qint64 storedBytes)
{
    QString text = Scrambler::fromWindows1252Bytes(storedValues);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = QChar(0x00B7);
    if (storedBytes > storedValues.size()) text += QChar(0x2026);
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
        auto row = database().query(
            QStringLiteral("SELECT FRMID FROM T617UPLOAD WHERE ID=? AND SHEETID=? AND INSTID=?"), server,
            {rowId, sheetId, branchId});
        if (!row) {
            report.failure = row.error();
            return report;
        }
        if (row->eof()) continue;
        const QString formId = row->value(0).toString();
        // A downloaded row stays; the form's pending pictures go either way.
        auto removed = schema::withdrawPendingForm(server, sheetId, branchId, formId);
        if (!removed) {
            report.failure = removed.error();
            return report;
        }
        if (!tx.commit()) {
            report.failure = tx.error();
            return report;
        }
        report.cleared += *removed;
    }
    return report;
}

} // namespace vendrel::online
