#pragma once

// Fixture rows of the results window's tests: a school with two tests,
// three classes and 40 candidates, and value databases of read sheets.

#include "../reports/ScoreTestDatabase.h"

#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel::test {

// Tests 101 "PHYSICS" (series "A", 40 candidates scored in subject 1) and
// 102 "CHEMISTRY" (series "B", the first 27 candidates (classes 7A and 7B) in subject 2), both
// with an answer key on sheet 231; candidates "1001" ... "1040" in the
// classes 7A (1001-1014), 7B (1015-1027) and 8A (1028-1040); candidate
// 1000+n scores n marks.
void addSchoolResults(ScoreTestDatabase& db);

// The score search of the ticked tests and subjects, as the results
// window's SEARCH runs it; a failed search fails the test and gives no rows.
Recordset searchScores(const Connection& db, const QString& dataFolder, const QList<qint64>& tests,
                       const QList<qint64>& subjects);

// One read sheet of a value database.
struct ReadSheet
{
    qint64 test = 0;
    QString candidate;
    int duplicate = 0;
};
// Writes a value database file with TBLDATA and TBLPHOTO rows of the sheets.
void writeValueDatabase(const QString& file, const QList<ReadSheet>& sheets);
// The sheets left in a table of a value database, "test/candidate/duplicate", sorted.
QStringList readSheets(const QString& file, const QString& table);

} // namespace vendrel::test
