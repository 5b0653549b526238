#pragma once

#include "platform/Error.h"
#include "reading/IdentifierStore.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace vendrel {

// A batch started again on a folder it was interrupted in finds its read
// sheets under the names it gave them ("12_10000001.jpg"). Read again, each
// would be a duplicate of itself. A name alone cannot tell such a file from
// a scan that happens to be called "12_something", so the store decides.

// What the stored rows of the batch's files carry.
struct StoredFileQuery
{
    qint64 sheetId = 0;        // SHEETID / SHID of the stored rows
    bool answerSheets = false; // the name's prefix is the test (C1N / TESTID), else the sheet
    // Answer sheets: the chosen test, the only prefix looked at; 0 takes any
    // test (a series, whose sheets each name their own).
    qint64 testId = 0;
};

// The files among `fileNames` named as a good read names a sheet of this
// batch ("<prefix>_<form>" or "<prefix>_<form>_<copy>", any extension)
// whose form and copy the store holds under that sheet (and test). Names
// that do not have that shape, and forms the store does not hold, are not
// in the result: they are read as any other file.
Result<QSet<QString>> filesStoredBefore(const ValueStore& store, const QStringList& fileNames,
                                        const StoredFileQuery& query);

} // namespace vendrel
