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

} // namespace vendrel::test
