#include "core/Database.h"
#include "schema/server/ServerTableDef.h"
#include "schema/server/ServerTables.h"

#include <algorithm>

namespace vendrel::schema {

using namespace server;

namespace {

using namespace server::shorthand;

std::vector<ColumnDef> joined(std::vector<ColumnDef> a, const std::vector<ColumnDef>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The two queue tables differ in what a row carries: the form's value
// text or one of its pictures. Both are bytes: the scrambled value text can
// hold a NUL, which a text column refuses.
TableDef queueTable(const char* name, const char* payload, bool forms)
{
    // A form's row also keeps the station's read number of it and the
    // station that queued it, in columns of their own: CRIT1 to CRIT3 stay
    // reserved (CRIT1 of a picture: its type).
    const char* const formsOnly = forms ? "SHEETREADID,STATION" : nullptr;
    return TableDef{QLatin1String(name),
                    joined(columns({
                               {"ID", BigInt, Identity},
                               {"INSTID", BigInt, NotNull, Zero},
                               {"TIMEST", Date, Null},
                               {"SHEETID", BigInt, Null, Zero},
                               {"FRMID", Text50, NotNull},
                               {payload, Image, Null},
                               {"STATUS", BigInt, NotNull, Zero},
                               {"CRIT1,CRIT2,CRIT3", Text50, Null},
                               // The key the station chose for the form when it
                               // queued it: one row per key (the set-up's index).
                               {"UPLOADKEY", Text50, Null},
                           }),
                           formsOnly ? columns({{formsOnly, Text50, Null}}) : std::vector<ColumnDef>{}),
                    {"ID"},
                    {},
                    // Every queue statement names a form of a sheet and branch.
                    {{"FORM", "SHEETID, INSTID, FRMID"}}};
}

} // namespace

Status createUploadQueueTables(const Connection& db)
{
    static const TableDef forms = queueTable("T617UPLOAD", "READVALS", true);
    static const TableDef pictures = queueTable("T617UPLOADPICS", "PICS", false);
    for (const TableDef* def : {&forms, &pictures})
        if (Status s = createIfMissing(db, *def, def->base); !s) return s;
    return {};
}

Result<int> withdrawPendingForm(const Connection& server, qint64 sheetId, qint64 branchId,
                                const QString& formId, const QString& keptKey)
{
    auto direct = database().query(QStringLiteral("SELECT has_table_privilege('t617upload', 'DELETE') AND "
                                                  "has_table_privilege('t617uploadpics', 'DELETE')"),
                                   server);
    if (!direct) return direct.error();
    const QVariant kept = keptKey.isEmpty() ? QVariant() : QVariant(keptKey);
    if (direct->eof() || !direct->value(0).toBool()) {
        auto withdrawn = database().query(
            QStringLiteral(
                "SELECT withdraw_pending_form(CAST(? AS bigint), CAST(? AS text), CAST(? AS text))"),
            server, {sheetId, formId, kept});
        if (!withdrawn) return withdrawn.error();
        return withdrawn->eof() ? 0 : withdrawn->value(0).toInt();
    }
    int gone = 0;
    for (const char* table : {"T617UPLOAD", "T617UPLOADPICS"}) {
        auto deleted = database().executeDirectCountingRows(
            QStringLiteral("DELETE FROM %1 WHERE SHEETID=? AND INSTID=? AND STATUS=0 AND FRMID=? AND "
                           "(CAST(? AS text) IS NULL OR UPLOADKEY IS NULL OR UPLOADKEY<>?)")
                .arg(QLatin1String(table)),
            server, {sheetId, branchId, formId, kept, kept});
        if (!deleted) return deleted.error();
        if (QLatin1String(table) == QLatin1String("T617UPLOAD")) gone = std::max(*deleted, 0);
    }
    return gone;
}

} // namespace vendrel::schema
