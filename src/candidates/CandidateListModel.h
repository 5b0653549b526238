#pragma once

#include "candidates/CandidateRecords.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <optional>

namespace vendrel::candidates {

// The rows of one group as loaded for the candidate list: column 0 is the
// record's ID (which the list hides), columns 1 to 5 the five fields under
// their labels. Display only: every change goes to the table and the rows
// are loaded again.
class CandidateListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        IdColumn,
        FirstFieldColumn,
        ColumnCount = FirstFieldColumn + CandidateFieldCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<CandidateRow> rows);
    void setLabels(const FieldLabels& labels);
    const std::vector<CandidateRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<CandidateRow> m_rows;
    FieldLabels m_labels = parseFieldLabels(DefaultFieldLabels);
};

// The search and the header sort of the list, both on the loaded rows: a row
// is shown when each non-empty search text lies inside its field (letter
// case aside, as "NAME LIKE *RA*" finds it); a header click sorts by that
// column ascending, and each further click on the same column turns the order.
class CandidateFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    using SearchTexts = std::array<QString, CandidateFieldCount>;
    void setSearch(const SearchTexts& texts);
    const SearchTexts& search() const { return m_search; }
    bool searching() const;

    // Sorts by the clicked column; gives the order it now has.
    Qt::SortOrder toggleSort(int column);
    // Back to the order the rows were loaded in, without search.
    void reset();

    // The rows as the list shows them: searched and in the list's order.
    std::vector<CandidateRow> shownRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    SearchTexts m_search;
    std::optional<int> m_sortColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace vendrel::candidates
