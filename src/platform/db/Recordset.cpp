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

#include <algorithm>

namespace vendrel {

namespace {

enum class RowState
{
    Unchanged,
    Modified,
    Added,
    Deleted
};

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

int compareValues(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() ? (b.isNull() ? 0 : -1) : 1;
    if (isNumeric(a) && isNumeric(b)) {
        const double da = a.toDouble(), db = b.toDouble();
        return da < db ? -1 : (da > db ? 1 : 0);
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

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

struct Recordset::Data
{
    Connection conn;
    QString sql;
    Kind kind = Kind::ClientBatch;
    bool open = false;
    QStringList fields;
    std::vector<Row> rows;
    std::vector<int> view; // indices into rows
    int pos = 0;           // index into view; -1 = BOF, view.size() = EOF
    std::function<bool(const Recordset&)> filter;
    QString table;

    Row* current()
    {
        if (pos < 0 || pos >= int(view.size())) return nullptr;
        return &rows[size_t(view[size_t(pos)])];
    }
    const Row* current() const { return const_cast<Data*>(this)->current(); }
};

Result<Recordset> Recordset::open(const Connection& conn, const QString& sql, const QVariantList& params,
                                  Kind kind)
{
    if (!conn.isOpen()) return errors::objectClosed();
    QSqlDatabase db = conn.database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!runQuery(q, sql, params)) return sqlError(q.lastError());

    auto d = std::make_shared<Data>();
    d->conn = conn;
    d->sql = sql;
    d->kind = kind;
    d->open = true;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        d->fields << rec.fieldName(i);
    while (q.next()) {
        Row r;
        r.values.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            r.values << q.value(i);
        r.original = r.values;
        d->rows.push_back(std::move(r));
    }
    d->view.resize(d->rows.size());
    for (size_t i = 0; i < d->rows.size(); ++i)
        d->view[i] = int(i);
    d->pos = 0;
    d->table = tableFromSql(sql);
    Recordset rs;
    rs.d = std::move(d);
    return rs;
}

bool Recordset::isOpen() const
{
    return d && d->open;
}

void Recordset::close()
{
    if (d) {
        d->open = false;
        d->rows.clear();
        d->view.clear();
        d->pos = 0;
    }
}

Recordset::Kind Recordset::kind() const
{
    return d ? d->kind : Kind::ClientBatch;
}
QString Recordset::sql() const
{
    return d ? d->sql : QString();
}
int Recordset::recordCount() const
{
    return isOpen() ? int(d->view.size()) : 0;
}
bool Recordset::eof() const
{
    return !isOpen() || d->pos >= int(d->view.size());
}
bool Recordset::bof() const
{
    return !isOpen() || d->pos < 0 || d->view.empty();
}

void Recordset::moveFirst()
{
    if (isOpen()) d->pos = 0;
}

void Recordset::moveLast()
{
    if (isOpen()) d->pos = d->view.empty() ? 0 : int(d->view.size()) - 1;
}

void Recordset::moveNext()
{
    if (isOpen() && d->pos < int(d->view.size())) ++d->pos;
}

void Recordset::movePrevious()
{
    if (isOpen() && d->pos >= 0) --d->pos;
}

int Recordset::absolutePosition() const
{
    if (!isOpen() || d->pos < 0 || d->pos >= int(d->view.size())) return 0;
    return d->pos + 1;
}

void Recordset::setAbsolutePosition(int position)
{
    if (isOpen()) d->pos = std::clamp(position - 1, 0, int(d->view.size()));
}

int Recordset::fieldCount() const
{
    return d ? int(d->fields.size()) : 0;
}
QString Recordset::fieldName(int index) const
{
    return d ? d->fields.value(index) : QString();
}
QStringList Recordset::fieldNames() const
{
    return d ? d->fields : QStringList();
}

int Recordset::fieldIndex(const QString& name) const
{
    if (!d) return -1;
    for (int i = 0; i < d->fields.size(); ++i)
        if (d->fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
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

bool Recordset::setValue(int index, const QVariant& value)
{
    if (!isOpen() || d->kind != Kind::ClientBatch) return false;
    Row* r = d->current();
    if (!r || index < 0 || index >= r->values.size()) return false;
    r->values[index] = value;
    if (r->state == RowState::Unchanged) r->state = RowState::Modified;
    return true;
}

bool Recordset::setValue(const QString& name, const QVariant& value)
{
    return setValue(fieldIndex(name), value);
}

void Recordset::addNew()
{
    if (!isOpen() || d->kind != Kind::ClientBatch) return;
    Row r;
    for (int i = 0; i < d->fields.size(); ++i)
        r.values << QVariant();
    r.state = RowState::Added;
    d->rows.push_back(std::move(r));
    d->view.push_back(int(d->rows.size()) - 1);
    d->pos = int(d->view.size()) - 1;
}

void Recordset::deleteRow()
{
    if (!isOpen() || d->kind != Kind::ClientBatch) return;
    Row* r = d->current();
    if (!r) return;
    if (r->state == RowState::Added) {
        // Never written: forgetting it is enough.
        r->state = RowState::Deleted;
        r->original.clear();
    } else {
        r->state = RowState::Deleted;
    }
    d->view.erase(d->view.begin() + d->pos);
}

bool Recordset::find(const QString& column, const QVariant& value)
{
    const int idx = fieldIndex(column);
    if (idx < 0) return false;
    return find([idx, &value](const Recordset& rs) { return valuesEqual(rs.value(idx), value); });
}

bool Recordset::find(const std::function<bool(const Recordset&)>& predicate)
{
    if (!isOpen()) return false;
    if (d->pos < 0) d->pos = 0;
    for (; d->pos < int(d->view.size()); ++d->pos)
        if (predicate(*this)) return true;
    return false;
}

void Recordset::setFilter(const std::function<bool(const Recordset&)>& predicate)
{
    if (!isOpen()) return;
    d->filter = predicate;
    // The predicate reads values through the recordset, so each row is made
    // the only row of the view while it is tested.
    std::vector<int> kept;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        if (d->rows[i].state == RowState::Deleted) continue;
        d->view = {int(i)};
        d->pos = 0;
        if (!predicate || predicate(*this)) kept.push_back(int(i));
    }
    d->view = std::move(kept);
    d->pos = 0;
}

void Recordset::setFilter(const QString& column, const QVariant& value)
{
    const int idx = fieldIndex(column);
    setFilter([idx, value](const Recordset& rs) { return idx >= 0 && valuesEqual(rs.value(idx), value); });
}

void Recordset::clearFilter()
{
    setFilter(std::function<bool(const Recordset&)>());
}

void Recordset::sort(const QString& order)
{
    if (!isOpen()) return;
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
    auto& rows = d->rows;
    std::stable_sort(d->view.begin(), d->view.end(), [&](int a, int b) {
        for (const Key& k : keys) {
            const int c = compareValues(rows[size_t(a)].values[k.index], rows[size_t(b)].values[k.index]);
            if (c != 0) return k.desc ? c > 0 : c < 0;
        }
        return false;
    });
    d->pos = 0;
}

bool Recordset::hasPendingChanges() const
{
    if (!isOpen()) return false;
    for (const Row& r : d->rows) {
        if (r.state == RowState::Modified || r.state == RowState::Added) return true;
        if (r.state == RowState::Deleted && !r.original.isEmpty()) return true;
    }
    return false;
}

void Recordset::setUpdateTable(const QString& table)
{
    if (d) d->table = table;
}

QString Recordset::updateTable() const
{
    return d ? d->table : QString();
}

Status Recordset::updateBatch()
{
    if (!isOpen()) return errors::objectClosed();
    if (d->kind != Kind::ClientBatch) return errors::recordsetReadOnly();
    if (!hasPendingChanges()) return {};
    const QString table = d->table;
    const QString tableSql = SqlDialect::ident(table);
    if (tableSql.isEmpty()) return Error(-1, QStringLiteral("The recordset has no table to update."));
    QSqlDatabase db = d->conn.database();
    if (!db.isOpen()) return errors::objectClosed();

    // Only columns of the base table are written; computed columns of the query are left alone.
    const QString tableForDriver = d->conn.isServer() && table.contains(QLatin1Char('(')) ? table
                                   : d->conn.isServer()                                   ? table.toLower()
                                                                                          : table;
    const QSqlRecord tableRec = db.record(tableForDriver);
    std::vector<int> writable;
    std::vector<QString> columnNames;
    for (int i = 0; i < d->fields.size(); ++i) {
        if (tableRec.isEmpty() || tableRec.indexOf(d->fields[i]) >= 0) {
            writable.push_back(i);
            columnNames.push_back(d->fields[i]);
        }
    }
    std::vector<int> keyCols;
    const QSqlIndex pk = db.primaryIndex(tableForDriver);
    for (int k = 0; k < pk.count(); ++k) {
        for (int i = 0; i < d->fields.size(); ++i)
            if (d->fields[i].compare(pk.fieldName(k), Qt::CaseInsensitive) == 0) keyCols.push_back(i);
    }
    if (keyCols.empty() || int(keyCols.size()) != pk.count()) keyCols = writable;

    auto whereFor = [&](const Row& r, QVariantList& binds) {
        QStringList parts;
        for (int i : keyCols) {
            const QString col = SqlDialect::ident(d->fields[i]);
            if (r.original[i].isNull()) {
                parts << col + QStringLiteral(" IS NULL");
            } else {
                parts << col + QStringLiteral(" = ?");
                binds << r.original[i];
            }
        }
        return parts.join(QStringLiteral(" AND "));
    };

    TransactionGuard tx(d->conn);
    if (!tx.active()) return tx.error();
    auto fail = [&](const Error& e) {
        tx.rollback();
        return Status(e);
    };
    std::vector<std::pair<size_t, QVariant>> newKeys;
    for (size_t ri = 0; ri < d->rows.size(); ++ri) {
        Row& r = d->rows[ri];
        QSqlQuery q(db);
        QVariantList binds;
        QString sql;
        if (r.state == RowState::Added) {
            QStringList cols, marks;
            for (int i : writable) {
                if (r.values[i].isNull()) continue; // let the table's default apply
                cols << SqlDialect::ident(d->fields[i]);
                marks << QStringLiteral("?");
                binds << r.values[i];
            }
            if (cols.isEmpty())
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableSql);
            else
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(tableSql, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        } else if (r.state == RowState::Modified) {
            QStringList sets;
            for (int i : writable) {
                if (r.values[i] == r.original[i] && r.values[i].isNull() == r.original[i].isNull()) continue;
                sets << SqlDialect::ident(d->fields[i]) + QStringLiteral(" = ?");
                binds << r.values[i];
            }
            if (sets.isEmpty()) continue;
            sql = QStringLiteral("UPDATE %1 SET %2").arg(tableSql, sets.join(QStringLiteral(", ")));
            const QString where = whereFor(r, binds);
            if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
        } else if (r.state == RowState::Deleted && !r.original.isEmpty()) {
            sql = QStringLiteral("DELETE FROM %1").arg(tableSql);
            const QString where = whereFor(r, binds);
            if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
        } else {
            continue;
        }
        if (!runQuery(q, sql, binds)) return fail(sqlError(q.lastError()));
        if (r.state != RowState::Added && q.numRowsAffected() == 0) return fail(errors::rowNotLocated());
        if (r.state == RowState::Added && keyCols.size() == 1 && pk.count() == 1 &&
            r.values[keyCols[0]].isNull()) {
            const QVariant id = q.lastInsertId();
            if (id.isValid()) newKeys.emplace_back(ri, id);
        }
    }
    if (!tx.commit()) return tx.error();

    for (auto& [ri, id] : newKeys)
        d->rows[ri].values[keyCols[0]] = id;
    // The batch is written: the rows are now what the database holds.
    std::vector<Row> kept;
    std::vector<int> remap(d->rows.size(), -1);
    for (size_t i = 0; i < d->rows.size(); ++i) {
        Row& r = d->rows[i];
        if (r.state == RowState::Deleted) continue;
        r.original = r.values;
        r.state = RowState::Unchanged;
        remap[i] = int(kept.size());
        kept.push_back(std::move(r));
    }
    d->rows = std::move(kept);
    for (int& v : d->view)
        v = remap[size_t(v)];
    d->view.erase(std::remove(d->view.begin(), d->view.end(), -1), d->view.end());
    return {};
}

void Recordset::cancelBatch()
{
    if (!isOpen()) return;
    std::vector<Row> kept;
    for (Row& r : d->rows) {
        if (r.state == RowState::Added) continue;
        if (r.state == RowState::Deleted && r.original.isEmpty()) continue;
        r.values = r.original;
        r.state = RowState::Unchanged;
        kept.push_back(std::move(r));
    }
    d->rows = std::move(kept);
    const auto filter = d->filter;
    setFilter(filter);
}

} // namespace vendrel
