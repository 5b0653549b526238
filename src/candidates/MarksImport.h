#pragma once

#include "candidates/ManualMarks.h"
#include "platform/db/Recordset.h"

#include <QHash>

#include <optional>

// Marks of one test, subject and scheme taken from a worksheet: one column
// names the candidate, another holds the mark.
namespace vendrel::candidates {

struct MarksImportRequest
{
    MarksChoice choice;
    QString idColumn;
    QString marksColumn;
    // With the member link, the identifier column holds member numbers (MID)
    // and a row is stored under the member's REFID; members not here are skipped.
    std::optional<QHash<QString, QString>> memberReferenceIds;
};

// Why a worksheet row wrote nothing.
enum class MarksSkipReason
{
    NoCandidate,  // the identifier cell is empty
    NoMark,       // the marks cell is empty
    NotANumber,   // the marks cell holds no finite number
    UnknownMember // with the member link: no member has that number
};

// A worksheet row the import passed over, as its cells read.
struct SkippedMarksRow
{
    QString candidate; // the identifier cell
    QString mark;      // the marks cell
    MarksSkipReason reason = MarksSkipReason::NoMark;
};

struct MarksImportCounts
{
    int written = 0;
    QList<SkippedMarksRow> skipped; // in the worksheet's order
};

// One line naming a skipped row and why, for the operator:
// "104: \"abc\" is not a number".
QString describeSkippedRow(const SkippedMarksRow& row);

// The member numbers of a module in the member database, each with the
// candidate identifier kept for the member (T007MEMBER MID -> REFID).
Result<QHash<QString, QString>> memberReferenceIds(const Connection& memberDb, int moduleId);

// Writes the sheet's marks in one transaction: a candidate's score row of the
// choice gets the mark (nothing else of it changes); a candidate without one
// gets a new row with the remark "Manual Import". A mark above the subject's
// maximum is stored as it is (only the grid holds marks to it). Rows with an
// empty cell, a mark that is not a finite number, or an unknown member are
// skipped and listed with their reason; of two rows for one candidate the
// later one wins. Nothing is written when any write fails.
// The window reads the sheet with TimeCells::AsNumbers: a mark in a cell
// given a time format is its number.
Result<MarksImportCounts> importMarks(const Connection& db, Recordset sheet,
                                      const MarksImportRequest& request);

} // namespace vendrel::candidates
