#pragma once

#include "reading/BatchReader.h"
#include "reading/ReadingRun.h"
#include "support/TempProgramFolder.h"

#include <QStringList>

#include <map>
#include <vector>

namespace vendrel::e2e {

// The operator at the reading station who takes every sheet as read and
// notes what was asked: "alert: ", the verification grid's title and
// blocks, "identifiers: ". What the operator reads on the paper of a block
// the grid shows (`typed`, block to value) is typed in before Accept.
struct AcceptingStation : OperatorPrompt
{
    std::map<QString, QString> typed;
    PromptAnswer alert(const AlertRequest& request, SheetRaster&) override;
    PromptAnswer verifyValues(const VerificationRequest& request, std::vector<BlockValue>&) override;
    PromptAnswer askIdentifiers(IdentifierPromptRequest& request) override;
    QStringList asked;
};

// Every sheet's outcome of a run, in reading order.
struct CollectedOutcomes : BatchObserver
{
    void sheetFinished(const SheetOutcome& o) override { outcomes.push_back(o); }
    std::vector<SheetOutcome> outcomes;
};

// What start-up does for a fresh installation: DBOMR12.mdb created in the
// program folder's data folder, opened as the run's data connection and
// brought to the current version. A closed connection, with the reason,
// when any step fails.
Connection freshDataDatabase(test::TempProgramFolder& program, QString* why);

} // namespace vendrel::e2e
