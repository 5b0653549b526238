/*
 * Turns the rows of a shown table into timesheet entries and appends them to tblTimeSheet on the
 * server, in two separate steps. The first only reads: it finds the columns, drops rows with Null
 * keys and sets aside forms with fractional numbers. The second refuses the whole plan when such
 * forms exist, looks up which entries the table already holds, asks once about those and then
 * inserts one row per entry.
 */
#include "dataview/TimesheetExport.h"

#include "core/Database.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"

#include <QSet>

#include <cmath>

namespace vendrel {

namespace {

// The order is fixed by use: FRMID becomes the employee, and column i fills numbers[i - 1], which
// is bound in the same order to the INSERT. C3S therefore lands in intDay.
const char* const RequiredColumns[] = {"FRMID",      "YEAR",       "MONTH",      "C3S",  "PROJECT",
                                       "NORMAL HRS", "NORMAL O.T", "FRIDAY O.T", "BONUS"};
// The columns a form cannot do without: the first five.
constexpr int KeyColumns = 5;

const QString CreateTimesheetTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tblTimeSheet ( strEmployeeNO varchar(15) NOT NULL, intYear int NOT NULL, "
    "intMonth int NOT NULL, intDay int NOT NULL, intProject int NOT NULL, intNHrs int NULL DEFAULT 0, "
    "intOTHrs int NULL DEFAULT 0, intHOTHrs int NULL DEFAULT 0, intBonus int NULL DEFAULT 0 )");

// Joins what identifies an entry and leaves the hours out: employee 17, year 2024, month 3, day 5,
// project 9 gives "17|2024|3|5|9". An entry whose hours have changed still counts as already
// written.
QString entryKey(const QString& employee, qint64 year, qint64 month, qint64 day, qint64 project)
{
    return QStringLiteral("%1|%2|%3|%4|%5").arg(employee).arg(year).arg(month).arg(day).arg(project);
}

} // namespace

Result<TimesheetPlan> planTimesheet(const Recordset& shown)
{
    if (!shown.isOpen() || shown.recordCount() <= 0) return Error(700, QStringLiteral("NO RECORDS FOUND!"));
    std::array<int, 9> index{};
    for (size_t i = 0; i < index.size(); ++i) {
        index[i] = shown.fieldIndex(QString::fromLatin1(RequiredColumns[i]));
        if (index[i] < 0)
            return Error(
                -1, QStringLiteral("[%1] COLUMN NO FOUND!").arg(QString::fromLatin1(RequiredColumns[i])));
    }
    TimesheetPlan plan;
    Recordset rows = shown.clone();
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        bool keyMissing = false;
        for (int i = 0; i < KeyColumns; ++i)
            keyMissing = keyMissing || rows.value(index[size_t(i)]).isNull();
        if (keyMissing) {
            ++plan.skipped;
            continue;
        }
        TimesheetEntry entry;
        const QString form = rows.value(index[0]).toString();
        entry.employee = form.isEmpty() ? QStringLiteral("-") : form;
        bool whole = true;
        for (size_t i = 1; i < index.size(); ++i) {
            // A Null hours cell turns into an empty text here and counts as 0, because only the
            // five key columns are tested for Null above.
            const double n = SqlDialect::leadingNumberSkippingBlanks(rows.value(index[i]).toString());
            // Hours are counted in whole numbers: 8.5 cut to 8 would pay half an hour less.
            if (n != std::floor(n)) whole = false;
            entry.numbers[i - 1] = qint64(n);
        }
        if (!whole) {
            // The form is listed once per row however many of its numbers have fractions. A single
            // name in this list makes writeTimesheet refuse the whole plan.
            plan.notWholeForms << entry.employee;
            continue;
        }
        plan.entries.push_back(entry);
    }
    return plan;
}

Result<TimesheetOutcome> writeTimesheet(const TimesheetPlan& plan, const Connection& server, qint64 sheetId,
                                        const WriteAgainQuestion& writeAgain)
{
    if (!plan.notWholeForms.isEmpty())
        return Error(-1, QStringLiteral("These forms have numbers that are not whole numbers; nothing was "
                                        "written:\n%1")
                             .arg(plan.notWholeForms.join(QStringLiteral(", "))));
    if (!server.isOpen() || !server.isServer())
        return Error(-1, QStringLiteral("The timesheet export needs a server connection."));
    Status lookup;
    // A false result means either that the table is missing or that the lookup itself failed. The
    // status tells the two apart, so a failed query is not reported as 1213.
    if (!database().tableExists(QStringLiteral("TBLDATA_%1").arg(sheetId), server, &lookup)) {
        if (!lookup) return lookup.error();
        return Error(1213, QStringLiteral("READ DATA NOT FOUND!"));
    }
    // Each form is saved as it is added: a failure part way keeps the forms
    // before it in the table, and the question above lets a second press
    // add only the rest.
    if (Status st = database().executeDirect(CreateTimesheetTable, server); !st) return st.error();
    QSet<QString> written;
    auto q = database().query(
        QStringLiteral("SELECT strEmployeeNO, intYear, intMonth, intDay, intProject FROM tblTimeSheet"),
        server);
    if (!q) return q.error();
    for (; !q->eof(); q->moveNext())
        written.insert(entryKey(q->value(0).toString(), q->value(1).toLongLong(), q->value(2).toLongLong(),
                                q->value(3).toLongLong(), q->value(4).toLongLong()));
    QStringList again;
    // Runs parallel to plan.entries by index. It is settled before the first insert, so entries
    // are compared with the rows on the server and not with each other.
    std::vector<bool> before(plan.entries.size(), false);
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const TimesheetEntry& e = plan.entries[i];
        before[i] =
            written.contains(entryKey(e.employee, e.numbers[0], e.numbers[1], e.numbers[2], e.numbers[3]));
        if (before[i]) again << e.employee;
    }
    // One answer covers all the repeated entries. Without a callback, or when it returns false,
    // they are left out and only counted.
    const bool writeBefore = !again.isEmpty() && writeAgain && writeAgain(again);

    TimesheetOutcome outcome;
    BulkStatement insert(server,
                         QStringLiteral("INSERT INTO tblTimeSheet (strEmployeeNO, intYear, intMonth, intDay, "
                                        "intProject, intNHrs, intOTHrs, intHOTHrs, intBonus) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!insert.failure()) return insert.failure().error();
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        if (before[i] && !writeBefore) {
            ++outcome.alreadyThere;
            continue;
        }
        const TimesheetEntry& e = plan.entries[i];
        QVariantList values{e.employee};
        for (const auto& number : e.numbers)
            values << number;
        if (Status st = insert.run(values); !st)
            return Error(st.error().number,
                         QStringLiteral("Form %1: %2").arg(e.employee, st.error().description));
        ++outcome.written;
    }
    return outcome;
}

} // namespace vendrel
