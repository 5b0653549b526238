#pragma once

#include "platform/db/Connection.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace vendrel::test {

// One block's value of a form as the reading station stores it (a null
// QVariant for an unread block).
using BlockValue = std::pair<QString, QVariant>;

// The blocks of the exchange tests' layout 231 in storage order: Info and
// Info1 (BLOCKID 10 and 11) and the QUESTION blocks 1 to 3.
inline const QString LayoutRows =
    QStringLiteral("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
                   "(231, 10, 'Info', 1, 1, 5, 10, 7), (231, 11, 'Info1', 1, 1, 3, 10, 7), "
                   "(231, 1, 'QUESTION', 1, 1, 4, 1, 0), (231, 2, 'QUESTION', 1, 1, 4, 1, 0), "
                   "(231, 3, 'QUESTION', 1, 1, 4, 1, 0)");

// Runs a statement; gives the database's refusal ("" when it ran).
QString tryRun(const Connection& db, const QString& sql, const QVariantList& params = {});
// Runs a statement that must run: a refusal fails the test.
void run(const Connection& db, const QString& sql, const QVariantList& params = {});
// Runs a grant on a server-wide catalogue row (a parameter's rights) that
// other test programs on the same server may be granting at the same moment:
// the server refuses the loser ("tuple concurrently updated", or the row
// exists when both add it), so it tries again.
void runServerWideGrant(const Connection& db, const QString& sql);

// A fresh database of the test server with the two queue tables.
Connection exchangeServer(const QString& prefix = QStringLiteral("vtexch"));

// An SQLite file with the value tables of a reading station.
Connection valueDatabase(const QString& file);

// Stores one read form: its value rows (BLKNM, READVAL) under one reading
// number, and picture rows (PICTYPE, bytes; type 0 is the sheet image).
void storeForm(const Connection& db, qint64 sheetId, const QString& formId, int copy, qint64 reading,
               const std::vector<BlockValue>& values,
               const std::vector<std::pair<int, QByteArray>>& pictures = {});

// The example form of the upload: Info <form>, Info1 07, blocks 1 A, 2 unread, 3 BC.
std::vector<BlockValue> exampleValues(const QString& formId);

// A queue row written straight to the server (another installation's work).
qint64 queueRow(const Connection& server, qint64 branchId, qint64 sheetId, const QString& formId,
                const QString& valueText, int status = 0);

} // namespace vendrel::test
