#pragma once

namespace vendrel {

struct ReadingSettings;

// What the mark decision judges a sheet's bubbles by, made once per sheet
// from its reading settings by markDecisionSettingsFor. Settings 5 and 6
// live in ReadingSettings; a setting only the decision reads is a row of the
// reading settings' table kept by its number (ReadingSettings::
// decisionNumbers) and taken into a field here, so that a new one rebuilds
// the decision and what makes this value, not every reader of the settings.
struct MarkDecisionSettings
{
    int threshold{};         // marked at or above it: setting 5, or the operator's for a sheet read again
    int upperThreshold{};    // setting 6, first number: above it a mark is over the upper limit; 0 none
    int probableThreshold{}; // setting 6, second number: probable at or above it; at `threshold`: no band
    // setting 42: a grey pixel below it is black, whatever level a faded page's picture followed
    int blackLevel{};
};

// The decision's value for a sheet read at `threshold` (setting 5, or the
// operator's for a sheet read again).
MarkDecisionSettings markDecisionSettingsFor(const ReadingSettings& settings, int threshold);
// The same at setting 5.
MarkDecisionSettings markDecisionSettingsFor(const ReadingSettings& settings);

} // namespace vendrel
