#include "core/CMD.h"

#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vendrel {

namespace {

// ---- Access column definitions ----

// One lexical token of a column-definition text.
struct Token
{
    enum Kind
    {
        Word,
        Bracketed,
        Quoted,
        String,
        Punct
    } kind;
    QString text; // as written (for Bracketed and Quoted: the name inside)
};

bool tokenize(const QString& s, QList<Token>* out)
{
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const int end = int(s.indexOf(close, i + 1));
            if (end < 0) return false;
            out->append(
                {c == QLatin1Char('[') ? Token::Bracketed : Token::Quoted, s.mid(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            int j = i + 1;
            for (;;) {
                if (j >= n) return false;
                if (s[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out->append({Token::String, s.mid(i, j - i + 1)});
            i = j + 1;
            continue;
        }
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') ||
            ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i + 1 < n && s[i + 1].isDigit())) {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j] == QLatin1Char('.')))
                ++j;
            out->append({Token::Word, s.mid(i, j - i)});
            i = j;
            continue;
        }
        out->append({Token::Punct, QString(c)});
        ++i;
    }
    return true;
}

// Splits at the commas outside parentheses, brackets and quotes.
QStringList splitTopLevel(const QString& s)
{
    QStringList parts;
    int depth = 0;
    QChar quote;
    int start = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            quote = c;
        else if (c == QLatin1Char('['))
            quote = QLatin1Char(']');
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts << s.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << s.mid(start);
    return parts;
}

bool isWord(const Token& t, const char* word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A column name token as a definition writes it (empty for an unsafe name).
QString nameOf(const Token& t, SqlEngine engine)
{
    if (t.kind != Token::Word && t.kind != Token::Bracketed && t.kind != Token::Quoted) return QString();
    Q_UNUSED(engine);
    return SqlDialect::ident(t.text);
}

// Renders tokens back to SQL; names in brackets or quotes become checked identifiers.
bool render(const QList<Token>& tokens, int from, int to, QString* out)
{
    QStringList parts;
    for (int i = from; i < to; ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Bracketed || t.kind == Token::Quoted) {
            const QString id = SqlDialect::ident(t.text);
            if (id.isEmpty()) return false;
            parts << id;
        } else {
            parts << t.text;
        }
    }
    *out = parts.join(QLatin1Char(' '));
    return true;
}

const QStringList& constraintWords()
{
    static const QStringList words{
        QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"), QStringLiteral("NOT"),
        QStringLiteral("NULL"),       QStringLiteral("UNIQUE"),  QStringLiteral("CHECK"),
        QStringLiteral("DEFAULT"),    QStringLiteral("COLLATE"), QStringLiteral("REFERENCES"),
        QStringLiteral("GENERATED"),  QStringLiteral("AS"),      QStringLiteral("WITH"),
        QStringLiteral("IDENTITY")};
    return words;
}

bool isConstraintWord(const Token& t)
{
    return t.kind == Token::Word && constraintWords().contains(t.text.toUpper());
}

// The end (exclusive) of the type tokens that start at index i: a word,
// "PRECISION" after DOUBLE, and one parenthesised argument list.
int typeEnd(const QList<Token>& tokens, int i)
{
    if (i >= tokens.size() || tokens[i].kind != Token::Word || isConstraintWord(tokens[i])) return i;
    int j = i + 1;
    if (j < tokens.size() && isWord(tokens[i], "DOUBLE") && isWord(tokens[j], "PRECISION")) ++j;
    if (j < tokens.size() && tokens[j].kind == Token::Punct && tokens[j].text == QLatin1String("(")) {
        int depth = 0;
        for (; j < tokens.size(); ++j) {
            if (tokens[j].kind != Token::Punct) continue;
            if (tokens[j].text == QLatin1String("("))
                ++depth;
            else if (tokens[j].text == QLatin1String(")") && --depth == 0) {
                ++j;
                break;
            }
        }
    }
    return j;
}

bool isAutoNumber(const QString& typeText)
{
    const QString w = typeText.trimmed().section(QLatin1Char('('), 0, 0).trimmed().toUpper();
    return w == QLatin1String("AUTOINCREMENT") || w == QLatin1String("COUNTER");
}

