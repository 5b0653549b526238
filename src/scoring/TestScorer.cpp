#include "scoring/TestScorer.h"

#include "core/Utilities.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "scoring/ScoreRows.h"
#include "scoring/UnfinishedCalculations.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace vendrel::scoring {

namespace {

// Readers of one test at once, at most: beyond that the engine's own
// locking and the memory bus gain nothing.
constexpr int kMostReaders = 8;

// Question lists, and the read value a question whose mark is read from the
// sheet keeps, are stored as empty text, never as Null.
QVariant textOrEmpty(const QString& text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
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

} // namespace

Status TestScorer::scoreSheets(ProgressObserver& progress, int sheetCount)
{
    // The question bar goes once the groups are scored, however it ends.
    struct HideQuestionBar
    {
        ProgressObserver* bar;
        ~HideQuestionBar()
        {
            if (bar) bar->finished();
        }
    } hide{m_options.questionProgress};
    auto version = m_values.dataVersion();
    if (!version) return version.error();
    m_readVersion = *version;
    // Sheets stored after this point are left for the next calculation.
    BulkStatement last(m_values.db(), QStringLiteral("SELECT MAX(ID) FROM %1").arg(m_values.table()));
    auto lastId = last.singleNumber({});
    if (!lastId) return lastId.error();
    m_pass = Pass::First;
    m_baseCodes.clear();
    m_baseNumbers.clear();
    for (const auto& [linked, base] : m_key.links)
        m_baseNumbers.insert(base);
    if (Status st = scorePass(progress, sheetCount, lastId->value_or(0)); !st) return st;
    if (m_key.links.empty()) return {};
    // The linked questions in a pass of their own, over the same rows: each
    // counts only when its base question, scored in the first pass, was right.
    ScoredTest firstPass = std::move(m_scored);
    m_pass = Pass::Linked;
    progress.progress(0, sheetCount, calculationCaption(m_test, QStringLiteral("Starting Calculation...")));
    const Status linked = scorePass(progress, sheetCount, lastId->value_or(0));
    m_pass = Pass::First;
    if (!linked) return linked;
    ScoredTest linkedPass = std::move(m_scored);
    m_scored = std::move(firstPass);
    m_scored.absorb(std::move(linkedPass));
    extendScoreRowsByLinkedPass();
    return {};
}

Status TestScorer::scorePass(ProgressObserver& progress, int sheetCount, qint64 lastId)
{
    auto inOrder = readSheets(progress, sheetCount, lastId, ReadOrder::ById);
    if (!inOrder) return inOrder.error();
    if (*inOrder) return {};
    // A sheet whose records are not stored together (a back page moved
    // onto its front page after other sheets were stored) needs the rows
    // sorted by sheet.
    m_scored = ScoredTest();
    if (m_pass == Pass::First) m_baseCodes.clear();
    auto sorted = readSheets(progress, sheetCount, lastId, ReadOrder::BySheet);
    if (!sorted) return sorted.error();
    return {};
}

void TestScorer::extendScoreRowsByLinkedPass()
{
    std::map<ScoreRowKey, size_t> rowOf;
    for (size_t i = 0; i < m_scored.scoreRows.size(); ++i) {
        const ScoreRowWrite& r = m_scored.scoreRows[i];
        rowOf.emplace(ScoreRowKey{r.subjectId, r.schemeId, r.sheetId}, i);
    }
    for (ScoreRowWrite& l : m_scored.linkedRows) {
        const auto it = rowOf.find(ScoreRowKey{l.subjectId, l.schemeId, l.sheetId});
        if (it == rowOf.end()) {
            // A group of linked questions alone gets its row now, under the
            // minimum-marks rule like any first row.
            l.mark = m_options.settings.minimumMarks.apply(l.totals.mark);
            m_scored.scoreRows.push_back(std::move(l));
            ++m_scored.groups;
            continue;
        }
        // The row of the first pass grows by the linked totals; the
        // minimum-marks rule is not applied again.
        ScoreRowWrite& row = m_scored.scoreRows[it->second];
        row.totals.append(l.totals);
        row.mark += l.totals.mark;
    }
    m_scored.linkedRows.clear();
}

Result<WriteEnd> TestScorer::write(ProgressObserver& progress)
{
    const Connection& db = m_options.db;
    TransactionGuard dataGuard(db, TransactionMode::Immediate);
    if (!dataGuard.active()) return dataGuard.error();
    std::optional<TransactionGuard> valueGuard;
    if (!m_values.sharesDataConnection()) {
        valueGuard.emplace(m_values.db(), TransactionMode::Immediate);
        if (!valueGuard->active()) return valueGuard->error();
    }
    progress.progress(0, 0, calculationCaption(m_test, QStringLiteral("Finalizing Data...")));
    // The question bar counts the key rows while the results are finalised
    // and goes when they are, however the write ends.
    struct QuestionBarShown
    {
        ProgressObserver* bar;
        ~QuestionBarShown()
        {
            if (bar) bar->finished();
        }
    } questionBar{m_options.questionProgress};
    if (questionBar.bar) questionBar.bar->progress(0, m_key.keyRows, {});
    auto recordsChanged = readDataChanged();
    if (!recordsChanged) return recordsChanged.error();
    if (*recordsChanged) return WriteEnd::ReadDataChanged;
    QStringList notices; // told when the key was first read
    auto key = loadTestKey(db, m_test, notices);
    if (!key) return key.error();
    if (key->signature != m_key.signature) return WriteEnd::ReadDataChanged;

    if (Status st = replaceOldScoreRows(); !st) return st.error();
    if (Status st = insertScoreRows(); !st) return st.error();
    // The question records take their key, result code and mark while the
    // question bar counts the key rows; the commit makes them the test's.
    if (Status st = writeQuestionRecords(); !st) return st.error();
    if (questionBar.bar) questionBar.bar->finished();
    questionBar.bar = nullptr;
    progress.progress(0, 0, calculationCaption(m_test, QStringLiteral("Exporting Data...")));

    // Until the data database holds the score rows too, the question
    // records may stand beside old totals: a note says so on the next
    // start. A rerun puts the pair right; only one that scored every
    // sheet of the test takes an earlier note away.
    const bool notedBefore = unfinishedCalculations(m_options.programFolder).contains(m_test);
    if (Status st = noteUnfinishedCalculation(m_options.programFolder, m_test); !st) return st.error();
    if (valueGuard && !valueGuard->commit()) return valueGuard->error();
    if (!dataGuard.commit()) return dataGuard.error();
    const bool everySheet = m_replaceOldRows && !m_filter.hasCandidateLists();
    if (!notedBefore || everySheet) clearUnfinishedCalculation(m_options.programFolder, m_test);
    return WriteEnd::Written;
}

Result<bool> TestScorer::readSheets(ProgressObserver& progress, int sheetCount, qint64 lastId,
                                    ReadOrder order)
{
    std::vector<IdRun> runs{IdRun{std::numeric_limits<qint64>::min(), lastId}};
    if (order == ReadOrder::ById) {
        auto split = readerRuns(lastId);
        if (!split) return split.error();
        runs = std::move(*split);
    }
    std::vector<ReadPart> parts(runs.size());
    m_sheetsRead = 0;
    const QDateTime start = m_started.isValid() ? m_started : QDateTime::currentDateTime();
    // The progress counts the pass's scoring groups (a sheet's subject and
    // scheme).
    const qint64 groupsPerSheet = std::max<qint64>(1, scoringGroupsPerSheet(m_pass));
    // The pass opens on "Calculating... 0/m"; the time left joins the
    // caption from the first group's step on.
    const auto reportWith = [&](bool timeLeft) {
        if (sheetCount <= 0) return;
        const auto groups = [groupsPerSheet](qint64 sheets) {
            return int(std::min<qint64>(sheets * groupsPerSheet, std::numeric_limits<int>::max()));
        };
        const int done = groups(m_sheetsRead.load());
        const int total = groups(sheetCount);
        QString caption = QStringLiteral("Calculating... %1/%2").arg(done).arg(total);
        if (timeLeft)
            caption += QStringLiteral(" [%1]").arg(
                ElapsedTime::remaining(start, QDateTime::currentDateTime(), done, total));
        progress.progress(done, total, calculationCaption(m_test, caption));
    };
    const auto report = [&] { reportWith(true); };
    // A reader alone tells the progress between its slices itself.
    const bool alone = runs.size() == 1;
    std::optional<QuestionBarFeed> questionFeed;
    if (m_options.questionProgress) questionFeed.emplace(m_options.questionProgress, alone);
    m_questionFeed = questionFeed ? &*questionFeed : nullptr;
    const auto reportAll = [&] {
        report();
        if (questionFeed) questionFeed->publish();
    };
    reportWith(false); // the pass's count from 0
    const Status read = overRuns(
        runs.size(),
        [&](const Connection& db, const QString& table, size_t i) {
            return readRun(db, table, runs[i], order, parts[i], alone ? report : std::function<void()>());
        },
        reportAll);
    m_questionFeed = nullptr;
    if (!read) return read.error();
    reportAll();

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
    for (const ReadPart& part : parts)
        m_baseCodes.insert(part.baseCodes);
    return true;
}

Result<std::vector<IdRun>> TestScorer::readerRuns(qint64 lastId, bool wholeSheets)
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
    BulkStatement sheetAt(m_values.db(),
                          QStringLiteral("SELECT FRMID,STN FROM %1 WHERE C1N=? AND ID<=? ORDER BY ID DESC "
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

Status TestScorer::atOnce(size_t pieces, const std::function<Status(size_t)>& work,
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
        while (!ended.wait_for(lock, std::chrono::milliseconds(250), [&] { return piecesEnded == pieces; })) {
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

Status TestScorer::overRuns(size_t runs,
                            const std::function<Status(const Connection&, const QString&, size_t)>& work,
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

Status TestScorer::readRun(const Connection& db, const QString& table, const IdRun& run, ReadOrder order,
                           ReadPart& part, const std::function<void()>& report)
{
    constexpr int kSliceRows = 20000;
    const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE C1N=? AND ID<=? AND ID>? ")
                               .arg(QLatin1String(kRecordColumns), table);
    BulkStatement rows(db, order == ReadOrder::ById
                               ? select + QStringLiteral("ORDER BY ID LIMIT %1").arg(kSliceRows)
                               : select + QStringLiteral("ORDER BY FRMID,STN,ID"));
    TextPool texts;
    // The sheets and records scored are those the first pass read.
    const bool counting = m_pass == Pass::First;
    QString formId;
    int sheetNumber = 0;
    bool haveSheet = false;
    bool taken = false;
    std::vector<SheetRecord> sheet;
    const auto finishSheet = [&]() -> Status {
        if (!haveSheet || !taken) return {};
        const Status scored = scoreSheet(formId, sheetNumber, sheet, part);
        sheet.clear();
        ++m_sheetsRead;
        return scored;
    };
    qint64 after = run.after;
    for (bool more = true; more;) {
        if (Status st = rows.start({m_test, run.last, after}); !st) return st;
        int count = 0;
        while (rows.next()) {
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
                if (taken && counting) part.scored.sheets.insert(key);
            }
            if (!taken) continue;
            if (counting) {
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

Result<bool> TestScorer::readDataChanged()
{
    auto version = m_values.dataVersion();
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

Status TestScorer::sumRecords(const Connection& db, const QString& table, const IdRun& run,
                              RecordSum& sum) const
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

Status TestScorer::removeReplacedScoreRows()
{
    TransactionGuard guard(m_options.db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    if (Status st = replaceOldScoreRows(); !st) return st;
    if (!guard.commit()) return guard.error();
    return {};
}

Status TestScorer::replaceOldScoreRows()
{
    BulkStatement rows(
        m_options.db,
        QStringLiteral("SELECT ID,STID,SUBID,QTYPEID,REMARK FROM T601DATA WHERE RECTYPID=0 AND EXID=?"));
    if (Status st = rows.start({m_test}); !st) return st.error();
    std::vector<QVariantList> doomed;
    while (rows.next()) {
        const QString remark = rows.value(4).toString();
        const QString sheetId = rows.value(1).toString();
        if (manualMarkRemarks().contains(remark)) {
            m_manualRows.insert(ScoreRowKey{rows.value(2).toLongLong(), rows.value(3).toLongLong(), sheetId});
            continue;
        }
        if (m_replaceOldRows && m_filter.coversScoreRow(sheetId)) doomed.push_back({rows.value(0)});
    }
    rows.finish();
    return runInBatches(m_options.db, QStringLiteral("DELETE FROM T601DATA WHERE ID IN ("),
                        QStringLiteral("?"), doomed, QStringLiteral(")"));
}

Status TestScorer::insertScoreRows()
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
        rows.push_back({id++, m_test, r.subjectId, r.sheetId, r.mark, t.right, t.wrong, t.left, t.cancelled,
                        textOrEmpty(t.rightList), textOrEmpty(t.wrongList), textOrEmpty(t.leftList),
                        textOrEmpty(t.cancelledList), r.schemeId, remark});
    }
    return runInBatches(
        m_options.db,
        QStringLiteral("INSERT INTO T601DATA(ID,EXID,SUBID,STID,MARK,CORR,INCORR,UNATTMP,CANC,CORRECT,"
                       "INCORRECT,%1,CANCLED,QTYPEID,RECTYPID,REMARK) VALUES ")
            .arg(SqlDialect::ident(QStringLiteral("LEFT"))),
        QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?)"), rows);
}

Status TestScorer::writeQuestionRecords()
{
    ProgressObserver* bar = m_options.questionProgress;
    const int keyRows = m_key.keyRows;
    // The bar moves by the share of the writes done, in key rows.
    const auto done = [&](size_t written, size_t writes) {
        if (bar)
            bar->progress(int(qint64(keyRows) * qint64(written) / qint64(std::max<size_t>(writes, 1))),
                          keyRows, {});
    };
    size_t writes = 0;
    for (const auto& [values, ids] : m_scored.questionWrites)
        writes += ids.size();
    Status written;
    // Past some fifth of the test's records one pass over them all is
    // cheaper than finding each record by its ID.
    if (writes == 0)
        done(1, 1);
    else if (qint64(writes) * 5 >= m_scored.records)
        written = writeQuestionRecordsInOnePass(writes, done);
    else
        written = writeQuestionRecordsById(writes, done);
    return written;
}

Status TestScorer::writeQuestionRecordsInOnePass(size_t writes, const WriteProgress& done)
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
                next =
                    size_t(std::lower_bound(byId.begin() + qsizetype(next), byId.end(), id) - byId.begin());
        } else if (next > 0 && byId[next - 1].id >= id) {
            next = size_t(std::lower_bound(byId.begin(), byId.begin() + qsizetype(next), id) - byId.begin());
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
    BulkStatement update(m_values.db(),
                         QStringLiteral("UPDATE %1 SET C1S=written_result(ID,1),C2N=0,C3N=0,"
                                        "C2S=written_result(ID,2),C3S=written_result(ID,3) WHERE C1N=? AND "
                                        "ID>=? AND ID<=? AND written_result(ID,0)=1")
                             .arg(m_values.table()));
    // A statement for each run of writes, so that the progress moves between
    // them; runs of a few thousand writes cost no more than one statement.
    constexpr size_t kRuns = 16, kLeastWritesPerRun = 4096;
    const size_t perRun = std::max(kLeastWritesPerRun, (byId.size() + kRuns - 1) / kRuns);
    for (size_t first = 0; first < byId.size(); first += perRun) {
        const size_t last = std::min(byId.size(), first + perRun) - 1;
        if (Status st = update.run({m_test, byId[first].id, byId[last].id}); !st) return st;
        done(last + 1, byId.size());
    }
    return {};
}

Status TestScorer::writeQuestionRecordsById(size_t writes, const WriteProgress& done)
{
    size_t written = 0;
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
            done(written += count, writes);
        }
    }
    return {};
}

qint64 TestScorer::scoringGroupsPerSheet(Pass pass) const
{
    std::set<std::pair<qint64, qint64>> groups; // subject, scheme
    for (const KeyQuestion& q : m_key.questions) {
        if (q.number == 0 || !schemeOf(q)) continue;
        if ((m_key.links.count(q.number) > 0) != (pass == Pass::Linked)) continue;
        groups.emplace(q.subjectId, *q.schemeId);
    }
    return qint64(groups.size());
}

const Scheme* TestScorer::schemeOf(const KeyQuestion& q) const
{
    if (!q.schemeId) return nullptr;
    if (m_options.settings.scoredSchemesOnly && *q.schemeId == 0) return nullptr;
    const auto it = m_key.schemes.find(*q.schemeId);
    return it == m_key.schemes.end() ? nullptr : &it->second;
}

Status TestScorer::scoreSheet(const QString& formId, int sheetNumber, std::vector<SheetRecord>& records,
                              ReadPart& part) const
{
    ScoredTest& into = part.scored;
    std::sort(records.begin(), records.end(), [](const SheetRecord& a, const SheetRecord& b) {
        const double x = a.question->number, y = b.question->number;
        return x != y ? x < y : a.id < b.id;
    });
    const QString sheetId = sheetIdentity(formId, sheetNumber);
    const SheetKey sheet{formId, sheetNumber};
    const Pass pass = m_pass;
    const auto isLinked = [&](const SheetRecord& r) {
        return r.question->number != 0 && m_key.links.count(r.question->number) > 0;
    };
    // The base question's result on this sheet, as the first pass left it.
    const auto baseSheet = pass == Pass::Linked ? m_baseCodes.find(sheet) : m_baseCodes.end();

    using GroupKey = std::pair<qint64, qint64>; // subject, scheme
    std::map<GroupKey, std::vector<SheetRecord*>> groups;
    for (SheetRecord& r : records) {
        if (r.question->number == 0) continue;
        if (isLinked(r) != (pass == Pass::Linked)) continue;
        if (!schemeOf(*r.question)) continue;
        groups[{r.question->subjectId, *r.question->schemeId}].push_back(&r);
    }
    const SheetRecord* unscorable = nullptr;
    std::map<GroupKey, GroupTotals> totals;
    for (auto& [groupKey, members] : groups) {
        std::vector<GroupQuestion> questions;
        std::vector<SheetRecord*> scored;
        for (SheetRecord* r : members) {
            GroupQuestion q{r->number, r->question->key, r->question->blockType, r->readValue, {}};
            if (pass == Pass::Linked) {
                // The base question's record on the same sheet; without
                // one the linked question is not scored.
                const double base = m_key.links.at(r->question->number);
                const auto found = std::find_if(records.begin(), records.end(), [&](const SheetRecord& b) {
                    return b.question->number == base;
                });
                if (found == records.end()) continue;
                if (isLinked(*found)) {
                    // A base that is linked itself has its result from this pass.
                    if (found->score) q.baseCode = found->score->code();
                } else if (baseSheet != m_baseCodes.end()) {
                    const auto code = baseSheet->find(base);
                    if (code != baseSheet->end()) q.baseCode = code->second;
                }
            }
            questions.push_back(q);
            scored.push_back(r);
        }
        if (questions.empty()) continue;
        const Scheme& scheme = *schemeOf(*members.front()->question);
        const int groupSize = int(questions.size());
        if (m_questionFeed) m_questionFeed->set(0, groupSize);
        const ScoredGroup result = scoreGroup(questions, scheme.rules, scheme.values, pass);
        int ended = 0;
        for (size_t i = 0; i < scored.size(); ++i) {
            scored[i]->score = result.questions[i];
            if (!result.questions[i]) continue; // after the attempt limit: never reached
            if (!result.questions[i]->failure.isEmpty() && !unscorable) unscorable = scored[i];
            if (m_questionFeed) m_questionFeed->set(++ended, groupSize);
        }
        totals[groupKey] = result.totals;
    }
    if (unscorable)
        return Error(-1, QStringLiteral("Test [%1] question %2: %3")
                             .arg(m_test)
                             .arg(unscorable->number, unscorable->score->failure));

    if (pass == Pass::First) {
        // What the linked pass needs of this sheet: the result of each base
        // question's first record.
        if (!m_key.links.empty()) {
            std::map<double, std::optional<QString>>* codes = nullptr;
            for (const SheetRecord& r : records) {
                if (isLinked(r) || !m_baseNumbers.count(r.question->number)) continue;
                if (!codes) codes = &part.baseCodes[sheet];
                codes->emplace(r.question->number,
                               r.score ? std::optional<QString>(r.score->code()) : std::nullopt);
            }
        }
        for (const auto& [groupKey, groupTotals] : totals) {
            ++into.groups;
            into.scoreRows.push_back(ScoreRowWrite{groupKey.first, groupKey.second, sheetId,
                                                   m_options.settings.minimumMarks.apply(groupTotals.mark),
                                                   groupTotals});
        }
    } else {
        // Added to the first pass's rows once both passes are done.
        for (const auto& [groupKey, groupTotals] : totals)
            into.linkedRows.push_back(
                ScoreRowWrite{groupKey.first, groupKey.second, sheetId, groupTotals.mark, groupTotals});
    }

    // The question records go back with the key, the result code and the mark.
    const bool storeResults = m_options.settings.storeQuestionResults;
    for (const SheetRecord& r : records) {
        // Each pass writes back the records it scores.
        if (!m_key.links.empty() && isLinked(r) != (pass == Pass::Linked)) continue;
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
        const QString keyString = keyText.toString(); // Null binds as a null text
        const QuestionValues values{keyString.isNull() ? -1 : into.textNumber(keyString),
                                    into.textNumber(code), markNumber};
        into.questionWrites[values].push_back(r.id);
    }
    return {};
}

} // namespace vendrel::scoring
