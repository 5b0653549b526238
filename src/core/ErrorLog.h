#pragma once

#include "platform/Error.h"

#include <QString>
#include <QVariantList>

namespace vendrel {

// debug.log in the program folder: one line per failure, with the area-action
// tag ("MAIN-IMGDGN", "CMD-EXC", ...) that says where it happened.
class ErrorLog
{
public:
    // Appends one line: date and time, tag, error number, description and
    // system error joined by tabs, then the extra fields each after ", ".
    // Line breaks, tabs and other control characters of the texts are
    // written as "\n", "\r", "\t" and "\x{hex}". Never fails.
    static void write(const QString& tag, const Error& error, const QVariantList& fields = {});
    // The line write() writes, without its line end; a missing error leaves
    // only the fields.
    static QString formatLine(const QString& tag, const Error* error, const QVariantList& fields,
                              const QString& timestamp);
    // Appends the fields joined by ", " as one line to the named file.
    static Status appendFields(const QString& file, const QVariantList& fields);
};

// Short form of ErrorLog::write.
void logError(const QString& tag, const Error& error, const QVariantList& fields = {});

// PROGRAM.LOG in the program folder: one line per failure of the process
// services, appended and closed at once. A line that cannot be written is lost.
class ProgramLog
{
public:
    static void append(const QString& line);
    // "ERROR: <code> at <module>\<procedure> >>> <message>"
    static void systemError(int code, const QString& message, const QString& module,
                            const QString& procedure);
    // "VB ERROR: <number> at <module>\<procedure> >>> <description>"
    static void programError(int number, const QString& description, const QString& module,
                             const QString& procedure);
};

// Appends one line, ended by CR LF, to a text file (created when missing);
// false when it cannot be written.
bool appendLine(const QString& path, const QString& line);

} // namespace vendrel