QString autoNumberColumn(SqlEngine engine, bool key)
{
    if (engine == SqlEngine::Postgres)
        return key ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                   : QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY");
    // SQLite numbers only a key column of its own.
    return key ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("INTEGER");
}

// The columns of a "PRIMARY KEY (a, b)" table constraint, upper-cased.
QStringList primaryKeyColumns(const QList<Token>& tokens)
{
    QStringList cols;
    int i = 0;
    while (i + 1 < tokens.size() && !(isWord(tokens[i], "PRIMARY") && isWord(tokens[i + 1], "KEY")))
        ++i;
    for (i += 2; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Punct && t.text == QLatin1String(")")) break;
        if (t.kind != Token::Punct && !isWord(t, "ASC") && !isWord(t, "DESC")) cols << t.text.toUpper();
    }
    return cols;
}

bool isTableConstraint(const QList<Token>& tokens)
{
    if (tokens.isEmpty()) return false;
    const Token& t = tokens[0];
    return isWord(t, "CONSTRAINT") || isWord(t, "PRIMARY") || isWord(t, "UNIQUE") || isWord(t, "FOREIGN") ||
           isWord(t, "CHECK");
}

// ---- Messages and errors ----

Error fileNotFound()
{
    return Error(53, QStringLiteral("File not found"));
}

Error permissionDenied()
{
    return Error(70, QStringLiteral("Permission denied"));
}

// SQLite's busy, locked, permission and read-only results mean that
// another program holds the file.
Error fileError(const Error& e)
{
    switch (e.number) {
    case 3:   // SQLITE_PERM
    case 5:   // SQLITE_BUSY
    case 6:   // SQLITE_LOCKED
    case 8:   // SQLITE_READONLY
    case 517: // SQLITE_BUSY_SNAPSHOT
        return permissionDenied();
    default:
        return e;
    }
}

Error systemFileError(int err, const QString& what)
{
    if (err == EACCES || err == EPERM || err == EBUSY || err == EROFS) return permissionDenied();
    if (err == ENOENT) return Error(76, QStringLiteral("Path not found"));
    return Error(75, QStringLiteral("Path/File access error: %1 (%2)")
                         .arg(what, QString::fromLocal8Bit(std::strerror(err))));
}

// Removes a file; true when none is left.
bool removeFile(const QString& path)
{
    QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink()) return true;
    return QFile::remove(path);
}

// Writes a consistent copy of the SQLite file source to target (which must
// not exist) and checks the copy. A failed copy is removed again. A caller
// that holds the source's exclusive use lock passes markSourceInUse off.
Status checkedCopy(const QString& source, const QString& target, bool markSourceInUse = true)
{
    if (!QFileInfo(source).isFile()) return fileNotFound();
    Status result;
    {
        QString err;
        Connection src = Connection::openSqlite(source, &err, false, markSourceInUse);
        if (!src.isOpen()) return permissionDenied();
        QSqlQuery q(src.database());
        if (!runQuery(q, QStringLiteral("VACUUM INTO ?"), {target}))
            result = fileError(sqlError(q.lastError()));
        q.finish();
        src.close();
    }
    if (result.ok()) {
        QString err;
        Connection copy = Connection::openSqlite(target, &err, false, false);
        if (!copy.isOpen()) {
            result = Error(-1, err);
        } else {
            QSqlQuery q(copy.database());
            if (!runQuery(q, QStringLiteral("PRAGMA integrity_check")))
                result = sqlError(q.lastError());
            else if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
                result = Error(
                    -1, QStringLiteral("The copy failed its integrity check: %1").arg(q.value(0).toString()));
            q.finish();
            copy.close();
        }
    }
    if (!result.ok()) removeFile(target);
    return result;
}

// Moves from over to (atomically replacing it).
Status replaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return systemFileError(errno, to);
    return {};
}

QString failureText(const char* what, const Error& e)
{
    return QStringLiteral("%1\r[%2] %3").arg(QLatin1String(what)).arg(e.number).arg(e.description);
}

