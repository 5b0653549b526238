// Removing a test's dependent data: exactly that test's rows (and its
// series' read data), nothing of another test; files held open; the
// delete-all command and the identifiers it retires.

#include "ExamSetupFixture.h"
#include "examsetup/PreferenceEditing.h"
#include "examsetup/TestDataRemoval.h"
#include "examsetup/TestSaving.h"

#include <QFile>

using namespace vendrel;

namespace {

class TestRemovalTest : public test::ExamSetupFixture
{
protected:
    // A test with one row in every table that depends on it.
    void addKeyedTest(qint64 test)
    {
        exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (?, '', 'T')", {test});
        exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (?, 1, 5, 1)", {test});
        exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (?, ?, 231, '1')",
             {test * 10, test});
        exec("INSERT INTO T604LINKQ (EXID, QNO, LQNO) VALUES (?, 2, 1)", {test});
        exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID) VALUES (?, ?, 1, 'S')", {test * 10, test});
        exec("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO) VALUES (?, ?, 1, 1)", {test * 10, test});
        exec("INSERT INTO T612PART (EXID, PARTID) VALUES (?, 3)", {test});
    }
    // Rows of a test in each table, in this order: T605TEST T606SUBJECT
    // T603ANSWER T604LINKQ T601DATA QVALUE.
    QList<qint64> rowsOf(qint64 test)
    {
        return {count("T605TEST", "EXID=?", {test}),   count("T606SUBJECT", "EXID=?", {test}),
                count("T603ANSWER", "EXID=?", {test}), count("T604LINKQ", "EXID=?", {test}),
                count("T601DATA", "EXID=?", {test}),   count("QVALUE", "TESTID=?", {test})};
    }
};

} // namespace

