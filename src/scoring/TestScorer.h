#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "scoring/CalculationOptions.h"
#include "scoring/CandidateFilter.h"
#include "scoring/GroupScoring.h"
#include "scoring/ReadRecord.h"
#include "scoring/ScoringRules.h"
#include "scoring/TestKey.h"
#include "scoring/ValueDatabase.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace vendrel::scoring {

// What the calculation shows in its progress label while it works on a test.
inline QString calculationCaption(qint64 test, const QString& step)
{
    return QStringLiteral("[%1] %2").arg(test).arg(step);
}

// One question record of a sheet.
struct SheetRecord
{
    qint64 id = 0;
    QString number; // STS
    QString readValue;
    const KeyQuestion* question = nullptr; // its number is the value of STS
    std::optional<QuestionScore> score;    // empty: not visited
    StoredResult stored;
};

struct ScoreRowKey
{
    qint64 subjectId;
    qint64 schemeId;
    QString sheetId;
    bool operator<(const ScoreRowKey& o) const
    {
        return std::tie(subjectId, schemeId, sheetId) < std::tie(o.subjectId, o.schemeId, o.sheetId);
    }
};

// The values a question record is given: indexes into ScoredTest::texts
// (the key -1 for Null).
struct QuestionValues
{
    int key = -1;
    int code = 0;
    int mark = 0;
    bool operator<(const QuestionValues& o) const
    {
        return std::tie(key, code, mark) < std::tie(o.key, o.code, o.mark);
    }
};

// A score row to write, of a scoring group (subject, scheme) of a sheet.
struct ScoreRowWrite
{
    qint64 subjectId = 0;
    qint64 schemeId = 0;
    QString sheetId;
    double mark = 0;
    GroupTotals totals;
};

// What scoring a test in memory gives: the writes, and what they were
// scored from.
struct ScoredTest
{
    std::vector<ScoreRowWrite> scoreRows;
    // The linked pass's totals, which extend the first pass's rows (or are
    // rows of their own) once both passes are done.
    std::vector<ScoreRowWrite> linkedRows;
    // The question records to write, by the values they are given: a few
    // dozen combinations of key, code and mark cover millions of records.
    std::map<QuestionValues, std::vector<qint64>> questionWrites;
    QStringList texts;
    QHash<QString, int> textIndex;
    std::map<double, int> markTexts;
    QSet<SheetKey> sheets;  // the sheets taken
    size_t fingerprint = 0; // of their records as read: the sum of the record hashes
    qint64 records = 0;
    int groups = 0;

    // The text of a mark as stored, worked out once for each mark.
    int markNumber(double mark)
    {
        const auto it = markTexts.find(mark);
        if (it != markTexts.end()) return it->second;
        const int number = textNumber(markText(mark));
        markTexts.emplace(mark, number);
        return number;
    }

    int textNumber(const QString& text)
    {
        const auto it = textIndex.constFind(text);
        if (it != textIndex.constEnd()) return *it;
        texts << text;
        textIndex.insert(text, int(texts.size() - 1));
        return int(texts.size() - 1);
    }

    // Adds what a reader of the rows after these scored; its texts are
    // numbered anew.
    void absorb(ScoredTest&& part)
    {
        scoreRows.insert(scoreRows.end(), std::make_move_iterator(part.scoreRows.begin()),
                         std::make_move_iterator(part.scoreRows.end()));
        linkedRows.insert(linkedRows.end(), std::make_move_iterator(part.linkedRows.begin()),
                          std::make_move_iterator(part.linkedRows.end()));
        const auto number = [&](int partNumber) {
            return partNumber < 0 ? -1 : textNumber(part.texts[partNumber]);
        };
        for (const auto& [values, ids] : part.questionWrites) {
            auto& into =
                questionWrites[QuestionValues{number(values.key), number(values.code), number(values.mark)}];
            into.insert(into.end(), ids.begin(), ids.end());
        }
        for (const auto& [mark, partNumber] : part.markTexts)
            markTexts.emplace(mark, number(partNumber));
        sheets.unite(part.sheets);
        fingerprint += part.fingerprint;
        records += part.records;
        groups += part.groups;
    }
};

