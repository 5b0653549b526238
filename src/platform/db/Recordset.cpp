/*
 * Runs a query, copies its whole result into memory and gives the caller a cursor over the rows
 * that can be moved, filtered, sorted and edited, with the edits written back as one transaction.
 * Rows, columns and the list of pending edits sit in a RecordsetRows that clones share, while the
 * Data of a handle holds its own view, filter and position. A handle that adds or removes rows
 * raises the shared generation, and another handle takes the change in through sync() at its next
 * use. An edit only sets the row's state and notes its index in pending; updateBatch turns the
 * states into INSERT, UPDATE and DELETE statements, and markWritten resets them once the
 * transaction is committed.
 */
#include "platform/db/Recordset.h"

#include "platform/Errors.h"
#include "platform/NumericValue.h"
#include "platform/db/TransactionGuard.h"

#include "platform/db/SqlDialect.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vendrel {

namespace {

// Deleted and Gone rows are both hidden from the views, but a Deleted row still has its DELETE to
// come and keeps its values, so that cancelBatch can bring it back. A Gone row has empty value
// lists and must not be read by column index.
enum class RowState
{
    Unchanged,
    Modified,
    Added,
    Deleted,
    Gone // deleted and written, or an added row dropped: never shown again
};

// original holds what the database is taken to hold: the values as read or as last written. It
// finds the row in a WHERE clause, shows which columns changed and restores the row on
// cancelBatch. It stays empty for an added row until that row is written.
struct Row
{
    QVariantList values;
    QVariantList original;
    RowState state = RowState::Unchanged;
};

// Booleans compare as numbers too (true is 1).
bool isNumeric(const QVariant& v)
{
    return isNumericValue(v) || v.typeId() == QMetaType::Bool;
}

// Null equals only Null. When at least one side is numeric and both convert, they compare as
// numbers, so the text "12.0" equals 12; otherwise they compare as text without regard to case, so
// the texts "12.0" and "12" differ.
bool valuesEqual(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (isNumeric(a) || isNumeric(b)) {
        bool oka = false, okb = false;
        const double da = a.toDouble(&oka);
        const double db = b.toDouble(&okb);
        if (oka && okb) return da == db;
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

// Puts Null before everything else. Two numbers compare by value, 9 before 10; if either side is
// no number both compare as text, where "10" comes before "9". Only the sign of the result counts,
// as the text comparison may return more than 1 or less than -1.
int compareValues(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() ? (b.isNull() ? 0 : -1) : 1;
    if (isNumeric(a) && isNumeric(b)) {
        const double da = a.toDouble(), db = b.toDouble();
        return da < db ? -1 : (da > db ? 1 : 0);
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

// Takes the first name that follows a FROM and strips its brackets or quotes: "SELECT * FROM
// [Order Items] WHERE ..." gives Order Items. A FROM before a parenthesis does not match, so the
// search goes on into the subquery. Without a match the name is empty; setUpdateTable can set
// another.
QString tableFromSql(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral(R"(\bFROM\s+(\[[^\]]+\]|"[^"]+"|[A-Za-z0-9_]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    if (!m.hasMatch()) return {};
    QString t = m.captured(1);
    if (t.startsWith(QLatin1Char('[')) || t.startsWith(QLatin1Char('"'))) t = t.mid(1, t.size() - 2);
    return t;
}

} // namespace

// The rows and columns, shared by every handle on the recordset (copies and
// clones). Rows keep their index for the recordset's whole life: a deleted or
// dropped row stays as a Gone slot, so the views of other handles stay valid.
struct RecordsetRows
{
    // updateBatch writes through this connection too, which is why its overload for another
    // connection swaps this field for the length of the call.
    Connection conn;
    QString sql;
    Recordset::Kind kind = Recordset::Kind::ClientBatch;
    bool open = false;
    bool inMemory = false;
    QList<RecordsetField> fields;
    // Runs parallel to fields and to the values of a row: index i means the same column in each of
    // them.
    QStringList names;
    std::vector<Row> rows;
    QString table;
    // Bumped whenever rows join or leave, so that other handles bring their views up to date.
    quint64 generation = 0;
    // Rows that left the Unchanged state since the last write (a row at most
    // once), so that committing a table filled row by row stays linear.
    std::vector<size_t> pending;
};

// One handle's view on the rows: its filter, its order and its position.
struct Recordset::Data
{
    std::shared_ptr<RecordsetRows> store;
    std::vector<int> view; // indices into rows
    int pos = 0;           // index into view; -1 = BOF, view.size() = EOF
    // Kept so that cancelBatch can build the view again. sync() does not consult it, so a row
    // added through another handle joins this view without being tested.
    std::function<bool(const Recordset&)> filter;
    quint64 seenGeneration = 0;
    // The number of row slots this view has already taken into account; sync() looks for new rows
    // from this index on.
    size_t seenRows = 0;

    // Rows added through another handle join the end of this view; rows
    // deleted through another handle leave it.
    void sync()
    {
        // The usual case: nothing joined or left since the last look, so calling this before each
        // access costs one comparison.
        if (seenGeneration == store->generation) return;
        seenGeneration = store->generation;
        const auto& rows = store->rows;
        int removedBefore = 0;
        std::vector<int> kept;
        kept.reserve(view.size());
        for (size_t i = 0; i < view.size(); ++i) {
            const RowState st = rows[size_t(view[i])].state;
            if (st == RowState::Deleted || st == RowState::Gone) {
                // Counts the rows lost in front of the cursor so that it stays on its row. With
                // the view {0, 1, 2, 3} and pos 2, deleting row 0 elsewhere leaves {1, 2, 3} and
                // pos 1, still row 2. If the current row itself was deleted, pos then points to
                // the one after it.
                if (int(i) < pos) ++removedBefore;
                continue;
            }
            kept.push_back(view[i]);
        }
        view = std::move(kept);
        pos -= removedBefore;
        for (size_t i = seenRows; i < rows.size(); ++i)
            if (rows[i].state != RowState::Deleted && rows[i].state != RowState::Gone) view.push_back(int(i));
        seenRows = rows.size();
        // Keeps -1 (before the first row) as a valid position, except in an empty view, where the
        // cursor goes to 0.
        pos = std::clamp(pos, view.empty() ? 0 : -1, int(view.size()));
    }

    // This handle's own change of the rows: the view is already right.
    void touched()
    {
        // Marks the new generation as seen, so sync() will not look at this change again. The
        // caller must therefore have brought its view up to date first: changes of another handle
        // not yet taken in would count as seen as well.
        ++store->generation;
        seenGeneration = store->generation;
        seenRows = store->rows.size();
    }

    // Null when the cursor stands before the first or after the last row. The pointer goes into
    // the rows vector, so it must not be kept across an addNew, which may move the vector's
    // storage.
    Row* current()
    {
        sync();
        if (pos < 0 || pos >= int(view.size())) return nullptr;
        return &store->rows[size_t(view[size_t(pos)])];
    }
    const Row* current() const { return const_cast<Data*>(this)->current(); }
};

namespace {

// The declared type of each column of an SQLite query, read from the
// statement itself: Qt's driver reports only a handful of kinds and no sizes.
QStringList sqliteDeclaredTypes(const QSqlQuery& q, int count)
{
    QStringList types;
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    sqlite3_stmt* stmt = nullptr;
    // The handle is a raw statement pointer wrapped in a QVariant, so its type name is checked
    // before the cast. Without a statement, or for an expression column, for which SQLite reports
    // no declared type, the entry stays empty and open() goes by the values instead.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
        stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    for (int i = 0; i < count; ++i) {
        const char* decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
        types << (decl ? QString::fromUtf8(decl) : QString());
    }
    return types;
}

// The server's type of a query column, by the type's number in its catalogue.
RecordsetField postgresField(const QSqlField& f)
{
    // A column counts as nullable unless the driver says outright that it is required.
    RecordsetField out{f.name(), FieldType::Other, 0, f.requiredStatus() != QSqlField::Required};
    switch (f.typeID()) {
    case 21:
        out.type = FieldType::SmallInt;
        break;
    case 23:
        out.type = FieldType::Integer;
        break;
    case 20:
        out.type = FieldType::BigInt;
        break;
    case 700:
        out.type = FieldType::Single;
        break;
    case 701:
        out.type = FieldType::Double;
        break;
    case 790:
        out.type = FieldType::Currency;
        break;
    case 1700:
        out.type = FieldType::Numeric;
        // A column without a stated length falls back to a default here, as in the sized text
        // types below; these cases return early because the common size rule at the end would
        // overwrite their size.
        out.definedSize = f.length() > 0 ? f.length() : 18;
        return out;
    case 16:
        out.type = FieldType::Boolean;
        break;
    case 1082:
    case 1083:
    case 1114:
    case 1184:
        out.type = FieldType::Date;
        break;
    case 1042:
        out.type = FieldType::WChar;
        out.definedSize = f.length() > 0 ? f.length() : 1;
        return out;
    case 1043:
        out.type = f.length() > 0 ? FieldType::VarWChar : FieldType::LongText;
        out.definedSize = f.length() > 0 ? f.length() : UnlimitedFieldSize;
        return out;
    case 25:
        out.type = FieldType::LongText;
        break;
    case 17:
        out.type = FieldType::LongBinary;
        break;
    default:
        break;
    }
    // A type without a fixed size, Other included, ends up as unlimited.
    const int fixed = fixedFieldSize(out.type);
    out.definedSize = fixed > 0 ? fixed : UnlimitedFieldSize;
    return out;
}

// A column without a declared type (an expression) takes the kind of the
// values it holds.
RecordsetField fieldFromValues(const QString& name, const std::vector<Row>& rows, int index)
{
    // Each "all" flag starts true and is cleared by the first value that does not fit; Nulls are
    // skipped. The values 1, Null and 2.5 clear allInt but not allNumber, which gives Double. With
    // no value at all, or with a mix such as text and numbers, the column stays a text of 255.
    bool any = false, allInt = true, allNumber = true, allBool = true, allDate = true, anyBytes = false;
    qint64 widest = 0;
    for (const Row& r : rows) {
        const QVariant& v = r.values[index];
        if (v.isNull()) continue;
        any = true;
        const int t = v.typeId();
        const bool isInt = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
                           t == QMetaType::ULongLong;
        allInt = allInt && isInt;
        // Compared by magnitude with INT_MAX further down, so a single 3000000000 or -3000000000
        // makes the whole column a BigInt.
        if (isInt) widest = std::max(widest, std::abs(v.toLongLong()));
        allNumber = allNumber && (isInt || t == QMetaType::Double);
        allBool = allBool && t == QMetaType::Bool;
        allDate = allDate && (t == QMetaType::QDate || t == QMetaType::QDateTime);
        anyBytes = anyBytes || t == QMetaType::QByteArray;
    }
    RecordsetField f{name, FieldType::VarWChar, 255, true};
    if (!any) return f;
    // The order matters: integers also pass as allNumber, so allInt has to be asked first. A
    // single byte array decides for binary, whatever the other values are.
    if (anyBytes)
        f.type = FieldType::LongBinary;
    else if (allBool)
        f.type = FieldType::Boolean;
    else if (allInt)
        f.type = widest > INT_MAX ? FieldType::BigInt : FieldType::Integer;
    else if (allNumber)
        f.type = FieldType::Double;
    else if (allDate)
        f.type = FieldType::Date;
    else
        return f;
    const int fixed = fixedFieldSize(f.type);
    f.definedSize = fixed > 0 ? fixed : UnlimitedFieldSize;
    return f;
}

} // namespace

// The size in bytes, or 0 for a type whose size depends on its declaration; callers take 0 as the
// sign to work the size out themselves.
int fixedFieldSize(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
        return 2;
    case FieldType::Integer:
        return 4;
    case FieldType::BigInt:
        return 8;
    case FieldType::TinyInt:
        return 1;
    case FieldType::Single:
        return 4;
    case FieldType::Double:
        return 8;
    case FieldType::Currency:
        return 8;
    case FieldType::Boolean:
        return 2;
    case FieldType::Date:
        return 8;
    default:
        return 0;
    }
}

bool isBinaryField(FieldType type)
{
    return type == FieldType::Binary || type == FieldType::VarBinary || type == FieldType::LongBinary;
}

bool isTextField(FieldType type)
{
    switch (type) {
    case FieldType::BStr:
    case FieldType::Char:
    case FieldType::WChar:
    case FieldType::VarChar:
    case FieldType::VarWChar:
    case FieldType::LongText:
        return true;
    default:
        return false;
    }
}

// Splits a declaration into its word and its first number, then looks the word up. "decimal(10,2)"
// gives DECIMAL and 10, hence Numeric with size 10; the second number is dropped. An unlisted word
// gives Other with unlimited size, while a declaration that does not fit the pattern at all gives
// Other with size 0. The declared type says nothing of NOT NULL, so nullable stays true.
RecordsetField fieldFromDeclaredType(const QString& name, const QString& declaredType)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([A-Za-z][A-Za-z0-9 ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*\d+\s*)?\))?\s*$)"));
    RecordsetField f{name, FieldType::Other, 0, true};
    const auto m = re.match(declaredType);
    if (!m.hasMatch()) return f;
    const QString word = m.captured(1).toUpper();
    // -1 means that no number was given, which the TEXT case below has to tell from a given 0.
    const int size = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
    struct Kind
    {
        const char* word;
        FieldType type;
    };
    static const Kind kinds[] = {
        {"SMALLINT", FieldType::SmallInt},   {"INT2", FieldType::SmallInt},
        {"INT", FieldType::Integer},         {"INTEGER", FieldType::Integer},
        {"INT4", FieldType::Integer},        {"LONG", FieldType::Integer},
        {"MEDIUMINT", FieldType::Integer},   {"BIGINT", FieldType::BigInt},
        {"INT8", FieldType::BigInt},         {"TINYINT", FieldType::TinyInt},
        {"BYTE", FieldType::TinyInt},        {"REAL", FieldType::Single},
        {"SINGLE", FieldType::Single},       {"FLOAT4", FieldType::Single},
        {"FLOAT", FieldType::Double},        {"FLOAT8", FieldType::Double},
        {"DOUBLE", FieldType::Double},       {"DOUBLE PRECISION", FieldType::Double},
        {"MONEY", FieldType::Currency},      {"CURRENCY", FieldType::Currency},
        {"NUMERIC", FieldType::Numeric},     {"DECIMAL", FieldType::Numeric},
        {"BOOLEAN", FieldType::Boolean},     {"BOOL", FieldType::Boolean},
        {"BIT", FieldType::Boolean},         {"YESNO", FieldType::Boolean},
        {"DATE", FieldType::Date},           {"DATETIME", FieldType::Date},
        {"TIMESTAMP", FieldType::Date},      {"TIME", FieldType::Date},
        {"CHAR", FieldType::WChar},          {"NCHAR", FieldType::WChar},
        {"CHARACTER", FieldType::WChar},     {"VARCHAR", FieldType::VarWChar},
        {"NVARCHAR", FieldType::VarWChar},   {"CHARACTER VARYING", FieldType::VarWChar},
        {"TEXT", FieldType::LongText},       {"MEMO", FieldType::LongText},
        {"CLOB", FieldType::LongText},       {"LONGTEXT", FieldType::LongText},
        {"BLOB", FieldType::LongBinary},     {"BYTEA", FieldType::LongBinary},
        {"IMAGE", FieldType::LongBinary},    {"LONGBINARY", FieldType::LongBinary},
        {"VARBINARY", FieldType::VarBinary}, {"BINARY", FieldType::Binary},
    };
    // The whole word has to match, not its beginning, so the order of the table does not matter.
    for (const Kind& k : kinds) {
        if (word != QLatin1String(k.word)) continue;
        f.type = k.type;
        break;
    }
    // Access's TEXT(n) is a sized text; a plain TEXT is a memo.
    if (f.type == FieldType::LongText && word == QLatin1String("TEXT") && size >= 0)
        f.type = FieldType::VarWChar;
    // A fixed size wins over a number in the declaration: INTEGER(11) still has size 4.
    const int fixed = fixedFieldSize(f.type);
    if (fixed > 0)
        f.definedSize = fixed;
    else if (f.type == FieldType::Numeric)
        f.definedSize = size > 0 ? size : 18;
    else if (f.type == FieldType::WChar)
        f.definedSize = size > 0 ? size : 1;
    else if (f.type == FieldType::VarWChar || f.type == FieldType::VarBinary || f.type == FieldType::Binary)
        f.definedSize = size > 0 ? size : UnlimitedFieldSize;
    else
        f.definedSize = UnlimitedFieldSize;
    return f;
}

Result<Recordset> Recordset::open(const Connection& conn, const QString& sql, const QVariantList& params,
                                  Kind kind)
{
    // A read can always be asked again: one on a connection the server
    // dropped is, once the connection is open again.
    const std::function<Result<Recordset>()> attempt = [&]() -> Result<Recordset> {
        // Asked inside the attempt because the attempt may run a second time after the connection
        // was opened again. Each run also builds its own store, so rows read before a lost
        // connection never mix with those of the repeat.
        if (!conn.isOpen()) return errors::objectClosed();
        QSqlDatabase db = conn.database();
        QSqlQuery q(db);
        // Each row is read once, in order, and kept in the store, so the driver need not hold the
        // result for going back.
        q.setForwardOnly(true);
        if (!runQuery(q, sql, params)) return statementError(q.lastError(), conn);

        auto store = std::make_shared<RecordsetRows>();
        store->conn = conn;
        store->sql = sql;
        store->kind = kind;
        store->open = true;
        const QSqlRecord rec = q.record();
        const QStringList declared =
            conn.engine() == SqlEngine::Sqlite ? sqliteDeclaredTypes(q, rec.count()) : QStringList();
        for (int i = 0; i < rec.count(); ++i)
            store->names << rec.fieldName(i);
        while (q.next()) {
            Row r;
            r.values.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                r.values << q.value(i);
            r.original = r.values;
            store->rows.push_back(std::move(r));
        }
        // The server streams the rows: a connection lost part-way ends the loop
        // like the last row does, and only the query's error tells the two apart.
        if (q.lastError().isValid() || !conn.isOpen()) return statementError(q.lastError(), conn);
        // Has to come after the rows are read, since a column without a declared type is judged by
        // its values.
        for (int i = 0; i < rec.count(); ++i) {
            if (conn.engine() == SqlEngine::Postgres)
                store->fields << postgresField(rec.field(i));
            else if (!declared.value(i).isEmpty())
                store->fields << fieldFromDeclaredType(rec.fieldName(i), declared[i]);
            else
                store->fields << fieldFromValues(rec.fieldName(i), store->rows, i);
        }
        store->table = tableFromSql(sql);
        return overRows(std::move(store));
    };
    return withReopenOnce(conn, attempt);
}

// Makes an empty, editable recordset with the given columns and no connection. updateBatch then
// goes to commitInMemory, which checks the rows but runs no SQL.
Recordset Recordset::inMemory(const QList<RecordsetField>& fields)
{
    auto store = std::make_shared<RecordsetRows>();
    store->open = true;
    store->inMemory = true;
    store->fields = fields;
    for (const RecordsetField& f : fields)
        store->names << f.name;
    Recordset rs;
    rs.d = std::make_shared<Data>();
    rs.d->store = std::move(store);
    return rs;
}

// Takes the rows over and leaves the caller's vector empty. Each row needs a value for every name,
// because typing a column by its values reads that index in every row. declaredTypes may be
// shorter than names; a missing or empty entry means the type is taken from the values.
Recordset Recordset::ofRows(const QStringList& names, std::vector<QVariantList>&& rows,
                            const QStringList& declaredTypes)
{
    auto store = std::make_shared<RecordsetRows>();
    store->open = true;
    store->names = names;
    store->rows.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& r = store->rows[i];
        r.values = std::move(rows[i]);
        r.original = r.values;
    }
    // Swapping with an empty vector frees the storage itself, which clear() need not do.
    std::vector<QVariantList>().swap(rows);
    for (int i = 0; i < names.size(); ++i)
        store->fields << (!declaredTypes.value(i).isEmpty()
                              ? fieldFromDeclaredType(names[i], declaredTypes[i])
                              : fieldFromValues(names[i], store->rows, i));
    return overRows(std::move(store));
}

// Builds the first handle on a filled store, with a view of all rows in their stored order.
Recordset Recordset::overRows(std::shared_ptr<RecordsetRows> store)
{
    Recordset rs;
    rs.d = std::make_shared<Data>();
    rs.d->store = std::move(store);
    rs.d->view.resize(rs.d->store->rows.size());
    for (size_t i = 0; i < rs.d->view.size(); ++i)
        rs.d->view[i] = int(i);
    // Without this, the first sync() after a change would append all the rows to the view a second
    // time.
    rs.d->seenRows = rs.d->store->rows.size();
    return rs;
}

// The clone shares the rows, and so the edits, but has its own cursor, which starts at the first
// row. It takes over the current selection and order, not the filter function, so a cancelBatch on
// the clone shows all rows again.
Recordset Recordset::clone() const
{
    Recordset rs;
    if (!d) return rs;
    d->sync();
    rs.d = std::make_shared<Data>();
    rs.d->store = d->store;
    rs.d->view = d->view;
    rs.d->seenGeneration = d->store->generation;
    rs.d->seenRows = d->store->rows.size();
    return rs;
}

bool Recordset::isOpen() const
{
    return d && d->store->open;
}

bool Recordset::isInMemory() const
{
    return d && d->store->inMemory;
}

// Closes the recordset for every handle that shares the rows, since the open flag lies in the
// store. Names and fields are kept and can still be asked for.
void Recordset::close()
{
    if (d) {
        d->store->open = false;
        d->store->rows.clear();
        d->touched();
        d->view.clear();
        d->pos = 0;
    }
}

Recordset::Kind Recordset::kind() const
{
    return d ? d->store->kind : Kind::ClientBatch;
}
QString Recordset::sql() const
{
    return d ? d->store->sql : QString();
}
// Counts the rows of this view, so filtered and deleted rows are left out.
int Recordset::recordCount() const
{
    if (!isOpen()) return 0;
    d->sync();
    return int(d->view.size());
}
// A closed recordset reports both ends at once, so a loop that runs until eof() ends.
bool Recordset::eof() const
{
    if (!isOpen()) return true;
    d->sync();
    return d->pos >= int(d->view.size());
}
bool Recordset::bof() const
{
    if (!isOpen()) return true;
    d->sync();
    return d->pos < 0 || d->view.empty();
}

void Recordset::moveFirst()
{
    if (isOpen()) {
        d->sync();
        d->pos = 0;
    }
}

void Recordset::moveLast()
{
    if (isOpen()) {
        d->sync();
        d->pos = d->view.empty() ? 0 : int(d->view.size()) - 1;
    }
}

// Stops one past the last row, just as movePrevious stops at -1, one before the first; further
// calls change nothing.
void Recordset::moveNext()
{
    if (!isOpen()) return;
    d->sync();
    if (d->pos < int(d->view.size())) ++d->pos;
}

void Recordset::movePrevious()
{
    if (!isOpen()) return;
    d->sync();
    if (d->pos >= 0) --d->pos;
}

// Counts from 1; 0 means that there is no current row.
int Recordset::absolutePosition() const
{
    if (!isOpen()) return 0;
    d->sync();
    if (d->pos < 0 || d->pos >= int(d->view.size())) return 0;
    return d->pos + 1;
}

// With five rows, 3 goes to index 2, 9 goes to 5, which is the end, and 0 or less goes to the
// first row.
void Recordset::setAbsolutePosition(int position)
{
    if (!isOpen()) return;
    d->sync();
    d->pos = std::clamp(position - 1, 0, int(d->view.size()));
}

int Recordset::fieldCount() const
{
    return d ? int(d->store->names.size()) : 0;
}
QString Recordset::fieldName(int index) const
{
    return d ? d->store->names.value(index) : QString();
}
QStringList Recordset::fieldNames() const
{
    return d ? d->store->names : QStringList();
}

RecordsetField Recordset::field(int index) const
{
    return d ? d->store->fields.value(index) : RecordsetField();
}

QList<RecordsetField> Recordset::fields() const
{
    return d ? d->store->fields : QList<RecordsetField>();
}

// Ignores case and gives the first of several columns with the same name. The -1 for an unknown
// name may be passed on: value() answers it with an empty value and setValue() with false.
int Recordset::fieldIndex(const QString& name) const
{
    if (!d) return -1;
    const QStringList& names = d->store->names;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant Recordset::value(int index) const
{
    if (!isOpen()) return {};
    const Row* r = d->current();
    if (!r || index < 0 || index >= r->values.size()) return {};
    return r->values[index];
}

QVariant Recordset::value(const QString& name) const
{
    return value(fieldIndex(name));
}

QString Recordset::text(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

// Changes the shared row, so other handles read the new value at once, but no view is filtered or
// sorted again. False means that nothing was changed: closed, not editable, no current row or no
// such column.
bool Recordset::setValue(int index, const QVariant& value)
{
    if (!isOpen() || kind() != Kind::ClientBatch) return false;
    Row* r = d->current();
    if (!r || index < 0 || index >= r->values.size()) return false;
    r->values[index] = value;
    // Only an unchanged row becomes Modified and enters pending. An added row has to stay Added so
    // that it is written as an INSERT, and a row already modified is in the list.
    if (r->state == RowState::Unchanged) {
        r->state = RowState::Modified;
        d->store->pending.push_back(size_t(d->view[size_t(d->pos)]));
    }
    return true;
}

bool Recordset::setValue(const QString& name, const QVariant& value)
{
    return setValue(fieldIndex(name), value);
}

// Appends a row of Nulls and moves the cursor to it. It joins the end of this view whatever the
// filter and the order say.
void Recordset::addNew()
{
    if (!isOpen() || kind() != Kind::ClientBatch) return;
    d->sync();
    Row r;
    r.values.resize(d->store->names.size());
    r.state = RowState::Added;
    // Must come before the push_back below: the size at this moment is the index the new row will
    // get.
    d->store->pending.push_back(d->store->rows.size());
    d->store->rows.push_back(std::move(r));
    d->view.push_back(int(d->store->rows.size()) - 1);
    d->pos = int(d->view.size()) - 1;
    d->touched();
}

void Recordset::deleteRow()
{
    if (!isOpen() || kind() != Kind::ClientBatch) return;
    Row* r = d->current();
    if (!r) return;
    // The index of such a row stays in pending, so readers of that list have to look at the row's
    // state as well.
    if (r->state == RowState::Added) {
        // Never written: forgetting it is enough.
        r->state = RowState::Gone;
        r->values.clear();
        r->original.clear();
    } else {
        if (r->state == RowState::Unchanged) d->store->pending.push_back(size_t(d->view[size_t(d->pos)]));
        r->state = RowState::Deleted;
    }
    // pos is left alone, so the cursor now stands on the following row, or at the end. With the
    // view {4, 7, 9} and pos 1, row 7 goes and the cursor is on row 9; a loop that deletes must
    // not call moveNext after it.
    d->view.erase(d->view.begin() + d->pos);
    d->touched();
}

bool Recordset::find(const QString& column, const QVariant& value)
{
    const int idx = fieldIndex(column);
    if (idx < 0) return false;
    return find([idx, &value](const Recordset& rs) { return valuesEqual(rs.value(idx), value); });
}

// Starts at the current row, not after it, so looking for the next match takes a moveNext first.
// Without a match the cursor is left at the end.
bool Recordset::find(const std::function<bool(const Recordset&)>& predicate)
{
    if (!isOpen()) return false;
    d->sync();
    if (d->pos < 0) d->pos = 0;
    for (; d->pos < int(d->view.size()); ++d->pos)
        if (predicate(*this)) return true;
    return false;
}

// Tests all live rows of the store, not those of the present view, so a new filter replaces the
// old one instead of narrowing it. The rows come back in stored order, which undoes a sort, and
// the cursor goes to the first row.
void Recordset::setFilter(const std::function<bool(const Recordset&)>& predicate)
{
    if (!isOpen()) return;
    // Needed before the loop: value() calls sync() itself, and with a change still outstanding it
    // would alter the one-row view in the middle of a test.
    d->sync();
    d->filter = predicate;
    // The predicate reads values through the recordset, so each row is made
    // the only row of the view while it is tested.
    std::vector<int> kept;
    const auto& rows = d->store->rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].state == RowState::Deleted || rows[i].state == RowState::Gone) continue;
        d->view = {int(i)};
        d->pos = 0;
        if (!predicate || predicate(*this)) kept.push_back(int(i));
    }
    d->view = std::move(kept);
    d->pos = 0;
}

