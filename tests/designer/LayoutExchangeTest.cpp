// Layouts exchanged with a layout server on the test PostgreSQL server
// (127.0.0.1), the data database on either engine: the stamps, the lock,
// the conversions of a download, and what a failure leaves behind.

#include "designer/LayoutDownload.h"
#include "designer/LayoutUpload.h"

#include "core/RunState.h"
#include "designer/LayoutStore.h"
#include "designer/ui/MessageBoxLayoutOperator.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace vendrel {
namespace {

// The expected values are what an identifier gives when its last three digits are cut off: 112005
// gives 112, 1120005 gives 1120, and 999 gives 0. With eight digits the result is empty rather
// than a five-digit number, so a caller must tell "no prefix" from prefix 0.
TEST(LayoutExchangeIds, SitePrefixes)
{
    const struct
    {
        qint64 id;
        std::optional<int> prefix;
    } cases[] = {{112005, 112}, {1120005, 1120}, {1000001, 1000}, {999, 0}, {12345678, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(exchangePrefixOf(c.id), c.prefix) << c.id;
}

// The tidied text is a comma list without blanks or empty pieces. In the first case the blanks go,
// the empty piece after 12 is skipped, "abc" becomes 0, 0034 loses its leading zeros and 5.5 stays
// as typed, which gives "12,0,34,5.5". Blanks inside a number go too, so " 1 000 001 " is one
// identifier.
TEST(LayoutExchangeIds, TypedIdentifiersAreTidied)
{
    const char* const cases[][2] = {{"  12,,abc, 0034 ,5.5", "12,0,34,5.5"},
                                    {",,,", ""},
                                    {"", ""},
                                    {" 1 000 001 ", "1000001"},
                                    {"112005,101003", "112005,101003"},
                                    {"1,,,2", "1,2"}}; // the pass leaves ",,", its empty piece skipped
    for (const auto& c : cases)
        EXPECT_EQ(tidyTypedLayoutIds(QString::fromLatin1(c[0])), QString::fromLatin1(c[1])) << c[0];
}

// An empty list of identifiers means every layout of the source, so the question depends on the
// tidied text and not on what was typed: ",,," and "" both tidy to nothing and ask, while "
// 12,,abc " leaves "12,0" and asks nothing.
TEST(LayoutExchangeIds, OnlyCommasAskToDownloadEverything)
{
    const QString question = QStringLiteral("ALL SHEETS WILL BE DOWNLOADED, CONTINUE?");
    const struct
    {
        const char* typed;
        std::optional<MessageAnswer> answer; // none: nothing is asked
        bool downloads;
        const char* ids;
    } cases[] = {{",,,", MessageAnswer::No, false, ""},
                 {"", MessageAnswer::Yes, true, ""},
                 {" 12,,abc ", std::nullopt, true, "12,0"}};
    for (const auto& c : cases) {
        test::ScriptedMessages messages;
        MessageBoxLayoutOperator who;
        // The answer has to be queued before the call, because the question is put and answered
        // inside typedDownloadRequest.
        if (c.answer) messages.answer(*c.answer);
        const auto request = typedDownloadRequest(LayoutSource::Own, QString::fromLatin1(c.typed), 1000, who);
        EXPECT_EQ(messages.texts(), c.answer ? QStringList{question} : QStringList()) << c.typed;
        // The expectation above does not end the test, so the empty list is ruled out here before
        // last() is read.
        if (c.answer && !messages.shown.isEmpty()) {
            EXPECT_EQ(messages.shown.last().caption, "DOWNLOAD");
            EXPECT_EQ(messages.shown.last().buttons, MessageButtons::YesNo);
            EXPECT_EQ(messages.shown.last().icon, MessageIcon::Question);
        }
        ASSERT_EQ(request.has_value(), c.downloads) << c.typed;
        // A declined question gives no request at all, which leaves nothing to compare for the
        // first case.
        if (!request) continue;
        EXPECT_EQ(request->ids, QString::fromLatin1(c.ids));
        EXPECT_EQ(request->siteCode, 1000);
        EXPECT_EQ(request->source, LayoutSource::Own);
    }
}

// Each test runs between two databases: the layout server, which is PostgreSQL in both runs, and
// the local data database, whose engine is the test parameter. Tests put rows on one side with
// addLayout, run an exchange through upload or download, and compare both sides as text rows. The
// operator's questions go through the scripted messages.
class LayoutExchange : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        VENDREL_REQUIRE_PG();
        ASSERT_TRUE(server.ready()) << server.error.toStdString();
        ASSERT_TRUE(data.ready()) << data.error.toStdString();
        // Both databases are emptied first because the tests count and list whole tables. From
        // T000MASTER only the lists 611 to 613 are removed, the same three that the tests look at.
        for (test::DataDatabase* d : {&server, &data})
            for (const char* sql :
                 {"DELETE FROM T600SHEET", "DELETE FROM T600BLOCK", "DELETE FROM T600DESIGN",
                  "DELETE FROM T000MASTER WHERE MSTID IN (611,612,613)"})
                ASSERT_TRUE(d->exec(QString::fromLatin1(sql)));
        // The run state outlives the fixture and one test below clears this user, so it is set
        // again for each test.
        runState().install.sheetUser = test::PgServer::instance().user();
        settings.server = test::PgServer::instance().serverName();
        settings.database = server.db.database().databaseName();
    }

    // Writes one complete layout: the sheet row, its blocks, one label and one row of list 611.
    // Block b stands at 10b, 20b with shape 1, so block 2 is at 20, 40. The function returns void
    // because ASSERT_TRUE can only leave a void function, and a failed insert therefore ends this
    // helper but not the test that called it.
    static void addLayout(test::DataDatabase& d, qint64 id, int type, int blocks,
                          const QString& margins = QStringLiteral("10,10,10,10;7,7;1"),
                          const QVariant& modified = {})
    {
        ASSERT_TRUE(d.exec("INSERT INTO T600SHEET(SHEETID,SHEETNM,BXWDTH,BXHGHT,SHTWD,SHTHT,BXDISTH,BXDISTV,"
                           "MAXBLOCK,SHEETTYPE,SHEETDPI,DTMODIF) VALUES(?,?,70,70,600,800,20,25,0,?,?,?)",
                           {id, QStringLiteral("Layout %1").arg(id), type, margins, modified}));
        for (int b = 1; b <= blocks; ++b)
            ASSERT_TRUE(
                d.exec("INSERT INTO T600BLOCK(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE) "
                       "VALUES(?,?,'QUESTION',?,?,4,5,0,1)",
                       {id, b, 10 * b, 20 * b}));
        ASSERT_TRUE(
            d.exec("INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BLOCKTYPE) VALUES(?,1,'Label',90)", {id}));
        // The row points to its layout through CRIT1. CRIT2 is Null on purpose and CRIT3 is not
        // given, so the tests can see what an exchange makes of missing criteria.
        ASSERT_TRUE(d.exec(
            "INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,DESCR) VALUES(1,'QUESTION',611,?,NULL,'x')",
            {double(id)}));
    }
    // Gives the row as one text with "|" between the values and "<null>" for a Null, or an empty
    // list when the layout is absent. Callers that take [0] rely on the row being there.
    QStringList sheetRow(test::DataDatabase& d, qint64 id, const char* columns)
    {
        return d.rows(QStringLiteral("SELECT %1 FROM T600SHEET WHERE SHEETID=?").arg(QLatin1String(columns)),
                      {id});
    }
    // The order by BLOCKID lets the lists of the two databases be compared directly. A block reads
    // as "1|10|20|1": number, x, y, shape.
    QStringList blocks(test::DataDatabase& d, qint64 id)
    {
        return d.rows(
            QStringLiteral("SELECT BLOCKID,BOXX,BOXY,SHAPE FROM T600BLOCK WHERE SHEETID=? ORDER BY BLOCKID"),
            {id});
    }
    // Uploads as site 1000. The name passed here differs on purpose from the stored SHEETNM:
    // "1000001-Layout" against "Layout 1000001", which shows which of the two a message uses.
    ExchangeOutcome upload(qint64 id, bool lock = false)
    {
        return uploadLayout(data.db, settings, {id, QStringLiteral("%1-Layout").arg(id), lock, 1000}, who);
    }
    // Downloads as site 1000. With no identifiers given, every layout of the chosen source is
    // asked for.
    ExchangeOutcome download(LocalLayouts local = LocalLayouts::Keep, LayoutSource source = LayoutSource::Own,
                             const QString& ids = {})
    {
        return downloadLayouts(data.db, settings, {source, 1000, ids, local}, who);
    }

    test::DataDatabase server{SqlEngine::Postgres};
    test::DataDatabase data{GetParam()}; // the run state's data database
    test::ScriptedMessages messages;
    MessageBoxLayoutOperator who;
    LayoutServerSettings settings;
};

TEST_P(LayoutExchange, TheFirstUploadSetsBothStampsALaterOneTheLatest)
{
    addLayout(data, 1000001, 1, 3);
    EXPECT_EQ(upload(1000001), ExchangeOutcome::Done);
    // The question names the layout by its stored title, the closing message by the name given in
    // the request.
    EXPECT_EQ(messages.texts().first(),
              QStringLiteral("[Layout 1000001] SHEET LAYOUT WILL BE UPLOADED, CONTINUE?"));
    EXPECT_EQ(messages.texts().last(),
              QStringLiteral("SHEET LAYOUT [1000001-Layout] UPLOADED SUCCESSFULLY!"));
    // After the split, 0 and 1 are the first upload's time and address, 2 and 3 the latest
    // upload's, and 4 is the sheet type. On a first upload both pairs are equal.
    const QStringList first = sheetRow(server, 1000001, "UPTM1,UPIP1,UPTM2,UPIP2,SHEETTYPE");
    ASSERT_EQ(first.size(), 1);
    const QStringList stamps = first[0].split(QLatin1Char('|'));
    EXPECT_EQ(stamps[0], stamps[2]);
    EXPECT_EQ(stamps[1], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(stamps[1], stamps[3]);
    EXPECT_TRUE(QDateTime::fromString(stamps[0], QStringLiteral("dd-MMM-yyyy HH:mm:ss")).isValid())
        << stamps[0].toStdString();
    EXPECT_EQ(stamps[4], QStringLiteral("1"));
    // mid(0, 4) leaves out the sheet type: the local row must hold the very stamps the server
    // wrote, not a time of its own.
    EXPECT_EQ(sheetRow(data, 1000001, "UPTM1,UPIP1,UPTM2,UPIP2"), QStringList{stamps.mid(0, 4).join('|')});
    // The comparison includes the shape, so an upload sends shape 1 unchanged, whereas a download
    // turns it into 0.
    EXPECT_EQ(blocks(server, 1000001), blocks(data, 1000001));
    EXPECT_EQ(server.rows("SELECT CRIT1,CRIT2,CRIT3 FROM T000MASTER WHERE MSTID=611"),
              QStringList{QStringLiteral("1000001|0|0")})
        << "a Null criterion arrives as 0";

    // The second upload: only the latest pair changes, and what was deleted
    // locally goes from the server too.
    ASSERT_TRUE(server.exec("UPDATE T600SHEET SET UPTM2='01-Jan-2020 00:00:00', UPIP2='10.0.0.9'"));
    ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK WHERE BLOCKID=3"));
    ASSERT_TRUE(data.exec("DELETE FROM T600DESIGN"));
    EXPECT_EQ(upload(1000001), ExchangeOutcome::Done);
    const QStringList second =
        sheetRow(server, 1000001, "UPTM1,UPIP1,UPTM2,UPIP2")[0].split(QLatin1Char('|'));
    EXPECT_EQ(second.mid(0, 2), stamps.mid(0, 2));
    // Stamps count whole seconds, and two uploads in one test can fall in the same second. The old
    // time planted above makes the change visible all the same.
    EXPECT_NE(second[2], QStringLiteral("01-Jan-2020 00:00:00"));
    EXPECT_EQ(second[3], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(blocks(server, 1000001), blocks(data, 1000001));
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600DESIGN").toInt(), 0);
}

// The sheet row goes up by its listed columns only: stamps the local row
// holds never reach the server, which writes its own upload pair and keeps
// its download pair; the local download pair stays.
TEST_P(LayoutExchange, AnUploadSendsNoStampsOfItsOwn)
{
    addLayout(data, 1000001, 1, 1);
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET UPTM1='local', UPIP1='10.9.9.9', UPTM2='local', "
                          "UPIP2='10.9.9.9', DWTM1='01-Jan-2020 00:00:00', DWIP1='10.1.1.1'"));
    EXPECT_EQ(upload(1000001), ExchangeOutcome::Done);
    // Here 4 and 5 are the server's download pair, which has to stay Null although the local row
    // holds one.
    const QStringList onServer =
        sheetRow(server, 1000001, "UPTM1,UPIP1,UPTM2,UPIP2,DWTM1,DWIP1")[0].split(QLatin1Char('|'));
    EXPECT_TRUE(QDateTime::fromString(onServer[0], QStringLiteral("dd-MMM-yyyy HH:mm:ss")).isValid())
        << onServer[0].toStdString();
    EXPECT_EQ(onServer[1], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(onServer[4], QStringLiteral("<null>"));
    EXPECT_EQ(onServer[5], QStringLiteral("<null>"));
    // The planted "local" stamps are overwritten with the server's upload pair, while the local
    // download pair from 2020 is kept.
    EXPECT_EQ(sheetRow(data, 1000001, "UPTM1,UPIP1,DWTM1,DWIP1"),
              QStringList{onServer[0] + "|127.0.0.1|01-Jan-2020 00:00:00|10.1.1.1"});
}

TEST_P(LayoutExchange, ALockedLayoutRefusesTheNextUploadAndNothingIsWritten)
{
    addLayout(data, 1000001, 1, 2);
    // Declining either question writes nothing on either side.
    messages.answer(MessageAnswer::No);
    EXPECT_EQ(upload(1000001, true), ExchangeOutcome::Declined);
    // Yes to the upload and No to the lock: two questions here and one in the attempt before make
    // the three messages counted below.
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::No);
    EXPECT_EQ(upload(1000001, true), ExchangeOutcome::Declined);
    EXPECT_EQ(messages.texts().size(), 3);
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), 0);
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), 0);
    EXPECT_TRUE(data.scalar("SELECT UPTM2 FROM T600SHEET").isNull());
    // Cleared so that the messages of the next upload count from 0: the upload question first, the
    // lock question at index 1.
    messages.shown.clear();

    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::Yes);
    EXPECT_EQ(upload(1000001, true), ExchangeOutcome::Done);
    EXPECT_EQ(messages.texts()[1],
              QStringLiteral("SHEET WILL BE LOCKED, IT'S NOT BE UPLOADED AGAIN, CONTINUE?"));
    // The lock lives in the server's sheet type only: 1 becomes 101 there, and the local layout
    // stays 1.
    EXPECT_EQ(server.scalar("SELECT SHEETTYPE FROM T600SHEET").toInt(), 101);
    EXPECT_EQ(data.scalar("SELECT SHEETTYPE FROM T600SHEET").toInt(), 1);

    const QStringList serverBefore = blocks(server, 1000001);
    const QStringList stampsBefore = sheetRow(server, 1000001, "UPTM1,UPIP1,UPTM2,UPIP2");
    // The local layout is changed first, so that anything the refused upload still wrote would
    // show on the server.
    ASSERT_TRUE(data.exec("UPDATE T600BLOCK SET BOXX=999"));
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETNM='Changed'"));
    messages.shown.clear();
    // This upload does not ask for a lock; the refusal comes from the type 101 already on the
    // server. Its message uses the changed local title, while the server keeps the old one.
    EXPECT_EQ(upload(1000001), ExchangeOutcome::Refused);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("[Changed] SHEET LAYOUT LOCKED, CANNOT BE UPLOAD!"));
    EXPECT_EQ(blocks(server, 1000001), serverBefore);
    EXPECT_EQ(sheetRow(server, 1000001, "UPTM1,UPIP1,UPTM2,UPIP2"), stampsBefore);
    EXPECT_EQ(server.scalar("SELECT SHEETNM FROM T600SHEET").toString(), QStringLiteral("Layout 1000001"));
}

