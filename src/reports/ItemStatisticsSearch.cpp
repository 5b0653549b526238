/*
 * Turns the marked answers of the ticked tests into statistics per question, stores them and
 * returns the rows a report prints. Preparation comes first: it rebuilds the score work tables and
 * then reads answers, key questions and candidate totals into one struct. The question pass
 * narrows the key to the ticked subjects, and the figures are computed in memory from that one
 * input. Results leave in three forms: count texts on the key rows, one row per question in TMPQ,
 * and a memory recordset. The totals come from tables the nested score search has just rebuilt, so
 * the steps cannot change places.
 */
#include "reports/ItemStatisticsSearch.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reports/AnalysisPerformanceCharts.h"
#include "reports/AnalysisQuestionResponses.h"
#include "reports/ItemResponseCurves.h"
#include "reports/ScoreWorkTable.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <set>

namespace vendrel::reports {

namespace {

// A number for a statement: Null when it is not a number.
QVariant numberOrNull(const std::optional<double>& value)
{
    // A missing figure becomes Null instead of 0, so that a share nobody could earn is not printed
    // as a share of zero.
    return value ? QVariant(*value) : QVariant();
}

QString figureText(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 4) : QString::fromLatin1(NotDefinedText);
}

// Must run after the score search has filled the work table. Grouping by candidate and test gives
// a candidate with rows for two tests two entries, while several rows of one test fold into one.
Result<std::vector<CandidateTotal>> readCandidateTotals(const Connection& db)
{
    // One row per candidate and test of the work table (its marking-scheme
    // rows share the candidate's total and final rank).
    auto q = database().query(QStringLiteral("SELECT STID, EXID, MAX(ALLEXMK), MIN(FINRNK) FROM %1 "
                                             "GROUP BY STID, EXID ORDER BY EXID, STID")
                                  .arg(QLatin1String(ScoreWorkTable::TableName)),
                              db);
    if (!q) return q.error();
    std::vector<CandidateTotal> totals;
    for (; !q->eof(); q->moveNext()) {
        CandidateTotal c;
        c.candidateId = q->value(0).toString();
        c.total = q->value(2).toDouble();
        // A Null rank stays empty, because toInt would turn it into 0 and it would look like a
        // real rank.
        if (!q->value(3).isNull()) c.finalRank = q->value(3).toInt();
        totals.push_back(c);
    }
    return totals;
}

// Names come back from the query in no set order, so they are collected by ID and then joined in
// the order of testIds. A test without a row is left out and leaves no gap: IDs 7, 3, 9 with names
// for 7 and 9 only give two names and one comma.
Result<QString> testNames(const Connection& db, const QList<qint64>& testIds)
{
    auto q = database().query(QStringLiteral("SELECT EXID, EXNAME FROM T605TEST WHERE EXID IN (%1)")
                                  .arg(placeholders(testIds.size())),
                              db, boundValues(testIds));
    if (!q) return q.error();
    QHash<qint64, QString> names;
    for (; !q->eof(); q->moveNext())
        names.insert(q->value(0).toLongLong(), q->value(1).toString().trimmed());
    QStringList ordered;
    for (qint64 id : testIds)
        if (names.contains(id)) ordered.append(names.value(id));
    return ordered.join(QStringLiteral(", "));
}

// The columns of the item response curves: per ability group the share
// right (IRC1 ..), its right answers and answers (IRC1R, IRC1N ..), and the
// group's size, lowest and highest total and how the reports name it
// (GRP1SIZE, GRP1LOW, GRP1HIGH, GRP1TEXT ..).
QStringList curveColumns()
{
    // The pattern is the outer loop, so all groups of one pattern stand together: IRC1, IRC2 and
    // so on before IRC1R. curveValues appends its values in this same order, and a change to one
    // needs the same change in the other.
    QStringList columns;
    for (const char* pattern :
         {"IRC%1", "IRC%1R", "IRC%1N", "GRP%1SIZE", "GRP%1LOW", "GRP%1HIGH", "GRP%1TEXT"})
        for (int g = 1; g <= AbilityGroupCount; ++g)
            columns.append(QString::fromLatin1(pattern).arg(g));
    return columns;
}

// A group as the reports name it: "marks 2 - 5, 7 candidates", "marks 3,
// 1 candidate", "no candidate".
QString abilityGroupText(const AbilityGroup& g)
{
    // Both totals are dereferenced below, so a group that lacks either one is named here as empty
    // even if it has a size.
    if (g.size == 0 || !g.lowestTotal || !g.highestTotal) return QStringLiteral("no candidate");
    QString marks = chartNumber(*g.lowestTotal);
    if (*g.highestTotal != *g.lowestTotal) marks += QStringLiteral(" - ") + chartNumber(*g.highestTotal);
    return QStringLiteral("marks %1, %2 %3")
        .arg(marks)
        .arg(g.size)
        .arg(g.size == 1 ? QStringLiteral("candidate") : QStringLiteral("candidates"));
}

// Builds the curve part of a report row in seven runs that follow curveColumns position by
// position. The first three runs belong to the question; the last four describe the groups and are
// the same for each question.
QVariantList curveValues(const ItemResponseCurves& curves, int question)
{
    static const ItemResponseCurve none;
    const ItemResponseCurve* curve = curves.curveOf(question);
    // A question without a curve of its own reads from a default-constructed one, so the loops
    // below need no separate path.
    if (!curve) curve = &none;
    QVariantList values;
    for (const CurvePoint& p : curve->points)
        values.append(numberOrNull(p.share()));
    for (const CurvePoint& p : curve->points)
        values.append(p.right);
    for (const CurvePoint& p : curve->points)
        values.append(p.answered);
    for (const AbilityGroup& g : curves.groups)
        values.append(g.size);
    for (const AbilityGroup& g : curves.groups)
        values.append(numberOrNull(g.lowestTotal));
    for (const AbilityGroup& g : curves.groups)
        values.append(numberOrNull(g.highestTotal));
    for (const AbilityGroup& g : curves.groups)
        values.append(abilityGroupText(g));
    return values;
}

} // namespace