// An unknown column hides every row rather than showing them all.
void Recordset::setFilter(const QString& column, const QVariant& value)
{
    const int idx = fieldIndex(column);
    setFilter([idx, value](const Recordset& rs) { return idx >= 0 && valuesEqual(rs.value(idx), value); });
}

void Recordset::clearFilter()
{
    setFilter(std::function<bool(const Recordset&)>());
}

// Reads a list such as "Name DESC, Id": the first word of each part is the column, and a second
// word DESC turns its order round. Unknown columns are skipped. The order belongs to this handle
// alone and is not kept up when rows are added or edited.
void Recordset::sort(const QString& order)
{
    if (!isOpen()) return;
    d->sync();
    struct Key
    {
        int index;
        bool desc;
    };
    std::vector<Key> keys;
    for (const QString& part : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const int idx = fieldIndex(words[0]);
        if (idx < 0) continue;
        keys.push_back(
            {idx, words.size() > 1 && words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0});
    }
    auto& rows = d->store->rows;
    // Stable, so rows equal in every key keep their earlier order: sorting by Id and then by Name
    // leaves the rows of one name in Id order.
    std::stable_sort(d->view.begin(), d->view.end(), [&](int a, int b) {
        for (const Key& k : keys) {
            const int c = compareValues(rows[size_t(a)].values[k.index], rows[size_t(b)].values[k.index]);
            if (c != 0) return k.desc ? c > 0 : c < 0;
        }
        return false;
    });
    d->pos = 0;
}

