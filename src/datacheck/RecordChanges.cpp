/*
 * Deletes, sets aside or strips the reads that a record list names by tag. The two functions that
 * change a store turn each tag into a key and look for it, with the sheet, in the server's tables
 * or in the value database's TBLDATA, where the columns have other names. Each works in one
 * transaction opened before it looks at a read, and an error returns before the commit.
 * strippedValue does the text work and touches no store.
 */
#include "datacheck/RecordChanges.h"

#include "core/Database.h"
#include "datacheck/RecordList.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

namespace vendrel {

namespace {

// What identifies a read within a sheet; the tag's test part is not used. The repeat index is
// DUPID on the server and STN in the value database, the read number SRID or SHEETREADID.
struct ReadKey
{
    QString form;
    qint64 repeat = 0;
    qint64 read = 0;
};

// Leaves the tag's layout to recordOfTag and cuts the numbers to whole ones for binding:
// "A17;101;42;5" gives form A17, repeat 101, read 42.
ReadKey keyOf(const QString& tag)
{
    const ReadRecord r = recordOfTag(tag);
    return {r.formId, qint64(SqlDialect::leadingNumberSkippingBlanks(r.repeat)),
            qint64(SqlDialect::leadingNumberSkippingBlanks(r.readId))};
}

// Counts rows because a read has one per block in the value database. Both statements bind form,
// repeat, sheet, read in that order.
Result<bool> stored(const OpenedValueStore& store, qint64 sheetId, const ReadKey& k)
{
    auto rs =
        store.isServer()
            ? database().query(
                  QStringLiteral("SELECT COUNT(*) FROM %1 WHERE FRMID=? AND DUPID=? AND SHID=? AND "
                                 "SRID=?")
                      .arg(store.table("TBLDATA")),
                  store.db, {k.form, k.repeat, sheetId, k.read})
            : database().query(QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID=? AND STN=? AND "
                                              "SHEETID=? AND SHEETREADID=?"),
                               store.db, {k.form, k.repeat, sheetId, k.read});
    if (!rs) return rs.error();
    return !rs->eof() && rs->value(0).toLongLong() > 0;
}

// A failed lookup returns its error, so that it is not taken for a missing table, which would
// leave the pictures behind unnoticed.
Result<bool> hasTable(const OpenedValueStore& store, const QString& name)
{
    Status failure;
    const bool exists = database().tableExists(name, store.db, &failure);
    database().takeSchemaFailure();
    if (!failure) return failure.error();
    return exists;
}

} // namespace

