/*
 * Checks how the names of value databases are built from sheet, test and series numbers, how a
 * name becomes a file path, and which existing file a test ends up with. The lookup tests put
 * empty files in a temporary folder, so names and presence alone decide. The last test adds a
 * small SQLite database whose key rows lead from a test to its sheet.
 */
#include "core/ValueDatabaseFiles.h"

#include "core/Database.h"
#include "platform/db/Connection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

TEST(ValueDatabaseFiles, NamesAndFiles)
{
    EXPECT_EQ(sheetValueDatabaseName(231), "OMRVALUE_231");
    EXPECT_EQ(testValueDatabaseName(231, 12), "OMRVALUE_231(12)");
    EXPECT_EQ(seriesValueDatabaseName(231, "S"), "OMRVALUE_231_S");
    // A slash is added where the folder lacks one, but an empty folder gives a bare file name
    // rather than one at the root.
    EXPECT_EQ(valueDatabaseFile("/d/", "OMRVALUE_231"), "/d/OMRVALUE_231.mdb");
    EXPECT_EQ(valueDatabaseFile("/d", "OMRVALUE_231"), "/d/OMRVALUE_231.mdb");
    EXPECT_EQ(valueDatabaseFile("", "OMRVALUE_231"), "OMRVALUE_231.mdb");
}

class TestValueDatabase : public ::testing::Test
{
protected:
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    void touch(const QString& name)
    {
        QFile f(folder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
};

// The test's own database wins over the sheet's, another test's or another
// sheet's never stands in, and a folder of that name is no database.
TEST_F(TestValueDatabase, TheTestsOwnElseTheSheets)
{
    EXPECT_EQ(testValueDatabaseFile(folder(), 231, 12), QString());
    touch("OMRVALUE_231(13).mdb");
    touch("OMRVALUE_232.mdb");
    ASSERT_TRUE(QDir(folder()).mkdir("OMRVALUE_231(12).mdb"));
    EXPECT_EQ(testValueDatabaseFile(folder(), 231, 12), QString());
    touch("OMRVALUE_231.mdb");
    EXPECT_EQ(testValueDatabaseFile(folder(), 231, 12), folder() + "OMRVALUE_231.mdb");
    // The folder has to go first, as a file cannot be created under a name that is taken.
    ASSERT_TRUE(QDir(folder()).rmdir("OMRVALUE_231(12).mdb"));
    touch("OMRVALUE_231(12).mdb");
    EXPECT_EQ(testValueDatabaseFile(folder(), 231, 12), folder() + "OMRVALUE_231(12).mdb");
}

// The sheet is that of the test's first key row.
TEST_F(TestValueDatabase, OfTheSheetOfTheTestsFirstKeyRow)
{
    Connection db = Connection::openSqlite(folder() + "DBOMR12.mdb", nullptr, true);
    ASSERT_TRUE(
        database().execute("CREATE TABLE T603ANSWER (ID INTEGER, EXID INTEGER, SHEETID INTEGER)", db).ok());
    // For test 12 the row of sheet 232 goes in before that of 231, so insertion order would give
    // the wrong sheet; 231 has the lower ID.
    ASSERT_TRUE(database()
                    .execute("INSERT INTO T603ANSWER VALUES (2, 12, 232), (1, 12, 231), (3, 14, 231)", db)
                    .ok());
    touch("OMRVALUE_231.mdb");
    touch("OMRVALUE_232.mdb");
    EXPECT_EQ(testValueDatabaseFile(db, folder(), 12).value(), folder() + "OMRVALUE_231.mdb");
    EXPECT_EQ(testValueDatabaseFile(db, folder(), 13).value(), QString()); // no key rows
    db.close();
}

} // namespace
