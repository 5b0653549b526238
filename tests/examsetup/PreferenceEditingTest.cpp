// The preferences window's logic: the panel statements, the check of a
// finished cell edit on every panel, row deletion with the in-use checks,
// the general settings kept apart from a sheet's, and masked logins.

#include "examsetup/PreferenceEditing.h"
#include "ExamSetupFixture.h"
#include "core/Database.h"

#include "layout/SheetSettingsStore.h"

using namespace vendrel;

namespace {

class PreferenceEditingTest : public test::ExamSetupFixture
{
protected:
    // Runs one cell edit through checkEdit and gives the verdict as short text, so that a table of
    // cases can compare it: "unchanged", "accepted", or the message number with its suffix, such
    // as "839 50".
    QString verdict(int panel, const QVariantMap& row, const QString& field, const QString& text,
                    const QVariant& old = {}, const QString& masterIds = {})
    {
        PanelChoice c;
        c.panel = panel;
        c.masterIds = masterIds;
        QVariantMap edited = row;
        // The check gets the row as it would be after the edit, because a rule may need the other
        // cells too, as a link to itself does.
        edited.insert(field, text);
        const EditVerdict v = checkEdit(db, c, edited, field, text, old);
        if (v.kind == EditVerdict::Kind::Unchanged) return "unchanged";
        if (v.kind == EditVerdict::Kind::Accepted) return "accepted";
        // No message number means the check itself failed, not the value; the error text then
        // shows in the failed comparison.
        if (v.refusal.messageNumber == 0) return "error: " + v.error.description;
        return QString::number(v.refusal.messageNumber) + v.refusal.suffix;
    }
    void addMaster(int mstid, qint64 id, const QString& name, const QString& crit4 = {},
                   const QString& descr = {})
    {
        exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3, CRIT4, DESCR) VALUES "
             "(?,?,?,0,0,0,?,?)",
             {id, name, mstid, crit4, descr});
    }
    // Reads the first column as the identifier, so it suits panels whose statement begins with a
    // numeric ID.
    QList<qint64> idsOf(const PanelChoice& c)
    {
        const auto q = panelQuery(c);
        EXPECT_TRUE(q.ok());
        QList<qint64> ids;
        auto rs = database().query(q->sql, db, q->params);
        EXPECT_TRUE(rs.ok()) << q->sql.toStdString();
        // A failed EXPECT does not stop the method, so the loop tests rs.ok() again before it
        // touches the rows.
        for (; rs.ok() && !rs->eof(); rs->moveNext())
            ids << rs->value(0).toLongLong();
        return ids;
    }
};

} // namespace

TEST_F(PreferenceEditingTest, PanelStatementsShowTheirRows)
{
    PanelChoice c;
    EXPECT_EQ(idsOf(c), (QList<qint64>{28, 49, 56, 73}));
    // Supervision adds 67 to 70. The station flag set next, with supervision still on, takes them
    // away again.
    c.supervised = true;
    EXPECT_EQ(idsOf(c), (QList<qint64>{28, 49, 56, 67, 68, 69, 70, 73}));
    c.station = true;
    EXPECT_EQ(idsOf(c), (QList<qint64>{28, 49, 56, 73}));
    // Without a sheet the three margin settings are never shown.
    c.masterIds = "1,21,33";
    EXPECT_TRUE(idsOf(c).isEmpty());
    // The list of identifiers stays the same; the sheet alone makes the three settings appear.
    c.sheetId = 231;
    EXPECT_EQ(idsOf(c), (QList<qint64>{1, 21, 33}));
    // A list that is not numbers never reaches the statement.
    c.masterIds = "5); DELETE FROM T000MASTER; --";
    EXPECT_FALSE(panelQuery(c).ok());
    // For this panel masterIds holds the test whose links are shown, so an empty one leaves
    // nothing to ask for and is refused.
    c.panel = panels::QuestionLinks;
    c.masterIds = "";
    EXPECT_FALSE(panelQuery(c).ok());

    // The report panel shows the chosen group only, whatever the identifiers.
    exec("DELETE FROM T000MASTER WHERE MSTID=601");
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3, CRIT4) VALUES "
         "(901,'a',601,2,0,3,'x'),(902,'b',601,2,0,1,'y'),(903,'c',601,2,1,3,'z')");
    PanelChoice reports;
    reports.panel = panels::Reports;
    // The group is CRIT1 and CRIT3. Row 901 (2,0,3) is shown, 902 fails on CRIT3 = 1, and 903 is
    // in the group but left out for its CRIT2 = 1.
    reports.reportGroup = "2,3";
    EXPECT_EQ(idsOf(reports), (QList<qint64>{901}));
    const auto row = newRowValues(db, reports);
    ASSERT_TRUE(row.ok());
    // Row 903 is not shown but its number is taken, so the next is 904 and not 902.
    EXPECT_EQ(row->value("ID").toLongLong(), 904); // counted over every CRIT2 of the group
    EXPECT_EQ(row->value("CRIT1").toInt(), 2);
    EXPECT_EQ(row->value("CRIT3").toInt(), 3);
}

