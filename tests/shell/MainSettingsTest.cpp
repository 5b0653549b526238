/*
 * Checks which home tiles end up enabled, and what loading the main settings leaves in the run
 * state. The tile tests work on plain values: an installation gives the starting states, and the
 * module lists then change them in place. The loading tests change rows of the fixture's database
 * first, call loadMainSettings, and read the result from the shared run state, the message box and
 * a ModuleSteps. That ModuleSteps links the two halves, since the lists it receives from the
 * settings are what applyModuleAccess takes.
 */
#include "shell/MainSettings.h"

#include "ShellFixture.h"

#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// The tiles a state leaves enabled, by name, for readable failures.
QStringList enabledTiles(const TileStates& s)
{
    // The order must follow the tile indexes, because names[i] is paired with s[i]. A tile added
    // to TileCount without a name here leaves a null pointer at the end, which would show up as a
    // blank name.
    static const char* names[TileCount] = {"AnsO1", "AnsO2", "AnsO3", "AnsO4", "FrmO1",
                                           "FrmO2", "QpgO1", "QpgO2", "SetO1", "SetO2",
                                           "SetO3", "SetO4", "SetO5", "SetO6", "QPGSet"};
    QStringList out;
    for (std::size_t i = 0; i < TileCount; ++i)
        if (s[i]) out << QString::fromLatin1(names[i]);
    return out;
}

// Tiles that stay on in every case below that is not a station. SetO4 is left out because in a
// supervised installation it depends on the design list; a station keeps only SetO5 and SetO6 of
// these.
const QStringList AlwaysOn{"SetO1", "SetO2", "SetO3", "SetO5", "SetO6", "QPGSet"};

} // namespace

