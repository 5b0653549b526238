#include "datacheck/ValueStoreAccess.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/ValueDatabaseFiles.h"
#include "datacheck/SheetLists.h"
#include "platform/db/SqlDialect.h"
#include "reading/ValueStoreNames.h"

#include <QDir>
#include <QFileInfo>

namespace vendrel {

namespace {

Error storeMessage(int number, const QString& english, const QString& tail = {})
{
    return Error(number, languageText(number, english) + tail);
}

Result<StoreCandidate> candidate(const ReadingSessionRequest& request, qint64 sheetId)
{
    auto names = valueStoreNames(request, sheetId);
    if (!names) return names.error();
    return StoreCandidate{names->databaseFile, names->sqlSuffix};
}

// An existing value database, when it is a readable SQLite file holding TBLDATA.
Result<Connection> openValueDatabase(const QString& file)
{
    QString openError;
    Connection db = Connection::openSqlite(file, &openError, false);
    if (!db.isOpen()) return Error(-1, openError);
    Status failure;
    const bool holdsData = database().tableExists(QStringLiteral("TBLDATA"), db, &failure);
    database().takeSchemaFailure();
    if (!failure) return failure.error();
    if (!holdsData) return Error(-1, QStringLiteral("The file holds no read data (TBLDATA)."));
    return db;
}

} // namespace

QString seriesOfTest(qint64 testId, int digits)
{
    const QString test = QString::number(testId);
    if (test.size() <= digits) return QStringLiteral("0");
    return test.left(test.size() - std::max(digits, 0));
}

Result<std::vector<StoreCandidate>> storeCandidates(const StoreChoice& choice)
{
    std::vector<StoreCandidate> out;
    ReadingSessionRequest sheet;
    sheet.readerType = ReaderType::Forms;
    if (choice.formType == FormType::TestWise) {
        const qint64 testId = testIdOfEntry(choice.entryText);
        ReadingSessionRequest test;
        test.readerType = ReaderType::AnswerSheets;
        test.testId = testId;
        ReadingSessionRequest series = test;
        series.series = seriesOfTest(testId, choice.seriesDigits);
        auto t = candidate(test, choice.sheetId);
        auto s = candidate(series, choice.sheetId);
        if (!t) return t.error();
        if (!s) return s.error();
        if (choice.seriesFirst) {
            out.push_back(*s);
            out.push_back(*t);
        } else {
            out.push_back(*t);
            out.push_back(*s);
        }
    }
    auto whole = candidate(sheet, choice.sheetId);
    if (!whole) return whole.error();
    out.push_back(*whole);
    return out;
}

QString OpenedValueStore::table(const char* base) const
{
    if (!isServer()) return QLatin1String(base);
    return QLatin1Char('[') + QLatin1String(base) + suffix + QLatin1Char(']');
}

Result<OpenedValueStore> openValueStore(const StoreAccess& access, const StoreChoice& choice)
{
    OpenedValueStore store;
    store.kind = access.kind;
    if (access.kind == ValueStoreKind::DataDatabase) {
        store.db = access.dataDb;
        return store;
    }
    auto candidates = storeCandidates(choice);
    if (!candidates) return candidates.error();

    if (access.kind == ValueStoreKind::Server) {
        const QString cannot = QStringLiteral("UNABLE TO CONNECT WITH SQL SERVER!");
        if (!access.openServer) return storeMessage(604, cannot);
        auto server = access.openServer();
        if (!server) return storeMessage(604, cannot, QStringLiteral("\r\n") + server.error().description);
        if (!server->isOpen()) return storeMessage(604, cannot);
        store.db = *server;
        for (const StoreCandidate& c : *candidates) {
            const QString table = QStringLiteral("TBLDATA") + c.suffix;
            if (SqlDialect::ident(table).isEmpty()) continue; // no store can carry that name
            Status failure;
            const bool exists = database().tableExists(table, store.db, &failure);
            database().takeSchemaFailure();
            if (!failure)
                return storeMessage(604, cannot, QStringLiteral("\r\n") + failure.error().description);
            store.suffix = c.suffix;
            if (exists) return store;
        }
        if (choice.formType == FormType::TestWise)
            return storeMessage(1091, QStringLiteral("READ DATA NOT FOUND FOR TEST"),
                                QStringLiteral(" [%1]!").arg(testIdOfEntry(choice.entryText)));
        return storeMessage(1213, QStringLiteral("READ DATA NOT FOUND!"));
    }

    const QString cannot = QStringLiteral("UNABLE TO CONNECT WITH EXTERNAL DATABASE!");
    for (const StoreCandidate& c : *candidates) {
        const QString file = access.dataFolder + c.databaseFile;
        if (!QFileInfo(file).isFile()) continue;
        // A file that is there but cannot be read is reported as it is: the
        // next store in the order holds other reads.
        auto db = openValueDatabase(file);
        if (!db)
            return storeMessage(
                598, cannot, QStringLiteral("\r") + file + QStringLiteral("\r\n") + db.error().description);
        store.db = *db;
        store.databaseFile = file;
        return store;
    }
    // No store at all: the message names the sheet's file, the last tried.
    return storeMessage(598, cannot,
                        QStringLiteral("\r") + access.dataFolder + candidates->back().databaseFile);
}

std::vector<TestValueDatabase> testValueDatabasesOf(const QString& dataFolder, qint64 sheetId)
{
    std::vector<TestValueDatabase> out;
    const QStringList files =
        QDir(dataFolder).entryList(testAndSeriesValueDatabaseWildcards(sheetId), QDir::Files, QDir::Name);
    for (const QString& file : files) {
        TestValueDatabase found{file, std::nullopt};
        if (auto db = openValueDatabase(QDir(dataFolder).filePath(file))) {
            auto count = database().query(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT SHEETREADID "
                                                         "FROM TBLDATA) AS R"),
                                          *db);
            if (count && !count->eof()) found.readings = count->value(0).toLongLong();
            db->close();
        }
        out.push_back(found);
    }
    return out;
}

} // namespace vendrel
