#include "reports/AnalysisListings.h"

#include "core/Database.h"

#include <utility>
#include <vector>

namespace vendrel::reports {

namespace {

// "<column> IN (?,?)" with the IDs bound; a condition no row meets for none.
QString idCondition(const QString& column, const QList<qint64>& ids, QVariantList& params)
{
    if (ids.isEmpty()) return QStringLiteral("1=0");
    params += boundValues(ids);
    return QStringLiteral("%1 IN (%2)").arg(column, placeholders(ids.size()));
}

// A listing of every column of its tables, in the order of the query's
// "<letter>.*" list, followed by the columns the query names itself. A
// name two tables share is led by the table's letter.
Result<AnalysisResult> listEveryColumn(const Connection& db,
                                       const std::vector<std::pair<const char*, const char*>>& tables,
                                       const QStringList& ownColumns, const QString& sql,
                                       const QVariantList& params, const QString& listing)
{
    std::vector<std::pair<QString, QStringList>> sources;
    qsizetype columnCount = ownColumns.size();
    for (const auto& [letter, table] : tables) {
        auto columns = readSource(db, QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(QLatin1String(table)));
        if (!columns) return columns.error();
        columnCount += columns->names.size();
        sources.emplace_back(QLatin1String(letter), columns->names);
    }
    sources.emplace_back(QString(), ownColumns);
    auto rows = readSource(db, sql, params);
    if (!rows) return rows.error();
    // The names follow the columns by position, so the query must hand out
    // exactly the tables' columns.
    if (rows->names.size() != columnCount)
        return Error(-1, QStringLiteral("The %1 gave %2 columns where its tables have %3.")
                             .arg(listing)
                             .arg(rows->names.size())
                             .arg(columnCount));
    auto listed = memoryRecordset(qualifiedNames(sources), rows->rows);
    if (!listed) return listed.error();
    AnalysisResult result;
    result.rows = *listed;
    return result;
}

} // namespace

Result<AnalysisResult> listOverallPerformance(const Connection& db, const ResultSelection& selection)
{
    QVariantList params;
    QString where = idCondition(QStringLiteral("D.EXID"), selection.testIds, params);
    if (!selection.subjectIds.isEmpty())
        where +=
            QStringLiteral(" AND ") + idCondition(QStringLiteral("D.SUBID"), selection.subjectIds, params);
    const QString sql =
        QStringLiteral(
            "SELECT D.*, T.*, S.*, ST.*, Q.*, SB.*, "
            "(SELECT SUM(MAXMK) FROM T606SUBJECT SB1 WHERE SB1.EXID=T.EXID) AS EXMAX, "
            "(SELECT COUNT(QTYPEID) FROM T601DATA D1 WHERE D1.EXID=T.EXID AND D1.SUBID=D.SUBID AND "
            "D1.STID=D.STID) AS QTCNT "
            "FROM ((((T601DATA D LEFT JOIN T605TEST T ON D.EXID=T.EXID) "
            "LEFT JOIN (SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=0) S ON D.SUBID=S.ID) "
            "LEFT JOIN T609STUDENT ST ON D.STID=ST.STID) "
            "LEFT JOIN T602QTYPE Q ON D.QTYPEID=Q.QTYPEID) "
            "LEFT JOIN T606SUBJECT SB ON D.EXID=SB.EXID AND D.SUBID=SB.SUBID "
            "WHERE %1 "
            // A test without a date comes first on every engine; the score
            // row's ID settles the order of a candidate's schemes.
            "ORDER BY D.STID, CASE WHEN T.EXDT IS NULL THEN 0 ELSE 1 END, T.EXDT, D.SUBID, D.EXID, D.ID")
            .arg(where);
    return listEveryColumn(db,
                           {{"D", "T601DATA"},
                            {"T", "T605TEST"},
                            {"S", "T000MASTER"},
                            {"ST", "T609STUDENT"},
                            {"Q", "T602QTYPE"},
                            {"SB", "T606SUBJECT"}},
                           {QStringLiteral("EXMAX"), QStringLiteral("QTCNT")}, sql, params,
                           QStringLiteral("overall performance listing"));
}

Result<AnalysisResult> listAnswerKeys(const Connection& db, const QList<qint64>& testIds)
{
    QVariantList params;
    const QString where = idCondition(QStringLiteral("A.EXID"), testIds, params);
    // Every column of the key row, the test, the subject, the topic tag, the
    // marking scheme and the test subject, in that order.
    const QString sql =
        QStringLiteral("SELECT A.*, T.*, S.*, G.*, Q.*, SB.* "
                       "FROM ((((T603ANSWER A LEFT JOIN T605TEST T ON A.EXID=T.EXID) "
                       "LEFT JOIN (SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=0) S ON A.SUBID=S.ID) "
                       "LEFT JOIN (SELECT * FROM T000MASTER WHERE MSTID=603 AND CRIT1=0) G ON A.TAGID=G.ID) "
                       "LEFT JOIN T602QTYPE Q ON A.QTYPEID=Q.QTYPEID) "
                       "LEFT JOIN T606SUBJECT SB ON A.EXID=SB.EXID AND A.SUBID=SB.SUBID "
                       "WHERE %1 ORDER BY A.ID")
            .arg(where);
    return listEveryColumn(db,
                           {{"A", "T603ANSWER"},
                            {"T", "T605TEST"},
                            {"S", "T000MASTER"},
                            {"G", "T000MASTER"},
                            {"Q", "T602QTYPE"},
                            {"SB", "T606SUBJECT"}},
                           {}, sql, params, QStringLiteral("answer key"));
}

} // namespace vendrel::reports
