/*
 * Defines the tables that hold read forms, their block values and their pictures, for two stores:
 * the SQL reading store and the online-test server. The first set sits in a map that
 * createServerTable searches through readDataTable; the second is reached through three functions
 * that createOnlineTestDataTables calls itself. SRID numbers a form's row, and the value and
 * picture rows carry that number. The two stores also differ on failure: createReadDataTables goes
 * on to the next table, createOnlineTestDataTables stops.
 */
#include "schema/server/ServerTableDef.h"
#include "schema/server/ServerTables.h"

#include <map>

namespace vendrel::schema {

using namespace server;

namespace {

using namespace server::shorthand;

// Both reading stores keep a form's pictures in the same shape.
std::vector<ColumnDef> photoColumns()
{
    // A change here alters TBLPHOTOS and T6006PHOTOS alike. PIC has no default, so a row cannot be
    // inserted without its picture.
    return columns(
        {
            {"PHID", BigInt, Identity},
            {"SRID,PTID", BigInt, NotNull, Zero},
            {"PIC", Image, NotNull},
        },
        {"SRID=SID", "PTID=PID"});
}

// The SQL reading store: the forms read, their pictures and their block
// values, one set of three per suffix.
const std::map<QString, TableDef>& readDataTables()
{
    static const std::map<QString, TableDef> tables = [] {
        std::map<QString, TableDef> m;
        // The unique constraint spans four columns, so a form read again for the same sheet and
        // test needs another DUPID. The tag C1N stands in for TESTID in both the default's name
        // and the index's name.
        m["TBLDATA"] =
            TableDef{"TBLDATA",
                     columns(
                         {
                             {"SRID", BigInt, Identity},
                             {"SHID", BigInt, NotNull, Zero},
                             {"FRMID", Text, NotNull},
                             {"DUPID,TESTID", BigInt, NotNull, Zero},
                             {"FILENM,READTIME", Text, NotNull},
                         },
                         {"TESTID=C1N"}),
                     {"SRID"},
                     {"SHID", "FRMID", "DUPID", "TESTID"},
                     {{"C1N", "TESTID"}, {"DUPID", "DUPID"}, {"FRMID", "FRMID"}, {"SHID", "SHID"}}};
        m["TBLPHOTOS"] = TableDef{
            "TBLPHOTOS", photoColumns(), {"PHID"}, {"SRID", "PTID"}, {{"PTID", "PTID"}, {"SRID", "SRID"}}};
        // SRID has no default, so a value row must name its form, and a form can hold a block name
        // just once. RES starts as the text X when an insert leaves it out.
        m["TBLVALUES"] = TableDef{"TBLVALUES",
                                  columns({
                                      {"VLID", BigInt, Identity},
                                      {"SRID", BigInt, NotNull},
                                      {"QNO", BigInt, NotNull, Zero},
                                      {"BLKNM", Text, NotNull},
                                      {"RVAL", Text, Null},
                                      {"RES", Text, NotNull, Default::TextX},
                                      {"MRK", Float, NotNull, Zero},
                                  }),
                                  {"VLID"},
                                  {"SRID", "BLKNM"},
                                  {{"BLKNM", "BLKNM"}, {"QNO", "QNO"}, {"SRID", "SRID"}}};
        return m;
    }();
    return tables;
}

// The online-test data tables: no unique constraint, no separate index.
const TableDef& onlineData()
{
    // DUPID is text here and a number in TBLDATA; its Zero default is therefore the text '0'.
    static const TableDef def{
        "T6004DATA",
        columns({
            {"SRID", BigInt, Identity},
            {"SHID", BigInt, NotNull, Zero},
            {"FRMID", Text, NotNull},
            {"DUPID", Text, NotNull, Zero},
            {"EXID", BigInt, NotNull, Zero},
            {"FILENM", Text, Null},
            {"READTIME,FINTIME", Date, Null},
            {"LOGINCNT", BigInt, NotNull, Zero},
            {"MYEMK,MYFMK,MYPRTILE", Float, NotNull, Zero},
            {"MYRANKS,CDETAILS,CCOUNTS,CSCORES,PARA1,PARA2,PARA3,PARA4,PARA5,DTSTATUS,DTERRTAG,DRDMODE", Text,
             Null},
        }),
        {"SRID"}};
    return def;
}

const TableDef& onlineValues()
{
    static const TableDef def{
        "T6005VALUES",
        columns(
            {
                {"VLID", BigInt, Identity},
                {"SRID", BigInt, NotNull, Zero},
                {"BLOCKID", Text, NotNull, Zero},
                {"QNO", BigInt, NotNull, Zero},
                {"QORDER", Text, NotNull, Zero},
                {"ANSKEY,RVAL,PRVALS,RES", Text, Null},
                {"MRK,EXTMRK", Float, NotNull, Zero},
                {"QTIME,QSTATUS,QBID,QTID,TID1,TID2,TID3,TID4,TID5", BigInt, NotNull, Zero},
                {"TDETAILS1,TDETAILS2,TDETAILS3,TDETAILS4,TDETAILS5,VDETAILS,VCOUNTS,VSCORES,VOPTMRK,PARA1,"
                 "PARA2,"
                 "PARA3,PARA4,PARA5,VERRTAG,VRDMODE",
                 Text, Null},
                {"VBLOCKTYPE", BigInt, NotNull, Zero},
                {"BLOCKDETAILS,QTDETAILS", Text, Null},
            },
            {"QTIME=ATIME", "QSTATUS=STATUS"}),
        {"VLID"}};
    return def;
}

const TableDef& onlinePhotos()
{
    // Same columns as TBLPHOTOS but with the primary key alone, so the server does not stop a
    // second picture with the same SRID and PTID.
    static const TableDef def{"T6006PHOTOS", photoColumns(), {"PHID"}};
    return def;
}

} // namespace

namespace server {

// The pointer leads into a static map that is not changed after it is built, so it stays valid and
// the caller must not delete it.
const TableDef* readDataTable(const QString& base)
{
    const auto& m = readDataTables();
    const auto it = m.find(base);
    return it == m.end() ? nullptr : &it->second;
}

} // namespace server

Status createReadDataTables(const QString& suffix, const Connection& db)
{
    Status first;
    for (const char* base : {"TBLDATA", "TBLPHOTOS", "TBLVALUES"}) {
        Status s = createServerTable(QString::fromLatin1(base), db, suffix, ExistingTable::Keep);
        // A default Status counts as success, so first is still true until something fails; the
        // test on it keeps a later failure from replacing the earlier one.
        if (!s && first) first = s;
    }
    return first;
}

Status createOnlineTestDataTables(int testId, const Connection& db, bool withPhotos)
{
    // Test 12 gives T6004DATA_12, and test 0 gives plain T6004DATA.
    const QString suffix = testId == 0 ? QString() : QStringLiteral("_%1").arg(testId);
    for (const TableDef* def : {&onlineData(), &onlineValues(), &onlinePhotos()}) {
        // The break relies on the pictures table being last in the list; a table added after it
        // would be skipped too. Comparing addresses works because onlinePhotos returns the same
        // static object on each call.
        if (def == &onlinePhotos() && !withPhotos) break;
        if (Status s = createIfMissing(db, *def, def->base + suffix); !s) return s;
    }
    return {};
}

} // namespace vendrel::schema
