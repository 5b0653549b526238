/*
 * Gives each scoring test its own copy of a ready-made data database and points the shared run
 * state at it. The helpers write keys, schemes, links and score rows through m_db, while read
 * sheets go to separate value database files in the same folder. A test that wants the server
 * calls useServerDatabase before those helpers, because the switch replaces m_db and earlier rows
 * stay behind in the SQLite file. calculate passes on the members as they stand at the call, so
 * settings must be changed before it.
 */
#include "ScoringFixture.h"

#include "../reading/BatchSheetFiles.h"
#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "support/PgServer.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vendrel::test {

namespace {

// The upgrade chain takes a while: one data database per test program, copied for each test.
QString templateDatabase()
{
    // Both statics live until the program ends, so the file built for the first test stays on disk
    // for the later ones.
    static QTemporaryDir dir;
    static QString file;
    if (file.isEmpty()) {
        file = dir.path() + QStringLiteral("/DBOMR12.mdb");
        TempProgramFolder program;
        Connection db;
        makeDataDatabase(file, {}, db);
        runState().dataConnection = Connection();
        db.close();
    }
    return file;
}

} // namespace

void ScoringFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    const QString source = templateDatabase();
    // An ASSERT inside a called function leaves only that function, so a fatal failure while
    // building the template has to be checked for here.
    if (HasFatalFailure()) return;
    m_program = std::make_unique<TempProgramFolder>();
    ASSERT_TRUE(QFile::copy(source, folder() + QStringLiteral("DBOMR12.mdb")));
    QString why;
    m_db = Connection::openSqlite(folder() + QStringLiteral("DBOMR12.mdb"), &why);
    ASSERT_TRUE(m_db.isOpen()) << why.toStdString();
    runState().dataConnection = m_db;
    runState().GDATAPATH = folder();
}

void ScoringFixture::useServerDatabase()
{
    VENDREL_REQUIRE_PG();
    m_server = std::make_unique<EngineDatabase>(SqlEngine::Postgres);
    ASSERT_TRUE(m_server->conn.isOpen()) << m_server->error.toStdString();
    // SetUp's SQLite connection is closed before m_db takes over the server's, and the run state
    // has to be given the new one as well.
    m_db.close();
    m_db = m_server->conn;
    runState().dataConnection = m_db;
    ASSERT_TRUE(schema::createBaseSchema(m_db).ok());
    // addLink needs this table, and addTest names TAGID and MQNO in its insert, so both would fail
    // on the server without these steps.
    exec(m_db, QStringLiteral("CREATE TABLE T604LINKQ(EXID INTEGER, QNO INTEGER, LQNO INTEGER)"));
    exec(m_db, QStringLiteral("ALTER TABLE T603ANSWER ADD TAGID INTEGER"));
    exec(m_db, QStringLiteral("ALTER TABLE T603ANSWER ADD MQNO VARCHAR(50)"));
    // The working table of read rows, as the schema's upgrades make it.
    exec(m_db,
         QStringLiteral("CREATE TABLE TBLDATA(ID SERIAL PRIMARY KEY, SHEETID INTEGER, FRMID VARCHAR(255), "
                        "STN INTEGER, STS VARCHAR(255), C1N INTEGER, C1S VARCHAR(255), C2N INTEGER, "
                        "C2S VARCHAR(255), C3N INTEGER, C3S VARCHAR(255), FILENM VARCHAR(255), "
                        "READTIME VARCHAR(255), BLKNM VARCHAR(255), READVAL VARCHAR(255), "
                        "SHEETREADID INTEGER)"));
}

void ScoringFixture::TearDown()
{
    // The run state lets go first, then m_db, which after useServerDatabase came from m_server,
    // and only then do the server database and the program folder go.
    runState().dataConnection = Connection();
    m_db.close();
    m_server.reset();
    m_program.reset();
}

