/*
 * Tests how members are chosen from a member database and stored as candidates in T609STUDENT.
 * readMembers takes a source, either a server connection or an opened member file, and gives a
 * selection; storeMembers then adds or updates candidates from its members. MemberServerTest holds
 * two databases: the member database it opens on the test server, and the data database inherited
 * from DataDatabaseTest. Rows 7 and 9 of T000MASTER decide which statuses count and which column
 * identifies a member, so several tests rewrite them and read again. The last two tests need no
 * server.
 */
#include "candidates/MemberFetch.h"
#include "candidates/AccessMemberFile.h"
#include "candidates/MemberDatabase.h"
#include "core/RunState.h"

#include "MemberTestDatabase.h"

#include "support/DataDatabase.h"
#include "support/PgServer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

// Binds the values in list order to the question marks of the statement. A failed ASSERT leaves
// only this function, so the calling test carries on after it.
void run(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    q.prepare(sql);
    for (const QVariant& v : params)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// Keeps the order of the selection, so comparing the list also checks how the members were sorted.
QStringList idsOf(const MemberSelection& s)
{
    QStringList ids;
    for (const MemberRecord& m : s.members)
        ids << m.candidateId;
    return ids;
}

// A member database "<site code>CORVALE" on the test server, reached as the
// window reaches it: by server name and login.
class MemberServerTest : public test::DataDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, as it provides the data database that the storing test
        // reaches through db and rows.
        test::DataDatabaseTest::SetUp();
        VENDREL_REQUIRE_PG();
        siteCode = test::createMemberServerDatabase();
        ASSERT_FALSE(siteCode.isEmpty());
        runState().install.siteCode = siteCode;
        test::PgServer& pg = test::PgServer::instance();
        auto opened = openMemberServer({pg.serverName(), pg.user(), QString()}, siteCode);
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        members = *opened;
    }
    // Returns an empty selection when the read fails, so the failure is reported without touching
    // a value that is not there.
    MemberSelection read(const MemberQuery& query)
    {
        ConnectionMemberSource source(members);
        auto s = readMembers(source, query);
        EXPECT_TRUE(s.ok()) << s.error().description.toStdString();
        return s.ok() ? *s : MemberSelection{};
    }
    // Deletes row 9 before inserting it, so it can be called repeatedly without leaving two
    // settings rows. CRIT6 takes the identifier column under test; CRIT3, CRIT4 and CRIT5 stay at
    // module 2, class column 3 and class group 243.
    void setIdentifierSetting(const QVariant& value)
    {
        run(members, QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=2 AND ID=9"));
        run(members,
            QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT3, CRIT4, CRIT5, CRIT6) "
                           "VALUES (9, 'LINK', 2, 2, '3', '243', ?)"),
            {value});
    }
    QString siteCode;
    Connection members;
};

TEST_F(MemberServerTest, AServerTheInstallationDoesNotHostNeedsTheOperatorsLogin)
{
    // The site code loses its leading zeros in the database name.
    EXPECT_EQ(memberDatabaseName(QStringLiteral("0042")), "42CORVALE");
    // The installation has a login of its own here, yet a server missing from hostedServers must
    // not be given it: opening without a login is refused.
    runState().install.serverUser = QStringLiteral("installation");
    runState().install.serverPassword = QStringLiteral("secret");
    auto refused = openMemberServer({test::PgServer::instance().serverName(), {}, {}}, siteCode);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().description.contains("login")) << refused.error().description.toStdString();
    EXPECT_FALSE(isHostedServer(test::PgServer::instance().serverName()));
    runState().install.hostedServers = {QStringLiteral(" members.example.org ")};
    // The listed name has blanks around it and different letter case, and must match all the same.
    EXPECT_TRUE(isHostedServer(QStringLiteral("MEMBERS.example.org")));
}

TEST_F(MemberServerTest, BranchesAreListedByName)
{
    ConnectionMemberSource source(members);
    auto branches = memberBranches(source);
    ASSERT_TRUE(branches.ok());
    ASSERT_EQ(branches->size(), 2);
    // East Campus comes first although its id is 2, which shows that the order is by name and not
    // by id.
    EXPECT_EQ(branches->at(0).name, "East Campus");
    EXPECT_EQ(branches->at(0).id, 2);
}

