/*
 * Keeps the per-option marks of a test in QVALUE: it merges them with the answer key into a grid,
 * checks what is typed, and adds, replaces or deletes rows. Question numbers come from block IDs
 * and marks from text, each through one parsing helper that loading, checking and writing share.
 * Row identifiers are the table's maximum plus one, so they are taken inside the same immediate
 * transaction as the inserts that use them. Missing subjects and question numbers travel as empty
 * optionals and are stored as NULL.
 */
#include "marking/OptionMarks.h"

#include "core/Database.h"
#include "platform/db/TransactionGuard.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vendrel::marking {

namespace {

constexpr double kMaxGridMark = 999999.0;

// The number a question's BLOCKID names; nothing for a block ID that is not
// a plain number (the header rows "Info" ... among them).
std::optional<qint64> questionNumberOf(const QString& blockId)
{
    // At most 15 digits, so the conversion below cannot overflow a qint64. Leading zeros are
    // accepted: "007" names question 7.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,15}$"));
    const QString t = blockId.trimmed();
    if (!digits.match(t).hasMatch()) return std::nullopt;
    return t.toLongLong();
}

std::optional<qint64> optionalId(const QVariant& v)
{
    if (v.isNull()) return std::nullopt;
    return v.toLongLong();
}

std::optional<double> plainNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString markText(double v)
{
    // Up to 15 significant digits without trailing zeros, so a mark typed as "2.50" is written as
    // "2.5".
    return QString::number(v, 'g', 15);
}

// MIN makes the subquery yield exactly one value: NULL when no master row has the ID, one name
// when several have it.
const QString kSubjectName =
    QStringLiteral("(SELECT MIN(NAME) FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 AND ID=SUBID)");

// The largest ID of QVALUE plus one.
Result<qint64> nextOptionMarkId(const Connection& db)
{
    auto rs = database().query(QStringLiteral("SELECT MAX(ID) FROM QVALUE"), db);
    if (!rs) return rs.error();
    // On an empty table MAX gives one row holding NULL, which converts to 0, so the first
    // identifier is 1. Call it under the write lock, or two writers could get the same number.
    const qint64 top = !rs->eof() ? rs->value(0).toLongLong() : 0;
    return std::max<qint64>(top, 0) + 1;
}

Status insertRow(const Connection& db, qint64 id, qint64 testId, const std::optional<qint64>& subjectId,
                 const std::optional<qint64>& questionNo, const QString& option, const QString& mark)
{
    // A missing subject or question is bound as a typed null, not as 0, because deleteOptionMark
    // looks for such rows with IS NULL.
    return database().executeDirect(
        QStringLiteral("INSERT INTO QVALUE (ID,TESTID,SUBID,QNO,OPT,OPTMARK) VALUES (?,?,?,?,?,?)"), db,
        {id, testId, subjectId ? QVariant(*subjectId) : QVariant(QMetaType(QMetaType::LongLong)),
         questionNo ? QVariant(*questionNo) : QVariant(QMetaType(QMetaType::LongLong)), option, mark});
}

} // namespace

Result<std::vector<OptionMarkLine>> loadOptionMarkGrid(const Connection& db, qint64 testId)
{
    struct Stored
    {
        // The row identifier stays beside the line because OptionMarkLine has no place for it, and
        // the merge must know which stored rows it has already used.
        qint64 id;
        OptionMarkLine line;
    };
    std::vector<Stored> stored;
    {
        auto q = database().query(
            QStringLiteral("SELECT ID, SUBID, ") + kSubjectName +
                QStringLiteral(" AS SUBJECT, QNO, OPT, OPTMARK FROM QVALUE WHERE TESTID=? ORDER BY ID"),
            db, {testId});
        if (!q) return q.error();
        for (; !q->eof(); q->moveNext()) {
            OptionMarkLine l;
            l.subjectId = optionalId(q->value(1));
            l.subject = q->value(2).toString();
            l.questionNo = optionalId(q->value(3));
            l.option = q->value(4).toString();
            const QString m = q->value(5).toString();
            // Text that is not a plain number leaves the line's mark empty; the row itself still
            // appears in the grid.
            if (const auto v = plainNumber(m)) l.mark = *v;
            stored.push_back({q->value(0).toLongLong(), l});
        }
    }
    std::vector<OptionMarkLine> lines;
    QSet<qint64> placed;
    {
        auto q = database().query(
            QStringLiteral("SELECT SUBID, ") + kSubjectName +
                QStringLiteral(" AS SUBJECT, BLOCKID, HOR FROM T603ANSWER WHERE EXID=? AND BLOCKTYPE=0 "
                               "AND BLOCKID NOT IN ('Info','Info1','Info2','Info3') ORDER BY ID"),
            db, {testId});
        if (!q) return q.error();
        for (; !q->eof(); q->moveNext()) {
            const auto questionNo = questionNumberOf(q->value(2).toString());
            if (!questionNo) continue;
            // One letter per option, so the count is held to A to Z; a NULL or negative count
            // gives no lines.
            const int options = std::clamp(q->value(3).toInt(), 0, 26);
            for (int i = 0; i < options; ++i) {
                OptionMarkLine l;
                l.subjectId = optionalId(q->value(0));
                l.subject = q->value(1).toString();
                l.questionNo = questionNo;
                l.option = QString(QChar(u'A' + i));
                // Each stored row is used once, lowest ID first. When two key rows carry number 5,
                // the second one takes the next stored row of the letter, or shows an empty mark
                // if none is left.
                for (const Stored& s : stored) {
                    if (s.line.questionNo == questionNo && s.line.option == l.option &&
                        !placed.contains(s.id)) {
                        l.mark = s.line.mark;
                        placed.insert(s.id);
                        break;
                    }
                }
                lines.push_back(l);
            }
        }
    }
    std::vector<Stored> rest;
    for (const Stored& s : stored)
        if (!placed.contains(s.id)) rest.push_back(s);
    std::stable_sort(rest.begin(), rest.end(), [](const Stored& a, const Stored& b) {
        return a.line.questionNo.value_or(-1) < b.line.questionNo.value_or(-1);
    });
    for (const Stored& s : rest)
        lines.push_back(s.line);
    // The sort must be stable: the lines A, B, C of a question keep their order, and a leftover
    // such as "AC", appended after them, stays behind them. Lines without a subject or question
    // number sort as -1, ahead of the numbered ones.
    std::stable_sort(lines.begin(), lines.end(), [](const OptionMarkLine& a, const OptionMarkLine& b) {
        const auto sa = a.subjectId.value_or(-1), sb = b.subjectId.value_or(-1);
        if (sa != sb) return sa < sb;
        return a.questionNo.value_or(-1) < b.questionNo.value_or(-1);
    });
    return lines;
}

