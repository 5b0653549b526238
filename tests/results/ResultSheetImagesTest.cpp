// The best candidates' sheets copied beside a question-response export:
// the folder it makes, how many, in which order, and site 604's columns.

#include "../export/ExportTestSupport.h"

#include "results/ResultSheetImages.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::results;

namespace {

// Any column whose name contains "TOT", in any letter case, becomes a Double and the rest become
// text. "TOTR" and "Total" therefore both hold numeric marks, while "STID" and "Student Unique ID"
// hold text.
Recordset table(const QStringList& columns, const QList<QVariantList>& rows)
{
    QList<RecordsetField> fields;
    for (const QString& c : columns)
        fields << RecordsetField{
            c, c.contains("TOT", Qt::CaseInsensitive) ? FieldType::Double : FieldType::VarWChar, 255, true};
    return test::exportTable(fields, rows);
}

TEST(BestSheetsTest, CopiesTheBestCandidatesSheetsIntoTheTestsFolder)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/St. Mary's/";
    const QString scans = dir.path() + "/scans/";
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(scans));
    // Scans renamed after reading, "<test>_<candidate>"; 1004 has none.
    for (const char* id : {"1001", "1002", "1003"}) {
        QImage sheet(120, 80, QImage::Format_Grayscale8);
        sheet.fill(200);
        ASSERT_TRUE(sheet.save(scans + "12_" + id + ".png"));
    }
    // All four reads name the same scan.png, which is never written, so a copy can only come from
    // a renamed file such as 12_1002.png.
    QList<QVariantList> reads;
    for (const char* id : {"1001", "1002", "1003", "1004"})
        reads << QVariantList{id, scans + "scan.png", "12", "231"};
    const Recordset readRows = table({"FRMID", "FILENM", "C1N", "SHEETID"}, reads);
    // By mark the candidates run 1004, 1002, 1003, 1001, which differs from the row order, so the
    // expected lists below show the sorting.
    const QList<QVariantList> marks{{"1001", 40.0}, {"1002", 70.0}, {"1003", 55.0}, {"1004", 90.0}};

    struct Case
    {
        const char* site;
        QStringList columns;
        // Zero sets no limit: the second case gets every sheet that exists. A count of 3 takes
        // 1004, 1002 and 1003, of which two have a scan.
        int count;
        QStringList written; // in the order copied
    } cases[] = {
        // 1004 is the best but has no scan: it still counts towards the two.
        {"1000", {"STID", "TOTR"}, 2, {"12_1002.jpg"}},
        {"1000", {"STID", "TOTR"}, 0, {"12_1002.jpg", "12_1003.jpg", "12_1001.jpg"}},
        {"604", {"Student Unique ID", "Total"}, 3, {"12_1002.jpg", "12_1003.jpg"}},
        // The school's columns are not in every export: nothing is copied.
        {"604", {"STID", "TOTR"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + std::to_string(c.count));
        // The cases share one output folder. Without this, the three files of the second case
        // would still be there when the third expects two.
        QDir(data + "SHEETS_12").removeRecursively();
        NoProgress progress;
        auto copied =
            copyBestSheets(table(c.columns, marks), readRows, {12, data, c.site, c.count}, progress);
        ASSERT_TRUE(copied.ok()) << copied.error().description.toStdString();
        QStringList names;
        for (const QString& file : copied->written) {
            EXPECT_TRUE(file.startsWith(data + "SHEETS_12/")) << file.toStdString();
            names << QFileInfo(file).fileName();
        }
        EXPECT_EQ(names, c.written);
        // Counting the files on disk catches a copy that was made but not reported. A folder that
        // does not exist lists no files, so the case that copies nothing passes either way.
        EXPECT_EQ(QDir(data + "SHEETS_12").entryList(QDir::Files).size(), c.written.size());
        // A candidate without a scan, like 1004, is passed over and not listed as a failure.
        EXPECT_TRUE(copied->failed.isEmpty()) << copied->failed.join('\n').toStdString();
    }
}

TEST(BestSheetsTest, AFolderThatCannotBeMadeIsAnError)
{
    QTemporaryDir dir;
    // An ordinary file takes the place of the data folder, so SHEETS_12 cannot be created beneath
    // it.
    QFile blocker(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    NoProgress progress;
    const Recordset none = table({"STID", "TOTR"}, {});
    auto copied = copyBestSheets(none, none, {12, dir.path() + "/blocked/", "1000", 0}, progress);
    ASSERT_FALSE(copied.ok());
    EXPECT_TRUE(copied.error().description.contains("SHEETS_12")) << copied.error().description.toStdString();
}

} // namespace
