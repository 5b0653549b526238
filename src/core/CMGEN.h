#pragma once

#include "platform/Error.h"

#include <QString>
#include <QVariantList>

namespace vendrel {

// General services: the program-wide error log and plain log files.
class CMGEN
{
public:
    // Appends one line to debug.log in the program folder: date and time,
    // tag, error number, description and system error joined by tabs, then
    // the extra fields each after ", ". Never fails.
    void ErrorLog(const QString& sProc, const Error* oErr, const QVariantList& FLDS = {});
    void ErrorLog(const QString& sProc, const Error& oErr, const QVariantList& FLDS = {})
    {
        ErrorLog(sProc, &oErr, FLDS);
    }

    // Appends the fields joined by ", " as one line to the named file.
    Status WriteToLogFile(const QString& sLogFileWithPath, const QVariantList& FLDS);

    // The line ErrorLog writes, without its line end (for the log and its tests).
    static QString errorLine(const QString& sProc, const Error* oErr, const QVariantList& FLDS,
                             const QString& timestamp);
};

// The shared instance.
CMGEN& GCMGEN();

// Short form of GCMGEN().ErrorLog.
void ErrorLog(const QString& sProc, const Error& oErr, const QVariantList& FLDS = {});

} // namespace vendrel
