/*
 * Finds the store that holds the read values of a test, a series or a sheet and deletes them from
 * it. readDataResetList builds the choices for a scope; the chosen entry goes to locateReadData,
 * which turns the number at the front of its text into a test or series and settles on a store;
 * deleteReadData then takes that ResetStore together with the same request. The calls belong in
 * this order, because the delete relies on the store's kind, names and testRowsOnly flag and does
 * not search again. Errors travel back as Result values, and an error return during the deletes
 * leaves their TransactionGuard uncommitted.
 */
#include "reading/ReadDataReset.h"
#include "layout/SiteLayouts.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "layout/LayoutRepository.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/TransactionGuard.h"
#include "reading/ValueStoreNames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vendrel {

namespace {

// A test appears once for each sheet that has an Info1 key row for it, so two entries can show the
// same text and differ in sheetId. The LEFT JOIN keeps a key whose test row is missing; the name
// is then null and the entry reads "12-".
Result<std::vector<ResetListEntry>> testEntries(const Connection& db)
{
    auto rs = database().query(
        QStringLiteral("SELECT DISTINCT A.SHEETID, A.EXID, T.EXNAME FROM T603ANSWER A "
                       "LEFT JOIN T605TEST T ON T.EXID=A.EXID WHERE A.EXID<>0 AND A.BLOCKID='Info1' "
                       "ORDER BY A.EXID DESC, A.SHEETID"),
        db);
    if (!rs) return rs.error();
    std::vector<ResetListEntry> entries;
    for (; !rs->eof(); rs->moveNext())
        entries.push_back(
            {QString::number(rs->value(1).toLongLong()) + QLatin1Char('-') + rs->value(2).toString(),
             rs->value(0).toLongLong()});
    return entries;
}

// EXTYPE is text, so the order is made here and not in the SQL: sorted as text, series "9" would
// stand above "10". DISTINCT merges the tests of a series, so one sheet and series give one entry
// however many tests they share.
Result<std::vector<ResetListEntry>> seriesEntries(const Connection& db)
{
    auto rs = database().query(QStringLiteral("SELECT DISTINCT A.SHEETID, T.EXTYPE FROM T603ANSWER A "
                                              "INNER JOIN T605TEST T ON A.EXID=T.EXID WHERE A.EXID<>0 AND "
                                              "A.BLOCKID='Info1' AND T.EXTYPE IS NOT NULL AND T.EXTYPE<>''"),
                               db);
    if (!rs) return rs.error();
    struct Row
    {
        double seriesValue;
        QString text;
        qint64 sheetId;
    };
    std::vector<Row> rows;
    for (; !rs->eof(); rs->moveNext()) {
        const QString series = rs->value(1).toString();
        const qint64 sheetId = rs->value(0).toLongLong();
        rows.push_back(
            {series.trimmed().toDouble(), series + QLatin1Char('-') + QString::number(sheetId), sheetId});
    }
    // Highest series first, then by text and sheet, both descending.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.seriesValue != b.seriesValue) return a.seriesValue > b.seriesValue;
        // Within one series the texts are compared by character, so "2-9" comes before "2-10" in
        // this descending order.
        if (a.text != b.text) return a.text > b.text;
        return a.sheetId > b.sheetId;
    });
    std::vector<ResetListEntry> entries;
    for (const Row& row : rows)
        entries.push_back({row.text, row.sheetId});
    return entries;
}

Result<std::vector<ResetListEntry>> sheetEntries(const Connection& db, const QString& siteCode)
{
    auto layouts = LayoutRepository(db).layoutsWithBlockNamed({QStringLiteral("Info")});
    if (!layouts) return layouts.error();
    std::vector<ResetListEntry> entries;
    for (const LayoutTitle& layout : *layouts) {
        if (!layoutAvailableAtSite(layout.sheetId, siteCode)) continue;
        entries.push_back(
            {QString::number(layout.sheetId) + QLatin1Char('-') + layout.sheetName, layout.sheetId});
    }
    // This order is by character too: "1000-A" comes before "231-B".
    std::sort(entries.begin(), entries.end(),
              [](const ResetListEntry& a, const ResetListEntry& b) { return a.text < b.text; });
    return entries;
}

