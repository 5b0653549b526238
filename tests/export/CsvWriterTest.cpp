/*
 * Checks writeCsv by the files it leaves on disk. The tests build a Recordset with exportTable,
 * write it into a QTemporaryDir of their own, then compare exact bytes, folder entries or what
 * Python's csv reader makes of the file. The result is tested for success before it is
 * dereferenced, since it holds either an ExportOutcome or an error with a description. The
 * progress object passed last is also the way to stop a write, which the replacement test uses to
 * make one fail part way.
 */
#include "export/CsvWriter.h"

#include "ExportTestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

const RecordsetField Text{"NAME", FieldType::VarWChar, 50, true};

RecordsetField text(const char* name)
{
    return {name, FieldType::VarWChar, 50, true};
}

} // namespace

TEST(CsvWriter, NullsKeepTheirSeparatorsAndSpecialTextsAreQuoted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    // The first row starts with a null and its binary value contains a comma byte; neither may
    // shift the columns after it.
    const Recordset rs = exportTable({text("A"),
                                      text("B,C"),
                                      text("D"),
                                      {"PIC", FieldType::LongBinary, UnlimitedFieldSize, true},
                                      {"MARK", FieldType::Double, 8, true}},
                                     {{QVariant(), "A", "B", QByteArray("\x01,\x02"), QVariant()},
                                      {"12,5", "say \"hi\"", "two\r\nlines", QVariant(), 12.5},
                                      {"plain", "", "x", QVariant(), -3.0}});
    NoProgress none;
    auto written = writeCsv(rs, path, none);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    EXPECT_EQ(*written, ExportOutcome::Written);
    // Null, empty text and binary content all come out as an empty field, so they can't be told
    // apart in the file. The line break inside "two\r\nlines" stays as it is, within quotes.
    EXPECT_EQ(readFileBytes(path), QByteArray("A,\"B,C\",D,PIC,MARK\r\n"
                                              ",A,B,,\r\n"
                                              "\"12,5\",\"say \"\"hi\"\"\",\"two\r\nlines\",,12.5\r\n"
                                              "plain,,x,,-3\r\n"));
}

TEST(CsvWriter, DatesAsTheWorkbookShowsThemAndFormulasStayTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    // SQLite gives a date column's values as texts.
    const Recordset rs =
        exportTable({text("NAME"),
                     {"Test Date", FieldType::Date, 8, true},
                     {"MARK", FieldType::Double, 8, true},
                     text("=NOTE"),
                     {"ID", FieldType::Integer, 4, true}},
                    {{"=1+2 5", "2026-12-14T00:00:00.000", -3.5, "-5", -7},
                     {"+cmd|' /C calc'!A0", QDate(2026, 3, 4), 12, "@SUM(A1)", 1},
                     {"-", QDateTime(QDate(2026, 3, 4), QTime(9, 30)), QVariant(), "-1.5e3", 2},
                     {"a=b", "not a date", 0.25, "-inf", 3},
                     {"=", QVariant(), QVariant(), "@", 5},
                     {"=A1,B1", "2026-01-02 08:05:00", 1, "+12", 4}});
    NoProgress none;
    ASSERT_TRUE(writeCsv(rs, path, none));
    EXPECT_EQ(readFileBytes(path), QByteArray("NAME,Test Date,MARK,'=NOTE,ID\r\n"
                                              "'=1+2 5,14-Dec-2026,-3.5,-5,-7\r\n"
                                              "'+cmd|' /C calc'!A0,04-Mar-2026,12,'@SUM(A1),1\r\n"
                                              "-,04-Mar-2026 09:30:00,,-1.5e3,2\r\n"
                                              "a=b,not a date,0.25,'-inf,3\r\n"
                                              "=,,,@,5\r\n"
                                              "\"'=A1,B1\",02-Jan-2026 08:05:00,1,+12,4\r\n"));
}

