/*
 * Makes a new test out of an existing one, keeping the order of its questions or shuffling them
 * within runs of like questions. The copy is made in one transaction: the identifiers are checked,
 * the key rows read, a source question chosen for each place, and then the test, subject and key
 * rows written. Key rows keep their places and block data; what moves is the answer key and the
 * number of the source question. Separate steps propose an identifier for the copy and stage the
 * source's questions in T613READ, whose rows for both tests are deleted when the copy is made.
 */
#include "marking/TestCopy.h"

#include "core/Database.h"
#include "core/Utilities.h"
#include "marking/KeyEntry.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <array>
#include <optional>

#include <QHash>

#include <cmath>
#include <limits>
#include <map>

namespace vendrel::marking {

namespace {

Result<bool> testExists(const Connection& db, qint64 id)
{
    auto rs = database().query(QStringLiteral("SELECT EXID FROM T605TEST WHERE EXID=?"), db, {id});
    if (!rs) return rs.error();
    return !rs->eof();
}

Result<qint64> largestTestIdPlusOne(const Connection& db)
{
    auto rs = database().query(QStringLiteral("SELECT MAX(EXID) FROM T605TEST"), db);
    if (!rs) return rs.error();
    // MAX over an empty table yields one row holding NULL, which reads as 0, so the first test
    // gets identifier 1.
    const qint64 largest = !rs->eof() ? rs->value(0).toLongLong() : 0;
    return largest > 0 ? largest + 1 : 1;
}

// These must stay the same four names as in the SQL filter of stageCopyRows, or the staged
// questions and the copied ones would differ.
bool isHeaderRow(const QString& blockId)
{
    return blockId == QLatin1String("Info") || blockId == QLatin1String("Info1") ||
           blockId == QLatin1String("Info2") || blockId == QLatin1String("Info3");
}

// A row read with all its columns.
struct StoredRow
{
    // The two lists run in parallel: values[i] belongs to columns[i].
    QStringList columns;
    QVariantList values;
    // Names match in either case. An unknown column gives an invalid value, which wholeNumber
    // turns into 0.
    QVariant value(const QString& column) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(column, Qt::CaseInsensitive) == 0) return values[i];
        return {};
    }
    // Setting a column the row does not have changes nothing; no column is added.
    void set(const QString& column, const QVariant& v)
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(column, Qt::CaseInsensitive) == 0) values[i] = v;
    }
};

Result<QList<StoredRow>> readRows(const Connection& db, const QString& sql, const QVariantList& params)
{
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    QList<StoredRow> rows;
    const QStringList columns = rs->fieldNames();
    for (; !rs->eof(); rs->moveNext()) {
        StoredRow r;
        r.columns = columns;
        for (int i = 0; i < columns.size(); ++i)
            r.values << rs->value(i);
        rows.append(r);
    }
    return rows;
}

// Writes the row into table, leaving out the columns named in skip.
Status insertRow(const Connection& db, const QString& table, const StoredRow& row,
                 const QStringList& skip = {})
{
    // The column list comes from the row itself, so a column added to the table is carried along
    // without a change here.
    QStringList names, marks;
    QVariantList values;
    for (int i = 0; i < row.columns.size(); ++i) {
        if (skip.contains(row.columns[i], Qt::CaseInsensitive)) continue;
        names << SqlDialect::ident(row.columns[i]);
        marks << QStringLiteral("?");
        values << row.values[i];
    }
    // The table name is pasted in as it stands and must be a fixed name from the code; the values
    // are bound.
    return database().executeDirect(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                        names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                                        marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                    db, values);
}

int wholeNumber(const QVariant& v)
{
    // NULL counts as 0, so a question without a scheme falls into the same run as one with scheme
    // 0.
    return v.isNull() ? 0 : int(std::lround(v.toDouble()));
}

} // namespace

QString testSeries(qint64 testId, int seriesDigits)
{
    const QString s = QString::number(testId);
    // With 3 digits, 12304 belongs to series "12" and 304 to "0".
    return s.size() > seriesDigits ? s.left(s.size() - seriesDigits) : QStringLiteral("0");
}

Result<qint64> proposeNewTestId(const Connection& db, qint64 sourceId, int seriesDigits)
{
    const QString s = QString::number(sourceId);
    // A search within the series needs an identifier longer than its running part; otherwise the
    // largest identifier plus one is proposed.
    if (seriesDigits > 0 && s.size() > seriesDigits && seriesDigits < 10) {
        const qint64 t = s.right(seriesDigits).toLongLong();
        qint64 m = 0;
        // This builds the highest running number, 999 for 3 digits.
        for (int i = 0; i < seriesDigits; ++i)
            m = m * 10 + 9;
        for (qint64 k = t + 1; k <= m; ++k) {
            // Taking off the running part leaves the start of the series: 12304 - 304 + 305 gives
            // 12305. The loop ends at 12999, so a candidate never slips into the next series.
            const qint64 candidate = sourceId - t + k;
            Result<bool> exists = testExists(db, candidate);
            if (!exists) return exists.error();
            if (!*exists) return candidate;
        }
    }
    // Also reached when every number after the source is taken; free numbers below it are not
    // tried.
    return largestTestIdPlusOne(db);
}

