#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

namespace vendrel::reports {

// The score work table TMPOMR: one row per candidate, test and marking
// scheme of the last result search, with the candidate's and the test's
// details, five subject column groups, totals, statistics and ranks. The
// reports, the exports and the question-response preparation read it by
// column name, and the preparation copies it into TMPOMR1 by column
// position, so the table keeps the stored table's columns in their order.
//
// The table is the station's own: a temporary table of the connection that
// hides the data database's shared TMPOMR under the same name, so that two
// stations on one data folder never empty or rank each other's rows. It
// lives as long as the connection. The data database's own TMPOMR gets a
// copy of the last build (copyToDataDatabase), for whoever reads the file.

// The subject column group n (QSnMk, SnNM, SnMAX ...) of one row.
struct SubjectColumns
{
    QVariant name;     // SnNM: the ticked subject's name, the same in every row
    QVariant maxMarks; // SnMAX: the test's maximum marks of the subject, or Null
    QVariant minMarks; // SnMIN: the test's lowest marks of the subject, or Null
    QVariant note;     // TOPICn: the test's note of the subject, or Null
    double marks = 0;  // QSnMk
    int right = 0;     // QSnCor
    int wrong = 0;     // QSnInc
    int left = 0;      // QSnUna
    int cancelled = 0; // QSnCan
    // QSnCorIds, QSnInCorIds, QSnLeftIds, QSnCanc: "R: 1,2,5" or Null.
    QVariant rightList, wrongList, leftList, cancelledList;
    // Completed by the totals step.
    double testMarks = 0;                     // SnMK
    double highest = 0, lowest = 0, mean = 0; // SnGMAX, SnGMIN, SnAVG
};

inline constexpr int SubjectPositions = 5;

struct ScoreWorkRow
{
    QString candidateId; // STID
    QVariant name;       // StName
    QVariant father;     // Father
    QVariant rollNumber; // RollNo
    QVariant group;      // Class
    QVariant phone;      // PHONE
    qint64 testId = 0;   // ExId
    QVariant testName;   // ExNm
    QVariant testDate;   // ExDt
    double duration = 0; // Duration
    QVariant schemeName; // QType, as stored
    std::array<SubjectColumns, SubjectPositions> subjects;
    // Completed by the totals step.
    int candidateCount = 0;                               // AllExCount
    double testTotal = 0;                                 // EXMK
    double allTestsTotal = 0;                             // ALLEXMK
    int testCandidateCount = 0;                           // EXSTCOUNT
    double testHighest = 0, testLowest = 0, testMean = 0; // EXGMAX, EXGMIN, EXAVG
    std::optional<int> groupTestRank;                     // ClassExRnk
    std::optional<int> testRank;                          // ExRnk
    std::optional<int> groupRank;                         // ClassRnk
    std::optional<int> finalRank;                         // FinRnk
};

class ScoreWorkTable
{
public:
    static constexpr const char* TableName = "TMPOMR";

    // The columns in their stored order.
    static const QStringList& columnNames();
    // The values of a row in the order of columnNames().
    static QVariantList rowValues(const ScoreWorkRow& row);

    // Makes the connection's own table when it has none yet.
    static Status prepare(const Connection& db);
    // Empties the connection's table (preparing it first).
    static Status clear(const Connection& db);
    // Appends rows, many to a statement.
    static Status append(const Connection& db, const std::vector<ScoreWorkRow>& rows);
    // Replaces the rows of the data database's own TMPOMR by those of the
    // connection's table; nothing when the data database has no such table.
    static Status copyToDataDatabase(const Connection& db);
    // Makes the data database's candidate-and-test copy TMPOMR1, empty and
    // with this table's columns, when the database has none.
    static Status makeCopyTableWhenMissing(const Connection& db);
};

} // namespace vendrel::reports
