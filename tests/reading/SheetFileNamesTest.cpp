// Names an image file gets from its result, store and log names, and the
// never-overwrite rename.

#include "reading/SheetFileNames.h"
#include "reading/BatchReader.h"
#include "reading/ReadingLog.h"
#include "reading/ValueStoreNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Opening for writing truncates, so touching an existing path replaces its content. The file is
// closed when f goes out of scope, before the caller renames it. A failed open leaves only this
// helper; the calling test runs on.
void touch(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// A file that cannot be opened gives the text "<missing>", so it is not mistaken for an empty one
// when contents are compared.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(SheetFileNames, IssuePrefixTable)
{
    // A known code brings its own prefix, as 101 brings IDX. An unknown one takes the first three
    // characters of the issue text, with "A/B" made A_B, or adds nothing when the text is empty.
    // Every occurrence of the prefix is taken out before it is put in front: UNR_a_UNR_b.jpg
    // becomes a_b.jpg, then UNR_a_b.jpg. Code 108 leaves the name alone even with a text.
    struct Case
    {
        const char* name;
        int code;
        const char* issueText;
        const char* expected;
    } cases[] = {
        {"scan01.jpg", 101, "", "IDX_scan01.jpg"},
        {"IDX_scan01.jpg", 101, "", "IDX_scan01.jpg"},
        {"IDX_scan01.jpg", 102, "", "SKW_IDX_scan01.jpg"},
        {"UNR_a_UNR_b.jpg", 100, "", "UNR_a_b.jpg"},
        {"scan01.jpg", 108, "PREFIX MISMATCH", "scan01.jpg"},
        {"scan01.jpg", 999, "", "scan01.jpg"},
        {"scan01.jpg", 999, "SHEET SKIPPED", "SHE_scan01.jpg"},
        {"BOXIDX_1.jpg", 101, "", "IDX_BOX1.jpg"},         // the prefix is taken out inside a word too
        {"idx_scan01.jpg", 101, "", "IDX_idx_scan01.jpg"}, // letter case counts
        {"s.jpg", 303, "", "DUP_s.jpg"},
        {"s.jpg", 999, "A/B", "A_B_s.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameWithIssuePrefix(QString::fromUtf8(c.name), c.code, QString::fromUtf8(c.issueText)),
                  QString::fromUtf8(c.expected))
            << c.name << " " << c.code;
}

TEST(SheetFileNames, RenameByIssueNeverOverwrites)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    touch(d + "scan01.jpg", "first");
    auto r = renameByIssue(dir.path(), "scan01.jpg", 101, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "IDX_scan01.jpg");

    // The old name is free again after the rename, so the same file name can fail repeatedly. The
    // counter goes between prefix and name, giving IDX_1_ and then IDX_2_.
    touch(d + "scan01.jpg", "second");
    r = renameByIssue(dir.path(), "scan01.jpg", 101, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "IDX_1_scan01.jpg");
    touch(d + "scan01.jpg", "third");
    // The folder is passed with its closing slash here and without it above; both must give a path
    // with one separator.
    r = renameByIssue(d, "scan01.jpg", 101, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "IDX_2_scan01.jpg");
    // The contents show that each rename moved its own file and left the earlier ones as they
    // were.
    EXPECT_EQ(contentOf(d + "IDX_scan01.jpg"), "first");
    EXPECT_EQ(contentOf(d + "IDX_1_scan01.jpg"), "second");
    EXPECT_EQ(contentOf(d + "IDX_2_scan01.jpg"), "third");

    // Failing again with the same code leaves the name; another code adds its prefix.
    r = renameByIssue(d, "IDX_scan01.jpg", 101, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "IDX_scan01.jpg");
    r = renameByIssue(d, "IDX_scan01.jpg", 102, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "SKW_IDX_scan01.jpg");
    // No same.jpg is ever created: with code 108 the new name equals the old one, and that
    // succeeds without a file to move.
    r = renameByIssue(d, "same.jpg", 108, {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "same.jpg");
}

TEST(SheetFileNames, RenameWithoutReplacingRefusesATakenName)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.jpg"), b = dir.filePath("b.jpg");
    touch(a, "A");
    touch(b, "B");
    const Status s = renameWithoutReplacing(a, b);
    ASSERT_FALSE(s.ok());
    // The caller can tell a taken name from other failures by this error number.
    EXPECT_EQ(s.error().number, FileExists);
    EXPECT_EQ(contentOf(a), "A");
    EXPECT_EQ(contentOf(b), "B");
    // A missing source is a failure too, even though the target name is free.
    EXPECT_FALSE(renameWithoutReplacing(dir.filePath("gone.jpg"), dir.filePath("c.jpg")).ok());
}

TEST(SheetFileNames, NamesAfterReadAndSort)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    touch(d + "a.jpg", "a");
    // A last value of 0 adds no ending to the name. When the name is taken, the counter comes at
    // the end, unlike the issue prefix's counter.
    auto r = renameAfterRead(d + "a.jpg", {231, "4711", 0});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "231_4711.jpg");
    touch(d + "b.jpg", "b");
    r = renameAfterRead(d + "b.jpg", {231, "4711", 0});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "231_4711_1.jpg");
    // Already so named: kept.
    r = renameAfterRead(d + "231_4711.jpg", {231, "4711", 0});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "231_4711.jpg");
    // Duplicate 2 while 12_4711_2.jpg is taken: the first free counter.
    touch(d + "12_4711_2.jpg", "taken");
    touch(d + "c.jpg", "c");
    // The search starts at 1 and not above the wanted 2, so the result is lower than the number
    // asked for.
    r = renameAfterRead(d + "c.jpg", {12, "4711", 2});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "12_4711_1.jpg");
    // A read value never leaves the folder.
    touch(d + "e.jpg", "e");
    // Each of the two dots, the slash, the space and the apostrophe becomes an underscore. The
    // four underscores after 231 are the separator and the three from "../".
    r = renameAfterRead(d + "e.jpg", {231, "../x y'z", 0});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "231____x_y_z.jpg");

    touch(d + "s1.jpg", "s1");
    r = renameAfterSort(d + "s1.jpg", 7);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "7_s1.jpg");
    touch(d + "s1.jpg", "again");
    // 7_s1.jpg is taken by the first file, so the counter goes after the sort number, before the
    // old name.
    r = renameAfterSort(d + "s1.jpg", 7);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, d + "7_1_s1.jpg");
    EXPECT_EQ(contentOf(d + "7_s1.jpg"), "s1");
}

