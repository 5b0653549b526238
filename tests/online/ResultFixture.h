#pragma once

#include "support/DataDatabase.h"

namespace vendrel::test {

// Test 1042 "PHYSICS" on sheet 231 with three questions of scheme 5 in
// subject 1 (question 2 tagged with topic 7, question 3 linked to 1), read
// for candidates 1001 and 1002 into the sheet's shared value database
// OMRVALUE_231.mdb, which also holds candidate 2001's sheet of test 77
// (not calculated) and a repeated sheet of 1001 (rows 113-116); then
// calculated. Rows are numbered from 101, readings from 11, one reading a
// sheet: 1001's first sheet is rows 101-104 of reading 11. Candidate 3001
// sat neither test; subject 2, topic 8 and scheme 6 belong to no key of 1042.
void addCalculatedTest(DataDatabase& data);

} // namespace vendrel::test
