/*
 * Splits the candidates into ability groups by total and tallies, for each question, how many of a
 * group answered it and how many were right. computeItemResponseCurves first takes the
 * candidate-to-group map from abilityGroupsOf; that number less 1 then indexes both the group
 * sizes and the points of a curve. The counts are kept as whole numbers, and a share is divided
 * out only when share() is called.
 */
#include "reports/ItemResponseCurves.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace vendrel::reports {

std::optional<double> CurvePoint::share() const
{
    if (answered <= 0) return std::nullopt;
    return double(right) / double(answered);
}

const ItemResponseCurve* ItemResponseCurves::curveOf(int question) const
{
    for (const ItemResponseCurve& c : curves)
        if (c.question == question) return &c;
    return nullptr;
}

QHash<QString, int> abilityGroupsOf(const std::vector<CandidateTotal>& candidates)
{
    std::vector<const CandidateTotal*> ordered;
    QSet<QString> seen;
    for (const CandidateTotal& c : candidates) {
        if (seen.contains(c.candidateId)) continue;
        seen.insert(c.candidateId);
        ordered.push_back(&c);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CandidateTotal* a, const CandidateTotal* b) { return a->total < b->total; });

    // A run of equal totals at the places first .. last - 1 (counted from
    // 0) has its middle at (first + last) / 2; of N places, group g holds
    // the middles above (g - 1) N / G up to g N / G. Whole numbers keep a
    // middle that lies on a border exact: g = ceil(G (first + last) / 2N).
    QHash<QString, int> groups;
    const qint64 n = qint64(ordered.size());
    for (qint64 first = 0; first < n;) {
        qint64 last = first + 1;
        while (last < n && ordered[size_t(last)]->total == ordered[size_t(first)]->total)
            ++last;
        // With 10 candidates, a tie at places 1 to 3 has first 1 and last 4: scaled is 25, and (25
        // + 19) / 20 gives group 2. Adding 2n - 1 before the whole-number division is what rounds
        // up.
        const qint64 scaled = qint64(AbilityGroupCount) * (first + last);
        const int group = int(std::clamp<qint64>((scaled + 2 * n - 1) / (2 * n), 1, AbilityGroupCount));
        for (qint64 i = first; i < last; ++i)
            groups.insert(ordered[size_t(i)]->candidateId, group);
        first = last;
    }
    return groups;
}

ItemResponseCurves computeItemResponseCurves(const ItemStatisticsInput& input)
{
    ItemResponseCurves result;
    const QHash<QString, int> groupOf = abilityGroupsOf(input.candidates);

    QSet<QString> counted;
    for (const CandidateTotal& c : input.candidates) {
        const auto it = groupOf.constFind(c.candidateId);
        if (it == groupOf.constEnd() || counted.contains(c.candidateId)) continue;
        // Only the first row of a candidate counts, the same row whose total placed him in
        // abilityGroupsOf, so the lowest and highest totals match the grouping.
        counted.insert(c.candidateId);
        AbilityGroup& g = result.groups[size_t(*it - 1)];
        ++g.size;
        g.lowestTotal = g.lowestTotal ? std::min(*g.lowestTotal, c.total) : c.total;
        g.highestTotal = g.highestTotal ? std::max(*g.highestTotal, c.total) : c.total;
    }

    std::map<int, std::array<CurvePoint, AbilityGroupCount>> points;
    for (const ItemResponse& r : input.responses) {
        const auto it = groupOf.constFind(r.candidateId);
        if (it == groupOf.constEnd()) continue;
        const bool right = r.code == QLatin1Char('R');
        // Other codes are dropped before the map is touched, so they neither create a point nor
        // raise answered.
        if (!right && r.code != QLatin1Char('W') && r.code != QLatin1Char('L')) continue;
        CurvePoint& p = points[r.question][size_t(*it - 1)];
        ++p.answered;
        p.right += right;
    }

    QSet<int> done;
    for (const ItemQuestion& q : input.questions) {
        if (done.contains(q.question)) continue; // a number on two sheets is one curve
        done.insert(q.question);
        ItemResponseCurve curve;
        curve.question = q.question;
        const auto it = points.find(q.question);
        // A question without counted responses keeps its zeroed points, and share() then gives
        // none for every group.
        if (it != points.end()) curve.points = it->second;
        result.curves.push_back(curve);
    }
    return result;
}

} // namespace vendrel::reports