TEST_F(PreferenceEditingTest, NewSubjectsNumberFromOne)
{
    // The list must be empty first, to show that numbering then begins at 1. With 7 as the one
    // subject the next is 8, so the highest number counts and the gap below it is not filled.
    exec("DELETE FROM T000MASTER WHERE MSTID=600");
    PanelChoice c;
    c.panel = panels::Subjects;
    EXPECT_EQ(newRowValues(db, c)->value("ID").toLongLong(), 1);
    addSubject(7, "Maths");
    EXPECT_EQ(newRowValues(db, c)->value("ID").toLongLong(), 8);
    EXPECT_EQ(newRowValues(db, c)->value("MSTID").toInt(), 600);
}

TEST_F(PreferenceEditingTest, FinishedEditsAreCheckedPerPanel)
{
    // These stored rows are what the duplicate cases below run into: two subjects, one bank
    // location and the link from question 3 to 7 in test 12.
    addSubject(1, "Maths");
    addSubject(2, "Physics");
    addMaster(701, 1, "Bank", "QB1", "/data/qb/");
    exec("INSERT INTO T604LINKQ (EXID, QNO, LQNO) VALUES (12, 3, 7)");
    const QVariantMap subject{{"ID", 2}, {"NAME", "Physics"}};
    // A new row has a number but no name yet, so the old value in its cases is empty.
    const QVariantMap newSubject{{"ID", 3}};
    const QVariantMap link{{"EXID", 12}, {"QNO", "3"}};
    const QVariantMap bank{{"ID", 2}, {"NAME", "Bank"}, {"CRIT4", "QB1"}};
    const QVariantMap setting47{{"ID", 47}, {"DESCR", "100"}};
    struct Case
    {
        const char* what;
        int panel;
        QVariantMap row;
        QString field, text;
        // The cell's value before the edit. Text equal to it is no edit at all, and an empty text
        // over an empty old value counts as unchanged, not as emptied.
        QVariant old;
        // What verdict() returns for the case.
        QString expected;
    };
    // Names may have 50 characters, while a setting's value may have 200. Duplicates are compared
    // without outer blanks: "Physics " differs from the old text, so it is checked, and then meets
    // its own stored row (841). A link to itself is found by comparing text, so 3 to 3 is refused
    // but 3 to 03 passes. 2147483647 is the largest signed 32-bit number, and one more is refused.
    // A bank location is a duplicate only when name, CRIT4 and folder all match.
    const std::vector<Case> cases{
        {"unchanged", panels::Subjects, subject, "NAME", "Physics", "Physics", "unchanged"},
        {"unchanged new row", panels::Subjects, newSubject, "NAME", "", {}, "unchanged"},
        {"emptied", panels::Subjects, subject, "NAME", "", "Physics", "840"},
        {"emptied setting", panels::Settings, setting47, "DESCR", "", "100", "840"},
        {"50 characters", panels::Subjects, newSubject, "NAME", QString(50, 'x'), {}, "accepted"},
        {"51 characters", panels::Subjects, newSubject, "NAME", QString(51, 'x'), {}, "839 50"},
        {"1000 characters", panels::TopicTags, newSubject, "NAME", QString(1000, 'x'), {}, "839 50"},
        {"setting of 200 characters",
         panels::Settings,
         {{"ID", 28}},
         "DESCR",
         QString(200, 'x'),
         "Org",
         "accepted"},
        {"duplicate with blanks", panels::Subjects, subject, "NAME", "  Maths ", "Physics", "841"},
        {"blanks added to itself", panels::Subjects, subject, "NAME", "Physics ", "Physics", "841"},
        {"quote in a name", panels::Subjects, newSubject, "NAME", "O'Level", {}, "accepted"},
        {"topic named like a subject", panels::TopicTags, newSubject, "NAME", "Maths", {}, "accepted"},
        {"link to question 0", panels::QuestionLinks, link, "LQNO", "0", {}, "387"},
        {"link to letters", panels::QuestionLinks, link, "LQNO", "abc", {}, "387"},
        {"link to itself", panels::QuestionLinks, link, "LQNO", "3", {}, "387"},
        {"link 3 to 03", panels::QuestionLinks, link, "LQNO", "03", {}, "accepted"},
        {"link to a ten-digit number", panels::QuestionLinks, link, "LQNO", "2147483647", {}, "accepted"},
        {"link beyond the column", panels::QuestionLinks, link, "LQNO", "2147483648", {}, "387"},
        {"stored link again", panels::QuestionLinks, link, "LQNO", "7", {}, "841"},
        {"link without its pair", panels::QuestionLinks, {{"EXID", 12}}, "QNO", "4", {}, "accepted"},
        {"bank: same name other folder", panels::BankLocations, bank, "DESCR", "/other/", {}, "accepted"},
        {"bank: all three stored", panels::BankLocations, bank, "DESCR", " /data/qb/ ", {}, "841"},
        {"bank: folder of 51 characters",
         panels::BankLocations,
         bank,
         "DESCR",
         QString(51, 'f'),
         {},
         "839 50"},
        {"setting rule", panels::Settings, setting47, "DESCR", "175", "100", "842 [100,150,200,250,300]"},
        {"setting 6 pair", panels::Settings, {{"ID", 6}}, "DESCR", "10,90", "0", "accepted"},
        {"setting 6 single", panels::Settings, {{"ID", 6}}, "DESCR", "50", "0", "844 [0, 15]"},
        {"report list", panels::Reports, newSubject, "NAME", "Any title", {}, "accepted"},
    };
    // The "12" is the test the question links belong to. It is passed for the other panels as well
    // and must not change their verdicts.
    for (const Case& c : cases)
        EXPECT_EQ(verdict(c.panel, c.row, c.field, c.text, c.old, "12"), c.expected) << c.what;
}

