/*
 * Edits the field map of one block in memory and stores it with the block's custom values. load()
 * keeps the sheet's settings rows as a base and copies out the rows of the block; additions and
 * cell edits are tested against that base before they are accepted. composed() puts the edited
 * rows back into a copy of the base, and saveBlockSettings() writes such a result in one
 * transaction.
 */
#include "designer/BlockFieldMap.h"

#include "core/Database.h"
#include "core/Language.h"
#include "designer/LayoutDocument.h"
#include "platform/db/TransactionGuard.h"

namespace vendrel {

namespace {

Error invalidValue()
{
    return Error(387, languageText(387, QStringLiteral("INVALID VALUE!")));
}

// The map grid tells every repeat with the one message.
Status asPanelRefusal(const Status& st)
{
    // Success and error 387 pass unchanged; any other error is replaced by 358, so its own text is
    // lost to the caller.
    if (st || st.error().number == 387) return st;
    return Error(358, languageText(358, QStringLiteral("Duplicate Entry Not Allowed!")));
}

bool isComplete(const FieldMapRow& r)
{
    return !r.readValue.isEmpty() && !r.exportValue.isEmpty();
}

} // namespace

Result<BlockFieldMap> BlockFieldMap::load(const Connection& db, qint64 sheetId, int blockIndex)
{
    auto stored = LayoutSettingsRows::load(db, sheetId);
    if (!stored) return stored.error();
    BlockFieldMap map;
    map.m_stored = std::move(*stored);
    map.m_block = QString::number(blockIndex);
    map.m_rows = map.m_stored.fieldMapOf(map.m_block);
    return map;
}

Status BlockFieldMap::check(const std::vector<FieldMapRow>& rows, const FieldMapRow& edited) const
{
    // Tests on a copy. The block's stored rows are taken out first, or a row would clash with its
    // own saved version. Rows still lacking a value are passed over, so a half-typed row doesn't
    // block work on another.
    LayoutSettingsRows candidate = m_stored;
    candidate.removeFieldMaps(m_block);
    for (const FieldMapRow& r : rows)
        if (isComplete(r))
            if (Status st = candidate.setFieldMapRow(r, MaxValueLength); !st) return asPanelRefusal(st);
    return asPanelRefusal(candidate.checkFieldMapRow(edited, MaxValueLength));
}

Status BlockFieldMap::startRow(const QString& title)
{
    FieldMapRow row{0, m_block, title, {}, {}};
    if (Status st = check(m_rows, row); !st) return st;
    m_rows.push_back(row);
    return Status::success();
}

Status BlockFieldMap::setCell(size_t row, Cell cell, const QString& text)
{
    // The size test comes first because m_rows[row] is read below. Clearing a cell is refused;
    // removeRow() is the way to drop an entry.
    if (row >= m_rows.size() || text.isEmpty() || text.size() > MaxValueLength) return invalidValue();
    FieldMapRow edited = m_rows[row];
    (cell == ReadValue ? edited.readValue : edited.exportValue) = text;
    // The row is left out of its own comparison, otherwise its old values could count as a repeat.
    // m_rows changes only after the check succeeds, so a refused edit leaves the row as it was.
    std::vector<FieldMapRow> others = m_rows;
    others.erase(others.begin() + std::ptrdiff_t(row));
    if (Status st = check(others, edited); !st) return st;
    m_rows[row] = edited;
    return Status::success();
}

void BlockFieldMap::removeRow(size_t row)
{
    if (row < m_rows.size()) m_rows.erase(m_rows.begin() + std::ptrdiff_t(row));
}

void BlockFieldMap::removeAll()
{
    // The stored base stays untouched; composed() leaves the block's old rows out of its result.
    m_rows.clear();
}

void BlockFieldMap::dropIncompleteRows()
{
    std::erase_if(m_rows, [](const FieldMapRow& r) { return !isComplete(r); });
}

Result<LayoutSettingsRows> BlockFieldMap::composed(const QString& title) const
{
    LayoutSettingsRows out = m_stored;
    out.removeFieldMaps(m_block);
    bool any = false;
    // Works on a copy of each row, so the new title reaches the result but not m_rows. Incomplete
    // rows are skipped without an error.
    for (FieldMapRow r : m_rows) {
        if (!isComplete(r)) continue;
        r.title = title;
        if (Status st = out.setFieldMapRow(r, MaxValueLength); !st) return asPanelRefusal(st).error();
        any = true;
    }
    const bool fixedTitle = title == BlockTitles::Sorter || title == BlockTitles::FormId ||
                            title == BlockTitles::Question || title == BlockTitles::Block;
    // A block without complete rows gets one row with "0" for both values, unless its title is one
    // of the four above. Those stay without a row.
    if (!any && !fixedTitle)
        if (Status st = out.setFieldMapRow(
                {0, m_block, title, QStringLiteral("0"), QStringLiteral("0"), 0, 0}, MaxValueLength);
            !st)
            return asPanelRefusal(st).error();
    return out;
}

Status saveBlockSettings(const Connection& db, LayoutSettingsRows* maps, qint64 sheetId, int blockIndex,
                         const QString& title, const std::optional<QString>& customValues)
{
    // Both writes share this transaction, and each early return below leaves before the commit. A
    // null maps or an absent customValues skips its part, whereas a present but empty string is
    // still written.
    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    if (maps)
        if (Status st = maps->save(db); !st) return st;
    if (customValues) {
        Database& d = database();
        auto found = d.query(QStringLiteral("SELECT ID FROM T000MASTER WHERE MSTID=613 AND CRIT1=? AND ID=?"),
                             db, {sheetId, blockIndex});
        if (!found) return found.error();
        // The row is looked up by sheet and block to choose between insert and update. The two
        // statements take their values in different orders, so a change to one parameter list
        // can't simply be copied to the other.
        const Status st =
            found->eof()
                ? d.execute(QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,DESCR) "
                                           "VALUES(?,?,613,?,0,0,?)"),
                            db, {blockIndex, title, sheetId, *customValues})
                : d.execute(QStringLiteral("UPDATE T000MASTER SET NAME=?,CRIT2=0,CRIT3=0,DESCR=? "
                                           "WHERE MSTID=613 AND CRIT1=? AND ID=?"),
                            db, {title, *customValues, sheetId, blockIndex});
        if (!st) return st;
    }
    if (!guard.commit()) return guard.error();
    return Status::success();
}

} // namespace vendrel