// The question bar's figures while a test's groups are scored. A reader on
// the thread that owns the bar tells it each figure; readers on threads of
// their own leave the latest, which that thread passes on between its
// reports of the groups.
class QuestionBarFeed
{
public:
    QuestionBarFeed(ProgressObserver* bar, bool direct) : m_bar(bar), m_direct(direct) {}

    // done of total questions of the group now scored; any thread.
    void set(int done, int total) const
    {
        if (m_direct)
            m_bar->progress(done, total, {});
        else
            m_latest.store(quint64(quint32(total)) << 32 | quint32(done), std::memory_order_relaxed);
    }
    // The latest figures left by readers on other threads, when they moved;
    // the owning thread only.
    void publish()
    {
        const quint64 latest = m_latest.load(std::memory_order_relaxed);
        if (m_direct || latest == m_published) return;
        m_published = latest;
        m_bar->progress(int(quint32(latest)), int(quint32(latest >> 32)), {});
    }

private:
    ProgressObserver* m_bar;
    bool m_direct;
    mutable std::atomic<quint64> m_latest = 0;
    quint64 m_published = 0;
};

// A run of a value database's rows that one reader takes: the IDs after
// `after` up to `last`.
struct IdRun
{
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 last = 0;
};

// What one reader found in its run.
struct ReadPart
{
    ScoredTest scored;
    QSet<SheetKey> seen;  // every sheet met, taken or not (ID order)
    bool together = true; // false: a sheet's records were not stored together
    // First pass of a test with linked questions: per sheet, the result code
    // of each base question's first record (none: it got no outcome record).
    QHash<SheetKey, std::map<double, std::optional<QString>>> baseCodes;
};

// How writing a scored test ended.
enum class WriteEnd
{
    Written,
    ReadDataChanged // the records or the key changed since they were read: nothing written
};

// Scores one test. The records are read and scored outside any transaction,
// so that stations can store sheets meanwhile; the write lock is taken only
// to write, after checking that the records and the key are still those
// scored.
class TestScorer
{
public:
    TestScorer(const CalculationOptions& options, qint64 test, const TestKey& key,
               const CandidateFilter& filter, ValueDatabase& values, bool replaceOldRows)
        : m_options(options), m_test(test), m_key(key), m_filter(filter), m_values(values),
          m_replaceOldRows(replaceOldRows)
    {
    }

    // When the calculation of the test began: the time left that the
    // progress line shows is estimated from it. Unset: from each pass's start.
    void setStartTime(const QDateTime& started) { m_started = started; }

    // The scoring groups (sheet × subject × scheme) the test had; none means
    // nothing is written.
    int groupsFound() const { return m_scored.groups; }

    // Reads and scores the test's sheets in memory.
    Status scoreSheets(ProgressObserver& progress, int sheetCount);

    // Writes the scored test under the write lock of the data database and
    // the value database; the value database commits first.
    Result<WriteEnd> write(ProgressObserver& progress);

    // Removes the score rows a write would replace, for a test that gave no
    // scoring group: the operator was told they go, or no count differed.
    Status removeReplacedScoreRows();

private:
    enum class ReadOrder
    {
        ById,   // as stored; false when a sheet's records are not together
        BySheet // sorted by the engine
    };

    // Reads and scores the test's sheets for the pass m_pass.
    Status scorePass(ProgressObserver& progress, int sheetCount, qint64 lastId);
    // Adds the linked pass's totals to the first pass's score rows.
    void extendScoreRowsByLinkedPass();

    // Reads the test's records up to lastId and scores each sheet. In ID
    // order a large test is read in runs of whole sheets, each by a reader
    // of its own on a connection of its own, and every run a slice at a
    // time, so that no read lock is held between slices; true when every
    // sheet's records came together.
    Result<bool> readSheets(ProgressObserver& progress, int sheetCount, qint64 lastId, ReadOrder order);

