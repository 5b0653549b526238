// The question-bank upgrade on small hand-made banks, old and current.

#include "schema/QBankUpgrade.h"
#include "platform/db/AccessTableDefinition.h"
#include "schema/Chain2Support.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// bankShape() walks these tables in this order, so a change in some other table would not show in
// the before and after comparisons.
const QStringList kBankTables{QStringLiteral("T000MASTER"), QStringLiteral("T701BANK"),
                              QStringLiteral("T702SPECS"), QStringLiteral("T703SELECT")};

// Runs every test once per engine. The data database is SQLite in both runs and holds the settings
// to be copied (group 607). The bank under test lives on the engine from GetParam(). A test builds
// the bank's tables by hand, calls upgradeQuestionBank() and reads the bank back.
class QBankUpgrade : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // The upgrade receives just the bank's connection, so the data connection and the location's
    // number and name must be in the run state before a test calls it.
    void SetUp() override
    {
        // The server is asked for only in the Postgres run; the SQLite run does without it.
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        m_data = std::make_unique<EngineDatabase>(SqlEngine::Sqlite);
        ASSERT_TRUE(m_data->conn.isOpen());
        skipDiskSync(m_data->conn);
        runState().dataConnection = m_data->conn;
        createMasterTable(data());
        putSetting(data(), 607, 1, QStringLiteral("OPTION NUMBERING [A; a; I; i; 1]"), QStringLiteral("A"));
        putSetting(data(), 607, 11, QStringLiteral("FILTER 1 TITLE"), QStringLiteral("UNIT"));
        putSetting(data(), 607, 17, QStringLiteral("OPTIONS IN EXCEL QBANK (4 OR 5)"), QStringLiteral("5"));
        // Written as plain SQL because the title of this row runs on into CRIT6. The first test
        // checks that the continuation and CRIT1 arrive in the bank too.
        execOk(data(), QStringLiteral("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT6,DESCR) "
                                      "VALUES (20,'OUTPUT LANGAUGE [0=BILINGUAL;1=FIRST LANGAUGE;',607,0,0,0,"
                                      "'2=SECOND LANGUAGE]','1')"));
        // This pair must come back as row 4 of group 701, named PHYSICS, and as CRIT1=4 in groups
        // 702 to 707.
        runState().GQBANKID = 4;
        runState().GQBANKNAME = QStringLiteral("PHYSICS");

        m_bank = std::make_unique<EngineDatabase>(GetParam());
        ASSERT_TRUE(m_bank->conn.isOpen()) << m_bank->error.toStdString();
        skipDiskSync(m_bank->conn);
    }

    const Connection& data() const { return m_data->conn; }
    const Connection& bank() const { return m_bank->conn; }

    // Columns are given in Access types and translated for the bank's engine, so one list serves
    // both runs. A definition that cannot be translated comes back empty and is reported with its
    // text.
    void create(const QString& table, const QString& accessDefs)
    {
        const QString defs = AccessTableDefinition::sqlColumnDefinitions(accessDefs, bank().engine());
        ASSERT_FALSE(defs.isEmpty()) << accessDefs.toStdString();
        execOk(bank(), QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs));
    }

    // A bank as older versions of the program left it: identifiers as
    // numbers, short text columns, settings values in short text.
    void createOldBank(bool withSelections = true)
    {
        create(QStringLiteral("T000MASTER"),
               QStringLiteral("ID LONG, NAME TEXT(50), MSTID LONG, CRIT1 DOUBLE, CRIT2 DOUBLE, CRIT3 DOUBLE, "
                              "CRIT4 TEXT(50), CRIT5 TEXT(50), CRIT6 TEXT(50), DT1 DATETIME, DT2 DATETIME, "
                              "DESCR TEXT(255)"));
        create(QStringLiteral("T701BANK"),
               QStringLiteral("QID LONG, UNITID LONG, CHAPID LONG, TOPICID LONG, QCATID LONG, QLEVELID LONG, "
                              "QTYPEID LONG, RQID LONG, REMARK TEXT(50), FILNM TEXT(100), QTEXT MEMO"));
        // RQID, REMARK and FILNM are absent here and have to be added. The absence of RQID is also
        // what makes the upgrade split QCOUNT.
        create(
            QStringLiteral("T702SPECS"),
            QStringLiteral("SPID LONG, UNITID LONG, CHAPID LONG, TOPICID LONG, QCATID LONG, QLEVELID LONG, "
                           "QTYPEID LONG, QCOUNT TEXT(50)"));
        // Leaving this table out gives the first step something to fail on after it has already
        // changed T701BANK.
        if (withSelections)
            create(QStringLiteral("T703SELECT"), QStringLiteral("SLID LONG, FILNM TEXT(100)"));
    }

    // The column types the upgrade aims for, so running it here must change no column. One
    // difference from an upgraded old bank remains: QCOUNT is TEXT(255) here, while an old bank
    // keeps its TEXT(50).
    void createCurrentBank()
    {
        create(
            QStringLiteral("T000MASTER"),
            QStringLiteral("ID LONG, NAME TEXT(255), MSTID LONG, CRIT1 DOUBLE, CRIT2 DOUBLE, CRIT3 DOUBLE, "
                           "CRIT4 TEXT(255), CRIT5 TEXT(255), CRIT6 TEXT(255), DT1 DATETIME, DT2 DATETIME, "
                           "DESCR MEMO"));
        create(QStringLiteral("T701BANK"),
               QStringLiteral(
                   "QID LONG, UNITID TEXT(255), CHAPID TEXT(255), TOPICID TEXT(255), QCATID TEXT(255), "
                   "QLEVELID TEXT(255), QTYPEID TEXT(255), RQID TEXT(255), REMARK TEXT(255), "
                   "FILNM TEXT(255), QTEXT MEMO"));
        create(QStringLiteral("T702SPECS"),
               QStringLiteral(
                   "SPID LONG, UNITID TEXT(255), CHAPID TEXT(255), TOPICID TEXT(255), QCATID TEXT(255), "
                   "QLEVELID TEXT(255), QTYPEID TEXT(255), QCOUNT TEXT(255), RQID TEXT(255), "
                   "REMARK TEXT(255), FILNM TEXT(255)"));
        create(QStringLiteral("T703SELECT"), QStringLiteral("SLID LONG, FILNM TEXT(255)"));
    }

    // The version is CRIT1 of row 0 in group 700. This inserts a row, so call it at most once per
    // bank: bankVersion() expects exactly one.
    void setBankVersion(int version)
    {
        execOk(
            bank(),
            QStringLiteral("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1) VALUES (0,'DATABSE UPDATES',700,?)"),
            {version});
    }

    // A missing or doubled version row is reported as a failure but does not stop the test. A Null
    // version reads as 0.
    int bankVersion()
    {
        EXPECT_EQ(rowCount(bank(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=700 AND ID=0")), 1);
        return scalar(bank(), QStringLiteral("SELECT CRIT1 FROM T000MASTER WHERE MSTID=700 AND ID=0"))
            .toInt();
    }

    // Every column of the bank's tables with its type, to see whether any changed.
    QStringList bankShape()
    {
        // One entry per column, such as "T703SELECT.FILNM VARCHAR(255)". Comparing two lists shows
        // added, dropped, retyped and reordered columns, but says nothing about the rows.
        QStringList shape;
        for (const QString& t : kBankTables)
            for (const QString& col : columnsOf(bank(), t))
                shape << t + QLatin1Char('.') + col + QLatin1Char(' ') + columnTypeOf(bank(), t, col);
        return shape;
    }

    // The engines spell the same type differently, so either spelling counts. The length is part
    // of the match: VARCHAR(50) gives false.
    bool isVarchar255(const QString& table, const QString& column)
    {
        const QString t = columnTypeOf(bank(), table, column);
        return t == QLatin1String("VARCHAR(255)") || t == QLatin1String("CHARACTER VARYING(255)");
    }

    // Declared first and therefore destroyed last, after both databases have been released.
    TempProgramFolder m_folder;
    ScriptedMessages m_messages;
    std::unique_ptr<EngineDatabase> m_data;
    std::unique_ptr<EngineDatabase> m_bank;
};

// The bank starts without a version row, so both steps have to run and the upgrade has to make
// that row itself.
TEST_P(QBankUpgrade, OldBankReachesVersionTwoWithCurrentColumnsAndSettings)
{
    createOldBank();
    // Three plans cover the cases of the split: one comma, no comma and two commas.
    const QString addPaperPlan = QStringLiteral("INSERT INTO T702SPECS (SPID, QCOUNT) VALUES (?, ?)");
    execOk(bank(), addPaperPlan, {1, QStringLiteral("5,3")});
    execOk(bank(), addPaperPlan, {2, QStringLiteral("7")});
    execOk(bank(), addPaperPlan, {3, QStringLiteral("1,2,3")});
    // CRIT1=0 stands for no location yet; the upgrade must set it to the current location, 4.
    for (int mstid = 702; mstid <= 707; ++mstid)
        execOk(bank(), QStringLiteral("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1) VALUES (1,'F',?,0)"),
               {mstid});
    // The data database has a row 1 as well, with the value "A". The different name and the
    // lower-case "a" show later which of the two survived.
    putSetting(bank(), 700, 1, QStringLiteral("OWN"), QStringLiteral("a"));
    // Row 0 of group 708 must keep its text, while rows 1 and 2 must be overwritten whether they
    // held old text or Null.
    putSetting(bank(), 708, 0, QStringLiteral("HEAD"), QStringLiteral("keep"));
    putSetting(bank(), 708, 1, QStringLiteral("BLUEPRINT 1"), QStringLiteral("old"));
    putSetting(bank(), 708, 2, QStringLiteral("BLUEPRINT 2"), nullText());

    ASSERT_TRUE(schema::upgradeQuestionBank(bank()).ok());
    EXPECT_TRUE(m_messages.shown.isEmpty()) << m_messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bankVersion(), 2);

    for (const char* col :
         {"UNITID", "CHAPID", "TOPICID", "QCATID", "QLEVELID", "QTYPEID", "RQID", "REMARK", "FILNM"})
        EXPECT_TRUE(isVarchar255(QStringLiteral("T701BANK"), QLatin1String(col))) << col;
    // UNITID and QTYPEID were numbers before; the other three did not exist in this table.
    for (const char* col : {"UNITID", "QTYPEID", "RQID", "REMARK", "FILNM"})
        EXPECT_TRUE(isVarchar255(QStringLiteral("T702SPECS"), QLatin1String(col))) << col;
    // QCOUNT was text already and keeps its size.
    EXPECT_FALSE(isVarchar255(QStringLiteral("T702SPECS"), QStringLiteral("QCOUNT")));
    EXPECT_TRUE(isVarchar255(QStringLiteral("T703SELECT"), QStringLiteral("FILNM")));
    for (const char* col : {"NAME", "CRIT4", "CRIT5", "CRIT6"})
        EXPECT_TRUE(isVarchar255(QStringLiteral("T000MASTER"), QLatin1String(col))) << col;
    // DESCR loses its limit of 255 characters, so it is compared with the unbounded type, which
    // has the same name on both engines.
    EXPECT_EQ(columnTypeOf(bank(), QStringLiteral("T000MASTER"), QStringLiteral("DESCR")),
              QStringLiteral("TEXT"));

    // The required count moves behind the first comma into RQID.
    struct Split
    {
        int id;
        const char* count;
        const char* required; // nullptr: Null
    };
    // Only the first comma separates: "1,2,3" becomes "1" and "2,3". Without a comma, as in "7",
    // the count stays and RQID is Null.
    for (const Split& s : {Split{1, "5", "3"}, Split{2, "7", nullptr}, Split{3, "1", "2,3"}}) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(
            scalar(bank(), QStringLiteral("SELECT QCOUNT FROM T702SPECS WHERE SPID=?"), {s.id}).toString(),
            QLatin1String(s.count));
        const QVariant rq = scalar(bank(), QStringLiteral("SELECT RQID FROM T702SPECS WHERE SPID=?"), {s.id});
        // A Null also converts to an empty string, so it needs its own check to be told apart from
        // empty text.
        if (s.required)
            EXPECT_EQ(rq.toString(), QLatin1String(s.required));
        else
            EXPECT_TRUE(rq.isNull());
    }

    // The empty bank belongs to the location it was opened for.
    const MasterRow location = masterRow(bank(), 701, 4);
    EXPECT_EQ(location.count, 1);
    EXPECT_EQ(location.name.toString(), QStringLiteral("PHYSICS"));
    // Six rows, one for each group from 702 to 707, all inserted above with CRIT1=0.
    EXPECT_EQ(rowCount(bank(), QStringLiteral(
                                   "SELECT * FROM T000MASTER WHERE MSTID BETWEEN 702 AND 707 AND CRIT1=4")),
              6);

    // Settings the bank lacked are copied; its own stay.
    const MasterRow own = masterRow(bank(), 700, 1);
    // A count of 1 shows that the copy did not add a second row beside the bank's own.
    EXPECT_EQ(own.count, 1);
    EXPECT_EQ(own.name.toString(), QStringLiteral("OWN"));
    EXPECT_EQ(own.descr.toString(), QStringLiteral("a"));
    // A copied setting keeps its row number and moves from group 607 to group 700.
    EXPECT_EQ(masterRow(bank(), 700, 11).descr.toString(), QStringLiteral("UNIT"));
    EXPECT_EQ(masterRow(bank(), 700, 17).descr.toString(), QStringLiteral("5"));
    const MasterRow language = masterRow(bank(), 700, 20);
    EXPECT_EQ(language.name.toString(), QStringLiteral("OUTPUT LANGAUGE [0=BILINGUAL;1=FIRST LANGAUGE;"));
    EXPECT_EQ(language.crit6.toString(), QStringLiteral("2=SECOND LANGUAGE]"));
    EXPECT_EQ(language.crit1.toInt(), 0);

    // Every blueprint gets the bank's preferences, the filter titles left out.
    const QString prefs = opts("!S001^a!S017^5!S020^1!");
    // Each entry is a three-digit row number and its value. The lower-case "a" comes from the
    // bank's own row 1, and entries 17 and 20 show that settings are copied before this text is
    // built. Row 11 and the version row 0 do not appear.
    EXPECT_EQ(masterRow(bank(), 708, 1).descr.toString(), prefs);
    EXPECT_EQ(masterRow(bank(), 708, 2).descr.toString(), prefs);
    EXPECT_EQ(masterRow(bank(), 708, 0).descr.toString(), QStringLiteral("keep"));
}

