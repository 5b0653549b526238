#pragma once

#include "core/MessagePresenter.h"
#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "scoring/GroupScoring.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vendrel {
struct RunState;
}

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

// Settings the calculation follows.
struct CalculationSettings
{
    bool storeQuestionResults = true; // 602/46: result code and mark per question row
    MinimumMarks minimumMarks;        // 602/50
    bool scoredSchemesOnly = false;   // GQTYPEONLY: questions of scheme 0 are not scored

    // Settings 46 and 50 of the data database (missing rows: their defaults).
    static CalculationSettings load(const Connection& db);
};

// The member database whose members count as registered candidates when the
// member link is on (GLINKON): members of module moduleId whose group column
// C<groupColumn>N holds a group of the lookup rows with MSTID groupMasterId.
struct MemberLink
{
    Connection db;
    int groupMasterId = 0;
    int groupColumn = 0;
    int moduleId = 0;
};

// Yes/No questions to the operator; no answer means No.
class CalculationQuestions
{
public:
    virtual ~CalculationQuestions() = default;
    virtual bool confirm(const QString& question) = 0;
};

struct CalculationOptions
{
    Connection db;      // the data database
    QString dataFolder; // holds the value databases; ends with "/"
    CalculationSettings settings;
    CalculationQuestions* questions = nullptr; // nullptr: every question answered Yes
    std::optional<MemberLink> memberLink;
    // Recomputes a test's maximum marks before it is scored (the marking
    // module's service); empty: not done.
    std::function<Status(qint64 testId)> recomputeMaximumMarks;
    // The program folder of this station: while a test's question records
    // and score rows are being committed, a note there names the test, so
    // that an interrupted calculation is told on the next start. Empty: no note.
    QString programFolder;
    // A test of more rows is read by several readers at once, each on a
    // connection of its own and at least this many rows; tests lower it.
    int rowsPerReader = 50000;
};

// The options of a calculation started from the program: the data
// connection, the data folder, settings 46 and 50, and the member database
// when the member link is on.
CalculationOptions calculationOptions(const RunState& state);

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

// The tests among testIds whose results are out of date: the read data or
// the key changed after their last calculation, so that calculating now
// would give a sheet that holds results other results. Tests without
// calculated results are not listed. Scores in memory, writes nothing.
Result<QList<qint64>> testsWithOutdatedResults(const CalculationOptions& options,
                                               const QList<qint64>& testIds);

// The tests whose last calculation on this station wrote their question
// records but was stopped before their score rows were committed (the
// program ended in between): their totals may not match the question
// results until they are calculated again.
QList<qint64> unfinishedCalculations(const QString& programFolder);
// What the operator is told about such a test on the next start.
QString unfinishedCalculationText(qint64 testId);
// Writes each such test to the error log and tells the operator through
// `tell` (the program shows a warning; the library shows nothing itself).
void tellUnfinishedCalculations(const QString& programFolder,
                                const std::function<void(const QString& text)>& tell);

// The progress line after a calculation that ran to its end: "CALCULATION
// COMPLETE [n]" with the number of tests calculated, or "CALCULATION
// FINISHED WITH NOTICES [n]" when it skipped something on the way.
QString completionText(const CalculationOutcome& outcome);

// The remark of the score rows this calculation writes for a test.
QString calculatedRowRemark(qint64 testId);

// Remarks of score rows entered by hand; a calculation keeps them.
inline const QStringList& manualMarkRemarks()
{
    static const QStringList remarks{QStringLiteral("Manual Entry"), QStringLiteral("Manual Import")};
    return remarks;
}

} // namespace vendrel::scoring
