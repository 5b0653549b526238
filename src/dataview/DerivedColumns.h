#pragma once

#include "dataview/LayoutRules.h"
#include "platform/Error.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace vendrel {

// The column names of a wide table; a name is found without regard to
// letter case, as the in-memory table finds its fields.
class WideColumns
{
public:
    // The new column's index; -1 when the table has a column of that name already.
    int add(const QString& name);
    int indexOf(const QString& name) const { return m_index.value(name.toUpper(), -1); }
    const QStringList& names() const { return m_names; }
    int size() const { return int(m_names.size()); }

private:
    QStringList m_names;
    QHash<QString, int> m_index;
};

// One row of a wide table while it is built, a value per column (Null: an
// empty cell).
using WideRow = std::vector<QVariant>;

// The number a value begins with (Null, an empty text or a text that starts
// with no number: 0); blanks anywhere are ignored and "." is the decimal
// point whatever the locale: "12A" 12, "1,5" 1, "1 2" 12.
double numericReading(const QVariant& value);
// A number as a wide-table cell holds it: plain digits, "." as the decimal
// point, no grouping, no trailing zeros (37, 12.5, -3).
QString plainNumberText(double value);

// A configured MERGE or ADD column: the target (the map row's field title,
// trimmed) and its source columns (the export value split at ",").
struct ColumnDefinition
{
    QString target;
    QStringList sources;
};

// Reads "NAME=F002,F003;ID=F004". A definition without "=" or sources, or
// whose target is one of its own sources (it would grow at every
// evaluation), is refused naming it; `kind` ("MERGE", "ADD") names the list.
Result<std::vector<ColumnDefinition>> parseColumnDefinitions(const QString& text, const QString& kind);

// The derived columns of a layout resolved against the wide table's
// columns, once per show: the layout's rule when it has one with
// computations, else its MERGE columns and then its ADD columns.
class DerivedColumns
{
public:
    // Refuses a computation or definition naming a column the table lacks.
    static Result<DerivedColumns> resolve(const WideColumns& columns, const LayoutRule* rule,
                                          const std::vector<ColumnDefinition>& merges,
                                          const std::vector<ColumnDefinition>& adds);

    bool empty() const { return m_steps.empty(); }
    // Computes every derived column of the row from the row's other columns.
    void apply(WideRow& row) const;

private:
    enum class Step
    {
        Average,
        Joined,
        Clearing,
        Sum,
        Merge,
        Add
    };
    struct Resolved
    {
        Step step = Step::Sum;
        int target = -1;
        std::vector<int> sources; // Clearing: the qualifying columns
    };
    std::vector<Resolved> m_steps;
};

} // namespace vendrel
