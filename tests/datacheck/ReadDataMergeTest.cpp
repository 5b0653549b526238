// Merges of read data between value databases: tests and files, the
// offsets and duplicate numbers of the copies, their pictures, and every
// refusal leaving both files as they were.

#include "datacheck/ReadDataMerge.h"
#include "ValueFileFixture.h"
#include "support/DataDatabase.h"
#include "support/DatabaseFileCopies.h"
#include "support/NonRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace vendrel;
using namespace vendrel::test;

namespace {

constexpr qint64 Sheet = 231;

class ReadDataMergeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // An apostrophe in the folder: the statements never carry a path.
        folder = m_dir.path() + QStringLiteral("/O'Neil data/");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    QString file(const QString& name) const { return folder + name; }
    QString testFile(qint64 test, qint64 sheet = Sheet) const { return testValueFile(folder, {test, sheet}); }
    void write(const QString& path, qint64 test, const std::vector<FixtureReading>& reads,
               qint64 sheet = Sheet, bool pictures = true)
    {
        const QString why = writeValueFile(path, sheet, test, reads, pictures);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }
    static QStringList rowsOf(const QString& path, const QString& sql) { return rowsInFile(path, sql); }
    // Every reading of a file: sheet, form, STN, test, SHEETREADID.
    static QStringList readings(const QString& path)
    {
        return rowsOf(path, QStringLiteral("SELECT SHEETID,FRMID,STN,C1N,SHEETREADID FROM TBLDATA WHERE "
                                           "BLKNM='Info' ORDER BY SHEETREADID"));
    }
    static QStringList pictures(const QString& path)
    {
        return rowsOf(path,
                      QStringLiteral("SELECT ID,SHEETID,FRMID,STN,STS,CAST(PIC AS TEXT),SHEETREADID FROM "
                                     "TBLPHOTO ORDER BY ID"));
    }
    ReadDataMergeRequest testToTest(qint64 from, qint64 to) const
    {
        ReadDataMergeRequest r;
        r.kind = ReadDataMergeKind::TestToTest;
        r.dataFolder = folder;
        r.sourceTest = MergeTestChoice{from, Sheet};
        r.destinationTest = MergeTestChoice{to, Sheet};
        return r;
    }
    ReadDataMergeRequest fileToFile(const QString& from, const QString& to) const
    {
        ReadDataMergeRequest r;
        r.kind = ReadDataMergeKind::FileToFile;
        r.dataFolder = folder;
        r.sourceFile = from;
        r.destinationFile = to;
        return r;
    }

    QString folder;

private:
    QTemporaryDir m_dir;
};

const std::vector<FixtureReading> kSource = {
    {"1001", 0, {"A", "B"}}, {"1001", 1, {"C", "D"}}, {"2002", 0, {"E", "F"}}};
const std::vector<FixtureReading> kDestination = {{"1001", 0, {"a", "b"}}, {"3003", 0, {"c", "d"}}};

} // namespace

TEST_F(ReadDataMergeTest, ATestWithoutValueDatabaseGetsACopyWithItsTestSet)
{
    write(testFile(12), 12, kSource);
    const QByteArray before = fileBytes(testFile(12));

    const MergeOutcome outcome = mergeReadData(testToTest(12, 14));
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    EXPECT_EQ(readings(testFile(14)), (QStringList{"231|1001|0|14|1", "231|1001|1|14|2", "231|2002|0|14|3"}));
    EXPECT_EQ(rowsOf(testFile(14), "SELECT COUNT(*) FROM TBLDATA WHERE C1N<>14"), QStringList{"0"});
    // Its sheets and pictures come over unchanged.
    EXPECT_EQ(pictures(testFile(14)), pictures(testFile(12)));
    EXPECT_EQ(fileBytes(testFile(12)), before);
    EXPECT_EQ(QDir(folder).entryList({"*.merging*"}, QDir::Files | QDir::Hidden), QStringList{})
        << "no scratch file or its lock companion stays behind";
}

