#include "online/ExchangeQueue.h"

#include "core/Database.h"
#include "core/Scrambler.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

#include <algorithm>
#include <map>

namespace vendrel::online {

Status prepareUploadQueue(const Connection& server)
{
    return schema::createUploadQueueTables(server);
}

namespace {

QueuedFormRow listedRow(const Recordset& q)
{
    return {q.value(0).toLongLong(),  q.value(1).toLongLong(), q.value(2).toString(),
            q.value(3).toByteArray(), q.value(4).toLongLong(), q.value(5).toLongLong()};
}

QString listedColumns()
{
    return QStringLiteral("SELECT ID, INSTID, FRMID, substr(READVALS, 1, %1), STATUS, length(READVALS) FROM "
                          "T617UPLOAD ")
        .arg(ListedValueBytes);
}

// Each branch's share of a page of waiting forms: the branches take turns,
// one form each, until the page is full or their forms are all in it; a
// branch with few waiting forms gets them all, however many another keeps.
std::map<qint64, qint64> pageShares(const std::map<qint64, qint64>& waiting, qint64 room)
{
    std::map<qint64, qint64> shares;
    std::map<qint64, qint64> left = waiting;
    while (room > 0 && !left.empty()) {
        // Whole turns the smallest branch can still take with every other one.
        qint64 smallest = left.begin()->second;
        for (const auto& [branch, count] : left)
            smallest = std::min(smallest, count);
        const qint64 branches = qint64(left.size());
        const qint64 turns = std::min(smallest, room / branches);
        if (turns == 0) {
            // Less room than branches: one more each, in branch order, while it lasts.
            for (auto& [branch, count] : left) {
                if (room == 0) break;
                ++shares[branch];
                --room;
            }
            break;
        }
        for (auto it = left.begin(); it != left.end();) {
            shares[it->first] += turns;
            it->second -= turns;
            it = it->second == 0 ? left.erase(it) : std::next(it);
        }
        room -= turns * branches;
    }
    return shares;
}

} // namespace

Result<std::vector<QueuedFormRow>> listQueuedForms(const Connection& server, qint64 sheetId, qint64 branchId,
                                                   int pageRows)
{
    std::vector<QueuedFormRow> rows;
    // The waiting forms, then the downloaded ones the page has room for:
    // each read by the index on branch (or sheet) and download mark in queue
    // order, so that neither costs more than the rows it gives. The list
    // shows the start of each form's values: what a branch queued is never
    // read whole here, however large.
    if (branchId <= 0) {
        // Every branch's waiting forms take their turn on the page: however
        // many forms one branch keeps waiting, another's are listed too.
        auto counts = database().query(
            QStringLiteral(
                "SELECT INSTID, COUNT(*) FROM T617UPLOAD WHERE SHEETID=? AND STATUS=0 GROUP BY INSTID"),
            server, {sheetId});
        if (!counts) return counts.error();
        std::map<qint64, qint64> waiting;
        for (; !counts->eof(); counts->moveNext())
            waiting[counts->value(0).toLongLong()] = counts->value(1).toLongLong();
        database().closeRecordset(*counts);
        for (const auto& [branch, share] : pageShares(waiting, pageRows)) {
            auto q = database().query(
                listedColumns() +
                    QStringLiteral("WHERE INSTID=? AND SHEETID=? AND STATUS=0 ORDER BY ID LIMIT ?"),
                server, {branch, sheetId, share});
            if (!q) return q.error();
            for (; !q->eof(); q->moveNext())
                rows.push_back(listedRow(*q));
        }
        std::sort(rows.begin(), rows.end(),
                  [](const QueuedFormRow& a, const QueuedFormRow& b) { return a.rowId < b.rowId; });
    }
    for (const int status : {0, 1}) {
        if (status == 0 && branchId <= 0) continue;
        const qint64 room = qint64(pageRows) - qint64(rows.size());
        if (room <= 0) break;
        QString sql = listedColumns() + QStringLiteral("WHERE SHEETID=? AND STATUS=?");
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
            rows.push_back(listedRow(*q));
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
        // The form of the row, when it is of this sheet; another branch's row stays.
        auto row =
            database().query(QStringLiteral("SELECT FRMID, INSTID FROM T617UPLOAD WHERE ID=? AND SHEETID=?"),
                             server, {rowId, sheetId});
        if (!row) {
            report.failure = row.error();
            return report;
        }
        if (row->eof()) continue;
        if (row->value(1).toLongLong() != branchId) {
            ++report.othersKept;
            continue;
        }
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
