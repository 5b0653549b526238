/*
 * Turns the blocks of a sheet layout into template rows, stores them in T603ANSWER under EXID 0
 * and keeps their labels in T000MASTER. loadCheckTemplate chooses the layout source and
 * buildCheckTemplate filters, orders and numbers the blocks. Of the two writers, one replaces the
 * stored rows in a single transaction and the other carries on past failed statements.
 * settingsBlockList joins the rows with their titles (MSTID 611), and its result supplies the
 * labels that refreshOutputColumnRows writes to the 612 rows, so it has to run first.
 */
#include "layout/CheckTemplate.h"

#include "core/Database.h"
#include "layout/BuiltInLayouts.h"
#include "layout/LayoutRepository.h"
#include "platform/db/TransactionGuard.h"

#include <algorithm>
#include <set>

namespace vendrel {

namespace {

// In a built-in layout any name starting with Info is a header, Info4 included; in a layout from
// the tables only the four exact names are. Both tests are case-sensitive.
bool isHeaderName(const QString& name, bool builtIn)
{
    if (builtIn) return name.startsWith(QLatin1String("Info"));
    static const std::set<QString> headers{QStringLiteral("Info"), QStringLiteral("Info1"),
                                           QStringLiteral("Info2"), QStringLiteral("Info3")};
    return headers.count(name) > 0;
}

// A header is identified by its trimmed name, any other block by its number: block 12 named
// QUESTION gets the blockId "12" and the basicAnswer "QUESTION".
CheckTemplateRow rowOf(const LayoutBlock& b, bool header)
{
    CheckTemplateRow r;
    r.sheetId = b.SheetID;
    const QString name = b.name.trimmed();
    r.blockId = header ? name : QString::number(b.BlockID);
    r.basicAnswer = name;
    r.boxX = storedWholeNumber(b.BoxX);
    r.boxY = storedWholeNumber(b.BoxY);
    r.hor = b.across;
    r.ver = b.down;
    r.blockType = b.Blocktype;
    r.questionNumber = header ? name : QString::number(b.BlockID);
    return r;
}

} // namespace

// Headers come first, then the other blocks, each group by BlockID. Blocks 1 QUESTION, 2 Info and
// 3 QUESTION give the rows Info, 1, 3 with the ids 1, 2, 3.
std::vector<CheckTemplateRow> buildCheckTemplate(const std::vector<LayoutBlock>& blocks, bool builtIn)
{
    std::vector<LayoutBlock> sorted = blocks;
    // Stable, so that blocks with the same BlockID keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LayoutBlock& a, const LayoutBlock& b) { return a.BlockID < b.BlockID; });
    std::vector<CheckTemplateRow> headers, others;
    for (const LayoutBlock& b : sorted) {
        const QString name = b.name.trimmed();
        // From the tables every block that is no header is kept; from a built-in layout only those
        // named QUESTION, and the rest are dropped.
        if (isHeaderName(name, builtIn))
            headers.push_back(rowOf(b, true));
        else if (!builtIn || name == QLatin1String("QUESTION"))
            others.push_back(rowOf(b, false));
    }
    std::vector<CheckTemplateRow> rows;
    // A layout with only one of the two kinds gives no rows at all rather than half a template.
    if (headers.empty() || others.empty()) return rows;
    rows = std::move(headers);
    rows.insert(rows.end(), others.begin(), others.end());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].id = int(i) + 1;
    return rows;
}

// Only a sheet without blocks is an error. Blocks that make no template come back as an empty list
// with success, so callers have to check for that.
Result<std::vector<CheckTemplateRow>> loadCheckTemplate(const Connection& dataDb, qint64 sheetId)
{
    // This one answer selects both the layout source and the naming rule, which must match.
    auto builtIn = builtInLayoutsChosen(dataDb);
    if (!builtIn) return builtIn.error();
    auto blocks =
        LayoutRepository(dataDb).blocks(sheetId, *builtIn ? LayoutSource::BuiltIn : LayoutSource::Tables);
    if (!blocks) return blocks.error();
    if (blocks->empty())
        return Error(TemplateMessage::SheetDataNotFound, QStringLiteral("SHEET DATA NOT FOUND!"));
    return buildCheckTemplate(*blocks, *builtIn);
}

