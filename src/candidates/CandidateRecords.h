#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

// The candidate table T609STUDENT of the data database: its rows, its
// groups, the field labels of program setting 48 and the writes of the
// candidate window. Every value from the operator reaches SQL bound.
namespace vendrel::candidates {

// The five shown columns, in the table's order after ID.
enum CandidateField
{
    CandidateIdField,
    NameField,
    FatherField,
    GroupField,
    PhoneField,
    CandidateFieldCount
};

// The column names of the five fields: STID, NAME, FATHER, CLASS, PHONE.
QString candidateColumn(int field);

// The five captions of the candidate fields (settings::CandidateFieldCaptions).
inline const QString DefaultFieldLabels = QStringLiteral("CANDIDATE ID,CANDIDATE NAME,FATHER,GROUP,OTHER");
using FieldLabels = std::array<QString, CandidateFieldCount>;
// The text split at every ",", unchanged; without a "," or without exactly
// five pieces the default captions.
FieldLabels parseFieldLabels(const QString& setting);
// The labels of the data database's setting 48 (the default ones when the
// row is missing or cannot be read).
FieldLabels readFieldLabels(const Connection& db);

// What the candidate-ID box keeps of typed text: upper case, without the
// quote, wildcard and punctuation characters that a candidate ID never holds.
QString candidateIdKeyText(const QString& typed);

// The longest text a box of the window takes.
inline constexpr int MaxFieldLength = 50;
// The text cut to MaxFieldLength UTF-16 units, one less where the cut would
// split a character written as a surrogate pair: half a pair is no text and
// is stored as bytes no reader can decode.
QString cutToFieldLength(const QString& text);
// The group a candidate saved without one belongs to.
inline const QString NoGroup = QStringLiteral("None");

// One row of T609STUDENT; a Null value is a null QVariant.
struct CandidateRow
{
    qint64 id = 0;
    std::array<QVariant, CandidateFieldCount> fields;
    QString text(int field) const { return fields[field].toString(); }
};

// One entry of the group list: "All" (bound value empty) or a group.
struct GroupEntry
{
    QString bound;
    QString caption;
    bool operator==(const GroupEntry&) const = default;
};

// The groups of the table (CLASS values that are neither Null nor empty)
// and "All", ordered by caption as the operator reads them (letter case
// aside); an empty table gives no entry at all.
Result<QList<GroupEntry>> loadGroups(const Connection& db);

// The rows of a group (all rows for an empty group) in candidate-ID order.
Result<std::vector<CandidateRow>> loadCandidates(const Connection& db, const QString& group);

// Whether a candidate ID may be saved for a record.
enum class IdUse
{
    Free,       // no row holds it
    SameRecord, // only the edited record holds it
    OtherRecord // another row holds it
};
// editedId: the record being edited, none for a new one.
Result<IdUse> candidateIdUse(const Connection& db, const QString& candidateId,
                             std::optional<qint64> editedId);

// A record as the window's boxes hold it.
struct CandidateEntry
{
    std::optional<qint64> id; // none: a new record
    std::array<QString, CandidateFieldCount> texts;
};

// The record (the lowest ID) holding a candidate ID, if any.
Result<std::optional<qint64>> recordOfCandidateId(const Connection& db, const QString& candidateId);

// The error number of saveCandidate when another row holds the candidate ID.
inline constexpr int CandidateIdTaken = 449;

// Writes the record in one transaction that holds the write lock: a new
// record takes the next ID there, an edited one has its five columns
// rewritten. An empty group is stored as "None". Refused, with nothing
// written, when another row holds the candidate ID (CandidateIdTaken) or
// the edited record is gone (another station deleted it). Gives the ID.
Result<qint64> saveCandidate(const Connection& db, CandidateEntry entry);

// Adds a row with the next ID and the five fields (STID, NAME, FATHER,
// CLASS, PHONE); gives the ID. Inside a caller's transaction, that one must
// be immediate (Database::insertWithNextId).
Result<qint64> insertCandidate(const Connection& db, const QVariantList& fields);

// Deletes one record.
Status deleteCandidate(const Connection& db, qint64 id);
// Deletes every record of a group, or every record for an empty group.
Status deleteCandidates(const Connection& db, const QString& group);

} // namespace vendrel::candidates
