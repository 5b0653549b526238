// A series value database split into per-test value databases before scoring.

#include "scoring/SeriesSplit.h"
#include "ScoringFixture.h"

#include <QFile>
#include <QFileInfo>

using namespace vendrel;
using namespace vendrel::scoring;

namespace {

// Checks how a series value database is split into one file per test, and how a calculation given
// a series code behaves afterwards. SetUp leaves two tests and one series file holding rows of
// both. The cases then place a per-test file, call the split directly and read its report and the
// files, and most go on to calculate, where the same series code brings the split in again.
// Connections to per-test files must be closed before a split that is meant to succeed, since an
// open one stops it.
class SeriesSplit : public test::ScoringFixture
{
protected:
    void SetUp() override
    {
        ScoringFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below would run on a half-made fixture.
        if (HasFatalFailure()) return;
        addScheme(0, QStringLiteral("BASIC_0"), {1, 0, 0, 0, 0, 0});
        addTest(5, 231, {QStringLiteral("A")});
        // The keys differ on purpose: both forms answer A, so form 501 scores 1 on test 5 and form
        // 701 scores 0 on test 7.
        addTest(7, 231, {QStringLiteral("B")});
        makeValueDatabase(QStringLiteral("OMRVALUE_231_S.mdb"), 5,
                          answers(QStringLiteral("501"), {QStringLiteral("A")}))
            .close();
        // The second call on the same file name adds to the file; the split later finds both tests
        // in it.
        makeValueDatabase(QStringLiteral("OMRVALUE_231_S.mdb"), 7,
                          answers(QStringLiteral("701"), {QStringLiteral("A")}))
            .close();
    }
};

TEST_F(SeriesSplit, EachTestGetsItsRowsAndPicturesAndEarlierFilesAreReplaced)
{
    // An older per-test file of test 7.
    makeValueDatabase(QStringLiteral("OMRVALUE_231(7).mdb"), 7,
                      answers(QStringLiteral("stale"), {QStringLiteral("A")}))
        .close();
    QFile old(folder() + QStringLiteral("OMRVALUE_231(7).mdb"));
    // setFileTime needs an open file, and ReadWrite opens it without emptying it.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    old.close();

    const SeriesSplitReport report = splitSeriesDatabase(db(), folder(), QStringLiteral("S"));
    EXPECT_EQ(report.testsWritten, (QList<qint64>{5, 7}));
    for (const auto& [test, form] : {std::pair<qint64, const char*>{5, "501"}, {7, "701"}}) {
        Connection c = Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_231(%1).mdb").arg(test));
        ASSERT_TRUE(c.isOpen());
        // One form fills several rows, so DISTINCT folds them into one, such as 501|5. A leftover
        // stale form, or a row of the other test, would show up as a second line.
        EXPECT_EQ(rows(c, QStringLiteral("SELECT DISTINCT FRMID,C1N FROM TBLDATA")),
                  QStringList{QStringLiteral("%1|%2").arg(QLatin1String(form)).arg(test)});
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TBLPHOTO")).toInt(), 1);
        c.close();
    }
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("OMRVALUE_231(7).mdb.tmp")));

    // A per-test file made since (a calculation writes into it) is made
    // again as well, and scoring takes the per-test file.
    {
        Connection c = Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_231(7).mdb"));
        // The R is a marker found only in the per-test file, so it survives only if the split
        // leaves that file alone.
        exec(c, QStringLiteral("UPDATE TBLDATA SET C2S='R'"));
        c.close();
    }
    // Test 7 is reported again although its file is now newer than the series file, so the file's
    // age doesn't spare it.
    EXPECT_EQ(splitSeriesDatabase(db(), folder(), QStringLiteral("S")).testsWritten, (QList<qint64>{5, 7}));
    {
        Connection c = Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_231(7).mdb"));
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE C2S='R'")).toInt(), 0);
        c.close();
    }
    CalculationRequest r;
    r.testIds = {7};
    r.seriesCodes = {QStringLiteral("S")};
    ASSERT_EQ(calculate(r).ending, CalculationOutcome::Ending::Done);
    // Form 701 answered A against key B, hence mark 0. The old file would have brought in the form
    // named stale.
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA")), QStringList{"701|0"});
}

