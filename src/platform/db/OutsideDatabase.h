#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel {

// SQLite files the operator chooses from outside the program (a member
// file, a target file for candidates, a marks file) are data, never code:
// their own triggers would change what the program writes, and a view
// (an endless recursive query) would hang the program or take its memory.

// Opens such a file for reading and writing with keepFileCodeFromRunning,
// and refuses one that holds views or triggers (refuseFileWithOwnCode). A
// file that is no SQLite database opens and fails its first statement, here
// the schema's reading. It leaves no "-lock" companion beside a file that
// had none: only a file the program's stations already share (one with a
// companion) is marked in use, so that no compaction replaces it meanwhile.
Result<Connection> openOutsideDatabase(const QString& file);

// Switches off, for every file opened or attached on the connection, what
// a file could run of its own: triggers and views do not run, functions
// named in its schema are not trusted, and defensive mode keeps statements
// from changing the schema's own records.
Status keepFileCodeFromRunning(const Connection& db);

// A refusal naming the views and triggers that `schema` ("main", or the
// name a file is attached under) holds; success when it holds none.
Status refuseFileWithOwnCode(const Connection& db, const QString& schema, const QString& fileName);

} // namespace vendrel
