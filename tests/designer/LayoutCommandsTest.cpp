// Copies and deletion of whole layouts on both engines, with the operator's
// answers scripted.

#include "designer/LayoutCommands.h"

#include "core/MessagePresenter.h"
#include "designer/DesignerTestSupport.h"

namespace vendrel {
namespace {

using test::DesignerDatabaseTest;

// Runs the duplicate and delete commands against a database seeded with one layout, 1234003, that
// has blocks, a design row and settings rows. The tests then read the tables back and compare the
// recorded messages, so both stored state and operator dialogue are checked. Each test starts from
// this seed, and the counts expected below depend on it.
class LayoutCommands : public DesignerDatabaseTest
{
protected:
    void SetUp() override
    {
        DesignerDatabaseTest::SetUp();
        addSheet(1234003, "Exam A");
        // Every column gets a different value, so a copy that swaps or drops one shows up in the
        // comparison. The image is bound as a parameter because it is raw bytes.
        ASSERT_TRUE(data.exec(
            "UPDATE T600SHEET SET SHEETOPTS='own', SHTSVG='<svg/>', UPTM1='up', UPIP1='1.1.1.1', "
            "DWTM1='down', DWIP1='2.2.2.2', UPTM2='up2', UPIP2='3.3.3.3', DWTM2='down2', "
            "DWIP2='1.2.3.4', DTCREAT='then', DTMODIF='later', C1S='kept', SHTIMG1=? WHERE SHEETID=1234003",
            {QByteArray("GIF89a")}));
        // The last argument ends up in SHAPE: 1 for block A, 2 for block B. The duplicate test
        // needs both, since they are copied differently.
        addBlock(1234003, 1, "A", 60, 70, 2, 5, 0, 1);
        addBlock(1234003, 2, "B", 60, 140, 2, 5, 0, 2);
        ASSERT_TRUE(data.exec(
            "INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKVALS) "
            "VALUES(1234003,1,'LABEL',30,35,100,40,90,0,'Hello')"));
        // The second argument, the layout's identifier, is stored in CRIT1, which is how settings
        // rows are tied to a layout.
        addSettingsRow(611, 1234003, 7, "1", "A");
        addSettingsRow(613, 1234003, 2, "B", "X,Y");
    }
    // The result has three outcomes: an error, success without a value when the command declined,
    // and success with the new layout's identifier.
    Result<std::optional<qint64>> duplicate(const QString& title, std::optional<qint64> source = 1234003)
    {
        DuplicateRequest request;
        request.sourceId = source;
        request.title = title;
        request.siteCode = 1234;
        return duplicateLayout(data.db, request, who);
    }
    // Gives the row's columns separated by '|', with NULL shown as <null>. Several rows would be
    // joined by '/', but SHEETID selects one.
    QString copyOf(const char* columns, qint64 id)
    {
        return data
            .rows(QStringLiteral("SELECT %1 FROM T600SHEET WHERE SHEETID=?").arg(QLatin1String(columns)),
                  {id})
            .join('/');
    }
};

TEST_P(LayoutCommands, DuplicateCopiesEveryRowUnderANewIdentifier)
{
    auto copy = duplicate(" It's a copy ");
    ASSERT_TRUE(copy.ok()) << copy.error().description.toStdString();
    ASSERT_TRUE(copy->has_value());
    EXPECT_EQ(**copy, 1234004);
    // Apostrophes are dropped, blanks kept; a designer layout with the
    // source's times and first exchange stamps, without its last upload
    // and download; everything else the source's.
    EXPECT_EQ(copyOf("SHEETNM, SHEETTYPE, SHEETOPTS, SHTSVG, C1S, SHEETDPI", 1234004),
              " Its a copy |1|own|<svg/>|kept|10,10,10,10;7,7;1");
    EXPECT_EQ(copyOf("UPTM1, UPIP1, DWTM1, DWIP1, DTCREAT, DTMODIF", 1234004),
              "up|1.1.1.1|down|2.2.2.2|then|later");
    EXPECT_EQ(copyOf("UPTM2, UPIP2, DWTM2, DWIP2", 1234004), "<null>|<null>|<null>|<null>");
    EXPECT_EQ(data.scalar("SELECT SHTIMG1 FROM T600SHEET WHERE SHEETID=1234004").toByteArray(), "GIF89a");
    // SHAPE is not copied verbatim: block A's 1 becomes 0, while block B's 2 stays 2.
    EXPECT_EQ(data.rows("SELECT BLOCKID, BLKNM, SHAPE FROM T600BLOCK WHERE SHEETID=1234004 ORDER BY BLOCKID"),
              (QStringList{"1|A|0", "2|B|2"}));
    EXPECT_EQ(data.rows("SELECT BLOCKID, BLKVALS FROM T600DESIGN WHERE SHEETID=1234004"),
              QStringList{"1|Hello"});
    // Only CRIT1 changes to the new identifier; the copied settings rows keep their own ID, so 7
    // and 2 reappear.
    EXPECT_EQ(
        data.rows("SELECT MSTID, ID, NAME, DESCR FROM T000MASTER WHERE MSTID IN (611,613) AND CRIT1=1234004 "
                  "ORDER BY MSTID"),
        (QStringList{"611|7|1|A", "613|2|B|X,Y"}));
    // The source is untouched.
    EXPECT_EQ(data.rows("SELECT SHAPE FROM T600BLOCK WHERE SHEETID=1234003 ORDER BY BLOCKID"),
              (QStringList{"1", "2"}));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_P(LayoutCommands, DuplicateRefusals)
{
    // Holds while the seeded layout is the only one, so it must not be used after a successful
    // copy.
    const auto nothingCopied = [&] { return data.scalar("SELECT COUNT(*) FROM T600SHEET").toInt() == 1; };
    auto none = duplicate("x", std::nullopt);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(messages.texts().value(0), "SELECT SHEET LAYOUT!");

    // Without its apostrophes this title is only blanks, which counts as empty. The message count
    // stays at the 1 left by the previous refusal.
    auto blank = duplicate(" ' '' ");
    ASSERT_TRUE(blank.ok());
    EXPECT_FALSE(blank->has_value());
    EXPECT_EQ(messages.shown.size(), 1) << "an empty title stops silently";

    // Unlike an empty title, one of 256 characters is refused with a message, taking the count to
    // 2.
    auto wordy = duplicate(QString(256, 'x'));
    ASSERT_TRUE(wordy.ok());
    EXPECT_FALSE(wordy->has_value());
    EXPECT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(nothingCopied());

    // Old-format layouts are not copied, whichever way the command came.
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETTYPE=0"));
    auto old = duplicate("Old copy");
    ASSERT_TRUE(old.ok());
    EXPECT_FALSE(old->has_value());
    EXPECT_EQ(messages.shown.size(), 3);
    EXPECT_TRUE(nothingCopied());
    // A converted layout (type 2) is copied, as a designer layout.
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETTYPE=2"));
    auto converted = duplicate("Converted copy");
    ASSERT_TRUE(converted.ok() && converted->has_value());
    EXPECT_EQ(copyOf("SHEETTYPE", **converted), "1");
}

TEST_P(LayoutCommands, DeleteRemovesTheLayoutAndItsSettingsRows)
{
    // Its reading template row does not count as a use, and stays.
    ASSERT_TRUE(data.exec("INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID) VALUES(0,1234003,'1')"));
    // The answer has to be scripted before the call, because the question is asked while
    // deleteLayout runs.
    messages.answer(MessageAnswer::Yes);
    auto deleted = deleteLayout(data.db, 1234003, "1234003-Exam A", who);
    ASSERT_TRUE(deleted.ok()) << deleted.error().description.toStdString();
    EXPECT_TRUE(*deleted);
    // The question shows the caption without its leading identifier and dash: "1234003-Exam A"
    // gives "Exam A". Comparing the whole list also proves that nothing else was shown.
    EXPECT_EQ(messages.texts(), QStringList{"DELETE SHEET LAYOUT [Exam A]?"});
    for (const char* table : {"T600SHEET", "T600BLOCK", "T600DESIGN"})
        EXPECT_EQ(data.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0)
            << table;
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID IN (611,612,613)").toInt(), 0);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T603ANSWER WHERE SHEETID=1234003").toInt(), 1);

