#pragma once

#include "datacheck/MergeOutcome.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace vendrel {

// An entry of the marks merge's test list: a test ("1203-MID TERM", bound to
// the test) or, with the series box ticked, a series code on one layout
// ("7 [231]", bound to the layout).
struct MarksTestEntry
{
    QString text;
    qint64 bound = 0;
};
Result<std::vector<MarksTestEntry>> marksTestList(const Connection& dataDb, bool series);

// Whose marks are merged: one test, or the tests of a series code on a layout.
struct MarksChoice
{
    bool series = false;
    qint64 bound = 0;   // the test, or the layout of the series
    QString seriesCode; // the entry's text up to its first blank
};
MarksChoice marksChoiceOf(const MarksTestEntry& entry, bool series);

// A candidate's marks: the sum of MARK over its score rows of the choice.
struct CandidateMarks
{
    QString candidateId;
    QVariant marks;
};
Result<std::vector<CandidateMarks>> candidateMarks(const Connection& dataDb, const MarksChoice& choice);

// The operator's database that receives the marks: one of our SQLite
// databases whatever its extension, or a real Access file (told by its
// header), which is read through mdbtools and never written.
class MarksDatabase
{
public:
    virtual ~MarksDatabase() = default;
    // Fails for a file of neither kind, or one that does not open.
    static Result<std::unique_ptr<MarksDatabase>> open(const QString& file);

    virtual bool isAccessFile() const = 0;
    virtual Result<QStringList> tables() = 0;
    virtual Result<QStringList> columns(const QString& table) = 0;
    // Identifier and marks of every row of the table, in its order.
    virtual Result<std::vector<std::pair<QVariant, QVariant>>>
    idAndMarks(const QString& table, const QString& idColumn, const QString& marksColumn) = 0;
    // Sets the marks of the rows whose identifier is the candidate's, as
    // the check matches them (identifierKey), each candidate in a savepoint
    // of its own inside one transaction.
    struct Written
    {
        int rows = 0;          // rows changed
        QStringList failed;    // "candidate: reason"
        QStringList unmatched; // candidates without a row, who got no marks
    };
    virtual Result<Written> writeMarks(const QString& table, const QString& idColumn,
                                       const QString& marksColumn,
                                       const std::vector<CandidateMarks>& marks) = 0;
};

struct MarksMergeRequest
{
    std::optional<MarksChoice> choice;
    QString file; // the chosen database's path
    QString table, idColumn, marksColumn;
};

// The operator's choices, in the order the frame checks them.
MergeOutcome checkMarksChoices(const MarksMergeRequest& request);

// What the check shows: candidates with marks but no row in the table, and
// the rows of marked candidates whose marks column is already filled.
struct MarksCheck
{
    QStringList extraIds;
    std::vector<std::pair<QString, QString>> existingMarks; // identifier, marks as shown
};
// The check, after checkMarksChoices passed. Refusals: 1214 for a choice
// without score rows, 700 for a table without rows, and names not in the
// destination's schema.
MergeOutcome checkMarks(const Connection& dataDb, MarksDatabase& target, const MarksMergeRequest& request,
                        MarksCheck* check);

// The merge's writing, after checkMarksChoices passed and the operator
// agreed. A file with an Access header is refused before anything else and
// left as it is.
MergeOutcome writeMarks(const std::vector<CandidateMarks>& marks, MarksDatabase* target,
                        const MarksMergeRequest& request, MarksDatabase::Written* written);

// How identifiers are compared: numbers as numbers ("1001" and 1001.0 are
// one), other texts trimmed and letter case aside.
QString identifierKey(const QVariant& value);

} // namespace vendrel