Result<int> removeReads(const OpenedValueStore& store, qint64 sheetId, const QStringList& tags,
                        Removal removal)
{
    Database& db = database();
    const bool server = store.isServer();
    auto photos =
        hasTable(store, server ? QStringLiteral("TBLPHOTOS") + store.suffix : QStringLiteral("TBLPHOTO"));
    if (!photos) return photos.error();
    TransactionGuard guard(store.db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    int changed = 0;
    for (const QString& tag : tags) {
        const ReadKey k = keyOf(tag);
        // Checked again for each tag, after the changes for the earlier ones. A tag given twice
        // thus counts once: by then the read is gone, or its repeat 1 has become 101 and no longer
        // matches.
        auto there = stored(store, sheetId, k);
        if (!there) return there.error();
        if (!*there) continue;
        QStringList statements;
        QList<QVariantList> params;
        if (server) {
            const QString where = QStringLiteral(" WHERE FRMID=? AND DUPID=? AND SHID=? AND SRID=?");
            if (removal == Removal::Delete) {
                // SRID alone selects the values and pictures, so the full key must have been found
                // by stored() before this runs.
                statements << QStringLiteral("DELETE FROM %1 WHERE SRID=?").arg(store.table("TBLVALUES"));
                params << QVariantList{k.read};
                if (*photos) {
                    statements << QStringLiteral("DELETE FROM %1 WHERE SRID=?").arg(store.table("TBLPHOTOS"));
                    params << QVariantList{k.read};
                }
                statements << QStringLiteral("DELETE FROM ") + store.table("TBLDATA") + where;
            } else {
                // Values and pictures stay with the read.
                statements << QStringLiteral("UPDATE ") + store.table("TBLDATA") +
                                  QStringLiteral(" SET DUPID=DUPID+100") + where;
            }
            // Belongs to the statement ending in the full key, in either branch. The loop below
            // pairs statements and params by index, so both lists must grow together.
            params << QVariantList{k.form, k.repeat, sheetId, k.read};
        } else {
            const QString where = QStringLiteral(" WHERE FRMID=? AND STN=? AND SHEETID=? AND SHEETREADID=?");
            QStringList tables{QStringLiteral("TBLDATA")};
            // Picture rows here carry the read's full key, so setting aside must raise their STN
            // too, or they would no longer match their read.
            if (*photos) tables << QStringLiteral("TBLPHOTO");
            for (const QString& table : tables) {
                statements << (removal == Removal::Delete ? QStringLiteral("DELETE FROM ") + table + where
                                                          : QStringLiteral("UPDATE ") + table +
                                                                QStringLiteral(" SET STN=STN+100") + where);
                params << QVariantList{k.form, k.repeat, sheetId, k.read};
            }
        }
        for (int i = 0; i < statements.size(); ++i) {
            Status done = db.execute(statements[i], store.db, params[i]);
            if (!done) return done.error();
        }
        ++changed;
    }
    if (!guard.commit()) return guard.error();
    return changed;
}

QString strippedValue(const QString& value, Strip strip, const QString& text)
{
    if (value.isNull()) return value;
    QString out = value;
    if (strip == Strip::Text) {
        if (!text.isEmpty()) out.remove(text, Qt::CaseSensitive);
    } else {
        // "A1B24" becomes "AB", and "153" becomes "5".
        for (QChar c : {QLatin1Char('1'), QLatin1Char('2'), QLatin1Char('3'), QLatin1Char('4')})
            out.remove(c);
    }
    return out;
}

Result<int> stripValues(const OpenedValueStore& store, qint64 sheetId, const QStringList& tags, Strip strip,
                        const QString& text, const QString& block,
                        const std::function<void(int readsDone)>& keyDone)
{
    int readsDone = 0;
    Database& db = database();
    const bool server = store.isServer();
    TransactionGuard guard(store.db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    int changed = 0;
    for (const QString& tag : tags) {
        const ReadKey k = keyOf(tag);
        QString sql;
        // Only question rows are wanted: QNO<>0 on the server, VAL(STS)<>0 in the value database.
        // Both queries give the row's ID first and its value second, as the loop below expects.
        if (server)
            sql = QStringLiteral(
                      "SELECT V.VLID, V.RVAL FROM %1 AS V INNER JOIN %2 AS D ON D.SRID=V.SRID WHERE "
                      "V.QNO<>0 AND D.FRMID=? AND D.DUPID=? AND D.SHID=? AND D.SRID=? AND V.BLKNM NOT IN "
                      "('Info','Info1','Info2','Info3')")
                      .arg(store.table("TBLVALUES"), store.table("TBLDATA"));
        else
            sql = QStringLiteral(
                "SELECT ID, READVAL FROM TBLDATA WHERE VAL(STS)<>0 AND FRMID=? AND STN=? AND "
                "SHEETID=? AND SHEETREADID=? AND BLKNM NOT IN ('Info','Info1','Info2','Info3')");
        QVariantList params{k.form, k.repeat, sheetId, k.read};
        if (!block.isEmpty()) {
            sql += server ? QStringLiteral(" AND V.BLKNM=?") : QStringLiteral(" AND BLKNM=?");
            params << block;
        }
        auto rs = db.query(sql, store.db, params);
        if (!rs) return rs.error();
        // Changes are gathered first and written once the result set has been read through, so no
        // row is altered while the query still walks the table.
        std::vector<std::pair<qint64, QString>> updates;
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant value = rs->value(1);
            if (value.isNull()) continue;
            const QString now = strippedValue(value.toString(), strip, text);
            if (now != value.toString()) updates.emplace_back(rs->value(0).toLongLong(), now);
        }
        for (const auto& [id, value] : updates) {
            Status done =
                server
                    ? db.execute(
                          QStringLiteral("UPDATE %1 SET RVAL=? WHERE VLID=?").arg(store.table("TBLVALUES")),
                          store.db, {value, id})
                    : db.execute(QStringLiteral("UPDATE TBLDATA SET READVAL=? WHERE ID=?"), store.db,
                                 {value, id});
            if (!done) return done.error();
            ++changed;
        }
        // Called for a tag that matched nothing too, and before the commit: reads already reported
        // are still undone when a later one fails.
        if (keyDone) keyDone(++readsDone);
    }
    if (!guard.commit()) return guard.error();
    return changed;
}

} // namespace vendrel
