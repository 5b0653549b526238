#pragma once

#include "datacheck/RecordList.h"

#include <QAbstractTableModel>

#include <vector>

namespace vendrel {

// The rows of a record list: one read per row with a tick box, the columns
// of the list's column set, repeated reads in red bold. Sorting follows the
// clicks on the column headers: a new column sorts ascending, the same
// column again turns the order round. The sort stays for later fillings.
class RecordListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int TagRole = Qt::UserRole; // the row's tag "form;repeat;read;test"

    explicit RecordListModel(QObject* parent = nullptr);

    // Replaces columns and rows; nothing ticked.
    void setListing(std::vector<RecordColumn> columns, std::vector<ReadRecord> rows, bool blockValues);
    void clear();
    // Adds reads after the last row, unticked; finishAppending() then puts
    // the rows in the list's sort order once they are all there.
    void appendRecords(std::vector<ReadRecord> rows);
    void finishAppending();

    const ReadRecord& record(int row) const { return m_rows[size_t(row)].record; }
    bool isChecked(int row) const { return m_rows[size_t(row)].checked; }
    void setChecked(int row, bool checked);
    // A read whose identity or listed value changed (its tick stays).
    void replaceRecord(int row, const ReadRecord& record);
    void setAllChecked(bool checked);
    int checkedCount() const { return m_checkedCount; }
    // The tags of the ticked rows, in list order.
    QStringList checkedTags() const;
    // Width of a column in twips, as its column set gives it.
    int columnWidthTwips(int column) const;

    // A click on a column header.
    void sortByColumnClick(int column);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void checkedCountChanged(int checked, int rows);

private:
    struct Row
    {
        ReadRecord record;
        bool checked = false;
    };
    QString cellText(const Row& row, int column) const;
    void applySort();

    std::vector<RecordColumn> m_columns;
    std::vector<Row> m_rows;
    bool m_blockValues = false;
    int m_checkedCount = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace vendrel
