/*
 * Builds the SELECT statements that fill combo lists and saves a form's fields as one table row.
 * The statement builders put only values into parameters; table, field, operator and order texts
 * enter the SQL as written. saveFormRecord takes an empty key text as a new record and a number as
 * an existing one, then writes the remaining fields by position and saves. For a new record one
 * transaction spans all of this.
 */
#include "core/FormRecords.h"
#include "platform/Errors.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <cmath>
#include <optional>

namespace vendrel {

namespace {

// The criteria text, joined by " AND ", and its values.
void appendCriteria(BoundStatement& st, const QList<ComboCriterion>& criteria, int maxCount,
                    const QString& where)
{
    for (int k = 0; k < criteria.size() && k < maxCount; ++k) {
        const ComboCriterion& c = criteria[k];
        // The first criterion without a field ends the list, so later ones are ignored even when
        // filled in.
        if (c.field.isEmpty()) break;
        st.sql += k == 0 ? where : QStringLiteral(" AND ");
        const QString upper = c.op.trimmed().toUpper();
        QString value;
        // Parameters are added in the order in which their marks appear in the SQL; changing one
        // without the other would bind values to the wrong places. The subquery text gets
        // parentheses only from IN and NOT IN below, so with other operators it must bring its
        // own.
        if (!c.subquery.isEmpty()) {
            value = c.subquery;
            st.params += c.subqueryParams;
        } else if (c.value.typeId() == QMetaType::QVariantList) {
            const QVariantList list = c.value.toList();
            // One mark is made for each value: three values give "?, ?, ?".
            QStringList marks;
            for (const QVariant& v : list) {
                marks << QStringLiteral("?");
                st.params << v;
            }
            value = marks.join(QStringLiteral(", "));
        } else {
            value = QStringLiteral("?");
            st.params << c.value;
        }
        // An empty operator means equality, so a criterion needs only a field and a value.
        if (c.op.isEmpty())
            st.sql += c.field + QStringLiteral(" = ") + value;
        else if (upper == QLatin1String("IN") || upper == QLatin1String("NOT IN"))
            st.sql += c.field + QLatin1Char(' ') + c.op + QStringLiteral(" (") + value + QLatin1Char(')');
        else
            st.sql += c.field + QLatin1Char(' ') + c.op + QLatin1Char(' ') + value;
    }
}

Error noCurrentRecord()
{
    return errors::noCurrentRecord();
}

// A whole number stays an integer, so that integer columns of either engine take it.
QVariant numberValue(double d)
{
    // The limit lies just below 2^53 (about 9.007e15), up to which a double holds each whole
    // number exactly. So 12.0 becomes the integer 12, while 12.5, infinity and NaN stay doubles.
    if (std::floor(d) == d && std::abs(d) < 9.0e15) return QVariant(qint64(d));
    return QVariant(d);
}

} // namespace

BoundStatement comboStatement(const QString& tableName, const QString& listField, const QString& boundColumn,
                              const QList<ComboCriterion>& criteria, const QString& orderBy,
                              const QVariantList& sourceParams)
{
    BoundStatement st;
    st.sql = QStringLiteral("SELECT ") + listField + QLatin1Char(',') + boundColumn +
             QStringLiteral(" FROM ") + tableName;
    // The source's own values come first, because tableName may be a subquery whose marks stand
    // ahead of those in WHERE. At most five criteria are used.
    st.params = sourceParams;
    appendCriteria(st, criteria, 5, QStringLiteral(" WHERE "));
    st.sql += QStringLiteral(" ORDER BY ") + (orderBy.isEmpty() ? listField : orderBy);
    return st;
}

BoundStatement comboDistinctStatement(const QString& tableName, const QString& listField,
                                      const QList<ComboCriterion>& criteria, const QVariantList& sourceParams)
{
    BoundStatement st;
    st.sql = QStringLiteral("Select DISTINCT ") + listField + QStringLiteral(" from ") + tableName;
    st.params = sourceParams;
    appendCriteria(st, criteria, 4, QStringLiteral(" where "));
    // Sorting is by the listed field alone: with DISTINCT, PostgreSQL accepts only sort terms that
    // are also selected. At most four criteria are used here.
    st.sql += QStringLiteral(" order by ") + listField;
    return st;
}

// Field i of the form is written to column i of the table, so the form's order must match the
// column order, with the key first. lastField is the last index written, not a count. The key's
// tag names its column before the dash.
Result<Recordset> saveFormRecord(const QString& tableName, QList<FormField>& fields, int lastField,
                                 const Connection& db)
{
    if (fields.isEmpty() || lastField >= fields.size()) return errors::subscriptOutOfRange();
    const QString table = SqlDialect::ident(tableName);
    if (table.isEmpty()) return Error(-1, QStringLiteral("Invalid table name: %1").arg(tableName));
    const qsizetype dash = fields[0].tag.indexOf(QLatin1Char('-'));
    if (dash < 0) return errors::invalidArgument();
    const QString keyField = fields[0].tag.left(dash);

    Recordset rs;
    const QString keyText = fields[0].text.trimmed();
    // A new record holds the write lock from taking its number to writing
    // the row, so that two stations never save under the same number.
    std::optional<TransactionGuard> newRecord;
    if (keyText.isEmpty()) {
        newRecord.emplace(db, TransactionMode::Immediate);
        if (!newRecord->active()) return newRecord->error();
        auto opened = database().openRecordset(QStringLiteral("select * from ") + table, db);
        if (!opened) return opened.error();
        rs = *opened;
        auto id = database().nextId(tableName, rs.fieldName(0), db);
        if (!id) return id.error();
        const QVariant newId = numberValue(*id);
        // The form gets the new number as well, so the caller can show it.
        fields[0].text = newId.toString();
        rs.addNew();
        rs.setValue(0, newId);
    } else {
        const QString key = SqlDialect::ident(keyField);
        if (key.isEmpty()) return Error(-1, QStringLiteral("Invalid column name: %1").arg(keyField));
        bool isNumber = false;
        const double keyValue = keyText.toDouble(&isNumber);
        // The whole text must be a number: "12" finds a record, "12a" is a type mismatch.
        if (!isNumber) return errors::typeMismatch(keyText);
        auto opened = database().openRecordset(QStringLiteral("select * from ") + table +
                                                   QStringLiteral(" where ") + key + QStringLiteral(" = ?"),
                                               db, {numberValue(keyValue)});
        if (!opened) return opened.error();
        rs = *opened;
        if (rs.eof()) return noCurrentRecord();
    }

    for (int i = 1; i <= lastField; ++i) {
        // Returns before updateBatch, so a form with more fields than the table has columns does
        // not save part of a row.
        if (i >= rs.fieldCount()) return errors::itemNotFound();
        const FormField& f = fields[i];
        // Takes what follows the first dash: "AMT-D1" gives "D1". Without a dash indexOf is -1, so
        // the whole tag is the code. Fields with a code not handled below are skipped.
        const QString code = f.tag.mid(f.tag.indexOf(QLatin1Char('-')) + 1);
        if (code == QLatin1String("D1")) {
            // An empty text leaves the column as it is, here and for D3. Only D2 can blank a text
            // column.
            if (!f.text.isEmpty()) {
                QString digits = f.text;
                digits.remove(QLatin1Char('\n'));
                rs.setValue(i, numberValue(SqlDialect::leadingNumberSkippingBlanks(digits)));
            }
        } else if (code == QLatin1String("D2")) {
            // A null text is replaced by an empty one, so the column receives an empty text rather
            // than a null.
            rs.setValue(i, f.text.isNull() ? QStringLiteral("") : f.text);
        } else if (code == QLatin1String("D3")) {
            if (!f.text.isEmpty()) rs.setValue(i, f.text);
        }
    }
    if (Status saved = rs.updateBatch(); !saved) return saved.error();
    // The commit comes after the row is written and makes number and row permanent together. An
    // existing record has no guard here.
    if (newRecord && !newRecord->commit()) return newRecord->error();
    return rs;
}

} // namespace vendrel
