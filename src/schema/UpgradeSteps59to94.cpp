// Upgrade steps UPRC0059 to UPRC0094 of the data database.
//
// Every step runs inside the driver's transaction for that step: statements
// go through Database::execute (savepoints inside that transaction), and
// the first failure is handed back so that the driver undoes the whole step.

#include "schema/UpgradeStep.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "core/Utilities.h"
#include "schema/StepHelpers.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <cmath>
#include <optional>

namespace vendrel::schema {

namespace {

const QString kCrit4 = QStringLiteral("CRIT4");
const QString kDescr = QStringLiteral("DESCR");

// Replaces program setting id (CRIT1 to CRIT3 at 0) with its value in
// valueColumn: "CRIT4" up to version 71, "DESCR" from version 72 on.
Status replaceProgramSetting(const Connection& c, int id, const QString& name, const QString& valueColumn,
                             const QString& value)
{
    return steps::replaceSetting(c, id, name, value, 0, valueColumn);
}

Status insertReportRow(const Connection& c, int id, const QString& name, int crit1, int crit2, int crit3,
                       const QString& templateName)
{
    return steps::insertRow(c, {.mstid = 601,
                                .id = id,
                                .name = name,
                                .crit1 = double(crit1),
                                .crit2 = double(crit2),
                                .crit3 = double(crit3),
                                .valueColumn = kCrit4,
                                .value = templateName});
}

// One column of a table definition, in the Access type notation.
struct ColumnDef
{
    QString name;
    QString type;
    bool notNull = false;
};

// Creates a table whose key "ID" the engine numbers (constraint
// "PrimaryKey"), followed by the given columns.
Status createWithAutoKey(const Connection& c, const QString& table, const std::vector<ColumnDef>& columns)
{
    QStringList parts;
    parts << QStringLiteral("ID AUTOINCREMENT");
    for (const ColumnDef& col : columns)
        parts << col.name + QLatin1Char(' ') + col.type +
                     (col.notNull ? QStringLiteral(" NOT NULL") : QString());
    parts << QStringLiteral("CONSTRAINT PrimaryKey PRIMARY KEY (ID)");
    return steps::createTable(c, table, parts.join(QStringLiteral(", ")));
}

// The family S1<suffix> to S5<suffix>.
void addFamily(std::vector<ColumnDef>& cols, const QString& suffix, const QString& type)
{
    for (int i = 1; i <= 5; ++i)
        cols.push_back({QStringLiteral("S%1%2").arg(i).arg(suffix), type});
}

void addPrefixFamily(std::vector<ColumnDef>& cols, const QString& prefix, const QString& suffix,
                     const QString& type)
{
    for (int i = 1; i <= 5; ++i)
        cols.push_back({QStringLiteral("%1%2%3").arg(prefix).arg(i).arg(suffix), type});
}

const QString kText = QStringLiteral("TEXT(255)");
const QString kLong = QStringLiteral("LONG");
const QString kDouble = QStringLiteral("DOUBLE");
const QString kMemo = QStringLiteral("MEMO");

std::vector<ColumnDef> candidateColumns()
{
    std::vector<ColumnDef> c{{QStringLiteral("EID"), kLong, true},
                             {QStringLiteral("CID"), kText, true},
                             {QStringLiteral("EDETAIL"), kText},
                             {QStringLiteral("CDETAIL"), kText}};
    addFamily(c, QStringLiteral("ID"), kLong);
    addFamily(c, QStringLiteral("DETAIL"), kText);
    addFamily(c, QStringLiteral("MK"), kDouble);
    addFamily(c, QStringLiteral("Q"), kMemo);
    addFamily(c, QStringLiteral("SCORE"), kText);
    addFamily(c, QStringLiteral("COUNT"), kText);
    c.push_back({QStringLiteral("ECOUNT"), kText});
    c.push_back({QStringLiteral("EMK"), kDouble});
    for (const char* n : {"ESCORE", "ERANK", "ERANKNM", "ERANKMK", "ERANKGRP", "EGRANK"})
        c.push_back({QLatin1String(n), kText});
    for (int i = 1; i <= 5; ++i) {
        c.push_back({QStringLiteral("S%1RANK").arg(i), kText});
        c.push_back({QStringLiteral("S%1GRANK").arg(i), kText});
    }
    addFamily(c, QStringLiteral("RANKMK"), kText);
    addFamily(c, QStringLiteral("PARAMETER"), kText);
    c.push_back({QStringLiteral("FMK"), kDouble});
    addPrefixFamily(c, QStringLiteral("ERS"), QStringLiteral("MK"), kText);
    return c;
}

std::vector<ColumnDef> questionColumns()
{
    return {{QStringLiteral("EID"), kLong, true}, {QStringLiteral("EDETAIL"), kText},
            {QStringLiteral("QID"), kLong, true}, {QStringLiteral("MSID"), kLong},
            {QStringLiteral("QDETAIL"), kText},   {QStringLiteral("QCOUNT"), kText},
            {QStringLiteral("QSCORE"), kText},    {QStringLiteral("QTYPE"), kLong},
            {QStringLiteral("QANS"), kText},      {QStringLiteral("SID"), kLong},
            {QStringLiteral("SDETAIL"), kText},   {QStringLiteral("TID"), kLong},
            {QStringLiteral("TDETAIL"), kText}};
}

} // namespace

namespace detail {

// The read-values table of the data database; step 104 rebuilds it alike.
Status createDataTable(const Connection& c)
{
    const std::vector<ColumnDef> cols{
        {QStringLiteral("SHEETID"), kLong},    {QStringLiteral("FRMID"), kText},
        {QStringLiteral("STN"), kLong},        {QStringLiteral("STS"), kText},
        {QStringLiteral("C1N"), kLong},        {QStringLiteral("C1S"), kText},
        {QStringLiteral("C2N"), kLong},        {QStringLiteral("C2S"), kText},
        {QStringLiteral("C3N"), kLong},        {QStringLiteral("C3S"), kText},
        {QStringLiteral("FILENM"), kText},     {QStringLiteral("READTIME"), kText},
        {QStringLiteral("BLKNM"), kText},      {QStringLiteral("READVAL"), kText},
        {QStringLiteral("SHEETREADID"), kLong}};
    return createWithAutoKey(c, QStringLiteral("TBLDATA"), cols);
}

// Whole number of a settings value as Visual Basic's CInt takes it: halves
// go to the even neighbour; empty, non-numeric or out-of-range text gives none.
std::optional<int> toInt16(const QVariant& v)
{
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d);
    if (r < -32768 || r > 32767) return std::nullopt;
    return int(r);
}

// The value of program setting <id> read as a 16-bit whole number, the way a
// step reads it from the first row: no row, a Null or a value that is no such
// number is the step's failure, with the engine's own words for each.
Result<int> wholeNumberSetting(const Connection& c, int id)
{
    auto rs = database().openRecordset(
        QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=?"), c, {id});
    if (!rs) return rs.error();
    if (rs->eof()) {
        database().closeRecordset(*rs);
        return Error(3021,
                     QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                    "Requested operation requires a current record."));
    }
    const QVariant stored = rs->value(QStringLiteral("DESCR"));
    database().closeRecordset(*rs);
    if (stored.isNull()) return Error(94, QStringLiteral("Invalid use of Null"));
    const std::optional<int> number = toInt16(stored);
    if (!number) return Error(13, QStringLiteral("Type mismatch"));
    return *number;
}

} // namespace detail

