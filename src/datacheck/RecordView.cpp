/*
 * Reads back what a store holds for one read: its values with field titles, its stored sheet
 * picture, and the path of its scanned image. The value and picture queries come in two forms, one
 * for the server's tables keyed by SRID and one for a value database, where form number, repeat
 * index and read identifier pick the rows together. The identity arrives as text from the list,
 * and its numeric parts are converted before they are bound or built into a file name.
 */
#include "datacheck/RecordView.h"

#include "core/Database.h"
#include "datacheck/CheckKinds.h"
#include "platform/db/SqlDialect.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vendrel {

namespace {

// Brings an identifier to plain whole-number digits, so "007" becomes "7". Queries and file names
// then use the same form whatever padding the tag carried.
QString numberText(const QString& part)
{
    return QString::number(qint64(SqlDialect::leadingNumberSkippingBlanks(part)));
}

// The filter conditions of a check on the values of one read; prefix the
// table alias, value the value column.
void addFilter(const RecordViewRequest& r, bool server, const QString& value, const QString& block,
               const QString& serial, QString& sql, QVariantList& params)
{
    // Without the filter the query keeps only its identity conditions, and the whole read is
    // shown.
    if (!r.filtered) return;
    // The placeholders are positional: each ? added to sql needs its value added to params in the
    // same order, behind the four identity values the caller has already put there.
    bool blockRestriction = false;
    switch (r.kind) {
    // These two checks judge the read and not a single value, so no value condition is added. On
    // the server the rows are still narrowed to the chosen block.
    case CheckKind::Duplicates:
    case CheckKind::Unregistered:
        blockRestriction = server;
        break;
    case CheckKind::LeftBlocksOrder:
    case CheckKind::BlankBlock:
        // LENGTH of NULL is NULL and not 0, so the length test alone would miss rows that hold no
        // value.
        sql += QStringLiteral(" AND (LENGTH(%1)<=0 OR %1 IS NULL)").arg(value);
        blockRestriction = true;
        break;
    case CheckKind::ValueContains:
        // One value is bound for this condition, so the text valueCheckCondition returns must
        // carry exactly one placeholder.
        sql += QStringLiteral(" AND ") + valueCheckCondition(r.kind, value);
        params << r.valueText;
        blockRestriction = true;
        break;
    case CheckKind::ValueEquals:
        sql += QStringLiteral(" AND ") + valueCheckCondition(r.kind, value);
        params << r.valueText;
        blockRestriction = true;
        break;
    case CheckKind::MultiMarkedQuestions:
    case CheckKind::MultiMarkedBlocks:
        // A value longer than one character counts as multi-marked. The serial decides which check
        // shows it: "AB" with serial 5 belongs to the questions, "AB" with serial 0 to the blocks.
        // The chosen block plays no part here.
        sql += QStringLiteral(" AND %1 NOT IN ('Info','Info1','Info2','Info3') AND LENGTH(%2)>1 AND %3%4")
                   .arg(block, value, serial,
                        r.kind == CheckKind::MultiMarkedQuestions ? QStringLiteral("<>0")
                                                                  : QStringLiteral("=0"));
        break;
    case CheckKind::SpaceInValue:
        sql += QStringLiteral(" AND %1 LIKE ?").arg(value);
        // A value text of "3" gives a pattern of three spaces between two % signs, which also
        // matches values with longer runs.
        params << QLatin1Char('%') + spaceRunOf(r.valueText) + QLatin1Char('%');
        blockRestriction = true;
        break;
    // Other kinds leave the whole read visible even when a block is chosen, because
    // blockRestriction stays false.
    default:
        break;
    }
    if (blockRestriction && !r.block.isEmpty()) {
        sql += QStringLiteral(" AND %1=?").arg(block);
        params << r.block;
    }
}

Result<std::map<QString, QString>> fieldTitles(const Connection& dataDb, qint64 sheetId)
{
    auto rs = database().query(
        QStringLiteral("SELECT NAME, DESCR FROM T000MASTER WHERE MSTID=611 AND CRIT1=? ORDER BY ID"), dataDb,
        {sheetId});
    if (!rs) return rs.error();
    std::map<QString, QString> titles;
    // emplace keeps an existing key, so when a name occurs twice the row with the lowest ID wins.
    // A NULL description is skipped to let the caller fall back to the block name; an empty one is
    // kept as an empty title.
    for (; !rs->eof(); rs->moveNext())
        if (!rs->value(1).isNull()) titles.emplace(rs->value(0).toString(), rs->value(1).toString());
    return titles;
}

} // namespace

