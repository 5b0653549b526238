#include "platform/db/OutsideDatabase.h"

#include "platform/RegularFile.h"
#include "platform/WholeFile.h"
#include "platform/db/FileUseLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryFile>

#include <vector>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include <sqlite3.h>

namespace vendrel {

Status keepFileCodeFromRunning(const Connection& db)
{
    if (db.engine() != SqlEngine::Sqlite) return {};
    const QVariant handle = db.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return Error(-1, QStringLiteral("The database connection gives no SQLite handle."));
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    if (!h) return Error(-1, QStringLiteral("The database connection is not open."));
    const std::pair<int, int> settings[] = {
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
    };
    for (const auto& [option, value] : settings)
        if (sqlite3_db_config(h, option, value, static_cast<int*>(nullptr)) != SQLITE_OK)
            return Error(-1,
                         QStringLiteral("The database connection cannot be made safe for an outside file: %1")
                             .arg(QString::fromUtf8(sqlite3_errmsg(h))));
    return {};
}

namespace {

// The tokens of an SQL text: its words upper-cased, every other character
// on its own, a literal text as ' and a quoted name as ", without comments
// or white space. A word CHECK is then the constraint's keyword, never a
// name or a text that holds it.
QStringList sqlTokens(const QString& sql)
{
    QStringList words;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    const auto skipTo = [&](QChar close) {
        for (++i; i < n; ++i) {
            if (sql[i] != close) continue;
            if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                ++i; // a doubled quote stands for itself
                continue;
            }
            break;
        }
        ++i;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            skipTo(c);
            words << QStringLiteral("'");
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            skipTo(c == QLatin1Char('[') ? QLatin1Char(']') : c);
            words << QStringLiteral("\"");
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < n &&
                   (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('_') || sql[i] == QLatin1Char('$')))
                ++i;
            words << sql.mid(start, i - start).toUpper();
        } else {
            if (!c.isSpace()) words << QString(c);
            ++i;
        }
    }
    return words;
}

// Whether the tokens (of sqlTokens) call a function: a word or quoted
// name before a bracket that is none of the keywords an expression puts there. A partial
// index or a CHECK constraint whose condition only compares its columns
// with values (as the program's own value databases have a partial index,
// and a marks file a limit on its marks) runs nothing of the file's.
bool callsAFunction(const QStringList& words)
{
    static const QStringList beforeBracket{
        QStringLiteral("WHERE"), QStringLiteral("AND"),  QStringLiteral("OR"),     QStringLiteral("NOT"),
        QStringLiteral("IN"),    QStringLiteral("IS"),   QStringLiteral("WHEN"),   QStringLiteral("THEN"),
        QStringLiteral("ELSE"),  QStringLiteral("CASE"), QStringLiteral("ON"),     QStringLiteral("BETWEEN"),
        QStringLiteral("LIKE"),  QStringLiteral("GLOB"), QStringLiteral("ESCAPE"), QStringLiteral("NULL"),
        QStringLiteral("CAST")};
    for (qsizetype w = 1; w < words.size(); ++w) {
        if (words[w] != QLatin1String("(")) continue;
        const QString& before = words[w - 1];
        const bool named =
            before == QLatin1String("\"") || before[0].isLetter() || before[0] == QLatin1Char('_');
        if (named && !beforeBracket.contains(before)) return true;
    }
    return false;
}

// The tokens inside the brackets that open at `open` (none when no bracket
// opens there), up to the one that closes them or the end.
QStringList bracketed(const QStringList& tokens, qsizetype open)
{
    if (open >= tokens.size() || tokens[open] != QLatin1String("(")) return {};
    int depth = 0;
    for (qsizetype t = open; t < tokens.size(); ++t) {
        if (tokens[t] == QLatin1String("("))
            ++depth;
        else if (tokens[t] == QLatin1String(")") && --depth == 0)
            return tokens.mid(open + 1, t - open - 1);
    }
    return tokens.mid(open + 1);
}