    // A standard layout goes as any other once the operator agrees.
    addSheet(112004, "Standard");
    messages.answer(MessageAnswer::Yes);
    auto standard = deleteLayout(data.db, 112004, "112004-Standard", who);
    ASSERT_TRUE(standard.ok() && *standard);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET WHERE SHEETID=112004").toInt(), 0);

    // Its number is not given to the next layout of the site.
    addSheet(1234001);
    // The default source was deleted above, so 1234001 is copied instead. Counting on from the
    // layouts left at this site would give 1234002; 1234004 shows that the deleted 1234003 still
    // counts.
    auto copy = duplicate("Next", 1234001);
    ASSERT_TRUE(copy.ok() && copy->has_value());
    EXPECT_EQ(**copy, 1234004);
}

TEST_P(LayoutCommands, DeleteRefusals)
{
    // Counts the two seeded blocks, so a deletion that removed only part of the layout would be
    // noticed too.
    const auto stillThere = [&] { return data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt() == 2; };
    auto none = deleteLayout(data.db, std::nullopt, {}, who);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
    EXPECT_EQ(messages.texts().last(), "SELECT SHEET LAYOUT!");

    // Declining is a normal outcome: the result is ok and holds false, not an error.
    messages.answer(MessageAnswer::No);
    auto no = deleteLayout(data.db, 1234003, "1234003-Exam A", who);
    ASSERT_TRUE(no.ok());
    EXPECT_FALSE(*no);
    EXPECT_TRUE(stillThere());

    // A standard layout is refused by its answer: DELETE asks as for any other.
    addSheet(112004, "Standard");
    messages.answer(MessageAnswer::No);
    auto standard = deleteLayout(data.db, 112004, "112004-Standard", who);
    ASSERT_TRUE(standard.ok());
    EXPECT_FALSE(*standard);
    EXPECT_EQ(messages.texts().last(), "DELETE SHEET LAYOUT [Standard]?");
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET WHERE SHEETID=112004").toInt(), 1);

    // The test identifiers are out of order and 15 occurs twice. The message lists each once,
    // ascending, with a comma after every one, hence "12,15,." at its end.
    for (int test : {15, 12, 15})
        ASSERT_TRUE(data.exec("INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID) VALUES(?,1234003,'1')", {test}));
    // With Yes scripted, the refusal can only come from the layout's use in tests, not from the
    // operator.
    messages.answer(MessageAnswer::Yes);
    auto used = deleteLayout(data.db, 1234003, "1234003-Exam A", who);
    ASSERT_TRUE(used.ok());
    EXPECT_FALSE(*used);
    EXPECT_EQ(messages.texts().last(), "SHEET LAYOUT USED IN TEST ID(S):12,15,.\r\nCANNOT DELETE!");
    EXPECT_TRUE(stillThere());
}

// Runs every test above once per engine, with the engine's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, LayoutCommands, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