// "Value in Test" copies take the test's sheet: a file read on another
// layout is refused, whether the test has a value database or not.
TEST_F(ReadDataMergeTest, AFileOfAnotherLayoutIsRefusedForATest)
{
    write(file("layout 226.mdb"), 3, kSource, 226);
    write(testFile(16), 16, {});
    const QByteArray empty = fileBytes(testFile(16));
    for (const qint64 test : {14, 16}) {
        ReadDataMergeRequest r;
        r.kind = ReadDataMergeKind::FileToTest;
        r.dataFolder = folder;
        r.sourceFile = file("layout 226.mdb");
        r.destinationTest = MergeTestChoice{test, Sheet};
        const MergeOutcome outcome = mergeReadData(r);
        EXPECT_TRUE(outcome.isRefused()) << test << ": " << outcome.message.toStdString();
        EXPECT_EQ(outcome.textNumber, 1239) << test;
        EXPECT_EQ(outcome.message.toStdString(), "Sheets are not same!") << test;
    }
    EXPECT_FALSE(QFileInfo::exists(testFile(14)));
    EXPECT_EQ(fileBytes(testFile(16)), empty);
}

TEST_F(ReadDataMergeTest, CopiesFollowTheDestinationsKeysAndStandBesideItsForms)
{
    write(testFile(12), 12, kSource);
    write(testFile(14), 14, kDestination);
    // The destination's largest keys are not in its newest block's rows.
    ASSERT_EQ(
        execInFile(testFile(14), {"UPDATE TBLDATA SET SHEETREADID=40 WHERE FRMID='1001' AND BLKNM='Info1'",
                                  "UPDATE TBLDATA SET ID=30 WHERE ID=1"}),
        "");
    const QByteArray source = fileBytes(testFile(12));

    const MergeOutcome outcome = mergeReadData(testToTest(12, 14));
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    // The destination's own readings stay; the source's come after its
    // largest ID (30) and SHEETREADID (40); the form both hold is raised by 900.
    EXPECT_EQ(readings(testFile(14)), (QStringList{"231|1001|0|14|1", "231|3003|0|14|2", "231|1001|900|14|41",
                                                   "231|1001|901|14|42", "231|2002|0|14|43"}));
    EXPECT_EQ(rowsOf(testFile(14),
                     "SELECT FRMID,STN,C1N,SHEETREADID,MIN(ID),MAX(ID) FROM TBLDATA WHERE ID>30 "
                     "GROUP BY SHEETREADID ORDER BY SHEETREADID"),
              (QStringList{"1001|900|14|41|31|34", "1001|901|14|42|35|38", "2002|0|14|43|39|42"}));
    EXPECT_EQ(rowsOf(testFile(14), "SELECT FRMID,STN,READVAL FROM TBLDATA WHERE BLKNM='1' ORDER BY ID"),
              (QStringList{"1001|0|a", "3003|0|c", "1001|900|A", "1001|901|C", "2002|0|E"}));
    // A merge between tests copies the values only.
    EXPECT_EQ(pictures(testFile(14)),
              (QStringList{"1|231|1001|0|14|pic-1001-0|1", "2|231|3003|0|14|pic-3003-0|2"}));
    EXPECT_EQ(fileBytes(testFile(12)), source) << "the source never changes";

    // The same source again: its copies of 1001 go 900 above the first
    // ones, as two reads of one form never share a repeat index.
    const MergeOutcome again = mergeReadData(testToTest(12, 14));
    ASSERT_TRUE(again.isDone()) << again.message.toStdString();
    EXPECT_EQ(rowsOf(testFile(14),
                     "SELECT FRMID,STN FROM TBLDATA WHERE BLKNM='Info' AND SHEETREADID>43 ORDER BY "
                     "SHEETREADID"),
              (QStringList{"1001|1800", "1001|1801", "2002|900"}));
    EXPECT_EQ(rowsOf(testFile(14), "SELECT COUNT(*) FROM TBLPHOTO"), QStringList{"2"});
}

