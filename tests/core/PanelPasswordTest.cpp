/*
 * Checks how the panel password is compared, hashed and stored, and how the supervisor and export
 * passwords follow from settings. The fixture keeps the same state twice: CRIT4 and CRIT3 of row 0
 * in T000MASTER, and GPANELPWD and panelPasswordProtected in the shared run state. Tests call the
 * password functions and then compare both places, because a store that succeeds has to move them
 * together and one that fails must leave the memory copy alone. Row 1 belongs to the same MSTID
 * and shows that updates also select by ID. Supervisor and default passwords come from
 * install.ini, so those tests write that file instead.
 */
#include "core/PanelPassword.h"

#include "core/Database.h"
#include "core/RunState.h"

#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A data database holding the version row with a password and switch.
struct VersionRow : ::testing::Test
{
    // Stands before the messages and is set up first, because open() builds its path from the run
    // state's GDATAPATH, which has to point into this folder by then.
    test::TempProgramFolder home;
    test::ScriptedMessages messages;

    void SetUp() override { open(QStringLiteral("'qorvit'"), 0); }
    // crit4Literal goes into the statement as SQL text, so the caller supplies the quotes:
    // 'qorvit' with quotes is a string, a bare NULL would be a Null. withRow = false leaves out
    // row 0 and keeps just the neighbour row.
    void open(const QString& crit4Literal, int crit3, bool withRow = true)
    {
        RunState& st = runState();
        st.dataConnection = Connection::openSqlite(st.GDATAPATH + "DBOMR12.mdb", nullptr, true);
        QSqlQuery q(st.dataConnection.database());
        ASSERT_TRUE(runQuery(q, "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(255), MSTID INTEGER, "
                                "CRIT1 DOUBLE PRECISION, CRIT2 DOUBLE PRECISION, CRIT3 DOUBLE PRECISION, "
                                "CRIT4 VARCHAR(255), DESCR TEXT)"));
        if (withRow) {
            // The number fills %1 first and the literal goes in last, so a percent sign inside the
            // password text is not taken for another place marker.
            ASSERT_TRUE(
                runQuery(q, QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT3, CRIT4) "
                                           "VALUES (0, 'DATABSE UPDATES', 610, 119, %1, %2)")
                                .arg(crit3)
                                .arg(crit4Literal)));
        }
        // Another row that must never change.
        ASSERT_TRUE(
            runQuery(q, "INSERT INTO T000MASTER (ID, MSTID, CRIT3, CRIT4) VALUES (1, 610, 5, 'other')"));
        // The login compares with these copies in memory, so they are set to match the row.
        // GPANELPWD is fixed to the plain text whatever crit4Literal says.
        st.GPANELPWD = QStringLiteral("qorvit");
        st.panelPasswordProtected = crit3;
    }
    // Reads one cell back from the database, not from the run state. The column name cannot be a
    // bound parameter and is pasted in, while the ID is bound. A failed query or a missing row
    // gives an invalid QVariant, which turns into "" or 0 in the checks.
    QVariant stored(const char* column, int id = 0)
    {
        auto rs =
            database().openRecordset(QStringLiteral("SELECT %1 FROM T000MASTER WHERE MSTID=610 AND ID=?")
                                         .arg(QString::fromLatin1(column)),
                                     runState().dataConnection, {id});
        return rs && !rs->eof() ? rs->value(0) : QVariant();
    }
};

} // namespace

TEST(PasswordHash, SaltedHashVerifiesOnlyTheSameText)
{
    // Few iterations keep the test fast; the count is part of the hash.
    const QString h1 = hashPassword("Secret 1", 1000);
    // The same text and count as h1, so a difference between the two can come only from the salt.
    const QString h2 = hashPassword("Secret 1", 1000);
    EXPECT_TRUE(h1.startsWith("PBKDF2$sha256$1000$"));
    EXPECT_TRUE(hashPassword("x").startsWith("PBKDF2$sha256$100000$")) << "the program's own count";
    EXPECT_NE(h1, h2) << "each hash has its own salt";
    EXPECT_FALSE(h1.contains("Secret"));
    EXPECT_LE(h1.size(), 255) << "fits the text column";
    // Both hashes have to accept the text although they differ, which works because the salt and
    // the count travel inside the hash text.
    EXPECT_TRUE(isPasswordHash(h1));
    EXPECT_TRUE(verifyPassword("Secret 1", h1));
    EXPECT_TRUE(verifyPassword("Secret 1", h2));
    EXPECT_FALSE(verifyPassword("secret 1", h1)) << "letter case counts";
    EXPECT_FALSE(verifyPassword("Secret 1 ", h1));
    EXPECT_FALSE(verifyPassword("", h1));
}