// Runs one statement that reads the schema; its rows, or why it failed.
Result<std::vector<QVariantList>> schemaRows(const Connection& db, const QString& sql,
                                             const QVariantList& params, int columns)
{
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    if (!runQuery(q, sql, params)) return sqlError(q.lastError());
    std::vector<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

Result<QStringList> codeInSchema(const Connection& db, const QString& schema)
{
    // Only the schema's records and the engine's own account of them are
    // read: nothing here evaluates an expression of the file.
    auto objects =
        schemaRows(db,
                   QStringLiteral("SELECT type, name, tbl_name, sql FROM \"%1\".sqlite_master ORDER BY rowid")
                       .arg(schema),
                   {}, 4);
    if (!objects) return objects.error();
    QStringList found;
    for (const QVariantList& object : *objects) {
        const QString type = object[0].toString(), name = object[1].toString(), sql = object[3].toString();
        if (type == QLatin1String("view") || type == QLatin1String("trigger")) {
            found << type + QLatin1Char(' ') + name;
            continue;
        }
        const QStringList words = sqlTokens(sql);
        if (type == QLatin1String("table")) {
            if (words.size() > 2 && words[1] == QLatin1String("VIRTUAL")) {
                // Its module's code answers every read; the columns cannot
                // even be listed without running it.
                found << QStringLiteral("virtual table ") + name;
                continue;
            }
            for (qsizetype w = 0; w < words.size(); ++w)
                if (words[w] == QLatin1String("CHECK") && callsAFunction(bracketed(words, w + 1))) {
                    found << QStringLiteral("CHECK constraint of table ") + name;
                    break;
                }
            // A default is computed for every row written without the column.
            for (qsizetype w = 0; w < words.size(); ++w)
                if (words[w] == QLatin1String("DEFAULT") && callsAFunction(bracketed(words, w + 1))) {
                    found << QStringLiteral("computed default of table ") + name;
                    break;
                }
            auto columns = schemaRows(db, QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?, ?)"),
                                      {name, schema}, 2);
            if (!columns) return columns.error();
            for (const QVariantList& column : *columns) {
                const int hidden = column[1].toInt();
                if (hidden == 2 || hidden == 3)
                    found << QStringLiteral("generated column %1.%2 (%3)")
                                 .arg(name, column[0].toString(),
                                      hidden == 2 ? QStringLiteral("VIRTUAL") : QStringLiteral("STORED"));
            }
        } else if (type == QLatin1String("index") && !sql.isEmpty()) {
            // An index on an expression computes it for every row written;
            // a partial index evaluates its WHERE.
            auto keys = schemaRows(
                db, QStringLiteral("SELECT cid FROM pragma_index_xinfo(?, ?) WHERE key = 1 AND cid = -2"),
                {name, schema}, 1);
            if (!keys) return keys.error();
            if (!keys->empty())
                found << QStringLiteral("expression index ") + name;
            else if (const qsizetype where = words.indexOf(QLatin1String("WHERE"));
                     where >= 0 && callsAFunction(words.mid(where)))
                found << QStringLiteral("partial index ") + name;
        }
    }
    return found;
}

Status refuseFileWithOwnCode(const Connection& db, const QString& schema, const QString& fileName)
{
    const Result<QStringList> code = codeInSchema(db, schema);
    if (!code)
        return Error(
            -1,
            QStringLiteral("%1 cannot be read as a database: %2").arg(fileName, code.error().description));
    const QStringList& found = *code;
    if (found.isEmpty()) return {};
    const int shown = 5;
    QString list = QStringList(found.mid(0, shown)).join(QStringLiteral(", "));
    if (found.size() > shown) list += QStringLiteral(" and %1 more").arg(found.size() - shown);
    return Error(-1,
                 QStringLiteral("%1 holds code of its own (%2), which would run when the program reads or "
                                "writes it: it is not used.")
                     .arg(fileName, list));
}