TEST_F(MemberServerTest, ModuleBranchAndStatusChooseTheMembers)
{
    // Without a status row the filter is off: every member of the module, in identifier order.
    EXPECT_EQ(idsOf(read({StudentModule, {}})), (QStringList{"1", "2", "4", "6"}));
    // The second value is the branch; left empty, as above, it stands for all branches.
    EXPECT_EQ(idsOf(read({StudentModule, 1})), (QStringList{"4", "6"}));
    EXPECT_EQ(idsOf(read({EnquiryModule, {}})), (QStringList{"21", "22"}));

    run(members,
        QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT3) VALUES (7, 'STATUS', 2, 0)"));
    EXPECT_EQ(idsOf(read({StudentModule, {}})), (QStringList{"1", "2", "4", "6"})) << "CRIT3 0: off";
    // With the filter on, enquiry 22 and student 4 drop out. Each module has its own list of
    // accepted statuses, so the two are checked separately.
    run(members, QStringLiteral("UPDATE T000MASTER SET CRIT3=1 WHERE MSTID=2 AND ID=7"));
    EXPECT_EQ(idsOf(read({EnquiryModule, {}})), (QStringList{"21"})) << "enquiries: status 1 and 2";
    EXPECT_EQ(idsOf(read({StudentModule, {}})), (QStringList{"1", "2", "6"})) << "students: 1, 2, 4 and 6";

    // The status filter is still on here. Members 1 and 2 remain for branch 2, and the assertion
    // on the size guards the indexing that follows.
    const MemberSelection s = read({StudentModule, 2});
    ASSERT_EQ(s.members.size(), 2u);
    EXPECT_EQ(s.members[1].name.toString(), "Asha");
    EXPECT_EQ(s.members[1].father.toString(), "Dev");
    EXPECT_EQ(s.members[1].group.toString(), "Grade 8");
    EXPECT_EQ(s.members[1].phone.toString(), "200");
    EXPECT_TRUE(s.members[0].group.isNull()) << "a member without a class row";
}

TEST_F(MemberServerTest, IdentifierColumnComesFromTheLinkSettings)
{
    // Null, empty, 0 and 1 all mean REFID; any other text is trimmed and taken as a column name.
    // The CASE expression gives members 1, 2 and 6 the codes 001, 002 and 006 and member 4 the
    // code 1E3, which sorts last as text. A code such as 1.00 is expected back as 1.
    const struct
    {
        QVariant setting;
        QStringList ids;
        const char* codes = nullptr; // the roll numbers as an expression of REFID
    } cases[] = {
        {QVariant(QMetaType::fromType<QString>()), {"1", "2", "4", "6"}},
        {QString(), {"1", "2", "4", "6"}},
        {QStringLiteral("0"), {"1", "2", "4", "6"}},
        {QStringLiteral(" 1 "), {"1", "2", "4", "6"}},
        {QStringLiteral(" MCODE "), {"R1", "R2", "R4", "R6"}},
        // Roll numbers are texts: their leading zeros and letters stay.
        {QStringLiteral("MCODE"),
         {"001", "002", "006", "1E3"},
         "CASE WHEN REFID=4 THEN '1E3' ELSE '00' || REFID END"},
        {QStringLiteral("MCODE"), {"1", "2", "4", "6"}, "REFID || '.00'"},
    };
    for (const auto& c : cases) {
        // The change to MCODE lasts for the cases after it, so the case expecting R1 to R6, the
        // values the database came with, has to stand before those that bring codes.
        if (c.codes) run(members, QStringLiteral("UPDATE T007MEMBER SET MCODE=%1").arg(c.codes));
        setIdentifierSetting(c.setting);
        const MemberSelection s = read({StudentModule, {}});
        EXPECT_EQ(idsOf(s), c.ids) << c.setting.toString().toStdString();
        EXPECT_EQ(s.link.classColumn, 3);
        EXPECT_EQ(s.link.classGroup, 243);
    }
    // A column name cannot be bound as a value, so the setting has to match one real column of
    // T007MEMBER before it is used in a query. Two real names joined by a comma are refused as
    // well.
    for (const char* bad : {"NOPE", "REFID; DROP TABLE T007MEMBER", "REFID,NAME"}) {
        setIdentifierSetting(QString::fromLatin1(bad));
        ConnectionMemberSource source(members);
        auto refused = readMembers(source, {StudentModule, {}});
        ASSERT_FALSE(refused.ok()) << bad;
        EXPECT_TRUE(refused.error().description.contains("not a column of T007MEMBER"));
    }
    // Four students and two enquiries are still there, so none of the refused texts was run as
    // SQL.
    EXPECT_EQ(test::rowTexts(members, "SELECT COUNT(*) FROM T007MEMBER"), QStringList{"6"});
}

