#include "reports/AnalysisQuestionResponses.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reports/ItemStatisticsSearch.h"
#include "reports/ScoreWorkTable.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>

namespace vendrel::reports {

namespace {

bool isSummedColumn(const QString& upper)
{
    static const QRegularExpression summed(QStringLiteral("^QS[1-5](MK|COR|INC|UNA|CAN)$"));
    return summed.match(upper).hasMatch();
}

bool isListColumn(const QString& upper)
{
    static const QRegularExpression list(QStringLiteral("^QS[1-5](CORIDS|INCORIDS|LEFTIDS|CANC)$"));
    return list.match(upper).hasMatch();
}

// A question list without its three-character prefix ("R: 1,4" gives "1,4").
QString listWithoutPrefix(const QVariant& value)
{
    return value.toString().mid(3).trimmed();
}

// The right, wrong and left counts at the head of a key row's VAL: "3,1,1",
// or the chart list of the performance search, which starts with them.
struct AnswerCounts
{
    int right = 0;
    int wrong = 0;
    int left = 0;
    int answers() const { return right + wrong + left; }
};

std::optional<AnswerCounts> answerCountsOf(const QVariant& val)
{
    const QStringList entries = val.toString().split(QLatin1Char(','));
    if (entries.size() < 3) return std::nullopt;
    AnswerCounts counts;
    bool ok[3] = {};
    counts.right = entries[0].trimmed().toInt(&ok[0]);
    counts.wrong = entries[1].trimmed().toInt(&ok[1]);
    counts.left = entries[2].trimmed().toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;
    return counts;
}

} // namespace

Result<int> buildCandidateTestTable(const Connection& db)
{
    if (Status st = ScoreWorkTable::makeCopyTableWhenMissing(db); !st.ok()) return st.error();
    auto target = database().query(QStringLiteral("SELECT * FROM TMPOMR1 WHERE 1=0"), db);
    if (!target) return target.error();
    const QStringList targetColumns = target->fieldNames();
    QSet<QString> wanted;
    for (const QString& c : targetColumns)
        wanted.insert(c.toUpper());
    auto source = database().query(
        QStringLiteral("SELECT * FROM %1 ORDER BY EXID, STID").arg(QLatin1String(ScoreWorkTable::TableName)),
        db);
    if (!source) return source.error();

    QStringList columns;
    QList<int> sourceIndex;
    for (int i = 0; i < source->fieldCount(); ++i)
        if (wanted.contains(source->fieldName(i).toUpper())) {
            columns.append(source->fieldName(i).toUpper());
            sourceIndex.append(i);
        }
    std::vector<QVariantList> rows;
    QString previousCandidate;
    qint64 previousTest = 0;
    bool any = false;
    for (; !source->eof(); source->moveNext()) {
        const QString candidate = source->value(QStringLiteral("STID")).toString();
        const qint64 test = source->value(QStringLiteral("EXID")).toLongLong();
        const bool newKey = !any || candidate != previousCandidate || test != previousTest;
        any = true;
        previousCandidate = candidate;
        previousTest = test;
        if (newKey) rows.emplace_back();
        QVariantList& row = rows.back();
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QVariant value = source->value(sourceIndex[c]);
            if (newKey) {
                row.append(isListColumn(columns[c]) && !value.isNull() ? QVariant(listWithoutPrefix(value))
                                                                       : value);
                continue;
            }
            if (isSummedColumn(columns[c])) {
                row[c] = row[c].toDouble() + value.toDouble();
            } else if (isListColumn(columns[c]) && !value.isNull()) {
                const QString piece = listWithoutPrefix(value);
                if (piece.isEmpty()) continue;
                const QString before = row[c].toString();
                row[c] = before.isEmpty() ? piece : before + QLatin1Char(',') + piece;
            }
        }
    }

    TransactionGuard guard(db);
    Status st = database().execute(QStringLiteral("DELETE FROM TMPOMR1"), db);
    const QString insert = QStringLiteral("INSERT INTO TMPOMR1 (%1) VALUES (%2)")
                               .arg(columns.join(QLatin1Char(',')), placeholders(columns.size()));
    for (size_t i = 0; st.ok() && i < rows.size(); ++i)
        st = database().execute(insert, db, rows[i]);
    if (!st.ok()) return st.error();
    if (!guard.commit()) return guard.error();
    return int(rows.size());
}

