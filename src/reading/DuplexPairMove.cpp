/*
 * Deletes the stored rows of a failed duplex paper, and moves back-page rows out of the front
 * layout's tables into those of their own layout. The move has one driver, moveBackPages, which
 * groups the rows by layout (and test, for answer sheets) and calls three functions per group:
 * open the target, move the rows inside a transaction, close the target. moveServerBackPageRows
 * and moveBackPageRows supply those functions, one for suffixed server tables, the other for
 * SQLite files attached to the source connection. Their lambdas share local variables by
 * reference, so the order open, move, close matters. ValueDatabasePairStore puts the SQLite
 * variants behind the PairedSheetStore interface.
 */
#include "reading/DuplexPairMove.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/Errors.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reading/ReadSheetStores.h"
#include "schema/server/ServerTables.h"

#include <QFileInfo>

#include <functional>
#include <vector>

namespace vendrel {

namespace {

// copyShifted edits this text to build its SELECT: it looks for "ID,SHEETID" and ",SHEETREADID",
// so both pieces must stay in the list exactly so, without spaces. The unedited list names the
// INSERT columns, which keeps both sides in the same order.
const char* kDataColumns = "ID,SHEETID,FRMID,STN,STS,C1N,C1S,C2N,C2S,C3N,C3S,FILENM,READTIME,BLKNM,READVAL,"
                           "SHEETREADID";
// The same two pieces of text must stay here for copyShifted. There is no C1N column: the photo
// table carries the test number as text in STS.
const char* kPhotoColumns = "ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID";

// Reads the first column of the first row as a number. No row gives 0, while a failed query stays
// an error, so callers must check the result before they use the value.
Result<qint64> number(Connection& db, const QString& sql, const QVariantList& params = {})
{
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    return !rs->eof() ? rs->value(0).toLongLong() : 0;
}

} // namespace

// An existing table is left as it is, whatever its columns; only a missing one is created. The
// second statement runs only when the first succeeded.
Status ensureValueTables(Connection& db, const QString& schema)
{
    // A schema name cannot be a bound parameter, so it becomes part of the SQL text: "pairtarget"
    // gives "pairtarget.TBLDATA".
    const QString s = schema + QLatin1Char('.');
    if (Status st = database().executeDirect(
            QStringLiteral("CREATE TABLE IF NOT EXISTS ") + s +
                "TBLDATA (ID INTEGER CONSTRAINT PrimaryKey PRIMARY KEY, SHEETID INTEGER, "
                "FRMID VARCHAR(255), STN INTEGER, STS VARCHAR(255), C1N INTEGER, "
                "C1S VARCHAR(255), C2N INTEGER, C2S VARCHAR(255), C3N INTEGER, C3S VARCHAR(255), "
                "FILENM VARCHAR(255), READTIME VARCHAR(255), BLKNM VARCHAR(255), "
                "READVAL VARCHAR(255), SHEETREADID INTEGER)",
            db);
        !st)
        return st;
    return database().executeDirect(
        QStringLiteral("CREATE TABLE IF NOT EXISTS ") + s +
            "TBLPHOTO (ID INTEGER CONSTRAINT PrimaryKey PRIMARY KEY, SHEETID INTEGER, "
            "FRMID VARCHAR(255), STN INTEGER, STS VARCHAR(255), PICTYPE INTEGER, PIC BLOB, "
            "SHEETREADID INTEGER)",
        db);
}

// Builds the statements for one storage shape, then runs them all with the same parameter list.
// Finding no matching rows is a success.
Status deletePairRows(Connection& db, const PairDeletion& pair)
{
    QStringList statements;
    // The back layout is taken to be the number after the front one: base 231 deletes rows of 231
    // and 232. Every statement below must hold exactly these five placeholders in this order,
    // because the loop binds the same list to each.
    const QVariantList key{pair.baseSheetId, pair.baseSheetId + 1, pair.formId, pair.duplicate, pair.testId};
    if (pair.serverSuffix.isEmpty()) {
        statements << QStringLiteral(
                          "DELETE FROM TBLDATA WHERE SHEETID IN (?,?) AND FRMID=? AND STN=? AND C1N=?")
                   << QStringLiteral("DELETE FROM TBLPHOTO WHERE SHEETID IN (?,?) AND FRMID=? AND STN=? AND "
                                     "STS=CAST(? AS VARCHAR(255))");
    } else {
        // Table names go into the SQL text, so each must pass ident first. An empty name ends the
        // call before a transaction has begun.
        const QString data = SqlDialect::ident(QStringLiteral("TBLDATA") + pair.serverSuffix);
        const QString values = SqlDialect::ident(QStringLiteral("TBLVALUES") + pair.serverSuffix);
        const QString photos = SqlDialect::ident(QStringLiteral("TBLPHOTOS") + pair.serverSuffix);
        if (data.isEmpty() || values.isEmpty() || photos.isEmpty())
            return Error(
                5, QStringLiteral("The suffix \"%1\" names no read-data table.").arg(pair.serverSuffix));
        // Values and pictures carry only SRID, so their rows are found through the data table. The
        // subselect has the same five placeholders as the direct delete, which lets it share the
        // key.
        const QString sheets =
            QStringLiteral("SELECT SRID FROM %1 WHERE SHID IN (?,?) AND FRMID=? AND DUPID=? AND TESTID=?")
                .arg(data);
        // The data rows must go last: once they are deleted, the subselect finds no SRID and the
        // values and pictures would stay behind.
        statements << QStringLiteral("DELETE FROM %1 WHERE SRID IN (%2)").arg(values, sheets)
                   << QStringLiteral("DELETE FROM %1 WHERE SRID IN (%2)").arg(photos, sheets)
                   << QStringLiteral(
                          "DELETE FROM %1 WHERE SHID IN (?,?) AND FRMID=? AND DUPID=? AND TESTID=?")
                          .arg(data);
    }
    TransactionGuard guard(db);
    if (!guard.active()) return guard.error();
    // A failing statement returns before the commit below, so the deletions count only together.
    for (const QString& statement : statements)
        if (Status st = database().executeDirect(statement, db, key); !st) return st;
    if (!guard.commit()) return guard.error();
    return {};
}

namespace {

// The back pages of one layout (and, for answer sheets, one test): the rows
// that move together to one target.
struct BackPageGroup
{
    // For form layouts the test is the constant 0 from the grouping query and is not part of the
    // key.
    qint64 sheet = 0, test = 0;
    QString where;    // the group's rows in the source's data table
    QVariantList key; // the parameters of `where`
};

// What one group's move hands back; the driver adds it to the report only after the commit.
struct MovedRows
{
    int sheets = 0;
    int photos = 0;
};

// How one storage shape keeps the read rows: the source's data table and
// the columns naming a row's layout and test, by which the rows are grouped,
// and how a group's target is made ready and its rows moved there.
struct BackPageRowMapping
{
    // Inserted into the SQL text as it stands, so it must already be a usable table name.
    QString dataTable;
    QString sheetColumn;
    // TESTID on the server, C1N in a value database; used for grouping only when answerSheets is
    // set.
    QString testColumn;
    bool answerSheets = false; // a group is a layout and a test; else a layout
    // Before the group's transaction: the target made ready, named for the report.
    std::function<Result<QString>(const BackPageGroup&)> openTarget;
    // Inside it: target rows of a form and duplicate number that arrive
    // again move one duplicate number up, the group's rows are copied under
    // fresh keys of the target and deleted from the source.
    std::function<Result<MovedRows>(const BackPageGroup&)> moveRows;
    // After it, committed or not.
    std::function<void()> closeTarget;
};

// Works through the groups one at a time, each with its own transaction. An error stops the loop,
// but groups committed before it stay moved; another call then finds only the remaining rows, as
// the moved ones have left the source.
Result<PairMoveReport> moveBackPages(Connection& db, qint64 baseSheetId, const BackPageRowMapping& rows)
{
    // The groups that belong to other layouts. (Filtering on the test as
    // well would leave every back page of the batch's own test behind.)
    std::vector<BackPageGroup> groups;
    {
        // Form layouts select a constant 0 as second column, so the loop below can read two
        // columns in either case. A row whose layout column is NULL does not satisfy the
        // comparison and stays where it is.
        const QString groupSql =
            rows.answerSheets ? QStringLiteral("SELECT DISTINCT %2,%3 FROM %1 WHERE %2<>? ORDER BY %2,%3")
                              : QStringLiteral("SELECT DISTINCT %2,0 FROM %1 WHERE %2<>? ORDER BY %2");
        auto rs = database().query(groupSql.arg(rows.dataTable, rows.sheetColumn, rows.testColumn), db,
                                   {baseSheetId});
        if (!rs) return rs.error();
        // The groups are read to the end and the result set goes out of scope before the first
        // target is opened, so this query is not still running over rows that the moves delete.
        for (; !rs->eof(); rs->moveNext()) {
            BackPageGroup g{rs->value(0).toLongLong(), rs->value(1).toLongLong(), {}, {}};
            g.where = rows.answerSheets
                          ? QStringLiteral("%1=? AND %2=?").arg(rows.sheetColumn, rows.testColumn)
                          : QStringLiteral("%1=?").arg(rows.sheetColumn);
            // The values must follow the placeholders of the condition: layout first, then test.
            // Layout 232 with test 12 gives "SHID=? AND TESTID=?" and {232, 12} on the server.
            g.key = {g.sheet};
            if (rows.answerSheets) g.key << g.test;
            groups.push_back(g);
        }
    }

    PairMoveReport report;
    for (const BackPageGroup& g : groups) {
        auto target = rows.openTarget(g);
        if (!target) return target.error();
        // The lambda bounds the guard's life: on each way out the guard is gone before closeTarget
        // runs. SQLite refuses DETACH while a transaction is open.
        Result<MovedRows> moved = [&]() -> Result<MovedRows> {
            TransactionGuard guard(db);
            if (!guard.active()) return guard.error();
            auto done = rows.moveRows(g);
            if (!done) return done.error();
            if (!guard.commit()) return guard.error();
            return done;
        }();
        // Runs before the result is checked, so a failed move also releases its target. The server
        // variant sets no function here, and calling an empty std::function would throw.
        if (rows.closeTarget) rows.closeTarget();
        if (!moved) return moved.error();
        report.movedSheets += moved->sheets;
        report.movedPhotos += moved->photos;
        report.targets << *target;
    }
    return report;
}

} // namespace

// Source and target tables are on the same connection and differ only in their suffix. Source
// names are checked once here, target names for each group in openTarget.
Result<PairMoveReport> moveServerBackPageRows(Connection& db, const ServerPairMoveRequest& request)
{
    const bool answerSheets = request.readerType == ReaderType::AnswerSheets;
    // A suffix that makes no safe name names nothing.
    const auto tableOf = [](const char* base, const QString& suffix) {
        return SqlDialect::ident(QLatin1String(base) + suffix);
    };
    const QString sourceData = tableOf("TBLDATA", request.serverSuffix);
    const QString sourceValues = tableOf("TBLVALUES", request.serverSuffix);
    const QString sourcePhotos = tableOf("TBLPHOTOS", request.serverSuffix);
    if (sourceData.isEmpty() || sourceValues.isEmpty() || sourcePhotos.isEmpty())
        return Error(5,
                     QStringLiteral("The suffix \"%1\" names no read-data table.").arg(request.serverSuffix));

    // The three functions start empty and are assigned below. They capture locals by reference,
    // which holds because moveBackPages finishes before this function returns.
    BackPageRowMapping rows{
        sourceData, QStringLiteral("SHID"), QStringLiteral("TESTID"), answerSheets, {}, {}, {}};
    // Set by openTarget and read by moveRows, so they are valid only for the group opened last.
    QString data, values, photos; // the group's target tables
    rows.openTarget = [&](const BackPageGroup& g) -> Result<QString> {
        // Layout 232 gives "_232"; with test 12 on answer sheets it gives "_232(12)", hence the
        // data table TBLDATA_232(12).
        const QString target = QStringLiteral("_%1").arg(g.sheet) +
                               (answerSheets ? QStringLiteral("(%1)").arg(g.test) : QString());
        data = tableOf("TBLDATA", target);
        values = tableOf("TBLVALUES", target);
        photos = tableOf("TBLPHOTOS", target);
        if (data.isEmpty() || values.isEmpty() || photos.isEmpty())
            return Error(5, QStringLiteral("The suffix \"%1\" names no read-data table.").arg(target));
        if (Status made = schema::createReadDataTables(target, db); !made) return made.error();
        return target;
    };
    // The DUPID update has to come before the inserts, or it would also raise the rows just moved.
    // If the target holds a form with duplicate 1 and the same one arrives, the old row becomes 2
    // and the new one takes 1.
    rows.moveRows = [&](const BackPageGroup& g) -> Result<MovedRows> {
        // A form and duplicate number that arrive again move the target's one up.
        if (Status st = database().executeDirect(
                QStringLiteral("UPDATE %1 SET DUPID=DUPID+1 WHERE EXISTS (SELECT 1 FROM %2 S WHERE "
                               "S.%3 AND S.FRMID=%1.FRMID AND S.DUPID=%1.DUPID AND "
                               "S.TESTID=%1.TESTID AND S.SHID=%1.SHID)")
                    .arg(data, sourceData,
                         answerSheets ? QStringLiteral("SHID=? AND S.TESTID=?") : QStringLiteral("SHID=?")),
                db, g.key);
            !st)
            return st.error();

        // Each form gets a read number of the target; its values and pictures follow it.
        MovedRows moved;
        // Reading in SRID order makes the forms enter the target in the order they had in the
        // source.
        auto forms = database().query(
            QStringLiteral(
                "SELECT SRID,SHID,FRMID,DUPID,TESTID,FILENM,READTIME FROM %1 WHERE %2 ORDER BY SRID")
                .arg(sourceData, g.where),
            db, g.key);
        if (!forms) return forms.error();
        for (; !forms->eof(); forms->moveNext()) {
            const qint64 oldNumber = forms->value(0).toLongLong();
            // Used twice: as the first four values of the INSERT and as the whole key of the
            // lookup after it. Both statements must name SHID, FRMID, DUPID and TESTID in this
            // order.
            const QVariantList form{forms->value(1), forms->value(2), forms->value(3), forms->value(4)};
            if (Status st = database().executeDirect(
                    QStringLiteral("INSERT INTO %1 (SHID,FRMID,DUPID,TESTID,FILENM,READTIME) "
                                   "VALUES (?,?,?,?,?,?)")
                        .arg(data),
                    db, form + QVariantList{forms->value(5), forms->value(6)});
                !st)
                return st.error();
            // The INSERT leaves SRID to the database, so the new number is looked up: the highest
            // one with this form's identity. This relies on new keys being larger than older ones.
            auto newNumber = number(
                db,
                QStringLiteral("SELECT MAX(SRID) FROM %1 WHERE SHID=? AND FRMID=? AND DUPID=? AND TESTID=?")
                    .arg(data),
                form);
            if (!newNumber) return newNumber.error();
            // VLID is not copied, so the target assigns its own; the ORDER BY passes the values on
            // in their source order.
            if (Status st = database().executeDirect(
                    QStringLiteral("INSERT INTO %1 (SRID,QNO,BLKNM,RVAL,RES,MRK) SELECT ?,QNO,BLKNM,"
                                   "RVAL,RES,MRK FROM %2 WHERE SRID=? ORDER BY VLID")
                        .arg(values, sourceValues),
                    db, {*newNumber, oldNumber});
                !st)
                return st.error();
            // Counted with a query of its own, since executeDirect reports only a status here.
            auto pictures = number(
                db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SRID=?").arg(sourcePhotos), {oldNumber});
            if (!pictures) return pictures.error();
            if (Status st = database().executeDirect(
                    QStringLiteral("INSERT INTO %1 (SRID,PTID,PIC) SELECT ?,PTID,PIC FROM %2 WHERE "
                                   "SRID=? ORDER BY PHID")
                        .arg(photos, sourcePhotos),
                    db, {*newNumber, oldNumber});
                !st)
                return st.error();
            ++moved.sheets;
            moved.photos += int(*pictures);
        }
        // Selects the group's SRIDs from the source data table. The loop therefore clears values
        // and pictures while those data rows still exist, and the data rows follow after it.
        const QString movedForms = QStringLiteral("SELECT SRID FROM %1 WHERE %2").arg(sourceData, g.where);
        for (const QString& table : {sourceValues, sourcePhotos})
            if (Status st = database().executeDirect(
                    QStringLiteral("DELETE FROM %1 WHERE SRID IN (%2)").arg(table, movedForms), db, g.key);
                !st)
                return st.error();
        if (Status st = database().executeDirect(
                QStringLiteral("DELETE FROM %1 WHERE %2").arg(sourceData, g.where), db, g.key);
            !st)
            return st.error();
        return moved;
    };
    return moveBackPages(db, request.baseSheetId, rows);
}

Result<PairMoveReport> moveBackPageRows(Connection& valueDb, const PairMoveRequest& request)
{
    // The move relies on ATTACH and on the "main" schema, so another engine is turned away before
    // anything is touched.
    if (valueDb.engine() != SqlEngine::Sqlite)
        return Error(5, QStringLiteral("The back-page move works on a per-sheet value database."));
    const bool answerSheets = request.readerType == ReaderType::AnswerSheets;

    BackPageRowMapping rows{QStringLiteral("TBLDATA"),
                            QStringLiteral("SHEETID"),
                            QStringLiteral("C1N"),
                            answerSheets,
                            {},
                            {},
                            {}};
    rows.openTarget = [&](const BackPageGroup& g) -> Result<QString> {
        const QString file =
            valueDatabaseFile(request.dataFolder, answerSheets ? testValueDatabaseName(g.sheet, g.test)
                                                               : sheetValueDatabaseName(g.sheet));
        // The target's tables as the value database store makes them.
        {
            // The target gets a connection of its own for creating its tables, closed again before
            // the source connection attaches the same file.
            QString why;
            Connection target = Connection::openSqlite(file, &why, true);
            if (!target.isOpen())
                return errors::fileAccess(QStringLiteral("Cannot open %1: %2").arg(file, why));
            ValueDatabaseStore targetStore(target, StoreTemplate{}, SheetPictureOptions{});
            if (Status st = targetStore.ensureTables(); !st) return st.error();
            target.close();
        }
        // ATTACH cannot run inside a transaction.
        if (Status st =
                database().executeDirect(QStringLiteral("ATTACH DATABASE ? AS pairtarget"), valueDb, {file});
            !st)
            return st.error();
        return file;
    };
    // Frees the name pairtarget; while it is still in use, the ATTACH for the next group would
    // fail.
    rows.closeTarget = [&] {
        database().executeDirect(QStringLiteral("DETACH DATABASE pairtarget"), valueDb);
    };
    rows.moveRows = [&](const BackPageGroup& g) -> Result<MovedRows> {
        // Here both files are reachable under one connection and hold tables of the same names, so
        // the statements below say "main." for the source and "pairtarget." for the target.
        if (Status st = ensureValueTables(valueDb, QStringLiteral("pairtarget")); !st) return st.error();
        const QString& where = g.where;
        // The photo table's test is text in STS, so the numeric parameter is cast: 12 matches
        // "12". The placeholders match those of the data condition, and one key serves both.
        const QString photoWhere =
            answerSheets ? QStringLiteral("SHEETID=? AND STS=CAST(? AS TEXT)") : QStringLiteral("SHEETID=?");
        const QVariantList& key = g.key;
        // Offsets after the target's own keys, the source order kept.
        auto maxId = number(valueDb, "SELECT COALESCE(MAX(ID),0) FROM pairtarget.TBLDATA");
        auto minId = number(valueDb, "SELECT COALESCE(MIN(ID),0) FROM main.TBLDATA WHERE " + where, key);
        auto maxPhoto = number(valueDb, "SELECT COALESCE(MAX(ID),0) FROM pairtarget.TBLPHOTO");
        auto minPhoto =
            number(valueDb, "SELECT COALESCE(MIN(ID),0) FROM main.TBLPHOTO WHERE " + photoWhere, key);
        // With two arguments, SQLite's MAX is a plain function that yields NULL if either one is
        // NULL; the inner COALESCE calls keep an empty table from wiping out the other's number.
        auto maxRead =
            number(valueDb, "SELECT MAX(COALESCE((SELECT MAX(SHEETREADID) FROM pairtarget.TBLDATA),0),"
                            "COALESCE((SELECT MAX(SHEETREADID) FROM pairtarget.TBLPHOTO),0))");
        // The group's condition occurs in both subselects, so the key is bound twice. A group
        // without pictures counts as 0 here, which only makes the shift larger.
        auto minRead = number(valueDb,
                              "SELECT MIN(COALESCE((SELECT MIN(SHEETREADID) FROM main.TBLDATA WHERE " +
                                  where + "),0),COALESCE((SELECT MIN(SHEETREADID) FROM main.TBLPHOTO WHERE " +
                                  photoWhere + "),0))",
                              key + key);
        // All six results are checked before any is dereferenced for the shifts.
        for (const auto* r : {&maxId, &minId, &maxPhoto, &minPhoto, &maxRead, &minRead})
            if (!*r) return r->error();
        // Puts the group's smallest ID just after the target's largest. With 40 in the target and
        // 11 in the source the shift is 30, so 11 becomes 41 and 13 becomes 43. For an empty
        // target the shift is -10 and 11 becomes 1.
        const qint64 idShift = *maxId - *minId + 1;
        const qint64 photoShift = *maxPhoto - *minPhoto + 1;
        // One shift for both tables, so values and pictures that shared a SHEETREADID still share
        // it. With 20 in the target and 7 as the smallest in both source tables, the shift is 14
        // and 7 becomes 21.
        const qint64 readShift = *maxRead - *minRead + 1;

        // Target rows of a form and duplicate number that arrive again move up.
        for (const char* table : {"TBLDATA", "TBLPHOTO"}) {
            // Form and duplicate number are compared as one text, such as "A17_1". Both target
            // tables take the arriving pairs from the source's TBLDATA, so their rows move up
            // alike. This must precede the copying, or the copied rows would match too.
            const QString sql =
                QStringLiteral("UPDATE pairtarget.%1 SET STN=STN+1 WHERE FRMID || '_' || STN IN "
                               "(SELECT FRMID || '_' || STN FROM main.TBLDATA WHERE %2)")
                    .arg(QLatin1String(table), where);
            if (Status st = database().executeDirect(sql, valueDb, key); !st) return st.error();
        }
        // A table's rows copied to the target with their numbers past the target's own.
        const auto copyShifted = [&](const char* table, const char* columns, const QString& rowsWhere,
                                     qint64 rowShift) {
            // Turns "ID,SHEETID,..." into "ID+?,SHEETID,..." and the last column into
            // "SHEETREADID+?". The bound values follow the placeholders from left to right: row
            // shift, read shift, then the key of the condition.
            QString select = QString::fromLatin1(columns);
            select.replace(QStringLiteral("ID,SHEETID"), QStringLiteral("ID+?,SHEETID"));
            select.replace(QStringLiteral(",SHEETREADID"), QStringLiteral(",SHEETREADID+?"));
            return database().executeDirect(
                QStringLiteral("INSERT INTO pairtarget.%1(%2) SELECT %3 FROM main.%1 WHERE %4 ORDER BY ID")
                    .arg(QLatin1String(table), QLatin1String(columns), select, rowsWhere),
                valueDb, QVariantList{rowShift, readShift} + key);
        };
        if (Status st = copyShifted("TBLDATA", kDataColumns, where, idShift); !st) return st.error();
        // Both counts must be taken before the deletes below, which empty the source of these
        // rows.
        auto photos = number(valueDb, "SELECT COUNT(*) FROM main.TBLPHOTO WHERE " + photoWhere, key);
        auto sheets = number(valueDb, "SELECT COUNT(*) FROM main.TBLDATA WHERE " + where, key);
        if (!photos) return photos.error();
        if (!sheets) return sheets.error();
        if (Status st = copyShifted("TBLPHOTO", kPhotoColumns, photoWhere, photoShift); !st)
            return st.error();
        // Uses the same condition and key as the copy, within the same transaction, so the rows
        // deleted are the ones copied.
        if (Status st = database().executeDirect("DELETE FROM main.TBLDATA WHERE " + where, valueDb, key);
            !st)
            return st.error();
        if (Status st =
                database().executeDirect("DELETE FROM main.TBLPHOTO WHERE " + photoWhere, valueDb, key);
            !st)
            return st.error();
        return MovedRows{int(*sheets), int(*photos)};
    };
    return moveBackPages(valueDb, request.baseSheetId, rows);
}

// The empty last field is the server suffix, which makes deletePairRows work on TBLDATA and
// TBLPHOTO.
Status ValueDatabasePairStore::deletePair(const StoredPair& pair)
{
    return deletePairRows(m_db, PairDeletion{pair.baseSheetId, pair.formId, pair.duplicate, pair.testId, {}});
}

// The reader type and data folder come from the constructor's request; its base layout is replaced
// by the argument in a local copy, so the stored request stays unchanged. The counts and file
// names of the report are dropped, and the caller learns only success or the error.
Status ValueDatabasePairStore::moveBackPages(qint64 baseSheetId)
{
    PairMoveRequest request = m_move;
    request.baseSheetId = baseSheetId;
    auto moved = moveBackPageRows(m_db, request);
    if (!moved) return moved.error();
    return {};
}

} // namespace vendrel
