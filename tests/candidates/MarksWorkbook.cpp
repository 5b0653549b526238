/*
 * Writes small .xlsx files for tests with libxlsxwriter, whose workbook is held by an
 * XlsxWorkbookFile. Both functions add worksheets, fill cells by row and column counted from 0,
 * and close the file before returning, because libxlsxwriter puts the workbook together on
 * closing. The path comes back even after a failure, which is recorded as a test failure.
 */
#include "MarksWorkbook.h"

#include "export/XlsxWorkbookFile.h"

#include <QDate>

#include <xlsxwriter.h>

#include <gtest/gtest.h>

namespace vendrel::test {

QString writeMarksWorkbook(const QString& folder, const QList<QVariantList>& rows, const QString& name,
                           const QString& sheetName)
{
    const QString path = folder + QLatin1Char('/') + name;
    auto file = exports::XlsxWorkbookFile::create(path, {});
    EXPECT_TRUE(file.ok());
    // EXPECT_TRUE does not leave the function, so this return keeps the code below from using a
    // file that was not made.
    if (!file) return path;
    lxw_worksheet* sheet = workbook_add_worksheet(file->get(), sheetName.toUtf8().constData());
    lxw_format* dateFormat = workbook_add_format(file->get());
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& cell = rows[r][c];
            // Comes before the type tests because a null QVariant can still have the type double,
            // and would be written as 0.
            if (cell.isNull()) continue;
            // Only a double becomes a plain number cell; an int falls through to the last branch
            // and is written as text.
            if (cell.typeId() == QMetaType::Double) {
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.toDouble(), nullptr);
            } else if (cell.typeId() == QMetaType::QDate) {
                // The day number as spreadsheet programs write it, counted
                // from 1899-12-30, so a day before it is a negative number.
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c),
                                       double(QDate(1899, 12, 30).daysTo(cell.toDate())), dateFormat);
            } else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                       cell.toString().toUtf8().constData(), nullptr);
        }
    EXPECT_TRUE(file->close().ok());
    return path;
}

QString writeSparseWorkbook(const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    auto file = exports::XlsxWorkbookFile::create(path, {});
    EXPECT_TRUE(file.ok());
    if (!file) return path;
    lxw_worksheet* good = workbook_add_worksheet(file->get(), "Good");
    const char* heading[] = {"ROLL", "NAME", "FATHER", "CLASS", "MOBILE"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(good, 0, lxw_col_t(c), heading[c], nullptr);
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(good, 1, lxw_col_t(c), "v", nullptr);
    lxw_worksheet* sparse = workbook_add_worksheet(file->get(), "Sparse");
    // Written row by row, as the writer keeps only the row at hand.
    for (lxw_row_t r = 0; r < 200; ++r) {
        worksheet_write_number(sparse, r, 0, double(r), nullptr);
        // Column 16383, counted from 0, is the last a worksheet can have. This one cell stretches
        // the sheet to 200 x 16384 = 3,276,800 places although only 201 cells are written.
        if (r == 1) worksheet_write_string(sparse, r, 16383, "far", nullptr);
    }
    EXPECT_TRUE(file->close().ok());
    return path;
}

} // namespace vendrel::test
