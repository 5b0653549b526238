#include "scoring/ScoreCalculation.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessagePresenter.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "core/Utilities.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "scoring/CandidateFilter.h"
#include "scoring/SeriesSplit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vendrel::scoring {

namespace {

constexpr int kStyleExclamation = 48;
constexpr int kStyleCritical = 16;
constexpr int kQuestionResultsSetting = 46;
constexpr int kMinimumMarksSetting = 50;
// Above this many sheets the operator is asked before a test is scored and
// told when the run is done.
constexpr int kLargeTestSheets = 100;
// Readers of one test at once, at most: beyond that the engine's own
// locking and the memory bus gain nothing.
constexpr int kMostReaders = 8;
// The schema name under which a value database is attached to the data connection.
const QString kValueSchema = QStringLiteral("valuedb");

Error failure(const QSqlQuery& q)
{
    return sqlError(q.lastError());
}

// One statement with bound values on a connection; a forward-only query
// that the caller walks.
Result<QSqlQuery> run(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    if (!runQuery(q, sql, params)) return failure(q);
    return q;
}

// Question lists, and the read value a question whose mark is read from the
// sheet keeps, are stored as empty text, never as Null.
QVariant textOrEmpty(const QString& text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

QString caption(qint64 test, const QString& step)
{
    return QStringLiteral("[%1] %2").arg(test).arg(step);
}

// One question of the answer key (a T603ANSWER row other than the header blocks).
struct KeyQuestion
{
    QString key;
    int blockType = 0;
    qint64 subjectId = 0;
    std::optional<qint64> schemeId; // empty: Null
    double number = 0;              // the question number's value
};

struct Scheme
{
    QString name;
    SchemeNameRules rules;
    SchemeValues values;
};

// What one test is scored with.
struct TestKey
{
    QHash<QString, KeyQuestion> questions; // by BLOCKID
    std::map<qint64, Scheme> schemes;
    // Linked question number -> the number of the question it depends on.
    std::map<double, double> links;
    // Every value the key was made of: a key read again under the write
    // lock is the same key when this is.
    QString signature;
};

// Adds the values of a row to a key's signature; Null differs from empty.
void sign(QString& signature, const QSqlQuery& row, int columns)
{
    for (int i = 0; i < columns; ++i) {
        const QVariant v = row.value(i);
        signature += v.isNull() ? QStringLiteral("\x01") : v.toString();
        signature += QChar(0x1f);
    }
    signature += QChar(0x1e);
}

// What a question record holds from the last calculation: the key (a null
// text for Null), the result code and the mark (C1S, C2S, C3S); complete
// when the code and mark are there and C2N and C3N are 0.
struct StoredResult
{
    QString key;
    QString code;
    QString mark;
    bool complete = false;

    // True when writing the values would change nothing.
    bool matches(const QVariant& newKey, const QString& newCode, const QString& newMark) const
    {
        const QString keyText = newKey.toString(); // Null binds as a null text
        return complete && code == newCode && mark == newMark && key.isNull() == keyText.isNull() &&
               key == keyText;
    }
};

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

Result<TestKey> loadTestKey(const Connection& db, qint64 test, QStringList& notices)
{
    TestKey key;
    auto schemes =
        run(db, QStringLiteral("SELECT QTYPEID,QTYPE,QTPOS,QTNEG,QTBON,PQTPOS,PQTNEG,PQTBON FROM T602QTYPE"));
    if (!schemes) return schemes.error();
    while (schemes->next()) {
        sign(key.signature, *schemes, 8);
        Scheme s;
        s.name = schemes->value(1).toString();
        s.rules = readSchemeName(s.name);
        // An empty scheme value counts as 0.
        s.values = SchemeValues{schemes->value(2).toDouble(), schemes->value(3).toDouble(),
                                schemes->value(4).toDouble(), schemes->value(5).toDouble(),
                                schemes->value(6).toDouble(), schemes->value(7).toDouble()};
        key.schemes[schemes->value(0).toLongLong()] = s;
    }
    auto rows =
        run(db,
            QStringLiteral("SELECT BLOCKID,BASICANS,BLOCKTYPE,SUBID,QTYPEID FROM T603ANSWER WHERE EXID=? "
                           "AND BLOCKID NOT IN ('Info','Info1','Info2','Info3') ORDER BY ID"),
            {test});
    if (!rows) return rows.error();
    while (rows->next()) {
        sign(key.signature, *rows, 5);
        KeyQuestion q;
        q.key = rows->value(1).toString();
        q.blockType = rows->value(2).toInt();
        q.subjectId = rows->value(3).toLongLong();
        if (!rows->value(4).isNull()) q.schemeId = rows->value(4).toLongLong();
        const QString blockId = rows->value(0).toString();
        q.number = leadingNumber(blockId);
        if (q.schemeId && !key.schemes.count(*q.schemeId))
            notices << QStringLiteral("[%1] question %2: marking scheme %3 does not exist; not scored")
                           .arg(test)
                           .arg(blockId)
                           .arg(*q.schemeId);
        key.questions.insert(blockId, q);
    }
    // Linked questions: a row naming a question the key does not have is
    // reported and skipped.
    auto links = run(db, QStringLiteral("SELECT QNO,LQNO FROM T604LINKQ WHERE EXID=?"), {test});
    if (!links) return links.error();
    QSet<double> numbers;
    for (const KeyQuestion& q : key.questions)
        if (q.number != 0) numbers.insert(q.number);
    while (links->next()) {
        sign(key.signature, *links, 2);
        const double linked = links->value(0).toDouble();
        const double base = links->value(1).toDouble();
        if (!numbers.contains(linked) || !numbers.contains(base)) {
            notices << QStringLiteral(
                           "[%1] linked question %2 on %3: no such question in the answer key; skipped")
                           .arg(test)
                           .arg(links->value(0).toString(), links->value(1).toString());
            continue;
        }
        key.links.emplace(linked, base); // the first row of a question holds
    }
    return key;
}

// Runs a statement of many rows a batch at a time: head, then each row's
// item joined by ",", then tail. Some hundred rows a statement: one round
// trip to a server instead of one a row, well within either engine's limit
// of bound values.
Status runInBatches(const Connection& db, const QString& head, const QString& item,
                    const std::vector<QVariantList>& rows, const QString& tail = {})
{
    constexpr size_t kRowsPerStatement = 200;
    std::optional<BulkStatement> full;
    for (size_t first = 0; first < rows.size(); first += kRowsPerStatement) {
        const size_t count = std::min(kRowsPerStatement, rows.size() - first);
        QVariantList values;
        for (size_t i = 0; i < count; ++i)
            values += rows[first + i];
        const auto statement = [&] {
            QStringList items;
            for (size_t i = 0; i < count; ++i)
                items << item;
            return head + items.join(QLatin1Char(',')) + tail;
        };
        if (count == kRowsPerStatement) {
            if (!full) full.emplace(db, statement());
            if (Status st = full->run(values); !st) return st;
        } else if (Status st = BulkStatement(db, statement()).run(values); !st) {
            return st;
        }
    }
    return {};
}

// The note a calculation leaves in the program folder while its question
// records and score rows are not both written.
QString unfinishedNoteFile(const QString& programFolder, qint64 test)
{
    return programFolder + QStringLiteral("CALCULATION_%1.UNFINISHED").arg(test);
}

Status noteUnfinished(const QString& programFolder, qint64 test)
{
    if (programFolder.isEmpty()) return {};
    QSaveFile note(unfinishedNoteFile(programFolder, test));
    if (!note.open(QIODevice::WriteOnly) ||
        note.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8()) < 0 || !note.commit())
        return Error(75, QStringLiteral("%1: %2").arg(note.fileName(), note.errorString()));
    return {};
}

void clearUnfinishedNote(const QString& programFolder, qint64 test)
{
    if (!programFolder.isEmpty()) QFile::remove(unfinishedNoteFile(programFolder, test));
}

Result<std::optional<QSet<QString>>> registeredCandidates(const CalculationOptions& options)
{
    QSet<QString> ids;
    Result<QSqlQuery> q = Error();
    if (options.memberLink) {
        const MemberLink& link = *options.memberLink;
        q = run(
            link.db,
            QStringLiteral("SELECT S.REFID FROM T007MEMBER AS S INNER JOIN (SELECT * FROM T000MASTER WHERE "
                           "MSTID=? AND ID<>0) AS P ON S.%1 = P.ID WHERE S.MODID=?")
                .arg(SqlDialect::ident(QStringLiteral("C%1N").arg(link.groupColumn))),
            {link.groupMasterId, link.moduleId});
    } else {
        q = run(options.db, QStringLiteral("SELECT STID FROM T609STUDENT"));
    }
    if (!q) return q.error();
    while (q->next())
        if (!q->value(0).isNull()) ids.insert(q->value(0).toString());
    return std::optional<QSet<QString>>{ids};
}

// The score-row identifiers (STID) of a test's calculated and manual rows.
Result<QSet<QString>> scoredSheets(const Connection& db, qint64 test)
{
    auto q =
        run(db, QStringLiteral("SELECT DISTINCT STID FROM T601DATA WHERE RECTYPID=0 AND EXID=?"), {test});
    if (!q) return q.error();
    QSet<QString> ids;
    while (q->next())
        ids.insert(q->value(0).toString());
    return ids;
}

// The value database seen from the data connection: attached to it when the
// data database is an SQLite file outside a transaction, else a connection
// of its own whose rows go through the program.
class ValueDatabase
{
public:
    ~ValueDatabase() { release(); }