TEST_F(MemberServerTest, FetchAddsNewMembersAndUpdatesKnownOnes)
{
    // Row 5 already holds member 4 and must be updated under its own ID. Row 9 belongs to no
    // member and must stay as it is, and being the highest ID it makes the first added row 10.
    run(db, QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) "
                           "VALUES (5, '4', 'Old Name', 'Old', 'X', 'x'), (9, 'Z9', 'Zed', '', 'X', '')"));
    MemberSelection s = read({StudentModule, {}});
    // Two members with one identifier: the first adds, the second updates.
    s.members.push_back(s.members.front());
    s.members.back().name = QStringLiteral("Mira Again");
    StopFlag progress;
    auto counts = storeMembers(db, s.members, progress);
    ASSERT_TRUE(counts.ok()) << counts.error().description.toStdString();
    // Members 1, 2 and 6 are added; member 4 and the repeated member 1 are updated, which is why
    // row 10 ends as Mira Again. Progress counts all five entries, repeated or not.
    EXPECT_EQ(counts->added, 3);
    EXPECT_EQ(counts->updated, 2);
    EXPECT_EQ(progress.lastDone, 5);
    EXPECT_EQ(
        rows(QStringLiteral("SELECT ID, STID, NAME, FATHER, CLASS, PHONE FROM T609STUDENT ORDER BY ID")),
        (QStringList{"5|4|Tara|Raj|Grade 7|400", "9|Z9|Zed||X|", "10|1|Mira Again|Ajay|<null>|100",
                     "11|2|Asha|Dev|Grade 8|200", "12|6|Ravi|Om|Grade 7|600"}));

    // A failing write ends the fetch; the members written before it stay.
    run(db, QStringLiteral("CREATE TRIGGER no_more BEFORE INSERT ON T609STUDENT WHEN NEW.STID='21' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const MemberSelection enquiries = read({EnquiryModule, {}});
    // Passed in reverse so that 22 is stored before the trigger stops 21. In the order read, 21
    // would fail first and no earlier write would be there to show that it stays.
    EXPECT_FALSE(storeMembers(db, {enquiries.members.rbegin(), enquiries.members.rend()}, progress).ok());
    EXPECT_EQ(rows(QStringLiteral("SELECT STID FROM T609STUDENT WHERE ID > 12")), QStringList{"22"});
}

// Member files are told by their header: our SQLite files are read through
// the database layer, Access files through mdbtools.
TEST(MemberFiles, KindIsToldByTheHeader)
{
    QTemporaryDir dir;
    // A SQLite file under an .mdb name: the kind has to come from the content, as the extension
    // would suggest Access.
    const QString sqlite = dir.filePath("member.mdb");
    {
        Connection db = Connection::openSqlite(sqlite, nullptr, true);
        ASSERT_TRUE(db.isOpen());
        test::fillMemberDatabase(db);
        db.close();
    }
    EXPECT_EQ(memberFileKind(sqlite), MemberFileKind::Sqlite);
    auto source = openMemberFile(sqlite);
    ASSERT_TRUE(source.ok()) << source.error().description.toStdString();
    // The first star opens the result, the second the pointer to the source that it holds.
    auto selection = readMembers(**source, {EnquiryModule, {}});
    ASSERT_TRUE(selection.ok());
    EXPECT_EQ(idsOf(*selection), (QStringList{"21", "22"}));
    EXPECT_EQ(selection->members[1].group.toString(), "Grade 8");

    // A page that only begins like an Access file: recognised, and refused by mdbtools with a message.
    const QString access = dir.filePath("member.accdb.mdb");
    test::writeAccessLookalike(access);
    EXPECT_EQ(memberFileKind(access), MemberFileKind::Access);
    auto refused = openMemberFile(access);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().description.contains("member.accdb.mdb"));

    const QString text = dir.filePath("notes.mdb");
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // Plain text with a member heading is still no database, whatever its name ends in.
    notes.write("REFID,NAME\n1,Ravi\n");
    notes.close();
    EXPECT_EQ(memberFileKind(text), MemberFileKind::Unknown);
    auto unknown = openMemberFile(text);
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.error().description.contains("not a member database"));
    // A path with no file behind it gives Unknown, the same answer as an unrecognised file.
    EXPECT_EQ(memberFileKind(dir.filePath("missing.mdb")), MemberFileKind::Unknown);
}

TEST(MemberLinkSettings, DefaultsForMissingOrZeroValues)
{
    // Stands for a database without a settings row: each setting takes its default.
    const MemberLinkSettings none = memberLinkSettings(std::nullopt);
    EXPECT_EQ(none.module, 2);
    EXPECT_EQ(none.classColumnName(), "C3N");
    EXPECT_EQ(none.classGroup, 243);
    EXPECT_EQ(none.idColumn, "REFID");
    // The values follow the column order ID, NAME, MSTID, CRIT1 to CRIT6. So CRIT3 1 is the
    // module, CRIT4 "5" gives the class column C5N, CRIT5 "300" the class group and CRIT6 the
    // identifier column; numbers held as text are converted.
    const MemberLinkSettings set =
        memberLinkSettings(QVariantList{9, "LINK", 2, 0, 0, 1, "5", "300", "MCODE"});
    EXPECT_EQ(set.module, 1);
    EXPECT_EQ(set.classColumnName(), "C5N");
    EXPECT_EQ(set.classGroup, 300);
    EXPECT_EQ(set.idColumn, "MCODE");
    // A row that exists but holds 0 for module and class column, a negative class group and 1 for
    // the identifier falls back to the same defaults as no row.
    const MemberLinkSettings zeros = memberLinkSettings(QVariantList{9, "LINK", 2, 0, 0, 0, "0", "-1", "1"});
    EXPECT_EQ(zeros.module, 2);
    EXPECT_EQ(zeros.classColumn, 3);
    EXPECT_EQ(zeros.classGroup, 243);
    EXPECT_EQ(zeros.idColumn, "REFID");
}

} // namespace
