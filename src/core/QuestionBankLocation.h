#pragma once

#include "core/MessagePresenter.h"

#include <QString>

namespace vendrel {

// Which question-bank location row to open.
enum class LocationChoice
{
    Current, // the chosen location (GQBANKID)
    First    // the first location row; it becomes the chosen one
};

// The outcome of opening a question bank.
struct QuestionBankOpening
{
    int locationCount = 0;                // location rows read; 0 when the bank did not open
    QString folder;                       // the folder of the bank's database
    QString message;                      // what the operator is told when it did not open
    MessageIcon icon = MessageIcon::None; // the icon of that message
    bool ok() const { return locationCount > 0; }
};

// The question-bank locations: rows of T000MASTER with MSTID 701 (name in
// NAME, folder in DESCR, database name in CRIT4).
class QuestionBankLocation
{
public:
    // Checks the location row and opens its database as runState().questionBankConnection
    // (closing the one open before); sets GQBANKNAME, and GQBANKID for First.
    static QuestionBankOpening open(LocationChoice which);
};

} // namespace vendrel
