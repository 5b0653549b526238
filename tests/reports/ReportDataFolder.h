#pragma once

#include "platform/db/Connection.h"
#include "support/TempProgramFolder.h"

#include <QString>

namespace vendrel::test {

// The data database of the program folder (an SQLite file in its data
// folder, where the value databases lie too) at the current schema, made
// the run state's data connection. Fails the test when it cannot be made.
void openUpgradedDataDatabase(TempProgramFolder& folder, Connection& db);

// A rendered report copied into the folder that VENDREL_KEEP_REPORTS names,
// for a look; nothing without it.
void keepReportForALook(const QString& pdf, const QString& name);

} // namespace vendrel::test
