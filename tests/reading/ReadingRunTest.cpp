// The reading station's own path from a chosen sheet and a folder to
// stored sheets: the store each installation reads into, the AUTO ID start
// asked once per READ SHEET command, and files held back between batches.

#include "reading/ReadingRun.h"
#include "BatchSheetFiles.h"
#include "core/RunState.h"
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
    void sheetInWork(const QString& fileName, const SheetRaster&, bool read) override
    {
        if (read && afterRead) afterRead(fileName);
    }
    std::vector<SheetOutcome> outcomes;
    std::function<void(const QString& fileName)> afterRead;
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QStringList storedForms(const Connection& db)
{
    QStringList out;
    QSqlQuery q(db.database());
    if (!q.exec("SELECT FRMID FROM TBLDATA WHERE BLKNM='Info' ORDER BY FRMID")) return {"<no TBLDATA>"};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A data folder with its data database (the given settings written) and
// the forms session of the built-in layout 231.
class ReadingRunTest : public ::testing::Test
{
protected:
    void open(const std::vector<std::pair<int, QString>>& settings)
    {
        d = dir.path() + QLatin1Char('/');
        test::makeDataDatabase(d + "DBOMR12.mdb", settings, db);
        if (HasFatalFailure()) return;
        ReadingSessionRequest request;
        request.readerType = ReaderType::Forms;
        request.sheetId = 231;
        auto opened = openReadingSession(db, request);
        ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
        session = std::move(*opened);
        place.dataDb = db;
        place.dataFolder = d;
    }
    void TearDown() override { runState().GCONN = Connection(); }

    // A folder of scans of the given form numbers, in that order.
    QString scans(const QString& name, const QStringList& forms)
    {
        QDir(d).mkdir(name);
        const QString folder = d + name + QLatin1Char('/');
        for (int i = 0; i < forms.size(); ++i)
            test::writeFormSheet(folder + QStringLiteral("p%1.jpg").arg(i + 1), 231, forms[i], 2);
        return folder;
    }
    static ReadingRunRequest batchOf(const QString& folder)
    {
        ReadingRunRequest batch;
        batch.folder = folder;
        batch.fileList = imageFolderEntries(folder);
        batch.selected = batch.fileList;
        return batch;
    }

    QTemporaryDir dir;
    QString d;
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    Connection db;
    ReadingSession session;
    ReadingPlace place;
};

} // namespace

// Each installation reads into its own store: the layout's value database
// beside the data database, the data database itself on a reading station,
// and nothing at all when the server of the read-data tables cannot be
// reached (the files keep their names).
TEST_F(ReadingRunTest, EachInstallationReadsIntoItsOwnStore)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    enum class Kind
    {
        ValueDatabase,
        Station,
        UnreachableServer
    };
    for (Kind kind : {Kind::ValueDatabase, Kind::Station, Kind::UnreachableServer}) {
        SCOPED_TRACE(int(kind));
        const QString folder = scans(QStringLiteral("scans%1").arg(int(kind)), {"601", "602"});
        ReadingPlace at = place;
        at.station = kind == Kind::Station;
        at.serverStore = kind == Kind::UnreachableServer;
        at.openServer = [] { return Result<Connection>(Error(-1, QStringLiteral("connection refused"))); };
        ReadingRun run(session);
        ReadingOperator nobody;
        Outcomes seen;
        auto outcome = run.read(at, batchOf(folder), nobody, seen);
        if (kind == Kind::UnreachableServer) {
            ASSERT_FALSE(outcome.ok());
            EXPECT_TRUE(outcome.error().description.startsWith("UNABLE TO CONNECT WITH SQL SERVER!"));
            EXPECT_TRUE(outcome.error().description.contains("connection refused"));
            EXPECT_EQ(filesIn(folder), (QStringList{"p1.jpg", "p2.jpg"}));
            continue;
        }
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        EXPECT_EQ(outcome->counts.good, 2);
        EXPECT_EQ(filesIn(folder), (QStringList{"231_601.jpg", "231_602.jpg"}));
        EXPECT_TRUE(QFile::exists(d + "231.log"));
    }
    // The value database holds the first batch, the station's data database the second.
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
    ASSERT_TRUE(valueDb.isOpen());
    EXPECT_EQ(storedForms(valueDb), (QStringList{"601", "602"}));
    EXPECT_EQ(storedForms(db), (QStringList{"601", "602"}));
}

