#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel::results {

// A second column of a name an export table already holds: the recordset's
// own error (3367), which the export command shows with its number.
inline Error columnAlreadyInTable(const QString& name)
{
    return Error(3367, QStringLiteral("Object is already in collection. Cannot append: ") + name);
}

} // namespace vendrel::results
