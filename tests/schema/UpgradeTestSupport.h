#pragma once

// Helpers of the schema-check, driver and early-step tests.

#include "core/Database.h"
#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "schema/Chain2Support.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace vendrel::test::upgrade {

inline void exec(const Connection& c, const QString& sql, const QVariantList& params = {})
{
    execOk(c, sql, params);
}

// The first value of the first row; an invalid QVariant for no row, a null one for Null.
inline QVariant value(const Connection& c, const QString& sql, const QVariantList& params = {})
{
    return scalar(c, sql, params);
}

inline int rows(const Connection& c, const QString& sql, const QVariantList& params = {})
{
    return rowCount(c, sql, params);
}

inline int version(const Connection& c)
{
    return value(c, "SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0").toInt();
}

inline void setVersion(const Connection& c, int v)
{
    exec(c, "UPDATE T000MASTER SET CRIT1=? WHERE MSTID=610 AND ID=0", {v});
}

// A test database need not survive a power cut: SQLite skips its disk syncs.
inline void skipSync(const Connection& c)
{
    skipDiskSync(c);
}

// A T000MASTER row of one kind and number: how many there are, and the first's values.
struct Setting
{
    int count = 0;
    QString name, crit4, crit6, descr;
    double crit1 = 0, crit2 = 0, crit3 = 0;
    bool crit4Null = true;
};

inline Setting setting(const Connection& c, int mstid, int id)
{
    Setting s;
    auto rs = database().openRecordset(
        "SELECT NAME, CRIT1, CRIT2, CRIT3, CRIT4, CRIT6, DESCR FROM T000MASTER WHERE MSTID=? AND ID=?", c,
        {mstid, id});
    if (!rs) {
        ADD_FAILURE() << rs.error().description.toStdString();
        return s;
    }
    s.count = rs->recordCount();
    if (!rs->eof()) {
        s.name = rs->text("NAME");
        s.crit1 = rs->value("CRIT1").toDouble();
        s.crit2 = rs->value("CRIT2").toDouble();
        s.crit3 = rs->value("CRIT3").toDouble();
        s.crit4 = rs->text("CRIT4");
        s.crit4Null = rs->isNull("CRIT4");
        s.crit6 = rs->text("CRIT6");
        s.descr = rs->text("DESCR");
    }
    return s;
}

inline void putSetting(const Connection& c, int id, const QVariant& crit4,
                       const QString& name = "TEST SETTING")
{
    exec(c, "DELETE FROM T000MASTER WHERE MSTID=602 AND ID=?", {id});
    exec(
        c,
        "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3, CRIT4) VALUES (?, ?, 602, 0, 0, 0, ?)",
        {id, name, crit4});
}

// A database of either engine holding the version-10 base schema, installed as dataConnection.
class BaseDatabase
{
public:
    explicit BaseDatabase(SqlEngine engine) : db(engine)
    {
        if (!db.conn.isOpen()) return;
        skipSync(db.conn);
        status = schema::createBaseSchema(db.conn);
        runState().dataConnection = db.conn;
    }
    bool ok() const { return db.conn.isOpen() && status.ok(); }
    QString error() const { return db.conn.isOpen() ? status.error().description : db.error; }
    const Connection& conn() const { return db.conn; }

    EngineDatabase db;
    Status status;
};

} // namespace vendrel::test::upgrade
