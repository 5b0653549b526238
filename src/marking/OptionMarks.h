#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vendrel::marking {

// Option-wise marks: the rows of QVALUE (ID, TESTID, SUBID, QNO, OPT,
// OPTMARK), a mark for one answer (an option letter, or several letters in
// increasing order) of one general question of a test. The report
// compilation and the result export read them.

// One line of the option-marks grid. Any part may be empty.
struct OptionMarkLine
{
    std::optional<qint64> subjectId;  // SUBID
    QString subject;                  // the subject's name (T000MASTER MSTID 600, CRIT1 0)
    std::optional<qint64> questionNo; // QNO
    QString option;
    std::optional<double> mark;
};

// The grid of a test: for each general question of the key (in key order)
// one line per option letter A, B, ... up to its number of options, with
// the first stored row of that letter; then every stored row not placed
// (combined answers, letters beyond the options, questions no longer in the
// key, second rows of one option) on a line of its own. Sorted by subject,
// then question number.
Result<std::vector<OptionMarkLine>> loadOptionMarkGrid(const Connection& db, qint64 testId);

// The general questions' numbers of a test, one a key row, in numeric order
// (the question list): a number that two key rows carry is listed twice.
// Rows whose block ID names no number (the header rows) are not listed.
Result<QList<qint64>> generalQuestionNumbers(const Connection& db, qint64 testId);

// A mark typed into the grid: empty, a number of magnitude up to 999999, or invalid.
struct GridMark
{
    enum class Kind
    {
        Empty,
        Number,
        Invalid // "INVALID VALUE!" (387); the cell gets its earlier value back
    } kind = Kind::Empty;
    double value = 0;
};
GridMark checkGridMark(const QString& text);

// The option field's key filter: the typed character in upper case when it
// may follow the text (letters of a combined answer are typed in increasing
// order, each once), nothing when it is refused.
std::optional<QChar> acceptOptionKey(const QString& currentText, QChar typed);

// Which questions a mark is added to.
enum class QuestionChoice
{
    OneQuestion, // the question chosen in the list
    Range,       // the numbers from .. to (an empty field counts as 0)
    List         // the numbers listed, separated by commas
};
struct AddMarkRequest
{
    QuestionChoice choice = QuestionChoice::OneQuestion;
    std::optional<qint64> question; // OneQuestion
    QString fromText, toText;       // Range
    QString listText;               // List
    QString optionText;
    QString markText;
};

// Why a mark cannot be added: the message's number and English text, and
// the field the focus goes to.
struct AddMarkProblem
{
    enum class Field
    {
        QuestionList,
        From,
        List,
        Option,
        Mark
    };
    int textNumber = 0;
    QString english;
    Field focus = Field::QuestionList;
};
std::optional<AddMarkProblem> checkAddMarkRequest(const AddMarkRequest& request);

// Adds the mark to the option of every chosen question of the test's
// question list: a stored row of that test, question and option takes the
// mark; otherwise one row is added per key row of that question number,
// with that row's subject. One transaction. Gives the number of questions
// chosen.
Result<int> addOptionMark(const Connection& db, qint64 testId, const AddMarkRequest& request);

// Replaces the test's rows by the grid's lines that have both an option and
// a mark, in one transaction: a failure leaves the stored rows as they were.
Status saveOptionMarks(const Connection& db, qint64 testId, const std::vector<OptionMarkLine>& lines);

// Deletes the stored rows of one line's subject, question and option.
Status deleteOptionMark(const Connection& db, qint64 testId, const OptionMarkLine& line);
// Deletes every option mark of the test.
Status deleteAllOptionMarks(const Connection& db, qint64 testId);

} // namespace vendrel::marking
