// Upgrade steps UPRC0095 to UPRC0119 of the data database.
//
// Every step runs inside the driver's transaction for that step: statements
// go through Database::execute (savepoints inside that transaction), and
// the first failure is handed back so that the driver undoes the whole step.

#include "schema/UpgradeStep.h"

#include "core/Database.h"
#include "core/InstallSettings.h"
#include "core/RunState.h"
#include "schema/StepHelpers.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace vendrel::schema {

// Shared with the steps before these.
namespace detail {
// UPRC0104 calls this after dropping TBLDATA. The declaration is repeated here by hand, so its
// parameter list must stay the same as in the definition, or the link fails.
Status createDataTable(const Connection& c);
// UPRC0103 reads setting 43 through this. The Result carries either the number or the error that
// stops the step.
Result<int> wholeNumberSetting(const Connection& c, int id);
} // namespace detail

namespace {

// perSheetSettingsText writes both characters and convertSettingsSeparators looks for them.
// Changing either one makes texts already stored in SHEETOPTS unreadable to code that expects the
// new character.
const QChar kBar(0x00A6);  // "¦", separator of the per-sheet settings text
const QChar kMark(0x00A1); // "¡", between a setting's number and its value

// The program settings that hold for the whole installation; all others
// also live in each layout's per-sheet settings text.
const char* const kGlobalSettings =
    "1,19,21,23,26,28,29,33,34,44,46,48,49,50,54,55,56,61,63,66,67,68,69,70,73";

const QString kDescr = QStringLiteral("DESCR");

// Used before an insert so that a fixed ID ends up with one fresh row; a value stored there
// earlier is lost. Only MSTID and ID can be given, so a delete that depends on CRIT1 needs its own
// SQL, as in UPRC0098.
Status deleteSettings(const Connection& c, int mstid, const QList<int>& ids)
{
    return steps::deleteRows(c, mstid, ids);
}

// A settings row with CRIT1 to CRIT3 at 0, the label in NAME and CRIT6 (no
// CRIT6 when NAME holds the whole label) and the value in DESCR.
Status insertSetting(const Connection& c, int mstid, int id, const QString& name, const char* crit6,
                     const QString& value)
{
    // Label and CRIT6 pass through fromLatin1, so literals handed in as char pointers must stay
    // within Latin-1. A null crit6 becomes nullopt rather than empty text, which is how insertRow
    // can tell "no CRIT6" from an empty one.
    return steps::insertRow(
        c, {.mstid = mstid,
            .id = id,
            .name = name,
            .crit1 = 0,
            .crit2 = 0,
            .crit3 = 0,
            .valueColumn = kDescr,
            .value = value,
            .crit6 = crit6 ? std::optional<QString>(QString::fromLatin1(crit6)) : std::nullopt});
}

// Adds the columns in order; each must still be missing.
Status addColumns(const Connection& c, const QString& table,
                  const std::vector<std::pair<QString, QString>>& columns)
{
    // STEP_TRY leaves at the first failure with the earlier columns already added. Nothing is
    // removed here; the driver's transaction takes them back.
    for (const auto& [name, type] : columns)
        STEP_TRY(steps::addColumn(c, table, name, type));
    return {};
}

// Appends C1S to C5S as text and C1N to C5N as numbers.
void addExtraColumns(std::vector<std::pair<QString, QString>>& cols)
{
    // Two loops rather than one, so that the text columns C1S to C5S come first and the numbers
    // C1N to C5N follow. UPRC0112 appends the same ten columns to three tables.
    for (int i = 1; i <= 5; ++i)
        cols.emplace_back(QStringLiteral("C%1S").arg(i), QStringLiteral("TEXT(255)"));
    for (int i = 1; i <= 5; ++i)
        cols.emplace_back(QStringLiteral("C%1N").arg(i), QStringLiteral("DOUBLE"));
}

Status UPRC0095(const Connection& c)
{
    return steps::renameSetting(c, 61, QStringLiteral("FILE LINK IN EXCEL [0=NO;1=PHOTO;2=SHEET;3=BOTH]"));
}

Status UPRC0096(const Connection& c)
{
    // Choice 3 (SKIP) in this label is the value that UPRC0103 later tests for and splits into
    // separate sorting settings.
    return steps::renameSetting(c, 43, QStringLiteral("READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP;4=MARK]"));
}

Status UPRC0097(const Connection& c)
{
    // The value may now hold "|" between prefixes. That is why convertSettingsSeparators can't
    // treat every "|" as the end of an item.
    return steps::renameSetting(c, 62, QStringLiteral("READ/SORT IN SUB FOLDERS [0=NO;1=YES,PFX1|PFX2...]"));
}

Status UPRC0098(const Connection& c)
{
    // The CRIT1=9 condition keeps other rows with MSTID 601 and ID 1 but a different CRIT1.
    // deleteSettings would have no way to spare them.
    STEP_TRY(database().execute(
        QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=601 AND CRIT1=9 AND ID IN (1)"), c));
    // Goes to insertRow directly because insertSetting fixes CRIT1 at 0 and puts the value in
    // DESCR, while this row needs CRIT1 at 9 and its value in CRIT4.
    return steps::insertRow(c, {.mstid = 601,
                                .id = 1,
                                .name = QStringLiteral("Question Statistics"),
                                .crit1 = 9,
                                .crit2 = 0,
                                .crit3 = 0,
                                .valueColumn = QStringLiteral("CRIT4"),
                                .value = QStringLiteral("6QUESTION_STATS")});
}

Status UPRC0099(const Connection& c)
{
    STEP_TRY(deleteSettings(c, 607, {18}));
    return insertSetting(c, 607, 18, QStringLiteral("QUESTION SHUFFLING [0=SECTION WISE;1=OVERALL]"), nullptr,
                         QStringLiteral("0"));
}

Status UPRC0100(const Connection& c)
{
    // The table still has its old name at this point. UPRC0116 renames T600OTHER to T600DESIGN, so
    // steps up to 115 must use T600OTHER and later ones T600DESIGN.
    return steps::addColumn(c, QStringLiteral("T600OTHER"), QStringLiteral("BLKIMAGE"),
                            QStringLiteral("IMAGE"));
}

Status UPRC0101(const Connection& c)
{
    STEP_TRY(steps::renameSetting(c, 52, QStringLiteral("SHEET EXPORT TYPE [0=SVG;1=MS-WORD;2=OTHER]")));
    // The new label gives 1 to MS-WORD and 2 to OTHER, so a stored '1' moves to '2', while '0'
    // stays as it is. The update must run only once: on a second run it would also turn a newly
    // chosen MS-WORD into OTHER.
    return database().execute(
        QStringLiteral("UPDATE T000MASTER SET DESCR='2' WHERE MSTID=602 AND ID=52 AND DESCR='1'"), c);
}

Status UPRC0102(const Connection&)
{
    // Number 102 has no change to make; returning an empty Status reports success, so the driver
    // can go on to the next step.
    return {};
}

Status UPRC0103(const Connection& c)
{
    // The old choice 3 (skip) becomes "yes" plus "show all" for both sorting
    // settings. The choice must be there and a whole number: the sorting
    // settings follow from it, so a missing or unreadable one stops the step.
    const Result<int> choice = detail::wholeNumberSetting(c, 43);
    if (!choice) return choice.error();
    const int v = *choice;
    // Label and value change in one UPDATE, after the old choice has been read, because the update
    // overwrites the 3 that the sorting settings depend on. With 3 stored, DESCR becomes '1' and
    // settings 64 and 65 get "2"; with 1 stored, DESCR stays '1' and both get "0".
    QString sql = QStringLiteral("UPDATE T000MASTER SET NAME='READ INDICATOR [0=NO;1=YES;2=DESIGN]' ");
    if (v == 3) sql += QStringLiteral(", DESCR='1'");
    sql += QStringLiteral(" WHERE MSTID=602 AND ID=43");
    STEP_TRY(database().execute(sql, c));
    const QString value = v == 3 ? QStringLiteral("2") : QStringLiteral("0");
    // The label is cut in two: NAME ends at "2=SHOW ALL" and CRIT6 goes on with ";3=SHOW MARKED".
    // The semicolon at the start of CRIT6 belongs to the label, so the halves must be joined
    // without adding a separator.
    STEP_TRY(insertSetting(c, settings::MasterSettingsId, 64,
                           QStringLiteral("SORT PROBABLE MARKED [0=NO;1=SKIP SHEET;2=SHOW ALL"),
                           ";3=SHOW MARKED;4=TAG BLOCK]", value));
    return insertSetting(c, settings::MasterSettingsId, 65,
                         QStringLiteral("SORT MULTIPLE MARKED [0=NO;1=SKIP SHEET;2=SHOW ALL"),
                         ";3=SHOW MARKED;4=TAG NUMERIC]", value);
}

Status UPRC0104(const Connection& c)
{
    Status failure;
    const bool exists = database().tableExists(QStringLiteral("TBLDATA"), c, &failure);
    // tableExists returns a plain bool and reports trouble only through failure. Without this
    // check a failed lookup could pass for a missing table, and the step would go on to create it.
    STEP_TRY(failure);
    // Rows in TBLDATA are dropped with the table and not copied; the step leaves a newly created
    // table in both cases.
    if (exists) STEP_TRY(database().execute(QStringLiteral("DROP TABLE TBLDATA"), c));
    return detail::createDataTable(c);
}

Status UPRC0105(const Connection& c)
{
    STEP_TRY(deleteSettings(c, 607, {19}));
    return insertSetting(c, 607, 19, QStringLiteral("QUESTION POSITION ON POWERPOINT SLIDE [TOP,LEFT]"),
                         nullptr, QStringLiteral("10,10"));
}

Status UPRC0106(const Connection& c)
{
    // No ID condition: every row of MSTID 600 with CRIT1 at 1 goes, whatever its ID.
    return database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=600 AND CRIT1=1"), c);
}

// The network address of the online result server: an installation value,
// by default the first of the maker's hosted servers (none: empty).
QString resultServerAddress()
{
    const RunState& rs = runState();
    // value(0) gives an empty default when no hosted server is configured, where indexing the list
    // would go out of range.
    const QString fallback = rs.install.hostedServers.value(0).trimmed();
    // A configured Server/ResultServer entry wins over the fallback. Trimming keeps stray spaces
    // from the settings out of the stored address.
    const QString address =
        InstallSettings::value(rs.appPath, QStringLiteral("Server/ResultServer"), fallback)
            .toString()
            .trimmed();
    return address.isNull() ? QLatin1String("") : address; // empty text, not Null
}

Status UPRC0107(const Connection& c)
{
    // Stores the address alone. UPRC0112 later relabels row 66 and appends login and password
    // fields to this same value, so the address has to stay the first comma-separated field.
    return insertSetting(c, settings::MasterSettingsId, 66, QStringLiteral("SERVER IP FOR UPLOAD DATA"),
                         nullptr, resultServerAddress());
}

Status UPRC0108(const Connection& c)
{
    // The deleted IDs must match those in rows below: an ID missing here could be inserted a
    // second time, and one missing from rows would be deleted without a replacement.
    STEP_TRY(deleteSettings(c, settings::MasterSettingsId, {67, 68, 69, 70}));
    struct Row
    {
        int id;
        const char* name;
        // Null when NAME holds the whole label, as for row 70; otherwise the rest of the label.
        const char* crit6;
    };
    static const Row rows[] = {
        {67, "ACTIVATE CHECKER STEPS [0=DISABLE; 9=ACTIVE ALL; ", "1=TEST, 2=KEY, 3=READ, 4=RESULT]"},
        {68, "ACTIVATE ZOZE DAVOZO STEPS [0=DISABLE; ", "10=ACTIVE ALL; 11=READ, 12=MANAGE]"},
        {69, "ACTIVATE PAPAER GENERATE STEPS [0=DISABLE; ", "20=ACTIVE ALL; 21=QBANK, 22=GENERATE]"},
        {70, "ACTIVATE SHEET DESIGN [0=DISABLE; 1=ACTIVE]", nullptr},
    };
    // All four start at "0", which each label lists as DISABLE, so the upgrade itself switches
    // none of these features on.
    for (const Row& r : rows)
        STEP_TRY(insertSetting(c, settings::MasterSettingsId, r.id, QString::fromLatin1(r.name), r.crit6,
                               QStringLiteral("0")));
    return {};
}

// One row of the MSTID 607 block 20 to 29, in plain char pointers so that the tables can be static
// constant data. Values are text even where they hold numbers, because they go to DESCR.
struct PaperRow
{
    int id;
    const char* name;
    const char* crit6;
    const char* value;
};

// Taking the array by reference to exactly ten elements makes the compiler refuse a table of
// another declared size. It doesn't notice too few initialisers in a [10] array: the rest would be
// zero-filled, with ID 0 and a null name.
Status writePaperRows(const Connection& c, const PaperRow (&rows)[10])
{
    // Clears the whole block first, so values set for these ten rows since an earlier step are
    // replaced by the defaults passed in.
    STEP_TRY(deleteSettings(c, 607, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    for (const PaperRow& r : rows)
        STEP_TRY(
            insertSetting(c, 607, r.id, QString::fromLatin1(r.name), r.crit6, QString::fromLatin1(r.value)));
    return {};
}

// The language and format labels are too long for one piece here, so each is kept as a NAME part
// and a CRIT6 part. UPRC0109 and UPRC0111 share them; the spelling is stored data, and editing it
// changes what both steps write.
const char* const kLanguageName = "OUTPUT LANGAUGE [0=BILINGUAL;1=FIRST LANGAUGE;";
const char* const kLanguageRest = "2=SECOND LANGUAGE]";
const char* const kFormatName = "OUTPUT FORMAT [0=Paper(doc);1=Paper(xls-doc);";
const char* const kFormatRest = "2=Paper(PPT);3=Bank(doc);4=Bank(xls);5=CBT(doc)]";

Status UPRC0109(const Connection& c)
{
    static const PaperRow rows[10] = {
        {20, kLanguageName, kLanguageRest, "1"},
        {21, "SHOW REMARKS [0=NO;1=YES]", nullptr, "0"},
        {22, "INSERT SECTION HEADER [0=NO;1=YES]", nullptr, "1"},
        {23, kFormatName, kFormatRest, "0"},
        {24, "TOTAL TEST FORM NO.", nullptr, "0"},
        {25, "TEST FORM PREFIX & START NO. [PREFIX,N]", nullptr, "TEST,1"},
        {26, "BOOKLET PREFIX & START NO. [PREFIX,N]", nullptr, "BOOKLET,1"},
        {27, "OPTIONS SHUFFLING [0=NO;1=YES]", nullptr, "0"},
        {28, "COVER/TITLE/BLANK PAGES ON START IN TEMPLATE [N]", nullptr, "0"},
        {29, "INSERT BLANK PAGES AT THE END [N]", nullptr, "0"},
    };
    return writePaperRows(c, rows);
}

Status UPRC0110(const Connection& c)
{
    // 71 and 72 aren't in kGlobalSettings, so the per-sheet text that UPRC0113 builds includes
    // them with the value 100 set here.
    STEP_TRY(deleteSettings(c, settings::MasterSettingsId, {71, 72}));
    STEP_TRY(insertSetting(c, settings::MasterSettingsId, 71,
                           QStringLiteral("ELIMINATION THRESHOLD FOR ICR [0=DISABLE; N=1-255]"), nullptr,
                           QStringLiteral("100")));
    return insertSetting(c, settings::MasterSettingsId, 72,
                         QStringLiteral("ELIMINATION THRESHOLD FOR OCR [0=DISABLE; N=1-255]"), nullptr,
                         QStringLiteral("100"));
}

Status UPRC0111(const Connection& c)
{
    // Replaces all ten rows written by UPRC0109, not just the differing ones. Row 24 goes from "0"
    // to "100" and row 25 from "TEST,1" to "TEST,1001", while row 26 changes meaning from the
    // booklet prefix to PDF export, so its old value couldn't be carried over.
    static const PaperRow rows[10] = {
        {20, kLanguageName, kLanguageRest, "1"},
        {21, "SHOW REMARKS [0=NO;1=YES]", nullptr, "0"},
        {22, "INSERT SECTION HEADER [0=NO;1=YES]", nullptr, "1"},
        {23, kFormatName, kFormatRest, "0"},
        {24, "TOTAL TEST FORM NO.", nullptr, "100"},
        {25, "TEST FORM PREFIX & START NO. [PREFIX,N]", nullptr, "TEST,1001"},
        {26, "EXPORT PDF [0=NO;1=YES]", nullptr, "0"},
        {27, "OPTIONS SHUFFLING [0=NO;1=YES]", nullptr, "0"},
        {28, "ADD COVER PAGES TEMPLATE [0=NO,1=YES]", nullptr, "0"},
        {29, "ADD END PAGES TEMPLATE [0=NO,1=YES]", nullptr, "0"},
    };
    return writePaperRows(c, rows);
}

Status UPRC0112(const Connection& c)
{
    // Shared by TMPOMR and TMPOMR1, whose listed columns are widened alike.
    const QStringList resultColumns{
        QStringLiteral("STID"),  QStringLiteral("STNAME"), QStringLiteral("FATHER"), QStringLiteral("ROLLNO"),
        QStringLiteral("CLASS"), QStringLiteral("EXNM"),   QStringLiteral("QTYPE"),  QStringLiteral("S1NM"),
        QStringLiteral("S2NM"),  QStringLiteral("S3NM"),   QStringLiteral("S4NM"),   QStringLiteral("S5NM"),
        QStringLiteral("PHONE")};
    const QString text = QStringLiteral("TEXT(255)");
    const QString memo = QStringLiteral("MEMO");
    const QString image = QStringLiteral("IMAGE");

    // SHEETOPTS is created here, and UPRC0113 fills it and UPRC0117 converts it, so those steps
    // depend on this one having run.
    std::vector<std::pair<QString, QString>> sheetAdds{
        {QStringLiteral("SHEETOPTS"), memo}, {QStringLiteral("SHEETVALS"), memo},
        {QStringLiteral("SHTIMG1"), image},  {QStringLiteral("SHTIMG2"), image},
        {QStringLiteral("SHTPDF"), image},   {QStringLiteral("SHTCDR"), image},
        {QStringLiteral("SHTSVG"), memo},    {QStringLiteral("SHTOTH"), memo}};
    for (const char* n : {"UPTM1", "UPIP1", "UPTM2", "UPIP2", "DWTM1", "DWIP1", "DWTM2", "DWIP2"})
        sheetAdds.emplace_back(QLatin1String(n), text);
    addExtraColumns(sheetAdds);

    std::vector<std::pair<QString, QString>> blockAdds{{QStringLiteral("BLKOPTS"), memo},
                                                       {QStringLiteral("BLKVALS"), memo},
                                                       {QStringLiteral("BLKOTH"), memo},
                                                       {QStringLiteral("BLKIMG"), image}};
    addExtraColumns(blockAdds);

    std::vector<std::pair<QString, QString>> otherAdds{{QStringLiteral("DGNOTH"), memo}};
    addExtraColumns(otherAdds);

    // Work list for one table: the columns in widened become TEXT(255), and those in added are
    // new. A null added means the table gets no new columns.
    struct TableChange
    {
        QString table;
        QStringList widened;
        // Points to one of the local vectors above, which are declared before the list and so
        // outlive it. No copy is made.
        const std::vector<std::pair<QString, QString>>* added;
    };
    const std::vector<TableChange> changes{
        {QStringLiteral("QVALUE"), {QStringLiteral("OPT"), QStringLiteral("OPTMARK")}, nullptr},
        {QStringLiteral("T000MASTER"),
         {QStringLiteral("NAME"), QStringLiteral("CRIT4"), QStringLiteral("CRIT5"), QStringLiteral("CRIT6")},
         nullptr},
        {QStringLiteral("T600SHEET"), {QStringLiteral("SHEETNM"), QStringLiteral("SHEETDPI")}, &sheetAdds},
        {QStringLiteral("T600BLOCK"), {QStringLiteral("BLKNM")}, &blockAdds},
        {QStringLiteral("T600OTHER"), {QStringLiteral("BLKNM")}, &otherAdds},
        {QStringLiteral("T601DATA"), {QStringLiteral("STID"), QStringLiteral("REMARK")}, nullptr},
        {QStringLiteral("T602QTYPE"), {QStringLiteral("QTYPE")}, nullptr},
        {QStringLiteral("T603ANSWER"), {QStringLiteral("BLOCKID"), QStringLiteral("MQNO")}, nullptr},
        {QStringLiteral("T605TEST"), {QStringLiteral("EXTYPE"), QStringLiteral("EXNAME")}, nullptr},
        {QStringLiteral("T606SUBJECT"), {QStringLiteral("NOTE")}, nullptr},
        {QStringLiteral("T609STUDENT"),
         {QStringLiteral("STID"), QStringLiteral("NAME"), QStringLiteral("FATHER"), QStringLiteral("CLASS"),
          QStringLiteral("PHONE")},
         nullptr},
        {QStringLiteral("T612PART"), {QStringLiteral("PARTCODE")}, nullptr},
        {QStringLiteral("T613READ"), {QStringLiteral("BLOCKID"), QStringLiteral("VAL")}, nullptr},
        {QStringLiteral("TMPOMR"), resultColumns, nullptr},
        {QStringLiteral("TMPOMR1"), resultColumns, nullptr},
    };
    // Each table has its existing columns widened before new ones are added. The first failure
    // returns at once, leaving earlier tables altered until the driver undoes the step.
    for (const TableChange& t : changes) {
        for (const QString& col : t.widened)
            STEP_TRY(steps::alterColumn(c, t.table, col, text));
        if (t.added) STEP_TRY(addColumns(c, t.table, *t.added));
    }
    // In SQL, joining text to Null gives Null, so COALESCE lets a Null value still receive the
    // suffix. An address "host" becomes "host,username,password" and an empty one
    // ",username,password". A second run would append the suffix again.
    return database().execute(QStringLiteral("UPDATE T000MASTER SET NAME=?, DESCR=COALESCE(DESCR,'') || ? "
                                             "WHERE MSTID=602 AND ID=66"),
                              c,
                              {QStringLiteral("SQL CREDENTIALS FOR UPLOAD [SERVER,LOGIN,PASSWORD]"),
                               QStringLiteral(",username,password")});
}

// The per-sheet settings text: "¦" then "S", the number in at least three
// digits, "¡" and the value of every per-sheet program setting, each item
// followed by "¦"; empty when there is none.
Result<QString> perSheetSettingsText(const Connection& c)
{
    // The exclusion list is pasted into the SQL as it stands, so kGlobalSettings must remain a
    // comma-separated list of numbers. ORDER BY fixes the order of the items in the text.
    auto rs = database().openRecordset(
        QStringLiteral("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=602 AND ID NOT IN (") +
            QLatin1String(kGlobalSettings) + QStringLiteral(") ORDER BY ID"),
        c);
    if (!rs) return rs.error();
    QString text;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(QStringLiteral("ID")).toLongLong();
        // Setting 5 with value 1 gives "S005¡1¦" and setting 64 with value 0 gives "S064¡0¦"; with
        // the leading bar the result is "¦S005¡1¦S064¡0¦". Three digits is only a minimum width,
        // so a number of four digits is written in full.
        text += QLatin1Char('S') + QStringLiteral("%1").arg(id, 3, 10, QLatin1Char('0')) + kMark +
                rs->text(QStringLiteral("DESCR")) + kBar;
    }
    database().closeRecordset(*rs);
    // Empty text, not Null: a null QString is bound as Null.
    if (text.isEmpty()) return QStringLiteral("");
    return kBar + text;
}

Status UPRC0113(const Connection& c)
{
    // Must come before the text is built: otherwise those of the six settings that aren't global
    // would still be copied into every layout.
    STEP_TRY(deleteSettings(c, settings::MasterSettingsId, {9, 11, 15, 17, 27, 45}));
    auto text = perSheetSettingsText(c);
    // Tests for a failed read, not for empty text. With no per-sheet settings the empty text is
    // still written to the layouts.
    if (!text) return text.error();
    // Every layout starts from the current per-sheet settings, whatever it held.
    return database().execute(QStringLiteral("UPDATE T600SHEET SET SHEETOPTS=?"), c, {*text});
}

Status UPRC0114(const Connection&)
{
    return {};
}

Status UPRC0115(const Connection& c)
{
    STEP_TRY(deleteSettings(c, settings::MasterSettingsId, {73}));
    // 73 is listed in kGlobalSettings, so perSheetSettingsText leaves it out.
    return insertSetting(c, settings::MasterSettingsId, 73,
                         QStringLiteral("LANGUAGE [0=ENGLISH;1=HINDI;2=ARABIC;3=SPANISH]"), nullptr,
                         QStringLiteral("0"));
}

Status UPRC0116(const Connection& c)
{
    Status failure;
    const bool hasDates =
        database().columnExists(QStringLiteral("T600SHEET"), QStringLiteral("DTCREAT"), c, &failure);
    STEP_TRY(failure);
    // DTCREAT decides for both date columns: they are added as a pair or not at all. Looking first
    // matters because addColumns fails on a column that already exists.
    if (!hasDates)
        STEP_TRY(addColumns(c, QStringLiteral("T600SHEET"),
                            {{QStringLiteral("DTCREAT"), QStringLiteral("TEXT(255)")},
                             {QStringLiteral("DTMODIF"), QStringLiteral("TEXT(255)")}}));
    const bool hasBoxes =
        database().columnExists(QStringLiteral("T600BLOCK"), QStringLiteral("BOXWDTH"), c, &failure);
    STEP_TRY(failure);
    // BOXWDTH stands for all six size and distance columns in the same way.
    if (!hasBoxes) {
        std::vector<std::pair<QString, QString>> cols;
        for (const char* n : {"BOXWDTH", "BOXHGHT", "SHTWDTH", "SHTHGHT", "BXDISTH", "BXDISTV"})
            cols.emplace_back(QLatin1String(n), QStringLiteral("DOUBLE"));
        STEP_TRY(addColumns(c, QStringLiteral("T600BLOCK"), cols));
    }
    const bool hasOther = database().tableExists(QStringLiteral("T600OTHER"), c, &failure);
    STEP_TRY(failure);
    // A missing T600OTHER isn't an error; the rename is skipped and the step succeeds.
    if (hasOther)
        STEP_TRY(database().execute(QStringLiteral("ALTER TABLE T600OTHER RENAME TO T600DESIGN"), c));
    return {};
}

// Turns the "|" separators of an older per-sheet settings text into "¦".
// A "|" inside a value (the ID replacement lists and the sub-folder prefixes
// are written "v1|v2") is kept: only a "|" at either end of the text, or one
// that starts the next item ("S", three digits, "¡"), separates items.
QString convertSettingsSeparators(const QString& text)
{
    // Accepts three or more digits, matching the minimum width that perSheetSettingsText writes.
    // Static, so the pattern is built once and not for every layout.
    static const QRegularExpression itemStart(QStringLiteral("S\\d{3,}") + kMark);
    QString out = text;
    // "|S005¡a|b|S006¡1|" becomes "¦S005¡a|b¦S006¡1¦": the bars at both ends and the one before
    // "S006¡" change, the one between a and b stays. One character replaces one, so length and
    // positions hold while the loop edits the text.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] != QLatin1Char('|')) continue;
        // The match is anchored right after the bar. An unanchored search would find an item
        // further along, and the "|" inside "a|b" would be taken for a separator because of the
        // "S006¡" behind it.
        const bool separator = i == 0 || i == out.size() - 1 ||
                               itemStart
                                   .match(out, i + 1, QRegularExpression::NormalMatch,
                                          QRegularExpression::AnchorAtOffsetMatchOption)
                                   .hasMatch();
        if (separator) out[i] = kBar;
    }
    return out;
}

Status UPRC0117(const Connection& c)
{
    auto rs = database().openRecordset(QStringLiteral("SELECT SHEETID, SHEETOPTS FROM T600SHEET"), c);
    if (!rs) return rs.error();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QVariant v = rs->value(QStringLiteral("SHEETOPTS"));
        // A layout without settings text keeps its Null rather than getting an empty text.
        if (v.isNull()) continue;
        const QString converted = convertSettingsSeparators(v.toString());
        // Only texts that really change are written back. One that already uses "¦" comes through
        // untouched, even with a "|" inside a value, so the step can be repeated without harm.
        if (converted != v.toString()) rs->setValue(QStringLiteral("SHEETOPTS"), converted);
    }
    // Sends the values set in the loop to the database, so it has to come before the recordset is
    // closed. Its failure stops the step.
    STEP_TRY(rs->updateBatch());
    database().closeRecordset(*rs);
    return {};
}

Status UPRC0118(const Connection& c)
{
    STEP_TRY(steps::renameSetting(c, 7, QStringLiteral("FORM ID LENGTH [0-50]")));
    STEP_TRY(steps::renameSetting(c, 13, QStringLiteral("SORTER LENGTH [0-50]")));
    // The index size of each corner starts as the index point size; an
    // absent point size counts as the default 7,7, a row without a value
    // stops the step.
    auto rs =
        database().openRecordset(QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=33"), c);
    if (!rs) return rs.error();
    QString v = QStringLiteral("7,7");
    // Testing eof first avoids asking for a column when there is no current row. It also keeps the
    // two cases apart: no row leaves the default in v, a row with Null leads to the error below.
    const bool withoutValue = !rs->eof() && rs->isNull(QStringLiteral("DESCR"));
    if (!rs->eof() && !withoutValue) v = rs->text(QStringLiteral("DESCR"));
    // Closed before the Null case returns, so that both paths release the recordset.
    database().closeRecordset(*rs);
    if (withoutValue) return Error(94, QStringLiteral("Invalid use of Null"));
    STEP_TRY(steps::renameSetting(c, 39, QStringLiteral("AUTO ID [0=NO;1=YES;2=ASK]")));
    STEP_TRY(deleteSettings(c, settings::MasterSettingsId, {74, 75, 76}));
    STEP_TRY(insertSetting(c, settings::MasterSettingsId, 74,
                           QStringLiteral("MULTI PAGE FORM SHEET IDS[0=NO;SID1,SID2,...]"), nullptr,
                           QStringLiteral("0")));
    // The same "w,h" pair is repeated for the corners LT, RT, LB and RB: a point size of "5,9"
    // gives "5,9,5,9,5,9,5,9", and an absent row gives eight sevens.
    STEP_TRY(insertSetting(c, settings::MasterSettingsId, 75,
                           QStringLiteral("INDEX SIZE(LTw,h,RTw,h,LBw,h,RBw,h)"), nullptr,
                           QStringList{v, v, v, v}.join(QLatin1Char(','))));
    // Eight zeros, an x and a y for each of the four corners, so no corner is displaced at first.
    return insertSetting(c, settings::MasterSettingsId, 76,
                         QStringLiteral("INDEX DISPLACEMENT(LTx,y,RTx,y,LBx,y,RBx,y)"), nullptr,
                         QStringLiteral("0,0,0,0,0,0,0,0"));
}

Status UPRC0119(const Connection& c)
{
    // Both halves of the label are set together, so that no old CRIT6 text is left behind the new
    // NAME. The value in DESCR stays as it was.
    return database().execute(
        QStringLiteral("UPDATE T000MASTER SET NAME=?, CRIT6=? WHERE MSTID=602 AND ID=59"), c,
        {QStringLiteral("INDEX IN TIMELINE(LT,RT,LB,RB) [0=HORIZONTAL;"), QStringLiteral("1=VERTICAL]")});
}

} // namespace

// The steps are local to this file, so a step without a line here can't be reached by the driver.
// Numbers must agree with the functions, and the order matters: 113 needs the SHEETOPTS column
// from 112, and 112 extends the row inserted by 107.
void registerSteps95to119(StepTable& table)
{
    table.add(95, UPRC0095);
    table.add(96, UPRC0096);
    table.add(97, UPRC0097);
    table.add(98, UPRC0098);
    table.add(99, UPRC0099);
    table.add(100, UPRC0100);
    table.add(101, UPRC0101);
    table.add(102, UPRC0102);
    table.add(103, UPRC0103);
    table.add(104, UPRC0104);
    table.add(105, UPRC0105);
    table.add(106, UPRC0106);
    table.add(107, UPRC0107);
    table.add(108, UPRC0108);
    table.add(109, UPRC0109);
    table.add(110, UPRC0110);
    table.add(111, UPRC0111);
    table.add(112, UPRC0112);
    table.add(113, UPRC0113);
    table.add(114, UPRC0114);
    table.add(115, UPRC0115);
    table.add(116, UPRC0116);
    table.add(117, UPRC0117);
    table.add(118, UPRC0118);
    table.add(119, UPRC0119);
}

} // namespace vendrel::schema
