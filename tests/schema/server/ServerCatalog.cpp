/*
 * Reads a PostgreSQL schema back as text, so that a test can compare tables, or a whole schema
 * before and after a call, as plain strings. tableShape writes a table from the server's catalog
 * and expectedShape writes the same line format from an ExpectedTable, so a change to the format
 * of one must be made in the other. ServerSchema points its connection's search_path at a schema
 * of its own, and the catalog queries filter on current_schema() to see that schema alone. The
 * helpers after it send their statements through run, which reports a refusal as a test failure.
 */
#include "ServerCatalog.h"

#include "support/PgServer.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <QUuid>

#include <algorithm>

namespace vendrel::test {

namespace {

// ADD_FAILURE does not stop the test, and the caller still gets the failed query. Its next()
// returns false, so tableShape then gives an empty string and scalar an invalid value.
QSqlQuery run(const Connection& conn, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(conn.database());
    if (!runQuery(q, sql, params))
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q;
}

// Length counts for character varying alone; for other types the NULL length has become 0 and is
// ignored. A type not listed passes through unchanged, so it shows up as a difference in the
// comparison.
QString tSqlType(const QString& dataType, int length)
{
    if (dataType == "bigint") return "bigint";
    if (dataType == "double precision") return "float";
    if (dataType == "character varying") return QStringLiteral("nvarchar(%1)").arg(length);
    if (dataType == "text") return "nvarchar(max)";
    if (dataType == "timestamp without time zone") return "datetime";
    if (dataType == "bytea") return "image";
    return dataType;
}

// "'0'::character varying" -> "'0'" on a text column; "0" or "'0'::double precision" -> "0" on a number.
QString plainDefault(const QString& expr, bool textColumn)
{
    // Without a cast section returns the whole expression. Quotes stay on text columns, which
    // keeps the text '0' distinct from the number 0.
    QString d = expr.section("::", 0, 0);
    if (!textColumn && d.startsWith('\'') && d.endsWith('\'')) d = d.mid(1, d.size() - 2);
    return d;
}

} // namespace

ServerSchema::ServerSchema()
{
    PgServer& pg = PgServer::instance();
    if (!pg.ok()) {
        error = pg.error();
        return;
    }
    // One database for every test program of the run, made by the first that
    // needs it: making a database takes longer than a test.
    const QString database = "vendrel_server_tables";
    conn = pg.connect(database);
    if (!conn.isOpen()) {
        // CREATE DATABASE has to be sent from a connection to some existing database. The inner
        // block destroys the query before its connection is closed.
        Connection admin = pg.connect("postgres");
        {
            QSqlQuery q(admin.database());
            q.exec("CREATE DATABASE " + database); // another program may have made it meanwhile
        }
        admin.close();
        // This second attempt decides, not the result of CREATE DATABASE: it succeeds whichever
        // program made the database.
        conn = pg.connect(database);
    }
    if (!conn.isOpen()) {
        error = "cannot connect to " + database;
        return;
    }
    // "s_" and 16 hex digits make a lower-case name that needs no quoting in the statements below
    // and keeps programs sharing the database apart.
    m_name = "s_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
    // A failure here leaves the connection open but sets error, so ok() is false. The destructor
    // still runs its DROP, where IF EXISTS covers a schema that was never made.
    QSqlQuery q(conn.database());
    if (!q.exec("CREATE SCHEMA " + m_name) || !q.exec("SET search_path TO " + m_name))
        error = q.lastError().text();
}

ServerSchema::~ServerSchema()
{
    if (!conn.isOpen()) return;
    {
        QSqlQuery q(conn.database());
        q.exec("SET client_min_messages TO warning"); // no notice for every table dropped
        q.exec("DROP SCHEMA IF EXISTS " + m_name + " CASCADE");
    }
    conn.close();
}

QString storedName(const QString& name)
{
    // "PK_T609STUDENT" becomes "pk_t609student", while "TBLDATA_1234001(5)" stays as it is. Names
    // of keys and indexes contain the table's name, so its parentheses decide for them too.
    return name.contains('(') || name.contains(')') ? name : name.toLower();
}

std::string tableShape(const Connection& conn, const QString& fullName)
{
    const QString rel = storedName(fullName);
    QSqlQuery oidQuery =
        run(conn,
            "SELECT c.oid FROM pg_class c WHERE c.relname = ? AND c.relkind = 'r' "
            "AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())",
            {rel});
    if (!oidQuery.next()) return {};
    const QVariant oid = oidQuery.value(0);

    QStringList lines;
    // PostgreSQL gives a column default no name of its own, so the DF: part is read from the
    // column's comment through col_description.
    QSqlQuery cols =
        run(conn,
            "SELECT column_name, data_type, character_maximum_length, is_nullable, column_default, "
            "is_identity, identity_start, identity_increment, "
            "col_description(?::oid, ordinal_position::int) "
            "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ? "
            "ORDER BY ordinal_position",
            {oid, rel});
    while (cols.next()) {
        const QString dataType = cols.value(1).toString();
        const bool textColumn = dataType == "character varying" || dataType == "text";
        QString line = cols.value(0).toString() + ' ' + tSqlType(dataType, cols.value(2).toInt()) +
                       (cols.value(3).toString() == "YES" ? " null" : " notnull");
        if (cols.value(5).toString() == "YES")
            line +=
                QStringLiteral(" identity(%1,%2)").arg(cols.value(6).toString(), cols.value(7).toString());
        if (!cols.value(4).isNull()) line += " =" + plainDefault(cols.value(4).toString(), textColumn);
        if (!cols.value(8).isNull()) line += " DF:" + cols.value(8).toString();
        lines << line;
    }

    QStringList keys;
    // conkey holds column numbers in key order; WITH ORDINALITY carries that order into
    // string_agg, so a key on (a,b) differs from one on (b,a).
    QSqlQuery cons = run(conn,
                         "SELECT con.contype, con.conname, (SELECT string_agg(a.attname, ',' ORDER BY k.o) "
                         "FROM unnest(con.conkey) WITH ORDINALITY k(n, o) JOIN pg_attribute a "
                         "ON a.attrelid = con.conrelid AND a.attnum = k.n) "
                         "FROM pg_constraint con WHERE con.conrelid = ?::oid",
                         {oid});
    while (cons.next()) {
        const QString kind = cons.value(0).toString();
        // Any other kind keeps its letter in the label, so a constraint that no definition lists
        // makes the shapes differ.
        const QString label = kind == "p" ? "PK" : kind == "u" ? "UNIQUE" : "CONSTRAINT(" + kind + ")";
        keys << label + ' ' + cons.value(1).toString() + '(' + cons.value(2).toString() + ')';
    }
    // Primary keys and unique constraints have an index of their own, which NOT EXISTS leaves out
    // because the constraint is already listed above.
    QSqlQuery idx = run(conn,
                        "SELECT i.relname, x.indisunique, (SELECT string_agg(a.attname, ',' ORDER BY k.o) "
                        "FROM unnest(x.indkey::int2[]) WITH ORDINALITY k(n, o) JOIN pg_attribute a "
                        "ON a.attrelid = x.indrelid AND a.attnum = k.n) "
                        "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid WHERE x.indrelid = ?::oid "
                        "AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conindid = x.indexrelid)",
                        {oid});
    while (idx.next()) {
        keys << QString(idx.value(1).toBool() ? "UNIQUE INDEX " : "INDEX ") + idx.value(0).toString() + '(' +
                    idx.value(2).toString() + ')';
    }
    // The catalog returns keys in no fixed order, so both shapes sort them. Column lines stay
    // unsorted, since the column order is part of the shape.
    keys.sort();
    return (lines + keys).join('\n').toStdString();
}

// For fullName "T", the row "A,B float null =0/X" gives "a float null =0 DF:DF_T_X" and the same
// for b. Without "/X" the default names are DF_T_A and DF_T_B: the default's name keeps its case
// while the column is folded.
std::string expectedShape(const ExpectedTable& t, const QString& fullName)
{
    QStringList lines;
    for (const QString& row : t.rows) {
        // Fields are split at spaces, so neither a type nor a default may contain one.
        const QStringList f = row.split(' ', Qt::SkipEmptyParts);
        if (f.size() < 3) {
            ADD_FAILURE() << "malformed expected row " << row.toStdString();
            continue;
        }
        QString dflt, tag;
        if (f.size() > 3) {
            dflt = f[3].mid(1).section('/', 0, 0);
            tag = f[3].section('/', 1, 1);
        }
        for (const QString& name : f[0].split(',')) {
            QString line = name.toLower() + ' ' + f[1] + ' ';
            line += f[2] == "identity" ? "notnull identity(1,1)" : f[2];
            if (!dflt.isEmpty())
                line += " =" + dflt + " DF:DF_" + fullName + '_' + (tag.isEmpty() ? name : tag);
            lines << line;
        }
    }
    QStringList keys;
    if (!t.primaryKey.isEmpty())
        keys << "PK " + storedName("PK_" + fullName) + '(' + t.primaryKey.join(',').toLower() + ')';
    if (!t.unique.isEmpty())
        keys << "UNIQUE " + storedName("IX_" + fullName + "_UNIQUE") + '(' + t.unique.join(',').toLower() +
                    ')';
    for (const QString& ix : t.indexes) {
        // "TAG:COL" on table "T" gives "INDEX ix_t_tag(col)".
        keys << "INDEX " + storedName("IX_" + fullName + '_' + ix.section(':', 0, 0)) + '(' +
                    ix.section(':', 1, 1).toLower() + ')';
    }
    keys.sort();
    return (lines + keys).join('\n').toStdString();
}

const ExpectedTable& expectedTable(const QString& base)
{
    for (const auto* list : {&expectedMainTables(), &expectedReadDataTables(), &expectedOnlineDataTables(),
                             &expectedOnlineBaseTables()}) {
        for (const ExpectedTable& t : *list)
            if (t.base == base) return t;
    }
    static const ExpectedTable none;
    // An empty definition yields an empty shape, the same as tableShape gives for a missing table,
    // so this failure is what keeps a misspelt base from passing.
    ADD_FAILURE() << "no expected definition of " << base.toStdString();
    return none;
}

std::string relations(const Connection& conn)
{
    QStringList out;
    // Holds kinds and names only, such as "r t609student"; changed columns or rows do not show
    // here.
    QSqlQuery q = run(conn, "SELECT relkind::text || ' ' || relname FROM pg_class WHERE relnamespace = "
                            "(SELECT oid FROM pg_namespace WHERE nspname = current_schema()) ORDER BY 1");
    while (q.next())
        out << q.value(0).toString();
    return out.join('\n').toStdString();
}

std::string schemaSnapshot(const Connection& conn)
{
    std::string out;
    QSqlQuery q = run(conn, "SELECT relname FROM pg_class WHERE relkind = 'r' AND relnamespace = "
                            "(SELECT oid FROM pg_namespace WHERE nspname = current_schema()) ORDER BY 1");
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    for (const QString& t : tables) {
        // Quoted because a stored name may hold parentheses. Rows are counted but not read, so a
        // test that cares about values must query them itself.
        const QString quoted = '"' + t + '"';
        out += "== " + t.toStdString() +
               " rows=" + scalar(conn, "SELECT COUNT(*) FROM " + quoted).toString().toStdString() + '\n' +
               tableShape(conn, t) + '\n';
    }
    return out;
}

void exec(const Connection& conn, const QString& sql)
{
    run(conn, sql);
}

QVariant scalar(const Connection& conn, const QString& sql)
{
    QSqlQuery q = run(conn, sql);
    // A missing row gives an invalid value whose toInt() is 0, like a real count of 0; a refused
    // statement is told apart by the failure run records.
    return q.next() ? q.value(0) : QVariant();
}

} // namespace vendrel::test
