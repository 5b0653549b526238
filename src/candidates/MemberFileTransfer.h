#pragma once

#include "candidates/CandidateRecords.h"
#include "candidates/MemberDatabase.h"
#include "platform/db/Recordset.h"

#include <array>
#include <vector>

// The database-file side of the candidate import: the members of a member
// file listed as candidates, and the candidate table of one of our data
// database files taking the members the operator ticks, every change pending
// until it is saved.
namespace vendrel::candidates {

// The five fields of a candidate as a list shows them; a Null is empty.
using CandidateTexts = std::array<QString, CandidateFieldCount>;

// A member's phone: both numbers as "PH2:PH1", each trimmed, cut to 50
// characters; empty when either is Null.
QString memberPhoneText(const QVariant& ph1, const QVariant& ph2);

// The members of the link's module, every type and status, by REFID: REFID,
// NAME, FNM, the name of the member's class row (MSTID classGroup, ID the
// member's C<n>N) and the phone. A Null NAME is given as an empty text, and
// the place of the first such member in the list goes to firstWithoutName
// (-1 when every member has a name).
Result<std::vector<CandidateTexts>> listFileMembers(MemberSource& source, const MemberLinkSettings& link,
                                                    int* firstWithoutName = nullptr);

// The error numbers of CandidateFileTarget::open.
inline constexpr int TargetIsAccessFile = -3051;      // a foreign Access file: it cannot be written
inline constexpr int TargetWithoutCandidates = -3078; // no T609STUDENT

// The candidate table of a data database file chosen as the target.
class CandidateFileTarget
{
public:
    // Opens the file and loads its candidates by STID. A foreign Access
    // file (told by its header) is refused, as is a file that is no SQLite
    // database or has no T609STUDENT.
    static Result<CandidateFileTarget> open(const QString& file);

    const QString& file() const { return m_file; }
    // The rows as they stand with the pending changes: by STID as loaded,
    // by ID once a transfer has added rows.
    std::vector<CandidateRow> rows() const;

    // Adds each member whose ID no shown row holds as STID (letter case
    // aside), numbered from the largest shown ID + 1 (1 for none); empty
    // fields are stored as empty texts. Unless keepRows, every row is first
    // marked deleted; an empty list of members changes nothing at all.
    // Gives how many rows were added.
    int transfer(const std::vector<CandidateTexts>& members, bool keepRows);

    bool hasUnsavedChanges() const { return m_rows.hasPendingChanges(); }
    // Writes every pending change in one transaction; on failure nothing is
    // written and the changes stay pending.
    Status save();
    // Drops every pending change.
    void undo();

private:
    CandidateFileTarget(Connection db, Recordset rows, QString file);

    Connection m_db;
    Recordset m_rows;
    QString m_file;
};

} // namespace vendrel::candidates
