// A report search leaves the answer key's bubble places (which the key
// reading and the printed key sheet use) and its answers as they were; the
// question-response kinds store their answer counts in the key rows' VAL,
// the option-wise response its counts in the option rows' REMARK; every
// other kind leaves both alone.

#include "reports/AbsentList.h"
#include "reports/AnalysisListings.h"
#include "reports/AnalysisOptionResponses.h"
#include "reports/AnalysisPerformanceCharts.h"
#include "reports/AnalysisQuestionResponses.h"
#include "reports/ItemStatisticsSearch.h"
#include "reports/ResultSearch.h"
#include "reports/SurveyAnalysis.h"

#include "AnalysisTestData.h"
#include "ScoreTestDatabase.h"
#include "core/Database.h"
#include "support/EngineConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vendrel::reports {
namespace {

// Every stored row of a table, each value with its type, so that a value
// that changes type or turns Null from empty shows as well as a new one.
QStringList storedRows(const Connection& db, const QString& table, const QString& leftOut = {})
{
    auto rs = Recordset::open(db, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(table));
    if (!rs) return {QStringLiteral("cannot read ") + table + QStringLiteral(": ") + rs.error().description};
    QStringList rows;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QStringList values;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            if (rs->fieldName(i).compare(leftOut, Qt::CaseInsensitive) == 0) continue;
            const QVariant v = rs->value(i);
            values << rs->fieldName(i) + QLatin1Char('=') +
                          (v.isNull() ? QStringLiteral("<null>")
                                      : QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

using Search = std::function<Status(const Connection&, const QString& dataFolder)>;

// datedRows: the rows carry the test date as a date (the survey analysis
// hands it out as the text its work table keeps).
Status outcome(const Result<AnalysisResult>& r, bool datedRows = true)
{
    if (!r) return r.error();
    if (r->message) return Error(0, r->messageText());
    if (!r->rows.isOpen() || r->rows.recordCount() == 0) return Error(0, QStringLiteral("no rows"));
    // The test date goes out as a date, not as the text it is stored as.
    Recordset rows = r->rows;
    for (int i = 0; datedRows && i < rows.fieldCount(); ++i) {
        if (rows.fieldName(i) != QLatin1String("EXDT")) continue;
        if (rows.field(i).type != FieldType::Date) return Error(0, QStringLiteral("EXDT is no date column"));
        rows.moveFirst();
        if (!rows.value(i).toDateTime().isValid())
            return Error(0, QStringLiteral("EXDT holds no date: ") + rows.value(i).toString());
    }
    return {};
}

AnalysisOptions analysisOptions(const QString& dataFolder, QList<qint64> tests, QList<qint64> subjects)
{
    AnalysisOptions o;
    o.selection.testIds = tests;
    o.selection.subjectIds = subjects;
    o.dataFolder = dataFolder;
    return o;
}

Status scoreList(const Connection& db, const QString& dataFolder, ScoreListKind kind)
{
    ScoreSearchOptions o;
    o.selection.testIds = {1, 3};
    o.selection.subjectIds = {1, 3};
    o.kind = kind;
    o.dataFolder = dataFolder;
    NoProgress none;
    auto r = searchScores(db, o, none);
    if (!r) return r.error();
    if (r->outcome != ScoreSearchResult::Outcome::Completed) return Error(0, QStringLiteral("no rows"));
    return {};
}

class SearchesLeaveTheKeyTest : public ::testing::TestWithParam<SqlEngine>
{
};

TEST_P(SearchesLeaveTheKeyTest, KeyAndOptionRowsAreAsBeforeEveryKind)
{
    NoProgress none;
    const auto scored = [](const Connection& db, const QString& folder) {
        test::fillFiveCandidates(db, folder);
        test::fillOptionTest(db, folder);
        test::fillAttendance(db);
    };
    const struct
    {
        const char* kind;
        std::function<void(const Connection&, const QString&)> fill;
        Search search;
        bool storesCounts = false;
        bool storesRemarks = false;
    } cases[] = {
        {"0 score list", scored,
         [](const Connection& db, const QString& f) { return scoreList(db, f, ScoreListKind::Plain); }},
        {"1 option-wise score list", scored,
         [](const Connection& db, const QString& f) { return scoreList(db, f, ScoreListKind::OptionWise); }},
        {"2 question response", scored,
         [&](const Connection& db, const QString& f) {
             return outcome(searchQuestionResponses(db, analysisOptions(f, {1}, {1}), {}, none));
         },
         true},
        {"3 test statistics", scored,
         [&](const Connection& db, const QString& f) {
             return outcome(searchTestStatistics(db, analysisOptions(f, {1}, {1}), {}, none));
         },
         true},
        {"4 option-wise responses", scored,
         [&](const Connection& db, const QString& f) {
             return outcome(searchOptionResponses(db, analysisOptions(f, {3}, {3}), none));
         },
         false, true},
        {"5 overall performance", scored,
         [](const Connection& db, const QString& f) {
             return outcome(listOverallPerformance(db, analysisOptions(f, {1}, {1}).selection));
         }},
        {"6 test performance", scored,
         [&](const Connection& db, const QString& f) {
             return outcome(searchTestPerformance(db, analysisOptions(f, {1}, {1}), {}, none));
         },
         true},
        {"7 answer keys", scored,
         [](const Connection& db, const QString&) {
             return outcome(listAnswerKeys(db, {1, 3}));
         }},
        {"8 absent list", scored,
         [&](const Connection& db, const QString&) {
             AbsentListOptions o;
             o.testIds = {11, 12};
             return outcome(buildAbsentList(db, o, none));
         }},
        {"9 survey analysis", test::fillSurvey,
         [&](const Connection& db, const QString& f) {
             return outcome(searchSurveyAnalysis(db, analysisOptions(f, {21}, {1}), none), false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        test::ScoreTestDatabase db(GetParam());
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        QTemporaryDir dataDir;
        const QString dataFolder = dataDir.path() + QLatin1Char('/');
        c.fill(db.conn, dataFolder);
        // Where the key reading puts the bubbles, and what the key holds.
        db.exec(QStringLiteral("UPDATE T603ANSWER SET BOXX=234, BOXY=510, VAL='A'"));
        db.exec(QStringLiteral("UPDATE QVALUE SET REMARK='as entered'"));
        const QStringList keyBefore = storedRows(db.conn, QStringLiteral("T603ANSWER"));
        const QStringList keyBeforeWithoutVal =
            storedRows(db.conn, QStringLiteral("T603ANSWER"), QStringLiteral("VAL"));
        const QStringList optionsBefore = storedRows(db.conn, QStringLiteral("QVALUE"));
        ASSERT_FALSE(keyBefore.isEmpty());

        const Status st = c.search(db.conn, dataFolder);
        ASSERT_TRUE(st.ok()) << st.error().description.toStdString();

        if (c.storesCounts) {
            EXPECT_EQ(storedRows(db.conn, QStringLiteral("T603ANSWER"), QStringLiteral("VAL")),
                      keyBeforeWithoutVal);
            // Test 1's questions 1 to 4: right, wrong and left counts first
            // (codes 101 RRRR, 102 RRWR, 103 RWRL, 104 WRLW, 105 WWWR).
            auto val = database().query(
                QStringLiteral(
                    "SELECT BLOCKID, VAL FROM T603ANSWER WHERE EXID=1 AND BLOCKTYPE=0 ORDER BY ID"),
                db.conn);
            ASSERT_TRUE(val.ok());
            QStringList counts;
            for (; !val->eof(); val->moveNext())
                counts << val->value(0).toString() + QLatin1Char('=') +
                              val->value(1).toString().section(QLatin1Char(','), 0, 2);
            EXPECT_EQ(counts, (QStringList{"1=3,2,0", "2=3,2,0", "3=2,2,1", "4=3,1,1"}));
        } else {
            EXPECT_EQ(storedRows(db.conn, QStringLiteral("T603ANSWER")), keyBefore);
        }
        if (c.storesRemarks) {
            // Options A, B, C of question 1 and A, D of question 2 (first
            // sheets 101 A/D, 102 " B "/D, 103 AB/D, 104 A/B): read exactly,
            // out of the four answers of a question.
            auto remarks = database().query(QStringLiteral("SELECT REMARK FROM QVALUE ORDER BY ID"), db.conn);
            ASSERT_TRUE(remarks.ok());
            QStringList texts;
            for (; !remarks->eof(); remarks->moveNext())
                texts << remarks->value(0).toString();
            EXPECT_EQ(texts, (QStringList{"2,4", "1,4", "0,4", "0,4", "3,4"}));
        } else {
            EXPECT_EQ(storedRows(db.conn, QStringLiteral("QVALUE")), optionsBefore);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SearchesLeaveTheKeyTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const ::testing::TestParamInfo<SqlEngine>& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace vendrel::reports