Result<QList<qint64>> generalQuestionNumbers(const Connection& db, qint64 testId)
{
    auto q = database().query(QStringLiteral("SELECT BLOCKID FROM T603ANSWER WHERE EXID=? AND BLOCKTYPE=0"),
                              db, {testId});
    if (!q) return q.error();
    QList<qint64> numbers;
    for (; !q->eof(); q->moveNext())
        if (const auto n = questionNumberOf(q->value(0).toString())) numbers << *n;
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

GridMark checkGridMark(const QString& text)
{
    // Empty and Invalid both carry the value 0, so a caller has to look at the kind before using
    // the value.
    if (text.trimmed().isEmpty()) return {GridMark::Kind::Empty, 0};
    const auto v = plainNumber(text);
    if (!v || std::fabs(*v) > kMaxGridMark) return {GridMark::Kind::Invalid, 0};
    return {GridMark::Kind::Number, *v};
}

std::optional<QChar> acceptOptionKey(const QString& currentText, QChar typed)
{
    const QChar upper = typed.toUpper();
    // After "AC", a typed "d" is taken as "D", "c" is refused as a repeat, and "B" is refused
    // because it sorts before the last letter.
    if (currentText.contains(upper)) return std::nullopt;
    if (!currentText.isEmpty() && upper.unicode() < currentText.back().unicode()) return std::nullopt;
    return upper;
}

std::optional<AddMarkProblem> checkAddMarkRequest(const AddMarkRequest& r)
{
    using F = AddMarkProblem::Field;
    // Text that is no whole number converts to 0. A range is refused only when both ends are 0 or
    // less: an empty start with 10 as the end passes and means 0 to 10, while 5 with an empty end
    // passes but selects no question.
    const auto number = [](const QString& t) { return t.trimmed().toLongLong(); };
    if (r.choice == QuestionChoice::OneQuestion && !r.question)
        return AddMarkProblem{1413, QStringLiteral("SELECT QUESTION NO!"), F::QuestionList};
    if (r.choice == QuestionChoice::Range && number(r.fromText) <= 0 && number(r.toText) <= 0)
        return AddMarkProblem{1414, QStringLiteral("ENTER VALID QUESTION RANGE!"), F::From};
    if (r.choice == QuestionChoice::List && r.listText.trimmed().isEmpty())
        return AddMarkProblem{1415, QStringLiteral("ENTER QUESTION IDS!"), F::List};
    if (r.optionText.trimmed().isEmpty())
        return AddMarkProblem{1416, QStringLiteral("ENTER OPTION!"), F::Option};
    if (r.markText.trimmed().isEmpty())
        return AddMarkProblem{1417, QStringLiteral("ENTER OPTION MARKS!"), F::Mark};
    // Any number: the grid's limit of 999999 is not the entry panel's.
    if (!plainNumber(r.markText))
        return AddMarkProblem{1418, QStringLiteral("INVALID OPTION MARKS!"), F::Mark};
    return std::nullopt;
}

Result<int> addOptionMark(const Connection& db, qint64 testId, const AddMarkRequest& request)
{
    // Past this check the question is set for a single choice and the mark text parses, which the
    // dereferences below depend on.
    if (checkAddMarkRequest(request)) return Error(-1, QStringLiteral("The option mark is not complete."));
    // The field turns typed letters to upper case; a pasted text is taken the same way.
    const QString option = request.optionText.trimmed().toUpper();
    const QString mark = markText(*plainNumber(request.markText));

    // The numbers arrive sorted, which std::unique below needs in order to remove every repeat.
    Result<QList<qint64>> numbers = generalQuestionNumbers(db, testId);
    if (!numbers) return numbers.error();
    QList<qint64> chosen;
    const qint64 from = request.fromText.trimmed().toLongLong(), to = request.toText.trimmed().toLongLong();
    // Commas at both ends let each number be searched as a whole item: "3,12" becomes ",3,12,",
    // where ",12," is found but ",2," is not. Only the ends of the list are trimmed.
    const QString list = QLatin1Char(',') + request.listText.trimmed() + QLatin1Char(',');
    // A number listed twice is added to once: its second turn would find the row just written.
    numbers->erase(std::unique(numbers->begin(), numbers->end()), numbers->end());
    for (qint64 q : *numbers) {
        switch (request.choice) {
        case QuestionChoice::OneQuestion:
            if (q == *request.question) chosen << q;
            break;
        case QuestionChoice::Range:
            if (from <= q && q <= to) chosen << q;
            break;
        case QuestionChoice::List:
            if (list.contains(QLatin1Char(',') + QString::number(q) + QLatin1Char(','))) chosen << q;
            break;
        }
    }

    // The lock is taken before the lookups, so no other writer can add the same option between the
    // search and the insert.
    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    for (qint64 q : chosen) {
        auto find = database().query(
            QStringLiteral("SELECT ID FROM QVALUE WHERE TESTID=? AND QNO=? AND OPT=? ORDER BY ID"), db,
            {testId, q, option});
        if (!find) return find.error();
        // Only the stored row with the lowest ID is updated; further rows of the same question and
        // option keep their marks.
        if (!find->eof()) {
            // A stored row takes the mark as typed; a new row takes it as the number it names.
            if (Status st = database().executeDirect(QStringLiteral("UPDATE QVALUE SET OPTMARK=? WHERE ID=?"),
                                                     db, {request.markText, find->value(0).toLongLong()});
                !st)
                return st.error();
            continue;
        }
        // One row per key row of that number, with its subject; the number is
        // compared with whole block IDs, so header rows never match.
        auto keys = database().query(
            QStringLiteral("SELECT BLOCKID, SUBID FROM T603ANSWER WHERE EXID=? ORDER BY ID"), db, {testId});
        if (!keys) return keys.error();
        for (; !keys->eof(); keys->moveNext()) {
            if (questionNumberOf(keys->value(0).toString()) != q) continue;
            // Asked again for each insert, since the row just written has raised the maximum.
            Result<qint64> id = nextOptionMarkId(db);
            if (!id) return id.error();
            if (Status st = insertRow(db, *id, testId, optionalId(keys->value(1)), q, option, mark); !st)
                return st.error();
        }
    }
    if (!guard.commit()) return guard.error();
    return int(chosen.size());
}

Status saveOptionMarks(const Connection& db, qint64 testId, const std::vector<OptionMarkLine>& lines)
{
    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    if (Status st =
            database().executeDirect(QStringLiteral("DELETE FROM QVALUE WHERE TESTID=?"), db, {testId});
        !st)
        return st;
    // Read after the delete and inside the transaction: identifiers freed at the top of the table
    // are used again, and counting up locally from here cannot meet another writer's row.
    Result<qint64> next = nextOptionMarkId(db);
    if (!next) return next.error();
    qint64 id = *next;
    for (const OptionMarkLine& l : lines) {
        const QString option = l.option.trimmed();
        // As the old rows are already deleted, skipping a line here is how clearing its mark in
        // the grid removes it from the table.
        if (option.isEmpty() || !l.mark) continue;
        if (Status st = insertRow(db, id++, testId, l.subjectId, l.questionNo, option, markText(*l.mark));
            !st)
            return st;
    }
    if (!guard.commit()) return guard.error();
    return {};
}

Status deleteOptionMark(const Connection& db, qint64 testId, const OptionMarkLine& line)
{
    QString sql = QStringLiteral("DELETE FROM QVALUE WHERE TESTID=?");
    QVariantList params{testId};
    // In SQL a comparison with NULL is never true, so a missing part needs IS NULL. Each value is
    // appended together with its placeholder, which keeps the parameters in the order of the
    // question marks.
    sql += line.subjectId ? QStringLiteral(" AND SUBID=?") : QStringLiteral(" AND SUBID IS NULL");
    if (line.subjectId) params << *line.subjectId;
    sql += line.questionNo ? QStringLiteral(" AND QNO=?") : QStringLiteral(" AND QNO IS NULL");
    if (line.questionNo) params << *line.questionNo;
    sql += QStringLiteral(" AND OPT=?");
    params << line.option;
    return database().executeDirect(sql, db, params);
}

Status deleteAllOptionMarks(const Connection& db, qint64 testId)
{
    return database().executeDirect(QStringLiteral("DELETE FROM QVALUE WHERE TESTID=?"), db, {testId});
}

} // namespace vendrel::marking
