#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

class Connection;

// The data database's own table of that name, written with its schema
// ("main.TMPOMR", "\"public\".TMPOMR") so that a temporary table of the same
// name on the connection, which hides it from a plain name, does not; empty
// when the data database has no such table. The name is a plain identifier.
Result<QString> sharedTableName(const Connection& db, const QString& table);

} // namespace vendrel
