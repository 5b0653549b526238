#pragma once

#include "platform/Error.h"
#include "platform/db/RecordsetField.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace vendrel::exports {

// What a writer did when it did not fail.
enum class ExportOutcome
{
    Written,
    // The recordset had no rows (or no columns): no file or table was made.
    NothingToWrite
};

// The element or field name of a column: ASCII punctuation (the underscore
// among it) removed, blanks as "_", upper case; a name longer than maxLength
// (0: no limit) keeps its first and last maxLength / 2 characters; a name
// that is "XML" or starts with a digit gets "F_" in front, and is cut to
// maxLength again. "Roll No." -> ROLL_NO, ("CANDIDATE NAME", 10) -> CANDI_NAME.
QString exportFieldName(const QString& columnName, int maxLength);

// The text of a value in an export file: empty for Null, "True"/"False",
// numbers in the C locale with up to 15 significant digits, dates as
// yyyy-MM-dd (with HH:mm:ss when the time is not midnight).
QString exportValueText(const QVariant& value);

// The moment a value of `field` holds when it is a date: a date or
// date-time value, or in a date column a text the database gave for one
// (SQLite gives "2026-12-14T00:00:00.000"); nothing otherwise.
std::optional<QDateTime> exportDateValue(const QVariant& value, const RecordsetField& field);

// A date as a workbook cell shows it, 14-Dec-2026, and the time after it
// when it is not midnight (14-Dec-2026 09:30:00), which a spreadsheet
// opening a text file also takes for a date.
QString exportDateText(const QDateTime& when);

// A text cell of a file a spreadsheet opens (CSV): one that starts with
// "=", "+", "-" or "@" and is not a number would be taken for a formula,
// so it gets the leading apostrophe that makes a spreadsheet show it as
// text; numbers, negative ones too, a sign alone and other texts stay as
// they are.
QString spreadsheetSafeText(const QString& text);

// The text without its leading and trailing blanks (spaces only: tabs and
// line breaks are part of a value).
QString trimBlanks(const QString& text);

// A name in double quotes with its own double quotes doubled, for the table
// and column names of an export, which may hold blanks and punctuation.
QString doubleQuotedName(const QString& name);

// Why a writer stopped before it finished: the operator pressed Stop.
Error exportStopped();

// What the operator is told when a file writer (workbook, CSV, XML, dBASE,
// database table) failed: "Error ", the failure's number, a carriage return
// and its description, for the system's plain message box. The caller then
// does nothing more.
QString writerFailureText(const Error& error);

} // namespace vendrel::exports
