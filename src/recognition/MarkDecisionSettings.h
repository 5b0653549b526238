#pragma once

namespace vendrel {

struct ReadingSettings;

// What the mark decision takes from a sheet's reading settings, made once
// per sheet. A setting the decision comes to read is added here and in
// markDecisionSettingsFor, which rebuilds the decision and what makes this
// value, not every reader of the page's fields.
struct MarkDecisionSettings
{
    int threshold = 30;         // setting 5 (the operator's, for a sheet read again): marked at or above it
    int upperThreshold = 0;     // setting 6, first number: above it a mark is over the upper limit; 0 none
    int probableThreshold = 30; // setting 6, second number: probable at or above it; at `threshold`: no band
};

MarkDecisionSettings markDecisionSettingsFor(const ReadingSettings& settings);

} // namespace vendrel