// Tells why a database file could not be copied: a missing source, a file
// held by another program, or anything else with its number.
void showCopyFailure(const Error& e, const QString& source, const char* deniedText, const char* failedCaption)
{
    if (e.number == 53)
        PlainMsgBox(QStringLiteral("Source File ") + source + QStringLiteral(" not found!"));
    else if (e.number == 70)
        PlainMsgBox(QLatin1String(deniedText));
    else
        PlainMsgBox(failureText(failedCaption, e));
}

} // namespace

// ---- Column types ----

QString CMD::sqlColumnType(const QString& accessType, SqlEngine engine)
{
    QList<Token> tokens;
    if (!tokenize(accessType, &tokens) || tokens.isEmpty() || tokens[0].kind != Token::Word) return {};
    const int end = typeEnd(tokens, 0);
    if (end != tokens.size()) return {};
    const QString word = tokens[0].text.toUpper();
    QString args; // the parenthesised arguments, with the parentheses
    for (int i = 1; i < end; ++i) {
        if (isWord(tokens[i], "PRECISION")) continue;
        args += tokens[i].text;
    }
    auto sized = [&](const QString& base, int fallback) -> QString {
        if (args.isEmpty()) return fallback > 0 ? QStringLiteral("%1(%2)").arg(base).arg(fallback) : base;
        return base + args;
    };

    if (word == QLatin1String("TEXT") || word == QLatin1String("NTEXT"))
        return args.isEmpty() ? QStringLiteral("TEXT") : sized(QStringLiteral("VARCHAR"), 0);
    if (word == QLatin1String("VARCHAR") || word == QLatin1String("NVARCHAR") ||
        word == QLatin1String("CHARACTER") || word == QLatin1String("STRING") ||
        word == QLatin1String("ALPHANUMERIC"))
        return sized(QStringLiteral("VARCHAR"), 255);
    if (word == QLatin1String("CHAR") || word == QLatin1String("NCHAR"))
        return sized(QStringLiteral("CHAR"), 1);
    if (word == QLatin1String("MEMO") || word == QLatin1String("LONGTEXT") ||
        word == QLatin1String("LONGCHAR") || word == QLatin1String("NOTE"))
        return QStringLiteral("TEXT");
    if (word == QLatin1String("IMAGE") || word == QLatin1String("LONGBINARY") ||
        word == QLatin1String("OLEOBJECT") || word == QLatin1String("GENERAL") ||
        word == QLatin1String("BINARY") || word == QLatin1String("VARBINARY") ||
        word == QLatin1String("BLOB") || word == QLatin1String("BYTEA"))
        return SqlDialect::blobType(engine);
    if (word == QLatin1String("SINGLE") || word == QLatin1String("REAL") || word == QLatin1String("FLOAT4") ||
        word == QLatin1String("IEEESINGLE"))
        return QStringLiteral("REAL");
    if (word == QLatin1String("DOUBLE") || word == QLatin1String("FLOAT") ||
        word == QLatin1String("FLOAT8") || word == QLatin1String("IEEEDOUBLE") ||
        word == QLatin1String("NUMBER"))
        return QStringLiteral("DOUBLE PRECISION");
    if (word == QLatin1String("LONG") || word == QLatin1String("INTEGER") || word == QLatin1String("INT") ||
        word == QLatin1String("INTEGER4"))
        return QStringLiteral("INTEGER");
    if (word == QLatin1String("SHORT") || word == QLatin1String("SMALLINT") ||
        word == QLatin1String("INTEGER2") || word == QLatin1String("BYTE") ||
        word == QLatin1String("TINYINT") || word == QLatin1String("INTEGER1"))
        return QStringLiteral("SMALLINT");
    if (word == QLatin1String("BIGINT")) return QStringLiteral("BIGINT");
    if (word == QLatin1String("AUTOINCREMENT") || word == QLatin1String("COUNTER"))
        return autoNumberColumn(engine, true);
    if (word == QLatin1String("DATETIME") || word == QLatin1String("DATE") || word == QLatin1String("TIME") ||
        word == QLatin1String("TIMESTAMP"))
        return QStringLiteral("TIMESTAMP");
    // Yes/No holds -1 and 0, which a boolean column would refuse.
    if (word == QLatin1String("YESNO") || word == QLatin1String("BIT") || word == QLatin1String("LOGICAL") ||
        word == QLatin1String("LOGICAL1") || word == QLatin1String("BOOLEAN"))
        return QStringLiteral("SMALLINT");
    if (word == QLatin1String("CURRENCY") || word == QLatin1String("MONEY"))
        return QStringLiteral("NUMERIC(19,4)");
    if (word == QLatin1String("DECIMAL") || word == QLatin1String("NUMERIC") || word == QLatin1String("DEC"))
        return QStringLiteral("NUMERIC") + (args.isEmpty() ? QStringLiteral("(18,0)") : args);
    if (word == QLatin1String("GUID") || word == QLatin1String("UNIQUEIDENTIFIER"))
        return QStringLiteral("VARCHAR(38)");
    return {};
}

