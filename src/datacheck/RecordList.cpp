/*
 * Builds and runs the query behind each check of the read data and turns its rows into a record
 * list. listRecords picks one of two builders by the kind of store; both take the same request and
 * give SQL text with parameters bound by position, so text and parameters must grow in step. The
 * columns come as form, repeat, test, read, followed by the block's value when the statement says
 * so. The tag of a row leads back to its read through recordOfTag.
 */
#include "datacheck/RecordList.h"

#include "core/Database.h"
#include "core/Language.h"
#include "datacheck/CheckKinds.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <cmath>

namespace vendrel {

namespace {

constexpr int MaxValueLength = 255;
// Spliced into the SQL text after IN or NOT IN, hence the parentheses and quotes; it is not a
// bound value.
const QString HeaderBlocks = QStringLiteral("('Info','Info1','Info2','Info3')");

// One query ready to run. params holds a value for each placeholder, in the order in which they
// stand in the text.
struct Statement
{
    QString sql;
    QVariantList params;
    // Set when the query selects the block's value as fifth column; listRecords reads that column
    // only then.
    bool blockValues = false;
};

// 15 significant digits keep whole numbers plain: a Double 1234567 gives "1234567", where the
// default of 6 digits would give "1.23457e+06". Null becomes an empty text.
QString text(const QVariant& v)
{
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// The registered identifiers, copied into a temporary table of the value
// database's connection, so that the check is one statement over any number.
Result<bool> copyRegisteredIdentifiers(const Connection& valueDb, const RegisteredIdentifiers& source)
{
    Database& db = database();
    auto rs = source.members ? db.query(QStringLiteral("SELECT REFID FROM T007MEMBER WHERE MODID=?"),
                                        source.db, {source.memberModule})
                             : db.query(QStringLiteral("SELECT STID FROM T609STUDENT"), source.db);
    if (!rs) return rs.error();
    Status made =
        db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS DCREGISTERED (ID TEXT)"), valueDb);
    // The temporary table outlives this call on the same connection, so the identifiers of an
    // earlier check must go first.
    if (made) made = db.execute(QStringLiteral("DELETE FROM DCREGISTERED"), valueDb);
    if (!made) return made.error();
    TransactionGuard guard(valueDb);
    if (!guard.active()) return guard.error();
    BulkStatement insert(valueDb, QStringLiteral("INSERT INTO DCREGISTERED (ID) VALUES (?)"));
    bool any = false;
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant id = rs->value(0);
        // A Null is not copied and does not set any, so a source of nothing but Nulls counts as
        // nobody registered.
        if (id.isNull()) continue;
        if (Status st = insert.run({id.toString()}); !st) return st.error();
        any = true;
    }
    if (!guard.commit()) return guard.error();
    return any;
}

// Whether the chosen block is the form identifier's ("Info", or no block chosen).
bool formBlockChosen(const RecordRequest& r)
{
    return r.block.isEmpty() || r.block == QLatin1String("Info");
}

// The key length check's condition, on the lengths the chosen block governs:
// the form identifier's (blocks Info, Info2) and the sorter's (Info1, Info3);
// with no block chosen, both. A length of 0 is not set and checks nothing.
// Empty for a block that governs neither: the base statement lists every read.
QString keyLengthCondition(const RecordRequest& r, const QString& formIdLengthDiffers,
                           const QString& sorterLengthDiffers, QVariantList& params)
{
    const bool noBlock = r.block.isEmpty();
    const bool formBlocks = noBlock || r.block == QLatin1String("Info") || r.block == QLatin1String("Info2");
    const bool sorterBlocks =
        noBlock || r.block == QLatin1String("Info1") || r.block == QLatin1String("Info3");
    if (!formBlocks && !sorterBlocks) return {};
    QStringList parts;
    // Each part adds its placeholder and its length together. With no block, form length 8 and
    // sorter length 5, both parts are joined by OR and params gain 8, then 5; with sorter length 0
    // only the form part and the 8 remain.
    if (formBlocks && r.formIdLength > 0) {
        parts << formIdLengthDiffers;
        params << r.formIdLength;
    }
    if (sorterBlocks && r.sorterLength > 0) {
        parts << sorterLengthDiffers;
        params << r.sorterLength;
    }
    // The parentheses keep the OR within the sheet's condition; without them the second part would
    // match reads of other sheets. When no governed length is set, the condition is false for each
    // row and the list stays empty.
    return parts.isEmpty() ? QStringLiteral(" AND 1=0")
                           : QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The value database's statements (TBLDATA, one row per block of a read).
Result<Statement> valueDatabaseStatement(const OpenedValueStore& store, const RecordRequest& r)
{
    Statement s;
    // DISTINCT folds the block rows of a read into one list row. The checks append their
    // conditions with AND, and the order goes on last.
    s.sql = QStringLiteral("SELECT DISTINCT FRMID,STN,C1N,SHEETREADID FROM TBLDATA WHERE SHEETID=?");
    s.params = {r.sheetId};
    const QString order = QStringLiteral(" ORDER BY SHEETREADID");
    const bool noBlock = r.block.isEmpty();
    auto blockCondition = [&] {
        if (noBlock) return;
        s.sql += QStringLiteral(" AND BLKNM=?");
        s.params << r.block;
    };
    if (r.allReads) {
        s.sql += order;
        return s;
    }
    switch (r.kind) {
    case CheckKind::ShowAll:
        break;
    case CheckKind::Duplicates:
        if (formBlockChosen(r)) {
            // Only Info rows are counted; with all block rows, a single read would already look
            // repeated. A form with reads 11 and 12 counts 2, and both are listed.
            s.sql +=
                QStringLiteral(" AND FRMID IN (SELECT FRMID FROM TBLDATA WHERE SHEETID=? AND BLKNM='Info' "
                               "GROUP BY FRMID HAVING COUNT(SHEETREADID)>1) AND BLKNM='Info'");
            s.params << r.sheetId;
        } else {
            // The parameters are sheet, sheet, block, block, the first one set at the start. The
            // outer BLKNM keeps out reads that hold the repeated value in some other block.
            s.sql +=
                QStringLiteral(" AND READVAL IN (SELECT READVAL FROM TBLDATA WHERE SHEETID=? AND BLKNM=? "
                               "GROUP BY READVAL HAVING COUNT(SHEETREADID)>1) AND BLKNM=?");
            s.params << r.sheetId << r.block << r.block;
        }
        break;
    case CheckKind::Unregistered: {
        auto any = copyRegisteredIdentifiers(store.db, r.registered);
        if (!any) return any.error();
        if (!*any) break; // nobody registered: every read is listed
        const bool form = formBlockChosen(r);
        // For a block other than Info the value itself is the identifier. Without the BLKNM
        // condition, an answer not found among the identifiers would list its read.
        s.sql +=
            QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM DCREGISTERED R WHERE R.ID=TBLDATA.%1) AND BLKNM=?")
                .arg(form ? QStringLiteral("FRMID") : QStringLiteral("READVAL"));
        s.params << (form ? QStringLiteral("Info") : r.block);
        break;
    }
    case CheckKind::InvalidKeyLength:
        s.sql += keyLengthCondition(r, QStringLiteral("(BLKNM IN ('Info','Info2') AND LENGTH(READVAL)<>?)"),
                                    QStringLiteral("(BLKNM IN ('Info1','Info3') AND LENGTH(READVAL)<>?)"),
                                    s.params);
        break;
    case CheckKind::LeftBlocksOrder:
        // Replaces the base statement because the order needs a count per read: a read with 5
        // empty blocks comes before one with 2, and equal counts go by read number. listRecords
        // leaves CNT unread, as blockValues stays false.
        s.sql = QStringLiteral(
                    "SELECT FRMID,STN,C1N,SHEETREADID,COUNT(BLKNM) AS CNT FROM TBLDATA WHERE SHEETID=? "
                    "AND (LENGTH(READVAL)<=0 OR READVAL IS NULL) AND BLKNM NOT IN ") +
                HeaderBlocks +
                QStringLiteral(" GROUP BY FRMID,STN,C1N,SHEETREADID ORDER BY COUNT(BLKNM) DESC, SHEETREADID");
        return s;
    case CheckKind::BlankBlock:
        s.sql += QStringLiteral(" AND (LENGTH(READVAL)<=0 OR READVAL IS NULL)");
        blockCondition();
        break;
    case CheckKind::ValueContains:
        // The condition must bring exactly one placeholder, for the value text; the block's own
        // follows it.
        s.sql += QStringLiteral(" AND ") + valueCheckCondition(r.kind, QStringLiteral("READVAL"));
        s.params << r.valueText;
        blockCondition();
        break;
    case CheckKind::ValueEquals:
        s.sql += QStringLiteral(" AND ") + valueCheckCondition(r.kind, QStringLiteral("READVAL"));
        s.params << r.valueText;
        blockCondition();
        break;
    case CheckKind::MultiMarkedQuestions:
    case CheckKind::MultiMarkedBlocks:
        // Both kinds look for values longer than one character, such as "AB". VAL(STS) tells them
        // apart, so a row falls under one kind and not the other.
        s.sql += QStringLiteral(" AND BLKNM NOT IN ") + HeaderBlocks +
                 QStringLiteral(" AND LENGTH(READVAL)>1 AND ") +
                 (r.kind == CheckKind::MultiMarkedQuestions ? QStringLiteral("VAL(STS)<>0")
                                                            : QStringLiteral("VAL(STS)=0"));
        break;
    case CheckKind::SpaceInValue:
        s.sql += QStringLiteral(" AND READVAL LIKE ?");
        // For a value text of 2 the pattern is two spaces between percent signs, which finds
        // longer runs too.
        s.params << QLatin1Char('%') + spaceRunOf(r.valueText) + QLatin1Char('%');
        blockCondition();
        break;
    default:
        return Error(-1, QStringLiteral("Unknown check %1.").arg(r.kind));
    }
    s.sql += order;
    return s;
}

// The server's statements (TBLDATA one row per read, TBLVALUES one per block value).
Result<Statement> serverStatement(const OpenedValueStore& store, const RecordRequest& r)
{
    const QString data = store.table("TBLDATA");
    const QString values = store.table("TBLVALUES");
    Statement s;
    s.sql = QStringLiteral("SELECT DISTINCT FRMID,DUPID,TESTID,SRID FROM %1 AS D WHERE SHID=?").arg(data);
    s.params = {r.sheetId};
    const QString order = QStringLiteral(" ORDER BY SRID");
    const bool noBlock = r.block.isEmpty();
    // A condition on the read's values, inside a subquery of TBLVALUES.
    auto valueCondition = [&](const QString& condition, const QVariantList& params) {
        // The block test goes into the same subquery so that one value row must meet both. Apart,
        // the condition could hold in one block while the name matched another. The condition's
        // parameters come before the block, as in the text.
        s.sql += QStringLiteral(" AND SRID IN (SELECT SRID FROM %1 WHERE %2").arg(values, condition);
        s.params << params;
        if (!noBlock) {
            s.sql += QStringLiteral(" AND BLKNM=?");
            s.params << r.block;
        }
        s.sql += QLatin1Char(')');
    };
    // The block statements of kinds 1 and 2: one row per read with the block's value.
    auto blockValueStatement = [&](const QString& condition, const QVariantList& params) {
        // The join's placeholder stands before that of SHID, so params holds the block, then the
        // sheet, then what the condition needs. Sorting by RVAL puts equal values next to each
        // other.
        s.sql = QStringLiteral("SELECT FRMID,DUPID,TESTID,D.SRID,RVAL FROM %1 AS D INNER JOIN %2 AS V "
                               "ON D.SRID=V.SRID AND V.BLKNM=? WHERE SHID=? AND %3 "
                               "ORDER BY RVAL,FRMID,DUPID,TESTID,D.SRID")
                    .arg(data, values, condition);
        s.params = QVariantList{r.block, r.sheetId} + params;
        s.blockValues = true;
    };
    if (r.allReads) {
        s.sql += order;
        return s;
    }
    switch (r.kind) {
    case CheckKind::ShowAll:
        break;
    case CheckKind::Duplicates:
        if (formBlockChosen(r)) {
            s.sql +=
                QStringLiteral(" AND FRMID IN (SELECT FRMID FROM %1 GROUP BY FRMID HAVING COUNT(SRID)>1)")
                    .arg(data);
        } else {
            blockValueStatement(QStringLiteral("RVAL IN (SELECT RVAL FROM %1 WHERE BLKNM=? GROUP BY RVAL "
                                               "HAVING COUNT(SRID)>1)")
                                    .arg(values),
                                {r.block});
            // The statement already ends in its own ORDER BY; going on would append a second one.
            return s;
        }
        break;
    case CheckKind::Unregistered: {
        // A failed lookup, a missing candidate table and an empty one each return their own error.
        Status failure;
        const bool exported = database().tableExists(QStringLiteral("T609STUDENT"), store.db, &failure);
        database().takeSchemaFailure();
        if (!failure) return failure.error();
        if (!exported)
            return Error(1175, languageText(1175, QStringLiteral("CANDIDATE RECORDS NOT EXPORTED TO SQL!")));
        // One row is enough to show that the table is not empty. In the value database an empty
        // source lists every read; here it ends in an error.
        auto any =
            database().query(QStringLiteral("SELECT ID FROM T609STUDENT ") + SqlDialect::limit(1), store.db);
        if (!any) return any.error();
        if (any->eof())
            return Error(1176, languageText(1176, QStringLiteral("CANDIDATE RECORDS NOT FOUND!")));
        // NOT EXISTS: a candidate row without an identifier hides nothing.
        if (formBlockChosen(r)) {
            s.sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM T609STUDENT S WHERE S.STID=D.FRMID)");
        } else {
            blockValueStatement(
                QStringLiteral("NOT EXISTS (SELECT 1 FROM T609STUDENT S WHERE S.STID=V.RVAL)"), {});
            return s;
        }
        break;
    }
    case CheckKind::InvalidKeyLength:
        // The sorter is TESTID here, cast to a whole number first so that no decimal part adds to
        // the length: 12345 counts 5.
        s.sql += keyLengthCondition(r, QStringLiteral("LENGTH(FRMID)<>?"),
                                    QStringLiteral("LENGTH(CAST(CAST(TESTID AS BIGINT) AS VARCHAR(255)))<>?"),
                                    s.params);
        break;
    case CheckKind::LeftBlocksOrder:
        s.sql =
            QStringLiteral("SELECT D.FRMID,D.DUPID,D.TESTID,D.SRID FROM %1 AS D INNER JOIN %2 AS V "
                           "ON D.SRID=V.SRID WHERE D.SHID=? AND V.BLKNM NOT IN ('Info','Info1') "
                           "AND (LENGTH(RVAL)=0 OR RVAL IS NULL) GROUP BY D.FRMID,D.DUPID,D.TESTID,D.SRID "
                           "ORDER BY COUNT(VLID) DESC, D.SRID")
                .arg(data, values);
        return s;
    case CheckKind::BlankBlock:
        valueCondition(QStringLiteral("(LENGTH(RVAL)=0 OR RVAL IS NULL)"), {});
        break;
    case CheckKind::ValueContains:
        valueCondition(valueCheckCondition(r.kind, QStringLiteral("RVAL")), {r.valueText});
        break;
    case CheckKind::ValueEquals:
        valueCondition(valueCheckCondition(r.kind, QStringLiteral("RVAL")), {r.valueText});
        break;
    case CheckKind::MultiMarkedQuestions:
    case CheckKind::MultiMarkedBlocks:
        // QNO separates the two kinds here, as VAL(STS) does in the value database.
        s.sql += QStringLiteral(
                     " AND SRID IN (SELECT SRID FROM %1 WHERE BLKNM NOT IN %2 AND LENGTH(RVAL)>1 AND %3)")
                     .arg(values, HeaderBlocks,
                          r.kind == CheckKind::MultiMarkedQuestions ? QStringLiteral("QNO<>0")
                                                                    : QStringLiteral("QNO=0"));
        break;
    case CheckKind::SpaceInValue:
        valueCondition(QStringLiteral("RVAL LIKE ?"),
                       {QLatin1Char('%') + spaceRunOf(r.valueText) + QLatin1Char('%')});
        break;
    default:
        return Error(-1, QStringLiteral("Unknown check %1.").arg(r.kind));
    }
    s.sql += order;
    return s;
}

} // namespace

