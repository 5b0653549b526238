/*
 * Holds the reads of a record list with their ticks and serves them to a view. Rows arrive at once
 * through setListing(), or in portions through appendRecords(), after which finishAppending() must
 * be called to sort them and report the counts. The number of ticked rows is kept in
 * m_checkedCount, so each change of ticks has to go with it. Sorting reorders m_rows itself, so a
 * row number is good only until the next sort or filling.
 */
#include "datacheck/ui/RecordListModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>

namespace vendrel {

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordListModel::setListing(std::vector<RecordColumn> columns, std::vector<ReadRecord> rows,
                                 bool blockValues)
{
    // Columns, rows and sort order change together inside one reset, so a view never sees new rows
    // under old columns. The count signal follows the reset, when listeners can read the finished
    // list.
    beginResetModel();
    m_columns = std::move(columns);
    m_blockValues = blockValues;
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (ReadRecord& r : rows)
        m_rows.push_back({std::move(r), false});
    m_checkedCount = 0;
    // The sort column outlives a list emptied of its columns (a new sheet
    // choice): the next filling is sorted as before.
    applySort();
    endResetModel();
    emit checkedCountChanged(0, rowCount());
}

void RecordListModel::clear()
{
    setListing({}, {}, false);
}

void RecordListModel::appendRecords(std::vector<ReadRecord> rows)
{
    // An empty portion has to stop here, as the range below would end before it begins. With 10
    // rows present and 3 added, the range is 10 to 12.
    if (rows.empty()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (ReadRecord& r : rows)
        m_rows.push_back({std::move(r), false});
    endInsertRows();
}

void RecordListModel::finishAppending()
{
    // Without a valid sort column the rows stay in order of arrival and no layout signals are
    // sent. The counts are reported either way, since appendRecords() does not do so.
    if (m_sortColumn >= 0 && m_sortColumn < columnCount() && !m_rows.empty()) {
        emit layoutAboutToBeChanged();
        applySort();
        emit layoutChanged();
    }
    emit checkedCountChanged(m_checkedCount, rowCount());
}

void RecordListModel::setChecked(int row, bool checked)
{
    // An unchanged tick ends here, so m_checkedCount moves by one only for a real change.
    if (row < 0 || row >= rowCount() || m_rows[size_t(row)].checked == checked) return;
    m_rows[size_t(row)].checked = checked;
    m_checkedCount += checked ? 1 : -1;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit checkedCountChanged(m_checkedCount, rowCount());
}

void RecordListModel::replaceRecord(int row, const ReadRecord& record)
{
    if (row < 0 || row >= rowCount()) return;
    m_rows[size_t(row)].record = record;
    // The whole row is announced for all roles, because texts and the red bold marking can both
    // change. The row keeps its place even if its sort text is now different.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void RecordListModel::setAllChecked(bool checked)
{
    for (Row& r : m_rows)
        r.checked = checked;
    m_checkedCount = checked ? rowCount() : 0;
    // One signal covers the whole first column instead of one per row; an empty list has no cells
    // to name.
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit checkedCountChanged(m_checkedCount, rowCount());
}

QStringList RecordListModel::checkedTags() const
{
    QStringList tags;
    for (const Row& r : m_rows)
        if (r.checked) tags << r.record.tag();
    return tags;
}

int RecordListModel::columnWidthTwips(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[size_t(column)].widthTwips : 0;
}

QString RecordListModel::cellText(const Row& row, int column) const
{
    // The positions are fixed, so the column set must come in this order. The fourth column stays
    // blank unless the listing was set with block values.
    switch (column) {
    case 0:
        return row.record.formId;
    case 1:
        return row.record.repeat;
    case 2:
        return row.record.testId;
    case 3:
        return m_blockValues ? row.record.blockValue : QString();
    default:
        return QString();
    }
}

void RecordListModel::sortByColumnClick(int column)
{
    if (column < 0 || column >= columnCount()) return;
    // Three clicks on column 2 give ascending, descending and ascending again; a click on another
    // column starts ascending.
    if (column == m_sortColumn && m_sortOrder == Qt::AscendingOrder)
        m_sortOrder = Qt::DescendingOrder;
    else
        m_sortOrder = Qt::AscendingOrder;
    m_sortColumn = column;
    beginResetModel();
    applySort();
    endResetModel();
}

void RecordListModel::applySort()
{
    // Sends no signals, so callers must wrap it in a reset or layout change.
    if (m_sortColumn < 0 || m_sortColumn >= columnCount()) return;
    const int column = m_sortColumn;
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // The list sorts by the text of the column, as it shows it.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
        // Numbers compare as text, so "10" comes before "9" in ascending order. Equal texts give
        // false both ways and keep their former order.
        const int c = QString::compare(cellText(a, column), cellText(b, column), Qt::CaseInsensitive);
        return ascending ? c < 0 : c > 0;
    });
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::CheckStateRole:
        // Only the first column carries a tick box; the tag below is given for any column.
        if (index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        if (row.record.repeated()) return QBrush(QColor(255, 0, 0));
        return {};
    case Qt::FontRole:
        if (row.record.repeated()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case TagRole:
        return row.record.tag();
    default:
        return {};
    }
}

bool RecordListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the tick can be edited. It goes through setChecked(), which keeps the count and sends
    // the signals; a partly checked value counts as unticked.
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= columnCount()) return {};
    return m_columns[size_t(section)].title;
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace vendrel
