/*
 * Translates Access column lists into SQL for SQLite or PostgreSQL, and rebuilds a SQLite table to
 * give one column a new type. Both jobs cut the text at its top-level commas, turn each piece into
 * tokens, and use typeEnd to separate a column's type from the constraints after it. The
 * translation parses the whole list before writing anything, because the form of an auto-numbered
 * column depends on the table's key constraints. It answers a piece it cannot translate with empty
 * text for the whole list, while the rebuild reports a Status and relies on its caller's
 * transaction to undo a half-finished run.
 */
#include "platform/db/AccessTableDefinition.h"

#include "platform/db/SqlDialect.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace vendrel {

namespace {

// ---- Access column definitions ----

// One lexical token of a column-definition text.
struct Token
{
    enum Kind
    {
        // Numbers are words too, with their sign and decimal point: -1 and 0.5 are one token each.
        Word,
        Bracketed,
        // Written between double quotes or backticks.
        Quoted,
        // The text keeps its apostrophes, so writing the token back yields the same literal.
        String,
        Punct
    } kind;
    QString text; // as written (for Bracketed and Quoted: the name inside)
};

// Returns false when a bracket, quote or string is left open; the tokens read before that point
// stay in the output list.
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
                    // A doubled apostrophe stands for one inside the literal, so 'it''s' is a
                    // single String token and the scan goes on past the pair.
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
        // A sign joins the word only when a digit follows. DEFAULT -1 therefore gives the two
        // words DEFAULT and -1, and render, which puts a space between tokens, does not pull the
        // sign away from its number.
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
    // Empty pieces are kept: "A INT," gives two parts, the second one empty, and an empty string
    // gives one empty part.
    QStringList parts;
    int depth = 0;
    QChar quote;
    int start = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            // A doubled quote needs no case of its own: in 'it''s' the second apostrophe ends the
            // quote and the third opens it again at once, so no comma can slip between them.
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

// Matches bare words only, so a column written as [CHECK] or "Primary" is not mistaken for a
// keyword.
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
    // The single spaces change the look but not the meaning: TEXT(50) comes back as TEXT ( 50 ),
    // which tokenizes the same way again.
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

// Words that can follow a column's name or type but are no type themselves. They let typeEnd
// notice that a column has no type, as in A NOT NULL.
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
    // Returning i unchanged is the sign for "no type here"; callers that need a type compare the
    // result with the index they passed in.
    if (i >= tokens.size() || tokens[i].kind != Token::Word || isConstraintWord(tokens[i])) return i;
    int j = i + 1;
    if (j < tokens.size() && isWord(tokens[i], "DOUBLE") && isWord(tokens[j], "PRECISION")) ++j;
    if (j < tokens.size() && tokens[j].kind == Token::Punct && tokens[j].text == QLatin1String("(")) {
        // Counts nesting so that the list ends at its own closing parenthesis. For DECIMAL(10,2)
        // NOT NULL, starting at DECIMAL, the result is the index of NOT.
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
    // Cuts the arguments off first, so COUNTER, counter(1,1) and the spaced COUNTER ( 1 , 1 ) that
    // render produces are all recognised.
    const QString w = typeText.trimmed().section(QLatin1Char('('), 0, 0).trimmed().toUpper();
    return w == QLatin1String("AUTOINCREMENT") || w == QLatin1String("COUNTER");
}

// The returned text already holds PRIMARY KEY when key is true, so a caller must remove any such
// clause of its own or the column would declare it twice.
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
    // Skips a leading CONSTRAINT and its name. When there is no PRIMARY KEY, the scan stops at the
    // last token, the += 2 below steps past the end, and the result is an empty list; UNIQUE or
    // CHECK constraints thus yield no columns.
    while (i + 1 < tokens.size() && !(isWord(tokens[i], "PRIMARY") && isWord(tokens[i + 1], "KEY")))
        ++i;
    for (i += 2; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Punct && t.text == QLatin1String(")")) break;
        // The opening parenthesis and the commas are Punct and drop out here, and sort directions
        // are not column names: (A ASC, B) gives A and B.
        if (t.kind != Token::Punct && !isWord(t, "ASC") && !isWord(t, "DESC")) cols << t.text.toUpper();
    }
    return cols;
}

// The first token decides, and only as a bare word, so a bracketed column name that equals one of
// these keywords still counts as a column.
bool isTableConstraint(const QList<Token>& tokens)
{
    if (tokens.isEmpty()) return false;
    const Token& t = tokens[0];
    return isWord(t, "CONSTRAINT") || isWord(t, "PRIMARY") || isWord(t, "UNIQUE") || isWord(t, "FOREIGN") ||
           isWord(t, "CHECK");
}

} // namespace

