/*
 * Reads layout pages from T600SHEET, T600BLOCK and T600DESIGN, or from the built-in layouts, and
 * hands them on as structs. A query's rows go through the fromRecord() readers of the layout
 * model, and the first error met is returned in place of a partial result. Page identifiers and
 * block names are bound as parameters, with markList() supplying one mark for each. An identifier
 * without rows is not an error; it just adds nothing to the result.
 */
#include "layout/LayoutRepository.h"

#include "core/Database.h"
#include "layout/BuiltInLayouts.h"
#include "platform/db/Recordset.h"

#include <QVariantList>

namespace vendrel {

namespace {

// "(?, ?, ...)" for the values, which are bound in that order.
QString markList(qsizetype count)
{
    // The separator goes only between marks: a count of 3 gives "(?, ?, ?)". A count of 0 gives
    // "()", so the callers return early on an empty list.
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Keeps the order of the list, so that value n belongs to mark n of markList().
QVariantList boundIds(const QList<qint64>& ids)
{
    QVariantList values;
    for (qint64 id : ids)
        values << id;
    return values;
}

// The sheet columns every view reads; the pictures and documents the sheet
// row also holds stay in the database.
const QString kSheetColumns =
    QStringLiteral("SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, "
                   "MAXBLOCK, SHEETTYPE, SHEETDPI, SHEETOPTS, DTMODIF");

// Takes the query's result as it comes, failed or not, so callers need no check of their own
// before the call. Rows are added behind those already in `blocks`, which lets load() collect
// several built-in pages in one vector.
Status appendBlocks(Result<Recordset>& rs, std::vector<LayoutBlock>& blocks)
{
    if (!rs) return rs.error();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        blocks.push_back(LayoutBlock::fromRecord(*rs));
    return {};
}

} // namespace

// The pointer leads into `sheets`; it is valid only while this layout lives and that vector is not
// changed.
const LayoutSheet* StoredLayout::sheet(qint64 sheetId) const
{
    for (const LayoutSheet& s : sheets)
        if (s.SheetID == sheetId) return &s;
    return nullptr;
}

// Returns copies in the order they have in `blocks`; a page without blocks gives an empty vector.
std::vector<LayoutBlock> StoredLayout::blocksOf(qint64 sheetId) const
{
    std::vector<LayoutBlock> page;
    for (const LayoutBlock& b : blocks)
        if (b.SheetID == sheetId) page.push_back(b);
    return page;
}

Result<StoredLayout> LayoutRepository::load(const QList<qint64>& sheetIds, LayoutSource source) const
{
    StoredLayout layout;
    // No pages asked for means an empty layout, without a query.
    if (sheetIds.isEmpty()) return layout;
    if (source == LayoutSource::BuiltIn) {
        // Built-in pages are fetched one by one and so come in the order of `sheetIds`, whereas
        // the table queries below sort by SHEETID.
        for (qint64 id : sheetIds) {
            auto rs = BuiltInLayouts::sheetRows(int(id));
            if (!rs) return rs.error();
            for (rs->moveFirst(); !rs->eof(); rs->moveNext())
                layout.sheets.push_back(LayoutSheet::fromRecord(*rs));
        }
        // The settings text is the one thing a built-in page takes from the database. A stored row
        // replaces the text even when its own is empty; without a stored row the built-in text
        // stays.
        for (LayoutSheet& sheet : layout.sheets) {
            auto opts = database().query(QStringLiteral("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=?"),
                                         m_db, {sheet.SheetID});
            if (!opts) return opts.error();
            if (!opts->eof()) sheet.SheetOpts = opts->text(QStringLiteral("SHEETOPTS"));
        }
        for (qint64 id : sheetIds) {
            auto rs = BuiltInLayouts::blockRows(QString::number(id));
            if (Status st = appendBlocks(rs, layout.blocks); !st) return st.error();
        }
        return layout;
    }

    const QVariantList ids = boundIds(sheetIds);
    auto sheets = database().query(QStringLiteral("SELECT ") + kSheetColumns +
                                       QStringLiteral(" FROM T600SHEET WHERE SHEETID IN ") +
                                       markList(ids.size()) + QStringLiteral(" ORDER BY SHEETID"),
                                   m_db, ids);
    if (!sheets) return sheets.error();
    for (; !sheets->eof(); sheets->moveNext())
        layout.sheets.push_back(LayoutSheet::fromRecord(*sheets));
    // The local variable hides the method of the same name from its own initializer on, hence the
    // explicit this->.
    auto blocks = this->blocks(sheetIds);
    if (!blocks) return blocks.error();
    layout.blocks = std::move(*blocks);
    return layout;
}

// Builds on load() with its default source, the tables, then adds the printed elements. A page
// with no sheet row still succeeds, with `sheets` empty, so the caller has to check sheet() for
// null.
Result<StoredLayout> LayoutRepository::loadForDesign(qint64 sheetId) const
{
    auto layout = load({sheetId});
    if (!layout) return layout.error();
    auto rs = database().query(
        QStringLiteral("SELECT * FROM T600DESIGN WHERE SHEETID=? ORDER BY SHEETID,BLOCKID"), m_db, {sheetId});
    if (!rs) return rs.error();
    for (; !rs->eof(); rs->moveNext())
        layout->printedElements.push_back(LayoutPrintedElement::fromRecord(*rs));
    return layout;
}

Result<std::vector<LayoutBlock>> LayoutRepository::blocks(const QList<qint64>& sheetIds) const
{
    std::vector<LayoutBlock> blocks;
    if (sheetIds.isEmpty()) return blocks;
    auto rs = database().query(QStringLiteral("SELECT * FROM T600BLOCK WHERE SHEETID IN ") +
                                   markList(sheetIds.size()) + QStringLiteral(" ORDER BY SHEETID, BLOCKID"),
                               m_db, boundIds(sheetIds));
    if (Status st = appendBlocks(rs, blocks); !st) return st.error();
    return blocks;
}

Result<std::vector<LayoutBlock>> LayoutRepository::allBlocks() const
{
    std::vector<LayoutBlock> blocks;
    auto rs = database().query(QStringLiteral("SELECT * FROM T600BLOCK ORDER BY SHEETID, BLOCKID"), m_db);
    if (Status st = appendBlocks(rs, blocks); !st) return st.error();
    return blocks;
}

Result<std::vector<LayoutBlock>> LayoutRepository::blocks(qint64 sheetId, LayoutSource source) const
{
    // Both sources give the same kind of result, so one appendBlocks() call handles the rows and
    // the error of either.
    auto rs =
        source == LayoutSource::BuiltIn
            ? BuiltInLayouts::blockRows(QString::number(sheetId))
            : database().query(QStringLiteral("SELECT * FROM T600BLOCK WHERE SHEETID=? ORDER BY BLOCKID"),
                               m_db, {sheetId});
    std::vector<LayoutBlock> blocks;
    if (Status st = appendBlocks(rs, blocks); !st) return st.error();
    return blocks;
}

Result<std::vector<LayoutTitle>> LayoutRepository::layoutsWithBlockNamed(const QStringList& names) const
{
    std::vector<LayoutTitle> titles;
    if (names.isEmpty()) return titles;
    QVariantList params;
    for (const QString& name : names)
        params << name;
    // The block names are tested in a subquery, so a layout with several matching blocks is listed
    // once. Blocks whose SHEETID has no T600SHEET row add no title.
    auto rs = database().query(
        QStringLiteral(
            "SELECT SHEETID, SHEETNM FROM T600SHEET WHERE SHEETID IN (SELECT SHEETID FROM T600BLOCK "
            "WHERE BLKNM IN ") +
            markList(params.size()) + QLatin1Char(')'),
        m_db, params);
    if (!rs) return rs.error();
    for (; !rs->eof(); rs->moveNext())
        titles.push_back({rs->value(0).toLongLong(), rs->text(QStringLiteral("SHEETNM"))});
    return titles;
}

} // namespace vendrel
