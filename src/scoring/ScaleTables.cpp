/*
 * Keeps score scales and their values as rows of T000MASTER, told apart by MSTID. A scale row
 * holds its name and, in DESCR, the comma-joined numbers of the tests mapped to it; a value row
 * points to its scale through CRIT3. Mapping takes a test off the lists that hold it before adding
 * it to the chosen one, so that it follows a single scale. valueRows() loads the values of a
 * scale, and findScaledScore() searches such rows in memory.
 */
#include "scoring/ScaleTables.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QStringList>

#include <cmath>

namespace vendrel::scoring {

namespace {

// An emptied list is stored as Null, not as an empty text.
QVariant listValue(const QString& list)
{
    return list.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(list);
}

} // namespace

// The name goes in last, so a "%1" inside it stays as typed. Test 12 named Maths gives "12
// [Maths]".
QString ScaleTestRow::caption() const
{
    return QStringLiteral("%1 [%2]").arg(testId).arg(testName);
}

// Returns the refusal to show, or an empty text for a valid entry. A section may be any text of 1
// to 50 characters; the other columns must parse as a number in full, with a point for decimals,
// so "6.5" passes and "6,5" does not.
QString checkScaleEntry(ScaleColumn column, const QString& text)
{
    if (text.isEmpty()) return languageText(840, QStringLiteral("INVALID VALUE, EMPTY SUBMISSION"));
    if (column == ScaleColumn::Section) {
        if (text.size() > 50)
            return languageText(839, QStringLiteral("INVALID VALUE, LENGTH SHOULD NOT BE MORE THAN")) +
                   QStringLiteral(" 50");
        return {};
    }
    bool number = false;
    text.trimmed().toDouble(&number);
    return number ? QString()
                  : languageText(1341, QStringLiteral("INVALID VALUE, ENTER ONLY NUMERIC VALUE!"));
}

QString scaleCellDataError(ScaleColumn column, const QString& text)
{
    constexpr qsizetype columnWidth = 255;
    if (column != ScaleColumn::RawScore && text.size() > columnWidth)
        return languageText(839, QStringLiteral("INVALID VALUE, LENGTH SHOULD NOT BE MORE THAN")) +
               QStringLiteral(" 50");
    if (column == ScaleColumn::RawScore) {
        bool number = false;
        const double value = text.trimmed().toDouble(&number);
        if (number && !std::isfinite(value)) return languageText(389, QStringLiteral("INVALID INPUT!"));
    }
    return {};
}

// Compares whole items, so taking 1 off "1,12,21" leaves "12,21". Empty items drop out as well,
// which means that "3,,4" comes back as "3,4" even when the test is not in it.
QString removeTestFromList(const QString& list, qint64 test)
{
    QStringList kept;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (item.trimmed() != QString::number(test)) kept << item;
    return kept.join(QLatin1Char(','));
}

// Does not look whether the test is already listed; mapTests() takes it off first, which keeps
// duplicates out.
QString appendTestToList(const QString& list, qint64 test)
{
    return list.isEmpty() ? QString::number(test) : list + QLatin1Char(',') + QString::number(test);
}

// The first matching row wins, so the order of the rows matters when entries repeat. Rows without
// a raw score are passed over, and no match gives 0, the same as a scaled score of 0. Halves round
// to the even number in the default rounding mode: "7.5" gives 8.
qint64 findScaledScore(const std::vector<ScaleValueRow>& rows, const QString& section, qint64 rawScore,
                       qint64 criterion)
{
    for (const ScaleValueRow& row : rows) {
        if (row.section.compare(section, Qt::CaseInsensitive) != 0 || !row.rawScore ||
            *row.rawScore != double(rawScore) || row.criterion != double(criterion))
            continue;
        // Scales are typed by hand: "6.5 band" scores 6 as "6.5" does.
        return qint64(std::nearbyint(SqlDialect::leadingNumberSkippingBlanks(row.scaledScore)));
    }
    return 0;
}

Result<qint64> ScaleTables::createScale(const QString& name) const
{
    // Trimming serves only to refuse a blank name; the name itself is compared and stored with its
    // blanks.
    if (name.trimmed().isEmpty()) return Error(387, languageText(387, QStringLiteral("INVALID VALUE!")));
    // The duplicate check, the highest ID and the insert share one transaction. Read outside it,
    // the first two could be out of date by the time the row is written.
    TransactionGuard guard(m_db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    auto same = database().query(QStringLiteral("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=? AND NAME=?"),
                                 m_db, {ScaleRowsId, name});
    if (!same) return same.error();
    if (!same->eof() && same->value(0).toInt() > 0)
        return Error(1342, languageText(1342, QStringLiteral("Duplicate Value!")));
    auto top =
        database().query(QStringLiteral("SELECT MAX(ID) FROM T000MASTER WHERE MSTID=?"), m_db, {ScaleRowsId});
    if (!top) return top.error();
    // MAX over no rows returns one row holding Null, which reads as 0, so the first scale gets ID
    // 1; a highest ID of 7 gives 8. The ID of a deleted last scale is therefore given out again.
    const qint64 id = !top->eof() && top->value(0).toLongLong() > 0 ? top->value(0).toLongLong() + 1 : 1;
    if (Status st = database().executeDirect(
            QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3) VALUES(?,?,?,0,0,0)"),
            m_db, {id, name, ScaleRowsId});
        !st)
        return st.error();
    if (!guard.commit()) return guard.error();
    return id;
}

Status ScaleTables::deleteScale(qint64 scaleId) const
{
    // Value rows left behind would point to a missing scale, and a new scale that received the
    // same ID would take them over. clearScores() removes them first; the test list goes with the
    // scale's own row.
    auto values =
        database().query(QStringLiteral("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=? AND CRIT3=?"), m_db,
                         {ScaleValueRowsId, scaleId});
    if (!values) return values.error();
    if (!values->eof() && values->value(0).toInt() > 0)
        return Error(
            1344,
            languageText(1344, QStringLiteral("Can not delete, scaled score value exists for this scale!")));
    return database().executeDirect(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=? AND ID=?"), m_db,
                                    {ScaleRowsId, scaleId});
}

// Opens no transaction of its own: it may update several scale rows, so mapTests() and
// clearTests() call it inside theirs.
Status ScaleTables::takeOff(qint64 test) const
{
    auto scales = database().query(QStringLiteral("SELECT ID,DESCR FROM T000MASTER WHERE MSTID=?"), m_db,
                                   {ScaleRowsId});
    if (!scales) return scales.error();
    // Changes are collected first and written after the walk, so no row is updated while the query
    // is still reading the same table.
    std::vector<std::pair<qint64, QString>> changed;
    for (; !scales->eof(); scales->moveNext()) {
        const QString list = scales->value(1).toString();
        const QString rest = removeTestFromList(list, test);
        if (rest != list) changed.emplace_back(scales->value(0).toLongLong(), rest);
    }
    for (const auto& [id, rest] : changed)
        if (Status st = database().executeDirect(
                QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=? AND ID=?"), m_db,
                {listValue(rest), ScaleRowsId, id});
            !st)
            return st;
    return {};
}

Status ScaleTables::mapTests(qint64 scaleId, const QList<qint64>& tests) const
{
    TransactionGuard guard(m_db);
    if (!guard.active()) return guard.error();
    for (const qint64 test : tests) {
        if (Status st = takeOff(test); !st) return st;
        // Read afresh for each test, because takeOff() or the previous round may have changed this
        // list. With "5,7" stored and tests 7 and 9 to map, it goes to "5", "5,7" and then
        // "5,7,9".
        auto list = mappedTests(scaleId);
        if (!list) return list.error();
        if (Status st = database().executeDirect(
                QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=? AND ID=?"), m_db,
                {appendTestToList(*list, test), ScaleRowsId, scaleId});
            !st)
            return st;
    }
    if (!guard.commit()) return guard.error();
    return {};
}

Status ScaleTables::clearTests(const QList<qint64>& tests) const
{
    // One transaction spans all tests, so a failure part-way returns before anything is committed.
    TransactionGuard guard(m_db);
    if (!guard.active()) return guard.error();
    for (const qint64 test : tests)
        if (Status st = takeOff(test); !st) return st;
    if (!guard.commit()) return guard.error();
    return {};
}

Status ScaleTables::clearScores(qint64 scaleId) const
{
    // The scale and its test list stay; only its value rows go, after which deleteScale() no
    // longer refuses.
    return database().executeDirect(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=? AND CRIT3=?"), m_db,
                                    {ScaleValueRowsId, scaleId});
}

Result<std::optional<qint64>> ScaleTables::scaleOfTest(qint64 test) const
{
    auto scales = database().query(
        QStringLiteral("SELECT ID,DESCR FROM T000MASTER WHERE MSTID=? ORDER BY ID"), m_db, {ScaleRowsId});
    if (!scales) return scales.error();
    // Commas around both number and list make this a whole-item match: ",1," is not found in
    // ",12,21,". Items must be stored without blanks to be found.
    const QString wanted = QStringLiteral(",%1,").arg(test);
    for (; !scales->eof(); scales->moveNext())
        if ((QLatin1Char(',') + scales->value(1).toString() + QLatin1Char(',')).contains(wanted))
            return std::optional<qint64>{scales->value(0).toLongLong()};
    // An empty optional means that no scale lists the test, which keeps that case apart from a
    // failed query.
    return std::optional<qint64>{};
}

Result<std::vector<ScaleValueRow>> ScaleTables::valueRows(qint64 scaleId, ScaleRowOrder order) const
{
    // The ID as last sort column gives rows with equal section and scores a fixed order.
    const QString sql =
        QStringLiteral(
            "SELECT ID,NAME,CRIT1,CRIT2,CRIT4 FROM T000MASTER WHERE MSTID=? AND CRIT3=? ORDER BY ") +
        (order == ScaleRowOrder::Lookup ? QStringLiteral("ID") : QStringLiteral("NAME,CRIT1,CRIT2,ID"));
    auto q = database().query(sql, m_db, {ScaleValueRowsId, scaleId});
    if (!q) return q.error();
    std::vector<ScaleValueRow> rows;
    // A Null raw score stays an empty optional; read as 0 it would match a raw score of 0 in
    // findScaledScore().
    for (; !q->eof(); q->moveNext())
        rows.push_back({q->value(0).toLongLong(), q->value(1).toString(),
                        q->value(2).isNull() ? std::nullopt : std::optional<double>(q->value(2).toDouble()),
                        q->value(3).toDouble(), q->value(4).toString()});
    return rows;
}

Result<QString> ScaleTables::mappedTests(qint64 scaleId) const
{
    auto q = database().query(QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=? AND ID=?"), m_db,
                              {ScaleRowsId, scaleId});
    if (!q) return q.error();
    // A missing scale row and a Null list both come back as an empty text.
    return !q->eof() ? q->value(0).toString() : QString();
}

Result<std::vector<ScaleTestRow>> ScaleTables::tests() const
{
    auto scales =
        database().query(QStringLiteral("SELECT ID,NAME,DESCR FROM T000MASTER WHERE MSTID=? ORDER BY ID"),
                         m_db, {ScaleRowsId});
    if (!scales) return scales.error();
    // The lists are loaded once, so that finding the scale of each test below needs no further
    // query.
    std::vector<std::tuple<qint64, QString, QString>> lists;
    for (; !scales->eof(); scales->moveNext())
        lists.emplace_back(scales->value(0).toLongLong(), scales->value(1).toString(),
                           QLatin1Char(',') + scales->value(2).toString() + QLatin1Char(','));
    // Only tests that have rows in T603ANSWER are offered, the highest number first.
    auto q = database().query(
        QStringLiteral("SELECT EXID,EXNAME FROM T605TEST WHERE EXID IN (SELECT DISTINCT EXID FROM "
                       "T603ANSWER) ORDER BY EXID DESC"),
        m_db);
    if (!q) return q.error();
    std::vector<ScaleTestRow> out;
    for (; !q->eof(); q->moveNext()) {
        ScaleTestRow row{q->value(0).toLongLong(), q->value(1).toString(), std::nullopt, {}};
        const QString wanted = QStringLiteral(",%1,").arg(row.testId);
        // The scales come in ID order, so the lowest ID wins, as in scaleOfTest(). A test on no
        // list keeps an empty scale ID and name.
        for (const auto& [id, name, list] : lists)
            if (list.contains(wanted)) {
                row.scaleId = id;
                row.scaleName = name;
                break;
            }
        out.push_back(row);
    }
    return out;
}

Result<qint64> ScaleTables::saveValueRow(qint64 scaleId, const ScaleValueRow& row) const
{
    // A row is written as the grid holds it: a value not yet typed stays
    // empty (Null), one that is typed must be valid.
    for (const auto& [column, text] :
         {std::pair{ScaleColumn::Section, row.section}, std::pair{ScaleColumn::ScaledScore, row.scaledScore}})
        if (const QString refusal = checkScaleEntry(column, text); !text.isEmpty() && !refusal.isEmpty())
            return Error(387, refusal);
    const QVariant rawScore = row.rawScore ? QVariant(*row.rawScore) : QVariant(QMetaType(QMetaType::Double));
    const QVariant scaledScore =
        row.scaledScore.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(row.scaledScore);
    // A section not typed is the empty text the new row starts with.
    const QString section = row.section.isNull() ? QString(QLatin1String("")) : row.section;
    // An ID above 0 marks a stored row. The update also names the scale, so it cannot change a
    // value row that belongs to another one.
    if (row.id > 0) {
        if (Status st = database().executeDirect(
                QStringLiteral("UPDATE T000MASTER SET NAME=?,CRIT1=?,CRIT2=?,CRIT4=? WHERE MSTID=? "
                               "AND ID=? AND CRIT3=?"),
                m_db, {section, rawScore, row.criterion, scaledScore, ScaleValueRowsId, row.id, scaleId});
            !st)
            return st.error();
        return row.id;
    }
    // Only the insert needs a transaction, as its new ID depends on the highest one read just
    // before.
    TransactionGuard guard(m_db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    auto top = database().query(QStringLiteral("SELECT MAX(ID) FROM T000MASTER WHERE MSTID=?"), m_db,
                                {ScaleValueRowsId});
    if (!top) return top.error();
    // Numbered as in createScale(), but across the value rows of all scales together, which is why
    // deleteValueRow() can do without the scale ID.
    const qint64 id = !top->eof() && top->value(0).toLongLong() > 0 ? top->value(0).toLongLong() + 1 : 1;
    if (Status st = database().executeDirect(
            QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4) "
                           "VALUES(?,?,?,?,?,?,?)"),
            m_db, {id, section, ScaleValueRowsId, rawScore, row.criterion, scaleId, scaledScore});
        !st)
        return st.error();
    if (!guard.commit()) return guard.error();
    return id;
}

Status ScaleTables::deleteValueRow(qint64 id) const
{
    return database().executeDirect(QStringLiteral("DELETE FROM T000MASTER WHERE ID=? AND MSTID=?"), m_db,
                                    {id, ScaleValueRowsId});
}

} // namespace vendrel::scoring
