/*
 * Turns the database rows of one sheet layout into a LayoutDocument and back. loadLayout checks
 * the rows and converts stored positions to page positions, so the geometry has to be built before
 * blocks and printed elements are read. saveLayout works on a renumbered copy: checks that write
 * nothing come first, then one transaction covers the sheet row, settings rows, blocks and printed
 * elements, and the caller's document is replaced after the commit. The savedAt text and saved
 * margins set by loading are what the next save compares against, and a successful save renews
 * them.
 */
#include "designer/LayoutStore.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "designer/BlockOverlaps.h"
#include "designer/ElementOptions.h"
#include "designer/ElementSizes.h"
#include "designer/IndexMarkPlacement.h"
#include "designer/LayoutIdentifiers.h"
#include "designer/LayoutPictures.h"
#include "layout/LayoutRepository.h"
#include "layout/LayoutValidation.h"
#include "layout/export/ExportLabels.h"
#include "platform/db/TransactionGuard.h"

#include <QLocale>

#include <algorithm>
#include <map>
#include <set>

namespace vendrel {

namespace {

// A label holds its border width as the number its stored text starts
// with (0 when it starts with none); that number is what the panel shows,
// the canvas and the exports draw, and the next save writes.
QString loadedLabelOptions(const QString& stored)
{
    // The options are first brought to their named form, because the lookup below finds the border
    // width by its key.
    QString options = namedLabelOptions(stored);
    const QString key = QStringLiteral("ToolTipMaxWidth");
    // An item is written as a bar, the key, the character U+00A1 and the value. Without such an
    // item the options go back as they are, so no width is added to a label that stores none.
    if (!options.contains(QLatin1Char('|') + key + QChar(0x00A1))) return options;
    const QString value = optionItem(options, key);
    const QString number = QString::number(leadingExportNumber(value));
    // The text is rebuilt only when the number reads differently from what is stored: "3" leaves
    // the options alone, while "3px" is replaced by "3".
    return value == number ? options : withOptionItem(options, key, number);
}

// Compared with the trimmed title's QString length: 255 characters pass and 256 are refused.
constexpr int MaxTitleLength = 255;
// Given by moveSettingsRows to a block that takes a value list but has no 613 row to carry over.
const QString kDefaultValueList = QStringLiteral("0,1,2,3,4,5,6,7,8,9");

// Names a layout in messages, for example "Layout 112005" without a title and "Layout
// 112005-Spring" with one. The title is put in last, so a percent sign in it is not taken for a
// placeholder.
QString layoutName(qint64 sheetId, const QString& title = {})
{
    return title.trimmed().isEmpty() ? QStringLiteral("Layout %1").arg(sheetId)
                                     : QStringLiteral("Layout %1-%2").arg(sheetId).arg(title.trimmed());
}

// A column that must hold a number: Null is refused, naming the layout.
template <typename StoredRow>
Status requireNumbers(const StoredRow& row, const QString& who, const QStringList& columns)
{
    // The first Null in the order of the given columns ends the check, so one message names one
    // column. Both texts go into a single arg call, which keeps a "%2" inside a layout title from
    // being replaced.
    for (const QString& column : columns)
        if (row.isNull(column))
            return Error(-1,
                         QStringLiteral("%1: %2 is empty (Null); it must hold a number.").arg(who, column));
    return {};
}

// Index mark size and digit order from the second and third items of SHEETDPI.
Status readSheetDpi(const QString& text, const QString& who, LayoutDocument& doc)
{
    // With "10,10;5,4;1" the second item gives width 5 and height 4 and the third gives digit
    // order 1. The margins in the first item are not looked at here.
    const QStringList items = text.split(QLatin1Char(';'));
    // value() yields an empty text for an item that is not there, and toInt then reports failure,
    // so a short text ends in the error below instead of an index out of range.
    const QStringList size = items.value(1).split(QLatin1Char(','));
    bool widthOk = false, heightOk = false, digitOk = false;
    const int width = size.value(0).trimmed().toInt(&widthOk);
    const int height = size.value(1).trimmed().toInt(&heightOk);
    const int digit = items.value(2).trimmed().toInt(&digitOk);
    // Sizes may run from 0 to MaxIndexMarkSize, both included. The digit order only has to be a
    // whole number; its range is not tested here.
    if (items.size() < 3 || size.size() < 2 || !widthOk || !heightOk || !digitOk || width < 0 || height < 0 ||
        width > LayoutLimits::MaxIndexMarkSize || height > LayoutLimits::MaxIndexMarkSize)
        return Error(-1,
                     QStringLiteral("%1: SHEETDPI \"%2\" must hold the search margins, the index mark size "
                                    "(width,height) and the digit order, joined by \";\".")
                         .arg(who, text));
    // The document is touched only after the whole text has passed, so a refused text leaves its
    // fields unchanged.
    doc.indexWidth = width;
    doc.indexHeight = height;
    doc.numericStart = digit;
    return {};
}

// Shared by blocks, labels and pictures; "what" is the plural that goes into the message.
Status duplicateNumber(const QString& who, const QString& what, int number)
{
    return Error(-1, QStringLiteral("%1: two %2 have the number %3.").arg(who, what).arg(number));
}

// Stops at the first bad row and returns its error; loadLayout then gives up the whole document,
// so blocks already added are never seen by a caller. The document's geometry must be set
// beforehand, as positions are converted with it.
Status loadBlocks(const std::vector<LayoutBlock>& blocks, const QString& who, LayoutDocument& doc)
{
    std::set<int> numbers;
    for (const LayoutBlock& stored : blocks) {
        // A Null BLOCKTYPE counts as an ordinary block, so such a row must also have a SHAPE.
        const bool box = !stored.isNull(QStringLiteral("BLOCKTYPE")) && isBoxBlockType(stored.Blocktype);
        QStringList needed{QStringLiteral("BLOCKID"), QStringLiteral("BOXX"), QStringLiteral("BOXY"),
                           QStringLiteral("HOR"), QStringLiteral("VER")};
        if (!box) needed << QStringLiteral("SHAPE");
        // Built before the Null check because that check needs a name for the row; with BLOCKID
        // itself Null, the number is left blank.
        const QString block =
            who +
            QStringLiteral(", block %1")
                .arg(stored.isNull(QStringLiteral("BLOCKID")) ? QString() : QString::number(stored.BlockID));
        // Nulls are refused before the range checks, so an empty column is reported as empty and
        // not as a number out of range.
        if (Status s = requireNumbers(stored, block, needed); !s) return s;
        if (Status s = validateBlock(stored); !s) return s;
        if (stored.BlockID < 1)
            return Error(
                -1,
                QStringLiteral("%1: the block number %2 must be 1 or more.").arg(who).arg(stored.BlockID));
        // insert reports false when the number is already in the set. Unique numbers matter beyond
        // display: the save maps each old number to one new number and moves the settings rows by
        // that map.
        if (!numbers.insert(stored.BlockID).second)
            return duplicateNumber(who, QStringLiteral("blocks"), stored.BlockID);

        DesignBlock b;
        b.index = stored.BlockID;
        // Undone by LayoutWriter::storedName for the two special titles; a change to either
        // mapping needs the same change in the other. A Null name becomes the ordinary block
        // title, which the next save writes as text.
        if (stored.isNull(QStringLiteral("BLKNM")))
            b.title = BlockTitles::Block;
        else if (stored.name == BlockTitles::StoredFormId)
            b.title = BlockTitles::FormId;
        else if (stored.name == BlockTitles::StoredSorter)
            b.title = BlockTitles::Sorter;
        else
            b.title = stored.name;
        b.blockType = stored.Blocktype;
        // SHAPE may be Null for a box block, so its value is not used; writeBlocks stores 0 for
        // these blocks as well.
        b.shape = box ? 0 : stored.Shape;
        // Rows come from VER and columns from HOR, the way writeBlocks puts them back.
        b.rows = stored.down;
        b.columns = stored.across;
        // The flag is true for ordinary blocks and false for box blocks. writeBlocks passes the
        // same flag to storedPosition; if the two differed, a block would shift with each load and
        // save.
        const StoredPosition page = pagePosition(stored.BoxX, stored.BoxY, !box, doc.geometry);
        b.left = page.x;
        b.top = page.y;
        doc.blocks.push_back(b);
    }
    return {};
}

// Splits the T600DESIGN rows by BLOCKTYPE into labels and pictures, keeping the order in which the
// rows arrive.
Status loadPrintedElements(const std::vector<LayoutPrintedElement>& elements, const QString& who,
                           LayoutDocument& doc)
{
    // Labels and pictures are numbered apart: label 1 and picture 1 may stand side by side, two
    // labels numbered 1 may not.
    std::set<int> labels, images;
    for (const LayoutPrintedElement& row : elements) {
        const int type = row.Blocktype;
        // Rows of another type, or with none, are passed over without an error, even when their
        // numbers are Null.
        if (row.isNull(QStringLiteral("BLOCKTYPE")) || (type != LabelElementType && type != ImageElementType))
            continue;
        const bool label = type == LabelElementType;
        const QString element =
            who + (label ? QStringLiteral(", label %1") : QStringLiteral(", picture %1"))
                      .arg(row.isNull(QStringLiteral("BLOCKID")) ? QString() : QString::number(row.BlockID));
        if (Status s = requireNumbers(row, element,
                                      {QStringLiteral("BLOCKID"), QStringLiteral("BOXX"),
                                       QStringLiteral("BOXY"), QStringLiteral("HOR"), QStringLiteral("VER")});
            !s)
            return s;
        const int index = row.BlockID;
        if (!(label ? labels : images).insert(index).second)
            return duplicateNumber(who, label ? QStringLiteral("labels") : QStringLiteral("pictures"), index);
        // Printed elements convert with the flag false, as box blocks do, and writePrintedElements
        // matches this.
        const StoredPosition page = pagePosition(row.BoxX, row.BoxY, false, doc.geometry);
        if (label) {
            // Only a Null text is replaced by "LABEL"; an empty text that is stored stays empty.
            const QString text =
                row.isNull(QStringLiteral("BLKVALS")) ? QStringLiteral("LABEL") : row.BLKVALS;
            doc.labels.push_back(
                {index, text, loadedLabelOptions(row.BLKOPTS), page.x, page.y, row.Hor, row.Ver});
        } else {
            // A picture that cannot be decoded leaves the element without one.
            doc.images.push_back({index, namedImageOptions(row.BLKOPTS), decodePicture(row.BLKIMAGE), page.x,
                                  page.y, row.Hor, row.Ver});
        }
    }
    return {};
}

} // namespace

// Used for DTCREAT and DTMODIF. saveLayout compares the latter as plain text with what was read at
// loading and does not parse it, so a station with another date format causes no false mismatch.
QString layoutTimeText(const QDateTime& moment)
{
    const QLocale locale;
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(moment.time(), QLocale::LongFormat);
}

Result<LayoutDocument> loadLayout(const Connection& db, qint64 sheetId, int marginLeft, int marginTop)
{
    // The sheet, blocks and printed elements come from this one call; the steps below only check
    // and convert them.
    auto stored = LayoutRepository(db).loadForDesign(sheetId);
    if (!stored) return stored.error();
    const LayoutSheet* sheet = stored->sheet(sheetId);
    // Named by identifier alone, since without a sheet row there is no title to show.
    if (!sheet)
        return Error(-1, QStringLiteral("%1 is not stored: it has no sheet row.").arg(layoutName(sheetId)));
    const QString who = layoutName(sheetId, sheet->SheetNm);
    // Checked before fromSheet uses the row, so that a Null is refused by column name.
    if (Status s =
            requireNumbers(*sheet, who,
                           {QStringLiteral("SHTWD"), QStringLiteral("SHTHT"), QStringLiteral("BXDISTH"),
                            QStringLiteral("BXDISTV"), QStringLiteral("BXWDTH"), QStringLiteral("BXHGHT"),
                            QStringLiteral("MAXBLOCK"), QStringLiteral("SHEETTYPE")});
        !s)
        return s.error();
    auto geometry = SheetGeometry::fromSheet(*sheet, marginLeft, marginTop);
    if (!geometry) return geometry.error();

    LayoutDocument doc;
    doc.geometry = *geometry;
    // The state at loading, against which the save finds out whether another station wrote the row
    // and whether the margins were moved.
    doc.savedAt = sheet->DtModif;
    doc.savedMarginLeft = doc.geometry.marginLeft;
    doc.savedMarginTop = doc.geometry.marginTop;
    // The margins text taken over with the geometry is the SHEETDPI text, which also holds the
    // index mark size and digit order.
    if (Status s = readSheetDpi(doc.geometry.marginsText, who, doc); !s) return s.error();
    if (Status s = loadBlocks(stored->blocks, who, doc); !s) return s.error();
    if (Status s = loadPrintedElements(stored->printedElements, who, doc); !s) return s.error();
    return doc;
}

Result<OpenedLayout> openStoredLayout(const Connection& db, qint64 sheetId, const DesignerSettings& settings)
{
    // The layout's own options have to be merged first: their margins decide where loadLayout
    // places the blocks and elements.
    auto own = withLayoutOptions(settings, db, sheetId);
    if (!own) return own.error();
    auto doc = loadLayout(db, sheetId, own->marginLeft, own->marginTop);
    if (!doc) return doc.error();
    return OpenedLayout{*own, std::move(*doc)};
}

// Two counts decide the notice, and both queries must succeed; an error is returned as such, never
// as "not in use".
Result<QString> layoutUseNotice(const Connection& db, qint64 sheetId)
{
    // Runs a count query with one bound key and tells whether the count is above zero; a result
    // without a row counts as none.
    const auto any = [&](const QString& sql, const QVariant& key) -> Result<bool> {
        auto rs = database().query(sql, db, {key});
        if (!rs) return rs.error();
        return !rs->eof() && rs->value(0).toLongLong() > 0;
    };
    // Rows with EXID 0 do not count as use.
    auto tests = any(QStringLiteral("SELECT COUNT(*) FROM T603ANSWER WHERE EXID<>0 AND SHEETID=?"), sheetId);
    if (!tests) return tests.error();
    // The identifier is bound as a floating-point number for CRIT1, the same form in which
    // moveSettingsRows writes it for new value lists.
    auto fields = any(QStringLiteral("SELECT COUNT(*) FROM T000MASTER WHERE MSTID IN (611,612) AND CRIT1=?"),
                      double(sheetId));
    if (!fields) return fields.error();
    if (*tests || *fields)
        return QStringLiteral("Sheet layout used in further process, should not be modified!");
    return QString();
}

namespace {

// The rows of one save, written inside its transaction.
class LayoutWriter
{
public:
    // Only references are kept, so the connection and the document must outlive the writer. The
    // document must already be renumbered and carry its final identifier, as each row is written
    // under both.
    LayoutWriter(const Connection& db, const LayoutDocument& stored) : m_db(db), m_doc(stored) {}

