#pragma once

#include "layout/LayoutModel.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QStringList>

#include <vector>

namespace vendrel {

// Where a layout's rows come from: the layout tables of the data database,
// or the built-in layouts that the operation panel may read instead.
enum class LayoutSource
{
    Tables,
    BuiltIn
};

// The stored rows of one or more pages of a layout (a duplex pair, the pages
// of a multi-page form), read once; each module derives its own view of the
// layout (reading template, key sheet, data columns, ...) from them.
struct StoredLayout
{
    std::vector<LayoutSheet> sheets; // by SheetID
    std::vector<LayoutBlock> blocks; // by SheetID, then BlockID
    // Labels and pictures, by SheetID, then BlockID; only from loadForDesign.
    std::vector<LayoutPrintedElement> printedElements;

    // The sheet row of the page; null when there is none.
    const LayoutSheet* sheet(qint64 sheetId) const;
    // The page's blocks, by BlockID.
    std::vector<LayoutBlock> blocksOf(qint64 sheetId) const;
};

// A layout's identifier and title, for the layout choices of the windows.
struct LayoutTitle
{
    qint64 sheetId = 0;
    QString sheetName; // SHEETNM; Null when the row has none
};

// The one reader of stored layouts (T600SHEET and T600BLOCK). It only
// reads: the designer writes layouts and BuiltInLayouts copies the built-in
// ones in. Columns are matched by name, so a block table without a later
// column reads it as 0 or "".
class LayoutRepository
{
public:
    explicit LayoutRepository(Connection db) : m_db(std::move(db)) {}

    // The pages' sheet rows and blocks. A built-in page keeps the settings
    // text (SheetOpts) stored for its identifier, if any; an identifier that
    // is not built in has no rows there.
    Result<StoredLayout> load(const QList<qint64>& sheetIds,
                              LayoutSource source = LayoutSource::Tables) const;
    // A stored page whole, as the designer edits it: its sheet row, blocks
    // and printed elements (labels and pictures).
    Result<StoredLayout> loadForDesign(qint64 sheetId) const;
    // Only the blocks of one page, by BlockID.
    Result<std::vector<LayoutBlock>> blocks(qint64 sheetId, LayoutSource source = LayoutSource::Tables) const;
    // Only the blocks of the pages in the tables, by SheetID, then BlockID.
    Result<std::vector<LayoutBlock>> blocks(const QList<qint64>& sheetIds) const;
    // Every block of the tables, by SheetID, then BlockID.
    Result<std::vector<LayoutBlock>> allBlocks() const;
    // The layouts in the tables that hold a block with one of the names
    // (compared exactly), in no particular order.
    Result<std::vector<LayoutTitle>> layoutsWithBlockNamed(const QStringList& names) const;

private:
    Connection m_db;
};

} // namespace vendrel
