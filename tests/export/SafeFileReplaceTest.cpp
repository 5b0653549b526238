// The temporary files the exports write through: what a killed export left
// is removed by the next one, a live one's never, and the file put in place
// has the mode and group of the one it replaced, or the mode the umask gives.

#include "export/SafeFileReplace.h"
#include "export/DatabaseFileWriter.h"
#include "export/WorkbookWriter.h"

#include "ExportTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

unsigned modeOf(const QString& path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

void setMode(const QString& path, unsigned mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Sets the process's umask for the scope of a test.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

Recordset smallTable()
{
    return exportTable({{"A", FieldType::VarWChar, 10, true}}, {{"x"}, {"y"}});
}

} // namespace

// A killed export leaves its temporary: the next export into the folder
// removes it, and nothing else of the folder that merely looks alike.
TEST(SafeFileReplace, TheNextExportRemovesWhatAKilledOneLeft)
{
    QTemporaryDir dir;
    // libzip rewrites a package opened under a temporary name through its
    // own "<name>.XXXXXX" beside it.
    const QStringList leftOver{".out.xlsx.Ab3dE9",
                               ".RESULT.mdb.k2J9xq",
                               ".RESULT.mdb.k2J9xq-journal",
                               ".marks.DBF.zzzzzz",
                               ".class list.xlsx.Ab3dE9.x7Yz0Q",
                               ".old book.xls.Ab3dE9.x7Yz0Q"};
    const QStringList notOurs{
        ".notes.txt.abcdef",      ".bashrc.backup",         "out.xlsx.Ab3dE9",
        ".out.xlsx.swp",          ".out.xlsx.Ab3dE9x",      "keep.xlsx",
        "out.xlsx.Ab3dE9.x7Yz0Q", ".out.xlsx.Ab3dE9.x7Yz0", ".out.xlsx.Ab3dE9.x7Yz0Q.swp"};
    for (const QString& name : leftOver + notOurs)
        writeFileBytes(dir.filePath(name), "partial");

    WorkbookSheetSource source;
    source.records = smallTable();
    NoProgress none;
    ASSERT_TRUE(writeWorkbook({source}, dir.filePath("other.xlsx"), {}, none));
    QStringList expected = notOurs;
    expected << "other.xlsx";
    expected.sort();
    EXPECT_EQ(folderEntries(dir.path()), expected);
}

// A temporary still being written is not left over: while one export runs,
// a second one into the folder removes nothing.
TEST(SafeFileReplace, ATemporaryInUseIsNeverRemoved)
{
    QTemporaryDir dir;
    {
        TemporarySibling running(dir.filePath("running.xlsx"));
        ASSERT_TRUE(running.created().ok());
        writeFileBytes(dir.filePath(".old.xlsx.QQQQQQ"), "left by a killed export");
        TemporarySibling second(dir.filePath("second.xlsx"));
        ASSERT_TRUE(second.created().ok());
        EXPECT_TRUE(QFile::exists(running.path()));
        EXPECT_TRUE(QFile::exists(dir.filePath(".old.xlsx.QQQQQQ")));
    }
    EXPECT_TRUE(folderEntries(dir.path()).contains(".old.xlsx.QQQQQQ"));
    TemporarySibling next(dir.filePath("next.xlsx"));
    ASSERT_TRUE(next.created().ok());
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QFileInfo(next.path()).fileName()});
}

// Users of a shared folder keep their access: a replaced file keeps its
// mode, a new one gets the mode the umask gives (as a CSV export's has).
TEST(SafeFileReplace, TheFileKeepsItsModeOrGetsTheUmasksMode)
{
    QTemporaryDir dir;
    NoProgress none;
    WorkbookSheetSource source;
    source.records = smallTable();
    const struct
    {
        mode_t umask;
        unsigned newMode;
    } masks[] = {{022, 0644}, {027, 0640}, {002, 0664}};
    for (const auto& m : masks) {
        SCOPED_TRACE(m.umask);
        UmaskScope mask(m.umask);
        const QString workbook = dir.filePath(QStringLiteral("new %1.xlsx").arg(m.umask));
        ASSERT_TRUE(writeWorkbook({source}, workbook, {}, none));
        EXPECT_EQ(modeOf(workbook), m.newMode);
        const QString database = QStringLiteral("NEW%1").arg(m.umask);
        ASSERT_TRUE(writeDatabaseTable(smallTable(), {dir.path() + "/", database, "T"}, none));
        EXPECT_EQ(modeOf(dir.filePath(database + ".mdb")), m.newMode);
    }

    UmaskScope mask(077);
    const QString workbook = dir.filePath("shared.xlsx");
    writeFileBytes(workbook, "old");
    setMode(workbook, 0664);
    ASSERT_TRUE(writeWorkbook({source}, workbook, {}, none));
    EXPECT_EQ(modeOf(workbook), 0664u);
    EXPECT_NE(readFileBytes(workbook), "old");

    ASSERT_TRUE(writeDatabaseTable(smallTable(), {dir.path() + "/", "SHARED", "T"}, none));
    setMode(dir.filePath("SHARED.mdb"), 0640);
    for (const bool replaceFile : {true, false}) {
        ASSERT_TRUE(writeDatabaseTable(smallTable(), {dir.path() + "/", "SHARED", "T", replaceFile}, none));
        EXPECT_EQ(modeOf(dir.filePath("SHARED.mdb")), 0640u) << replaceFile;
    }
}

// A replaced file keeps its group too, as compaction and backup keep the
// data file's: the users of the folder's group keep their access, and the
// set-group-ID bit that changing the group clears is given back.
TEST(SafeFileReplace, AReplacedFileKeepsItsGroup)
{
    // Another group than the process's own, which only a member of it or
    // the superuser may give a file.
    const gid_t other = ::getegid() == 4 ? 3 : 4;
    QTemporaryDir dir;
    const QString workbook = dir.filePath("shared.xlsx");
    writeFileBytes(workbook, "old");
    if (::chown(QFile::encodeName(workbook).constData(), uid_t(-1), other) != 0)
        GTEST_SKIP() << "this user cannot give a file another group";
    setMode(workbook, 02660);
    NoProgress none;
    WorkbookSheetSource source;
    source.records = smallTable();
    ASSERT_TRUE(writeWorkbook({source}, workbook, {}, none));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(workbook).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, other);
    EXPECT_EQ(st.st_mode & 07777, 02660u);
    EXPECT_NE(readFileBytes(workbook), "old");
}
