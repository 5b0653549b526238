/*
 * Sets up and fills the two kinds of database the exchange tests work on: a server database with
 * the upload queue and an SQLite file with a station's value tables. The helpers that write
 * through run or tryRun turn a refused statement into text, and run reports that text as a test
 * failure without stopping the test. Callers open a connection first and then pass it to the row
 * writers, which number or return the rows they add.
 */
#include "ExchangeFixture.h"

#include "core/Scrambler.h"
#include "online/ExchangeQueue.h"
#include "reading/DuplexPairMove.h"
#include "support/PgServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

namespace vendrel::test {

namespace {

// The query must give a single number, the highest in use. An empty table gives 0 through the
// callers' COALESCE, so numbering starts at 1. Nothing reserves the result, so only one writer may
// fill the table at a time.
qint64 nextNumber(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    EXPECT_TRUE(runQuery(q, sql)) << q.lastError().text().toStdString();
    return q.next() ? q.value(0).toLongLong() + 1 : 1;
}

} // namespace

QString tryRun(const Connection& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    if (runQuery(q, sql, params)) return {};
    const QString text = q.lastError().text();
    // An empty result means success, so a refusal without a message still needs some text.
    return text.isEmpty() ? QStringLiteral("failed") : text;
}

void run(const Connection& db, const QString& sql, const QVariantList& params)
{
    const QString failure = tryRun(db, sql, params);
    EXPECT_TRUE(failure.isEmpty()) << sql.toStdString() << ": " << failure.toStdString();
}

void runServerWideGrant(const Connection& db, const QString& sql)
{
    QString failure;
    // A success leaves the text empty and so ends the loop too. The pauses grow from 20 ms to 510
    // ms, about 13 seconds over all 50 tries.
    for (int attempt = 0; attempt < 50; ++attempt) {
        failure = tryRun(db, sql);
        // The first grant on a parameter adds its catalogue row, which two
        // programs may add at once: the loser is told the row exists.
        if (!failure.contains(QStringLiteral("tuple concurrently updated")) &&
            !failure.contains(QStringLiteral("pg_parameter_acl_parname_index")))
            break;
        QThread::msleep(20 + 10 * attempt);
    }
    EXPECT_TRUE(failure.isEmpty()) << sql.toStdString() << ": " << failure.toStdString();
}

Connection exchangeServer(const QString& prefix)
{
    PgServer& pg = PgServer::instance();
    // Without a server the caller gets a default Connection and no failure is recorded here, so it
    // must check before use.
    if (!pg.ok()) return {};
    Connection server = pg.connect(pg.createDatabase(prefix));
    const Status made = online::prepareUploadQueue(server);
    EXPECT_TRUE(made.ok()) << (made ? std::string() : made.error().description.toStdString());
    return server;
}

Connection valueDatabase(const QString& file)
{
    Connection db = Connection::openSqlite(file, nullptr, true);
    EXPECT_TRUE(db.isOpen()) << file.toStdString();
    EXPECT_TRUE(ensureValueTables(db).ok());
    return db;
}

void storeForm(const Connection& db, qint64 sheetId, const QString& formId, int copy, qint64 reading,
               const std::vector<BlockValue>& values, const std::vector<std::pair<int, QByteArray>>& pictures)
{
    // Read once, then counted up per row: with 41 as the highest ID, three values get 42, 43 and
    // 44. Pictures are numbered separately in their own table.
    qint64 id = nextNumber(db, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM TBLDATA"));
    for (const BlockValue& v : values)
        run(db,
            QStringLiteral(
                "INSERT INTO TBLDATA (ID, SHEETID, FRMID, STN, STS, C1N, BLKNM, READVAL, SHEETREADID) "
                "VALUES (?, ?, ?, ?, '0', 7, ?, ?, ?)"),
            {id++, sheetId, formId, copy, v.first, v.second, reading});
    if (pictures.empty()) return;
    qint64 photo = nextNumber(db, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM TBLPHOTO"));
    for (const auto& [type, bytes] : pictures)
        run(db,
            QStringLiteral("INSERT INTO TBLPHOTO (ID, SHEETID, FRMID, STN, STS, PICTYPE, PIC, SHEETREADID) "
                           "VALUES (?, ?, ?, ?, '7', ?, ?, ?)"),
            {photo++, sheetId, formId, copy, type, bytes, reading});
}

std::vector<BlockValue> exampleValues(const QString& formId)
{
    // Block 2 holds a null of string type, which is bound as SQL NULL and so stays distinct from
    // an empty answer.
    return {{"Info", formId},
            {"Info1", "07"},
            {"1", "A"},
            {"2", QVariant(QMetaType(QMetaType::QString))},
            {"3", "BC"}};
}

qint64 queueRow(const Connection& server, qint64 branchId, qint64 sheetId, const QString& formId,
                const QString& valueText, int status)
{
    QSqlQuery q(server.database());
    // The text is scrambled before it becomes Windows-1252 bytes; if that conversion gives no
    // value, an empty array is stored.
    EXPECT_TRUE(runQuery(
        q,
        QStringLiteral("INSERT INTO T617UPLOAD (INSTID, TIMEST, SHEETID, FRMID, READVALS, STATUS) "
                       "VALUES (?, '2026-12-14 09:30:00', ?, ?, ?, ?) RETURNING ID"),
        {branchId, sheetId, formId,
         Scrambler::windows1252Bytes(Scrambler::scramble(valueText)).value_or(QByteArray()), status}))
        << q.lastError().text().toStdString();
    return q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace vendrel::test
