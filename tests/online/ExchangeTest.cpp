// The exchange of read forms between a branch station and the collecting
// installation over a PostgreSQL exchange server: the value text, the
// queueing rules, the next form number, clearing, the download and the
// branch login's checks.

#include "ExchangeFixture.h"
#include "core/Scrambler.h"
#include "online/BranchLogin.h"
#include "online/ExchangeQueue.h"
#include "online/FormDownload.h"
#include "online/FormUpload.h"
#include "reading/UploadQueue.h"
#include "schema/server/ServerTables.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

using Values = std::vector<std::optional<QString>>;

// The READVALS text both ways, and through the bytes the server keeps.
TEST(UploadValueText, ValuesKeepTheirPlaceAndText)
{
    const std::optional<QString> null;
    struct Case
    {
        Values values;
        QString text;
    };
    const Case cases[] = {
        {{"1234", "07", "A", null, "BC"}, "1234,07,A,#,BC"}, // a list without escapes is the plain text
        {{"A,B", "#", "B-#-AD"}, "A%2CB,%23,B-%23-AD"},
        {{"50%", null}, "50%25,#"},
        {{"A", ""}, "A,"},
        {{""}, ""}, // one block read as ''
        {{"", null, ""}, ",#,"},
        {{"\u20ACuro", "\u00E9t\u00E9"}, "\u20ACuro,\u00E9t\u00E9"}, // Windows-1252 beyond ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(encodeUploadValues(c.values), c.text);
        EXPECT_EQ(decodeUploadValues(c.text), c.values);
        // An empty value must not come back as a null QString: that binds as NULL.
        for (const auto& v : decodeUploadValues(c.text))
            if (v) {
                EXPECT_FALSE(v->isNull());
            }
        const auto bytes = Scrambler::windows1252Bytes(Scrambler::scramble(c.text, "key"));
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(queuedValues(*bytes, "key"), c.values);
    }
    // A "#" with blanks around it is a missing value too.
    EXPECT_EQ(decodeUploadValues("1234, # ,x"), (Values{"1234", null, "x"}));
    // A value equal to the key scrambles to NUL, which the bytes keep.
    const auto nul = Scrambler::windows1252Bytes(Scrambler::scramble("k", "k"));
    ASSERT_TRUE(nul.has_value());
    EXPECT_EQ(*nul, QByteArray(1, '\0'));
    EXPECT_FALSE(Scrambler::windows1252Bytes(QStringLiteral("\u0416uk")).has_value());
}

