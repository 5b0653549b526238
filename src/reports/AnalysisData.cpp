/*
 * Gathers what the reports work on and gives it a uniform shape. Value data passes through three
 * steps: findValueDatabases() pairs each test with its file, distinctFiles() collects the tests
 * that share a file, and readValueRows() opens each file once and reads the rows of those tests.
 * Key questions and other sources are queried from the connection passed in. memoryRecordset()
 * goes the opposite way and turns lists built in memory into a recordset with the value types a
 * database would give. Technical failures travel as errors, messages for the user in an
 * AnalysisResult.
 */
#include "reports/AnalysisData.h"

#include "core/Database.h"
#include "core/TestSheet.h"
#include "core/TextPool.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/db/BoundLists.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reports/ResultOptionMarks.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace vendrel::reports {

// Stops at the first test without a file and names it in missingTest; the lists then hold only the
// tests before it.
Result<ValueDatabases> findValueDatabases(const Connection& db, const QString& dataFolder,
                                          const QList<qint64>& testIds)
{
    ValueDatabases found;
    // The value-data union of the analyses and of the topic-wise score
    // export looks a test without key rows up under the sheet of the test
    // before it (0 for the first); everywhere else such a test has no sheet.
    qint64 sheetId = 0;
    // The order of testIds matters because sheetId is carried along. If test 10 has sheet 3 and
    // test 11 has none, 11 is looked up under 3 when it follows 10, but under 0 when it comes
    // first.
    for (qint64 testId : testIds) {
        const auto sheet = sheetOfTest(db, testId);
        if (!sheet) return sheet.error();
        if (sheet->has_value()) sheetId = **sheet;
        const QString file = testValueDatabaseFile(dataFolder, sheetId, testId);
        if (file.isEmpty()) {
            found.missingTest = testId;
            return found;
        }
        // The two lists grow together: index i means the same test in both, and distinctFiles()
        // depends on it.
        found.testIds.append(testId);
        found.files.append(file);
    }
    return found;
}

// On false the caller should end the analysis with the message now set in ended.
bool requireTickedTest(const QList<qint64>& testIds, AnalysisResult& ended)
{
    if (!testIds.isEmpty()) return true;
    ended.message = SearchMessage{343, QStringLiteral("Select Test First!")};
    return false;
}

// A missing file is not an error here: the result is an empty ValueDatabases, and only ended tells
// the caller that the analysis is over. For test 12 the detail reads " [12]!".
Result<ValueDatabases> findEveryValueDatabase(const Connection& db, const QString& dataFolder,
                                              const QList<qint64>& testIds, const SearchMessage& missing,
                                              AnalysisResult& ended)
{
    auto files = findValueDatabases(db, dataFolder, testIds);
    if (!files) return files.error();
    if (files->missingTest) {
        ended.message = missing;
        ended.messageDetail = QStringLiteral(" [%1]!").arg(*files->missingTest);
        return ValueDatabases{};
    }
    return files;
}

// Files appear in the order of their first use. Files A, B, A for tests 1, 2, 3 give A with 1 and
// 3, then B with 2.
std::vector<std::pair<QString, QList<qint64>>> ValueDatabases::distinctFiles() const
{
    std::vector<std::pair<QString, QList<qint64>>> out;
    // Holds positions in out rather than pointers, because the vector may move its elements as it
    // grows.
    QHash<QString, size_t> at;
    for (qsizetype i = 0; i < files.size(); ++i) {
        auto found = at.constFind(files[i]);
        if (found == at.constEnd()) {
            // The size is taken before push_back, so it is the index the new entry is about to
            // get.
            found = at.insert(files[i], out.size());
            out.push_back({files[i], {}});
        }
        out[*found].second.append(testIds[i]);
    }
    return out;
}

Result<Connection> openValueDatabase(const QString& file)
{
    QString error;
    Connection values = Connection::openSqlite(file, &error, false, false);
    if (!values.isOpen())
        return Error(-1, QStringLiteral("The value database %1 cannot be opened: %2").arg(file, error));
    return values;
}