QString CMD::sqlColumnDefinitions(const QString& accessDefs, SqlEngine engine)
{
    const QStringList items = splitTopLevel(accessDefs);
    QList<QList<Token>> parsed;
    for (const QString& item : items) {
        QList<Token> tokens;
        if (!tokenize(item, &tokens) || tokens.isEmpty()) return {};
        parsed << tokens;
    }

    // An auto-numbered column that is the table's only key column takes the
    // key itself, so that SQLite numbers it.
    QSet<QString> autoKeyColumns;
    QSet<int> droppedConstraints;
    for (int i = 0; i < parsed.size(); ++i) {
        if (!isTableConstraint(parsed[i])) continue;
        const QStringList pk = primaryKeyColumns(parsed[i]);
        if (pk.size() != 1) continue;
        for (const QList<Token>& col : std::as_const(parsed)) {
            if (isTableConstraint(col) || col.size() < 2 || col[0].text.toUpper() != pk[0]) continue;
            QString typeText;
            const int te = typeEnd(col, 1);
            render(col, 1, te, &typeText);
            if (isAutoNumber(typeText)) {
                autoKeyColumns.insert(pk[0]);
                droppedConstraints.insert(i);
            }
        }
    }

    QStringList out;
    for (int i = 0; i < parsed.size(); ++i) {
        const QList<Token>& tokens = parsed[i];
        if (isTableConstraint(tokens)) {
            if (droppedConstraints.contains(i)) continue;
            int from = 0;
            // Constraint names are one namespace per schema on the server;
            // let it name them after the table.
            if (engine == SqlEngine::Postgres && isWord(tokens[0], "CONSTRAINT")) from = 2;
            QString text;
            if (from >= tokens.size() || !render(tokens, from, int(tokens.size()), &text)) return {};
            out << text;
            continue;
        }
        const QString name = nameOf(tokens[0], engine);
        if (name.isEmpty()) return {};
        const int te = typeEnd(tokens, 1);
        if (te == 1) return {};
        QString typeText;
        if (!render(tokens, 1, te, &typeText)) return {};
        // Access options with no meaning here.
        QList<Token> rest = tokens.mid(te);
        for (int k = 0; k + 1 < rest.size(); ++k) {
            if (isWord(rest[k], "WITH") &&
                (isWord(rest[k + 1], "COMPRESSION") || isWord(rest[k + 1], "COMP"))) {
                rest.remove(k, 2);
                --k;
            }
        }
        QString type;
        if (isAutoNumber(typeText)) {
            bool ownKey = false;
            for (int k = 0; k + 1 < rest.size(); ++k) {
                if (isWord(rest[k], "PRIMARY") && isWord(rest[k + 1], "KEY")) {
                    rest.remove(k, 2);
                    ownKey = true;
                    break;
                }
            }
            const bool key = ownKey || autoKeyColumns.contains(tokens[0].text.toUpper());
            bool inOtherKey = false;
            for (const QList<Token>& c : std::as_const(parsed))
                if (isTableConstraint(c) && primaryKeyColumns(c).contains(tokens[0].text.toUpper()))
                    inOtherKey = true;
            type = autoNumberColumn(engine, key || !inOtherKey);
        } else {
            type = sqlColumnType(typeText, engine);
        }
        if (type.isEmpty()) return {};
        QString restText;
        if (!render(rest, 0, int(rest.size()), &restText)) return {};
        out << (name + QLatin1Char(' ') + type +
                (restText.isEmpty() ? QString() : QLatin1Char(' ') + restText));
    }
    return out.join(QStringLiteral(", "));
}

