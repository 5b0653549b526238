#pragma once

#include "core/Database.h"
#include "platform/Error.h"

#include <QString>

namespace vendrel {

// The checked copy Database::backupDatabase makes of sourceFolder + name +
// ".mdb", left under its temporary name (the day's backup file name +
// ".tmp" in targetFolder, given in *staged) for a caller that puts it in
// place together with other files. targetFolder is made (one level) when
// missing; a failure removes the copy and is returned, not shown.
Status stageBackupCopy(const QString& sourceFolder, const QString& targetFolder, const QString& name,
                       FileUse use, QString* staged);

// Gives `target` the mode and group of `model`, the file it replaces, so
// that the users of a shared folder keep their access.
Status takeModeAndGroupOf(const QString& model, const QString& target);

} // namespace vendrel
