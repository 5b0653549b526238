/*
 * Gives each object its own SQLite data database at the upgraded schema and points the run state
 * at it. The schema is built once into a template file, which the constructor copies into a
 * temporary folder, so rows added through one object stay out of the others. The connection and
 * path in the run state are global, so two objects alive at once would compete for them. The add
 * methods insert through exec and do not pass on its result; a failed insert shows only on stderr.
 */
#include "MarkingDatabase.h"

#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace vendrel::test {

namespace {

// The upgraded schema, made once.
QString templateDatabase()
{
    // A QTemporaryDir removes its folder when destroyed, so it is kept behind a pointer to leave
    // the template in place for later copies.
    static QTemporaryDir* dir = new QTemporaryDir;
    // Set only after both the build and the upgrade succeeded, so a failure is not remembered as a
    // usable template.
    static QString file;
    if (!file.isEmpty()) return file;
    const QString path = dir->path() + QStringLiteral("/DBOMR12.mdb");
    Connection db = Connection::openSqlite(path, nullptr, true);
    QSqlQuery(db.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    if (!schema::createBaseSchema(db).ok()) return {};
    // The upgrader is given no connection; the run state is lent to it and put back whether or not
    // the upgrade succeeds.
    const Connection previous = runState().GCONN;
    const QString previousPath = runState().GDATAPATH;
    runState().GCONN = db;
    runState().GDATAPATH = dir->path() + QLatin1Char('/');
    schema::SchemaUpgrader upgrader;
    const bool ok = upgrader.upgrade();
    runState().GCONN = previous;
    runState().GDATAPATH = previousPath;
    // Closed before the path is returned, since callers copy the file as a whole.
    db.close();
    if (!ok) {
        std::fprintf(stderr, "upgrade failed: %s\n", qPrintable(upgrader.lastMessage()));
        return {};
    }
    file = path;
    return file;
}

} // namespace

MarkingDatabase::MarkingDatabase()
{
    const QString source = templateDatabase();
    // A constructor cannot return a failure: db is left unopened, and a test finds out through
    // ready().
    if (source.isEmpty() || !m_dir.isValid()) return;
    folder = m_dir.path() + QLatin1Char('/');
    if (!QFile::copy(source, folder + QStringLiteral("DBOMR12.mdb"))) return;
    db = Connection::openSqlite(folder + QStringLiteral("DBOMR12.mdb"));
    // This setting belongs to the connection, not the file, so the copy does not inherit it from
    // the template.
    QSqlQuery(db.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    runState().GCONN = db;
    runState().GDATAPATH = folder;
}

MarkingDatabase::~MarkingDatabase()
{
    runState().GCONN = Connection();
    db.close();
}

bool MarkingDatabase::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    if (runQuery(q, sql, params)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

QVariantList MarkingDatabase::column(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    QVariantList out;
    // A failed query returns an empty list, the same as a query without rows.
    if (!runQuery(q, sql, params)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        return out;
    }
    while (q.next())
        out << q.value(0);
    return out;
}

void MarkingDatabase::addTest(int exid, const QString& name)
{
    exec(QStringLiteral("INSERT INTO T605TEST (EXID,EXTYPE,EXNAME) VALUES (?,'0',?)"), {exid, name});
}

void MarkingDatabase::addSubject(int exid, int subId, int questions)
{
    exec(QStringLiteral("INSERT INTO T606SUBJECT (EXID,SUBID,QCOUNT,STARTQ) VALUES (?,?,?,1)"),
         {exid, subId, questions});
}

void MarkingDatabase::addQuestion(int exid, int number, int blockType, int hor, int ver, const QVariant& key,
                                  int subId, int qtypeId, int sheetId)
{
    // The box position is derived from the number, so question 3 lies at 30, 60 and questions do
    // not overlap. Without a key, a Null of string type is bound.
    exec(QStringLiteral(
             "INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BOXX,BOXY,HOR,VER,BASICANS,SUBID,QTYPEID,"
             "BLOCKTYPE,TAGID,MQNO) VALUES (?,?,?,?,?,?,?,?,?,?,?,0,?)"),
         {exid, sheetId, QString::number(number), number * 10, number * 20, hor, ver,
          key.isValid() ? key : QVariant(QMetaType(QMetaType::QString)), subId, qtypeId, blockType,
          QString::number(number)});
}

void MarkingDatabase::addHeaderRow(int exid, const QString& blockId, int sheetId)
{
    // Block type 3 is fixed here, a type that takes no pasted key.
    exec(QStringLiteral("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BLOCKTYPE,MQNO) VALUES (?,?,?,3,?)"),
         {exid, sheetId, blockId, blockId});
}

} // namespace vendrel::test
