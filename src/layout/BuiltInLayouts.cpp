/*
 * Serves the built-in sheet and block layouts as recordsets and copies them into the layout tables
 * of a database. The row texts are read once from a JSON resource and shared by all later calls;
 * sheetRows and blockRows pick those of an id, and buildRecordset loads them into an in-memory
 * table, so that callers can use them like rows of a real one. storeInLayoutTables builds on both
 * and adds the sheets that T600SHEET lacks. builtInLayoutsChosen stands apart and only reads a
 * setting.
 */
#include "layout/BuiltInLayouts.h"

#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "platform/ProgramSettingIds.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace vendrel {

namespace {

// The row texts of the built-in layouts, kept as data in the library's
// resources: one comma-separated text per row, fields in table order.
struct BuiltinData
{
    QStringList sheets;
    QList<QPair<qint64, QStringList>> blockSets; // in the order sheets are matched
    // Not empty when loading failed; sheetRows and blockRows test it before they use the lists.
    QString error;
};

// Threads that come here together wait for one load. A failed load is not tried again, because the
// lambda returns normally and call_once counts it as done; each later call then gets the same
// error text.
const BuiltinData& builtinData()
{
    static BuiltinData data;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile f(QStringLiteral(":/layouts/builtin-layouts.json"));
        if (!f.open(QIODevice::ReadOnly)) {
            data.error = QStringLiteral("The built-in layouts are missing from the program.");
            return;
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
        if (doc.isNull()) {
            data.error = QStringLiteral("The built-in layouts cannot be read: ") + pe.errorString();
            return;
        }
        const QJsonObject root = doc.object();
        for (const QJsonValue& v : root.value(QStringLiteral("sheets")).toArray())
            data.sheets << v.toString();
        for (const QJsonValue& set : root.value(QStringLiteral("blockSets")).toArray()) {
            const QJsonObject o = set.toObject();
            QStringList rows;
            for (const QJsonValue& r : o.value(QStringLiteral("rows")).toArray())
                rows << r.toString();
            // JSON numbers are read as doubles, which hold whole ids exactly up to 2^53. A set
            // without a "sheet" number gets the id 0.
            data.blockSets.append({qint64(o.value(QStringLiteral("sheet")).toDouble()), rows});
        }
    });
    return data;
}

// One column of a layout table: sqlType goes into CREATE TABLE, while text decides whether a part
// of the row text is bound as a string or as a number.
struct Field
{
    const char* name;
    const char* sqlType;
    bool text;
};

// The order must be that of the parts in the row texts, as values are assigned by position.
// SheetDPI has to stay last, since the last field is the one that may hold commas.
const Field kSheetFields[] = {
    {"SheetID", "BIGINT", false},    {"SheetNm", "VARCHAR(50)", true},  {"BxWdth", "INTEGER", false},
    {"BxHght", "INTEGER", false},    {"ShtWd", "INTEGER", false},       {"ShtHt", "INTEGER", false},
    {"BxDistH", "INTEGER", false},   {"BxDistV", "INTEGER", false},     {"MaxBlock", "INTEGER", false},
    {"SheetType", "INTEGER", false}, {"SheetDPI", "VARCHAR(255)", true}};

// Also in the order of the row texts; here the names matter too, because copyRows matches them
// with the columns of T600BLOCK.
const Field kBlockFields[] = {
    {"SheetID", "BIGINT", false}, {"BlockID", "INTEGER", false},   {"BLKNM", "VARCHAR(50)", true},
    {"BoxX", "INTEGER", false},   {"BoxY", "INTEGER", false},      {"Hor", "INTEGER", false},
    {"Ver", "INTEGER", false},    {"Blocktype", "INTEGER", false}, {"Shape", "INTEGER", false}};

// A recordset that belongs to no database of the program: its rows live in a
// private in-memory database that the recordset keeps alive. Every field may
// hold Null; the current row is the last one added.
template <size_t N>
Result<Recordset> buildRecordset(const QString& table, const Field (&fields)[N], const QStringList& rows)
{
    QString err;
    Connection mem = Connection::openSqlite(QStringLiteral(":memory:"), &err, true);
    if (!mem.isOpen()) return Error(-1, err);

    QStringList defs, names, marks;
    for (const Field& f : fields) {
        defs << QLatin1String(f.name) + QLatin1Char(' ') + QLatin1String(f.sqlType) + QStringLiteral(" NULL");
        names << QLatin1String(f.name);
        marks << QStringLiteral("?");
    }
    if (Status made =
            database().executeDirect(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") +
                                         defs.join(QStringLiteral(", ")) + QStringLiteral(")"),
                                     mem);
        !made)
        return made.error();
    if (!rows.isEmpty()) {
        TransactionGuard tx(mem);
        const QString insert = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                               names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                               marks.join(QStringLiteral(", ")) + QStringLiteral(")");
        BulkStatement insertRow(mem, insert);
        for (const QString& row : rows) {
            // The last field takes the rest of the row: a sheet's SHEETDPI
            // text holds commas of its own.
            QStringList parts = row.split(QLatin1Char(','));
            // With the 11 sheet fields, a row of 13 parts keeps parts 0 to 9, and parts 10 to 12
            // are joined again with their commas into the eleventh value.
            if (parts.size() > int(N)) {
                const QString rest = parts.mid(int(N) - 1).join(QLatin1Char(','));
                parts = parts.mid(0, int(N) - 1);
                parts << rest;
            }
            QVariantList values;
            for (size_t j = 0; j < N; ++j) {
                // A row with fewer parts than fields gets Null for the missing ones. In a number
                // field a part that is no whole number, such as "abc", is stored as 0.
                const QString part = int(j) < parts.size() ? parts.at(int(j)).trimmed() : QString();
                if (part.isNull())
                    values << QVariant();
                else if (fields[j].text)
                    values << part;
                else
                    values << part.toLongLong();
            }
            if (Status stored = insertRow.run(values); !stored) return stored.error();
        }
        if (!tx.commit()) return Error(-1, QStringLiteral("The built-in layout rows could not be written."));
    }

    // In this freshly filled table the rowid rises with each insert, so the rows come back in the
    // order of the texts.
    auto rs = Recordset::open(mem, QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                                       QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY rowid"));
    if (!rs) return rs.error();
    // Code that walks the rows must therefore call moveFirst first, as copyRows and
    // storeInLayoutTables do.
    rs->moveLast();
    return rs;
}

// The leading field is the sheet id: "12,Roll,80" gives 12, and a text that does not start with a
// number field gives 0.
qint64 firstNumber(const QString& row)
{
    return row.section(QLatin1Char(','), 0, 0).trimmed().toLongLong();
}

} // namespace

