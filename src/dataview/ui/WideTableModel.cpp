/*
 * Serves a table to a Qt grid as text, reading cells on demand by moving the model's own record
 * cursor. Because each read moves that cursor, value() and data() set the position first and
 * assume nothing about where it was. setTable() swaps the table inside a model reset, so views
 * drop their old indexes.
 */
#include "dataview/ui/WideTableModel.h"

namespace vendrel {

void WideTableModel::setTable(const Recordset& table)
{
    beginResetModel();
    m_table = table.isOpen() ? table.clone() : Recordset();
    endResetModel();
}

int WideTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells have no children in a flat table.
    return parent.isValid() || !m_table.isOpen() ? 0 : m_table.recordCount();
}

int WideTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_table.isOpen() ? 0 : m_table.fieldCount();
}

QVariant WideTableModel::value(int row, const QString& column) const
{
    if (!m_table.isOpen() || row < 0 || row >= m_table.recordCount()) return QVariant();
    // Reading needs the cursor moved, which a const method can't do directly. Positions start at
    // 1, so row 0 is position 1.
    Recordset& table = const_cast<Recordset&>(m_table);
    table.setAbsolutePosition(row + 1);
    return table.value(column);
}

QVariant WideTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_table.isOpen()) return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return QVariant();
    Recordset& table = const_cast<Recordset&>(m_table);
    table.setAbsolutePosition(index.row() + 1);
    const QVariant v = table.value(index.column());
    if (v.isNull()) return QVariant();
    if (isBinaryField(table.field(index.column()).type))
        return tr("(picture, %1 KB)").arg((v.toByteArray().size() + 1023) / 1024);
    return v.toString();
}

QVariant WideTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_table.isOpen()) return QVariant();
    if (orientation == Qt::Horizontal) return m_table.fieldName(section);
    return section + 1;
}

} // namespace vendrel
