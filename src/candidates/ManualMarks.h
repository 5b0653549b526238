#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Score rows (T601DATA) typed, corrected and deleted by hand for one test,
// subject and marking scheme. The rows shown are edited in memory and reach
// the data database only on save, in one transaction, so nothing held open
// on the shared connection swallows other windows' work.
namespace vendrel::candidates {

// The test, subject and scheme the rows belong to.
struct MarksChoice
{
    qint64 testId = 0;
    qint64 subjectId = 0;
    qint64 schemeId = 0;
};

// The figures that check and compute a row: the subject's maximum mark, the
// number of questions of the subject under the scheme and the scheme's marks.
struct MarkFigures
{
    double maxMark = 0;
    double questionCount = 0;
    double plus = 0;  // QTPOS, per correct answer
    double minus = 0; // QTNEG, taken off per incorrect answer
    double bonus = 0; // QTBON, per cancelled question
};

// The number a box's text begins with ("12.5 marks" gives 12.5), 0 when it
// begins with none.
double leadingNumber(const QString& text);
// The whole cell as a number; nothing for empty text or text that is not one.
std::optional<double> cellNumber(const QString& text);
// Whether a mark typed or imported for a subject can stand: a finite number
// not above the subject's maximum. Negative marking earns marks below 0,
// and the subject's other figure, MINMK, is its cut-off: marks below either
// are marks all the same.
bool isMarkWithinMaximum(double mark, double maxMark);

struct AnswerCounts
{
    int correct = 0;     // CORR
    int incorrect = 0;   // INCORR
    int unattempted = 0; // UNATTMP
    int cancelled = 0;   // CANC
    bool operator==(const AnswerCounts&) const = default;
};

// The counts made to add up to the question count: the cancelled count
// stands, the unattempted count is the remainder, and what does not fit is
// taken from the incorrect count first and then from the correct one.
// Nothing when a count is below 0 or above the question count.
std::optional<AnswerCounts> recountAnswers(int questionCount, AnswerCounts typed);

// The mark the counts earn under the figures.
double countedMark(const AnswerCounts& counts, const MarkFigures& figures);

// The roll number a new row offers: the largest numeric STID among the score
// rows of the test (any subject and scheme) and the given pending ones,
// plus 1; "1" when there is none above 0. Roll numbers that are not numbers
// play no part.
Result<QString> nextRollNumber(const Connection& db, qint64 testId,
                               const QStringList& pendingRollNumbers = {});

// Deletes every score row of the choice.
Status deleteChoiceRows(const Connection& db, const MarksChoice& choice);

// The roll numbers (STID) of the candidates of a group (T609STUDENT.CLASS).
Result<QStringList> groupRollNumbers(const Connection& db, const QString& group);

// One row of the grid.
struct ManualMarkRow
{
    qint64 id = 0; // 0 for a row that is not stored yet
    QString rollNo;
    double mark = 0;
    AnswerCounts counts;
    QString correctList, incorrectList, leftList, cancelledList;
    int recordType = 0;
    QString remark;
    bool edited = false;

    // A row that holds nothing but the manual remark: the group loading adds
    // such rows, and saving drops them.
    bool isPlaceholder() const;
};

// Candidates shown in group mode: a row for each of them, stored or a
// placeholder. With rowsOfGroupOnly false the stored rows of candidates
// outside the group are shown too.
struct MarksGroup
{
    QStringList rollNumbers;
    bool rowsOfGroupOnly = true;
};

// The marks grid of one choice: its rows loaded once, edited here and
// written by save. Normal mode shows one empty line after the rows; typing
// into it adds a row. Entries the rules refuse leave the row unchanged and
// are reported through entryRefused.
class ManualMarksModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        RollNoColumn,
        MarkColumn,
        CorrectColumn,
        IncorrectColumn,
        UnattemptedColumn,
        CancelledColumn,
        CorrectListColumn,
        IncorrectListColumn,
        LeftListColumn,
        CancelledListColumn,
        ColumnCount
    };

    explicit ManualMarksModel(QObject* parent = nullptr);

    // Loads the rows of the choice (group mode with a group), sorted by
    // roll number as text. Any edits not saved are dropped.
    Status load(const Connection& db, const MarksChoice& choice, const std::optional<MarksGroup>& group = {});
    // Empties the grid.
    void clear();
    bool isLoaded() const { return m_loaded; }
    bool groupMode() const { return m_groupMode; }
    const MarksChoice& choice() const { return m_choice; }

    // The figures every later entry is checked and computed with.
    void setFigures(const MarkFigures& figures) { m_figures = figures; }

    // Adds a row with the next roll number and nothing else (normal mode).
    // Gives its row number.
    Result<int> addRow();
    // Writes every edit in one transaction; placeholder rows are dropped and
    // rows deleted from the grid removed. The grid then shows the stored rows.
    Status save();
    bool hasUnsavedEdits() const;

    const QList<ManualMarkRow>& markRows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

signals:
    void entryRefused(const QModelIndex& index);

private:
    bool acceptEntry(int row, int column, const QString& text);
    bool rollNumberTaken(int row, double number) const;

    Connection m_db;
    MarksChoice m_choice;
    std::optional<MarksGroup> m_group;
    MarkFigures m_figures;
    QList<ManualMarkRow> m_rows;
    QList<qint64> m_deletedIds;
    bool m_loaded = false;
    bool m_groupMode = false;
};

} // namespace vendrel::candidates