// ---- Schema helpers ----

std::optional<CMD::SchemaFailure> CMD::takeSchemaFailure()
{
    std::optional<SchemaFailure> f = std::move(m_schemaFailure);
    m_schemaFailure.reset();
    return f;
}

Status CMD::schemaFailure(const QString& procedure, const Error& error)
{
    // The first failure is the one that ends the run.
    if (!m_schemaFailure) m_schemaFailure = SchemaFailure{procedure, error};
    return error;
}

namespace {

Connection orData(const Connection& c)
{
    return c.isValid() ? c : runState().GCONN;
}

Error closedConnection()
{
    return Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
}

Error invalidName(const QString& name)
{
    return Error(-1, QStringLiteral("Invalid table or column name: %1").arg(name));
}

// Runs a query on the connection directly (no transaction of its own).
Status exec(const Connection& conn, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(conn.database());
    if (!runQuery(q, sql, params)) return sqlError(q.lastError());
    return {};
}

} // namespace

bool CMD::IsTableExists(const QString& sTABLE_NAME, const Connection& PCONN, Status* failure)
{
    const Connection conn = orData(PCONN);
    auto failed = [&](const Error& e) {
        const Status s = schemaFailure(QStringLiteral("IsTableExists"), e);
        if (failure) *failure = s;
        return false;
    };
    if (!conn.isOpen()) return failed(closedConnection());
    const QString sql =
        conn.isServer()
            ? QStringLiteral(
                  "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                  "AND lower(table_name) = lower(?)")
            : QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? "
                             "COLLATE NOCASE");
    QSqlQuery q(conn.database());
    if (!runQuery(q, sql, {sTABLE_NAME})) return failed(sqlError(q.lastError()));
    const bool found = q.next();
    if (failure) *failure = Status();
    return found;
}

bool CMD::IsColumnExists(const QString& sTABLE_NAME, const QString& sCOLUMN_NAME, const Connection& PCONN,
                         Status* failure)
{
    const Connection conn = orData(PCONN);
    auto failed = [&](const Error& e) {
        const Status s = schemaFailure(QStringLiteral("IsColumnExists"), e);
        if (failure) *failure = s;
        return false;
    };
    if (!conn.isOpen()) return failed(closedConnection());
    const QString table = SqlDialect::ident(sTABLE_NAME);
    if (table.isEmpty()) return failed(invalidName(sTABLE_NAME));
    QSqlQuery q(conn.database());
    if (!runQuery(q, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)))
        return failed(sqlError(q.lastError()));
    const QSqlRecord rec = q.record();
    const QString wanted = sCOLUMN_NAME.trimmed().toUpper();
    if (failure) *failure = Status();
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).toUpper() == wanted) return true;
    return false;
}

Status CMD::DropTable(const QString& sTABLE_NAME, const Connection& PCONN)
{
    const Connection conn = orData(PCONN);
    Status st;
    if (!IsTableExists(sTABLE_NAME, conn, &st)) return st;
    const QString table = SqlDialect::ident(sTABLE_NAME.trimmed());
    if (table.isEmpty()) return schemaFailure(QStringLiteral("DropTable"), invalidName(sTABLE_NAME));
    st = fCMDEXEC(QStringLiteral("DROP TABLE ") + table, conn);
    if (!st) return schemaFailure(QStringLiteral("DropTable"), st.error());
    return {};
}

