/*
 * Writes the same two-record table once per supported format through writeRecordsetFile and checks
 * what appears on disk. Each case gets its own temporary folder and progress counter, so file
 * lists and reports cannot mix between formats. The format alone decides the writer; the outcome,
 * the folder's full content, the file's first bytes and the progress reports are then compared. A
 * last call with the Excel format must fail and leave its folder empty.
 */
#include "export/RecordsetFileExport.h"

#include "ExportTestSupport.h"

#include "export/ExportFormat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;
using exports::ExportFormat;

TEST(RecordsetFileExport, TheExportFormatPicksTheWriter)
{
    // The dBASE cases list a .dbt because the table has a LongText column, whose text dBASE keeps
    // in a separate memo file.
    struct Case
    {
        ExportFormat format;
        const char* file;   // the file made
        QByteArray opening; // its first bytes
        QStringList files;  // everything the folder holds afterwards
    } cases[] = {
        {ExportFormat::Csv, "RESULT.csv", "STID,NAME,NOTE\r\n", {"RESULT.csv"}},
        {ExportFormat::Xml, "RESULT.xml", "<?xml version='1.0' encoding='UTF-8'?><DATAROOT>", {"RESULT.xml"}},
        {ExportFormat::DBase3,
         "RESULT.dbf",
         QByteArray(1, '\x83'),
         {"RESULT.cpg", "RESULT.dbf", "RESULT.dbt"}},
        {ExportFormat::DBase4,
         "RESULT.dbf",
         QByteArray(1, '\x8B'),
         {"RESULT.cpg", "RESULT.dbf", "RESULT.dbt"}},
        {ExportFormat::Access, "RESULT.mdb", "SQLite format 3", {"RESULT.mdb"}},
    };
    // The second record's NOTE is null, so the writers also meet an empty memo.
    const Recordset rs = exportTable({{"STID", FieldType::Integer, 4, true},
                                      {"NAME", FieldType::VarWChar, 20, true},
                                      {"NOTE", FieldType::LongText, UnlimitedFieldSize, true}},
                                     {{1, "Asha", "memo"}, {2, "Ben", QVariant()}});
    // Every writer counts its records against their number, one by one.
    struct Counted : ProgressObserver
    {
        QStringList reports;
        void progress(int done, int total, const QString&) override
        {
            reports << QStringLiteral("%1/%2").arg(done).arg(total);
        }
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // The database format is given the bare name and adds .mdb itself; the others get the
        // complete file name.
        const QString fileName = c.format == ExportFormat::Access ? "RESULT" : c.file;
        Counted counted;
        auto written = writeRecordsetFile(rs, c.format, {dir.path() + "/", fileName, "RESULT"}, counted);
        // Must stop the test here: the next line dereferences the result, which holds no outcome
        // after a failure.
        ASSERT_TRUE(written) << c.file << ": " << written.error().description.toStdString();
        EXPECT_EQ(*written, ExportOutcome::Written);
        // The whole listing is compared, dot files included, so a temporary left behind fails the
        // case as well as a missing companion file.
        EXPECT_EQ(folderEntries(dir.path()), c.files);
        EXPECT_TRUE(readFileBytes(dir.filePath(c.file)).startsWith(c.opening)) << c.file;
        // Two records give exactly two reports: there is no opening 0/2 and no extra closing step.
        EXPECT_EQ(counted.reports, (QStringList{"1/2", "2/2"})) << c.file;
    }

    QTemporaryDir dir;
    NoProgress none;
    // Excel is not among the formats this function writes: it returns an error before anything
    // reaches the folder.
    EXPECT_FALSE(
        writeRecordsetFile(rs, ExportFormat::Excel, {dir.path() + "/", "RESULT.xlsx", "RESULT"}, none));
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}
