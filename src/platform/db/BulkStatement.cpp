/*
 * Runs prepared statements over two paths and registers C++ callbacks as SQL functions. The
 * constructor picks the path: with a raw SQLite handle the statement is stepped through the C API,
 * otherwise a QSqlQuery does the work, and the other methods choose by whether m_query is set.
 * Reading goes start(), next() until false, then failure(), since false alone does not tell an
 * error from the end. Bound values pass through bind() on both paths. The SQLite path and
 * SqliteFunction keep only the raw handle, so the connection must stay open longer than they live.
 */
#include "platform/db/BulkStatement.h"

#include "platform/db/SqlDialect.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace vendrel {

namespace {

// The driver's variant holds the handle itself, so constData() points to a sqlite3*, hence the
// extra dereference. The type name is compared first because the cast is unchecked. A null result
// sends BulkStatement to QSqlQuery and makes SqliteFunction fail.
sqlite3* sqliteHandle(const Connection& db)
{
    if (db.engine() != SqlEngine::Sqlite) return nullptr;
    const QVariant v = db.database().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// The handle remembers only its latest call's error, so callers read it before they finalize or
// reset the statement.
Error engineError(sqlite3* handle)
{
    return Error(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)));
}

} // namespace

BulkStatement::BulkStatement(const Connection& db, const QString& statement)
{
    const QString sql = SqlDialect::translate(statement, db.engine());
    if (sqlite3* handle = sqliteHandle(db)) {
        m_handle = handle;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
            // Set in both: m_prepared makes bind() refuse, and m_failure makes next() return false
            // without touching a null statement.
            m_prepared = m_failure = engineError(handle);
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
        return;
    }
    m_db = db;
    m_query = std::make_unique<QSqlQuery>(db.database());
    // Rows are not cached, so a read can only go forward.
    m_query->setForwardOnly(true);
    if (!m_query->prepare(sql)) m_prepared = m_failure = statementError(m_query->lastError(), db);
}

BulkStatement::~BulkStatement()
{
    sqlite3_finalize(m_stmt);
}

// The list must cover all placeholders: on SQLite a reset keeps earlier bindings, so a shorter
// list would leave old values in the remaining places. A value too many is an error there.
Status BulkStatement::bind(const QVariantList& values)
{
    if (!m_prepared.ok()) return m_prepared;
    if (m_query) {
        for (int i = 0; i < values.size(); ++i)
            m_query->bindValue(i, values[i]);
        return {};
    }
    // The engine refuses to bind to a statement that is still being stepped.
    sqlite3_reset(m_stmt);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        int rc = SQLITE_OK;
        // A null text is NULL, as the driver binds it for every other statement.
        const bool nullText = (v.typeId() == QMetaType::QString && v.toString().isNull()) ||
                              (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull());
        if (v.isNull() || nullText) {
            // The engine counts placeholders from 1, the driver from 0: values[0] is parameter 1
            // here.
            rc = sqlite3_bind_null(m_stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                // The engine must copy the bytes, as the local array is gone before the statement
                // is stepped.
                rc = sqlite3_bind_blob64(m_stmt, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString s = v.toString();
                // The length is in bytes, not characters: "abc" gives 6.
                rc = sqlite3_bind_text16(m_stmt, i + 1, s.utf16(), int(s.size() * sizeof(char16_t)),
                                         SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK) return engineError(static_cast<sqlite3*>(m_handle));
    }
    return {};
}

// A failure is only returned, not kept in m_failure, so failure() tells of reads alone.
Status BulkStatement::run(const QVariantList& values)
{
    if (Status st = bind(values); !st) return st;
    if (m_query) return m_query->exec() ? Status() : Status(statementError(m_query->lastError(), m_db));
    const int rc = sqlite3_step(m_stmt);
    // A row is accepted too, but only this first step is made and the row is dropped.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const Error e = engineError(static_cast<sqlite3*>(m_handle));
        sqlite3_reset(m_stmt);
        return e;
    }
    sqlite3_reset(m_stmt);
    return {};
}

// On SQLite nothing runs yet: an error in execution shows at the first next(), through failure().
// The QSqlQuery path executes here and returns it at once.
Status BulkStatement::start(const QVariantList& values)
{
    if (Status st = bind(values); !st) return st;
    m_failure = {}; // a failed read before does not end this one
    if (m_query && !m_query->exec()) return statementError(m_query->lastError(), m_db);
    return {};
}

Result<std::optional<qint64>> BulkStatement::singleNumber(const QVariantList& values)
{
    if (Status started = start(values); !started) return started.error();
    std::optional<qint64> number;
    if (next() && !isNull(0)) number = this->number(0);
    while (next()) {
    }
    // Without this check a failed read would look like a query that gave no row.
    if (!m_failure) return m_failure.error();
    return number;
}

bool BulkStatement::next()
{
    if (!m_failure.ok()) return false;
    if (m_query) {
        if (m_query->next()) return true;
        // A connection lost without an error from the driver counts as a failure, or a cut-off
        // read would pass for a complete one.
        if (m_query->lastError().isValid() || !m_db.isOpen())
            m_failure = statementError(m_query->lastError(), m_db);
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) m_failure = engineError(static_cast<sqlite3*>(m_handle));
    // Releases the read at its end. A further next() would step the query from its first row
    // again, with the same values.
    sqlite3_reset(m_stmt);
    return false;
}

void BulkStatement::finish()
{
    if (m_query)
        m_query->finish();
    else if (m_stmt)
        sqlite3_reset(m_stmt);
}

QString BulkStatement::text(int column) const
{
    if (m_query) return m_query->value(column).toString();
    // The engine keeps texts as UTF-8: asking for UTF-16 would have it
    // convert into a buffer of its own for every value.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!t) return {};
    // Asked after sqlite3_column_text, so that it counts the UTF-8 bytes: "é" gives 2.
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (size == 0) return QString(0, QChar()); // empty, not null
    return QString::fromUtf8(t, size);
}

QByteArrayView BulkStatement::utf8(int column) const
{
    if (m_query) {
        const QVariant value = m_query->value(column);
        if (value.isNull()) return {};
        // One slot per column lets views of several columns live side by side; column 2 asked
        // first makes three slots. Growing the vector moves the arrays but not their heap bytes,
        // so earlier views hold.
        if (m_utf8.size() <= size_t(column)) m_utf8.resize(size_t(column) + 1);
        m_utf8[size_t(column)] = value.toString().toUtf8();
        const QByteArray& bytes = m_utf8[size_t(column)];
        return QByteArrayView(bytes.isNull() ? "" : bytes.constData(), bytes.size());
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!t) return {};
    return QByteArrayView(t, sqlite3_column_bytes(m_stmt, column));
}

// NULL reads as 0, so ask isNull() first where the difference matters.
qint64 BulkStatement::number(int column) const
{
    if (m_query) return m_query->value(column).toLongLong();
    return sqlite3_column_int64(m_stmt, column);
}

// Ask before text(), utf8() or number() on the same column: after a conversion the engine leaves
// the reported type undefined.
bool BulkStatement::isNull(int column) const
{
    if (m_query) return m_query->value(column).isNull();
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QVariant BulkStatement::value(int column) const
{
    if (m_query) return m_query->value(column);
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(m_stmt, column)));
    }
    case SQLITE_NULL:
        // A Null as the driver gives it: a null text.
        return QVariant(QMetaType::fromType<QString>());
    default:
        return QVariant(text(column));
    }
}

