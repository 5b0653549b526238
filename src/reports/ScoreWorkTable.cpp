#include "reports/ScoreWorkTable.h"

#include "platform/Errors.h"

#include "core/Database.h"
#include "core/SharedTableName.h"
#include "platform/db/AccessTableDefinition.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/TransactionGuard.h"

#include <utility>

namespace vendrel::reports {

namespace {

using Column = std::pair<QString, QString>; // name, Access type

// The stored table's columns, in its order (the question-response
// preparation copies rows by position: the twenty numeric subject columns
// at 31 to 50, the twenty question lists at 51 to 70).
const std::vector<Column>& columns()
{
    static const std::vector<Column> list = [] {
        std::vector<Column> c;
        const QString text = QStringLiteral("TEXT(255)");
        const QString number = QStringLiteral("DOUBLE");
        const QString whole = QStringLiteral("LONG");
        for (const char* n : {"STID", "STNAME", "FATHER", "ROLLNO", "CLASS"})
            c.emplace_back(QLatin1String(n), text);
        c.emplace_back(QStringLiteral("EXID"), whole);
        c.emplace_back(QStringLiteral("EXNM"), text);
        c.emplace_back(QStringLiteral("EXDT"), QStringLiteral("DATETIME"));
        c.emplace_back(QStringLiteral("DURATION"), number);
        c.emplace_back(QStringLiteral("QTYPE"), text);
        const auto perSubject = [&](const QString& pattern, const QString& type) {
            for (int n = 1; n <= SubjectPositions; ++n)
                c.emplace_back(pattern.arg(n), type);
        };
        perSubject(QStringLiteral("S%1NM"), text);
        perSubject(QStringLiteral("S%1MAX"), number);
        perSubject(QStringLiteral("S%1MIN"), number);
        perSubject(QStringLiteral("TOPIC%1"), text);
        for (int n = 1; n <= SubjectPositions; ++n) {
            c.emplace_back(QStringLiteral("QS%1MK").arg(n), QStringLiteral("DOUBLE DEFAULT 0"));
            for (const char* w : {"COR", "INC", "UNA"})
                c.emplace_back(QStringLiteral("QS%1%2").arg(n).arg(QLatin1String(w)),
                               QStringLiteral("LONG DEFAULT 0"));
        }
        for (int n = 1; n <= SubjectPositions; ++n)
            for (const char* w : {"CORIDS", "INCORIDS", "LEFTIDS", "CANC"})
                c.emplace_back(QStringLiteral("QS%1%2").arg(n).arg(QLatin1String(w)), QStringLiteral("MEMO"));
        c.emplace_back(QStringLiteral("ALLEXCOUNT"), whole);
        perSubject(QStringLiteral("QS%1CAN"), QStringLiteral("LONG DEFAULT 0"));
        perSubject(QStringLiteral("S%1MK"), number);
        c.emplace_back(QStringLiteral("EXMK"), number);
        c.emplace_back(QStringLiteral("ALLEXMK"), number);
        c.emplace_back(QStringLiteral("EXSTCOUNT"), whole);
        perSubject(QStringLiteral("S%1GMAX"), number);
        perSubject(QStringLiteral("S%1GMIN"), number);
        perSubject(QStringLiteral("S%1AVG"), number);
        for (const char* n : {"EXGMAX", "EXGMIN", "EXAVG"})
            c.emplace_back(QLatin1String(n), number);
        for (const char* n : {"CLASSEXRNK", "EXRNK", "CLASSRNK", "FINRNK"})
            c.emplace_back(QLatin1String(n), whole);
        c.emplace_back(QStringLiteral("PHONE"), text);
        return c;
    }();
    return list;
}

QVariant rankValue(const std::optional<int>& rank)
{
    return rank ? QVariant(*rank) : QVariant();
}

// SQLite looks every bound value of a statement up by its number, which
// grows with the square of the values, so it takes one row at a time
// through one prepared statement.
QString insertStatement()
{
    return QStringLiteral("INSERT INTO TMPOMR (%1) VALUES (%2)")
        .arg(ScoreWorkTable::columnNames().join(QLatin1Char(',')),
             QStringList(int(columns().size()), QStringLiteral("?")).join(QLatin1Char(',')));
}

// The server parses thousands of bound values of one statement slowly, but
// an array value quickly: it takes one array per column for many rows at
// once ("INSERT ... SELECT * FROM unnest(CAST(? AS INTEGER[]), ...)"). The
// arrays are bound values like any other.
constexpr int ServerRowsPerStatement = 1000;

QString serverInsertStatement(SqlEngine engine)
{
    QStringList arrays;
    for (const Column& c : columns()) {
        const QString type = c.second.section(QStringLiteral(" DEFAULT"), 0, 0);
        arrays << QStringLiteral("CAST(? AS %1[])").arg(AccessTableDefinition::sqlColumnType(type, engine));
    }
    return QStringLiteral("INSERT INTO TMPOMR (%1) SELECT * FROM unnest(%2)")
        .arg(ScoreWorkTable::columnNames().join(QLatin1Char(',')), arrays.join(QLatin1Char(',')));
}

// One element of an array value: NULL, or the value in double quotes with
// its quotes and backslashes escaped.
void appendArrayElement(QString& array, const QVariant& value)
{
    if (array.size() > 1) array += QLatin1Char(',');
    if (value.isNull()) {
        array += QStringLiteral("NULL");
        return;
    }
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double:
        text = QString::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QDate:
        text = value.toDate().toString(Qt::ISODate);
        break;
    default:
        text = value.toString();
    }
    array += QLatin1Char('"');
    for (QChar ch : text) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\')) array += QLatin1Char('\\');
        array += ch;
    }
    array += QLatin1Char('"');
}

