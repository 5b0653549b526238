// The database-file side of the candidate import: members listed from a
// member file opened read only, and a data database file's candidate table
// taking ticked members, every change pending until SAVE.

#include "candidates/MemberFileTransfer.h"

#include "MemberTestDatabase.h"

#include "support/DataDatabase.h"
#include "support/DatabaseFileCopies.h"
#include "support/NonRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

QStringList idsOf(const std::vector<CandidateTexts>& rows)
{
    QStringList ids;
    for (const CandidateTexts& row : rows)
        ids << row[CandidateIdField];
    return ids;
}

QStringList shown(const CandidateFileTarget& target)
{
    QStringList rows;
    for (const CandidateRow& row : target.rows())
        rows << QString::number(row.id) + QLatin1Char('|') + row.text(CandidateIdField) + QLatin1Char('|') +
                    row.text(NameField) + QLatin1Char('|') + row.text(PhoneField);
    return rows;
}

CandidateTexts member(const QString& id, const QString& name)
{
    return {id, name, QString(), QStringLiteral("G"), QString()};
}

TEST(MemberFileList, PhoneJoinsBothNumbersOrIsEmpty)
{
    const QVariant none;
    const struct
    {
        QVariant ph1, ph2;
        QString phone;
    } cases[] = {
        {" 600 ", " 601 ", "601:600"},
        {"600", none, ""},
        {none, "601", ""},
        {"600", "  ", ":600"}, // blank, not Null: joined
        {none, none, ""},
        {QString(40, QLatin1Char('1')), QString(20, QLatin1Char('2')),
         QString(20, QLatin1Char('2')) + ':' + QString(29, QLatin1Char('1'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memberPhoneText(c.ph1, c.ph2), c.phone) << c.ph1.toString().toStdString();
}

class MemberFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memberFile = dir.filePath(QStringLiteral("members.mdb"));
        Connection db = Connection::openSqlite(memberFile, nullptr, true);
        ASSERT_TRUE(db.isOpen());
        test::fillMemberDatabase(db);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T007MEMBER VALUES "
                                          "(17, 3, 2, 1, 9, NULL, NULL, 'R3', NULL, '301', 8)")));
        db.close();

        targetFile = dir.filePath(QStringLiteral("target.mdb"));
        target = Connection::openSqlite(targetFile, nullptr, true);
        ASSERT_TRUE(target.isOpen());
        exec(QStringLiteral(
            "CREATE TABLE T609STUDENT (ID INTEGER NOT NULL, STID VARCHAR(50), NAME VARCHAR(50), "
            "FATHER VARCHAR(50), CLASS VARCHAR(50), PHONE VARCHAR(50), PRIMARY KEY (ID))"));
    }
    void exec(const QString& sql)
    {
        QSqlQuery q(target.database());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    QStringList inFile()
    {
        return test::rowTexts(target, QStringLiteral("SELECT ID, STID, NAME FROM T609STUDENT ORDER BY ID"));
    }

    QTemporaryDir dir;
    QString memberFile, targetFile;
    Connection target;
};

