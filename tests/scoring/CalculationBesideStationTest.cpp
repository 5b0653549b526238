// The calculation beside reading stations: it scores without holding a
// lock, so that a station stores sheets meanwhile; it writes only what is
// still what it scored; and an interruption between the commits of the
// value database and the data database is told on the next start.

#include "ScoringFixture.h"
#include "support/ScriptedMessages.h"

#include <QSqlQuery>

#include <functional>

using namespace vendrel;
using namespace vendrel::scoring;
using vendrel::test::ReadRow;

namespace {

// Calls a step whenever the calculation reports its scoring ("Calculating...
// n/m"), and counts how often it started scoring the test.
class ScoringWatch : public ProgressObserver
{
public:
    void progress(int done, int total, const QString& what) override
    {
        if (what.contains(QLatin1String("Starting Calculation..."))) ++scorings;
        if (what.contains(QLatin1String("Calculating...")) && duringScoring) duringScoring(done, total);
    }
    std::function<void(int done, int total)> duringScoring;
    int scorings = 0;
};

class BesideStation : public test::ScoringFixture
{
protected:
    // Test 12 on sheet 231 with keys A, B, C, D, A, B, ... and a scheme of a
    // quarter off for a wrong answer; candidates 1000.. answer every
    // question right.
    void addScoredTest(int candidates, int questions)
    {
        exec(db(), QStringLiteral("UPDATE T602QTYPE SET QTPOS=1, QTNEG=0.25 WHERE QTYPEID=0"));
        QStringList keys;
        for (int q = 0; q < questions; ++q)
            keys << QString(QChar(u'A' + q % 4));
        addTest(12, 231, keys);
        std::vector<ReadRow> read;
        for (int c = 0; c < candidates; ++c) {
            const auto sheet = answers(QString::number(1000 + c), keys);
            read.insert(read.end(), sheet.begin(), sheet.end());
        }
        valueDb = makeValueDatabase(QStringLiteral("OMRVALUE_231.mdb"), 12, read);
        this->keys = keys;
    }

    // Stores a sheet of test 12 on the station's connection as a station
    // does: its rows in one immediate transaction, waiting for no lock.
    // Returns the failure's text; empty when stored.
    QString storeSheet(const QString& formId)
    {
        QSqlQuery q(valueDb.database());
        if (!valueDb.beginTransaction(true)) return valueDb.database().lastError().text() + " (begin)";
        bool ok = runQuery(q,
                           QStringLiteral("INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL) "
                                          "SELECT MAX(ID)+1,231,?,0,'0',12,'Info',? FROM TBLDATA"),
                           {formId, formId});
        for (int i = 0; ok && i < keys.size(); ++i)
            ok = runQuery(q,
                          QStringLiteral("INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL) "
                                         "SELECT MAX(ID)+1,231,?,0,?,12,?,? FROM TBLDATA"),
                          {formId, QString::number(i + 1), QString::number(i + 1), keys[i]});
        if (!ok) {
            const QString why = q.lastError().text();
            valueDb.rollbackTransaction();
            return why;
        }
        return valueDb.commitTransaction() ? QString() : QStringLiteral("commit failed");
    }

    // A large test scored while the station stores a sheet at every report
    // of the scoring: every store goes through at once, the calculation
    // ends, and the sheets stored meanwhile wait for the next calculation.
    void calculateWhileStationStores()
    {
        constexpr int kCandidates = 1500; // 24,000 records: several slices of reading
        addScoredTest(kCandidates, 15);
        exec(valueDb, QStringLiteral("PRAGMA busy_timeout=0"));
        QStringList stored;
        QStringList failures;
        ScoringWatch station;
        station.duringScoring = [&](int, int) {
            const QString form = QString::number(9000 + stored.size() + failures.size());
            const QString failure = storeSheet(form);
            if (failure.isEmpty())
                stored << form;
            else
                failures << failure;
        };
        CalculationRequest request;
        request.testIds = {12};
        const CalculationOutcome out = calculateScores(request, options(), station);
        ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
        EXPECT_EQ(failures, QStringList{});
        EXPECT_GE(stored.size(), 2);
        EXPECT_EQ(station.scorings, 1);
        EXPECT_EQ(
            scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA WHERE EXID=12 AND MARK=15")).toInt(),
            kCandidates);
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA WHERE STID LIKE '9%'")).toInt(),
                  0);
        EXPECT_EQ(scalar(valueDb, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID LIKE '9%' AND "
                                                 "C2S IS NULL AND STS<>'0'"))
                      .toInt(),
                  stored.size() * 15);

