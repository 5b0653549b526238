#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel {

// In online-test mode every form has exactly one T6004DATA row; a form whose
// image failed gets one that names the file and its issue.
struct FailedOnlineForm
{
    qint64 sheetId = 0; // SHID: the layout read
    QString formId;     // FRMID: from the file name
    qint64 testId = 0;  // EXID
    QString filePath;   // FILENM: the file's path before its issue prefix
    QString issueText;  // DTERRTAG
};

// Replaces the form's row (and drops its T6005VALUES rows) in one
// transaction; values are bound, so quotes in a path or issue text are kept.
// The tables must exist (createOnlineTestDataTables).
Status writeFailedOnlineForm(const Connection& db, const FailedOnlineForm& form);

// The form identifier an online-test image carries in its name: the third
// "-"-separated part, up to its first "." ("A-12-4711.jpg" -> "4711"); empty
// when the name has fewer parts.
QString formIdFromFileName(const QString& fileName);

} // namespace vendrel