    Status open(const Connection& dataDb, const QString& file)
    {
        m_file = file;
        if (dataDb.engine() == SqlEngine::Sqlite && dataDb.transactionDepth() == 0) {
            auto attached = run(dataDb, QStringLiteral("ATTACH DATABASE ? AS ") + kValueSchema, {file});
            if (attached) {
                m_db = dataDb;
                m_attached = true;
                m_table = kValueSchema + QStringLiteral(".TBLDATA");
                setLargeCache(kValueSchema + QLatin1Char('.'));
                return {};
            }
        }
        QString why;
        m_db = Connection::openSqlite(file, &why);
        if (!m_db.isOpen()) return Error(3044, why);
        m_table = QStringLiteral("TBLDATA");
        setLargeCache({});
        return {};
    }

    Result<bool> hasDataTable() const
    {
        auto q = run(
            m_db, QStringLiteral("SELECT COUNT(*) FROM %1sqlite_master WHERE type='table' AND name='TBLDATA'")
                      .arg(m_attached ? kValueSchema + QLatin1Char('.') : QString()));
        if (!q) return q.error();
        return q->next() && q->value(0).toInt() > 0;
    }

    const Connection& db() const { return m_db; }
    const QString& file() const { return m_file; }
    bool sharesDataConnection() const { return m_attached; }
    const QString& table() const { return m_table; }

    // A test's write-back changes every page of its rows: with a page cache
    // smaller than the file (some 100 MB for 10,000 candidates × 200
    // questions) the engine would spill and sync its journal many times
    // within the one transaction. Pages are taken only as they are used.
    void setLargeCache(const QString& schema)
    {
        run(m_db, QStringLiteral("PRAGMA %1cache_size=-262144").arg(schema));
    }

    void release()
    {
        if (m_attached)
            run(m_db, QStringLiteral("DETACH DATABASE ") + kValueSchema);
        else if (m_db.isValid())
            m_db.close();
        m_db = Connection();
        m_attached = false;
    }

private:
    Connection m_db;
    QString m_file;
    bool m_attached = false;
    QString m_table;
};

// A sheet of a value database: its form ID and copy number (FRMID, STN).
using SheetKey = std::pair<QString, int>;

// The columns of a test's question records that the scoring reads; the
// rows are compared by all of them when the write lock is taken.
const char* const kRecordColumns = "ID,FRMID,STN,STS,READVAL,C1S,C2S,C3S,C2N,C3N";

// The texts of the records read, each distinct one converted once: a test's
// millions of records hold a few hundred distinct question numbers, answers
// and results, and the records share them.
class TextPool
{
public:
    QString text(QByteArrayView utf8)
    {
        if (utf8.isNull()) return {};
        // Looked up without copying the engine's bytes.
        const QByteArray probe = QByteArray::fromRawData(utf8.data(), utf8.size());
        const auto it = m_texts.constFind(probe);
        if (it != m_texts.constEnd()) return *it;
        const QString text = utf8.isEmpty() ? QString(0, QChar()) : QString::fromUtf8(utf8);
        m_texts.insert(QByteArray(utf8.data(), utf8.size()), text);
        return text;
    }

private:
    QHash<QByteArray, QString> m_texts;
};

// One question record as read.
struct ReadRecord
{
    qint64 id = 0;
    QString formId;
    int copy = 0;
    QString number; // STS
    QString readValue;
    StoredResult stored;
    int nulls = 0; // a bit for each column that is Null

    ReadRecord(const BulkStatement& row, TextPool& texts)
        : id(row.number(0)), formId(texts.text(row.utf8(1))), copy(int(row.number(2))),
          number(texts.text(row.utf8(3))), readValue(texts.text(row.utf8(4)))
    {
        for (int i = 0; i < 10; ++i)
            if (row.isNull(i)) nulls |= 1 << i;
        stored.key = texts.text(row.utf8(5));
        stored.code = texts.text(row.utf8(6));
        stored.mark = texts.text(row.utf8(7));
        c2 = row.number(8);
        c3 = row.number(9);
        stored.complete = !(nulls & (0xf << 6)) && c2 == 0 && c3 == 0;
    }

