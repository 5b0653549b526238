/*
 * Works out the chart figures of a test performance search and stores them so that the rows read
 * back afterwards carry them. The key rows of the ticked tests are loaded into memory, and the
 * figure phases append to their entries, so the order of the phases in run() is also the order of
 * the figures in the finished list. Ranking has to come before both figure phases, which take the
 * top candidates from it. The first phase that fails ends the search with its error.
 */
#include "reports/AnalysisPerformanceCharts.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reports/ItemStatisticsSearch.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace vendrel::reports {

namespace {

constexpr int ChartListLength = 255; // VAL of T603ANSWER

// One key row held in memory while figures are gathered. The list and the entries stay apart until
// chartList joins them, which lets the cut at the column length fall between two figures.
struct ChartKey
{
    qint64 id = 0; // T603ANSWER.ID
    qint64 sheetId = 0, testId = 0, subjectId = 0, tagId = 0;
    int question = 0;
    std::optional<double> points; // QTPOS of its scheme; none without a scheme row
    QString list;                 // VAL as the question pass left it
    QStringList entries;
};

using Topic = std::tuple<qint64, qint64, qint64, qint64>; // sheet, test, subject, tag

Topic topicOf(const ChartKey& k)
{
    return {k.sheetId, k.testId, k.subjectId, k.tagId};
}

// The list with the figures appended, cut after the last whole figure that fits.
QString chartList(const ChartKey& k)
{
    QString list = k.list;
    for (const QString& e : k.entries) {
        const QString longer = list + QLatin1Char(',') + e;
        // Stops at the first figure that does not fit and does not try shorter ones behind it,
        // which would move them out of their place. A list of 253 characters still takes "5" (253
        // + 1 + 1 = 255), but "12" would make 256 and ends it.
        if (longer.size() > ChartListLength) break;
        list = longer;
    }
    return list;
}

// A candidate in final-rank order.
struct Ranked
{
    QString id;
    QVariant name;
    int rank;
};

// The search in its phases, each adding to what the ones before found.
class PerformanceSearch
{
public:
    // The options, the range and the progress observer are held by reference, and m_tests refers
    // into the options, so the caller's objects must outlive the search; searchTestPerformance
    // runs it within a single expression.
    PerformanceSearch(const Connection& db, const AnalysisOptions& options, const QuestionRange& range,
                      ProgressObserver& progress)
        : m_db(db), m_options(options), m_range(range), m_progress(progress),
          m_tests(options.selection.testIds),
          m_subjects(options.selection.subjectIds.begin(), options.selection.subjectIds.end())
    {
    }

    Result<AnalysisResult> run();

private:
    // The right, wrong and left counts of the question pass.
    Status countAnswersOfPass();
    // The question rows of the ticked tests and subjects.
    Status readChartKeys();
    // The candidates by final rank (a missing rank last), then ID.
    Status rankCandidates();
    // Topic figures (maximum marks, the top candidate's marks, the average)
    // and the question's average marks.
    void addTopicFigures();
    // The five best candidates: their marks per question (to the question
    // rows of every ticked test with that sheet and number) and their totals.
    void addBestCandidates();
    // Topic names: per test, each subject's lowest tag when it has a name.
    Status findTopicNames();
    // The chart lists in the key's VAL, then the best five and the topic
    // names in the work table, in one transaction.
    Status writeCharts();
    Result<AnalysisResult> handOutRows();

    // Marks read for the key's test and question, per candidate.
    std::vector<const ValueRow*> readRowsOf(const ChartKey& k) const
    {
        return m_readOfQuestion.value({k.testId, k.question});
    }