qint64 newTestIdFromAnswer(const QString& answer)
{
    const double v = std::nearbyint(leadingNumber(answer));
    // The negated comparison also catches a value that is not a number. The result 0 stands for no
    // usable identifier, and copyTest refuses it as well.
    if (!(v > 0) || v > double(std::numeric_limits<int>::max())) return 0;
    return qint64(v);
}

Shuffler randomShuffler()
{
    return [](QVariantList& list) { RandomNumbers::shuffle(list); };
}

// The result is indexed by place: entry i is the number of the source question that lands at place
// i. Without shuffling, each question stays where it is.
QList<int> placedSourceQuestions(const QList<CopyQuestion>& questions, bool shuffle, const Shuffler& shuffler)
{
    QList<int> placed;
    for (const CopyQuestion& q : questions)
        placed << q.number;
    if (!shuffle) return placed;
    int start = 0;
    while (start < questions.size()) {
        // A run is a stretch of neighbours with equal subject, scheme and block type. Kinds A A A
        // B B A form runs of 3, 2 and 1, so the last A never mixes with the first three.
        int end = start + 1;
        while (end < questions.size() && questions[end].subjectId == questions[start].subjectId &&
               questions[end].schemeId == questions[start].schemeId &&
               questions[end].blockType == questions[start].blockType)
            ++end;
        const int size = end - start;
        // A pair is swapped outright, because a random shuffle could leave it unchanged. A run of
        // one stays in place.
        if (size == 2) {
            std::swap(placed[start], placed[start + 1]);
        } else if (size >= 3) {
            QVariantList numbers;
            for (int i = start; i < end; ++i)
                numbers << questions[i].number;
            // The shuffler may only reorder the list: the loop below reads back one number for
            // each place of the run.
            shuffler(numbers);
            for (int i = start; i < end; ++i)
                placed[i] = numbers[i - start].toInt();
        }
        start = end;
    }
    return placed;
}

Status stageCopyRows(const Connection& db, qint64 sourceId)
{
    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    // SHEETID holds the test's identifier in these rows. Clearing them first keeps a second
    // staging from doubling the questions.
    if (Status st =
            database().executeDirect(QStringLiteral("DELETE FROM T613READ WHERE SHEETID=?"), db, {sourceId});
        !st)
        return st.error();
    Result<QList<StoredRow>> rows =
        readRows(db,
                 QStringLiteral("SELECT * FROM T603ANSWER WHERE EXID=? AND BLOCKID NOT IN "
                                "('Info','Info1','Info2','Info3') ORDER BY ID"),
                 {sourceId});
    if (!rows) return rows.error();
    int group = 1;
    std::optional<std::array<int, 3>> previous;
    for (const StoredRow& r : *rows) {
        const std::array<int, 3> kind{wholeNumber(r.value(QStringLiteral("BLOCKTYPE"))),
                                      wholeNumber(r.value(QStringLiteral("QTYPEID"))),
                                      wholeNumber(r.value(QStringLiteral("SUBID")))};
        // The group rises at each change of kind, not for each new kind: A A B A gives 1, 1, 2, 3.
        // These are the same runs that placedSourceQuestions shuffles within.
        if (previous && *previous != kind) ++group;
        previous = kind;
        const double number = leadingNumber(r.value(QStringLiteral("BLOCKID")).toString());
        // The columns of T613READ are put to another use here: BLOCKID takes the group, BOXX and
        // BOXY both the question number, VAL the key, HOR the subject and VER the scheme.
        auto written = database().insertWithNextId(
            QStringLiteral("T613READ"), QStringLiteral("ID"), db, {}, [&](double id) {
                return database().executeDirect(
                    QStringLiteral(
                        "INSERT INTO T613READ (ID,SHEETID,BLOCKID,BOXX,BOXY,VAL,BLOCKTYPE,HOR,VER) "
                        "VALUES (?,?,?,?,?,?,?,?,?)"),
                    db,
                    {qint64(id), r.value(QStringLiteral("EXID")), QString::number(group), number, number,
                     r.value(QStringLiteral("BASICANS")), r.value(QStringLiteral("BLOCKTYPE")),
                     r.value(QStringLiteral("SUBID")), r.value(QStringLiteral("QTYPEID"))});
            });
        if (!written) return written.error();
    }
    if (!guard.commit()) return guard.error();
    return {};
}

