#pragma once

#include "layout/LayoutSettingsRows.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

#include <optional>
#include <vector>

namespace vendrel {

// The field value map of one block as the block panel edits it: the
// layout's settings rows as stored, and the block's rows with the edits not
// yet applied. Every check sees the pending rows as well as the stored ones;
// nothing is written until saveBlockSettings.
class BlockFieldMap
{
public:
    static constexpr int MaxValueLength = 255;
    enum Cell
    {
        ReadValue,
        ExportValue
    };

    static Result<BlockFieldMap> load(const Connection& db, qint64 sheetId, int blockIndex);

    const QString& block() const { return m_block; }
    // The field title stored with the block's rows; empty when it has none.
    QString storedTitle() const { return m_stored.fieldTitle(m_block); }
    const std::vector<FieldMapRow>& rows() const { return m_rows; }

    // Starts an empty row under the title; refused when another block's
    // rows have that title.
    Status startRow(const QString& title);
    // Sets a cell: 1 to 255 characters, the title no other block's, the
    // pair not twice in the block.
    Status setCell(size_t row, Cell cell, const QString& text);
    void removeRow(size_t row);
    void removeAll();
    // Drops rows still lacking a read or an export value.
    void dropIncompleteRows();

    // The layout's settings rows with this block's rows as pending, every
    // one titled `title`; a block left without rows gets the row "0" -> "0"
    // when the title is a field's own (none of the fixed titles).
    Result<LayoutSettingsRows> composed(const QString& title) const;

private:
    Status check(const std::vector<FieldMapRow>& rows, const FieldMapRow& edited) const;

    LayoutSettingsRows m_stored;
    QString m_block;
    std::vector<FieldMapRow> m_rows;
};

// Writes what the block panel's Apply stores, in one transaction: the
// layout's field value maps (when given) and the block's custom values (the
// 613 row under its number, when given).
Status saveBlockSettings(const Connection& db, LayoutSettingsRows* maps, qint64 sheetId, int blockIndex,
                         const QString& title, const std::optional<QString>& customValues);

} // namespace vendrel
