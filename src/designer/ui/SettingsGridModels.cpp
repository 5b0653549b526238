/*
 * Feeds two editable grids from rows that stay pending inside the models. Each model keeps its
 * rows in an optional; while that is empty the grid has no rows and setData refuses. A view reads
 * through data and writes through setData, which hands the text to the held rows; a refusal is
 * shown as a warning and returned as false. Code that changes the rows through map() or rows() has
 * to call refresh afterwards, since such a change raises no model signal.
 */
#include "designer/ui/SettingsGridModels.h"

#include "core/Language.h"
#include "designer/ui/PanelControls.h"

namespace vendrel {

namespace {

// A null column gives an empty cell rather than 0, so an unset column can be told from column 0; a
// value of 12 gives "12".
QString columnText(const QVariant& column)
{
    return column.isNull() ? QString() : QString::number(column.toLongLong());
}

} // namespace

FieldMapModel::FieldMapModel(QObject* parent) : QAbstractTableModel(parent) {}

void FieldMapModel::setMap(std::optional<BlockFieldMap> map, std::function<QString()> title)
{
    beginResetModel();
    m_map = std::move(map);
    m_title = std::move(title);
    endResetModel();
}

// A full reset makes the views ask for the row count and the cells again; they lose their current
// cell and selection with it.
void FieldMapModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int FieldMapModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_map) return 0;
    return int(m_map->rows().size()) + 1; // the last line starts a row
}

int FieldMapModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant FieldMapModel::data(const QModelIndex& index, int role) const
{
    if (!m_map || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const size_t row = size_t(index.row());
    // The starting line lies one past the stored rows, so this test has to come before the row is
    // indexed.
    if (row >= m_map->rows().size()) return QString();
    const FieldMapRow& r = m_map->rows()[row];
    return index.column() == 0 ? r.readValue : r.exportValue;
}

QVariant FieldMapModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical)
        return m_map && size_t(section) >= m_map->rows().size() ? QStringLiteral("*") : QString();
    return section == 0 ? languageText(768, QStringLiteral("READ VALUE"))
                        : languageText(769, QStringLiteral("EXPORT VALUE"));
}

Qt::ItemFlags FieldMapModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool FieldMapModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_map || role != Qt::EditRole) return false;
    const QString text = value.toString();
    size_t row = size_t(index.row());
    const bool starting = row >= m_map->rows().size();
    // Leaving the starting line blank must not create a row, and unchanged text is no edit; both
    // end here without a warning.
    if (starting && text.isEmpty()) return false;
    if (!starting && text == data(index, Qt::EditRole).toString()) return false;
    if (starting) {
        // The title is asked for at this moment, so the row starts under what the function gives
        // now, or under an empty title if there is no function.
        if (Status st = m_map->startRow(m_title ? m_title() : QString()); !st) {
            panel::warn(st.error().description);
            return false;
        }
        beginInsertRows({}, int(row) + 1, int(row) + 1);
        endInsertRows();
    }
    const auto cell = index.column() == 0 ? BlockFieldMap::ReadValue : BlockFieldMap::ExportValue;
    if (Status st = m_map->setCell(row, cell, text); !st) {
        panel::warn(st.error().description);
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

OutputColumnsModel::OutputColumnsModel(QObject* parent) : QAbstractTableModel(parent) {}

void OutputColumnsModel::setRows(std::optional<LayoutSettingsRows> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void OutputColumnsModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int OutputColumnsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_rows ? 0 : int(m_rows->outputColumns().size());
}

int OutputColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant OutputColumnsModel::data(const QModelIndex& index, int role) const
{
    if (!m_rows) return {};
    const OutputColumnRow& r = m_rows->outputColumns()[size_t(index.row())];
    if (role == Qt::ToolTipRole && index.column() == 1) return r.label; // a long label is cut in its cell
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
    case 0:
        return r.block;
    case 1:
        return r.label;
    case 2:
        return columnText(r.column);
    default:
        // Columns 3, 4 and 5 read repeats 0, 1 and 2.
        return r.repeats[size_t(index.column() - 3)];
    }
}

QVariant OutputColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const char* const captions[] = {"ID", "NAME", "COL", "R1", "R2", "R3"};
    return QString::fromLatin1(captions[section]);
}

Qt::ItemFlags OutputColumnsModel::flags(const QModelIndex& index) const
{
    // Columns 0 and 1 are locked here and refused again in setData; the two limits have to change
    // together.
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    return index.column() >= 2 ? base | Qt::ItemIsEditable : base;
}

bool OutputColumnsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_rows || role != Qt::EditRole || index.column() < 2) return false;
    const QString text = value.toString();
    if (text == data(index, Qt::EditRole).toString()) return false;
    const OutputColumnRow& r = m_rows->outputColumns()[size_t(index.row())];
    // Field numbers start at COL, so grid column 2 is field 0 and column 5 is field 3. The row is
    // addressed by its id and block, not by its grid line.
    if (Status st = m_rows->setOutputColumnField(r.id, r.block, index.column() - 2, text); !st) {
        // COL is a number column: a text of fitting length that is no whole
        // number is one the column itself cannot take.
        const bool notANumber =
            index.column() == 2 && !text.isEmpty() && text.size() <= LayoutSettingsRows::MaxEditLength;
        panel::warn(notANumber ? languageText(389, QStringLiteral("Invalid Input!"))
                               : st.error().description);
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

} // namespace vendrel