TEST(UploadValueText, LocalFormNumbersKeepBranchesApart)
{
    struct Case
    {
        qint64 branch;
        QString form;
        std::optional<QString> local;
    };
    const Case cases[] = {
        {12, "345", "12000000345"}, {1, "2345", "1000002345"}, // once both 12345
        {0, "345", "345"},          {7, "999999999", "7999999999"}, {7, "1234567890", std::nullopt},
        {7, "12A", std::nullopt},   {7, "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(online::localFormNumber(c.branch, c.form), c.local)
            << c.branch << " " << c.form.toStdString();
}

TEST(BranchLoginLockout, TheCountOutlivesTheDialogForFifteenMinutes)
{
    using std::chrono::milliseconds;
    QTemporaryDir dir;
    const QString file = dir.path() + "/Config.ini";
    const QDateTime start(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    {
        online::BranchLoginLockout lockout(file);
        EXPECT_EQ(lockout.failures(start), 0);
        EXPECT_EQ(lockout.waitBeforeTry(start), milliseconds(0));
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(lockout.recordFailure(start.addSecs(i)), i);
    }
    // Read again, as a new dialog or a restart does.
    const QDateTime last = start.addSecs(5);
    const online::BranchLoginLockout again(file);
    const struct
    {
        qint64 after; // milliseconds after the last refusal
        int failures;
        milliseconds wait;
    } cases[] = {
        {0, 5, milliseconds(16000)},          {10000, 5, milliseconds(6000)},
        {16000, 5, milliseconds(0)},          {15 * 60 * 1000 - 1, 5, milliseconds(0)},
        {15 * 60 * 1000, 0, milliseconds(0)}, {-3600 * 1000, 5, milliseconds(16000)}, // a clock set back
    };
    for (const auto& c : cases) {
        EXPECT_EQ(again.failures(last.addMSecs(c.after)), c.failures) << c.after;
        EXPECT_EQ(again.waitBeforeTry(last.addMSecs(c.after)), c.wait) << c.after;
    }
    // Another program folder counts on its own.
    EXPECT_EQ(online::BranchLoginLockout(dir.path() + "/Other.ini").failures(last), 0);

    online::BranchLoginLockout later(file);
    EXPECT_EQ(later.recordFailure(last.addSecs(16 * 60)), 1) << "after fifteen minutes counting starts again";
    later.clear();
    EXPECT_EQ(online::BranchLoginLockout(file).failures(last.addSecs(16 * 60)), 0);
}

class ExchangeTest : public DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        VENDREL_REQUIRE_PG();
        server = exchangeServer();
        ASSERT_TRUE(server.isOpen());
        ASSERT_TRUE(exec(LayoutRows));
        station = valueDatabase(stationDir.path() + "/DBOMR12.mdb");
        collector = valueDatabase(collectorDir.path() + "/OMRVALUE_231.mdb");
    }

    online::FormUploadReport upload(const QStringList& tags, ProgressObserver* progress = nullptr)
    {
        SqlUploadExchange exchange(server);
        return online::uploadForms(station, exchange, {231, Branch, tags, {}}, progress);
    }
    Result<online::DownloadReport> download(const std::vector<qint64>& ids,
                                            ProgressObserver* progress = nullptr)
    {
        return online::downloadForms(server, collector, db, {231, ids, "/data/", {}}, progress);
    }
    std::vector<qint64> queuedIds()
    {
        std::vector<qint64> ids;
        for (const QString& id : rowTexts(server, "SELECT ID FROM T617UPLOAD WHERE STATUS=0 ORDER BY ID"))
            ids.push_back(id.toLongLong());
        return ids;
    }

    static constexpr qint64 Branch = 7;
    QTemporaryDir stationDir, collectorDir;
    Connection server, station, collector;
};

TEST_F(ExchangeTest, QueueRulesDecideWhichFormsLeaveTheStation)
{
    storeForm(station, 231, "101", 0, 1, exampleValues("101"), {{0, "sheet"}, {5, "photo"}});
    storeForm(station, 231, "102", 0, 2, exampleValues("102"), {{0, "sheet"}});
    storeForm(station, 231, "102", 1, 3, exampleValues("102")); // a repeated reading of 102
    storeForm(station, 231, "103", 0, 4, {{"Info", "103"}, {"1", QStringLiteral("\u0416uk")}});
    storeForm(station, 231, "104", 0, 5, exampleValues("104"));
    queueRow(server, Branch, 231, "104", "104,07,A,#,BC", 1); // downloaded before

    const auto report = upload({"101;0;1;7", "102;0;2;7", "102;1;3;7", "103;0;4;7", "104;0;5;7"});
    ASSERT_TRUE(report.failure.ok()) << report.failure.error().description.toStdString();
    EXPECT_EQ(report.queued, 1);
    EXPECT_EQ(report.copies, 1) << "the copy with STN 1";
    EXPECT_EQ(report.notAlone, 1) << "102's first copy has a copy beside it";
    EXPECT_EQ(report.downloaded, 1) << "104 was downloaded: it cannot be queued again";
    ASSERT_EQ(report.notQueued.size(), 1);
    EXPECT_TRUE(report.notQueued[0].startsWith("103: ")) << report.notQueued[0].toStdString();

    // 101 left the station with its sheet image, which is not queued; the others stay whole.
    EXPECT_EQ(rowTexts(station, "SELECT DISTINCT FRMID FROM TBLDATA ORDER BY FRMID"),
              (QStringList{"102", "103", "104"}));
    EXPECT_EQ(rowTexts(station, "SELECT FRMID, PICTYPE FROM TBLPHOTO"), QStringList{"102|0"});
    EXPECT_EQ(rowTexts(server, "SELECT INSTID, SHEETID, FRMID, STATUS FROM T617UPLOAD ORDER BY ID"),
              (QStringList{"7|231|104|1", "7|231|101|0"}));
    EXPECT_EQ(rowTexts(server, "SELECT FRMID, CRIT1, PICS FROM T617UPLOADPICS"), QStringList{"101|5|photo"});
    EXPECT_EQ(rowTexts(server, "SELECT CRIT1, CRIT2, CRIT3, SHEETREADID FROM T617UPLOAD WHERE FRMID='101'"),
              QStringList{"<null>|<null>|<null>|1"})
        << "CRIT1 to CRIT3 stay reserved";
    QSqlQuery stored(server.database());
    ASSERT_TRUE(runQuery(stored, "SELECT READVALS FROM T617UPLOAD WHERE FRMID='101'"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(Scrambler::scramble(Scrambler::fromWindows1252Bytes(stored.value(0).toByteArray())),
              "101,07,A,#,BC");

    // Read again before the download: the new reading replaces the pending entry.
    storeForm(station, 231, "101", 0, 6, {{"Info", "101"}, {"Info1", "08"}, {"1", "C"}}, {{6, "new"}});
    const auto again = upload({"101;0;6;8"});
    EXPECT_EQ(again.queued, 1);
    EXPECT_EQ(rowTexts(server, "SELECT FRMID, STATUS FROM T617UPLOAD ORDER BY ID"),
              (QStringList{"104|1", "101|0"}));
    EXPECT_EQ(rowTexts(server, "SELECT CRIT1, PICS FROM T617UPLOADPICS"), QStringList{"6|new"});
    ASSERT_TRUE(runQuery(stored, "SELECT READVALS FROM T617UPLOAD WHERE FRMID='101'"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(queuedValues(stored.value(0).toByteArray()), (Values{"101", "08", "C"}));
}

TEST_F(ExchangeTest, QueueTablesAreMadeOnceAndKeepTheirRows)
{
    queueRow(server, 7, 231, "5", "5");
    ASSERT_TRUE(online::prepareUploadQueue(server).ok()) << "a second listing finds the tables";
    EXPECT_EQ(rowTexts(server, "SELECT FRMID FROM T617UPLOAD"), QStringList{"5"});
    EXPECT_EQ(
        rowTexts(server,
                 "SELECT table_name, column_name, data_type FROM information_schema.columns WHERE "
                 "column_name IN ('readvals', 'pics', 'timest', 'frmid') ORDER BY table_name, column_name"),
        (QStringList{"t617upload|frmid|character varying", "t617upload|readvals|bytea",
                     "t617upload|timest|timestamp without time zone",
                     "t617uploadpics|frmid|character varying", "t617uploadpics|pics|bytea",
                     "t617uploadpics|timest|timestamp without time zone"}));
}

TEST_F(ExchangeTest, NextFormNumberCountsEveryLayoutOfTheBranch)
{
    EXPECT_EQ(*online::nextFormNumber(server, Branch), 1) << "an empty queue";
    queueRow(server, 7, 231, "5", "5");
    queueRow(server, 7, 232, "40", "40", 1);
    queueRow(server, 8, 231, "900", "900");
    queueRow(server, 7, 231, "X12", "X12"); // no whole number: it does not count
    const std::pair<qint64, qint64> cases[] = {{7, 41}, {8, 901}, {0, 901}, {9, 1}};
    for (const auto& [branch, next] : cases) {
        auto n = online::nextFormNumber(server, branch);
        ASSERT_TRUE(n.ok()) << n.error().description.toStdString();
        EXPECT_EQ(*n, next) << "branch " << branch;
    }
    // Before any queue exists the login starts the station at 1.
    PgServer& pg = PgServer::instance();
    Connection bare = pg.connect(pg.createDatabase("vtbare"));
    EXPECT_EQ(*online::nextFormNumberAfterLogin(bare, 7), 1);
    EXPECT_EQ(*online::nextFormNumberAfterLogin(server, 7), 41);
}

TEST_F(ExchangeTest, ClearingWithdrawsOnlyTheBranchsPendingForms)
{
    const qint64 pending = queueRow(server, 7, 231, "1", "1");
    const qint64 taken = queueRow(server, 7, 231, "2", "2", 1);
    const qint64 other = queueRow(server, 8, 231, "1", "1");
    for (const auto& [branch, form] : {std::pair{7, "1"}, {7, "2"}, {8, "1"}}) {
        QSqlQuery q(server.database());
        ASSERT_TRUE(runQuery(q,
                             "INSERT INTO T617UPLOADPICS (INSTID, SHEETID, FRMID, PICS, STATUS, CRIT1) "
                             "VALUES (?, 231, ?, 'p', 0, '5')",
                             {branch, form}))
            << q.lastError().text().toStdString();
    }

    const auto report = online::clearQueuedForms(server, 231, 7, {pending, taken, other});
    ASSERT_TRUE(report.failure.ok());
    EXPECT_EQ(report.cleared, 1);
    EXPECT_EQ(report.othersKept, 1) << "another branch's ticked form stays, and the clearing says so";
    EXPECT_EQ(rowTexts(server, "SELECT ID, STATUS FROM T617UPLOAD ORDER BY ID"),
              (QStringList{QString("%1|1").arg(taken), QString("%1|0").arg(other)}));
    EXPECT_EQ(rowTexts(server, "SELECT INSTID, FRMID FROM T617UPLOADPICS"), QStringList{"8|1"})
        << "the downloaded form's pictures go too; another branch's stay";
}

// Counts the forms of a run and does something at a chosen one.
class AtForm final : public ProgressObserver
{
public:
    AtForm(int form, std::function<void()> action) : m_form(form), m_action(std::move(action)) {}
    void progress(int done, int total, const QString&) override
    {
        if (done == m_form && done < total && m_action) std::exchange(m_action, nullptr)();
    }

private:
    int m_form;
    std::function<void()> m_action;
};

TEST_F(ExchangeTest, BranchFormsReachTheCollectorAsIfReadThere)
{
    for (const QString form : {"101", "102", "103"})
        storeForm(station, 231, form, 0, form.toInt(), exampleValues(form),
                  {{0, "sheet"}, {4, "pic" + form.toLatin1()}});
    const auto sent = upload({"101;0;101;7", "102;0;102;7", "103;0;103;7"});
    ASSERT_TRUE(sent.failure.ok()) << sent.failure.error().description.toStdString();
    EXPECT_EQ(sent.queued, 3);
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T617UPLOADPICS"), QStringList{"3"});

    // The collector holds 7000000102 already: the download is its second copy.
    storeForm(collector, 231, "7000000102", 0, 1, exampleValues("102"));
    // Forms another branch queued, which cannot be downloaded.
    queueRow(server, 9, 231, "1234567890", "1,07,A,#,BC");
    queueRow(server, 9, 231, "5", "5,07,A");
    queueRow(server, 9, 231, "6", "6,X7,A,B,C");
    const std::vector<qint64> ticked = queuedIds();
    ASSERT_EQ(ticked.size(), 6u);
    // A layout without blocks in the data database copies and marks nothing.
    ASSERT_TRUE(exec("DELETE FROM T600BLOCK WHERE SHEETID=231"));
    EXPECT_FALSE(download(ticked).ok());
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T617UPLOAD WHERE STATUS=0"), QStringList{"6"});
    ASSERT_TRUE(exec(LayoutRows));
    // While the download runs, branch 8 queues a form of the same number.
    qint64 meanwhile = 0;
    AtForm queueMeanwhile(1, [&] { meanwhile = queueRow(server, 8, 231, "101", "101,07,A,#,BC"); });
    auto report = download(ticked, &queueMeanwhile);
    ASSERT_TRUE(report.ok()) << report.error().description.toStdString();
    EXPECT_EQ(report->downloaded, 3);
    EXPECT_TRUE(report->markingFailure.ok());
    EXPECT_EQ(report->skipped.size(), 3) << report->skipped.join('\n').toStdString();

    // READTIME is the time the form was queued.
    const QStringList queuedAt = rowTexts(
        server,
        "SELECT to_char(TIMEST, 'YYYY-MM-DD HH24:MI:SS') FROM T617UPLOAD WHERE INSTID=7 AND FRMID='101'");
    ASSERT_EQ(queuedAt.size(), 1);
    EXPECT_EQ(rowTexts(collector, "SELECT DISTINCT FILENM, READTIME FROM TBLDATA WHERE FRMID='7000000101'"),
              QStringList{"/data/DOWNLOADS/DWN2.bmp|" + queuedAt[0]});
    EXPECT_EQ(rowTexts(collector,
                       "SELECT FRMID, STN, BLKNM, STS, C1N, C2N, C3N, READVAL, SHEETREADID FROM TBLDATA "
                       "WHERE FRMID='7000000101' ORDER BY ID"),
              (QStringList{"7000000101|0|Info|0|7|0|0|101|2", "7000000101|0|Info1|0|7|0|0|07|2",
                           "7000000101|0|1|1|7|0|0|A|2", "7000000101|0|2|2|7|0|0|<null>|2",
                           "7000000101|0|3|3|7|0|0|BC|2"}));
    EXPECT_EQ(
        rowTexts(collector,
                 "SELECT FRMID, STN, SHEETREADID, COUNT(*) FROM TBLDATA GROUP BY FRMID, STN, SHEETREADID "
                 "ORDER BY SHEETREADID"),
        (QStringList{"7000000102|0|1|5", "7000000101|0|2|5", "7000000102|1|3|5", "7000000103|0|4|5"}));
    // Exactly the copied rows are marked; what was queued meanwhile and what
    // could not be copied still wait.
    EXPECT_EQ(rowTexts(server, "SELECT INSTID, FRMID, STATUS FROM T617UPLOAD ORDER BY ID"),
              (QStringList{"7|101|1", "7|102|1", "7|103|1", "9|1234567890|0", "9|5|0", "9|6|0", "8|101|0"}));
    EXPECT_GT(meanwhile, 0);
    // The same ticks again: the ticked number 101 that branch 8 queued
    // meanwhile is downloaded now, as every pending row of a ticked number
    // is, whichever branch queued it; nothing else is copied again.
    auto second = download(ticked);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->downloaded, 1);
    EXPECT_EQ(second->notPending, 3);
    EXPECT_EQ(rowTexts(server, "SELECT STATUS FROM T617UPLOAD WHERE ID=?", {meanwhile}), QStringList{"1"});
    EXPECT_EQ(rowTexts(collector, "SELECT COUNT(*) FROM TBLDATA WHERE FRMID='8000000101'"), QStringList{"5"});
}

// Two branches with a pending form of the same number, one of them ticked:
// both are downloaded and marked, as two local forms.
TEST_F(ExchangeTest, ATickedNumberDownloadsEveryBranchsPendingForm)
{
    const qint64 ticked = queueRow(server, 7, 231, "55", "55,07,A,#,BC");
    const qint64 other = queueRow(server, 8, 231, "55", "55,08,B,#,CD");
    const qint64 otherNumber = queueRow(server, 8, 231, "56", "56,08,B,#,CD");
    const qint64 otherSheet = queueRow(server, 8, 232, "55", "55,08,B,#,CD");
    auto report = download({ticked});
    ASSERT_TRUE(report.ok()) << report.error().description.toStdString();
    EXPECT_EQ(report->downloaded, 2);
    EXPECT_EQ(report->notPending, 0);
    EXPECT_EQ(rowTexts(server, "SELECT ID, STATUS FROM T617UPLOAD ORDER BY ID"),
              (QStringList{QString("%1|1").arg(ticked), QString("%1|1").arg(other),
                           QString("%1|0").arg(otherNumber), QString("%1|0").arg(otherSheet)}));
    EXPECT_EQ(rowTexts(collector, "SELECT FRMID, COUNT(*) FROM TBLDATA GROUP BY FRMID ORDER BY FRMID"),
              (QStringList{"7000000055|5", "8000000055|5"}));
}

// 8,000 copies of one number took the download 17.7 s, growing with the
// square of the copies: each copy read every copy before it.
TEST_F(ExchangeTest, ManyCopiesOfOneNumberDownloadInLinearTime)
{
    constexpr int Copies = 8000;
    const qint64 first = queueRow(server, 7, 231, "55", "55,07,A,#,BC");
    run(server,
        "INSERT INTO T617UPLOAD (INSTID, TIMEST, SHEETID, FRMID, READVALS, STATUS) SELECT INSTID, TIMEST, "
        "SHEETID, FRMID, READVALS, STATUS FROM T617UPLOAD, generate_series(2, ?) WHERE ID=?",
        {Copies, first});
    const std::vector<qint64> ticked = queuedIds();
    ASSERT_EQ(ticked.size(), std::size_t(Copies));
    const auto start = std::chrono::steady_clock::now();
    auto report = download(ticked);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(report.ok()) << report.error().description.toStdString();
    EXPECT_EQ(report->downloaded, Copies);
    EXPECT_EQ(rowTexts(collector, "SELECT COUNT(DISTINCT STN), MIN(STN), MAX(STN) FROM TBLDATA"),
              QStringList{QString("%1|0|%2").arg(Copies).arg(Copies - 1)});
    std::cout << "8,000 copies of one number downloaded in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_LT(took, std::chrono::seconds(5)) << "9 s with the square of the copies, on this machine";
}

// The office's list reads a page: one branch's many waiting forms leave room
// for every other branch's.
TEST_F(ExchangeTest, NoBranchPushesAnothersFormsOutOfTheOfficesList)
{
    run(server, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) SELECT 7, 231, g::text, "
                "'v', 0 FROM generate_series(1, 300) g");
    queueRow(server, 8, 231, "1", "w");
    queueRow(server, 9, 231, "2", "x");
    queueRow(server, 9, 231, "3", "y", 1);
    auto rows = online::listQueuedForms(server, 231, 0, 100);
    ASSERT_TRUE(rows.ok()) << rows.error().description.toStdString();
    ASSERT_EQ(rows->size(), 100u);
    std::map<qint64, int> perBranch;
    for (const online::QueuedFormRow& row : *rows) {
        EXPECT_EQ(row.status, 0);
        ++perBranch[row.branchId];
    }
    EXPECT_EQ(perBranch, (std::map<qint64, int>{{7, 98}, {8, 1}, {9, 1}}));
    // A branch's own list is its own, and the room left after the waiting
    // forms takes downloaded ones.
    rows = online::listQueuedForms(server, 231, 9, 100);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[1].status, 1);
}

TEST_F(ExchangeTest, EmptyValuesStayEmptyAndUnreadOnesNull)
{
    storeForm(station, 231, "105", 0, 1,
              {{"Info", "105"},
               {"Info1", "07"},
               {"1", QStringLiteral("")},
               {"2", QVariant(QMetaType(QMetaType::QString))},
               {"3", QStringLiteral("")}});
    ASSERT_EQ(rowTexts(station, "SELECT COUNT(*) FROM TBLDATA WHERE READVAL=''"), QStringList{"2"});
    const auto sent = upload({"105;0;1;7"});
    ASSERT_TRUE(sent.failure.ok()) << sent.failure.error().description.toStdString();
    ASSERT_EQ(sent.queued, 1);
    // As an older version wrote it: the text is the same.
    queueRow(server, 8, 231, "106", "106,07,,#,");
    auto report = download(queuedIds());
    ASSERT_TRUE(report.ok()) << report.error().description.toStdString();
    EXPECT_EQ(report->downloaded, 2);
    EXPECT_EQ(rowTexts(collector, "SELECT FRMID, BLKNM, READVAL FROM TBLDATA WHERE BLKNM IN ('1', '2', '3') "
                                  "ORDER BY ID"),
              (QStringList{"7000000105|1|", "7000000105|2|<null>", "7000000105|3|", "8000000106|1|",
                           "8000000106|2|<null>", "8000000106|3|"}));
}

// Fires once the forms of a run are written, before they are marked on the server.
class AfterLastForm final : public ProgressObserver
{
public:
    explicit AfterLastForm(std::function<void()> action) : m_action(std::move(action)) {}
    void progress(int done, int total, const QString&) override
    {
        if (done == total && total > 0 && m_action) std::exchange(m_action, nullptr)();
    }

private:
    std::function<void()> m_action;
};

void runOn(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    EXPECT_TRUE(runQuery(q, sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

TEST_F(ExchangeTest, ADownloadWhoseMarkingFailedNeverCopiesTwice)
{
    PgServer& pg = PgServer::instance();
    const QString serverName = server.database().databaseName();
    for (const QString form : {"101", "102", "103"})
        queueRow(server, 7, 231, form, form + ",07,A,#,BC");
    const std::vector<qint64> ticked = queuedIds();
    ASSERT_EQ(ticked.size(), 3u);
    auto collectorRows = [&] {
        return rowTexts(collector,
                        "SELECT FRMID, STN, COUNT(*) FROM TBLDATA GROUP BY FRMID, STN ORDER BY FRMID");
    };
    const QStringList once{"7000000101|0|5", "7000000102|0|5", "7000000103|0|5"};

    // The server refuses the marking: the forms are copied and still wait there.
    runOn(server, "CREATE FUNCTION refuse_mark() RETURNS trigger LANGUAGE plpgsql AS "
                  "$$BEGIN RAISE EXCEPTION 'marking refused'; END$$");
    runOn(server, "CREATE TRIGGER refuse BEFORE UPDATE ON T617UPLOAD FOR EACH ROW EXECUTE FUNCTION "
                  "refuse_mark()");
    auto first = download(ticked);
    ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
    EXPECT_EQ(first->downloaded, 3);
    EXPECT_FALSE(first->markingFailure.ok());
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T617UPLOAD WHERE STATUS=0"), QStringList{"3"});
    // Still refused: nothing is copied again.
    auto second = download(ticked);
    ASSERT_TRUE(second.ok()) << second.error().description.toStdString();
    EXPECT_EQ(second->downloaded, 0);
    EXPECT_EQ(second->copiedBefore, 3);
    EXPECT_FALSE(second->markingFailure.ok());
    EXPECT_EQ(collectorRows(), once);

    // The server takes markings again: the next run marks them first.
    runOn(server, "DROP TRIGGER refuse ON T617UPLOAD");
    auto third = download(ticked);
    ASSERT_TRUE(third.ok()) << third.error().description.toStdString();
    EXPECT_TRUE(third->markingFailure.ok());
    EXPECT_EQ(third->downloaded, 0);
    EXPECT_EQ(third->notPending, 3);
    EXPECT_EQ(collectorRows(), once);
    EXPECT_EQ(rowTexts(server, "SELECT STATUS, COUNT(*) FROM T617UPLOAD GROUP BY STATUS"),
              QStringList{"1|3"});
    EXPECT_EQ(rowTexts(collector, "SELECT COUNT(*) FROM TBLDOWNLOAD"), QStringList{"0"});

    // The connection drops between the local commit and the marking.
    for (const QString form : {"104", "105"})
        queueRow(server, 7, 231, form, form + ",07,A,#,BC");
    const std::vector<qint64> more = queuedIds();
    ASSERT_EQ(more.size(), 2u);
    QSqlQuery pid(server.database());
    ASSERT_TRUE(runQuery(pid, "SELECT pg_backend_pid()") && pid.next());
    const qint64 backend = pid.value(0).toLongLong();
    pid.finish();
    Connection admin = pg.connect(QStringLiteral("postgres"));
    // The server stays out of reach: the connection is not opened again either.
    AfterLastForm drop([&] {
        QSqlQuery q(admin.database());
        EXPECT_TRUE(q.exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(serverName)));
        EXPECT_TRUE(runQuery(q, "SELECT pg_terminate_backend(?)", {backend}));
    });
    auto cut = download(more, &drop);
    {
        QSqlQuery q(admin.database());
        EXPECT_TRUE(q.exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(serverName)));
    }
    ASSERT_TRUE(cut.ok()) << cut.error().description.toStdString();
    EXPECT_EQ(cut->downloaded, 2);
    ASSERT_FALSE(cut->markingFailure.ok());
    EXPECT_FALSE(cut->markingFailure.error().description.trimmed().isEmpty()) << "the window shows why";
    server = pg.connect(serverName);
    ASSERT_TRUE(server.isOpen());
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T617UPLOAD WHERE STATUS=0"), QStringList{"2"});
    auto again = download(more);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->downloaded, 0);
    EXPECT_TRUE(again->markingFailure.ok());
    EXPECT_EQ(collectorRows(), (QStringList{"7000000101|0|5", "7000000102|0|5", "7000000103|0|5",
                                            "7000000104|0|5", "7000000105|0|5"}));
    EXPECT_EQ(rowTexts(server, "SELECT STATUS, COUNT(*) FROM T617UPLOAD GROUP BY STATUS"),
              QStringList{"1|5"});
}

// The connection ends after the first form: a server that stays away stops
// the upload there and the rest stays local; one that only dropped the
// connection (a restart) takes the rest on the connection opened again.
// Either way no form is lost or queued twice.
TEST_F(ExchangeTest, AServerThatStopsMidUploadLeavesTheRestLocal)
{
    const QString name = server.database().databaseName();
    PgServer& pg = PgServer::instance();
    Connection admin = pg.connect(QStringLiteral("postgres"));
    const struct
    {
        const char* what;
        bool staysAway;
        const char* stoppedAt;
        int queued;
        QStringList local;
        QStringList queue;
    } cases[] = {
        {"the server stays away", true, "102", 1, {"102", "103"}, {"101"}},
        {"the connection was dropped", false, "", 3, {}, {"101", "102", "103"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runOn(server, "DELETE FROM T617UPLOAD");
        runOn(server, "DELETE FROM T617UPLOADPICS");
        for (const QString form : {"101", "102", "103"})
            storeForm(station, 231, form, 0, form.toInt(), exampleValues(form));
        SqlUploadExchange exchange(server);
        QSqlQuery pid(server.database());
        ASSERT_TRUE(runQuery(pid, "SELECT pg_backend_pid()") && pid.next());
        const qint64 backend = pid.value(0).toLongLong();
        pid.finish();
        AtForm stopServer(1, [&] {
            QSqlQuery q(admin.database());
            if (c.staysAway) {
                EXPECT_TRUE(q.exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(name)));
            }
            EXPECT_TRUE(runQuery(q, "SELECT pg_terminate_backend(?)", {backend}));
        });
        const auto report = online::uploadForms(
            station, exchange, {231, Branch, {"101;0;101;7", "102;0;102;7", "103;0;103;7"}, {}}, &stopServer);
        {
            QSqlQuery q(admin.database());
            EXPECT_TRUE(q.exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(name)));
        }
        EXPECT_EQ(report.failure.ok(), !c.staysAway);
        if (c.staysAway) {
            EXPECT_TRUE(
                report.failure.error().description.startsWith("The database server cannot be reached"))
                << report.failure.error().description.toStdString();
        }
        EXPECT_EQ(report.stoppedAt, c.stoppedAt);
        EXPECT_EQ(report.queued, c.queued);
        EXPECT_EQ(rowTexts(station, "SELECT DISTINCT FRMID FROM TBLDATA ORDER BY FRMID"), c.local);
        Connection check = pg.connect(name);
        EXPECT_EQ(rowTexts(check, "SELECT FRMID FROM T617UPLOAD ORDER BY FRMID"), c.queue);
        if (c.staysAway) server = pg.connect(name);
        ASSERT_TRUE(server.isOpen());
        runOn(station, "DELETE FROM TBLDATA");
    }
}

// A listing that a server crash cuts short is a failure, never a shorter
// list: the collector would otherwise download some of the ticked forms and
// call the rest "no longer waiting". (The driver fetches a statement with
// bound values whole; rows cut off while they stream are the database
// layer's test.)
TEST_F(ExchangeTest, AListingCutByAServerKillIsAFailure)
{
    PgCluster own;
    ASSERT_TRUE(own.ok()) << own.error().toStdString();
    ASSERT_TRUE(own.createDatabase("vtkill"));
    Connection setup = own.connect("vtkill");
    ASSERT_TRUE(online::prepareUploadQueue(setup).ok());
    runOn(setup, "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) SELECT 7, 231, g::text, "
                 "convert_to(repeat('A', 1000), 'UTF8'), 0 FROM generate_series(1, 2000) g");
    // The queue as a view that hands out its rows a little slowly, so the
    // server is still producing the listing when it is killed.
    runOn(setup, "ALTER TABLE T617UPLOAD RENAME TO T617UPLOADROWS");
    runOn(setup, "CREATE FUNCTION slow_row() RETURNS boolean LANGUAGE sql VOLATILE AS "
                 "$$ SELECT pg_sleep(0.002) IS NOT NULL $$");
    runOn(setup, "CREATE VIEW T617UPLOAD AS SELECT * FROM T617UPLOADROWS WHERE slow_row()");
    runOn(setup, "ALTER DATABASE vtkill SET enable_sort = off");
    setup.close();

    Connection listing = own.connect("vtkill");
    ASSERT_TRUE(listing.isOpen());
    std::thread killer([&own] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(own.kill());
    });
    const auto started = std::chrono::steady_clock::now();
    auto rows = online::listQueuedForms(listing, 231, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    killer.join();
    EXPECT_FALSE(rows.ok()) << (rows.ok() ? rows->size() : 0) << " of 2000 rows as a success";
    if (!rows.ok()) {
        EXPECT_FALSE(rows.error().description.isEmpty());
    }
    EXPECT_GT(took, std::chrono::milliseconds(900)) << "the kill came while the listing was made";
}

TEST_F(ExchangeTest, TheBranchListOffersEveryBranchButZeroByName)
{
    ASSERT_TRUE(schema::createServerTable("T000MASTER", server, {}).ok());
    QSqlQuery q(server.database());
    ASSERT_TRUE(runQuery(q, "INSERT INTO T000MASTER (MSTID, ID, NAME) VALUES (100, 0, 'HEAD'), "
                            "(100, 5, 'NORTH'), (100, 6, 'SOUTH'), (100, 7, 'EAST'), (602, 5, 'SETTING')"))
        << q.lastError().text().toStdString();
    auto branches = online::listBranches(server);
    ASSERT_TRUE(branches.ok());
    QStringList listed;
    for (const online::Branch& b : *branches)
        listed << QString("%1 %2").arg(b.id).arg(b.name);
    EXPECT_EQ(listed, (QStringList{"7 EAST", "5 NORTH", "6 SOUTH"}));
}

} // namespace

namespace {

// An exchange whose station is killed right after the server took a form,
// before the station deleted its own rows.
class KilledAfterTheServerTook final : public UploadExchange
{
public:
    KilledAfterTheServerTook(UploadExchange& real, QString form) : m_real(real), m_form(std::move(form)) {}
    Result<QString> queueTime() override { return m_real.queueTime(); }
    Result<bool> downloaded(qint64 branch, qint64 sheet, const QString& form) override
    {
        return m_real.downloaded(branch, sheet, form);
    }
    Result<QString> queuedReading(qint64 branch, qint64 sheet, const QString& form) override
    {
        return m_real.queuedReading(branch, sheet, form);
    }
    Status replaceQueued(const QueuedForm& form) override
    {
        Status taken = m_real.replaceQueued(form);
        if (form.formId == m_form) ::kill(::getpid(), SIGKILL);
        return taken;
    }

private:
    UploadExchange& m_real;
    QString m_form;
};

} // namespace

// The station process dies between the server's commit of form 102 and the
// deletion of its local rows: the next upload sends 102 again and the
// server holds each form once, with its pictures once.
TEST_F(ExchangeTest, AStationKilledMidUploadQueuesEachFormOnce)
{
    for (const QString form : {"101", "102", "103"})
        storeForm(station, 231, form, 0, form.toInt(), exampleValues(form),
                  {{0, "sheet"}, {5, "photo " + form.toLatin1()}});
    const QString file = stationDir.path() + "/DBOMR12.mdb";
    const QString name = server.database().databaseName();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The station's own connections, as its process holds them.
        SqlUploadExchange real(PgServer::instance().connect(name), "station A");
        KilledAfterTheServerTook dying(real, "102");
        online::uploadForms(Connection::openSqlite(file, nullptr, true), dying,
                            {231, Branch, {"101;0;101;7", "102;0;102;7", "103;0;103;7"}, {}});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the station ran to its end";
    EXPECT_EQ(rowTexts(station, "SELECT DISTINCT FRMID FROM TBLDATA ORDER BY FRMID"),
              (QStringList{"102", "103"}));
    EXPECT_EQ(rowTexts(server, "SELECT FRMID FROM T617UPLOAD ORDER BY ID"), (QStringList{"101", "102"}));

    SqlUploadExchange exchange(server, "station A");
    const auto again =
        online::uploadForms(station, exchange, {231, Branch, {"102;0;102;7", "103;0;103;7"}, {}});
    ASSERT_TRUE(again.failure.ok()) << again.failure.error().description.toStdString();
    EXPECT_EQ(again.queued, 2);
    EXPECT_TRUE(rowTexts(station, "SELECT FRMID FROM TBLDATA").isEmpty());
    EXPECT_EQ(rowTexts(server, "SELECT FRMID, STATUS FROM T617UPLOAD ORDER BY FRMID"),
              (QStringList{"101|0", "102|0", "103|0"}));
    EXPECT_EQ(rowTexts(server, "SELECT FRMID, CRIT1, PICS FROM T617UPLOADPICS ORDER BY FRMID"),
              (QStringList{"101|5|photo 101", "102|5|photo 102", "103|5|photo 103"}));
}

// The office's program killed (SIGKILL) while it copies the ticked forms,
// and again while the server holds up the marking of the copied ones: the
// next download leaves each form in the value database once, every one
// marked on the server.
TEST_F(ExchangeTest, AnOfficeKilledMidDownloadCopiesEachFormOnce)
{
    PgServer& pg = PgServer::instance();
    const QString serverName = server.database().databaseName();
    const QString valueFile = collector.database().databaseName(), dataFile = db.database().databaseName();
    for (const QString form : {"101", "102", "103"})
        queueRow(server, Branch, 231, form, form + ",07,A,#,BC");
    const std::vector<qint64> ticked = queuedIds();
    ASSERT_EQ(ticked.size(), 3u);
    // The office in a process of its own, with its own connections.
    const auto office = [&](ProgressObserver* progress) {
        const pid_t child = ::fork();
        if (child == 0) {
            online::downloadForms(pg.connect(serverName), Connection::openSqlite(valueFile, nullptr, true),
                                  Connection::openSqlite(dataFile, nullptr, true),
                                  {231, ticked, "/data/", {}}, progress);
            ::_exit(0);
        }
        return child;
    };
    struct KilledAtForm final : ProgressObserver
    {
        void progress(int done, int, const QString&) override
        {
            if (done == 2) ::kill(::getpid(), SIGKILL);
        }
    } atSecondForm;
    const pid_t copying = office(&atSecondForm);
    ASSERT_GT(copying, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(copying, &status, 0), copying);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the office ran to its end";
    EXPECT_EQ(rowTexts(collector, "SELECT COUNT(*) FROM TBLDATA"), QStringList{"0"});
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(*) FROM T617UPLOAD WHERE STATUS=0"), QStringList{"3"});

    // The queue held by another connection: the office has copied the forms
    // and waits to mark them when it is killed.
    Connection holder = pg.connect(serverName);
    Connection watcher = pg.connect(serverName);
    ASSERT_TRUE(holder.database().transaction());
    runOn(holder, "LOCK TABLE T617UPLOAD IN SHARE MODE");
    ASSERT_EQ(
        rowTexts(watcher, "SELECT mode FROM pg_locks WHERE relation = 't617upload'::regclass AND granted"),
        QStringList{"ShareLock"});
    const pid_t marking = office(nullptr);
    ASSERT_GT(marking, 0);
    const auto waitingBackend = [&] {
        // The driver sends the marking as a prepared statement.
        const QStringList pids =
            rowTexts(watcher, "SELECT pid FROM pg_stat_activity WHERE wait_event_type = "
                              "'Lock' AND query LIKE '%UPDATE T617UPLOAD SET STATUS=1%'");
        return pids.isEmpty() ? QString() : pids[0];
    };
    QString backend;
    for (int i = 0; i < 1000 && backend.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        backend = waitingBackend();
    }
    ASSERT_FALSE(backend.isEmpty()) << "the office never came to the marking";
    ::kill(marking, SIGKILL);
    ASSERT_EQ(::waitpid(marking, &status, 0), marking);
    EXPECT_EQ(rowTexts(collector, "SELECT COUNT(*) FROM TBLDOWNLOAD"), QStringList{"3"})
        << "the copies are remembered as not yet marked";
    ASSERT_TRUE(holder.database().rollback());
    for (int i = 0;
         i < 500 && !rowTexts(watcher, "SELECT 1 FROM pg_stat_activity WHERE pid = " + backend).isEmpty();
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    auto again = download(ticked);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_TRUE(again->markingFailure.ok());
    EXPECT_EQ(again->downloaded, 0);
    EXPECT_EQ(
        rowTexts(collector, "SELECT FRMID, STN, COUNT(*) FROM TBLDATA GROUP BY FRMID, STN ORDER BY FRMID"),
        (QStringList{"7000000101|0|5", "7000000102|0|5", "7000000103|0|5"}));
    EXPECT_EQ(rowTexts(server, "SELECT STATUS, COUNT(*) FROM T617UPLOAD GROUP BY STATUS"),
              QStringList{"1|3"});
    EXPECT_EQ(rowTexts(collector, "SELECT COUNT(*) FROM TBLDOWNLOAD"), QStringList{"0"});
}

// Two stations of one branch that number their forms themselves both read
// a form 1: the second never replaces the first's waiting form (whose local
// rows went with its upload), from the upload tab or from the reading
// window; it keeps its own and says why. A station still replaces its own
// waiting form, and a form an older version queued without a station.
TEST_F(ExchangeTest, TwoStationsOfABranchNeverReplaceEachOthersForms)
{
    QTemporaryDir otherDir;
    Connection other = valueDatabase(otherDir.path() + "/DBOMR12.mdb");
    const auto values = [](const QString& form, const char* answer) {
        return std::vector<BlockValue>{
            {"Info", form}, {"Info1", "07"}, {"1", answer}, {"2", answer}, {"3", answer}};
    };
    const auto queuedAnswers = [this] {
        QStringList out;
        QSqlQuery q(server.database());
        EXPECT_TRUE(
            runQuery(q, "SELECT FRMID, READVALS, STATION FROM T617UPLOAD WHERE STATUS=0 ORDER BY FRMID"));
        while (q.next())
            out << q.value(0).toString() + "|" + queuedValues(q.value(1).toByteArray()).at(2).value_or("#") +
                       "|" + q.value(2).toString();
        return out;
    };
    storeForm(station, 231, "1", 0, 1, values("1", "A"));
    storeForm(other, 231, "1", 0, 1, values("1", "B"));
    storeForm(other, 231, "2", 0, 2, values("2", "B"));
    SqlUploadExchange exchangeA(server, "A"), exchangeB(server, "B");
    EXPECT_EQ(online::uploadForms(station, exchangeA, {231, Branch, {"1;0;1;7"}, {}}).queued, 1);

    const auto b = online::uploadForms(other, exchangeB, {231, Branch, {"1;0;1;7", "2;0;2;7"}, {}});
    ASSERT_TRUE(b.failure.ok()) << b.failure.error().description.toStdString();
    EXPECT_EQ(b.queued, 1);
    ASSERT_EQ(b.notQueued.size(), 1);
    EXPECT_TRUE(b.notQueued[0].startsWith("1: another station of the branch has queued a form numbered 1"))
        << b.notQueued[0].toStdString();
    EXPECT_EQ(rowTexts(other, "SELECT DISTINCT FRMID FROM TBLDATA"), QStringList{"1"}) << "B's form 1 stays";
    EXPECT_EQ(queuedAnswers(), (QStringList{"1|A|A", "2|B|B"}));

    // The reading window's queue: B's form 1 is not taken for queued already, nor sent.
    auto read = queueReadForms(other, exchangeB, {231, Branch, {}});
    ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
    EXPECT_EQ(read->alreadyQueued, 0);
    ASSERT_EQ(read->failures.size(), 1);
    EXPECT_TRUE(read->failures[0].startsWith("1: another station")) << read->failures[0].toStdString();
    EXPECT_EQ(queuedAnswers(), (QStringList{"1|A|A", "2|B|B"}));

    // A's form read again replaces its own waiting form.
    storeForm(station, 231, "1", 0, 3, values("1", "C"));
    EXPECT_EQ(online::uploadForms(station, exchangeA, {231, Branch, {"1;0;3;7"}, {}}).queued, 1);
    EXPECT_EQ(queuedAnswers(), (QStringList{"1|C|A", "2|B|B"}));

    // Once A's form 1 is downloaded, B's goes too, as a further form of that
    // number for the collecting installation (a copy there to sort out).
    run(server, "UPDATE T617UPLOAD SET STATUS=1 WHERE FRMID='1'");
    EXPECT_EQ(online::uploadForms(other, exchangeB, {231, Branch, {"1;0;1;7"}, {}}).queued, 1);
    EXPECT_EQ(queuedAnswers(), (QStringList{"1|B|B", "2|B|B"}));
    EXPECT_TRUE(rowTexts(other, "SELECT FRMID FROM TBLDATA").isEmpty());
    storeForm(station, 231, "1", 0, 6, values("1", "E"));
    EXPECT_EQ(online::uploadForms(station, exchangeA, {231, Branch, {"1;0;6;7"}, {}}).downloaded, 1)
        << "A's own downloaded form is never queued again";

    // A form an older version queued carries no station: it is replaced as before.
    run(server, "UPDATE T617UPLOAD SET STATION=NULL WHERE FRMID='2'");
    storeForm(station, 231, "2", 0, 5, values("2", "D"));
    EXPECT_EQ(online::uploadForms(station, exchangeA, {231, Branch, {"2;0;5;7"}, {}}).queued, 1);
    EXPECT_EQ(queuedAnswers(), (QStringList{"1|B|B", "2|D|A"}));
}