Status CMD::AddColumn(const QString& sTABLE_NAME, const QString& sCOLUMN_NAME,
                      const QString& sCOLUMN_TYPE_SIZE, const Connection& PCONN)
{
    const Connection conn = orData(PCONN);
    Status st;
    const bool exists = IsColumnExists(sTABLE_NAME, sCOLUMN_NAME, conn, &st);
    if (!st) return st;
    if (exists) return {};
    const QString table = SqlDialect::ident(sTABLE_NAME);
    const QString text = sCOLUMN_NAME.trimmed() + QLatin1Char(' ') + sCOLUMN_TYPE_SIZE;
    const QString def = sqlColumnDefinitions(text, conn.engine());
    if (table.isEmpty() || def.isEmpty() || !SqlDialect::isSafeIdentifier(sCOLUMN_NAME.trimmed()) ||
        splitTopLevel(text).size() != 1)
        return schemaFailure(
            QStringLiteral("AddColumn"),
            Error(-1,
                  QStringLiteral("Invalid column definition: %1 %2").arg(sCOLUMN_NAME, sCOLUMN_TYPE_SIZE)));
    st = fCMDEXEC(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, def), conn);
    if (!st) return schemaFailure(QStringLiteral("AddColumn"), st.error());
    return {};
}

Status CMD::CreateTable(const QString& sTABLE_NAME, const QString& sCOLUMN_DEF, const Connection& PCONN)
{
    const Connection conn = orData(PCONN);
    Status st;
    if (IsTableExists(sTABLE_NAME, conn, &st) || !st) return st;
    const QString table = SqlDialect::ident(sTABLE_NAME);
    const QString defs = sqlColumnDefinitions(sCOLUMN_DEF, conn.engine());
    if (table.isEmpty() || defs.isEmpty())
        return schemaFailure(
            QStringLiteral("CreateTable"),
            Error(-1, QStringLiteral("Invalid table definition: %1 (%2)").arg(sTABLE_NAME, sCOLUMN_DEF)));
    st = fCMDEXEC(QStringLiteral(" CREATE TABLE %1( %2 )").arg(table, defs), conn);
    if (!st) return schemaFailure(QStringLiteral("CreateTable"), st.error());
    return {};
}