// A test's value database without rows takes the source's rows with their
// own IDs and reading numbers, whatever blocks it was made for.
TEST_F(ReadDataMergeTest, AnEmptyTestFileTakesTheRowsAsTheyAre)
{
    write(testFile(12), 12, kSource);
    write(testFile(16), 16, {});
    ASSERT_TRUE(mergeReadData(testToTest(12, 16)).isDone());
    EXPECT_EQ(rowsOf(testFile(16),
                     "SELECT ID,FRMID,STN,C1N,SHEETREADID FROM TBLDATA WHERE BLKNM='Info' ORDER BY ID"),
              rowsOf(testFile(12),
                     "SELECT ID,FRMID,STN,16,SHEETREADID FROM TBLDATA WHERE BLKNM='Info' ORDER BY ID"));
    EXPECT_EQ(rowsOf(testFile(16), "SELECT COUNT(*) FROM TBLDATA"),
              rowsOf(testFile(12), "SELECT COUNT(*) FROM TBLDATA"));
}

TEST_F(ReadDataMergeTest, FileToFileKeepsSheetsAndTestsOfTheCopies)
{
    write(file("a.mdb"), 12, kSource);
    write(file("b.mdb"), 14, kDestination, Sheet, false);
    ASSERT_EQ(execInFile(file("b.mdb"), {"DROP TABLE TBLPHOTO"}), "");

    const MergeOutcome outcome = mergeReadData(fileToFile(file("a.mdb"), file("b.mdb")));
    ASSERT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    EXPECT_EQ(readings(file("b.mdb")), (QStringList{"231|1001|0|14|1", "231|3003|0|14|2", "231|1001|900|12|3",
                                                    "231|1001|901|12|4", "231|2002|0|12|5"}));
    // The destination had no picture table: no pictures are copied.
    EXPECT_EQ(rowsOf(file("b.mdb"), "SELECT COUNT(*) FROM sqlite_master WHERE name='TBLPHOTO'"),
              QStringList{"0"});

    // File to test into the test's existing value database.
    write(testFile(14), 14, kDestination);
    ReadDataMergeRequest intoTest;
    intoTest.kind = ReadDataMergeKind::FileToTest;
    intoTest.dataFolder = folder;
    intoTest.sourceFile = file("a.mdb");
    intoTest.destinationTest = MergeTestChoice{14, Sheet};
    ASSERT_TRUE(mergeReadData(intoTest).isDone());
    EXPECT_EQ(rowsOf(testFile(14), "SELECT DISTINCT C1N FROM TBLDATA"), QStringList{"14"});
    EXPECT_EQ(rowsOf(testFile(14), "SELECT COUNT(*) FROM TBLDATA"), QStringList{"20"});
    EXPECT_EQ(rowsOf(testFile(14), "SELECT COUNT(*) FROM TBLPHOTO"), QStringList{"2"}) << "values only";
}

// File to file with two picture tables: the pictures are marked by the forms
// of the destination's picture table and numbered after its last picture;
// each keeps the reading number of its copied values.
TEST_F(ReadDataMergeTest, FileToFilePicturesFollowTheDestinationsPictureTable)
{
    write(file("a.mdb"), 12, kSource);
    write(file("b.mdb"), 14, kDestination);
    // The destination keeps a picture of 3003 only, under a high ID.
    ASSERT_EQ(
        execInFile(file("b.mdb"), {"DELETE FROM TBLPHOTO WHERE FRMID='1001'", "UPDATE TBLPHOTO SET ID=70"}),
        "");

    ASSERT_TRUE(mergeReadData(fileToFile(file("a.mdb"), file("b.mdb"))).isDone());
    EXPECT_EQ(readings(file("b.mdb")), (QStringList{"231|1001|0|14|1", "231|3003|0|14|2", "231|1001|900|12|3",
                                                    "231|1001|901|12|4", "231|2002|0|12|5"}));
    EXPECT_EQ(pictures(file("b.mdb")),
              (QStringList{"70|231|3003|0|14|pic-3003-0|2", "71|231|1001|0|12|pic-1001-0|3",
                           "72|231|1001|1|12|pic-1001-1|4", "73|231|2002|0|12|pic-2002-0|5"}));
}

