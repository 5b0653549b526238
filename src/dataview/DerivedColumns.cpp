/*
 * Keeps the column names of a wide table, reads the MERGE and ADD definitions, and computes
 * derived cells row by row. The definitions are parsed first. DerivedColumns::resolve then turns
 * names into column indexes, so an unknown name is refused before a row is touched, and apply runs
 * the resolved steps on each row. Steps run in list order and write into the row itself, so a
 * later step can read what an earlier one wrote. The row given to apply needs a cell for every
 * column that resolve saw.
 */
#include "dataview/DerivedColumns.h"

#include "platform/db/SqlDialect.h"

#include <cmath>

namespace vendrel {

// The index stored for a name is its position in m_names, so both are extended together. A refused
// duplicate changes neither: after "Name", adding "NAME" gives -1.
int WideColumns::add(const QString& name)
{
    const QString key = name.toUpper();
    if (m_index.contains(key)) return -1;
    m_index.insert(key, int(m_names.size()));
    m_names << name;
    return int(m_names.size()) - 1;
}

double numericReading(const QVariant& value)
{
    if (value.isNull()) return 0.0;
    return SqlDialect::leadingNumberSkippingBlanks(value.toString());
}

// Whole values below 1e15 go through qint64; the finite and size tests come first so that the cast
// stays in range, and -0.0 comes out as "0". Other values get 15 significant digits, which hides
// binary rounding: 0.1 + 0.2 gives "0.3".
QString plainNumberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// An empty text is a valid empty list, but an empty item is not: "A=F1;" is refused for the item
// after the semicolon. Only the target is trimmed; source names keep their blanks.
Result<std::vector<ColumnDefinition>> parseColumnDefinitions(const QString& text, const QString& kind)
{
    std::vector<ColumnDefinition> out;
    if (text.isEmpty()) return out;
    for (const QString& item : text.split(QLatin1Char(';'))) {
        const int eq = item.indexOf(QLatin1Char('='));
        ColumnDefinition d;
        d.target = eq < 0 ? item.trimmed() : item.left(eq).trimmed();
        if (eq >= 0) d.sources = item.mid(eq + 1).split(QLatin1Char(','));
        // Splitting an empty text still gives one empty source, so the text after "=" is tested
        // and not the number of sources.
        if (eq < 0 || d.target.isEmpty() || item.mid(eq + 1).isEmpty())
            return Error(-1, QStringLiteral("The %1 definition \"%2\" names no target or no source columns.")
                                 .arg(kind, item));
        for (const QString& source : d.sources)
            if (source.compare(d.target, Qt::CaseInsensitive) == 0)
                return Error(-1, QStringLiteral("The %1 column %2 is one of its own sources (%3): it would "
                                                "grow at every evaluation. Change the field settings of the "
                                                "layout.")
                                     .arg(kind, d.target, d.sources.join(QLatin1Char(','))));
        out.push_back(std::move(d));
    }
    return out;
}

// A rule with computations returns early, and merges and adds are then not even checked. Otherwise
// the merges are resolved before the adds, so an ADD column can sum a column that a MERGE has just
// filled.
Result<DerivedColumns> DerivedColumns::resolve(const WideColumns& columns, const LayoutRule* rule,
                                               const std::vector<ColumnDefinition>& merges,
                                               const std::vector<ColumnDefinition>& adds)
{
    DerivedColumns out;
    auto find = [&](const QString& name, const QString& what) -> Result<int> {
        const int index = columns.indexOf(name);
        if (index < 0)
            return Error(-1, QStringLiteral("The %1 names the column %2, which the data view does not have.")
                                 .arg(what, name));
        return index;
    };
    auto resolveList = [&](Step step, const QString& target, const QStringList& sources,
                           const QString& what) -> Status {
        Resolved r;
        r.step = step;
        auto t = find(target, what);
        if (!t) return t.error();
        r.target = *t;
        for (const QString& s : sources) {
            auto i = find(s, what);
            if (!i) return i.error();
            r.sources.push_back(*i);
        }
        out.m_steps.push_back(std::move(r));
        return Status::success();
    };

    if (rule && !rule->derived.empty()) {
        const QString what = QStringLiteral("layout rule");
        for (const DerivedComputation& c : rule->derived) {
            Status st;
            switch (c.kind) {
            case DerivedComputation::Kind::GroupAverage:
                st = resolveList(Step::Average, c.target, c.sources, what);
                break;
            case DerivedComputation::Kind::JoinedNumber:
                // apply reads sources[0] and sources[1] without a check of its own, so the count
                // is settled here.
                if (c.sources.size() != 2)
                    return Error(-1, QStringLiteral("The joined number %1 needs two columns.").arg(c.target));
                st = resolveList(Step::Joined, c.target, c.sources, what);
                break;
            case DerivedComputation::Kind::GroupSum:
                st = resolveList(Step::Sum, c.target, c.sources, what);
                break;
            // The columns are picked by name: with the letters "q", "Q12" qualifies, while "Q0"
            // and "QA" do not, as their rest reads as 0. No target is set; it stays -1, and apply
            // does not use it for this step.
            case DerivedComputation::Kind::MultiMarkClearing: {
                Resolved r;
                r.step = Step::Clearing;
                const QString letters = c.letters.toLower();
                for (int i = 0; i < columns.size(); ++i) {
                    const QString& name = columns.names()[i];
                    if (!name.isEmpty() && letters.contains(name.at(0).toLower()) &&
                        numericReading(name.mid(1)) > 0)
                        r.sources.push_back(i);
                }
                out.m_steps.push_back(std::move(r));
                break;
            }
            }
            if (!st) return st.error();
        }
        return out;
    }
    for (const ColumnDefinition& d : merges)
        if (Status st = resolveList(Step::Merge, d.target, d.sources, QStringLiteral("MERGE definition"));
            !st)
            return st.error();
    for (const ColumnDefinition& d : adds)
        if (Status st = resolveList(Step::Add, d.target, d.sources, QStringLiteral("ADD definition")); !st)
            return st.error();
    return out;
}

void DerivedColumns::apply(WideRow& row) const
{
    for (const Resolved& r : m_steps) {
        switch (r.step) {
        // A Null cell adds 0 but still counts in the divisor: 12 and Null give 12 / 2 = 6.
        case Step::Average: {
            double sum = 0;
            for (int s : r.sources)
                sum += numericReading(row[size_t(s)]);
            const double mean = r.sources.empty() ? 0.0 : sum / double(r.sources.size());
            row[size_t(r.target)] = SqlDialect::formatNumberByPattern(mean, QStringLiteral("0.00"));
            break;
        }
        // The texts are joined before the number is read: "1" and "2" give 12, "0" and "7" give 7,
        // and a Null part adds no characters.
        case Step::Joined: {
            const QString joined =
                row[size_t(r.sources[0])].toString() + row[size_t(r.sources[1])].toString();
            row[size_t(r.target)] = plainNumberText(numericReading(joined));
            break;
        }
        case Step::Clearing:
            for (int c : r.sources)
                if (!row[size_t(c)].isNull() && row[size_t(c)].toString().size() > 1)
                    row[size_t(c)] = QVariant();
            break;
        // Cells without a number add 0, so a row with only empty sources gets "0" and not Null.
        case Step::Sum:
        case Step::Add: {
            double sum = 0;
            for (int s : r.sources)
                sum += numericReading(row[size_t(s)]);
            row[size_t(r.target)] = plainNumberText(sum);
            break;
        }
        // Null sources are skipped, so Null, "A", "B" gives "AB", and the target stays Null only
        // when all sources are Null. front() needs at least one source, which
        // parseColumnDefinitions ensures for the definitions it returns.
        case Step::Merge: {
            QVariant merged = row[size_t(r.sources.front())];
            for (size_t k = 1; k < r.sources.size(); ++k) {
                const QVariant& part = row[size_t(r.sources[k])];
                if (part.isNull()) continue;
                merged = merged.isNull() ? QVariant(part.toString())
                                         : QVariant(merged.toString() + part.toString());
            }
            row[size_t(r.target)] = merged;
            break;
        }
        }
    }
}

} // namespace vendrel
