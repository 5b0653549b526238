/*
 * Score rows of one test, subject and scheme are read from T601DATA into a list, changed there
 * cell by cell and written back together. load fills the list and keeps the connection, choice and
 * group; addRow, setData and removeRows change the list and the identifiers waiting for deletion;
 * save replays both on the database and then calls load again. A typed cell goes from setData to
 * acceptEntry, which works on a copy of the row and stores it only once its checks have passed. A
 * typed count sets the mark, while a typed mark clears the counts. setFigures has to come before
 * typing, because the maximum mark and question count start at 0.
 */
#include "candidates/ManualMarks.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "scoring/ScoreCalculation.h"
#include "scoring/ScoreRows.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vendrel::candidates {

namespace {

// New rows and group placeholders carry this remark, and isPlaceholder compares against it, so the
// list of remarks must not be empty.
const QString ManualEntryRemark = scoring::manualMarkRemarks().at(0);

// The leading space lets this be appended directly to a statement. Its three placeholders are
// filled by choiceParams, so the order of the two must change together.
const QString ChoiceCondition = QStringLiteral(" WHERE EXID=? AND SUBID=? AND QTYPEID=?");

QVariantList choiceParams(const MarksChoice& choice)
{
    return {choice.testId, choice.subjectId, choice.schemeId};
}

// A whole count as typed: the nearest whole number, halves to the even one.
int wholeCount(double value)
{
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return int(std::nearbyint(value));
}

// Roll numbers are compared by value, so "007" and "7" count as the same number.
std::optional<double> numericRollNo(const QString& rollNo)
{
    return cellNumber(rollNo);
}

} // namespace

