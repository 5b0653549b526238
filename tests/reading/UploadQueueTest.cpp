// The upload queue of a reading station, against a stand-in of the upload
// exchange server.

#include "reading/UploadQueue.h"
#include "core/Scrambler.h"
#include "reading/DuplexPairMove.h"
#include "schema/server/ServerTables.h"
#include "support/PgServer.h"
#include "support/TempProgramFolder.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>
#include <set>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

class StandInExchange final : public UploadExchange
{
public:
    Result<QString> queueTime() override { return QStringLiteral("2026-12-13 10:00:00"); }
    Result<bool> downloaded(qint64, qint64, const QString& formId) override
    {
        return taken.count(formId) > 0;
    }
    Result<QString> queuedReading(qint64, qint64, const QString& formId) override
    {
        const auto it = queue.find(formId);
        return it == queue.end() ? QString() : it->second.reading;
    }
    Status replaceQueued(const QueuedForm& form) override
    {
        if (failing.count(form.formId)) return Error(-1, QStringLiteral("server went away"));
        queue[form.formId] = form;
        ++sent;
        return {};
    }
    std::map<QString, QueuedForm> queue;
    std::set<QString> taken, failing;
    int sent = 0;
};

void exec(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString();
}

void addValue(const Connection& db, int id, const QString& form, int reading, const QString& block,
              const QVariant& value)
{
    exec(db,
         "INSERT INTO TBLDATA (ID, SHEETID, FRMID, STN, C1N, BLKNM, READVAL, SHEETREADID) "
         "VALUES (?, 231, ?, 0, 0, ?, ?, ?)",
         {id, form, block, value, reading});
}

} // namespace

TEST(UploadQueue, ValueTextKeepsEveryValueWhole)
{
    const std::vector<std::optional<QString>> values{QString("5"),    std::nullopt,    QString("B"),
                                                     QString("x,#y"), QString("100%"), QString(""),
                                                     QString("#")};
    const QString text = encodeUploadValues(values);
    EXPECT_EQ(text, "5,#,B,x%2C%23y,100%25,,%23");
    EXPECT_EQ(decodeUploadValues(text), values);
}

TEST(UploadQueue, FormsAreQueuedOncePerReadingAndNeverAfterDownload)
{
    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.path() + "/DBOMR12.mdb", nullptr, true);
    ASSERT_TRUE(db.isOpen());
    ASSERT_TRUE(ensureValueTables(db).ok());
    // Form A: block names 1, 2, 3 and 10 (2 before 10, as numbers); a value with "," and "#".
    addValue(db, 1, "A", 1, "10", "last");
    addValue(db, 2, "A", 1, "1", "5");
    addValue(db, 3, "A", 1, "2", QVariant(QMetaType(QMetaType::QString)));
    addValue(db, 4, "A", 1, "3", "x,#y");
    // Form B: one picture block besides the sheet image.
    addValue(db, 5, "B", 2, "Info", "B");
    exec(db, "INSERT INTO TBLPHOTO (ID, SHEETID, FRMID, STN, PICTYPE, PIC, SHEETREADID) VALUES "
             "(1, 231, 'B', 0, 0, X'00', 2), (2, 231, 'B', 0, 5, X'0102', 2)");
    StandInExchange exchange;
    UploadRequest request{231, 7, QStringLiteral("key")};

    auto first = queueReadForms(db, exchange, request);
    ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
    EXPECT_EQ(first->queued, 2);
    ASSERT_EQ(exchange.queue.count("A"), 1u);
    EXPECT_EQ(exchange.queue["A"].values, Scrambler::scramble("5,#,x%2C%23y,last", "key"));
    EXPECT_EQ(exchange.queue["A"].branchId, 7);
    EXPECT_TRUE(exchange.queue["A"].pictures.empty());
    ASSERT_EQ(exchange.queue["B"].pictures.size(), 1u) << "the sheet image itself is not queued";
    EXPECT_EQ(exchange.queue["B"].pictures[0].type, 5);
    EXPECT_EQ(exchange.queue["B"].pictures[0].bytes, QByteArray("\x01\x02", 2));
    // The local rows are left as they were: no "sent" mark in the duplicate number.
    QSqlQuery q(db.database());
    ASSERT_TRUE(runQuery(q, "SELECT COUNT(*) FROM TBLDATA WHERE STN<>0"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);

    // A second run sends nothing again.
    auto second = queueReadForms(db, exchange, request);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->queued, 0);
    EXPECT_EQ(second->alreadyQueued, 2);

    // A read again (a new reading) is queued again; a downloaded form never,
    // and a form the server refuses waits for the next run without stopping the others.
    exec(db, "DELETE FROM TBLDATA WHERE FRMID='A'");
    addValue(db, 6, "A", 3, "1", "6");
    addValue(db, 7, "B", 2, "1", "C"); // same reading of B
    exchange.taken.insert("B");
    exec(db, "INSERT INTO TBLDATA (ID, SHEETID, FRMID, STN, C1N, BLKNM, READVAL, SHEETREADID) "
             "VALUES (8, 231, 'C', 0, 0, 'Info', 'C', 4), (9, 231, 'D', 0, 0, 'Info', 'D', 5)");
    exchange.failing.insert("C");
    const int sentBefore = exchange.sent;
    auto third = queueReadForms(db, exchange, request);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third->queued, 2); // A again, and D
    EXPECT_EQ(third->downloaded, 1);
    EXPECT_EQ(third->failures.size(), 1);
    EXPECT_EQ(exchange.sent - sentBefore, 2);
    EXPECT_EQ(exchange.queue["A"].values, Scrambler::scramble("6", "key"));
    EXPECT_EQ(exchange.queue["A"].reading, "3");

    // A form read twice waits until its copies are sorted out, set aside ones too.
    exec(db, "INSERT INTO TBLDATA (ID, SHEETID, FRMID, STN, C1N, BLKNM, READVAL, SHEETREADID) "
             "VALUES (10, 231, 'E', 0, 0, 'Info', 'E', 6), (11, 231, 'E', 1, 0, 'Info', 'E', 7), "
             "(12, 231, 'A', 100, 0, 'Info', 'A', 8)");
    auto fourth = queueReadForms(db, exchange, request);
    ASSERT_TRUE(fourth.ok());
    EXPECT_EQ(fourth->withCopies, 2);
    EXPECT_EQ(fourth->queued, 0);
    EXPECT_EQ(exchange.queue.count("E"), 0u);
}