Result<Recordset> questionResponseRows(const Connection& db, const AnalysisOptions& options,
                                       const QuestionRange& range, const std::vector<ValueRow>& values,
                                       const ChartLists& charts, const ItemStatisticsTable* statistics,
                                       const ProgressObserver* progress)
{
    const QList<qint64>& tests = options.selection.testIds;
    const QSet<qint64> subjects(options.selection.subjectIds.begin(), options.selection.subjectIds.end());
    auto candidates = database().query(
        QStringLiteral(
            "SELECT STID, STNAME, FATHER, ROLLNO, CLASS, EXID, EXNM, EXDT, EXMK, ALLEXMK, EXRNK, FINRNK, "
            "QS1CANC, QS2CANC, QS3CANC, QS4CANC, QS5CANC, TOPIC1, TOPIC2, TOPIC3, TOPIC4, TOPIC5 "
            "FROM TMPOMR1 WHERE EXID IN (%1) ORDER BY EXID, STID")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!candidates) return candidates.error();
    auto keys = database().query(
        QStringLiteral(
            "SELECT A.EXID, A.BLOCKID, A.SUBID, A.TAGID, A.QTYPEID, A.BASICANS, A.VAL, Q.QTYPE, Q.QTPOS, "
            "S.NAME AS SUBNM, T.NAME AS TAGNM, A.MQNO, A.ID FROM ((T603ANSWER A LEFT JOIN T602QTYPE Q ON "
            "A.QTYPEID=Q.QTYPEID) LEFT JOIN (SELECT ID, NAME FROM T000MASTER WHERE MSTID=600 AND CRIT1=0) "
            "S ON A.SUBID=S.ID) LEFT JOIN (SELECT ID, NAME FROM T000MASTER WHERE MSTID=603) T ON "
            "A.TAGID=T.ID WHERE A.EXID IN (%1) ORDER BY A.ID")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!keys) return keys.error();
    struct Key
    {
        int number;
        QVariantList values;
        std::optional<AnswerCounts> counts;
        // Share of right answers in percent; Null without answers.
        QVariant rightShare;
        int difficultyOrder = 0;
    };
    // The statistics of a question, found by its master number (the number
    // they were counted by).
    std::map<int, QVariantList> statisticsOf;
    if (statistics)
        for (const ItemStatisticsRow& r : statistics->rows)
            statisticsOf[r.question] = {r.questionCount,
                                        r.right,
                                        r.wrong,
                                        r.left,
                                        singlePrecision(r.difficulty),
                                        singlePrecision(r.discrimination),
                                        singlePrecision(r.pointBiserial),
                                        singlePrecision(statistics->kr20),
                                        singlePrecision(statistics->delta),
                                        r.meansText(),
                                        r.groupsText()};
    QHash<qint64, std::vector<Key>> keysOfTest;
    for (; !keys->eof(); keys->moveNext()) {
        const int number = int(SqlDialect::leadingNumberSkippingBlanks(keys->value(1).toString()));
        if (number == 0 || !subjects.contains(keys->value(2).toLongLong()) || !range.contains(number))
            continue;
        const auto chart = charts.constFind(keys->value(12).toLongLong());
        const QVariant val = chart != charts.constEnd() ? QVariant(*chart) : keys->value(6);
        Key key{number,
                {keys->value(1), number, keys->value(2), keys->value(3), keys->value(4), keys->value(5), val,
                 keys->value(7), keys->value(8), keys->value(9), keys->value(10)},
                answerCountsOf(val),
                {},
                0};
        if (key.counts && key.counts->answers() > 0)
            key.rightShare = 100.0 * key.counts->right / key.counts->answers();
        if (statistics) {
            const QString master = keys->value(11).toString().trimmed();
            const int masterNumber =
                master.isEmpty() ? number : int(SqlDialect::leadingNumberSkippingBlanks(master));
            const auto found = statisticsOf.find(masterNumber);
            key.values += found != statisticsOf.end() ? found->second : QVariantList(11);
        }
        keysOfTest[keys->value(0).toLongLong()].push_back(key);
    }
    for (auto& k : keysOfTest) {
        std::stable_sort(k.begin(), k.end(), [](const Key& a, const Key& b) { return a.number < b.number; });
        // The difficulty order of the test's questions: hardest (the smallest
        // share of right answers) first, equal shares by number, questions
        // nobody answered last.
        std::vector<Key*> byDifficulty;
        for (Key& key : k)
            byDifficulty.push_back(&key);
        std::stable_sort(byDifficulty.begin(), byDifficulty.end(), [](const Key* a, const Key* b) {
            if (a->rightShare.isNull() != b->rightShare.isNull()) return b->rightShare.isNull();
            if (a->rightShare.isNull()) return false;
            return a->rightShare.toDouble() < b->rightShare.toDouble();
        });
        for (size_t i = 0; i < byDifficulty.size(); ++i)
            byDifficulty[i]->difficultyOrder = int(i) + 1;
    }
    // The read rows by test, candidate and question number.
    QHash<QString, std::vector<const ValueRow*>> readRows;
    for (const ValueRow& v : values)
        readRows[QStringLiteral("%1|%2|%3")
                     .arg(v.testId)
                     .arg(v.candidateId)
                     .arg(SqlDialect::leadingNumberSkippingBlanks(v.question))]
            .push_back(&v);

    std::vector<QVariantList> rows;
    for (; !candidates->eof(); candidates->moveNext()) {
        if (progress && progress->stopRequested()) return Recordset();
        const qint64 test = candidates->value(5).toLongLong();
        const QString candidate = candidates->value(0).toString();
        QVariantList head;
        for (int i = 0; i < 22; ++i)
            head.append(i == 7 ? dateValue(candidates->value(i)) : candidates->value(i)); // EXDT
        for (const Key& k : keysOfTest.value(test)) {
            const auto read =
                readRows.constFind(QStringLiteral("%1|%2|%3").arg(test).arg(candidate).arg(double(k.number)));
            if (read == readRows.constEnd()) continue;
            for (const ValueRow* v : *read) {
                const QChar code = v->code.isEmpty() ? QChar() : v->code.at(0).toUpper();
                const QString topic = k.values[10].toString().trimmed();
                rows.push_back(
                    head + k.values +
                    QVariantList{
                        v->code, v->testId, v->candidateId, v->question, v->readValue, v->marks,
                        // What the topic and difficulty lists add up and sort by.
                        v->marks.trimmed().isEmpty()
                            ? QVariant()
                            : QVariant(SqlDialect::leadingNumberSkippingBlanks(v->marks)),
                        int(code == QLatin1Char('R')), int(code == QLatin1Char('W')),
                        int(code == QLatin1Char('L')), topic.isEmpty() ? QStringLiteral("(no topic)") : topic,
                        k.counts ? QVariant(k.counts->right) : QVariant(),
                        k.counts ? QVariant(k.counts->wrong) : QVariant(),
                        k.counts ? QVariant(k.counts->left) : QVariant(), k.rightShare, k.difficultyOrder});
            }
        }
    }
    QStringList columns{"STID",    "STNAME",  "FATHER",   "ROLLNO",   "CLASS",   "EXID",     "EXNM",
                        "EXDT",    "EXMK",    "ALLEXMK",  "EXRNK",    "FINRNK",  "QS1CANC",  "QS2CANC",
                        "QS3CANC", "QS4CANC", "QS5CANC",  "TOPIC1",   "TOPIC2",  "TOPIC3",   "TOPIC4",
                        "TOPIC5",  "BLOCKID", "QNO",      "SUBID",    "TAGID",   "QTYPEID",  "BASICANS",
                        "VAL",     "QTYPE",   "QTPOS",    "SUBNM",    "TAGNM",   "QRES",     "BTESTID",
                        "BSTID",   "BQNO",    "BVALU",    "C3S",      "QMARK",   "QRIGHT",   "QWRONG",
                        "QLEFT",   "TOPICNM", "RIGHTCNT", "WRONGCNT", "LEFTCNT", "RIGHTPCT", "DIFFORDER"};
    if (statistics) {
        // The statistics columns follow the key's columns.
        const QStringList tq{"ET", "ER", "EW", "EL", "C1N", "C2N", "C3N", "C4N", "C5N", "TQC1S", "TQC2S"};
        const qsizetype at = columns.indexOf(QStringLiteral("TAGNM")) + 1;
        for (qsizetype i = 0; i < tq.size(); ++i)
            columns.insert(at + i, tq[i]);
    }
    return memoryRecordset(columns, rows, progress);
}

Result<AnalysisResult> searchQuestionResponses(const Connection& db, const AnalysisOptions& options,
                                               const QuestionRange& range, ProgressObserver& progress)
{
    AnalysisResult result;
    auto inputs = prepareQuestionResponses(db, options, progress, result);
    if (!inputs) return inputs.error();
    if (result.message || result.stopped) return result;
    const ItemStatisticsInput input = inputOfPass(*inputs, options.selection.subjectIds);
    const ItemStatisticsTable table = computeItemStatistics(input);
    auto charts = answerCountLists(db, options.selection.testIds, inputs->keys, table, input.questions);
    if (!charts) return charts.error();
    if (Status st = storeChartLists(db, *charts); !st.ok()) return st.error();
    auto rows = questionResponseRows(db, options, range, inputs->values, *charts, nullptr, &progress);
    if (!rows) return rows.error();
    if (progress.stopRequested()) {
        result.stopped = true;
        return result;
    }
    result.rows = *rows;
    return result;
}

} // namespace vendrel::reports
