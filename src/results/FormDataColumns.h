#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel::results {

// What a result export widens its table with: the values candidates wrote
// on the data-form blocks of the tests' sheets.
struct FormDataRequest
{
    QList<qint64> tests; // the ticked tests, in list order
    QString dataFolder;  // ends with "/"
    // Program setting 602/61 "FILE LINK IN EXCEL": 0 none, 1 picture-block
    // paths, 2 a link to the scanned sheet, 3 both. Picture blocks without
    // a path carry the picture itself.
    int fileLinks = 0;
    // The table's column holding each row's form number: "1203", or
    // "1203_2" for the candidate's second sheet.
    QString formColumn;
    // The table's column holding each row's test; empty when a row spans
    // tests: each test then gives its own reads of the form (all of them
    // where it has none), the later test's values over the earlier's (tests
    // in the order of their key rows, reads in the order stored).
    QString testColumn;
};

struct FormDataTable
{
    Recordset rows;
    QStringList linkColumns; // columns holding file paths, in the order added
};

// The table with the form-data columns after its own, filled from the
// value database of each ticked test (the test's own, else its sheet's; a
// test with neither adds nothing). A block's column is named by its field
// title, else its layout name, upper-cased, then "_" and the block number
// ("NAME_005"); it holds the read value translated through the layout's
// field value maps. A block titled like one of the table's second to fifth
// columns fills that column instead (the first such block in block order).
// Picture blocks give the picture or, with path links, the path of its file
// in FRMPHOTO ("FRMPHOTO/1203_2-7.jpg"); the sheet link "SHEET_LINK" names
// the renamed scan; sheet 1357001 also gets the group code "GRP". Each
// column comes once, however many ticked tests share it.
Result<FormDataTable> withFormData(const Connection& db, const Recordset& table,
                                   const FormDataRequest& request, ProgressObserver& progress);

} // namespace vendrel::results