// The scrambled value text travels as Windows-1252 bytes: a form with a
// character outside it is reported and stays for the operator to correct.
TEST(UploadQueue, AFormTheValueTextCannotCarryIsNotSent)
{
    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.path() + "/DBOMR12.mdb", nullptr, true);
    ASSERT_TRUE(db.isOpen());
    ASSERT_TRUE(ensureValueTables(db).ok());
    addValue(db, 1, "A", 1, "1", QString::fromUtf8("\xD0\x96uk"));               // Cyrillic Zhe
    addValue(db, 2, "B", 2, "1", QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")); // in Windows-1252
    StandInExchange exchange;
    auto report = queueReadForms(db, exchange, UploadRequest{231, 7, QStringLiteral("key")});
    ASSERT_TRUE(report.ok()) << report.error().description.toStdString();
    EXPECT_EQ(report->queued, 1);
    ASSERT_EQ(report->failures.size(), 1);
    EXPECT_TRUE(report->failures[0].startsWith("A: ")) << report->failures[0].toStdString();
    EXPECT_EQ(exchange.queue.count("A"), 0u);
    ASSERT_EQ(exchange.queue.count("B"), 1u);
    EXPECT_EQ(decodeUploadValues(Scrambler::scramble(exchange.queue["B"].values, "key")),
              (std::vector<std::optional<QString>>{QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")}));
}

// A value text whose scrambled form holds "'" reaches the exchange server's
// queue as it is: the quote is neither doubled nor lost.
TEST(UploadQueue, AScrambledTextWithAQuoteIsQueuedUnchanged)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder program;
    test::PgServer& pg = test::PgServer::instance();
    Connection server = pg.connect(pg.createDatabase());
    ASSERT_TRUE(server.isOpen());
    ASSERT_TRUE(schema::createUploadQueueTables(server).ok());
    QString value, scrambled;
    // A letter or digit that the key's first character turns into a quote.
    for (char c : QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")) {
        const QString candidate = QString(QLatin1Char(c)) + QStringLiteral("7");
        if (Scrambler::scramble(candidate).startsWith(QLatin1Char('\''))) {
            value = candidate;
            break;
        }
    }
    ASSERT_FALSE(value.isEmpty()) << "no value scrambles to a text with a quote";
    scrambled = Scrambler::scramble(value);

    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.path() + "/DBOMR12.mdb", nullptr, true);
    ASSERT_TRUE(db.isOpen());
    ASSERT_TRUE(ensureValueTables(db).ok());
    addValue(db, 1, "17", 1, "1", value);
    SqlUploadExchange exchange(server);
    auto report = queueReadForms(db, exchange, UploadRequest{231, 7, {}});
    ASSERT_TRUE(report.ok()) << report.error().description.toStdString();
    EXPECT_EQ(report->queued, 1);
    QSqlQuery stored(server.database());
    ASSERT_TRUE(runQuery(stored, "SELECT READVALS FROM T617UPLOAD WHERE FRMID='17'"));
    ASSERT_TRUE(stored.next());
    const QString onServer = Scrambler::fromWindows1252Bytes(stored.value(0).toByteArray());
    EXPECT_EQ(onServer, scrambled);
    EXPECT_EQ(Scrambler::scramble(onServer), value);
}
