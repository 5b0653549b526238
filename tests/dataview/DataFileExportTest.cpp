// The fixed-width data files of the four-page layouts: the codes of one
// block, and whole files written from four value databases.

#include "dataview/FixedWidthDataFiles.h"
#include "support/DataDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

// Each case sends one block through dataFileCode and gives the text it should add to the record. A
// block is written as page index (0 for the first page), block number, width and whether it is
// numeric. A width of 3 turns 7 into two blanks and 7, and cuts 12345 to 345, while text is padded
// and cut on its right.
TEST(DataFileCode, EveryBlockTakesItsWidth)
{
    const struct
    {
        const char* what;
        DataFileBlock block;
        QVariant value;
        QString block14; // the first page's block 14 read before
        QString code;
    } cases[] = {
        {"numeric right-aligned", {0, 5, 3, true}, "7", "", "  7"},
        {"numeric keeps its last digits", {0, 5, 3, true}, "12345", "", "345"},
        {"text left-aligned", {0, 5, 5, false}, "AB", "", "AB   "},
        {"text keeps its first characters", {0, 5, 2, false}, "ABCD", "", "AB"},
        {"empty", {0, 5, 3, false}, "", "", "   "},
        {"not read", {0, 5, 3, false}, QVariant(), "", "   "},
        {"4 yes", {0, 4, 1, false}, "1", "", "Y"},
        {"4 no", {0, 4, 1, false}, "2", "", "N"},
        {"4 other", {0, 4, 1, false}, "3", "", "3"},
        {"16 male", {0, 16, 1, false}, "1", "", "M"},
        {"16 female", {0, 16, 1, false}, "2", "", "F"},
        {"14 has no place", {0, 14, 1, false}, "2", "", ""},
        {"14 not read has no place either", {0, 14, 1, false}, QVariant(), "", ""},
        {"15 three", {0, 15, 1, true}, "3", "2", "6"},
        {"15 one", {0, 15, 1, true}, "1", "", "4"},
        {"15 empty takes 14", {0, 15, 1, true}, "", "2", "2"},
        {"15 empty without 14", {0, 15, 1, true}, "", "", " "},
        {"15 multi-marked keeps its place", {0, 15, 1, true}, "12", "", " "},
        {"other page first character", {2, 9, 4, false}, "CD", "", "C"},
        {"other page blank", {3, 9, 4, false}, QVariant(), "", " "},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, so that a block 14 remembered in one case can't fill an
        // empty block 15 in the next.
        DataFileRecordState state;
        // Block 14 adds no text of its own but leaves its mark in the state, where block 15 looks
        // for it, so it has to be coded first. With 14 at 2, an empty 15 gives 2, but a 15 marked
        // 3 gives 6: a single mark in 15 comes out as itself plus 3.
        if (!c.block14.isEmpty()) dataFileCode({0, 14, 1, false}, c.block14, state);
        EXPECT_EQ(dataFileCode(c.block, c.value, state), c.code) << c.what;
    }
}

