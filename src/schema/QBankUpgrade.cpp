/*
 * Brings a question bank database up to the current bank version. upgradeQuestionBank reads the
 * recorded version from T000MASTER (MSTID=700, ID=0), runs each later step by its name and records
 * it in the same transaction. The steps look at column types and existing rows first and change
 * only what differs. They also depend on runState(): step 1 takes the bank's ID and name from it,
 * step 2 the open data connection, so both must be set before the upgrade starts.
 */
#include "schema/QBankUpgrade.h"
#include "platform/Errors.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "platform/db/AccessTableDefinition.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "schema/StepHelpers.h"

#include <cmath>
#include <functional>
#include <optional>

namespace vendrel::schema {

namespace {

// Raising this needs a matching name in bankStep, or the upgrade ends with "Procedure ... not
// found".
constexpr int kCurrentBankVersion = 2;

// Column type codes as the bank's columns are tested: variable-length text
// and long text.
constexpr int adVarWChar = 202;
constexpr int adLongVarWChar = 203;

// Separators of the text built by preferenceString: kBar stands around the items, kMark between an
// item's number and its value.
const QChar kBar(0x00A6);
const QChar kMark(0x00A1);

Error missingItem(const QString& name)
{
    return errors::itemNotFound(name);
}

// Type code and defined size of one column, read from the engine's catalogue.
struct ColumnType
{
    int type = 0;  // adVarWChar, adLongVarWChar or 0 for anything else
    int size = -1; // defined size of a text column; -1 when unbounded
};

// Works on the type text as it was declared, which SQLite keeps unchanged. "varchar(50)" gives
// adVarWChar with size 50, "TEXT(255)" gives adVarWChar with 255, plain "TEXT" gives
// adLongVarWChar, and "INTEGER" gives type 0.
ColumnType fromSqliteType(const QString& declared)
{
    const QString t = declared.trimmed().toUpper();
    const int open = int(t.indexOf(QLatin1Char('(')));
    const QString base = (open >= 0 ? t.left(open) : t).trimmed();
    int size = -1;
    if (open >= 0) {
        bool ok = false;
        // For "TEXT(255)" the brackets are at 4 and 8, so 8 - 4 - 1 = 3 characters are read.
        // Anything that is not a whole number leaves the size at -1.
        const int n = t.mid(open + 1, t.indexOf(QLatin1Char(')')) - open - 1).trimmed().toInt(&ok);
        if (ok) size = n;
    }
    if (base.contains(QLatin1String("CHAR")) || (base == QLatin1String("TEXT") && open >= 0))
        return {adVarWChar, size};
    if (base == QLatin1String("TEXT") || base == QLatin1String("MEMO") || base == QLatin1String("CLOB") ||
        base == QLatin1String("LONGTEXT"))
        return {adLongVarWChar, -1};
    return {};
}

Result<ColumnType> columnType(const Connection& c, const QString& table, const QString& column)
{
    if (c.isServer()) {
        auto q = database().query(
            QStringLiteral("SELECT data_type, character_maximum_length FROM information_schema.columns "
                           "WHERE table_schema = current_schema() AND lower(table_name) = lower(?) "
                           "AND lower(column_name) = lower(?)"),
            c, {table, column});
        if (!q) return q.error();
        if (q->eof()) return missingItem(column);
        const QString type = q->value(0).toString();
        // The catalogue gives Null as the length of a character varying column declared without
        // one; that becomes -1.
        if (type == QLatin1String("character varying") || type == QLatin1String("character"))
            return ColumnType{adVarWChar, q->value(1).isNull() ? -1 : q->value(1).toInt()};
        if (type == QLatin1String("text")) return ColumnType{adLongVarWChar, -1};
        return ColumnType{};
    }
    const QString ident = SqlDialect::ident(table);
    if (ident.isEmpty()) return Error(-1, QStringLiteral("Invalid table name: %1").arg(table));
    // Each row of table_info describes one column, with the name at index 1 and the declared type
    // at index 2.
    auto q = database().query(QStringLiteral("PRAGMA table_info(%1)").arg(ident), c);
    if (!q) return q.error();
    bool anyColumn = false;
    for (; !q->eof(); q->moveNext()) {
        anyColumn = true;
        if (q->value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            return fromSqliteType(q->value(2).toString());
    }
    // SQLite answers table_info for an unknown table with no rows instead of an error, so an empty
    // answer is what reveals a missing table.
    if (!anyColumn) return Error(-1, QStringLiteral("no such table: %1").arg(table));
    return missingItem(column);
}

// True for bounded text only. A long text column gives false like a number does, so the steps
// convert it to TEXT(255) as well.
Result<bool> isTextColumn(const Connection& c, const QString& table, const QString& column)
{
    auto t = columnType(c, table, column);
    if (!t) return t.error();
    return t->type == adVarWChar;
}

// Asks for exactly 255: a shorter, longer or unbounded column gives false and is then changed by
// the caller.
Result<bool> hasSize255(const Connection& c, const QString& table, const QString& column)
{
    auto t = columnType(c, table, column);
    if (!t) return t.error();
    return t->size == 255;
}

// Changes the columns one after another and has no transaction of its own; the one opened by
// runStep undoes the earlier columns when a later one fails.
Status widen(const Connection& c, const QString& table, std::initializer_list<const char*> columns,
             const QString& type = QStringLiteral("TEXT(255)"))
{
    for (const char* col : columns)
        STEP_TRY(database().changeColumnType(table, QLatin1String(col), type, c));
    return {};
}

// The table name goes into the SQL as written, so it must be a fixed name from the code.
Result<bool> tableIsEmpty(const Connection& c, const QString& table)
{
    auto rs = database().query(QStringLiteral("SELECT TOP 1 * FROM ") + table, c);
    if (!rs) return rs.error();
    const bool empty = rs->eof();
    database().closeRecordset(*rs);
    return empty;
}

// Whether a column exists; a failure of the test is the helper's own.
Result<bool> columnExists(const Connection& c, const QString& table, const QString& column)
{
    // A failed test must not read as "absent", or the caller would try to add a column that may be
    // there already.
    Status failure;
    const bool found = database().columnExists(table, column, c, &failure);
    if (!failure) return failure.error();
    return found;
}

Status addTextColumn(const Connection& c, const QString& table, const QString& column)
{
    return database().execute(
        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
            .arg(table, column,
                 AccessTableDefinition::sqlColumnType(QStringLiteral("TEXT(255)"), c.engine())),
        c);
}

Status bankStep1(const Connection& q)
{
    const QString bank = QStringLiteral("T701BANK");
    auto text = isTextColumn(q, bank, QStringLiteral("UNITID"));
    if (!text) return text.error();
    // UNITID stands for the whole group: the other six columns are not tested, only changed along
    // with it.
    if (!*text)
        STEP_TRY(widen(q, bank, {"UNITID", "CHAPID", "TOPICID", "QCATID", "QLEVELID", "QTYPEID", "RQID"}));
    auto remark = hasSize255(q, bank, QStringLiteral("REMARK"));
    if (!remark) return remark.error();
    auto file = hasSize255(q, bank, QStringLiteral("FILNM"));
    if (!file) return file.error();
    if (!*remark || !*file) STEP_TRY(widen(q, bank, {"REMARK", "FILNM"}));

    // A bank without questions yet belongs to the location it is opened for.
    auto empty = tableIsEmpty(q, bank);
    if (!empty) return empty.error();
    if (*empty) {
        const RunState& rs = runState();
        auto loc = database().openRecordset(
            QStringLiteral("SELECT * FROM t000MASTER WHERE MSTID=701 AND ID=?"), q, {rs.GQBANKID});
        if (!loc) return loc.error();
        const bool missing = loc->eof();
        database().closeRecordset(*loc);
        if (missing)
            STEP_TRY(
                database().execute(QStringLiteral("INSERT INTO t000MASTER (ID,NAME,MSTID) VALUES (?,?,701)"),
                                   q, {rs.GQBANKID, rs.GQBANKNAME}));
        // Points the rows of these seven... lists at this bank by its ID, replacing whatever CRIT1
        // held.
        STEP_TRY(database().execute(
            QStringLiteral("UPDATE t000MASTER SET CRIT1=? WHERE MSTID IN (702,703,704,705,706,707)"), q,
            {rs.GQBANKID}));
    }

    const QString paperPlans = QStringLiteral("T702SPECS");
    text = isTextColumn(q, paperPlans, QStringLiteral("UNITID"));
    if (!text) return text.error();
    if (!*text)
        STEP_TRY(widen(q, paperPlans, {"UNITID", "CHAPID", "TOPICID", "QCATID", "QLEVELID", "QTYPEID"}));
    text = isTextColumn(q, paperPlans, QStringLiteral("QCOUNT"));
    if (!text) return text.error();
    // QCOUNT has to be text before the split below, which cuts it at a comma.
    if (!*text) STEP_TRY(widen(q, paperPlans, {"QCOUNT"}));

    file = hasSize255(q, QStringLiteral("T703SELECT"), QStringLiteral("FILNM"));
    if (!file) return file.error();
    if (!*file) STEP_TRY(widen(q, QStringLiteral("T703SELECT"), {"FILNM"}));

    // "count,required" in QCOUNT becomes QCOUNT "count" and RQID "required".
    auto has = columnExists(q, paperPlans, QStringLiteral("RQID"));
    if (!has) return has.error();
    // The missing RQID column is the sign that the split has not been done; once the column
    // exists, QCOUNT is left alone.
    if (!*has) {
        STEP_TRY(addTextColumn(q, paperPlans, QStringLiteral("RQID")));
        // RQID must be filled first, because the next statement cuts its source off. With "10,5"
        // the comma is at 3: RQID takes the text from position 4, "5", and QCOUNT then keeps the
        // first 2 characters, "10". Rows without a comma keep QCOUNT and get no RQID here.
        STEP_TRY(
            database().execute(QStringLiteral("UPDATE T702SPECS SET RQID=SUBSTR(QCOUNT,INSTR(QCOUNT,',')+1) "
                                              "WHERE INSTR(QCOUNT,',')>0"),
                               q));
        STEP_TRY(database().execute(
            QStringLiteral("UPDATE T702SPECS SET QCOUNT=SUBSTR(QCOUNT,1,INSTR(QCOUNT,',')-1) "
                           "WHERE INSTR(QCOUNT,',')>0"),
            q));
    }
    for (const char* col : {"REMARK", "FILNM"}) {
        has = columnExists(q, paperPlans, QLatin1String(col));
        if (!has) return has.error();
        if (!*has) STEP_TRY(addTextColumn(q, paperPlans, QLatin1String(col)));
    }

    auto descr = columnType(q, QStringLiteral("t000MASTER"), QStringLiteral("DESCR"));
    if (!descr) return descr.error();
    // The type of DESCR decides for the whole group: when it is long text already, NAME and CRIT4
    // to CRIT6 are not looked at.
    if (descr->type != adLongVarWChar) {
        STEP_TRY(widen(q, QStringLiteral("t000MASTER"), {"NAME", "CRIT4", "CRIT5", "CRIT6"}));
        STEP_TRY(widen(q, QStringLiteral("t000MASTER"), {"DESCR"}, QStringLiteral("MEMO")));
    }
    return {};
}

// "¦" then "S", the number in at least three digits, "¡" and the value of
// each row, every item followed by "¦"; empty for no rows.
QString preferenceString(Recordset& rs)
{
    // Rows with ID 7 and value "A", then ID 12 and value "B", give "¦S007¡A¦S012¡B¦". The items
    // follow the order of the recordset, so the query has to sort it.
    QString text;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        text +=
            QLatin1Char('S') +
            QStringLiteral("%1").arg(rs.value(QStringLiteral("ID")).toLongLong(), 3, 10, QLatin1Char('0')) +
            kMark + rs.text(QStringLiteral("DESCR")) + kBar;
    // No rows give the empty text, which the blueprints store as such (not Null).
    return text.isEmpty() ? QStringLiteral("") : kBar + text;
}

// Works across two databases: settings come from the data connection (MSTID=607) and are added to
// the bank (MSTID=700) where their ID is missing. The bank's preference text is then rebuilt from
// its own rows, so the copying must be finished first.
Status bankStep2(const Connection& q)
{
    // ID 0 is left out because in the bank's MSTID=700 group that row holds the version record,
    // not a setting.
    auto settings = database().openRecordset(
        QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=607 AND ID<>0"), runState().dataConnection);
    if (!settings) return settings.error();
    auto prefs =
        database().openRecordset(QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=700 AND ID<>0"), q);
    if (!prefs) return prefs.error();
    static const char* const copied[] = {"CRIT1", "CRIT2", "CRIT3", "CRIT4", "CRIT5",
                                         "CRIT6", "DT1",   "DT2",   "DESCR"};
    for (settings->moveFirst(); !settings->eof(); settings->moveNext()) {
        const QVariant id = settings->value(QStringLiteral("ID"));
        // Each search goes back to the first row, since the previous round left the recordset
        // elsewhere. A setting found in the bank keeps the bank's own values.
        prefs->moveFirst();
        if (prefs->find(QStringLiteral("ID"), id)) continue;
        // A setting the bank does not know yet starts with the data database's value.
        prefs->addNew();
        bool ok = prefs->setValue(QStringLiteral("ID"), id) &&
                  prefs->setValue(QStringLiteral("NAME"), settings->value(QStringLiteral("NAME"))) &&
                  prefs->setValue(QStringLiteral("MSTID"), 700);
        for (const char* col : copied) {
            if (!ok) break;
            ok = prefs->setValue(QLatin1String(col), settings->value(QLatin1String(col)));
        }
        if (!ok) {
            // Drops the half-filled new row, so that it is not left pending in the recordset.
            prefs->cancelBatch();
            return missingItem(QStringLiteral("T000MASTER"));
        }
        STEP_TRY(prefs->updateBatch());
    }
    database().closeRecordset(*prefs);
    database().closeRecordset(*settings);

    // IDs 11 to 16 are copied like the others above but stay out of the combined text.
    auto items = database().openRecordset(
        QStringLiteral("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=700 AND ID NOT IN "
                       "(11,12,13,14,15,16) AND ID<>0 ORDER BY ID"),
        q);
    if (!items) return items.error();
    const QString text = preferenceString(*items);
    database().closeRecordset(*items);
    return database().execute(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=708 AND ID<>0"), q,
                              {text});
}

// Runs one step in a transaction; a failure undoes it and is reported under the step's name.
Status runStep(const char* name, Status (*body)(const Connection&), const Connection& q)
{
    // Empties the failure record before the step, so that one found after a failure belongs to
    // this step and not to earlier work.
    database().takeSchemaFailure();
    TransactionGuard guard(q);
    // The body runs only inside an active transaction; otherwise the guard's own error becomes the
    // result and is reported in the same way.
    Status st = guard.active() ? body(q) : Status(guard.error());
    if (st.ok() && !guard.commit()) st = guard.error();
    if (st.ok()) return {};
    guard.rollback();
    QString procedure = QLatin1String(name);
    // A failing schema test is reported under its own name.
    if (auto helper = database().takeSchemaFailure()) procedure = helper->procedure;
    // The heading tells the two cases apart: a failure of the step itself names the step, as in
    // "QPG CMU FAILED AT PROCEDURE: QPGUP0001", while a recorded helper failure names the helper
    // after "TERMINATING AT PROCEDURE: ".
    const QString head = procedure == QLatin1String(name) ? QStringLiteral("QPG CMU FAILED AT PROCEDURE: ")
                                                          : QStringLiteral("TERMINATING AT PROCEDURE: ");
    return Error(st.error().number, head + procedure + QLatin1Char('\r') + st.error().description);
}

using BankStep = std::function<Status(const Connection&)>;

// The steps of the bank's chain by name.
std::optional<BankStep> bankStep(const QString& name)
{
    // The names must match those upgradeQuestionBank builds from the version number. The public
    // functions are returned, not the bare bodies, so each step keeps runStep's transaction and
    // error text.
    if (name == QLatin1String("QPGUP0001")) return BankStep(addBankColumnsAndLocation);
    if (name == QLatin1String("QPGUP0002")) return BankStep(copyPaperSettingsToBank);
    return std::nullopt;
}

} // namespace

Status addBankColumnsAndLocation(const Connection& bank)
{
    return runStep("QPGUP0001", bankStep1, bank);
}

Status copyPaperSettingsToBank(const Connection& bank)
{
    return runStep("QPGUP0002", bankStep2, bank);
}

Status upgradeQuestionBank(const Connection& bank)
{
    // Heads the errors that arise outside a step. Errors from a step already carry runStep's
    // heading and are returned unchanged below.
    auto fail = [](const Error& e) {
        return Status(Error(e.number, QStringLiteral("QPG CMU FAILED!") + QLatin1Char('\r') + e.description));
    };
    auto rs = database().openRecordset(
        QStringLiteral("SELECT CRIT1 FROM T000MASTER WHERE MSTID=700 AND ID=0"), bank);
    if (!rs) return fail(rs.error());
    int version = 0;
    // A bank without a version row counts as version 0 and gets every step. The row is inserted
    // here because the UPDATE after each step needs it to exist.
    if (rs->eof()) {
        database().closeRecordset(*rs);
        const Status st = database().execute(QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1) "
                                                            "VALUES(0,'DATABSE UPDATES',700,0)"),
                                             bank);
        if (!st) return fail(st.error());
    } else {
        bool ok = false;
        // CRIT1 is read through text, so an empty or non-numeric value ends in a type mismatch
        // instead of passing for version 0.
        const double v = rs->value(QStringLiteral("CRIT1")).toString().trimmed().toDouble(&ok);
        database().closeRecordset(*rs);
        // The range is checked before the conversion to int, which is undefined for a double that
        // does not fit.
        if (!ok || v < -2147483648.0 || v > 2147483647.0) return fail(errors::typeMismatch());
        version = int(std::nearbyint(v));
    }

    // Version 0 runs steps 1 and 2, version 1 runs step 2 only, and version 2 or above runs
    // nothing. Each round commits by itself, so step 1 stays recorded when step 2 fails.
    for (int n = version + 1; n <= kCurrentBankVersion; ++n) {
        const QString name = QStringLiteral("QPGUP%1").arg(n, 4, 10, QLatin1Char('0'));
        const std::optional<BankStep> step = bankStep(name);
        if (!step) return fail(Error(-1, QStringLiteral("Procedure %1 not found").arg(name)));
        // The step and its version record stand or fall together.
        TransactionGuard guard(bank);
        if (!guard.active()) return fail(guard.error());
        // The step opens its own guard through runStep inside this one. Returning here skips both
        // the version record and the commit.
        if (Status done = (*step)(bank); !done) return done;
        const Status st = database().execute(
            QStringLiteral("UPDATE T000MASTER SET CRIT1=%1 WHERE MSTID=700 AND ID=0").arg(n), bank);
        if (!st) return fail(st.error());
        if (!guard.commit()) return fail(guard.error());
    }
    return {};
}

} // namespace vendrel::schema