TEST(TileAccess, ListMembership)
{
    // A step is listed only when it equals a whole entry between commas: "23" holds 23 but neither
    // 2 nor 3. Blanks are not trimmed, so the second entry of "1, 2" does not match 2.
    struct Case
    {
        const char* list;
        int step;
        bool listed;
    } cases[] = {
        {"2,3", 2, true}, {"2,3", 3, true}, {"2,3", 1, false}, {"23", 2, false},    {"23", 3, false},
        {"23", 23, true}, {"0", 0, true},   {"", 1, false},    {"11,12", 12, true}, {"1, 2", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepListed(QString::fromLatin1(c.list), c.step), c.listed) << c.list << " / " << c.step;
}

TEST(TileAccess, ByInstallationAndModuleLists)
{
    // Some numbers open a whole group: checker 9 gives all four AnsO tiles, reader 10 both FrmO
    // tiles and paper 20 both QpgO tiles. Others open one tile, as reader 12 gives FrmO2 alone.
    // The station rows carry these group numbers on purpose, to show that they add nothing there.
    struct Case
    {
        const char* what;
        bool station, supervised;
        const char *checker, *reader, *paper, *design;
        QStringList enabled;
    } cases[] = {
        {"standard installation: everything", false, false, "0", "0", "0", "0",
         QStringList{"AnsO1", "AnsO2", "AnsO3", "AnsO4", "FrmO1", "FrmO2", "QpgO1", "QpgO2", "SetO4"} +
             AlwaysOn},
        {"station: form reader, scanner, backup",
         true,
         false,
         "9",
         "10",
         "20",
         "1",
         {"FrmO1", "FrmO2", "SetO5", "SetO6"}},
        {"supervised station: the lists do not apply",
         true,
         true,
         "9",
         "10",
         "20",
         "1",
         {"FrmO1", "FrmO2", "SetO5", "SetO6"}},
        {"supervised, checker 2,3", false, true, "2,3", "0", "0", "0",
         QStringList{"AnsO2", "AnsO3"} + AlwaysOn},
        {"supervised, checker 23 lists neither", false, true, "23", "0", "0", "0", AlwaysOn},
        {"supervised, checker 9 enables all four", false, true, "9", "0", "0", "0",
         QStringList{"AnsO1", "AnsO2", "AnsO3", "AnsO4"} + AlwaysOn},
        {"supervised, all lists at their default", false, true, "0", "0", "0", "0", AlwaysOn},
        {"supervised, reader 10 and design on", false, true, "0", "10", "0", "1",
         QStringList{"FrmO1", "FrmO2", "SetO4"} + AlwaysOn},
        {"supervised, reader 12, paper 21,22", false, true, "0", "12", "21,22", "0",
         QStringList{"FrmO2", "QpgO1", "QpgO2"} + AlwaysOn},
        {"supervised, paper 20, checker 4", false, true, "4", "11", "20", "0",
         QStringList{"AnsO4", "FrmO1", "QpgO1", "QpgO2"} + AlwaysOn},
    };
    for (const Case& c : cases) {
        // The starting states must come first, as applyModuleAccess edits them. With checker "4",
        // reader "11", paper "20" and design "0", a supervised installation ends with AnsO4,
        // FrmO1, QpgO1, QpgO2 and the tiles of AlwaysOn.
        TileStates s = installationTileStates(c.station);
        ModuleSteps steps;
        steps.checkerSteps = QString::fromLatin1(c.checker);
        steps.readerSteps = QString::fromLatin1(c.reader);
        steps.paperSteps = QString::fromLatin1(c.paper);
        steps.designSteps = QString::fromLatin1(c.design);
        applyModuleAccess(s, c.supervised, c.station, steps);
        QStringList expected = c.enabled;
        QStringList actual = enabledTiles(s);
        // Both lists are sorted because the expected ones append AlwaysOn at the end, while the
        // actual ones follow the tile order.
        expected.sort();
        actual.sort();
        EXPECT_EQ(actual, expected) << c.what;
    }
}

class LoadSettingsTest : public ShellTest
{
};

TEST_F(LoadSettingsTest, ReadsEverySetting)
{
    // Row 26 feeds GOPPANEL, 28 the organisation name and 49 the backup folder. Rows 67 to 70 feed
    // the checker, reader, paper and design lists, in that order.
    setSetting(26, "1");
    setSetting(28, "St. Anne's Academy");
    setSetting(49, home.path() + "BACKUPS");
    setSetting(67, "2,3");
    setSetting(68, "10");
    setSetting(69, "21");
    setSetting(70, "1");
    setVersionRow(1, "secret1");

    ModuleSteps steps;
    ASSERT_TRUE(loadMainSettings(steps).ok());
    const RunState& st = runState();
    EXPECT_EQ(st.GOPPANEL, 1);
    EXPECT_EQ(st.GLANGUAGE, 0);
    EXPECT_EQ(st.GORGNAME, "St. Anne's Academy");
    EXPECT_EQ(st.panelPasswordProtected, 1);
    EXPECT_EQ(st.GPANELPWD, "secret1");
    EXPECT_EQ(st.resourceFolder, home.path() + "RESOURCE/");
    EXPECT_EQ(st.reportsFolder, home.path() + "REPORTS/");
    EXPECT_EQ(st.GBACKUPPATH, home.path() + "BACKUPS/"); // a folder, so it ends with the separator
    EXPECT_EQ(steps.checkerSteps, "2,3");
    EXPECT_EQ(steps.readerSteps, "10");
    EXPECT_EQ(steps.paperSteps, "21");
    EXPECT_EQ(steps.designSteps, "1");
}

TEST_F(LoadSettingsTest, MissingRowsKeepDefaultsAndNeverSwitchProtectionOff)
{
    // Rows read before the version row are missing: protection must still come from the database.
    dropSetting(26);
    dropSetting(28);
    dropSetting(49);
    dropSetting(67);
    dropSetting(70);
    setVersionRow(1, "secret1");
    // This value and the checker list "9" below are stale on purpose: a missing row must overwrite
    // them with the default, not leave them standing.
    runState().GORGNAME = "left over";

    ModuleSteps steps;
    steps.checkerSteps = "9";
    const Status loaded = loadMainSettings(steps);
    // The first missing row is reported, for the caller's log; the rest still load.
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().number, 3021);
    const RunState& st = runState();
    EXPECT_EQ(st.panelPasswordProtected, 1);
    EXPECT_EQ(st.GPANELPWD, "secret1");
    EXPECT_EQ(st.GOPPANEL, 0);
    EXPECT_EQ(st.GORGNAME, "YOUR NAME HERE");
    EXPECT_EQ(st.GBACKUPPATH, st.resourceFolder);
    EXPECT_EQ(steps.checkerSteps, "0");
    EXPECT_EQ(steps.designSteps, "0");
}