    // The settings rows keyed by block number (611 and 612 by NAME, 613 by
    // ID) follow their blocks to the new numbers; rows of blocks no longer
    // there go. Value lists are kept (or made) for ICR custom and header
    // blocks only.
    Status moveSettingsRows(const std::map<int, int>& newNumberOf)
    {
        // All rows are read into memory, changed there, deleted and inserted again. Renumbering in
        // place could run into rows not yet moved: with 5 becoming 3 and 3 becoming 2, the first
        // change would meet the old 3.
        const qint64 sheet = m_doc.geometry.sheetId;
        auto rs = database().query(
            QStringLiteral("SELECT %1 FROM T000MASTER WHERE MSTID IN (611,612,613) AND CRIT1=?")
                .arg(kColumns),
            m_db, {sheet});
        if (!rs) return rs.error();
        std::vector<QVariantList> kept;
        // New block numbers that already have a 613 row, used to drop a second one and to find the
        // blocks that still need the default list.
        std::set<int> valueLists;
        for (; !rs->eof(); rs->moveNext()) {
            QVariantList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << rs->value(i);
            // The positions follow kColumns: 0 is ID, 1 is NAME and 2 is MSTID.
            const int kind = row[2].toInt();
            if (kind == 613) {
                // A value list goes when its block is gone, when the block is of a type that takes
                // none, or when the block already has one.
                const auto moved = newNumberOf.find(row[0].toInt());
                if (moved == newNumberOf.end() || !takesValueList(moved->second) ||
                    !valueLists.insert(moved->second).second)
                    continue;
                row[0] = moved->second;
            } else {
                // A NAME that is not a number refers to no block and is kept as it is. For a
                // numeric one, if block 4 was removed and block 6 became 3, a row named "6" is
                // kept as "3" and a row named "4" is dropped.
                bool numeric = false;
                const int number = row[1].toString().trimmed().toInt(&numeric);
                if (numeric) {
                    const auto moved = newNumberOf.find(number);
                    if (moved == newNumberOf.end()) continue;
                    row[1] = QString::number(moved->second);
                }
            }
            kept.push_back(row);
        }
        if (Status s = database().execute(
                QStringLiteral("DELETE FROM T000MASTER WHERE MSTID IN (611,612,613) AND CRIT1=?"), m_db,
                {sheet});
            !s)
            return s;
        // Runs after the loop because only then is it known which blocks kept a list. The twelve
        // values stand in the order of kColumns.
        for (const DesignBlock& b : m_doc.blocks)
            if (takesValueList(b.index) && !valueLists.count(b.index))
                kept.push_back({b.index, storedName(b.title), 613, double(sheet), 0.0, 0.0, QVariant(),
                                QVariant(), QVariant(), QVariant(), QVariant(), kDefaultValueList});
        for (const QVariantList& row : kept)
            if (Status s = database().execute(
                    QStringLiteral("INSERT INTO T000MASTER(%1) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)")
                        .arg(kColumns),
                    m_db, row);
                !s)
                return s;
        return {};
    }

