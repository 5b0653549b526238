/*
 * Answers the identifier checks from SQL: which test and candidate exist, whether a sheet was
 * stored earlier under the same identifier, and which serial or form number comes next. A lookup
 * of a test, candidate or earlier sheet returns an error when the query fails and an empty
 * optional when nothing matches, so callers test both. Read sheets live in one of two layouts
 * chosen by ValueStore::server, each with its own SQL. In both, an identifier's main record has
 * serial 0 and its duplicates have higher ones.
 */
#include "reading/IdentifierStore.h"

#include "core/Database.h"
#include "core/TestSheet.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QFileInfo>

#include <cmath>

namespace vendrel {

namespace {

// A typed or read number as a whole number, or none ("12a", "1.5", "").
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    // Surrounding blanks and leading zeros do not count, so " 0012" gives 12; a value too large
    // for 64 bits gives none.
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

Error unsafeSuffix(const QString& suffix)
{
    return Error{5, QStringLiteral("The value-store suffix \"%1\" is not a table name.").arg(suffix)};
}

} // namespace

// The suffix is ignored for the per-sheet database. Callers test for an empty result before they
// build SQL, since a table name goes into the statement text and cannot be bound.
QString ValueStore::table(const QString& base) const
{
    return SqlDialect::ident(server ? base + suffix : base);
}

Result<std::optional<TestMatch>> IdentifierStore::findSeriesTest(const QString& series,
                                                                 const QString& testValue)
{
    // The value read is the test itself or the number after the series digits.
    const auto value = wholeNumber(testValue);
    if (!value) return std::optional<TestMatch>{};
    QVariantList ids{*value};
    // With series "12" and value "5" the tests tried are 5 and 125. A series that is no number,
    // such as "AB", gives no joined number; the value is then bound twice, because the statement
    // has two placeholders.
    const auto prefixed = wholeNumber(series.trimmed() + testValue.trimmed());
    if (prefixed && !series.trimmed().isEmpty())
        ids << *prefixed;
    else
        ids << *value;
    // Only tests with rows in T603ANSWER qualify. When both numbers match, the higher EXID wins,
    // so 125 goes before 5.
    auto q = database().query(
        QStringLiteral("SELECT EXID FROM T603ANSWER WHERE EXID IN (SELECT EXID FROM T605TEST "
                       "WHERE EXTYPE=? AND (EXID=? OR EXID=?)) ORDER BY EXID DESC ") +
            SqlDialect::limit(1),
        m_candidates.dataDb, {series, ids[0], ids[1]});
    if (!q) return q.error();
    if (q->eof()) return std::optional<TestMatch>{};
    return findTest(q->value(0).toLongLong());
}

// Unlike findSeriesTest, this tries no number joined to the series: the number given is the test
// itself. The first query proves that the test belongs to the series, then findTest supplies its
// sheet.
Result<std::optional<TestMatch>> IdentifierStore::findSeriesTestExactly(const QString& series, qint64 testId)
{
    auto q = database().query(QStringLiteral("SELECT EXID FROM T605TEST WHERE EXTYPE=? AND EXID=?"),
                              m_candidates.dataDb, {series, testId});
    if (!q) return q.error();
    if (q->eof()) return std::optional<TestMatch>{};
    return findTest(testId);
}

Result<std::optional<TestMatch>> IdentifierStore::findTest(qint64 testId)
{
    const auto sheet = sheetOfTest(m_candidates.dataDb, testId);
    if (!sheet) return sheet.error();
    if (!sheet->has_value()) return std::optional<TestMatch>{};
    return std::optional<TestMatch>{TestMatch{testId, **sheet}};
}

Result<std::optional<CandidateEntry>> IdentifierStore::findCandidate(const QString& candidateId)
{
    // A linked member list replaces T609STUDENT altogether; an identifier not found there is not
    // tried in the other table. The match is by number, so "0012" finds member 12, and the id
    // returned is the stored one, not the text typed.
    if (m_candidates.memberDb) {
        // Member references are numbers: any other identifier is no member.
        const auto ref = wholeNumber(candidateId);
        if (!ref) return std::optional<CandidateEntry>{};
        auto q =
            database().query(QStringLiteral("SELECT REFID,NAME FROM T007MEMBER WHERE MODID=? AND REFID=?"),
                             *m_candidates.memberDb, {m_candidates.memberModule, *ref});
        if (!q) return q.error();
        if (q->eof()) return std::optional<CandidateEntry>{};
        return std::optional<CandidateEntry>{CandidateEntry{q->value(0).toString(), q->value(1).toString()}};
    }
    auto q = database().query(QStringLiteral("SELECT STID,NAME FROM T609STUDENT WHERE STID=?"),
                              m_candidates.dataDb, {candidateId});
    if (!q) return q.error();
    if (q->eof()) return std::optional<CandidateEntry>{};
    return std::optional<CandidateEntry>{CandidateEntry{q->value(0).toString(), q->value(1).toString()}};
}

// A duplicate is reported only where a main record, serial 0, is stored; then the record with the
// highest serial is returned. With serials 0, 1 and 2 the caller gets 2, with 1 and 2 alone it
// gets none. Without a testId the search covers the sheet under whatever test.
Result<std::optional<EarlierSheet>> IdentifierStore::findEarlierSheet(const QString& formId, qint64 sheetId,
                                                                      std::optional<qint64> testId)
{
    const QString data = m_store.table(QStringLiteral("TBLDATA"));
    if (data.isEmpty()) return unsafeSuffix(m_store.suffix);
    QVariantList params{sheetId, formId};
    if (testId) params << *testId;
    QString count, latest;
    if (m_store.server) {
        count = QStringLiteral("SELECT COUNT(SRID) FROM %1 WHERE SHID=? AND FRMID=? AND DUPID=0%2")
                    .arg(data, testId ? QStringLiteral(" AND TESTID=?") : QString());
        latest =
            QStringLiteral("SELECT DUPID,SRID,FILENM FROM %1 WHERE SHID=? AND FRMID=?%2 ORDER BY DUPID DESC")
                .arg(data, testId ? QStringLiteral(" AND TESTID=?") : QString());
    } else {
        // BLKNM='Info' keeps the other rows of a sheet out of the count. The test id is matched in
        // C1N here, in TESTID on the server.
        count = QStringLiteral(
                    "SELECT COUNT(ID) FROM TBLDATA WHERE SHEETID=? AND FRMID=?%1 AND STN=0 AND BLKNM='Info'")
                    .arg(testId ? QStringLiteral(" AND C1N=?") : QString());
        latest =
            QStringLiteral("SELECT STN,SHEETREADID,FILENM FROM TBLDATA WHERE SHEETID=? AND FRMID=?%1 AND "
                           "BLKNM='Info' ORDER BY STN DESC")
                .arg(testId ? QStringLiteral(" AND C1N=?") : QString());
    }
    auto counted = database().query(count, m_store.db, params);
    if (!counted) return counted.error();
    if (counted->eof() || counted->value(0).toLongLong() <= 0) return std::optional<EarlierSheet>{};
    auto q = database().query(latest, m_store.db, params);
    if (!q) return q.error();
    if (q->eof()) return std::optional<EarlierSheet>{};
    return std::optional<EarlierSheet>{
        EarlierSheet{q->value(0).toInt(), q->value(1).toLongLong(), q->value(2).toString()}};
}

// MAX over no rows yields one row holding NULL, so that case returns 0; with a main record alone
// the result is 1. onContinue treats only a serial above 0 as a pending duplicate, so it asks here
// only after findEarlierSheet found something.
Result<int> IdentifierStore::nextDuplicateSerial(const QString& formId, qint64 sheetId,
                                                 std::optional<qint64> testId)
{
    const QString data = m_store.table(QStringLiteral("TBLDATA"));
    if (data.isEmpty()) return unsafeSuffix(m_store.suffix);
    QVariantList params{sheetId, formId};
    if (testId) params << *testId;
    const QString sql =
        m_store.server
            ? QStringLiteral("SELECT MAX(DUPID) FROM %1 WHERE SHID=? AND FRMID=?%2")
                  .arg(data, testId ? QStringLiteral(" AND TESTID=?") : QString())
            : QStringLiteral("SELECT MAX(STN) FROM TBLDATA WHERE SHEETID=? AND FRMID=?%1 AND BLKNM='Info'")
                  .arg(testId ? QStringLiteral(" AND C1N=?") : QString());
    auto q = database().query(sql, m_store.db, params);
    if (!q) return q.error();
    if (q->eof() || q->value(0).isNull()) return 0;
    return q->value(0).toInt() + 1;
}

Status IdentifierStore::moveMainRecordToSerial(const QString& formId, qint64 sheetId,
                                               std::optional<qint64> testId, int serial)
{
    const QString data = m_store.table(QStringLiteral("TBLDATA"));
    if (data.isEmpty()) return unsafeSuffix(m_store.suffix);
    // The record and its pictures must change together: the commit is reached only when each
    // update succeeded, and an early return skips it.
    TransactionGuard guard(m_store.db);
    if (!guard.active()) return guard.error();
    QVariantList params{serial, sheetId, formId};
    if (testId) params << *testId;
    // On the server only TBLDATA changes: earlierSheetPicture finds pictures there by SRID, which
    // the move leaves alone, and not by serial.
    if (m_store.server) {
        if (Status st = database().executeDirect(
                QStringLiteral("UPDATE %1 SET DUPID=? WHERE SHID=? AND FRMID=?%2 AND DUPID=0")
                    .arg(data, testId ? QStringLiteral(" AND TESTID=?") : QString()),
                m_store.db, params);
            !st)
            return st;
    } else {
        // There is no BLKNM filter here, unlike in the lookups: each row with serial 0 has to
        // move, or the rows left behind would mix with those of the new main record.
        if (Status st = database().executeDirect(
                QStringLiteral("UPDATE TBLDATA SET STN=? WHERE SHEETID=? AND FRMID=?%1 AND STN=0")
                    .arg(testId ? QStringLiteral(" AND C1N=?") : QString()),
                m_store.db, params);
            !st)
            return st;
        // A store may have no TBLPHOTO, and an update of a missing table would fail the whole
        // move.
        if (m_store.db.database().tables().contains(QStringLiteral("TBLPHOTO"), Qt::CaseInsensitive)) {
            // The test id is bound as text for STS, while C1N above takes it as a number, so this
            // list is built apart from params.
            QVariantList photo{serial, sheetId, formId};
            if (testId) photo << QString::number(*testId);
            if (Status st = database().executeDirect(
                    QStringLiteral("UPDATE TBLPHOTO SET STN=? WHERE SHEETID=? AND FRMID=?%1 AND STN=0")
                        .arg(testId ? QStringLiteral(" AND STS=?") : QString()),
                    m_store.db, photo);
                !st)
                return st;
        }
    }
    if (!guard.commit()) return guard.error();
    return Status{};
}

Result<EarlierSheetPicture> IdentifierStore::earlierSheetPicture(const QString& formId, qint64 sheetId,
                                                                 qint64 testId, const EarlierSheet& earlier)
{
    EarlierSheetPicture found;
    const QString photos =
        m_store.table(m_store.server ? QStringLiteral("TBLPHOTOS") : QStringLiteral("TBLPHOTO"));
    if (photos.isEmpty()) return unsafeSuffix(m_store.suffix);
    // The connection's table list is searched by plain name. table() returns the name quoted for
    // statements, so the name is put together a second time.
    const QString photoTable =
        m_store.server ? QStringLiteral("TBLPHOTOS") + m_store.suffix : QStringLiteral("TBLPHOTO");
    if (m_store.db.database().tables().contains(photoTable, Qt::CaseInsensitive)) {
        auto q =
            m_store.server
                ? database().query(QStringLiteral("SELECT PIC FROM %1 WHERE SRID=? AND PTID=0").arg(photos),
                                   m_store.db, {earlier.readId})
                : database().query(QStringLiteral("SELECT PIC FROM TBLPHOTO WHERE FRMID=? AND STN=? AND "
                                                  "SHEETREADID=? AND PICTYPE=0"),
                                   m_store.db, {formId, earlier.serial, earlier.readId});
        if (!q) return q.error();
        // A missing row or a NULL picture is no failure; the search goes on with the image file.
        if (!q->eof() && !q->value(0).isNull()) {
            found.picture = q->value(0).toByteArray();
            return found;
        }
    }
    if (earlier.fileName.isEmpty()) return found;
    if (QFileInfo::exists(earlier.fileName)) {
        found.filePath = earlier.fileName;
        return found;
    }
    // An identifier that would lead out of the folder names no file of it.
    if (formId.contains(QLatin1Char('/')) || formId.contains(QLatin1Char('\\')) ||
        formId.contains(QLatin1String("..")))
        return found;
    // Either separator may come last; with neither, cut is -1 and the folder stays empty. For
    // "in/img7.tif" the folder is "in/" and the extension ".tif". Test 12, identifier 00123 and
    // serial 2 then try "in/12_00123.tif" and "in/12_00123_2.tif", before the two names that begin
    // with the sheet id.
    const int cut = std::max(earlier.fileName.lastIndexOf(QLatin1Char('/')),
                             earlier.fileName.lastIndexOf(QLatin1Char('\\')));
    const QString folder = earlier.fileName.left(cut + 1);
    const QString extension = QLatin1Char('.') + QFileInfo(earlier.fileName).suffix();
    const QString serial = QString::number(earlier.serial);
    for (const QString& name :
         {QString::number(testId) + QLatin1Char('_') + formId,
          QString::number(testId) + QLatin1Char('_') + formId + QLatin1Char('_') + serial,
          QString::number(sheetId) + QLatin1Char('_') + formId,
          QString::number(sheetId) + QLatin1Char('_') + formId + QLatin1Char('_') + serial}) {
        if (QFileInfo::exists(folder + name + extension)) {
            found.filePath = folder + name + extension;
            break;
        }
    }
    return found;
}

Result<QString> nextFormNumber(const ValueStore& store, qint64 lowest)
{
    if (store.db.transactionDepth() == 0)
        return Error{
            5, QStringLiteral("The next form number is taken inside the transaction that stores the sheet.")};
    const QString data = store.table(QStringLiteral("TBLDATA"));
    if (data.isEmpty()) return unsafeSuffix(store.suffix);
    const QString sql = store.server ? QStringLiteral("SELECT FRMID FROM %1").arg(data)
                                     : QStringLiteral("SELECT FRMID FROM TBLDATA WHERE BLKNM='Info'");
    // Every form of the store, for each sheet read: streamed, not loaded.
    BulkStatement q(store.db, sql);
    if (Status st = q.start({}); !st) return st.error();
    double largest = 0;
    while (q.next())
        largest = std::max(largest, SqlDialect::leadingNumberSkippingBlanks(q.text(0)));
    // The loop also ends when reading fails, so this test must come before the result is used. A
    // half-read table could give too small a maximum and so a form number already taken.
    if (!q.failure()) return q.failure().error();
    // A largest number of 41.7 gives 42, and none above 0 gives 1. With `lowest` at 100, both come
    // out as "100".
    const qint64 next = largest > 0 ? qint64(std::floor(largest)) + 1 : 1;
    return QString::number(next > lowest ? next : lowest);
}

} // namespace vendrel
