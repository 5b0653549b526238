#pragma once

#include "marking/MarkingScheme.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace vendrel::marking {

// The marking schemes of the data database (T602QTYPE), shared by all tests.

// Every scheme, ordered by name.
Result<std::vector<MarkingScheme>> listSchemes(const Connection& db);

// What the operator typed for a scheme: the base name (anything after a
// "_" is dropped), the method and the six mark boxes as typed.
struct SchemeEntry
{
    std::optional<qint64> id; // the scheme being edited; nothing for a new one
    QString baseName;
    EvaluationMethod method = EvaluationMethod::AllRightNeeded;
    std::array<QString, kMarkFieldCount> markTexts;
};

// Why an entry cannot be saved as typed.
struct EntryProblem
{
    enum class Kind
    {
        Empty,          // "EMPTY SUBMISSION!" (855)
        MarkOutOfRange, // "SCORE RANGE" (869) + " 0-50."
        InvalidName     // "INVALID VALUE!" (387): too long or a forbidden character
    } kind;
    // The box to put the focus in: -1 the name box, 0..5 a mark box.
    int field = -1;
};

// Checks the entry in the window's order: the name, the full, negative and
// bonus marks must not be empty (the partial ones count as 0 when empty);
// the name must be storable and every mark a number from 0 to 50.
std::optional<EntryProblem> checkSchemeEntry(const SchemeEntry& entry);

// The six marks of a checked entry.
std::array<double, kMarkFieldCount> marksOf(const SchemeEntry& entry);

// What saving the entry under its full name meets in the table.
enum class NameClash
{
    None,       // no scheme has that name
    SameScheme, // the edited scheme itself has it: the operator is asked before it is written again
    OtherScheme // another scheme has it: a new scheme is refused ("DUPLICATE RECORDS!"), an edit is
                // asked about as above
};
Result<NameClash> findNameClash(const Connection& db, const SchemeEntry& entry);

// Writes a checked entry: a new scheme takes the next scheme identifier,
// an edit rewrites its row (an error when the row is gone). The name
// clash of a new scheme is checked again under the write lock, so two
// stations cannot both add one name. Gives the scheme's identifier.
Result<qint64> writeScheme(const Connection& db, const SchemeEntry& entry);

// The identifier a new scheme takes: above every identifier that a scheme,
// a question of a key or template, or a score row holds, so that score rows
// of a deleted scheme never pass to a new one.
Result<qint64> nextSchemeId(const Connection& db);

// Whether a scheme may be deleted.
enum class DeletionCheck
{
    Allowed,
    BasicScheme,     // "BASIC TAG, CAN NOT DELETE." (871)
    UsedByQuestions, // a key or reading template uses it: "MAPPING EXISTS FOR THIS TAG, CAN NOT DELETE."
                     // (872)
    UsedByScores     // score rows (T601DATA) were computed under it: the same message
};
Result<DeletionCheck> checkSchemeDeletion(const Connection& db, qint64 schemeId);

// Deletes the scheme when the check allows it (checked again in the same
// transaction); gives the check's verdict.
Result<DeletionCheck> deleteScheme(const Connection& db, qint64 schemeId);

} // namespace vendrel::marking
