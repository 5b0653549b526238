/*
 * Describes the tables of the online-test schema as data and creates those that the server does
 * not have yet. The definitions are built on the first call and shared by later ones.
 * createOnlineTestBaseTables makes the settings table first, from the definition that mainTable
 * holds, then walks the list and hands one definition at a time to createIfMissing. Rows of
 * different tables belong together through equal numbers such as EXID or SHEETID alone, as a
 * TableDef has no field for a foreign key.
 */
#include "schema/server/ServerTableDef.h"
#include "schema/server/ServerTables.h"

#include <vector>

namespace vendrel::schema {

using namespace server;

namespace {

using namespace server::shorthand;

// The base tables of the online-test schema after the settings table, in
// the order they are made. None has a suffix, a unique constraint or a
// separate index.
const std::vector<TableDef>& onlineBaseTables()
{
    // A group such as BOXX,BOXY becomes one column per name, all with the same type, null rule and
    // default, so a column that differs in one of these needs a group of its own. Long name lists
    // are split into adjacent literals that the compiler joins: the comma ending a piece must
    // stay, or QSCORES and QOPTMRK would run into one name. The second argument of columns
    // replaces the tag of a default: BXDISTH=BXDISHTH gives DF_T6000SHEET_BXDISHTH, while BXWDTH
    // keeps DF_T6000SHEET_BXWDTH.
    static const std::vector<TableDef> tables = {
        // Blocks of a layout.
        TableDef{"T6000BLOCK", columns({
                                   {"SHEETID,BLOCKID", BigInt, NotNull, Zero},
                                   {"BLKNM", Text, NotNull},
                                   {"BOXX,BOXY", Float, NotNull, Zero},
                                   {"HOR,VER,BLOCKTYPE,SHAPE", BigInt, NotNull, Zero},
                                   {"BLKOPTS,BLKVALS", Memo, Null},
                               })},
        // Design elements of a layout: the block columns and a picture.
        TableDef{"T6000DESIGN", columns({
                                    {"SHEETID,BLOCKID", BigInt, NotNull, Zero},
                                    {"BLKNM", Text, NotNull},
                                    {"BOXX,BOXY", Float, NotNull, Zero},
                                    {"HOR,VER,BLOCKTYPE,SHAPE", BigInt, NotNull, Zero},
                                    {"BLKOPTS,BLKVALS", Memo, Null},
                                    {"BLKIMAGE", Image, Null},
                                })},
        TableDef{"T6000SHEET",
                 columns(
                     {
                         {"SHEETID", BigInt, NotNull, Zero},
                         {"SHEETNM", Text, NotNull},
                         {"BXWDTH,BXHGHT", BigInt, NotNull, Zero},
                         {"SHTWD,SHTHT,BXDISTH,BXDISTV", Float, NotNull, Zero},
                         {"MAXBLOCK,SHEETTYPE", BigInt, NotNull, Zero},
                         {"SHEETDPI", Text, Null},
                         {"SHEETOPTS,SHEETVALS", Memo, Null},
                     },
                     {"BXDISTH=BXDISHTH", "BXDISTV=BXDISHTV"}),
                 {"SHEETID"}},
        // Questions, with the question, its options, description and instruction as pictures.
        TableDef{"T6000QBANK",
                 columns({
                     {"QNO,QID", Float, NotNull, Zero},
                     {"TESTID", Float, Null},
                     {"QUESTION,OPTION1,OPTION2,OPTION3,OPTION4,OPTION5,DESCR,INSTRIMG", Image, Null},
                     {"INSTRTXT,REMARK", Text, Null},
                     {"SETNO", BigInt, NotNull, Zero},
                     {"TAGS", Memo, Null},
                     {"BANKID", BigInt, NotNull, Zero},
                 })},
        TableDef{"T6001TEST",
                 columns({
                     {"EXID", BigInt, Identity},
                     {"EXNO", Text, NotNull},
                     {"BRANCHID", BigInt, NotNull, Zero},
                     {"EXSTDT,EXENDT", Date, NotNull},
                     {"EXTYPE", Text, NotNull},
                     {"EXSERIES", Text, Null},
                     {"EXNM", Text, NotNull},
                     {"EXDUR", Text, Null},
                     {"EXSTATUS", BigInt, NotNull, Zero},
                     {"EDETAILS,ECOUNTS,ESCORES,TOPERIDS,TOPERNM,TOPERGRP,TOPERMK,TESTGROUPS,TESTBRANCHES",
                      Text, Null},
                     {"QBMAPID", BigInt, NotNull, Zero},
                     {"PARA1,PARA2,PARA3,PARA4,PARA5", Text, Null},
                     {"EXINSTR,EXSETTINGS", Memo, Null},
                     {"TOPERRANK", Text, Null},
                 }),
                 {"EXID"}},
        // Answer keys: one row per test, sheet, block and question.
        TableDef{"T6002KEY",
                 columns(
                     {
                         {"AID", BigInt, Identity},
                         {"EXID,SHID", BigInt, NotNull, Zero},
                         {"BLOCKID", Text, NotNull},
                         {"QNO,MQNO,QBID", BigInt, NotNull, Zero},
                         {"BOXX,BOXY", Float, NotNull, Zero},
                         {"HOR,VER", BigInt, NotNull, Zero},
                         {"RVAL,ANSKEY", Text, Null},
                         {"BLOCKTYPE,QTID,TID1,TID2,TID3,TID4,TID5", BigInt, NotNull, Zero},
                         {"TDETAILS1,TDETAILS2,TDETAILS3,TDETAILS4,TDETAILS5,QDETAILS,QCOUNTS,QSCORES,"
                          "QOPTMRK,PARA1,"
                          "PARA2,PARA3,PARA4,PARA5",
                          Text, Null},
                     },
                     {"SHID=SHEETID"}),
                 {"AID"}},
        // Marking schemes.
        TableDef{"T6003QTYPE",
                 columns({
                     {"QTID", BigInt, Identity},
                     {"QTNAME", Text, NotNull},
                     {"QTMODE", Float, NotNull, Zero},
                     {"QTTYPE", Text, Null},
                     {"QTPOS,QTNEG,QTBON,QTPPOS,QTPNEG,QTPBON,QTFPOS,QTFNEG,QTFBON", Float, NotNull, Zero},
                     {"TOPQ,PARA1,PARA2,PARA3,PARA4,PARA5", Text, Null},
                 }),
                 {"QTID"}},
        TableDef{"T6007GROUP", columns({
                                   {"ExID,BatchNo", BigInt, NotNull, Zero},
                                   {"BatchName", Text, Null},
                                   {"BranchID", BigInt, NotNull, Zero},
                               })},
        TableDef{"T6008BRANCH", columns({
                                    {"ExID,BranchID", BigInt, NotNull, Zero},
                                })},
        TableDef{"T6009LINKQ", columns({
                                   {"EXID,QNO,LQNO,QBID", BigInt, NotNull, Zero},
                                   {"PARA1,PARA2,PARA3,PARA4,PARA5", Text, Null},
                               })},
    };
    return tables;
}

} // namespace

// The pointer from mainTable is dereferenced directly, which relies on mainTables having an entry
// spelled exactly T000MASTER; a change of that key must be made here too. The settings table is
// made on its own because its definition is not in onlineBaseTables, and a failure there returns
// before any table of the list is tried.
Status createOnlineTestBaseTables(const Connection& db)
{
    // The settings table is the one the exchange server keeps.
    if (Status s =
            createIfMissing(db, *mainTable(QStringLiteral("T000MASTER")), QStringLiteral("T000MASTER"));
        !s)
        return s;
    // The base name is passed as the full name, since these tables exist once per server and not
    // once per test. A definition without a third member gets no primary key, so the server
    // accepts repeated rows there: T6000BLOCK can hold the same SHEETID and BLOCKID twice.
    for (const TableDef& def : onlineBaseTables()) {
        // Each table is a separate step, so a failure at T6002KEY leaves T6000BLOCK to T6001TEST
        // in place. Calling again after the cause is gone is enough: the tables already made are
        // passed over and the run goes on with the missing ones.
        if (Status s = createIfMissing(db, def, def.base); !s) return s;
    }
    // Success means that the tables exist by name, not that they were made now. An older table
    // with other columns is kept as it is and also ends here.
    return {};
}

} // namespace vendrel::schema
