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

struct ChartKey
{
    qint64 id = 0; // T603ANSWER.ID
    qint64 sheetId = 0, testId = 0, subjectId = 0, tagId = 0;
    int question = 0;
    std::optional<double> points; // QTPOS of its scheme; none without a scheme row
    QString list;                 // VAL as the question pass left it
    QStringList entries;
    bool questionFigures = false;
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
        if (longer.size() > ChartListLength) break;
        list = longer;
    }
    return list;
}

} // namespace

QString chartNumber(double value)
{
    double rounded = std::nearbyint(value * 100.0) / 100.0;
    if (rounded == 0) rounded = 0;
    QString text = QString::number(rounded, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

Result<AnalysisResult> searchTestPerformance(const Connection& db, const AnalysisOptions& options,
                                             const QuestionRange& range, ProgressObserver& progress)
{
    AnalysisResult result;
    auto inputs = prepareQuestionResponses(db, options, progress, result);
    if (!inputs) return inputs.error();
    if (result.message || result.stopped) return result;
    const QList<qint64>& tests = options.selection.testIds;
    const QSet<qint64> subjects(options.selection.subjectIds.begin(), options.selection.subjectIds.end());
    {
        ItemStatisticsInput input;
        input.questions = questionsOfPass(inputs->keys, options.selection.subjectIds);
        input.responses = responsesOfPass(*inputs);
        input.candidates = inputs->candidates;
        const Status st =
            storeAnswerCounts(db, tests, inputs->keys, computeItemStatistics(input), input.questions);
        if (!st.ok()) return st.error();
    }

    // The question rows of the ticked tests and subjects.
    auto q = database().query(
        QStringLiteral(
            "SELECT A.ID, A.SHEETID, A.EXID, A.SUBID, A.TAGID, A.BLOCKID, A.VAL, Q.QTPOS FROM T603ANSWER A "
            "LEFT JOIN T602QTYPE Q ON A.QTYPEID=Q.QTYPEID WHERE A.EXID IN (%1) ORDER BY A.ID")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!q) return q.error();
    std::vector<ChartKey> keys;
    for (; !q->eof(); q->moveNext()) {
        ChartKey k;
        k.question = int(SqlDialect::vbVal(q->value(5).toString()));
        k.subjectId = q->value(3).toLongLong();
        if (k.question == 0 || !subjects.contains(k.subjectId)) continue;
        k.id = q->value(0).toLongLong();
        k.sheetId = q->value(1).toLongLong();
        k.testId = q->value(2).toLongLong();
        k.tagId = q->value(4).toLongLong();
        k.list = q->value(6).toString();
        if (!q->value(7).isNull()) k.points = q->value(7).toDouble();
        keys.push_back(k);
    }
    // Marks read per test, question and candidate.
    QHash<QPair<qint64, int>, std::vector<const ValueRow*>> readOfQuestion;
    for (const ValueRow& v : inputs->values)
        readOfQuestion[{v.testId, int(SqlDialect::vbVal(v.question))}].push_back(&v);
    const auto readRowsOf = [&](const ChartKey& k) { return readOfQuestion.value({k.testId, k.question}); };

    // The candidates by final rank (a missing rank last), then ID.
    auto ranked =
        database().query(QStringLiteral("SELECT STID, STNAME, FINRNK FROM TMPOMR1 WHERE EXID IN (%1)")
                             .arg(placeholders(tests.size())),
                         db, boundValues(tests));
    if (!ranked) return ranked.error();
    struct Ranked
    {
        QString id;
        QVariant name;
        int rank;
    };
    std::vector<Ranked> order;
    QSet<QString> seen;
    for (; !ranked->eof(); ranked->moveNext()) {
        const int rank = ranked->value(2).isNull() ? INT_MAX : ranked->value(2).toInt();
        const QString key = ranked->value(0).toString() + QLatin1Char('|') + QString::number(rank);
        if (seen.contains(key)) continue;
        seen.insert(key);
        order.push_back({ranked->value(0).toString(), ranked->value(1), rank});
    }
    std::stable_sort(order.begin(), order.end(), [](const Ranked& a, const Ranked& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.id < b.id;
    });

    // Topic figures: maximum marks, the top candidate's marks, the average.
    std::map<Topic, double> topicMaximum;
    std::map<Topic, std::map<QString, double>> topicMarks; // per candidate
    for (const ChartKey& k : keys) {
        if (!k.points) continue; // questions without a scheme row take no part
        topicMaximum[topicOf(k)] += *k.points;
        for (const ValueRow* v : readRowsOf(k))
            topicMarks[topicOf(k)][v->candidateId] += SqlDialect::vbVal(v->marks);
    }
    const QString top = order.empty() ? QString() : order.front().id;
    for (ChartKey& k : keys) {
        const Topic t = topicOf(k);
        if (topicMaximum.count(t)) k.entries.append(chartNumber(topicMaximum[t]));
        const auto marks = topicMarks.find(t);
        if (marks != topicMarks.end()) {
            const auto mine = marks->second.find(top);
            if (mine != marks->second.end()) k.entries.append(chartNumber(mine->second));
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
                sum += SqlDialect::vbVal(v->marks);
            k.entries.append(chartNumber(sum / double(read.size())));
            k.questionFigures = true;
        }
    }
    // The five best candidates: their marks per question (to the question
    // rows of every ticked test with that sheet and number) and their totals.
    QStringList best;
    for (size_t place = 0; place < order.size() && place < 5; ++place) {
        const QString& id = order[place].id;
        double total = 0;
        std::vector<std::tuple<qint64, qint64, int, double>> marks; // sheet, test, question, marks
        for (const ChartKey& k : keys)
            for (const ValueRow* v : readRowsOf(k))
                if (v->candidateId == id)
                    marks.emplace_back(k.sheetId, k.testId, k.question, SqlDialect::vbVal(v->marks));
        std::sort(marks.begin(), marks.end());
        for (const auto& [sheet, test, question, m] : marks) {
            const QString figure = chartNumber(m);
            for (ChartKey& k : keys)
                if (k.sheetId == sheet && k.question == question) {
                    k.entries.append(figure);
                    k.questionFigures = true;
                }
            total += figure.toDouble();
        }
        best.append(id + QLatin1Char(',') + order[place].name.toString() + QLatin1Char(',') +
                    chartNumber(total));
    }

    // Topic names: per test, each subject's lowest tag when it has a name.
    auto tags = database().query(
        QStringLiteral(
            "SELECT A.EXID, A.SUBID, A.TAGID, T.NAME FROM T603ANSWER A LEFT JOIN (SELECT ID, NAME FROM "
            "T000MASTER WHERE MSTID=603) T ON A.TAGID=T.ID WHERE A.EXID IN (%1) AND A.TAGID<>0")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!tags) return tags.error();
    std::map<qint64, std::map<qint64, std::pair<qint64, QVariant>>> lowestTag; // test -> subject -> tag, name
    for (; !tags->eof(); tags->moveNext()) {
        if (!subjects.contains(tags->value(1).toLongLong())) continue;
        auto& lowest = lowestTag[tags->value(0).toLongLong()];
        const qint64 subject = tags->value(1).toLongLong(), tag = tags->value(2).toLongLong();
        const auto found = lowest.find(subject);
        if (found == lowest.end() || tag < found->second.first) lowest[subject] = {tag, tags->value(3)};
    }

    TransactionGuard guard(db);
    Status st;
    for (const ChartKey& k : keys) {
        st = database().execute(k.questionFigures
                                    ? QStringLiteral("UPDATE T603ANSWER SET VAL=?, BOXX=0, BOXY=0 WHERE ID=?")
                                    : QStringLiteral("UPDATE T603ANSWER SET VAL=? WHERE ID=?"),
                                db, {chartList(k), k.id});
        if (!st.ok()) return st.error();
    }
    for (int n = 1; n <= 5; ++n) {
        QVariantList params{n <= best.size() ? QVariant(best[n - 1]) : QVariant()};
        params += boundValues(tests);
        st = database().execute(QStringLiteral("UPDATE TMPOMR1 SET QS%1CANC=? WHERE EXID IN (%2)")
                                    .arg(n)
                                    .arg(placeholders(tests.size())),
                                db, params);
        if (!st.ok()) return st.error();
    }
    for (const auto& [test, bySubject] : lowestTag) {
        int n = 1;
        for (const auto& [subject, tag] : bySubject) {
            if (tag.second.isNull() || n > 5) continue;
            st = database().execute(QStringLiteral("UPDATE TMPOMR1 SET TOPIC%1=? WHERE EXID=?").arg(n++), db,
                                    {tag.second, test});
            if (!st.ok()) return st.error();
        }
    }
    if (!guard.commit()) return guard.error();

    auto questionRows = questionResponseRows(db, options, range, inputs->values, nullptr, &progress);
    if (!questionRows) return questionRows.error();
    if (progress.stopRequested()) {
        result.stopped = true;
        return result;
    }
    result.questionRows = *questionRows;
    auto rows = Recordset::open(db,
                                QStringLiteral("SELECT * FROM TMPOMR1 WHERE EXID IN (%1) ORDER BY STID, EXID")
                                    .arg(placeholders(tests.size())),
                                boundValues(tests));
    if (!rows) return rows.error();
    result.rows = *rows;
    return result;
}

} // namespace vendrel::reports