namespace {

// One template row as its INSERT statement and values, numbered `id`.
std::pair<QString, QVariantList> templateRowInsert(const CheckTemplateRow& r, qint64 id)
{
    // Without a subject the SUBID column is left out of the statement, so the table's own default
    // applies.
    const QString sql = r.subjectId ? QStringLiteral("INSERT INTO T603ANSWER (ID,EXID,SHEETID,BLOCKID,"
                                                     "BASICANS,BOXX,BOXY,HOR,VER,BLOCKTYPE,MQNO,SUBID) "
                                                     "VALUES (?,0,?,?,?,?,?,?,?,?,?,?)")
                                    : QStringLiteral("INSERT INTO T603ANSWER (ID,EXID,SHEETID,BLOCKID,"
                                                     "BASICANS,BOXX,BOXY,HOR,VER,BLOCKTYPE,MQNO) "
                                                     "VALUES (?,0,?,?,?,?,?,?,?,?,?)");
    // The order must follow the placeholders; EXID has none, being a fixed 0 in the statement.
    QVariantList values{id,     r.sheetId, r.blockId, r.basicAnswer, r.boxX,
                        r.boxY, r.hor,     r.ver,     r.blockType,   r.questionNumber};
    if (r.subjectId) values << QVariant(*r.subjectId);
    return {sql, values};
}

Result<qint64> largestAnswerId(const Connection& dataDb)
{
    auto last = database().query(QStringLiteral("SELECT MAX(ID) FROM T603ANSWER"), dataDb);
    if (!last) return last.error();
    // MAX over an empty table yields one row holding Null, which converts to 0. Negative ids are
    // raised to 0 too, so the next number is at least 1.
    return std::max<qint64>(last->eof() ? 0 : last->value(0).toLongLong(), 0);
}

} // namespace

Status replaceTemplateRows(const Connection& dataDb, const std::vector<CheckTemplateRow>& rows,
                           qint64* firstId)
{
    Database& d = database();
    // The write lock is taken before the largest ID is read, so no other writer can use the same
    // numbers in between.
    TransactionGuard guard(dataDb, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    if (Status st = d.execute(QStringLiteral("DELETE FROM T603ANSWER WHERE EXID=0"), dataDb); !st) return st;
    if (!rows.empty()) {
        auto last = largestAnswerId(dataDb);
        if (!last) return last.error();
        qint64 id = *last;
        // Set only when there are rows, and before they are inserted, so the value counts only if
        // the call succeeds. With no rows the old ones are still deleted and firstId stays
        // untouched.
        if (firstId) *firstId = id + 1;
        for (const CheckTemplateRow& r : rows) {
            // The row's own id is not used: if the largest ID left in the table is 40, the rows
            // get 41, 42 and so on.
            const auto [sql, values] = templateRowInsert(r, ++id);
            if (Status st = d.execute(sql, dataDb, values); !st) return st;
        }
    }
    if (!guard.commit()) return guard.error();
    return {};
}

// Uses no transaction and reports nothing, so the rows that could be written stay even when others
// fail.
void writeTemplateRowsPassingOverFailures(const Connection& dataDb, const std::vector<CheckTemplateRow>& rows)
{
    Database& d = database();
    (void)d.execute(QStringLiteral("DELETE FROM T603ANSWER WHERE EXID=0"), dataDb);
    if (rows.empty()) return;
    auto last = largestAnswerId(dataDb);
    // When the largest ID cannot be read, numbering starts at 1. The number also advances past a
    // failed insert, which leaves a gap.
    qint64 id = last ? *last : 0;
    for (const CheckTemplateRow& r : rows) {
        const auto [sql, values] = templateRowInsert(r, ++id);
        (void)d.execute(sql, dataDb, values);
    }
}

// Several types share a word (1 and 11, 4 and 41 to 45), so a type cannot be recovered from a
// label.
QString blockTypeWord(int blockType)
{
    switch (blockType) {
    case 0:
        return QStringLiteral("GENERAL");
    case 1:
    case 11:
        return QStringLiteral("NUMERIC");
    case 2:
        return QStringLiteral("X-MATRIX");
    case 3:
        return QStringLiteral("ALPHA NUM");
    case 4:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
        return QStringLiteral("OCR");
    case 5:
        return QStringLiteral("PICTURE");
    case 6:
        return QStringLiteral("BARCODE");
    case 7:
        return QStringLiteral("HEADER");
    case 8:
        return QStringLiteral("Y-MATRIX");
    case 10:
        return QStringLiteral("LITHO-CODE");
    default:
        return QStringLiteral("OTHER");
    }
}

// Only a null title gives way to the block's id: block 12 of type 5 becomes "12-[12][PICTURE]"
// with a null title but "12-[][PICTURE]" with an empty one.
QString blockLabel(const QString& blockId, const QString& title, int blockType)
{
    return blockId + QStringLiteral("-[") + (title.isNull() ? blockId : title) + QStringLiteral("][") +
           blockTypeWord(blockType) + QLatin1Char(']');
}

Result<std::vector<SettingsBlockRow>> settingsBlockList(const Connection& dataDb, qint64 sheetId,
                                                        const std::vector<CheckTemplateRow>& templateRows)
{
    auto rs = database().query(QStringLiteral("SELECT DISTINCT NAME, DESCR FROM T000MASTER "
                                              "WHERE MSTID=611 AND CRIT1=? ORDER BY NAME, DESCR"),
                               dataDb, {sheetId});
    if (!rs) return rs.error();
    std::multimap<QString, QString> titles; // block -> title (a Null title stays a null text)
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant descr = rs->value(1);
        // A multimap keeps equal keys in the order of insertion, so the titles of a block stay
        // sorted by DESCR as the query returned them.
        titles.emplace(rs->value(0).toString(), descr.isNull() ? QString() : descr.toString());
    }
    std::vector<SettingsBlockRow> list;
    for (const CheckTemplateRow& row : templateRows) {
        auto [first, last] = titles.equal_range(row.blockId);
        // A block without a title still gets one entry, with a null title; a block with two titles
        // gets two entries.
        if (first == last) {
            list.push_back({row, QString(), blockLabel(row.blockId, QString(), row.blockType)});
            continue;
        }
        for (auto it = first; it != last; ++it)
            list.push_back({row, it->second, blockLabel(row.blockId, it->second, row.blockType)});
    }
    return list;
}

