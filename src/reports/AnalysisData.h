#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/BoundLists.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "reports/Ranking.h"
#include "reports/ResultSearch.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>
#include <vector>

namespace vendrel::reports {

// The inputs shared by the analysis reports (question response, test
// statistics, test performance, option-wise responses, survey analysis):
// the read values of the ticked tests from their value databases, the key
// questions they answer, and the candidates' totals of the score work table.

struct AnalysisOptions
{
    ResultSelection selection;
    QString dataFolder; // where the value databases lie, ending in "/"
    RankPattern rankPattern = RankPattern::Regular;
    std::optional<MemberLink> memberLink;
    // Setting 602/44 "IDI SAMPLE SIZE [1-50%]": the share of candidates in
    // each of the upper and lower groups of the item statistics.
    int sampleSizePercent = 25;
    // The group-rank box: the nested score search ranks within groups too.
    bool groupRanks = false;
};

// What an analysis search ends with.
struct AnalysisResult
{
    // The rows the report shows (open, possibly empty) when the search ran.
    Recordset rows;
    // What the operator is shown, when anything; rows is closed when the
    // search could not run.
    std::optional<SearchMessage> message;
    // What the operator is told while the search goes on to its rows.
    std::optional<SearchMessage> notice;
    // The question-response kinds: what the templates print, where it is
    // not rows itself (the question-response rows with the figures the
    // templates add up and sort by; the test statistics per question; the
    // performance report's candidates). Closed: the templates print rows.
    Recordset reportRows;
    // What follows the message text, such as " [5]!" after the test's number.
    QString messageDetail;
    bool stopped = false;
    // The question-response kinds: their nested score-table search selected
    // rows (and so left the report and export choices enabled).
    bool scoreRowsFound = false;

    // The message as the operator reads it; empty without one.
    QString messageText() const { return message ? message->text() + messageDetail : QString(); }
};

// One row of a value database's TBLDATA.
struct ValueRow
{
    QString candidateId; // FRMID
    int duplicate = 0;   // STN: 0 for a candidate's first sheet
    QString question;    // STS, the question number on the sheet as text
    qint64 testId = 0;   // C1N
    QString code;        // C2S: R, W, L, C or X after a calculation
    QString marks;       // C3S: the question's marks as text
    QString readValue;   // READVAL
    QString blockName;   // BLKNM: "Info" for the candidate-identifier block
};

// The value database of each ticked test, in the order of the tests: the
// test's own "OMRVALUE_<sheet>(<test>).mdb" when it exists, else the sheet's
// "OMRVALUE_<sheet>.mdb". A test without key rows takes the sheet of the
// test before it. The search stops at the first test that has neither.
struct ValueDatabases
{
    QList<qint64> testIds;
    QStringList files; // one per test; two tests may share a file
    std::optional<qint64> missingTest;

    // Each file once, in the order of its first test, with the tests whose
    // reads it holds.
    std::vector<std::pair<QString, QList<qint64>>> distinctFiles() const;
};
// A value database opened for reading; the error names the file.
Result<Connection> openValueDatabase(const QString& file);
Result<ValueDatabases> findValueDatabases(const Connection& db, const QString& dataFolder,
                                          const QList<qint64>& testIds);

// The opening of the analysis searches. A search that needs a ticked test
// and has none ends with message 343 "Select Test First!" in ended: false
// then.
bool requireTickedTest(const QList<qint64>& testIds, AnalysisResult& ended);
// The value database of every test, each one found before the search
// changes anything. A test without one ends the search: ended takes the
// message given, followed by the test's number (" [<id>]!"), and no files
// come back.
Result<ValueDatabases> findEveryValueDatabase(const Connection& db, const QString& dataFolder,
                                              const QList<qint64>& testIds, const SearchMessage& missing,
                                              AnalysisResult& ended);

// The question rows (VAL(STS) not 0, and with headerRows the header block
// rows too) of the tests read from their value databases; each file is read
// once, so a sheet-wide file shared by two tests gives its rows once.
enum class HeaderRows
{
    Skip,
    Keep
};
Result<std::vector<ValueRow>> readValueRows(const ValueDatabases& files,
                                            HeaderRows headers = HeaderRows::Skip);

// A key question of a ticked test: the number it has on the sheet
// (BLOCKID) and the master question number (MQNO) that the analysis groups
// by, so that a shuffled copy's question counts for its master question.
struct KeyQuestion
{
    qint64 testId = 0;
    qint64 sheetId = 0;
    qint64 subjectId = 0;
    int sheetQuestion = 0;  // VAL(BLOCKID)
    int masterQuestion = 0; // VAL(MQNO); the sheet number when MQNO is empty
    QString masterText;     // MQNO as stored
};
Result<std::vector<KeyQuestion>> readKeyQuestions(const Connection& db, const QList<qint64>& testIds);

// What the question-response kinds show as a key row's VAL, by the row's
// T603ANSWER.ID: the answer counts "R,W,L" of the pass, which the
// performance search extends by its chart figures. The searches store them
// in the key's VAL; the key's bubble places (BOXX, BOXY), which key reading
// and the printed key sheet use, are never touched.
using ChartLists = QHash<qint64, QString>;

// Finds the key question a read value answers: test and sheet number.
class KeyQuestionIndex
{
public:
    explicit KeyQuestionIndex(const std::vector<KeyQuestion>& questions);
    const KeyQuestion* find(qint64 testId, const QString& sheetQuestion) const;

private:
    QHash<QPair<qint64, int>, KeyQuestion> m_byTestAndNumber;
};

// A date column's value as a date: the databases hand stored dates out as
// texts. Null and what reads as no date stay as they are.
QVariant dateValue(const QVariant& stored);

// Rows built in memory, handed out as a recordset as a query of a table
// holding them would hand them out (the reports and exports read it the
// same way): whole numbers as 64-bit integers, fractions as doubles, dates
// and other values as texts, a column whose values are dates a date column.
// A column name a table could not have, or one name twice, is refused. With
// stop, a Stop ends the work with a closed recordset (the caller asks stop
// whether that happened).
Result<Recordset> memoryRecordset(const QStringList& columns, const std::vector<QVariantList>& rows,
                                  const ProgressObserver* stop = nullptr);
// The same, taking the rows over rather than copying them.
Result<Recordset> memoryRecordset(const QStringList& columns, std::vector<QVariantList>&& rows,
                                  const ProgressObserver* stop = nullptr);

// A query's rows as read, with its column names in capitals (as the tables
// declare them, whatever case the engine hands out) and, where a name comes
// twice, once per position. Dates come as dates.
struct SourceRows
{
    QStringList names;
    std::vector<QVariantList> rows;
};
Result<SourceRows> readSource(const Connection& db, const QString& sql, const QVariantList& params = {});

// The names a query's columns get when several of its tables hand out one
// name: each such column is named with its table's letter ("O.EXID",
// "A.EXID"); a name used once stays as it is. An empty letter marks
// columns named by the query itself, which keep their names.
QStringList qualifiedNames(const std::vector<std::pair<QString, QStringList>>& sources);

// How many rows the loops over candidates' answers go between two looks at
// Stop: often enough that Stop takes effect at once with thousands of
// candidates, seldom enough to cost nothing.
constexpr int StopCheckInterval = 512;

} // namespace vendrel::reports