// Rows follow file by file. The query has no ORDER BY, so callers cannot count on an order within
// a file. A failure in one file discards the rows of all.
Result<std::vector<ValueRow>> readValueRows(const ValueDatabases& files, HeaderRows headers)
{
    std::vector<ValueRow> rows;
    for (const auto& [file, testsOfFile] : files.distinctFiles()) {
        auto opened = openValueDatabase(file);
        if (!opened) return opened.error();
        Connection& values = *opened;
        // Declared outside the inner block to outlive it. That block ends the life of the
        // statement before the connection is closed.
        Status status;
        {
            // Value databases of older readers have no block names.
            Status checked;
            // A NULL selected in place of the missing column keeps the column positions equal, so
            // the loop reads both kinds of file alike.
            const bool blockNames =
                database().columnExists(QStringLiteral("TBLDATA"), QStringLiteral("BLKNM"), values, &checked);
            // Straight through the engine: a million rows through the
            // driver's values take many times as long.
            BulkStatement q(
                values,
                QStringLiteral(
                    "SELECT FRMID, STN, STS, C1N, C2S, C3S, READVAL, %1 FROM TBLDATA WHERE C1N IN (%2)")
                    .arg(blockNames ? QStringLiteral("BLKNM") : QStringLiteral("NULL"),
                         placeholders(testsOfFile.size())));
            TextPool plain(false), trimmed(true);
            // Remembers the answer for each question text, so the number is parsed once per
            // distinct text and not once per row.
            QHash<QString, bool> headerQuestion;
            status = q.start(boundValues(testsOfFile));
            while (status && q.next()) {
                ValueRow r;
                // Read ahead of the other columns, so a skipped header row costs nothing more. A
                // header is a question whose leading number is 0: "Info" is one, "12" is not.
                r.question = trimmed.text(q.utf8(2));
                if (headers == HeaderRows::Skip) {
                    auto header = headerQuestion.constFind(r.question);
                    if (header == headerQuestion.constEnd())
                        header = headerQuestion.insert(
                            r.question, SqlDialect::leadingNumberSkippingBlanks(r.question) == 0);
                    if (*header) continue;
                }
                r.candidateId = plain.text(q.utf8(0));
                r.duplicate = int(q.number(1));
                r.testId = q.number(3);
                r.code = trimmed.text(q.utf8(4));
                r.marks = plain.text(q.utf8(5));
                r.readValue = plain.text(q.utf8(6));
                r.blockName = trimmed.text(q.utf8(7));
                rows.push_back(std::move(r));
            }
            // The loop ends in the same way after the last row and after a failure, so the
            // statement is asked which it was. An error from the start is kept.
            if (status) status = q.failure();
        }
        values.close();
        if (!status) return status.error();
    }
    return rows;
}

// The order by ID is part of the result: KeyQuestionIndex keeps the first of several rows for the
// same test and question.
Result<std::vector<KeyQuestion>> readKeyQuestions(const Connection& db, const QList<qint64>& testIds)
{
    std::vector<KeyQuestion> questions;
    if (testIds.isEmpty()) return questions;
    auto q = database().query(
        QStringLiteral(
            "SELECT EXID, SHEETID, SUBID, BLOCKID, MQNO FROM T603ANSWER WHERE EXID IN (%1) ORDER BY ID")
            .arg(placeholders(testIds.size())),
        db, boundValues(testIds));
    if (!q) return q.error();
    for (; !q->eof(); q->moveNext()) {
        KeyQuestion k;
        k.testId = q->value(0).toLongLong();
        k.sheetId = q->value(1).toLongLong();
        k.subjectId = q->value(2).toLongLong();
        k.sheetQuestion = int(SqlDialect::leadingNumberSkippingBlanks(q->value(3).toString()));
        if (k.sheetQuestion == 0) continue; // identifier blocks
        k.masterText = q->value(4).toString().trimmed();
        // Block "7" with MQNO "12" is question 7 on the sheet and 12 in the master. With a Null or
        // blank MQNO both are 7.
        k.masterQuestion = q->value(4).isNull() || k.masterText.isEmpty()
                               ? k.sheetQuestion
                               : int(SqlDialect::leadingNumberSkippingBlanks(k.masterText));
        questions.push_back(k);
    }
    return questions;
}

// The questions are copied into the index, so the list may be released afterwards. For duplicates
// the first one stays.
KeyQuestionIndex::KeyQuestionIndex(const std::vector<KeyQuestion>& questions)
{
    for (const KeyQuestion& k : questions)
        if (!m_byTestAndNumber.contains({k.testId, k.sheetQuestion}))
            m_byTestAndNumber.insert({k.testId, k.sheetQuestion}, k);
}

// Takes the question as text and compares its leading number. The pointer leads into the index
// itself and is valid only as long as the index lives unchanged; an unknown question gives null.
const KeyQuestion* KeyQuestionIndex::find(qint64 testId, const QString& sheetQuestion) const
{
    const auto it =
        m_byTestAndNumber.constFind({testId, int(SqlDialect::leadingNumberSkippingBlanks(sheetQuestion))});
    return it == m_byTestAndNumber.constEnd() ? nullptr : &*it;
}

// A value that cannot be read as a date comes back as stored, so nothing is lost from the listing.
QVariant dateValue(const QVariant& stored)
{
    if (stored.isNull()) return stored;
    const int type = stored.typeId();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) return stored;
    const QDateTime when = stored.toDateTime();
    return when.isValid() ? QVariant(when) : stored;
}

