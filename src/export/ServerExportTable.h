#pragma once

#include "export/ExportText.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

namespace vendrel::exports {

// The columns the server export table may have besides the recordset's.
struct ServerTableExtras
{
    bool identity = false;  // DTEXID bigint, numbered by the server, first
    bool timeStamp = false; // DTEXTMST timestamp defaulting to now(), last
};

// The server column type of a recordset column: smallint, int, bigint,
// real, float, money, numeric(n), boolean, timestamp, char(n) (255 at most
// for single-byte texts, 4000 for Unicode), varchar(n) up to 4000
// characters, text above and for long texts and every other kind, bytea
// for bytes.
QString serverColumnType(const RecordsetField& field);

// The name as the table's statements write it: plain names as the rest of
// the program writes them (SqlDialect::ident), any other in double quotes
// exactly as given. Fails for an empty name and for one longer than the
// server's 63 bytes, which it would otherwise cut.
Result<QString> serverIdentifier(const QString& name);

// Creates on the server connection `db` a table `table` shaped like `rs`
// (one column per column of rs, with the extras), unless a table of that
// name exists, which is left as it is. Copies no rows. NothingToWrite when
// there is no column to define; a name the server would cut or a refused
// statement is an error.
Result<ExportOutcome> createServerExportTable(const Recordset& rs, const QString& table, const Connection& db,
                                              const ServerTableExtras& extras);

} // namespace vendrel::exports