QString ReadRecord::tag() const
{
    // recordOfTag splits by position, so both must keep this order. It differs from the
    // statements' columns, where the test stands before the read.
    return formId + QLatin1Char(';') + repeat + QLatin1Char(';') + readId + QLatin1Char(';') + testId;
}

ReadRecord recordOfTag(const QString& tag)
{
    const QStringList parts = tag.split(QLatin1Char(';'));
    ReadRecord r;
    // value() gives an empty text for a part that is not there, so a short tag can be split
    // without an index error.
    r.formId = parts.value(0);
    r.repeat = parts.value(1);
    r.readId = parts.value(2);
    r.testId = parts.value(3);
    return r;
}

QString spaceRunOf(const QString& valueText)
{
    const double value = SqlDialect::leadingNumberSkippingBlanks(valueText);
    // The number is rounded and kept within 1 to 255: 2.6 gives 3 spaces, 300 gives 255, zero or
    // less gives 1. The check below is for numbers such as 0.4, which are above zero but round to
    // 0.
    long long count = value > 0 ? std::llround(value) : 1;
    if (count < 1) count = 1;
    return QString(int(std::min<long long>(count, MaxValueLength)), QLatin1Char(' '));
}

std::vector<RecordColumn> recordColumns(FormType formType, bool blockValues)
{
    if (formType == FormType::SheetWise)
        return {
            {QStringLiteral("FORM NO"), 1500}, {QStringLiteral("STN"), 900}, {QStringLiteral("C1N"), 900}};
    // The numbers of the other columns shrink to make room for BVAL: 1300+505+450+900 is 3155, the
    // same sum as 1800+705+650 without it.
    if (blockValues)
        return {{QStringLiteral("ID"), 1300},
                {QStringLiteral("STN"), 505},
                {QStringLiteral("TID"), 450},
                {QStringLiteral("BVAL"), 900}};
    return {{QStringLiteral("ID"), 1800}, {QStringLiteral("STN"), 705}, {QStringLiteral("TID"), 650}};
}

