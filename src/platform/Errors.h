#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel::errors {

// The errors the program reports by number. Their numbers and texts appear in
// the error log and in the operator's messages, so they keep the values the
// earlier program reported. A detail, when given, follows the text after ": ".

namespace detail {
inline QString withDetail(const char* text, const QString& what)
{
    const QString base = QString::fromLatin1(text);
    return what.isEmpty() ? base : base + QStringLiteral(": ") + what;
}
} // namespace detail

// 3704: a statement or recordset on a connection that is not open.
inline Error objectClosed()
{
    return Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
}
// 3021: a recordset without a current row where one was needed.
inline Error noCurrentRecord()
{
    return Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                      "Requested operation requires a current record."));
}
// 3265: a field or step name that is not there.
inline Error itemNotFound(const QString& what = {})
{
    return Error(3265, detail::withDetail("Item cannot be found in the collection corresponding to the "
                                          "requested name or ordinal",
                                          what) +
                           (what.isEmpty() ? QStringLiteral(".") : QString()));
}
// 3251: writing through a read-only recordset.
inline Error recordsetReadOnly()
{
    return Error(3251, QStringLiteral("The recordset is read-only."));
}
// 3706: the database driver is missing.
inline Error providerNotFound()
{
    return Error(3706, QStringLiteral("Provider cannot be found. It may not be properly installed."));
}
// -2147467259: the database refused a connection; the text is the driver's.
inline Error connectionFailed(const QString& driverText)
{
    return Error(-2147467259, driverText);
}
// -2147467259 too: the connection broke off (the server went away, or
// ended this connection) and the driver closed it without a reason.
inline Error connectionLost()
{
    return Error(-2147467259, QStringLiteral("The connection to the database server was lost."));
}
// -2147467259 too: a server connection that was lost could not be opened
// again; the detail is the driver's reason.
inline Error serverUnreachable(const QString& why)
{
    return Error(-2147467259, detail::withDetail("The database server cannot be reached", why.trimmed()));
}
// -2147168234: a change whose commit was sent when the connection broke off:
// the server may have written it or not, and only a look at the data can
// tell. Never sent again blind.
inline Error outcomeUnknown()
{
    return Error(-2147168234,
                 QStringLiteral("The connection to the database server was lost while the change "
                                "was being committed: whether it was written is not known."));
}
inline bool isOutcomeUnknown(const Error& e)
{
    return e.number == outcomeUnknown().number;
}
// -2147467259: a transaction whose connection broke off before its commit
// was sent: the server wrote none of it.
inline Error lostBeforeCommit()
{
    return Error(-2147467259,
                 QStringLiteral("The connection to the database server was lost before the change "
                                "was committed: nothing of it was written."));
}
// Whether a failure is the server's connection lost (or not to be had),
// not anything about the data: work that met it can be done again once the
// server answers.
inline bool isServerLoss(const Error& e)
{
    return isOutcomeUnknown(e) ||
           e.description.startsWith(QLatin1String("The database server cannot be reached")) ||
           e.description.startsWith(QLatin1String("The connection to the database server was lost"));
}
// -2147217871: the server gave up waiting for a lock another connection
// held (lock_timeout), or ended a statement that ran too long
// (statement_timeout); the statement's work is undone either way.
inline Error serverLockWait()
{
    return Error(-2147217871,
                 QStringLiteral("The database server is busy: another connection held what this "
                                "work needs for too long, and the wait was ended. Nothing of this "
                                "step was written; try again later."));
}
inline bool isServerLockWait(const Error& e)
{
    return e.number == serverLockWait().number && e.description == serverLockWait().description;
}
inline Error serverStatementTimeout()
{
    return Error(-2147217871,
                 QStringLiteral("The database server did not finish this work in the time allowed, "
                                "and it was ended. Nothing of this step was written; try again "
                                "later."));
}
// -2147217864: an edited row changed in the database since it was read.
inline Error rowNotLocated()
{
    return Error(-2147217864, QStringLiteral("Row cannot be located for updating. Some values may have been "
                                             "changed since it was last read."));
}
// 13: a value of the wrong kind.
inline Error typeMismatch(const QString& value = {})
{
    return Error(13, detail::withDetail("Type mismatch", value));
}
// 6: a number outside its range.
inline Error overflow()
{
    return Error(6, QStringLiteral("Overflow"));
}
// 9: an index outside a list.
inline Error subscriptOutOfRange()
{
    return Error(9, QStringLiteral("Subscript out of range"));
}
// 5: an argument a procedure cannot take.
inline Error invalidArgument()
{
    return Error(5, QStringLiteral("Invalid procedure call or argument"));
}
// 91: a control or object that is not there.
inline Error objectNotSet()
{
    return Error(91, QStringLiteral("Object variable or With block variable not set"));
}
// 53: a missing file.
inline Error fileNotFound()
{
    return Error(53, QStringLiteral("File not found"));
}
// 70: a file another program holds or the user may not change.
inline Error permissionDenied()
{
    return Error(70, QStringLiteral("Permission denied"));
}
// 75: a file or folder that cannot be read or written.
inline Error pathAccess(const QString& what = {})
{
    return Error(75, detail::withDetail("Path/File access error", what));
}
// 75 with the failure told in the caller's own words (the file, the folder
// and why), where no standard text comes before it; with the system's error
// number when there is one.
inline Error fileAccess(const QString& text, int systemError = 0)
{
    return Error(75, text, systemError);
}
// 76: a folder that does not exist.
inline Error pathNotFound()
{
    return Error(76, QStringLiteral("Path not found"));
}
// 57: a read that failed part way.
inline Error deviceIo(const QString& what = {})
{
    return Error(57, detail::withDetail("Device I/O error", what));
}
// 58: a file that must not exist yet.
inline Error fileExists(const QString& what = {})
{
    return Error(58, detail::withDetail("File already exists", what));
}
// 53 without a description: a database file that is not there; the caller
// says which file it was after.
inline Error databaseFileMissing()
{
    return Error(53, QString());
}
// -1: a table or column name built from data that is not a safe identifier.
inline Error invalidName(const QString& name)
{
    return Error(-1, QStringLiteral("Invalid table or column name: %1").arg(name));
}

} // namespace vendrel::errors
