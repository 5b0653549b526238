/*
 * Keeps the loaded candidates in memory and shows them searched and sorted without asking the
 * database again. CandidateListModel owns the rows in load order; CandidateFilterModel sits on top
 * and decides which are visible and in what order. The filter reads the rows directly from the
 * source model, while sorting compares what its data method returns.
 */
#include "candidates/CandidateListModel.h"

#include <algorithm>

namespace vendrel::candidates {

void CandidateListModel::setRows(std::vector<CandidateRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CandidateListModel::setLabels(const FieldLabels& labels)
{
    m_labels = labels;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int CandidateListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CandidateListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CandidateListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const CandidateRow& row = m_rows[index.row()];
    if (index.column() == IdColumn) return row.id;
    // A Null field goes out as a null QVariant, which lessThan relies on to place it. Column 1
    // reads fields[0], and column 0 has already returned above.
    return row.fields[index.column() - FirstFieldColumn];
}

QVariant CandidateListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == IdColumn) return QStringLiteral("ID");
    if (section > IdColumn && section < ColumnCount) return m_labels[section - FirstFieldColumn];
    return {};
}

void CandidateFilterModel::setSearch(const SearchTexts& texts)
{
    m_search = texts;
    invalidateFilter();
}

bool CandidateFilterModel::searching() const
{
    return std::any_of(m_search.begin(), m_search.end(), [](const QString& t) { return !t.isEmpty(); });
}

Qt::SortOrder CandidateFilterModel::toggleSort(int column)
{
    // The old column is compared before it is replaced below. Three clicks on column 2 give
    // ascending, descending, ascending; a click on column 3 then starts ascending again.
    m_sortOrder = m_sortColumn == column && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    m_sortColumn = column;
    sort(column, m_sortOrder);
    return m_sortOrder;
}

void CandidateFilterModel::reset()
{
    m_search = {};
    m_sortColumn.reset();
    m_sortOrder = Qt::AscendingOrder;
    // Column -1 makes the proxy model return to the source model's order.
    sort(-1);
    invalidateFilter();
}

std::vector<CandidateRow> CandidateFilterModel::shownRows() const
{
    std::vector<CandidateRow> shown;
    const auto* model = qobject_cast<const CandidateListModel*>(sourceModel());
    if (!model) return shown;
    shown.reserve(rowCount());
    // Row r is a position in the filtered, sorted list, so it must be mapped back before it can
    // index the rows in load order.
    for (int r = 0; r < rowCount(); ++r)
        shown.push_back(model->rows()[mapToSource(index(r, 0)).row()]);
    return shown;
}

bool CandidateFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = qobject_cast<const CandidateListModel*>(sourceModel());
    if (!model || sourceRow >= int(model->rows().size())) return true;
    const CandidateRow& row = model->rows()[sourceRow];
    // Each non-empty search text must match, so one failing field hides the row.
    for (int f = 0; f < CandidateFieldCount; ++f) {
        if (m_search[f].isEmpty()) continue;
        // A Null field is like nothing.
        if (row.fields[f].isNull() || !row.text(f).contains(m_search[f], Qt::CaseInsensitive)) return false;
    }
    return true;
}

bool CandidateFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Both indexes belong to the source model. Two Nulls compare as equal, because neither is less
    // than the other, which keeps the ordering consistent.
    const QVariant a = left.data();
    const QVariant b = right.data();
    // Nulls first, as the databases sort them ascending.
    if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
    // IDs compare as numbers, so 9 comes before 10; as text it would come after.
    if (left.column() == CandidateListModel::IdColumn) return a.toLongLong() < b.toLongLong();
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
}

} // namespace vendrel::candidates
