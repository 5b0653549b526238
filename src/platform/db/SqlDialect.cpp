/*
 * Turns SQL written with bracketed names and TOP into text that SQLite and PostgreSQL accept, and
 * gives both engines number functions callable from that SQL. translate sends each bracketed name
 * through ident, which decides with the identifier and reserved-word checks whether it can be
 * written plain, must be quoted or is refused. The number parser and the pattern formatter are
 * plain C++ that SQLite reaches through callbacks, while PostgreSQL gets SQL functions stored in
 * the database. prepareConnection picks between the two and has to run before a statement uses
 * those functions.
 */
#include "platform/db/SqlDialect.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cmath>

namespace vendrel::SqlDialect {

// Works as an allow-list of ASCII letters, digits and underscore, so quotes, blanks, semicolons
// and accented letters are refused. Because a double quote can never pass, ident may wrap an
// accepted name in quotes without escaping it. Empty names and names over 128 characters fail too.
bool isSafeIdentifier(const QString& name, bool allowParens)
{
    if (name.isEmpty() || name.size() > 128) return false;
    for (QChar c : name) {
        const ushort u = c.unicode();
        const bool plain =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        if (plain) continue;
        if (allowParens && (u == '(' || u == ')')) continue;
        return false;
    }
    return true;
}

// The list is stored in upper case and the name is folded before the lookup, so "Order" and
// "ORDER" both match. A word added here must be in upper case or it is never found.
bool isReservedWord(const QString& name)
{
    static const QSet<QString> words{
        QStringLiteral("ALL"),          QStringLiteral("ANALYSE"),      QStringLiteral("ANALYZE"),
        QStringLiteral("AND"),          QStringLiteral("ANY"),          QStringLiteral("ARRAY"),
        QStringLiteral("AS"),           QStringLiteral("ASC"),          QStringLiteral("BINARY"),
        QStringLiteral("BOTH"),         QStringLiteral("CASE"),         QStringLiteral("CAST"),
        QStringLiteral("CHECK"),        QStringLiteral("COLLATE"),      QStringLiteral("COLUMN"),
        QStringLiteral("CONSTRAINT"),   QStringLiteral("CREATE"),       QStringLiteral("CROSS"),
        QStringLiteral("CURRENT_DATE"), QStringLiteral("CURRENT_TIME"), QStringLiteral("CURRENT_USER"),
        QStringLiteral("DEFAULT"),      QStringLiteral("DESC"),         QStringLiteral("DISTINCT"),
        QStringLiteral("DO"),           QStringLiteral("ELSE"),         QStringLiteral("END"),
        QStringLiteral("EXCEPT"),       QStringLiteral("FALSE"),        QStringLiteral("FETCH"),
        QStringLiteral("FOR"),          QStringLiteral("FOREIGN"),      QStringLiteral("FROM"),
        QStringLiteral("FULL"),         QStringLiteral("GRANT"),        QStringLiteral("GROUP"),
        QStringLiteral("HAVING"),       QStringLiteral("ILIKE"),        QStringLiteral("IN"),
        QStringLiteral("INNER"),        QStringLiteral("INTERSECT"),    QStringLiteral("INTO"),
        QStringLiteral("IS"),           QStringLiteral("ISNULL"),       QStringLiteral("JOIN"),
        QStringLiteral("LEADING"),      QStringLiteral("LEFT"),         QStringLiteral("LIKE"),
        QStringLiteral("LIMIT"),        QStringLiteral("NATURAL"),      QStringLiteral("NOT"),
        QStringLiteral("NOTNULL"),      QStringLiteral("NULL"),         QStringLiteral("OFFSET"),
        QStringLiteral("ON"),           QStringLiteral("ONLY"),         QStringLiteral("OR"),
        QStringLiteral("ORDER"),        QStringLiteral("OUTER"),        QStringLiteral("PRIMARY"),
        QStringLiteral("REFERENCES"),   QStringLiteral("RIGHT"),        QStringLiteral("SELECT"),
        QStringLiteral("SIMILAR"),      QStringLiteral("SOME"),         QStringLiteral("TABLE"),
        QStringLiteral("THEN"),         QStringLiteral("TO"),           QStringLiteral("TRAILING"),
        QStringLiteral("TRUE"),         QStringLiteral("UNION"),        QStringLiteral("UNIQUE"),
        QStringLiteral("USER"),         QStringLiteral("USING"),        QStringLiteral("WHEN"),
        QStringLiteral("WHERE"),        QStringLiteral("WINDOW"),       QStringLiteral("WITH")};
    return words.contains(name.toUpper());
}

// Returns an empty string for a name it refuses, so a caller has to test for that before building
// SQL with it. For example, Order becomes "order" in quotes, CUSTNO stays as it is, and PRICE(1)
// is quoted with its case kept.
QString ident(const QString& name)
{
    // A reserved word is quoted in its folded form, which both engines take
    // for the same column however the rest of the statement spells it.
    if (isSafeIdentifier(name, false) && isReservedWord(name))
        return QLatin1Char('"') + name.toLower() + QLatin1Char('"');
    if (isSafeIdentifier(name, false)) return name;
    if (isSafeIdentifier(name, true)) return QLatin1Char('"') + name + QLatin1Char('"');
    return QString();
}

// The leading blank lets the clause be appended straight to a statement: 10 gives " LIMIT 10".
QString limit(int n)
{
    return QStringLiteral(" LIMIT %1").arg(n);
}

// Copies the statement character by character, rewriting bracketed names on the way, then moves a
// leading TOP to the end as LIMIT. The result does not depend on the engine.
QString translate(const QString& sql, SqlEngine engine)
{
    Q_UNUSED(engine);
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside a quoted stretch everything is copied untouched, so brackets in a text literal
        // survive. A doubled quote ends the stretch and at once opens a new one, which leaves the
        // state right without special handling.
        if (!quote.isNull()) {
            out.append(c);
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out.append(c);
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = sql.indexOf(QLatin1Char(']'), i + 1);
            // A bracket with no closing partner, or around a name that ident refuses, falls
            // through and is copied as it stands.
            if (close > i) {
                const QString name = sql.mid(i + 1, close - i - 1);
                const QString id = ident(name);
                if (!id.isEmpty()) {
                    out.append(id);
                    i = close;
                    continue;
                }
            }
        }
        out.append(c);
    }
    // Anchored to the start of the statement, so a TOP inside a subquery is left alone.
    static const QRegularExpression top(QStringLiteral(R"(^\s*SELECT\s+(DISTINCT\s+)?TOP\s+(\d+)\s+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = top.match(out);
    if (m.hasMatch()) {
        QString rest = out.mid(m.capturedEnd());
        QString tail;
        // Trailing semicolons and blanks go first, since LIMIT must come before the end of the
        // statement: "SELECT TOP 5 NAME FROM T;" becomes "SELECT NAME FROM T LIMIT 5".
        while (rest.endsWith(QLatin1Char(';')) || rest.endsWith(QLatin1Char(' ')))
            rest.chop(1);
        out = QStringLiteral("SELECT ") + m.captured(1) + rest + limit(m.captured(2).toInt());
    }
    return out;
}

// BY DEFAULT lets an INSERT supply its own key value on PostgreSQL, as SQLite also allows.
QString autoIncrementKey(SqlEngine engine)
{
    return engine == SqlEngine::Postgres
               ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
               : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString blobType(SqlEngine engine)
{
    return engine == SqlEngine::Postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
}

// Blanks and tabs are dropped throughout, not just at the front, so "1 234.5 kg" gives 1234.5.
// Reading stops at the first character that cannot continue the number, including a second point
// or an exponent letter: "1e5" gives 1. Without any digit the result is 0.
double leadingNumberSkippingBlanks(const QString& text)
{
    QString s;
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) continue;
        s.append(c);
    }
    int i = 0;
    QString num;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) num.append(s[i++]);
    bool dot = false;
    bool digits = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            num.append(c);
            digits = true;
        } else if (c == QLatin1Char('.') && !dot) {
            num.append(c);
            dot = true;
        } else {
            break;
        }
    }
    if (!digits) return 0.0;
    return num.toDouble();
}