// A sheet in the root folder is named there without a doubled separator.
TEST(SheetFileNames, AFileOfTheRootFolderIsNamedWithOneSeparator)
{
    // The expected name holds only while the real root folder has no such file, since a taken name
    // would bring in a counter.
    ASSERT_FALSE(QFile::exists("/231_4711.jpg"));
    EXPECT_EQ(readFilePath("/scan01.jpg", {231, "4711", 0}), "/231_4711.jpg");
}

TEST(SheetFileNames, FileNamePartKeepsLettersDigitsUnderscoreHyphen)
{
    EXPECT_EQ(fileNamePart(QStringLiteral("Ab-9_ü")), QStringLiteral("Ab-9_ü"));
    // Each replaced character gives one underscore, so the length stays the same. The dot is
    // replaced as well, so an extension has to be added afterwards.
    EXPECT_EQ(fileNamePart(QStringLiteral("a/b\\c.d e\"f'")), QStringLiteral("a_b_c_d_e_f_"));
}

TEST(ValueStoreNames, ByChoice)
{
    // The 12 of the request ends up in brackets after the 231 passed separately, in file and table
    // names alike.
    ReadingSessionRequest test{ReaderType::AnswerSheets, 12, 0, {}};
    auto n = valueStoreNames(test, 231);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n->databaseFile, QStringLiteral("OMRVALUE_231(12).mdb"));
    EXPECT_EQ(n->logFile, QStringLiteral("231(12).log"));
    EXPECT_EQ(n->dataTable(), QStringLiteral("TBLDATA_231(12)"));
    EXPECT_EQ(n->valuesTable(), QStringLiteral("TBLVALUES_231(12)"));
    EXPECT_EQ(n->photosTable(), QStringLiteral("TBLPHOTOS_231(12)"));

    ReadingSessionRequest forms{ReaderType::Forms, 0, 231, {}};
    n = valueStoreNames(forms, 231);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n->databaseFile, QStringLiteral("OMRVALUE_231.mdb"));
    EXPECT_EQ(n->logFile, QStringLiteral("231.log"));
    EXPECT_EQ(n->dataTable(), QStringLiteral("TBLDATA_231"));

    ReadingSessionRequest series{ReaderType::AnswerSheets, 0, 0, QStringLiteral("S")};
    n = valueStoreNames(series, 231);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n->databaseFile, QStringLiteral("OMRVALUE_231_S.mdb"));
    EXPECT_EQ(n->logFile, QStringLiteral("231_S.log"));
    EXPECT_EQ(n->sqlSuffix, QStringLiteral("_231_S"));

    // The series becomes part of table names, where a closing square bracket would end a bracketed
    // SQL name. It is refused, not turned into underscores as a file name part is.
    series.series = QStringLiteral("S]; DROP");
    EXPECT_FALSE(valueStoreNames(series, 231).ok());
}