Status appendOnServer(const Connection& db, const std::vector<ScoreWorkRow>& rows)
{
    BulkStatement insert(db, serverInsertStatement(db.engine()));
    if (!insert.failure()) return insert.failure();
    const int columnCount = int(columns().size());
    for (size_t first = 0; first < rows.size(); first += ServerRowsPerStatement) {
        const size_t end = std::min(rows.size(), first + ServerRowsPerStatement);
        std::vector<QString> arrays(size_t(columnCount), QStringLiteral("{"));
        for (size_t i = first; i < end; ++i) {
            const QVariantList values = ScoreWorkTable::rowValues(rows[i]);
            for (int c = 0; c < columnCount; ++c)
                appendArrayElement(arrays[size_t(c)], values[c]);
        }
        QVariantList values;
        values.reserve(columnCount);
        for (QString& a : arrays) {
            a += QLatin1Char('}');
            values << a;
        }
        if (Status st = insert.run(values); !st) return st;
    }
    return {};
}

Status appendOnSqlite(const Connection& db, const std::vector<ScoreWorkRow>& rows)
{
    if (rows.empty()) return {};
    BulkStatement insert(db, insertStatement());
    for (const ScoreWorkRow& row : rows)
        if (Status st = insert.run(ScoreWorkTable::rowValues(row)); !st) return st;
    return {};
}

} // namespace

const QStringList& ScoreWorkTable::columnNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Column& c : columns())
            n << c.first;
        return n;
    }();
    return names;
}

QVariantList ScoreWorkTable::rowValues(const ScoreWorkRow& r)
{
    QVariantList v;
    v.reserve(int(columns().size()));
    v << r.candidateId << r.name << r.father << r.rollNumber << r.group << r.testId << r.testName
      << r.testDate << r.duration << r.schemeName;
    for (const SubjectColumns& s : r.subjects)
        v << s.name;
    for (const SubjectColumns& s : r.subjects)
        v << s.maxMarks;
    for (const SubjectColumns& s : r.subjects)
        v << s.minMarks;
    for (const SubjectColumns& s : r.subjects)
        v << s.note;
    for (const SubjectColumns& s : r.subjects)
        v << s.marks << s.right << s.wrong << s.left;
    for (const SubjectColumns& s : r.subjects)
        v << s.rightList << s.wrongList << s.leftList << s.cancelledList;
    v << r.candidateCount;
    for (const SubjectColumns& s : r.subjects)
        v << s.cancelled;
    for (const SubjectColumns& s : r.subjects)
        v << s.testMarks;
    v << r.testTotal << r.allTestsTotal << r.testCandidateCount;
    for (const SubjectColumns& s : r.subjects)
        v << s.highest;
    for (const SubjectColumns& s : r.subjects)
        v << s.lowest;
    for (const SubjectColumns& s : r.subjects)
        v << s.mean;
    v << r.testHighest << r.testLowest << r.testMean;
    v << rankValue(r.groupTestRank) << rankValue(r.testRank) << rankValue(r.groupRank)
      << rankValue(r.finalRank);
    v << r.phone;
    return v;
}

