#pragma once

#include "export/WorkbookWriter.h"
#include "platform/office/XlsxReader.h"

#include <QTemporaryDir>

#include <memory>

namespace vendrel::test {

// Text columns of these names.
QList<RecordsetField> textFields(const QStringList& names);

// A workbook written into a folder of its own and read back.
struct WrittenWorkbook
{
    QTemporaryDir dir;
    QString path;
    Result<exports::WorkbookOutcome> outcome = Error();
    office::XlsxWorkbookContents book;
};

// Writes one sheet and reads the workbook back (when it was written).
std::unique_ptr<WrittenWorkbook> writeAndRead(const exports::WorkbookSheetSource& source,
                                              const exports::WorkbookOptions& options = {});

} // namespace vendrel::test