TEST(CsvWriter, AwkwardTextsRoundTripThroughAStrictReader)
{
    const auto python = pythonWith("csv");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    // The last literal is split because a hex escape takes every hex digit that follows: unsplit,
    // the "c" of "control" would become part of \x01.
    const QStringList values{"say \"hi\"",
                             "line one\nline two",
                             "cr\ronly",
                             "comma, and \"quote\"",
                             "  blanks  ",
                             "Ünïcödé ✓ हिन्दी",
                             QString(5000, 'x'),
                             "tab\tand\x01"
                             "control"};
    QList<QVariantList> rows;
    // rows.size() is read before the append, so N holds the row's own index, which the final loop
    // relies on.
    for (const QString& v : values)
        rows << QVariantList{v, rows.size()};
    const Recordset rs = exportTable({text("VALUE, \"QUOTED\""), {"N", FieldType::Integer, 4, true}}, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("round.csv");
    NoProgress none;
    ASSERT_TRUE(writeCsv(rs, path, none));

    QString error;
    // newline='' stops Python from translating the line breaks inside fields, and strict=True
    // makes malformed quoting an error instead of a guess. json.dumps escapes non-ASCII
    // characters, so the output doesn't depend on the console's encoding.
    const auto out = runPython(*python,
                               "import csv, json, sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                               "    rows = list(csv.reader(f, strict=True))\n"
                               "print(json.dumps(rows))\n",
                               {path}, &error);
    ASSERT_TRUE(out) << error.toStdString();
    const QJsonArray read = QJsonDocument::fromJson(*out).array();
    // One extra row for the header; asserted first because the loop below indexes by it.
    ASSERT_EQ(read.size(), values.size() + 1);
    EXPECT_EQ(read[0].toArray()[0].toString(), "VALUE, \"QUOTED\"");
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(read[i + 1].toArray()[0].toString(), values[i]) << i;
        // A csv reader returns every field as text, hence the comparison with a string.
        EXPECT_EQ(read[i + 1].toArray()[1].toString(), QString::number(i));
    }
}

TEST(CsvWriter, NoRowsMakesNoFile)
{
    QTemporaryDir dir;
    NoProgress none;
    // An empty recordset counts as success with its own outcome, and not even a file with just the
    // header is made.
    auto written = writeCsv(exportTable({Text}, {}), dir.filePath("none.csv"), none);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, ExportOutcome::NothingToWrite);
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}

TEST(CsvWriter, ExistingFileIsReplacedAndKeptWhenTheWriterFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    writeFileBytes(path, "old contents that are longer than the new ones\r\n");
    QList<QVariantList> rows;
    for (int i = 0; i < 100; ++i)
        rows << QVariantList{QStringLiteral("row %1").arg(i)};
    const Recordset rs = exportTable({Text}, rows);

    StopAfter halfWay(50);
    auto stopped = writeCsv(rs, path, halfWay);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(readFileBytes(path), "old contents that are longer than the new ones\r\n");
    // No partial or temporary file may stay beside the target after a stopped write.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"out.csv"});

    NoProgress none;
    ASSERT_TRUE(writeCsv(rs, path, none));
    EXPECT_TRUE(readFileBytes(path).startsWith("NAME\r\nrow 0\r\n"));
    EXPECT_TRUE(readFileBytes(path).endsWith("row 99\r\n"));
}

TEST(CsvWriter, UnwritableTargetIsAnErrorNamingIt)
{
    QTemporaryDir dir;
    writeFileBytes(dir.filePath("plainfile"), "x");
    NoProgress none;
    // A regular file stands where the path needs a folder, so opening the target fails whatever
    // the user's permissions are.
    const QString path = dir.filePath("plainfile/out.csv");
    auto written = writeCsv(exportTable({Text}, {{"a"}}), path, none);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().description.contains("out.csv")) << written.error().description.toStdString();
    EXPECT_EQ(readFileBytes(dir.filePath("plainfile")), "x");
}

TEST(CsvWriter, CallersPositionStays)
{
    QTemporaryDir dir;
    Recordset rs = exportTable({Text}, {{"a"}, {"b"}, {"c"}});
    // Moves off the first row, so that a writer which rewound or ran to the end without restoring
    // the position would be noticed.
    rs.moveNext();
    NoProgress none;
    ASSERT_TRUE(writeCsv(rs, dir.filePath("x.csv"), none));
    EXPECT_EQ(rs.value(0).toString(), "b");
}
