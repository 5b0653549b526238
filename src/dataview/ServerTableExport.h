#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vendrel {

// Asked when an existing table lacks some of the export's columns (named as
// the export table names them): true goes on without them.
using MissingColumnsQuestion = std::function<bool(const QStringList& missing)>;
// Told when the new table could not be made; the export then finds no
// table to write to and fails on that.
using CreationFailureNotice = std::function<void(const Error& failure)>;

struct ServerTableOutcome
{
    bool created = false;  // the table was made by this export
    bool declined = false; // the operator stopped at the missing columns: nothing written
    int rows = 0;          // rows written
    QStringList leftOut;   // the export's columns the table has no place for
};

// Appends the rows of the export table to the server table `table`, all in
// one transaction (a failure writes no row), reporting each row written. A
// new table gets every column of the shown table (ticked or not) between
// the identity column DTEXID and the time stamp DTEXTMST, and stays made;
// an export column that such a new table lacks (a merge column) fails the
// export with 3265 before any row. An existing table without some export
// columns asks first. Columns match as the server matches names: a plain
// name in any case, a quoted one exactly. Error 700 for an export table
// without rows; a name that is no table name is refused before the server
// is asked.
Result<ServerTableOutcome> exportToServerTable(const Recordset& shownTable, const Recordset& exportTable,
                                               const QString& table, const Connection& server,
                                               const MissingColumnsQuestion& continueWithout,
                                               const CreationFailureNotice& creationFailed,
                                               ProgressObserver& progress);

} // namespace vendrel