// Only the counts of 0 and #, the first point and a comma before it shape the result. With
// "#,##0.00", 1234.5 has two decimals and at least one whole digit, and comes out as "1,234.50".
QString formatNumberByPattern(double value, const QString& pattern)
{
    const int dotPos = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = dotPos >= 0 ? pattern.left(dotPos) : pattern;
    const QString fracPart = dotPos >= 0 ? pattern.mid(dotPos + 1) : QString();
    const int decimals = int(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const bool grouping = intPart.contains(QLatin1Char(','));
    const bool negative = value < 0;
    const double scale = std::pow(10.0, decimals);
    // Rounds halves away from zero by working on the absolute value. The tiny addition catches
    // products that land just below a half: 1.005 * 100 is slightly under 100.5, yet still gives
    // 1.01.
    const double rounded = std::floor(std::fabs(value) * scale + 0.5 + 1e-9) / scale;
    QString text = QString::number(rounded, 'f', decimals);
    QString ip = text.section(QLatin1Char('.'), 0, 0);
    QString fp = decimals > 0 ? text.section(QLatin1Char('.'), 1, 1) : QString();
    // A pattern without a 0 before the point shows no whole part for values below one: 0.5 with
    // "#.00" gives ".50".
    if (ip == QLatin1String("0") && minInt == 0) ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (grouping) {
        // Runs from right to left so that a comma already inserted does not shift the positions
        // still to come.
        for (int pos = ip.size() - 3; pos > 0; pos -= 3)
            ip.insert(pos, QLatin1Char(','));
    }
    // Optional decimals ("#") drop their trailing zeros.
    const int required = int(fracPart.count(QLatin1Char('0')));
    while (fp.size() > required && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    QString out = ip;
    if (!fp.isEmpty()) out += QLatin1Char('.') + fp;
    // The sign is tested against the rounded value, so -0.001 with "0.00" gives "0.00" and not
    // "-0.00".
    if (negative && rounded != 0.0) out.prepend(QLatin1Char('-'));
    return out;
}

namespace {

QString argText(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
}

// SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the byte array is gone
// once this returns.
void resultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void fnVal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, leadingNumberSkippingBlanks(argText(argv[0])));
}

// A Null value stays Null, while a Null pattern is read as an empty one and gives the rounded
// whole number.
void fnFormat(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, formatNumberByPattern(sqlite3_value_double(argv[0]), argText(argv[1])));
}