TEST_F(LoadSettingsTest, BackupFolderRelativeToTheProgramFolder)
{
    // What a new database stores: a folder inside the program folder, relative to it.
    setSetting(49, "RESOURCE/");
    ModuleSteps steps;
    loadMainSettings(steps);
    EXPECT_EQ(runState().GBACKUPPATH, home.path() + "RESOURCE/");

    {
        // The program folder moved: the backups follow it.
        const Connection data = runState().dataConnection;
        // From here runState() is the state of the second folder. It is given the same connection,
        // so the same database is read under another program folder and "SAFE/COPIES" resolves
        // against moved.path().
        test::TempProgramFolder moved;
        moved.state().dataConnection = data;
        setSetting(49, "SAFE/COPIES");
        loadMainSettings(steps);
        EXPECT_EQ(runState().GBACKUPPATH, moved.path() + "SAFE/COPIES/");
        moved.state().dataConnection = Connection();
    }

    // An absolute folder, as older databases hold it, stays as it is.
    setSetting(49, "/srv/backups");
    // Only the closing separator is added to an absolute path; the program folder is not put in
    // front.
    loadMainSettings(steps);
    EXPECT_EQ(runState().GBACKUPPATH, "/srv/backups/");
}

TEST_F(LoadSettingsTest, NullsAndEmptyValuesTakeTheirDefaults)
{
    setSetting(28, QVariant());
    setSetting(49, QVariant());
    setSetting(26, "x"); // not a number
    setSetting(68, QVariant());
    // A null flag in a version row that exists turns protection off, unlike a missing row, which
    // must not.
    setVersionRow(QVariant(), "");

    ModuleSteps steps;
    const Status loaded = loadMainSettings(steps);
    ASSERT_FALSE(loaded.ok()) << "the operation panel that is no number is reported";
    // The error comes from the "x" in row 26. The null rows take their defaults without being
    // reported, so they do not hide it.
    EXPECT_EQ(loaded.error().number, 13);
    const RunState& st = runState();
    EXPECT_EQ(st.GORGNAME, "YOUR NAME HERE");
    EXPECT_EQ(st.GBACKUPPATH, home.path() + "RESOURCE/");
    EXPECT_EQ(st.GOPPANEL, 0);
    EXPECT_EQ(steps.readerSteps, "0");
    EXPECT_EQ(st.panelPasswordProtected, 0);
    EXPECT_EQ(st.GPANELPWD, "qorvit");
}

TEST_F(LoadSettingsTest, DefaultPanelPasswordIsAnInstallationSetting)
{
    setVersionRow(0, QVariant());
    // The installation setting replaces the built-in default password, which applies here because
    // the version row holds a null one. It has to be in place before the load.
    install("[Security]\nDefaultPanelPassword=tulip-42\n");
    ModuleSteps steps;
    loadMainSettings(steps);
    EXPECT_EQ(runState().GPANELPWD, "tulip-42");
}

