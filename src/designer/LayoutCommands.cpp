/*
 * Copies and deletes stored sheet layouts in the database. Both commands make their checks and
 * talk to the operator first and open a transaction only afterwards, so no dialog waits inside
 * one. A stop by a check or by the operator comes back as an empty optional or false; a database
 * failure or a missing source row comes back as an Error. The changes to the sheet row, blocks,
 * printed elements and T000MASTER settings share one transaction, and nothing is kept unless its
 * commit succeeds.
 */
#include "designer/LayoutCommands.h"

#include "core/Database.h"
#include "core/Language.h"
#include "designer/LayoutIdentifiers.h"
#include "designer/LayoutStore.h"
#include "platform/db/TransactionGuard.h"

namespace vendrel {

namespace {

constexpr int MaxTitleLength = 255;

// SHEETID, SHEETNM and SHEETTYPE are left out because duplicateLayout supplies them itself. The
// same text serves as INSERT and SELECT list, so the columns pair up by position; a column not
// named here does not reach the copy.
const QString kSheetColumns = QStringLiteral(
    "BXWDTH,BXHGHT,SHTWD,SHTHT,BXDISTH,BXDISTV,MAXBLOCK,SHEETDPI,SHEETOPTS,SHEETVALS,SHTIMG1,SHTIMG2,SHTPDF,"
    "SHTCDR,SHTSVG,SHTOTH,UPTM1,UPIP1,DWTM1,DWIP1,C1S,C2S,C3S,C4S,C5S,C1N,C2N,C3N,C4N,C5N,DTCREAT,DTMODIF");
// SHEETID must not appear here or in kDesignColumns: copyRows puts it in front of the list with
// the new identifier.
const QString kBlockColumns = QStringLiteral("BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKOPTS,"
                                             "BLKVALS,BLKOTH,BLKIMG,C1S,C2S,C3S,C4S,C5S,C1N,C2N,"
                                             "C3N,C4N,C5N,BOXWDTH,BOXHGHT,SHTWDTH,SHTHGHT,BXDISTH,BXDISTV");
const QString kDesignColumns = QStringLiteral(
    "BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKOPTS,BLKVALS,BLKIMAGE,DGNOTH,C1S,C2S,C3S,C4S,C5S,C1N,"
    "C2N,C3N,C4N,C5N");

void selectLayoutFirst(LayoutOperator& who)
{
    who.tell(languageText(374, QStringLiteral("SELECT SHEET LAYOUT!")), MessageIcon::Warning);
}

// Copies the rows of one table to the new identifier inside the database.
Status copyRows(const Connection& db, const QString& table, const QString& columns, qint64 from, qint64 to)
{
    // The first placeholder is the new identifier and the second the source's, so the parameters
    // run opposite to the function's own order. Table and column names cannot be bound and are set
    // into the text.
    return database().execute(
        QStringLiteral("INSERT INTO %1(SHEETID,%2) SELECT ?,%2 FROM %1 WHERE SHEETID=?").arg(table, columns),
        db, {to, from});
}

} // namespace

QString proposedCopyTitle(const QString& listText, qint64 sheetId)
{
    QString title = listText;
    // For identifier 12 the list text "12-Algebra" becomes "Algebra", and the offered title
    // "Algebra Copy".
    title.remove(QString::number(sheetId) + QLatin1Char('-'));
    return title + QStringLiteral(" Copy");
}

Result<std::optional<qint64>> duplicateLayout(const Connection& db, const DuplicateRequest& request,
                                              LayoutOperator& who)
{
    if (!request.sourceId) {
        selectLayoutFirst(who);
        return std::optional<qint64>();
    }
    const qint64 source = *request.sourceId;
    auto row =
        database().query(QStringLiteral("SELECT SHEETTYPE FROM T600SHEET WHERE SHEETID=?"), db, {source});
    if (!row) return row.error();
    if (row->eof())
        return Error(-1, QStringLiteral("Layout %1 is not stored: it has no sheet row.").arg(source));
    // A null type passes: only a stored 0 marks the old format.
    if (!row->isNull(QStringLiteral("SHEETTYPE")) && row->value(QStringLiteral("SHEETTYPE")).toInt() == 0) {
        who.tell(QStringLiteral("Layout %1 is in the old format: it cannot be copied.").arg(source),
                 MessageIcon::Warning);
        return std::optional<qint64>();
    }
    QString title = request.title;
    // Goes before both title checks, so a title of nothing but apostrophes counts as empty, and
    // one of 256 characters with a single apostrophe still fits. Blanks are trimmed for the test
    // only; the title is stored with them.
    title.remove(QLatin1Char('\''));
    if (title.trimmed().isEmpty()) return std::optional<qint64>();
    if (title.size() > MaxTitleLength) {
        who.tell(QStringLiteral("The title is %1 characters long; a layout title holds at most %2.")
                     .arg(title.size())
                     .arg(MaxTitleLength),
                 MessageIcon::Warning);
        return std::optional<qint64>();
    }

    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    auto copy = LayoutIds::insertNewLayout(db, request.siteCode, [&](qint64 id) -> Status {
        // A designer layout with the source's times and first exchange
        // stamps. The last upload and download (UPTM2, UPIP2, DWTM2, DWIP2)
        // stay empty: the gallery shows them as this layout's, and the
        // server has never seen the copy.
        if (Status s =
                database().execute(QStringLiteral("INSERT INTO T600SHEET(SHEETID,SHEETNM,SHEETTYPE,%1) "
                                                  "SELECT ?,?,1,%1 FROM T600SHEET WHERE SHEETID=?")
                                       .arg(kSheetColumns),
                                   db, {id, title, source});
            !s)
            return s;
        if (Status s = copyRows(db, QStringLiteral("T600BLOCK"), kBlockColumns, source, id); !s) return s;
        // Limited to the new identifier, so the source keeps its own shape codes.
        if (Status s = database().execute(
                QStringLiteral("UPDATE T600BLOCK SET SHAPE=0 WHERE SHAPE=1 AND SHEETID=?"), db, {id});
            !s)
            return s;
        if (Status s = copyRows(db, QStringLiteral("T600DESIGN"), kDesignColumns, source, id); !s) return s;
        // Settings rows belong to a layout through CRIT1. The copy takes them with ID, NAME and
        // MSTID unchanged and only CRIT1 swapped.
        return database().execute(
            QStringLiteral(
                "INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,CRIT6,DT1,DT2,DESCR) "
                "SELECT ID,NAME,MSTID,?,CRIT2,CRIT3,CRIT4,CRIT5,CRIT6,DT1,DT2,DESCR FROM T000MASTER "
                "WHERE MSTID IN (611,612,613) AND CRIT1=?"),
            db, {double(id), double(source)});
    });
    if (!copy) return copy.error();
    if (!tx.commit()) return tx.error();
    return std::optional<qint64>(*copy);
}

Result<bool> deleteLayout(const Connection& db, std::optional<qint64> sheetId, const QString& listText,
                          LayoutOperator& who)
{
    if (!sheetId) {
        selectLayoutFirst(who);
        return false;
    }
    const qint64 id = *sheetId;
    QString title = listText;
    title.remove(QString::number(id) + QLatin1Char('-'));
    const MessageAnswer answer = who.askYesNo(languageText(392, QStringLiteral("DELETE SHEET LAYOUT")) +
                                                  QStringLiteral(" [") + title + QStringLiteral("]?"),
                                              MessageDefaultButton::First);
    if (answer == MessageAnswer::No) return false;

    // GROUP BY names a test once however many answer rows it has. EXID<>0 leaves out rows with 0
    // or null, which do not hold the layout back.
    auto tests = database().query(
        QStringLiteral("SELECT EXID FROM T603ANSWER WHERE EXID<>0 AND SHEETID=? GROUP BY EXID ORDER BY EXID"),
        db, {id});
    if (!tests) return tests.error();
    QString used;
    for (; !tests->eof(); tests->moveNext())
        used += tests->text(QStringLiteral("EXID")) + QLatin1Char(',');
    if (!used.isEmpty()) {
        who.tell(languageText(476, QStringLiteral("SHEET LAYOUT USED IN TEST ID(S):") + used +
                                       QStringLiteral(".\r\nCANNOT DELETE!")),
                 MessageIcon::Warning);
        return false;
    }

    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    for (const char* table : {"T600BLOCK", "T600DESIGN", "T600SHEET"})
        if (Status s = database().execute(
                QStringLiteral("DELETE FROM %1 WHERE SHEETID=?").arg(QLatin1String(table)), db, {id});
            !s)
            return s.error();
    if (Status s = database().execute(
            QStringLiteral("DELETE FROM T000MASTER WHERE MSTID IN (611,612,613) AND CRIT1=?"), db,
            {double(id)});
        !s)
        return s.error();
    // Recorded before the commit, in the same transaction as the deletes, so the note of the
    // number and the loss of the layout take effect together.
    if (Status s = LayoutIds::rememberGivenId(db, id); !s) return s.error();
    if (!tx.commit()) return tx.error();
    return true;
}

} // namespace vendrel
