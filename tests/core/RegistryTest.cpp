/*
 * Checks the small stores that outlive a run: registry-style paths, the last selections,
 * Config.ini values and the program log, along with the folder picker and the binary text
 * conversion. Registry paths are split into root, keys and value name, and paths under the maker's
 * key end up in a QSettings store of its own. The last selections sit on top of that: run state
 * variables are saved to it and read back from it. Because these values persist between tests, the
 * tests remove what they wrote or clear it before they start.
 */
#include "core/Registry.h"
#include "core/ErrorLog.h"
#include "core/FolderPicker.h"
#include "core/LastSelections.h"
#include "core/RunState.h"

#include "support/TempProgramFolder.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Ends with a separator so that a value name can be appended directly.
const QString kBrisko = QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\");

TEST(Registry, RoundTripByPath)
{
    // Values that a settings file could easily damage: a comma and backslash, control codes, a
    // zero character, line breaks. Each must come back unchanged.
    struct Case
    {
        QString path;
        QString value;
    } cases[] = {
        {kBrisko + "SQL SERVER", "db1\\main,1433"},
        {kBrisko + "INSTID", QString::fromUtf8("\x01\x1f\xc3\xa9x")},
        {kBrisko + "INSTNM", QString("a") + QChar(0) + QString("b\r\n\\c")}, // scrambled texts hold any code
        {"HKEY_CURRENT_USER\\Software\\Other\\Sub Key\\Name", "v"},
        {"HKEY_CLASSES_ROOT\\Word.Application\\CurVer\\", "Word.Application.8"}, // a key's default value
        {"HKLM\\SOFTWARE\\Vendor\\Path", "/opt/x"},
    };
    for (const Case& c : cases) {
        Registry::setText(c.path, c.value);
        EXPECT_EQ(Registry::text(c.path), c.value) << c.path.toStdString();
        // Also leaves the store empty for the next case and the next run; after it a read gives ""
        // and no error.
        Registry::remove(c.path);
        EXPECT_EQ(Registry::text(c.path), "") << c.path.toStdString();
    }
}

TEST(Registry, PerUserValuesOfTheMakerLandInItsOwnSettings)
{
    Registry::setText(kBrisko + "GEXIDS", "12,14");
    Registry::setText(kBrisko + "Sub\\Deeper\\V", "deep");
    // Reads the same store without the Registry class, to pin down where the values land.
    // QSettings separates keys with "/", so Sub\Deeper\V is found as Sub/Deeper/V.
    QSettings brisko(QSettings::NativeFormat, QSettings::UserScope, "Brisko");
    EXPECT_EQ(brisko.value("GEXIDS").toString(), "12,14");
    EXPECT_EQ(brisko.value("Sub/Deeper/V").toString(), "deep");
    Registry::remove(kBrisko + "GEXIDS");
    // The path ends in a separator and names the key itself, so everything below it goes,
    // including Deeper\V.
    Registry::remove(kBrisko + "Sub\\");
    // Brings this object up to date with the removals made by way of Registry before it is asked
    // again.
    brisko.sync();
    EXPECT_FALSE(brisko.contains("GEXIDS"));
    EXPECT_FALSE(brisko.contains("Sub/Deeper/V"));
}

TEST(Registry, DwordReadsAsDecimalText)
{
    const QString jet =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Jet 4.0\\MaxLocksPerFile";
    Registry::setNumber(jet, 999999999);
    EXPECT_EQ(Registry::text(jet), "999999999");
    // The number is signed: -5 must read back as "-5" and not as a large unsigned value.
    Registry::setNumber(jet, -5);
    EXPECT_EQ(Registry::text(jet), "-5");
    // Other roots keep their values apart from the maker's key.
    EXPECT_EQ(Registry::text(kBrisko + "MaxLocksPerFile"), "");
    Registry::remove(jet);
}

TEST(Registry, NamesIgnoreLetterCase)
{
    Registry::setText(kBrisko + "Sub\\INSTNM", "Branch");
    // Neither the root, the key nor the value name matches the spelling used for writing.
    EXPECT_EQ(Registry::text("hkey_current_user\\software\\Brisko\\SUB\\instnm"), "Branch");
    Registry::setText(kBrisko + "sub\\instnm", "Renamed");
    EXPECT_EQ(Registry::text(kBrisko + "Sub\\INSTNM"), "Renamed") << "one value, whatever the spelling";
    // A third spelling removes it, so removal has to find names the same way as reading does.
    Registry::remove(kBrisko + "SUB\\InstNm");
    EXPECT_EQ(Registry::text(kBrisko + "Sub\\INSTNM"), "");
}

