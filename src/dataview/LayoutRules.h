#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace vendrel {

// One computation of a layout's own derived columns. Column names are
// matched without regard to letter case.
struct DerivedComputation
{
    enum class Kind
    {
        GroupAverage,      // target := mean of the sources, "0.00"; every source counts in the divisor
        JoinedNumber,      // target := the number read from sources[0] and sources[1] joined as texts
        MultiMarkClearing, // columns whose name is one of `letters` and a number above 0: Null when longer
                           // than one character
        GroupSum           // target := sum of the sources, written once
    };
    Kind kind = Kind::GroupSum;
    QString target;      // not used by MultiMarkClearing
    QStringList sources; // not used by MultiMarkClearing
    QString letters;     // MultiMarkClearing: initial letters, lower case
};

// Block numbers whose columns show answer codes instead of the read marks.
struct AnswerCodeRange
{
    int first = 0;
    int last = 0;
    bool holds(double blockNumber) const { return blockNumber >= first && blockNumber <= last; }
};

// What a layout does differently from the general data view. The export
// items of a layout (default ticks, summary presets, workbook arguments) join
// this entry when the sheet-data export is built.
struct LayoutRule
{
    // Computed in this order in place of the layout's MERGE and ADD columns.
    std::vector<DerivedComputation> derived;
    // With the server reading store only: one query whose result is shown in
    // place of the whole wide table.
    QString fixedServerView;
    // The only columns a repeat row takes from the row before it (empty: all).
    QStringList repeatCopyColumns;
    std::optional<AnswerCodeRange> answerCodes;
};

// The layouts with rules of their own, keyed by sheet identifier. The
// program ships none; an installation that needs one registers it at
// start-up, and the tests register entries of every kind.
class LayoutRuleTable
{
public:
    static LayoutRuleTable& instance();

    // Gives the rule to these sheets; a sheet that had an entry keeps only the new one.
    void add(std::initializer_list<qint64> sheetIds, const LayoutRule& rule);
    void remove(qint64 sheetId);
    // Nothing for a sheet without an entry.
    const LayoutRule* ruleOf(qint64 sheetId) const;

private:
    struct Entry
    {
        std::vector<qint64> sheetIds;
        LayoutRule rule;
    };
    std::vector<Entry> m_entries;
};

} // namespace vendrel
