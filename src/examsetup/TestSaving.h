#pragma once

#include "examsetup/AnswerKeySkeleton.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace vendrel {

// The T000MASTER row that remembers the highest test identifier ever used
// by a test that "delete all test data" removed: the value databases of
// those tests stay in the data folder, so a new test must never take such a
// number again (it would inherit their read sheets).
inline constexpr int kRetiredTestIdGroup = 605; // MSTID; ID 0, the identifier in CRIT1

// The highest retired test identifier (0 when none).
Result<qint64> retiredTestIdMark(const Connection& db);
// Raises the mark to the highest test identifier now in T605TEST,
// T603ANSWER and T601DATA. Runs inside the caller's transaction when open.
Status retireCurrentTestIds(const Connection& db);
// The identifier a new test takes when the operator types none: above every
// stored and every retired one.
Result<qint64> nextTestId(const Connection& db);

// One subject row of the test window.
struct SubjectEntry
{
    std::optional<qint64> subjectId; // none: the row has no subject
    bool choiceEnabled = false;      // whether the row's subject list is open
    QString questionCount;
    QString maxMarks; // hidden: the maximum marks a loaded test holds
    QString cutOff;
    QString note;
};

// What the test window holds when the operator saves.
struct TestEntry
{
    bool newTest = true; // new-test mode: the identifier is typed or taken
    QString testIdText;  // the typed identifier, or the loaded test's
    QString seriesText;  // the loaded test's series (empty for a new test)
    QDate date;
    QString title;
    std::optional<qint64> layoutId;      // the chosen layout
    std::optional<qint64> savedLayoutId; // the layout the loaded test was saved with
    std::array<SubjectEntry, 5> subjects;
};

// The entry a refusal puts the focus on.
enum class EntryField
{
    None,
    Title,
    TestId,
    Layout,
    Subject,       // the subject list of row
    QuestionCount, // of row
    CutOff,        // of row
    Note           // of row
};

struct SaveOutcome
{
    enum class Kind
    {
        Saved,
        Refused,   // a message says why; nothing was written unless testStored
        Cancelled, // the operator did not confirm the removal of keys and marks
        Failed     // a database failure; nothing was written
    };
    Kind kind = Kind::Saved;
    int messageNumber = 0;
    QString english;
    EntryField focus = EntryField::None;
    int focusRow = -1;
    bool clearTestId = false; // the typed identifier is taken: empty the box
    qint64 testId = 0;        // the saved test
    // Refused at the skeleton: the test row and its mapping were stored all
    // the same, under testId.
    bool testStored = false;
    Error error; // of Failed
};

struct SaveContext
{
    int seriesDigits = 0;
    QString dataFolder;
    // Asked when the save would remove the keys and marks of a test whose
    // layout or mapping changed; false ends the save with nothing written.
    std::function<bool()> confirmMappingChange;
};

// Saves the test of the window: checks the entries, then writes the test
// row, its subject rows and, when the layout or the mapping changed, removes
// the test's dependent data and lays down a fresh answer-key skeleton, all
// in one transaction: a refusal or failure leaves the database as it was.
// The one exception is a skeleton that cannot be laid down (the layout or
// the mapping changed since the checks): the rows written before it stay
// and the outcome says so (testStored). Value databases of a changed test
// are removed afterwards.
SaveOutcome saveTest(const Connection& db, const TestEntry& entry, const SaveContext& context);

// The change detection of a save in edit mode: whether the layout or the
// subject mapping of the window differs from the stored one.
Result<bool> mappingChanged(const Connection& db, qint64 testId, const TestEntry& entry);

// Deletes a test with everything that depends on it (rows in one
// transaction, then its value databases). *filesFailed tells whether a value
// database could not be removed.
Status deleteTest(const Connection& db, qint64 testId, int seriesDigits, const QString& dataFolder,
                  bool* filesFailed);
// Detaches a test from its subjects, answer key, scores and read data; the
// test row stays.
Status removeTestMapping(const Connection& db, qint64 testId, int seriesDigits, const QString& dataFolder,
                         bool* filesFailed);

} // namespace vendrel