Result<TestCopyOutcome> copyTest(const Connection& db, const TestCopyRequest& request,
                                 const Shuffler& shuffler)
{
    using Refusal = TestCopyOutcome::Refusal;
    TestCopyOutcome outcome;
    // Checked before the transaction opens, so a bad number never takes the write lock.
    if (request.newId <= 0 || request.newId > std::numeric_limits<int>::max()) {
        outcome.refusal = Refusal::InvalidNewId;
        return outcome;
    }
    // One transaction that holds the write lock from the check of the new
    // identifier to the commit: two stations cannot take the same one.
    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    {
        // The new identifier is checked first, so when it is taken and the source is missing too,
        // the refusal is NewIdExists.
        Result<bool> exists = testExists(db, request.newId);
        if (!exists) return exists.error();
        if (*exists) {
            outcome.refusal = Refusal::NewIdExists;
            return outcome;
        }
        Result<bool> source = testExists(db, request.sourceId);
        if (!source) return source.error();
        if (!*source) {
            outcome.refusal = Refusal::NoSourceTest;
            return outcome;
        }
    }

    // Header rows are read too, since the copy needs them. The list is walked twice, and both
    // walks rely on this one order.
    Result<QList<StoredRow>> keyRows =
        readRows(db, QStringLiteral("SELECT * FROM T603ANSWER WHERE EXID=? ORDER BY ID"), {request.sourceId});
    if (!keyRows) return keyRows.error();

    // The questions in ID order, their keys by question number, and where each lands.
    QList<CopyQuestion> questions;
    QHash<int, QVariant> keyOfQuestion;
    for (const StoredRow& r : *keyRows) {
        const QString blockId = r.value(QStringLiteral("BLOCKID")).toString();
        if (isHeaderRow(blockId)) continue;
        const int number = int(std::lround(leadingNumber(blockId)));
        questions.append({number, wholeNumber(r.value(QStringLiteral("SUBID"))),
                          wholeNumber(r.value(QStringLiteral("QTYPEID"))),
                          wholeNumber(r.value(QStringLiteral("BLOCKTYPE")))});
        // When a question number occurs twice, the key of the first row in ID order counts.
        if (!keyOfQuestion.contains(number))
            keyOfQuestion.insert(number, r.value(QStringLiteral("BASICANS")));
    }
    outcome.placedQuestions = placedSourceQuestions(questions, request.shuffle, shuffler);
    // The order is already settled here; the steps are reported in one go, and an unshuffled copy
    // reports none.
    if (request.shuffle && request.progress) {
        const int total = int(questions.size());
        for (int done = 0; done <= total; ++done)
            request.progress->progress(done, total, {});
    }

    // Name and date come from the source, while EXTYPE is worked out anew from the new identifier.
    if (Status st = database().executeDirect(
            QStringLiteral("INSERT INTO T605TEST (EXID,EXTYPE,EXDT,EXNAME) SELECT ?,?,EXDT,EXNAME FROM "
                           "T605TEST WHERE EXID=?"),
            db, {request.newId, testSeries(request.newId, request.seriesDigits), request.sourceId});
        !st)
        return st.error();
    // Subject rows carry over unchanged: shuffling stays within runs of one subject, so the
    // subject at each place remains the same.
    if (Status st = database().executeDirect(
            QStringLiteral("INSERT INTO T606SUBJECT (EXID,SUBID,QCOUNT,STARTQ,MAXMK,MINMK,NOTE) "
                           "SELECT ?,SUBID,QCOUNT,STARTQ,MAXMK,MINMK,NOTE FROM T606SUBJECT WHERE EXID=?"),
            db, {request.newId, request.sourceId});
        !st)
        return st.error();

    // Counts question rows only. It stays in step with placedQuestions because both walks skip
    // rows by the same isHeaderRow test.
    int questionIndex = 0;
    // The row is taken by value, so the changes below leave the rows read from the source as they
    // were.
    for (StoredRow r : *keyRows) {
        r.set(QStringLiteral("EXID"), request.newId);
        // The key is cleared on every row and filled again below for questions only, so header
        // rows of the copy carry none.
        r.set(QStringLiteral("BASICANS"), QVariant(QMetaType(QMetaType::QString)));
        if (r.value(QStringLiteral("TAGID")).isNull()) r.set(QStringLiteral("TAGID"), 0);
        if (!isHeaderRow(r.value(QStringLiteral("BLOCKID")).toString())) {
            const int source = outcome.placedQuestions[questionIndex++];
            // If source question 3 lands at place 1, the row of question 1 gets MQNO "3" and the
            // key of question 3. buildQuestionPaper later reads this MQNO to pick the document
            // row.
            r.set(QStringLiteral("MQNO"), QString::number(source));
            const QVariant key = keyOfQuestion.value(source);
            r.set(QStringLiteral("BASICANS"), key.isNull() ? QVariant(QMetaType(QMetaType::QString)) : key);
        }
        // ID is left out so that the new row does not reuse the source row's. Rows are inserted in
        // the source's ID order, the order by which other code pairs and lists them.
        if (Status st = insertRow(db, QStringLiteral("T603ANSWER"), r, {QStringLiteral("ID")}); !st)
            return st.error();
    }

    // The working rows of the source and of the copy go with the copy made.
    for (qint64 test : {request.sourceId, request.newId})
        if (Status st =
                database().executeDirect(QStringLiteral("DELETE FROM T613READ WHERE SHEETID=?"), db, {test});
            !st)
            return st.error();

    if (!guard.commit()) return guard.error();
    return outcome;
}

} // namespace vendrel::marking