    // For telling later whether the record is still the same.
    size_t hash() const
    {
        return qHashMulti(0, id, formId, copy, number, readValue, stored.key, stored.code, stored.mark, c2,
                          c3, nulls);
    }

private:
    qint64 c2 = 0, c3 = 0; // C2N, C3N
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

    // The scoring groups (sheet × subject × scheme) the test had; none means
    // nothing is written.
    int groupsFound() const { return m_scored.groups; }

    // Scores the test without writing anything, and says whether a sheet
    // that holds results of an earlier calculation would be written other
    // results now. Stops at the first such sheet.
    Result<bool> resultsWouldChange()
    {
        m_checkOnly = true;
        NoProgress none;
        if (Status st = scoreSheets(none, 0); !st) return st.error();
        return m_changeFound.load();
    }

    // Reads and scores the test's sheets in memory.
    Status scoreSheets(ProgressObserver& progress, int sheetCount)
    {
        auto version = dataVersion();
        if (!version) return version.error();
        m_readVersion = *version;
        // Sheets stored after this point are left for the next calculation.
        BulkStatement last(m_values.db(), QStringLiteral("SELECT MAX(ID) FROM %1").arg(m_values.table()));
        auto lastId = last.singleNumber({});
        if (!lastId) return lastId.error();
        auto inOrder = readSheets(progress, sheetCount, lastId->value_or(0), ReadOrder::ById);
        if (!inOrder) return inOrder.error();
        if (*inOrder) return {};
        // A sheet whose records are not stored together (a back page moved
        // onto its front page after other sheets were stored) needs the rows
        // sorted by sheet.
        m_scored = ScoredTest();
        auto sorted = readSheets(progress, sheetCount, lastId->value_or(0), ReadOrder::BySheet);
        if (!sorted) return sorted.error();
        return {};
    }

    // Writes the scored test under the write lock of the data database and
    // the value database; the value database commits first.
    Result<WriteEnd> write(ProgressObserver& progress)
    {
        const Connection& db = m_options.db;
        TransactionGuard dataGuard(db, TransactionMode::Immediate);
        if (!dataGuard.active()) return dataGuard.error();
        std::optional<TransactionGuard> valueGuard;
        if (!m_values.sharesDataConnection()) {
            valueGuard.emplace(m_values.db(), TransactionMode::Immediate);
            if (!valueGuard->active()) return valueGuard->error();
        }
        progress.progress(0, 0, caption(m_test, QStringLiteral("Saving Results...")));
        auto recordsChanged = readDataChanged();
        if (!recordsChanged) return recordsChanged.error();
        if (*recordsChanged) return WriteEnd::ReadDataChanged;
        QStringList notices; // told when the key was first read
        auto key = loadTestKey(db, m_test, notices);
        if (!key) return key.error();
        if (key->signature != m_key.signature) return WriteEnd::ReadDataChanged;

        if (Status st = replaceOldScoreRows(); !st) return st.error();
        if (Status st = insertScoreRows(); !st) return st.error();
        if (Status st = writeQuestionRecords(); !st) return st.error();

        // Until the data database holds the score rows too, the question
        // records may stand beside old totals: a note says so on the next
        // start. A rerun puts the pair right; only one that scored every
        // sheet of the test takes an earlier note away.
        const bool notedBefore = unfinishedCalculations(m_options.programFolder).contains(m_test);
        if (Status st = noteUnfinished(m_options.programFolder, m_test); !st) return st.error();
        if (valueGuard && !valueGuard->commit()) return valueGuard->error();
        if (!dataGuard.commit()) return dataGuard.error();
        const bool everySheet = m_replaceOldRows && !m_filter.hasCandidateLists();
        if (!notedBefore || everySheet) clearUnfinishedNote(m_options.programFolder, m_test);
        return WriteEnd::Written;
    }

private:
    enum class ReadOrder
    {
        ById,   // as stored; false when a sheet's records are not together
        BySheet // sorted by the engine
    };

    // The value database's change counter: it moves whenever another
    // connection commits a change to the file.
    Result<qint64> dataVersion() const
    {
        const QString schema = m_values.sharesDataConnection() ? kValueSchema + QLatin1Char('.') : QString();
        auto q = run(m_values.db(), QStringLiteral("PRAGMA %1data_version").arg(schema));
        if (!q) return q.error();
        return q->next() ? q->value(0).toLongLong() : 0;
    }

    // Reads the test's records up to lastId and scores each sheet. In ID
    // order a large test is read in runs of whole sheets, each by a reader
    // of its own on a connection of its own, and every run a slice at a
    // time, so that no read lock is held between slices; true when every
    // sheet's records came together.
    Result<bool> readSheets(ProgressObserver& progress, int sheetCount, qint64 lastId, ReadOrder order)
    {
        std::vector<IdRun> runs{IdRun{std::numeric_limits<qint64>::min(), lastId}};
        if (order == ReadOrder::ById) {
            auto split = readerRuns(lastId);
            if (!split) return split.error();
            runs = std::move(*split);
        }
        std::vector<ReadPart> parts(runs.size());
        m_sheetsRead = 0;
        const QDateTime start = QDateTime::currentDateTime();
        const auto report = [&] {
            if (sheetCount <= 0) return;
            const int done = m_sheetsRead.load();
            progress.progress(
                done, sheetCount,
                caption(m_test, QStringLiteral("Calculating... %1/%2 [%3]")
                                    .arg(done)
                                    .arg(sheetCount)
                                    .arg(ElapsedTime::remaining(start, QDateTime::currentDateTime(), done,
                                                                sheetCount))));
        };
        // A reader alone tells the progress between its slices itself.
        const bool alone = runs.size() == 1;
        const Status read = overRuns(
            runs.size(),
            [&](const Connection& db, const QString& table, size_t i) {
                return readRun(db, table, runs[i], order, parts[i], alone ? report : std::function<void()>());
            },
            report);
        if (!read) return read.error();
        report();

        // A sheet met by two readers was not stored together either.
        qsizetype sheetsMet = 0;
        QSet<SheetKey> allSheets;
        for (const ReadPart& part : parts) {
            if (!part.together) return false;
            sheetsMet += part.seen.size();
            allSheets.unite(part.seen);
        }
        if (allSheets.size() != sheetsMet) return false;
        m_scored = std::move(parts.front().scored);
        for (size_t i = 1; i < parts.size(); ++i)
            m_scored.absorb(std::move(parts[i].scored));
        return true;
    }

