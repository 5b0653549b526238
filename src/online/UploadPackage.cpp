#include "online/UploadPackage.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "export/DatabaseFileWriter.h"
#include "platform/db/AccessTableDefinition.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/TransactionGuard.h"
#include "platform/zip/ZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <map>

namespace vendrel::online {

namespace {

// The steps of the build as the results window's step bar counts them.
constexpr int StepBarMaximum = 15;

// The value columns the series form of the package carries, in this order.
const QStringList SeriesValueColumns = {
    QStringLiteral("ID"),          QStringLiteral("SHEETID"), QStringLiteral("FRMID"),
    QStringLiteral("STN"),         QStringLiteral("STS"),     QStringLiteral("C1N"),
    QStringLiteral("C1S"),         QStringLiteral("C2N"),     QStringLiteral("C2S"),
    QStringLiteral("C3N"),         QStringLiteral("C3S"),     QStringLiteral("FILENM"),
    QStringLiteral("READTIME"),    QStringLiteral("BLKNM"),   QStringLiteral("READVAL"),
    QStringLiteral("SHEETREADID"),
};

// Test identifiers as the IN list of a statement: our own numbers, digits only.
QString idList(const QList<qint64>& ids)
{
    QStringList out;
    for (qint64 id : ids)
        out << QString::number(id);
    return out.join(QLatin1Char(','));
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The declared columns of schema.table, name -> type, in their order.
Result<std::vector<std::pair<QString, QString>>> columnsOf(const Connection& db, const QString& schema,
                                                           const QString& table)
{
    auto q = database().query(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, quoted(table)), db);
    if (!q) return q.error();
    std::vector<std::pair<QString, QString>> columns;
    for (; !q->eof(); q->moveNext())
        columns.emplace_back(q->value(1).toString(), q->value(2).toString());
    return columns;
}

// Makes target in the package with the columns of schema.table in their
// declared types: all of them, or those named in that order, then the
// extra ones. False when the source table does not exist.
Result<bool> createTableLike(const Connection& package, const QString& schema, const QString& table,
                             const QString& target, const QStringList& only = {},
                             const QStringList& extraDefinitions = {})
{
    auto columns = columnsOf(package, schema, table);
    if (!columns) return columns.error();
    if (columns->empty()) return false;
    QStringList definitions;
    if (only.isEmpty()) {
        for (const auto& [name, type] : *columns)
            definitions << quoted(name) + QLatin1Char(' ') + type;
    } else {
        std::map<QString, QString> types;
        for (const auto& [name, type] : *columns)
            types[name.toUpper()] = type;
        for (const QString& name : only)
            definitions << quoted(name) + QLatin1Char(' ') + types[name.toUpper()];
    }
    definitions << extraDefinitions;
    if (Status s = database().executeDirect(QStringLiteral("CREATE TABLE main.%1 (%2)")
                                                .arg(quoted(target), definitions.join(QStringLiteral(", "))),
                                            package);
        !s)
        return s.error();
    return true;
}

// Copies rows of a data-database table whose package table has the same
// columns; a table the data database lacks is left out.
Status copyTable(const Connection& package, const QString& table, const QString& where, const QString& order)
{
    auto made = createTableLike(package, QStringLiteral("data"), table, table);
    if (!made) return made.error();
    if (!*made) return {};
    return database().executeDirect(
        QStringLiteral("INSERT INTO main.%1 SELECT * FROM data.%1 WHERE %2 ORDER BY %3")
            .arg(quoted(table), where, order),
        package);
}

Status copyBasicTables(const Connection& package, const QList<qint64>& keyTests, int rankPattern)
{
    const QString ids = idList(keyTests);
    auto made = createTableLike(package, QStringLiteral("data"), QStringLiteral("T605TEST"),
                                QStringLiteral("T605TEST"), {}, {QStringLiteral("\"RankPattern\" TEXT")});
    if (!made) return made.error();
    if (*made)
        if (Status s = database().executeDirect(
                QStringLiteral("INSERT INTO main.T605TEST SELECT *, ? FROM data.T605TEST WHERE EXID "
                               "IN (%1) ORDER BY EXID")
                    .arg(ids),
                package, {QString::number(rankPattern)});
            !s)
            return s;
    const QString keyRows = QStringLiteral("SELECT %2 FROM data.T603ANSWER WHERE EXID IN (%1)").arg(ids);
    const std::tuple<QString, QString, QString> tables[] = {
        {QStringLiteral("T603ANSWER"), QStringLiteral("EXID IN (%1)").arg(ids),
         QStringLiteral("EXID, CAST(BLOCKID AS REAL), ID")},
        {QStringLiteral("T602QTYPE"),
         QStringLiteral("QTYPEID IN (%1)").arg(keyRows.arg(QStringLiteral("QTYPEID"))),
         QStringLiteral("QTYPEID")},
        {QStringLiteral("T604LINKQ"), QStringLiteral("EXID IN (%1)").arg(ids),
         QStringLiteral("EXID, QNO, LQNO")},
        {QStringLiteral("T000MASTER"),
         QStringLiteral("(MSTID=600 AND CRIT1=0 AND ID IN (%1)) OR (MSTID=603 AND ID IN (%2))")
             .arg(keyRows.arg(QStringLiteral("SUBID")), keyRows.arg(QStringLiteral("TAGID"))),
         QStringLiteral("MSTID, ID")},
        // Every candidate of the installation, not only those who sat the test.
        {QStringLiteral("T609STUDENT"), QStringLiteral("1=1"), QStringLiteral("ID")},
    };
    for (const auto& [table, where, order] : tables)
        if (Status s = copyTable(package, table, where, order); !s) return s;
    return {};
}

// The test's first read rows (STN 0) from its value database; in the
// series form renumbered by and filed under the first test.
Status copyValueRows(const Connection& package, const QString& valueFile, qint64 test, bool series,
                     qint64 firstTest)
{
    if (Status s =
            database().executeDirect(QStringLiteral("ATTACH DATABASE ? AS vals"), package, {valueFile});
        !s)
        return s;
    const QString table = QStringLiteral("TBLDATA_%1").arg(series ? firstTest : test);
    Status copied = [&]() -> Status {
        auto present = columnsOf(package, QStringLiteral("main"), table);
        if (!present) return present.error();
        if (present->empty()) {
            auto made = createTableLike(package, QStringLiteral("vals"), QStringLiteral("TBLDATA"), table,
                                        series ? SeriesValueColumns : QStringList());
            if (!made) return made.error();
            if (!*made) return Error(-1, QStringLiteral("%1 holds no TBLDATA").arg(valueFile));
        }
        // Every first read row of the file, whatever test it belongs to: a
        // value database shared by several tests gives them all, each row
        // still naming its own test.
        if (!series)
            return database().executeDirect(
                QStringLiteral("INSERT INTO main.%1 SELECT * FROM vals.TBLDATA WHERE STN=0 ORDER BY ID")
                    .arg(quoted(table)),
                package);
        // Filed under the first test, a row's test is overwritten: only the
        // test's own rows go, or another test's answers would become its own.
        QStringList selected = SeriesValueColumns;
        const QString first = QString::number(firstTest);
        selected[0] = QStringLiteral("ID+%1").arg(first);
        selected[5] = first;
        selected[15] = QStringLiteral("SHEETREADID+%1").arg(first);
        return database().executeDirect(
            QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM vals.TBLDATA WHERE STN=0 AND "
                           "C1N=? ORDER BY ID")
                .arg(quoted(table), SeriesValueColumns.join(QLatin1Char(',')),
                     selected.join(QLatin1Char(','))),
            package, {test});
    }();
    Status detached = database().executeDirect(QStringLiteral("DETACH DATABASE vals"), package);
    return copied ? detached : copied;
}

// Copies the rows of a query into a new table of the staging file, its
// columns named in capitals (the server folds them to lower case) and typed
// as a data database file types them.
Status stageRows(const Connection& db, const Connection& staging, const QString& table, const QString& sql)
{
    auto rows = database().query(sql, db);
    if (!rows) return rows.error();
    QStringList definitions, names, marks;
    for (const RecordsetField& field : rows->fields()) {
        names << quoted(field.name.toUpper());
        definitions << names.last() + QLatin1Char(' ') +
                           AccessTableDefinition::sqlColumnType(exports::accessColumnType(field),
                                                                SqlEngine::Sqlite);
        marks << QStringLiteral("?");
    }
    if (Status s = database().executeDirect(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(table, definitions.join(',')), staging);
        !s)
        return s;
    BulkStatement insert(
        staging,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')));
    for (; !rows->eof(); rows->moveNext()) {
        QVariantList values;
        values.reserve(rows->fieldCount());
        for (int i = 0; i < rows->fieldCount(); ++i)
            values << rows->value(i);
        if (Status st = insert.run(values); !st) return st;
    }
    return {};
}

// A data database on a server cannot be attached: the rows the package
// reads of it are copied into a staging file first, which is attached in
// its place, so that the package is filled by the same statements either way.
Status stageServerData(const Connection& db, const QString& stagingFile, const QList<qint64>& keyTests)
{
    const QString ids = idList(keyTests);
    const std::pair<const char*, QString> tables[] = {
        {"T605TEST", QStringLiteral("SELECT * FROM T605TEST WHERE EXID IN (%1)").arg(ids)},
        {"T603ANSWER", QStringLiteral("SELECT * FROM T603ANSWER WHERE EXID IN (%1)").arg(ids)},
        {"T602QTYPE", QStringLiteral("SELECT * FROM T602QTYPE")},
        {"T604LINKQ", QStringLiteral("SELECT * FROM T604LINKQ WHERE EXID IN (%1)").arg(ids)},
        {"T000MASTER", QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID IN (600, 603)")},
        {"T609STUDENT", QStringLiteral("SELECT * FROM T609STUDENT")},
    };
    QString why;
    Connection staging = Connection::openSqlite(stagingFile, &why, true, false);
    if (!staging.isOpen()) return Error(-1, why);
    TransactionGuard tx(staging);
    if (!tx.active()) return tx.error();
    for (const auto& [table, sql] : tables) {
        Status looked;
        const bool present = database().tableExists(QLatin1String(table), db, &looked);
        if (!looked) return looked;
        if (!present) continue;
        if (Status s = stageRows(db, staging, QLatin1String(table), sql); !s) return s;
    }
    if (!tx.commit()) return tx.error();
    staging.close();
    return {};
}

Status fillPackage(const Connection& package, const Connection& db, const UploadPackageRequest& request,
                   const QList<qint64>& tests, const QString& stagingFile, ProgressObserver* steps)
{
    auto step = [steps](int bar, const char* text) {
        if (steps) steps->progress(bar, StepBarMaximum, QString::fromLatin1(text));
    };
    const QList<qint64> keyTests = request.seriesTicked ? QList<qint64>{tests.first()} : tests;
    QString dataFile = db.source();
    if (db.isServer()) {
        dataFile = stagingFile;
        if (Status s = stageServerData(db, dataFile, keyTests); !s) return s;
    }
    if (Status s = database().executeDirect(QStringLiteral("ATTACH DATABASE ? AS data"), package, {dataFile});
        !s)
        return s;
    step(3, "Exporting Basic Data....");
    if (Status s = copyBasicTables(package, keyTests, request.rankPattern); !s) return s;
    step(4, "Exporting Value Data....");
    for (qint64 test : tests) {
        auto file = testValueDatabaseFile(db, request.dataFolder, test);
        if (!file) return file.error();
        if (file->isEmpty()) continue;
        if (Status s = copyValueRows(package, *file, test, request.seriesTicked, tests.first()); !s) return s;
    }
    if (Status s = database().executeDirect(QStringLiteral("DETACH DATABASE data"), package); !s) return s;
    step(5, "Compacting Data....");
    return database().executeDirect(QStringLiteral("VACUUM"), package);
}

// Zips the package as its one entry, under a temporary name first.
Status zipPackage(const QString& packageFile, const QString& zipFile)
{
    const QString partial = zipFile + QStringLiteral(".part");
    QFile::remove(partial);
    auto zip = ZipArchive::open(partial, ZipArchive::Mode::CreateOrUpdate);
    if (!zip) return zip.error();
    if (Status s = zip->addFile(QFileInfo(packageFile).fileName(), packageFile); !s) return s;
    if (Status s = zip->close(); !s) return s;
    if (!QFile::rename(partial, zipFile)) {
        QFile::remove(partial);
        return Error(-1, QStringLiteral("%1 could not be written").arg(zipFile));
    }
    return {};
}

} // namespace

Result<QList<qint64>> calculatedTests(const Connection& db, const QString& dataFolder,
                                      const QList<qint64>& testIds)
{
    QList<qint64> calculated;
    for (qint64 test : testIds) {
        auto file = testValueDatabaseFile(db, dataFolder, test);
        if (!file) return file.error();
        if (file->isEmpty()) continue;
        // A value database that does not open has nothing to send.
        Connection values = Connection::openSqlite(*file);
        if (!values.isOpen()) continue;
        {
            auto q = database().query(
                QStringLiteral("SELECT 1 FROM TBLDATA WHERE C1N=? AND STS<>'0' AND C2S IS NOT "
                               "NULL AND C3S IS NOT NULL LIMIT 1"),
                values, {test});
            if (q && !q->eof()) calculated << test;
        }
        values.close();
    }
    return calculated;
}

Result<UploadPackage> buildUploadPackage(const Connection& db, const UploadPackageRequest& request,
                                         ProgressObserver* steps)
{
    if (steps) steps->progress(1, StepBarMaximum, QStringLiteral("Checking DUZ Data...."));
    auto tests = calculatedTests(db, request.dataFolder, request.testIds);
    if (!tests) return tests.error();
    if (tests->isEmpty())
        return Error(NoCalculatedTestData, QStringLiteral("CALCULATED TEST DATA NOT AVAILABLE FOR EXPORT!"));

    if (steps) steps->progress(2, StepBarMaximum, QStringLiteral("Creating Data File...."));
    UploadPackage package;
    package.tests = *tests;
    package.databaseFile = request.dataFolder + UploadPackageFile;
    const QString zipFile = request.dataFolder + UploadPackageZip;
    const QString staging = package.databaseFile + QStringLiteral(".data");
    for (const QString& old : {package.databaseFile, zipFile, staging})
        if (QFileInfo::exists(old) && !QFile::remove(old))
            return Error(-1, QStringLiteral("%1 cannot be replaced").arg(old));

    // Filled where it is sent from: a build that fails half way leaves what
    // it wrote there for the operator to look at, and the next upload
    // replaces it.
    QString why;
    Connection file = Connection::openSqlite(package.databaseFile, &why, true, false);
    if (!file.isOpen()) return Error(PackageNotCreated, why);
    Status filled = fillPackage(file, db, request, *tests, staging, steps);
    file.close();
    QFile::remove(staging);
    if (!filled) return filled.error();

    if (steps) steps->progress(6, StepBarMaximum, QStringLiteral("Compressing Data...."));
    package.zipFailure = zipPackage(package.databaseFile, zipFile);
    if (package.zipFailure) package.zipFile = zipFile;
    return package;
}

Status clearLocalTestData(const Connection& db, const QString& dataFolder, qint64 testId)
{
    auto file = testValueDatabaseFile(db, dataFolder, testId);
    if (!file) return file.error();
    if (file->isEmpty()) return {};
    QString why;
    Connection values = Connection::openSqlite(*file, &why);
    if (!values.isOpen()) return Error(-1, why);
    bool emptied = false;
    {
        TransactionGuard tx(values);
        if (!tx.active()) return tx.error();
        if (Status s =
                database().executeDirect(QStringLiteral("DELETE FROM TBLDATA WHERE C1N=?"), values, {testId});
            !s)
            return s;
        auto left = database().query(QStringLiteral("SELECT 1 FROM TBLDATA LIMIT 1"), values);
        if (!left) return left.error();
        emptied = left->eof();
        database().closeRecordset(*left);
        if (!tx.commit()) return tx.error();
    }
    {
        TransactionGuard tx(db);
        if (!tx.active()) return tx.error();
        Status looked;
        const bool readRowsKept = database().tableExists(QStringLiteral("TBLDATA"), db, &looked);
        if (!looked) return looked;
        if (readRowsKept)
            if (Status s =
                    database().executeDirect(QStringLiteral("DELETE FROM TBLDATA WHERE C1N=?"), db, {testId});
                !s)
                return s;
        if (Status s =
                database().executeDirect(QStringLiteral("DELETE FROM T601DATA WHERE EXID=?"), db, {testId});
            !s)
            return s;
        if (!tx.commit()) return tx.error();
    }
    values.close();
    // A file another station still holds stays; it is empty all the same.
    if (emptied) QFile::remove(*file);
    return {};
}

} // namespace vendrel::online
