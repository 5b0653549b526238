/*
 * Uploads one local layout to the layout server as a whole copy and tells the operator how it
 * ended. uploadLayout checks and asks first, then opens one server transaction in which
 * writeServerCopy tests the lock and writes the sheet row, its stamps, the lock type and the child
 * tables. Only the commit makes the copy count; after it the stamps go back to the local row. Once
 * the server is open, every return passes through one closing step that ends the exchange and its
 * progress bars.
 */
#include "designer/LayoutUpload.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/db/TransactionGuard.h"

namespace vendrel {

namespace {

// The sheet row's columns an upload writes; the stamps are the server's own.
const QStringList& uploadedSheetColumns()
{
    // SHEETID belongs to the list, so an insert gets its key and an update sets it to the value it
    // already has. A column is left out of the upload when either database lacks it.
    static const QStringList columns = {
        QStringLiteral("SHEETID"),   QStringLiteral("SHEETNM"),  QStringLiteral("BXWDTH"),
        QStringLiteral("BXHGHT"),    QStringLiteral("SHTWD"),    QStringLiteral("SHTHT"),
        QStringLiteral("BXDISTH"),   QStringLiteral("BXDISTV"),  QStringLiteral("MAXBLOCK"),
        QStringLiteral("SHEETTYPE"), QStringLiteral("SHEETDPI"), QStringLiteral("SHEETOPTS"),
        QStringLiteral("SHEETVALS"), QStringLiteral("SHTIMG1"),  QStringLiteral("SHTIMG2"),
        QStringLiteral("SHTPDF"),    QStringLiteral("SHTCDR"),   QStringLiteral("SHTSVG"),
        QStringLiteral("SHTOTH"),    QStringLiteral("C1S"),      QStringLiteral("C2S"),
        QStringLiteral("C3S"),       QStringLiteral("C4S"),      QStringLiteral("C5S"),
        QStringLiteral("C1N"),       QStringLiteral("C2N"),      QStringLiteral("C3N"),
        QStringLiteral("C4N"),       QStringLiteral("C5N"),      QStringLiteral("DTCREAT"),
        QStringLiteral("DTMODIF")};
    return columns;
}

// A server type above 99 marks a layout uploaded with the lock.
bool isLockedType(const QVariant& type)
{
    // Null, and text that is not a number, count as unlocked. The 101 that a locking upload writes
    // is locked; the designer's type 1 is not.
    return !type.isNull() && type.toDouble() > 99;
}

// Keeps a locked copy apart from a database error: the first ends as Refused, the second as
// Failed.
enum class ServerWrite
{
    Written,
    Locked
};

// The server's part of an upload, inside its transaction: the lock test
// on the held row, the sheet row in place, the stamps, the other tables
// replaced whole.
Result<ServerWrite> writeServerCopy(const Connection& local, const Connection& server, const Recordset& sheet,
                                    qint64 sheetId, bool lock, ProgressObserver* rowProgress)
{
    // On a server connection FOR UPDATE keeps the row locked until the transaction ends, so its
    // type cannot change between the test and the writes.
    const QString held = QStringLiteral("SELECT SHEETTYPE FROM T600SHEET WHERE SHEETID=?") +
                         (server.isServer() ? QStringLiteral(" FOR UPDATE") : QString());
    auto existing = database().query(held, server, {sheetId});
    if (!existing) return existing.error();
    const bool exists = !existing->eof();
    if (exists && isLockedType(existing->value(0))) return ServerWrite::Locked;
    existing->close();

    auto serverColumns = tableColumns(server, QStringLiteral("T600SHEET"));
    if (!serverColumns) return serverColumns.error();
    QStringList columns;
    QVariantList values;
    for (const QString& column : uploadedSheetColumns()) {
        // Names and values are added together, so each value meets its own placeholder.
        if (sheet.fieldIndex(column) < 0 || !serverColumns->contains(column, Qt::CaseInsensitive)) continue;
        columns << column;
        values << sheet.value(column);
    }
    QString sql;
    // An update leaves the server's other columns alone, among them the stamps of the first
    // upload. Columns SHEETID and SHEETNM give "SET SHEETID=?,SHEETNM=? WHERE SHEETID=?" with
    // three values, the key once more at the end.
    if (exists) {
        QStringList sets;
        for (const QString& c : columns)
            sets << c + QStringLiteral("=?");
        sql = QStringLiteral("UPDATE T600SHEET SET %1 WHERE SHEETID=?").arg(sets.join(QLatin1Char(',')));
        values << sheetId;
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql = QStringLiteral("INSERT INTO T600SHEET(%1) VALUES(%2)")
                  .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    if (Status s = database().execute(sql, server, values); !s) return s.error();
    // Comes after the row's write, so that a first upload has a row to stamp.
    if (Status s = stampExchange(server, QStringLiteral("UP"), sheetId); !s) return s.error();
    // Has to follow the sheet row, whose write puts the local type 1 into SHEETTYPE and would undo
    // the 101.
    if (lock) {
        if (Status s = database().execute(
                QStringLiteral("UPDATE T600SHEET SET SHEETTYPE=101 WHERE SHEETID=?"), server, {sheetId});
            !s)
            return s.error();
    }
    // Deleting before copying also removes server rows that the local layout no longer has.
    for (const LayoutTable& t : layoutChildTables()) {
        const QString table = QString::fromLatin1(t.table), where = QString::fromLatin1(t.where);
        if (Status s = database().execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), server,
                                          {sheetId});
            !s)
            return s.error();
        const NullCriteria nulls =
            table == QLatin1String("T000MASTER") ? NullCriteria::AsZero : NullCriteria::Keep;
        if (Status s = copyRows(local, server, table, where, {sheetId}, rowProgress, nulls); !s)
            return s.error();
    }
    return ServerWrite::Written;
}

} // namespace