Result<QuestionResponseInputs> prepareQuestionResponses(const Connection& db, const AnalysisOptions& options,
                                                        ProgressObserver& progress, AnalysisResult& ended)
{
    QuestionResponseInputs inputs;
    // These kinds work over the whole data database: it is compacted first,
    // in place, so that the connection every open window shares stays open.
    // A file that another station holds cannot be compacted now; the search
    // goes on all the same.
    progress.progress(0, 0, QStringLiteral("Compacting Database..."));
    // VACUUM cannot run inside a transaction, so a caller must not have one open at this point.
    if (!db.isServer()) database().executeDirect(QStringLiteral("VACUUM"), db);
    auto files = findEveryValueDatabase(
        db, options.dataFolder, options.selection.testIds,
        SearchMessage{1150, QStringLiteral("OMRVALUE DATABASE NOT FOUND FOR TEST")}, ended);
    if (!files) return files.error();
    if (ended.message) return inputs;
    inputs.files = *files;

    ScoreSearchOptions nested;
    nested.selection = options.selection;
    nested.nestedRun = true;
    nested.groupRanks = options.groupRanks;
    nested.rankPattern = options.rankPattern;
    nested.dataFolder = options.dataFolder;
    nested.memberLink = options.memberLink;
    auto scores = searchScores(db, nested, progress);
    if (!scores) return scores.error();
    // A stop by the operator travels back as a flag in ended, apart from the error path.
    if (scores->outcome == ScoreSearchResult::Outcome::Stopped) {
        ended.stopped = true;
        return inputs;
    }
    ended.scoreRowsFound = scores->outcome == ScoreSearchResult::Outcome::Completed;
    // Three cases follow. Without a message the preparation goes on. A message with an outcome
    // other than NoRecords ends it before the candidate table is built. A message with NoRecords
    // is decided further down, once the number of rows built is known.
    const std::optional<SearchMessage> message = scores->message();
    // No subject ticked changed nothing.
    if (message && scores->outcome != ScoreSearchResult::Outcome::NoRecords) {
        ended.message = message;
        return inputs;
    }
    // Works from the table the nested search has filled, so it has to come after it; its row count
    // decides below between a message that ends the search and a notice that lets it go on.
    auto built = buildCandidateTestTable(db, &progress);
    if (!built) return built.error();
    if (message) {
        // The final selection found nobody (typed IDs of no candidate), but
        // the work table holds every candidate of the ticked tests: the
        // operator is told, and the questions of those rows are still
        // compiled. Only an empty work table ends the search here.
        if (*built == 0) {
            ended.message = message;
            return inputs;
        }
        ended.notice = message;
    }
    auto values = readValueRows(inputs.files);
    if (!values) return values.error();
    inputs.values = std::move(*values);
    // The key is read for whole tests, without regard to subject. The ticked subjects are applied
    // later, in questionsOfPass.
    auto keys = readKeyQuestions(db, options.selection.testIds);
    if (!keys) return keys.error();
    inputs.keys = std::move(*keys);
    auto candidates = readCandidateTotals(db);
    if (!candidates) return candidates.error();
    inputs.candidates = std::move(*candidates);
    return inputs;
}

