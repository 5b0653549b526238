/*
 * Stores score rows in T601DATA and works out two small values used with scoring: the remark of
 * calculated rows and the mark of an option letter. A caller carries one idCounter through a run
 * of inserts, so the table's largest ID is looked up for the first row and later rows count on
 * from it.
 */
#include "scoring/ScoreRows.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"

namespace vendrel::scoring {

namespace {

// The Null keeps the QString type, so it is bound as a text parameter without a value.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

} // namespace

Status addScoreRow(const Connection& db, const ScoreRow& row, qint64& idCounter)
{
    // The table is not looked at again here, so no other writer may add rows to T601DATA during
    // the run.
    if (idCounter > 0) {
        ++idCounter;
    } else {
        auto top = database().query(QStringLiteral("SELECT MAX(ID) FROM T601DATA"), db);
        if (!top) return top.error();
        // MAX over an empty table still returns one row, holding Null, which reads as 0; the first
        // ID is then 1.
        const qint64 largest = !top->eof() ? top->value(0).toLongLong() : 0;
        idCounter = largest > 0 ? largest + 1 : 1;
    }
    const GroupTotals& t = row.totals;
    // LEFT is an SQL keyword, so the column name has to be quoted for the dialect.
    if (Status st = database().executeDirect(
            QStringLiteral(
                "INSERT INTO T601DATA(ID,EXID,SUBID,STID,MARK,CORR,INCORR,UNATTMP,CANC,CORRECT,"
                "INCORRECT,%1,CANCLED,QTYPEID,RECTYPID,REMARK) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                .arg(SqlDialect::ident(QStringLiteral("LEFT"))),
            db,
            {idCounter, row.testId, row.subjectId, row.sheetId, t.mark, t.right, t.wrong, t.left, t.cancelled,
             textOrNull(t.rightList), textOrNull(t.wrongList), textOrNull(t.leftList),
             textOrNull(t.cancelledList), row.schemeId, row.recordType, textOrNull(row.remark)});
        !st)
        return st.error();
    return {};
}

QString calculatedRowRemark(qint64 testId)
{
    return QStringLiteral("DEZAZARA_") + QString::number(testId);
}

double optionMark(const QString& option)
{
    if (option.size() != 1) return 0;
    // "C" gives 3; a lower-case "c" lies outside the range and gives 0.
    const char16_t c = option.at(0).unicode();
    return c >= u'A' && c <= u'F' ? double(c - u'A' + 1) : 0;
}

} // namespace vendrel::scoring