TEST(PasswordHash, PlainStoredTextIsComparedExactly)
{
    // The stored text has no hash form in these rows, so the entry must equal it character by
    // character. An empty stored text therefore accepts an empty entry; the supervisor check
    // further down must not inherit that.
    const struct
    {
        const char* stored;
        const char* entered;
        bool ok;
    } cases[] = {
        {"qorvit", "qorvit", true},
        {"qorvit", "Qorvit", false},
        {"qorvit", "qorvi", false},
        {"", "", true},
        // Looks like a hash but is not one: taken as the password itself.
        {"PBKDF2$sha256$x$y", "PBKDF2$sha256$x$y", true},
        {"PBKDF2$sha256$100$!!$!!", "anything", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Checked first because verifyPassword gives a different meaning to a stored hash; a row
        // wrongly recognised as one would test the other path.
        EXPECT_FALSE(isPasswordHash(c.stored));
        EXPECT_EQ(verifyPassword(c.entered, c.stored), c.ok);
    }
}

TEST_F(VersionRow, APlainPasswordIsReplacedByItsHashOnLogin)
{
    // The refusal has to come before the first success: afterwards the row holds a hash and could
    // no longer show that a wrong entry leaves plain text in place.
    EXPECT_FALSE(checkPanelPassword("QORVIT"));
    EXPECT_EQ(stored("CRIT4").toString(), "qorvit") << "a refusal changes nothing";

    EXPECT_TRUE(checkPanelPassword("qorvit"));
    const QString hash = stored("CRIT4").toString();
    EXPECT_TRUE(isPasswordHash(hash));
    // Memory must hold the very hash that was written. A second hash of the same password would
    // have another salt and differ from the row.
    EXPECT_EQ(runState().GPANELPWD, hash);
    EXPECT_EQ(stored("CRIT4", 1).toString(), "other");

    // From now on the hash is compared.
    EXPECT_TRUE(checkPanelPassword("qorvit"));
    EXPECT_FALSE(checkPanelPassword("qorvit2"));
    // Since a new hash gets a new salt, equal text proves that the second login did not write
    // again.
    EXPECT_EQ(stored("CRIT4").toString(), hash) << "a hash is not written again";
}

TEST_F(VersionRow, LoginWithoutAWritableRowStillSucceeds)
{
    // With the connection closed the hash cannot be written, but the entry is still compared with
    // GPANELPWD in memory. The login passes, memory takes the hash, and the failed write appears
    // just in the log.
    runState().dataConnection.close();
    EXPECT_TRUE(checkPanelPassword("qorvit"));
    EXPECT_TRUE(isPasswordHash(runState().GPANELPWD));
    EXPECT_TRUE(home.readText("debug.log").contains("OMRLOGIN-LOGIN"));
}

TEST_F(VersionRow, StoringANewPasswordAndTheSwitch)
{
    ASSERT_TRUE(storePanelPassword("n3w Pass").ok());
    const QString hash = stored("CRIT4").toString();
    EXPECT_TRUE(verifyPassword("n3w Pass", hash));
    // The next check reads the memory copy, so without this update the old password would go on
    // working until a restart.
    EXPECT_EQ(runState().GPANELPWD, hash);
    EXPECT_TRUE(checkPanelPassword("n3w Pass"));
    EXPECT_FALSE(checkPanelPassword("qorvit"));

    ASSERT_TRUE(storePasswordProtection(true).ok());
    EXPECT_EQ(stored("CRIT3").toInt(), 1);
    EXPECT_EQ(runState().panelPasswordProtected, 1);
    ASSERT_TRUE(storePasswordProtection(false).ok());
    EXPECT_EQ(stored("CRIT3").toInt(), 0);
    EXPECT_EQ(runState().panelPasswordProtected, 0);
    // Row 1 started with CRIT3 = 5; an update selecting by MSTID 610 alone would have made it 1
    // and then 0.
    EXPECT_EQ(stored("CRIT3", 1).toInt(), 5);
}

TEST_F(VersionRow, AFailedStoreChangesNothingInMemory)
{
    QSqlQuery q(runState().dataConnection.database());
    // Without row 0 the update statement still runs without an SQL error but touches no row. The
    // store functions must report that as a failure and keep the old values in memory.
    ASSERT_TRUE(runQuery(q, "DELETE FROM T000MASTER WHERE ID=0"));
    EXPECT_FALSE(storePanelPassword("new").ok());
    EXPECT_EQ(runState().GPANELPWD, "qorvit");
    EXPECT_FALSE(storePasswordProtection(true).ok());
    EXPECT_EQ(runState().panelPasswordProtected, 0);
}

TEST(SupervisorPassword, OnlyTheInstallationSetting)
{
    test::TempProgramFolder home;
    // No password is built in: without the setting nothing passes.
    EXPECT_FALSE(checkSupervisorPassword("K8p21%&7R5"));
    EXPECT_FALSE(checkSupervisorPassword(""));
    // An empty setting counts as no setting. Comparing it as plain text would let an empty entry
    // through, as the pair of empty texts does in verifyPassword.
    home.writeInstallIni("[Security]\nSupervisorPassword=\n");
    EXPECT_FALSE(checkSupervisorPassword(""));

    // The setting may hold a hash or the password itself; the same entry check serves both forms.
    home.writeInstallIni("[Security]\nSupervisorPassword=" + hashPassword("Boss#1", 1000) + "\n");
    EXPECT_TRUE(checkSupervisorPassword("Boss#1"));
    EXPECT_FALSE(checkSupervisorPassword("K8p21%&7R5"));

    // A setting written as the password itself.
    home.writeInstallIni("[Security]\nSupervisorPassword=\"plain one\"\n");
    EXPECT_TRUE(checkSupervisorPassword("plain one"));
    EXPECT_FALSE(checkSupervisorPassword("Plain one"));
}

TEST(SupervisorPassword, SupervisedModeNeedsItsPassword)
{
    test::TempProgramFolder home;
    EXPECT_TRUE(checkSupervisedSetup().ok()) << "not supervised: nothing needed";
    home.writeInstallIni("[Installation]\nSUPERVISED=1\n");
    // The error has to name the key and the full path of the file, since an operator who sees it
    // must know what to edit.
    const Status missing = checkSupervisedSetup();
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().description.contains("Security/SupervisorPassword"));
    EXPECT_TRUE(missing.error().description.contains(home.path() + "install.ini"));
    home.writeInstallIni("[Installation]\nSUPERVISED=1\n[Security]\nSupervisorPassword=Boss#1\n");
    EXPECT_TRUE(checkSupervisedSetup().ok());
}

