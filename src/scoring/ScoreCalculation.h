#pragma once

#include "core/MessagePresenter.h"
#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "scoring/CalculationOptions.h"
#include "scoring/UnfinishedCalculations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vendrel::scoring {

// What the operator chose in the results window.
struct CalculationRequest
{
    QList<qint64> testIds;          // the ticked tests, in list order
    QStringList seriesCodes;        // the ticked series (T605TEST.EXTYPE), without apostrophes
    QString typedCandidateIds;      // "SELECTED IDs" as typed
    bool registeredOnly = false;    // "REGISTERED CANDIDATES ONLY"
    bool newCandidatesOnly = false; // "Recent Only": sheets without score rows
};

// How a calculation ended and what the operator is told.
struct CalculationOutcome
{
    enum class Ending
    {
        Done,
        NothingSelected,      // "Select Test First!"
        Declined,             // the operator answered No
        ValueDatabaseMissing, // a test has no value database: nothing scored
        NoRecordsFound,       // a test has no scoring group
        Stopped,              // the observer asked to stop (between tests)
        Failed,               // a database failure; the test's old scores are whole
        ReadDataChanged       // the read data kept changing while the test was scored: nothing written
    };
    Ending ending = Ending::Done;
    QString message;                             // empty: nothing to show
    MessageIcon messageIcon = MessageIcon::None; // Warning, or Critical for a failure
    QList<qint64> testsCalculated;
    int lastStagedSheets = 0; // sheets of the last test taken
    QStringList notices;      // things skipped on the way (stale linked questions ...)
};

// Scores the selected tests: for each, the read records of its value
// database are scored by subject and marking scheme in memory, without
// holding a lock, so that stations go on storing sheets meanwhile. Then,
// under the write lock, the test's earlier calculated score rows are
// replaced and the scored records are written back into the value
// database, one transaction per test and database, the value database
// first. When the records scored or the key changed in between, the test is
// scored again (a few times at most; then the operator is told and nothing
// is written). Sheets stored after the scoring began are left for the next
// calculation. Score rows of manual marks ("Manual Entry", "Manual Import")
// are kept.
CalculationOutcome calculateScores(const CalculationRequest& request, const CalculationOptions& options,
                                   ProgressObserver& progress);

// What the operator is told on the next start about a test whose last
// calculation did not finish (unfinishedCalculations).
QString unfinishedCalculationText(qint64 testId);
// Writes each such test to the error log and tells the operator through
// `tell` (the program shows a warning; the library shows nothing itself).
void tellUnfinishedCalculations(const QString& programFolder,
                                const std::function<void(const QString& text)>& tell);

} // namespace vendrel::scoring