TEST_P(LayoutExchange, OnlyTheSitesOwnDesignerLayoutsAreUploaded)
{
    addLayout(data, 112005, 1, 1);  // a standard template
    addLayout(data, 1000002, 2, 1); // an old layout, converted
    addLayout(data, 2000001, 1, 1); // another site's
    // Each of the three fails for its own reason: 112005 has prefix 112, 1000002 has the right
    // prefix but sheet type 2, and 2000001 has prefix 2000. The single expected message shows that
    // no question was asked before the refusal.
    for (qint64 id : {112005, 1000002, 2000001}) {
        messages.shown.clear();
        EXPECT_EQ(upload(id), ExchangeOutcome::Refused) << id;
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("NO SHEET LAYOUTS FOR UPLOAD!")});
    }
    EXPECT_EQ(uploadLayout(data.db, settings, {}, who), ExchangeOutcome::Refused);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("SELECT SHEET LAYOUT FIRST!"));
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), 0);
}

TEST_P(LayoutExchange, DownloadReplacesLocalLayoutsWholeAndConvertsOldOnes)
{
    addLayout(server, 1000001, 101, 2);                                // locked upload
    addLayout(server, 1000002, 0, 1, QStringLiteral("10,10,10,10"));   // old format
    addLayout(server, 1000003, 2, 0, QStringLiteral("5,5,5,5"));       // old margins
    addLayout(server, 1000004, 1, 1, QStringLiteral("5,5,5,5;7,7;0")); // left alone
    addLayout(server, 2000001, 1, 1);                                  // another site's
    addLayout(data, 1000001, 1, 4);
    ASSERT_TRUE(
        data.exec("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,DESCR) VALUES(7,'OLD',612,1000001,'y')"));

    EXPECT_EQ(download(), ExchangeOutcome::Done);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("SHEET LAYOUTS DOWNLOADED SUCCESSFULLY!"));
    // 2000001 is on the server but does not arrive, as its prefix is not the site's.
    EXPECT_EQ(data.column("SELECT SHEETID FROM T600SHEET ORDER BY SHEETID"),
              (QVariantList{1000001, 1000002, 1000003, 1000004}));
    // The lock is not carried down: the server's 101 arrives as 1, so the local copy is an
    // ordinary layout.
    EXPECT_EQ(data.scalar("SELECT SHEETTYPE FROM T600SHEET WHERE SHEETID=1000001").toInt(), 1);
    // The local layout had four blocks and keeps none of them; only the server's two remain.
    EXPECT_EQ(blocks(data, 1000001), (QStringList{"1|10|20|0", "2|20|40|0"}))
        << "replaced whole, shape 1 as 0";
    // The old row of list 612 is gone although the server has none to put in its place. A Null
    // criterion stays Null on the way down, unlike on an upload.
    EXPECT_EQ(
        data.rows("SELECT MSTID,NAME,CRIT2 FROM T000MASTER WHERE MSTID IN (611,612,613) AND CRIT1=1000001"),
        QStringList{"611|QUESTION|<null>"});
    // Type 0 becomes 2 and the distances are tripled, 20 to 60 and 25 to 75, while the box stays
    // 70 by 70. The sheet size becomes counts that match 600 / 20 - 1 = 29 and 800 / 25 - 1 = 31.
    EXPECT_EQ(sheetRow(data, 1000002, "SHEETTYPE,BXWDTH,BXHGHT,BXDISTH,BXDISTV,SHTWD,SHTHT,SHEETDPI"),
              QStringList{"2|70|70|60|75|29|31|10,10,10,10;7,7;1"});
    // The block's position is tripled like the distances: 10, 20 becomes 30, 60.
    EXPECT_EQ(blocks(data, 1000002), QStringList{"1|30|60|0"});
    EXPECT_EQ(sheetRow(data, 1000003, "SHEETTYPE,SHEETDPI"), QStringList{"2|10,10,10,10;7,7;1"});
    // Type 1 with a complete margin text is left as it is, even though its margins are also 5.
    EXPECT_EQ(sheetRow(data, 1000004, "SHEETDPI"), QStringList{"5,5,5,5;7,7;0"});

    // The server stamped each download; the local rows hold its stamps.
    const QStringList stamps = sheetRow(server, 1000002, "DWTM1,DWIP1,DWTM2,DWIP2");
    ASSERT_EQ(stamps.size(), 1);
    const QStringList pair = stamps[0].split(QLatin1Char('|'));
    EXPECT_EQ(pair[0], pair[2]);
    EXPECT_EQ(pair[1], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(sheetRow(data, 1000002, "DWTM1,DWIP1,DWTM2,DWIP2"), stamps);
    // Four of the five server layouts are stamped; the other site's layout was not taken and so
    // gets no stamp.
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600SHEET WHERE DWTM1 IS NOT NULL").toInt(), 4);
}