TEST_F(LoadSettingsTest, AFirstLoadWithoutVersionRowStartsProtected)
{
    // A run state as main() makes it: nothing loaded yet.
    auto fresh = std::make_unique<RunState>();
    fresh->setProgramFolder(home.path());
    fresh->dataConnection = runState().dataConnection;
    // The fixture's state is kept in previous and put back at the end.
    auto previous = installRunState(std::move(fresh));
    exec("DELETE FROM T000MASTER WHERE MSTID=610");
    ModuleSteps steps;
    loadMainSettings(steps);
    // EXPECT rather than ASSERT, so that a failure still reaches the line that puts the fixture's
    // state back.
    EXPECT_EQ(runState().panelPasswordProtected, 1) << "protection must fail closed";
    installRunState(std::move(previous));
}

TEST_F(LoadSettingsTest, UnreadableVersionRowLeavesProtectionAsItWas)
{
    exec("DELETE FROM T000MASTER WHERE MSTID=610");
    RunState& st = runState();
    // Known values are set first, to tell "kept" from "set to the default". A missing row keeps
    // the flag but resets the password; a closed connection keeps both.
    st.panelPasswordProtected = 1;
    st.GPANELPWD = "before";
    ModuleSteps steps;
    loadMainSettings(steps);
    EXPECT_EQ(st.panelPasswordProtected, 1);
    EXPECT_EQ(st.GPANELPWD, "qorvit"); // a missing row gives the default password

    // A database that cannot be read at all changes neither.
    st.GPANELPWD = "before";
    st.dataConnection.close();
    EXPECT_FALSE(loadMainSettings(steps).ok());
    EXPECT_EQ(st.panelPasswordProtected, 1);
    EXPECT_EQ(st.GPANELPWD, "before");
}

TEST_F(LoadSettingsTest, LanguageAndMessageBoxButtons)
{
    // Texts of language 2 for four of the five buttons; 571 is left out so that the Continue
    // caption has to fall back.
    for (auto [number, text] : {std::pair{264, "Nein"}, {25, "Ja"}, {1388, "Gut"}, {402, "Abbrechen"}})
        addText(2, number, QString::fromUtf8(text));
    // The same message box serves all cases, so the last one also shows that going back to
    // language 0 replaces the German captions left by the case before.
    MessageBox& box = messageBox();

    struct Case
    {
        const char* setting;
        int language;
        const char *no, *yes, *ok, *cancel, *cont;
    } cases[] = {
        {"-2", 0, "No", "Yes", "OK", "Cancel", "Continue"},
        {"2", 2, "Nein", "Ja", "Gut", "Abbrechen", "Continue"}, // text 571 missing: its default
        {"0", 0, "No", "Yes", "OK", "Cancel", "Continue"},
    };
    for (const Case& c : cases) {
        setSetting(73, c.setting);
        ModuleSteps steps;
        loadMainSettings(steps);
        EXPECT_EQ(runState().GLANGUAGE, c.language) << c.setting;
        EXPECT_EQ(box.noCaption, c.no) << c.setting;
        EXPECT_EQ(box.yesCaption, c.yes) << c.setting;
        EXPECT_EQ(box.okCaption, c.ok) << c.setting;
        EXPECT_EQ(box.cancelCaption, c.cancel) << c.setting;
        EXPECT_EQ(box.continueCaption, c.cont) << c.setting;
    }
    // The texts of the language are loaded for every later look-up.
    setSetting(73, "2");
    ModuleSteps steps;
    loadMainSettings(steps);
    // "Yes" is only the fallback, so getting "Ja" proves that the text came from the loaded
    // language.
    EXPECT_EQ(languageText(25, "Yes"), "Ja");
}

TEST_F(LoadSettingsTest, StationIgnoresTheOperationPanelSetting)
{
    // Without the station entry this row would give 1, as in ReadsEverySetting.
    setSetting(26, "1");
    install("[Installation]\nSTATION=1\n");
    ModuleSteps steps;
    loadMainSettings(steps);
    EXPECT_EQ(runState().GOPPANEL, 0);
    // Called on its own it must also give 0, so the station rule does not depend on a full load.
    EXPECT_EQ(loadOperationPanel(), 0);
}