    Connection m_db;
    const AnalysisOptions& m_options;
    const QuestionRange& m_range;
    ProgressObserver& m_progress;
    const QList<qint64>& m_tests;
    const QSet<qint64> m_subjects;
    AnalysisResult m_result;
    QuestionResponseInputs m_inputs;
    ChartLists m_charts;
    std::vector<ChartKey> m_keys;
    // Keyed by test and question number. The pointers lead into m_inputs.values, so that vector
    // must not change once run() has filled this map.
    QHash<QPair<qint64, int>, std::vector<const ValueRow*>> m_readOfQuestion;
    std::vector<Ranked> m_order;
    QStringList m_best;
    // test -> subject -> lowest tag and its name
    std::map<qint64, std::map<qint64, std::pair<qint64, QVariant>>> m_lowestTag;
};

Result<AnalysisResult> PerformanceSearch::run()
{
    auto inputs = prepareQuestionResponses(m_db, m_options, m_progress, m_result);
    if (!inputs) return inputs.error();
    // A message or a stop from the preparation is an outcome, not an error: the result goes back
    // as it stands and nothing below runs.
    if (m_result.message || m_result.stopped) return m_result;
    m_inputs = std::move(*inputs);
    if (Status st = countAnswersOfPass(); !st.ok()) return st.error();

    if (Status st = readChartKeys(); !st.ok()) return st.error();
    // Read rows are grouped with the same number conversion that readChartKeys applies to BLOCKID,
    // so the two sides meet by number and not by text.
    for (const ValueRow& v : m_inputs.values)
        m_readOfQuestion[{v.testId, int(SqlDialect::leadingNumberSkippingBlanks(v.question))}].push_back(&v);
    if (Status st = rankCandidates(); !st.ok()) return st.error();
    addTopicFigures();
    addBestCandidates();
    if (Status st = findTopicNames(); !st.ok()) return st.error();
    if (Status st = writeCharts(); !st.ok()) return st.error();
    return handOutRows();
}

Status PerformanceSearch::countAnswersOfPass()
{
    // The counts are keyed by T603ANSWER.ID and have to be there before readChartKeys, which
    // starts each chart list from them.
    const ItemStatisticsInput input = inputOfPass(m_inputs, m_options.selection.subjectIds);
    auto counts = answerCountLists(m_db, m_tests, m_inputs.keys, computeItemStatistics(input),
                                   input.questions, &m_progress);
    if (!counts) return counts.error();
    m_charts = std::move(*counts);
    return {};
}

Status PerformanceSearch::readChartKeys()
{
    auto q = database().query(
        QStringLiteral(
            "SELECT A.ID, A.SHEETID, A.EXID, A.SUBID, A.TAGID, A.BLOCKID, A.VAL, Q.QTPOS FROM T603ANSWER A "
            "LEFT JOIN T602QTYPE Q ON A.QTYPEID=Q.QTYPEID WHERE A.EXID IN (%1) ORDER BY A.ID")
            .arg(placeholders(m_tests.size())),
        m_db, boundValues(m_tests));
    if (!q) return q.error();
    for (; !q->eof(); q->moveNext()) {
        ChartKey k;
        k.question = int(SqlDialect::leadingNumberSkippingBlanks(q->value(5).toString()));
        k.subjectId = q->value(3).toLongLong();
        if (k.question == 0 || !m_subjects.contains(k.subjectId)) continue;
        k.id = q->value(0).toLongLong();
        k.sheetId = q->value(1).toLongLong();
        k.testId = q->value(2).toLongLong();
        k.tagId = q->value(4).toLongLong();
        // A key row the pass gave no counts for starts from its stored VAL.
        k.list = m_charts.value(k.id, q->value(6).toString());
        if (!q->value(7).isNull()) k.points = q->value(7).toDouble();
        m_keys.push_back(k);
    }
    return {};
}

Status PerformanceSearch::rankCandidates()
{
    auto ranked =
        database().query(QStringLiteral("SELECT STID, STNAME, FINRNK FROM TMPOMR1 WHERE EXID IN (%1)")
                             .arg(placeholders(m_tests.size())),
                         m_db, boundValues(m_tests));
    if (!ranked) return ranked.error();
    QSet<QString> seen;
    for (; !ranked->eof(); ranked->moveNext()) {
        // INT_MAX stands for a missing rank, which puts these candidates behind the ranked ones in
        // the sort below.
        const int rank = ranked->value(2).isNull() ? INT_MAX : ranked->value(2).toInt();
        // A candidate may have a row for several of the ticked tests. Rows with the same ID and
        // rank, such as "17|2" twice, give one entry.
        const QString key = ranked->value(0).toString() + QLatin1Char('|') + QString::number(rank);
        if (seen.contains(key)) continue;
        seen.insert(key);
        m_order.push_back({ranked->value(0).toString(), ranked->value(1), rank});
    }
    // IDs are compared as text, so at equal rank "10" comes before "9".
    std::stable_sort(m_order.begin(), m_order.end(), [](const Ranked& a, const Ranked& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.id < b.id;
    });
    return {};
}

// Works in two passes, because a topic's figures need the sums over its key rows before the first
// of those rows can receive them.
void PerformanceSearch::addTopicFigures()
{
    std::map<Topic, double> topicMaximum;
    std::map<Topic, std::map<QString, double>> topicMarks; // per candidate
    for (const ChartKey& k : m_keys) {
        if (!k.points) continue; // questions without a scheme row take no part
        topicMaximum[topicOf(k)] += *k.points;
        for (const ValueRow* v : readRowsOf(k))
            topicMarks[topicOf(k)][v->candidateId] += SqlDialect::leadingNumberSkippingBlanks(v->marks);
    }
    const QString top = m_order.empty() ? QString() : m_order.front().id;
    for (ChartKey& k : m_keys) {
        const Topic t = topicOf(k);
        if (topicMaximum.count(t)) k.entries.append(chartNumber(topicMaximum[t]));
        const auto marks = topicMarks.find(t);
        if (marks != topicMarks.end()) {
            const auto mine = marks->second.find(top);
            if (mine != marks->second.end()) k.entries.append(chartNumber(mine->second));
            // The average is over the candidates with marks read in the topic, at least one since
            // the entry exists. Totals of 4, 3 and 0 give 7 / 3, written as "2.33".
            double sum = 0;
            for (const auto& [candidate, m] : marks->second)
                sum += m;
            k.entries.append(chartNumber(sum / double(marks->second.size())));
        }
        // The question's average marks.
        const auto read = readRowsOf(k);
        if (!read.empty()) {
            double sum = 0;
            for (const ValueRow* v : read)
                sum += SqlDialect::leadingNumberSkippingBlanks(v->marks);
            k.entries.append(chartNumber(sum / double(read.size())));
        }
    }
}

void PerformanceSearch::addBestCandidates()
{
    for (size_t place = 0; place < m_order.size() && place < 5; ++place) {
        const QString& id = m_order[place].id;
        double total = 0;
        std::vector<std::tuple<qint64, qint64, int, double>> marks; // sheet, test, question, marks
        for (const ChartKey& k : m_keys)
            for (const ValueRow* v : readRowsOf(k))
                if (v->candidateId == id)
                    marks.emplace_back(k.sheetId, k.testId, k.question,
                                       SqlDialect::leadingNumberSkippingBlanks(v->marks));
        std::sort(marks.begin(), marks.end());
        for (const auto& [sheet, test, question, m] : marks) {
            const QString figure = chartNumber(m);
            for (ChartKey& k : m_keys)
                if (k.sheetId == sheet && k.question == question) k.entries.append(figure);
            // Adds the rounded figure instead of the mark itself, so the total agrees with the
            // figures in the lists: three marks of 0.333 give 0.99, not 1.
            total += figure.toDouble();
        }
        m_best.append(id + QLatin1Char(',') + m_order[place].name.toString() + QLatin1Char(',') +
                      chartNumber(total));
    }
}

Status PerformanceSearch::findTopicNames()
{
    auto tags = database().query(
        QStringLiteral(
            "SELECT A.EXID, A.SUBID, A.TAGID, T.NAME FROM T603ANSWER A LEFT JOIN (SELECT ID, NAME FROM "
            "T000MASTER WHERE MSTID=603) T ON A.TAGID=T.ID WHERE A.EXID IN (%1) AND A.TAGID<>0")
            .arg(placeholders(m_tests.size())),
        m_db, boundValues(m_tests));
    if (!tags) return tags.error();
    for (; !tags->eof(); tags->moveNext()) {
        if (!m_subjects.contains(tags->value(1).toLongLong())) continue;
        auto& lowest = m_lowestTag[tags->value(0).toLongLong()];
        const qint64 subject = tags->value(1).toLongLong(), tag = tags->value(2).toLongLong();
        const auto found = lowest.find(subject);
        // The lowest tag wins even when its name is Null; the subject then gets no topic name,
        // although a higher tag may have one. This is why the query uses a left join.
        if (found == lowest.end() || tag < found->second.first) lowest[subject] = {tag, tags->value(3)};
    }
    return {};
}

Status PerformanceSearch::writeCharts()
{
    for (const ChartKey& k : m_keys)
        m_charts[k.id] = chartList(k);
    Status st = storeChartLists(m_db, m_charts);
    if (!st.ok()) return st;
    TransactionGuard guard(m_db);
    // The five columns are written whatever the number of candidates: with three, QS4CANC and
    // QS5CANC become Null instead of keeping older text.
    for (int n = 1; n <= 5; ++n) {
        QVariantList params{n <= m_best.size() ? QVariant(m_best[n - 1]) : QVariant()};
        params += boundValues(m_tests);
        st = database().execute(QStringLiteral("UPDATE TMPOMR1 SET QS%1CANC=? WHERE EXID IN (%2)")
                                    .arg(n)
                                    .arg(placeholders(m_tests.size())),
                                m_db, params);
        if (!st.ok()) return st;
    }
    for (const auto& [test, bySubject] : m_lowestTag) {
        // Subjects come in ID order, and n moves on just for a name that is written, so the
        // columns fill without gaps: with the second of three subjects unnamed, the first goes to
        // TOPIC1 and the third to TOPIC2. Names after the fifth are dropped.
        int n = 1;
        for (const auto& [subject, tag] : bySubject) {
            if (tag.second.isNull() || n > 5) continue;
            st = database().execute(QStringLiteral("UPDATE TMPOMR1 SET TOPIC%1=? WHERE EXID=?").arg(n++),
                                    m_db, {tag.second, test});
            if (!st.ok()) return st;
        }
    }
    if (!guard.commit()) return guard.error();
    return {};
}

Result<AnalysisResult> PerformanceSearch::handOutRows()
{
    auto rows = questionResponseRows(m_db, m_options, m_range, m_inputs.values, false, &m_progress);
    if (!rows) return rows.error();
    // A stopped questionResponseRows returns an empty recordset, not an error, so the stop has to
    // be caught before the report rows look for their columns.
    if (m_progress.stopRequested()) {
        m_result.stopped = true;
        return m_result;
    }
    // The performance report prints a page per candidate and test.
    auto candidates = questionResponseReportRows(*rows, true);
    if (!candidates) return candidates.error();
    m_result.rows = *rows;
    m_result.reportRows = *candidates;
    return m_result;
}

} // namespace

QString chartNumber(double value)
{
    // nearbyint follows the current rounding mode, by default to even: 0.125 becomes 12.5, then
    // 12, then "0.12", while 0.375 becomes 37.5, then 38, then "0.38".
    double rounded = std::nearbyint(value * 100.0) / 100.0;
    // Turns a negative zero, which -0.001 rounds to, into plain zero so that no minus sign is
    // written.
    if (rounded == 0) rounded = 0;
    QString text = QString::number(rounded, 'f', 2);
    // The text has two decimals here, so the loop stops at the point at the latest and leaves the
    // zeros of a whole number alone: "100.00" becomes "100." and then "100".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

Result<AnalysisResult> searchTestPerformance(const Connection& db, const AnalysisOptions& options,
                                             const QuestionRange& range, ProgressObserver& progress)
{
    return PerformanceSearch(db, options, range, progress).run();
}

} // namespace vendrel::reports