TEST_P(LayoutExchange, TypedIdentifiersTakeTheFurtherStandardLayoutsToo)
{
    addLayout(server, 112005, 1, 1);
    addLayout(server, 112006, 1, 1);
    addLayout(server, 101003, 1, 1);
    // The text tidies to "112005,101003,0". The 0 matches no layout and does no harm to the other
    // two.
    const auto request =
        typedDownloadRequest(LayoutSource::Standard, QStringLiteral(" 112005,,0101003 ,x"), 1000, who);
    ASSERT_TRUE(request);
    EXPECT_EQ(downloadLayouts(data.db, settings, *request, who), ExchangeOutcome::Done);
    // 112006 is a standard layout as well, but it was not typed and therefore stays on the server.
    EXPECT_EQ(data.column("SELECT SHEETID FROM T600SHEET ORDER BY SHEETID"), (QVariantList{101003, 112005}));
}

// A layout's prefix is the first four digits of its seven-digit form on
// the server too: 112005 is a standard template, 1120005 a layout of site
// 1120, and an identifier of eight digits belongs to no prefix.
TEST_P(LayoutExchange, ThePrefixIsTheFirstFourOfSevenDigits)
{
    addLayout(server, 112005, 1, 1);
    addLayout(server, 1120005, 1, 1);
    addLayout(server, 11200050, 1, 1);
    addLayout(server, 10000001, 1, 1);
    // Site 1000 gets nothing although 10000001 starts with 1000, and site 1120 gets 1120005 but
    // not 11200050. An empty list means the download finds nothing and is refused.
    const struct
    {
        LayoutSource source;
        int site;
        QVariantList taken;
    } cases[] = {{LayoutSource::Standard, 1000, {112005}},
                 {LayoutSource::Own, 1120, {1120005}},
                 {LayoutSource::Own, 1000, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        // Only the sheet rows are cleared between the cases, because only they are compared.
        ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
        const ExchangeOutcome outcome =
            downloadLayouts(data.db, settings, {c.source, c.site, {}, LocalLayouts::Keep}, who);
        EXPECT_EQ(outcome, c.taken.isEmpty() ? ExchangeOutcome::Refused : ExchangeOutcome::Done);
        EXPECT_EQ(data.column("SELECT SHEETID FROM T600SHEET ORDER BY SHEETID"), c.taken);
    }
}

// Each exchange opens its own connection to the layout server and closes
// it at its end, whatever the end: nothing of it stays connected.
TEST_P(LayoutExchange, TheServerConnectionEndsWithTheExchange)
{
    const auto connections = [&] {
        return server
            // Client connections only: an autovacuum worker of a busy machine
            // comes and goes on its own.
            .scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname=current_database() AND "
                    "pid<>pg_backend_pid() AND backend_type='client backend'")
            .toInt();
    };
    // The count before the first exchange is the baseline, so connections the fixture itself holds
    // do not matter.
    const int before = connections();
    // PostgreSQL ends a client's backend a little after the client disconnects, so the count is
    // polled for up to five seconds. After that the current count is returned, and a connection
    // that stayed open fails the comparison.
    const auto settled = [&] {
        QElapsedTimer waited;
        waited.start();
        while (connections() != before && waited.elapsed() < 5000)
            QThread::msleep(20);
        return connections();
    };
    addLayout(data, 1000001, 1, 1);
    addLayout(data, 112005, 1, 1);
    EXPECT_EQ(upload(1000001), ExchangeOutcome::Done);
    EXPECT_EQ(settled(), before) << "after an upload";
    EXPECT_EQ(upload(112005), ExchangeOutcome::Refused);
    EXPECT_EQ(settled(), before) << "after a refused upload";
    EXPECT_EQ(download(), ExchangeOutcome::Done);
    EXPECT_EQ(settled(), before) << "after a download";
    // The server holds only 1000001 at this point, so a download of standard layouts finds
    // nothing.
    EXPECT_EQ(download(LocalLayouts::Keep, LayoutSource::Standard), ExchangeOutcome::Refused);
    EXPECT_EQ(settled(), before) << "after a download that found nothing";
}

