#pragma once

#include "core/PanelPassword.h" // defaultPanelPassword

#include "platform/Error.h"

#include <QString>

#include <array>
#include <cstddef>

namespace vendrel {

// The supervised-mode module lists (program settings 67 to 70).
struct ModuleSteps
{
    QString checkerSteps = QStringLiteral("0"); // "9" all; else a list of 1 to 4
    QString readerSteps = QStringLiteral("0");  // "10" all; else a list of 11, 12
    QString paperSteps = QStringLiteral("0");   // "20" all; else a list of 21, 22
    QString designSteps = QStringLiteral("0");  // "0" sheet design off
};

// The home-screen tiles, in the order of their captions.
enum class Tile : int
{
    DefineTest,
    AnswerKey,
    ReadAnswerSheets,
    ViewResults,
    ReadForms, // Read Sheets (forms)
    ManageData,
    QuestionBank,
    GeneratePaper,
    Settings,
    Support,
    Downloads,
    SheetDesign,
    Scanner,
    Backup,
    QuestionBankLocations // the question-bank locations icon
};
inline constexpr std::size_t TileCount = 15;
using TileStates = std::array<bool, TileCount>;

inline bool& at(TileStates& s, Tile t)
{
    return s[static_cast<std::size_t>(t)];
}
inline bool at(const TileStates& s, Tile t)
{
    return s[static_cast<std::size_t>(t)];
}

// Which tiles the installation allows: a station keeps only the form-reader
// tiles, Scanner and Backup; otherwise every tile is enabled.
TileStates installationTileStates(bool station);

// Applies the supervised-mode module lists (only in supervised mode and not
// in a station). A tile a list leaves out is disabled, never hidden.
void applyModuleAccess(TileStates& states, bool supervised, bool station, const ModuleSteps& steps);

// True when "," + list + "," holds "," + step + ",".
bool stepListed(const QString& list, int step);

// The tiles that need the data database.
bool tileNeedsDatabase(Tile tile);

// The operation-panel setting (26) as the main window takes it: 0 in a
// station, else the setting's value (0 when it is missing or not a number).
// *failure receives a failed read.
int loadOperationPanel(Status* failure = nullptr);

// Loads the program settings into the run state (GOPPANEL, GLANGUAGE and
// its texts, GORGNAME, panelPasswordProtected, GPANELPWD, resourceFolder, reportsFolder,
// GBACKUPPATH), sets the message-box button captions and fills the module
// lists. Every setting is read on its own: a missing row leaves that value
// at its default, and a missing or unreadable version row leaves password
// protection as it was. Returns the first failure after reading them all.
Status loadMainSettings(ModuleSteps& steps);

} // namespace vendrel
