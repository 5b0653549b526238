/*
 * Gives each test its own copy of a database whose schema is built and upgraded only once, since
 * that work is the slow part. The constructor asks for the engine's template, copies it, opens the
 * copy and installs it in the run state, so program code and the test's helpers work on the same
 * data. The helpers below it run their SQL through runChecked(), which turns a failing statement
 * into a test failure.
 */
#include "support/DataDatabase.h"

#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/PgServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace vendrel::test {

namespace {

// Builds the upgraded schema on an open, empty database.
bool upgradeNewDatabase(const Connection& db, QString* error)
{
    if (Status st = schema::createBaseSchema(db); !st) {
        *error = st.error().description;
        return false;
    }
    // The upgrader is handed no connection, so the run state's one points at the new database
    // while it runs. The former connection is put back whether or not the upgrade succeeds.
    const Connection previous = runState().dataConnection;
    runState().dataConnection = db;
    schema::SchemaUpgrader upgrader;
    const bool ok = upgrader.upgrade();
    runState().dataConnection = previous;
    if (!ok) *error = upgrader.lastMessage();
    return ok;
}

// The upgraded SQLite file, made once.
QString sqliteTemplate(QString* error)
{
    static QTemporaryDir* dir = new QTemporaryDir;
    static QString file;
    if (!file.isEmpty()) return file;
    const QString path = dir->path() + QStringLiteral("/DBOMR12.mdb");
    Connection db = Connection::openSqlite(path, error, true);
    // Skips waiting for the disk on each write. A file that lives only as long as the tests need
    // not survive a power loss.
    QSqlQuery(db.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    const bool ok = db.isOpen() && upgradeNewDatabase(db, error);
    // Closed before the path is handed out, so that the file is complete when tests copy it. The
    // path is remembered only on success.
    db.close();
    if (ok) file = path;
    return file;
}

// The upgraded server database, used as the template of each test's. The
// test programs of one run share the server: the first to need it builds
// it (under an advisory lock) and the others find it. Its name carries the
// time the test program was built, so a rebuilt schema makes a new one.
QString serverTemplate(QString* error)
{
    static QString name;
    if (!name.isEmpty()) return name;
    PgServer& pg = PgServer::instance();
    if (!pg.ok()) {
        *error = pg.error();
        return {};
    }
    // A program file last modified at second 1700000000 gives the name databasebase_1700000000.
    const qint64 built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toSecsSinceEpoch();
    const QString wanted = QStringLiteral("databasebase_%1").arg(built);
    Connection admin = pg.connect(QStringLiteral("postgres"));
    QSqlQuery q(admin.database());
    // The lock belongs to this session, so the unlock below must use the same connection and the
    // same number. Another program waits here, and then finds the finished database in pg_database
    // instead of building it twice.
    if (!q.exec(QStringLiteral("SELECT pg_advisory_lock(72150)"))) {
        *error = q.lastError().text();
        return {};
    }
    bool ok = runQuery(q, QStringLiteral("SELECT 1 FROM pg_database WHERE datname=?"), {wanted});
    const bool exists = ok && q.next();
    if (ok && !exists) {
        ok = q.exec(QStringLiteral("CREATE DATABASE ") + wanted);
        if (!ok) *error = q.lastError().text();
        if (ok) {
            Connection db = pg.connect(wanted);
            ok = db.isOpen() && upgradeNewDatabase(db, error);
            // PostgreSQL refuses to copy or drop a database that has other sessions, so this one
            // must end before either happens.
            db.close();
            // A half-built template must not stay, because the next program would find its name
            // and take it for finished.
            if (!ok) q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + wanted);
        }
    }
    q.exec(QStringLiteral("SELECT pg_advisory_unlock(72150)"));
    admin.close();
    if (ok) name = wanted;
    return name;
}

} // namespace

// Any early return leaves db closed, which ready() reports, and leaves the run state untouched.
DataDatabase::DataDatabase(SqlEngine engine)
{
    if (!m_dir.isValid()) return;
    folder = m_dir.path() + QLatin1Char('/');
    if (engine == SqlEngine::Postgres) {
        const QString base = serverTemplate(&error);
        if (base.isEmpty()) return;
        // Twelve hex digits of a random UUID keep apart the databases of tests sharing the server.
        const QString name =
            QStringLiteral("datadb_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        {
            // Connects to the postgres database and not to the template, which must have no
            // sessions while it is copied.
            Connection admin = PgServer::instance().connect(QStringLiteral("postgres"));
            QSqlQuery q(admin.database());
            if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, base))) {
                error = q.lastError().text();
                return;
            }
            admin.close();
        }
        db = PgServer::instance().connect(name);
    } else {
        const QString source = sqliteTemplate(&error);
        if (source.isEmpty()) return;
        if (!QFile::copy(source, folder + QStringLiteral("DBOMR12.mdb"))) return;
        db = Connection::openSqlite(folder + QStringLiteral("DBOMR12.mdb"));
        QSqlQuery(db.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    runState().dataConnection = db;
    runState().GDATAPATH = folder;
}

DataDatabase::~DataDatabase()
{
    // The run state lets go first, so that it isn't left holding a connection that has been
    // closed.
    runState().dataConnection = Connection();
    db.close();
}

namespace {

// Runs a statement on the test's database; a failure fails the test.
bool runChecked(QSqlQuery& q, const QString& sql, const QVariantList& params)
{
    if (runQuery(q, sql, params)) return true;
    ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return false;
}

} // namespace

bool DataDatabase::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    return runChecked(q, sql, params);
}