TEST_P(LayoutExchange, LocalLayoutsChangedAfterTheServersCopyAreConfirmed)
{
    const QDateTime now = QDateTime::currentDateTime();
    // 1000001 is a day newer locally than on the server and must be named in the question. 1000002
    // is two days older locally and is replaced without being mentioned.
    addLayout(server, 1000001, 1, 1, QStringLiteral("10,10,10,10;7,7;1"), layoutTimeText(now.addDays(-1)));
    addLayout(server, 1000002, 1, 1, QStringLiteral("10,10,10,10;7,7;1"), layoutTimeText(now));
    addLayout(data, 1000001, 1, 3, QStringLiteral("10,10,10,10;7,7;1"), layoutTimeText(now));
    addLayout(data, 1000002, 1, 3, QStringLiteral("10,10,10,10;7,7;1"), layoutTimeText(now.addDays(-2)));

    messages.answer(MessageAnswer::No);
    EXPECT_EQ(download(), ExchangeOutcome::Declined);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("[1000001] Layout 1000001")));
    EXPECT_FALSE(messages.shown[0].text.contains(QStringLiteral("[1000002]")));
    // Both local layouts keep their three blocks: a No stops the whole download, not just the
    // layout that was named. After a Yes each has the server's single block, two in all.
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), 6) << "nothing replaced";

    messages.answer(MessageAnswer::Yes);
    EXPECT_EQ(download(), ExchangeOutcome::Done);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), 2);
}