double leadingNumber(const QString& text)
{
    // The exponent is matched only when digits follow it, so "3e" gives 3 while "3e2x" gives 300.
    static const QRegularExpression number(QStringLiteral(R"(^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

std::optional<double> cellNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool isMarkWithinMaximum(double mark, double maxMark)
{
    return std::isfinite(mark) && mark <= maxMark;
}

// With 100 questions, 70 correct, 40 incorrect and 5 cancelled, the remainder is -15, so incorrect
// drops to 25 and unattempted becomes 0. With 95 correct, 3 incorrect and 10 cancelled, the
// remainder is -8, incorrect falls to -5, and correct ends at 90 with incorrect at 0.
std::optional<AnswerCounts> recountAnswers(int questionCount, AnswerCounts typed)
{
    // The typed unattempted count is checked for range as well, although the remainder then
    // replaces it.
    for (int count : {typed.correct, typed.incorrect, typed.unattempted, typed.cancelled})
        if (count < 0 || count > questionCount) return std::nullopt;
    AnswerCounts counts = typed;
    counts.unattempted = questionCount - counts.correct - counts.incorrect - counts.cancelled;
    if (counts.unattempted < 0) {
        counts.incorrect += counts.unattempted;
        counts.unattempted = 0;
    }
    // Correct now becomes the question count less the cancelled count, which the range check above
    // keeps from going below 0.
    if (counts.incorrect < 0) {
        counts.correct += counts.incorrect;
        counts.incorrect = 0;
    }
    return counts;
}

// With 4 per correct, 1 off per incorrect and 4 per cancelled, counts of 30, 10 and 2 give 120 -
// 10 + 8 = 118. Unattempted questions earn nothing.
double countedMark(const AnswerCounts& counts, const MarkFigures& figures)
{
    return counts.correct * figures.plus - counts.incorrect * figures.minus +
           counts.cancelled * figures.bonus;
}

Result<QString> nextRollNumber(const Connection& db, qint64 testId, const QStringList& pendingRollNumbers)
{
    auto rs = database().query(QStringLiteral("SELECT STID FROM T601DATA WHERE EXID=?"), db, {testId});
    if (!rs) return rs.error();
    QStringList rollNumbers = pendingRollNumbers;
    for (; !rs->eof(); rs->moveNext())
        rollNumbers << rs->value(0).toString();
    // Starting from 0 means negative roll numbers have no effect on the result.
    double largest = 0;
    for (const QString& rollNo : rollNumbers)
        if (const auto number = numericRollNo(rollNo)) largest = std::max(largest, *number);
    // "101", "A7" and "104.5" give 105, since the fraction is cut before 1 is added. Fixed
    // notation without decimals keeps large numbers from turning into exponent form.
    return QString::number(std::floor(largest) + 1, 'f', 0);
}

// This goes straight to the database and touches no model, so a grid already showing the choice
// keeps its rows until it is loaded again.
Status deleteChoiceRows(const Connection& db, const MarksChoice& choice)
{
    return database().execute(QStringLiteral("DELETE FROM T601DATA") + ChoiceCondition, db,
                              choiceParams(choice));
}

// The numbers come in the order of the ID column. A group without candidates gives an empty list,
// not an error.
Result<QStringList> groupRollNumbers(const Connection& db, const QString& group)
{
    auto rs = database().query(QStringLiteral("SELECT STID FROM T609STUDENT WHERE CLASS=? ORDER BY ID"), db,
                               {group});
    if (!rs) return rs.error();
    QStringList rollNumbers;
    for (; !rs->eof(); rs->moveNext())
        rollNumbers << rs->value(0).toString();
    return rollNumbers;
}

// The test looks at the content and not at the identifier, so a stored row can match too, and save
// then deletes it. The question lists play no part.
bool ManualMarkRow::isPlaceholder() const
{
    return mark == 0 && counts == AnswerCounts{} &&
           remark.compare(ManualEntryRemark, Qt::CaseInsensitive) == 0;
}

ManualMarksModel::ManualMarksModel(QObject* parent) : QAbstractTableModel(parent) {}

// Everything is gathered in a local list first, so a failed query leaves the grid and its unsaved
// edits as they were.
Status ManualMarksModel::load(const Connection& db, const MarksChoice& choice,
                              const std::optional<MarksGroup>& group)
{
    // LEFT is an SQL keyword and has to be quoted as a column name. The reads below go by
    // position, so they must follow the order of this column list.
    auto rs = database().query(QStringLiteral("SELECT ID, STID, MARK, CORR, INCORR, UNATTMP, CANC, CORRECT, "
                                              "INCORRECT, %1, CANCLED, RECTYPID, REMARK FROM T601DATA")
                                       .arg(SqlDialect::ident(QStringLiteral("LEFT"))) +
                                   ChoiceCondition + QStringLiteral(" ORDER BY ID"),
                               db, choiceParams(choice));
    if (!rs) return rs.error();
    QList<ManualMarkRow> rows;
    for (; !rs->eof(); rs->moveNext()) {
        ManualMarkRow row;
        row.id = rs->value(0).toLongLong();
        row.rollNo = rs->value(1).toString();
        if (group && group->rowsOfGroupOnly && !group->rollNumbers.contains(row.rollNo)) continue;
        row.mark = rs->value(2).toDouble();
        row.counts = {rs->value(3).toInt(), rs->value(4).toInt(), rs->value(5).toInt(), rs->value(6).toInt()};
        row.correctList = rs->value(7).toString();
        row.incorrectList = rs->value(8).toString();
        row.leftList = rs->value(9).toString();
        row.cancelledList = rs->value(10).toString();
        row.recordType = rs->value(11).toInt();
        row.remark = rs->value(12).toString();
        rows << row;
    }
    if (group) {
        for (const QString& rollNo : group->rollNumbers) {
            // The search also covers placeholders added in earlier rounds, so a roll number listed
            // twice in the group gets one row.
            const bool stored = std::any_of(rows.begin(), rows.end(),
                                            [&](const ManualMarkRow& row) { return row.rollNo == rollNo; });
            if (stored) continue;
            ManualMarkRow placeholder;
            placeholder.rollNo = rollNo;
            placeholder.remark = ManualEntryRemark;
            rows << placeholder;
        }
    }
    // The order is that of text, so "10" comes before "9". A stable sort keeps stored rows with
    // equal roll numbers in ID order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ManualMarkRow& a, const ManualMarkRow& b) { return a.rollNo < b.rollNo; });

    // save passes m_db, m_choice and m_group in by reference, so resetting any of them before
    // these assignments would lose the values being loaded.
    beginResetModel();
    m_db = db;
    m_choice = choice;
    m_group = group;
    m_groupMode = group.has_value();
    m_rows = rows;
    m_deletedIds.clear();
    m_loaded = true;
    endResetModel();
    return {};
}

// With m_loaded false, rowCount gives 0 and the empty line disappears too. The figures stay, so
// they still apply after the next load.
void ManualMarksModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_deletedIds.clear();
    m_loaded = false;
    m_groupMode = false;
    m_group.reset();
    endResetModel();
}

Result<int> ManualMarksModel::addRow()
{
    if (!m_loaded || m_groupMode) return Error(0, QStringLiteral("No row can be added here."));
    QStringList pending;
    // Rows with identifier 0 exist only in memory, and the database query cannot see them. Without
    // this list, two rows added before a save would be offered the same number.
    for (const ManualMarkRow& row : m_rows)
        if (row.id == 0) pending << row.rollNo;
    auto rollNo = nextRollNumber(m_db, m_choice.testId, pending);
    if (!rollNo) return rollNo.error();
    ManualMarkRow row;
    row.rollNo = *rollNo;
    row.remark = ManualEntryRemark;
    row.edited = true;
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows << row;
    endInsertRows();
    return at;
}

// Placeholders added by load are not marked as edited, so merely opening a group does not count as
// a change.
bool ManualMarksModel::hasUnsavedEdits() const
{
    return !m_deletedIds.isEmpty() ||
           std::any_of(m_rows.begin(), m_rows.end(), [](const ManualMarkRow& row) { return row.edited; });
}

// Deletions run before the rows are written, so a roll number freed in the grid can be used again
// in the same save. Any failing statement returns before the commit.
Status ManualMarksModel::save()
{
    if (!m_loaded) return {};
    TransactionGuard transaction(m_db, TransactionMode::Immediate);
    if (!transaction.active()) return transaction.error();
    for (qint64 id : m_deletedIds)
        if (Status s = database().execute(QStringLiteral("DELETE FROM T601DATA WHERE ID=?"), m_db, {id}); !s)
            return s;
    // The same counter goes into each addScoreRow call of this save.
    qint64 idCounter = 0;
    for (const ManualMarkRow& row : m_rows) {
        Status written;
        // This test must come first, otherwise untouched group placeholders, which have identifier
        // 0, would be inserted. For those nothing is executed and the default status counts as
        // success.
        if (row.isPlaceholder()) {
            if (row.id != 0)
                written =
                    database().execute(QStringLiteral("DELETE FROM T601DATA WHERE ID=?"), m_db, {row.id});
        } else if (row.id == 0) {
            // A group placeholder that has been given a mark also arrives here, since it no longer
            // matches isPlaceholder.
            scoring::ScoreRow scoreRow;
            scoreRow.testId = m_choice.testId;
            scoreRow.subjectId = m_choice.subjectId;
            scoreRow.schemeId = m_choice.schemeId;
            scoreRow.sheetId = row.rollNo;
            scoreRow.totals.mark = row.mark;
            scoreRow.totals.right = row.counts.correct;
            scoreRow.totals.wrong = row.counts.incorrect;
            scoreRow.totals.left = row.counts.unattempted;
            scoreRow.totals.cancelled = row.counts.cancelled;
            scoreRow.recordType = row.recordType;
            scoreRow.remark = row.remark;
            written = scoring::addScoreRow(m_db, scoreRow, idCounter);
        } else if (row.edited) {
            // The question lists and the record type are left out because the grid offers no way
            // to change them.
            written = database().execute(
                QStringLiteral("UPDATE T601DATA SET STID=?, MARK=?, CORR=?, INCORR=?, UNATTMP=?, CANC=?, "
                               "REMARK=? WHERE ID=?"),
                m_db,
                {row.rollNo, row.mark, row.counts.correct, row.counts.incorrect, row.counts.unattempted,
                 row.counts.cancelled, row.remark, row.id});
        }
        if (!written) return written;
    }
    if (!transaction.commit()) return transaction.error();
    // Reloading gives new rows their stored identifiers and clears the edit flags and deletions;
    // without it a second save would insert the new rows again. An error from here comes after the
    // commit, so the edits are already stored.
    return load(m_db, m_choice, m_group);
}

// Three loaded rows give 4 in normal mode and 3 in group mode. Code that takes an index must
// therefore expect a row number equal to the size of m_rows.
int ManualMarksModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_loaded) return 0;
    // Normal mode keeps an empty line below the rows for a new one.
    return int(m_rows.size()) + (m_groupMode ? 0 : 1);
}

int ManualMarksModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ManualMarksModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    // The empty line has no entry in m_rows, so reading it with at would go out of range.
    if (index.row() >= m_rows.size()) return {};
    const ManualMarkRow& row = m_rows.at(index.row());
    switch (index.column()) {
    case RollNoColumn:
        return row.rollNo;
    case MarkColumn:
        return row.mark;
    case CorrectColumn:
        return row.counts.correct;
    case IncorrectColumn:
        return row.counts.incorrect;
    case UnattemptedColumn:
        return row.counts.unattempted;
    case CancelledColumn:
        return row.counts.cancelled;
    case CorrectListColumn:
        return row.correctList;
    case IncorrectListColumn:
        return row.incorrectList;
    case LeftListColumn:
        return row.leftList;
    case CancelledListColumn:
        return row.cancelledList;
    default:
        return {};
    }
}

QVariant ManualMarksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The captions must stay in the order of the Column enum. A section past the end gives an
    // empty text.
    static const QStringList captions{QStringLiteral("RollNo"),  QStringLiteral("MARK"),
                                      QStringLiteral("CORR"),    QStringLiteral("INCORR"),
                                      QStringLiteral("UNATTMP"), QStringLiteral("CANC"),
                                      QStringLiteral("CORRECT"), QStringLiteral("INCORRECT"),
                                      QStringLiteral("LEFT"),    QStringLiteral("CANCLED")};
    return captions.value(section);
}