TEST_F(MemberFileTest, MembersAreListedByReferenceFromAFileOpenedReadOnly)
{
    auto source = openMemberFile(memberFile);
    ASSERT_TRUE(source.ok()) << source.error().description.toStdString();
    MemberLinkSettings link; // students, class column 3, class rows 243
    int withoutName = -2;
    auto listed = listFileMembers(**source, link, &withoutName);
    ASSERT_TRUE(listed.ok()) << listed.error().description.toStdString();
    EXPECT_EQ(withoutName, 2) << "member 3, the third listed, has no name";
    // Every status of the module; a member without a name or class row is listed all the same.
    EXPECT_EQ(idsOf(*listed), (QStringList{"1", "2", "3", "4", "6"}));
    const CandidateTexts& ravi = listed->back();
    // PH1 600 and an empty PH2 are joined; a Null PH2 leaves the phone empty.
    EXPECT_EQ(QStringList(ravi.begin(), ravi.end()), (QStringList{"6", "Ravi", "Om", "Grade 7", ":600"}));
    const CandidateTexts& unnamed = (*listed)[2];
    EXPECT_EQ(QStringList(unnamed.begin(), unnamed.end()), (QStringList{"3", "", "", "Grade 8", ""}));
    EXPECT_EQ((*listed)[0][GroupField], "") << "class 99 has no class row";

    link.module = EnquiryModule;
    listed = listFileMembers(**source, link, &withoutName);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(withoutName, -1);
    EXPECT_EQ(idsOf(*listed), (QStringList{"21", "22"}));

    // Nothing done through the source can change the member file.
    auto* attached = dynamic_cast<ConnectionMemberSource*>(source->get());
    ASSERT_NE(attached, nullptr);
    QSqlQuery write(attached->connection().database());
    EXPECT_FALSE(write.exec(QStringLiteral("DELETE FROM T007MEMBER")));

    // A file without the member tables cannot be listed.
    auto other = openMemberFile(targetFile);
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(listFileMembers(**other, {}).ok());
}

TEST_F(MemberFileTest, OnlyOurDataDatabaseFilesAreTargets)
{
    const QString access = dir.filePath(QStringLiteral("foreign.mdb"));
    test::writeAccessLookalike(access);
    auto refused = CandidateFileTarget::open(access);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, TargetIsAccessFile);
    EXPECT_TRUE(refused.error().description.contains("foreign.mdb"));

    auto withoutTable = CandidateFileTarget::open(memberFile);
    ASSERT_FALSE(withoutTable.ok());
    EXPECT_EQ(withoutTable.error().number, TargetWithoutCandidates);

    const QString text = dir.filePath(QStringLiteral("notes.mdb"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a database");
    notes.close();
    EXPECT_FALSE(CandidateFileTarget::open(text).ok());
}

TEST_F(MemberFileTest, TransferIsPendingUntilSaveAndUndoBringsRowsBack)
{
    auto opened = CandidateFileTarget::open(targetFile);
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    CandidateFileTarget& t = *opened;

    // Into an empty list: numbered 1, 2, 3 in the order given.
    EXPECT_EQ(t.transfer({member("6", "Ravi"), member("2", "Asha"), member("R9", "Kiran")}, true), 3);
    EXPECT_EQ(shown(t), (QStringList{"1|6|Ravi|", "2|2|Asha|", "3|R9|Kiran|"}));
    EXPECT_TRUE(inFile().isEmpty()) << "nothing is written before SAVE";
    ASSERT_TRUE(t.save().ok());
    EXPECT_FALSE(t.hasUnsavedChanges());
    EXPECT_EQ(inFile(), (QStringList{"1|6|Ravi", "2|2|Asha", "3|R9|Kiran"}));
    EXPECT_EQ(test::rowTexts(target, QStringLiteral("SELECT FATHER, PHONE FROM T609STUDENT WHERE ID=1")),
              QStringList{"|"})
        << "empty texts, not Null";

    // Appending: an ID the list holds (letter case aside) is skipped, the row unchanged.
    EXPECT_EQ(t.transfer({member("r9", "Other"), member("4", "Tara")}, true), 1);
    EXPECT_EQ(shown(t).last(), "4|4|Tara|");
    EXPECT_TRUE(shown(t).contains("3|R9|Kiran|"));
    t.undo();
    EXPECT_EQ(shown(t).size(), 3);

    // Nothing ticked adds nothing; appending changes nothing, while replacing
    // still drops every held row, pending until SAVE.
    EXPECT_EQ(t.transfer({}, true), 0);
    EXPECT_FALSE(t.hasUnsavedChanges());
    EXPECT_EQ(shown(t).size(), 3);
    EXPECT_EQ(t.transfer({}, false), 0);
    EXPECT_TRUE(t.hasUnsavedChanges());
    EXPECT_TRUE(shown(t).isEmpty());
    t.undo();
    EXPECT_EQ(shown(t).size(), 3);
}

TEST_F(MemberFileTest, ReplacingFortyRowsRenumbersFromOneAndUndoKeepsThem)
{
    for (int i = 1; i <= 40; ++i)
        exec(QStringLiteral("INSERT INTO T609STUDENT VALUES (%1, 'S%2', 'Name %2', NULL, 'G', NULL)")
                 .arg(i + 100)
                 .arg(i));
    auto opened = CandidateFileTarget::open(targetFile);
    ASSERT_TRUE(opened.ok());
    CandidateFileTarget& t = *opened;
    EXPECT_EQ(t.rows().size(), 40u);
    EXPECT_EQ(t.rows().front().text(CandidateIdField), "S1");

    EXPECT_EQ(t.transfer({member("S1", "Again"), member("7", "New")}, false), 2);
    EXPECT_EQ(shown(t), (QStringList{"1|S1|Again|", "2|7|New|"}));
    EXPECT_EQ(inFile().size(), 40);
    t.undo();
    EXPECT_EQ(t.rows().size(), 40u);
    EXPECT_FALSE(t.hasUnsavedChanges());

    // A SAVE that fails writes nothing and keeps the changes pending.
    EXPECT_EQ(t.transfer({member("8", "Eight")}, true), 1);
    exec(QStringLiteral("INSERT INTO T609STUDENT VALUES (141, 'X', 'Elsewhere', NULL, 'G', NULL)"));
    EXPECT_FALSE(t.save().ok());
    EXPECT_TRUE(t.hasUnsavedChanges());
    EXPECT_EQ(inFile().size(), 41);

    t.undo();
    EXPECT_EQ(t.transfer({member("9", "Nine")}, false), 1);
    ASSERT_TRUE(t.save().ok());
    EXPECT_EQ(inFile(), (QStringList{"1|9|Nine", "141|X|Elsewhere"})) << "rows added elsewhere since stay";
}

} // namespace