// ---- Column types ----

QString AccessTableDefinition::sqlColumnType(const QString& accessType, SqlEngine engine)
{
    QList<Token> tokens;
    if (!tokenize(accessType, &tokens) || tokens.isEmpty() || tokens[0].kind != Token::Word) return {};
    const int end = typeEnd(tokens, 0);
    // The text must be a type and nothing else; TEXT(50) NOT NULL is refused, so constraints have
    // to be split off before the call.
    if (end != tokens.size()) return {};
    const QString word = tokens[0].text.toUpper();
    QString args; // the parenthesised arguments, with the parentheses
    for (int i = 1; i < end; ++i) {
        if (isWord(tokens[i], "PRECISION")) continue;
        // Joined without spaces: the tokens of DECIMAL(10, 2) leave "(10,2)" here.
        args += tokens[i].text;
    }
    // Uses the written length when there is one, else the fallback: VARCHAR(50) stays as it is and
    // a bare VARCHAR becomes VARCHAR(255). A fallback of 0 means the base type without a length.
    auto sized = [&](const QString& base, int fallback) -> QString {
        if (args.isEmpty()) return fallback > 0 ? QStringLiteral("%1(%2)").arg(base).arg(fallback) : base;
        return base + args;
    };

    // A bare TEXT has no limit, but TEXT(50) must keep its own, hence the two results.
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
    // PostgreSQL has no one-byte integer, so the byte types share the two-byte one, which also
    // holds the unsigned range 0 to 255.
    if (word == QLatin1String("SHORT") || word == QLatin1String("SMALLINT") ||
        word == QLatin1String("INTEGER2") || word == QLatin1String("BYTE") ||
        word == QLatin1String("TINYINT") || word == QLatin1String("INTEGER1"))
        return QStringLiteral("SMALLINT");
    if (word == QLatin1String("BIGINT")) return QStringLiteral("BIGINT");
    // With only the type to go by, the column is taken to be the table's key. sqlColumnDefinitions
    // sees the whole table and calls autoNumberColumn itself.
    if (word == QLatin1String("AUTOINCREMENT") || word == QLatin1String("COUNTER"))
        return autoNumberColumn(engine, true);
    // Date-only and time-only columns get the full type too, as an Access date column stores both
    // parts in one value.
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
    // An unknown word gives empty text, which makes sqlColumnDefinitions give up on the whole
    // list.
    return {};
}

