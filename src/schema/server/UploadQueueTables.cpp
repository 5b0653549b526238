#include "schema/server/ServerTableDef.h"
#include "schema/server/ServerTables.h"

namespace vendrel::schema {

using namespace server;

namespace {

using namespace server::shorthand;

// The two queue tables differ only in what a row carries: the form's value
// text or one of its pictures. Both are bytes: the scrambled value text can
// hold a NUL, which a text column refuses.
TableDef queueTable(const char* name, const char* payload)
{
    return TableDef{QLatin1String(name),
                    columns({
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
                    {"ID"},
                    {},
                    // Every queue statement names a form of a sheet and branch.
                    {{"FORM", "SHEETID, INSTID, FRMID"}}};
}

} // namespace

Status createUploadQueueTables(const Connection& db)
{
    static const TableDef forms = queueTable("T617UPLOAD", "READVALS");
    static const TableDef pictures = queueTable("T617UPLOADPICS", "PICS");
    for (const TableDef* def : {&forms, &pictures})
        if (Status s = createIfMissing(db, *def, def->base); !s) return s;
    return {};
}

} // namespace vendrel::schema
