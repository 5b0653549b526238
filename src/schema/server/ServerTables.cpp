/*
 * Holds the definitions of the main server tables and creates any known table by its base name,
 * with checks and a lock around the creation. createServerTable looks the name up in the main
 * tables and then in the read-data tables, builds the statements, asks whether the table exists
 * and only then makes it. syncIdentity works on tables that exist already and is meant to run
 * after rows with given numbers were copied in. Failures come back as a Status or Result, so a
 * caller must test the result before using it.
 */
#include "schema/server/ServerTables.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "schema/server/ServerTableDef.h"

#include <map>

namespace vendrel::schema {

using namespace server;

namespace {

using namespace server::shorthand;

// The map key is the name callers ask for and must equal the base in its definition. A column that
// is Null with a Zero default, such as S1MK, becomes 0 when an insert leaves it out, but keeps a
// null that is written explicitly.
const std::map<QString, TableDef>& mainTables()
{
    static const std::map<QString, TableDef> tables = [] {
        std::map<QString, TableDef> m;
        // Work table of the performance report: one row per test and candidate.
        m["CANDIDATE"] = TableDef{
            "CANDIDATE",
            columns({
                {"ID", BigInt, Identity},
                {"EID", BigInt, NotNull, Zero},
                {"CID", Text, NotNull},
                {"EDETAIL,CDETAIL", Text, Null},
                {"S1ID,S2ID,S3ID,S4ID,S5ID", BigInt, Null, Zero},
                {"S1DETAIL,S2DETAIL,S3DETAIL,S4DETAIL,S5DETAIL", Text, Null},
                {"S1MK,S2MK,S3MK,S4MK,S5MK", Float, Null, Zero},
                {"S1Q,S2Q,S3Q,S4Q,S5Q", Memo, Null},
                {"S1SCORE,S2SCORE,S3SCORE,S4SCORE,S5SCORE,S1COUNT,S2COUNT,S3COUNT,S4COUNT,S5COUNT,ECOUNT",
                 Text, Null},
                {"EMK", Float, Null, Zero},
                {"ESCORE,ERANK,ERANKNM,ERANKMK,ERANKGRP,EGRANK,S1RANK,S1GRANK,S2RANK,S2GRANK,S3RANK,S3GRANK,"
                 "S4RANK,S4GRANK,S5RANK,S5GRANK,S1RANKMK,S2RANKMK,S3RANKMK,S4RANKMK,S5RANKMK,S1PARAMETER,"
                 "S2PARAMETER,S3PARAMETER,S4PARAMETER,S5PARAMETER",
                 Text, Null},
                {"FMK", Float, Null, Zero},
                {"ERS1MK,ERS2MK,ERS3MK,ERS4MK,ERS5MK", Text, Null},
            }),
            {"ID"}};
        // Work table of the performance report: one row per test and question.
        m["QUESTION"] = TableDef{"QUESTION",
                                 columns({
                                     {"ID", BigInt, Identity},
                                     {"EID", BigInt, NotNull, Zero},
                                     {"EDETAIL", Text, Null},
                                     {"QID", BigInt, NotNull, Zero},
                                     {"MSID", BigInt, Null, Zero},
                                     {"QDETAIL,QCOUNT,QSCORE", Text, Null},
                                     {"QTYPE", BigInt, Null, Zero},
                                     {"QANS", Text, Null},
                                     {"SID", BigInt, Null, Zero},
                                     {"SDETAIL", Text, Null},
                                     {"TID", BigInt, Null, Zero},
                                     {"TDETAIL", Text, Null},
                                 }),
                                 {"ID"}};
        // createOnlineTestBaseTables uses this entry as well, so a change of columns here reaches
        // the online-test server too. ID is an ordinary number without a key: the server neither
        // assigns it nor refuses a repeated one.
        m["T000MASTER"] = TableDef{"T000MASTER", columns({
                                                     {"ID", BigInt, NotNull, Zero},
                                                     {"NAME", Text, Null},
                                                     {"MSTID", BigInt, NotNull, Zero},
                                                     {"CRIT1,CRIT2,CRIT3", Float, NotNull, Zero},
                                                     {"CRIT4,CRIT5,CRIT6", Text, Null},
                                                     {"DT1,DT2", Date, Null},
                                                     {"DESCR", Memo, Null},
                                                 })};
        // QtypeID is the key but not an identity column, so the writer has to supply it; a second
        // row that leaves it out would get 0 again and collide. The shortened tags give default
        // names such as DF_T602QTYPE_PQTPO.
        m["T602QTYPE"] = TableDef{"T602QTYPE",
                                  columns(
                                      {
                                          {"QtypeID", BigInt, NotNull, Zero},
                                          {"Qtype", Text, NotNull},
                                          {"QtPos,QtNeg,QtBon,PQTPOS,PQTNEG,PQTBON", Float, NotNull, Zero},
                                      },
                                      {"PQTPOS=PQTPO", "PQTNEG=PQTNE", "PQTBON=PQTBO"}),
                                  {"QtypeID"}};
        m["T603ANSWER"] = TableDef{"T603ANSWER",
                                   columns(
                                       {
                                           {"ID", BigInt, Identity},
                                           {"ExID", BigInt, NotNull, Zero},
                                           {"SheetID", BigInt, Null, Zero},
                                           {"BlockID", Text, Null},
                                           {"BOXX,BOXY", Float, Null, Zero},
                                           {"Hor,Ver", BigInt, Null, Zero},
                                           {"VAL,BASICANS", Text, Null},
                                           {"SubID,QtypeID,Blocktype", BigInt, Null, Zero},
                                           {"TAGID", BigInt, NotNull, Zero},
                                           {"MQNO", Text, Null},
                                       },
                                       {"SheetID=Sheet", "QtypeID=Qtype", "Blocktype=Block"}),
                                   {"ID"}};
        m["T605TEST"] = TableDef{"T605TEST",
                                 columns({
                                     {"ExID", BigInt, NotNull, Zero},
                                     {"ExType", Text, NotNull},
                                     {"ExDt", Date, NotNull},
                                     {"ExName", Text, NotNull},
                                 }),
                                 {"ExID"}};
        // The key is the pair, so a test can have many subjects but each subject once. Both parts
        // default to 0, so the server refuses a second row that leaves both out.
        m["T606SUBJECT"] = TableDef{"T606SUBJECT",
                                    columns({
                                        {"ExID,SubID,QCount,StartQ", BigInt, NotNull, Zero},
                                        {"MaxMk,MinMk", Float, NotNull, Zero},
                                        {"Note", Text, Null},
                                    }),
                                    {"ExID", "SubID"}};
        // ID is the sole key, so two rows with the same STID are accepted.
        m["T609STUDENT"] = TableDef{"T609STUDENT",
                                    columns({
                                        {"ID", BigInt, Identity},
                                        {"STID,NAME", Text50, NotNull},
                                        {"FATHER,CLASS,PHONE", Text50, Null},
                                    }),
                                    {"ID"}};
        return m;
    }();
    return tables;
}

} // namespace

namespace server {

// The lookup is exact: t000master is not found and gives null, although the server itself would
// fold both spellings to one table. The pointer stays valid for the life of the program, as the
// map is static and constant.
const TableDef* mainTable(const QString& base)
{
    const auto& m = mainTables();
    const auto it = m.find(base);
    return it == m.end() ? nullptr : &it->second;
}

} // namespace server

Status createServerTable(const QString& table, const Connection& db, const QString& suffix,
                         ExistingTable existing)
{
    // No base name occurs in both maps, so the order of the two lookups does not affect which
    // definition is found.
    const TableDef* def = mainTable(table);
    if (!def) def = readDataTable(table);
    if (!def) return Error(-1, QStringLiteral("Unknown server table: %1").arg(table));
    const QString fullName = table + suffix;
    // The statements are built before the server is asked anything, so a bad suffix is refused
    // even when the call would have ended with an existing table being kept.
    auto statements = createStatements(*def, fullName);
    if (!statements) return statements.error();
    auto exists = tableExists(db, fullName);
    if (!exists) return exists.error();
    // This early return spares the lock when there is nothing to do. It does not settle the
    // matter: another station may make the table right after the check, which createUnderLock
    // handles by looking again under the lock.
    if (*exists && existing == ExistingTable::Keep) return {};
    // With Replace, the rows of an existing table are lost. With Keep, the table was missing at
    // the check, and one that has appeared since is left alone.
    return createUnderLock(db, fullName, *statements, existing == ExistingTable::Replace);
}

// Takes the full name, suffix included. A query that fails comes back as an error and not as
// false, so the caller can tell a missing table from a server that did not answer.
Result<bool> serverTableExists(const QString& tableName, const Connection& db)
{
    return tableExists(db, tableName);
}

// Each call draws one number with nextval and takes it back by using nv - 1. A new counter with
// copied rows up to 40 gives nv 1 and is set to 40, so the next row gets 41. A counter at 12 over
// rows up to 5 gives nv 13 and returns to 12, so 13 comes next. An empty table with a new counter
// is set to 1 with the last argument false, so the next row gets 1; the floor of 1 is there
// because setval refuses 0.
Status syncIdentity(const Connection& db, const QString& tableName, const QString& column)
{
    if (Status s = requireServer(db); !s) return s;
    // The same written form goes into the FROM clause and into pg_get_serial_sequence, which reads
    // its first argument by the rules for identifiers, quotes and folding included, so both mean
    // one table.
    const QString table = SqlDialect::ident(tableName);
    if (table.isEmpty() || !SqlDialect::isSafeIdentifier(column))
        return Error(-1, QStringLiteral("Invalid table or column name: %1.%2").arg(tableName, column));
    // nextval tells where the counter stands (it never hands out a number
    // twice); the counter is then set to the larger of that and the largest
    // value held. The columns are made unquoted, so their stored names are
    // lower case.
    const QString sql = QStringLiteral("WITH q AS MATERIALIZED (SELECT s.seq, nextval(s.seq) AS nv, "
                                       "COALESCE((SELECT MAX(%1) FROM %2), 0) AS mx "
                                       "FROM (SELECT pg_get_serial_sequence(?, ?) AS seq) s) "
                                       "SELECT setval(q.seq, GREATEST(q.mx, q.nv - 1, 1), "
                                       "GREATEST(q.mx, q.nv - 1) >= 1) FROM q")
                            .arg(column, table);
    // pg_get_serial_sequence takes the column name literally and does not fold it, hence the lower
    // case here; in MAX the column stands unquoted and the server folds it itself.
    auto rs = database().query(sql, db, {table, column.toLower()});
    if (!rs) return rs.error();
    // A column without a sequence makes seq null, and nextval and setval then give null instead of
    // failing, so a null result is the sign that nothing was set. The value is read before the
    // recordset is closed.
    const bool found = !rs->eof() && !rs->value(0).isNull();
    database().closeRecordset(*rs);
    if (!found) return Error(-1, QStringLiteral("%1.%2 is not an identity column").arg(tableName, column));
    return {};
}

} // namespace vendrel::schema