ExchangeOutcome uploadLayout(const Connection& local, const LayoutServerSettings& serverSettings,
                             const LayoutUploadRequest& request, LayoutOperator& who,
                             ProgressObserver* layoutProgress, ProgressObserver* rowProgress)
{
    const auto notice = [&](const QString& text) { who.tell(text, MessageIcon::Warning); };
    const auto confirmed = [&](const QString& text) {
        return who.askYesNo(text, MessageDefaultButton::First) == MessageAnswer::Yes;
    };
    if (!request.sheetId) {
        who.tell(languageText(326, QStringLiteral("SELECT SHEET LAYOUT FIRST!")), MessageIcon::None);
        return ExchangeOutcome::Refused;
    }
    const qint64 sheetId = *request.sheetId;
    // The server is reached first: an unreachable one is told before any question.
    auto server = openLayoutServer(serverSettings, who);
    // Returns without finish: there is no connection to end and the bars are not shown yet.
    if (!server) return ExchangeOutcome::Failed;
    const auto finish = [&](ExchangeOutcome outcome) {
        endLayoutExchange(*server, layoutProgress, rowProgress);
        return outcome;
    };
    showExchangeBars(layoutProgress, rowProgress);
    auto sheet = database().query(QStringLiteral("SELECT * FROM T600SHEET WHERE SHEETTYPE=1 AND SHEETID=?"),
                                  local, {sheetId});
    if (!sheet) {
        reportExchangeFailure(QStringLiteral("DGN-UPLOAD"), sheet.error(), sheetId, who);
        return finish(ExchangeOutcome::Failed);
    }
    // A layout of another type finds no row, and one from another site has a different prefix;
    // both get the same notice.
    if (sheet->eof() || exchangePrefixOf(sheetId) != request.siteCode) {
        notice(languageText(393, QStringLiteral("NO SHEET LAYOUTS FOR UPLOAD!")));
        return finish(ExchangeOutcome::Refused);
    }
    const QString named = QStringLiteral("[") + sheet->text(QStringLiteral("SHEETNM")) + QStringLiteral("] ");
    if (!confirmed(named + languageText(394, QStringLiteral("SHEET LAYOUT WILL BE UPLOADED, CONTINUE?"))))
        return finish(ExchangeOutcome::Declined);
    if (request.lock &&
        !confirmed(
            languageText(396, QStringLiteral("SHEET WILL BE LOCKED, IT'S NOT BE UPLOADED AGAIN, CONTINUE?"))))
        return finish(ExchangeOutcome::Declined);
    startProgress(layoutProgress, 1);

    // Begun after both questions, so the server's row is not held while the operator decides.
    TransactionGuard transaction(*server, TransactionMode::Immediate);
    if (!transaction.active()) {
        reportExchangeFailure(QStringLiteral("DGN-UPLOAD"), transaction.error(), sheetId, who);
        return finish(ExchangeOutcome::Failed);
    }
    auto written = writeServerCopy(local, *server, *sheet, sheetId, request.lock, rowProgress);
    if (written && *written == ServerWrite::Locked) {
        // Rolled back before the notice, so the row is not held while the message stands open.
        transaction.rollback();
        notice(named + languageText(397, QStringLiteral("SHEET LAYOUT LOCKED, CANNOT BE UPLOAD!")));
        return finish(ExchangeOutcome::Refused);
    }
    // commit() runs only when the copy was written; the error reported is then the commit's,
    // otherwise the one from writing.
    if (!written || !transaction.commit()) {
        reportExchangeFailure(QStringLiteral("DGN-UPLOAD"), written ? transaction.error() : written.error(),
                              sheetId, who);
        return finish(ExchangeOutcome::Failed);
    }
    // The server's copy is complete; the local row only learns its stamps.
    if (Status s = copyStampsBack(*server, local, QStringLiteral("UP"), sheetId); !s)
        reportExchangeFailure(QStringLiteral("DGN-UPLOAD"), s.error(), sheetId, who);
    if (layoutProgress) layoutProgress->progress(1, 1, QString());
    notice(
        languageText(398, QStringLiteral("SHEET LAYOUT [%1] UPLOADED SUCCESSFULLY!").arg(request.listText)));
    // A failure to copy the stamps back was reported above but does not change the outcome, since
    // the server's copy is already committed.
    return finish(ExchangeOutcome::Done);
}

} // namespace vendrel