TEST_P(LayoutExchange, AFailureMidLayoutLeavesTheLocalLayoutWhole)
{
    addLayout(server, 1000001, 1, 1);
    addLayout(data, 1000001, 1, 3);
    const QStringList before = blocks(data, 1000001);
    // The printed elements cannot be written: the layout fails after its
    // sheet row and blocks were replaced.
    ASSERT_TRUE(data.exec("ALTER TABLE T600DESIGN RENAME TO T600DESIGN_AWAY"));
    EXPECT_EQ(download(), ExchangeOutcome::Failed);
    // The table gets its name back before the checks, since the count of printed elements below
    // reads it.
    ASSERT_TRUE(data.exec("ALTER TABLE T600DESIGN_AWAY RENAME TO T600DESIGN"));
    EXPECT_TRUE(
        messages.texts().last().startsWith(QStringLiteral("The layout exchange stopped at layout 1000001")));
    // The three local blocks are back, so the sheet row, blocks and printed elements of a layout
    // are written together or not at all.
    EXPECT_EQ(blocks(data, 1000001), before);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600DESIGN").toInt(), 1);
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600SHEET WHERE DWTM2 IS NOT NULL").toInt(), 0)
        << "no download stamp for a copy that did not commit";
}

TEST_P(LayoutExchange, TheSupportMenuDownloadReplacesEveryLocalLayoutOnlyOnceTheServerAnswered)
{
    addLayout(data, 1000001, 1, 2);
    addLayout(data, 1000009, 1, 2); // only here
    addLayout(server, 1000001, 1, 1);

    LayoutServerSettings stopped = settings;
    stopped.server = QStringLiteral("127.0.0.1,1"); // nothing listens there
    // The failed connection must leave both layouts with their 2 + 2 blocks and two labels, which
    // requires the local layouts to be deleted only after the server has been reached.
    EXPECT_EQ(downloadLayouts(data.db, stopped, {LayoutSource::Own, 1000, {}, LocalLayouts::ReplaceAll}, who),
              ExchangeOutcome::Failed);
    EXPECT_EQ(data.column("SELECT SHEETID FROM T600SHEET ORDER BY SHEETID"),
              (QVariantList{1000001, 1000009}));
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), 4);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600DESIGN").toInt(), 2);

    messages.shown.clear();
    EXPECT_EQ(download(LocalLayouts::ReplaceAll), ExchangeOutcome::Done);
    EXPECT_EQ(messages.texts().value(messages.texts().size() - 1), "SHEET LAYOUTS DOWNLOADED SUCCESSFULLY!")
        << "told without the designer window too";
    // 1000009 is not on the server, so replacing everything removes it. With Keep it would not
    // have been a reason to ask or delete.
    EXPECT_EQ(data.column("SELECT SHEETID FROM T600SHEET"), QVariantList{1000001});
    // The printed elements of the layout that is gone stay behind; those of
    // the downloaded one are the server's.
    EXPECT_EQ(data.column("SELECT SHEETID FROM T600DESIGN ORDER BY SHEETID"),
              (QVariantList{1000001, 1000009}));
    // The single row left is the one downloaded with 1000001; the list rows of 1000009 went with
    // its sheet.
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID IN (611,612,613)").toInt(), 1);
}