// Collects number and sheet pairs in an ordered set, which sorts them and drops repeats in one
// step. Key rows (5, sheet 2), (3, sheet 1), (5, sheet 1) and again (3, sheet 1) give (3, 1), (5,
// 1), (5, 2). Rows with master number 0 and rows of subjects not ticked are left out.
std::vector<ItemQuestion> questionsOfPass(const std::vector<KeyQuestion>& keys,
                                          const QList<qint64>& subjectIds)
{
    const QSet<qint64> subjects(subjectIds.begin(), subjectIds.end());
    std::set<std::pair<int, qint64>> seen; // number first: the pass runs in number order
    for (const KeyQuestion& k : keys)
        if (k.masterQuestion != 0 && subjects.contains(k.subjectId))
            seen.insert({k.masterQuestion, k.sheetId});
    std::vector<ItemQuestion> questions;
    // The set holds the number before the sheet, while ItemQuestion takes the sheet first, so the
    // two change places here.
    for (const auto& [number, sheet] : seen)
        questions.push_back(ItemQuestion{sheet, number});
    return questions;
}

// Translates each value row from its question number on the sheet to the master number. Subjects
// are not checked here, so the result can hold answers to questions that questionsOfPass left out.
std::vector<ItemResponse> responsesOfPass(const QuestionResponseInputs& inputs)
{
    const KeyQuestionIndex index(inputs.keys);
    std::vector<ItemResponse> responses;
    responses.reserve(inputs.values.size());
    for (const ValueRow& v : inputs.values) {
        const KeyQuestion* key = index.find(v.testId, v.question);
        // A row needs a key row, a master number other than 0 and a code. The test for an empty
        // code also guards the at(0) below, which requires at least one character.
        if (!key || key->masterQuestion == 0 || v.code.isEmpty()) continue;
        responses.push_back(ItemResponse{key->masterQuestion, v.candidateId, v.code.at(0).toUpper()});
    }
    return responses;
}

// The group share stays at the default of ItemStatisticsInput; a caller that has a setting for it
// must assign sampleSizePercent afterwards, as searchTestStatistics does.
ItemStatisticsInput inputOfPass(const QuestionResponseInputs& inputs, const QList<qint64>& subjectIds)
{
    ItemStatisticsInput input;
    input.questions = questionsOfPass(inputs.keys, subjectIds);
    input.responses = responsesOfPass(inputs);
    input.candidates = inputs.candidates;
    return input;
}