// Updates or inserts one label per template row and deletes nothing, so 612 rows of blocks that
// are not in the template remain as they are.
Status refreshOutputColumnRows(const Connection& dataDb, qint64 sheetId,
                               const std::vector<CheckTemplateRow>& templateRows,
                               const std::vector<SettingsBlockRow>& blockList)
{
    Database& db = database();
    TransactionGuard guard(dataDb, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    for (const CheckTemplateRow& row : templateRows) {
        // If a blockId occurs twice in the template, the second pass finds the row the first one
        // inserted and only relabels it.
        auto found =
            db.query(QStringLiteral("SELECT ID FROM T000MASTER WHERE MSTID=612 AND CRIT1=? AND NAME=?"),
                     dataDb, {sheetId, row.blockId});
        if (!found) return found.error();
        // The first title found labels a block with several.
        QString label = row.blockId;
        auto it = std::find_if(blockList.begin(), blockList.end(),
                               [&](const SettingsBlockRow& b) { return b.block.blockId == row.blockId; });
        if (it != blockList.end()) label = it->label;
        if (!found->eof()) {
            Status relabelled = db.execute(
                QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=612 AND CRIT1=? AND NAME=?"),
                dataDb, {label, sheetId, row.blockId});
            if (!relabelled) return relabelled;
            continue;
        }
        // Numbered among the sheet's 612 rows, read and written under the guard's write lock.
        auto last = db.query(QStringLiteral("SELECT MAX(ID) FROM T000MASTER WHERE MSTID=612 AND CRIT1=?"),
                             dataDb, {sheetId});
        if (!last) return last.error();
        // IDs count separately for each sheet: a largest ID of 7 gives 8, and a sheet without 612
        // rows starts at 1.
        const qint64 lastId = last->eof() ? 0 : last->value(0).toLongLong();
        Status added =
            db.execute(QStringLiteral("INSERT INTO T000MASTER (ID,MSTID,CRIT1,NAME,CRIT2,CRIT3,DESCR) "
                                      "VALUES (?,612,?,?,0,0,?)"),
                       dataDb, {std::max<qint64>(lastId, 0) + 1, sheetId, row.blockId, label});
        if (!added) return added;
    }
    if (!guard.commit()) return guard.error();
    return Status::success();
}

} // namespace vendrel
