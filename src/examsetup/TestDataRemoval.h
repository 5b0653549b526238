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

// Removes the value databases of the test from the data folder: the
// test-wise ones of every layout ("OMRVALUE_<sheet>(<test>).mdb") and the
// series-wise ones of the test's series ("OMRVALUE_<sheet>_<series>.mdb"),
// which hold the read sheets of every test of that series. A database that
// another connection or station holds open is left alone. False when any
// matching file could not be removed; the other files are still removed.
bool removeValueDatabases(const QString& dataFolder, qint64 testId, int seriesDigits);

// A test named by its identifier and title (T605TEST.EXNAME; empty when
// the test is no longer listed).
struct NamedTest
{
    qint64 testId = 0;
    QString title;
    friend bool operator==(const NamedTest&, const NamedTest&) = default;
};

// The other tests whose read sheets the series-wise value databases of the
// test's series hold, which removeValueDatabases removes with the test's
// own, by identifier ascending. A database that cannot be read is an error
// naming it.
Result<QList<NamedTest>> otherTestsReadIntoTheSeries(const Connection& db, const QString& dataFolder,
                                                     qint64 testId, int seriesDigits);

} // namespace vendrel