Result<SourceRows> readSource(const Connection& db, const QString& sql, const QVariantList& params)
{
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    SourceRows source;
    // Named as the tables declare them, whatever case the engine hands out.
    for (const QString& name : rs->fieldNames())
        source.names.append(name.toUpper());
    // EXDT counts as a date by its name, even where the engine reports another type for it.
    QList<int> dates;
    for (int i = 0; i < rs->fieldCount(); ++i)
        if (rs->field(i).type == FieldType::Date ||
            source.names[i].compare(QLatin1String("EXDT"), Qt::CaseInsensitive) == 0)
            dates.append(i);
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList row;
        row.reserve(rs->fieldCount());
        for (int i = 0; i < rs->fieldCount(); ++i)
            row.append(dates.contains(i) ? dateValue(rs->value(i)) : rs->value(i));
        source.rows.push_back(std::move(row));
    }
    return source;
}

// Tables A (EXID, NAME) and B (EXID) give "A.EXID", "NAME" and "B.EXID". All names are counted
// first, because the first use of a repeated name needs its letter too. A source with an empty
// letter keeps plain names.
QStringList qualifiedNames(const std::vector<std::pair<QString, QStringList>>& sources)
{
    QHash<QString, int> uses;
    for (const auto& source : sources)
        for (const QString& name : source.second)
            ++uses[name.toUpper()];
    QStringList names;
    for (const auto& [letter, columns] : sources)
        for (const QString& name : columns)
            names.append(!letter.isEmpty() && uses.value(name.toUpper()) > 1
                             ? letter + QLatin1Char('.') + name
                             : name);
    return names;
}

namespace {

// A value as a table of untyped columns holds it: whole numbers and truth
// values as 64-bit integers, fractions as doubles, bytes as they are, every
// other value (dates and times too) as its text; an empty text's Null is Null.
// The reports read a listing built here as they read one from a database.
void storeAsTableHolds(QVariant& v)
{
    const int type = v.typeId();
    // A variant can hold a null text or null bytes without being null itself, so both are asked
    // directly.
    if (v.isNull() || (type == QMetaType::QString && v.toString().isNull()) ||
        (type == QMetaType::QByteArray && v.toByteArray().isNull())) {
        v = QVariant(QMetaType::fromType<QString>());
        return;
    }
    switch (type) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        v = QVariant(v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        v = QVariant(v.toDouble());
        return;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return;
    default:
        v = QVariant(v.toString());
    }
}

Result<Recordset> fillMemoryRecordset(const QStringList& columns, std::vector<QVariantList>&& rows,
                                      const ProgressObserver* stop)
{
    QSet<QString> seen;
    QStringList declared;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        // Columns named after their table ("O.EXID") stand as they are.
        static const QRegularExpression qualified(QStringLiteral("^[A-Za-z0-9_]+\\.[A-Za-z0-9_]+$"));
        if (!qualified.match(columns[c]).hasMatch() && SqlDialect::ident(columns[c]).isEmpty())
            return Error(-1, QStringLiteral("A column cannot be named \"%1\".").arg(columns[c]));
        // Names are compared in capitals, so "exid" and "EXID" clash.
        if (seen.contains(columns[c].toUpper()))
            return Error(-1, QStringLiteral("duplicate column name: %1").arg(columns[c]));
        seen.insert(columns[c].toUpper());
        // A column of dates is declared so, though its values are held as
        // texts like every date a database hands out.
        bool dates = false;
        // The first value present decides; a column with none stays undeclared.
        for (const QVariantList& row : rows)
            if (c < row.size() && !row[c].isNull()) {
                const int type = row[c].typeId();
                dates = type == QMetaType::QDate || type == QMetaType::QDateTime;
                break;
            }
        declared << (dates ? QStringLiteral("DATETIME") : QString());
    }
    // Must come after the loop above: storeAsTableHolds() turns dates into texts, and the columns
    // of dates could then no longer be recognized.
    for (size_t i = 0; i < rows.size(); ++i) {
        // A stop returns an empty recordset without an error, so the caller has to ask the
        // observer to tell it from an empty listing.
        if (stop && i % StopCheckInterval == 0 && stop->stopRequested()) return Recordset();
        QVariantList& row = rows[i];
        // A short row is filled up with empty values, which become Null; surplus values are
        // dropped.
        row.resize(columns.size());
        for (QVariant& v : row)
            storeAsTableHolds(v);
    }
    return Recordset::ofRows(columns, std::move(rows), declared);
}

} // namespace

Result<Recordset> memoryRecordset(const QStringList& columns, const std::vector<QVariantList>& rows,
                                  const ProgressObserver* stop)
{
    // The lists share their values with the caller's until a value is
    // changed to the form the table holds.
    return fillMemoryRecordset(columns, std::vector<QVariantList>(rows), stop);
}

// Converts the caller's own rows in place and spares the copy of the list. The rows are used up
// afterwards, even when a stop or an error ends the work early.
Result<Recordset> memoryRecordset(const QStringList& columns, std::vector<QVariantList>&& rows,
                                  const ProgressObserver* stop)
{
    return fillMemoryRecordset(columns, std::move(rows), stop);
}

} // namespace vendrel::reports
