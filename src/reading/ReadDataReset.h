#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "recognition/SheetReader.h"

#include <QString>

#include <vector>

namespace vendrel {

// The reset of read data: the read values and pictures of one test, one
// series of tests or one sheet layout are deleted from the store batch
// reading keeps them in, so that the images can be read again from the
// start. Nothing else is touched (images, tests, keys, scores).

enum class ResetScope
{
    Test,   // answer sheets, TEST chosen
    Series, // answer sheets, SERIES chosen
    Sheet   // forms
};

// Where batch reading keeps read data on this installation.
enum class ReadStoreKind
{
    ValueDatabases, // per-sheet SQLite files in the data folder
    Server,         // the read-data tables of the server store
    DataDatabase    // station mode: TBLDATA and TBLPHOTO of the data database
};

struct ResetListEntry
{
    QString text; // as shown: "12-MATHS", "1-231", "231-ANSWER SHEET"
    qint64 sheetId = 0;
};

// The entries offered for a scope: tests with a key holding a test
// identifier block (newest first); sheet and series pairs of those tests
// (highest series first); layouts with a candidate identifier block whose
// seven-digit identifier begins 0000, 0101, 0112 or the site code.
Result<std::vector<ResetListEntry>> readDataResetList(const Connection& db, ResetScope scope,
                                                      const QString& siteCode);

struct ReadDataResetRequest
{
    ResetScope scope = ResetScope::Test;
    ResetListEntry entry;
    // Trailing digits of a test identifier that number the test within its
    // series (setting 602/34).
    int seriesDigits = 1;
};

// The store that holds the chosen read data.
struct ResetStore
{
    ReadStoreKind kind = ReadStoreKind::ValueDatabases;
    QString databaseFile; // value databases: the file, full path
    QString sqlSuffix;    // server: the suffix of the three tables
    // The store found is the test's own (only that test's reads go), or a
    // series or sheet store shared with others.
    bool testRowsOnly = false;
    qint64 testId = 0;
    QString series; // by series: the series number
};

// Looks for the chosen read data: for a test its own store, else its
// series', else the sheet's. The error holds the message to show (not
// found: "READ DATA NOT FOUND FOR TEST [entry]!" and the like).
// `server` is the server store's connection (Server kind only).
Result<ResetStore> locateReadData(const ReadDataResetRequest& request, ReadStoreKind kind,
                                  const QString& dataFolder, const Connection& server,
                                  const TextLookup& texts);

// Deletes the read data in one transaction; a value database left without
// reads is deleted when no other station has it open, and a server store
// left without reads is dropped. `db` is the server connection (Server
// kind) or the data database (DataDatabase kind); unused for value
// databases. The number of reads deleted.
Result<int> deleteReadData(const ResetStore& store, const ReadDataResetRequest& request,
                           const Connection& db);

// The test identifier or series number of an entry: its text up to the
// first "-", as a whole number (null when there is none).
std::optional<qint64> leadingEntryNumber(const QString& entryText);

} // namespace vendrel
