/*
 * Sets up and inspects the T000MASTER settings table for the schema tests, and runs single upgrade
 * steps against it. The statement helpers go through database() and report a failed query as a
 * non-fatal test failure with a fallback result, so the test carries on and can show further
 * mismatches. T000MASTER must exist before putSetting or masterRow is used; createMasterTable
 * makes it. runLateStep calls one registered step directly, and the column helpers then read the
 * resulting schema back from either engine.
 */
#include "schema/Chain2Support.h"
#include "platform/db/AccessTableDefinition.h"
#include "platform/db/TransactionGuard.h"

#include "core/Database.h"
#include "schema/UpgradeStep.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace vendrel::test {

QString opts(const char* text)
{
    QString s = QString::fromUtf8(text);
    // Both replacements cover the whole text, so a test entry cannot hold a literal "!" or "^".
    // For example "3^1!4^0" becomes "3¡1¦4¡0".
    s.replace(QLatin1Char('!'), kBar);
    s.replace(QLatin1Char('^'), kMark);
    return s;
}

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

void execOk(const Connection& c, const QString& sql, const QVariantList& params)
{
    const Status st = database().execute(sql, c, params);
    if (!st) ADD_FAILURE() << sql.toStdString() << ": " << st.error().description.toStdString();
}

QVariant scalar(const Connection& c, const QString& sql, const QVariantList& params)
{
    auto rs = database().query(sql, c, params);
    if (!rs) {
        ADD_FAILURE() << sql.toStdString() << ": " << rs.error().description.toStdString();
        return {};
    }
    if (rs->eof()) return {};
    const QVariant v = rs->value(0);
    // A Null of whatever column type comes back as null text, the same type nullText() gives. It
    // stays distinct from the invalid QVariant returned for no row.
    return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : v;
}

int rowCount(const Connection& c, const QString& sql, const QVariantList& params)
{
    auto rs = database().openRecordset(sql, c, params);
    if (!rs) {
        ADD_FAILURE() << sql.toStdString() << ": " << rs.error().description.toStdString();
        // No real count is negative, so a comparison with an expected count fails as well.
        return -1;
    }
    return rs->recordCount();
}

MasterRow masterRow(const Connection& c, int mstid, int id)
{
    MasterRow row;
    auto rs = database().openRecordset(
        QStringLiteral("SELECT NAME, CRIT1, CRIT2, CRIT3, CRIT4, CRIT6, DESCR FROM T000MASTER "
                       "WHERE MSTID=? AND ID=?"),
        c, {mstid, id});
    if (!rs) {
        ADD_FAILURE() << rs.error().description.toStdString();
        return row;
    }
    // Without an ORDER BY, which of several matching rows fills the fields is left to the
    // database, so check that count is 1 before relying on them. With no row, the fields stay
    // invalid.
    row.count = rs->recordCount();
    if (!rs->eof()) {
        row.name = rs->value(QStringLiteral("NAME"));
        row.crit1 = rs->value(QStringLiteral("CRIT1"));
        row.crit2 = rs->value(QStringLiteral("CRIT2"));
        row.crit3 = rs->value(QStringLiteral("CRIT3"));
        row.crit4 = rs->value(QStringLiteral("CRIT4"));
        row.crit6 = rs->value(QStringLiteral("CRIT6"));
        row.descr = rs->value(QStringLiteral("DESCR"));
    }
    return row;
}

void skipDiskSync(const Connection& c)
{
    // SQLite keeps this setting per connection, so each new connection needs its own call.
    if (c.engine() == SqlEngine::Sqlite)
        QSqlQuery(c.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
}

void createMasterTable(const Connection& c)
{
    const QString defs = AccessTableDefinition::sqlColumnDefinitions(
        QStringLiteral(
            "ID LONG, NAME TEXT(255), MSTID LONG, CRIT1 DOUBLE, CRIT2 DOUBLE, CRIT3 DOUBLE, "
            "CRIT4 TEXT(255), CRIT5 TEXT(255), CRIT6 TEXT(255), DT1 DATETIME, DT2 DATETIME, DESCR MEMO"),
        c.engine());
    ASSERT_FALSE(defs.isEmpty());
    execOk(c, QStringLiteral("CREATE TABLE T000MASTER (%1)").arg(defs));
}

void putSetting(const Connection& c, int mstid, int id, const QString& name, const QVariant& descr)
{
    // The insert does not look for an existing row: in a table from createMasterTable, putting the
    // same number twice leaves two rows.
    execOk(c,
           QStringLiteral(
               "INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,DESCR) VALUES (?,?,?,0,0,0,?)"),
           {id, name, mstid, descr.isNull() ? QVariant(QMetaType::fromType<QString>()) : descr});
}

Status runLateStep(const Connection& c, int version)
{
    // Built on the first call and kept for the process, so the step pointer taken from it stays
    // valid.
    static const schema::StepTable table = [] {
        schema::StepTable t;
        schema::registerSteps59to94(t);
        schema::registerSteps95to119(t);
        return t;
    }();
    const schema::UpgradeStepFn* step = table.find(version);
    if (!step) return Error(-1, QStringLiteral("no step %1").arg(version));
    TransactionGuard tx(c);
    if (!tx.active()) return Error(-1, QStringLiteral("cannot begin a transaction"));
    const Status st = (*step)(c);
    // Leaving without a commit lets the guard undo what the step did.
    if (!st) return st;
    // Only the guard's own transaction may be open here. A step that ended it, or left a nested
    // one open, is reported as failed.
    if (c.transactionDepth() != 1) return Error(-1, QStringLiteral("the step left its transaction"));
    if (!tx.commit()) return Error(-1, QStringLiteral("commit failed"));
    return {};
}

QString columnTypeOf(const Connection& c, const QString& table, const QString& column)
{
    QSqlQuery q(c.database());
    if (c.isServer()) {
        q.prepare(QStringLiteral("SELECT data_type, character_maximum_length FROM information_schema.columns "
                                 "WHERE table_schema = current_schema() AND lower(table_name) = lower(?) "
                                 "AND lower(column_name) = lower(?)"));
        q.addBindValue(table);
        q.addBindValue(column);
        if (!q.exec() || !q.next()) return {};
        QString t = q.value(0).toString().toUpper();
        // A varchar column of length 255 gives "CHARACTER VARYING(255)"; a type without a length
        // gets no suffix.
        if (!q.value(1).isNull()) t += QStringLiteral("(%1)").arg(q.value(1).toInt());
        return t;
    }
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) return {};
    while (q.next())
        if (q.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            return q.value(2).toString().toUpper();
    return {};
}

QStringList columnsOf(const Connection& c, const QString& table)
{
    // PostgreSQL folds unquoted names to lower case, so the table has to be looked up that way.
    const QString name = c.isServer() ? table.toLower() : table;
    const QSqlRecord rec = c.database().record(name);
    QStringList out;
    for (int i = 0; i < rec.count(); ++i)
        out << rec.fieldName(i).toUpper();
    return out;
}

} // namespace vendrel::test
