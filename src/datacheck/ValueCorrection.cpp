/*
 * Applies one typed correction to a stored read and, for the Info and Info1 rows, carries it over
 * into the read's form number or test identifier. Checks on the text come first and need no
 * database. One transaction then spans the checks against stored rows and all updates, and every
 * refusal or error returns before the commit. Callers must go on with the returned identity, since
 * after a changed form number the old one no longer finds the read.
 */
#include "datacheck/ValueCorrection.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QRegularExpression>

namespace vendrel {

namespace {

Error refusal(int number, const char* english)
{
    return Error(number, languageText(number, QString::fromLatin1(english)));
}

// Gives the first column of the first row, or 0 without a row. A failed query stays an error, so
// it cannot be mistaken for "none found".
Result<qint64> count(const Connection& db, const QString& sql, const QVariantList& params)
{
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    return rs->eof() ? 0 : rs->value(0).toLongLong();
}

} // namespace

Result<ReadRecord> applyValueEdit(const OpenedValueStore& store, const ValueEdit& edit)
{
    Database& db = database();
    const bool server = store.isServer();
    // This copy keeps the old identity while the statements below still search by it; each part is
    // changed only after its update has succeeded.
    ReadRecord read = edit.read;
    const qint64 repeat = qint64(SqlDialect::leadingNumberSkippingBlanks(read.repeat));
    const qint64 readId = qint64(SqlDialect::leadingNumberSkippingBlanks(read.readId));
    const QString& v = edit.value;

    // The value column holds at most its size, on every row, the Info and
    // Info1 rows included: a longer text is refused before anything else.
    if (v.size() > ValueColumnSize) return refusal(CorrectionMessage::TextTooLarge, "Text too large!");
    // Set for the Info1 row only, and used further down to choose the test identifier branch.
    std::optional<qint64> testId;
    if (edit.block == QLatin1String("Info")) {
        if (v.isEmpty()) return refusal(CorrectionMessage::InvalidFormNo, "INVALID FORM NO!");
    } else if (edit.block == QLatin1String("Info1")) {
        // Fifteen digits at most keep the number well within qint64. " 42 " is accepted as 42,
        // while "0" passes the pattern and is refused by the comparison that follows.
        static const QRegularExpression whole(QStringLiteral("^\\s*[0-9]{1,15}\\s*$"));
        if (!whole.match(v).hasMatch() || v.trimmed().toLongLong() <= 0)
            return refusal(CorrectionMessage::InvalidTestId, "INVALID TEST ID!");
        testId = v.trimmed().toLongLong();
    }

    // Opened before the presence check, so that this check, the search for duplicates and the
    // updates belong to one transaction.
    TransactionGuard guard(store.db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();

    // The read and the row must still be there as listed.
    auto present =
        server ? count(store.db,
                       QStringLiteral("SELECT COUNT(*) FROM %1 AS D INNER JOIN %2 AS V ON D.SRID=V.SRID "
                                      "WHERE D.SRID=? AND D.FRMID=? AND D.DUPID=? AND V.VLID=?")
                           .arg(store.table("TBLDATA"), store.table("TBLVALUES")),
                       {readId, read.formId, repeat, edit.rowId})
               : count(store.db,
                       QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE ID=? AND FRMID=? AND STN=? AND "
                                      "SHEETID=? AND SHEETREADID=?"),
                       {edit.rowId, read.formId, repeat, edit.sheetId, readId});
    if (!present) return present.error();
    // The count ties the row identifier to the read's identity, so it is also 0 when the row
    // exists but belongs to another read.
    if (*present == 0)
        return Error(
            CorrectionMessage::ReadGone,
            QStringLiteral("This read is no longer stored as listed (another station changed or deleted "
                           "it). Nothing was written; search again."));

    if (edit.block == QLatin1String("Info")) {
        // A new number must be free: no other read of the sheet carries it.
        // Retyping the read's own number makes it the primary read (repeat
        // index 0), which it cannot become while another read holds that
        // place: the store keeps one primary read of a number.
        const bool ownNumber = v == read.formId;
        // Only a read with repeat index 0 that keeps its number skips the search, as its identity
        // does not change. Read 345 with index 2 retyped as 345 is refused only if another read
        // holds 345 with index 0; retyped as 346, it is refused if another read has 346 under any
        // index.
        if (!ownNumber || repeat != 0) {
            const QString primaryOnly =
                ownNumber ? QStringLiteral(" AND %1=0").arg(QLatin1String(server ? "DUPID" : "STN"))
                          : QString();
            auto others =
                server
                    ? count(store.db,
                            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE FRMID=? AND SHID=? AND SRID<>?%2")
                                .arg(store.table("TBLDATA"), primaryOnly),
                            {v, edit.sheetId, readId})
                    : count(store.db,
                            QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID=? AND SHEETID=? AND "
                                           "SHEETREADID<>?%1")
                                .arg(primaryOnly),
                            {v, edit.sheetId, readId});
            if (!others) return others.error();
            if (*others > 0) return refusal(CorrectionMessage::DuplicateFormNo, "DUPLICATE FORM NO!");
        }
        Status renamed;
        if (server) {
            // On the server the SRID alone finds the read, and it stays the same when the form
            // number changes.
            renamed = db.execute(
                QStringLiteral("UPDATE %1 SET FRMID=?,DUPID=0 WHERE SRID=?").arg(store.table("TBLDATA")),
                store.db, {v, readId});
        } else {
            // The new number comes first, for SET, then the old identity, for WHERE. TBLDATA
            // repeats the identity on each value row, so the update has to reach all rows of the
            // read; the same list serves the picture table.
            const QVariantList where{v, read.formId, repeat, edit.sheetId, readId};
            renamed =
                db.execute(QStringLiteral("UPDATE TBLDATA SET FRMID=?,STN=0 WHERE FRMID=? AND STN=? AND "
                                          "SHEETID=? AND SHEETREADID=?"),
                           store.db, where);
            Status failure;
            // The picture table is looked up only after a successful rename. If the rename failed,
            // failure is left untouched and the error is returned further down from renamed.
            const bool pictures = renamed && db.tableExists(QStringLiteral("TBLPHOTO"), store.db, &failure);
            db.takeSchemaFailure();
            if (!failure) return failure.error();
            if (pictures)
                renamed =
                    db.execute(QStringLiteral("UPDATE TBLPHOTO SET FRMID=?,STN=0 WHERE FRMID=? AND STN=? AND "
                                              "SHEETID=? AND SHEETREADID=?"),
                               store.db, where);
        }
        if (!renamed) return renamed.error();
        read.formId = v;
        read.repeat = QStringLiteral("0");
    } else if (testId) {
        // In a value database C1N is set on every row of the read, not just on the edited one.
        Status moved =
            server ? db.execute(
                         QStringLiteral("UPDATE %1 SET TESTID=? WHERE SRID=?").arg(store.table("TBLDATA")),
                         store.db, {*testId, readId})
                   : db.execute(
                         QStringLiteral("UPDATE TBLDATA SET C1N=? WHERE FRMID=? AND STN=? AND SHEETID=? AND "
                                        "SHEETREADID=?"),
                         store.db, {*testId, read.formId, repeat, edit.sheetId, readId});
        if (!moved) return moved.error();
        // The identity takes the parsed number, without the blanks or leading zeros that were
        // typed.
        read.testId = QString::number(*testId);
    }
    // The row identifier is not touched by the updates above, so it still finds the row after a
    // rename. The text is stored as typed: " 42 " keeps its blanks here although the test
    // identifier became 42.
    Status written =
        server ? db.execute(QStringLiteral("UPDATE %1 SET RVAL=? WHERE VLID=?").arg(store.table("TBLVALUES")),
                            store.db, {v, edit.rowId})
               : db.execute(QStringLiteral("UPDATE TBLDATA SET READVAL=? WHERE ID=?"), store.db,
                            {v, edit.rowId});
    if (!written) return written.error();
    // The new identity is handed out only after the commit has succeeded; a failed commit is
    // returned as an error.
    if (!guard.commit()) return guard.error();
    return read;
}

} // namespace vendrel
