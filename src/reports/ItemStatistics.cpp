/*
 * Computes the statistics of each question (difficulty, discrimination, point-biserial) and two
 * figures for the whole test, kr20 and delta. computeItemStatistics picks the upper and lower
 * groups first, because the single pass over the responses checks each right answer against them.
 * The questions are then walked in input order, which matters because each row carries the
 * variance summed so far, and kr20 needs the finished sum. The two text methods only format a row
 * that is already filled.
 */
#include "reports/ItemStatistics.h"

#include "reports/ScoreStatistics.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace vendrel::reports {

namespace {

// The candidates of the upper (best totals) or lower group: exactly the
// first n of the order, so that D stays within -1 and 1 even when totals tie
// at the border of a group (a group with the tied rows added would count
// more right answers than n).
QSet<QString> groupOf(std::vector<CandidateTotal> candidates, int n, bool upper)
{
    // A candidate without a rank counts as the worst: among equal totals he comes last for the
    // upper group and first for the lower one.
    const auto rankOf = [](const CandidateTotal& c) { return c.finalRank.value_or(INT_MAX); };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const CandidateTotal& a, const CandidateTotal& b) {
                         if (a.total != b.total) return upper ? a.total > b.total : a.total < b.total;
                         if (rankOf(a) != rankOf(b))
                             return upper ? rankOf(a) < rankOf(b) : rankOf(a) > rankOf(b);
                         // The id settles what total and rank leave open, so the choice at the
                         // border of a group does not depend on the order of the input rows.
                         return a.candidateId < b.candidateId;
                     });
    QSet<QString> group;
    for (int i = 0; i < n && i < int(candidates.size()); ++i)
        group.insert(candidates[size_t(i)].candidateId);
    return group;
}

// The mean total of the candidate rows whose candidate is in the set; 0 for none.
double meanTotalOf(const std::vector<CandidateTotal>& candidates, const QSet<QString>& who)
{
    if (who.isEmpty()) return 0;
    QList<double> totals;
    for (const CandidateTotal& c : candidates)
        if (who.contains(c.candidateId)) totals.append(c.total);
    return summarizeMarks(totals).mean.value_or(0);
}

// The tally of one question. The counts go up once per response, while the sets hold a candidate
// once however often he appears, so repeated answers do not weigh on the mean totals.
struct QuestionAnswers
{
    int right = 0, wrong = 0, left = 0;
    QSet<QString> rightCandidates, wrongCandidates;
    int upperRight = 0, lowerRight = 0;
};

} // namespace

int discriminationGroupSize(int candidateCount, int samplePercent)
{
    // The product is formed in 64 bits, so a large candidate count cannot overflow before the
    // division.
    const double share = double(qint64(candidateCount) * samplePercent) / 100.0;
    // 25 percent of 10 candidates is 2.5 and gives 2; 25 percent of 14 is 3.5 and gives 4.
    const int n = int(std::nearbyint(share)); // the default rounding mode: halves to even
    // At least 1, even without candidates, because the discrimination is divided by this size.
    return std::max(n, 1);
}

QString twoDecimals(double value)
{
    // Halves go to even here too: 0.125 becomes 12.5, then 12, and prints as 0.12.
    double rounded = std::nearbyint(value * 100.0) / 100.0;
    if (rounded == 0) rounded = 0; // no "-0.00"
    return QString::number(rounded, 'f', 2);
}

QString ItemStatisticsRow::meansText() const
{
    // Deviation and mean are joined by a bare comma, so splitting the text at comma and space
    // yields four parts, not five.
    return twoDecimals(meanRight) + QStringLiteral(", ") + twoDecimals(meanWrong) + QStringLiteral(", ") +
           twoDecimals(deviation) + QStringLiteral(",") + twoDecimals(mean) + QStringLiteral(", ") +
           twoDecimals(runningVariance);
}

QString ItemStatisticsRow::groupsText() const
{
    return QStringLiteral("%1, %2, %3, %4, 0")
        .arg(upperRight)
        .arg(lowerRight)
        .arg(groupSize)
        .arg(candidateCount);
}

