#pragma once

#include "platform/db/Connection.h"

#include <QString>

namespace vendrel::test {

// The member tables as the sibling product keeps them, filled: branches
// West Campus (1) and East Campus (2), class rows Grade 7 and Grade 8 (MSTID
// 243), students with REFID 6, 2, 4, 1 (statuses 6, 1, 3, 4) and enquiries
// 21, 22 (statuses 2, 4). No member settings rows.
void fillMemberDatabase(const Connection& db);

// Writes a page that only begins like an Access file: told as one by its
// header, refused by mdbtools. A failure fails the test.
void writeAccessLookalike(const QString& file);

// A member database "<site code>CORVALE" on the test server, filled; gives
// its site code (a fresh one for each call), or empty after a failure.
QString createMemberServerDatabase();

} // namespace vendrel::test