// The list alone does not tell: addNew followed by deleteRow leaves an index in pending whose row
// is Gone, and then nothing is to be written.
bool Recordset::hasPendingChanges() const
{
    if (!isOpen()) return false;
    for (size_t i : d->store->pending) {
        const RowState st = d->store->rows[i].state;
        if (st == RowState::Modified || st == RowState::Added || st == RowState::Deleted) return true;
    }
    return false;
}

// Writes the batch to another connection by putting it in the store for the length of the call;
// the former one is put back on success and on failure alike. After a success the rows count as
// written, so a later updateBatch does not send them again.
Status Recordset::updateBatch(const Connection& into)
{
    if (!isOpen() || isInMemory()) return updateBatch();
    Connection& writing = d->store->conn;
    const Connection readFrom = writing;
    writing = into;
    Status written = updateBatch();
    writing = readFrom;
    return written;
}

void Recordset::setUpdateTable(const QString& table)
{
    if (d) d->store->table = table;
}

QString Recordset::updateTable() const
{
    return d ? d->store->table : QString();
}

// Writes every pending edit in one transaction. With nothing pending it succeeds without touching
// the database. On a failure the rows keep their states, so the same batch can be tried again or
// cancelled.
Status Recordset::updateBatch()
{
    if (!isOpen()) return errors::objectClosed();
    if (kind() != Kind::ClientBatch) return errors::recordsetReadOnly();
    RecordsetRows& store = *d->store;
    if (store.inMemory) return commitInMemory();
    if (!hasPendingChanges()) return {};
    const QString table = store.table;
    const QString tableSql = SqlDialect::ident(table);
    if (tableSql.isEmpty()) return Error(-1, QStringLiteral("The recordset has no table to update."));
    if (Status ready = readyForUse(store.conn); !ready) return ready;
    QSqlDatabase db = store.conn.database();
    const QStringList& fields = store.names;

    // Only columns of the base table are written; computed columns of the query are left alone.
    const QString tableForDriver = store.conn.isServer() && table.contains(QLatin1Char('(')) ? table
                                   : store.conn.isServer()                                   ? table.toLower()
                                                                                             : table;
    const QSqlRecord tableRec = db.record(tableForDriver);
    // An empty tableRec means that the driver reported no columns for the table; every column of
    // the query is then taken as writable.
    std::vector<int> writable;
    for (int i = 0; i < fields.size(); ++i) {
        if (tableRec.isEmpty() || tableRec.indexOf(fields[i]) >= 0) writable.push_back(i);
    }
    std::vector<int> keyCols;
    const QSqlIndex pk = db.primaryIndex(tableForDriver);
    for (int k = 0; k < pk.count(); ++k) {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(pk.fieldName(k), Qt::CaseInsensitive) == 0) keyCols.push_back(i);
    }
    // The key serves only when all its columns were read. With a key of OrderId and Line and a
    // query that has just OrderId, the key would match every line of the order, so the original
    // values of all writable columns are compared instead.
    if (keyCols.empty() || int(keyCols.size()) != pk.count()) keyCols = writable;

    // Uses the original values, so a row whose key was edited is still found under its old key.
    // Null needs IS NULL, because "= NULL" is never true in SQL.
    auto whereFor = [&](const Row& r, QVariantList& binds) {
        QStringList parts;
        for (int i : keyCols) {
            const QString col = SqlDialect::ident(fields[i]);
            if (r.original[i].isNull()) {
                parts << col + QStringLiteral(" IS NULL");
            } else {
                parts << col + QStringLiteral(" = ?");
                binds << r.original[i];
            }
        }
        return parts.join(QStringLiteral(" AND "));
    };

    TransactionGuard tx(store.conn);
    if (!tx.active()) return tx.error();
    auto fail = [&](const Error& e) {
        tx.rollback();
        return Status(e);
    };
    // New keys wait here until the commit, so that a batch rolled back leaves the rows as they
    // were.
    std::vector<std::pair<size_t, QVariant>> newKeys;
    for (size_t ri = 0; ri < store.rows.size(); ++ri) {
        Row& r = store.rows[ri];
        QSqlQuery q(db);
        QVariantList binds;
        QString sql;
        if (r.state == RowState::Added) {
            QStringList cols, marks;
            for (int i : writable) {
                if (r.values[i].isNull()) continue; // let the table's default apply
                cols << SqlDialect::ident(fields[i]);
                marks << QStringLiteral("?");
                binds << r.values[i];
            }
            // A row of nothing but Nulls names no column, and an INSERT with an empty column list
            // is not valid SQL.
            if (cols.isEmpty())
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableSql);
            else
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(tableSql, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        } else if (r.state == RowState::Modified) {
            QStringList sets;
            for (int i : writable) {
                // A typed Null can compare equal to an empty text, so the Null state is compared
                // separately; otherwise a change from Null to "" would be lost.
                if (r.values[i] == r.original[i] && r.values[i].isNull() == r.original[i].isNull()) continue;
                sets << SqlDialect::ident(fields[i]) + QStringLiteral(" = ?");
                binds << r.values[i];
            }
            // The values were set back to what they had been: no statement is needed, and
            // markWritten still returns the row to Unchanged.
            if (sets.isEmpty()) continue;
            sql = QStringLiteral("UPDATE %1 SET %2").arg(tableSql, sets.join(QStringLiteral(", ")));
            // Must follow the SET part, because whereFor appends its values to binds and they have
            // to stand in the order of the question marks.
            const QString where = whereFor(r, binds);
            if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
        } else if (r.state == RowState::Deleted) {
            sql = QStringLiteral("DELETE FROM %1").arg(tableSql);
            const QString where = whereFor(r, binds);
            if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
        } else {
            continue;
        }
        if (!runQuery(q, sql, binds)) return fail(statementError(q.lastError(), store.conn));
        // No row matched the original values: it was changed or deleted in the database since it
        // was read. The whole batch is rolled back.
        if (r.state != RowState::Added && q.numRowsAffected() == 0) return fail(errors::rowNotLocated());
        if (r.state == RowState::Added && keyCols.size() == 1 && pk.count() == 1 &&
            r.values[keyCols[0]].isNull()) {
            const QVariant id = q.lastInsertId();
            if (id.isValid()) newKeys.emplace_back(ri, id);
        }
    }
    if (!tx.commit()) return tx.error();

    // Has to come before markWritten, which copies values to original; the next UPDATE or DELETE
    // of the new row then finds it by the key the database gave it.
    for (auto& [ri, id] : newKeys)
        store.rows[ri].values[keyCols[0]] = id;
    markWritten();
    return {};
}

