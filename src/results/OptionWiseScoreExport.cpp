#include "results/OptionWiseScoreExport.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/Errors.h"
#include "platform/db/SqlDialect.h"
#include "reports/AnalysisData.h"
#include "results/ExportColumnErrors.h"
#include "results/QuestionTallies.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace vendrel::results {

namespace {

struct Question
{
    int number = 0;
    int answerColumn = 0;   // "Q<n>"; its mark column "Q<n>MK" follows
    int subjectColumn = -1; // none for a question without a subject name
};

// One row of the option-wise search: a candidate's answer beside one
// option-mark row of the question. Candidates and options are numbered by
// their distinct texts, so that four million rows sort by numbers.
struct SearchRow
{
    int candidate = 0; // into the distinct candidate identifiers
    int question = 0;
    int option = 0; // into the distinct options
    int at = 0;     // the search's order, which ties keep
};

// The distinct texts of a column and each one's place when they are sorted
// ignoring case (texts equal but for case share a place).
class TextNumbers
{
public:
    int numberOf(const QString& text)
    {
        const auto it = m_numbers.constFind(text);
        if (it != m_numbers.constEnd()) return *it;
        const int number = int(m_texts.size());
        m_numbers.insert(text, number);
        m_texts << text;
        return number;
    }
    const QString& text(int number) const { return m_texts[number]; }

    // The sort place of each number.
    std::vector<int> places() const
    {
        std::vector<int> order(size_t(m_texts.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return m_texts[a].compare(m_texts[b], Qt::CaseInsensitive) < 0; });
        std::vector<int> place(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const bool sameAsBefore =
                i > 0 && m_texts[order[i]].compare(m_texts[order[i - 1]], Qt::CaseInsensitive) == 0;
            place[size_t(order[i])] = sameAsBefore ? place[size_t(order[i - 1])] : int(i);
        }
        return place;
    }

private:
    QHash<QString, int> m_numbers;
    QStringList m_texts;
};

double numberOf(const QVariant& value)
{
    return SqlDialect::leadingNumberSkippingBlanks(value.toString());
}

// The table under construction, addressed by column position.
class OptionWiseTable
{
public:
    Status addColumn(const QString& name, FieldType type, int size)
    {
        if (m_names.contains(name, Qt::CaseInsensitive)) return columnAlreadyInTable(name);
        m_names << name;
        m_fields << RecordsetField{name, type, size, true};
        return {};
    }
    int columnCount() const { return int(m_fields.size()); }
    void open() { rows = Recordset::inMemory(m_fields); }

    void addRow(const QVariant& id, const QVariant& name)
    {
        rows.addNew();
        rows.setValue(0, id);
        rows.setValue(1, name);
    }
    void add(int column, double by) { rows.setValue(column, rows.value(column).toDouble() + by); }

    Recordset rows;

private:
    QStringList m_names;
    QList<RecordsetField> m_fields;
};

} // namespace

