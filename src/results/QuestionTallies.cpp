/*
 * Sorts read answers into classes against their key and keeps the running counts behind summary
 * rows, cell highlights and per-subject averages. With QuestionTallies the questions are
 * registered first, then startForm runs once per form before that form's recordClass and
 * recordOption calls, because it credits each question in advance and recordClass only corrects
 * that credit. OptionAnswerCounters gathers increments under a prefix and number, and folds them
 * into text-keyed totals when a value is read. The remaining functions keep no state between
 * calls.
 */
#include "results/QuestionTallies.h"

#include <cmath>

namespace vendrel::results {

namespace {

bool blank(const QVariant& value)
{
    return value.isNull() || value.toString().trimmed().isEmpty();
}

} // namespace

AnswerClass classifyAnswer(const QVariant& key, const QVariant& readValue)
{
    // The key is tested before the answer, so a question without a key is NoKey even when nothing
    // was read, and two blanks never compare as equal.
    if (blank(key)) return AnswerClass::NoKey;
    if (blank(readValue)) return AnswerClass::Left;
    return readValue.toString().trimmed() == key.toString().trimmed() ? AnswerClass::Right
                                                                      : AnswerClass::Wrong;
}

QString answerClassLetter(AnswerClass answerClass)
{
    switch (answerClass) {
    case AnswerClass::NoKey:
        return QStringLiteral("C");
    case AnswerClass::Left:
        return QStringLiteral("L");
    case AnswerClass::Right:
        return QStringLiteral("R");
    case AnswerClass::Wrong:
        break;
    }
    return QStringLiteral("W");
}

QList<int> rowMaximumPositions(const QList<std::optional<double>>& cells)
{
    QList<int> positions;
    // Starting at 0 with a strict comparison keeps zeros and negative values out. The cells 3,
    // empty, 5, 5 give positions 2 and 3: the first 5 replaces the list, the second joins it.
    double largest = 0;
    for (int i = 0; i < cells.size(); ++i) {
        if (!cells[i]) continue;
        if (*cells[i] > largest) {
            largest = *cells[i];
            positions = {i};
        } else if (largest > 0 && *cells[i] == largest) {
            positions << i;
        }
    }
    return positions;
}

void HighlightList::mark(int row, int column)
{
    if (!m_text.isEmpty()) m_text += QLatin1Char(';');
    m_text += QStringLiteral("%1,%2,4").arg(row).arg(column);
}

void HighlightList::markRowMaximum(int row, const QList<std::optional<double>>& cells,
                                   const QList<int>& columns)
{
    // The positions count within cells, not within the table, so columns must be at least as long
    // as cells.
    for (int at : rowMaximumPositions(cells))
        mark(row, columns.at(at));
}

QString optionLetter(int option)
{
    return QString(QChar(64 + option));
}

// The pointer leads into m_questions and holds only until the next registration, which may move
// the list's elements.
QuestionTallies::Question* QuestionTallies::find(const QString& question)
{
    const auto at = m_index.constFind(question);
    return at == m_index.constEnd() ? nullptr : &m_questions[*at];
}

void QuestionTallies::registerQuestion(const QString& question, bool hasKey, int choiceOptions)
{
    if (m_index.contains(question)) return; // a second key row of one number adds no column of its own
    Question q;
    q.number = question;
    q.hasKey = hasKey;
    q.options = qMax(0, choiceOptions);
    q.chosen.fill(0, q.options);
    // Each question adds its letters from "A" up, so m_letters stays an unbroken run: after a
    // question with 4 options, one with 5 adds only "E".
    for (int n = 1; n <= q.options; ++n)
        if (!m_letters.contains(optionLetter(n))) m_letters << optionLetter(n);
    // The index is taken before the append, when the list's size is still the position the new
    // question will get.
    m_index.insert(question, int(m_questions.size()));
    m_questions << q;
}

void QuestionTallies::startForm()
{
    // The credit for a question without a key is final, as recordClass does nothing for NoKey.
    for (Question& q : m_questions)
        ++(q.hasKey ? q.blank : q.right);
}

// Moves a keyed question out of the blank count that startForm gave it, so it may run at most once
// per question and form. After 30 forms with 20 right and 4 wrong answers, blank stands at 6; Left
// needs no step.
void QuestionTallies::recordClass(const QString& question, AnswerClass answerClass)
{
    Question* q = find(question);
    if (!q) return;
    if (answerClass == AnswerClass::Right) {
        ++q->right;
        --q->blank;
    } else if (answerClass == AnswerClass::Wrong) {
        ++q->wrong;
        --q->blank;
    }
}

void QuestionTallies::recordOption(const QString& question, const QVariant& readValue)
{
    Question* q = find(question);
    if (!q) return;
    const QString answer = readValue.toString().trimmed();
    if (answer.size() != 1) return;
    // "C" is character 67, hence option 3, counted in chosen[2]. The range check below also keeps
    // digits and other signs from indexing outside the list.
    const int option = answer.at(0).unicode() - 64;
    if (option >= 1 && option <= q->options) ++q->chosen[option - 1];
}

QList<QuestionTallies::SummaryRow> QuestionTallies::summaryRows() const
{
    QList<SummaryRow> rows;
    for (int letter = 0; letter < m_letters.size(); ++letter) {
        SummaryRow row{m_letters[letter], {}};
        const int option = m_letters[letter].at(0).unicode() - 64;
        // A letter beyond a question's own options gives an empty cell, while an option nobody
        // chose gives 0.
        for (const Question& q : m_questions)
            row.counts << (option <= q.options ? std::optional<int>(q.chosen[option - 1]) : std::nullopt);
        rows << row;
    }
    SummaryRow right{QStringLiteral("CORRECT"), {}}, wrong{QStringLiteral("INCORRECT"), {}},
        left{QStringLiteral("BLANK"), {}};
    for (const Question& q : m_questions) {
        right.counts << q.right;
        wrong.counts << q.wrong;
        left.counts << q.blank;
    }
    return rows << right << wrong << left;
}

OptionAnswerCounters::OptionAnswerCounters(const QStringList& optionLetters, const QList<int>& questions)
{
    for (const QString& letter : optionLetters)
        m_letters.insert(letter.toUpper());
    for (int question : questions) {
        for (const QString& letter : optionLetters)
            m_counts.insert(keyOf(letter, question), 0);
        for (const char* prefix : {"CORR", "INCR", "LEFT", "SCNT", "SVAL"})
            m_counts.insert(keyOf(QLatin1String(prefix), question), 0);
    }
}

QString OptionAnswerCounters::keyOf(const QString& prefix, int question)
{
    // Three digits are the minimum width: 7 with "CORR" becomes "CORR007", while 1234 keeps its
    // four digits.
    return prefix.toUpper() + QStringLiteral("%1").arg(question, 3, 10, QLatin1Char('0'));
}

void OptionAnswerCounters::add(const QString& upperPrefix, int question, double by)
{
    m_unsettled[qMakePair(upperPrefix, question)] += by;
}

// Runs before each read, so value() sees all increments so far. It is const but changes both
// hashes, which is why they are mutable.
void OptionAnswerCounters::settle() const
{
    for (auto it = m_unsettled.constBegin(); it != m_unsettled.constEnd(); ++it)
        m_counts[keyOf(it.key().first, it.key().second)] += it.value();
    // Without this the same increments would be added again at the next read.
    m_unsettled.clear();
}

void OptionAnswerCounters::countAnswer(int question, const QVariant& readValue)
{
    static const QString left = QStringLiteral("LEFT"), counted = QStringLiteral("SCNT"),
                         correct = QStringLiteral("CORR"), incorrect = QStringLiteral("INCR");
    const QString answer = readValue.toString().trimmed();
    if (answer.isEmpty()) {
        add(left, question, 1);
        return;
    }
    // Several letters, or a letter the test's marks do not use, are other answers.
    const QString upper = answer.toUpper();
    if (m_letters.contains(upper)) {
        add(upper, question, 1);
        add(counted, question, 1);
        add(correct, question, 1);
    } else {
        add(incorrect, question, 1);
    }
}

void OptionAnswerCounters::addMark(int question, double mark)
{
    static const QString valueSum = QStringLiteral("SVAL");
    add(valueSum, question, mark);
}

double OptionAnswerCounters::value(const QString& key) const
{
    settle();
    return m_counts.value(key.toUpper());
}

double OptionAnswerCounters::value(const QString& prefix, int question) const
{
    settle();
    return m_counts.value(keyOf(prefix, question));
}

double roundedHalfToEven(double value, int places)
{
    const double scale = std::pow(10.0, places);
    // With two places 0.125 becomes 12.5, then 12, giving 0.12, while 0.375 becomes 37.5, then 38,
    // giving 0.38.
    return std::nearbyint(value * scale) / scale; // the default rounding mode sends halves to even
}

SubjectDivision divisionOf(const QList<double>& markSums, const QList<double>& answerCounts)
{
    SubjectDivision division;
    double sum = 0;
    for (int i = 0; i < markSums.size(); ++i) {
        // A subject without a matching count is treated as having none, and the next line then
        // gives it 0 instead of dividing by zero.
        const double count = i < answerCounts.size() ? answerCounts[i] : 0;
        const double quotient = count > 0 ? roundedHalfToEven(markSums[i] / count, 2) : 0;
        division.perSubject << quotient;
        sum += quotient;
    }
    // The mean is taken over the rounded quotients and over all subjects, those with 0 included.
    // Mark sums 10, 7, 5 with counts 4, 3, 0 give 2.5, 2.33, 0 and a total of 4.83 / 3 = 1.61.
    division.total = markSums.isEmpty() ? 0 : roundedHalfToEven(sum / markSums.size(), 2);
    return division;
}

} // namespace vendrel::results
