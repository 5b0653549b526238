/*
 * Builds the statements that the upgrade steps share and hands their failures back as a Status or
 * Result. Values are bound as parameters, while table and column names, which cannot be bound, are
 * checked by SqlDialect before they enter the SQL text. Column definitions are written with Access
 * types and translated for the connection's engine.
 */
#include "schema/StepHelpers.h"

#include "core/Database.h"
#include "platform/db/AccessTableDefinition.h"
#include "platform/db/SqlDialect.h"

namespace vendrel::schema::steps {

Status deleteRows(const Connection& db, int mstid, const QList<int>& ids)
{
    // With mstid 607 and ids 1 and 2 the condition reads MSTID=607 AND ID IN (1,2). Rows that do
    // not exist are no error, so steps can delete ahead of an insert without looking first.
    QStringList list;
    for (int id : ids)
        list << QString::number(id);
    return database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=%1 AND ID IN (%2)")
                                  .arg(mstid)
                                  .arg(list.join(QLatin1Char(','))),
                              db);
}

Status insertRow(const Connection& db, const MasterRow& row)
{
    // The names are bound by position, so they must follow the order of MasterRow's fields;
    // swapping two fields of the same type there would compile and write the values into the wrong
    // columns.
    const auto& [mstid, id, name, crit1, crit2, crit3, valueColumn, value, crit6] = row;
    QString cols = QStringLiteral("ID,NAME,MSTID,CRIT1,CRIT2,CRIT3");
    QString marks = QStringLiteral("?,?,?,?,?,?");
    QVariantList params{id, name, mstid, crit1, crit2, crit3};
    // Columns, marks and parameters must grow together and in the same order. ident gives an empty
    // text for a name it refuses, and the insert then ends before any SQL is run.
    if (!valueColumn.isEmpty()) {
        const QString col = SqlDialect::ident(valueColumn);
        if (col.isEmpty()) return Error(-1, QStringLiteral("Invalid column name: %1").arg(valueColumn));
        cols += QLatin1Char(',') + col;
        marks += QStringLiteral(",?");
        params << value;
    }
    if (crit6) {
        cols += QStringLiteral(",CRIT6");
        marks += QStringLiteral(",?");
        params << *crit6;
    }
    return database().execute(QStringLiteral("INSERT INTO T000MASTER (%1) VALUES (%2)").arg(cols, marks), db,
                              params);
}

Status replaceSetting(const Connection& db, int id, const QString& name, const QString& value, int crit2,
                      const QString& valueColumn, int mstid)
{
    // The delete comes first so that the insert does not add a second row with the same MSTID and
    // ID. Whatever value was stored there is lost, including one the operator had changed.
    if (Status st = deleteRows(db, mstid, {id}); !st) return st;
    return insertRow(db, {.mstid = mstid,
                          .id = id,
                          .name = name,
                          .crit1 = 0,
                          .crit2 = double(crit2),
                          .crit3 = 0,
                          .valueColumn = valueColumn,
                          .value = value});
}

Status renameSetting(const Connection& db, int id, const QString& name)
{
    // A setting that does not exist is not created; the UPDATE then changes nothing and still
    // succeeds.
    return database().execute(QStringLiteral("UPDATE T000MASTER SET NAME=? WHERE MSTID=? AND ID=?"), db,
                              {name, settings::MasterSettingsId, id});
}

Result<std::optional<QVariant>> firstValue(const Connection& db, const QString& sql,
                                           const QVariantList& params)
{
    auto rs = database().openRecordset(sql, db, params);
    if (!rs) return rs.error();
    std::optional<QVariant> v;
    // Taken out before the recordset is closed. The optional stays empty without a row, which
    // keeps that case apart from a row holding Null.
    if (!rs->eof()) v = rs->value(0);
    database().closeRecordset(*rs);
    return v;
}

Status alterColumn(const Connection& db, const QString& table, const QString& column, const QString& type)
{
    // No ALTER statement is put together here; how the type is changed on the given engine is left
    // to Database.
    return database().changeColumnType(table, column, type, db);
}

Status createTable(const Connection& db, const QString& table, const QString& definitions)
{
    const QString name = SqlDialect::ident(table);
    const QString defs = AccessTableDefinition::sqlColumnDefinitions(definitions, db.engine());
    // An empty translation counts as a refused definition, and the error quotes the Access text as
    // the step gave it.
    if (name.isEmpty() || defs.isEmpty())
        return Error(-1, QStringLiteral("Invalid table definition: %1(%2)").arg(table, definitions));
    return database().execute(QStringLiteral("CREATE TABLE %1(%2)").arg(name, defs), db);
}

Status addColumn(const Connection& db, const QString& table, const QString& column, const QString& type)
{
    const QString name = SqlDialect::ident(table);
    const QString def =
        AccessTableDefinition::sqlColumnDefinitions(column + QLatin1Char(' ') + type, db.engine());
    // Name and type are translated as one text, such as "TAGID LONG DEFAULT 0". The column is
    // therefore also checked by itself, so that a name with a blank or comma in it cannot pass as
    // part of the definition.
    if (name.isEmpty() || def.isEmpty() || !SqlDialect::isSafeIdentifier(column))
        return Error(-1, QStringLiteral("Invalid column definition: %1 %2").arg(column, type));
    return database().execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(name, def), db);
}

} // namespace vendrel::schema::steps