namespace {

// The column definitions of the table in the connection's SQL; empty when
// they cannot be written.
QString sqlColumnDefinitions(const Connection& db)
{
    QStringList definitions;
    for (const Column& c : columns())
        definitions << c.first + QLatin1Char(' ') + c.second;
    return AccessTableDefinition::sqlColumnDefinitions(definitions.join(QStringLiteral(", ")), db.engine());
}

} // namespace

Status ScoreWorkTable::makeCopyTableWhenMissing(const Connection& db)
{
    Status failure;
    if (database().tableExists(QStringLiteral("TMPOMR1"), db, &failure)) return {};
    if (!failure.ok()) return failure;
    const QString sqlDefinitions = sqlColumnDefinitions(db);
    if (sqlDefinitions.isEmpty()) return Error(-1, QStringLiteral("The score work table cannot be defined."));
    // The question lists are long text (MEMO) already in this definition.
    return database().execute(QStringLiteral("CREATE TABLE TMPOMR1 (%1)").arg(sqlDefinitions), db);
}

Status ScoreWorkTable::prepare(const Connection& db)
{
    // A server connection dropped since its last use is opened again here.
    if (Status ready = readyForUse(db); !ready)
        return errors::isServerLoss(ready.error())
                   ? ready.error()
                   : Error(-1, QStringLiteral("The data database is not open."));
    const QString sqlDefinitions = sqlColumnDefinitions(db);
    if (sqlDefinitions.isEmpty()) return Error(-1, QStringLiteral("The score work table cannot be defined."));
    auto existing = database().query(
        db.isServer() ? QStringLiteral("SELECT to_regclass('pg_temp.tmpomr') IS NOT NULL")
                      : QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE type='table' AND "
                                       "UPPER(name)='TMPOMR'"),
        db);
    if (!existing) return existing.error();
    if (!existing->eof() && existing->value(0).toBool()) return {};
    // Temporary tables are found before the data database's own on both
    // engines, so every statement that names TMPOMR on this connection
    // reaches this one.
    return database().execute(QStringLiteral("CREATE TEMPORARY TABLE TMPOMR (%1)").arg(sqlDefinitions), db);
}

Status ScoreWorkTable::clear(const Connection& db)
{
    if (Status st = prepare(db); !st) return st;
    return database().execute(QStringLiteral("DELETE FROM TMPOMR"), db);
}

Status ScoreWorkTable::append(const Connection& db, const std::vector<ScoreWorkRow>& rows)
{
    if (Status st = prepare(db); !st) return st;
    // The query outlives the rollback of a failed write: the server cannot
    // free a prepared statement inside a transaction that has failed.
    TransactionGuard guard(db);
    if (!guard.active()) return guard.error();
    const Status written = db.isServer() ? appendOnServer(db, rows) : appendOnSqlite(db, rows);
    if (!written) {
        guard.rollback();
        return written;
    }
    if (!guard.commit()) return guard.error();
    return {};
}

Status ScoreWorkTable::copyToDataDatabase(const Connection& db)
{
    // The connection's temporary table hides the shared one, so the shared
    // one is named with its schema.
    auto found = sharedTableName(db, QLatin1String(TableName));
    if (!found) return found.error();
    if (found->isEmpty()) return {};
    const QString shared = *found;
    const QString names = columnNames().join(QStringLiteral(", "));
    if (Status st = database().execute(QStringLiteral("DELETE FROM %1").arg(shared), db); !st) return st;
    const QString own = db.isServer() ? QStringLiteral("pg_temp.TMPOMR") : QStringLiteral("temp.TMPOMR");
    return database().execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(shared, names, own),
                              db);
}

} // namespace vendrel::reports
