#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel::results {

// The candidates a deletion is restricted to, from the candidate ID box.
struct CandidateRestriction
{
    bool restricted = false;  // the box held text: only the listed candidates
    QStringList candidateIds; // every entry; empty while restricted: nothing matches
    // Entries naming one repeated sheet: "12_3" is candidate 12, duplicate index 3.
    struct RepeatedSheet
    {
        QString candidateId;
        int duplicateIndex = 0;
        bool operator==(const RepeatedSheet&) const = default;
    };
    QList<RepeatedSheet> repeatedSheets;
};

// Blanks and apostrophes removed, split at commas, empty entries dropped.
// An entry with "_" also names a repeated sheet when the text after it is
// a whole number.
CandidateRestriction candidateRestriction(const QString& typed);

// The value database files of a test, in the data folder.
struct ValueDatabaseFiles
{
    QString testFile;   // OMRVALUE_<sheet>(<test>).mdb
    QString sheetFile;  // OMRVALUE_<sheet>.mdb
    QString seriesFile; // OMRVALUE_<sheet>_<series>.mdb
};
// The series is the test ID without its last seriesDigits characters, "0"
// when the ID is not longer than that.
ValueDatabaseFiles valueDatabaseFiles(const QString& dataFolder, qint64 sheetId, qint64 testId,
                                      int seriesDigits);

// The operator's part in a deletion.
class DeletionQuestions
{
public:
    virtual ~DeletionQuestions() = default;
    virtual void tellNoTestSelected() = 0;              // "Select Test First!"
    virtual bool confirmDeletion() = 0;                 // "DELETE PROCESSED RESULTS FOR SELECTED TEST?"
    virtual bool confirmReadingData(qint64 testId) = 0; // "DELETE BASIC SHEET READING DATA FOR TEST [n]?"
};

struct DeletionRequest
{
    QList<qint64> testIds;         // the ticked tests, in list order
    QString typedCandidates;       // the candidate ID box
    int seriesDigits = 0;          // setting 34
    QString dataFolder;            // ends with "/"
    bool readDataOnServer = false; // GREADSTORE: no value database files
};

struct DeletionOutcome
{
    enum class Ending
    {
        Done,
        NoTestSelected,
        Declined // at the question: nothing deleted
    };
    Ending ending = Ending::Done;
    int scoreRowsDeleted = 0;
    QStringList valueDatabasesChanged; // file names
    QStringList filesDeleted;
    QStringList skipped; // value databases that exist but did not open or change: file and reason
};

// Deletes the score rows of the ticked tests (of the listed candidates
// only, when the box names any), then test by test, after the operator
// agrees, their reading rows from the value databases; a test's own value
// database file goes when no candidate is named. Nothing is deleted before
// the operator has confirmed.
Result<DeletionOutcome> deleteResults(const Connection& db, const DeletionRequest& request,
                                      DeletionQuestions& questions);

} // namespace vendrel::results