// A file's own code never runs: a member or target file whose tables are
// views over an endless recursive query (which hung the import, or took
// gigabytes until it aborted) or that holds triggers (one emptied the
// target's table while the save said OK), or whose generated columns,
// checks or indexes on expressions would compute what the file likes on
// every row read or written (300 MB a member row), is refused at once, with
// what it holds named, and a file
// that was only read has no "-lock" file left beside it.
TEST_F(MemberFileTest, FilesWithCodeOfTheirOwnAreRefusedAndReadingLeavesNoLock)
{
    const QString endless =
        QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) ");
    const auto fileOf = [&](const QString& name, const QStringList& statements) {
        const QString file = dir.filePath(name);
        Connection db = Connection::openSqlite(file, nullptr, true, false);
        for (const QString& sql : statements) {
            QSqlQuery q(db.database());
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        }
        db.close();
        return file;
    };
    const QString memberView = fileOf(
        "member-view.mdb",
        {"CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER, CRIT1 INTEGER, CRIT2 INTEGER, "
         "CRIT3 INTEGER, CRIT4 TEXT, CRIT5 TEXT, CRIT6 TEXT, DESCR TEXT)",
         "CREATE VIEW T007MEMBER AS " + endless +
             "SELECT n AS MEMBERID, n AS REFID, 1 AS MODULE, 1 AS STATUS, 3 AS CLASSID, 'x' AS NAME FROM r"});
    const QString masterView =
        fileOf("master-view.mdb",
               {"CREATE TABLE T007MEMBER (MEMBERID INTEGER, NAME TEXT)",
                "CREATE VIEW T000MASTER AS " + endless + "SELECT n AS ID, 'x' AS NAME, 100 AS MSTID FROM r"});
    const QString targetView =
        fileOf("target-view.mdb", {"CREATE VIEW T609STUDENT AS " + endless +
                                   "SELECT n AS ID, n AS STID, 'x' AS NAME, '' AS FATHER, "
                                   "'' AS CLASS, '' AS PHONE FROM r"});
    // Expressions of the file's own, which would run on every row read or
    // written: a member row of 300 MB, a check, an index on an expression.
    const QString master = "CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER, CRIT1 INTEGER, "
                           "CRIT2 INTEGER, CRIT3 INTEGER, CRIT4 TEXT, CRIT5 TEXT, CRIT6 TEXT, DESCR TEXT)";
    const QString members = "INSERT INTO T007MEMBER (MEMBERID, REFID, MODULE, STATUS, CLASSID, NAME) "
                            "VALUES (1, 1, 1, 1, 3, 'a'), (2, 2, 1, 1, 3, 'b')";
    const QString memberColumns =
        "CREATE TABLE T007MEMBER (MEMBERID INTEGER, REFID INTEGER, MODULE INTEGER, STATUS INTEGER, "
        "CLASSID INTEGER, NAME TEXT";
    const QString memberGenerated =
        fileOf("member-generated.mdb",
               {master, memberColumns + ")", members,
                "ALTER TABLE T007MEMBER ADD COLUMN PHOTO TEXT AS (printf('%.*c', 300000000, 'x')) VIRTUAL"});
    const QString memberChecked =
        fileOf("member-check.mdb", {master, memberColumns + ", CHECK (length(NAME) < 100))", members});
    const QString targetColumns = "CREATE TABLE T609STUDENT (ID INTEGER, STID TEXT, NAME TEXT, FATHER TEXT, "
                                  "CLASS TEXT, PHONE TEXT";
    const QString targetStored = fileOf(
        "target-stored.mdb", {targetColumns + ", BIG BLOB AS (zeroblob(length(NAME) * 1000)) STORED)"});
    const QString targetIndexed =
        fileOf("target-index.mdb",
               {targetColumns + ")", "CREATE INDEX grows ON T609STUDENT (zeroblob(length(NAME) * 1000000))"});

    const struct
    {
        QString file;
        QString named;
    } memberFiles[] = {
        {memberView, "view T007MEMBER"},
        {masterView, "view T000MASTER"},
        {memberGenerated, "generated column T007MEMBER.PHOTO (VIRTUAL)"},
        {memberChecked, "CHECK constraint of table T007MEMBER"},
    };
    for (const auto& c : memberFiles) {
        SCOPED_TRACE(c.file.toStdString());
        auto source = openMemberFile(c.file);
        ASSERT_FALSE(source.ok());
        EXPECT_TRUE(source.error().description.contains("code of its own (" + c.named))
            << source.error().description.toStdString();
    }
    const struct
    {
        QString file;
        QString named;
    } targetFiles[] = {
        {targetView, "view T609STUDENT"},
        {targetStored, "generated column T609STUDENT.BIG (STORED)"},
        {targetIndexed, "expression index grows"},
        {fileOf("target-default.mdb", {targetColumns + ", PAD BLOB DEFAULT (zeroblob(300000000)))"}),
         "computed default of table T609STUDENT"},
    };
    for (const auto& c : targetFiles) {
        SCOPED_TRACE(c.file.toStdString());
        auto refused = CandidateFileTarget::open(c.file);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().description.contains("code of its own (" + c.named))
            << refused.error().description.toStdString();
    }

    // 53 candidates and a trigger that keeps only the newest row.
    for (int i = 1; i <= 53; ++i)
        exec(QStringLiteral("INSERT INTO T609STUDENT VALUES (%1, 'S%1', 'Name %1', NULL, 'G', NULL)").arg(i));
    exec("CREATE TRIGGER keepOne AFTER INSERT ON T609STUDENT BEGIN "
         "DELETE FROM T609STUDENT WHERE ID <> NEW.ID; END");
    target.close();
    auto refusedTrigger = CandidateFileTarget::open(targetFile);
    ASSERT_FALSE(refusedTrigger.ok());
    EXPECT_TRUE(refusedTrigger.error().description.contains("trigger keepOne"))
        << refusedTrigger.error().description.toStdString();
    target = Connection::openSqlite(targetFile, nullptr, false, false);
    EXPECT_EQ(inFile().size(), 53);

    // Read through the import, a member file keeps no lock file beside it.
    QFile::remove(memberFile + "-lock");
    {
        auto source = openMemberFile(memberFile);
        ASSERT_TRUE(source.ok()) << source.error().description.toStdString();
        EXPECT_TRUE(listFileMembers(**source, {}).ok());
    }
    EXPECT_FALSE(QFile::exists(memberFile + "-lock"));
}