// The series number of a test: its identifier without the trailing digits
// that number it within the series ("0" when nothing is left).
QString seriesOfTest(qint64 testId, int seriesDigits)
{
    const QString digits = QString::number(testId);
    // With seriesDigits 1, test 4712 gives "471" and test 7 gives "0"; with seriesDigits 2, 4712
    // gives "47". A negative setting counts as 0 and leaves the number whole.
    if (digits.size() <= seriesDigits) return QStringLiteral("0");
    return digits.left(digits.size() - std::max(0, seriesDigits));
}

Error notFound(ResetScope scope, const QString& entryText, const TextLookup& texts)
{
    QString text;
    switch (scope) {
    case ResetScope::Test:
        text = texts(1091, QStringLiteral("READ DATA NOT FOUND FOR TEST"));
        break;
    case ResetScope::Series:
        text = texts(1408, QStringLiteral("READ DATA NOT FOUND FOR SERIES"));
        break;
    case ResetScope::Sheet:
        text = texts(1409, QStringLiteral("READ DATA NOT FOUND FOR SHEET"));
        break;
    }
    return Error(-1, text + QStringLiteral(" [") + entryText + QStringLiteral("]!"));
}

// The stores that can hold a test's reads, from the narrowest to the widest. For a test,
// locateReadData tries them in the order of the fields.
struct StoreNames
{
    ValueStoreNames test, series, sheet;
};

// Names the three candidate stores for the entry's sheet. An error for one of them fails the whole
// lookup, even when the scope needs another. The series scope passes test 0, the sheet scope test
// 0 and an empty series.
Result<StoreNames> storeNamesOf(const ReadDataResetRequest& request, qint64 testId, const QString& series)
{
    const qint64 sheetId = request.entry.sheetId;
    ReadingSessionRequest choice;
    choice.readerType = ReaderType::AnswerSheets;
    choice.testId = testId;
    auto test = valueStoreNames(choice, sheetId);
    // The test stays set here; the added series is what makes this call differ from the one
    // before.
    choice.series = series;
    auto seriesNames = valueStoreNames(choice, sheetId);
    // Cleared so that neither the test nor the series of the earlier calls reaches the name of the
    // forms store.
    choice = {};
    choice.readerType = ReaderType::Forms;
    auto sheet = valueStoreNames(choice, sheetId);
    if (!test) return test.error();
    if (!seriesNames) return seriesNames.error();
    if (!sheet) return sheet.error();
    return StoreNames{*test, *seriesNames, *sheet};
}

// Deletes the value database file once nobody else has it open; a file
// another station holds stays, empty.
void removeEmptyValueDatabase(const QString& file)
{
    FileUseLock sole = FileUseLock::acquire(file, FileUseLock::Mode::Exclusive);
    if (!sole.held()) return;
    // The companion file goes after the database is gone and the lock is let go; if the database
    // cannot be removed, the companion stays with it. Nothing is reported, since the reads are
    // already deleted and the file left behind is merely empty.
    if (QFile::remove(file)) {
        sole.release();
        QFile::remove(FileUseLock::companionOf(file));
    }
}

// Reads the first column of the first row as the count; a result without rows counts as 0. The
// parameters are bound in the order of the question marks.
Result<qint64> countRows(const QString& sql, const Connection& db, const QVariantList& params = {})
{
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    return rs->eof() ? 0 : rs->value(0).toLongLong();
}

} // namespace

// The cut is at the first dash: "12-MATHS" and a plain "12" both give 12. "-5" gives nothing,
// because the text before its dash is empty, and neither does "1.5-231", because 1.5 is no whole
// number.
std::optional<qint64> leadingEntryNumber(const QString& entryText)
{
    const int dash = entryText.indexOf(QLatin1Char('-'));
    bool ok = false;
    const qint64 number = (dash < 0 ? entryText : entryText.left(dash)).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return number;
}

Result<std::vector<ResetListEntry>> readDataResetList(const Connection& db, ResetScope scope,
                                                      const QString& siteCode)
{
    switch (scope) {
    case ResetScope::Test:
        return testEntries(db);
    case ResetScope::Series:
        return seriesEntries(db);
    case ResetScope::Sheet:
        return sheetEntries(db, siteCode);
    }
    // Reached only with a value outside the enumeration; the list is then empty and not an error.
    return std::vector<ResetListEntry>{};
}

