#pragma once

#include "export/XlsxWorkbookFile.h"
#include "platform/Error.h"

#include <QHash>
#include <QString>
#include <QVariant>

struct lxw_format;
struct lxw_worksheet;

namespace vendrel::exports {

// A workbook of plain cells, written sheet after sheet and row after row:
// each cell a value (number, truth value or text) with its number format,
// nothing else. For copying a workbook's values into a new .xlsx; the
// formatted exports go through writeWorkbook (WorkbookWriter.h).
class PlainWorkbookWriter
{
public:
    // Row by row takes little memory for a long sheet but holds a buffer
    // per sheet until the file is closed; a workbook of many small sheets
    // is cheaper kept whole (the caller weighs the two).
    // `shownName` is the file a failure names (the workbook may be written
    // under a hidden temporary name); empty: the path.
    static Result<PlainWorkbookWriter> create(const QString& path, bool rowByRow = true,
                                              const QString& shownName = {});

    // Starts the next worksheet; the cells written after it go there.
    Status addSheet(const QString& name);
    // Row and column count from 1. An empty number format or "General"
    // leaves the cell unformatted.
    Status write(int row, int column, const QVariant& value, const QString& numberFormat = {});
    // Writes the file (XlsxWorkbookFile::close).
    Status close();

private:
    explicit PlainWorkbookWriter(XlsxWorkbookFile file) : m_file(std::move(file)) {}
    lxw_format* formatOf(const QString& numberFormat);

    XlsxWorkbookFile m_file;
    lxw_worksheet* m_sheet = nullptr;
    QString m_sheetName;
    QHash<QString, lxw_format*> m_formats;
};

} // namespace vendrel::exports
