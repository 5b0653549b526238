/*
 * Builds a small store of readings for tests, either in a Postgres database or in a SQLite value
 * file, and next to it the tables of registered candidates. The constructor picks the engine,
 * sends five fixed readings through that engine's own store writer, then creates the candidate
 * tables by plain SQL. Both engines therefore hold the same readings. A failed step leaves its
 * text in the error member and ends the setup, so a test has to look there before it uses the
 * store.
 */
#include "ReadStoreFixture.h"

#include "reading/ReadSheetStores.h"
#include "support/PgServer.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vendrel::test {

namespace {

TemplateRow row(qint64 sheet, const char* block, const char* name, int type)
{
    TemplateRow r;
    r.sheetId = sheet;
    r.blockId = QLatin1String(block);
    r.basicAnswer = QLatin1String(name);
    r.blockType = type;
    return r;
}

StoreTemplate storeTemplate(qint64 sheet)
{
    StoreTemplate t;
    t.firstSheetId = sheet;
    // The block names 1 to 4 have to agree with those that read() fills in, since values are
    // paired with blocks by name.
    t.rows = {row(sheet, "Info", "Info", 7),  row(sheet, "Info1", "Info1", 7), row(sheet, "1", "QUESTION", 0),
              row(sheet, "2", "QUESTION", 0), row(sheet, "3", "NAME", 3),      row(sheet, "4", "GENDER", 1)};
    return t;
}

// The folder is joined to "scans/" as it stands, so it must end in a slash. A list of fewer than
// four values leaves the remaining blocks empty, because value(i) returns an empty string past the
// end.
ReadSheet read(qint64 sheet, const QString& folder, const QString& form, int repeat,
               const QStringList& values)
{
    ReadSheet s;
    s.imagePath = folder + QStringLiteral("scans/") + form + QStringLiteral(".jpg");
    s.sheetId = sheet;
    s.testId = ReadStoreFixture::Test;
    s.formId = form;
    s.duplicateSerial = repeat;
    s.fileName = form + QStringLiteral(".jpg");
    const char* blocks[] = {"1", "2", "3", "4"};
    s.values = {{QStringLiteral("Info"), form}, {QStringLiteral("Info1"), QStringLiteral("12")}};
    for (int i = 0; i < 4; ++i)
        s.values.push_back({QLatin1String(blocks[i]), values.value(i)});
    return s;
}

bool exec(const Connection& db, const QString& sql, QString* error)
{
    QSqlQuery q(db.database());
    if (q.exec(sql)) return true;
    *error = q.lastError().text() + QStringLiteral(" in ") + sql;
    return false;
}

// Form 99999 is read but has no row here, and the fourth row has a NULL STID, so lookups meet both
// a reading without a candidate and a candidate without a number.
bool addCandidates(const Connection& db, QString* error)
{
    return exec(db, QStringLiteral("CREATE TABLE T609STUDENT (ID INTEGER, STID VARCHAR(255))"), error) &&
           exec(db,
                QStringLiteral(
                    "INSERT INTO T609STUDENT (ID, STID) VALUES (1,'1001'),(2,'1002'),(3,'1003'),(4,NULL)"),
                error);
}

} // namespace

ReadStoreFixture::ReadStoreFixture(SqlEngine engine, qint64 sheet, const QString& folder)
    : m_dir(std::make_unique<QTemporaryDir>())
{
    dataFolder = folder.isEmpty() ? m_dir->path() + QLatin1Char('/') : folder;
    std::unique_ptr<TransactionalSheetStore> writer;
    if (engine == SqlEngine::Postgres) {
        PgServer& server = PgServer::instance();
        if (!server.ok()) {
            error = server.error();
            return;
        }
        serverDatabase = server.createDatabase(QStringLiteral("dc"));
        store.kind = ValueStoreKind::Server;
        store.db = server.connect(serverDatabase);
        store.suffix = QStringLiteral("_%1(12)").arg(sheet);
        // On the server the candidates share the database and connection of the readings; with
        // SQLite they get a file of their own in the temporary folder, even when the caller names
        // another data folder.
        registered = store.db;
        writer = std::make_unique<ServerSheetStore>(store.db, storeTemplate(sheet), SheetPictureOptions{},
                                                    ServerStoreOptions{store.suffix});
    } else {
        store.kind = ValueStoreKind::ValueDatabase;
        store.databaseFile = dataFolder + QStringLiteral("OMRVALUE_%1.mdb").arg(sheet);
        store.db = Connection::openSqlite(store.databaseFile, &error, true);
        registered = Connection::openSqlite(m_dir->path() + QStringLiteral("/candidates.mdb"), &error, true);
        writer = std::make_unique<ValueDatabaseStore>(store.db, storeTemplate(sheet), SheetPictureOptions{});
    }
    if (!store.db.isOpen() || !registered.isOpen()) {
        // The server connection is opened without an error pointer, so a failure there may have
        // left no text yet.
        if (error.isEmpty()) error = QStringLiteral("The fixture's databases did not open.");
        return;
    }
    // Form 1001 comes twice, told apart by repeat 0 and 1. The names include an apostrophe, and "A
    // B" and "A   B" differ only in their spaces.
    const ReadSheet reads[] = {
        read(sheet, dataFolder, QStringLiteral("1001"), 0, {"A", "BD", "O'NE", "M"}),
        read(sheet, dataFolder, QStringLiteral("1001"), 1, {"", "C", "K", "M"}),
        read(sheet, dataFolder, QStringLiteral("1002"), 0, {"B", "D", "A B", "F"}),
        read(sheet, dataFolder, QStringLiteral("99999"), 0, {"C", "", "L", ""}),
        read(sheet, dataFolder, QStringLiteral("1003"), 0, {"D", "A", "A   B", "MF"}),
    };
    for (const ReadSheet& r : reads) {
        auto stored = writer->storeSheet(r);
        if (!stored) {
            error = stored.error().description;
            return;
        }
    }
    // The second table is tried only once the candidates are in, so the first failure's text is
    // not overwritten.
    if (addCandidates(registered, &error))
        exec(registered,
             QStringLiteral("CREATE TABLE T000MASTER (ID INTEGER, MSTID INTEGER, CRIT1 DOUBLE PRECISION, "
                            "NAME VARCHAR(100), DESCR TEXT)"),
             &error);
}

} // namespace vendrel::test
