#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

namespace vendrel::schema {

// The upgrade chain of a question-bank database (its own version row is
// T000MASTER MSTID 700, ID 0). Each step runs in a transaction together with
// its version record, so a failed step leaves nothing of itself behind.
//
// A failure comes back as an error whose description is the whole message
// for the operator ("QPG CMU FAILED ..." or "TERMINATING AT PROCEDURE: ..."),
// which the caller shows with the critical icon.

// Runs the steps as far as the bank's version needs them; afterwards the
// bank is at version 2 or above.
Status upgradeQuestionBank(const Connection& bank);

// Step 1: text columns of the bank tables, the location and filter rows of
// the chosen location (GQBANKID, GQBANKNAME) in an empty bank, and the RQID,
// REMARK and FILNM columns of the paper plans (T702SPECS).
Status addBankColumnsAndLocation(const Connection& bank);

// Step 2: copies the question-paper settings of the data database missing
// from the bank's preferences, and gives every blueprint the bank's
// preference string.
Status copyPaperSettingsToBank(const Connection& bank);

} // namespace vendrel::schema
