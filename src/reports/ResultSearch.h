#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "reports/Ranking.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel {
struct RunState;
}

namespace vendrel::reports {

// What the results window has ticked and typed.
struct ResultSelection
{
    QList<qint64> testIds;     // the ticked tests
    QList<qint64> subjectIds;  // the ticked subjects, at most five
    QStringList groupNames;    // the ticked candidate groups, as stored (no quotes); empty: all
    QString typedCandidateIds; // the candidate IDs typed by the operator, separated by commas
};

// The sibling product's member database, when the run links it: candidate
// details then come from its members.
struct MemberLink
{
    Connection db;
    int moduleId = 2;        // T007MEMBER.MODID of the members taken
    int groupColumn = 3;     // the member column C<n>N that holds the group
    int groupMasterId = 243; // MSTID of the group-name rows of its T000MASTER
};
// The link of the run (memberLinkOn, memberLinkConnection ...), or none when it is off.
std::optional<MemberLink> memberLinkOf(const RunState& state);

// The score lists of the result search.
enum class ScoreListKind
{
    Plain,     // report kind "0" SCORE LIST
    OptionWise // report kind "1": the subject marks include the option marks of the answers read
};

struct ScoreSearchOptions
{
    ResultSelection selection;
    ScoreListKind kind = ScoreListKind::Plain;
    // The search the question-response reports run for their own work: no
    // option marks, ranks over all tests even for one test, no completion text.
    bool nestedRun = false;
    bool groupRanks = false; // the group-rank box
    RankPattern rankPattern = RankPattern::Regular;
    QString dataFolder; // where the value databases lie (option marks), ending in "/"
    std::optional<MemberLink> memberLink;
};

// A message for the operator: a language text number and its English text.
struct SearchMessage
{
    int number = 0;
    QString defaultText;
    // The text in the loaded language.
    QString text() const;
};

struct ScoreSearchResult
{
    enum class Outcome
    {
        Completed,         // rows selected
        NoSubjectSelected, // nothing was changed
        NoRecords,         // the work table was built; the selection found no row
        Stopped            // the operator stopped it; the work table is as it was
    };
    Outcome outcome = Outcome::Completed;
    // The selection from the work table (the results window's search result
    // set); open and possibly empty after Completed and NoRecords.
    Recordset rows;
    // Rows written into the work table.
    int builtRows = 0;
    // What the operator is shown, when anything.
    std::optional<SearchMessage> message() const;
    // The progress label after a search that found rows: "SEARCH COMPLETE
    // [n]" (empty for a nested run); empty otherwise.
    QString progressText(bool nestedRun) const;
};

// True when a report kind (the bound text "0" to "9" of the report-kind
// list) is built by the score-table path: kinds "0" and "1", and every
// nested run.
bool takesScoreTablePath(const QString& reportKind, bool nestedRun);
// The message of a search that cannot start for want of a ticked test
// (text 343); none when it can start. Score lists and nested runs need none.
std::optional<SearchMessage> checkTestsTicked(const QString& reportKind, bool nestedRun, int tickedTests);

// The score-table path of the result search: empties the connection's score
// work table TMPOMR and fills it with one row per candidate, test and
// marking scheme of the ticked tests and subjects (and groups), with totals,
// statistics and ranks, then selects the rows of the ticked tests, typed
// candidate IDs and groups. The build is one transaction: a failure or a
// Stop leaves the work table as it was. Progress: one step per score row
// plus 200 for the totals, ranks and selection; the texts "SEARCHING...",
// "CALCULATING...", "RANKING PHASE n...".
Result<ScoreSearchResult> searchScores(const Connection& db, const ScoreSearchOptions& options,
                                       ProgressObserver& progress);

// ---- Pieces of the search, public for the windows and the tests ----

// The number in square brackets of a test name, its duration: "PHYSICS [90]"
// and "PHYSICS [90 MIN]" give 90; a name without both brackets gives 0.
double durationInTestName(const QString& testName);

// The candidate IDs typed by the operator: blanks and apostrophes removed,
// empty items between commas dropped ("101, 102,,103" gives 101, 102, 103).
// Empty for an empty text (no filter).
QStringList typedCandidateIdList(const QString& typed);

// The text by which a candidate ID finds its member: every "_" is dropped
// ("12_345" finds member 12345), then an ID of digits only is read as a
// number ("00123" finds member 123); any other ID is compared as it stands.
QString memberKeyOfCandidate(const QString& candidateId);

} // namespace vendrel::reports
