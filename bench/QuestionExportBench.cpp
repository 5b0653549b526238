// The exports at the level of questions for a test of 200 four-option
// questions on SQLite: the question-response table (read data of every
// candidate from the value database), the option-wise scores from a search
// of four option-mark rows per answer, and the topic-wise scores with option
// marks; 1,000 and 5,000 candidates.

#include "platform/ProgressObserver.h"
#include "reports/AnalysisData.h"
#include "results/OptionWiseScoreExport.h"
#include "results/QuestionResponseExport.h"
#include "results/TopicScoreExport.h"
#include "schema/BaseSchema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace vendrel;
using namespace vendrel::results;

namespace {

// Builds a synthetic test whose answers follow from arithmetic on candidate and question numbers,
// then times three table builders on it. Each benchmark goes through timeTable, which takes the
// fixture for its candidate count from a shared map, so the data is made on the first request and
// reused by the later benchmarks of that count. Set-up stays outside the timed loop. A fixture
// that could not be made, or a table with too few rows, ends that benchmark with an error instead
// of a time. main empties the map before the Qt application object goes.
constexpr int Questions = 200;
constexpr int Test = 1;
const char* const Letters[] = {"A", "B", "C", "D"};

// The letter candidate c reads for question q ("" now and then, "AB" too).
QString readLetter(int c, int q)
{
    // The remainder runs from 0 to 10: 0 to 7 give a single letter, 8 and 9 the double mark, 10 a
    // blank. Candidate 0 on question 2 gives 6, which is C; candidate 1 on question 1 gives 10, a
    // blank.
    const int pick = (c * 7 + q * 3) % 11;
    return pick < 4    ? QLatin1String(Letters[pick])
           : pick < 8  ? QLatin1String(Letters[pick - 4])
           : pick < 10 ? QStringLiteral("AB")
                       : QString();
}

// A data database with the test's key, tags and option marks, and the
// test's value database, made once per number of candidates.
struct Fixture
{
    // Declared first so that it is destroyed last: the folder is removed after the connection and
    // recordset members are gone.
    QTemporaryDir dir;
    Connection db;
    QString folder;
    Recordset optionSearch;
    // Set as the last step of makeFixture, so an early return leaves it false.
    bool ok = false;
};

// The pointer returned is never null, even on failure; callers must look at ok before they use the
// contents.
std::unique_ptr<Fixture> makeFixture(int candidates)
{
    auto f = std::make_unique<Fixture>();
    f->folder = f->dir.path() + QLatin1Char('/');
    QString error;
    if (!schema::createUpgradedDataDatabase(f->folder + QStringLiteral("DBOMR12.mdb")).ok()) return f;
    f->db = Connection::openSqlite(f->folder + QStringLiteral("DBOMR12.mdb"), &error, false);
    if (!f->db.isOpen()) return f;
    QSqlQuery q(f->db.database());
    // SQLite does not change this setting inside a transaction, so it comes before
    // beginTransaction. Giving up durability costs nothing here, as the files live in a temporary
    // folder.
    q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    f->db.beginTransaction();
    q.exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (1, 'MATHS', 600, 0), "
                          "(2, 'SCIENCE', 600, 0)"));
    // Three sections to a part: t = 4 becomes PART1-SEC1 and t = 10 PART3-SEC1. The IDs 1 to 10
    // match the range of n % 10 + 1, the TAGID given to the questions below.
    for (int t = 1; t <= 10; ++t)
        q.exec(QStringLiteral(
                   "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (%1, 'PART%2-SEC%3', 603, 0)")
                   .arg(t)
                   .arg((t - 1) / 3)
                   .arg((t - 1) % 3 + 1));
    QSqlQuery key(f->db.database());
    key.prepare(
        QStringLiteral("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, HOR, BLOCKTYPE, TAGID, "
                       "SUBID) VALUES (1, 231, ?, ?, 4, 0, ?, ?)"));
    QSqlQuery mark(f->db.database());
    mark.prepare(QStringLiteral(
        "INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES (?, 1, ?, ?, ?, ?)"));
    for (int n = 1; n <= Questions; ++n) {
        key.addBindValue(QString::number(n));
        // The right option is n % 4, so question 1 has B. The option marks, the stored scores and
        // the search rows rely on the same rule and must change with it.
        key.addBindValue(QLatin1String(Letters[n % 4]));
        key.addBindValue(n % 10 + 1);
        // Questions 1 to 100 belong to subject 1, the rest to subject 2; the option marks and the
        // search rows split at the same place.
        key.addBindValue(n <= Questions / 2 ? 1 : 2);
        key.exec();
        for (int o = 0; o < 4; ++o) {
            // Unique while there are four options: question 1 takes 4 to 7, question 2 takes 8 to
            // 11.
            mark.addBindValue(n * 4 + o);
            mark.addBindValue(n <= Questions / 2 ? 1 : 2);
            mark.addBindValue(n);
            mark.addBindValue(QLatin1String(Letters[o]));
            mark.addBindValue(QString::number(o == n % 4 ? 4 : -1));
            mark.exec();
        }
    }
    f->db.commitTransaction();

    Connection values =
        Connection::openSqlite(f->folder + QStringLiteral("OMRVALUE_231(1).mdb"), &error, true);
    if (!values.isOpen()) return f;
    {
        QSqlQuery v(values.database());
        v.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        v.exec(QStringLiteral(
            "CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID VARCHAR(255), "
            "STN INTEGER, STS VARCHAR(255), C1N INTEGER, C2S VARCHAR(50), C3S VARCHAR(50), "
            "READVAL VARCHAR(255), BLKNM VARCHAR(50))"));
        // One transaction for all rows, 1,000,000 of them at 5,000 candidates, spares a commit per
        // insert.
        values.beginTransaction();
        v.prepare(QStringLiteral("INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N, C3S, READVAL, BLKNM) "
                                 "VALUES (231, ?, 0, ?, 1, ?, ?, 'Q')"));
        for (int c = 0; c < candidates; ++c)
            for (int n = 1; n <= Questions; ++n) {
                const QString read = readLetter(c, n);
                v.addBindValue(QString::number(100000 + c));
                v.addBindValue(QString::number(n));
                // Blanks and double marks never equal the single key letter, so they score 0.
                // Candidate 0 reads C on question 2, whose key is C, and gets 4.
                v.addBindValue(read == QLatin1String(Letters[n % 4]) ? QStringLiteral("4")
                                                                     : QStringLiteral("0"));
                v.addBindValue(read);
                v.exec();
            }
        values.commitTransaction();
    }
    values.close();

    // The option-wise search's rows: one per answer and option-mark row.
    std::vector<QVariantList> rows;
    // 4,000,000 rows at 5,000 candidates; the cast comes first so that the product is computed as
    // size_t.
    rows.reserve(size_t(candidates) * Questions * 4);
    for (int c = 0; c < candidates; ++c)
        for (int n = 1; n <= Questions; ++n)
            for (int o = 0; o < 4; ++o)
                rows.push_back({Test, QString::number(100000 + c), QStringLiteral("CANDIDATE"), n,
                                QLatin1String(Letters[o]), o == n % 4 ? 4 : -1, readLetter(c, n),
                                n <= Questions / 2 ? QStringLiteral("MATHS") : QStringLiteral("SCIENCE")});
    // The names stand in the order of the values pushed above.
    auto search = reports::memoryRecordset(
        {"A.EXID", "FRMID", "ST.NAME", "QNO", "OPT", "OPTMARK", "READVAL", "SM.NAME"}, rows);
    if (!search) return f;
    f->optionSearch = *search;
    f->ok = true;
    return f;
}

