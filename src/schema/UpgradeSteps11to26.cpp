/*
 * Takes a data database from version 10 to 26, mostly by rewriting settings rows in T000MASTER and
 * adjusting a few tables. registerSteps11to26 enters the functions in the step table, and the
 * driver calls them in ascending order, each in its own transaction. Later steps build on earlier
 * ones: IDs freed or filled by one step are reused or replaced by the next, so neither their order
 * nor their row numbers can be changed singly. A step stops at its first failing statement and
 * returns that error.
 */
#include "schema/StepHelpers.h"
#include "schema/UpgradeStep.h"

#include "core/Database.h"
#include "core/Registry.h"
#include "core/RunState.h"

namespace vendrel::schema {

namespace {

using namespace steps;

// A row of T000MASTER as the steps insert it: MSTID, ID, NAME, CRIT1, CRIT2, CRIT3, CRIT4 (null: not
// written).
struct Row
{
    int mstid;
    int id;
    const char* name;
    // Kept as whole numbers for short tables of rows; insert widens them to the doubles that
    // MasterRow holds.
    int crit1, crit2, crit3;
    const char* crit4;
};

Status insert(const Connection& db, const Row& r)
{
    // Without a crit4 the value column stays unnamed and CRIT4 is left out of the INSERT. An empty
    // text is different: it would be written as a value.
    if (!r.crit4)
        return insertRow(db, {.mstid = r.mstid,
                              .id = r.id,
                              .name = QString::fromUtf8(r.name),
                              .crit1 = double(r.crit1),
                              .crit2 = double(r.crit2),
                              .crit3 = double(r.crit3)});
    return insertRow(db, {.mstid = r.mstid,
                          .id = r.id,
                          .name = QString::fromUtf8(r.name),
                          .crit1 = double(r.crit1),
                          .crit2 = double(r.crit2),
                          .crit3 = double(r.crit3),
                          .valueColumn = QStringLiteral("CRIT4"),
                          .value = QString::fromUtf8(r.crit4)});
}

// Shared by steps 23 and 25. It takes no connection, so the removals are not part of the step's
// transaction and a rollback does not bring the values back. It reports success in each case.
Status deleteOnlineBranchValues()
{
    // Deleting an absent value is no error.
    Registry::remove(QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\INSTID"));
    Registry::remove(QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\INSTST"));
    Registry::remove(QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\INSTNM"));
    return {};
}

Status UPRC0011(const Connection& db)
{
    // Both rows are removed before they are written, so rows already holding IDs 23 and 24 are
    // replaced and not doubled.
    STEP_TRY(deleteRows(db, settings::MasterSettingsId, {23, 24}));
    STEP_TRY(insert(
        db, {settings::MasterSettingsId, 23, "FORMS- EXPORT TYPE[0=EXCEL,3,4,5=DBASE]", 0, 1, 0, "0"}));
    return insert(db,
                  {settings::MasterSettingsId, 24, "SHEETS- EXPORT TYPE[0=EXCEL,3,4,5=DBASE]", 0, 0, 0, "0"});
}

Status UPRC0012(const Connection& db)
{
    STEP_TRY(database().dropTable(QStringLiteral("T614DATA"), db));
    // st keeps "the table is not there" apart from "the lookup failed"; only the second ends the
    // step. TMPOMR1 is the one table here that may be absent, while the three below are altered
    // without a test.
    Status st;
    const bool hasTmp1 = database().tableExists(QStringLiteral("TMPOMR1"), db, &st);
    STEP_TRY(st);
    if (hasTmp1)
        STEP_TRY(
            alterColumn(db, QStringLiteral("TMPOMR1"), QStringLiteral("STID"), QStringLiteral("TEXT(50)")));
    STEP_TRY(alterColumn(db, QStringLiteral("TMPOMR"), QStringLiteral("STID"), QStringLiteral("TEXT(50)")));
    STEP_TRY(alterColumn(db, QStringLiteral("T601DATA"), QStringLiteral("STID"), QStringLiteral("TEXT(50)")));
    STEP_TRY(
        alterColumn(db, QStringLiteral("T609STUDENT"), QStringLiteral("STID"), QStringLiteral("TEXT(50)")));

    // Only a database where no block is named QUESTION yet gets its old question blocks renamed.
    // Jet compares texts without regard to case, so "Question" counts as well.
    auto question = firstValue(db, QStringLiteral("SELECT * FROM T600BLOCK WHERE UPPER(BLKNM)='QUESTION'"));
    if (!question) return question.error();
    // Only the presence of a row counts, not its value. Leaving here also skips the reset of
    // SHEETTYPE at the end of the step.
    if (question->has_value()) return {};
    // Must run before the next statement: it picks its sheets by SHEETTYPE=0, and once that column
    // is 0 throughout, the blocks of all sheets would qualify.
    STEP_TRY(database().execute(
        QStringLiteral("UPDATE T600BLOCK SET BLKNM='QUESTION' WHERE UPPER(BLKNM)='BLOCK' AND SHEETID IN "
                       "(SELECT SHEETID FROM T600SHEET WHERE SHEETTYPE=0) AND BLOCKTYPE IN (0,1,2,8)"),
        db));
    return database().execute(QStringLiteral("UPDATE T600SHEET SET SHEETTYPE=0"), db);
}

Status UPRC0013(const Connection& db)
{
    Status st;
    const bool has = database().columnExists(QStringLiteral("T603ANSWER"), QStringLiteral("TAGID"), db, &st);
    STEP_TRY(st);
    // An existing column keeps its tags; going on would fail in addColumn, or clear them below.
    if (has) return {};
    STEP_TRY(addColumn(db, QStringLiteral("T603ANSWER"), QStringLiteral("TAGID"),
                       QStringLiteral("LONG DEFAULT 0")));
    // The default is for rows added from now on: the answer-key rows already
    // there were tagged with nothing, and both engines would read the default
    // into them.
    return database().execute(QStringLiteral("UPDATE T603ANSWER SET TAGID=NULL"), db);
}

Status UPRC0014(const Connection& db)
{
    // Removes the even IDs, then strips the prefix from the names that remain. Of the two rows of
    // step 11, 24 goes and 23 changes from "FORMS- EXPORT TYPE[...]" to "EXPORT TYPE[...]".
    STEP_TRY(deleteRows(db, settings::MasterSettingsId, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}));
    // Jet compares texts without regard to case.
    auto rs = database().openRecordset(QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=602 AND "
                                                      "UPPER(SUBSTR(NAME, 1, 6))='FORMS-' ORDER BY ID"),
                                       db);
    if (!rs) return rs.error();
    // The rows are collected and the recordset closed first, so that T000MASTER is not changed
    // while it is being read.
    QList<std::pair<QVariant, QString>> rows;
    for (; !rs->eof(); rs->moveNext())
        rows.append({rs->value(QStringLiteral("ID")), rs->text(QStringLiteral("NAME"))});
    database().closeRecordset(*rs);
    // mid(6) cuts the six characters of "FORMS-" and trimmed the blank after it. The old name in
    // the condition limits the update to the row that was read, should an ID occur more than once.
    for (const auto& [id, name] : std::as_const(rows))
        STEP_TRY(database().execute(
            QStringLiteral("UPDATE T000MASTER SET NAME=? WHERE MSTID=602 AND ID=? AND NAME=?"), db,
            {name.mid(6).trimmed(), id, name}));
    return {};
}

Status UPRC0015(const Connection& db)
{
    // ID 24 is free again since step 14 deleted it.
    return replaceSetting(db, 24, QStringLiteral("OCR READ ANGLE [0,90,270]"), QStringLiteral("0"), 1);
}

Status UPRC0016(const Connection& db)
{
    STEP_TRY(replaceSetting(db, 25, QStringLiteral("MINIMUM ACCEPTABLE SKEW"), QStringLiteral("10"), 1));
    // The ID alone does not identify a title: 1 occurs in groups 2, 3 and 5, so CRIT1 is matched
    // as well. A title that is not in the table is passed over without an error.
    static const struct
    {
        int group, id;
        const char* name;
    } titles[] = {{2, 1, "In Order of Question Difficulty"},
                  {2, 2, "In Order of Question No"},
                  {3, 1, "Option Wise Response"},
                  {3, 2, "Most Appropiate Choice"},
                  {5, 1, "List of Absent Students"}};
    for (const auto& t : titles)
        STEP_TRY(database().execute(
            QStringLiteral("UPDATE T000MASTER SET NAME=? WHERE MSTID=601 AND CRIT1=? AND ID=?"), db,
            {QString::fromUtf8(t.name), t.group, t.id}));
    return {};
}

Status UPRC0017(const Connection& db)
{
    // Writes ID 25 anew, which step 16 had filled as the minimum; the value is 10 again.
    return replaceSetting(db, 25, QStringLiteral("MAXIMUM ACCEPTABLE SKEW"), QStringLiteral("10"), 1);
}

Status UPRC0018(const Connection& db)
{
    return replaceSetting(db, 26, QStringLiteral("OPERATION PANEL [0=STANDARD;1=KELVARD]"),
                          QStringLiteral("0"), 1);
}

Status UPRC0019(const Connection& db)
{
    STEP_TRY(deleteRows(db, settings::MasterSettingsId, {27, 28}));
    STEP_TRY(insert(db, {settings::MasterSettingsId, 27,
                         "ID BLOCK TYPE FOR KELVARD PATTERN [0=NUMERIC;1=OCR]", 0, 1, 0, "0"}));
    // The organisation name held at this moment of the run, as a value.
    STEP_TRY(insertRow(db, {.mstid = settings::MasterSettingsId,
                            .id = 28,
                            .name = QStringLiteral("ORGANISATION NAME"),
                            .crit1 = 0,
                            .crit2 = 1,
                            .crit3 = 0,
                            .valueColumn = QStringLiteral("CRIT4"),
                            .value = runState().GORGNAME}));
    // CRIT1=1 confines the delete to the kind of row inserted below; other MSTID 600 rows with the
    // same IDs stay.
    STEP_TRY(database().execute(
        QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=600 AND CRIT1=1 AND ID IN (1,2,3,4,5,6,7,8,9,10)"),
        db));
    static const char* const subjects[] = {"MATH",     "SCIENCE", "SOC.SC.", "ENGLISH",   "GUJRATI",
                                           "COMPUTER", "PT",      "PHYSICS", "CHEMISTRY", "BIOLOGY"};
    // The position gives the ID, so MATH becomes 1 and BIOLOGY 10. The count must agree with the
    // list above and with the IDs in the delete.
    for (int i = 0; i < 10; ++i)
        STEP_TRY(insert(db, {600, i + 1, subjects[i], 1, 0, 0, nullptr}));
    return {};
}

Status UPRC0020(const Connection& db)
{
    // Takes the place of the ID block type row that step 19 put at ID 27.
    STEP_TRY(replaceSetting(db, 27, QStringLiteral("KELVARD PATTERN TYPE [0=NUM-50;1=OCR-50;2=NUM-100]"),
                            QStringLiteral("0"), 1));
    // Two deletes clear the way for the new rows: this one goes by the first seven letters of
    // CRIT4, the next by CRIT2=1 and the IDs 11 to 14, whatever CRIT4 holds.
    STEP_TRY(database().execute(
        QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=601 AND SUBSTR(UPPER(CRIT4), 1, 7)='KELVARD'"),
        db));
    STEP_TRY(database().execute(
        QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=601 AND CRIT2=1 AND ID IN (11,12,13,14)"), db));
    // The third number of each row after its name's MSTID and ID is CRIT2, here 1, which is what
    // the delete above looks for. CRIT1 is the group, as with the titles of step 16.
    static const Row rows[] = {
        {601, 11, "Single Test Single Subject - Mark List", 1, 1, 0, "KELVARD_61T1S"},
        {601, 12, "In Order of Question Difficulty", 2, 1, 0, "KELVARD_6ANALYSISDIFF"},
        {601, 13, "In Order of Question No", 2, 1, 0, "KELVARD_6ANALYSIS"},
        {601, 14, "List of Absent Students", 5, 1, 0, "KELVARD_6ABSENT"},
    };
    for (const Row& r : rows)
        STEP_TRY(insert(db, r));
    return {};
}

Status UPRC0021(const Connection& db)
{
    // Adds an eleventh subject after the ten of step 19, with the same delete before the insert.
    STEP_TRY(database().execute(
        QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=600 AND CRIT1=1 AND ID IN (11)"), db));
    return insert(db, {600, 11, "OTHER SUB", 1, 0, 0, nullptr});
}

Status UPRC0022(const Connection& db)
{
    // The codes are renumbered: 0 stood for NUM-50 in step 20 and stands for NUM-100 here. The row
    // is written with 0 whatever it held before.
    STEP_TRY(replaceSetting(db, 27, QStringLiteral("KELVARD PATTERN TYPE [0=NUM-100;1=NUM-50;2=OCR-50]"),
                            QStringLiteral("0"), 1));
    // A Null in CRIT2 decides for the whole row, so CRIT3 becomes 0 along with it even if it had a
    // value. The next statement goes by CRIT1 in the same way, and the last one resets the MSTID
    // 603 rows without a condition on Null.
    STEP_TRY(database().execute(
        QStringLiteral("UPDATE T000MASTER SET CRIT2=0,CRIT3=0 WHERE MSTID IN (601) AND CRIT2 IS NULL"), db));
    STEP_TRY(database().execute(
        QStringLiteral(
            "UPDATE T000MASTER SET CRIT1=0,CRIT2=0,CRIT3=0 WHERE MSTID IN (600) AND CRIT1 IS NULL"),
        db));
    return database().execute(QStringLiteral("UPDATE T000MASTER SET CRIT1=0,CRIT2=0,CRIT3=0 WHERE MSTID=603"),
                              db);
}

Status UPRC0023(const Connection&)
{
    return deleteOnlineBranchValues();
}

Status UPRC0024(const Connection& db)
{
    for (const char* table : {"T615PHOTO", "T616DATA", "TBLUPLOAD", "TBLVALUE"})
        STEP_TRY(database().dropTable(QString::fromLatin1(table), db));
    STEP_TRY(database().addColumn(QStringLiteral("T603ANSWER"), QStringLiteral("MQNO"),
                                  QStringLiteral("TEXT(5)"), db));
    // Needs the column from the statement before. With no WHERE, each answer row gets its own
    // BLOCKID as MQNO.
    STEP_TRY(database().execute(QStringLiteral("UPDATE T603ANSWER SET MQNO=BLOCKID"), db));
    STEP_TRY(replaceSetting(db, 29, QStringLiteral("RANKING PATTERN [0=REGULAR; 1=SKIPPED]"),
                            QStringLiteral("0"), 0));
    STEP_TRY(deleteRows(db, 607, {1, 2}));
    STEP_TRY(insert(db, {607, 1, "OPTION NUMBERING [A; a; I; i; 1]", 0, 0, 0, "A"}));
    return insert(db, {607, 2, "OPTION ALIGNMENT [0=TOP; 1=MIDDLE]", 0, 0, 0, "0"});
}

Status UPRC0025(const Connection&)
{
    // Repeats the removal of step 23, which does no harm where the values are already gone.
    return deleteOnlineBranchValues();
}

Status UPRC0026(const Connection&)
{
    // Nothing to change, but the step has to exist: the driver stops with "The upgrade step
    // UPRC0026 is missing." when the table has no entry for a number.
    return {};
}

} // namespace

void registerSteps11to26(StepTable& table)
{
    // The number is the version a database has after the function has run, and the driver looks
    // steps up by it. The numbers must therefore run without a gap from 11 on and match the
    // functions.
    table.add(11, UPRC0011);
    table.add(12, UPRC0012);
    table.add(13, UPRC0013);
    table.add(14, UPRC0014);
    table.add(15, UPRC0015);
    table.add(16, UPRC0016);
    table.add(17, UPRC0017);
    table.add(18, UPRC0018);
    table.add(19, UPRC0019);
    table.add(20, UPRC0020);
    table.add(21, UPRC0021);
    table.add(22, UPRC0022);
    table.add(23, UPRC0023);
    table.add(24, UPRC0024);
    table.add(25, UPRC0025);
    table.add(26, UPRC0026);
}

} // namespace vendrel::schema
