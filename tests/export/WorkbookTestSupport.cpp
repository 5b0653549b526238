/*
 * Builds text fields for test recordsets and makes the round trip from a sheet source through a
 * file back to its contents.
 */
#include "WorkbookTestSupport.h"

#include <gtest/gtest.h>

namespace vendrel::test {

QList<RecordsetField> textFields(const QStringList& names)
{
    QList<RecordsetField> fields;
    for (const QString& n : names)
        fields.append({n, FieldType::VarWChar, 50, true});
    return fields;
}

std::unique_ptr<WrittenWorkbook> writeAndRead(const exports::WorkbookSheetSource& source,
                                              const exports::WorkbookOptions& options)
{
    auto w = std::make_unique<WrittenWorkbook>();
    w->path = w->dir.filePath("out.xlsx");
    NoProgress none;
    w->outcome = exports::writeWorkbook({source}, w->path, options, none);
    // The book stays empty after a failed write, so callers check the outcome before they index
    // its sheets.
    if (!w->outcome) return w;
    Result<office::XlsxWorkbookContents> read = office::readXlsxWorkbook(w->path);
    EXPECT_TRUE(read) << read.error().description.toStdString();
    if (read) w->book = *read;
    return w;
}

} // namespace vendrel::test
