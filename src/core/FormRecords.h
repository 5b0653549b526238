#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <utility>

namespace vendrel {

// One criterion of a selection list. The field, the operator and a subquery
// are program text; the value is bound as a statement parameter.
struct ComboCriterion
{
    ComboCriterion() = default;
    ComboCriterion(QString f, QVariant v, QString o = {})
        : field(std::move(f)), value(std::move(v)), op(std::move(o))
    {
    }
    // field op (subquery), the subquery written by the program with its own values.
    static ComboCriterion inSubquery(QString f, QString o, QString sql, QVariantList params = {})
    {
        ComboCriterion c(std::move(f), {}, std::move(o));
        c.subquery = std::move(sql);
        c.subqueryParams = std::move(params);
        return c;
    }

    QString field;  // empty: not given, and no later criterion is used
    QVariant value; // a QVariantList binds each element, for IN and NOT IN
    QString op;     // empty: "="; written into the statement as given
    // Program-written statement standing in place of the value
    // ("SELECT TPID FROM T703SELECT WHERE MAPID=?"), with its own values.
    QString subquery;
    QVariantList subqueryParams;
};

// A statement with the values of its "?" placeholders, in order.
struct BoundStatement
{
    QString sql;
    QVariantList params;
};

// "SELECT list,bound FROM source [WHERE c1 AND c2 ...] ORDER BY order|list"
// with the criteria up to the first one not given (at most five).
// sourceParams are the values of placeholders inside the source text.
BoundStatement comboStatement(const QString& tableName, const QString& listField, const QString& boundColumn,
                              const QList<ComboCriterion>& criteria, const QString& orderBy,
                              const QVariantList& sourceParams = {});
// "Select DISTINCT list from source [where ...] order by list", at most four criteria.
BoundStatement comboDistinctStatement(const QString& tableName, const QString& listField,
                                      const QList<ComboCriterion>& criteria,
                                      const QVariantList& sourceParams = {});

// One text box of an entry window: its tag ("FIELD-D1") and its text.
struct FormField
{
    QString tag;
    QString text;
};

// Saves fields[1..lastField] as the columns 1..lastField of one row of tableName:
// a new row with the next identifier when fields[0]'s text is blank (the new
// identifier is written back into it), otherwise the row whose key (the
// field named by fields[0]'s tag) equals that number. Type codes: D1 the
// leading number of the text, D2 the text, D3 the text as the column takes
// it; an empty D1 or D3 text leaves the column as it is. Returns the open
// recordset on the saved row.
Result<Recordset> saveFormRecord(const QString& tableName, QList<FormField>& fields, int lastField,
                                 const Connection& db);

} // namespace vendrel
