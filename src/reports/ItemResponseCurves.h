#pragma once

#include "reports/ItemStatistics.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vendrel::reports {

// Empirical item response curves: the candidates are split by their total
// into ability groups, and for every question the share of each group that
// answered it right is worked out. A good question's share rises from the
// lowest group to the highest; a flat or falling one stands out.
//
// Five groups (quintiles): enough points to show the shape of a curve, and
// each group still holds a fifth of the candidates, so that its share rests
// on more than a handful of sheets in a class of thirty.
inline constexpr int AbilityGroupCount = 5;

// One ability group; group 1 holds the lowest totals.
struct AbilityGroup
{
    int size = 0;                       // candidates
    std::optional<double> lowestTotal;  // none for an empty group
    std::optional<double> highestTotal; // none for an empty group
};

// The answers of one group to one question.
struct CurvePoint
{
    int right = 0;
    int answered = 0; // answers R, W or L: a question left counts as not right
    // right / answered; none when nobody of the group answered the question
    // (an empty group draws no point rather than 0).
    std::optional<double> share() const;
};

struct ItemResponseCurve
{
    int question = 0;
    std::array<CurvePoint, AbilityGroupCount> points;
};

struct ItemResponseCurves
{
    std::array<AbilityGroup, AbilityGroupCount> groups;
    // One per distinct question number of the input, in its order.
    std::vector<ItemResponseCurve> curves;

    const ItemResponseCurve* curveOf(int question) const;
};

// The ability group (1 to AbilityGroupCount) of every candidate. The
// candidates are ordered by total; equal totals always share a group, the
// group in which the middle of their run falls (a run split evenly by a
// group border goes to the lower group). With fewer candidates than groups
// some groups stay empty. A candidate listed twice (two tests of one
// search, one total) keeps his first total.
QHash<QString, int> abilityGroupsOf(const std::vector<CandidateTotal>& candidates);

// The curves of the questions of the input from its responses and
// candidates; responses of candidates outside the candidate list (not in
// the score work table) belong to no group and are not counted.
ItemResponseCurves computeItemResponseCurves(const ItemStatisticsInput& input);

} // namespace vendrel::reports
