/*
 * Works out the maximum mark of the subjects of a test from the answer key, and either returns the
 * totals or stores them. Both public functions list the test's subjects first and then run one
 * grouped query per subject through the same helper, so a returned and a stored maximum follow one
 * rule. The first error ends the run. No transaction is opened here, so a caller that needs all or
 * nothing must bring its own.
 */
#include "marking/MaximumMarks.h"

#include "core/Database.h"
#include "marking/MarkingScheme.h"

#include <algorithm>

namespace vendrel::marking {

namespace {

Result<QList<qint64>> subjectsOf(const Connection& db, qint64 testId)
{
    auto rs = database().query(QStringLiteral("SELECT SUBID FROM T606SUBJECT WHERE EXID=?"), db, {testId});
    if (!rs) return rs.error();
    QList<qint64> subjects;
    for (; !rs->eof(); rs->moveNext())
        subjects << rs->value(0).toLongLong();
    return subjects;
}

Result<double> subjectMaximum(const Connection& db, qint64 testId, qint64 subject)
{
    // One result row per scheme identifier. The left join keeps a group whose scheme row is gone,
    // with NULL in the joined columns, so that it can be reported instead of vanishing from the
    // total. MIN lets the scheme's columns stand beside GROUP BY.
    auto q = database().query(
        QStringLiteral("SELECT A.QTYPEID, COUNT(*), MIN(QT.QTYPEID), MIN(QT.QTPOS), MIN(QT.QTYPE) "
                       "FROM T603ANSWER A LEFT JOIN T602QTYPE QT ON QT.QTYPEID=A.QTYPEID "
                       "WHERE A.EXID=? AND A.SUBID=? AND A.BLOCKID NOT IN "
                       "('Info','Info1','Info2','Info3') GROUP BY A.QTYPEID"),
        db, {testId, subject});
    if (!q) return q.error();
    double total = 0;
    for (; !q->eof(); q->moveNext()) {
        // Questions without a scheme identifier match no scheme and count nothing.
        if (q->value(0).isNull()) continue;
        if (q->value(2).isNull())
            return Error(-1, QStringLiteral("The marking scheme %1 of test %2 does not exist.")
                                 .arg(q->value(0).toLongLong())
                                 .arg(testId));
        qint64 count = q->value(1).toLongLong();
        const int limit = attemptLimitOf(q->value(4).toString());
        // With a full mark of 2, eight questions and a limit of 5, the group adds 10 instead of
        // 16; a limit of 0 or less leaves the count alone.
        if (limit > 0) count = std::min<qint64>(count, limit);
        total += q->value(3).toDouble() * double(count);
    }
    return total;
}

} // namespace

Result<QList<std::pair<qint64, double>>> computeMaximumMarks(const Connection& db, qint64 testId)
{
    Result<QList<qint64>> subjects = subjectsOf(db, testId);
    if (!subjects) return subjects.error();
    QList<std::pair<qint64, double>> result;
    for (qint64 subject : *subjects) {
        Result<double> total = subjectMaximum(db, testId, subject);
        if (!total) return total.error();
        result.append({subject, *total});
    }
    return result;
}

Status calculateMaximumMarks(const Connection& db, qint64 testId)
{
    Result<QList<qint64>> subjects = subjectsOf(db, testId);
    if (!subjects) return subjects.error();
    // Each subject is written as soon as it is known, so that the subjects
    // before one whose scheme is missing keep their new maximum.
    for (qint64 subject : *subjects) {
        Result<double> total = subjectMaximum(db, testId, subject);
        if (!total) return total.error();
        if (Status st = database().executeDirect(
                QStringLiteral("UPDATE T606SUBJECT SET MAXMK=? WHERE EXID=? AND SUBID=?"), db,
                {*total, testId, subject});
            !st)
            return st;
    }
    return {};
}

} // namespace vendrel::marking