QString AccessTableDefinition::sqlColumnDefinitions(const QString& accessDefs, SqlEngine engine)
{
    const QStringList items = splitTopLevel(accessDefs);
    QList<QList<Token>> parsed;
    for (const QString& item : items) {
        QList<Token> tokens;
        // An empty piece, as a trailing comma leaves, also fails the list.
        if (!tokenize(item, &tokens) || tokens.isEmpty()) return {};
        parsed << tokens;
    }

    // An auto-numbered column that is the table's only key column takes the
    // key itself, so that SQLite numbers it.
    QSet<QString> autoKeyColumns;
    // Positions in parsed of the key constraints that move into their column; the output loop
    // below skips them. With ID COUNTER, CONSTRAINT PK PRIMARY KEY (ID), position 1 is dropped and
    // ID carries the key.
    QSet<int> droppedConstraints;
    for (int i = 0; i < parsed.size(); ++i) {
        if (!isTableConstraint(parsed[i])) continue;
        const QStringList pk = primaryKeyColumns(parsed[i]);
        // A key of several columns cannot move into one of them, so its constraint stays.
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
            // Leaving out CONSTRAINT and its name can use up all the tokens, so a constraint with
            // no body is refused here.
            if (from >= tokens.size() || !render(tokens, from, int(tokens.size()), &text)) return {};
            out << text;
            continue;
        }
        const QString name = nameOf(tokens[0], engine);
        if (name.isEmpty()) return {};
        const int te = typeEnd(tokens, 1);
        // The name is token 0 and the type starts at 1, so an end of 1 means that no type was
        // found.
        if (te == 1) return {};
        QString typeText;
        if (!render(tokens, 1, te, &typeText)) return {};
        // Access options with no meaning here.
        QList<Token> rest = tokens.mid(te);
        for (int k = 0; k + 1 < rest.size(); ++k) {
            if (isWord(rest[k], "WITH") &&
                (isWord(rest[k + 1], "COMPRESSION") || isWord(rest[k + 1], "COMP"))) {
                rest.remove(k, 2);
                // The next token has moved into position k; stepping back makes the loop look at
                // it as well.
                --k;
            }
        }
        QString type;
        if (isAutoNumber(typeText)) {
            bool ownKey = false;
            for (int k = 0; k + 1 < rest.size(); ++k) {
                if (isWord(rest[k], "PRIMARY") && isWord(rest[k + 1], "KEY")) {
                    // autoNumberColumn writes the clause itself, so the column's own copy has to
                    // go.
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
            // A column in a key of several columns gets a plain number type, because that key's
            // constraint is still written out and a table may have only one primary key.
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

int AccessTableDefinition::definitionCount(const QString& accessDefs)
{
    // Counts pieces without parsing them, so an empty string counts as one and a trailing comma
    // adds one.
    return int(splitTopLevel(accessDefs).size());
}

bool AccessTableDefinition::isAutoNumberType(const QString& accessType)
{
    return isAutoNumber(accessType);
}

namespace {

// Runs a query on the connection directly (no transaction of its own).
Status exec(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    if (!runQuery(q, sql, params)) return sqlError(q.lastError());
    return {};
}

} // namespace

// Runs several statements with no transaction of its own. After an error the scratch table may
// exist or the old table may be gone, so the caller must roll back.
Status AccessTableDefinition::rebuildSqliteColumn(const Connection& conn, const QString& tableName,
                                                  const QString& column, const QString& newType)
{
    QSqlQuery q(conn.database());
    if (!runQuery(q,
                  QStringLiteral(
                      "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                  {tableName}))
        return sqlError(q.lastError());
    if (!q.next()) {
        // next() returns false both for no row and for a failed read; only lastError tells them
        // apart.
        if (q.lastError().isValid()) return sqlError(q.lastError());
        return Error(-1, QStringLiteral("no such table: %1").arg(tableName));
    }
    // The name as the database stores it, whatever case the caller used. The tbl_name comparison
    // further down is case-sensitive and needs this spelling.
    const QString realName = q.value(0).toString();
    const QString createSql = q.value(1).toString();
    // Ends the read: SQLite refuses to drop a table while a SELECT on the same connection is still
    // open.
    q.finish();

    // The body between the first "(" after the table name and the last ")".
    QList<Token> head;
    int open = -1;
    {
        QChar quote;
        // Quoted stretches are skipped because a table name may itself contain a parenthesis, as
        // in "Items (old)".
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
    // Parentheses of type arguments and constraints close earlier, so the last one ends the body.
    const int close = int(createSql.lastIndexOf(QLatin1Char(')')));
    if (open < 0 || close <= open)
        return Error(-1, QStringLiteral("Cannot read the definition of %1").arg(realName));
    QStringList items = splitTopLevel(createSql.mid(open + 1, close - open - 1));
    bool found = false;
    // Only the matching column is rewritten; the other pieces keep their text and their place in
    // the list.
    for (QString& item : items) {
        QList<Token> tokens;
        if (!tokenize(item, &tokens) || tokens.isEmpty() || isTableConstraint(tokens)) continue;
        if (tokens[0].text.compare(column, Qt::CaseInsensitive) != 0) continue;
        // For a column without a type this is 1, so the new type goes in right after the name and
        // the rest is kept whole.
        const int te = typeEnd(tokens, 1);
        QString rest;
        QStringList restParts;
        for (int k = te; k < tokens.size(); ++k) {
            const Token& t = tokens[k];
            // Tokens hold such names without their delimiters, so quotes are put back; bracketed
            // and backticked names come out in double quotes.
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
    // Indexes that SQLite makes for UNIQUE and PRIMARY KEY have no sql text. They are left out
    // here because CREATE TABLE makes them again.
    if (!runQuery(q,
                  QStringLiteral(
                      "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = ? "
                      "AND sql IS NOT NULL"),
                  {realName}))
        return sqlError(q.lastError());
    while (q.next())
        extras << q.value(0).toString();
    if (q.lastError().isValid()) return sqlError(q.lastError());
    q.finish();

    const QString quoted = QLatin1Char('"') + realName + QLatin1Char('"');
    const QString scratch = QStringLiteral("\"vendrel_rebuild_%1\"").arg(realName);
    QStringList steps;
    // The order matters: the rows are copied before the old table is dropped, and the name must be
    // free before the rename. SELECT * matches columns by position, which holds because the new
    // definition keeps their order.
    steps << QStringLiteral("CREATE TABLE %1 (%2)").arg(scratch, items.join(QLatin1Char(',')))
          << QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(scratch, quoted)
          << QStringLiteral("DROP TABLE %1").arg(quoted)
          // Views naming the table stay as they are: the legacy rename leaves them alone.
          << QStringLiteral("PRAGMA legacy_alter_table = ON")
          << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(scratch, quoted)
          << QStringLiteral("PRAGMA legacy_alter_table = OFF");
    // These come last since their text names the real table, which exists again only after the
    // rename, and their own names are free only once the old table is gone.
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

} // namespace vendrel