// A per-test file another station holds open is not replaced under it: the
// split stops there and the calculation ends with an error before any test
// is staged or scored.
TEST_F(SeriesSplit, FileInUseIsNotReplacedAndEndsTheCalculation)
{
    // This connection stays open to the end of the test; it is what keeps the file in use during
    // both the split and the calculation.
    Connection open = makeValueDatabase(QStringLiteral("OMRVALUE_231(7).mdb"), 7,
                                        answers(QStringLiteral("kept"), {QStringLiteral("A")}));
    QFile old(folder() + QStringLiteral("OMRVALUE_231(7).mdb"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    old.close();
    const SeriesSplitReport report = splitSeriesDatabase(db(), folder(), QStringLiteral("S"));
    // Test 5 comes before test 7, so its file is already written when the split stops, and it
    // stays reported beside the failure.
    EXPECT_EQ(report.testsWritten, QList<qint64>{5});
    ASSERT_TRUE(report.failure.has_value());
    EXPECT_TRUE(report.failure->description.contains(QStringLiteral("OMRVALUE_231(7).mdb is in use")))
        << report.failure->description.toStdString();
    // Read through the connection still open: both rows of the form are there, so the file was
    // left whole.
    EXPECT_EQ(scalar(open, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE FRMID='kept'")).toInt(), 2);

    CalculationRequest r;
    // Only test 5 is asked for, and its own file is free. The calculation fails all the same,
    // because the split covers every test of the series.
    r.testIds = {5};
    r.seriesCodes = {QStringLiteral("S")};
    const CalculationOutcome out = calculate(r);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Failed);
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("ERROR#-1\rOMRVALUE_231(7).mdb is in use")))
        << out.message.toStdString();
    EXPECT_EQ(out.messageIcon, MessageIcon::Critical);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T601DATA")).toInt(), 0);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM TBLDATA")).toInt(), 0);
}

// A series file that is missing or no database is skipped without a word,
// and the calculation goes on from the per-test file made before.
TEST_F(SeriesSplit, SeriesFileThatIsNoDatabaseIsSkipped)
{
    makeValueDatabase(QStringLiteral("OMRVALUE_231(5).mdb"), 5,
                      answers(QStringLiteral("501"), {QStringLiteral("A")}))
        .close();
    // Without the series file there is nothing to split.
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("OMRVALUE_231_S.mdb")));
    const SeriesSplitReport missing = splitSeriesDatabase(db(), folder(), QStringLiteral("S"));
    EXPECT_TRUE(missing.testsWritten.isEmpty());
    EXPECT_FALSE(missing.failure.has_value());
    QFile series(folder() + QStringLiteral("OMRVALUE_231_S.mdb"));
    ASSERT_TRUE(series.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An SQLite file starts with a fixed header, which a run of x lacks, so the file exists but
    // can't be read as a database.
    series.write(QByteArray(4096, 'x'));
    series.close();
    const SeriesSplitReport report = splitSeriesDatabase(db(), folder(), QStringLiteral("S"));
    EXPECT_TRUE(report.testsWritten.isEmpty());
    // The text after << is evaluated only when the expectation fails, that is when a failure is
    // present, so the empty optional is not dereferenced.
    EXPECT_FALSE(report.failure.has_value()) << report.failure->description.toStdString();
    CalculationRequest r;
    r.testIds = {5};
    r.seriesCodes = {QStringLiteral("S")};
    const CalculationOutcome out = calculate(r);
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    // Mark 1 for form 501 can come only from the per-test file made at the start, so neither
    // skipped split removed or emptied it.
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT STID,MARK FROM T601DATA")), QStringList{"501|1"});
}

TEST_F(SeriesSplit, UnknownOrUnsafeSeriesIsSkipped)
{
    EXPECT_TRUE(splitSeriesDatabase(db(), folder(), QStringLiteral("NONE")).testsWritten.isEmpty());
    const SeriesSplitReport unsafe = splitSeriesDatabase(db(), folder(), QStringLiteral("S'; DROP"));
    EXPECT_TRUE(unsafe.testsWritten.isEmpty());
    EXPECT_FALSE(unsafe.failure.has_value());
    // Passed over without a word: the calculation goes on to its tests.
    CalculationRequest r;
    r.testIds = {5};
    r.seriesCodes = {QStringLiteral("S-1")};
    const CalculationOutcome out = calculate(r);
    // SetUp makes only the series file, and with the split skipped test 5 has no per-test file.
    // The ending therefore names the missing value database, not a failed split.
    EXPECT_EQ(out.ending, CalculationOutcome::Ending::ValueDatabaseMissing) << out.message.toStdString();
    EXPECT_TRUE(out.notices.isEmpty()) << out.notices.join('\n').toStdString();
}

} // namespace