QVariantList DataDatabase::column(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    QVariantList out;
    if (!runChecked(q, sql, params)) return out;
    while (q.next())
        out << q.value(0);
    return out;
}

// A row holding 1, NULL and A becomes "1|<null>|A". After a failed statement the list is empty,
// just as when no row matches.
QStringList rowTexts(const Connection& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    QStringList out;
    if (!runChecked(q, sql, params)) return out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QVariant DataDatabase::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(db.database());
    // next() runs only after a successful statement. Failure and an empty result both give the
    // empty text, which toLongLong() reads as 0.
    return runChecked(q, sql, params) && q.next() ? q.value(0) : QVariant(QString());
}

// Subjects of {1, 20} and {2, 10} add two T606SUBJECT rows, both with STARTQ 1 and MAXMK 0.
void DataDatabase::addTest(qint64 exid, const QString& name, const QList<std::pair<qint64, int>>& subjects)
{
    exec(QStringLiteral("INSERT INTO T605TEST (EXID,EXTYPE,EXNAME) VALUES (?,'0',?)"), {exid, name});
    for (const auto& [subject, count] : subjects)
        addSubject(exid, subject, count);
}

void DataDatabase::addSubject(qint64 exid, qint64 subId, int questions)
{
    exec(QStringLiteral("INSERT INTO T606SUBJECT (EXID,SUBID,QCOUNT,STARTQ,MAXMK) VALUES (?,?,?,1,0)"),
         {exid, subId, questions});
}

// Number 7 gives BLOCKID and MQNO "7", BOXX 70 and BOXY 140, so questions get distinct positions.
// An invalid key is bound as a null of string type, leaving BASICANS null rather than empty.
void DataDatabase::addQuestion(int exid, int number, int blockType, int hor, int ver, const QVariant& key,
                               int subId, int qtypeId, int sheetId)
{
    exec(QStringLiteral(
             "INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BOXX,BOXY,HOR,VER,BASICANS,SUBID,QTYPEID,"
             "BLOCKTYPE,TAGID,MQNO) VALUES (?,?,?,?,?,?,?,?,?,?,?,0,?)"),
         {exid, sheetId, QString::number(number), number * 10, number * 20, hor, ver,
          key.isValid() ? key : QVariant(QMetaType(QMetaType::QString)), subId, qtypeId, blockType,
          QString::number(number)});
}

// Names only the identifying columns and a BLOCKTYPE of 3; the others, such as SUBID and HOR, keep
// the table's defaults.
void DataDatabase::addHeaderRow(int exid, const QString& blockId, int sheetId)
{
    exec(QStringLiteral("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BLOCKTYPE,MQNO) VALUES (?,?,?,3,?)"),
         {exid, sheetId, blockId, blockId});
}

qint64 DataDatabase::addKeyRow(qint64 exid, const QString& blockId, int blockType, int options,
                               qint64 subject, qint64 scheme, qint64 sheetId, const QString& key)
{
    exec(QStringLiteral("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,HOR,VER,BASICANS,SUBID,QTYPEID,"
                        "BLOCKTYPE,TAGID,MQNO) VALUES (?,?,?,?,1,?,?,?,?,0,?)"),
         {exid, sheetId, blockId, options, key, subject, scheme, blockType, blockId});
    // The highest ID is the new row's as long as IDs grow with each insert and nothing else is
    // adding rows to this test's database.
    return scalar(QStringLiteral("SELECT MAX(ID) FROM T603ANSWER")).toLongLong();
}

// The full mark goes to QTPOS, and the five other mark columns are set to 0.
void DataDatabase::addScheme(qint64 id, const QString& name, double fullMark)
{
    exec(QStringLiteral("INSERT INTO T602QTYPE (QTYPEID,QTYPE,QTPOS,QTNEG,QTBON,PQTPOS,PQTNEG,PQTBON) "
                        "VALUES (?,?,?,0,0,0,0,0)"),
         {id, name, fullMark});
}

// Nulls keep their place, so the result of column() stays aligned with its rows.
QStringList texts(const QVariantList& values)
{
    QStringList out;
    for (const QVariant& v : values)
        out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return out;
}

} // namespace vendrel::test