TEST(ReadingLog, TwoBatchesAppendWithTheirOwnHeaders)
{
    QTemporaryDir dir;
    ReadingLog log(dir.filePath("231(12).log"));
    // One fixed time for both batches makes their texts identical, so the whole file can be
    // compared with the same block twice.
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 30, 5));
    for (int batch = 0; batch < 2; ++batch) {
        ASSERT_TRUE(log.writeHeader("/scans", when).ok());
        ASSERT_TRUE(log.writeReading("/scans/a.jpg", when).ok());
        ASSERT_TRUE(log.writeLine("UNREADABLE FILE [a.jpg]").ok());
    }
    const QString text = QString::fromUtf8(contentOf(log.path()));
    const QString stamp = ReadingLog::dateTimeText(when);
    const QString one = "\r\n" + stamp + "  ...  ...  ...  \r\n/scans\r\n\r\nREADING [/scans/a.jpg] ... " +
                        stamp + "\r\nUNREADABLE FILE [a.jpg]\r\n";
    EXPECT_EQ(text, one + one);
}

// A note that breaks its line with a carriage return alone (the skew
// note's details) is logged as two lines of the file.
TEST(ReadingLog, ANotesBareCarriageReturnsEndLinesOfTheFile)
{
    QTemporaryDir dir;
    ReadingLog log(dir.filePath("231.log"));
    ASSERT_TRUE(log.writeLine("SKEWED / ROTATED / MISSING INDEX FILE [a.jpg]\r[LEFT 12, RIGHT 3]").ok());
    // The carriage return closing "A\r" ends one line and the entry's own end adds an empty one.
    // The pair inside "B\r\nC" counts as a single break.
    ASSERT_TRUE(log.writeLines({"A\r", "B\r\nC"}).ok());
    EXPECT_EQ(contentOf(log.path()), QByteArray("SKEWED / ROTATED / MISSING INDEX FILE [a.jpg]\r\n"
                                                "[LEFT 12, RIGHT 3]\r\nA\r\n\r\nB\r\nC\r\n"));
}

TEST(BatchHelpers, NextAutoIdPassesOverAlphanumericIds)
{
    EXPECT_EQ(nextAutoId({}), 1);
    // The largest all-digit id counts, not the last: 12 gives 13, although 9 comes after it.
    EXPECT_EQ(nextAutoId({"12", "A7", "x", "", "9"}), 13);
    // Digits inside a mixed id are not picked out, so AB12 does not lead to 13 and numbering
    // starts at 1.
    EXPECT_EQ(nextAutoId({"AB12"}), 1);
}
