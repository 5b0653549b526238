#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "reading/BatchReader.h"
#include "recognition/ReadingTemplate.h"

#include <QString>

namespace vendrel {

// After a duplex batch the rows of the back pages, written into the front
// layout's value database while the batch ran, go to the value database of
// their own layout (OMRVALUE_<sheet>.mdb, or OMRVALUE_<sheet>(<test>).mdb for
// answer sheets) in the data folder.
struct PairMoveRequest
{
    ReaderType readerType = ReaderType::Forms;
    qint64 baseSheetId = 0; // the front layout: its rows stay
    QString dataFolder;     // where the target files are, ending in "/"
};

struct PairMoveReport
{
    int movedSheets = 0; // TBLDATA rows moved
    int movedPhotos = 0; // TBLPHOTO rows moved
    QStringList targets; // the files written
};

// Moves every row whose SHEETID is not the base (all back pages, whatever
// their test), each target layout in one transaction: target rows of a form
// and duplicate number that arrive again move one duplicate number up, the
// moved rows get fresh ID and SHEETREADID values after the target's own (so
// the target's keys stay whole and a sheet's values and pictures stay
// together), and only then are they deleted from the source. A failure
// leaves both files as they were.
Result<PairMoveReport> moveBackPageRows(Connection& valueDb, const PairMoveRequest& request);

// The same move on the server's read-data tables: the back pages' rows of
// the batch's tables (serverSuffix, "_231" or "_231(12)") go to the tables
// of their own layout ("_232", or "_232(<test>)" for answer sheets), which
// are created when missing. Each target in one transaction: target forms
// of a duplicate number that arrive again move one duplicate number up, the
// moved forms get fresh SRID values of the target with their values and
// pictures under them, and only then are they deleted from the source.
struct ServerPairMoveRequest
{
    ReaderType readerType = ReaderType::Forms;
    qint64 baseSheetId = 0;
    QString serverSuffix; // of the batch's tables
};
Result<PairMoveReport> moveServerBackPageRows(Connection& db, const ServerPairMoveRequest& request);

// Deletes the stored rows of a duplex paper whose back page failed: both
// layouts' rows of its form, duplicate number and test, in one transaction.
// With a server suffix the read-data tables TBLVALUES, TBLPHOTOS and
// TBLDATA of that suffix, else TBLDATA and TBLPHOTO of a per-sheet value
// database.
struct PairDeletion
{
    qint64 baseSheetId = 0;
    QString formId;
    int duplicate = 0;
    qint64 testId = 0;
    QString serverSuffix; // "_231(12)"; empty for a per-sheet value database
};
Status deletePairRows(Connection& db, const PairDeletion& pair);

// The two tables of a per-sheet value database, created when missing
// (columns as the reading station writes them).
Status ensureValueTables(Connection& db, const QString& schema = QStringLiteral("main"));

// The duplex pairs of a batch that reads into a per-sheet value database:
// a failed paper's rows go (deletePairRows), and after the batch the back
// pages move to their own layout's file (moveBackPageRows).
class ValueDatabasePairStore final : public PairedSheetStore
{
public:
    ValueDatabasePairStore(Connection valueDb, PairMoveRequest move) : m_db(std::move(valueDb)), m_move(move)
    {
    }
    Status deletePair(const StoredPair& pair) override;
    Status moveBackPages(qint64 baseSheetId) override;

private:
    Connection m_db;
    PairMoveRequest m_move;
};

} // namespace vendrel