// Joins three sources: the table gives the counts of a number, keys gives the stored texts behind
// that number on a sheet, and a fresh query gives the row IDs behind each text. Going through the
// text lets several texts that stand for one number each reach their own rows.
Result<ChartLists> answerCountLists(const Connection& db, const QList<qint64>& testIds,
                                    const std::vector<KeyQuestion>& keys, const ItemStatisticsTable& table,
                                    const std::vector<ItemQuestion>& questions, ProgressObserver* progress)
{
    ChartLists lists;
    const int questionCount = int(questions.size());
    if (progress) progress->progress(0, questionCount, QString());
    // Without tests the IN list would have no placeholders, so the empty result is returned before
    // the query is built.
    if (testIds.isEmpty()) return lists;
    // Key rows by sheet and MQNO as stored: a row without MQNO matches no
    // master text, as an equality with Null never holds.
    QHash<QPair<qint64, QString>, std::vector<qint64>> rowsOf;
    auto rows = database().query(QStringLiteral("SELECT ID, SHEETID, MQNO FROM T603ANSWER WHERE EXID IN (%1)")
                                     .arg(placeholders(testIds.size())),
                                 db, boundValues(testIds));
    if (!rows) return rows.error();
    for (; !rows->eof(); rows->moveNext())
        if (!rows->value(2).isNull())
            rowsOf[{rows->value(1).toLongLong(), rows->value(2).toString()}].push_back(
                rows->value(0).toLongLong());

    // Holds pointers into table.rows, valid as long as the table is not changed. Where a number
    // has two rows the later one is kept, which makes no difference because such rows are equal.
    std::map<int, const ItemStatisticsRow*> byNumber;
    for (const ItemStatisticsRow& row : table.rows)
        byNumber[row.question] = &row;
    for (const ItemQuestion& q : questions) {
        // For a number the table lacks, the index operator inserts a null pointer, and the
        // question then gets "0,0,0". Counts of 12 right, 5 wrong and 3 left become "12,5,3".
        const ItemStatisticsRow* row = byNumber[q.question];
        const QString counts = row ? QStringLiteral("%1,%2,%3").arg(row->right).arg(row->wrong).arg(row->left)
                                   : QStringLiteral("0,0,0");
        QSet<QString> masterTexts;
        for (const KeyQuestion& k : keys)
            if (k.sheetId == q.sheetId && k.masterQuestion == q.question) masterTexts.insert(k.masterText);
        for (const QString& text : std::as_const(masterTexts))
            for (qint64 id : rowsOf.value({q.sheetId, text}))
                lists[id] = counts;
        // The position comes from the element's address, so q has to stay a reference into
        // questions; a copy would break the subtraction. The first question reports 1, the last
        // questionCount.
        if (progress) progress->progress(int(&q - questions.data()) + 1, questionCount, QString());
    }
    return lists;
}

// The commit is reached only after every update has succeeded; the first failure returns its own
// status.
Status storeChartLists(const Connection& db, const ChartLists& lists)
{
    TransactionGuard guard(db);
    for (auto it = lists.constBegin(); it != lists.constEnd(); ++it)
        if (Status st = database().execute(QStringLiteral("UPDATE T603ANSWER SET VAL=? WHERE ID=?"), db,
                                           {it.value().left(255), it.key()});
            !st.ok())
            return st;
    if (!guard.commit()) return guard.error();
    return {};
}

// Emptying and refilling share one transaction, so the new rows and the removal of the old ones
// are committed together or not at all.
Status writeItemStatisticsTable(const Connection& db, const ItemStatisticsTable& table)
{
    TransactionGuard guard(db);
    Status st = database().execute(QStringLiteral("DELETE FROM TMPQ"), db);
    if (!st.ok()) return st;
    QSet<int> written;
    for (const ItemStatisticsRow& row : table.rows) {
        if (written.contains(row.question)) continue; // a number on two sheets: equal rows, one kept
        written.insert(row.question);
        // Twelve values bind by position to the question marks: five for the number and counts,
        // five for C1N to C5N, two for the texts. The remaining columns get a literal 0. A new
        // bound column needs its question mark and its value at the same place in both lists.
        st = database().execute(
            QStringLiteral("INSERT INTO TMPQ "
                           "(EXID,SHEETID,QNO,ET,ER,EW,EL,EC,ST,SR,SW,SL,SC,QT,QR,QW,QL,QC,TT,TR,TW,TL,TC,"
                           "C1N,C2N,C3N,C4N,C5N,C6N,C7N,C8N,C9N,C10N,C1S,C2S) VALUES "
                           "(0,0,?,?,?,?,?,0,0,0,0,0,0,0,0,0,0,0,"
                           "0,0,0,0,0,?,?,?,?,?,0,0,0,0,0,?,?)"),
            db,
            {row.question, row.questionCount, row.right, row.wrong, row.left, singlePrecision(row.difficulty),
             singlePrecision(row.discrimination), singlePrecision(row.pointBiserial),
             singlePrecision(table.kr20), singlePrecision(table.delta), row.meansText(), row.groupsText()});
        if (!st.ok()) return st;
    }
    if (!guard.commit()) return guard.error();
    return {};
}

