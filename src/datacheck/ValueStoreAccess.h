#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vendrel {

// Where the installation keeps read data.
enum class ValueStoreKind
{
    ValueDatabase, // per-sheet value databases (SQLite files) in the data folder
    Server,        // the server's read-data tables TBLDATA/TBLVALUES/TBLPHOTOS + suffix
    DataDatabase   // a station: TBLDATA of the data database itself
};

// The data window's two modes.
enum class FormType
{
    SheetWise = 0,
    TestWise = 1
};

// Which value store a window choice names: the sheet, and in a test-wise
// window the test of the chosen entry and its series.
struct StoreChoice
{
    qint64 sheetId = 0;
    FormType formType = FormType::SheetWise;
    QString entryText;        // shown text of the tab's list ("1203-MID TERM")
    int seriesDigits = 1;     // setting 34
    bool seriesFirst = false; // try the series store before the test store
};

// The series of a test identifier: without its last `digits` characters,
// "0" when it has no more characters than that (1203 with 1 digit: "120").
QString seriesOfTest(qint64 testId, int digits);

// One candidate store of a choice, in the order it is tried.
struct StoreCandidate
{
    QString databaseFile; // "OMRVALUE_s(1203).mdb"
    QString suffix;       // "_s(1203)"
};
// Test, series, sheet (series first with that option); the sheet store
// alone for a sheet-wise window.
Result<std::vector<StoreCandidate>> storeCandidates(const StoreChoice& choice);

// How the installation's stores are reached.
struct StoreAccess
{
    ValueStoreKind kind = ValueStoreKind::ValueDatabase;
    QString dataFolder; // ends in "/"
    Connection dataDb;  // a station's store
    // Opens the server of the read-data tables (setting 56); an error text
    // for the operator on failure.
    std::function<Result<Connection>()> openServer;
};

// The opened store of a choice.
struct OpenedValueStore
{
    ValueStoreKind kind = ValueStoreKind::ValueDatabase;
    Connection db;
    QString suffix;       // server tables
    QString databaseFile; // value database: the file opened (full path)

    bool isServer() const { return kind == ValueStoreKind::Server; }
    // The statement's name of a read-data table ("[TBLDATA_s(1203)]"; TBLDATA
    // and TBLPHOTO of a value database).
    QString table(const char* base) const;
};

// Opens the store of the choice. A store that cannot be opened is an error
// whose number is the message's (604, 1091, 1213, 598) and whose text is
// the whole message the operator is shown: 1091 or 1213 when nothing has
// been read for the choice yet (no value database, no server tables), 598
// or 604 when a store is there but cannot be opened.
Result<OpenedValueStore> openValueStore(const StoreAccess& access, const StoreChoice& choice);

// A value database of the data folder that holds the reads of one test (or
// one series) on a layout: "OMRVALUE_231(12).mdb", "OMRVALUE_231_S.mdb".
// A sheet-wise window reads the layout's own OMRVALUE_231.mdb only, so these
// are what an operator looks for when it is missing.
struct TestValueDatabase
{
    QString file;                   // the file name, in the data folder
    std::optional<qint64> readings; // the forms read into it; none when it cannot be read
};
std::vector<TestValueDatabase> testValueDatabasesOf(const QString& dataFolder, qint64 sheetId);

} // namespace vendrel
