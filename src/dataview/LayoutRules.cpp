/*
 * Holds the layout rules of the whole program, looked up by sheet identifier, and decides which
 * export positions a rule leaves clear.
 */
#include "dataview/LayoutRules.h"

#include <algorithm>

namespace vendrel {

bool ExportRule::excludes(int position) const
{
    if (excludedFrom && position >= *excludedFrom) return true;
    return std::find(excludedTicks.begin(), excludedTicks.end(), position) != excludedTicks.end();
}

LayoutRuleTable& LayoutRuleTable::instance()
{
    static LayoutRuleTable table;
    return table;
}

// The old entries go first, so a sheet stands in one entry at most and ruleOf can stop at the
// first match.
void LayoutRuleTable::add(std::initializer_list<qint64> sheetIds, const LayoutRule& rule)
{
    for (qint64 id : sheetIds)
        remove(id);
    m_entries.push_back({std::vector<qint64>(sheetIds), rule});
}

void LayoutRuleTable::remove(qint64 sheetId)
{
    for (Entry& e : m_entries)
        e.sheetIds.erase(std::remove(e.sheetIds.begin(), e.sheetIds.end(), sheetId), e.sheetIds.end());
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.sheetIds.empty(); }),
        m_entries.end());
}

// The pointer leads into m_entries, so a later add or remove can make it invalid.
const LayoutRule* LayoutRuleTable::ruleOf(qint64 sheetId) const
{
    for (const Entry& e : m_entries)
        if (std::find(e.sheetIds.begin(), e.sheetIds.end(), sheetId) != e.sheetIds.end()) return &e.rule;
    return nullptr;
}

} // namespace vendrel