// Checks the added and modified rows for Nulls in columns that allow none. The first one found
// refuses the batch before any row is marked as written, so the caller can correct it and call
// again.
Status Recordset::commitInMemory()
{
    RecordsetRows& store = *d->store;
    for (size_t i : store.pending) {
        const Row& r = store.rows[i];
        if (r.state != RowState::Added && r.state != RowState::Modified) continue;
        for (int c = 0; c < store.fields.size(); ++c)
            if (!store.fields[c].nullable && r.values[c].isNull())
                return Error(
                    -1, QStringLiteral("Field '%1' cannot contain a Null value.").arg(store.fields[c].name));
    }
    markWritten();
    return {};
}

void Recordset::markWritten()
{
    // The batch is written: the rows are now what the database holds.
    bool removed = false;
    for (size_t i : d->store->pending) {
        Row& r = d->store->rows[i];
        // Only the values are dropped; the slot stays, because the views hold indices into rows.
        if (r.state == RowState::Deleted) {
            r.state = RowState::Gone;
            r.values.clear();
            r.original.clear();
            removed = true;
        } else if (r.state == RowState::Added || r.state == RowState::Modified) {
            // The values just written become the basis for the next comparison and the next WHERE
            // clause.
            r.original = r.values;
            r.state = RowState::Unchanged;
        }
    }
    d->store->pending.clear();
    if (removed) d->touched();
}

// Drops added rows and gives modified and deleted ones their original values back. It walks all
// rows and does not rely on pending.
void Recordset::cancelBatch()
{
    if (!isOpen()) return;
    for (Row& r : d->store->rows) {
        if (r.state == RowState::Gone) continue;
        if (r.state == RowState::Added) {
            r.state = RowState::Gone;
            r.values.clear();
            r.original.clear();
            continue;
        }
        r.values = r.original;
        r.state = RowState::Unchanged;
    }
    d->store->pending.clear();
    d->touched();
    // A restored row has already left the view, and sync() looks only at slots from seenRows on,
    // so the view is built anew through the filter. This also puts the rows in stored order and
    // the cursor on the first one.
    const auto filter = d->filter;
    setFilter(filter);
}

} // namespace vendrel
