#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "scoring/GroupScoring.h"

#include <QString>

#include <functional>
#include <optional>

namespace vendrel {
struct RunState;
}

namespace vendrel::scoring {

// What a score calculation works with: the database, the settings it
// follows and who answers its questions. The calculation of the selected
// tests (ScoreCalculation) and the scoring of one test (TestScorer) both
// take it.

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
// member link is on (memberLinkOn): members of module moduleId whose group column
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
    // The question bar: the key rows as the key is stamped, the questions of
    // each scoring group as they are scored, and the key rows again as the
    // results are finalised; finished() after the stamp and the
    // finalisation. It is told on the calling thread only. Null: not told.
    ProgressObserver* questionProgress = nullptr;
    // Told when a test's own calculation starts, after its questions were
    // answered and its earlier score rows judged: the start its elapsed
    // time counts from. Empty: not told.
    std::function<void(qint64 testId)> testStarted;
};

// The options of a calculation started from the program: the data
// connection, the data folder, settings 46 and 50, and the member database
// when the member link is on.
CalculationOptions calculationOptions(const RunState& state);

} // namespace vendrel::scoring