TEST_F(PreferenceEditingTest, RowsInUseAreNotDeleted)
{
    addSubject(1, "Maths");
    addSubject(2, "Physics");
    addMaster(603, 5, "Algebra");
    // Subject 1 is now in use by a test's mapping and tag 5 by an answer row, while subject 2 is
    // used nowhere and may go.
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 5, 1)");
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, TAGID) VALUES (1, 12, 231, '1', 5)");
    struct Case
    {
        int panel;
        qint64 id;
        int refusal; // 0: deleted
    } cases[] = {{panels::Subjects, 1, 836}, {panels::Subjects, 2, 0}, {panels::TopicTags, 5, 837}};
    for (const Case& c : cases) {
        PanelChoice choice;
        choice.panel = c.panel;
        // Made anew for each case, so a refusal from the case before cannot be taken for this
        // one's.
        std::optional<ValueRefusal> inUse;
        // A row in use is no error: the call succeeds, fills inUse and leaves the row where it is.
        ASSERT_TRUE(deletePanelRow(db, choice, {{"ID", c.id}}, &inUse).ok());
        EXPECT_EQ(inUse ? inUse->messageNumber : 0, c.refusal) << c.id;
        EXPECT_EQ(count("T000MASTER", "ID=? AND MSTID IN (600,603)", {c.id}), c.refusal ? 1 : 0) << c.id;
    }
    // A report row is addressed by its group: the same number in another sub-group stays.
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES "
         "(50,'a',601,2,0,3),(50,'b',601,2,0,1)");
    PanelChoice reports;
    reports.panel = panels::Reports;
    // Both rows have number 50, so CRIT1 and CRIT3 have to come along to tell them apart.
    ASSERT_TRUE(deletePanelRow(db, reports, {{"ID", 50}, {"CRIT1", 2}, {"CRIT3", 3}}, nullptr).ok());
    EXPECT_EQ(count("T000MASTER", "MSTID=601 AND ID=50"), 1);
    // One row left is not enough to know; the name shows that it is the one from the other
    // sub-group.
    EXPECT_EQ(scalar("SELECT NAME FROM T000MASTER WHERE MSTID=601 AND ID=50").toString(), "b");
}