Result<std::vector<RecordValue>> recordValues(const OpenedValueStore& store, const Connection& dataDb,
                                              const RecordViewRequest& r)
{
    const bool server = store.isServer();
    QString sql;
    QVariantList params;
    const QString repeat = numberText(r.read.repeat);
    const QString readId = numberText(r.read.readId);
    if (server) {
        // Only table names are formatted into the text. Both branches select row identifier,
        // block, value and file name in this order, which the loop below reads by position.
        sql = QStringLiteral(
                  "SELECT V.VLID,V.BLKNM,V.RVAL,D.FILENM FROM %1 AS D INNER JOIN %2 AS V ON D.SRID=V.SRID "
                  "WHERE D.FRMID=? AND D.DUPID=? AND D.SHID=? AND D.SRID=?")
                  .arg(store.table("TBLDATA"), store.table("TBLVALUES"));
        params = {r.read.formId, repeat.toLongLong(), r.sheetId, readId.toLongLong()};
        addFilter(r, true, QStringLiteral("V.RVAL"), QStringLiteral("V.BLKNM"), QStringLiteral("V.QNO"), sql,
                  params);
        sql += QStringLiteral(" ORDER BY V.VLID");
    } else {
        sql = QStringLiteral(
            "SELECT ID,BLKNM,READVAL,FILENM FROM TBLDATA WHERE FRMID=? AND STN=? AND SHEETID=? "
            "AND SHEETREADID=?");
        params = {r.read.formId, repeat.toLongLong(), r.sheetId, readId.toLongLong()};
        // VAL(STS) stands where the server has V.QNO: the multi-marked checks compare it with 0.
        addFilter(r, false, QStringLiteral("READVAL"), QStringLiteral("BLKNM"), QStringLiteral("VAL(STS)"),
                  sql, params);
        // VAL sorts block "10" after "2", which a text order would not. Names without a leading
        // number, such as Info, count as 0 and come first, with ID settling ties.
        sql += QStringLiteral(" ORDER BY VAL(BLKNM), ID");
    }
    auto rs = database().query(sql, store.db, params);
    if (!rs) return rs.error();
    // Titles are loaded for a value database only. On the server the map stays empty, and each row
    // shows its block name as title.
    std::map<QString, QString> titles;
    if (!server) {
        auto loaded = fieldTitles(dataDb, r.sheetId);
        if (!loaded) return loaded.error();
        titles = std::move(*loaded);
    }
    std::vector<RecordValue> values;
    for (; !rs->eof(); rs->moveNext()) {
        RecordValue v;
        v.rowId = rs->value(0).toLongLong();
        v.block = rs->value(1).toString();
        v.value = rs->value(2).toString();
        v.fileName = rs->value(3).toString();
        auto title = titles.find(v.block);
        v.title = title == titles.end() ? v.block : title->second;
        values.push_back(std::move(v));
    }
    return values;
}

Result<QByteArray> storedSheetPicture(const OpenedValueStore& store, const ReadRecord& read)
{
    Database& db = database();
    const char* table = store.isServer() ? "TBLPHOTOS" : "TBLPHOTO";
    // The existence check needs the full table name, so the server's suffix is added by hand here,
    // while the query below gets its name from store.table.
    const QString name = QLatin1String(table) + (store.isServer() ? store.suffix : QString());
    Status failure;
    const bool exists = db.tableExists(name, store.db, &failure);
    db.takeSchemaFailure();
    // The failure is tested before exists; otherwise a lookup that failed would pass for a store
    // without pictures.
    if (!failure) return failure.error();
    if (!exists) return QByteArray();
    const qint64 readId = qint64(SqlDialect::leadingNumberSkippingBlanks(read.readId));
    auto rs =
        store.isServer()
            ? db.query(QStringLiteral("SELECT PIC FROM %1 WHERE SRID=? AND PTID=0").arg(store.table(table)),
                       store.db, {readId})
            : db.query(QStringLiteral("SELECT PIC FROM TBLPHOTO WHERE FRMID=? AND STN=? AND SHEETREADID=? "
                                      "AND PICTYPE=0"),
                       store.db,
                       {read.formId, qint64(SqlDialect::leadingNumberSkippingBlanks(read.repeat)), readId});
    if (!rs) return rs.error();
    // No picture row gives the same empty result as a missing table; callers see an error only
    // when the lookup or the query fails.
    if (rs->eof()) return QByteArray();
    return rs->value(0).toByteArray();
}

QStringList sheetImageCandidates(const QString& readFile, qint64 sheetId, FormType formType,
                                 const ReadRecord& read)
{
    if (readFile.isEmpty()) return {};
    // The file was named on the reading station, maybe with "\" folders.
    const int cut = std::max(readFile.lastIndexOf(QLatin1Char('/')), readFile.lastIndexOf(QLatin1Char('\\')));
    // Without a separator cut is -1, so the folder is empty and the file name is the whole text.
    const QString folder = readFile.left(cut + 1);
    const QString fileName = readFile.mid(cut + 1);
    // The dot is searched in the file name alone, so one in a folder name is not taken for the
    // start of an extension.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? fileName.mid(dot) : QString();
    const QString repeat = numberText(read.repeat);
    QStringList names;
    if (formType == FormType::TestWise) {
        const QString test = numberText(read.testId);
        names << test + QLatin1Char('_') + read.formId
              << test + QLatin1Char('_') + read.formId + QLatin1Char('_') + repeat;
    }
    const QString sheet = QString::number(sheetId);
    names << sheet + QLatin1Char('_') + read.formId
          << sheet + QLatin1Char('_') + read.formId + QLatin1Char('_') + repeat;
    // For "in/a1.jpg", sheet 101, form 345, repeat 1 and test 12, a test-wise list is
    // in/12_345.jpg, in/12_345_1.jpg, in/101_345.jpg, in/101_345_1.jpg.
    QStringList paths;
    for (const QString& n : names)
        paths << folder + n + extension;
    return paths;
}

QString findSheetImage(const QString& readFile, qint64 sheetId, FormType formType, const ReadRecord& read)
{
    for (const QString& path : sheetImageCandidates(readFile, sheetId, formType, read)) {
        // A form number can hold anything the reader read: keep to the folder.
        if (QFileInfo(path).fileName().isEmpty() || read.formId.contains(QLatin1Char('/'))) continue;
        // isFile is false for a folder as well as for a missing path, so the search then goes on
        // to the next name.
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

} // namespace vendrel
