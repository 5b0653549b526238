#include "scoring/CalculationOptions.h"

#include "core/ProgramSettings.h"
#include "core/RunState.h"

namespace vendrel::scoring {

namespace {

constexpr int kQuestionResultsSetting = 46;
constexpr int kMinimumMarksSetting = 50;

} // namespace

CalculationSettings CalculationSettings::load(const Connection& db)
{
    CalculationSettings s;
    const ProgramSettings settings(db);
    s.storeQuestionResults = settings.number(kQuestionResultsSetting, 1) == 1;
    s.minimumMarks = MinimumMarks::fromSetting(settings.text(kMinimumMarksSetting, QStringLiteral("0,0")));
    return s;
}

CalculationOptions calculationOptions(const RunState& state)
{
    CalculationOptions o;
    o.db = state.dataConnection;
    o.dataFolder = state.GDATAPATH;
    o.settings = CalculationSettings::load(state.dataConnection);
    o.settings.scoredSchemesOnly = state.install.scoredSchemesOnly;
    o.programFolder = state.appPath;
    if (state.memberLinkOn == 1)
        o.memberLink =
            MemberLink{state.memberLinkConnection, state.GLINKGRPMSTID, state.GLINKCOLNO, state.GLINKMODID};
    return o;
}

} // namespace vendrel::scoring
