#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>

namespace vendrel {

// What a test loses, by the command that removes it:
//   Change:  a save changed its layout or subject mapping: answer-key rows,
//            question links, scores and option-wise marks go; the test and
//            its mapping stay.
//   Mapping: the operator removes its mapping: the same plus the mapping.
//   Delete:  the test goes with everything above and the report work tables.
// Every form also removes every reading template (T603ANSWER rows with
// EXID 0), which reading lays down again before it starts.
enum class TestRemoval
{
    Change,
    Mapping,
    Delete
};

// Removes the test's rows for the form, all in one transaction (the
// caller's when one is open): either every statement is done or none.
Status removeTestRows(const Connection& db, qint64 testId, TestRemoval form);

// Removes the test's read sheets from the data folder: its test-wise value
// databases of every layout ("OMRVALUE_<sheet>(<test>).mdb") go whole;
// from the series-wise ones of its series ("OMRVALUE_<sheet>_<series>.mdb"),
// which hold the read sheets of every test of that series, only the test's
// own reads go, and a file left without reads goes too. A database that
// another connection or station holds open is left alone. False when any
// matching file could not be handled; the other files are still tried.
bool removeValueDatabases(const QString& dataFolder, qint64 testId, int seriesDigits);

} // namespace vendrel
