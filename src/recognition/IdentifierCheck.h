#pragma once

#include "platform/Error.h"
#include "recognition/ReadingTemplate.h"

#include <QString>

#include <optional>

namespace vendrel {

// A test found for the value read from the sheet's test block.
struct TestMatch
{
    qint64 testId = 0;  // EXID
    qint64 sheetId = 0; // SHEETID of its key rows
};

// The latest sheet stored earlier under the same identifier.
struct EarlierSheet
{
    int serial = 0;    // DUPID (STN in the per-sheet store): the highest in use
    qint64 readId = 0; // SRID (SHEETREADID): the key of its stored pictures
    QString fileName;  // FILENM
};

// A candidate found in the candidate list (or the linked member list).
struct CandidateEntry
{
    QString id;   // STID or REFID as stored
    QString name; // NAME; empty when Null
};

// The database side of the identifier checks. The recognition library only
// asks; the reading library answers from the data database and the value
// store, so the engine links no database.
class IdentifierChecker
{
public:
    virtual ~IdentifierChecker() = default;
    // Series mode: the test of `series` whose EXID is the value itself or the
    // series digits followed by the value, with key rows. None when no such test.
    virtual Result<std::optional<TestMatch>> findSeriesTest(const QString& series,
                                                            const QString& testValue) = 0;
    // The candidate with this identifier, or none.
    virtual Result<std::optional<CandidateEntry>> findCandidate(const QString& candidateId) = 0;
    // The latest earlier sheet when a main record (serial 0) of this
    // identifier is stored for the sheet; testId empty: whatever its test.
    virtual Result<std::optional<EarlierSheet>> findEarlierSheet(const QString& formId, qint64 sheetId,
                                                                 std::optional<qint64> testId) = 0;
};

// What the identifier checks of one batch work with, besides the reading
// settings (candidate and test identifier length, automatic numbering).
struct IdentifierCheckOptions
{
    IdentifierChecker* checker = nullptr; // none: the identifiers are read without checks
    ReaderType readerType = ReaderType::Forms;
    bool skipTestCheck = false;      // "SKIP TEST": the test is fixed for answer sheets
    bool validateCandidates = false; // "REGISTERED ID ONLY"
    bool duplex = false;
    QString series;           // series mode: the chosen series (test-list text before its first "-")
    qint64 sheetId = 0;       // the layout read
    qint64 testId = 0;        // the test in force
    qint64 defaultTestId = 0; // typed at the start of the batch; 0 = none
    // The candidate identifier taken from the image file name (answer
    // sheets on the server store with continuous reading); empty = none.
    QString fileFormId;
};

// The identifier prompt's three kinds, as kept with the prompt.
namespace IdentifierPromptTag {
inline const QString Review = QStringLiteral("VIEW AND CHECK");
inline const QString ReadError = QStringLiteral("READ ERROR");
inline const QString Duplicate = QStringLiteral("DUPLICATE ID");
} // namespace IdentifierPromptTag

// The identifier prompt: the operator sees and corrects the test and the
// candidate identifier, then continues or skips. The typed texts come back
// in the request whatever the answer (except after the window was closed).
struct IdentifierPromptRequest
{
    QString testText;      // in and out
    QString candidateText; // in and out
    QString prompt;
    QString tag; // IdentifierPromptTag
    bool continueEnabled = true;
    bool skipEnabled = true;
    bool testFieldEnabled = true;
    // In: the next free duplicate serial when the reader found an earlier
    // sheet (0 = none); CONTINUE on the unchanged identifier confirms it.
    // Out: 0 once the prompt settled the duplicate.
    int duplicateSerial = 0;
    // The identifiers shown as read when their blocks lost a digit the
    // candidate wrote (none: nothing lost): CONTINUE on such a text
    // unchanged is refused as a wrong length is.
    std::optional<QString> candidateDigitLost, testDigitLost;
    // DUPLICATE ID outside the automatic mode: the earlier sheet, whose
    // picture the window shows for the operator to compare.
    std::optional<EarlierSheet> earlierSheet;
    // The test the checks found the sheet under (a form's, the one read from
    // its test number): the one its earlier sheet is stored under, which
    // CONTINUE moves. None: the batch's test.
    std::optional<qint64> testId;
};

} // namespace vendrel
