#pragma once

#include "designer/BlockFieldMap.h"
#include "layout/LayoutSettingsRows.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>

namespace vendrel {

// The field value map grid: READ VALUE and EXPORT VALUE of the
// block's rows, pending in a BlockFieldMap, and an empty last line that
// starts a new row under the title the panel shows. A refused cell is
// told through the message box and keeps its old value.
class FieldMapModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit FieldMapModel(QObject* parent = nullptr);

    // The rows to edit (none: the grid is off); title gives the title box's text.
    void setMap(std::optional<BlockFieldMap> map, std::function<QString()> title);
    bool hasMap() const { return m_map.has_value(); }
    BlockFieldMap* map() { return m_map ? &*m_map : nullptr; }
    // Rows changed by the panel (Remove, a dropped row): shown again.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    std::optional<BlockFieldMap> m_map;
    std::function<QString()> m_title;
};

// The output column grid: ID and NAME of each block locked,
// COL and R1 to R3 edited in the pending settings rows.
class OutputColumnsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit OutputColumnsModel(QObject* parent = nullptr);

    void setRows(std::optional<LayoutSettingsRows> rows);
    LayoutSettingsRows* rows() { return m_rows ? &*m_rows : nullptr; }
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    std::optional<LayoutSettingsRows> m_rows;
};

} // namespace vendrel