// Runs the whole search in a fixed order: prepare, compute, store, then build the two row sets.
// Errors return as errors, while a message or a stop returns as an ordinary result without rows.
Result<AnalysisResult> searchTestStatistics(const Connection& db, const AnalysisOptions& options,
                                            const QuestionRange& range, ProgressObserver& progress)
{
    AnalysisResult result;
    auto inputs = prepareQuestionResponses(db, options, progress, result);
    if (!inputs) return inputs.error();
    if (result.message || result.stopped) return result;

    ItemStatisticsInput input = inputOfPass(*inputs, options.selection.subjectIds);
    input.sampleSizePercent = options.sampleSizePercent;
    // The last place where a stop is honoured; the steps after it, which write to the database,
    // run to their end.
    if (progress.stopRequested()) {
        result.stopped = true;
        return result;
    }
    // Statistics and curves are worked out from the same input, so both rest on the same answers
    // and totals.
    const ItemStatisticsTable table = computeItemStatistics(input);
    const ItemResponseCurves curves = computeItemResponseCurves(input);

    auto charts =
        answerCountLists(db, options.selection.testIds, inputs->keys, table, input.questions, &progress);
    if (!charts) return charts.error();
    // The counts and TMPQ are stored in separate transactions. If the second fails, the counts
    // already stored in VAL remain.
    if (Status st = storeChartLists(db, *charts); !st.ok()) return st.error();
    if (Status st = writeItemStatisticsTable(db, table); !st.ok()) return st.error();

    auto names = testNames(db, options.selection.testIds);
    if (!names) return names.error();
    // The 23 names here match the 23 values pushed below by position, and the curve columns follow
    // them as curveValues follows the values. Add or move a column in both places.
    const QStringList columns =
        QStringList{"QNO",       "ET",        "ER",  "EW",   "EL",      "C1N",      "C2N",      "C3N",
                    "C4N",       "C5N",       "C1S", "C2S",  "RU",      "RL",       "GROUPN",   "CANDIDATES",
                    "MEANRIGHT", "MEANWRONG", "SD",  "MEAN", "EXNAMES", "KR20TEXT", "DELTATEXT"} +
        curveColumns();
    std::vector<QVariantList> rows;
    QSet<int> shown;
    for (const ItemStatisticsRow& row : table.rows) {
        // Skips repeated numbers the same way writeItemStatisticsTable does, so the report and
        // TMPQ hold the same questions.
        if (shown.contains(row.question)) continue;
        shown.insert(row.question);
        // Test names, KR-20 and delta repeat in each row, so a template can print them from
        // whichever row it stands on. A missing KR-20 is Null in C4N and "not defined" in
        // KR20TEXT.
        rows.push_back({row.question,
                        row.questionCount,
                        row.right,
                        row.wrong,
                        row.left,
                        singlePrecision(row.difficulty),
                        singlePrecision(row.discrimination),
                        singlePrecision(row.pointBiserial),
                        singlePrecision(table.kr20),
                        singlePrecision(table.delta),
                        row.meansText(),
                        row.groupsText(),
                        row.upperRight,
                        row.lowerRight,
                        row.groupSize,
                        row.candidateCount,
                        row.meanRight,
                        row.meanWrong,
                        row.deviation,
                        row.mean,
                        *names,
                        figureText(table.kr20),
                        figureText(table.delta)});
        rows.back() += curveValues(curves, row.question);
    }
    auto rs = memoryRecordset(columns, rows);
    if (!rs) return rs.error();
    result.reportRows = *rs;
    // These rows carry the statistics kept in TMPQ, so they can be read only after
    // writeItemStatisticsTable has filled it.
    auto questionRows = questionResponseRows(db, options, range, inputs->values, true);
    if (!questionRows) return questionRows.error();
    result.rows = *questionRows;
    return result;
}

} // namespace vendrel::reports