Result<ResetStore> locateReadData(const ReadDataResetRequest& request, ReadStoreKind kind,
                                  const QString& dataFolder, const Connection& server,
                                  const TextLookup& texts)
{
    ResetStore store;
    store.kind = kind;
    QString series;
    if (request.scope != ResetScope::Sheet) {
        // Test and series are known only from the entry's text, so a text without a leading number
        // is answered as not found before any store is looked for. The sheet scope works with
        // entry.sheetId and does not parse the text.
        const auto number = leadingEntryNumber(request.entry.text);
        if (!number) return notFound(request.scope, request.entry.text, texts);
        if (request.scope == ResetScope::Test) {
            store.testId = *number;
            // The series gives the second place to look: test 4712 with one series digit leads to
            // the store of series 471. It is not put into store.series, which is filled for the
            // series scope alone.
            series = seriesOfTest(*number, request.seriesDigits);
        } else {
            series = QString::number(*number);
            store.series = series;
        }
    }
    auto names = storeNamesOf(request, store.testId, series);
    if (!names) return names.error();

    // The data database is one store for everything, so there is nothing to search for and the
    // file and suffix stay empty. A choice without reads is therefore no error here; the delete
    // then returns 0.
    if (kind == ReadStoreKind::DataDatabase) {
        store.testRowsOnly = request.scope == ResetScope::Test;
        return store;
    }

    // A server store is recognised by its data table, a value database by its file. Folder and
    // file name are joined as they stand, with no separator put between them.
    const auto exists = [&](const ValueStoreNames& n) {
        if (kind == ReadStoreKind::Server) return database().tableExists(n.dataTable(), server);
        return QFileInfo::exists(dataFolder + n.databaseFile);
    };
    const ValueStoreNames* found = nullptr;
    switch (request.scope) {
    case ResetScope::Test:
        // The first store that exists is taken, even if it holds no reads of this test; the later
        // ones are then not looked at.
        if (exists(names->test)) {
            found = &names->test;
        } else if (exists(names->series)) {
            found = &names->series;
        } else if (exists(names->sheet)) {
            found = &names->sheet;
        }
        // Only this test's reads go, whichever of its stores holds them.
        store.testRowsOnly = true;
        break;
    case ResetScope::Series:
        if (exists(names->series)) found = &names->series;
        break;
    case ResetScope::Sheet:
        if (exists(names->sheet)) found = &names->sheet;
        break;
    }
    if (!found) return notFound(request.scope, request.entry.text, texts);
    store.databaseFile = dataFolder + found->databaseFile;
    store.sqlSuffix = found->sqlSuffix;
    return store;
}

