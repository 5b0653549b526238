#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vendrel {

// One statement that the server reading store runs to return a layout's
// read data in the shape of the data view: a row per reading (FRMID, DUPID,
// TESTID, FILENM, READTIME), a column per block of the layout holding its
// value translated as the data view translates it, the picture columns,
// and SHEET_LINK under file-link setting 2 or 3.
struct ServerDataStatement
{
    QString sql;
    QVariantList params;
    QStringList labels;      // the block columns' names, in order
    QStringList linkColumns; // the columns that hold file paths
};

// Builds the statement for the PostgreSQL reading store from the layout's
// blocks (T600BLOCK; Info and Info1 get no column) and field titles:
// untitled QUESTION blocks are Q1, Q2 … in block order, untitled BLOCK
// blocks B and their number, other blocks their title or name, and a label
// given before gets "_" and the block number. Refused for a layout without
// any block to show.
Result<ServerDataStatement> buildServerDataStatement(const Connection& dataDb, qint64 sheetId, int fileLink,
                                                     const QString& dataFolder, const QString& tableSuffix);

} // namespace vendrel