    // The runs that the readers take, one for each rowsPerReader rows of
    // the test, as many as the machine has cores; the last run ends at
    // lastId. The test's header rows, which the store indexes, tell where
    // its rows lie among those of other tests. With whole sheets a cut
    // falls where a sheet of the test ends.
    Result<std::vector<IdRun>> readerRuns(qint64 lastId, bool wholeSheets = true);

    // Does the pieces of work at once, each on a thread of its own;
    // meanwhile this thread tells the progress (when report is given).
    static Status atOnce(size_t pieces, const std::function<Status(size_t)>& work,
                         const std::function<void()>& report);

    // Does a piece of work for each run: a single run on the value
    // database's connection, several at once, each on a connection of its
    // own opened and closed on its thread.
    Status overRuns(size_t runs, const std::function<Status(const Connection&, const QString&, size_t)>& work,
                    const std::function<void()>& report) const;

    // Reads the records of a run and scores each sheet when its last record
    // is read. Stops at a sheet met again in ID order (part.together).
    Status readRun(const Connection& db, const QString& table, const IdRun& run, ReadOrder order,
                   ReadPart& part, const std::function<void()>& report);

    // True when the records of the sheets scored are no longer those read,
    // or the test has sheets scored that are gone. Sheets stored since are
    // no change: this calculation leaves them alone. It runs under the
    // write lock, which keeps others from writing but not from reading: a
    // large test is summed by several readers at once.
    Result<bool> readDataChanged();

    // The fingerprint of a run's records of the sheets scored.
    struct RecordSum
    {
        size_t fingerprint = 0;
        qint64 records = 0;
    };

    Status sumRecords(const Connection& db, const QString& table, const IdRun& run, RecordSum& sum) const;

    // Removes the calculated score rows of the sheets this run scores; the
    // rows of manual marks stay.
    // The scoring groups of a pass that a sheet holding every question of
    // the key gives.
    qint64 scoringGroupsPerSheet(Pass pass) const;
    Status replaceOldScoreRows();

    Status insertScoreRows();

    // Writes the question records back, telling the question bar how far.
    Status writeQuestionRecords();
    // Told (written, writes) as the writes go.
    using WriteProgress = std::function<void(size_t written, size_t writes)>;

    // One pass of the engine over the test's rows, which asks the program
    // for each row's values as it goes: the rows come in ID order, so the
    // next record to write is mostly the one asked for.
    Status writeQuestionRecordsInOnePass(size_t writes, const WriteProgress& done);

    // One statement for many records given the same values; the records
    // of one statement lie close together, as their identifiers ascend.
    Status writeQuestionRecordsById(size_t writes, const WriteProgress& done);

    const Scheme* schemeOf(const KeyQuestion& q) const;

    // Scores a sheet's records in the pass m_pass into a reader's part;
    // readers score at once.
    Status scoreSheet(const QString& formId, int sheetNumber, std::vector<SheetRecord>& records,
                      ReadPart& part) const;

    const CalculationOptions& m_options;
    qint64 m_test;
    const TestKey& m_key;
    const CandidateFilter& m_filter;
    ValueDatabase& m_values;
    bool m_replaceOldRows;
    std::set<ScoreRowKey> m_manualRows;
    ScoredTest m_scored;
    qint64 m_readVersion = 0;
    QDateTime m_started;
    Pass m_pass = Pass::First;
    std::set<double> m_baseNumbers; // questions that linked questions depend on
    // The first pass's base-question results, by sheet, for the linked pass.
    QHash<SheetKey, std::map<double, std::optional<QString>>> m_baseCodes;
    const QuestionBarFeed* m_questionFeed = nullptr; // while the sheets are read, when a bar is told
    std::atomic<int> m_sheetsRead = 0;
};

} // namespace vendrel::scoring
