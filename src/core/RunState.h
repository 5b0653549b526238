#pragma once

#include "core/InstallSettings.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace vendrel {

// A station's branch login for the run: the branch and the code its
// operator typed, with which the station opens each exchange connection
// as the branch's own login (core/BranchRole.h).
struct StationBranchLogin
{
    qint64 branch = 0;
    QString code;
};

// The run-wide values of the program, held by one object for the whole run.
// main() creates it; a test installs its own for its temporary program
// folder. Members that mirror a stored value keep the program's own name
// (G + abbreviation, docs/old-names.md); connections, the language rows,
// flags and values held only for the run are named for what they are.
struct RunState
{
    // The program folder, ending in "/": codb.mdb, Config.ini, install.ini,
    // debug.log, PROGRAM.LOG and the DATA, REPORTS and RESOURCE folders live here.
    QString appPath;
    QString appTitle = QStringLiteral("Vendrel");

    // Installation settings (GDBKIND, GREADSTORE, GBRANCHES, GSITECODE, GLINKALLOWED, GSUPERVISED, GSTATION,
    // ...).
    InstallSettings install;

    // Connections.
    Connection dataConnection;         // the data database
    Connection branchConnection;       // branch database codb.mdb
    Connection memberLinkConnection;   // sibling member database
    Connection questionBankConnection; // question-bank database

    // Names and folders.
    QString GDBNAME = QStringLiteral("DBOMR12");
    QString GDATAPATH;      // data folder, ending in "/"
    QString reportsFolder;  // REPORTS folder
    QString resourceFolder; // RESOURCE folder
    QString GBACKUPPATH;    // backup folder
    QString configIniFile;  // Config.ini
    // The site code as decimal text without leading zeros (set by the main
    // window); report templates have site variants under this name.
    QString siteCodeDigits;

    int GBRANCHID = 0;
    QString GLINKDBNAME;
    int memberLinkOn = 0;
    int GLINKMODID = 2;
    int GLINKCOLNO = 3;
    int GLINKGRPMSTID = 243;

    QString todayText;
    int GLANGUAGE = 0;
    Recordset languageRows;
    int loginBranchId = 0;
    QString loginBranchName;
    // The station's branch login of this run: its exchange connections log
    // in as the branch.
    std::optional<StationBranchLogin> stationBranchLogin;
    int nextFormId = 1;
    QString GORGNAME = QStringLiteral("YOUR NAME HERE");
    QString GPANELPWD;
    // Panel protection starts on: a first settings load that cannot read the
    // version row must never leave the guarded windows open.
    int panelPasswordProtected = 1;
    int GOPPANEL = 0;
    bool startedBySibling = false;

    int GQBANKID = 0;
    QString GQBANKNAME;

    // Last selections, mirrored in per-user settings of the same names.
    QString GEXIDS, GSHIDS, GSRNMS, GEXNMS, GSHNMS;

    // Command-line values of a start by the sibling product.
    QString siblingProduct, siblingDatabaseName, siblingDataFolder, siblingClientId;
    std::array<QString, 2> siblingServers;
    std::array<QString, 2> siblingSrlv;
    std::array<QString, 5> siblingStartModules{QString(), QStringLiteral("0"), QStringLiteral("0"),
                                               QStringLiteral("0"), QStringLiteral("0")};

    // Sets appPath (with a trailing "/") and the folders and files derived from it,
    // and reads the installation settings of that folder.
    void setProgramFolder(const QString& folder);
    // Closes every connection of the run (and the language rows read over one).
    void closeConnections();
};

// The run state of this run. Created empty on first use when none was installed.
RunState& runState();
// Replaces the run state (main() and tests); returns the previous one.
std::unique_ptr<RunState> installRunState(std::unique_ptr<RunState> state);
// Closes the run state's connections and destroys it. main() calls it before
// the application object goes: a connection must never outlive QtSql.
void releaseRunState();

// The program folder named by VENDREL_HOME, or else the per-user data folder.
QString defaultProgramFolder();

// A folder path ending in "/".
QString withSlash(const QString& folder);

} // namespace vendrel
