#pragma once

#include "datacheck/RecordList.h"
#include "datacheck/ValueStoreAccess.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel {

// One value of the read shown: the stored row (ID or VLID), its block, the
// field title (the block name when it has none), the value and the image
// file the read was made from.
struct RecordValue
{
    qint64 rowId = 0;
    QString block;
    QString title;
    QString value;
    QString fileName;
};

// Which read to show and how.
struct RecordViewRequest
{
    qint64 sheetId = 0;
    FormType formType = FormType::SheetWise;
    ReadRecord read; // from the list row's tag
    // With the filter on only the blocks the check found wrong are shown.
    bool filtered = false;
    int kind = 0;
    QString block;
    QString valueText;
};

// The values of the read, in block order (blocks by number, then storage
// order; the server in storage order). Field titles come from the data
// database's 611 rows. Values and names reach the statement bound.
Result<std::vector<RecordValue>> recordValues(const OpenedValueStore& store, const Connection& dataDb,
                                              const RecordViewRequest& request);

// The stored sheet picture of the read (picture type 0), empty when none.
Result<QByteArray> storedSheetPicture(const OpenedValueStore& store, const ReadRecord& read);

// The names under which reading leaves the scanned file of a read, in the
// order they are looked for, in the folder of the file it was read from:
// test-wise test_form and test_form_repeat, then sheet_form and
// sheet_form_repeat, each with the file's own extension.
QStringList sheetImageCandidates(const QString& readFile, qint64 sheetId, FormType formType,
                                 const ReadRecord& read);

// The first of the candidates that exists, or empty.
QString findSheetImage(const QString& readFile, qint64 sheetId, FormType formType, const ReadRecord& read);

} // namespace vendrel