// A second batch of the run finds the sheets of the first in its store: a
// form read again is a duplicate, set aside in AUTO mode.
TEST_F(ReadingRunTest, TheNextBatchChecksAgainstWhatTheFirstStored)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    ReadingRun run(session);
    ReadingOperator nobody;
    Outcomes first, second;
    ASSERT_TRUE(run.read(place, batchOf(scans("a", {"601"})), nobody, first).ok());
    auto again = run.read(place, batchOf(scans("b", {"601", "603"})), nobody, second);
    ASSERT_TRUE(again.ok()) << again.error().description.toStdString();
    EXPECT_EQ(again->counts.good, 1);
    ASSERT_EQ(second.outcomes.size(), 2u);
    EXPECT_EQ(second.outcomes[0].issueCode, IssueCode::DuplicateId)
        << second.outcomes[0].issueText.toStdString();
    EXPECT_EQ(filesIn(d + "b"), (QStringList{"231_603.jpg", "DUP_p1.jpg"}));
}

// AUTO ID 2: the operator names the first number once per READ SHEET
// command, also when it reads several folders; the next command asks again.
TEST_F(ReadingRunTest, AutoIdStartIsAskedOncePerCommand)
{
    open({{26, "1"}, {39, "2"}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(session.settings.autoId, 2);
    QStringList asked;
    ReadingOperator who;
    who.ask = [&](const QString&, const QString&, const QString& proposal) -> std::optional<QString> {
        asked << proposal;
        return asked.size() == 1 ? QStringLiteral("500") : QStringLiteral("600");
    };
    ReadingRun run(session);
    run.beginCommand();
    Outcomes seen;
    ASSERT_TRUE(run.read(place, batchOf(scans("a", {"7", "8"})), who, seen).ok());
    ASSERT_TRUE(run.read(place, batchOf(scans("b", {"9"})), who, seen).ok());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(filesIn(d + "a"), (QStringList{"231_500.jpg", "231_501.jpg"}));
    EXPECT_EQ(filesIn(d + "b"), (QStringList{"231_502.jpg"}));

    run.beginCommand();
    ASSERT_TRUE(run.read(place, batchOf(scans("c", {"10"})), who, seen).ok());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], "503") << "the next free number is proposed";
    EXPECT_EQ(filesIn(d + "c"), (QStringList{"231_600.jpg"}));
}

// A good read whose rename failed is held back by the run, not only by one
// batch: continuous reading, which starts a batch for each look at the
// folder, finds the file again under its old name and passes it over.
TEST_F(ReadingRunTest, AFileHeldBackIsNotReadAgainByTheNextBatch)
{
    open({{26, "1"}, {39, "0"}});
    if (HasFatalFailure()) return;
    const QString folder = scans("a", {"601"});
    ReadingRun run(session);
    ReadingOperator nobody;
    Outcomes first;
    // The file goes away between its read and its rename.
    first.afterRead = [&](const QString& name) { QFile::rename(folder + name, folder + "elsewhere.bin"); };
    auto read = run.read(place, batchOf(folder), nobody, first);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->counts.renameFailures, 1);
    EXPECT_TRUE(run.heldBack().contains(folder + "p1.jpg"));

    ASSERT_TRUE(QFile::rename(folder + "elsewhere.bin", folder + "p1.jpg"));
    Outcomes second;
    auto again = run.read(place, batchOf(folder), nobody, second);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->counts.missing, 1);
    EXPECT_EQ(again->counts.good + again->counts.issues, 0);
    EXPECT_TRUE(QFile::exists(folder + "p1.jpg"));
    Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
    EXPECT_EQ(storedForms(valueDb), QStringList{"601"});
}