TEST_P(LayoutExchange, NoLayoutServerSetTriesNoConnection)
{
    // Both sides are empty here. Refused means the server was reached and had nothing, so the
    // failures below come from the missing settings alone.
    EXPECT_EQ(download(), ExchangeOutcome::Refused) << "the configured server answers";
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("NO SHEET LAYOUTS FOR DOWNLOAD")});
    messages.shown.clear();
    runState().install.sheetUser.clear();
    EXPECT_EQ(download(), ExchangeOutcome::Failed);
    EXPECT_TRUE(messages.texts().last().contains(QStringLiteral("Credentials/SheetUser")));
    // Restored so that the next failure can only come from the empty server settings.
    runState().install.sheetUser = test::PgServer::instance().user();
    EXPECT_EQ(downloadLayouts(data.db, LayoutServerSettings{}, {}, who), ExchangeOutcome::Failed);
    EXPECT_TRUE(messages.texts().last().contains(QStringLiteral("LayoutServer/Server")));
    // An upload says so before it asks anything.
    addLayout(data, 1000001, 1, 1);
    messages.shown.clear();
    // A lock is requested too, which would normally bring two questions; the one message expected
    // is the missing setting.
    EXPECT_EQ(uploadLayout(data.db, LayoutServerSettings{},
                           {1000001, QStringLiteral("1000001-Layout"), true, 1000}, who),
              ExchangeOutcome::Failed);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("LayoutServer/Server")));
}

// Runs each test twice, with the local database on SQLite and on PostgreSQL. The engine's name
// becomes part of the test name, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, LayoutExchange, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