// A member file or a target file the operator chooses is only read until
// SAVE: a pipe, a device, a socket or a folder is refused by name at once;
// a file still open in another program (its log and shared memory beside
// it) is read whole and left byte for byte as it was, with nothing made
// beside it; SAVE writes the file itself. A file with another database's
// hot journal beside it is refused and left as it was.
TEST_F(MemberFileTest, ChosenFilesAreOnlyReadUntilSaved)
{
    int made = 0;
    for (const test::SpecialFile& special : test::specialFiles()) {
        SCOPED_TRACE(special.name);
        const QString path = dir.filePath(QStringLiteral("special-%1.mdb").arg(++made));
        ASSERT_TRUE(special.make(path));
        const QString refusal = test::specialFileRefusal(path, special);
        auto source = openMemberFile(path);
        ASSERT_FALSE(source.ok());
        EXPECT_TRUE(source.error().description.contains(refusal)) << source.error().description.toStdString();
        auto refused = CandidateFileTarget::open(path);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().description.contains(refusal))
            << refused.error().description.toStdString();
    }

    // The target, held open by another program in the log's mode with rows
    // in its log only.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    exec(QStringLiteral("INSERT INTO T609STUDENT VALUES (1, 'S1', 'One', NULL, 'G', NULL)"));
    const QStringList before = test::databaseFileChecksums(targetFile);
    ASSERT_FALSE(before[2].isEmpty()) << "the rows are in the log";
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::System);
    {
        auto opened = CandidateFileTarget::open(targetFile);
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        EXPECT_EQ(shown(*opened), QStringList{"1|S1|One|"});
        auto source = openMemberFile(memberFile);
        ASSERT_TRUE(source.ok()) << source.error().description.toStdString();
        EXPECT_TRUE(listFileMembers(**source, {}).ok());
        EXPECT_EQ(test::databaseFileChecksums(targetFile), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), filesBefore);
        // SAVE writes into the file itself.
        EXPECT_EQ(opened->transfer({member("7", "Seven")}, true), 1);
        ASSERT_TRUE(opened->save().ok());
    }
    EXPECT_EQ(inFile(), (QStringList{"1|S1|One", "2|7|Seven"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), filesBefore);

    // A hot journal of another database under the member file's name.
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    {
        Connection db = Connection::openSqlite(other, nullptr, true, false);
        QSqlQuery q(db.database());
        for (const char* sql : {"CREATE TABLE T007MEMBER (MEMBERID INTEGER, NAME TEXT)",
                                "INSERT INTO T007MEMBER WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i "
                                "+ 1 FROM n WHERE i < "
                                "2000) SELECT i, printf('%0200d', i) FROM n",
                                "PRAGMA cache_size=2", "BEGIN", "DELETE FROM T007MEMBER"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        ASSERT_TRUE(QFile::copy(other + "-journal", memberFile + "-journal"));
        ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK")));
        q.finish();
        db.close();
    }
    const QStringList memberBefore = test::databaseFileChecksums(memberFile);
    auto source = openMemberFile(memberFile);
    ASSERT_FALSE(source.ok());
    EXPECT_TRUE(
        source.error().description.contains("members.mdb has a journal beside it (members.mdb-journal) "
                                            "that is not its own"))
        << source.error().description.toStdString();
    EXPECT_EQ(test::databaseFileChecksums(memberFile), memberBefore);
    QFile::remove(memberFile + "-journal");
    source = openMemberFile(memberFile);
    ASSERT_TRUE(source.ok()) << source.error().description.toStdString();
    EXPECT_TRUE(listFileMembers(**source, {}).ok());
}
