#pragma once

#include "datacheck/ValueStoreAccess.h"
#include "dataview/WideTable.h"
#include "layout/LayoutSettingsRows.h"
#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vendrel {

// Messages of the data view, by language text number.
namespace DataViewMessage {
inline constexpr int SelectSheet = 1226;      // "SELECT SHEET!"
inline constexpr int DataNotRead = 1184;      // "DATA NOT READ FOR THIS SHEET!"
inline constexpr int SheetDataNotFound = 587; // "SHEET DATA NOT FOUND!"
inline constexpr int NoRecordsFound = 700;    // "NO RECORDS FOUND!" (the grid's caption, no box)
inline constexpr int LayoutNotMatching = 1238;
inline constexpr int InvalidOutputSetting = 1199;
inline constexpr int Refreshing = 1092;   // "Refreshing"
inline constexpr int RecordsFound = 1050; // "Records found!"
} // namespace DataViewMessage

// A range of form numbers as typed (either bound may be empty). Form
// numbers are texts and compare byte by byte on both stores: from "100"
// to "199" holds "1000" and not "20".
struct IdRange
{
    QString from, to;
    bool empty() const { return from.isEmpty() && to.isEmpty(); }
    bool operator==(const IdRange&) const = default;
};

// The MERGE, ADD and COMPARE definitions of a layout's field value maps,
// items joined by ";" in the order of the block numbers: MERGE and ADD
// items "TARGET=A,B", COMPARE items "TOTAL,<>,F010,F011".
struct LayoutDefinitions
{
    QString merges, adds, compares;
};
LayoutDefinitions layoutDefinitions(const LayoutSettingsRows& settings);

// " AND <column> ..." for the range, its bounds appended to params; empty
// for an empty range.
QString idRangeCondition(const QString& column, const IdRange& range, SqlEngine engine, QVariantList& params);

struct ShowRequest
{
    qint64 sheetId = 0;
    DataTypeChoice dataType = DataTypeChoice::Replaced;
    int fileLink = NoFileLinks; // program setting 602/61
    IdRange range;
    QString dataFolder; // ends in "/"
};

// What a show that ended normally gives the window.
struct ShownData
{
    qint64 sheetId = 0;
    Recordset table;            // the wide table (or a layout's fixed server view)
    QStringList linkColumns;    // columns holding file paths, for the export
    QString compareDefinitions; // "TOTAL,<>,F010,F011;…" for the export
    IdRange range;              // the range the table was built with
    int valueRows = 0;
    bool fixedView = false;
};

// Builds the wide table of a layout's read data from its store: the
// server store's copy of the field value maps is renewed, a layout without
// output columns gets them, the value rows are read in one forward pass
// (no query per value) and every value is translated once through
// LayoutSettingsRows::translate. Errors carry the message number: 1184 (a
// read-data table is missing), 587, 1238, 1199, 700 (no output block or no
// value row: the caller unbinds its grid), -1 for refused settings (the
// text names the blocks or columns).
Result<ShownData> showSheetData(const Connection& dataDb, const OpenedValueStore& store,
                                const ShowRequest& request, ProgressObserver& progress);

} // namespace vendrel
