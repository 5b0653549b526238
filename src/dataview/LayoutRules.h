#pragma once

#include <QString>
#include <QStringList>

#include <array>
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

// How a layout's sheet-data export differs from the general one. Positions
// are those of the export panel's field list (0 the first column).
struct ExportRule
{
    // Ticked at opening besides the general rule.
    std::vector<int> extraTicks;
    // Left clear at opening whatever the general rule says.
    std::vector<int> excludedTicks;
    // Every position from this one on is left clear at opening.
    std::optional<int> excludedFrom;
    // Summary codes ("11", "1,12") taken in place of the summary-type ticks.
    QString summaryPreset;
    // Opening the panel exports at once with its defaults.
    bool immediateExport = false;
    // The workbook's colour rules in place of the COMPARE definitions and
    // file links: fields, values and colours as the workbook writer takes them.
    std::optional<std::array<QString, 3>> fixedWorkbookRules;
    // One workbook per form number: name "_" form ".xlsx".
    bool perFormWorkbooks = false;

    bool excludes(int position) const;
};

// What a layout does differently from the general data view and its export.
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
    ExportRule exportRule;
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