    // The runs that the readers take, one for each rowsPerReader rows of
    // the test, as many as the machine has cores; the last run ends at
    // lastId. The test's header rows, which the store indexes, tell where
    // its rows lie among those of other tests. With whole sheets a cut
    // falls where a sheet of the test ends.
    Result<std::vector<IdRun>> readerRuns(qint64 lastId, bool wholeSheets = true)
    {
        std::vector<IdRun> runs;
        IdRun rest{std::numeric_limits<qint64>::min(), lastId};
        // "+ID": the engine would otherwise step through the table by ID
        // instead of reading the index of the header rows.
        BulkStatement headers(m_values.db(),
                              QStringLiteral("SELECT MIN(+ID),MAX(+ID) FROM %1 WHERE BLKNM='Info' AND C1N=?")
                                  .arg(m_values.table()));
        if (Status st = headers.start({m_test}); !st) return st.error();
        const bool found = headers.next() && !headers.isNull(0);
        const qint64 first = found ? headers.number(0) : 0;
        const qint64 span = found ? std::min(headers.number(1), lastId) - first + 1 : 0;
        headers.finish();
        if (Status st = headers.failure(); !st) return st.error();
        const qint64 readers = std::clamp<qint64>(span / std::max(1, m_options.rowsPerReader), 1,
                                                  std::clamp(QThread::idealThreadCount(), 1, kMostReaders));
        if (readers < 2) return std::vector<IdRun>{rest};
        if (!wholeSheets) {
            for (qint64 i = 1; i < readers; ++i) {
                const qint64 cut = first - 1 + span / readers * i;
                runs.push_back(IdRun{rest.after, cut});
                rest.after = cut;
            }
            runs.push_back(rest);
            return runs;
        }
        BulkStatement sheetAt(
            m_values.db(), QStringLiteral("SELECT FRMID,STN FROM %1 WHERE C1N=? AND ID<=? ORDER BY ID DESC "
                                          "LIMIT 1")
                               .arg(m_values.table()));
        BulkStatement nextSheet(
            m_values.db(),
            QStringLiteral("SELECT ID FROM %1 WHERE C1N=? AND ID>? AND ID<=? AND NOT "
                           "(IFNULL(FRMID,'')=IFNULL(?,'') AND IFNULL(STN,0)=?) ORDER BY ID LIMIT 1")
                .arg(m_values.table()));
        for (qint64 i = 1; i < readers; ++i) {
            qint64 cut = first - 1 + span / readers * i;
            if (Status st = sheetAt.start({m_test, cut}); !st) return st.error();
            if (sheetAt.next()) {
                const QString formId = sheetAt.text(0);
                const qint64 copy = sheetAt.number(1);
                sheetAt.finish();
                auto next = nextSheet.singleNumber({m_test, cut, lastId, formId, copy});
                if (!next) return next.error();
                if (!*next) break; // the rest is that one sheet
                cut = **next - 1;
            }
            if (Status st = sheetAt.failure(); !st) return st.error();
            if (cut <= rest.after || cut >= lastId) continue;
            runs.push_back(IdRun{rest.after, cut});
            rest.after = cut;
        }
        runs.push_back(rest);
        return runs;
    }

    // Does the pieces of work at once, each on a thread of its own;
    // meanwhile this thread tells the progress (when report is given).
    static Status atOnce(size_t pieces, const std::function<Status(size_t)>& work,
                         const std::function<void()>& report)
    {
        std::vector<Status> outcomes(pieces);
        std::mutex mutex;
        std::condition_variable ended;
        size_t piecesEnded = 0;
        std::vector<std::thread> threads;
        threads.reserve(pieces);
        for (size_t i = 0; i < pieces; ++i)
            threads.emplace_back([&, i] {
                Status outcome = work(i);
                std::lock_guard lock(mutex);
                outcomes[i] = std::move(outcome);
                ++piecesEnded;
                ended.notify_one();
            });
        {
            std::unique_lock lock(mutex);
            while (!ended.wait_for(lock, std::chrono::milliseconds(250),
                                   [&] { return piecesEnded == pieces; })) {
                if (!report) continue;
                lock.unlock();
                report();
                lock.lock();
            }
        }
        for (std::thread& thread : threads)
            thread.join();
        for (const Status& outcome : outcomes)
            if (!outcome) return outcome;
        return {};
    }

    // Does a piece of work for each run: a single run on the value
    // database's connection, several at once, each on a connection of its
    // own opened and closed on its thread.
    Status overRuns(size_t runs, const std::function<Status(const Connection&, const QString&, size_t)>& work,
                    const std::function<void()>& report) const
    {
        if (runs == 1) return work(m_values.db(), m_values.table(), 0);
        return atOnce(
            runs,
            [&](size_t i) -> Status {
                QString why;
                Connection db = Connection::openSqlite(m_values.file(), &why);
                if (!db.isOpen()) return Error(3044, why);
                return work(db, QStringLiteral("TBLDATA"), i);
            },
            report);
    }

    // Reads the records of a run and scores each sheet when its last record
    // is read. Stops at a sheet met again in ID order (part.together).
    Status readRun(const Connection& db, const QString& table, const IdRun& run, ReadOrder order,
                   ReadPart& part, const std::function<void()>& report)
    {
        constexpr int kSliceRows = 20000;
        const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE C1N=? AND ID<=? AND ID>? ")
                                   .arg(QLatin1String(kRecordColumns), table);
        BulkStatement rows(db, order == ReadOrder::ById
                                   ? select + QStringLiteral("ORDER BY ID LIMIT %1").arg(kSliceRows)
                                   : select + QStringLiteral("ORDER BY FRMID,STN,ID"));
        TextPool texts;
        QString formId;
        int sheetNumber = 0;
        bool haveSheet = false;
        bool taken = false;
        std::vector<SheetRecord> sheet;
        const auto finishSheet = [&]() -> Status {
            if (!haveSheet || !taken) return {};
            const Status scored = scoreSheet(formId, sheetNumber, sheet, part.scored);
            sheet.clear();
            ++m_sheetsRead;
            return scored;
        };
        qint64 after = run.after;
        for (bool more = true; more && !m_changeFound;) {
            if (Status st = rows.start({m_test, run.last, after}); !st) return st;
            int count = 0;
            while (!m_changeFound && rows.next()) {
                ++count;
                ReadRecord record(rows, texts);
                after = record.id;
                if (!haveSheet || record.formId != formId || record.copy != sheetNumber) {
                    if (Status st = finishSheet(); !st) return st;
                    const SheetKey key{record.formId, record.copy};
                    if (order == ReadOrder::ById) {
                        if (part.seen.contains(key)) {
                            part.together = false;
                            return {};
                        }
                        part.seen.insert(key);
                    }
                    formId = record.formId;
                    sheetNumber = record.copy;
                    haveSheet = true;
                    taken = m_filter.takesSheet(formId, sheetNumber);
                    if (taken && !m_checkOnly) part.scored.sheets.insert(key);
                }
                if (!taken) continue;
                if (!m_checkOnly) {
                    part.scored.fingerprint += record.hash();
                    ++part.scored.records;
                }
                const auto it = m_key.questions.constFind(record.number);
                if (it == m_key.questions.constEnd()) continue; // not a question of the key
                // A recalculation mostly gives each record what it holds: only the
                // records that change are written.
                sheet.push_back(SheetRecord{record.id,
                                            std::move(record.number),
                                            std::move(record.readValue),
                                            &*it,
                                            {},
                                            std::move(record.stored)});
            }
            if (Status st = rows.failure(); !st) return st;
            more = order == ReadOrder::ById && count == kSliceRows;
            // Between slices no lock is held: a station may store now.
            if (more && report) report();
        }
        return finishSheet();
    }

