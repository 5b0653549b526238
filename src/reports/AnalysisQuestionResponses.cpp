/*
 * Turns scores and read answers into the rows of the question-response search.
 * buildCandidateTestTable folds the score work table into TMPOMR1, one row per candidate and test;
 * questionResponseRows joins that table in memory with the answer key, its lookup tables and the
 * read values; questionResponseReportRows adds the printed figures to a copy of those rows.
 * TMPOMR1 must be filled before questionResponseRows is called. searchQuestionResponses runs
 * preparation, counting, storing and reading in this order, because the rows have to be read after
 * the counts are stored.
 */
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

// Expects the name in upper case. The end anchor matters: QS1CANC begins like the summed QS1CAN
// but is a list column.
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
    // A value of three characters or fewer gives an empty text, which the caller must not join
    // with a comma.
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

// Gives the three counts together or nothing: "3,1,1,10" gives 3, 1 and 1, while "3,1" and a list
// with a non-number among its first three entries give no counts.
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

// Folds consecutive source rows with the same test and candidate into one row and returns how many
// rows were written. The result is built in memory first, so a source query that fails leaves the
// rows of TMPOMR1 untouched. Columns that are neither summed nor lists keep the value of the
// candidate's first row.
Result<int> buildCandidateTestTable(const Connection& db, ProgressObserver* progress)
{
    if (Status st = ScoreWorkTable::makeCopyTableWhenMissing(db); !st.ok()) return st.error();
    auto target = database().query(QStringLiteral("SELECT * FROM TMPOMR1 WHERE 1=0"), db);
    if (!target) return target.error();
    const QStringList targetColumns = target->fieldNames();
    QSet<QString> wanted;
    for (const QString& c : targetColumns)
        wanted.insert(c.toUpper());
    // The folding below compares a row with the one before it, so it depends on this order.
    auto source = database().query(
        QStringLiteral("SELECT * FROM %1 ORDER BY EXID, STID").arg(QLatin1String(ScoreWorkTable::TableName)),
        db);
    if (!source) return source.error();

    // Columns the two tables share, in source order; sourceIndex runs parallel and gives each
    // one's place in the source row.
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
    const int sourceRows = source->recordCount();
    int done = 0;
    if (progress) progress->progress(0, sourceRows, QString());
    for (; !source->eof(); source->moveNext()) {
        if (progress) progress->progress(++done, sourceRows, QString());
        const QString candidate = source->value(QStringLiteral("STID")).toString();
        const qint64 test = source->value(QStringLiteral("EXID")).toLongLong();
        // The flag "any" marks the very first row as new even if its key equals the start values
        // of previousCandidate and previousTest.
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
                // With "1,4" already held, "R: 7" makes "1,4,7"; an empty piece is skipped so that
                // no stray comma appears.
                const QString piece = listWithoutPrefix(value);
                if (piece.isEmpty()) continue;
                const QString before = row[c].toString();
                row[c] = before.isEmpty() ? piece : before + QLatin1Char(',') + piece;
            }
        }
    }

    // Emptying and refilling share one transaction, committed after the last insert, so a failure
    // on the way does not commit an empty or half-filled table.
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