Result<RecordListing> listRecords(const OpenedValueStore& store, const RecordRequest& request)
{
    if (!store.db.isOpen()) return Error(-1, QStringLiteral("The value store is not open."));
    auto statement =
        store.isServer() ? serverStatement(store, request) : valueDatabaseStatement(store, request);
    if (!statement) return statement.error();
    auto rs = database().query(statement->sql, store.db, statement->params);
    if (!rs) return rs.error();
    RecordListing listing;
    // With block Info the statement is the one without a block, but the column is still there.
    listing.blockValues =
        statement->blockValues ||
        (store.isServer() && !request.allReads && !request.block.isEmpty() &&
         (request.kind == CheckKind::Duplicates || request.kind == CheckKind::Unregistered));
    for (; !rs->eof(); rs->moveNext()) {
        ReadRecord r;
        r.formId = text(rs->value(0));
        r.repeat = text(rs->value(1));
        r.testId = text(rs->value(2));
        r.readId = text(rs->value(3));
        // Tests the statement's flag, not the listing's: with block Info on the server only the
        // listing's is set, the query has four columns, and the block value stays empty.
        if (statement->blockValues) r.blockValue = text(rs->value(4));
        listing.rows.push_back(std::move(r));
    }
    return listing;
}

Result<QStringList> firstReadBlocks(const OpenedValueStore& store, qint64 sheetId, bool headerBlocksOnly)
{
    QString sql;
    QVariantList params;
    const QString headers = headerBlocksOnly ? QStringLiteral(" AND BLKNM IN ") + HeaderBlocks : QString();
    if (store.isServer()) {
        const QString values = store.table("TBLVALUES");
        // With no read stored, MIN gives Null, the comparison matches nothing and the list comes
        // back empty.
        sql = QStringLiteral("SELECT BLKNM FROM %1 WHERE SRID=(SELECT MIN(SRID) FROM %1)%2 ORDER BY VLID")
                  .arg(values, headers);
    } else {
        sql = QStringLiteral(
                  "SELECT BLKNM FROM TBLDATA WHERE SHEETID=? AND SHEETREADID=(SELECT MIN(SHEETREADID) "
                  "FROM TBLDATA WHERE SHEETID=?)%1 ORDER BY ID")
                  .arg(headers);
        // One for the rows and one for the subquery, so that the lowest read number is sought
        // within this sheet.
        params = {sheetId, sheetId};
    }
    auto rs = database().query(sql, store.db, params);
    if (!rs) return rs.error();
    QStringList names;
    for (; !rs->eof(); rs->moveNext())
        names << rs->value(0).toString();
    return names;
}

} // namespace vendrel
