#pragma once

#include "datacheck/ValueStoreAccess.h"
#include "dataview/SheetDataView.h"
#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel {

// One reading of a form: its form number and repeat number (STN, DUPID).
struct ReadingKey
{
    QVariant formId;
    qint64 repeat = 0;
};

// The readings a deletion removes: one reading, or those whose form number
// lies in a range (every reading of the sheet for an empty range).
struct DeletionScope
{
    qint64 sheetId = 0;
    IdRange range;
    std::optional<ReadingKey> reading;
    // Where the reading keeps the pictures of these picture blocks as files.
    QString dataFolder;
    QStringList pictureBlocks;
};

// What the operator is asked before a deletion.
struct DeletionPreview
{
    int readings = 0;          // readings of forms in the scope
    bool pictures = false;     // stored pictures or picture files of them
    bool pictureFiles = false; // picture files of them, which go from the disk with the pictures
};
Result<DeletionPreview> previewDeletion(const OpenedValueStore& store, const DeletionScope& scope);

struct DeletionOutcome
{
    bool tablesDropped = false;
    QStringList filesLeft; // picture files that could not be removed
};

// Deletes the readings of the scope in one transaction on the store's own
// connection: their stored pictures (with `withPictures`), values and
// reading rows; on the server store, when the whole sheet went with its
// pictures, its three read-data tables are dropped as well. A failure
// anywhere changes nothing. The picture files go once the rows are gone.
Result<DeletionOutcome> deleteSheetData(const OpenedValueStore& store, const DeletionScope& scope,
                                        bool withPictures);

} // namespace vendrel
