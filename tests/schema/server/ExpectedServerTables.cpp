// The server tables as the program defines them, column by column, in
// T-SQL terms. Rows: "NAMES type null|notnull|identity [=default[/tag]]".
#include "ServerCatalog.h"

#include <algorithm>

namespace vendrel::test {

// An entry gives the table's base name, its column rows in order and then its primary key columns.
// Without a key list, as for T000MASTER, the table has no key and takes the same row twice. A row
// with several names gives them all the same type, nullability and default. The tag after the
// slash replaces the column name at the end of the default's name: PQTPOS has the default 0 under
// a name ending in PQTPO, while QtPos, with no tag, uses its own name.
const std::vector<ExpectedTable>& expectedMainTables()
{
    // Built on the first call and kept until the program ends. Being local to the function, the
    // list is also ready whenever expectedOnlineBaseTables() asks for it, whatever the order in
    // which static objects start. T606SUBJECT has a key of two columns, so a SubID may recur under
    // another ExID but not under the same one.
    static const std::vector<ExpectedTable> tables = {
        {"CANDIDATE",
         {"ID bigint identity", "EID bigint notnull =0", "CID nvarchar(255) notnull",
          "EDETAIL,CDETAIL nvarchar(255) null", "S1ID,S2ID,S3ID,S4ID,S5ID bigint null =0",
          "S1DETAIL,S2DETAIL,S3DETAIL,S4DETAIL,S5DETAIL nvarchar(255) null",
          "S1MK,S2MK,S3MK,S4MK,S5MK float null =0", "S1Q,S2Q,S3Q,S4Q,S5Q nvarchar(max) null",
          "S1SCORE,S2SCORE,S3SCORE,S4SCORE,S5SCORE,S1COUNT,S2COUNT,S3COUNT,S4COUNT,S5COUNT,ECOUNT "
          "nvarchar(255) null",
          "EMK float null =0",
          "ESCORE,ERANK,ERANKNM,ERANKMK,ERANKGRP,EGRANK,S1RANK,S1GRANK,S2RANK,S2GRANK,S3RANK,S3GRANK,S4RANK,"
          "S4GRANK,S5RANK,S5GRANK,S1RANKMK,S2RANKMK,S3RANKMK,S4RANKMK,S5RANKMK,S1PARAMETER,S2PARAMETER,"
          "S3PARAMETER,S4PARAMETER,S5PARAMETER nvarchar(255) null",
          "FMK float null =0", "ERS1MK,ERS2MK,ERS3MK,ERS4MK,ERS5MK nvarchar(255) null"},
         {"ID"}},
        {"QUESTION",
         {"ID bigint identity", "EID bigint notnull =0", "EDETAIL nvarchar(255) null",
          "QID bigint notnull =0", "MSID bigint null =0", "QDETAIL,QCOUNT,QSCORE nvarchar(255) null",
          "QTYPE bigint null =0", "QANS nvarchar(255) null", "SID bigint null =0",
          "SDETAIL nvarchar(255) null", "TID bigint null =0", "TDETAIL nvarchar(255) null"},
         {"ID"}},
        {"T000MASTER",
         {"ID bigint notnull =0", "NAME nvarchar(255) null", "MSTID bigint notnull =0",
          "CRIT1,CRIT2,CRIT3 float notnull =0", "CRIT4,CRIT5,CRIT6 nvarchar(255) null",
          "DT1,DT2 datetime null", "DESCR nvarchar(max) null"}},
        {"T602QTYPE",
         {"QtypeID bigint notnull =0", "Qtype nvarchar(255) notnull", "QtPos,QtNeg,QtBon float notnull =0",
          "PQTPOS float notnull =0/PQTPO", "PQTNEG float notnull =0/PQTNE", "PQTBON float notnull =0/PQTBO"},
         {"QtypeID"}},
        {"T603ANSWER",
         {"ID bigint identity", "ExID bigint notnull =0", "SheetID bigint null =0/Sheet",
          "BlockID nvarchar(255) null", "BOXX,BOXY float null =0", "Hor,Ver bigint null =0",
          "VAL,BASICANS nvarchar(255) null", "SubID bigint null =0", "QtypeID bigint null =0/Qtype",
          "Blocktype bigint null =0/Block", "TAGID bigint notnull =0", "MQNO nvarchar(255) null"},
         {"ID"}},
        {"T605TEST",
         {"ExID bigint notnull =0", "ExType nvarchar(255) notnull", "ExDt datetime notnull",
          "ExName nvarchar(255) notnull"},
         {"ExID"}},
        {"T606SUBJECT",
         {"ExID,SubID,QCount,StartQ bigint notnull =0", "MaxMk,MinMk float notnull =0",
          "Note nvarchar(255) null"},
         {"ExID", "SubID"}},
        {"T609STUDENT",
         {"ID bigint identity", "STID,NAME nvarchar(50) notnull", "FATHER,CLASS,PHONE nvarchar(50) null"},
         {"ID"}},
    };
    return tables;
}

// These entries go on after the primary key with two more lists. The fourth part names the columns
// of the one unique index, so TBLDATA refuses a second row only if SHID, FRMID, DUPID and TESTID
// all match. The fifth lists the plain indexes as name ending and column: "C1N:TESTID" with the
// suffix _1234001(5) is the index IX_TBLDATA_1234001(5)_C1N on TESTID.
const std::vector<ExpectedTable>& expectedReadDataTables()
{
    // The default's tag and the index's ending are set separately. In TBLPHOTOS the default of
    // SRID ends in SID but its index in SRID, so changing one must not change the other. SRID in
    // TBLVALUES has no default and must be given in an insert, whereas SRID in TBLPHOTOS falls
    // back to 0.
    static const std::vector<ExpectedTable> tables = {
        {"TBLDATA",
         {"SRID bigint identity", "SHID bigint notnull =0", "FRMID nvarchar(255) notnull",
          "DUPID bigint notnull =0", "TESTID bigint notnull =0/C1N", "FILENM,READTIME nvarchar(255) notnull"},
         {"SRID"},
         {"SHID", "FRMID", "DUPID", "TESTID"},
         {"C1N:TESTID", "DUPID:DUPID", "FRMID:FRMID", "SHID:SHID"}},
        {"TBLPHOTOS",
         {"PHID bigint identity", "SRID bigint notnull =0/SID", "PTID bigint notnull =0/PID",
          "PIC image notnull"},
         {"PHID"},
         {"SRID", "PTID"},
         {"PTID:PTID", "SRID:SRID"}},
        {"TBLVALUES",
         {"VLID bigint identity", "SRID bigint notnull", "QNO bigint notnull =0",
          "BLKNM nvarchar(255) notnull", "RVAL nvarchar(255) null", "RES nvarchar(255) notnull ='X'",
          "MRK float notnull =0"},
         {"VLID"},
         {"SRID", "BLKNM"},
         {"BLKNM:BLKNM", "QNO:QNO", "SRID:SRID"}},
    };
    return tables;
}

// These tables have a primary key and no further lists, so no unique or plain index is expected:
// ReadDataTablesTest finds just the three pk_ names for test 7. Two rows for the same form are
// therefore not refused here, unlike in TBLDATA.
const std::vector<ExpectedTable>& expectedOnlineDataTables()
{
    // The quotes in a default matter. DUPID, BLOCKID and QORDER are text columns with the default
    // '0', while SHID or QNO hold the number 0. DUPID is a bigint in TBLDATA, so the two
    // definitions cannot be exchanged.
    static const std::vector<ExpectedTable> tables = {
        {"T6004DATA",
         {"SRID bigint identity", "SHID bigint notnull =0", "FRMID nvarchar(255) notnull",
          "DUPID nvarchar(255) notnull ='0'", "EXID bigint notnull =0", "FILENM nvarchar(255) null",
          "READTIME,FINTIME datetime null", "LOGINCNT bigint notnull =0",
          "MYEMK,MYFMK,MYPRTILE float notnull =0",
          "MYRANKS,CDETAILS,CCOUNTS,CSCORES,PARA1,PARA2,PARA3,PARA4,PARA5,DTSTATUS,DTERRTAG,DRDMODE "
          "nvarchar(255) null"},
         {"SRID"}},
        {"T6005VALUES",
         {"VLID bigint identity", "SRID bigint notnull =0", "BLOCKID nvarchar(255) notnull ='0'",
          "QNO bigint notnull =0", "QORDER nvarchar(255) notnull ='0'",
          "ANSKEY,RVAL,PRVALS,RES nvarchar(255) null", "MRK,EXTMRK float notnull =0",
          "QTIME bigint notnull =0/ATIME", "QSTATUS bigint notnull =0/STATUS",
          "QBID,QTID,TID1,TID2,TID3,TID4,TID5 bigint notnull =0",
          "TDETAILS1,TDETAILS2,TDETAILS3,TDETAILS4,TDETAILS5,VDETAILS,VCOUNTS,VSCORES,VOPTMRK,PARA1,PARA2,"
          "PARA3,"
          "PARA4,PARA5,VERRTAG,VRDMODE nvarchar(255) null",
          "VBLOCKTYPE bigint notnull =0", "BLOCKDETAILS,QTDETAILS nvarchar(255) null"},
         {"VLID"}},
        {"T6006PHOTOS",
         {"PHID bigint identity", "SRID bigint notnull =0/SID", "PTID bigint notnull =0/PID",
          "PIC image notnull"},
         {"PHID"}},
    };
    return tables;
}

// The entries stand in the order of the list baseTables in OnlineTestTablesTest. The seven without
// a key list are the ones that test fills with the same row twice; the other four have a key of
// one column.
const std::vector<ExpectedTable>& expectedOnlineBaseTables()
{
    // Declared before the tables because their initializer reads it, and local statics are set up
    // in the order in which control reaches them. T6000DESIGN appends BLKIMAGE to a copy, so the
    // shared list stays as it is, and a change here alters both block tables.
    static const QStringList blockColumns = {
        "SHEETID,BLOCKID bigint notnull =0", "BLKNM nvarchar(255) notnull", "BOXX,BOXY float notnull =0",
        "HOR,VER,BLOCKTYPE,SHAPE bigint notnull =0", "BLKOPTS,BLKVALS nvarchar(max) null"};
    // The T000MASTER entry is copied from the main tables, so its definition is kept in one place.
    // The result of the search is dereferenced directly, which requires that entry to stay in
    // expectedMainTables(). Its begin and end come from two calls, which works because both return
    // the same static vector.
    static const std::vector<ExpectedTable> tables = {
        *std::find_if(expectedMainTables().begin(), expectedMainTables().end(),
                      [](const ExpectedTable& t) { return t.base == "T000MASTER"; }),
        {"T6000BLOCK", blockColumns},
        {"T6000DESIGN", blockColumns + QStringList{"BLKIMAGE image null"}},
        {"T6000SHEET",
         {"SHEETID bigint notnull =0", "SHEETNM nvarchar(255) notnull", "BXWDTH,BXHGHT bigint notnull =0",
          "SHTWD,SHTHT float notnull =0", "BXDISTH float notnull =0/BXDISHTH",
          "BXDISTV float notnull =0/BXDISHTV", "MAXBLOCK,SHEETTYPE bigint notnull =0",
          "SHEETDPI nvarchar(255) null", "SHEETOPTS,SHEETVALS nvarchar(max) null"},
         {"SHEETID"}},
        {"T6000QBANK",
         {"QNO,QID float notnull =0", "TESTID float null",
          "QUESTION,OPTION1,OPTION2,OPTION3,OPTION4,OPTION5,DESCR,INSTRIMG image null",
          "INSTRTXT,REMARK nvarchar(255) null", "SETNO bigint notnull =0", "TAGS nvarchar(max) null",
          "BANKID bigint notnull =0"}},
        {"T6001TEST",
         {"EXID bigint identity", "EXNO nvarchar(255) notnull", "BRANCHID bigint notnull =0",
          "EXSTDT,EXENDT datetime notnull", "EXTYPE nvarchar(255) notnull", "EXSERIES nvarchar(255) null",
          "EXNM nvarchar(255) notnull", "EXDUR nvarchar(255) null", "EXSTATUS bigint notnull =0",
          "EDETAILS,ECOUNTS,ESCORES,TOPERIDS,TOPERNM,TOPERGRP,TOPERMK,TESTGROUPS,TESTBRANCHES nvarchar(255) "
          "null",
          "QBMAPID bigint notnull =0", "PARA1,PARA2,PARA3,PARA4,PARA5 nvarchar(255) null",
          "EXINSTR,EXSETTINGS nvarchar(max) null", "TOPERRANK nvarchar(255) null"},
         {"EXID"}},
        {"T6002KEY",
         {"AID bigint identity", "EXID bigint notnull =0", "SHID bigint notnull =0/SHEETID",
          "BLOCKID nvarchar(255) notnull", "QNO,MQNO,QBID bigint notnull =0", "BOXX,BOXY float notnull =0",
          "HOR,VER bigint notnull =0", "RVAL,ANSKEY nvarchar(255) null",
          "BLOCKTYPE,QTID,TID1,TID2,TID3,TID4,TID5 bigint notnull =0",
          "TDETAILS1,TDETAILS2,TDETAILS3,TDETAILS4,TDETAILS5,QDETAILS,QCOUNTS,QSCORES,QOPTMRK,PARA1,PARA2,"
          "PARA3,"
          "PARA4,PARA5 nvarchar(255) null"},
         {"AID"}},
        {"T6003QTYPE",
         {"QTID bigint identity", "QTNAME nvarchar(255) notnull", "QTMODE float notnull =0",
          "QTTYPE nvarchar(255) null",
          "QTPOS,QTNEG,QTBON,QTPPOS,QTPNEG,QTPBON,QTFPOS,QTFNEG,QTFBON float notnull =0",
          "TOPQ,PARA1,PARA2,PARA3,PARA4,PARA5 nvarchar(255) null"},
         {"QTID"}},
        {"T6007GROUP",
         {"ExID,BatchNo bigint notnull =0", "BatchName nvarchar(255) null", "BranchID bigint notnull =0"}},
        {"T6008BRANCH", {"ExID,BranchID bigint notnull =0"}},
        {"T6009LINKQ",
         {"EXID,QNO,LQNO,QBID bigint notnull =0", "PARA1,PARA2,PARA3,PARA4,PARA5 nvarchar(255) null"}},
    };
    return tables;
}

} // namespace vendrel::test
