#include "online/FormDownload.h"

#include "core/Database.h"
#include "layout/LayoutRepository.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/TransactionGuard.h"
#include "reading/ReadSheetStores.h"
#include "reading/UploadQueue.h"

#include <QDateTime>

#include <map>
#include <set>

namespace vendrel::online {

namespace {

constexpr qint64 FormNumberSpan = 1000000000; // nine digits

// One block of the layout in the order the value text lists them:
// identification blocks (Info, Info1) first, then the others, each by BLOCKID.
struct ValueTextBlock
{
    QString storedName;     // BLKNM of the rows written
    int questionNumber = 0; // STS: the serial among the QUESTION blocks, 0 for others
    bool testBlock = false; // Info1: the form's test identifier
};

Result<std::vector<ValueTextBlock>> valueTextBlocks(const Connection& dataDb, qint64 sheetId)
{
    auto blocks = LayoutRepository(dataDb).blocks(sheetId);
    if (!blocks) return blocks.error();
    std::vector<ValueTextBlock> identification, others;
    int questions = 0;
    for (const LayoutBlock& block : *blocks) {
        const QString& name = block.name;
        if (name == QLatin1String("Info") || name == QLatin1String("Info1")) {
            identification.push_back({name, 0, name == QLatin1String("Info1")});
            continue;
        }
        const bool question = name == QLatin1String("QUESTION");
        others.push_back({QString::number(block.BlockID), question ? ++questions : 0, false});
    }
    identification.insert(identification.end(), others.begin(), others.end());
    return identification;
}

struct PendingRow
{
    qint64 rowId = 0;
    qint64 branchId = 0;
    QString formId;
    QString queueTime;
};

QString idArrayText(const std::vector<qint64>& ids);

// The pending rows of the sheet with a ticked form number, whichever
// branch queued them, in the order they were queued, without their values:
// a branch decides how large those are.
Result<std::vector<PendingRow>> pendingRows(const Connection& server, qint64 sheetId, const QString& idArray)
{
    auto q = database().query(
        QStringLiteral("SELECT ID, INSTID, FRMID, TIMEST FROM T617UPLOAD WHERE SHEETID=? AND STATUS=0 AND "
                       "FRMID IN (SELECT FRMID FROM T617UPLOAD WHERE SHEETID=? AND ID = ANY(CAST(? AS "
                       "BIGINT[]))) ORDER BY ID"),
        server, {sheetId, sheetId, idArray});
    if (!q) return q.error();
    std::vector<PendingRow> rows;
    for (; !q->eof(); q->moveNext()) {
        const QVariant time = q->value(3);
        rows.push_back(
            {q->value(0).toLongLong(), q->value(1).toLongLong(), q->value(2).toString(),
             time.isNull() ? QString() : time.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    }
    return rows;
}

// Forms whose values are read from the server at once: with the server's
// limit on a form's values, what a download holds in memory is bounded.
constexpr int ValuesBatch = 50;

// The stored values of the rows [from, from + ValuesBatch), by row ID; a
// row withdrawn meanwhile is missing.
Result<std::map<qint64, QByteArray>> storedValuesOf(const Connection& server,
                                                    const std::vector<PendingRow>& rows, size_t from)
{
    std::vector<qint64> ids;
    for (size_t i = from; i < rows.size() && i < from + ValuesBatch; ++i)
        ids.push_back(rows[i].rowId);
    auto q = database().query(
        QStringLiteral(
            "SELECT ID, READVALS FROM T617UPLOAD WHERE STATUS=0 AND ID = ANY(CAST(? AS BIGINT[]))"),
        server, {idArrayText(ids)});
    if (!q) return q.error();
    std::map<qint64, QByteArray> values;
    for (; !q->eof(); q->moveNext())
        values[q->value(0).toLongLong()] = q->value(1).toByteArray();
    return values;
}

// A list of row IDs as the server's array text: "{4,7,9}".
QString idArrayText(const std::vector<qint64>& ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    return QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The queue rows a run copied stay in the value database's TBLDOWNLOAD,
// written in the transaction that copies them, until the server has them
// marked downloaded: a run whose marking failed leaves them there, and the
// next run marks them first and never copies them again.
Status prepareCopiedRows(const Connection& valueDb)
{
    return database().executeDirect(
        QStringLiteral("CREATE TABLE IF NOT EXISTS TBLDOWNLOAD (UPLOADID BIGINT NOT "
                       "NULL, SHEETID BIGINT NOT NULL, SHEETREADID BIGINT, PRIMARY "
                       "KEY (SHEETID, UPLOADID))"),
        valueDb);
}

Result<std::vector<qint64>> copiedNotMarked(const Connection& valueDb, qint64 sheetId)
{
    auto copied =
        database().query(QStringLiteral("SELECT UPLOADID FROM TBLDOWNLOAD WHERE SHEETID=? ORDER BY UPLOADID"),
                         valueDb, {sheetId});
    if (!copied) return copied.error();
    std::vector<qint64> ids;
    for (; !copied->eof(); copied->moveNext())
        ids.push_back(copied->value(0).toLongLong());
    return ids;
}

// Marks the copied rows downloaded on the server; once it has them, the
// value database forgets them. A row marked before (or withdrawn) is left
// as it is. A row that a branch holds in a transaction of its own (its
// withdrawal) is not waited for: it stays pending on the server and
// remembered here, and the next download marks it. Gives those rows.
Result<std::vector<qint64>> markDownloaded(const Connection& server, const Connection& valueDb,
                                           qint64 sheetId, const std::vector<qint64>& ids)
{
    if (ids.empty()) return std::vector<qint64>{};
    const QString array = idArrayText(ids);
    if (Status marked = database().execute(
            QStringLiteral("UPDATE T617UPLOAD SET STATUS=1 WHERE ID IN (SELECT ID FROM T617UPLOAD WHERE "
                           "STATUS=0 AND ID = ANY(CAST(? AS BIGINT[])) FOR UPDATE SKIP LOCKED)"),
            server, {array});
        !marked)
        return marked.error();
    auto pending = database().query(
        QStringLiteral(
            "SELECT ID FROM T617UPLOAD WHERE STATUS=0 AND ID = ANY(CAST(? AS BIGINT[])) ORDER BY ID"),
        server, {array});
    if (!pending) return pending.error();
    std::set<qint64> held;
    for (; !pending->eof(); pending->moveNext())
        held.insert(pending->value(0).toLongLong());
    const std::vector<qint64> left(held.begin(), held.end());
    // Left behind, a row would only be marked once more by the next run.
    TransactionGuard tx(valueDb);
    if (!tx.active()) return left;
    BulkStatement forget(valueDb, QStringLiteral("DELETE FROM TBLDOWNLOAD WHERE SHEETID=? AND UPLOADID=?"));
    for (qint64 id : ids)
        if (!held.count(id) && !forget.run({sheetId, id})) return left;
    tx.commit();
    return left;
}

Result<qint64> nextNumber(BulkStatement& maximum)
{
    auto value = maximum.singleNumber({});
    if (!value) return value.error();
    return std::max<qint64>(1, value->value_or(0) + 1);
}

} // namespace

std::optional<QString> localFormNumber(qint64 branchId, const QString& formId)
{
    const QString digits = formId.trimmed();
    if (digits.isEmpty() || digits.size() > 9 || branchId < 0 || branchId > 9000000000LL) return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return QString::number(branchId * FormNumberSpan + digits.toLongLong());
}

Result<DownloadReport> downloadForms(const Connection& server, const Connection& valueDb,
                                     const Connection& dataDb, const DownloadRequest& request,
                                     ProgressObserver* progress)
{
    DownloadReport report;
    auto blocks = valueTextBlocks(dataDb, request.sheetId);
    if (!blocks) return blocks.error();
    // Without the layout's blocks a form would be marked downloaded with nothing copied.
    if (blocks->empty())
        return Error(
            -1, QStringLiteral("Sheet layout %1 has no blocks in the data database.").arg(request.sheetId));
    // The tables and indexes as the reading station makes them.
    ValueDatabaseStore store(valueDb, StoreTemplate{}, SheetPictureOptions{});
    if (Status made = store.ensureTables(); !made) return made.error();
    if (Status made = prepareCopiedRows(valueDb); !made) return made.error();

    // What an earlier run copied but could not mark is marked first.
    auto earlier = copiedNotMarked(valueDb, request.sheetId);
    if (!earlier) return earlier.error();
    if (auto marked = markDownloaded(server, valueDb, request.sheetId, *earlier); !marked)
        report.markingFailure = marked.error();
    else
        *earlier = std::move(*marked);
    const std::set<qint64> copiedBefore(earlier->begin(), earlier->end());

    const QString ticked = idArrayText(request.rowIds);
    auto pending = pendingRows(server, request.sheetId, ticked);
    if (!pending) return pending.error();
    std::set<qint64> stillPending;
    for (const PendingRow& row : *pending)
        stillPending.insert(row.rowId);
    for (const qint64 id : std::set<qint64>(request.rowIds.begin(), request.rowIds.end()))
        report.notPending += stillPending.count(id) ? 0 : 1;
    std::vector<PendingRow> rows;
    for (PendingRow& row : *pending) {
        if (copiedBefore.count(row.rowId))
            ++report.copiedBefore;
        else
            rows.push_back(std::move(row));
    }

    TransactionGuard tx(valueDb, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    BulkStatement maxId(valueDb, QStringLiteral("SELECT MAX(ID) FROM TBLDATA"));
    BulkStatement maxRead(valueDb, QStringLiteral("SELECT MAX(SHEETREADID) FROM TBLDATA"));
    BulkStatement copiesOf(
        valueDb, QStringLiteral("SELECT STN FROM TBLDATA WHERE SHEETID=? AND FRMID=? AND BLKNM='Info'"));
    BulkStatement remember(
        valueDb, QStringLiteral("INSERT INTO TBLDOWNLOAD (UPLOADID,SHEETID,SHEETREADID) VALUES (?,?,?)"));
    BulkStatement insert(valueDb,
                         QStringLiteral("INSERT INTO TBLDATA (ID,SHEETID,FRMID,STN,STS,C1N,C2N,C3N,FILENM,"
                                        "READTIME,BLKNM,READVAL,SHEETREADID) "
                                        "VALUES (?,?,?,?,?,?,0,0,?,?,?,?,?)"));
    auto firstId = nextNumber(maxId);
    if (!firstId) return firstId.error();
    auto firstRead = nextNumber(maxRead);
    if (!firstRead) return firstRead.error();
    qint64 id = *firstId;
    qint64 read = *firstRead;

    std::vector<qint64> copied;
    std::map<QString, std::set<qint64>> copiesByNumber;
    const int total = int(rows.size());
    std::map<qint64, QByteArray> stored;
    for (int i = 0; i < total; ++i) {
        const PendingRow& row = rows[size_t(i)];
        if (progress) progress->progress(i, total, row.formId);
        if (i % ValuesBatch == 0) {
            auto batch = storedValuesOf(server, rows, size_t(i));
            if (!batch) return batch.error();
            stored = std::move(*batch);
        }
        const auto body = stored.find(row.rowId);
        if (body == stored.end()) {
            ++report.notPending;
            continue;
        }
        const QString label = QStringLiteral("%1 (branch %2)").arg(row.formId).arg(row.branchId);
        const std::optional<QString> formNumber = localFormNumber(row.branchId, row.formId);
        if (!formNumber) {
            report.skipped << label + QStringLiteral(
                                          ": the form number is not a whole number of at most nine digits");
            continue;
        }
        const auto values = queuedValues(body->second, request.scrambleKey);
        if (values.size() < blocks->size()) {
            report.skipped
                << label + QStringLiteral(": %1 values for %2 blocks").arg(values.size()).arg(blocks->size());
            continue;
        }
        qint64 testId = 0;
        bool testIdOk = true;
        for (size_t k = 0; k < blocks->size(); ++k) {
            if (!(*blocks)[k].testBlock || !values[k]) continue;
            testId = values[k]->trimmed().toLongLong(&testIdOk);
        }
        if (!testIdOk) {
            report.skipped << label + QStringLiteral(": the test number (Info1) is no number");
            continue;
        }
        // A form already held becomes a further copy. The copies of a number
        // are read once a run and kept up to date here: read again for each
        // copy, many copies of one number would cost the square of their count.
        auto known = copiesByNumber.find(*formNumber);
        if (known == copiesByNumber.end()) {
            if (Status asked = copiesOf.start({request.sheetId, *formNumber}); !asked) return asked.error();
            std::set<qint64> found;
            while (copiesOf.next())
                found.insert(copiesOf.number(0));
            if (!copiesOf.failure()) return copiesOf.failure().error();
            known = copiesByNumber.emplace(*formNumber, std::move(found)).first;
        }
        std::set<qint64>& used = known->second;
        qint64 copy = qint64(used.size());
        while (used.count(copy))
            ++copy;
        used.insert(copy);

        const QString file = request.dataFolder + QStringLiteral("DOWNLOADS/DWN%1.bmp").arg(read);
        for (size_t k = 0; k < blocks->size(); ++k) {
            const ValueTextBlock& block = (*blocks)[k];
            const QVariant value = values[k] ? QVariant(*values[k]) : QVariant(QMetaType(QMetaType::QString));
            Status added =
                insert.run({id++, request.sheetId, *formNumber, copy, QString::number(block.questionNumber),
                            testId, file, row.queueTime, block.storedName, value, read});
            if (!added) return added.error();
        }
        if (Status kept = remember.run({row.rowId, request.sheetId, read}); !kept) return kept.error();
        ++read;
        copied.push_back(row.rowId);
    }
    if (!tx.commit()) return tx.error();
    report.downloaded = int(copied.size());
    if (progress) progress->progress(total, total, QString());

    // Rows an earlier run copied whose marking failed again are tried once more with these.
    copied.insert(copied.end(), earlier->begin(), earlier->end());
    if (auto marked = markDownloaded(server, valueDb, request.sheetId, copied); !marked) {
        report.markingFailure = marked.error();
    } else {
        report.markingFailure = {};
        report.leftPending = int(marked->size());
    }
    return report;
}

} // namespace vendrel::online