// Made on first use; closed before the program's end, while Qt still runs.
std::map<int, std::unique_ptr<Fixture>> fixtures;

Fixture& fixture(int candidates)
{
    auto& f = fixtures[candidates];
    // A fixture that failed is kept as well, so it is not tried again for the next benchmark.
    if (!f) f = makeFixture(candidates);
    return *f;
}

// Times one table builder on the fixture of state.range(0) candidates.
template <typename Build> void timeTable(benchmark::State& state, Build build)
{
    Fixture& f = fixture(int(state.range(0)));
    if (!f.ok) return state.SkipWithError("cannot make the fixture");
    NoProgress progress;
    for (auto _ : state) {
        // The table is destroyed at the end of each pass, so freeing it counts in the time.
        Result<QuestionLevelTable> t = build(f, progress);
        // At least one row per candidate is required, so a builder that returns early with an
        // empty table is not timed as a fast one.
        if (!t || t->rows.recordCount() < state.range(0)) return state.SkipWithError("the table failed");
    }
    // Items are candidates, so the reported rate is candidates per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_QuestionResponseTable(benchmark::State& state)
{
    timeTable(state, [](Fixture& f, ProgressObserver& progress) {
        return questionResponseTable(f.db, 12, Test, f.folder, QStringLiteral("1000"), {}, progress);
    });
}
BENCHMARK(BM_QuestionResponseTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(2);

void BM_OptionWiseScoreTable(benchmark::State& state)
{
    timeTable(state, [](Fixture& f, ProgressObserver& progress) {
        return optionWiseScoreTable(f.db, f.optionSearch, {Test}, {}, progress);
    });
}
BENCHMARK(BM_OptionWiseScoreTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(2);

void BM_TopicScoreTable(benchmark::State& state)
{
    timeTable(state, [](Fixture& f, ProgressObserver& progress) {
        return topicScoreTable(f.db, {Test}, {}, f.folder, progress);
    });
}
BENCHMARK(BM_TopicScoreTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object to load its SQL drivers, so it exists before any fixture is
    // made.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures.clear();
    return 0;
}
