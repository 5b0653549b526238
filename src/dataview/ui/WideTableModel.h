#pragma once

#include "platform/db/Recordset.h"

#include <QAbstractTableModel>

namespace vendrel {

// The shown table of the data view as the tab's grid shows it: one
// row per table row, the table's column names as headers; a picture shows
// as its size.
class WideTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows the table (a closed or default one empties the grid).
    void setTable(const Recordset& table);
    bool hasTable() const { return m_table.isOpen(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The value of a column in a row (Null for an unknown column).
    QVariant value(int row, const QString& column) const;

private:
    Recordset m_table; // a handle of its own, so that moving it moves nobody else's
};

} // namespace vendrel