    // True when the records of the sheets scored are no longer those read,
    // or the test has sheets scored that are gone. Sheets stored since are
    // no change: this calculation leaves them alone. It runs under the
    // write lock, which keeps others from writing but not from reading: a
    // large test is summed by several readers at once.
    Result<bool> readDataChanged()
    {
        auto version = dataVersion();
        if (!version) return version.error();
        if (*version == m_readVersion) return false;
        BulkStatement lastRow(m_values.db(), QStringLiteral("SELECT MAX(ID) FROM %1").arg(m_values.table()));
        auto lastId = lastRow.singleNumber({});
        if (!lastId) return lastId.error();
        if (!*lastId) return m_scored.records != 0;
        auto runs = readerRuns(**lastId, false);
        if (!runs) return runs.error();
        std::vector<RecordSum> sums(runs->size());
        const Status summed = overRuns(runs->size(),
                                       [&](const Connection& db, const QString& table, size_t i) {
                                           return sumRecords(db, table, (*runs)[i], sums[i]);
                                       },
                                       {});
        if (!summed) return summed.error();
        size_t fingerprint = 0;
        qint64 records = 0;
        for (const RecordSum& sum : sums) {
            fingerprint += sum.fingerprint;
            records += sum.records;
        }
        return fingerprint != m_scored.fingerprint || records != m_scored.records;
    }

    // The fingerprint of a run's records of the sheets scored.
    struct RecordSum
    {
        size_t fingerprint = 0;
        qint64 records = 0;
    };

    Status sumRecords(const Connection& db, const QString& table, const IdRun& run, RecordSum& sum) const
    {
        BulkStatement rows(db, QStringLiteral("SELECT %1 FROM %2 WHERE C1N=? AND ID<=? AND ID>?")
                                   .arg(QLatin1String(kRecordColumns), table));
        if (Status st = rows.start({m_test, run.last, run.after}); !st) return st;
        TextPool texts;
        while (rows.next()) {
            const ReadRecord record(rows, texts);
            if (!m_scored.sheets.contains({record.formId, record.copy})) continue;
            sum.fingerprint += record.hash();
            ++sum.records;
        }
        return rows.failure();
    }

    // Removes the calculated score rows of the sheets this run scores; the
    // rows of manual marks stay.
    Status replaceOldScoreRows()
    {
        auto rows = run(m_options.db,
                        QStringLiteral("SELECT ID,STID,SUBID,QTYPEID,REMARK FROM T601DATA WHERE "
                                       "RECTYPID=0 AND EXID=?"),
                        {m_test});
        if (!rows) return rows.error();
        std::vector<QVariantList> doomed;
        while (rows->next()) {
            const QString remark = rows->value(4).toString();
            const QString sheetId = rows->value(1).toString();
            if (manualMarkRemarks().contains(remark)) {
                m_manualRows.insert(
                    ScoreRowKey{rows->value(2).toLongLong(), rows->value(3).toLongLong(), sheetId});
                continue;
            }
            if (m_replaceOldRows && m_filter.coversScoreRow(sheetId)) doomed.push_back({rows->value(0)});
        }
        rows->finish();
        return runInBatches(m_options.db, QStringLiteral("DELETE FROM T601DATA WHERE ID IN ("),
                            QStringLiteral("?"), doomed, QStringLiteral(")"));
    }

    Status insertScoreRows()
    {
        BulkStatement next(m_options.db, QStringLiteral("SELECT MAX(ID) FROM T601DATA"));
        auto maximum = next.singleNumber({});
        if (!maximum) return maximum.error();
        qint64 id = std::max<qint64>(0, maximum->value_or(0)) + 1;
        std::vector<QVariantList> rows;
        rows.reserve(m_scored.scoreRows.size());
        const QString remark = calculatedRowRemark(m_test);
        for (const ScoreRowWrite& r : m_scored.scoreRows) {
            // Manual marks of that sheet, subject and scheme stand in its place.
            if (m_manualRows.count(ScoreRowKey{r.subjectId, r.schemeId, r.sheetId})) continue;
            const GroupTotals& t = r.totals;
            rows.push_back({id++, m_test, r.subjectId, r.sheetId, r.mark, t.right, t.wrong, t.left,
                            t.cancelled, textOrEmpty(t.rightList), textOrEmpty(t.wrongList),
                            textOrEmpty(t.leftList), textOrEmpty(t.cancelledList), r.schemeId, remark});
        }
        return runInBatches(
            m_options.db,
            QStringLiteral("INSERT INTO T601DATA(ID,EXID,SUBID,STID,MARK,CORR,INCORR,UNATTMP,CANC,CORRECT,"
                           "INCORRECT,%1,CANCLED,QTYPEID,RECTYPID,REMARK) VALUES ")
                .arg(SqlDialect::ident(QStringLiteral("LEFT"))),
            QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?)"), rows);
    }

    Status writeQuestionRecords()
    {
        size_t writes = 0;
        for (const auto& [values, ids] : m_scored.questionWrites)
            writes += ids.size();
        if (writes == 0) return {};
        // Past some fifth of the test's records one pass over them all is
        // cheaper than finding each record by its ID.
        if (qint64(writes) * 5 >= m_scored.records) return writeQuestionRecordsInOnePass(writes);
        return writeQuestionRecordsById();
    }

