#include "export/CsvWriter.h"
#include "export/DatabaseFileWriter.h"
#include "export/DbaseWriter.h"
#include "export/WorkbookWriter.h"
#include "export/XmlWriter.h"

#include "ExportTestSupport.h"
#include "support/FullDisk.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

Recordset candidates()
{
    QList<QVariantList> rows;
    for (int r = 0; r < 120; ++r)
        rows << QVariantList{QStringLiteral("Candidate number %1, class %2").arg(r).arg(r % 7), r * 1.5,
                             QStringLiteral("ABCD").mid(r % 4, 1)};
    return exportTable({{"NAME", FieldType::VarWChar, 50, true},
                        {"MARK", FieldType::Double, 8, true},
                        {"Q1", FieldType::VarWChar, 10, true}},
                       rows);
}

struct Export
{
    const char* name;
    const char* file; // the file the export writes into its folder
    std::function<Status(const Recordset&, const QString& folder)> write;
    // Bytes by which one run's file may differ from another's (a packed
    // workbook holds the time it was made).
    int sizeVaries = 0;
};

template <typename T> Status statusOf(const Result<T>& r)
{
    return r ? Status() : Status(r.error());
}

} // namespace

// Every export on a disk that takes nothing, half of the file, or all but
// its last byte fails naming the export's file (never a hidden temporary)
// and the cause, and leaves the folder as it was: the earlier export under
// the name, no temporary file, no journal.
TEST(FullDiskExport, EveryExportFailsNamingItsFileAndLeavesTheEarlierOne)
{
    const Recordset rs = candidates();
    NoProgress none;
    const std::vector<Export> exportsToTry{
        {"CSV", "out.csv",
         [&](const Recordset& r, const QString& folder) {
             return statusOf(writeCsv(r, folder + "/out.csv", none));
         }},
        {"XML", "out.xml",
         [&](const Recordset& r, const QString& folder) {
             return statusOf(writeXml(r, folder + "/out.xml", none));
         }},
        {"dBASE", "OUT.dbf",
         [&](const Recordset& r, const QString& folder) {
             return statusOf(writeDbase(r, folder, "OUT", DbaseVersion::Four, none));
         }},
        {"database file", "OUT.mdb",
         [&](const Recordset& r, const QString& folder) {
             return statusOf(writeDatabaseTable(r, {folder + "/", "OUT", "TMPOMR"}, none));
         }},
        {"workbook", "out.xlsx",
         [&](const Recordset& r, const QString& folder) {
             WorkbookSheetSource sheet;
             sheet.records = r;
             return statusOf(writeWorkbook({sheet}, folder + "/out.xlsx", {}, none));
         },
         64},
    };
    QTemporaryDir dir;
    for (const Export& e : exportsToTry) {
        SCOPED_TRACE(e.name);
        const QString roomy = dir.filePath(QString(e.name) + " room");
        ASSERT_TRUE(QDir().mkpath(roomy));
        const Status written = e.write(rs, roomy);
        ASSERT_TRUE(written) << written.error().description.toStdString();
        const qint64 size = QFileInfo(roomy + "/" + e.file).size();
        ASSERT_GT(size, 2000);

        const QString folder = dir.filePath(e.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + "/" + e.file;
        writeFileBytes(target, "the earlier export");
        const QStringList before = namesIn(folder);
        for (const qint64 room : {qint64(0), size / 2, size - 1 - e.sizeVaries}) {
            SCOPED_TRACE(room);
            Status failed;
            {
                FullDisk disk(room);
                failed = e.write(rs, folder);
            }
            ASSERT_FALSE(failed) << "a cut file was told exported";
            EXPECT_TRUE(failed.error().description.contains(QDir::toNativeSeparators(target)))
                << failed.error().description.toStdString();
            EXPECT_FALSE(failed.error().description.contains("/."))
                << failed.error().description.toStdString();
            // SQLite words a file size limit as "disk I/O error", a full disk as "database or disk is full".
            EXPECT_TRUE(failed.error().description.contains("too large") ||
                        failed.error().description.contains("full") ||
                        failed.error().description.contains("disk I/O error") ||
                        failed.error().description.contains("cut short on the disk"))
                << failed.error().description.toStdString();
            EXPECT_EQ(namesIn(folder), before);
            EXPECT_EQ(readFileBytes(target), "the earlier export");
        }
    }
}