namespace {

// Gives -1 for a missing name, which is also the answer for a SourceRows without columns; callers
// test for it before indexing a row.
int columnOf(const SourceRows& source, const char* name)
{
    for (qsizetype i = 0; i < source.names.size(); ++i)
        if (source.names[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

} // namespace

// Performs the joins in memory: candidate rows with the key questions of their test, then with the
// read values (an inner join), and with scheme, subject, tag and statistics (left joins). With a
// null progress the loop over the candidates cannot be stopped. On a stop the result is an empty
// recordset and not an error, so the caller has to ask stopRequested() itself.
Result<Recordset> questionResponseRows(const Connection& db, const AnalysisOptions& options,
                                       const QuestionRange& range, const std::vector<ValueRow>& values,
                                       bool withStatistics, const ProgressObserver* progress)
{
    const QList<qint64>& tests = options.selection.testIds;
    const QSet<qint64> subjects(options.selection.subjectIds.begin(), options.selection.subjectIds.end());
    auto candidates =
        readSource(db,
                   QStringLiteral("SELECT * FROM TMPOMR1 WHERE EXID IN (%1) ORDER BY EXID, STID")
                       .arg(placeholders(tests.size())),
                   boundValues(tests));
    if (!candidates) return candidates.error();
    auto keys = readSource(db,
                           QStringLiteral("SELECT * FROM T603ANSWER WHERE EXID IN (%1) ORDER BY ID")
                               .arg(placeholders(tests.size())),
                           boundValues(tests));
    if (!keys) return keys.error();
    auto schemes = readSource(db, QStringLiteral("SELECT * FROM T602QTYPE"));
    if (!schemes) return schemes.error();
    auto subjectRows = readSource(db, QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=0"));
    if (!subjectRows) return subjectRows.error();
    auto tagRows = readSource(db, QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=603"));
    if (!tagRows) return tagRows.error();
    SourceRows statistics;
    if (withStatistics) {
        auto read = readSource(db, QStringLiteral("SELECT * FROM TMPQ"));
        if (!read) return read.error();
        statistics = std::move(*read);
    }

    const int keyTest = columnOf(*keys, "EXID"), keyBlock = columnOf(*keys, "BLOCKID"),
              keySubject = columnOf(*keys, "SUBID"), keyScheme = columnOf(*keys, "QTYPEID"),
              keyTag = columnOf(*keys, "TAGID");
    const int candidateTest = columnOf(*candidates, "EXID"), candidateId = columnOf(*candidates, "STID");
    if (keyTest < 0 || keyBlock < 0 || keySubject < 0 || keyScheme < 0 || keyTag < 0 || candidateTest < 0 ||
        candidateId < 0)
        return Error(-1, QStringLiteral("The question-response tables lack a column they are joined by."));

    // The rows the left joins find, by the value they are joined on; a value
    // without rows joins one row of Nulls.
    auto rowsBy = [](const SourceRows& source, const char* column) {
        // Holds pointers into the source rows, so those must stay unchanged while the lookups are
        // in use.
        QMultiHash<QString, const QVariantList*> found;
        const int c = columnOf(source, column);
        if (c >= 0)
            for (const QVariantList& row : source.rows)
                if (!row[c].isNull()) found.insert(row[c].toString().trimmed(), &row);
        return found;
    };
    const auto schemeRows = rowsBy(*schemes, "QTYPEID");
    const auto subjectOf = rowsBy(*subjectRows, "ID");
    const auto tagOf = rowsBy(*tagRows, "ID");
    // Stays empty without statistics, since columnOf finds no QNO in the empty source. Lookup is
    // by number, not by text.
    QMultiHash<double, const QVariantList*> statisticsOf;
    if (const int c = columnOf(statistics, "QNO"); c >= 0)
        for (const QVariantList& row : statistics.rows)
            statisticsOf.insert(row[c].toDouble(), &row);
    auto joined = [](const QMultiHash<QString, const QVariantList*>& rows, const QVariant& value) {
        QList<const QVariantList*> found =
            value.isNull() ? QList<const QVariantList*>() : rows.values(value.toString().trimmed());
        std::reverse(found.begin(), found.end()); // the order the rows were read in
        // The null pointer means a row of Nulls; it keeps the loops over joined rows running once
        // when nothing matches.
        if (found.isEmpty()) found.append(nullptr);
        return found;
    };
    // The column count comes from the caller because a null row has no size of its own, yet has to
    // fill the same places.
    auto appendRow = [](QVariantList& out, const QVariantList* row, qsizetype columns) {
        for (qsizetype i = 0; i < columns; ++i)
            out.append(row ? row->at(i) : QVariant());
    };

    // The key questions of each test that can carry a row: a question
    // number other than 0, a ticked subject, inside the range; by number.
    struct Key
    {
        double number;
        const QVariantList* row;
    };
    QHash<qint64, std::vector<Key>> keysOfTest;
    for (const QVariantList& row : keys->rows) {
        const double number = SqlDialect::leadingNumberSkippingBlanks(row[keyBlock].toString());
        if (number == 0 || !subjects.contains(row[keySubject].toLongLong()) || !range.contains(number))
            continue;
        keysOfTest[row[keyTest].toLongLong()].push_back({number, &row});
    }
    for (auto& k : keysOfTest)
        std::stable_sort(k.begin(), k.end(), [](const Key& a, const Key& b) { return a.number < b.number; });
    // The read rows by test, candidate and question as the sheet names it.
    QHash<QString, std::vector<const ValueRow*>> readRows;
    // The key is text made of test, candidate and question. The two strings go in with one arg
    // call, which replaces both at once, so a percent sign in an ID is not taken for a place
    // marker.
    for (const ValueRow& v : values)
        if (SqlDialect::leadingNumberSkippingBlanks(v.question) != 0)
            readRows[QStringLiteral("%1|%2|%3").arg(v.testId).arg(v.candidateId, v.question)].push_back(&v);

    std::vector<QVariantList> rows;
    for (const QVariantList& candidate : candidates->rows) {
        if (progress && progress->stopRequested()) return Recordset();
        const qint64 test = candidate[candidateTest].toLongLong();
        const QString id = candidate[candidateId].toString();
        for (const Key& k : keysOfTest.value(test)) {
            // BLOCKID is trimmed for the lookup, so "12 " finds rows read for "12"; a question
            // without read rows gives no output row.
            const auto read = readRows.constFind(
                QStringLiteral("%1|%2|%3").arg(test).arg(id, (*k.row)[keyBlock].toString().trimmed()));
            if (read == readRows.constEnd()) continue;
            QList<const QVariantList*> questionStatistics;
            if (withStatistics) {
                questionStatistics = statisticsOf.values(k.number);
                std::reverse(questionStatistics.begin(), questionStatistics.end());
                if (questionStatistics.isEmpty()) questionStatistics.append(nullptr);
            }
            // Each combination of the joined rows gives a row per read value, multiplied by the
            // statistics rows when asked for: two scheme rows, one subject, one tag, one read
            // value and three statistics rows make 2 * 1 * 1 * 1 * 3 = 6.
            for (const QVariantList* scheme : joined(schemeRows, (*k.row)[keyScheme]))
                for (const QVariantList* subject : joined(subjectOf, (*k.row)[keySubject]))
                    for (const QVariantList* tag : joined(tagOf, (*k.row)[keyTag])) {
                        QVariantList head = candidate + *k.row;
                        appendRow(head, scheme, schemes->names.size());
                        appendRow(head, subject, subjectRows->names.size());
                        appendRow(head, tag, tagRows->names.size());
                        for (const ValueRow* v : *read) {
                            QVariantList row = head;
                            row << v->code << v->testId << v->candidateId << v->question << v->readValue;
                            if (!withStatistics) {
                                rows.push_back(row << v->marks);
                                continue;
                            }
                            for (const QVariantList* s : std::as_const(questionStatistics)) {
                                QVariantList withRow = row;
                                appendRow(withRow, s, statistics.names.size());
                                rows.push_back(withRow << v->marks);
                            }
                        }
                    }
        }
    }
    // The names must follow the order in which the values were appended: candidate, key, scheme,
    // subject, tag. questionResponseReportRows looks columns up by these letters, as in S.NAME and
    // T.NAME, so a changed letter makes it fail.
    const QStringList inner = qualifiedNames({{QStringLiteral("O"), candidates->names},
                                              {QStringLiteral("A"), keys->names},
                                              {QStringLiteral("Q"), schemes->names},
                                              {QStringLiteral("S"), subjectRows->names},
                                              {QStringLiteral("T"), tagRows->names}});
    std::vector<std::pair<QString, QStringList>> outer{
        {QStringLiteral("DT"), inner}, {QString(), {"QRES", "BTESTID", "BSTID", "BQNO", "BVALU"}}};
    if (withStatistics) outer.push_back({QStringLiteral("TQ"), statistics.names});
    outer.push_back({QStringLiteral("B"), {QStringLiteral("C3S")}});
    return memoryRecordset(qualifiedNames(outer), rows, progress);
}

// Copies the search rows and appends figures per question. It takes two passes, since the
// difficulty order of a question is known only after the questions of its test have been
// collected.
Result<Recordset> questionResponseReportRows(const Recordset& searchRows, bool oneRowPerCandidate)
{
    Recordset rows = searchRows.clone();
    // Takes the first name that exists, because a column may come with or without its leading
    // letter.
    auto column = [&rows](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (const int c = rows.fieldIndex(QLatin1String(name)); c >= 0) return c;
        return -1;
    };
    const int test = column({"O.EXID", "EXID"}), candidate = column({"STID", "O.STID"}),
              block = column({"BLOCKID", "A.BLOCKID"}), subject = column({"S.NAME"}),
              tag = column({"T.NAME"}), marks = column({"C3S", "B.C3S"}), code = column({"QRES"}),
              val = column({"VAL", "A.VAL"});
    if (test < 0 || candidate < 0 || block < 0 || subject < 0 || tag < 0 || marks < 0 || code < 0 || val < 0)
        return Error(-1, QStringLiteral("The rows are not those of a question-response search."));

    struct Question
    {
        qint64 test;
        double number;
        std::optional<AnswerCounts> counts;
        QVariant rightShare; // percent; Null without answers
        int difficultyOrder = 0;
    };
    std::map<std::pair<qint64, double>, Question> questions;
    std::vector<QVariantList> out;
    QSet<QString> candidatesSeen;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        const qint64 testId = rows.value(test).toLongLong();
        if (oneRowPerCandidate) {
            const QString key = QStringLiteral("%1|%2").arg(testId).arg(rows.value(candidate).toString());
            if (candidatesSeen.contains(key)) continue;
            candidatesSeen.insert(key);
        }
        const double number = SqlDialect::leadingNumberSkippingBlanks(rows.value(block).toString());
        // try_emplace leaves an existing entry alone, so the counts come from the first row of a
        // question and are parsed once. For "3,1,1" the share is 100 * 3 / 5 = 60; for "0,0,0" it
        // stays Null, which avoids a division by zero.
        auto [at, added] = questions.try_emplace({testId, number}, Question{testId, number, {}, {}, 0});
        if (added) {
            at->second.counts = answerCountsOf(rows.value(val));
            if (at->second.counts && at->second.counts->answers() > 0)
                at->second.rightShare = 100.0 * at->second.counts->right / at->second.counts->answers();
        }
        QVariantList row;
        for (int i = 0; i < rows.fieldCount(); ++i)
            row.append(rows.value(i));
        out.push_back(std::move(row));
    }
    // The difficulty order of each test's questions: hardest (the smallest
    // share of right answers) first, equal shares by number, questions
    // nobody answered last.
    QHash<qint64, std::vector<Question*>> byTest;
    // Pointers into a std::map stay valid as long as their entries are not removed, and the map
    // hands the questions over by number.
    for (auto& [key, q] : questions)
        byTest[key.first].push_back(&q);
    for (auto& list : byTest) {
        // Equal shares keep their number order because the sort is stable. Questions 1 to 4 with
        // 60, 20, Null and 60 percent come out as 2, 1, 4, 3, so question 3 gets order 4.
        std::stable_sort(list.begin(), list.end(), [](const Question* a, const Question* b) {
            if (a->rightShare.isNull() != b->rightShare.isNull()) return b->rightShare.isNull();
            if (a->rightShare.isNull()) return false;
            return a->rightShare.toDouble() < b->rightShare.toDouble();
        });
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->difficultyOrder = int(i) + 1;
    }
    for (QVariantList& row : out) {
        const qint64 testId = row[test].toLongLong();
        // Must be the same conversion as in the first pass, since at() throws for a number that
        // has no entry.
        const double number = SqlDialect::leadingNumberSkippingBlanks(row[block].toString());
        const Question& q = questions.at({testId, number});
        const QString result = row[code].toString();
        // Only the first letter counts, in either case; an empty code gives zero in the three
        // flags.
        const QChar letter = result.isEmpty() ? QChar() : result.at(0).toUpper();
        const QString topic = row[tag].toString().trimmed();
        const QString mark = row[marks].toString();
        // Appends the values in the order of the fourteen names listed below. A blank mark becomes
        // Null and not 0, which keeps it apart from a mark of zero.
        row << testId << number << row[subject] << row[tag]
            << (topic.isEmpty() ? QStringLiteral("(no topic)") : topic)
            << (mark.trimmed().isEmpty() ? QVariant()
                                         : QVariant(SqlDialect::leadingNumberSkippingBlanks(mark)))
            << int(letter == QLatin1Char('R')) << int(letter == QLatin1Char('W'))
            << int(letter == QLatin1Char('L')) << (q.counts ? QVariant(q.counts->right) : QVariant())
            << (q.counts ? QVariant(q.counts->wrong) : QVariant())
            << (q.counts ? QVariant(q.counts->left) : QVariant()) << q.rightShare << q.difficultyOrder;
    }
    const QStringList columns =
        rows.fieldNames() + QStringList{"EXID",     "QNO",     "SUBNM",    "TAGNM",    "TOPICNM",
                                        "QMARK",    "QRIGHT",  "QWRONG",   "QLEFT",    "RIGHTCNT",
                                        "WRONGCNT", "LEFTCNT", "RIGHTPCT", "DIFFORDER"};
    // A plain name the rows already carry is not given twice.
    QStringList named;
    QList<int> kept;
    // The search columns stand first, so an appended column gives way to one of the same name,
    // compared without case.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (!named.contains(columns[i], Qt::CaseInsensitive)) {
            named.append(columns[i]);
            kept.append(int(i));
        }
    if (kept.size() != columns.size())
        for (QVariantList& row : out) {
            QVariantList keptValues;
            for (int i : std::as_const(kept))
                keptValues.append(row[i]);
            row = std::move(keptValues);
        }
    return memoryRecordset(named, out);
}

Result<AnalysisResult> searchQuestionResponses(const Connection& db, const AnalysisOptions& options,
                                               const QuestionRange& range, ProgressObserver& progress)
{
    AnalysisResult result;
    auto inputs = prepareQuestionResponses(db, options, progress, result);
    if (!inputs) return inputs.error();
    // The preparation hands a message or a stop back through result; no counts are stored here in
    // that case.
    if (result.message || result.stopped) return result;
    const ItemStatisticsInput input = inputOfPass(*inputs, options.selection.subjectIds);
    const ItemStatisticsTable table = computeItemStatistics(input);
    auto charts =
        answerCountLists(db, options.selection.testIds, inputs->keys, table, input.questions, &progress);
    if (!charts) return charts.error();
    // Stored before the rows are read, as the report rows take their right, wrong and left counts
    // from VAL.
    if (Status st = storeChartLists(db, *charts); !st.ok()) return st.error();
    auto rows = questionResponseRows(db, options, range, inputs->values, false, &progress);
    if (!rows) return rows.error();
    // Tells a stopped build from a search that found nothing, which the empty recordset alone
    // would not.
    if (progress.stopRequested()) {
        result.stopped = true;
        return result;
    }
    auto printed = questionResponseReportRows(*rows);
    if (!printed) return printed.error();
    result.rows = *rows;
    result.reportRows = *printed;
    return result;
}

} // namespace vendrel::reports