        // The next calculation takes them.
        NoProgress none;
        ASSERT_EQ(calculateScores(request, options(), none).ending, CalculationOutcome::Ending::Done);
        EXPECT_EQ(
            scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA WHERE EXID=12 AND MARK=15")).toInt(),
            kCandidates + stored.size());
    }

    QStringList scoreRows()
    {
        return rows(db(),
                    QStringLiteral("SELECT STID,MARK,CORR,INCORR FROM T601DATA WHERE EXID=12 ORDER BY STID"));
    }

    // Changes made after the scoring read the test: a sheet whose records
    // or key changed is scored again, a sheet stored since is not.
    void scoredAgainAfterChanges();

    Connection valueDb;
    QStringList keys;
};

TEST_F(BesideStation, StationStoresSheetsWhileATestIsScored)
{
    calculateWhileStationStores();
}

TEST_F(BesideStation, StationStoresSheetsWhileATestIsScoredIntoTheServer)
{
    useServerDatabase();
    if (HasFatalFailure() || IsSkipped()) return;
    calculateWhileStationStores();
}

// What changes between the scoring and the write decides whether the test
// is scored again: its records and its key do; a sheet stored since does
// not.
TEST_F(BesideStation, RecordsOrKeyChangedAfterTheScoringAreScoredAgain)
{
    scoredAgainAfterChanges();
}

// The same with the test read, and checked under the write lock, by
// several readers at once.
TEST_F(BesideStation, RecordsOrKeyChangedAfterAScoringByReadersAtOnceAreScoredAgain)
{
    rowsPerReader = 2;
    scoredAgainAfterChanges();
}

