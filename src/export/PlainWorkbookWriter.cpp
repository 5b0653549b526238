/*
 * Writes plain cells into an .xlsx file through libxlsxwriter. create opens the file, addSheet
 * makes a worksheet the current one, write fills cells of that sheet, and close finishes the file.
 * Formats belong to the workbook and are shared by its sheets.
 */
#include "export/PlainWorkbookWriter.h"

#include <xlsxwriter.h>

namespace vendrel::exports {

Result<PlainWorkbookWriter> PlainWorkbookWriter::create(const QString& path, bool rowByRow,
                                                        const QString& shownName)
{
    XlsxWorkbookFile::Options options;
    options.rowByRow = rowByRow;
    options.shownName = shownName;
    auto file = XlsxWorkbookFile::create(path, options);
    if (!file) return file.error();
    return PlainWorkbookWriter(std::move(*file));
}

Status PlainWorkbookWriter::addSheet(const QString& name)
{
    m_sheet = workbook_add_worksheet(m_file.get(), name.toUtf8().constData());
    m_sheetName = name;
    if (!m_sheet) return Error(-1, QStringLiteral("The worksheet %1 cannot be written.").arg(name));
    return {};
}

// Gives one workbook format per distinct number format, made at its first use; null leaves the
// cell with the default format.
lxw_format* PlainWorkbookWriter::formatOf(const QString& numberFormat)
{
    if (numberFormat.isEmpty() || numberFormat == u"General") return nullptr;
    // operator[] inserts a null entry for a new key, and the reference lets the new format be
    // stored in that entry.
    lxw_format*& format = m_formats[numberFormat];
    if (!format) {
        format = workbook_add_format(m_file.get());
        format_set_num_format(format, numberFormat.toUtf8().constData());
    }
    return format;
}

Status PlainWorkbookWriter::write(int row, int column, const QVariant& value, const QString& numberFormat)
{
    if (!m_sheet) return Error(-1, QStringLiteral("No worksheet is started."));
    lxw_format* format = formatOf(numberFormat);
    // The library counts from 0, so row 1, column 1 becomes 0, 0.
    const auto r = lxw_row_t(row - 1);
    const auto c = lxw_col_t(column - 1);
    lxw_error e = LXW_NO_ERROR;
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        // The cell holds a double, so whole numbers are exact up to 2^53.
        e = worksheet_write_number(m_sheet, r, c, value.toDouble(), format);
        break;
    case QMetaType::Bool:
        e = worksheet_write_boolean(m_sheet, r, c, value.toBool(), format);
        break;
    // Other types, dates among them, are written as their QVariant text.
    default:
        e = worksheet_write_string(m_sheet, r, c, value.toString().toUtf8().constData(), format);
        break;
    }
    if (e != LXW_NO_ERROR) return xlsxError(e, m_sheetName);
    return {};
}

Status PlainWorkbookWriter::close()
{
    return m_file.close();
}

} // namespace vendrel::exports