Result<int> deleteReadData(const ResetStore& store, const ReadDataResetRequest& request, const Connection& db)
{
    Database& data = database();
    const qint64 sheetId = request.entry.sheetId;

    if (store.kind == ReadStoreKind::Server) {
        // The table names need just the suffix. The bracketed forms go into SQL text, while
        // dropTable further down is given the bare names.
        const ValueStoreNames names{QString(), store.sqlSuffix, QString()};
        const QString dataTable = QLatin1Char('[') + names.dataTable() + QLatin1Char(']');
        const QString valuesTable = QLatin1Char('[') + names.valuesTable() + QLatin1Char(']');
        const QString photosTable = QLatin1Char('[') + names.photosTable() + QLatin1Char(']');
        TransactionGuard guard(db);
        qint64 deleted = 0;
        if (store.testRowsOnly) {
            auto count = countRows(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TESTID=?").arg(dataTable),
                                   db, {store.testId});
            if (!count) return count.error();
            deleted = *count;
            const QString reads = QStringLiteral("SELECT SRID FROM %1 WHERE TESTID=?").arg(dataTable);
            // Values and pictures are found through the SRIDs in the data table, so they must go
            // before its rows. In the other order the subselect would find nothing and they would
            // stay behind.
            for (const QString& table : {valuesTable, photosTable})
                if (Status s =
                        data.execute(QStringLiteral("DELETE FROM %1 WHERE SRID IN (%2)").arg(table, reads),
                                     db, {store.testId});
                    !s.ok())
                    return s.error();
            if (Status s = data.execute(QStringLiteral("DELETE FROM %1 WHERE TESTID=?").arg(dataTable), db,
                                        {store.testId});
                !s.ok())
                return s.error();
            // Decides whether the tables survive. If 30 of 50 reads belonged to the test, 20 are
            // left and the function commits and returns here; if all 50 did, it falls through to
            // the drop, still within the same transaction.
            auto left = countRows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(dataTable), db);
            if (!left) return left.error();
            if (*left > 0) {
                if (!guard.commit()) return guard.error();
                return int(deleted);
            }
        } else {
            auto count = countRows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(dataTable), db);
            if (!count) return count.error();
            deleted = *count;
        }
        for (const QString& table : {names.valuesTable(), names.photosTable(), names.dataTable()})
            if (Status s = data.dropTable(table, db); !s.ok()) return s.error();
        if (!guard.commit()) return guard.error();
        return int(deleted);
    }

    // In station mode the database passed in is the target itself; for value databases it is
    // replaced by a connection to the store's own file.
    Connection target = db;
    if (store.kind == ReadStoreKind::ValueDatabases) {
        QString openError;
        target = Connection::openSqlite(store.databaseFile, &openError);
        if (!target.isOpen()) {
            // The message names the file; why it would not open goes to the error log.
            logError(QStringLiteral("REN-CLEAR"), Error(-1, openError), {store.databaseFile});
            return Error(-1,
                         QStringLiteral("UNABLE TO CONNECT WITH EXTERNAL DATABASE!\r") + store.databaseFile);
        }
    }
    qint64 deleted = 0;
    {
        // The braces end the guard before target is replaced further down.
        TransactionGuard guard(target);
        // The condition stays empty for a value database chosen by series or sheet: the file as a
        // whole is the choice, so its rows all go.
        QString where;
        QVariantList dataParams;
        QVariantList photoParams;
        if (store.testRowsOnly) {
            where = QStringLiteral(" WHERE SHEETID=? AND C1N=?");
            dataParams = {sheetId, store.testId};
        } else if (store.kind == ReadStoreKind::DataDatabase && request.scope == ResetScope::Series) {
            // The data database holds the reads of every sheet and test:
            // those of the tests of the series on this sheet.
            where = QStringLiteral(" WHERE SHEETID=? AND C1N IN (SELECT EXID FROM T605TEST WHERE EXTYPE=?)");
            dataParams = {sheetId, store.series};
        } else if (store.kind == ReadStoreKind::DataDatabase) {
            where = QStringLiteral(" WHERE SHEETID=?");
            dataParams = {sheetId};
        }
        // Pictures go with the reads they belong to.
        const QString photoWhere =
            where.isEmpty()
                ? QString()
                : QStringLiteral(" WHERE SHEETID=? AND SHEETREADID IN (SELECT SHEETREADID FROM TBLDATA") +
                      where + QLatin1Char(')');
        // photoWhere has a question mark for the sheet ahead of those of the inner condition, so
        // the sheet is bound twice: sheet 231 and test 12 give 231, 231, 12. Without a condition
        // there is nothing to bind and the list stays empty.
        if (!where.isEmpty()) photoParams = QVariantList{sheetId} + dataParams;
        // A read is spread over several rows, one for each block, so distinct read numbers are
        // counted and not rows.
        auto count = countRows(QStringLiteral("SELECT COUNT(DISTINCT SHEETREADID) FROM TBLDATA") + where,
                               target, dataParams);
        if (!count) return count.error();
        deleted = *count;
        // Pictures are kept only where batch reading stored some.
        if (data.tableExists(QStringLiteral("TBLPHOTO"), target))
            if (Status s =
                    data.execute(QStringLiteral("DELETE FROM TBLPHOTO") + photoWhere, target, photoParams);
                !s.ok())
                return s.error();
        // Comes after the pictures, because their delete finds the reads through these rows.
        if (Status s = data.execute(QStringLiteral("DELETE FROM TBLDATA") + where, target, dataParams);
            !s.ok())
            return s.error();
        if (!guard.commit()) return guard.error();
    }
    if (store.kind == ReadStoreKind::ValueDatabases) {
        // The connection is let go before the exclusive lock is asked for, since an open one would
        // keep the file in use. If the count fails the file stays, and the number returned is the
        // same either way.
        auto left = countRows(QStringLiteral("SELECT COUNT(*) FROM TBLDATA"), target);
        target = Connection();
        if (left && *left == 0) removeEmptyValueDatabase(store.databaseFile);
    }
    return int(deleted);
}

} // namespace vendrel