void BesideStation::scoredAgainAfterChanges()
{
    addScoredTest(2, 3); // keys A, B, C; both candidates right
    const struct
    {
        const char* change; // "#": in the value database
        int scorings;
        QStringList scoreRows;
    } cases[] = {
        {"#UPDATE TBLDATA SET READVAL='D' WHERE FRMID='1000' AND STS='1'",
         2,
         {"1000|1.75|2|1", "1001|3|3|0"}},
        {"UPDATE T603ANSWER SET BASICANS='D' WHERE EXID=12 AND BLOCKID='1'",
         2,
         {"1000|3|3|0", "1001|1.75|2|1"}},
        {"#DELETE FROM TBLDATA WHERE FRMID='1001'", 2, {"1000|3|3|0"}},
        {"#INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL) VALUES "
         "(100,231,'1002',0,'0',12,'Info','1002'),(101,231,'1002',0,'1',12,'1','A')",
         1,
         {"1000|3|3|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const QString change = QString::fromLatin1(c.change);
        ScoringWatch watch;
        bool changed = false;
        watch.duringScoring = [&](int done, int total) {
            if (changed || done != total) return;
            changed = true;
            if (change.startsWith(QLatin1Char('#')))
                exec(valueDb, change.mid(1));
            else
                exec(db(), change);
        };
        CalculationRequest request;
        request.testIds = {12};
        const CalculationOutcome out = calculateScores(request, options(), watch);
        ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
        EXPECT_TRUE(changed);
        EXPECT_EQ(watch.scorings, c.scorings);
        EXPECT_EQ(scoreRows(), c.scoreRows);
    }
    // The sheet stored after the scoring had read the test kept its records as read.
    EXPECT_EQ(rows(valueDb, QStringLiteral("SELECT C1S,C2S,C3S FROM TBLDATA WHERE FRMID='1002' AND STS='1'")),
              QStringList{"~|~|~"});
}

TEST_F(BesideStation, RecordsThatKeepChangingAreToldAndNothingIsWritten)
{
    addScoredTest(2, 3);
    ScoringWatch watch;
    int corrections = 0;
    watch.duringScoring = [&](int done, int total) {
        if (done != total) return;
        ++corrections;
        exec(valueDb, QStringLiteral("UPDATE TBLDATA SET READVAL=? WHERE FRMID='1000' AND STS='1'"),
             {QString(QChar(u'A' + corrections % 4))});
    };
    CalculationRequest request;
    request.testIds = {12};
    const CalculationOutcome out = calculateScores(request, options(), watch);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::ReadDataChanged);
    EXPECT_EQ(out.message,
              QStringLiteral("THE READ DATA OF TEST [12] CHANGED WHILE IT WAS CALCULATED: NOTHING "
                             "WAS WRITTEN. CALCULATE IT AGAIN."));
    EXPECT_EQ(out.messageIcon, MessageIcon::Warning);
    EXPECT_EQ(watch.scorings, 3);
    EXPECT_TRUE(out.testsCalculated.isEmpty());
    EXPECT_EQ(scoreRows(), QStringList{});
    EXPECT_EQ(scalar(valueDb, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE C2S IS NOT NULL")).toInt(),
              0);
}

// A back page moved onto its front page after other sheets were stored
// leaves a sheet's records apart: they are still scored as one sheet.
TEST_F(BesideStation, RecordsOfASheetStoredApartAreScoredAsOneSheet)
{
    addScoredTest(2, 3); // keys A, B, C
    exec(valueDb, QStringLiteral("DELETE FROM TBLDATA WHERE FRMID='1000' AND STS='3'"));
    exec(valueDb, QStringLiteral("INSERT INTO TBLDATA(ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL) VALUES "
                                 "(50,231,'1000',0,'3',12,'3','D')"));
    CalculationRequest request;
    request.testIds = {12};
    NoProgress none;
    const CalculationOutcome out = calculateScores(request, options(), none);
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    EXPECT_EQ(scoreRows(), (QStringList{"1000|1.75|2|1", "1001|3|3|0"}));
    EXPECT_EQ(rows(valueDb, QStringLiteral("SELECT STS,C2S FROM TBLDATA WHERE FRMID='1000' ORDER BY ID")),
              (QStringList{"0|~", "1|R", "2|R", "3|W"}));
}

// The data database on the server commits after the value database; when
// the program ends between the two, the question records stand beside the
// old totals. The next start says so, and a rerun puts the pair right.
TEST_F(BesideStation, InterruptionBetweenTheCommitsIsToldAndARerunRepairs)
{
    useServerDatabase();
    if (HasFatalFailure() || IsSkipped()) return;
    addScoredTest(2, 3);
    insertScoreRow(12, QStringLiteral("1000"), 1, QStringLiteral("DEZAZARA_12")); // an old total
    // The server refuses the data database's commit: the program never got
    // past the value database's.
    exec(db(), QStringLiteral("CREATE FUNCTION refuse_commit() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN RAISE EXCEPTION 'connection lost'; END$$"));
    exec(db(), QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_commit AFTER INSERT ON T601DATA DEFERRABLE "
                              "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_commit()"));
    auto o = options();
    o.programFolder = folder();
    CalculationRequest request;
    request.testIds = {12};
    NoProgress none;
    const CalculationOutcome out = calculateScores(request, o, none);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Failed);
    EXPECT_TRUE(out.message.contains(QStringLiteral("connection lost"))) << out.message.toStdString();
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA")), QStringList{"1000|1"});
    EXPECT_EQ(scalar(valueDb, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE C2S='R'")).toInt(), 6);

    // The next start.
    EXPECT_EQ(unfinishedCalculations(folder()), QList<qint64>{12});
    {
        // The scoring library shows nothing itself: its caller tells.
        test::ScriptedMessages programBox;
        QStringList told;
        tellUnfinishedCalculations(folder(), [&told](const QString& text) { told << text; });
        EXPECT_EQ(told, QStringList{unfinishedCalculationText(12)});
        EXPECT_TRUE(programBox.shown.isEmpty());
    }
    EXPECT_EQ(unfinishedCalculationText(12),
              QStringLiteral("THE LAST CALCULATION OF TEST [12] DID NOT FINISH: ITS SCORES MAY NOT MATCH ITS "
                             "QUESTION RESULTS. CALCULATE THE TEST AGAIN."));

    // Only a rerun of every sheet takes the note away.
    exec(db(), QStringLiteral("DROP TRIGGER refuse_commit ON T601DATA"));
    CalculationRequest typed = request;
    typed.typedCandidateIds = QStringLiteral("1000");
    ASSERT_EQ(calculateScores(typed, o, none).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(unfinishedCalculations(folder()), QList<qint64>{12});
    ASSERT_EQ(calculateScores(request, o, none).ending, CalculationOutcome::Ending::Done);
    EXPECT_EQ(scoreRows(), (QStringList{"1000|3|3|0", "1001|3|3|0"}));
    EXPECT_EQ(unfinishedCalculations(folder()), QList<qint64>{});
}

} // namespace
