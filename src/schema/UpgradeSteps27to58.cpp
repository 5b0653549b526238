/*
 * Supplies the database upgrade steps numbered 27 to 58, which rewrite settings and report rows in
 * T000MASTER and convert the sheet, block and answer tables. A step takes a connection and returns
 * a Status, and registerSteps27to58 enters it in a StepTable under its number. The steps share no
 * state in memory but build on what earlier ones stored: 29 cuts the text that 28 appended, 35
 * corrects sizes computed by 34, 46 extends the strings written by 45, and 57 reworks a row
 * inserted by 56. They therefore need ascending order, and several, such as 28 and 34, would
 * change the data again if run twice.
 */
#include "schema/StepHelpers.h"
#include "schema/UpgradeStep.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "platform/db/SqlDialect.h"

namespace vendrel::schema {

namespace {

using namespace steps;

// Meant for steps that write a single setting whatever is stored under its id; a step that must
// keep the present value uses renameSetting or looks for the row first, as step 39 does.
Status setting(const Connection& db, int id, const char* name, const char* value)
{
    return replaceSetting(db, id, QString::fromUtf8(name), QString::fromUtf8(value));
}

// Adds a row without looking for one with the same id, so callers either delete the ids first
// (steps 31, 38 and 41) or check that the row is missing (step 39).
Status insertSetting(const Connection& db, int id, const char* name, const char* value)
{
    return insertRow(db, {.mstid = settings::MasterSettingsId,
                          .id = id,
                          .name = QString::fromUtf8(name),
                          .crit1 = 0,
                          .crit2 = 0,
                          .crit3 = 0,
                          .valueColumn = QStringLiteral("CRIT4"),
                          .value = QString::fromUtf8(value)});
}

// The CRIT4 of the first row of a program setting, when there is a row and the value is not Null.
Result<std::optional<QString>> settingText(const Connection& db, int id)
{
    auto v = firstValue(db, QStringLiteral("SELECT CRIT4 FROM T000MASTER WHERE MSTID=602 AND ID=?"), {id});
    // A failed query comes back as an error, while a missing row and a Null both give an empty
    // optional, so that callers can supply their default with value_or. Text that is empty but not
    // Null counts as a value and gets no default.
    if (!v) return v.error();
    if (!v->has_value() || (*v)->isNull()) return std::optional<QString>();
    return std::optional<QString>((*v)->toString());
}

Status UPRC0027(const Connection& db)
{
    // Clears the ids that the loop below inserts, so that no id ends up with two rows. The list
    // here and the ids in the array have to match.
    STEP_TRY(deleteRows(db, 607, {3, 4, 5, 6, 7, 8, 9, 10}));
    // The bracketed part of a name gives the order of the comma-separated value: "Arial,10,0" is
    // face Arial, size 10, bold 0.
    static const struct
    {
        int id;
        const char* name;
        const char* value;
    } rows[] = {
        {3, "QUESTION TABLE WIDTH(%)", "100"},
        {4, "QUESTION NO COLUMN WIDTH(%)", "10"},
        {5, "QUESTION TABLE PADDING[TOP,BOTTOM,LEFT,RIGHT]", "1,0,1,0"},
        {6, "QUESTION FONT STYLE[FACE,SIZE,BOLD]", "Arial,10,0"},
        {7, "OPTION TABLE WIDTH(%)", "100"},
        {8, "OPTION NO COLUMN WIDTH(%)", "5"},
        {9, "OPTION TABLE PADDING[TOP,BOTTOM,LEFT,RIGHT]", "1,0,1,0"},
        {10, "OPTION FONT STYLE[FACE,SIZE,BOLD]", "Arial,10,0"},
    };
    for (const auto& r : rows)
        STEP_TRY(insertRow(db, {.mstid = 607,
                                .id = r.id,
                                .name = QString::fromUtf8(r.name),
                                .crit1 = 0,
                                .crit2 = 0,
                                .crit3 = 0,
                                .valueColumn = QStringLiteral("CRIT4"),
                                .value = QString::fromUtf8(r.value)}));
    return {};
}

// Appends to whatever is stored: "40" becomes "40,100", and a Null becomes ",100". A second run
// would append again.
Status UPRC0028(const Connection& db)
{
    // Jet's "&" takes a Null as the empty text.
    return database().execute(
        QStringLiteral("UPDATE T000MASTER SET CRIT4 = COALESCE(CRIT4, '') || ',100', "
                       "NAME='RESPONSE THRESHOLD [5-100,5-100]' WHERE MSTID=602 AND ID=5"),
        db);
}

// Undoes the second number of step 28: "40,100" goes back to "40". The ",100" made from a Null has
// its comma at position 1, so zero characters are taken and the value becomes empty text. A value
// without a comma, or a Null, takes the ELSE branch and stays as it is.
Status UPRC0029(const Connection& db)
{
    // The threshold is the text before the comma that step 28 added (its
    // first two characters would turn 100 into 10 and 5,100 into "5,").
    STEP_TRY(
        database().execute(QStringLiteral("UPDATE T000MASTER SET CRIT4 = CASE WHEN INSTR(CRIT4, ',') > 0 "
                                          "THEN SUBSTR(CRIT4, 1, INSTR(CRIT4, ',') - 1) ELSE CRIT4 END, "
                                          "NAME='RESPONSE THRESHOLD [5-100]' WHERE MSTID=602 AND ID=5"),
                           db));
    // The upper limit gets a setting of its own, starting at 0; the 100 cut off above is not
    // carried over.
    return setting(db, 6, "UPPER THRESHOLD [0-100]", "0");
}

Status UPRC0030(const Connection& db)
{
    return setting(db, 30, "STORE IMAGES INTO DATABASE [0=NO;1=YES]", "0");
}

Status UPRC0031(const Connection& db)
{
    // Neither setting keeps this form: step 44 gives 32 another name and value, and step 50
    // deletes 31.
    STEP_TRY(deleteRows(db, settings::MasterSettingsId, {31, 32}));
    STEP_TRY(insertSetting(db, 31, "BARCODE READING TYPE [0=Code 39;1=Code 2 of 5]", "0"));
    return insertSetting(db, 32, "SUFFIX FOR DUPLEX SHEETS", "_1");
}

// Fills the numbers 32, 33 and 53, so that the range 27 to 58 has no gap in the table although
// these steps change nothing.
Status nothing(const Connection&)
{
    return {};
}

// The older layouts whose size is given in bubble distances. One without a
// distance stays as it is through step 35 too: that step corrects the size
// that step 34 computed, which such a layout never got.
QString convertibleLayouts()
{
    // A Null distance or sheet type makes its comparison Null, so the row is left out just as with
    // a zero distance. A converted layout still passes, since a tripled distance is not 0 and its
    // new type 2 is not 1; that is how the later statements of step 34, and step 35, reach the
    // same layouts.
    return QStringLiteral("SHEETTYPE<>1 AND BXDISTH<>0 AND BXDISTV<>0");
}

Status UPRC0034(const Connection& db)
{
    // The columns become SINGLE before any arithmetic because the new sheet sizes are quotients
    // and can have fractions.
    static const char* const columns[][2] = {
        {"T600SHEET", "BXDISTH"}, {"T600SHEET", "BXDISTV"}, {"T600SHEET", "SHTWD"}, {"T600SHEET", "SHTHT"},
        {"T600BLOCK", "BOXX"},    {"T600BLOCK", "BOXY"},    {"T603ANSWER", "BOXX"}, {"T603ANSWER", "BOXY"}};
    for (const auto& c : columns)
        STEP_TRY(
            alterColumn(db, QString::fromLatin1(c[0]), QString::fromLatin1(c[1]), QStringLiteral("SINGLE")));
    // A layout without a bubble distance cannot be converted (the sheet's
    // size is given in distances): it stays as it is, and the log says which.
    {
        // Null needs its own test here, as "=0" is not true for a Null. A layout found this way is
        // only logged and does not fail the step. The braces end the recordset's lifetime before
        // the updates of the same table begin.
        auto rs =
            database().query(QStringLiteral("SELECT SHEETID FROM T600SHEET WHERE SHEETTYPE<>1 AND "
                                            "(BXDISTH IS NULL OR BXDISTV IS NULL OR BXDISTH=0 OR BXDISTV=0)"),
                             db);
        if (!rs) return rs.error();
        for (; !rs->eof(); rs->moveNext())
            logError(
                QStringLiteral("UPRC0034"),
                Error(-1, QStringLiteral("The layout %1 has no bubble distance and was left unconverted.")
                              .arg(rs->text(QStringLiteral("SHEETID")))));
    }
    const QString convertible = convertibleLayouts();
    // Has to run as a statement of its own before the size update, whose formula counts on tripled
    // distances. With a width of 800 and a distance of 20, the distance becomes 60 and the width
    // 800*3/60 = 40, the same as 800/20. Dividing by the old distance would give 120.
    STEP_TRY(database().execute(
        QStringLiteral("UPDATE T600SHEET SET BXWDTH=100, BXHGHT=100, BXDISTH=BXDISTH*3, BXDISTV=BXDISTV*3 "
                       "WHERE ") +
            convertible,
        db));
    // Divides by the distances tripled just before: the old width over the old distance.
    STEP_TRY(database().execute(
        QStringLiteral("UPDATE T600SHEET SET SHTWD=(SHTWD*3)/BXDISTH, SHTHT=(SHTHT*3)/BXDISTV "
                       "WHERE ") +
            convertible,
        db));
    // Box positions grow by the same factor as the distances, so a block at 12 with a distance of
    // 20 moves to 36 with a distance of 60. Blocks of unconverted layouts must keep their
    // positions, hence the subquery.
    STEP_TRY(
        database().execute(QStringLiteral("UPDATE T600BLOCK SET BOXX=BOXX*3, BOXY=BOXY*3 WHERE SHEETID IN "
                                          "(SELECT SHEETID FROM T600SHEET WHERE %1)")
                               .arg(convertible),
                           db));
    // Answer boxes have positions of their own and need the same factor, or they would no longer
    // line up with their blocks.
    STEP_TRY(
        database().execute(QStringLiteral("UPDATE T603ANSWER SET BOXX=BOXX*3, BOXY=BOXY*3 WHERE SHEETID IN "
                                          "(SELECT SHEETID FROM T600SHEET WHERE %1)")
                               .arg(convertible),
                           db));
    // The condition cannot tell a converted layout from one still to be converted, because type 2
    // passes "SHEETTYPE<>1" too. The step therefore counts on running once.
    STEP_TRY(database().execute(QStringLiteral("UPDATE T600SHEET SET SHEETTYPE=2 WHERE ") + convertible, db));
    // Step 46 reads this value and copies it into the sheets.
    return setting(db, 33, "INDEX POINT SIZE [WIDTH,HEIGHT]", "10,10");
}

// Takes one distance off both sizes that step 34 computed, so a width of 40 becomes 39. The shared
// condition must select the same layouts as in step 34, or sizes that were never converted would
// shrink as well.
Status UPRC0035(const Connection& db)
{
    return database().execute(QStringLiteral("UPDATE T600SHEET SET SHTWD=SHTWD-1, SHTHT=SHTHT-1 WHERE ") +
                                  convertibleLayouts(),
                              db);
}

// Shared by the steps that first write settings 34 to 38 and by step 39, which adds the missing
// ones, so that a row has the same name whichever step wrote it.
const char* const kSetting34 = "DIGITS FOR TEST SERIES[1,2,3]";
const char* const kSetting35 = "TEXT LABEL FACE IN SHEET [FONT,SIZE]";
const char* const kSetting36 = "ID REPLACE 1[0=OFF/COLUMN NO,VALUES=v1|v2|...]";
const char* const kSetting37 = "ID REPLACE 2[0=OFF/COLUMN NO,VALUES=v1|v2|...]";
const char* const kSetting38 = "ID REPLACE 3[0=OFF/COLUMN NO,VALUES=v1|v2|...]";

Status UPRC0036(const Connection& db)
{
    return setting(db, 34, kSetting34, "1");
}

Status UPRC0037(const Connection& db)
{
    return setting(db, 35, kSetting35, "Courier New,5");
}

Status UPRC0038(const Connection& db)
{
    STEP_TRY(deleteRows(db, settings::MasterSettingsId, {36, 37, 38}));
    STEP_TRY(insertSetting(db, 36, kSetting36, "0"));
    STEP_TRY(insertSetting(db, 37, kSetting37, "0"));
    return insertSetting(db, 38, kSetting38, "0");
}

// Fills gaps only: a setting from 34 to 38 that already has a row keeps its value, and a missing
// one gets the default that steps 36 to 38 write.
Status UPRC0039(const Connection& db)
{
    static const struct
    {
        int id;
        const char* name;
        const char* value;
    } rows[] = {{34, kSetting34, "1"},
                {35, kSetting35, "Courier New,5"},
                {36, kSetting36, "0"},
                {37, kSetting37, "0"},
                {38, kSetting38, "0"}};
    for (const auto& r : rows) {
        // Only the presence of a row matters, whatever its first column holds. settingText would
        // not do here, as it also returns nothing for a row whose CRIT4 is Null, and the insert
        // would then make a second row.
        auto found =
            firstValue(db, QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=602 AND ID=?"), {r.id});
        if (!found) return found.error();
        if (!found->has_value()) STEP_TRY(insertSetting(db, r.id, r.name, r.value));
    }
    // Runs whether row 34 was just added or was there before, so that an older row gets the
    // current name too.
    return renameSetting(db, 34, QString::fromUtf8(kSetting34));
}

Status UPRC0040(const Connection& db)
{
    // The default panel password is an installation setting, and the row
    // keeps only its hash.
    const QString password =
        InstallSettings::value(runState().appPath, QStringLiteral("Security/DefaultPanelPassword"),
                               QStringLiteral("qorvit"))
            .toString();
    // Replaces whatever password the row holds. Without a row 0 under 610 the update matches
    // nothing, and the step still succeeds.
    return database().execute(
        QStringLiteral("UPDATE T000MASTER SET CRIT2=0, CRIT3=0, CRIT4=? WHERE MSTID=610 AND ID=0"), db,
        {hashPassword(password)});
}

Status UPRC0041(const Connection& db)
{
    STEP_TRY(deleteRows(db, settings::MasterSettingsId, {39, 40}));
    STEP_TRY(insertSetting(db, 39, "AUTO ID ON SHEET READ [0=NO;1=YES]", "0"));
    return insertSetting(db, 40, "LEADING ZERO ID ON READ [0=NO;1=MARKED;2=ALWAYS]", "0");
}

// Holds one bubble size for the whole program until step 45 copies it into the sheets and reuses
// id 41 for the sheet margin.
Status UPRC0042(const Connection& db)
{
    return setting(db, 41, "BUBBLE SIZE FACTORE [WIDTH,HEIGHT]", "70,70");
}

Status UPRC0043(const Connection& db)
{
    return renameSetting(db, 19, QStringLiteral("USE TIMESTAMP IN EXPORT [0=NO;1=YES]"));
}

Status UPRC0044(const Connection& db)
{
    // Blocks of shape 1 become shape 0; step 48 repeats this for blocks that have gained shape 1
    // since.
    STEP_TRY(database().execute(QStringLiteral("UPDATE T600BLOCK SET SHAPE = 0 WHERE SHAPE=1"), db));
    return database().execute(
        QStringLiteral("UPDATE T000MASTER SET NAME = 'MULTIPAGE SHEETS SUFFIX [S1,S2]',CRIT4='A,B' "
                       "WHERE MSTID=602 AND ID=32"),
        db);
}

// Moves two program-wide settings into the sheets: the margins of setting 21 go to SHEETDPI, and
// the bubble size of setting 41 goes to BXWDTH and BXHGHT.
Status UPRC0045(const Connection& db)
{
    // The column must hold text before the update below stores a list such as "10,10,10,10" in it.
    STEP_TRY(
        alterColumn(db, QStringLiteral("T600SHEET"), QStringLiteral("SHEETDPI"), QStringLiteral("TEXT(50)")));

    // No sheet is singled out, so the previous content of SHEETDPI is lost everywhere and all
    // sheets start with the same margins.
    auto margins = settingText(db, 21);
    if (!margins) return margins.error();
    STEP_TRY(database().execute(QStringLiteral("UPDATE T600SHEET SET SHEETDPI=?"), db,
                                {margins->value_or(QStringLiteral("10,10,10,10"))}));

    // The stored size counts only if it has a comma: "80,60" gives width 80 and height 60, while a
    // missing row, a Null or a plain "80" falls back to "70,70".
    auto size = settingText(db, 41);
    if (!size) return size.error();
    QString sizeText = QStringLiteral("70,70");
    if (size->has_value() && (*size)->contains(QLatin1Char(','))) sizeText = **size;
    const QStringList items = sizeText.split(QLatin1Char(','));
    const double width = SqlDialect::leadingNumberSkippingBlanks(items.value(0));
    const double height = SqlDialect::leadingNumberSkippingBlanks(items.value(1));
    // Without a WHERE clause this also replaces the 100 by 100 that step 34 gave the converted
    // layouts.
    STEP_TRY(
        database().execute(QStringLiteral("UPDATE T600SHEET SET BXWDTH=?, BXHGHT=?"), db, {width, height}));

    // Must stay after the reading of setting 41 above, since it overwrites that same row with a
    // value of another meaning.
    return database().execute(
        QStringLiteral("UPDATE T000MASTER SET NAME = 'SHEET MARGIN [LEFT,TOP]',CRIT4='100,100' "
                       "WHERE MSTID=602 AND ID=41"),
        db);
}

// Completes the sheet string to "margins;index size;start". With margins "10,10,10,10", the
// "10,10" that step 34 stored in setting 33 and a start of 1, a sheet ends up with
// "10,10,10,10;10,10;1".
Status UPRC0046(const Connection& db)
{
    auto index = settingText(db, 33);
    if (!index) return index.error();
    const QString indexPart = QLatin1Char(';') + index->value_or(QStringLiteral("7,7"));
    auto start = settingText(db, 1);
    if (!start) return start.error();
    const QString suffix = indexPart + QLatin1Char(';') + start->value_or(QStringLiteral("1"));
    // Only the margins strings that hold no ";" yet get the rest.
    STEP_TRY(database().execute(
        QStringLiteral("UPDATE T600SHEET SET SHEETDPI=SHEETDPI || ? WHERE INSTR(SHEETDPI, ';')<=0"), db,
        {suffix}));
    return database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=602 AND ID=3"), db);
}

// Lowers the margin that step 45 set to "100,100", and does so whatever value the row holds by
// now.
Status UPRC0047(const Connection& db)
{
    return database().execute(QStringLiteral("UPDATE T000MASTER SET CRIT4='50,50' WHERE MSTID=602 AND ID=41"),
                              db);
}

Status UPRC0048(const Connection& db)
{
    return database().execute(QStringLiteral("UPDATE T600BLOCK SET SHAPE = 0 WHERE SHAPE=1"), db);
}

Status UPRC0049(const Connection& db)
{
    return setting(db, 42, "COLOR TO B/W THRESHOLD [100-255]", "128");
}

// Removes the barcode type that step 31 added; its value is not kept.
Status UPRC0050(const Connection& db)
{
    return deleteRows(db, settings::MasterSettingsId, {31});
}

Status UPRC0051(const Connection& db)
{
    return setting(db, 43, "DISPLAY READ INDICATORS [0=NO;1=YES]", "0");
}

Status UPRC0052(const Connection& db)
{
    return alterColumn(db, QStringLiteral("T603ANSWER"), QStringLiteral("VAL"), QStringLiteral("TEXT(255)"));
}

Status UPRC0054(const Connection& db)
{
    for (const char* table : {"TMPOMR", "TMPOMR1"}) {
        Status st;
        // A failed lookup is reported through st and not through the result, so st is checked
        // first. Otherwise an error could pass for a missing table and the columns would silently
        // keep their old type.
        const bool exists = database().tableExists(QString::fromLatin1(table), db, &st);
        STEP_TRY(st);
        if (!exists) continue;
        for (int i = 1; i <= 5; ++i)
            STEP_TRY(alterColumn(db, QString::fromLatin1(table), QStringLiteral("TOPIC%1").arg(i),
                                 QStringLiteral("TEXT(255)")));
    }
    return {};
}

// TMPQ is dropped and built anew, not altered, so its rows do not survive the step.
Status UPRC0055(const Connection& db)
{
    STEP_TRY(renameSetting(db, 39, QStringLiteral("AUTO ID [0=NO;1=YES;2=YES+CHK]")));
    STEP_TRY(database().dropTable(QStringLiteral("TMPQ"), db));
    // The nested loops name 20 number columns, group letter first: ET, ER, EW, EL, EC, then ST and
    // so on up to TC.
    QString defs = QStringLiteral(" EXID LONG,SHEETID LONG,QNO LONG");
    for (const char* group : {"E", "S", "Q", "T"})
        for (const char* kind : {"T", "R", "W", "L", "C"})
            defs += QStringLiteral(",%1%2 SINGLE").arg(QLatin1String(group), QLatin1String(kind));
    // One arg call fills both %1 places, giving the pairs C1N and C1S up to C10N and C10S, a
    // number and a text each.
    for (int i = 1; i <= 10; ++i)
        defs += QStringLiteral(",C%1N SINGLE,C%1S TEXT(255)").arg(i);
    return createTable(db, QStringLiteral("TMPQ"), defs);
}

Status UPRC0056(const Connection& db)
{
    // The order matters: the delete and the update settle the existing rows before the inserts.
    // Run after them, the update would also catch the two new rows, which have ID 1 as well, and
    // set their CRIT3 to 1.
    STEP_TRY(database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=601 AND CRIT1=2 AND ID>2"),
                                db));
    STEP_TRY(database().execute(
        QStringLiteral("UPDATE T000MASTER SET CRIT3=1 WHERE MSTID=601 AND CRIT1=2 AND ID IN (1,2)"), db));
    // ID 1 occurs once per CRIT3 value, so a report row is identified by CRIT1, CRIT3 and ID
    // together, not by ID alone.
    STEP_TRY(insertRow(db, {.mstid = 601,
                            .id = 1,
                            .name = QStringLiteral("Test Performance"),
                            .crit1 = 2,
                            .crit2 = 0,
                            .crit3 = 2,
                            .valueColumn = QStringLiteral("CRIT4"),
                            .value = QStringLiteral("6PERFORMANCE")}));
    return insertRow(db, {.mstid = 601,
                          .id = 1,
                          .name = QStringLiteral("Test Statistics"),
                          .crit1 = 2,
                          .crit2 = 0,
                          .crit3 = 3,
                          .valueColumn = QStringLiteral("CRIT4"),
                          .value = QStringLiteral("6INDICES")});
}

Status UPRC0057(const Connection& db)
{
    STEP_TRY(setting(db, 44, "IDI SAMPLE SIZE [1-50%]", "25"));
    // Turns the "Test Statistics" row of step 56 into the first of three entries with CRIT3=3. If
    // that row is gone, nothing is updated and the step goes on.
    STEP_TRY(database().execute(
        QStringLiteral("UPDATE T000MASTER SET NAME='Statistical Indices',CRIT4='6INDICES_IND' "
                       "WHERE MSTID=601 AND CRIT1=2 AND CRIT3=3 AND ID=1"),
        db));
    // IDs 2 and 3 need no delete first: step 56 removed the IDs above 2 and moved 1 and 2 to
    // CRIT3=1, leaving only its own ID 1 under CRIT3=3.
    STEP_TRY(insertRow(db, {.mstid = 601,
                            .id = 2,
                            .name = QStringLiteral("Item Response Curve"),
                            .crit1 = 2,
                            .crit2 = 0,
                            .crit3 = 3,
                            .valueColumn = QStringLiteral("CRIT4"),
                            .value = QStringLiteral("6INDICES_IRC")}));
    return insertRow(db, {.mstid = 601,
                          .id = 3,
                          .name = QStringLiteral("IRC Data"),
                          .crit1 = 2,
                          .crit2 = 0,
                          .crit3 = 3,
                          .valueColumn = QStringLiteral("CRIT4"),
                          .value = QStringLiteral("6INDICES_IRCDAT")});
}

Status UPRC0058(const Connection& db)
{
    return setting(db, 45, "SERVER LOCATION [A / B]", "A");
}

} // namespace

// Number and function are paired by hand and nothing here checks them against each other, so a new
// step needs both its function above and a line here.
void registerSteps27to58(StepTable& table)
{
    table.add(27, UPRC0027);
    table.add(28, UPRC0028);
    table.add(29, UPRC0029);
    table.add(30, UPRC0030);
    table.add(31, UPRC0031);
    table.add(32, nothing);
    table.add(33, nothing);
    table.add(34, UPRC0034);
    table.add(35, UPRC0035);
    table.add(36, UPRC0036);
    table.add(37, UPRC0037);
    table.add(38, UPRC0038);
    table.add(39, UPRC0039);
    table.add(40, UPRC0040);
    table.add(41, UPRC0041);
    table.add(42, UPRC0042);
    table.add(43, UPRC0043);
    table.add(44, UPRC0044);
    table.add(45, UPRC0045);
    table.add(46, UPRC0046);
    table.add(47, UPRC0047);
    table.add(48, UPRC0048);
    table.add(49, UPRC0049);
    table.add(50, UPRC0050);
    table.add(51, UPRC0051);
    table.add(52, UPRC0052);
    table.add(53, nothing);
    table.add(54, UPRC0054);
    table.add(55, UPRC0055);
    table.add(56, UPRC0056);
    table.add(57, UPRC0057);
    table.add(58, UPRC0058);
}

} // namespace vendrel::schema