QString svgEditorPath()
{
    // Where the editor's package puts it, when the search path finds none.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("inkscape"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/inkscape") : found;
}

namespace {

Status UPRC0059(const Connection& c)
{
    Status failure;
    const bool exists = database().tableExists(QStringLiteral("T604LINKQ"), c, &failure);
    STEP_TRY(failure);
    if (exists) STEP_TRY(database().execute(QStringLiteral("DROP TABLE T604LINKQ"), c));
    return steps::createTable(c, QStringLiteral("T604LINKQ"),
                              QStringLiteral("EXID LONG NOT NULL, QNO LONG NOT NULL, LQNO LONG NOT NULL, "
                                             "QID LONG NULL, REMARK TEXT(255) NULL, COMMENT MEMO NULL"));
}

Status UPRC0060(const Connection& c)
{
    return replaceProgramSetting(c, 46, QStringLiteral("CALCULATE R/W/L/C FOR ANALYSIS [0=NO;1=YES]"), kCrit4,
                                 QStringLiteral("1"));
}

Status UPRC0061(const Connection& c)
{
    return replaceProgramSetting(c, 47, QStringLiteral("DEFAULT SHEET DPI"), kCrit4, QStringLiteral("100"));
}

Status UPRC0062(const Connection& c)
{
    return UPRC0061(c);
}

Status UPRC0063(const Connection& c)
{
    return steps::alterColumn(c, QStringLiteral("T603ANSWER"), QStringLiteral("BASICANS"), kText);
}

Status UPRC0064(const Connection& c)
{
    STEP_TRY(createWithAutoKey(c, QStringLiteral("CANDIDATE"), candidateColumns()));
    STEP_TRY(createWithAutoKey(c, QStringLiteral("QUESTION"), questionColumns()));
    return detail::createDataTable(c);
}

Status UPRC0065(const Connection& c)
{
    STEP_TRY(database().execute(
        QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=601 AND CRIT1=2 AND CRIT3=1 AND ID=3"), c));
    return insertReportRow(c, 3, QStringLiteral("Topic Wise Mark List"), 2, 0, 1,
                           QStringLiteral("6TOPICWISE"));
}

Status UPRC0066(const Connection& c)
{
    return replaceProgramSetting(c, 48, QStringLiteral("CANDIDATE FIELD CAPTIONS"), kCrit4,
                                 QStringLiteral("CANDIDATE ID,CANDIDATE NAME,FATHER,GROUP,OTHER"));
}

Status UPRC0067(const Connection& c)
{
    STEP_TRY(
        database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=601 AND CRIT1=6 AND ID=1"), c));
    STEP_TRY(insertReportRow(c, 1, QStringLiteral("Brief Chart"), 6, 0, 0, QStringLiteral("6CHART")));
    STEP_TRY(
        database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=601 AND CRIT1=7 AND ID=1"), c));
    return insertReportRow(c, 1, QStringLiteral("Answer Key"), 7, 0, 0, QStringLiteral("6ANSWERKEY"));
}

Status UPRC0068(const Connection&)
{
    return {};
}

Status UPRC0069(const Connection& c)
{
    STEP_TRY(database().execute(
        QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=607 AND ID IN (11,12,13,14,15,16)"), c));
    static const char* const titles[] = {"UNIT", "CHAPTER", "TOPIC", "CATEGORY", "LEVEL", "TYPE"};
    for (int i = 0; i < 6; ++i)
        STEP_TRY(steps::insertRow(c, {.mstid = 607,
                                      .id = 11 + i,
                                      .name = QStringLiteral("FILTER %1 TITLE").arg(i + 1),
                                      .crit1 = 0,
                                      .crit2 = 0,
                                      .crit3 = 0,
                                      .valueColumn = kCrit4,
                                      .value = QLatin1String(titles[i])}));
    return {};
}

// A whole-number location ID of the older location list, or none.
std::optional<int> locationId(const QVariant& v)
{
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) return std::nullopt;
    return int(d);
}

// A question-bank location row: its name, the name of its database and the
// folder of that database.
Status insertLocation(const Connection& c, int id, const QString& name, const QString& databaseName,
                      const QString& folder)
{
    return database().execute(
        QStringLiteral("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,DESCR) "
                       "VALUES (?,?,701,0,0,0,?,?)"),
        c, {id, name, databaseName, folder});
}

Status UPRC0070(const Connection& c)
{
    RunState& rs = runState();
    // Stored relative to the program folder, so that a copied or moved
    // program folder backs up into its own RESOURCE folder.
    STEP_TRY(replaceProgramSetting(
        c, 49, QStringLiteral("BACKUP FOLDER PATH"), kCrit4,
        relativeToProgramFolder(withSlash(rs.appPath) + QStringLiteral("RESOURCE/"), rs.appPath)));

    // The locations of the older list in the branch database become location
    // rows of the data database. The values reach the statements as values,
    // so a name with an apostrophe is kept whole; an ID that is no whole
    // number cannot name a location and stops the step, as a branch database
    // without the list does.
    int written = 0;
    const Connection& branch = rs.branchConnection;
    if (branch.isOpen()) {
        auto sub = database().openRecordset(QStringLiteral("SELECT * FROM TBLSUB ORDER BY ID"), branch);
        if (!sub) return sub.error();
        for (sub->moveFirst(); !sub->eof(); sub->moveNext()) {
            const QVariant stored = sub->value(QStringLiteral("ID"));
            const std::optional<int> id = locationId(stored);
            if (!id)
                return Error(13, QStringLiteral("Type mismatch: the ID \"%1\" of TBLSUB is no whole number.")
                                     .arg(stored.isNull() ? QStringLiteral("Null") : stored.toString()));
            STEP_TRY(database().execute(
                QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=701 AND ID IN (%1)").arg(*id), c));
            // A Null field of the list stands in the row as empty text.
            const auto field = [&](const char* name) {
                const QString v = sub->text(QLatin1String(name));
                return v.isNull() ? QStringLiteral("") : v;
            };
            STEP_TRY(insertLocation(c, *id, field("NAME"), field("DBNM"), field("DB")));
            ++written;
        }
    }
    if (written > 0) return {};
    STEP_TRY(database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=701 AND ID IN (1)"), c));
    // A data database on a server is shared by every station, each with a
    // program folder of its own: the default location names the data folder
    // of whichever station opens it, not the one of the station that made it.
    return insertLocation(c, 1, QStringLiteral("ALL SUBJECT"), QStringLiteral("DBQBANK"),
                          c.isServer() ? relativeToProgramFolder(rs.GDATAPATH, rs.appPath) : rs.GDATAPATH);
}

Status UPRC0071(const Connection& c)
{
    return replaceProgramSetting(c, 50, QStringLiteral("CALCULATE MAXIMUM MARKS USING [0=POSITIVE;1=BONUS]"),
                                 kCrit4, QStringLiteral("0"));
}

Status UPRC0072(const Connection& c)
{
    STEP_TRY(
        database().execute(QStringLiteral("UPDATE T000MASTER SET DESCR=CRIT4 WHERE MSTID IN (602,607)"), c));
    STEP_TRY(
        database().execute(QStringLiteral("UPDATE T000MASTER SET CRIT4=NULL WHERE MSTID IN (602,607)"), c));
    STEP_TRY(replaceProgramSetting(c, 50, QStringLiteral("SET MINIMUM MARKS [0=NO;1=YES,MARKS]"), kDescr,
                                   QStringLiteral("0,0")));
    return replaceProgramSetting(c, 51, QStringLiteral("SAVE SHEETS AS JPG AFTER READ [0=NO;1=YES]"), kDescr,
                                 QStringLiteral("0"));
}

Status UPRC0073(const Connection& c)
{
    return steps::renameSetting(c, 42, QStringLiteral("COLOR TO B/W THRESHOLD [1-255]"));
}

Status UPRC0074(const Connection& c)
{
    return replaceProgramSetting(c, 52, QStringLiteral("SHEET EXPORT TYPE [0=COREL;1=SVG]"), kDescr,
                                 QStringLiteral("0"));
}

Status UPRC0075(const Connection& c)
{
    return replaceProgramSetting(c, 52, QStringLiteral("SHEET EXPORT TYPE [0=SVG;1=OTHER]"), kDescr,
                                 QStringLiteral("0"));
}

Status UPRC0076(const Connection& c)
{
    return steps::renameSetting(c, 23, QStringLiteral("EXPORT TO[0=CSV;1=Excel;2=Access;3,4=dBase;5=XML]"));
}

Status UPRC0077(const Connection& c)
{
    return steps::renameSetting(c, 30, QStringLiteral("STORE IMAGES[0=NO;1=DATABASE+FOLDER;2=FOLDER]"));
}

Status UPRC0078(const Connection& c)
{
    return replaceProgramSetting(c, 53, QStringLiteral("AUTO ACCEPT SKEWED SHEETS"), kDescr,
                                 QStringLiteral("0"));
}

Status UPRC0079(const Connection& c)
{
    return replaceProgramSetting(c, 54, QStringLiteral("INKSCAPE PROGRAM PATH"), kDescr, svgEditorPath());
}

Status UPRC0080(const Connection& c)
{
    STEP_TRY(
        steps::renameSetting(c, 43, QStringLiteral("DISPLAY READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP]")));
    return steps::renameSetting(c, 53, QStringLiteral("AUTO ACCEPT SKEWED SHEETS [0=NO;1=YES]"));
}

Status UPRC0081(const Connection& c)
{
    return replaceProgramSetting(c, 55, QStringLiteral("DEFAULT READ MODE [0=AUTO;1=ALERT;2=MANUAL]"), kDescr,
                                 QStringLiteral("1"));
}

Status UPRC0082(const Connection& c)
{
    QString server = QSysInfo::machineHostName().left(50);
    if (server.isEmpty()) server = QStringLiteral(".");
    return replaceProgramSetting(c, 56, QStringLiteral("SQL SERVER CREDENTIALS [SERVER,LOGIN,PASSWORD]"),
                                 kDescr, server + QStringLiteral(",USERNAME,PASSWORD"));
}

Status UPRC0083(const Connection& c)
{
    STEP_TRY(
        database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=602 AND ID IN (57,58)"), c));
    const QString insert = QStringLiteral("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,DESCR) "
                                          "VALUES (?,?,602,0,0,0,?)");
    STEP_TRY(database().execute(
        insert, c, {57, QStringLiteral("CONTINUES READING [0=NO;1=YES,PREFIX]"), QStringLiteral("0")}));
    return database().execute(
        insert, c, {58, QStringLiteral("UPLOAD DATA ON SERVER [0=NO;1=YES]"), QStringLiteral("0")});
}

Status UPRC0084(const Connection& c)
{
    return replaceProgramSetting(c, 59, QStringLiteral("CHECK INDEX IN REVERSE(LT,RT,LB,RB) [0=NO;1=YES]"),
                                 kDescr, QStringLiteral("0,0,0,0"));
}

Status UPRC0085(const Connection& c)
{
    return replaceProgramSetting(c, 60, QStringLiteral("SEARCH MARGIN[0=DEFAULT](LTx,y,RTx,y,LBx,y,RBx,y)"),
                                 kDescr, QStringLiteral("0,0,0,0,0,0,0,0"));
}

Status UPRC0086(const Connection& c)
{
    STEP_TRY(steps::renameSetting(c, 7, QStringLiteral("KEY1 LENGTH [0-50]")));
    return steps::renameSetting(c, 13, QStringLiteral("KEY2 LENGTH [0-50]"));
}

Status UPRC0087(const Connection& c)
{
    return steps::renameSetting(c, 59, QStringLiteral("CHECK INDEX IN VERTICAL(LT,RT,LB,RB) [0=NO;1=YES]"));
}

Status UPRC0088(const Connection&)
{
    return {};
}

Status UPRC0089(const Connection& c)
{
    return steps::replaceSetting(c, 17, QStringLiteral("OPTIONS IN EXCEL QBANK (4 OR 5)"),
                                 QStringLiteral("5"), 0, kDescr, 607);
}

Status UPRC0090(const Connection& c)
{
    return replaceProgramSetting(c, 61, QStringLiteral("EXPORT PHOTO LINK IN EXCEL [0=NO;1=YES]"), kDescr,
                                 QStringLiteral("0"));
}

Status UPRC0091(const Connection& c)
{
    // The lower skip threshold starts at half the response threshold, which
    // must be there and a whole number.
    const Result<int> threshold = detail::wholeNumberSetting(c, 5);
    if (!threshold) return threshold.error();
    const int half = int(std::nearbyint(*threshold / 2.0));
    STEP_TRY(database().execute(
        QStringLiteral("UPDATE T000MASTER SET NAME=?, DESCR=COALESCE(DESCR,'') || ? "
                       "WHERE MSTID=602 AND ID=6"),
        c, {QStringLiteral("SKIP THRESHOLD (UPPER,LOWER) [0-100]"), QStringLiteral(",%1").arg(half)}));
    return replaceProgramSetting(c, 62, QStringLiteral("READ/SORT FROM SUB FOLDERS [0=NO;1=YES,PREFIX]"),
                                 kDescr, QStringLiteral("0"));
}

Status UPRC0092(const Connection& c)
{
    return replaceProgramSetting(c, 63, QStringLiteral("SHEET EXPORT COUNTS [0=ALL;TOP N]"), kDescr,
                                 QStringLiteral("0"));
}

Status UPRC0093(const Connection& c)
{
    STEP_TRY(steps::renameSetting(c, 57, QStringLiteral("CONTINUOUS READING [0=NO;1=YES,PREFIX]")));
    return steps::renameSetting(c, 60, QStringLiteral("SEARCH MARGIN(0=DEFAULT)[LTx,y,RTx,y,LBx,y,RBx,y]"));
}

Status UPRC0094(const Connection& c)
{
    // A new empty table with the reading blocks' columns as they are declared,
    // keys and constraints included ("CREATE TABLE ... AS SELECT" keeps
    // neither: SQLite takes its column types from the values, PostgreSQL
    // drops keys, defaults and NOT NULL).
    if (c.isServer()) {
        STEP_TRY(
            database().execute(QStringLiteral("CREATE TABLE T600OTHER (LIKE T600BLOCK INCLUDING ALL)"), c));
    } else {
        auto declared =
            steps::firstValue(c, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' "
                                                "AND name='T600BLOCK' COLLATE NOCASE"));
        if (!declared) return declared.error();
        if (!declared->has_value()) return Error(-1, QStringLiteral("The table T600BLOCK does not exist."));
        // The statement that made the block table, under the new table's name.
        static const QRegularExpression head(
            QStringLiteral(R"(^\s*CREATE\s+TABLE\s+("[^"]+"|\[[^\]]+\]|`[^`]+`|[A-Za-z0-9_]+)\s*\()"),
            QRegularExpression::CaseInsensitiveOption);
        QString sql = (*declared)->toString();
        const QRegularExpressionMatch m = head.match(sql);
        if (!m.hasMatch()) return Error(-1, QStringLiteral("The declaration of T600BLOCK cannot be read."));
        sql.replace(0, m.capturedLength(), QStringLiteral("CREATE TABLE T600OTHER ("));
        STEP_TRY(database().execute(sql, c));
    }
    STEP_TRY(steps::addColumn(c, QStringLiteral("T600OTHER"), QStringLiteral("BLKOPTS"), kMemo));
    return steps::addColumn(c, QStringLiteral("T600OTHER"), QStringLiteral("BLKVALS"), kMemo);
}

} // namespace

void registerSteps59to94(StepTable& table)
{
    table.add(59, UPRC0059);
    table.add(60, UPRC0060);
    table.add(61, UPRC0061);
    table.add(62, UPRC0062);
    table.add(63, UPRC0063);
    table.add(64, UPRC0064);
    table.add(65, UPRC0065);
    table.add(66, UPRC0066);
    table.add(67, UPRC0067);
    table.add(68, UPRC0068);
    table.add(69, UPRC0069);
    table.add(70, UPRC0070);
    table.add(71, UPRC0071);
    table.add(72, UPRC0072);
    table.add(73, UPRC0073);
    table.add(74, UPRC0074);
    table.add(75, UPRC0075);
    table.add(76, UPRC0076);
    table.add(77, UPRC0077);
    table.add(78, UPRC0078);
    table.add(79, UPRC0079);
    table.add(80, UPRC0080);
    table.add(81, UPRC0081);
    table.add(82, UPRC0082);
    table.add(83, UPRC0083);
    table.add(84, UPRC0084);
    table.add(85, UPRC0085);
    table.add(86, UPRC0086);
    table.add(87, UPRC0087);
    table.add(88, UPRC0088);
    table.add(89, UPRC0089);
    table.add(90, UPRC0090);
    table.add(91, UPRC0091);
    table.add(92, UPRC0092);
    table.add(93, UPRC0093);
    table.add(94, UPRC0094);
}

} // namespace vendrel::schema
