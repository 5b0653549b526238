/*
 * Turns what the operator enters in the block panel into changes of a layout document and of its
 * settings rows in T000MASTER. Choosing a kind or a read type proposes box contents;
 * checkBlockPanel then returns the first refusal it meets, and applyBlockPanel writes the values
 * without repeating those tests, so the check has to come first. Positions travel as box texts in
 * stored units and are converted back only for boxes that were changed. Copying a block renumbers
 * the higher blocks in memory and returns the old and new numbers, which moveBlockSettingsRows
 * needs to make the database rows follow.
 */
#include "designer/BlockPanelRules.h"

#include "core/Database.h"
#include "core/Language.h"
#include "designer/LayoutProperties.h"
#include "layout/LayoutModel.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace vendrel {

namespace {

// Highest block number that copying may produce; insertBlockCopies compares against it before it
// changes any number.
constexpr int MaxElementIndex = 32767;

bool isFixedTitle(const QString& title)
{
    // The comparison is exact, so a title that differs only in case counts as an ordinary one
    // here, while the reserved titles in checkBlockPanel are compared in upper case.
    return title == BlockTitles::Question || title == BlockTitles::Sorter || title == BlockTitles::FormId;
}

bool digitsOnly(const QString& text)
{
    // Only the ASCII digits pass: signs, decimal points, blanks and digits of other scripts fail.
    // An empty text passes, because all_of holds for no characters, so the range test after it has
    // to deal with that case.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString betweenOne(double limit)
{
    return languageText(366, QStringLiteral("VALUE SHOULD BE BETWEEN")) + QStringLiteral(" 1-") +
           panelNumberText(limit) + QLatin1Char('!');
}

std::optional<double> positionNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The page's extent in dots: the paper, or the grid's reach when larger.
std::pair<double, double> pageExtent(const LayoutDocument& doc)
{
    // An inch of paper counts 300 dots, so 8 inches give 2400. Width and height are chosen
    // separately: one may come from the paper and the other from the grid, whose reach includes
    // one spacing beyond its own extent.
    const SheetGeometry& g = doc.geometry;
    const PaperInches paper = paperInches(doc.paper);
    return {std::max(paper.width * 300.0, g.marginLeft + double(g.gridWidth) + g.spacingX),
            std::max(paper.height * 300.0, g.marginTop + double(g.gridHeight) + g.spacingY)};
}

} // namespace

int blockKindOfTitle(const QString& title)
{
    // Any title that matches none of the three is a plain block, so this never fails.
    if (title == BlockTitles::FormId) return BlockKind::FormId;
    if (title == BlockTitles::Sorter) return BlockKind::Sorter;
    if (title == BlockTitles::Question) return BlockKind::Question;
    return BlockKind::Block;
}

QString typeListOfKind(int kind)
{
    switch (kind) {
    case BlockKind::Block:
        return QStringLiteral("BLK");
    case BlockKind::Question:
        return QStringLiteral("QUE");
    case BlockKind::FormId:
        return QStringLiteral("KEY");
    case BlockKind::Sorter:
        return QStringLiteral("KEY1");
    default:
        return {};
    }
}

std::optional<KindChoice> chooseBlockKind(int kind, const QString& loadedTitle,
                                          std::optional<qint64> shownType)
{
    KindChoice c;
    c.typeList = typeListOfKind(kind);
    // Unknown kinds stop here, which leaves Sorter as the only kind that can reach the default
    // branch below.
    if (c.typeList.isEmpty()) return std::nullopt;
    switch (kind) {
    case BlockKind::Block:
        // A block that had one of the fixed titles becomes a plain block.
        c.title = isFixedTitle(loadedTitle) ? BlockTitles::Block : loadedTitle;
        // Only a plain block's title may be typed. The other kinds are recognised by their title
        // alone, so editing it would change the kind.
        c.titleEditable = true;
        break;
    case BlockKind::Question:
        c.title = BlockTitles::Question;
        break;
    case BlockKind::FormId:
        c.title = BlockTitles::FormId;
        break;
    default:
        c.title = BlockTitles::Sorter;
        break;
    }
    // The read type shown before is kept when the new kind's list holds it. Otherwise the
    // identifier kinds fall back to 1 and the others to 0.
    const DesignerList types = designerList(c.typeList);
    if (shownType && types.rowOf(*shownType) >= 0)
        c.type = *shownType;
    else
        c.type = (kind == BlockKind::FormId || kind == BlockKind::Sorter) ? 1 : 0;
    return c;
}

TypeChoice chooseBlockType(int type, int loadedType, const QString& loadedRows, const QString& loadedColumns,
                           const SheetGeometry& g)
{
    TypeChoice c;
    c.boxCaptions = isBoxBlockType(type);
    // Rows come first and columns second, the order TypeChoice::size expects.
    auto cells = [](int rows, int columns) {
        return std::make_pair(QString::number(rows), QString::number(columns));
    };
    switch (type) {
    case 0:
        c.size = cells(1, 4);
        break;
    case 1:
        c.size = cells(10, 1);
        break;
    case 2:
    case 8:
        c.size = cells(4, 4);
        break;
    case 3:
        c.size = cells(26, 30);
        break;
    case 7:
        c.size = cells(1, 10);
        break;
    case 10:
        c.size = cells(1, 32);
        break;
    case 11:
        c.size = cells(12, 4);
        break;
    // Types without a case of their own propose a size only if they are box types, as height and
    // width in dots: a vertical spacing of 12.6 gives 4 * 12.6 = 50.4, shown as 50. For the rest
    // the size stays empty.
    default:
        // Box sizes are whole dots (as the element bar places them and the
        // size boxes take them), whatever the spacing's decimals.
        if (c.boxCaptions)
            c.size = std::make_pair(panelNumberText(roundHalfEven(4.0 * g.spacingY)),
                                    panelNumberText(roundHalfEven(4.0 * g.spacingX)));
        break;
    }
    // This stands after the switch so that the block's own size replaces the proposal, and also
    // fills in for a type that has none.
    if (type == loadedType) c.size = std::make_pair(loadedRows, loadedColumns);
    // The custom values row is looked up by sheet id, so a layout without an id of at least 1
    // keeps the box closed.
    c.customValues = g.sheetId >= 1 && (type == 45 || type == 7);
    return c;
}

const QString& refusedTitleCharacters()
{
    // Underscore and blank are missing from this list and so are allowed in titles. The comma is
    // refused here, but not in the custom values.
    static const QString refused = QStringLiteral("`~!@#$%^&+-*/\\|:;?()'{}[]<>=.,\"");
    return refused;
}

const QString& refusedCustomValueCharacters()
{
    // Lower-case letters, blanks and the underscore are refused in addition to the signs; the
    // comma is left out and so can be entered.
    static const QString refused =
        QStringLiteral("`~!@#$%^&+-*/\\|:;?_()'{}[]<>=.\"abcdefghijklmnopqrstuvwxyz ");
    return refused;
}

std::optional<BlockPanelRefusal> checkBlockPanel(const BlockPanelValues& v, const SheetGeometry& g)
{
    const QString invalidTitle = languageText(381, QStringLiteral("Invalid Block Title!"));
    // Trimming serves only the test for emptiness; the title is later stored with any outer blanks
    // it has. A title of 50 characters passes and one of 51 is refused.
    if (v.title.trimmed().isEmpty() || v.title.size() > MaxBlockTitleLength ||
        std::any_of(v.title.begin(), v.title.end(),
                    [](QChar c) { return refusedTitleCharacters().contains(c); }))
        return BlockPanelRefusal{BlockPanelBox::Title, invalidTitle};
    const QString invalidValue = languageText(387, QStringLiteral("INVALID VALUE!"));
    // Testing for digits first means the conversion below works on digits alone, never on a number
    // followed by other text.
    if (!digitsOnly(v.rows)) return BlockPanelRefusal{BlockPanelBox::Rows, invalidValue};
    if (!digitsOnly(v.columns)) return BlockPanelRefusal{BlockPanelBox::Columns, invalidValue};

    // The sizes stay doubles until they have passed the range tests, so a very long row of digits
    // is refused as too large instead of overflowing an int.
    const double rows = SqlDialect::leadingNumberSkippingBlanks(v.rows),
                 columns = SqlDialect::leadingNumberSkippingBlanks(v.columns);
    // Box blocks are measured in dots against the grid's extent, all others in cells against its
    // rows and columns. The read type's narrower limits come afterwards and rely on the lower
    // bound of 1 tested here.
    if (isBoxBlockType(v.type)) {
        if (rows < 1 || rows > g.gridHeight)
            return BlockPanelRefusal{BlockPanelBox::Rows, betweenOne(g.gridHeight)};
        if (columns < 1 || columns > g.gridWidth)
            return BlockPanelRefusal{BlockPanelBox::Columns, betweenOne(g.gridWidth)};
    } else {
        if (rows < 1 || rows > g.gridRows)
            return BlockPanelRefusal{BlockPanelBox::Rows, betweenOne(g.gridRows)};
        if (columns < 1 || columns > g.gridColumns)
            return BlockPanelRefusal{BlockPanelBox::Columns, betweenOne(g.gridColumns)};
    }
    // Type 10 must be a single line of at least two cells: 1x2 and 32x1 pass, 1x1 and 2x2 do not.
    if (v.type == 10 && !((rows == 1 && columns >= 2) || (columns == 1 && rows >= 2)))
        return BlockPanelRefusal{BlockPanelBox::Columns,
                                 languageText(752, QStringLiteral("VALUE SHOULD BE LIKE")) +
                                     QStringLiteral(" 1x32 / 32x1!")};
    const QString between = languageText(366, QStringLiteral("VALUE SHOULD BE BETWEEN"));
    if (v.type == 2 || v.type == 8) {
        if (rows > 8) return BlockPanelRefusal{BlockPanelBox::Rows, between + QStringLiteral(" 1-8!")};
        if (columns > 8) return BlockPanelRefusal{BlockPanelBox::Columns, between + QStringLiteral(" 1-8!")};
    }
    // Rows are held to 12 or 13 and columns to at least 3. The upper limit for columns is the
    // grid's, already tested above.
    if (v.type == 11) {
        if (rows < 12 || rows > 13)
            return BlockPanelRefusal{BlockPanelBox::Rows, between + QStringLiteral(" 12 OR 13!")};
        if (columns < 3)
            return BlockPanelRefusal{BlockPanelBox::Columns, QStringLiteral("VALUE SHOULD BE MORE THAN 2!")};
    }
    if (v.kind == BlockKind::Block && !isFixedTitle(v.loadedTitle)) {
        struct Reserved
        {
            const char* title;
            int text;
            const char* message;
        };
        static const Reserved reserved[] = {
            {"FORM ID", 382, "Block Title cannot be \"FORM ID\"!"},
            {"SORTER", 383, "Block Title cannot be \"SORTER\"!"},
            {"QUESTION", 384, "Block Title cannot be \"QUESTION\"!"},
            {"INFO", 385, "Block Title cannot be \"INFO\"!"},
            {"INFO1", 385, "Block Title cannot be \"INFO1\"!"},
        };
        // Upper case makes "Info" as much refused as "INFO".
        const QString upper = v.title.toUpper();
        for (const Reserved& r : reserved)
            if (upper == QLatin1String(r.title))
                return BlockPanelRefusal{BlockPanelBox::Title,
                                         languageText(r.text, QString::fromLatin1(r.message))};
    }
    // A box counts as changed when its text differs, not its value: "10" turned into "10.0" is
    // parsed, while an untouched text is accepted without being read.
    for (const auto& [text, loaded, box] :
         {std::tuple{v.x, v.loadedX, BlockPanelBox::X}, std::tuple{v.y, v.loadedY, BlockPanelBox::Y}})
        if (text != loaded && !positionNumber(text)) return BlockPanelRefusal{box, invalidValue};
    // Any number is a place: a block put off the page is brought back
    // through the layout panel's block grid.
    return std::nullopt;
}

std::pair<QString, QString> positionBoxTexts(double left, double top, bool wholeCell, const SheetGeometry& g)
{
    const StoredPosition at = storedPosition(left, top, wholeCell, g);
    return {panelNumberText(at.x), panelNumberText(at.y)};
}

Result<PlacedEdges> placeFromBoxes(const QString& x, const QString& loadedX, const QString& y,
                                   const QString& loadedY, double left, double top, bool wholeCell,
                                   const SheetGeometry& g)
{
    // Starting from the present edges means that an axis left alone comes back exactly as it was,
    // without a trip through stored units and their rounding.
    PlacedEdges placed{left, top};
    const StoredPosition shown = storedPosition(left, top, wholeCell, g);
    double storedX = shown.x, storedY = shown.y;
    // The loop carries pointers to the two local values, so a typed number replaces the shown one
    // in place.
    for (const auto& [text, loaded, value] :
         {std::tuple{x, loadedX, &storedX}, std::tuple{y, loadedY, &storedY}}) {
        if (text == loaded) continue;
        const auto typed = positionNumber(text);
        if (!typed) return Error(387, languageText(387, QStringLiteral("INVALID VALUE!")));
        *value = *typed;
    }
    if (x == loadedX && y == loadedY) return placed;
    // The conversion takes both axes at once, so the unchanged one is supplied from its shown
    // value; its result is then ignored. If only X was typed, only placed.left changes.
    const StoredPosition page = pagePosition(storedX, storedY, wholeCell, g);
    if (x != loadedX) placed.left = page.x;
    if (y != loadedY) placed.top = page.y;
    return placed;
}

void applyBlockPanel(LayoutDocument& doc, size_t position, const BlockPanelValues& v)
{
    // One FORM ID block and one SORTER block a layout: the former one becomes a plain block.
    const QString& unique = v.kind == BlockKind::FormId   ? BlockTitles::FormId
                            : v.kind == BlockKind::Sorter ? BlockTitles::Sorter
                                                          : QString();
    // Only a block made FORM ID or SORTER has a unique title to defend. The block being edited is
    // skipped, since it gets its title below.
    if (!unique.isEmpty())
        for (size_t i = 0; i < doc.blocks.size(); ++i)
            if (i != position && doc.blocks[i].title == unique) doc.blocks[i].title = BlockTitles::Block;

    // The position is used as an index directly, so it must name an existing block.
    DesignBlock& b = doc.blocks[position];
    const double left = b.left, top = b.top;
    b.title = v.title;
    // The type is set before shape and position are worked out, because isBoxBlock must answer for
    // the new type.
    b.blockType = v.type;
    b.rows = int(roundHalfEven(SqlDialect::leadingNumberSkippingBlanks(v.rows)));
    b.columns = int(roundHalfEven(SqlDialect::leadingNumberSkippingBlanks(v.columns)));
    b.shape = b.isBoxBlock() ? 0 : v.shape;
    // Boxes left as filled keep the edge; the cell rule is the new type's.
    const auto placed =
        placeFromBoxes(v.x, v.loadedX, v.y, v.loadedY, left, top, !b.isBoxBlock(), doc.geometry);
    // If a position text cannot be read, the block keeps its old edges while the other values stay
    // applied.
    if (placed) {
        b.left = placed->left;
        b.top = placed->top;
    }
}

Result<QString> storedCustomValues(const Connection& db, qint64 sheetId, int blockIndex)
{
    auto rs =
        database().query(QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=613 AND CRIT1=? AND ID=?"),
                         db, {sheetId, blockIndex});
    if (!rs) return rs.error();
    // A missing row and a NULL text both give an empty string, so the caller cannot tell them
    // apart; a failed query is returned as an error.
    if (rs->eof() || rs->value(0).isNull()) return QString();
    return rs->value(0).toString();
}

Result<BlockCopies> insertBlockCopies(LayoutDocument& doc, size_t position, const QString& countText,
                                      CopyDirection direction)
{
    const QString invalidValue = languageText(387, QStringLiteral("INVALID VALUE!"));
    const double typed = roundHalfEven(SqlDialect::leadingNumberSkippingBlanks(countText));
    // The position test also guarantees at least one block, which the max_element call below needs
    // before its result is dereferenced.
    if (typed < 1 || position >= doc.blocks.size()) return Error(387, invalidValue);
    // A full copy is taken, because inserting into doc.blocks at the end may move its elements.
    const DesignBlock source = doc.blocks[position];
    const int highest =
        std::max_element(doc.blocks.begin(), doc.blocks.end(),
                         [](const DesignBlock& a, const DesignBlock& b) { return a.index < b.index; })
            ->index;
    // Compared as a double before the conversion to int, so a huge count cannot overflow. With
    // 32760 as the highest number, 7 copies still fit and 8 are refused.
    if (typed > MaxElementIndex - highest) return Error(387, invalidValue);
    const int count = int(typed);

    const SheetGeometry& g = doc.geometry;
    // Stepping by the source's own size makes the copies touch. A source at left 300 and 200 wide,
    // copied 3 times to the right, has its last copy at 900, ending at 300 + 200 * 3 + 200 = 1100.
    // All refusals come before the first change, so a refused copy leaves the document untouched.
    const double stepX = direction == CopyDirection::Right ? source.width(g) : 0;
    const double stepY = direction == CopyDirection::Down ? source.height(g) : 0;
    const auto [pageWidth, pageHeight] = pageExtent(doc);
    // The last copy's far edge must stay on the page.
    if (source.left + stepX * count + source.width(g) > pageWidth ||
        source.top + stepY * count + source.height(g) > pageHeight)
        return Error(
            -1, QStringLiteral("%1 copies of block %2 would leave the page.").arg(count).arg(source.index));

    BlockCopies out;
    // The blocks above the source are placed anew, the highest first, and
    // the copies after them.
    std::vector<DesignBlock*> moved;
    // These pointers stay valid only because nothing is inserted until the renumbering is done.
    for (DesignBlock& b : doc.blocks)
        if (b.index > source.index) moved.push_back(&b);
    std::sort(moved.begin(), moved.end(),
              [](const DesignBlock* a, const DesignBlock* b) { return a->index > b->index; });
    // With source 4 and two copies, block 6 becomes 8 and block 5 becomes 7, which frees 5 and 6
    // for the copies.
    for (DesignBlock* b : moved) {
        out.renumbered.push_back({b->index, b->index + count});
        b->index += count;
        b->placed = doc.nextPlacement();
    }
    std::vector<DesignBlock> copies;
    for (int q = 1; q <= count; ++q) {
        DesignBlock copy = source;
        copy.index = source.index + q;
        copy.left = source.left + stepX * q;
        copy.top = source.top + stepY * q;
        copy.placed = doc.nextPlacement();
        if (copy.title == BlockTitles::FormId || copy.title == BlockTitles::Sorter)
            copy.title = BlockTitles::Block;
        copies.push_back(copy);
    }
    // The copies go directly behind the source, so blocks after it shift by the count: a source at
    // position 3 with two copies has its last copy at position 5.
    doc.blocks.insert(doc.blocks.begin() + std::ptrdiff_t(position) + 1, copies.begin(), copies.end());
    out.lastCopy = position + size_t(count);
    return out;
}

Status moveBlockSettingsRows(const Connection& db, qint64 sheetId,
                             const std::vector<std::pair<int, int>>& renumbered)
{
    // Without a sheet id or without moves there is nothing to store, and success is returned
    // before any transaction begins.
    if (sheetId <= 0 || renumbered.empty()) return Status::success();
    // Sorted in a copy of its own, as the caller's list is const. Going from the highest number
    // down works because the numbers only grow, as insertBlockCopies makes them.
    std::vector<std::pair<int, int>> moves = renumbered;
    // Highest first, so that no row lands on a number still to be moved.
    std::sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    TransactionGuard guard(db);
    if (!guard.active()) return guard.error();
    // The 611 and 612 rows hold the block number as text in NAME, the 613 rows as a number in ID,
    // hence two statements with differently typed values. A failure in either returns before the
    // commit.
    for (const auto& [from, to] : moves) {
        if (Status s = database().execute(
                QStringLiteral(
                    "UPDATE T000MASTER SET NAME=? WHERE MSTID IN (611,612) AND CRIT1=? AND NAME=?"),
                db, {QString::number(to), sheetId, QString::number(from)});
            !s)
            return s;
        if (Status s = database().execute(
                QStringLiteral("UPDATE T000MASTER SET ID=? WHERE MSTID=613 AND CRIT1=? AND ID=?"), db,
                {to, sheetId, from});
            !s)
            return s;
    }
    if (!guard.commit()) return guard.error();
    return Status::success();
}

} // namespace vendrel
