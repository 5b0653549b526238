/*
 * Prepares a layout's output column settings: it stores the layout's check template in T603ANSWER,
 * refreshes the settings rows from that template and the block list, and then loads them. The
 * template is replaced in a transaction of its own, committed before the later steps begin, so it
 * stays stored even if one of those fails.
 */
#include "designer/OutputColumns.h"

#include "core/Database.h"
#include "layout/CheckTemplate.h"
#include "platform/db/TransactionGuard.h"

#include <algorithm>
#include <map>
#include <optional>

namespace vendrel {

namespace {

// The table holds the template of one layout at a time: the one whose
// output columns were opened last.
Status storeReadingTemplate(const Connection& db, qint64 sheetId, const std::vector<CheckTemplateRow>& rows)
{
    Database& d = database();
    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    if (Status st = d.execute(QStringLiteral("DELETE FROM T603ANSWER WHERE EXID=0"), db); !st) return st;
    // The positions go over as stored, halves of a dot included.
    auto stored = d.query(QStringLiteral("SELECT BLOCKID, BLKNM, BOXX, BOXY FROM T600BLOCK WHERE SHEETID=?"),
                          db, {sheetId});
    if (!stored) return stored.error();
    using Position = std::pair<QVariant, QVariant>;
    // For both maps, emplace keeps the first position when a number or name occurs twice.
    std::map<qint64, Position> byNumber;
    std::map<QString, Position> byName; // header blocks go by their name
    for (; !stored->eof(); stored->moveNext()) {
        const Position at{stored->value(2), stored->value(3)};
        byNumber.emplace(stored->value(0).toLongLong(), at);
        byName.emplace(stored->value(1).toString().trimmed(), at);
    }
    for (const CheckTemplateRow& r : rows) {
        bool numbered = false;
        // A block id that is wholly a number, such as "12", is looked up by number and any other
        // by name, with no second try. Without a match the template's own position is used.
        const qint64 number = r.blockId.toLongLong(&numbered);
        std::optional<Position> at;
        if (numbered && byNumber.count(number)) at = byNumber[number];
        if (!numbered && byName.count(r.blockId)) at = byName[r.blockId];
        const QVariant x = at ? at->first : QVariant(r.boxX);
        const QVariant y = at ? at->second : QVariant(r.boxY);
        // Read again for each row because the rows just inserted count too: after 41 come 42 and
        // 43. An empty table gives Null, read as 0, so numbering starts at 1.
        auto last = d.query(QStringLiteral("SELECT MAX(ID) FROM T603ANSWER"), db);
        if (!last) return last.error();
        const qint64 id = std::max<qint64>(last->eof() ? 0 : last->value(0).toLongLong(), 0) + 1;
        Status st = d.execute(
            QStringLiteral("INSERT INTO T603ANSWER (ID,EXID,SHEETID,BLOCKID,BASICANS,BOXX,BOXY,HOR,VER,"
                           "BLOCKTYPE,MQNO) VALUES (?,0,?,?,?,?,?,?,?,?,?)"),
            db, {id, sheetId, r.blockId, r.basicAnswer, x, y, r.hor, r.ver, r.blockType, r.questionNumber});
        if (!st) return st;
    }
    if (!guard.commit()) return guard.error();
    return Status::success();
}

} // namespace

Result<LayoutSettingsRows> prepareOutputColumns(const Connection& db, qint64 sheetId)
{
    std::vector<CheckTemplateRow> templateRows;
    auto built = loadCheckTemplate(db, sheetId);
    // Missing sheet data is not an error here: the empty list still clears the former template.
    if (built)
        templateRows = std::move(*built);
    else if (built.error().number != TemplateMessage::SheetDataNotFound)
        return built.error();
    if (Status st = storeReadingTemplate(db, sheetId, templateRows); !st) return st.error();
    auto blockList = settingsBlockList(db, sheetId, templateRows);
    if (!blockList) return blockList.error();

    if (Status st = refreshOutputColumnRows(db, sheetId, templateRows, *blockList); !st) return st.error();
    return LayoutSettingsRows::load(db, sheetId);
}

} // namespace vendrel
