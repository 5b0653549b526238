#pragma once

#include "platform/Error.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace vendrel {

class Connection;

// The read answers of a layout (sheet) are kept in value databases in the
// data folder, named after the layout and what was read:
//   forms read on sheet 231:   OMRVALUE_231.mdb
//   test 12 on sheet 231:      OMRVALUE_231(12).mdb
//   series S on sheet 231:     OMRVALUE_231_S.mdb
// The names are without folder and extension, as Database::open takes them.
QString sheetValueDatabaseName(qint64 sheetId);
QString testValueDatabaseName(qint64 sheetId, qint64 testId);
QString seriesValueDatabaseName(qint64 sheetId, const QString& series);

// File names (with the extension, in any case) of the value databases of
// any sheet: of that test, and of that series (a text matched as it is).
// The sheet part is digits only, as a layout identifier is.
QRegularExpression testValueDatabasesOfAnySheet(qint64 testId);
QRegularExpression seriesValueDatabasesOfAnySheet(const QString& series);
// The file-name wildcards of the test and series value databases of a sheet.
QStringList testAndSeriesValueDatabaseWildcards(qint64 sheetId);
// The file-name wildcard that every value database of a folder matches.
QString valueDatabaseWildcard();

// The file of a value database named as above in a folder ("/" added when
// the folder lacks it; an empty folder gives the bare file name).
QString valueDatabaseFile(const QString& folder, const QString& name);

// Where a test's read answers are: the test's own value database when it
// exists, else its sheet's; empty when neither exists.
QString testValueDatabaseFile(const QString& dataFolder, qint64 sheetId, qint64 testId);

// The same for the sheet of the test's first key row (T603ANSWER); empty
// also when the test has no key rows.
Result<QString> testValueDatabaseFile(const Connection& db, const QString& dataFolder, qint64 testId);

} // namespace vendrel
