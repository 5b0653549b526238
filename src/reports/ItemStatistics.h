#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace vendrel::reports {

// Classical item statistics of a test: per question the right, wrong and
// left counts, the difficulty index p, the discrimination index D between an
// upper and a lower group of candidates, and the point-biserial correlation
// r; for the whole test the KR-20 reliability and Ferguson's delta. The
// figures are computed from plain inputs here; ItemStatisticsSearch reads
// those inputs from the data database and the value databases.

// One answer read from a sheet, already matched to its key question.
struct ItemResponse
{
    int question = 0;    // the master question number
    QString candidateId; // FRMID
    QChar code;          // the result code of the score calculation: 'R', 'W', 'L' (others are not counted)
};

// One candidate and test of the score work table (a row of TMPOMR1).
struct CandidateTotal
{
    QString candidateId;          // STID
    double total = 0;             // ALLEXMK: the marks of all tests of the search
    std::optional<int> finalRank; // FinRnk
};

// One question of the pass. A question number that appears on two sheets is
// two entries (and counts twice in k and in the sum of p(1 - p)).
struct ItemQuestion
{
    qint64 sheetId = 0;
    int question = 0; // the master question number
};

struct ItemStatisticsInput
{
    std::vector<ItemQuestion> questions; // in question-number order
    std::vector<ItemResponse> responses;
    std::vector<CandidateTotal> candidates;
    int sampleSizePercent = 25; // setting 602/44: the share of candidates in each group
};

// A statistic as the work table keeps it: a single-precision number in its
// decimal form of up to seven significant digits (0.7777778); Null for none.
inline QVariant singlePrecision(const std::optional<double>& value)
{
    if (!value) return {};
    return QString::number(double(float(*value)), 'g', 7).toDouble();
}

struct ItemStatisticsRow
{
    int question = 0;
    int questionCount = 0; // k
    int right = 0, wrong = 0, left = 0;
    double difficulty = 1;      // p = R / (R + W); 1 without right or wrong answers
    double discrimination = 0;  // D = (RU - RL) / n
    double pointBiserial = 0;   // r = (Mp - Mq) / St * sqrt(p (1 - p))
    double meanRight = 0;       // Mp: mean total of the candidates who answered right
    double meanWrong = 0;       // Mq: ... and wrong
    double deviation = 1;       // St: sample standard deviation of the totals (1 when missing or 0)
    double mean = 0;            // mean of the totals
    double runningVariance = 0; // S: the sum of p (1 - p) up to and including this question
    int upperRight = 0, lowerRight = 0;
    int groupSize = 0;      // n
    int candidateCount = 0; // N

    // The two texts of the stored row: "Mp, Mq, St,Mean, S" and "RU, RL, n, N, 0".
    QString meansText() const;
    QString groupsText() const;
};

struct ItemStatisticsTable
{
    // One row per question entry of the input (a number on two sheets gives
    // two equal rows).
    std::vector<ItemStatisticsRow> rows;
    // KR-20; none with fewer than two questions (it divides by k - 1).
    std::optional<double> kr20;
    // Ferguson's delta; none without questions or candidates.
    std::optional<double> delta;
};

// The size n of each of the upper and lower groups: N × percent / 100,
// rounded half to even, at least 1.
int discriminationGroupSize(int candidateCount, int samplePercent);

ItemStatisticsTable computeItemStatistics(const ItemStatisticsInput& input);

// A figure as the reports show it: rounded to two decimals, half to even
// ("12.50"); also used for the texts of the stored row.
QString twoDecimals(double value);

// What the reports print for a whole-test figure that cannot be computed.
inline constexpr const char* NotDefinedText = "not defined";

} // namespace vendrel::reports