Result<QuestionLevelTable> optionWiseScoreTable(const Connection& db, const Recordset& search,
                                                const QList<qint64>& tests, const QStringList& captions,
                                                ProgressObserver& progress)
{
    if (!search.isOpen() || search.recordCount() < 1) return QuestionLevelTable();
    if (tests.isEmpty())
        return QuestionLevelTable::refused(languageText(343, QStringLiteral("Select Test First!")));
    // The first ticked test shapes the table; the answers of the others
    // would overwrite its candidates' answers question by question, so
    // they are left out.
    const qint64 test = tests.first();
    // The bar is set over the search's rows and left at 0: the writer moves
    // it when the table is written.
    progress.progress(0, search.recordCount(), {});

    auto questionRows = database().query(
        QStringLiteral(
            "SELECT A.BLOCKID, S.NAME FROM T603ANSWER A LEFT JOIN (SELECT ID, NAME FROM T000MASTER "
            "WHERE MSTID=600 AND CRIT1=0) S ON A.SUBID=S.ID WHERE A.EXID=? ORDER BY A.ID"),
        db, {test});
    if (!questionRows) return questionRows.error();
    auto optionRows = database().query(
        QStringLiteral("SELECT OPT FROM QVALUE WHERE TESTID=? GROUP BY OPT ORDER BY OPT"), db, {test});
    if (!optionRows) return optionRows.error();
    QStringList letters;
    for (; !optionRows->eof(); optionRows->moveNext()) {
        const QString letter = optionRows->value(0).toString().trimmed();
        if (!letter.isEmpty() && !letters.contains(letter)) letters << letter;
    }

    OptionWiseTable table;
    const auto caption = [&](int i, const char* fallback) {
        return captions.size() > i && !captions[i].isEmpty() ? captions[i] : QString::fromLatin1(fallback);
    };
    if (Status s = table.addColumn(caption(0, "CANDIDATE ID"), FieldType::VarWChar, 50); !s) return s.error();
    if (Status s = table.addColumn(caption(1, "CANDIDATE NAME"), FieldType::VarWChar, 50); !s)
        return s.error();
    QList<Question> questions;
    // A search row's answer goes to the column "Q" followed by its question
    // number: the question whose key row names it so ("7", not "007").
    QHash<int, int> questionOf;
    QStringList subjects;
    QList<QString> subjectOfQuestion;
    for (; !questionRows->eof(); questionRows->moveNext()) {
        const QString blockId = questionRows->value(0).toString().trimmed();
        const int number = int(SqlDialect::leadingNumberSkippingBlanks(blockId));
        if (number == 0) continue;
        Question q{number, table.columnCount()};
        for (const QString& name :
             {QStringLiteral("Q") + blockId, QStringLiteral("Q") + blockId + QStringLiteral("MK")})
            if (Status s = table.addColumn(
                    name, name.endsWith(QLatin1String("MK")) ? FieldType::Double : FieldType::VarWChar,
                    name.endsWith(QLatin1String("MK")) ? 8 : 50);
                !s)
                return s.error();
        const QString subject = questionRows->value(1).toString().trimmed();
        if (!subject.isEmpty() && !subjects.contains(subject)) subjects << subject;
        subjectOfQuestion << subject;
        if (blockId == QString::number(number) && !questionOf.contains(number))
            questionOf.insert(number, int(questions.size()));
        questions << q;
    }
    const int firstSubject = table.columnCount();
    for (const QString& subject : subjects)
        if (Status s = table.addColumn(subject, FieldType::Double, 8); !s) return s.error();
    const int total = table.columnCount();
    if (Status s = table.addColumn(QStringLiteral("TOTAL"), FieldType::Double, 8); !s) return s.error();
    QList<int> numbers, answerColumns, markColumns;
    for (int i = 0; i < questions.size(); ++i) {
        if (!subjectOfQuestion[i].isEmpty())
            questions[i].subjectColumn = firstSubject + int(subjects.indexOf(subjectOfQuestion[i]));
        numbers << questions[i].number;
        answerColumns << questions[i].answerColumn;
        markColumns << questions[i].answerColumn + 1;
    }
    table.open();
    Recordset& out = table.rows;

    // Candidate rows: each candidate's answer to a question is counted once,
    // however many option-mark rows the search gives it.
    OptionAnswerCounters counters(letters, numbers);
    Recordset rows = search.clone();
    const int fields[] = {
        rows.fieldIndex(QStringLiteral("A.EXID")),  rows.fieldIndex(QStringLiteral("FRMID")),
        rows.fieldIndex(QStringLiteral("ST.NAME")), rows.fieldIndex(QStringLiteral("QNO")),
        rows.fieldIndex(QStringLiteral("OPT")),     rows.fieldIndex(QStringLiteral("OPTMARK")),
        rows.fieldIndex(QStringLiteral("READVAL"))};
    for (int f : fields)
        if (f < 0)
            return Error(-1, QStringLiteral("The search is not an option-wise question-response search."));
    const auto [exid, stid, stname, qno, opt, optmark, readval] = fields;
    // The search lists by question: taken once, in candidate order.
    std::vector<SearchRow> answers;
    answers.reserve(size_t(rows.recordCount()));
    TextNumbers candidates, options;
    QVariantList names, marks, reads;
    marks.reserve(rows.recordCount());
    reads.reserve(rows.recordCount());
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        if (rows.value(exid).toLongLong() != test) continue;
        const int candidate = candidates.numberOf(rows.value(stid).toString());
        if (candidate == names.size()) names << rows.value(stname);
        marks << rows.value(optmark);
        reads << rows.value(readval);
        answers.push_back({candidate, rows.value(qno).toInt(),
                           options.numberOf(rows.value(opt).toString().trimmed()), int(answers.size())});
    }
    const std::vector<int> candidatePlace = candidates.places();
    const std::vector<int> optionPlace = options.places();
    std::sort(answers.begin(), answers.end(), [&](const SearchRow& a, const SearchRow& b) {
        if (a.candidate != b.candidate) {
            const int x = candidatePlace[size_t(a.candidate)], y = candidatePlace[size_t(b.candidate)];
            if (x != y) return x < y;
        }
        if (a.question != b.question) return a.question < b.question;
        if (a.option != b.option) {
            const int x = optionPlace[size_t(a.option)], y = optionPlace[size_t(b.option)];
            if (x != y) return x < y;
        }
        return a.at < b.at;
    });
    const int count = int(answers.size());
    int previousQuestion = 0;
    for (int n = 0; n < count; ++n) {
        const SearchRow& a = answers[size_t(n)];
        const QVariant& read = reads[a.at];
        const QString& option = options.text(a.option);
        if (n == 0 || a.candidate != answers[size_t(n - 1)].candidate) {
            table.addRow(candidates.text(a.candidate), names[a.candidate]);
            out.setValue(total, 0.0);
            for (int c = firstSubject; c < total; ++c)
                out.setValue(c, 0.0);
            previousQuestion = 0;
        }
        // A question without option marks is listed with no option.
        if (option.isEmpty()) continue;
        // A question number without its column (the key row names it with
        // leading zeros, or not at all) stops the table like any other
        // failure of the export.
        const auto at = questionOf.constFind(a.question);
        if (at == questionOf.constEnd()) return errors::itemNotFound(QStringLiteral("Q%1").arg(a.question));
        const Question& q = questions[*at];
        if (q.number != previousQuestion) {
            counters.countAnswer(q.number, read);
            if (!read.isNull()) out.setValue(q.answerColumn, read.toString().trimmed());
        }
        previousQuestion = q.number;
        if (read.isNull() || option != read.toString().trimmed()) continue;
        const double mark = numberOf(marks[a.at]);
        out.setValue(q.answerColumn + 1, mark);
        table.add(total, mark);
        counters.addMark(q.number, mark);
        if (q.subjectColumn >= 0) table.add(q.subjectColumn, mark);
    }

    // Counting rows: per question a count, per subject and in all their sums.
    HighlightList highlights;
    const auto countingRow = [&](const QString& label, const std::function<double(int)>& valueOf,
                                 const QList<int>& targets, bool asText) {
        const int row = out.recordCount() + 1;
        table.addRow(QStringLiteral("-"), label);
        out.setValue(total, 0.0);
        QList<std::optional<double>> cells;
        for (int i = 0; i < questions.size(); ++i) {
            const double value = valueOf(i);
            out.setValue(targets[i], asText ? QVariant(QString::number(value)) : QVariant(value));
            cells << value;
            if (questions[i].subjectColumn >= 0) table.add(questions[i].subjectColumn, value);
            table.add(total, value);
        }
        highlights.markRowMaximum(row, cells, targets);
    };
    for (const QString& letter : letters)
        countingRow(
            letter, [&](int i) { return counters.value(letter, numbers[i]); }, answerColumns, true);
    for (const auto& [label, prefix] : {std::pair{"CORRECT", "CORR"}, std::pair{"INCORRECT", "INCR"},
                                        std::pair{"BLANK", "LEFT"}, std::pair{"COUNT SUM", "SCNT"}})
        countingRow(
            QLatin1String(label), [&](int i) { return counters.value(QLatin1String(prefix), numbers[i]); },
            answerColumns, true);
    QList<double> answerCounts, markSums;
    for (int c = firstSubject; c < total; ++c)
        answerCounts << out.value(c).toDouble();
    countingRow(
        QStringLiteral("VALUE SUM"),
        [&](int i) { return counters.value(QStringLiteral("SVAL"), numbers[i]); }, markColumns, false);
    for (int c = firstSubject; c < total; ++c)
        markSums << out.value(c).toDouble();
    const SubjectDivision division = divisionOf(markSums, answerCounts);
    table.addRow(QStringLiteral("-"), QStringLiteral("DIVISION"));
    for (int i = 0; i < division.perSubject.size(); ++i)
        out.setValue(firstSubject + i, division.perSubject[i]);
    out.setValue(total, division.total);
    if (Status s = out.updateBatch(); !s) return s.error();
    out.moveFirst();

    QuestionLevelTable built;
    built.ending = QuestionLevelTable::Ending::Table;
    built.rows = out;
    QStringList ids;
    for (qint64 t : tests)
        ids << QString::number(t);
    built.title = QStringLiteral("OPTION WISE SCORES(%1)").arg(ids.join(QLatin1Char(',')));
    built.highlights = highlights.text();
    return built;
}

} // namespace vendrel::results