TEST_F(ReadDataMergeTest, RefusalsWriteNothing)
{
    write(testFile(12), 12, kSource);
    write(testFile(14), 14, kDestination);
    write(testFile(15, 232), 15, kDestination, 232);
    write(file("other-sheet.mdb"), 14, kDestination, 232);
    write(file("more-blocks.mdb"), 14, {{"1001", 0, {"a", "b"}, {"3"}}});
    write(file("empty.mdb"), 14, {});
    ASSERT_EQ(execInFile(file("no-data.mdb"), {"CREATE TABLE OTHER (X INTEGER)"}), "");
    QFile text(file("notes.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("FRMID,STN\n1001,0\n");
    text.close();
    ASSERT_TRUE(QFile::link(testFile(14), file("link-to-14.mdb")));
    // Test value files that are no database, have no TBLDATA, no rows,
    // another block count, or rows of another sheet.
    ASSERT_TRUE(QFile::copy(file("notes.mdb"), testFile(16)));
    ASSERT_EQ(execInFile(testFile(17), {"CREATE TABLE OTHER (X INTEGER)"}), "");
    write(testFile(18), 18, {});
    write(testFile(19), 19, {{"1001", 0, {"a", "b"}, {"3"}}});
    write(testFile(20), 20, kDestination, 232);
    // Code of the file's own, run on every row merged from it or into it.
    write(file("generated.mdb"), 14, kDestination);
    ASSERT_EQ(execInFile(file("generated.mdb"),
                         {"ALTER TABLE TBLDATA ADD COLUMN PAD TEXT AS (printf('%.*c', 300000000, 'x'))"}),
              "");
    write(file("trigger.mdb"), 14, kDestination);
    ASSERT_EQ(execInFile(file("trigger.mdb"),
                         {"CREATE TRIGGER wipe AFTER INSERT ON TBLDATA BEGIN DELETE FROM TBLDATA; END"}),
              "");

    const auto fromFile = [&](const QString& source, qint64 test = 14) {
        ReadDataMergeRequest r;
        r.kind = ReadDataMergeKind::FileToTest;
        r.dataFolder = folder;
        r.sourceFile = source;
        r.destinationTest = MergeTestChoice{test, Sheet};
        return r;
    };
    ReadDataMergeRequest noSource = testToTest(12, 14);
    noSource.sourceTest.reset();
    ReadDataMergeRequest noDestination = testToTest(12, 14);
    noDestination.destinationTest.reset();
    ReadDataMergeRequest otherSheet = testToTest(12, 15);
    otherSheet.destinationTest->sheetId = 232;
    struct Case
    {
        const char* what;
        ReadDataMergeRequest request;
        int text;
    };
    const Case cases[] = {
        {"no source test", noSource, 1231},
        {"no destination test", noDestination, 1217},
        {"one test", testToTest(12, 12), 1242},
        {"tests of two sheets", otherSheet, 1239},
        {"source test never read", testToTest(13, 14), 1249},
        {"no source file", fromFile(QString()), 1229},
        {"no destination file", fileToFile(file("a.mdb"), QString()), 1499},
        {"a file that is no database", fromFile(file("notes.mdb")), 1248},
        {"a database without TBLDATA", fromFile(file("no-data.mdb")), 1200},
        {"a source without rows", fromFile(file("empty.mdb")), 1209},
        {"a destination without rows", fileToFile(testFile(12), file("empty.mdb")), 1208},
        {"another block count", fromFile(file("more-blocks.mdb")), 1211},
        {"another sheet", fromFile(file("other-sheet.mdb")), 1239},
        {"a link to the destination", fromFile(file("link-to-14.mdb")), 1241},
        {"one file twice", fileToFile(testFile(12), testFile(12)), 1241},
        {"one file by two names", fileToFile(file("link-to-14.mdb"), testFile(14)), 1241},
        {"a source with a generated column", fromFile(file("generated.mdb")), 1200},
        {"a destination file with a trigger", fileToFile(testFile(12), file("trigger.mdb")), 1196},
        {"a source test file that is no database", testToTest(16, 14), 1249},
        {"a source test file without TBLDATA", testToTest(17, 14), 1201},
        {"a source test file without rows", testToTest(18, 14), 1210},
        {"a destination test file that is no database", testToTest(12, 16), 1247},
        {"a destination test file without TBLDATA", testToTest(12, 17), 1197},
        {"a destination test of another block count", testToTest(12, 19), 1211},
        {"a destination test file of another sheet", testToTest(12, 20), 1239},
        {"a file into a test file that is no database", fromFile(testFile(12), 16), 1246},
        {"a file into a test file without TBLDATA", fromFile(testFile(12), 17), 1196},
        {"a destination file that is no database", fileToFile(testFile(12), file("notes.mdb")), 1246},
        {"a source file without TBLDATA", fileToFile(file("no-data.mdb"), testFile(14)), 1200},
        {"a destination file without TBLDATA", fileToFile(testFile(12), file("no-data.mdb")), 1196},
    };
    // Each refusal is its language text as written.
    const std::map<int, QString> texts{
        {1231, "Select Source Test!"},
        {1217, "Select destination test!"},
        {1242, "Source and Destination Test Can not be same!"},
        {1239, "Sheets are not same!"},
        {1249, "Unable to open source test value file!"},
        {1201, "Invalid source test value file"},
        {1210, "No records found in source test value file!"},
        {1247, "Unable to open destination test value file!"},
        {1197, "Invalid destination test value file"},
        {1229, "Select source file!"},
        {1499, "Select destination file!"},
        {1241, "Source and Destination files are same!"},
        {1248, "Unable to open source file!"},
        {1200, "Invalid source file"},
        {1209, "No records found in source file!"},
        {1246, "Unable to open destination file!"},
        {1196, "Invalid destination file"},
        {1208, "No records found in Destination file!"},
        {1211, "Question/Block count not match!"},
    };
    const auto everyFile = [&] {
        std::map<QString, QByteArray> bytes;
        for (const QString& name : QDir(folder).entryList({"*.mdb"}, QDir::Files))
            bytes[name] = fileBytes(file(name));
        return bytes;
    };
    const std::map<QString, QByteArray> before = everyFile();
    const QByteArray destination = fileBytes(testFile(14));
    const QByteArray source = fileBytes(testFile(12));
    const QByteArray withTrigger = fileBytes(file("trigger.mdb"));
    for (const Case& c : cases) {
        const MergeOutcome outcome = mergeReadData(c.request);
        EXPECT_TRUE(outcome.isRefused()) << c.what << ": " << outcome.message.toStdString();
        EXPECT_EQ(outcome.textNumber, c.text) << c.what;
        EXPECT_EQ(outcome.message, texts.at(c.text)) << c.what;
        EXPECT_TRUE(everyFile() == before) << c.what << ": a file changed";
        EXPECT_EQ(fileBytes(testFile(14)), destination) << c.what;
        EXPECT_EQ(fileBytes(testFile(12)), source) << c.what;
        EXPECT_EQ(fileBytes(file("trigger.mdb")), withTrigger) << c.what;
    }
}

TEST_F(ReadDataMergeTest, AFailureMidCopyLeavesBothFilesAsTheyWere)
{
    write(testFile(12), 12, kSource);
    write(testFile(14), 14, kDestination);
    // The pictures are in when the readings' insert fails (the second row
    // of form 2002 breaks the key; a value database holds no code that
    // could fail it on purpose).
    ASSERT_EQ(execInFile(testFile(14), {"CREATE UNIQUE INDEX refuse ON TBLDATA (FRMID) WHERE FRMID='2002'"}),
              "");
    const QByteArray destination = fileBytes(testFile(14));
    const QByteArray source = fileBytes(testFile(12));

    const MergeOutcome outcome = mergeReadData(fileToFile(testFile(12), testFile(14)));
    EXPECT_TRUE(outcome.isFailed());
    EXPECT_TRUE(outcome.failureText().startsWith("ERROR#")) << outcome.failureText().toStdString();
    EXPECT_TRUE(outcome.message.contains("UNIQUE constraint failed: TBLDATA.FRMID"))
        << outcome.message.toStdString();
    EXPECT_EQ(fileBytes(testFile(14)), destination);
    EXPECT_EQ(fileBytes(testFile(12)), source);
}

// A source file is only read, from a copy: one that is refused (no file, no
// database, code of its own, another database's hot journal beside it)
// leaves nothing beside it, and one still open in another program (its log
// and shared memory beside it) is merged whole and left byte for byte.
TEST_F(ReadDataMergeTest, ASourceIsReadWithoutTouchingItOrLeavingAnythingBesideIt)
{
    write(testFile(14), 14, kDestination);
    QFile text(file("notes.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("FRMID,STN\n1001,0\n");
    text.close();
    write(file("generated.mdb"), 14, kSource);
    ASSERT_EQ(execInFile(file("generated.mdb"),
                         {"ALTER TABLE TBLDATA ADD COLUMN PAD TEXT AS (printf('%.*c', 300000000, 'x'))"}),
              "");
    // Another database's hot journal under the name of a sound source.
    write(file("journal.mdb"), 14, kSource);
    const QString other = file("other.mdb");
    {
        Connection db = Connection::openSqlite(other, nullptr, true, false);
        QSqlQuery q(db.database());
        for (const char* sql :
             {"CREATE TABLE T (A TEXT)",
              "INSERT INTO T WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
              "WHERE i < 2000) SELECT printf('%0200d', i) FROM n",
              "PRAGMA cache_size=2", "BEGIN", "DELETE FROM T"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        ASSERT_TRUE(QFile::copy(other + "-journal", file("journal.mdb-journal")));
        ASSERT_TRUE(q.exec("ROLLBACK"));
        q.finish();
        db.close();
    }
    struct Case
    {
        std::string what;
        QString source;
        int text;
    };
    std::vector<Case> cases = {
        {"no database", file("notes.mdb"), 1248},
        {"code of its own", file("generated.mdb"), 1200},
        {"another database's journal", file("journal.mdb"), 1248},
    };
    int made = 0;
    for (const SpecialFile& special : specialFiles()) {
        const QString path = file(QStringLiteral("special-%1.mdb").arg(++made));
        ASSERT_TRUE(special.make(path)) << special.name;
        cases.push_back({special.name, path, 1248});
    }
    const QByteArray destination = fileBytes(testFile(14));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList files =
            QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // (Read only where it is a file: reading a pipe would wait here.)
        const bool regular = QFileInfo(c.source).isFile();
        const QStringList sums = regular ? databaseFileChecksums(c.source) : QStringList();
        ReadDataMergeRequest r;
        r.kind = ReadDataMergeKind::FileToTest;
        r.dataFolder = folder;
        r.sourceFile = c.source;
        r.destinationTest = MergeTestChoice{14, Sheet};
        const MergeOutcome outcome = mergeReadData(r);
        EXPECT_TRUE(outcome.isRefused()) << outcome.message.toStdString();
        EXPECT_EQ(outcome.textNumber, c.text);
        EXPECT_EQ(outcome.message, c.text == 1248 ? "Unable to open source file!" : "Invalid source file");
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), files);
        if (regular) {
            EXPECT_EQ(databaseFileChecksums(c.source), sums);
        }
        EXPECT_EQ(fileBytes(testFile(14)), destination);
    }

    // A source another program still has open, with rows in its log only.
    write(file("open.mdb"), 14, kSource);
    Connection writer = Connection::openSqlite(file("open.mdb"), nullptr, false, false);
    QSqlQuery q(writer.database());
    ASSERT_TRUE(q.exec("PRAGMA journal_mode=WAL"));
    ASSERT_TRUE(q.exec("PRAGMA wal_autocheckpoint=0"));
    ASSERT_TRUE(q.exec("UPDATE TBLDATA SET READVAL='W' WHERE READVAL='A'"));
    q.finish();
    const QStringList sums = databaseFileChecksums(file("open.mdb"));
    ASSERT_FALSE(sums[2].isEmpty()) << "the change is in the log";
    const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    ReadDataMergeRequest r;
    r.kind = ReadDataMergeKind::FileToTest;
    r.dataFolder = folder;
    r.sourceFile = file("open.mdb");
    r.destinationTest = MergeTestChoice{14, Sheet};
    const MergeOutcome outcome = mergeReadData(r);
    EXPECT_TRUE(outcome.isDone()) << outcome.message.toStdString();
    EXPECT_EQ(databaseFileChecksums(file("open.mdb")), sums);
    EXPECT_EQ(rowsOf(testFile(14), "SELECT COUNT(*) FROM TBLDATA WHERE READVAL='W'"), QStringList{"1"});
    // Beside the source nothing new (the test's file it went into is marked in use).
    const QStringList after = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(after.filter("open.mdb"), files.filter("open.mdb"));
    writer.close();
}