void installSqliteFunctions(QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    // The type name is checked before the cast below, because the driver's handle is an untyped
    // variant and another driver would hold a different pointer in it.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return;
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    if (!h) return;
    // The deterministic flag holds only while both callbacks depend on nothing but their
    // arguments.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(h, "VAL", 1, flags, nullptr, fnVal, nullptr, nullptr);
    sqlite3_create_function(h, "VBFORMAT", 2, flags, nullptr, fnFormat, nullptr, nullptr);
}

void installPostgresFunctions(QSqlDatabase& db)
{
    // Created once per database; a login without the right to create
    // functions simply works without them.
    static const char* const statements[] = {
        "CREATE OR REPLACE FUNCTION val(text) RETURNS double precision AS $$ "
        "SELECT COALESCE(NULLIF(substring(regexp_replace($1, '\\s', '', 'g') from '^[-+]?[0-9]*\\.?[0-9]+'), "
        "'')::double precision, 0) $$ LANGUAGE sql IMMUTABLE",
        "CREATE OR REPLACE FUNCTION val(numeric) RETURNS double precision AS $$ SELECT $1::double precision "
        "$$ "
        "LANGUAGE sql IMMUTABLE",
        "CREATE OR REPLACE FUNCTION instr(text, text) RETURNS integer AS $$ SELECT strpos($1, $2) $$ "
        "LANGUAGE sql IMMUTABLE",
        "CREATE OR REPLACE FUNCTION vbformat(double precision, text) RETURNS text AS $$ "
        "SELECT CASE WHEN position('.' in $2) > 0 THEN "
        "trim(to_char(round($1::numeric, length($2) - position('.' in $2)), "
        "replace(replace(replace(split_part($2, '.', 1), ',', ''), '#', '9'), '0', '0') || '.' || "
        "repeat('0', length($2) - position('.' in $2)))) "
        "ELSE lpad(round($1::numeric)::bigint::text, length(replace($2, ',', '')), '0') END $$ "
        "LANGUAGE sql IMMUTABLE",
    };
    // vbformat is created last, so finding it means the earlier statements have already been run.
    // A changed function body therefore does not reach a database that already has vbformat.
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT 1 FROM pg_proc WHERE proname = 'vbformat'")) && probe.next())
        return;
    for (const char* s : statements) {
        QSqlQuery q(db);
        q.exec(QString::fromLatin1(s));
    }
}

} // namespace

// Needs an open connection. SQLite functions belong to a single connection, so each new one must
// pass through here, whereas the PostgreSQL functions stay in the database.
void prepareConnection(QSqlDatabase& db, SqlEngine engine)
{
    if (engine == SqlEngine::Sqlite)
        installSqliteFunctions(db);
    else if (engine == SqlEngine::Postgres)
        installPostgresFunctions(db);
}

} // namespace vendrel::SqlDialect