TEST_F(TestRemovalTest, EachFormRemovesExactlyItsRowsOfThatTest)
{
    struct Case
    {
        TestRemoval form;
        QList<qint64> left; // rows of the removed test left per table
        bool workTablesEmptied;
    } cases[] = {{TestRemoval::Change, {1, 1, 0, 0, 0, 0}, false},
                 {TestRemoval::Mapping, {1, 0, 0, 0, 0, 0}, false},
                 {TestRemoval::Delete, {0, 0, 0, 0, 0, 0}, true}};
    for (const Case& c : cases) {
        for (const char* table : {"T605TEST", "T606SUBJECT", "T603ANSWER", "T604LINKQ", "T601DATA", "QVALUE",
                                  "T612PART", "TMPOMR", "TMPOMR1"})
            exec(QString("DELETE FROM ") + table);
        addKeyedTest(1234);
        addKeyedTest(1235);
        exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (1, 0, 231, 'Info')"); // a reading
                                                                                                // template
        exec("INSERT INTO TMPOMR (STID, EXID) VALUES ('S', 1235)");
        exec("INSERT INTO TMPOMR1 (STID, EXID) VALUES ('S', 1235)");
        ASSERT_TRUE(removeTestRows(db, 1234, c.form).ok());
        EXPECT_EQ(rowsOf(1234), c.left);
        EXPECT_EQ(rowsOf(1235), (QList<qint64>{1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(count("T603ANSWER", "EXID=0"), 0);
        EXPECT_EQ(count("T612PART"), 2); // only the delete-all command empties it
        EXPECT_EQ(count("TMPOMR") + count("TMPOMR1"), c.workTablesEmptied ? 0 : 2);
    }
}

TEST_F(TestRemovalTest, ValueDatabasesOfTheTestAndItsSeriesGoOthersStay)
{
    for (const char* f :
         {"OMRVALUE_231(1234).mdb", "OMRVALUE_1000001(1234).mdb", "OMRVALUE_231_123.mdb",
          "OMRVALUE_232_123.mdb", "OMRVALUE_231(1235).mdb", "OMRVALUE_231(11234).mdb",
          "OMRVALUE_231_1123.mdb", "OMRVALUE_231_12.mdb", "OMRVALUE_231.mdb", "other_123.mdb"})
        touchFile(f);
    addKeyedTest(1234);
    bool filesFailed = true;
    ASSERT_TRUE(deleteTest(db, 1234, 1, dataFolder, &filesFailed).ok());
    EXPECT_FALSE(filesFailed);
    for (const char* gone : {"OMRVALUE_231(1234).mdb", "OMRVALUE_1000001(1234).mdb", "OMRVALUE_231_123.mdb",
                             "OMRVALUE_232_123.mdb"})
        EXPECT_FALSE(fileExists(gone)) << gone;
    for (const char* kept : {"OMRVALUE_231(1235).mdb", "OMRVALUE_231(11234).mdb", "OMRVALUE_231_1123.mdb",
                             "OMRVALUE_231_12.mdb", "OMRVALUE_231.mdb", "other_123.mdb"})
        EXPECT_TRUE(fileExists(kept)) << kept;

    // Series digits 2: test 5 is in series 0; nothing matching is no failure.
    touchFile("OMRVALUE_231_0.mdb");
    ASSERT_TRUE(removeTestMapping(db, 5, 2, dataFolder, &filesFailed).ok());
    EXPECT_FALSE(filesFailed);
    EXPECT_FALSE(fileExists("OMRVALUE_231_0.mdb"));
}

TEST_F(TestRemovalTest, ADatabaseHeldOpenFailsItsPatternAfterTheRowsAreGone)
{
    addKeyedTest(1234);
    const QString held = dataFolder + "OMRVALUE_231(1234).mdb";
    Connection open = Connection::openSqlite(held, nullptr, true);
    ASSERT_TRUE(open.isOpen());
    touchFile("OMRVALUE_231_123.mdb");
    bool filesFailed = false;
    ASSERT_TRUE(deleteTest(db, 1234, 1, dataFolder, &filesFailed).ok());
    EXPECT_TRUE(filesFailed);
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_FALSE(fileExists("OMRVALUE_231_123.mdb")); // the other pattern was still tried
    EXPECT_EQ(rowsOf(1234), (QList<qint64>{0, 0, 0, 0, 0, 0}));
    open.close();
}

TEST_F(TestRemovalTest, DeletingATestEmptiesTheSharedWorkTableBehindASearchsOwn)
{
    // A search of this run left its rows in the connection's own TMPOMR and
    // a copy in the data database's.
    addKeyedTest(1234);
    exec("INSERT INTO TMPOMR (STID, EXID) VALUES ('S', 1234)");
    exec("CREATE TEMPORARY TABLE TMPOMR (STID TEXT, EXID INTEGER)");
    exec("INSERT INTO TMPOMR (STID, EXID) VALUES ('S', 1234)");
    ASSERT_TRUE(deleteTest(db, 1234, 1, dataFolder, nullptr).ok());
    EXPECT_EQ(count("TMPOMR"), 0) << "the search's own rows";
    exec("DROP TABLE temp.TMPOMR");
    EXPECT_EQ(count("TMPOMR"), 0) << "the data database's rows";
}

TEST_F(TestRemovalTest, DeleteAllRetiresTheIdentifiersForNewTests)
{
    addKeyedTest(40);
    addKeyedTest(41);
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID) VALUES (999, 57, 1, 'S')"); // scores of a gone test
    addSubject(1, "Maths");
    touchFile("OMRVALUE_231(41).mdb");
    ASSERT_TRUE(deleteAllTestData(db).ok());
    for (const char* table :
         {"T605TEST", "T606SUBJECT", "T603ANSWER", "T604LINKQ", "T601DATA", "QVALUE", "T612PART"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(count("T000MASTER", "MSTID=600"), 1); // the subject list stays
    EXPECT_TRUE(fileExists("OMRVALUE_231(41).mdb"));
    EXPECT_EQ(*nextTestId(db), 58);
    // A second delete-all with fewer tests never lowers the mark.
    addKeyedTest(3);
    ASSERT_TRUE(deleteAllTestData(db).ok());
    EXPECT_EQ(*nextTestId(db), 58);
}
