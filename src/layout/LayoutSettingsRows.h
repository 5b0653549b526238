#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

namespace vendrel {

// One field value map row (T000MASTER, MSTID 611): in block NAME a read
// value CRIT4 is shown and exported as CRIT5; DESCR is the block's field
// title, the same on every row of the block. CRIT4 may be a keyword: LEN1
// (any value that is not empty), LEN0 (an empty or missing value), MERGE,
// ADD, COMPARE, DBL.
struct FieldMapRow
{
    qint64 id = 0;       // 0: a new row, numbered when saved
    QString block;       // NAME
    QString title;       // DESCR
    QString readValue;   // CRIT4
    QString exportValue; // CRIT5
    // CRIT2 and CRIT3 of a new row: Null unless given (the row the block
    // panel makes for a block without a map has 0 and 0).
    QVariant crit2, crit3;
};

// One output column row (MSTID 612) of a template block: COLUMN (CRIT2) 0
// gives the block its own column, n the column of block n; REPEAT 1 to 3
// (CRIT4 to CRIT6); DESCR the block's label.
struct OutputColumnRow
{
    qint64 id = 0;
    QString block;   // NAME
    QString label;   // DESCR
    QVariant column; // CRIT2 (Null: not set)
    QVariant crit3;  // CRIT3
    std::array<QString, 3> repeats;
};

// Message numbers of refused edits.
namespace LayoutSettingsMessage {
inline constexpr int InvalidValue = 387;    // "INVALID VALUE!"
inline constexpr int DuplicateRows = 841;   // "Duplicate records not allowed!"
inline constexpr int DuplicateTitle = 1190; // "Duplicate field title not allowed"
} // namespace LayoutSettingsMessage

// The settings rows of one layout (field value maps and output columns):
// loaded from the data database, checked and changed in memory, written back
// in one transaction (only what changed, so that rows other stations wrote
// meanwhile stay). Every reader of the maps translates through translate().
class LayoutSettingsRows
{
public:
    static constexpr int MaxEditLength = 50; // what the settings tabs accept per cell

    static Result<LayoutSettingsRows> load(const Connection& dataDb, qint64 sheetId);

    qint64 sheetId() const { return m_sheetId; }
    const std::vector<FieldMapRow>& fieldMaps() const { return m_maps; }
    std::vector<FieldMapRow> fieldMapOf(const QString& block) const;
    // The block's field title: that of its first row; empty when it has none.
    QString fieldTitle(const QString& block) const;
    // The export value of a read value (nothing for a missing value): an
    // exact read value first, then LEN1 for a non-empty value or LEN0 for an
    // empty or missing one; nothing when no row matches.
    std::optional<QString> translate(const QString& block, const std::optional<QString>& readValue) const;
    // The export value of the block's first row whose read value is exactly
    // this one; the LEN1 and LEN0 keywords are not applied (the result
    // exports' form data translate this way).
    std::optional<QString> exactTranslation(const QString& block, const QString& readValue) const;

    // Checks and makes a field value map row as the fields tab writes it:
    // each text present, at most maxLength characters (the designer's map
    // grid takes 255); the title no other block of the layout has (trimmed,
    // any case); the pair (trimmed) not already a row of the block. The
    // title is given to every row of the block. The fields tab begins a
    // pair of a block without rows untitled, and writes it once both
    // values are typed: Title::MayBeEmpty lets such a row through.
    enum class Title
    {
        Required,
        MayBeEmpty
    };
    Status setFieldMapRow(const FieldMapRow& row, int maxLength = MaxEditLength,
                          Title title = Title::Required);
    // Checks one cell of a row being begun or edited (empty texts stand for
    // cells not yet filled).
    Status checkFieldMapRow(const FieldMapRow& row, int maxLength = MaxEditLength) const;
    void removeFieldMapRow(qint64 id, const QString& block);
    // The rows of a block, or of the layout when block is empty.
    void removeFieldMaps(const QString& block = {});

    const std::vector<OutputColumnRow>& outputColumns() const { return m_columns; }
    // Sets COLUMN (field 0, a whole number, never empty) or REPEAT 1 to 3
    // (fields 1 to 3, may be empty); at most 50 characters.
    Status setOutputColumnField(qint64 id, const QString& block, int field, const QString& text);
    void removeOutputColumns();

    // Writes what changed, in one transaction.
    Status save(const Connection& dataDb);

private:
    qint64 m_sheetId = 0;
    std::vector<FieldMapRow> m_maps, m_savedMaps;
    std::vector<OutputColumnRow> m_columns, m_savedColumns;
};

} // namespace vendrel