// Arguments count from 0, and the index is not checked against the registered number.
qint64 SqliteFunction::Call::number(int argument) const
{
    return sqlite3_value_int64(m_arguments[argument]);
}

void SqliteFunction::Call::setNull()
{
    sqlite3_result_null(m_context);
}

void SqliteFunction::Call::setNumber(qint64 value)
{
    sqlite3_result_int64(m_context, value);
}

void SqliteFunction::Call::setText(QByteArrayView utf8)
{
    // A null pointer would make the result NULL; a null view gives empty text instead, and
    // setNull() is the way to NULL.
    sqlite3_result_text64(m_context, utf8.isNull() ? "" : utf8.data(), sqlite3_uint64(utf8.size()),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
}

SqliteFunction::SqliteFunction(const Connection& db, const QByteArray& name, int arguments, Body body)
    : m_handle(sqliteHandle(db)), m_name(name), m_arguments(arguments), m_body(std::move(body))
{
    if (!m_handle) {
        m_status = Error(0, QStringLiteral("%1 needs an SQLite connection").arg(QString::fromLatin1(name)));
        return;
    }
    // The engine keeps this object's address and hands it to call(), so the object must not move.
    if (sqlite3_create_function_v2(m_handle, m_name.constData(), arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   this, &SqliteFunction::call, nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_status = engineError(m_handle);
        // Keeps the destructor from removing a function that was not registered here.
        m_handle = nullptr;
    }
}

SqliteFunction::~SqliteFunction()
{
    // Null callbacks remove the function; the name and argument count must match those registered.
    if (m_handle)
        sqlite3_create_function_v2(m_handle, m_name.constData(), m_arguments, SQLITE_UTF8, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
}

// Runs inside sqlite3_step, once per evaluation. The Call lives on the stack, so the body must not
// keep a reference to it.
void SqliteFunction::call(sqlite3_context* context, int, sqlite3_value** arguments)
{
    auto* self = static_cast<SqliteFunction*>(sqlite3_user_data(context));
    Call one(context, arguments);
    self->m_body(one);
}

} // namespace vendrel