ItemStatisticsTable computeItemStatistics(const ItemStatisticsInput& input)
{
    ItemStatisticsTable table;
    const int N = int(input.candidates.size());
    const int n = discriminationGroupSize(N, input.sampleSizePercent);
    const QSet<QString> upper = groupOf(input.candidates, n, true);
    const QSet<QString> lower = groupOf(input.candidates, n, false);

    QList<double> totals;
    totals.reserve(N);
    for (const CandidateTotal& c : input.candidates)
        totals.append(c.total);
    const MarkSummary summary = summarizeMarks(totals);
    const double mean = summary.mean.value_or(0);
    const double deviation = deviationOrOne(summary);

    std::map<int, QuestionAnswers> answers;
    for (const ItemResponse& r : input.responses) {
        // The entry is made before the code is looked at; a response with another code leaves the
        // counts as they were.
        QuestionAnswers& a = answers[r.question];
        if (r.code == QLatin1Char('R')) {
            ++a.right;
            a.rightCandidates.insert(r.candidateId);
            a.upperRight += upper.contains(r.candidateId);
            a.lowerRight += lower.contains(r.candidateId);
        } else if (r.code == QLatin1Char('W')) {
            ++a.wrong;
            a.wrongCandidates.insert(r.candidateId);
        } else if (r.code == QLatin1Char('L')) {
            ++a.left;
        }
    }

    const int k = int(input.questions.size());
    double runningVariance = 0;
    for (const ItemQuestion& q : input.questions) {
        // A question nobody answered gets a zeroed tally here, which leads to difficulty 1.0 and
        // adds nothing to the variance.
        const QuestionAnswers& a = answers[q.question];
        ItemStatisticsRow row;
        row.question = q.question;
        row.questionCount = k;
        row.right = a.right;
        row.wrong = a.wrong;
        row.left = a.left;
        // Left answers stay out of the difficulty: 6 right, 2 wrong and 2 left give 0.75, unlike
        // the curve points, where a left answer counts in the divisor.
        row.difficulty = a.right + a.wrong > 0 ? double(a.right) / double(a.right + a.wrong) : 1.0;
        // Difficulties 0.75 and 0.5 add 0.1875 and 0.25, so the second row carries 0.4375.
        runningVariance += row.difficulty * (1 - row.difficulty);
        row.runningVariance = runningVariance;
        row.upperRight = a.upperRight;
        row.lowerRight = a.lowerRight;
        row.groupSize = n;
        row.candidateCount = N;
        row.discrimination = double(a.upperRight - a.lowerRight) / double(n);
        row.meanRight = meanTotalOf(input.candidates, a.rightCandidates);
        row.meanWrong = meanTotalOf(input.candidates, a.wrongCandidates);
        row.mean = mean;
        row.deviation = deviation;
        // Means of 60 and 50, a deviation of 10 and difficulty 0.5 give 0.5. When all answers are
        // right, or all wrong, the root is 0, so the mean of 0 for the empty side has no effect.
        row.pointBiserial =
            (row.meanRight - row.meanWrong) / deviation * std::sqrt(row.difficulty * (1 - row.difficulty));
        table.rows.push_back(row);
    }

    // Needs two questions because k - 1 divides. Ten questions with a variance sum of 2 and a
    // deviation of 2 give 0.5 * 10 / 9, about 0.56.
    if (k >= 2) table.kr20 = (1 - runningVariance / (deviation * deviation)) * double(k) / double(k - 1);

    // Ferguson's delta from the frequencies of the distinct totals.
    if (k >= 1 && N >= 1) {
        QHash<double, qint64> frequency;
        for (double t : totals)
            ++frequency[t];
        double squaredFrequencies = 0;
        for (qint64 f : std::as_const(frequency))
            squaredFrequencies += double(f) * double(f);
        const double nSquared = double(N) * double(N); // wide: no overflow for large N
        // Totals 1, 1, 2, 3 on three questions give (16 - 6) / (16 - 4), about 0.83; equal totals
        // throughout give 0. Without questions or candidates the divisor would be 0, hence the
        // condition around this block.
        table.delta = (nSquared - squaredFrequencies) / (nSquared - nSquared / double(k + 1));
    }
    return table;
}

} // namespace vendrel::reports