    // One pass of the engine over the test's rows, which asks the program
    // for each row's values as it goes: the rows come in ID order, so the
    // next record to write is mostly the one asked for.
    Status writeQuestionRecordsInOnePass(size_t writes)
    {
        struct RecordWrite
        {
            qint64 id;
            const QuestionValues* values;
            bool operator<(qint64 other) const { return id < other; }
        };
        std::vector<RecordWrite> byId;
        byId.reserve(writes);
        for (const auto& [values, ids] : m_scored.questionWrites)
            for (const qint64 id : ids)
                byId.push_back(RecordWrite{id, &values});
        std::sort(byId.begin(), byId.end(),
                  [](const RecordWrite& a, const RecordWrite& b) { return a.id < b.id; });
        std::vector<QByteArray> utf8;
        utf8.reserve(size_t(m_scored.texts.size()));
        for (const QString& text : std::as_const(m_scored.texts))
            utf8.push_back(text.toUtf8());

        size_t next = 0;
        const auto find = [&](qint64 id) -> const QuestionValues* {
            if (next < byId.size() && byId[next].id < id) {
                if (next + 1 < byId.size() && byId[next + 1].id >= id)
                    ++next;
                else
                    next = size_t(std::lower_bound(byId.begin() + qsizetype(next), byId.end(), id) -
                                  byId.begin());
            } else if (next > 0 && byId[next - 1].id >= id) {
                next =
                    size_t(std::lower_bound(byId.begin(), byId.begin() + qsizetype(next), id) - byId.begin());
            }
            return next < byId.size() && byId[next].id == id ? byId[next].values : nullptr;
        };
        // written_result(ID, 0) says whether the row is written; 1, 2 and 3
        // give its key, result code and mark.
        SqliteFunction result(
            m_values.db(), QByteArrayLiteral("written_result"), 2, [&](SqliteFunction::Call& call) {
                const QuestionValues* values = find(call.number(0));
                const qint64 column = call.number(1);
                if (column == 0) return call.setNumber(values ? 1 : 0);
                if (!values) return call.setNull();
                const int text = column == 1 ? values->key : column == 2 ? values->code : values->mark;
                if (text < 0) return call.setNull();
                call.setText(utf8[size_t(text)]);
            });
        if (!result.status()) return result.status();
        BulkStatement update(
            m_values.db(), QStringLiteral("UPDATE %1 SET C1S=written_result(ID,1),C2N=0,C3N=0,"
                                          "C2S=written_result(ID,2),C3S=written_result(ID,3) WHERE C1N=? AND "
                                          "ID>=? AND ID<=? AND written_result(ID,0)=1")
                               .arg(m_values.table()));
        return update.run({m_test, byId.front().id, byId.back().id});
    }

    // One statement for many records given the same values; the records
    // of one statement lie close together, as their identifiers ascend.
    Status writeQuestionRecordsById()
    {
        constexpr int kRecordsPerStatement = 500;
        const QString head =
            QStringLiteral("UPDATE %1 SET C1S=?,C2N=0,C3N=0,C2S=?,C3S=? WHERE ID IN (").arg(m_values.table());
        const auto statement = [&](qsizetype count) {
            QString sql = head;
            for (qsizetype i = 0; i < count; ++i)
                sql += i ? QStringLiteral(",?") : QStringLiteral("?");
            return sql + QLatin1Char(')');
        };
        BulkStatement full(m_values.db(), statement(kRecordsPerStatement));
        const QVariant null{QMetaType(QMetaType::QString)};
        for (const auto& [values, ids] : m_scored.questionWrites) {
            QVariantList bound{values.key < 0 ? null : QVariant(m_scored.texts[values.key]),
                               m_scored.texts[values.code], m_scored.texts[values.mark]};
            for (size_t first = 0; first < ids.size(); first += kRecordsPerStatement) {
                const size_t count = std::min<size_t>(kRecordsPerStatement, ids.size() - first);
                QVariantList row = bound;
                row.reserve(3 + qsizetype(count));
                for (size_t i = 0; i < count; ++i)
                    row << ids[first + i];
                const Status st = count == kRecordsPerStatement
                                      ? full.run(row)
                                      : BulkStatement(m_values.db(), statement(qsizetype(count))).run(row);
                if (!st) return st;
            }
        }
        return {};
    }

    const Scheme* schemeOf(const KeyQuestion& q) const
    {
        if (!q.schemeId) return nullptr;
        if (m_options.settings.scoredSchemesOnly && *q.schemeId == 0) return nullptr;
        const auto it = m_key.schemes.find(*q.schemeId);
        return it == m_key.schemes.end() ? nullptr : &it->second;
    }

    // Scores a sheet's records into a reader's part; readers score at once.
    Status scoreSheet(const QString& formId, int sheetNumber, std::vector<SheetRecord>& records,
                      ScoredTest& into) const
    {
        std::sort(records.begin(), records.end(), [](const SheetRecord& a, const SheetRecord& b) {
            const double x = a.question->number, y = b.question->number;
            return x != y ? x < y : a.id < b.id;
        });
        const QString sheetId = sheetIdentity(formId, sheetNumber);
        using GroupKey = std::pair<qint64, qint64>; // subject, scheme
        std::map<GroupKey, GroupTotals> firstPass;
        std::map<GroupKey, GroupTotals> linkedPass;

        const auto runPass = [&](Pass pass, std::map<GroupKey, GroupTotals>& totals) {
            std::map<GroupKey, std::vector<SheetRecord*>> groups;
            for (SheetRecord& r : records) {
                const double number = r.question->number;
                if (number == 0) continue;
                const bool linked = m_key.links.count(number) > 0;
                if (linked != (pass == Pass::Linked)) continue;
                if (!schemeOf(*r.question)) continue;
                groups[{r.question->subjectId, *r.question->schemeId}].push_back(&r);
            }
            for (auto& [groupKey, members] : groups) {
                std::vector<GroupQuestion> questions;
                std::vector<SheetRecord*> scored;
                for (SheetRecord* r : members) {
                    GroupQuestion q{r->number, r->question->key, r->question->blockType, r->readValue, {}};
                    if (pass == Pass::Linked) {
                        // The base question's record on the same sheet; without
                        // one the linked question is not scored.
                        const double base = m_key.links.at(r->question->number);
                        const auto found =
                            std::find_if(records.begin(), records.end(),
                                         [&](const SheetRecord& b) { return b.question->number == base; });
                        if (found == records.end()) continue;
                        if (found->score) q.baseCode = found->score->code();
                    }
                    questions.push_back(q);
                    scored.push_back(r);
                }
                if (questions.empty()) continue;
                const Scheme& scheme = *schemeOf(*members.front()->question);
                const ScoredGroup result = scoreGroup(questions, scheme.rules, scheme.values, pass);
                for (size_t i = 0; i < scored.size(); ++i)
                    scored[i]->score = result.questions[i];
                totals[groupKey] = result.totals;
            }
        };
        runPass(Pass::First, firstPass);
        if (!m_key.links.empty()) runPass(Pass::Linked, linkedPass);

        // Score rows: the linked pass extends the first pass's row of its group.
        std::map<GroupKey, double> marks;
        for (auto& [groupKey, totals] : firstPass)
            marks[groupKey] = m_options.settings.minimumMarks.apply(totals.mark);
        for (auto& [groupKey, totals] : linkedPass) {
            auto it = firstPass.find(groupKey);
            if (it == firstPass.end()) {
                firstPass[groupKey] = totals;
                marks[groupKey] = m_options.settings.minimumMarks.apply(totals.mark);
            } else {
                it->second.append(totals);
                marks[groupKey] += totals.mark;
            }
        }
        for (const auto& [groupKey, totals] : firstPass) {
            ++into.groups;
            if (m_checkOnly) continue;
            into.scoreRows.push_back(
                ScoreRowWrite{groupKey.first, groupKey.second, sheetId, marks[groupKey], totals});
        }

        // The question records go back with the key, the result code and the mark.
        const bool storeResults = m_options.settings.storeQuestionResults;
        // A sheet the last calculation left without results is no change of
        // read data (it was not taken, or read since).
        const bool calculatedBefore = std::any_of(records.begin(), records.end(),
                                                  [](const SheetRecord& r) { return r.stored.complete; });
        for (const SheetRecord& r : records) {
            const KeyQuestion& q = *r.question;
            const auto scheme = q.schemeId ? m_key.schemes.find(*q.schemeId) : m_key.schemes.end();
            QVariant keyText = q.key.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(q.key);
            // A question whose mark is read from the sheet keeps its read
            // value. A blank read is Null in older stores and empty text in
            // newer ones; either way it goes back as empty text, as a blank
            // answer is stored now.
            if (scheme != m_key.schemes.end() && scheme->second.rules.marksFromSheet)
                keyText = textOrEmpty(r.readValue);
            QString code = QStringLiteral("X");
            const int markNumber = into.markNumber(storeResults && r.score ? r.score->mark : 0);
            const QString mark = into.texts[markNumber];
            if (storeResults && r.score && !r.score->code().isEmpty()) code = r.score->code();
            if (r.stored.matches(keyText, code, mark)) continue;
            if (m_checkOnly) {
                if (calculatedBefore) m_changeFound = true;
                continue;
            }
            const QString keyString = keyText.toString(); // Null binds as a null text
            const QuestionValues values{keyString.isNull() ? -1 : into.textNumber(keyString),
                                        into.textNumber(code), markNumber};
            into.questionWrites[values].push_back(r.id);
        }
        return {};
    }

