#include "reports/Ranking.h"

#include "core/ProgramSettings.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vendrel::reports {

namespace {

double comparable(double key)
{
    return std::round(key * 1e6) / 1e6;
}

// One distinct (candidate, keys) combination of a group.
struct Entry
{
    const QString* candidate = nullptr;
    std::vector<double> keys; // already made comparable
    int rank = 0;
};

bool rankedBefore(const Entry& a, const Entry& b)
{
    const size_t n = std::max(a.keys.size(), b.keys.size());
    for (size_t i = 0; i < n; ++i) {
        const double ka = i < a.keys.size() ? a.keys[i] : 0.0;
        const double kb = i < b.keys.size() ? b.keys[i] : 0.0;
        if (ka != kb) return ka > kb;
    }
    // Rows that tie on every key stay together per candidate, so that one
    // candidate's rows count once toward a skip.
    return *a.candidate < *b.candidate;
}

void rankOrderedEntries(std::vector<Entry*>& ordered, RankPattern pattern)
{
    int rank = 0;
    int tieCounter = 1;
    const Entry* previous = nullptr;
    for (Entry* e : ordered) {
        const double key = e->keys.empty() ? 0.0 : e->keys.front();
        const double previousKey = previous && !previous->keys.empty() ? previous->keys.front() : 0.0;
        if (!previous || key != previousKey) {
            rank += tieCounter;
            tieCounter = 1;
        } else if (pattern == RankPattern::Skipped && *e->candidate != *previous->candidate) {
            ++tieCounter;
        }
        previous = e;
        e->rank = rank;
    }
}

QString comboKey(const QString& candidate, const std::vector<double>& keys)
{
    QString k = candidate;
    for (double v : keys) {
        k += QChar(0x1f);
        k += QString::number(v, 'g', 17);
    }
    return k;
}

} // namespace

RankPattern rankPatternFromSetting(int value)
{
    return value == 1 ? RankPattern::Skipped : RankPattern::Regular;
}

Result<RankPattern> readRankPattern(const Connection& db)
{
    Status failure;
    const int value = ProgramSettings(db).number(RankingPatternSetting, 0, &failure);
    if (!failure) return failure.error();
    return rankPatternFromSetting(value);
}

std::vector<std::optional<int>> rankInGroups(const std::vector<RankInput>& rows, RankPattern pattern)
{
    std::vector<std::optional<int>> ranks(rows.size());
    // Group -> its entries, and each row's entry.
    QHash<QString, std::vector<int>> entriesOfGroup;
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    std::vector<int> entryOfRow(rows.size(), -1);
    QHash<QString, int> entryByCombo;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RankInput& r = rows[i];
        if (!r.inGroup) continue;
        std::vector<double> keys(r.keys.size());
        std::transform(r.keys.begin(), r.keys.end(), keys.begin(), comparable);
        const QString combo = r.group + QChar(0x1e) + comboKey(r.candidate, keys);
        auto found = entryByCombo.constFind(combo);
        if (found == entryByCombo.constEnd()) {
            entries.push_back(Entry{&r.candidate, std::move(keys), 0});
            const int index = int(entries.size()) - 1;
            entryByCombo.insert(combo, index);
            entriesOfGroup[r.group].push_back(index);
            entryOfRow[i] = index;
        } else {
            entryOfRow[i] = *found;
        }
    }
    std::vector<Entry*> ordered;
    for (auto it = entriesOfGroup.cbegin(); it != entriesOfGroup.cend(); ++it) {
        ordered.clear();
        for (int index : it.value())
            ordered.push_back(&entries[size_t(index)]);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Entry* a, const Entry* b) { return rankedBefore(*a, *b); });
        rankOrderedEntries(ordered, pattern);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (entryOfRow[i] >= 0) ranks[i] = entries[size_t(entryOfRow[i])].rank;
    return ranks;
}

} // namespace vendrel::reports
