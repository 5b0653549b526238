#include "recognition/MarkDecisionSettings.h"

#include "recognition/ReadingSettings.h"

namespace vendrel {

MarkDecisionSettings markDecisionSettingsFor(const ReadingSettings& settings)
{
    MarkDecisionSettings decision;
    decision.threshold = settings.responseThreshold;
    decision.upperThreshold = settings.upperThreshold;
    decision.probableThreshold = settings.probableThreshold;
    return decision;
}

} // namespace vendrel