    const CalculationOptions& m_options;
    qint64 m_test;
    const TestKey& m_key;
    const CandidateFilter& m_filter;
    ValueDatabase& m_values;
    bool m_replaceOldRows;
    std::set<ScoreRowKey> m_manualRows;
    ScoredTest m_scored;
    qint64 m_readVersion = 0;
    bool m_checkOnly = false;
    mutable std::atomic<bool> m_changeFound = false; // set by the readers
    std::atomic<int> m_sheetsRead = 0;
};

CalculationOutcome ended(CalculationOutcome::Ending ending, const QString& message, int style,
                         CalculationOutcome outcome)
{
    outcome.ending = ending;
    outcome.message = message;
    outcome.messageStyle = style;
    return outcome;
}

CalculationOutcome failedWith(const Error& error, CalculationOutcome outcome)
{
    return ended(CalculationOutcome::Ending::Failed,
                 QStringLiteral("ERROR#%1\r%2").arg(error.number).arg(error.description), kStyleCritical,
                 std::move(outcome));
}

} // namespace

QString completionText(const CalculationOutcome& outcome)
{
    const QString text = outcome.notices.isEmpty() ? QStringLiteral("CALCULATION COMPLETE [%1]")
                                                   : QStringLiteral("CALCULATION FINISHED WITH NOTICES [%1]");
    return text.arg(outcome.testsCalculated.size());
}

QList<qint64> unfinishedCalculations(const QString& programFolder)
{
    QList<qint64> tests;
    if (programFolder.isEmpty()) return tests;
    static const QRegularExpression name(QStringLiteral("^CALCULATION_(\\d+)\\.UNFINISHED$"));
    for (const QString& file : QDir(programFolder).entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch()) tests << m.captured(1).toLongLong();
    }
    std::sort(tests.begin(), tests.end());
    return tests;
}

QString unfinishedCalculationText(qint64 testId)
{
    return QStringLiteral("THE LAST CALCULATION OF TEST [%1] DID NOT FINISH: ITS SCORES MAY NOT MATCH ITS "
                          "QUESTION RESULTS. CALCULATE THE TEST AGAIN.")
        .arg(testId);
}

void tellUnfinishedCalculations(const QString& programFolder)
{
    for (const qint64 test : unfinishedCalculations(programFolder)) {
        const QString text = unfinishedCalculationText(test);
        logError(QStringLiteral("RPT-CALC"), Error(0, text));
        showPlainMessage(text, vbOKOnly, vbExclamation);
    }
}

QString calculatedRowRemark(qint64 testId)
{
    return QStringLiteral("DEZAZARA_") + QString::number(testId);
}

CalculationSettings CalculationSettings::load(const Connection& db)
{
    CalculationSettings s;
    const ProgramSettings settings(db);
    s.storeQuestionResults = settings.number(kQuestionResultsSetting, 1) == 1;
    s.minimumMarks = MinimumMarks::fromSetting(settings.text(kMinimumMarksSetting, QStringLiteral("0,0")));
    return s;
}

CalculationOptions calculationOptions(const RunState& state)
{
    CalculationOptions o;
    o.db = state.GCONN;
    o.dataFolder = state.GDATAPATH;
    o.settings = CalculationSettings::load(state.GCONN);
    o.settings.scoredSchemesOnly = state.install.scoredSchemesOnly;
    o.programFolder = state.appPath;
    if (state.GLINKON == 1)
        o.memberLink = MemberLink{state.GLINKCONN, state.GLINKGRPMSTID, state.GLINKCOLNO, state.GLINKMODID};
    return o;
}