namespace {

const char* const databaseCompanions[] = {"-journal", "-wal"};

// Copies a regular file's bytes to a new file that only its owner can read
// (the copy of an operator's database may hold personal data); the source
// is only read.
Status copyRegularFile(const QString& from, const QString& to)
{
    QFile in;
    if (Status opened = openRegularFile(in, from); !opened) {
        if (fileKindOf(from) == FileKind::Missing)
            return Error(-1, QStringLiteral("%1 cannot be read: there is no such file").arg(from));
        return opened;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Error(-1, QStringLiteral("%1 cannot be copied to %2: %3").arg(from, to, out.errorString()));
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty()) {
        errno = 0;
        if (out.write(block) != block.size())
            return Error(
                -1, QStringLiteral("%1 cannot be copied to %2: %3").arg(from, to, writeFailureCause(out)));
    }
    if (in.error() != QFileDevice::NoError)
        return Error(-1, QStringLiteral("%1 cannot be read: %2").arg(from, in.errorString()));
    errno = 0;
    if (!out.flush())
        return Error(-1, QStringLiteral("%1 cannot be written: %2").arg(to, writeFailureCause(out)));
    return {};
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 |
           quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

// The page size a database header states (1 stands for 65536).
quint32 headerPageSize(const QByteArray& header)
{
    const quint32 size = quint32(quint8(header[16])) << 8 | quint8(header[17]);
    return size == 1 ? 65536 : size;
}

} // namespace

Status refuseForeignJournal(const QString& file)
{
    const QString journal = file + QStringLiteral("-journal");
    if (fileKindOf(journal) == FileKind::Missing) return {};
    if (Status regular = refuseSpecialFile(journal); !regular) return regular;
    const QString name = QFileInfo(file).fileName();
    const auto foreign = [&](const QString& why) {
        return Error(-1,
                     QStringLiteral("%1 has a journal beside it (%2) that is not its own: %3. SQLite would "
                                    "write it over the file, so the file is not opened. Remove or move "
                                    "the journal if the file is to be used as it stands.")
                         .arg(name, QFileInfo(journal).fileName(), why));
    };
    QFile in;
    if (Status opened = openRegularFile(in, journal); !opened) return opened;
    // The journal's header: its mark, the number of pages, the checksum's
    // start, the file's size before the change, the sector and page sizes.
    static const QByteArray journalMark("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    const QByteArray head = in.read(28);
    if (head.size() < 28 || !head.startsWith(journalMark)) return {}; // not hot: SQLite plays nothing back
    QFile db;
    if (Status opened = openRegularFile(db, file); !opened) return opened;
    const QByteArray dbHeader = db.read(100);
    // An empty file or one that is no database takes no journal; opening it fails on its own.
    if (dbHeader.size() < 100 || !dbHeader.startsWith(QByteArray("SQLite format 3\0", 16))) return {};
    const quint32 sectorSize = bigEndian32(head, 20);
    const quint32 pageSize = bigEndian32(head, 24);
    const quint32 pagesBefore = bigEndian32(head, 16);
    if (pageSize != headerPageSize(dbHeader))
        return foreign(QStringLiteral("its pages are of %1 bytes, the file's of %2")
                           .arg(pageSize)
                           .arg(headerPageSize(dbHeader)));
    if (sectorSize < 32 || sectorSize > 65536 || pageSize < 512 || pageSize > 65536)
        return foreign(QStringLiteral("its header is damaged"));
    // The first page as it was before the change, if the journal holds it:
    // the journal is a run of parts, each a header (one sector) followed by
    // its pages, as SQLite reads it back.
    QByteArray firstPage;
    const qint64 record = qint64(pageSize) + 8;
    const qint64 journalSize = in.size();
    for (qint64 part = 0; firstPage.isEmpty() && part + 28 <= journalSize;) {
        if (!in.seek(part) || in.read(8) != journalMark) break;
        const QByteArray count = in.read(4);
        if (count.size() < 4) break;
        qint64 pages = bigEndian32(count, 0);
        if (pages == 0xFFFFFFFF || (pages == 0 && part == 0))
            pages = (journalSize - part - sectorSize) / record;
        qint64 at = part + sectorSize;
        for (qint64 p = 0; p < pages && at + record <= journalSize; ++p, at += record) {
            if (!in.seek(at)) break;
            const QByteArray number = in.read(4);
            if (number.size() == 4 && bigEndian32(number, 0) == 1) {
                firstPage = in.read(pageSize);
                break;
            }
        }
        if (pages == 0) break;
        part = (at + sectorSize - 1) / sectorSize * sectorSize;
    }
    const quint32 now = bigEndian32(dbHeader, 24);
    if (firstPage.size() != qint64(pageSize)) {
        // The change had not reached the first page, which therefore still
        // states the file's size before it, as the journal's header does
        // (where the page states a size at all: it does once written by
        // SQLite 3.7 or later, which marks it valid with the change count).
        const bool sizeStated = bigEndian32(dbHeader, 92) == now;
        if (sizeStated && bigEndian32(dbHeader, 28) != pagesBefore)
            return foreign(QStringLiteral("it was written for a database of %1 pages, the file has %2")
                               .arg(pagesBefore)
                               .arg(bigEndian32(dbHeader, 28)));
        return {};
    }
    if (!firstPage.startsWith(QByteArray("SQLite format 3\0", 16)))
        return foreign(QStringLiteral("the first page it holds is no database header"));
    const quint32 before = bigEndian32(firstPage, 24);
    if (now == before) {
        // The change had not yet reached the first page: it is on the disk as the journal holds it.
        if (!db.seek(0) || db.read(pageSize) != firstPage)
            return foreign(QStringLiteral("it holds a first page other than the file's"));
        return {};
    }
    const auto same = [&](int at, int length) {
        return firstPage.mid(at, length) == dbHeader.mid(at, length);
    };
    // Page size, reserved bytes and payload fractions; the text encoding; the application.
    if (now != before + 1 || !same(16, 2) || !same(20, 4) || !same(56, 4) || !same(68, 4))
        return foreign(QStringLiteral("it was written for another database (change %1 of a file now at "
                                      "change %2)")
                           .arg(before)
                           .arg(now));
    return {};
}

void removeDatabaseFile(const QString& file)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

Status copyOutsideDatabaseFile(const QString& file, const QString& copy)
{
    removeDatabaseFile(copy);
    const QString name = QFileInfo(file).fileName();
    if (Status own = refuseForeignJournal(file); !own) return own;
    QStringList parts{QString()};
    for (const char* suffix : databaseCompanions)
        if (fileKindOf(file + QLatin1String(suffix)) != FileKind::Missing) parts << QLatin1String(suffix);
    for (const QString& suffix : parts) {
        if (Status copied = copyRegularFile(file + suffix, copy + suffix); !copied) {
            removeDatabaseFile(copy);
            return copied;
        }
    }
    // The engine replays the companions on the first read of the copy;
    // leaving the log's mode folds the log into the file and removes it.
    QString why;
    Status st;
    {
        Connection db = Connection::openSqlite(copy, &why, false, false);
        if (!db.isOpen()) st = Error(-1, why);
        if (st) st = keepFileCodeFromRunning(db);
        if (st) {
            // The first read of the schema rolls a hot journal back.
            QSqlQuery q(db.database());
            if (!runQuery(q, QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
                st = sqlError(q.lastError());
        }
        if (st) {
            QSqlQuery q(db.database());
            if (!runQuery(q, QStringLiteral("PRAGMA journal_mode=DELETE")))
                st = sqlError(q.lastError());
            else if (!q.next() ||
                     q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
                st = Error(-1, QStringLiteral("its journal cannot be taken in"));
        }
        db.close();
    }
    if (st)
        for (const char* suffix : databaseCompanions)
            if (QFileInfo::exists(copy + QLatin1String(suffix)))
                st = Error(-1, QStringLiteral("its %1 file is left over").arg(QLatin1String(suffix + 1)));
    if (!st) {
        removeDatabaseFile(copy);
        return Error(
            -1,
            QStringLiteral("%1 cannot be read as a whole database: %2").arg(name, st.error().description));
    }
    return {};
}

Result<Connection> openOutsideDatabase(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    if (Status regular = refuseSpecialFile(file); !regular) return regular.error();
    if (Status own = refuseForeignJournal(file); !own) return own.error();
    QString why;
    const bool shared = QFileInfo::exists(FileUseLock::companionOf(file));
    Connection db = Connection::openSqlite(file, &why, false, shared);
    if (!db.isOpen()) return Error(-1, QStringLiteral("%1: %2").arg(name, why));
    Status st = keepFileCodeFromRunning(db);
    if (st) st = refuseFileWithOwnCode(db, QStringLiteral("main"), name);
    if (!st) {
        db.close();
        return st.error();
    }
    return db;
}

} // namespace vendrel

namespace vendrel {

void removeLeftoverDatabaseCopies()
{
    static const QRegularExpression copyName(
        QStringLiteral(R"(^vendrel-read-(?:(\d+)-)?[A-Za-z0-9]{6}\.db$)"));
    const QDir temp(QDir::tempPath());
    const uid_t me = ::geteuid();
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo& info :
         temp.entryInfoList({QStringLiteral("vendrel-read-*.db")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = copyName.match(info.fileName());
        if (!m.hasMatch() || info.isSymLink() || info.ownerId() != me) continue;
        const bool gone = m.captured(1).isEmpty()
                              ? info.lastModified() < dayAgo
                              : ::kill(pid_t(m.captured(1).toLongLong()), 0) != 0 && errno == ESRCH;
        if (gone) removeDatabaseFile(info.filePath());
    }
}

OutsideDatabaseCopy::~OutsideDatabaseCopy()
{
    if (!m_path.isEmpty()) removeDatabaseFile(m_path);
}

Result<QString> OutsideDatabaseCopy::make(const QString& file)
{
    if (!m_path.isEmpty()) removeDatabaseFile(m_path);
    m_path.clear();
    if (Status regular = refuseSpecialFile(file); !regular) return regular.error();
    if (fileKindOf(file) == FileKind::Missing)
        return Error(-1, QStringLiteral("File not found: %1").arg(QDir::toNativeSeparators(file)));
    // A name of our own in the temporary folder, taken before the copy is written.
    // Named after this process, so that the next start can tell a copy that
    // a killed program left from one still in use.
    QTemporaryFile reserved(
        QDir(QDir::tempPath()).filePath(QStringLiteral("vendrel-read-%1-XXXXXX.db").arg(::getpid())));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return Error(-1, QStringLiteral("No copy of %1 can be made in %2: %3")
                             .arg(QFileInfo(file).fileName(), QDir::tempPath(), reserved.errorString()));
    const QString copy = reserved.fileName();
    reserved.close();
    if (Status copied = copyOutsideDatabaseFile(file, copy); !copied) {
        removeDatabaseFile(copy);
        return copied.error();
    }
    m_path = copy;
    return copy;
}

Result<Connection> openOutsideDatabaseCopy(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    OutsideDatabaseCopy copy;
    const Result<QString> made = copy.make(file);
    if (!made) return made.error();
    QString why;
    Connection db = Connection::openSqlite(*made, &why, false, false);
    if (!db.isOpen()) return Error(-1, QStringLiteral("%1: %2").arg(name, why));
    // From here the connection owns the copy.
    db.removeFileWhenClosed();
    copy.release();
    Status st = keepFileCodeFromRunning(db);
    if (st) st = refuseFileWithOwnCode(db, QStringLiteral("main"), name);
    if (st) {
        // Only the confirmed step writes, and it writes the file itself.
        QSqlQuery q(db.database());
        if (!runQuery(q, QStringLiteral("PRAGMA query_only=ON"))) st = sqlError(q.lastError());
    }
    if (!st) {
        db.close();
        return st.error();
    }
    return db;
}

} // namespace vendrel