// A question link is addressed by its test and both numbers, a bank location
// by its number among the locations alone: rows beside them stay.
TEST_F(PreferenceEditingTest, LinkAndBankRowsDeleteOnlyThemselves)
{
    // Beside the link to be deleted lie one that differs only in its linked question and one that
    // differs only in its test. A condition lacking either part would take a neighbour too.
    exec("INSERT INTO T604LINKQ (EXID, QNO, LQNO) VALUES (12, 3, 7), (12, 3, 8), (13, 3, 7)");
    addMaster(701, 1, "Bank", "QB1", "/data/qb/");
    addMaster(701, 2, "Bank", "QB2", "/data/qb2/");
    // Subject 1 has the same number as the first bank location, in the same table; only MSTID
    // keeps them apart.
    addSubject(1, "Maths");
    PanelChoice links;
    links.panel = panels::QuestionLinks;
    // The row passed below has no EXID, so the test number must come from here.
    links.masterIds = QStringLiteral("12");
    ASSERT_TRUE(deletePanelRow(db, links, {{"QNO", "3"}, {"LQNO", "7"}}, nullptr).ok());
    EXPECT_EQ(count("T604LINKQ", "EXID=12 AND LQNO=7"), 0);
    EXPECT_EQ(count("T604LINKQ", "1=1"), 2);
    PanelChoice banks;
    banks.panel = panels::BankLocations;
    ASSERT_TRUE(deletePanelRow(db, banks, {{"ID", 1}}, nullptr).ok());
    EXPECT_EQ(count("T000MASTER", "MSTID=701"), 1);
    EXPECT_EQ(count("T000MASTER", "MSTID=701 AND ID=2"), 1);
    EXPECT_EQ(count("T000MASTER", "MSTID=600 AND ID=1"), 1); // another list's number 1
}

TEST_F(PreferenceEditingTest, ASheetsSettingsDoNotStayInTheGeneralRows)
{
    // The general values, 40 and 128, differ from the sheet's 70 and 200, so each check can tell
    // whose value it sees.
    setSetting(5, "40");
    setSetting(42, "128");
    // Entries are parted by ¦, and ¡ stands between a setting and its value: S005¡70 is setting 5
    // with value 70.
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, SHEETOPTS) VALUES (231, 'A', ?)",
         {QString::fromUtf8("¦S005¡70¦S042¡200¦")});
    // Must come before the sheet is loaded, because loading writes the sheet's values over the
    // general rows and 40 would be lost.
    auto snapshot = LiveSettingsSnapshot::take(db);
    ASSERT_TRUE(snapshot.ok());
    SheetSettingsStore store(db);
    ASSERT_TRUE(store.loadSheetSettings(231, db, true).ok());
    EXPECT_EQ(scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=5").toString(), "70");
    setSetting(42, "210"); // an edit in the window, saved into the sheet
    setSetting(34, "2");   // a global setting edited in the same window
    // Saving must come before restoring. The edit to 210 lies in the general rows, and after a
    // restore they would hold 128 again.
    ASSERT_TRUE(store.saveSheetSettings(231, db, true).ok());
    ASSERT_TRUE(snapshot->restore(db).ok());
    // Settings 5 and 42 belong to the sheet and go back to 40 and 128. Setting 34 is global, so
    // its edit to 2 has to outlast the restore.
    EXPECT_EQ(scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=5").toString(), "40");
    EXPECT_EQ(scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=42").toString(), "128");
    EXPECT_EQ(scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=34").toString(), "2");
    EXPECT_TRUE(scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=231")
                    .toString()
                    .contains(QString::fromUtf8("S042¡210")));
}

// A login is a list parted by commas with the password in third place. No database is needed, so
// this test does without the fixture.
TEST(LoginMask, HidesThePasswordAndKeepsItWhenUntouched)
{
    // Six letters turn into eight stars, so the mask does not give away the length.
    EXPECT_EQ(maskedLogin("srv,sa,secret,DB,/x/"), "srv,sa,********,DB,/x/");
    // With the third part missing or empty there is nothing to hide, and the text stays as it is.
    EXPECT_EQ(maskedLogin("srv,sa"), "srv,sa");
    EXPECT_EQ(maskedLogin("srv,sa,"), "srv,sa,");
    // Stars left as they were stand for the stored password, which is put back, while the changed
    // server name srv2 is kept. A newly typed password, as in the next check, wins over the stored
    // one.
    EXPECT_EQ(unmaskedLogin("srv2,sa,********,DB,/x/", "srv,sa,secret,DB,/x/"), "srv2,sa,secret,DB,/x/");
    EXPECT_EQ(unmaskedLogin("srv,sa,new", "srv,sa,secret"), "srv,sa,new");
}
