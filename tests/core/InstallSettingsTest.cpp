// install.ini is read as the administrator wrote it: a value holding a
// comma, a semicolon, quotes or backslashes is that text, never a list or
// nothing.

#include "core/InstallSettings.h"
#include "core/InstallSettingsCheck.h"
#include "core/PanelPassword.h"
#include "core/Scrambler.h"

#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

TEST(InstallFile, ValuesAreTheTextAfterTheEqualsSign)
{
    // Some lines end in CR LF and others in LF alone; no CR may stay at the end of a value.
    const InstallFileValues ini = InstallFileValues::parse(
        QStringLiteral("; a comment\n"
                       "Loose = before any section\n"
                       "[Server]\r\n"
                       "DefaultServer = db.school.example,5433\r\n"
                       "HostedServers=a.example;b.example\n"
                       "# another comment\n"
                       "[Credentials]\n"
                       "ServerPassword=p,a;s=s\\word\"x\n"
                       "SheetPassword=\"  two words, quoted \\\"here\\\" and \\\\ \"\n"
                       "ExchangePassword=\n"
                       "ResultPassword=\"\"\n"
                       "[Online]\n"
                       "ScrambleKey=k,e,y\n"));
    const struct
    {
        // Section and key joined by a slash. A key above the first section is found under General.
        const char* key;
        const char* value; // nullptr: missing
    } cases[] = {
        {"General/Loose", "before any section"},
        {"Server/DefaultServer", "db.school.example,5433"},
        {"Server/HostedServers", "a.example;b.example"},
        {"Credentials/ServerPassword", "p,a;s=s\\word\"x"},
        {"Credentials/SheetPassword", "  two words, quoted \"here\" and \\ "},
        {"Credentials/ExchangePassword", ""},
        {"Credentials/ResultPassword", ""},
        {"Online/ScrambleKey", "k,e,y"},
        {"Credentials/SiblingPassword", nullptr},
        {"credentials/serverpassword", nullptr}, // keys keep their case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.contains(QLatin1String(c.key)), c.value != nullptr) << c.key;
        if (c.value) {
            EXPECT_EQ(ini.value(QLatin1String(c.key)), QString::fromUtf8(c.value)) << c.key;
            // A null QString equals "" in Qt, so the comparison above would also pass for a value
            // that came back as missing.
            EXPECT_FALSE(ini.value(QLatin1String(c.key)).isNull()) << c.key << ": empty, not missing";
        }
    }
}

// Every value that may hold a comma reaches the program whole: the
// installation's logins, the layout server's "host,port", the scramble key
// and the supervisor password.
TEST(InstallFile, ValuesWithCommasReachTheirSettings)
{
    test::TempProgramFolder home;
    home.writeInstallIni("[Installation]\n"
                         "SUPERVISED=1\n"
                         "[Server]\n"
                         "DefaultServer=10.0.0.5,5433\n"
                         "[Credentials]\n"
                         "ServerUser=omr,reader\n"
                         "ServerPassword=a,b,c\n"
                         "SheetUser=sheet\n"
                         "SheetPassword=x,y\n"
                         "ExchangeUser=station\n"
                         "ExchangePassword=,leading comma\n"
                         "[LayoutServer]\n"
                         "Server=layouts.example,5432\n"
                         "Database=layouts\n"
                         "[Security]\n"
                         "SupervisorPassword=Boss,#1\n"
                         "[Online]\n"
                         "ScrambleKey=our,own key\n");
    // The check has to accept the file before any value is compared, so a refused file stops the
    // test here.
    ASSERT_TRUE(checkInstallSettings(home.path()).ok());
    const InstallSettings s = InstallSettings::load(home.path());
    EXPECT_EQ(s.defaultServer, "10.0.0.5,5433");
    EXPECT_EQ(s.serverUser, "omr,reader");
    EXPECT_EQ(s.serverPassword, "a,b,c");
    EXPECT_EQ(s.sheetPassword, "x,y");
    // The comma comes first in this value, so a reader that split at commas would see an empty
    // first item.
    EXPECT_EQ(s.exchangePassword, ",leading comma");
    EXPECT_TRUE(s.supervised);
    // These keys are looked up by section and name in the given folder's file. The last argument
    // of value is the default for a missing key, which is why Missing/Key gives 7 below.
    EXPECT_EQ(InstallSettings::value(home.path(), "LayoutServer/Server").toString(), "layouts.example,5432");
    EXPECT_EQ(InstallSettings::value(home.path(), "Security/SupervisorPassword").toString(), "Boss,#1");
    EXPECT_EQ(InstallSettings::value(home.path(), "Missing/Key", 7).toInt(), 7);

    EXPECT_EQ(Scrambler::installationKey(), "our,own key") << "never the built-in key in its place";
    // Without a key argument scramble uses the installation's own, so its result must differ from
    // the one made with another key.
    EXPECT_NE(Scrambler::scramble("TEXT"), Scrambler::scramble("TEXT", "brisvolka"));
    // checkSupervisedSetup takes no arguments and works from the shared state, so the loaded
    // settings, with supervised set, have to be stored there first.
    home.state().install = s;
    EXPECT_TRUE(checkSupervisedSetup().ok()) << "supervised mode finds its password";
}

TEST(InstallFile, AFileThatCannotBeReadIsRefusedByTheCheck)
{
    // A folder takes the file's name here: install.ini exists but cannot be opened for reading,
    // which must count as an error and not as a file without settings.
    test::TempProgramFolder home;
    // Not even the superuser reads a folder as a file.
    ASSERT_TRUE(QDir().mkpath(home.file("install.ini")));
    const Status checked = checkInstallSettings(home.path());
    // Stops the test on a success, because the error is read in the next step.
    ASSERT_FALSE(checked.ok());
    EXPECT_TRUE(checked.error().description.contains("cannot be read"))
        << checked.error().description.toStdString();
}

} // namespace
