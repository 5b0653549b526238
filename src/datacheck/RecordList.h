#pragma once

#include "datacheck/ValueStoreAccess.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vendrel {

// One listed read: its form number, repeat index (STN or DUPID), read
// identifier (SHEETREADID or SRID), test identifier (C1N or TESTID) and,
// for the server's block checks, the value of the chosen block.
struct ReadRecord
{
    QString formId;
    QString repeat;
    QString readId;
    QString testId;
    QString blockValue;

    // "form;repeat;read;test": what the record view and the deletion take apart.
    QString tag() const;
    // Repeated and set-aside reads are drawn red and bold.
    bool repeated() const { return repeat.toLongLong() > 0; }
};

// Splits a tag back into its four parts (missing parts empty).
ReadRecord recordOfTag(const QString& tag);

// Where the registered identifiers of "Unregistered" come from when the
// reads are in a value database: the candidates of the data database, or
// the members of the linked member database.
struct RegisteredIdentifiers
{
    Connection db;        // data database (T609STUDENT) or member database (T007MEMBER)
    bool members = false; // T007MEMBER rows of memberModule
    int memberModule = 0; // GLINKMODID
};

// What to list.
struct RecordRequest
{
    qint64 sheetId = 0;
    int kind = 0;          // CheckKind; ignored when allReads
    QString block;         // the chosen block name, empty for none
    QString valueText;     // the value box as typed
    int formIdLength = 0;  // setting 7; 0 = not set
    int sorterLength = 0;  // setting 13; 0 = not set
    bool allReads = false; // every read of the sheet (a list outside the check tab)
    RegisteredIdentifiers registered;
};

// The listed reads, and whether the rows carry a block value.
struct RecordListing
{
    std::vector<ReadRecord> rows;
    bool blockValues = false;
};

// Lists the reads of the store that fail the check. A check the store cannot
// make (no candidate table on the server, 1175; an empty one, 1176) is an
// error with the message; so is a statement the store rejects. Values and
// block names reach the statement only as bound values.
Result<RecordListing> listRecords(const OpenedValueStore& store, const RecordRequest& request);

// The run of spaces "Space in Value" looks for: as many spaces as the value
// text's leading number rounded, one when that is not above 0; at most 255.
QString spaceRunOf(const QString& valueText);

// The columns of the record list (title, width in twips).
struct RecordColumn
{
    QString title;
    int widthTwips = 0;
};
std::vector<RecordColumn> recordColumns(FormType formType, bool blockValues);

// The block names of the store's first read (the smallest read identifier)
// in storage order; with header blocks only, its Info..Info3 blocks.
Result<QStringList> firstReadBlocks(const OpenedValueStore& store, qint64 sheetId, bool headerBlocksOnly);

} // namespace vendrel
