#pragma once

#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vendrel {

// The program's start, before any window exists: the shipped-files check,
// the command line, the installation settings, the databases of the run
// (data database, branch database codb.mdb, sibling member database) and
// the schema check. The caller shows what the outcome asks for.
struct StartupOutcome
{
    enum Kind
    {
        ShowMainWindow,  // a normal start: show the main window
        OpenStartModule, // started by the sibling product: open module `startModule`
        EndProgram,      // a failure was shown; end with exitCode
    };
    Kind kind = EndProgram;
    QString startModule;
    int exitCode = 0;
};

// What the schema check and upgrade chain found: when not ok, the message
// start-up shows (with its icon) before the program ends.
struct SchemaCheckResult
{
    bool ok = true;
    QString message;
    MessageIcon icon = MessageIcon::None;
};

// What start-up needs from outside the core.
struct StartupHooks
{
    // Creates a new data database file for a fresh installation, at the
    // current version, under the temporary name it is given; start-up syncs
    // it and puts it in place. Without it a missing data database ends the
    // program.
    std::function<Status(const QString& filePath)> createDataDatabase;
    // Makes an empty server data database (installation kind 1) a data
    // database at the current version, or leaves one that holds tables;
    // a second station starting at the same moment waits for the first.
    // Without it an empty server database meets the schema check as it is.
    std::function<Status(const Connection& db)> prepareServerDataDatabase;
    // Schema check and upgrade chain of a normal start; a failure is shown
    // and ends the program. Not run when missing.
    std::function<SchemaCheckResult()> checkSchema;
    // The folder of the files that ship with the program (empty: shippedResourcesFolder()).
    QString resourcesFolder;
};

// Where the shipped files are: a "resources" folder beside the executable
// when there is one, else the source tree's resources folder named when the
// program was built.
QString shippedResourcesFolder();
// The list of shipped files that start-up checks, relative to that folder.
inline constexpr const char* ShippedManifest = "MANIFEST";

// True when the shipped files are all present: the manifest and every file it lists.
bool checkSystemFiles(const QString& resourcesFolder = {});

// Splits a "/data" command line into the GARG* values of the run state
// (resetting them first). Keys are matched without regard to case.
void parseCommandLine(const QString& commandLine, RunState& st);
// The command line as one text: the arguments after the program name, joined by spaces.
QString commandLineText(const QStringList& arguments);

// The member database link settings from the row MSTID 2, ID 9 (columns 5
// to 7; none, 0, Null or negative give 2, 3 and 243).
void readMemberLinkSettings(RunState& st);

// Runs the start on runState(): every step up to the schema check.
StartupOutcome runStartup(const QString& commandLine, const StartupHooks& hooks = {});

} // namespace vendrel
