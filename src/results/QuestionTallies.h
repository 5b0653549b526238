#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace vendrel::results {

// How a read answer stands against its question's key.
enum class AnswerClass
{
    NoKey, // "C": the question has no key (Null or blank)
    Left,  // "L": nothing read (Null or blank)
    Right, // "R": the answer equals the key, both without outer blanks, case counting
    Wrong  // "W": anything else, several marked options among them
};

AnswerClass classifyAnswer(const QVariant& key, const QVariant& readValue);
// "C", "L", "R" or "W".
QString answerClassLetter(AnswerClass answerClass);

// The positions of a row's cells that hold its largest value above 0, in
// order (ties all count); empty cells take no part, so a row of zeros or
// empty cells has none.
QList<int> rowMaximumPositions(const QList<std::optional<double>>& cells);

// The highlight string the workbook writer colours cells by: items
// "row,column,4" joined by ";", row the 1-based position of a table row,
// column the 0-based position of a table column.
class HighlightList
{
public:
    void mark(int row, int column);
    // Marks the maximum of a row: cells[i] lies in the table column columns[i].
    void markRowMaximum(int row, const QList<std::optional<double>>& cells, const QList<int>& columns);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The option letter of option n (1 is "A").
QString optionLetter(int option);

// The counts of the question-response summary rows: per question the right,
// wrong and blank answers over all forms and, for choice questions, how
// many forms chose each option letter. Questions are addressed by their
// number as text (BLOCKID).
class QuestionTallies
{
public:
    // A question of the table, in column order; a choice question brings its
    // option letters ("A" up to its option count), 0 for other questions.
    void registerQuestion(const QString& question, bool hasKey, int choiceOptions);
    // A new form: every keyed question counts as blank until answered, every
    // question without a key as right.
    void startForm();
    void recordClass(const QString& question, AnswerClass answerClass);
    // The answer counts for its option letter when it is exactly one letter
    // of the question's options (case counting, outer blanks dropped).
    void recordOption(const QString& question, const QVariant& readValue);

    // The distinct option letters of the choice questions, "A" upwards.
    const QStringList& optionLetters() const { return m_letters; }

    struct SummaryRow
    {
        QString label;                    // an option letter, "CORRECT", "INCORRECT" or "BLANK"
        QList<std::optional<int>> counts; // per question in column order; empty: no such option
    };
    // One row per option letter, then CORRECT, INCORRECT and BLANK.
    QList<SummaryRow> summaryRows() const;

private:
    struct Question
    {
        QString number;
        bool hasKey = false;
        int options = 0;
        int right = 0, wrong = 0, blank = 0;
        QList<int> chosen; // per option letter
    };
    Question* find(const QString& question);
    QList<Question> m_questions;
    QHash<QString, int> m_index;
    QStringList m_letters;
};

// The counters of the option-wise scores, per question number (NNN is the
// number written with at least three digits): option letter & NNN for each
// letter of the test's option list, "CORR" (answers that are one letter of
// the list), "INCR" (other answers), "LEFT" (blank), "SCNT" (as CORR) and
// "SVAL" (the sum of the option marks earned). Keys ignore case.
class OptionAnswerCounters
{
public:
    OptionAnswerCounters(const QStringList& optionLetters, const QList<int>& questions);
    // One candidate's answer to a question, counted once.
    void countAnswer(int question, const QVariant& readValue);
    void addMark(int question, double mark);
    // The counter of a key ("CORR007"); 0 for a key there is none of.
    double value(const QString& key) const;
    double value(const QString& prefix, int question) const;

private:
    static QString keyOf(const QString& prefix, int question);
    // Counts as they come (prefix in upper case, question): the key texts
    // are made once per counter when a value is asked for, not once per
    // answer of a million.
    void add(const QString& upperPrefix, int question, double by);
    void settle() const;
    QSet<QString> m_letters; // upper case
    mutable QHash<QString, double> m_counts;
    mutable QHash<QPair<QString, int>, double> m_unsettled;
};

// The "DIVISION" row of the option-wise scores: per subject the marks
// earned per counted answer (0 for a subject without counted answers) and
// the mean of those; all rounded to two places, halves to even.
struct SubjectDivision
{
    QList<double> perSubject;
    double total = 0;
};
SubjectDivision divisionOf(const QList<double>& markSums, const QList<double>& answerCounts);

// Rounds to the given places, a half going to the even neighbour.
double roundedHalfToEven(double value, int places);

} // namespace vendrel::results