TEST_P(QBankUpgrade, CurrentBankKeepsItsColumnsAndItsLocation)
{
    createCurrentBank();
    // Version 0 makes the first step run, so unchanged columns mean that it found nothing to do,
    // not that it was skipped.
    setBankVersion(0);
    execOk(bank(), QStringLiteral("INSERT INTO T000MASTER (ID,NAME,MSTID) VALUES (4,'OLD NAME',701)"));
    // The comma in QCOUNT would be split if RQID were missing; the 9 is there to show a bank whose
    // counts are already separate.
    execOk(bank(), QStringLiteral("INSERT INTO T702SPECS (SPID, QCOUNT, RQID) VALUES (1, '5,3', '9')"));
    const QStringList before = bankShape();
    ASSERT_TRUE(schema::upgradeQuestionBank(bank()).ok());
    EXPECT_EQ(bankVersion(), 2);
    EXPECT_EQ(bankShape(), before);
    EXPECT_EQ(rowCount(bank(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=701")), 1);
    // The run state says PHYSICS, yet a location row that exists keeps its name.
    EXPECT_EQ(masterRow(bank(), 701, 4).name.toString(), QStringLiteral("OLD NAME"));
    // With RQID present nothing is split.
    EXPECT_EQ(scalar(bank(), QStringLiteral("SELECT QCOUNT FROM T702SPECS WHERE SPID=1")).toString(),
              QStringLiteral("5,3"));
}

TEST_P(QBankUpgrade, RecordedVersionDecidesWhichStepsRun)
{
    struct Case
    {
        int version;
        bool columnsChanged;
        bool settingsCopied;
    };
    // Version 1 leaves just the second step to run and version 2 leaves none. Version 5 is above
    // what the upgrade reaches; it succeeds without doing anything.
    for (const Case& c : {Case{1, false, true}, Case{2, false, false}, Case{5, false, false}}) {
        SCOPED_TRACE(c.version);
        m_bank = std::make_unique<EngineDatabase>(GetParam());
        ASSERT_TRUE(bank().isOpen());
        skipDiskSync(bank());
        // Old columns under a later version number: if the first step ran by mistake, the shape
        // would change.
        createOldBank();
        setBankVersion(c.version);
        const QStringList before = bankShape();
        ASSERT_TRUE(schema::upgradeQuestionBank(bank()).ok());
        EXPECT_EQ(bankShape() != before, c.columnsChanged);
        // Row 17 exists only in the data database at first, so finding it in the bank proves that
        // the second step ran.
        EXPECT_EQ(masterRow(bank(), 700, 17).count, c.settingsCopied ? 1 : 0);
        // The version is raised to 2 but not lowered: 1 gives 2, and 5 stays 5.
        EXPECT_EQ(bankVersion(), std::max(c.version, 2));
        EXPECT_TRUE(m_messages.shown.isEmpty());
    }
}

TEST_P(QBankUpgrade, FailedFirstStepLeavesTheBankAsItWas)
{
    // Without T703SELECT the first step fails after changing T701BANK.
    createOldBank(false);
    const QStringList before = bankShape();
    const Status upgraded = schema::upgradeQuestionBank(bank());
    ASSERT_FALSE(upgraded.ok());
    EXPECT_TRUE(
        upgraded.error().description.startsWith(QStringLiteral("QPG CMU FAILED AT PROCEDURE: QPGUP0001\r")))
        << upgraded.error().description.toStdString();
    EXPECT_TRUE(m_messages.shown.isEmpty()) << "the caller shows it";
    // No version row was inserted here, so the upgrade wrote it with 0 outside the failed step,
    // and it outlived the undoing of that step.
    EXPECT_EQ(bankVersion(), 0);
    EXPECT_EQ(bankShape(), before);
    // The second step did not run.
    EXPECT_EQ(masterRow(bank(), 700, 1).count, 0);
}

// A failure of the upgrade itself, outside its steps, names no step.
TEST_P(QBankUpgrade, ABankWithoutItsSettingsTableFailsBeforeAnyStep)
{
    // UNITID is a number that the first step would turn into text, so its type afterwards shows
    // whether that step touched the table.
    create(QStringLiteral("T701BANK"), QStringLiteral("QID LONG, UNITID LONG"));
    const QStringList before = columnsOf(bank(), QStringLiteral("T701BANK"));
    const Status upgraded = schema::upgradeQuestionBank(bank());
    ASSERT_FALSE(upgraded.ok());
    EXPECT_TRUE(upgraded.error().description.startsWith(QStringLiteral("QPG CMU FAILED!\r")))
        << upgraded.error().description.toStdString();
    EXPECT_TRUE(m_messages.shown.isEmpty()) << "the caller shows it";
    EXPECT_EQ(columnsOf(bank(), QStringLiteral("T701BANK")), before);
    // LONG has a different name on each engine, so the expected type is obtained from the same
    // translation that created the column.
    EXPECT_EQ(columnTypeOf(bank(), QStringLiteral("T701BANK"), QStringLiteral("UNITID")),
              AccessTableDefinition::sqlColumnType(QStringLiteral("LONG"), bank().engine()).toUpper());
}

TEST_P(QBankUpgrade, BlueprintsOfABankWithOnlyFilterTitlesGetAnEmptyString)
{
    createCurrentBank();
    // At version 1 the first step is skipped and just the copying of settings and the blueprint
    // texts remain.
    setBankVersion(1);
    // Of the rows put in by SetUp this leaves only number 11. Together with rows 12 to 16 in the
    // bank, nothing but filter titles is left to build a blueprint from.
    execOk(data(),
           QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=607 AND ID NOT IN (11,12,13,14,15,16)"));
    for (int id = 12; id <= 16; ++id)
        putSetting(bank(), 700, id, QStringLiteral("FILTER"), QStringLiteral("F"));
    putSetting(bank(), 708, 3, QStringLiteral("BLUEPRINT"), QStringLiteral("old"));
    ASSERT_TRUE(schema::upgradeQuestionBank(bank()).ok());
    EXPECT_EQ(masterRow(bank(), 700, 11).descr.toString(), QStringLiteral("UNIT"));
    const QVariant blueprint = masterRow(bank(), 708, 3).descr;
    // Checked apart from the text, because Null would pass the comparison with an empty string as
    // well.
    EXPECT_FALSE(blueprint.isNull()) << "the empty text, not Null";
    EXPECT_EQ(blueprint.toString(), QString());
}

// The engine's name ends each test's name, so a failure tells which engine it happened on.
INSTANTIATE_TEST_SUITE_P(Engines, QBankUpgrade, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
