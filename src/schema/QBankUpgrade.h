#pragma once

#include "platform/db/Connection.h"

namespace vendrel::schema {

// The upgrade chain of a question-bank database (its own version row is
// T000MASTER MSTID 700, ID 0). Each step runs in a transaction together with
// its version record, so a failed step leaves nothing of itself behind.

// Runs QPGUP0001 and QPGUP0002 as far as the bank's version needs them.
// True when the bank is at version 2 or above afterwards; false after a
// failure, which has been shown to the operator.
bool UpdateQBank(const Connection& CONNQP);

// Text columns of the bank tables, the location and filter rows of the chosen
// location (GQBANKID, GQBANKNAME) in an empty bank, and the RQID, REMARK and
// FILNM columns of the paper plans (T702SPECS). False after showing the failure.
bool QPGUP0001(const Connection& CONNQP);

// Copies the question-paper settings of the data database missing from the
// bank's preferences, and gives every blueprint the bank's preference
// string. False after showing the failure.
bool QPGUP0002(const Connection& CONNQP);

} // namespace vendrel::schema
