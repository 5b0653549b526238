#include "shell/MainSettings.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "core/Utilities.h"
#include "platform/Errors.h"
#include "platform/ProgramSettingIds.h"

#include <QVariant>

#include <optional>

namespace vendrel {

namespace {

// Whether the loading expects a settings row to be there: a missing one is
// then a failure to log, though its default is taken and the loading goes on.
enum class Row
{
    Required,
    Optional
};

// The value of a setting row, or none; a missing required row is noted in failure.
std::optional<QVariant> settingValue(int id, Row row, Status& failure)
{
    auto v = ProgramSettings(runState().dataConnection).value(id);
    if (!v) {
        if (failure.ok()) failure = v.error();
        return std::nullopt;
    }
    if (!v->has_value() && row == Row::Required && failure.ok()) failure = errors::noCurrentRecord();
    return *v;
}

// A text setting: its value, or the default when the row is missing or Null.
QString textSetting(int id, const QString& fallback, Status& failure, Row row = Row::Required)
{
    const std::optional<QVariant> v = settingValue(id, row, failure);
    return !v || v->isNull() ? fallback : v->toString();
}

// A whole-number setting; the default for a missing row, Null or a value that
// is not a number, the last noted in failure as well.
int numberSetting(int id, int fallback, Status& failure, Row row = Row::Required)
{
    const std::optional<QVariant> v = settingValue(id, row, failure);
    if (!v || v->isNull()) return fallback;
    bool ok = false;
    const int n = v->toString().trimmed().toInt(&ok);
    if (!ok && failure.ok()) failure = errors::typeMismatch(v->toString());
    return ok ? n : fallback;
}

} // namespace

TileStates installationTileStates(bool station)
{
    TileStates s;
    s.fill(true);
    if (station) {
        for (Tile t : {Tile::DefineTest, Tile::AnswerKey, Tile::ReadAnswerSheets, Tile::ViewResults,
                       Tile::QuestionBank, Tile::GeneratePaper, Tile::QuestionBankLocations, Tile::Settings,
                       Tile::Support, Tile::Downloads, Tile::SheetDesign})
            at(s, t) = false;
    }
    return s;
}

bool stepListed(const QString& list, int step)
{
    const QString wrapped = QLatin1Char(',') + list + QLatin1Char(',');
    return wrapped.contains(QLatin1Char(',') + QString::number(step) + QLatin1Char(','));
}

void applyModuleAccess(TileStates& states, bool supervised, bool station, const ModuleSteps& steps)
{
    if (!supervised || station) return;
    auto group = [&states](const QString& list, const QString& all,
                           std::initializer_list<std::pair<Tile, int>> tiles) {
        for (const auto& [tile, step] : tiles)
            at(states, tile) = list == all || stepListed(list, step);
    };
    const bool design = steps.designSteps != QLatin1String("0");
    group(steps.checkerSteps, QStringLiteral("9"),
          {{Tile::DefineTest, 1}, {Tile::AnswerKey, 2}, {Tile::ReadAnswerSheets, 3}, {Tile::ViewResults, 4}});
    at(states, Tile::SheetDesign) = design;
    group(steps.readerSteps, QStringLiteral("10"), {{Tile::ReadForms, 11}, {Tile::ManageData, 12}});
    at(states, Tile::SheetDesign) = design;
    group(steps.paperSteps, QStringLiteral("20"), {{Tile::QuestionBank, 21}, {Tile::GeneratePaper, 22}});
}

bool tileNeedsDatabase(Tile tile)
{
    switch (tile) {
    case Tile::Support:
    case Tile::Downloads:
    case Tile::Scanner:
        return false;
    default:
        return true;
    }
}

int loadOperationPanel(Status* failure)
{
    if (runState().install.station) return 0;
    Status f;
    const int v = numberSetting(settings::OperationPanel, 0, f);
    if (failure && !f.ok()) *failure = f;
    return v;
}

Status loadMainSettings(ModuleSteps& steps)
{
    RunState& rs = runState();
    Status failure;

    // Operation panel.
    rs.GOPPANEL = loadOperationPanel(&failure);

    // Language and its texts.
    int language = numberSetting(settings::Language, 0, failure, Row::Optional);
    rs.GLANGUAGE = language < 0 ? 0 : language;
    if (Status st = loadLanguage(rs.GLANGUAGE); !st.ok() && failure.ok()) failure = st;

    // Message-box buttons in the language.
    MessageBox& box = messageBox();
    if (rs.GLANGUAGE < 1) {
        box.noCaption = QStringLiteral("No");
        box.yesCaption = QStringLiteral("Yes");
        box.okCaption = QStringLiteral("OK");
        box.cancelCaption = QStringLiteral("Cancel");
        box.continueCaption = QStringLiteral("Continue");
    } else {
        box.noCaption = languageText(264, QStringLiteral("No"));
        box.yesCaption = languageText(25, QStringLiteral("Yes"));
        box.okCaption = languageText(1388, QStringLiteral("OK"));
        box.cancelCaption = languageText(402, QStringLiteral("Cancel"));
        box.continueCaption = languageText(571, QStringLiteral("Continue"));
    }

    // Organisation name.
    rs.GORGNAME = textSetting(settings::OrganisationName, QStringLiteral("YOUR NAME HERE"), failure);

    // Password protection and the panel password, from the version row. A
    // version row that cannot be read leaves protection as it was: a
    // failure must never open the guarded windows.
    {
        auto row = database().openRecordset(
            QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=610 AND ID=0"), rs.dataConnection);
        if (!row) {
            if (failure.ok()) failure = row.error();
        } else {
            QString password;
            // The loading expects the row; without it protection stays on.
            if (row->recordCount() == 0 && failure.ok()) failure = errors::noCurrentRecord();
            if (row->recordCount() > 0) {
                row->moveFirst();
                const QVariant protect = row->value(QStringLiteral("CRIT3"));
                rs.panelPasswordProtected = protect.isNull() ? 0 : (protect.toInt() & 0xFF);
                password = row->text(QStringLiteral("CRIT4"));
            }
            row->close();
            rs.GPANELPWD = password.isEmpty() ? defaultPanelPassword() : password;
        }
    }

    // Folders.
    rs.resourceFolder = withSlash(rs.appPath) + QStringLiteral("RESOURCE/");
    rs.reportsFolder = withSlash(rs.appPath) + QStringLiteral("REPORTS/");
    {
        const QString backup = textSetting(settings::BackupFolder, QString(), failure);
        // A relative folder lies in the program folder; older databases hold absolute ones.
        rs.GBACKUPPATH = backup.isNull() ? rs.resourceFolder : resolveInProgramFolder(backup, rs.appPath);
    }

    // Server logins that an older version stored in clear are kept scrambled from now on.
    if (const Status logins = ProgramSettings(rs.dataConnection).protectStoredLogins(); !logins)
        logError(QStringLiteral("MAIN-SETTINGS"), logins.error());

    // Supervised-mode module lists.
    steps = ModuleSteps();
    steps.checkerSteps = textSetting(settings::CheckerSteps, QStringLiteral("0"), failure);
    steps.readerSteps = textSetting(settings::ReaderSteps, QStringLiteral("0"), failure);
    steps.paperSteps = textSetting(settings::PaperSteps, QStringLiteral("0"), failure);
    steps.designSteps = textSetting(settings::DesignSteps, QStringLiteral("0"), failure);
    return failure;
}

} // namespace vendrel
