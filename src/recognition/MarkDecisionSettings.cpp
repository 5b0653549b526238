/*
 * Copies a sheet's mark levels out of its reading settings, with the threshold given by the caller
 * or taken from them.
 */
#include "recognition/MarkDecisionSettings.h"

#include "recognition/ReadingSettings.h"

namespace vendrel {

MarkDecisionSettings markDecisionSettingsFor(const ReadingSettings& settings, int threshold)
{
    MarkDecisionSettings decision;
    decision.threshold = threshold;
    decision.upperThreshold = settings.upperThreshold;
    // Not adjusted to the threshold passed in: at 30 with a threshold of 25, no probable band is
    // left.
    decision.probableThreshold = settings.probableThreshold;
    decision.blackLevel = settings.blackWhiteThreshold;
    return decision;
}

MarkDecisionSettings markDecisionSettingsFor(const ReadingSettings& settings)
{
    return markDecisionSettingsFor(settings, settings.responseThreshold);
}

} // namespace vendrel
