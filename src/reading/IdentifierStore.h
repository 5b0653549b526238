#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "recognition/IdentifierCheck.h"

#include <QString>

#include <optional>

namespace vendrel {

// Where the read sheets of a batch are kept: the per-sheet value database
// (TBLDATA with STN, C1N, BLKNM, SHEETREADID; pictures in TBLPHOTO) or the
// server's read-data tables under a suffix (TBLDATA<suffix> with DUPID,
// TESTID, SRID; pictures in TBLPHOTOS<suffix>).
struct ValueStore
{
    Connection db;
    bool server = false;
    QString suffix; // server only, e.g. "_1234001"

    // The table name with the suffix, quoted for statements; empty when the
    // suffix holds anything but letters, digits, "_" and parentheses.
    QString table(const QString& base) const;
};

// The registers the candidate identifier is checked against: the candidate
// list T609STUDENT of the data database, or the linked member list.
struct CandidateRegister
{
    Connection dataDb;
    std::optional<Connection> memberDb; // linked member database (T007MEMBER)
    qint64 memberModule = 0;            // MODID of the linked members
};

// The picture of an earlier sheet, for the operator to compare: the stored
// picture, or else the path of its image file; both empty when none is found.
struct EarlierSheetPicture
{
    QByteArray picture;
    QString filePath;
};

// The database side of the identifier checks. Every identifier, form
// number and typed text reaches SQL as a bound value, and identifiers are
// compared as text ("0012" is not "12").
class IdentifierStore : public IdentifierChecker
{
public:
    IdentifierStore(CandidateRegister candidates, ValueStore store)
        : m_candidates(std::move(candidates)), m_store(std::move(store))
    {
    }

    Result<std::optional<TestMatch>> findSeriesTest(const QString& series, const QString& testValue) override;
    Result<std::optional<CandidateEntry>> findCandidate(const QString& candidateId) override;
    Result<std::optional<EarlierSheet>> findEarlierSheet(const QString& formId, qint64 sheetId,
                                                         std::optional<qint64> testId) override;

    // The test with key rows whose EXID is the typed test (test mode).
    Result<std::optional<TestMatch>> findTest(qint64 testId);
    // Series mode as typed in the prompt: the test of the series with exactly this EXID.
    Result<std::optional<TestMatch>> findSeriesTestExactly(const QString& series, qint64 testId);
    // The next free duplicate serial of an identifier (highest in use + 1).
    Result<int> nextDuplicateSerial(const QString& formId, qint64 sheetId, std::optional<qint64> testId);
    // The operator confirmed a duplicate: the stored main record of the
    // identifier (and its pictures) becomes duplicate `serial`, in one
    // transaction, so that the sheet being read is stored as the main record.
    Status moveMainRecordToSerial(const QString& formId, qint64 sheetId, std::optional<qint64> testId,
                                  int serial);

    // The earlier sheet's picture: from the store's picture table, or else
    // its image file, or a file named as the reading station names read
    // files beside it ("<test>_<id>", "<test>_<id>_<serial>", "<sheet>_<id>",
    // "<sheet>_<id>_<serial>", with the file's extension).
    Result<EarlierSheetPicture> earlierSheetPicture(const QString& formId, qint64 sheetId, qint64 testId,
                                                    const EarlierSheet& earlier);

    const ValueStore& valueStore() const { return m_store; }

private:
    CandidateRegister m_candidates;
    ValueStore m_store;
};

// The next automatic form number of a value store: the largest numeric
// form number stored plus one (1 when none is above 0), and never below
// `lowest`. Takes the connection of the transaction that stores the sheet,
// so that the number and the sheet are written together and two stations
// never give out one number; refuses a connection without an open transaction.
Result<QString> nextFormNumber(const ValueStore& store, qint64 lowest);

} // namespace vendrel
