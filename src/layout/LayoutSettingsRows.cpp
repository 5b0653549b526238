/*
 * Holds an editable copy of one sheet's settings rows in T000MASTER: the field value maps (MSTID
 * 611) and the output columns (MSTID 612). load() fills the working lists and keeps a second copy
 * of each as the saved state. The lookups and edits touch only the working lists, so an edit is
 * seen by translate() at once but reaches the database only with save(). save() compares the two
 * copies and writes the differences in one transaction. A map row with id 0 is new and gets its
 * number there.
 */
#include "layout/LayoutSettingsRows.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/db/TransactionGuard.h"

#include <QRegularExpression>

#include <algorithm>

namespace vendrel {

namespace {

Error message(int number, const char* english)
{
    return Error(number, languageText(number, QString::fromLatin1(english)));
}

QString textOf(const QVariant& v)
{
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Compares only what an update of a map row writes. The id and block are left out because save()
// has already paired the rows by them.
bool sameMap(const FieldMapRow& a, const FieldMapRow& b)
{
    return a.title == b.title && a.readValue == b.readValue && a.exportValue == b.exportValue;
}

// The column is compared as text, so a Null column and a numbered one count as different, while
// equal numbers match.
bool sameColumn(const OutputColumnRow& a, const OutputColumnRow& b)
{
    return textOf(a.column) == textOf(b.column) && a.repeats == b.repeats && a.label == b.label;
}

} // namespace

Result<LayoutSettingsRows> LayoutSettingsRows::load(const Connection& dataDb, qint64 sheetId)
{
    LayoutSettingsRows rows;
    rows.m_sheetId = sheetId;
    Database& db = database();
    // The order by ID matters beyond display: fieldTitle(), translate() and exactTranslation()
    // take the first row that fits, so the lowest ID wins among stored rows.
    auto maps =
        db.query(QStringLiteral("SELECT ID,NAME,DESCR,CRIT4,CRIT5 FROM T000MASTER WHERE MSTID=611 AND "
                                "CRIT1=? ORDER BY ID"),
                 dataDb, {sheetId});
    if (!maps) return maps.error();
    for (; !maps->eof(); maps->moveNext())
        rows.m_maps.push_back({maps->value(0).toLongLong(), textOf(maps->value(1)), textOf(maps->value(2)),
                               textOf(maps->value(3)), textOf(maps->value(4))});
    auto columns =
        db.query(QStringLiteral("SELECT ID,NAME,DESCR,CRIT2,CRIT3,CRIT4,CRIT5,CRIT6 FROM T000MASTER "
                                "WHERE MSTID=612 AND CRIT1=? ORDER BY ID"),
                 dataDb, {sheetId});
    if (!columns) return columns.error();
    for (; !columns->eof(); columns->moveNext()) {
        OutputColumnRow c;
        c.id = columns->value(0).toLongLong();
        c.block = textOf(columns->value(1));
        c.label = textOf(columns->value(2));
        // Null stays an invalid QVariant, distinct from column 0. Other values go through double
        // and lose any fraction, so 3.0 and 3.7 both give 3.
        c.column = columns->value(3).isNull() ? QVariant() : QVariant(qint64(columns->value(3).toDouble()));
        c.crit3 = columns->value(4);
        // Result columns 5 to 7, that is CRIT4 to CRIT6, fill repeats[0] to repeats[2].
        for (int i = 0; i < 3; ++i)
            c.repeats[size_t(i)] = textOf(columns->value(5 + i));
        rows.m_columns.push_back(c);
    }
    // The saved state that save() compares with. It must be taken after both lists are complete,
    // or rows would be missed as unchanged or removed.
    rows.m_savedMaps = rows.m_maps;
    rows.m_savedColumns = rows.m_columns;
    return rows;
}

std::vector<FieldMapRow> LayoutSettingsRows::fieldMapOf(const QString& block) const
{
    std::vector<FieldMapRow> out;
    for (const FieldMapRow& r : m_maps)
        if (r.block == block) out.push_back(r);
    return out;
}

QString LayoutSettingsRows::fieldTitle(const QString& block) const
{
    // Stored rows of one block may carry different titles; the first one counts. A null string
    // means the block has no map row.
    for (const FieldMapRow& r : m_maps)
        if (r.block == block) return r.title;
    return QString();
}

// Looks for a row with exactly this read value first, then falls back on the block's keyword row:
// LEN0 for a missing or empty value, LEN1 for one with text. With the rows 5 to "A" and LEN1 to
// "X", the value "5" gives "A" and "7" gives "X". No result means that no row applies, which
// differs from a row whose export value is empty.
std::optional<QString> LayoutSettingsRows::translate(const QString& block,
                                                     const std::optional<QString>& value) const
{
    const bool empty = !value || value->isEmpty();
    if (value) {
        // The keyword rows are skipped here, so a value that happens to read "LEN0" is treated as
        // ordinary text and falls to the LEN1 row.
        for (const FieldMapRow& r : m_maps)
            if (r.block == block && r.readValue == *value && r.readValue != QLatin1String("LEN1") &&
                r.readValue != QLatin1String("LEN0"))
                return r.exportValue;
    }
    const QString keyword = empty ? QStringLiteral("LEN0") : QStringLiteral("LEN1");
    for (const FieldMapRow& r : m_maps)
        if (r.block == block && r.readValue == keyword) return r.exportValue;
    return std::nullopt;
}

std::optional<QString> LayoutSettingsRows::exactTranslation(const QString& block,
                                                            const QString& readValue) const
{
    // No fallback here, and LEN0 and LEN1 are matched like any other read value, so this also
    // finds the keyword rows themselves.
    for (const FieldMapRow& r : m_maps)
        if (r.block == block && r.readValue == readValue) return r.exportValue;
    return std::nullopt;
}

// Checks lengths and duplicates against the working list without changing it. Empty fields pass;
// setFieldMapRow() is the one that refuses them.
Status LayoutSettingsRows::checkFieldMapRow(const FieldMapRow& row, int maxLength) const
{
    for (const QString* text : {&row.title, &row.readValue, &row.exportValue})
        if (text->size() > maxLength) return message(LayoutSettingsMessage::InvalidValue, "INVALID VALUE!");
    // Titles must differ between blocks, ignoring case and outer spaces: " Name" in one block
    // clashes with "NAME" in another. Rows of the same block are not compared, since they share
    // their title.
    const QString title = row.title.trimmed().toUpper();
    if (!title.isEmpty()) {
        for (const FieldMapRow& r : m_maps)
            if (r.block != row.block && r.title.trimmed().toUpper() == title)
                return message(LayoutSettingsMessage::DuplicateTitle, "Duplicate field title not allowed");
    }
    // Only a pair equal in both read and export value is a duplicate. The same read value with
    // another export value passes, and translate() then uses whichever row comes first. A new row
    // (id 0) is compared with every row of its block, an existing one with all but itself.
    if (!row.readValue.isEmpty() && !row.exportValue.isEmpty()) {
        for (const FieldMapRow& r : m_maps)
            if (r.block == row.block && (row.id == 0 || r.id != row.id) &&
                r.readValue.trimmed() == row.readValue.trimmed() &&
                r.exportValue.trimmed() == row.exportValue.trimmed())
                return message(LayoutSettingsMessage::DuplicateRows, "Duplicate records not allowed!");
    }
    return Status::success();
}

Status LayoutSettingsRows::setFieldMapRow(const FieldMapRow& row, int maxLength, Title title)
{
    if ((row.title.isEmpty() && title == Title::Required) || row.readValue.isEmpty() ||
        row.exportValue.isEmpty())
        return message(LayoutSettingsMessage::InvalidValue, "INVALID VALUE!");
    Status checked = checkFieldMapRow(row, maxLength);
    if (!checked) return checked;
    // Id 0 is shared by all unsaved rows, so it cannot identify one; such a row is always
    // appended.
    auto it = std::find_if(m_maps.begin(), m_maps.end(), [&](const FieldMapRow& r) {
        return row.id != 0 && r.id == row.id && r.block == row.block;
    });
    if (it == m_maps.end())
        m_maps.push_back(row);
    else
        *it = row;
    // A title belongs to the whole block, so the new one is copied to its other rows. Those rows
    // then differ from the saved state and save() updates them too. Where the title is not
    // required, an empty one clears the title of every row.
    for (FieldMapRow& r : m_maps)
        if (r.block == row.block) r.title = row.title;
    return Status::success();
}

void LayoutSettingsRows::removeFieldMapRow(qint64 id, const QString& block)
{
    m_maps.erase(std::remove_if(m_maps.begin(), m_maps.end(),
                                [&](const FieldMapRow& r) { return r.id == id && r.block == block; }),
                 m_maps.end());
}

void LayoutSettingsRows::removeFieldMaps(const QString& block)
{
    // An empty block identifier removes the maps of all blocks.
    m_maps.erase(std::remove_if(m_maps.begin(), m_maps.end(),
                                [&](const FieldMapRow& r) { return block.isEmpty() || r.block == block; }),
                 m_maps.end());
}

// Field 0 is the column number; fields 1 to 3 are the repeats, stored at index 0 to 2. An unknown
// row, a field outside 0 to 3 or a text that is too long is refused before anything changes.
Status LayoutSettingsRows::setOutputColumnField(qint64 id, const QString& block, int field,
                                                const QString& text)
{
    auto it = std::find_if(m_columns.begin(), m_columns.end(),
                           [&](const OutputColumnRow& c) { return c.id == id && c.block == block; });
    if (it == m_columns.end() || field < 0 || field > 3 || text.size() > MaxEditLength)
        return message(LayoutSettingsMessage::InvalidValue, "INVALID VALUE!");
    if (field == 0) {
        // COLUMN is a block number: a whole number, never empty.
        static const QRegularExpression whole(QStringLiteral("^\\s*[0-9]{1,9}\\s*$"));
        // At most nine digits with optional spaces around them, so " 12 " is stored as 12; a sign
        // or a decimal point is refused.
        if (!whole.match(text).hasMatch())
            return message(LayoutSettingsMessage::InvalidValue, "INVALID VALUE!");
        it->column = text.trimmed().toLongLong();
    } else {
        it->repeats[size_t(field - 1)] = text;
    }
    return Status::success();
}

void LayoutSettingsRows::removeOutputColumns()
{
    // The next save() finds none of the saved rows in the empty list and deletes each of them from
    // the table.
    m_columns.clear();
}

Status LayoutSettingsRows::save(const Connection& dataDb)
{
    Database& db = database();
    TransactionGuard guard(dataDb, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    auto run = [&](const QString& sql, const QVariantList& params) {
        return db.execute(sql, dataDb, params);
    };

    // Field value maps: rows gone, rows changed, new rows (numbered over all 611 rows).
    for (const FieldMapRow& old : m_savedMaps) {
        auto now = std::find_if(m_maps.begin(), m_maps.end(),
                                [&](const FieldMapRow& r) { return r.id == old.id && r.block == old.block; });
        Status st;
        if (now == m_maps.end())
            st = run(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=611 AND CRIT1=? AND NAME=? AND ID=?"),
                     {m_sheetId, old.block, old.id});
        else if (!sameMap(*now, old))
            st = run(QStringLiteral(
                         "UPDATE T000MASTER SET DESCR=?,CRIT4=?,CRIT5=? WHERE MSTID=611 AND CRIT1=? AND "
                         "NAME=? AND ID=?"),
                     {now->title, now->readValue, now->exportValue, m_sheetId, old.block, old.id});
        if (!st) return st;
    }
    for (FieldMapRow& r : m_maps) {
        if (r.id != 0) continue;
        // The largest ID is read anew for each row, so it includes the row just inserted: with 40
        // as the largest, two new rows get 41 and 42. The numbering covers the maps of all sheets.
        // With no 611 rows at all, MAX gives Null, which reads as 0, and the first ID is 1.
        auto last = db.query(QStringLiteral("SELECT MAX(ID) FROM T000MASTER WHERE MSTID=611"), dataDb);
        if (!last) return last.error();
        r.id = std::max<qint64>(last->eof() ? 0 : last->value(0).toLongLong(), 0) + 1;
        // CRIT2 and CRIT3 are written only here; the update above leaves the stored ones as they
        // are.
        Status st =
            run(QStringLiteral("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,DESCR) "
                               "VALUES (?,?,611,?,?,?,?,?,?)"),
                {r.id, r.block, m_sheetId, r.crit2, r.crit3, r.readValue, r.exportValue, r.title});
        if (!st) return st;
    }
    // Output columns: only edited and removed rows (the sheet choice makes them).
    for (const OutputColumnRow& old : m_savedColumns) {
        auto now = std::find_if(m_columns.begin(), m_columns.end(), [&](const OutputColumnRow& c) {
            return c.id == old.id && c.block == old.block;
        });
        Status st;
        // Rows are paired by id and block together, as for the maps. The update does not write
        // DESCR or CRIT3.
        if (now == m_columns.end())
            st = run(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=612 AND CRIT1=? AND NAME=? AND ID=?"),
                     {m_sheetId, old.block, old.id});
        else if (!sameColumn(*now, old))
            st = run(
                QStringLiteral("UPDATE T000MASTER SET CRIT2=?,CRIT4=?,CRIT5=?,CRIT6=? WHERE MSTID=612 AND "
                               "CRIT1=? AND NAME=? AND ID=?"),
                {now->column, now->repeats[0], now->repeats[1], now->repeats[2], m_sheetId, old.block,
                 old.id});
        if (!st) return st;
    }
    if (!guard.commit()) return guard.error();
    // Taken over only after the commit, so that the next save() compares with what the table now
    // holds.
    m_savedMaps = m_maps;
    m_savedColumns = m_columns;
    return Status::success();
}

} // namespace vendrel