TEST(Registry, BadPathsAreSilent)
{
    // In order: empty, a name without a root, an unknown root, a ".." step, a "/" inside a key
    // name, an empty key name, and a root alone. None may store a value or raise an error.
    const QString bad[] = {"",
                           "GEXIDS",
                           "HKEY_NOWHERE\\X\\Y",
                           "HKEY_CURRENT_USER\\Software\\..\\Y",
                           "HKEY_CURRENT_USER\\Software\\a/b\\Y",
                           "HKEY_CURRENT_USER\\A\\\\B",
                           "HKEY_CURRENT_USER"};
    for (const QString& p : bad) {
        Registry::setText(p, "x"); // does nothing
        EXPECT_EQ(Registry::text(p), "") << p.toStdString();
        Registry::remove(p);
    }
    EXPECT_EQ(Registry::text(kBrisko + "NeverWritten"), "");
}

// Stands in for the folder dialog: returns a prepared answer and remembers the title it was asked
// with.
struct ScriptedFolder : FolderPicker
{
    QString answer;
    QString askedTitle;
    QString pickFolder(QWidget*, const QString& title) override
    {
        askedTitle = title;
        return answer;
    }
};

TEST(FolderPickerService, ReturnsTheChosenFolderOrEmpty)
{
    ScriptedFolder picker;
    // The service keeps a plain pointer to this local object, so it must be reset before the test
    // ends.
    setFolderPicker(&picker);
    picker.answer = "/tmp/scans/";
    // The trailing separator is cut from the answer, so callers add their own.
    EXPECT_EQ(askForFolder(nullptr, "SELECT IMAGE FOLDER"), "/tmp/scans");
    EXPECT_EQ(picker.askedTitle, "SELECT IMAGE FOLDER");
    picker.answer = "/";
    // The root folder is the exception: cutting its separator would leave "", which means
    // cancelled.
    EXPECT_EQ(askForFolder(nullptr, "t"), "/");
    picker.answer = "";
    EXPECT_EQ(askForFolder(nullptr, "t"), "") << "cancelled";
    setFolderPicker(nullptr);
    EXPECT_EQ(askForFolder(nullptr, "t"), "");
}

TEST(ProgramLog, LineForms)
{
    test::TempProgramFolder home;
    ProgramLog::systemError(5, "OpenProcess failed", "DESIGN", "Kill_Process");
    ProgramLog::programError(9, "Subscript out of range", "DESIGN", "Process32_Enum");
    // Both lines are kept in the order of the calls, each ended by CR LF; the two kinds differ in
    // their prefix.
    EXPECT_EQ(home.readText("PROGRAM.LOG"),
              "ERROR: 5 at DESIGN\\Kill_Process >>> OpenProcess failed\r\n"
              "VB ERROR: 9 at DESIGN\\Process32_Enum >>> Subscript out of range\r\n");
    // A folder that cannot be written loses the line, silently.
    runState().appPath = home.path() + "missing/";
    // Logging must not turn into an error of its own, so a line that cannot be written has no
    // effect on the caller.
    ProgramLog::append("lost");
    EXPECT_EQ(home.readText("missing/PROGRAM.LOG"), "");
}

class LastSelectionsTest : public ::testing::Test
{
protected:
    // These values belong to the user and not to the program folder, so what an earlier test saved
    // would be read here as a last selection.
    void SetUp() override
    {
        for (const char* n : {"GEXIDS", "GSHIDS", "GSRNMS", "GEXNMS", "GSHNMS"})
            Registry::remove(kBrisko + n);
    }
    test::TempProgramFolder home;
};

TEST_F(LastSelectionsTest, FirstIdentifierOfVariableOrRegistry)
{
    RunState& s = runState();
    struct Case
    {
        // Inputs are the run state variable and the stored value; then the returned identifier and
        // what the variable holds afterwards.
        QString variable, stored, expected, variableAfter;
    } cases[] = {
        {"1001", "", "1001", "1001"},
        {"1001,1002", "", "1001", "1001,1002"},
        {"", "77,78", "77", "77,78"}, // read again from the per-user value and kept
        {"", "", "", ""},
        {"5", "9", "5", "5"}, // the variable wins
    };
    for (const Case& c : cases) {
        // Both lists get the same data, so one table checks the test and the sheet function alike.
        Registry::setText(kBrisko + "GEXIDS", c.stored);
        Registry::setText(kBrisko + "GSHIDS", c.stored);
        s.GEXIDS = c.variable;
        s.GSHIDS = c.variable;
        EXPECT_EQ(lastTestId(), c.expected);
        // The variable keeps the full list: with "77,78" stored, the call returns 77 but the
        // variable becomes "77,78".
        EXPECT_EQ(s.GEXIDS, c.variableAfter);
        EXPECT_EQ(lastSheetId(), c.expected);
        EXPECT_EQ(s.GSHIDS, c.variableAfter);
    }
}

