#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace vendrel::test {

// Writes a workbook with one worksheet (by default "MARKS") at folder/name:
// a number cell for a double, a date cell (a day number shown dd/mm/yyyy)
// for a QDate, a text cell for anything else, no cell for a null value. Gives the path; a failure fails the
// test.
QString writeMarksWorkbook(const QString& folder, const QList<QVariantList>& rows,
                           const QString& name = QStringLiteral("marks.xlsx"),
                           const QString& sheetName = QStringLiteral("MARKS"));

// Writes a workbook of two sheets at folder/name: "Good", a heading row
// (ROLL, NAME, FATHER, CLASS, MOBILE) and one row, and "Sparse", 200 rows
// with a cell in the last column of the second: too many values to read as a
// table. Gives the path; a failure fails the test.
QString writeSparseWorkbook(const QString& folder, const QString& name = QStringLiteral("sparse.xlsx"));

} // namespace vendrel::test