// The chosen folder comes back with a closing slash, whether or not it was given with one, so a
// file name can be appended directly.
TEST(DataFileFolder, FallsBackToTheDataFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + "/data/";
    EXPECT_EQ(dataFileFolder("", data), data);
    // A missing folder is made, parents included.
    EXPECT_EQ(dataFileFolder(dir.path() + "/missing/outside", data), dir.path() + "/missing/outside/");
    EXPECT_TRUE(QFileInfo(dir.path() + "/missing/outside").isDir());
    // Neither found nor made: a plain file stands where the folder or its parent would be.
    QFile file(dir.path() + "/plain");
    // Opening for writing creates the file, which then blocks its own path both as a folder and as
    // the parent of one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(dataFileFolder(file.fileName(), data), data);
    EXPECT_EQ(dataFileFolder(file.fileName() + "/inner", data), data);
    EXPECT_EQ(dataFileFolder(dir.path(), data), dir.path() + "/");
    // A folder that is there but read-only stays the choice: writing to it fails the export.
    ASSERT_TRUE(QDir().mkdir(dir.path() + "/locked"));
    // The owner may list and enter the folder but not write in it. The choice of folder therefore
    // rests on the folder being there, not on a trial write.
    ASSERT_TRUE(QFile::setPermissions(dir.path() + "/locked", QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(dataFileFolder(dir.path() + "/locked", data), dir.path() + "/locked/");
}

namespace {

// The four layouts in the data database and their value databases.
class DataFileExportTest : public ::testing::Test
{
protected:
    // Builds the layouts and an empty TBLDATA for each page. Readings are left to the tests, which
    // add them with read().
    void SetUp() override
    {
        ASSERT_TRUE(data.ready()) << data.error.toStdString();
        // Page 1: Info, 4 (1 wide), 5 (numeric, 3), 14, 15, 16; pages 2 to 4: two one-mark blocks.
        const struct
        {
            qint64 sheet;
            int block;
            const char* name;
            // The block's width in marks. On page 1 it is also the width in the record (AGE takes
            // 3 characters), but the 4-wide blocks of pages 2 to 4 still give one character each.
            int hor;
            int type;
        } blocks[] = {{1454001, 1, "Info", 8, 7},      {1454001, 4, "QUESTION", 1, 0},
                      {1454001, 5, "AGE", 3, 1},       {1454001, 14, "QUESTION", 1, 0},
                      {1454001, 15, "QUESTION", 1, 1}, {1454001, 16, "QUESTION", 1, 0},
                      {1454002, 1, "QUESTION", 4, 0},  {1454002, 2, "QUESTION", 4, 0},
                      {1454003, 1, "QUESTION", 4, 0},  {1454004, 1, "QUESTION", 4, 0}};
        for (const auto& b : blocks)
            data.exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) "
                      "VALUES (?, ?, ?, 1, 1, ?, 1, ?)",
                      {b.sheet, b.block, QString::fromLatin1(b.name), b.hor, b.type});
        for (qint64 sheet : DataFilePages) {
            QString error;
            // The export looks for one value database per page under this name, so all four must
            // exist even when a page has no readings.
            Connection db =
                Connection::openSqlite(data.folder + QString("OMRVALUE_%1.mdb").arg(sheet), &error, true);
            ASSERT_TRUE(db.isOpen()) << error.toStdString();
            QSqlQuery q(db.database());
            ASSERT_TRUE(runQuery(q,
                                 "CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                                 "STN INTEGER, BLKNM TEXT, READVAL TEXT)"));
        }
    }
    // Adds one form's readings on one page, each given as "block=value" and split at the first
    // equals sign. "2=" stores an empty value, "<null>" stores Null, and a block left out gets no
    // row at all. The repeat number goes into STN, which tells a second reading of the same form
    // from the first.
    void read(qint64 sheet, const QString& form, const QStringList& blockValues, int repeat = 0)
    {
        QString error;
        Connection db = Connection::openSqlite(data.folder + QString("OMRVALUE_%1.mdb").arg(sheet), &error);
        ASSERT_TRUE(db.isOpen()) << error.toStdString();
        QSqlQuery q(db.database());
        for (const QString& bv : blockValues) {
            const QString value = bv.section('=', 1);
            ASSERT_TRUE(runQuery(
                q, "INSERT INTO TBLDATA (SHEETID, FRMID, STN, BLKNM, READVAL) VALUES (?, ?, ?, ?, ?)",
                {sheet, form, repeat, bv.section('=', 0, 0),
                 value == "<null>" ? QVariant() : QVariant(value)}));
        }
    }
    // Takes the form number as it stands in the file name, padded to 8 digits. The file is read
    // without text translation so that the closing CR LF can be compared, and a missing file gives
    // a text that no record can equal.
    QString record(const QString& form) const
    {
        QFile f(data.folder + "ExportData_" + form + ".dat");
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<missing>");
    }

    // A new one for each test, since the test framework builds a new fixture object every time.
    // The folder ends in a slash, as file names are appended to it directly.
    test::DataDatabase data;
};

} // namespace

TEST_F(DataFileExportTest, EveryRecordHasOneLength)
{
    read(1454001, "1234", {"Info=1234", "4=1", "5=7", "14=2", "15=", "16=2"});
    read(1454002, "1234", {"1=AB", "2="});
    read(1454003, "1234", {"1=C"});
    read(1454004, "1234", {"1=D"});
    read(1454001, "55", {"4=2", "5=123", "14=", "15=12", "16=1"}); // 15 marked twice; pages 2 to 4 not read
    read(1454001, "55", {"4=1"}, 1);                               // read again: listed, not used
    read(1454001, "123456789", {"4=1"});                           // too long for 8 digits
    auto done = writeDataFiles(data.db, data.folder, data.folder);
    ASSERT_TRUE(done) << done.error().description.toStdString();
    // Forms 1234 and 55 only: the refused and the repeated form are reported in the result without
    // failing the export.
    EXPECT_EQ(done->files, 2);
    EXPECT_EQ(done->refusedForms, QStringList{"123456789"});
    EXPECT_EQ(done->repeatedForms, QStringList{"55"});
    const QString blanks(40, ' ');
    // Y is block 4, two blanks and 7 are block 5, 2 is block 14 standing in for the empty 15, and
    // F is block 16. Page 2 gives A from AB and a blank for its empty block. The length is 40 + 8
    // + 6 + 2 + 1 + 1 + 8 = 66 characters before the line end.
    EXPECT_EQ(record("00001234"), blanks + "00001234" + "Y  72F" + "A " + "C" + "D" + "00001234\r\n");
    // The same 66 characters although pages 2 to 4 have no readings: each of their blocks still
    // holds its place with a blank. N and 123 come from the first reading; the repeated one had
    // 4=1 and would have given Y.
    EXPECT_EQ(record("00000055"), blanks + "00000055" + "N123 M" + "  " + " " + " " + "00000055\r\n");
    EXPECT_FALSE(QFileInfo::exists(data.folder + "ExportData_123456789.dat"));

    // Exporting again replaces the files.
    read(1454004, "1234", {"1=Z"});
    {
        Connection page4 = Connection::openSqlite(data.folder + "OMRVALUE_1454004.mdb");
        QSqlQuery q(page4.database());
        // The new reading was added beside the old one, so the old one has to go to leave a single
        // value for the block.
        ASSERT_TRUE(runQuery(q, "DELETE FROM TBLDATA WHERE READVAL='D'"));
    }
    ASSERT_TRUE(writeDataFiles(data.db, data.folder, data.folder));
    EXPECT_TRUE(record("00001234").endsWith("CZ00001234\r\n")) << record("00001234").toStdString();
}

TEST_F(DataFileExportTest, MissingValueDatabaseOrReadingsStopTheExport)
{
    // The outside program's folder is made only once there is something to write.
    const QString outside = data.folder + "outside";
    auto nothing = writeDataFiles(data.db, data.folder, outside);
    ASSERT_FALSE(nothing);
    // 700 is the answer when all the databases are there but hold no readings.
    EXPECT_EQ(nothing.error().number, 700);
    EXPECT_FALSE(QFileInfo::exists(outside));
    QFile::remove(data.folder + "OMRVALUE_1454003.mdb");
    auto missing = writeDataFiles(data.db, data.folder, outside);
    ASSERT_FALSE(missing);
    // There are still no readings either, so 1182 also shows that a missing database is reported
    // ahead of missing readings.
    EXPECT_EQ(missing.error().number, 1182);
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST_F(DataFileExportTest, AFileThatCannotBeWrittenEndsTheExportAndTheEarlierFilesStay)
{
    read(1454001, "1234", {"4=1"});
    read(1454001, "55", {"4=2"});
    // A folder where the second form's file would go: no file can replace it.
    ASSERT_TRUE(QDir().mkdir(data.folder + "ExportData_00000055.dat"));
    auto done = writeDataFiles(data.db, data.folder, data.folder);
    ASSERT_FALSE(done);
    // Neither of the two checks made before writing: the failure comes from the file itself and
    // names it.
    EXPECT_NE(done.error().number, 700);
    EXPECT_NE(done.error().number, 1182);
    EXPECT_TRUE(done.error().description.contains("ExportData_00000055.dat"))
        << done.error().description.toStdString();
    // Form 1234 was written before the failure and is not taken back.
    EXPECT_TRUE(record("00001234").startsWith(QString(40, ' ') + "00001234Y"))
        << record("00001234").toStdString();
}