// A failed statement is a fatal failure but ends only this function: the calling helper runs on
// unless it checks HasFatalFailure.
void ScoringFixture::exec(const Connection& c, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(c.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// Gives the first column of the first row, or an invalid QVariant when no row comes back. ASSERT
// needs a function returning void, hence EXPECT.
QVariant ScoringFixture::scalar(const Connection& c, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(c.database());
    EXPECT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q.next() ? q.value(0) : QVariant();
}

QStringList ScoringFixture::rows(const Connection& c, const QString& sql, const QVariantList& params)
{
    QSqlQuery q(c.database());
    EXPECT_TRUE(runQuery(q, sql, params)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) {
        QStringList cols;
        // A row of 1, Null and an empty text becomes "1|~|", which keeps Null apart from empty.
        for (int i = 0; i < q.record().count(); ++i)
            cols << (q.value(i).isNull() ? QStringLiteral("~") : q.value(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

void ScoringFixture::addScheme(int id, const QString& name, const scoring::SchemeValues& v)
{
    // Deleting first lets a test define the same scheme number again without leaving two rows for
    // it.
    exec(m_db, QStringLiteral("DELETE FROM T602QTYPE WHERE QTYPEID=?"), {id});
    exec(m_db,
         QStringLiteral("INSERT INTO T602QTYPE(QTYPEID,QTYPE,QTPOS,QTNEG,QTBON,PQTPOS,PQTNEG,PQTBON) "
                        "VALUES(?,?,?,?,?,?,?,?)"),
         {id, name, v.fullMark, v.fullDeduction, v.cancelledMark, v.itemMark, v.itemDeduction, v.itemBonus});
}

void ScoringFixture::addTest(qint64 test, qint64 sheet, const QStringList& keys, int blockType, int subject,
                             int scheme)
{
    exec(m_db, QStringLiteral("INSERT INTO T605TEST(EXID,EXNAME,EXTYPE) VALUES(?,?,?)"),
         {test, QStringLiteral("TEST %1").arg(test), QStringLiteral("S")});
    const QString insert =
        QStringLiteral("INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID,HOR,VER,BASICANS,SUBID,QTYPEID,"
                       "BLOCKTYPE,TAGID,MQNO) VALUES(?,?,?,4,1,?,?,?,?,0,?)");
    for (const char* header : {"Info", "Info1"})
        exec(m_db, insert,
             {test, sheet, QString::fromLatin1(header), QVariant(), 0, 0, 5, QString::fromLatin1(header)});
    // An empty key is stored as Null: the keys A, empty, B leave question 2 without one.
    for (int i = 0; i < keys.size(); ++i)
        exec(m_db, insert,
             {test, sheet, QString::number(i + 1), keys[i].isEmpty() ? QVariant() : QVariant(keys[i]),
              subject, scheme, blockType, QString::number(i + 1)});
}

// The key is written in each call, even as Null. Scheme and subject are written only if valid: the
// default leaves them alone, while 0 is valid and overwrites. A question the test does not have
// matches no row and raises no failure.
void ScoringFixture::setKey(qint64 test, const QString& question, const QVariant& key, const QVariant& scheme,
                            const QVariant& subject)
{
    exec(m_db, QStringLiteral("UPDATE T603ANSWER SET BASICANS=? WHERE EXID=? AND BLOCKID=?"),
         {key, test, question});
    if (scheme.isValid())
        exec(m_db, QStringLiteral("UPDATE T603ANSWER SET QTYPEID=? WHERE EXID=? AND BLOCKID=?"),
             {scheme, test, question});
    if (subject.isValid())
        exec(m_db, QStringLiteral("UPDATE T603ANSWER SET SUBID=? WHERE EXID=? AND BLOCKID=?"),
             {subject, test, question});
}

void ScoringFixture::addLink(qint64 test, int question, int baseQuestion)
{
    exec(m_db, QStringLiteral("INSERT INTO T604LINKQ(EXID,QNO,LQNO) VALUES(?,?,?)"),
         {test, question, baseQuestion});
}

void ScoringFixture::insertScoreRow(qint64 test, const QString& sheetId, double mark, const QString& remark,
                                    int subject, int scheme)
{
    // MAX is Null on an empty table, so COALESCE makes the first ID 1; after a highest ID of 7
    // comes 8.
    const qint64 id = scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(ID),0)+1 FROM T601DATA")).toLongLong();
    exec(m_db,
         QStringLiteral(
             "INSERT INTO T601DATA(ID,EXID,SUBID,STID,MARK,CORR,INCORR,UNATTMP,CANC,QTYPEID,RECTYPID,REMARK) "
             "VALUES(?,?,?,?,?,0,0,0,0,?,0,?)"),
         {id, test, subject, sheetId, mark, scheme, remark});
}

// A second call with the same file name adds to the file: existing tables are kept and both
// counters go on from the highest stored numbers.
Connection ScoringFixture::makeValueDatabase(const QString& fileName, qint64 test,
                                             const std::vector<ReadRow>& rows)
{
    QString why;
    Connection c = Connection::openSqlite(folder() + fileName, &why, true);
    EXPECT_TRUE(c.isOpen()) << why.toStdString();
    exec(c, QStringLiteral(
                "CREATE TABLE IF NOT EXISTS TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                "STN INTEGER, STS TEXT, C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, C3N INTEGER, C3S TEXT, "
                "FILENM TEXT, READTIME TEXT, BLKNM TEXT, READVAL TEXT, SHEETREADID INTEGER)"));
    exec(c, QStringLiteral(
                "CREATE TABLE IF NOT EXISTS TBLPHOTO (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, "
                "STN INTEGER, STS TEXT, PICTYPE INTEGER, PIC BLOB, SHEETREADID INTEGER)"));
    qint64 id = scalar(c, QStringLiteral("SELECT COALESCE(MAX(ID),0) FROM TBLDATA")).toLongLong();
    qint64 readId =
        scalar(c, QStringLiteral("SELECT COALESCE(MAX(SHEETREADID),0) FROM TBLDATA")).toLongLong();
    QString lastSheet;
    c.beginTransaction();
    for (const ReadRow& r : rows) {
        const QString sheet = r.formId + QLatin1Char('_') + QString::number(r.copy);
        // A sheet is a run of neighbouring rows with the same form and copy, so its rows must
        // stand together. A sheet that comes back after another gets a second header, photo and
        // read number. In a new file, rows for 101, 101 and 102 take the IDs 2, 3 and 5, and their
        // headers 1 and 4.
        if (sheet != lastSheet) {
            lastSheet = sheet;
            ++readId;
            exec(c,
                 QStringLiteral("INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,SHEETREADID) "
                                "VALUES(?,231,?,?,'0',?,'Info',?,?)"),
                 {++id, r.formId, r.copy, test, r.formId, readId});
            exec(c,
                 QStringLiteral("INSERT INTO TBLPHOTO(ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) "
                                "VALUES(?,231,?,?,'0',1,X'00',?)"),
                 {readId, r.formId, r.copy, readId});
        }
        exec(c,
             QStringLiteral("INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,SHEETREADID) "
                            "VALUES(?,231,?,?,?,?,?,?,?)"),
             {++id, r.formId, r.copy, r.number, test, r.block.isEmpty() ? r.number : r.block, r.value,
              readId});
    }
    c.commitTransaction();
    return c;
}

// The block stays empty, so makeValueDatabase uses the question number as block name. An empty
// value still gives a row.
std::vector<ReadRow> ScoringFixture::answers(const QString& formId, const QStringList& values, int copy)
{
    std::vector<ReadRow> out;
    for (int i = 0; i < values.size(); ++i)
        out.push_back({formId, copy, QString::number(i + 1), values[i], {}});
    return out;
}

scoring::CalculationOptions ScoringFixture::options()
{
    scoring::CalculationOptions o;
    o.db = m_db;
    o.dataFolder = folder();
    o.settings = settings;
    o.rowsPerReader = rowsPerReader;
    return o;
}

scoring::CalculationOutcome ScoringFixture::calculate(const scoring::CalculationRequest& request)
{
    return scoring::calculateScores(request, options(), progress);
}

} // namespace vendrel::test