TEST(PanelPassword, DefaultPasswordsAreKnown)
{
    test::TempProgramFolder home;
    EXPECT_EQ(defaultPanelPassword(), "qorvit");
    EXPECT_TRUE(isDefaultPanelPassword("qorvit"));
    EXPECT_FALSE(isDefaultPanelPassword("Qorvit"));
    // The setting replaces the default that is handed out, but the shipped text is still
    // recognised, so a panel left on it is noticed.
    home.writeInstallIni("[Security]\nDefaultPanelPassword=tulip-42\n");
    EXPECT_EQ(defaultPanelPassword(), "tulip-42");
    EXPECT_TRUE(isDefaultPanelPassword("tulip-42"));
    EXPECT_TRUE(isDefaultPanelPassword("qorvit")) << "the shipped one stays known";
}

TEST_F(VersionRow, ExportsLockWithTheGivenPasswordOrTheCheckedPanelPassword)
{
    int asked = 0;
    std::optional<QString> answer;
    // The lambda refers to the locals asked and answer, and the asker outlives this call, so it
    // has to be taken out again before the test returns.
    setPanelPasswordEntryAsker([&](QWidget*) {
        ++asked;
        return answer;
    });
    // One export: the switch, the password passed in, what the operator types (nothing means
    // cancelled), the expected result and how often the question may appear.
    struct Case
    {
        int protection;
        QString given;
        std::optional<QString> typed;
        std::optional<QString> expected; // nothing: refused
        int asks;
    };
    // A given password wins without a question, whatever the switch says. With none given, switch
    // 0 yields an empty password, and switch 1 asks once and accepts the panel password alone.
    const std::vector<Case> cases = {
        {0, "", "qorvit", QString(), 0},
        {0, "mine", std::nullopt, QString("mine"), 0},
        {1, "mine", std::nullopt, QString("mine"), 0},
        {1, "", QString("qorvit"), QString("qorvit"), 1},
        {1, "", QString("Qorvit"), std::nullopt, 1},
        {1, "", std::nullopt, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure text: switch 1 with "mine" and no
        // question gives 1*100 + 4*10 + 0 = 140.
        SCOPED_TRACE(c.protection * 100 + int(c.given.size()) * 10 + c.asks);
        runState().panelPasswordProtected = c.protection;
        answer = c.typed;
        asked = 0;
        const Result<QString> password = exportOpenPassword(c.given, nullptr);
        EXPECT_EQ(asked, c.asks);
        // Stops here when the results disagree, because reading the value of a failed result below
        // would not be valid.
        ASSERT_EQ(password.ok(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(*password, *c.expected);
        }
    }
    // Clears the asker, which also sets up the last check: with the switch on and nobody to ask,
    // the export must be refused and not go out unlocked.
    setPanelPasswordEntryAsker({});
    runState().panelPasswordProtected = 1;
    EXPECT_FALSE(exportOpenPassword("", nullptr)) << "nobody to ask";
}
