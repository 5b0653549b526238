#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace vendrel {

// One statement run or read many times over (a million rows of a value
// database, the rows of every sheet of a batch). On SQLite it goes straight
// to the engine's prepared statement, which takes a fraction of the time of
// the driver's per-row binding; on the server it is an ordinary prepared
// query. The statement is written as for Database::execute (it is
// translated for the engine); it runs inside whatever transaction the
// connection has open, with no savepoint of its own.
class BulkStatement
{
public:
    BulkStatement(const Connection& db, const QString& sql);
    ~BulkStatement();
    BulkStatement(const BulkStatement&) = delete;
    BulkStatement& operator=(const BulkStatement&) = delete;

    // Binds the values (whole numbers, doubles, texts, bytes, Null) to the
    // "?" placeholders in order and runs a statement that returns no rows.
    Status run(const QVariantList& values);

    // Binds the values and starts a query; next() then steps through its rows.
    Status start(const QVariantList& values);
    // A query of one number (COUNT, MAX): the first column of its first
    // row, nothing when it gives no row or NULL. The rows are read to the
    // end, so the statement is ready for its next use.
    Result<std::optional<qint64>> singleNumber(const QVariantList& values);

    // The next row; false at the end or on a failure (see failure()).
    bool next();
    // Ends a query before its last row, so that it holds no read lock.
    void finish();
    Status failure() const { return m_failure; }
    QString text(int column) const;
    // The text as UTF-8, without making a QString of it: valid until the
    // next row; a null view for Null, an empty one for empty text. Reading
    // millions of rows of a few distinct values, the caller converts each
    // distinct value once.
    QByteArrayView utf8(int column) const;
    qint64 number(int column) const;
    bool isNull(int column) const;
    // The value as the driver gives it for a query: a whole number, a
    // double, a text, bytes, or a Null.
    QVariant value(int column) const;

private:
    Status bind(const QVariantList& values);

    sqlite3_stmt* m_stmt = nullptr;
    void* m_handle = nullptr; // sqlite3*
    std::unique_ptr<QSqlQuery> m_query;
    Connection m_db;
    mutable std::vector<QByteArray> m_utf8; // the server's texts of the row, for utf8()
    Status m_prepared;                      // a statement that could not be prepared fails every use
    Status m_failure;                       // the last read's failure
};

// A function of the program's own that statements on one SQLite connection
// can call, for as long as the object lives. A statement that gives a
// million rows each values of its own asks the program for them as the
// engine steps through the table, instead of finding each row by its key.
// The file's own triggers and views cannot call it.
class SqliteFunction
{
public:
    // One call: its arguments and its result (Null unless set).
    class Call
    {
    public:
        qint64 number(int argument) const;
        void setNull();
        void setNumber(qint64 value);
        void setText(QByteArrayView utf8); // copied by the engine

    private:
        friend class SqliteFunction;
        Call(sqlite3_context* context, sqlite3_value** arguments) : m_context(context), m_arguments(arguments)
        {
        }
        sqlite3_context* m_context;
        sqlite3_value** m_arguments;
    };
    using Body = std::function<void(Call&)>;

    // Fails (status()) on a connection that is not SQLite's.
    SqliteFunction(const Connection& db, const QByteArray& name, int arguments, Body body);
    ~SqliteFunction();
    SqliteFunction(const SqliteFunction&) = delete;
    SqliteFunction& operator=(const SqliteFunction&) = delete;

    const Status& status() const { return m_status; }

private:
    static void call(sqlite3_context* context, int count, sqlite3_value** arguments);

    sqlite3* m_handle = nullptr;
    QByteArray m_name;
    int m_arguments = 0;
    Body m_body;
    Status m_status;
};

} // namespace vendrel
