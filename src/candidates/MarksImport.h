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
    // The subject's maximum mark: a mark above it (or below 0, or not a
    // finite number) is skipped, as the grid refuses it.
    double maxMark = 0;
    // With the member link, the identifier column holds member numbers (MID)
    // and a row is stored under the member's REFID; members not here are skipped.
    std::optional<QHash<QString, QString>> memberReferenceIds;
};

struct MarksImportCounts
{
    int written = 0;
    int skipped = 0;
};

// The member numbers of a module in the member database, each with the
// candidate identifier kept for the member (T007MEMBER MID -> REFID).
Result<QHash<QString, QString>> memberReferenceIds(const Connection& memberDb, int moduleId);

// Writes the sheet's marks in one transaction: a candidate's score row of the
// choice gets the mark (nothing else of it changes); a candidate without one
// gets a new row with the remark "Manual Import". Rows with an empty cell, a
// mark that is not a finite number from 0 to the maximum, or an unknown member are
// skipped; of two rows for one candidate the later one wins. Nothing is
// written when any write fails.
Result<MarksImportCounts> importMarks(const Connection& db, Recordset sheet,
                                      const MarksImportRequest& request);

} // namespace vendrel::candidates
