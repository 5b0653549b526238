#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace vendrel {

// The timesheet layout: its forms are timesheet entries (the form number is
// the employee number) that go to the server table tblTimeSheet.
inline constexpr qint64 TimesheetSheetId = 1516001;

// One row of tblTimeSheet.
struct TimesheetEntry
{
    QString employee; // strEmployeeNO: the form number, "-" when empty
    // intYear, intMonth, intDay, intProject, intNHrs, intOTHrs, intHOTHrs, intBonus
    std::array<qint64, 8> numbers{};
};

// The forms of the shown table as timesheet entries.
struct TimesheetPlan
{
    std::vector<TimesheetEntry> entries;
    int skipped = 0;           // forms with a Null form number, year, month, day or project
    QStringList notWholeForms; // forms with a number that is not whole: nothing may be written
};

// Reads the shown table (a value counts by the number at its start: "12A"
// is 12, "" is 0): the columns FRMID, YEAR, MONTH, C3S, PROJECT,
// NORMAL HRS, NORMAL O.T, FRIDAY O.T and BONUS (any case). Error 700 for a
// table without rows, and a message naming the first missing column.
Result<TimesheetPlan> planTimesheet(const Recordset& shown);

// Asked with the forms already in tblTimeSheet for the same employee, date
// and project: true writes them again.
using WriteAgainQuestion = std::function<bool(const QStringList& forms)>;

struct TimesheetOutcome
{
    int written = 0;
    int alreadyThere = 0; // entries left out because they were written before
};

// Appends the plan's entries to tblTimeSheet on the server (made when
// missing), each saved by itself: on a failure the entries before it stay
// written. Refuses a plan with numbers that are not
// whole (naming the forms) and a server without the layout's read data (1213).
Result<TimesheetOutcome> writeTimesheet(const TimesheetPlan& plan, const Connection& server, qint64 sheetId,
                                        const WriteAgainQuestion& writeAgain);

} // namespace vendrel