CalculationOutcome calculateScores(const CalculationRequest& request, const CalculationOptions& options,
                                   ProgressObserver& progress)
{
    using Ending = CalculationOutcome::Ending;
    CalculationOutcome outcome;
    if (request.testIds.isEmpty())
        return ended(Ending::NothingSelected, languageText(343, QStringLiteral("Select Test First!")),
                     kStyleExclamation, outcome);

    for (const QString& series : request.seriesCodes) {
        SeriesSplitReport split = splitSeriesDatabase(options.db, options.dataFolder, series);
        outcome.notices << split.notices;
    }

    CandidateFilter filter;
    if (!request.typedCandidateIds.trimmed().isEmpty()) {
        const QStringList typed = parseCandidateIds(request.typedCandidateIds);
        filter.typed = QSet<QString>(typed.begin(), typed.end());
    }
    if (request.registeredOnly) {
        auto registered = registeredCandidates(options);
        if (!registered) return failedWith(registered.error(), outcome);
        filter.registered = *registered;
    }

    // Every test must have its value database before any is scored.
    struct Target
    {
        qint64 test;
        QString valueFile;
    };
    std::vector<Target> targets;
    for (const qint64 test : request.testIds) {
        progress.progress(0, 0, caption(test, QStringLiteral("Importing Data...")));
        auto file = testValueDatabaseFile(options.db, options.dataFolder, test);
        if (!file) return failedWith(file.error(), outcome);
        if (file->isEmpty())
            return ended(Ending::ValueDatabaseMissing,
                         languageText(1150, QStringLiteral("OMRVALUE DATABASE NOT FOUND FOR TEST")) +
                             QStringLiteral(" [%1]!").arg(test),
                         kStyleExclamation, outcome);
        targets.push_back({test, *file});
    }

    for (const Target& target : targets) {
        const qint64 test = target.test;
        if (progress.stopRequested()) return ended(Ending::Stopped, {}, 0, outcome);
        progress.progress(0, 0, caption(test, QStringLiteral("Checking Data...")));
        if (options.recomputeMaximumMarks)
            if (Status st = options.recomputeMaximumMarks(test); !st) return failedWith(st.error(), outcome);

        CandidateFilter testFilter = filter;
        auto scored = scoredSheets(options.db, test);
        if (!scored) return failedWith(scored.error(), outcome);
        if (request.newCandidatesOnly) testFilter.alreadyScored = *scored;

        ValueDatabase values;
        if (Status st = values.open(options.db, target.valueFile); !st)
            return failedWith(st.error(), outcome);
        auto hasTable = values.hasDataTable();
        if (!hasTable) return failedWith(hasTable.error(), outcome);
        if (!*hasTable)
            return ended(Ending::Failed,
                         languageText(1353, QStringLiteral("OMRVALUE DATABASE NOT VALID FOR TEST")) +
                             QStringLiteral(" [%1]").arg(test),
                         kStyleExclamation, outcome);

        // The sheets this run takes, and the candidates already scored among
        // them. Each sheet has one header row, which the store indexes: a
        // search of every row would take a good part of the calculation.
        auto sheets = run(values.db(),
                          QStringLiteral("SELECT DISTINCT FRMID,STN FROM %1 WHERE BLKNM='Info' AND C1N=?")
                              .arg(values.table()),
                          {test});
        if (!sheets) return failedWith(sheets.error(), outcome);
        int stagedSheets = 0;
        while (sheets->next())
            if (testFilter.takesSheet(sheets->value(0).toString(), sheets->value(1).toInt())) ++stagedSheets;
        int scoredCandidates = 0;
        for (const QString& id : *scored)
            if (filter.coversScoreRow(id)) ++scoredCandidates;
        outcome.lastStagedSheets = stagedSheets;

        const auto confirm = [&](const QString& question) {
            return !options.questions || options.questions->confirm(question);
        };
        if (stagedSheets > kLargeTestSheets &&
            !confirm(languageText(1136, QStringLiteral("DO YOU WISH TO CALCULATE RESULT FOR TESTID?")) +
                     QStringLiteral(" [%1]").arg(test)))
            return ended(Ending::Declined, {}, 0, outcome);
        if (!request.newCandidatesOnly && scoredCandidates > 0 && scoredCandidates != stagedSheets &&
            !confirm(
                QStringLiteral("%1 %2\r%3 %4")
                    .arg(scoredCandidates)
                    .arg(languageText(1130, QStringLiteral("CANDIDATE RECORDS EXIST")))
                    .arg(stagedSheets)
                    .arg(languageText(1172, QStringLiteral("WILL BE CREATED AFTER CALCULATION, CONTINUE?")))))
            return ended(Ending::Declined, {}, 0, outcome);

        // Scored without a lock and written under it: records that changed
        // in between are scored again.
        constexpr int kAttempts = 3;
        bool written = false;
        QStringList notices;
        for (int attempt = 0; attempt < kAttempts && !written; ++attempt) {
            notices.clear();
            progress.progress(0, 0, caption(test, QStringLiteral("Updating Data...")));
            auto key = loadTestKey(options.db, test, notices);
            if (!key) return failedWith(key.error(), outcome);
            if (!key->links.empty())
                progress.progress(0, 0, caption(test, QStringLiteral("Updating Linked Ques...")));

            progress.progress(0, stagedSheets, caption(test, QStringLiteral("Starting Calculation...")));
            TestScorer scorer(options, test, *key, testFilter, values, !request.newCandidatesOnly);
            if (Status st = scorer.scoreSheets(progress, stagedSheets); !st)
                return failedWith(st.error(), outcome);
            if (scorer.groupsFound() == 0) {
                outcome.notices << notices;
                return ended(Ending::NoRecordsFound, languageText(700, QStringLiteral("NO RECORDS FOUND!")),
                             kStyleExclamation, outcome);
            }
            auto end = scorer.write(progress);
            if (!end) return failedWith(end.error(), outcome);
            written = *end == WriteEnd::Written;
        }
        outcome.notices << notices;
        if (!written)
            return ended(Ending::ReadDataChanged,
                         QStringLiteral("THE READ DATA OF TEST [%1] CHANGED WHILE IT WAS CALCULATED: NOTHING "
                                        "WAS WRITTEN. CALCULATE IT AGAIN.")
                             .arg(test),
                         kStyleExclamation, outcome);
        outcome.testsCalculated << test;
        progress.progress(stagedSheets, stagedSheets, caption(test, QStringLiteral("Calculation Done...")));
    }
    if (outcome.lastStagedSheets > kLargeTestSheets) {
        outcome.message = languageText(1157, QStringLiteral("RESULT CALCULATION DONE!"));
        outcome.messageStyle = kStyleExclamation;
    }
    return outcome;
}

Result<QList<qint64>> testsWithOutdatedResults(const CalculationOptions& options,
                                               const QList<qint64>& testIds)
{
    QList<qint64> outdated;
    for (const qint64 test : testIds) {
        auto scored = scoredSheets(options.db, test);
        if (!scored) return scored.error();
        if (scored->isEmpty()) continue; // never calculated
        auto file = testValueDatabaseFile(options.db, options.dataFolder, test);
        if (!file) return file.error();
        if (file->isEmpty()) continue;
        ValueDatabase values;
        if (Status st = values.open(options.db, *file); !st) return st.error();
        auto hasTable = values.hasDataTable();
        if (!hasTable) return hasTable.error();
        if (!*hasTable) continue;
        QStringList notices; // the calculation tells them
        auto key = loadTestKey(options.db, test, notices);
        if (!key) return key.error();
        const CandidateFilter everySheet;
        TestScorer scorer(options, test, *key, everySheet, values, false);
        auto changes = scorer.resultsWouldChange();
        if (!changes) return changes.error();
        if (*changes) outdated << test;
    }
    return outdated;
}

} // namespace vendrel::scoring