namespace {

// SQLite cannot change a column's type: the table is built again under a
// scratch name with the new type, filled, and put in place of the old one,
// with its indexes and triggers. The caller runs this inside a transaction.
Status rebuildSqliteColumn(const Connection& conn, const QString& tableName, const QString& column,
                           const QString& newType)
{
    QSqlQuery q(conn.database());
    if (!runQuery(q,
                  QStringLiteral(
                      "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                  {tableName}))
        return sqlError(q.lastError());
    if (!q.next()) return Error(-1, QStringLiteral("no such table: %1").arg(tableName));
    const QString realName = q.value(0).toString();
    const QString createSql = q.value(1).toString();
    q.finish();

    // The body between the first "(" after the table name and the last ")".
    QList<Token> head;
    int open = -1;
    {
        QChar quote;
        for (int i = 0; i < createSql.size(); ++i) {
            const QChar c = createSql[i];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char('['))
                quote = QLatin1Char(']');
            else if (c == QLatin1Char('(')) {
                open = i;
                break;
            }
        }
    }
    const int close = int(createSql.lastIndexOf(QLatin1Char(')')));
    if (open < 0 || close <= open)
        return Error(-1, QStringLiteral("Cannot read the definition of %1").arg(realName));
    QStringList items = splitTopLevel(createSql.mid(open + 1, close - open - 1));
    bool found = false;
    for (QString& item : items) {
        QList<Token> tokens;
        if (!tokenize(item, &tokens) || tokens.isEmpty() || isTableConstraint(tokens)) continue;
        if (tokens[0].text.compare(column, Qt::CaseInsensitive) != 0) continue;
        const int te = typeEnd(tokens, 1);
        QString rest;
        QStringList restParts;
        for (int k = te; k < tokens.size(); ++k) {
            const Token& t = tokens[k];
            restParts << (t.kind == Token::Quoted || t.kind == Token::Bracketed
                              ? QLatin1Char('"') + t.text + QLatin1Char('"')
                              : t.text);
        }
        const Token& nameTok = tokens[0];
        const QString name =
            nameTok.kind == Token::Word ? nameTok.text : QLatin1Char('"') + nameTok.text + QLatin1Char('"');
        item = name + QLatin1Char(' ') + newType +
               (restParts.isEmpty() ? QString() : QLatin1Char(' ') + restParts.join(QLatin1Char(' ')));
        found = true;
        break;
    }
    if (!found) return Error(-1, QStringLiteral("no such column: %1.%2").arg(realName, column));

    // Indexes and triggers go with the old table; they are made again afterwards.
    QStringList extras;
    if (!runQuery(q,
                  QStringLiteral(
                      "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = ? "
                      "AND sql IS NOT NULL"),
                  {realName}))
        return sqlError(q.lastError());
    while (q.next())
        extras << q.value(0).toString();
    q.finish();

    const QString quoted = QLatin1Char('"') + realName + QLatin1Char('"');
    const QString scratch = QStringLiteral("\"vendrel_rebuild_%1\"").arg(realName);
    QStringList steps;
    steps << QStringLiteral("CREATE TABLE %1 (%2)").arg(scratch, items.join(QLatin1Char(',')))
          << QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(scratch, quoted)
          << QStringLiteral("DROP TABLE %1").arg(quoted)
          // Views naming the table stay as they are: the legacy rename leaves them alone.
          << QStringLiteral("PRAGMA legacy_alter_table = ON")
          << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(scratch, quoted)
          << QStringLiteral("PRAGMA legacy_alter_table = OFF");
    steps << extras;
    for (const QString& sql : std::as_const(steps)) {
        const Status st = exec(conn, sql);
        if (!st) {
            exec(conn, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
            return st;
        }
    }
    return {};
}

} // namespace

Status CMD::AlterColumn(const QString& sTABLE_NAME, const QString& sCOLUMN_NAME,
                        const QString& sCOLUMN_TYPE_SIZE, const Connection& PCONN)
{
    Connection conn = orData(PCONN);
    if (!conn.isOpen()) return closedConnection();
    const QString table = SqlDialect::ident(sTABLE_NAME.trimmed());
    const QString column = SqlDialect::ident(sCOLUMN_NAME.trimmed());
    const QString type =
        isAutoNumber(sCOLUMN_TYPE_SIZE) ? QString() : sqlColumnType(sCOLUMN_TYPE_SIZE, conn.engine());
    if (table.isEmpty() || column.isEmpty() || type.isEmpty())
        return Error(-1, QStringLiteral("Invalid column change: %1.%2 %3")
                             .arg(sTABLE_NAME, sCOLUMN_NAME, sCOLUMN_TYPE_SIZE));
    if (conn.isServer())
        return fCMDEXEC(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING CAST(%2 AS %3)")
                            .arg(table, column, type),
                        conn);
    if (!conn.beginTransaction()) return sqlError(conn.database().lastError());
    const Status st = rebuildSqliteColumn(conn, sTABLE_NAME.trimmed(), sCOLUMN_NAME.trimmed(), type);
    if (!st) {
        conn.rollbackTransaction();
        return st;
    }
    if (!conn.commitTransaction()) {
        const Error e = sqlError(conn.database().lastError());
        if (conn.transactionDepth() == 0) conn.database().rollback();
        return e;
    }
    return {};
}

// ---- Database files ----

QString CMD::backupFileName(const QString& sDBNM, const QDate& day)
{
    return sDBNM + QLatin1Char(' ') + day.toString(QStringLiteral("yyyyMMdd")).trimmed() +
           QStringLiteral(".mdb");
}

bool CMD::dbCOMPACTREPAIR(const QString& SrcPATH, const QString& sDBNM, bool fMSG, const QString& dbPASSWORD,
                          bool UsePassword)
{
    // SQLite files carry no password; the arguments stay for the callers.
    Q_UNUSED(dbPASSWORD);
    Q_UNUSED(UsePassword);
    const QString folder = withSlash(SrcPATH.isEmpty() ? runState().GDATAPATH : SrcPATH);
    const QString name = sDBNM.isEmpty() ? runState().GDBNAME : sDBNM;
    const QString source = folder + name + QStringLiteral(".mdb");
    const QString temp = folder + name + QStringLiteral("CPBK.tmp");

    Status st;
    FileUseLock sole;
    if (!removeFile(temp))
        st = permissionDenied();
    else if (!QFileInfo(source).isFile())
        st = fileNotFound();
    if (st) {
        // Replacing a file that another connection still has open would send
        // that connection's later writes into the old, unlinked file.
        sole = FileUseLock::acquire(source, FileUseLock::Mode::Exclusive);
        if (!sole.held()) st = permissionDenied();
    }
    if (st) st = checkedCopy(source, temp, false);
    // The file is replaced only by a complete and checked copy.
    if (st) st = replaceFile(temp, source);
    sole.release();
    if (!st) {
        removeFile(temp);
        if (fMSG)
            showCopyFailure(st.error(), source, "Access Denied, Close all programs and try again",
                            "Compact and Repair failed!");
        return false;
    }
    if (fMSG) PlainMsgBox(QStringLiteral("Compact and Repair done successfully!"));
    return true;
}

bool CMD::dbBACKUP(const QString& SrcPATH, const QString& DstPATH, const QString& sDBNM, bool fMSG)
{
    if (SrcPATH.isEmpty() || DstPATH.isEmpty() || sDBNM.isEmpty()) return false;
    const QString source = withSlash(SrcPATH) + sDBNM + QStringLiteral(".mdb");
    const QString target = withSlash(DstPATH) + backupFileName(sDBNM, QDate::currentDate());
    const QString temp = target + QStringLiteral(".tmp");

    Status st;
    if (!QFileInfo(DstPATH).isDir()) {
        // One level only: a missing parent is a failure.
        const QString parent = QFileInfo(QDir::cleanPath(DstPATH)).path();
        if (!QFileInfo(parent).isDir())
            st = Error(76, QStringLiteral("Path not found"));
        else if (!QDir().mkdir(DstPATH))
            st = Error(75, QStringLiteral("Path/File access error"));
    }
    if (st && !removeFile(temp)) st = permissionDenied();
    if (st) st = checkedCopy(source, temp);
    // An earlier backup of the day is replaced only by a complete copy.
    if (st) st = replaceFile(temp, target);
    if (!st) {
        removeFile(temp);
        if (fMSG)
            showCopyFailure(st.error(), source, "Access Denied, Close all programs and try again.",
                            "Backup failed!");
        return false;
    }
    if (fMSG) PlainMsgBox(QStringLiteral("Backup done successfully at location\r\n") + target);
    return true;
}

Connection CMD::CreateAccessDB(const QString& DBNM, const QString& DBPATH, bool Overwrite,
                               const QString& PSWD)
{
    Q_UNUSED(PSWD);
    if (DBNM.isEmpty()) return {};
    const QString folder = DBPATH.isEmpty() ? runState().GDATAPATH : DBPATH;
    QString name = DBNM;
    if (name.right(4).toUpper() != QLatin1String(".MDB")) name += QStringLiteral(".mdb");
    QString path = withSlash(folder) + name;

    auto failed = [](const Error& e) {
        PlainMsgBox(QStringLiteral("Error %1\r%2").arg(e.number).arg(e.description));
        return Connection();
    };
    const bool exists = QFileInfo::exists(path);
    if (exists && Overwrite && !QFile::remove(path)) return failed(permissionDenied());
    if (!exists || Overwrite) {
        QString err;
        Connection created = Connection::openSqlite(path, &err, true);
        if (!created.isOpen()) return failed(Error(-2147467259, err));
        // Writes the file header, so that the new file is a database file from the start.
        QSqlQuery q(created.database());
        const bool ok = q.exec(QStringLiteral("PRAGMA user_version = 0"));
        const Error e = sqlError(q.lastError());
        q.finish();
        created.close();
        if (!ok) return failed(e);
    }
    QString noFolder, usr, pwd, errText;
    Connection c =
        fSETCONN(DbAccess, QString(), runState().GCONTRUE, noFolder, path, usr, pwd, true, errText);
    return runState().GCONTRUE ? c : Connection();
}

} // namespace vendrel