TEST_F(LastSelectionsTest, SaveAndLoadAllFive)
{
    RunState& s = runState();
    s.GEXIDS = "12";
    s.GSHIDS = "1000001";
    s.GSRNMS = "A";
    s.GEXNMS = "12-MATHS, TERM 1";
    s.GSHNMS = "1000001-OMR 100";
    saveLastSelections();
    EXPECT_EQ(Registry::text(kBrisko + "GEXNMS"), "12-MATHS, TERM 1");

    // Fills the variables with a wrong value, so a load that skipped one of them would show.
    s.GEXIDS = s.GSHIDS = s.GSRNMS = s.GEXNMS = s.GSHNMS = "stale";
    // The missing value must overwrite "stale" with "" and not leave the variable as it was.
    Registry::remove(kBrisko + "GSRNMS");
    loadLastSelections();
    EXPECT_EQ(s.GEXIDS, "12");
    EXPECT_EQ(s.GSHIDS, "1000001");
    EXPECT_EQ(s.GSRNMS, "") << "an absent value reads as empty";
    EXPECT_EQ(s.GEXNMS, "12-MATHS, TERM 1");
    EXPECT_EQ(s.GSHNMS, "1000001-OMR 100");
}

TEST_F(LastSelectionsTest, ConfigIniKeys)
{
    const QString ini = runState().configIniFile;
    // Read before anything is written, so the file does not exist yet; that gives "" just as a
    // missing section or key does.
    EXPECT_EQ(readIniValue("PATH", "SHEETSPATH", ini), "") << "missing file";
    EXPECT_TRUE(writeIniValue("PATH", "SHEETSPATH", "/home/op/scans, March", ini));
    EXPECT_EQ(readIniValue("PATH", "SHEETSPATH", ini), "/home/op/scans, March");
    EXPECT_EQ(readIniValue("PATH", "OTHER", ini), "") << "missing key";
    EXPECT_EQ(readIniValue("OTHER", "SHEETSPATH", ini), "") << "missing section";

    const QString longValue = QString(300, QLatin1Char('x'));
    writeIniValue("PATH", "LONG", longValue, ini);
    // Reading returns at most 254 characters: of the 300 written the first 254 come back.
    EXPECT_EQ(readIniValue("PATH", "LONG", ini), longValue.left(254));
    EXPECT_TRUE(QFile::exists(home.file("Config.ini")));

    // Values written by hand or by another program, unquoted, read as the
    // line holds them: "," and ";" are part of the text.
    const struct
    {
        const char* line;
        const char* value;
    } handWritten[] = {{"SHEETSPATH=/a, b", "/a, b"},
                       {"SHEETSPATH=/data/scans,x", "/data/scans,x"},
                       {"SHEETSPATH=/data;old", "/data;old"},
                       {"sheetspath = /a,,b ", "/a,,b"},
                       {"SHEETSPATH=\"/q,r\"", "/q,r"}};
    for (const auto& c : handWritten) {
        QFile f(home.file("hand.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same key stands in another section first, so a reader ignoring sections would return
        // "no". The section name is in lower case and a note line follows, which must not end the
        // search.
        f.write("[OTHER]\nSHEETSPATH=no\n[path]\n; a note\n");
        f.write(c.line);
        f.write("\n");
        // Closed before reading, since the text may still sit in the write buffer until then.
        f.close();
        EXPECT_EQ(readIniValue("PATH", "SHEETSPATH", home.file("hand.ini")), c.value) << c.line;
    }
    // What this program writes reads back whole, whatever it holds.
    for (const char* value : {"/x,y;z", "C:\\scans\\a", " padded ", "say \"hi\""}) {
        // Spaces at the ends and quotes are stripped or altered in a plain line, so writing has to
        // protect them in a way the reader undoes.
        writeIniValue("PATH", "ROUND", QString::fromLatin1(value), ini);
        EXPECT_EQ(readIniValue("PATH", "ROUND", ini), QString::fromLatin1(value)) << value;
    }
}

TEST(BinaryToNumber, DigitsFromTheRight)
{
    // The rightmost character is worth 1 and each place to the left doubles. A digit other than 0
    // counts as 1, so "21" is 2 + 1 = 3; other characters count as 0 but keep their place, so
    // "1a1" is 4 + 0 + 1 = 5.
    struct Case
    {
        const char* text;
        double value;
    } cases[] = {{"101", 5}, {"0011", 3}, {"21", 3}, {"1a1", 5}, {"", 0},
                 {"1", 1},   {"10", 2},   {"-1", 1}, {"0000", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(binaryToNumber(c.text), c.value) << c.text;
    // Sixty ones go far beyond 32 bits. Near 2^60 a double cannot hold every whole number, so the
    // expected value itself rounds to 2^60.
    EXPECT_EQ(binaryToNumber(QString(60, QLatin1Char('1'))), std::ldexp(1.0, 60) - 1);
}

} // namespace
