#pragma once

#include "candidates/CandidateRecords.h"
#include "platform/db/Recordset.h"

#include <array>

// The workbook side of the candidate import: which worksheet column feeds
// each of the five candidate fields, and the import of the worksheet's rows
// into T609STUDENT.
namespace vendrel::candidates {

// The candidate ID, the name and the group must have a value; the father
// and the other field may stay empty and may be left out of an import.
bool importFieldRequired(int field);

// How candidates already stored are treated.
enum class ImportManner
{
    Append,  // left alone
    Refresh, // overwritten
    Reset    // all deleted first
};

// The worksheet column (by position, -1 for none) of each field, and
// whether the field is imported at all.
class ImportMapping
{
public:
    ImportMapping();
    // Every field imported, each from the column of its position when the
    // sheet has that many columns.
    static ImportMapping byPosition(int columnCount);

    int column(int field) const { return m_columns[field]; }
    bool imported(int field) const { return m_imported[field]; }
    // A column feeds one field at most: choosing it clears it elsewhere.
    void choose(int field, int column);
    // A required field stays imported; a field left out loses its column.
    void setImported(int field, bool on);
    // The first field that must have a column and has none; -1 when none.
    int firstFieldWithoutColumn() const;

private:
    std::array<int, CandidateFieldCount> m_columns;
    std::array<bool, CandidateFieldCount> m_imported;
};

// A worksheet's candidate ID as it is looked up and stored: trimmed, cut to
// 50 characters, without apostrophes, trimmed again, upper case. One key for
// both, so that an ID stored once is always found again.
QString candidateKey(const QString& value);
// A worksheet cell as text: a whole number as its digits, a date as
// yyyy-MM-dd (with HH:mm:ss when it has a time); Null stays Null.
QVariant worksheetText(const QVariant& cell);

struct CandidateImportCounts
{
    int added = 0;
    int updated = 0;
    int skipped = 0;
};

// Writes the sheet's rows into T609STUDENT in one transaction that holds
// the write lock, the RESET deletion included: on failure nothing changes.
// A row without a candidate ID, name or group is skipped. A row whose ID is
// stored (or came earlier in the sheet) is skipped, or with Refresh updates
// that candidate: empty cells keep the stored values, fields left out are
// cleared. A new candidate takes the next ID. The ID is stored as its
// candidateKey, every other value cut to 50 characters without apostrophes.
Result<CandidateImportCounts> importCandidates(const Connection& db, Recordset sheet,
                                               const ImportMapping& mapping, ImportManner manner);

} // namespace vendrel::candidates
