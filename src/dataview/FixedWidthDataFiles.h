#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

namespace vendrel {

// The four layouts read as the four pages of one form, whose records go to
// an outside scoring program as fixed-width data files.
inline constexpr std::array<qint64, 4> DataFilePages{1454001, 1454002, 1454003, 1454004};
// The install.ini key of the outside program's folder.
inline const QString DataFileFolderKey = QStringLiteral("Export/DataFileFolder");

// The folder the data files go to: the configured one, made when it is
// missing; else (unset, or neither found nor made) the data folder. Ends
// in "/".
QString dataFileFolder(const QString& configured, const QString& dataFolder);

// One block of a page as the record lays it out.
struct DataFileBlock
{
    int page = 0; // 0 to 3
    int blockId = 0;
    int width = 1;        // HOR
    bool numeric = false; // BLOCKTYPE 1
};

// The characters of the first page's blocks 14 and 15, which share the
// place of block 15: block 14's value stands there when block 15 is blank.
struct DataFileRecordState
{
    QString block14;
};

// The characters one block adds to a record: exactly its width (the first
// page's block 14 adds none; the other pages one character per block). A
// Null value is a block not read.
QString dataFileCode(const DataFileBlock& block, const QVariant& readValue, DataFileRecordState& state);

struct DataFileOutcome
{
    QString folder;
    int files = 0;
    QStringList refusedForms;  // form numbers that are not 1 to 8 digits: no file
    QStringList repeatedForms; // forms read more than once on a page: only the first reading counts
};

// Writes one file "ExportData_" form ".dat" per form number read on any of
// the four pages (the first reading of each page), replacing an old file
// only by a complete new one: 40 blanks, the form number in 8 digits, the
// block codes of the four pages in block order, the form number again, CR
// LF. Error 1182 when a page's value database is missing, 700 when none
// holds a reading. The folder (dataFileFolder of `configuredFolder`) is
// chosen, and made, only once there is something to write.
Result<DataFileOutcome> writeDataFiles(const Connection& dataDb, const QString& dataFolder,
                                       const QString& configuredFolder);

} // namespace vendrel