// The editable cells are a range of the Column enum, so a column inserted between RollNoColumn and
// CancelledColumn becomes editable. In group mode the roll number is fixed, because each row
// stands for a given candidate.
Qt::ItemFlags ManualMarksModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int column = index.column();
    const bool editable =
        column >= RollNoColumn && column <= CancelledColumn && !(m_groupMode && column == RollNoColumn);
    return editable ? flags | Qt::ItemIsEditable : flags;
}

bool ManualMarksModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    int row = index.row();
    if (row == m_rows.size()) {
        // Typing into the empty line begins a new row, which then takes the entry.
        auto added = addRow();
        if (!added) {
            emit entryRefused(index);
            return false;
        }
        // The added row takes the position of the former empty line, so its number equals the one
        // typed into.
        row = *added;
    }
    if (!acceptEntry(row, index.column(), value.toString())) {
        emit entryRefused(this->index(row, index.column()));
        return false;
    }
    // The whole row is reported because one entry can change the mark and several counts.
    emit dataChanged(this->index(row, 0), this->index(row, ColumnCount - 1));
    return true;
}

// With 100 questions, 4 per correct and 1 off per incorrect, typing 10 incorrect beside 30 correct
// sets unattempted to 60 and the mark to 110. Returning false at any step leaves the stored row
// untouched, since only the copy was changed.
bool ManualMarksModel::acceptEntry(int rowNumber, int column, const QString& text)
{
    // Roll numbers pass through here too, so an empty or non-numeric text is refused in every
    // column.
    const std::optional<double> number = cellNumber(text);
    if (!number) return false;
    ManualMarkRow row = m_rows.at(rowNumber);
    const ManualMarkRow before = row;
    switch (column) {
    case RollNoColumn:
        row.rollNo = text.trimmed();
        break;
    case MarkColumn:
        if (!isMarkWithinMaximum(*number, m_figures.maxMark)) return false;
        row.mark = *number;
        break;
    case CorrectColumn:
        row.counts.correct = wholeCount(*number);
        break;
    case IncorrectColumn:
        row.counts.incorrect = wholeCount(*number);
        break;
    case UnattemptedColumn:
        row.counts.unattempted = wholeCount(*number);
        break;
    case CancelledColumn:
        row.counts.cancelled = wholeCount(*number);
        break;
    default:
        return false;
    }

    // The roll number is checked whichever column was typed into, so a row whose number is 0 or
    // not numeric takes no mark or count until that is corrected.
    const std::optional<double> rollNo = numericRollNo(row.rollNo);
    if (!rollNo || *rollNo == 0) return false;
    if (column == RollNoColumn) {
        const std::optional<double> previous = numericRollNo(before.rollNo);
        // Duplicates are looked for only when the value changes, so rewriting "7" as "07" passes.
        if ((!previous || *previous != *rollNo) && rollNumberTaken(rowNumber, *rollNo)) return false;
    }
    if (row.mark > m_figures.maxMark) return false;

    if (column == MarkColumn) {
        // A mark typed directly no longer follows from the counts, so they are set to 0.
        row.counts = {};
    } else {
        const auto counts = recountAnswers(wholeCount(m_figures.questionCount), row.counts);
        if (!counts) return false;
        row.counts = *counts;
        row.mark = countedMark(*counts, m_figures);
        row.remark = ManualEntryRemark;
    }
    row.edited = true;
    m_rows[rowNumber] = row;
    return true;
}

// Only rows in the grid are compared. Roll numbers can be edited in normal mode only, where load
// has brought in all stored rows of the choice.
bool ManualMarksModel::rollNumberTaken(int rowNumber, double number) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i == rowNumber) continue;
        const std::optional<double> other = numericRollNo(m_rows.at(i).rollNo);
        if (other && *other == number) return true;
    }
    return false;
}

bool ManualMarksModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // The upper bound leaves out the empty line: with 3 rows, removing row 3 gives 3 + 1 > 3 and
    // is refused.
    if (parent.isValid() || m_groupMode || row < 0 || count <= 0 || row + count > m_rows.size()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // Later rows move up after each removal, so the same position is taken every time.
        const ManualMarkRow removed = m_rows.takeAt(row);
        // Rows never stored need no deletion on save.
        if (removed.id != 0) m_deletedIds << removed.id;
    }
    endRemoveRows();
    return true;
}

} // namespace vendrel::candidates
