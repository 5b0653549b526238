#pragma once

#include "core/ProgramSettings.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Small building blocks of the upgrade steps. Every statement runs through
// Database::execute (the steps call it themselves too), so inside the
// driver's transaction it is a savepoint and its failure is handed back to
// the step.
// Hands a failed status back to the caller at once, so that a step reads as
// its list of statements.
#define STEP_TRY(expr)                                                                                       \
    do {                                                                                                     \
        if (Status s_ = (expr); !s_.ok()) return s_;                                                         \
    } while (0)

namespace vendrel::schema::steps {

// "DELETE FROM T000MASTER WHERE MSTID=<mstid> AND ID IN (<ids>)".
Status deleteRows(const Connection& db, int mstid, const QList<int>& ids);

// One row of T000MASTER as the upgrade steps write it.
struct MasterRow
{
    int mstid = 0;
    int id = 0;
    QString name;
    double crit1 = 0;
    double crit2 = 0;
    double crit3 = 0;
    QString valueColumn; // empty: no value column written
    QVariant value;      // the value of valueColumn
    std::optional<QString> crit6;
};

// Inserts a T000MASTER row (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3 and, when
// valueColumn is given, that column with value; CRIT6 when crit6 is given).
Status insertRow(const Connection& db, const MasterRow& row);

// Replaces the setting <mstid>/<id>: the delete of that row, then the
// insert with CRIT1 and CRIT3 0, CRIT2 as given and the value in valueColumn
// ("CRIT4" up to version 71, "DESCR" from 72 on).
Status replaceSetting(const Connection& db, int id, const QString& name, const QString& value, int crit2 = 0,
                      const QString& valueColumn = QStringLiteral("CRIT4"),
                      int mstid = settings::MasterSettingsId);

// "UPDATE T000MASTER SET NAME=<name> WHERE MSTID=602 AND ID=<id>".
Status renameSetting(const Connection& db, int id, const QString& name);

// The first column of the first row of a query: no value when there is no
// row; a null QVariant for a Null.
Result<std::optional<QVariant>> firstValue(const Connection& db, const QString& sql,
                                           const QVariantList& params = {});

// "ALTER TABLE <table> ALTER COLUMN <column> <type>" of the Access dialect.
Status alterColumn(const Connection& db, const QString& table, const QString& column, const QString& type);

// "CREATE TABLE <table>(<definitions>)" with Access column types.
Status createTable(const Connection& db, const QString& table, const QString& definitions);

// "ALTER TABLE <table> ADD COLUMN <column> <type>" with an Access column type
// (no existence test: a column that exists is the statement's failure).
Status addColumn(const Connection& db, const QString& table, const QString& column, const QString& type);

} // namespace vendrel::schema::steps
