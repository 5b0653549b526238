#pragma once

#include "export/ExportText.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

namespace vendrel::exports {

enum class DbaseVersion
{
    Three,
    Four
};

// The room a dBASE record has for its fields, in bytes.
inline constexpr int DbaseRecordBudget = 4000;

// One field of the table the dBASE writer makes.
struct DbaseField
{
    QString name;    // exportFieldName(column, 10)
    char type = 'C'; // C text, N number, D date, L logical, M memo
    int width = 0;   // bytes in the record
    int decimals = 0;
    int column = 0; // position of the recordset column it takes its values from
    int cost = 0;   // what it takes of the record budget
};

// The fields for the columns of `rs`, in order: numbers as N, dates as D,
// yes/no as L, texts as C as wide as the longest value the column holds
// (in UTF-8 bytes), texts longer than 254 bytes, long texts, binary and
// other kinds as memo fields (M, kept in a .dbt file). A field costs its
// width plus one, a memo 10; when the fields pass the record budget, the
// widest texts become memos until they fit. Field names are shortened to
// 10 characters, those that come out equal numbered (PART_R_IDS,
// PART_R_ID2). Columns that still do not fit the budget or the version's
// number of fields fail, naming them; so does a name that is empty or not
// plain ASCII.
Result<std::vector<DbaseField>> dbaseFields(const Recordset& rs, DbaseVersion version);

// The code page of the tables written here, as their ".cpg" file names it.
inline const QByteArray DbaseCodePage = QByteArrayLiteral("UTF-8");

// Writes the rows of `rs` as the dBASE III or IV table `tableName` in
// `folder`: tableName + ".dbf", ".dbt" when it has memo fields, and ".cpg"
// naming the code page. An existing table of that name (any case) is
// replaced, but only once the new files are complete. Texts are UTF-8, cut
// to their field's width on a character boundary. No rows: NothingToWrite
// and no file.
Result<ExportOutcome> writeDbase(const Recordset& rs, const QString& folder, const QString& tableName,
                                 DbaseVersion version, ProgressObserver& progress);

} // namespace vendrel::exports