// The id 0 selects all sheets. An id that no row has gives an empty recordset, not an error.
Result<Recordset> BuiltInLayouts::sheetRows(int sheetId)
{
    const BuiltinData& data = builtinData();
    if (!data.error.isEmpty()) return Error(-1, data.error);
    QStringList chosen;
    for (const QString& row : data.sheets)
        if (sheetId == 0 || firstNumber(row) == sheetId) chosen << row;
    return buildRecordset(QStringLiteral("BUILTIN_SHEET"), kSheetFields, chosen);
}

// The id arrives as text and is compared as a double, so a value with a fraction matches no set.
// Without a match the recordset is empty, which is no error either.
Result<Recordset> BuiltInLayouts::blockRows(const QString& sheetId)
{
    const BuiltinData& data = builtinData();
    if (!data.error.isEmpty()) return Error(-1, data.error);
    const double id = SqlDialect::leadingNumberSkippingBlanks(sheetId);
    QStringList chosen;
    for (const auto& set : data.blockSets) {
        if (double(set.first) == id) {
            chosen = set.second;
            // The first set with the id wins; later ones with the same id are not merged in.
            break;
        }
    }
    return buildRecordset(QStringLiteral("BUILTIN_BLOCK"), kBlockFields, chosen);
}

namespace {

// Copies the rows into the table's own columns (matched by name in any case).
Status copyRows(const Connection& db, const QString& table, Recordset rows)
{
    // The condition is never true, so the query brings no rows, only the names of the columns the
    // table really has.
    auto empty =
        database().query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0"), db);
    if (!empty.ok()) return empty.error();
    const QStringList tableColumns = empty->fieldNames();
    QStringList columns;
    // Layout columns that the table lacks are dropped without an error, and table columns that the
    // layout lacks are left out of the INSERT and take their defaults.
    for (const QString& name : rows.fieldNames())
        for (const QString& column : tableColumns)
            if (column.compare(name, Qt::CaseInsensitive) == 0) columns << name;
    // With no common column the INSERT below would have empty lists and fail with a less telling
    // message.
    if (columns.isEmpty())
        return Error(-1, QStringLiteral("%1 has none of the layout's columns.").arg(table));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // Table and column names cannot be bound as parameters, so they go into the text; the values
    // are bound.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        QVariantList values;
        for (const QString& column : columns)
            values << rows.value(column);
        // Rows inserted before a failure are not undone here; that is left to the transaction of
        // the caller.
        if (Status st = database().execute(sql, db, values); !st.ok()) return st;
    }
    return {};
}

} // namespace

// Stores one sheet with its blocks, or all built-in sheets for the id 0. The ids are collected
// before the transaction starts, which keeps the first reading of the resource out of the time the
// write lock is held.
Status BuiltInLayouts::storeInLayoutTables(const Connection& db, int sheetId)
{
    auto sheets = sheetRows(sheetId);
    if (!sheets.ok()) return sheets.error();
    QList<qint64> ids;
    for (sheets->moveFirst(); !sheets->eof(); sheets->moveNext())
        ids << sheets->value(QStringLiteral("SheetID")).toLongLong();
    // Under the write lock: two stations starting on a new database at once
    // would otherwise both find the sheet missing.
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    for (qint64 id : ids) {
        auto stored =
            database().query(QStringLiteral("SELECT SHEETID FROM T600SHEET WHERE SHEETID=?"), db, {id});
        if (!stored.ok()) return stored.error();
        // A sheet already stored is left alone, and its blocks are not looked at. Sheet and blocks
        // must therefore be committed together: a sheet stored without its blocks would be skipped
        // on each later run and never get them.
        if (!stored->eof()) continue;
        auto sheet = sheetRows(int(id));
        if (!sheet.ok()) return sheet.error();
        auto blocks = blockRows(QString::number(id));
        if (!blocks.ok()) return blocks.error();
        if (Status st = copyRows(db, QStringLiteral("T600SHEET"), *sheet); !st.ok()) return st;
        if (Status st = copyRows(db, QStringLiteral("T600BLOCK"), *blocks); !st.ok()) return st;
    }
    if (!tx.commit()) return tx.error();
    return {};
}

Result<bool> builtInLayoutsChosen(const Connection& dataDb)
{
    // The first row of the setting counts, as when the settings are loaded whole.
    auto rs = database().query(QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=? AND ID=?"), dataDb,
                               {settings::MasterSettingsId, settings::OperationPanel});
    if (!rs) return rs.error();
    // A missing row counts as not chosen, and so does a text other than "1"; blanks around it do
    // not matter, so " 1 " is a yes.
    return !rs->eof() && rs->text(QStringLiteral("DESCR")).trimmed() == QLatin1String("1");
}

} // namespace vendrel