    // Replaces the layout's block rows as a whole, so a removed block needs no delete of its own.
    Status writeBlocks()
    {
        const qint64 sheet = m_doc.geometry.sheetId;
        if (Status s = deleteRowsOf(QStringLiteral("T600BLOCK")); !s) return s;
        for (const DesignBlock& b : m_doc.blocks) {
            // Turns page positions back into stored ones with the geometry that is being saved,
            // moved margins included.
            const StoredPosition at = storedPosition(b.left, b.top, !b.isBoxBlock(), m_doc.geometry);
            if (Status s = database().execute(
                    QStringLiteral(
                        "INSERT INTO T600BLOCK(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE) "
                        "VALUES(?,?,?,?,?,?,?,?,?)"),
                    m_db,
                    {sheet, b.index, storedName(b.title), roundHalfEven(at.x, 2), roundHalfEven(at.y, 2),
                     b.columns, b.rows, b.blockType, b.isBoxBlock() ? 0 : b.shape});
                !s)
                return s;
        }
        return {};
    }

    // Works like writeBlocks, but positions are written unrounded and sizes as whole numbers.
    Status writePrintedElements()
    {
        const qint64 sheet = m_doc.geometry.sheetId;
        if (Status s = deleteRowsOf(QStringLiteral("T600DESIGN")); !s) return s;
        const QString insert = QStringLiteral(
            "INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKOPTS,"
            "BLKVALS,BLKIMAGE) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
        for (const DesignLabel& l : m_doc.labels) {
            const StoredPosition at = storedPosition(l.left, l.top, false, m_doc.geometry);
            if (Status s =
                    database().execute(insert, m_db,
                                       {sheet, l.index, QStringLiteral("LABEL"), at.x, at.y,
                                        wholeNumber(l.width), wholeNumber(l.height), LabelElementType, 0,
                                        l.options, l.text, QVariant(QMetaType(QMetaType::QByteArray))});
                !s)
                return s;
        }
        for (const DesignImage& i : m_doc.images) {
            const StoredPosition at = storedPosition(i.left, i.top, false, m_doc.geometry);
            // A Null that carries the byte array type, so the parameter is bound as binary data
            // even when there is no picture.
            QVariant picture{QMetaType(QMetaType::QByteArray)};
            if (!i.picture.isNull()) {
                // A picture that cannot be encoded does not stop the save: the error is logged and
                // the row is written with a Null picture.
                auto png = encodePng(i.picture);
                if (png)
                    picture = *png;
                else
                    logError(QStringLiteral("DGN-SAVEIMG"), png.error(), {sheet, i.index});
            }
            if (Status s = database().execute(insert, m_db,
                                              {sheet, i.index, QStringLiteral("IMAGE"), at.x, at.y,
                                               wholeNumber(i.width), wholeNumber(i.height), ImageElementType,
                                               0, i.options, QString(), picture});
                !s)
                return s;
        }
        return {};
    }

private:
    // Every row of the layout in one of its tables, before they are written anew.
    Status deleteRowsOf(const QString& table) const
    {
        // The delete does not look at BLOCKTYPE, so afterwards the table holds for this layout
        // just what the document contains.
        return database().execute(QStringLiteral("DELETE FROM %1 WHERE SHEETID=?").arg(table), m_db,
                                  {qint64(m_doc.geometry.sheetId)});
    }

    // The SELECT, the row positions in moveSettingsRows, the default list row and the twelve
    // placeholders of the INSERT all rely on this order and count.
    static constexpr const char* kColumns = "ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,CRIT6,DT1,DT2,DESCR";

    // The stored sizes of labels and pictures are whole numbers.
    static int wholeNumber(double value) { return int(roundHalfEven(value)); }

    // Expects a number after renumbering, since m_doc already holds the new ones; a number without
    // a block gives false.
    bool takesValueList(int number) const
    {
        for (const DesignBlock& b : m_doc.blocks)
            if (b.index == number) return b.blockType == 45 || b.blockType == 7;
        return false;
    }

    // The reverse of the title mapping in loadBlocks; other titles are stored unchanged.
    static QString storedName(const QString& title)
    {
        if (title == BlockTitles::FormId) return BlockTitles::StoredFormId;
        if (title == BlockTitles::Sorter) return BlockTitles::StoredSorter;
        return title;
    }

    const Connection& m_db;
    const LayoutDocument& m_doc;
};

// The document with its blocks in stored order and numbered from 1: the
// ordinary blocks in the order of their numbers, then FORM ID, then SORTER.
// newNumberOf maps each block's number before the save to its new one.
LayoutDocument renumbered(const LayoutDocument& doc, std::map<int, int>& newNumberOf)
{
    // Works on copies, so the caller's document keeps its old numbers if the save fails later.
    LayoutDocument out = doc;
    std::vector<DesignBlock> ordered = doc.blocks;
    // Two stable sorts: the second groups by rank and keeps the number order within each rank.
    // Blocks 3 and 5 with FORM ID 1 and SORTER 2 end as 1, 2, 3 and 4 in that order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const DesignBlock& a, const DesignBlock& b) { return a.index < b.index; });
    const auto rank = [](const DesignBlock& b) {
        return b.title == BlockTitles::FormId ? 1 : b.title == BlockTitles::Sorter ? 2 : 0;
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const DesignBlock& a, const DesignBlock& b) { return rank(a) < rank(b); });
    int number = 0;
    for (DesignBlock& b : ordered) {
        newNumberOf[b.index] = ++number;
        b.index = number;
    }
    out.blocks = ordered;
    // The highest number equals the count of blocks, and is 0 for a layout without any.
    out.geometry.maxBlock = number;
    return out;
}

// Tells the operator and returns the same text in the result, so the two cannot differ.
LayoutSaveResult tell(LayoutOperator& who, SaveOutcome outcome, const QString& message, MessageIcon icon)
{
    who.tell(message, icon);
    return {outcome, message, {}, {}};
}

} // namespace

// Returns before the transaction for an old layout type, a missing or overlong title, or overlaps
// not yet accepted. From the transaction on, any early return leaves it uncommitted and the
// caller's document untouched.
LayoutSaveResult saveLayout(const Connection& db, LayoutDocument& doc, LayoutOperator& who,
                            const LayoutSaveOptions& options)
{
    SheetGeometry& g = doc.geometry;
    if (g.sheetType == 0 || g.sheetType == 2)
        return tell(who, SaveOutcome::Refused,
                    languageText(370, QStringLiteral("Old Version Changes cannot be Saved!")),
                    MessageIcon::Warning);
    // The trimmed title is the one measured, stored and put back into the document; a title of
    // spaces alone counts as missing.
    const QString title = g.title.trimmed();
    if (title.isEmpty()) return {SaveOutcome::TitleNeeded, {}, {}, {}};
    if (title.size() > MaxTitleLength)
        return tell(who, SaveOutcome::Refused,
                    QStringLiteral("The title is %1 characters long; a layout title holds at most %2.")
                        .arg(title.size())
                        .arg(MaxTitleLength),
                    MessageIcon::Warning);

    // Nobody is told here: the question goes back in the result, and the caller repeats the save
    // with overlapsAccepted set.
    if (!options.overlapsAccepted) {
        const std::vector<BlockOverlap> overlaps = overlappingBlocks(doc);
        if (!overlaps.empty()) return {SaveOutcome::OverlapsFound, overlapQuestion(doc, overlaps), {}, {}};
    }

    std::map<int, int> newNumberOf;
    LayoutDocument stored = renumbered(doc, newNumberOf);
    stored.geometry.title = title;
    // Options are put into their stored form on the copy only, before the rows are written.
    for (DesignLabel& l : stored.labels)
        l.options = storedLabelOptions(l.options);
    for (DesignImage& i : stored.images)
        i.options = storedImageOptions(i.options);
    // Taken once, so that DTCREAT of a new layout, DTMODIF and the document's savedAt carry the
    // same text.
    const QString now = layoutTimeText(options.now);

    // Shared exit for database errors: it logs, tells the operator and gives the result to return.
    const auto failed = [&](const Error& error) {
        logError(QStringLiteral("DGN-SAVE"), error, {qint64(g.sheetId), title});
        return tell(who, SaveOutcome::Failed,
                    QStringLiteral("ERROR# %1\r\n%2").arg(error.number).arg(error.description),
                    MessageIcon::Warning);
    };

    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return failed(tx.error());

    bool exists = false;
    if (stored.isStored()) {
        auto row = database().query(QStringLiteral("SELECT SHEETID, DTMODIF FROM T600SHEET WHERE SHEETID=?"),
                                    db, {qint64(stored.geometry.sheetId)});
        if (!row) return failed(row.error());
        // If the row has been deleted since the layout was opened, exists stays false and the
        // document is stored as a new layout under a new identifier.
        exists = !row->eof();
        // The transaction holds the write lock: no other save comes between
        // this look and the rows written.
        if (exists && row->text(QStringLiteral("DTMODIF")) != doc.savedAt)
            return {
                SaveOutcome::ChangedElsewhere,
                QStringLiteral("%1 was saved by another station at %2, after it was opened here. "
                               "Saving would overwrite that work.")
                    .arg(layoutName(stored.geometry.sheetId, title), row->text(QStringLiteral("DTMODIF"))),
                {},
                {}};
    }
    // Writes a first sheet row to claim the identifier, which the child rows need; the remaining
    // columns are filled by the UPDATE further down.
    if (!exists) {
        auto id = LayoutIds::insertNewLayout(db, options.siteCode, [&](qint64 id) {
            return database().execute(
                QStringLiteral("INSERT INTO T600SHEET(SHEETID,SHEETNM,SHEETOPTS,DTCREAT) VALUES(?,?,?,?)"),
                db, {id, title, stored.newSheetOptions, now});
        });
        if (!id) return failed(id.error());
        stored.geometry.sheetId = int(*id);
    }

    // Margins moved on the canvas (the index mark dropped elsewhere) are
    // stored with the rest, so that its settings, SVG and picture agree.
    const bool marginsMoved = exists && doc.marginsMoved();
    // Written through the same connection inside the transaction, so moved margins are undone with
    // the rest when a later step fails.
    if (marginsMoved)
        if (Status s = storeLayoutMargins(db, stored.geometry.sheetId, stored.geometry.marginLeft,
                                          stored.geometry.marginTop);
            !s)
            return failed(s.error());

    // Created only now because a new layout gets its identifier just above.
    LayoutWriter writer(db, stored);
    if (Status s = writer.moveSettingsRows(newNumberOf); !s) return failed(s.error());
    if (Status s = writer.writeBlocks(); !s) return failed(s.error());
    if (Status s = writer.writePrintedElements(); !s) return failed(s.error());

    // The thumbnail is not essential: if it cannot be encoded, SHTIMG1 becomes Null, the error is
    // logged and the save goes on.
    QVariant thumbnail{QMetaType(QMetaType::QByteArray)};
    if (auto gif = encodeGif(drawLayoutThumbnail(stored)))
        thumbnail = *gif;
    else
        logError(QStringLiteral("DGN-SAVETHUMB"), gif.error(), {qint64(stored.geometry.sheetId)});
    // A block the SVG cannot hold ends the document there: what was
    // finished before it is stored, and the operator is told which failed.
    const LayoutSvgText svg = layoutSvgText(stored, options.svg, options.svgCells);

    // Taken from the copy, which holds the new identifier and block count; g still refers to the
    // caller's document as it was.
    const SheetGeometry& sg = stored.geometry;
    // Serves new and existing layouts alike, since the row exists by now in both cases.
    if (Status s = database().execute(
            QStringLiteral(
                "UPDATE T600SHEET SET SHEETNM=?,BXWDTH=?,BXHGHT=?,SHTWD=?,SHTHT=?,BXDISTH=?,BXDISTV=?,"
                "MAXBLOCK=?,SHEETTYPE=?,SHEETDPI=?,SHTIMG1=?,SHTSVG=?,DTMODIF=? WHERE SHEETID=?"),
            db,
            {title, double(sg.bubblePercent[0]), double(sg.bubblePercent[1]), sg.gridColumns, sg.gridRows,
             roundHalfEven(sg.spacingX, 2), roundHalfEven(sg.spacingY, 2), sg.maxBlock, sg.sheetType,
             stored.sheetDpiText(), thumbnail, svg.text, now, qint64(sg.sheetId)});
        !s)
        return failed(s.error());
    // The last step that can fail; the caller's document is changed only after it.
    if (!tx.commit()) return failed(tx.error());

    // Brings the copy to the state a fresh load would give. Without the new savedAt, the next save
    // from here would find its own DTMODIF different and report a change by another station.
    stored.geometry.marginsText = stored.sheetDpiText();
    stored.newSheetOptions.clear();
    stored.savedAt = now;
    stored.savedMarginLeft = stored.geometry.marginLeft;
    stored.savedMarginTop = stored.geometry.marginTop;
    doc = stored;

    // Told once the rows are committed, so that no question waits while
    // the database is locked.
    if (!svg.failureMessage.isEmpty()) who.tell(svg.failureMessage, MessageIcon::None);

    LayoutSaveResult result{SaveOutcome::Saved, {}, {}, {}};
    QStringList warnings;
    // Marks placed here (a new layout, or the index mark moved) that
    // printers may cut; a stored layout's marks stay where its printed
    // sheets carry them and are not warned of again at every save.
    if (!exists || marginsMoved) {
        // Uses the document just replaced, so the marks are judged as they were stored.
        result.edgesTooNear = edgesTooNearTheMarks(doc);
        if (!result.edgesTooNear.isEmpty()) warnings << markEdgeWarning(doc, result.edgesTooNear);
    }
    // Checked at every save, unlike the paper edges. If the search windows cannot be determined,
    // that is only logged, as the layout is already committed.
    if (auto search = indexMarkSearchOf(db, doc)) {
        result.cornersOutside = cornersOutsideSearch(doc, *search);
        if (!result.cornersOutside.isEmpty()) warnings << indexMarkWarning(doc, result.cornersOutside);
    } else {
        logError(QStringLiteral("DGN-SAVEINDEX"), search.error(), {qint64(doc.geometry.sheetId)});
    }
    warnings << labelsCutByTheirBox(doc);
    // All warnings go into one message, separated by blank lines, so the operator answers once.
    if (!warnings.isEmpty()) who.tell(warnings.join(QStringLiteral("\r\n\r\n")), MessageIcon::Warning);
    // quiet drops this message alone; warnings and an SVG failure are still told.
    if (!options.quiet)
        who.tell(languageText(371, QStringLiteral("SHEET LAYOUT SAVED!")), MessageIcon::Information);
    return result;
}

} // namespace vendrel
