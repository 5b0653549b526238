/*
 * Builds the options a score calculation starts with from the program's run state and from
 * settings stored in the data database.
 */
#include "scoring/CalculationOptions.h"

#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "platform/ProgramSettingIds.h"

namespace vendrel::scoring {

CalculationSettings CalculationSettings::load(const Connection& db)
{
    CalculationSettings s;
    const ProgramSettings settings(db);
    // A missing row reads as 1, so question results are stored unless the setting holds another
    // number.
    s.storeQuestionResults = settings.number(settings::QuestionResults, 1) == 1;
    s.minimumMarks = MinimumMarks::fromSetting(settings.text(settings::MinimumMarks, QStringLiteral("0,0")));
    return s;
}

CalculationOptions calculationOptions(const RunState& state)
{
    CalculationOptions o;
    o.db = state.dataConnection;
    o.dataFolder = state.GDATAPATH;
    o.settings = CalculationSettings::load(state.dataConnection);
    // Set after load(), which replaces all settings and leaves this one at its default: it comes
    // from the installation state, not the database.
    o.settings.scoredSchemesOnly = state.install.scoredSchemesOnly;
    o.programFolder = state.appPath;
    if (state.memberLinkOn == 1)
        o.memberLink =
            MemberLink{state.memberLinkConnection, state.GLINKGRPMSTID, state.GLINKCOLNO, state.GLINKMODID};
    return o;
}

} // namespace vendrel::scoring
