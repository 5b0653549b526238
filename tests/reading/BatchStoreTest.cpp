// The batch on the real stores of read sheets. (Kept apart from the tests
// that draw sheets: the layout library's drawing options and the stores'
// picture options share a name.)

#include "BatchSheetFiles.h"
#include "core/RunState.h"
#include "reading/BatchReader.h"
#include "reading/IdentifierStore.h"
#include "reading/ReadSheetStores.h"
#include "reading/ValueStoreNames.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

class Outcomes : public BatchObserver
{
public:
    void sheetFinished(const SheetOutcome& o) override { outcomes.push_back(o); }
    std::vector<SheetOutcome> outcomes;
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// The whole road on the real pieces: session from the data database, the
// identifier checks against the value database, the value database store.
TEST(BatchReader, RealStoreAndIdentifierChecks)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    Connection db = Connection::openSqlite(d + "DBOMR12.mdb", nullptr, true);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery(db.database()).exec("PRAGMA synchronous=OFF");
    ASSERT_TRUE(schema::createBaseSchema(db).ok());
    runState().GCONN = db;
    schema::SchemaUpgrader upgrader;
    ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
    for (const auto& [id, value] : {std::pair{26, "1"}, std::pair{39, "0"}}) {
        QSqlQuery q(db.database());
        ASSERT_TRUE(
            runQuery(q, "UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?", {QString(value), id}));
    }
    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = 231;
    auto session = openReadingSession(db, request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    auto names = valueStoreNames(request, 231);
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names->databaseFile, "OMRVALUE_231.mdb");
    Connection valueDb = Connection::openSqlite(d + names->databaseFile, nullptr, true);
    ASSERT_TRUE(valueDb.isOpen());

    QDir(d).mkdir("scans");
    const QString scans = d + "scans/";
    test::writeFormSheet(scans + "p1.jpg", 231, "601", 4);
    test::writeFormSheet(scans + "p2.jpg", 231, "602", 2);
    test::writeFormSheet(scans + "p3.jpg", 231, "601", 1); // read before: the automatic mode skips it
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    ValueDatabaseStore store(valueDb, StoreTemplate::from(session->readingTemplate, false),
                             sheetPictureOptions(session->settings, session->readingTemplate, d));
    // Opening the store of a batch makes its tables before the first sheet.
    ASSERT_TRUE(store.ensureTables().ok());
    IdentifierStore checker(CandidateRegister{db, std::nullopt, 0}, ValueStore{valueDb, false, {}});
    BatchReader reader(*session, prompt, fields, &store);
    BatchOptions opt;
    opt.folder = scans;
    opt.fileList = imageFolderEntries(scans);
    opt.identifierChecker = &checker;
    opt.logPath = d + names->logFile;
    Outcomes obs;
    const BatchCounts counts = reader.run(opt, obs);
    runState().GCONN = Connection();
    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(counts.issues, 1);
    ASSERT_EQ(obs.outcomes.size(), 3u);
    EXPECT_EQ(obs.outcomes[2].issueCode, IssueCode::DuplicateId) << obs.outcomes[2].issueText.toStdString();
    EXPECT_EQ(filesIn(scans), (QStringList{"231_601.jpg", "231_602.jpg", "DUP_p3.jpg"}));
    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(runQuery(q,
                         "SELECT FRMID, STN, BLKNM, READVAL FROM TBLDATA WHERE BLKNM IN ('Info','1','2','4') "
                         "ORDER BY SHEETREADID, ID"));
    QStringList stored;
    while (q.next())
        stored << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString()}
                      .join('|');
    EXPECT_EQ(stored, (QStringList{"601|0|Info|601", "601|0|1|A", "601|0|2|B", "601|0|4|D", "602|0|Info|602",
                                   "602|0|1|A", "602|0|2|B", "602|0|4|"}));
    EXPECT_TRUE(QFile::exists(d + "231.log"));
}
