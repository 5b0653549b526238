/*
 * Counts and then removes the readings of one sheet, held either in a server store or in a local
 * one, whose tables and column names differ. scopeCondition turns the scope into SQL text plus
 * bound values, and that pair serves the reading list, the picture check and the deletes alike.
 * The preview and the deletion both start by listing the readings and looking for stored pictures,
 * so they judge a scope in the same way. The deletion runs its statements in one transaction,
 * dependent rows first, and touches picture files only after the commit.
 */
#include "dataview/SheetDataDeletion.h"

#include "core/Database.h"
#include "dataview/WideTable.h"
#include "platform/db/TransactionGuard.h"

#include <QFile>

namespace vendrel {

namespace {

// The reading rows of the scope: " AND ..." on the reading table's form
// and repeat columns.
QString scopeCondition(const OpenedValueStore& store, const DeletionScope& scope, QVariantList& params)
{
    // The sheet number is bound ahead of the condition's own values, so a statement using the
    // result must place its sheet placeholder before the condition text. For sheet 7, form 1234
    // and repeat 2 the values are 7, 1234, 2.
    params << scope.sheetId;
    // A single reading takes precedence: the range is looked at only when none is set.
    if (scope.reading) {
        params << scope.reading->formId << scope.reading->repeat;
        return store.isServer() ? QStringLiteral(" AND FRMID=? AND DUPID=?")
                                : QStringLiteral(" AND FRMID=? AND STN=?");
    }
    return idRangeCondition(QStringLiteral("FRMID"), scope.range, store.db.engine(), params);
}

QString readingTable(const OpenedValueStore& store)
{
    return store.table("TBLDATA");
}

QString sheetColumn(const OpenedValueStore& store)
{
    return store.isServer() ? QStringLiteral("SHID") : QStringLiteral("SHEETID");
}

// The readings (form number, repeat number) of the scope.
Result<std::vector<ReadingKey>> readingsOf(const OpenedValueStore& store, const DeletionScope& scope)
{
    QVariantList params;
    const QString condition = scopeCondition(store, scope, params);
    const QString sql = QStringLiteral("SELECT DISTINCT FRMID, %1 FROM %2 WHERE %3=?%4")
                            .arg(store.isServer() ? QStringLiteral("DUPID") : QStringLiteral("STN"),
                                 readingTable(store), sheetColumn(store), condition);
    auto q = database().query(sql, store.db, params);
    if (!q) return q.error();
    std::vector<ReadingKey> readings;
    for (; !q->eof(); q->moveNext())
        readings.push_back({q->value(0), q->value(1).toLongLong()});
    return readings;
}

QStringList pictureFilesOf(const DeletionScope& scope, const std::vector<ReadingKey>& readings)
{
    QStringList files;
    if (scope.dataFolder.isEmpty()) return files;
    for (const ReadingKey& r : readings)
        for (const QString& block : scope.pictureBlocks) {
            const QString path = pictureLink(scope.dataFolder, r.formId, r.repeat, block);
            // Only files that exist are listed, so a removal that fails later points to a picture
            // left on the disk and not to one that was never there.
            if (QFile::exists(path)) files << path;
        }
    return files;
}

// The statement that removes the stored pictures of the scope's readings.
QString pictureStatement(const OpenedValueStore& store, const DeletionScope& scope, const QString& condition,
                         const char* verb)
{
    // Server pictures are tied to a reading by SRID alone, so the subquery finds them through the
    // reading rows and matches nothing once those rows are gone.
    if (store.isServer())
        return QStringLiteral("%1 FROM %2 WHERE SRID IN (SELECT SRID FROM %3 WHERE SHID=?%4)")
            .arg(QLatin1String(verb), store.table("TBLPHOTOS"), store.table("TBLDATA"), condition);
    // Local pictures carry the form and repeat number themselves, so a single reading needs
    // neither the sheet number nor the condition; pictureParams binds just these two values to
    // match.
    if (scope.reading)
        return QStringLiteral("%1 FROM TBLPHOTO WHERE FRMID=? AND STN=?").arg(QLatin1String(verb));
    return QStringLiteral("%1 FROM TBLPHOTO WHERE FRMID IN (SELECT FRMID FROM TBLDATA WHERE SHEETID=?%2)")
        .arg(QLatin1String(verb), condition);
}

QVariantList pictureParams(const OpenedValueStore& store, const DeletionScope& scope,
                           const QVariantList& params)
{
    if (!store.isServer() && scope.reading) return {scope.reading->formId, scope.reading->repeat};
    return params;
}

Result<bool> picturesStored(const OpenedValueStore& store, const DeletionScope& scope)
{
    Database& db = database();
    Status failure;
    // A store without the picture table has no stored pictures, which is a plain false; a lookup
    // that fails comes back through `failure` and is returned as an error.
    const bool exists = db.tableExists(store.isServer() ? QStringLiteral("TBLPHOTOS") + store.suffix
                                                        : QStringLiteral("TBLPHOTO"),
                                       store.db, &failure);
    db.takeSchemaFailure();
    if (!failure) return failure.error();
    if (!exists) return false;
    QVariantList params;
    const QString condition = scopeCondition(store, scope, params);
    // The empty verb leaves " FROM ..." and mid(1) drops its leading blank, so the count covers
    // the same rows that the DELETE form of the statement removes.
    auto found =
        db.query(QStringLiteral("SELECT COUNT(*) ") + pictureStatement(store, scope, condition, "").mid(1),
                 store.db, pictureParams(store, scope, params));
    if (!found) return found.error();
    return !found->eof() && found->value(0).toLongLong() > 0;
}

} // namespace

Result<DeletionPreview> previewDeletion(const OpenedValueStore& store, const DeletionScope& scope)
{
    auto readings = readingsOf(store, scope);
    if (!readings) return readings.error();
    DeletionPreview preview;
    preview.readings = int(readings->size());
    auto stored = picturesStored(store, scope);
    if (!stored) return stored.error();
    preview.pictureFiles = !pictureFilesOf(scope, *readings).isEmpty();
    preview.pictures = *stored || preview.pictureFiles;
    return preview;
}

Result<DeletionOutcome> deleteSheetData(const OpenedValueStore& store, const DeletionScope& scope,
                                        bool withPictures)
{
    Database& db = database();
    auto readings = readingsOf(store, scope);
    if (!readings) return readings.error();
    auto stored = picturesStored(store, scope);
    if (!stored) return stored.error();
    const QStringList files = withPictures ? pictureFilesOf(scope, *readings) : QStringList();

    QVariantList params;
    const QString condition = scopeCondition(store, scope, params);
    DeletionOutcome outcome;
    TransactionGuard guard(store.db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    if (withPictures && *stored) {
        Status st = db.execute(pictureStatement(store, scope, condition, "DELETE"), store.db,
                               pictureParams(store, scope, params));
        if (!st) return st.error();
    }
    // The values are found by SRID through the reading rows, so they go before those rows do; in
    // the other order the subquery would come back empty and leave them behind.
    if (store.isServer()) {
        Status st =
            db.execute(QStringLiteral("DELETE FROM %1 WHERE SRID IN (SELECT SRID FROM %2 WHERE SHID=?%3)")
                           .arg(store.table("TBLVALUES"), store.table("TBLDATA"), condition),
                       store.db, params);
        if (!st) return st.error();
    }
    Status st = db.execute(
        QStringLiteral("DELETE FROM %1 WHERE %2=?%3").arg(readingTable(store), sheetColumn(store), condition),
        store.db, params);
    if (!st) return st.error();
    // The tables go only when nothing in them is to be kept: no single reading, an empty range,
    // and no stored pictures that the caller chose to leave. PostgreSQL undoes a DROP TABLE with
    // its transaction, so a failure here still brings the deleted rows back.
    if (store.isServer() && !scope.reading && scope.range.empty() && (withPictures || !*stored)) {
        for (const char* base : {"TBLPHOTOS", "TBLVALUES", "TBLDATA"}) {
            Status dropped = db.execute(QStringLiteral("DROP TABLE ") + store.table(base), store.db);
            if (!dropped) return dropped.error();
        }
        outcome.tablesDropped = true;
    }
    if (!guard.commit()) return guard.error();
    // A removed file cannot be rolled back, so this waits for the commit. A file that resists is
    // reported in filesLeft and does not turn the finished deletion into an error.
    for (const QString& file : files)
        if (!QFile::remove(file)) outcome.filesLeft << file;
    return outcome;
}

} // namespace vendrel
