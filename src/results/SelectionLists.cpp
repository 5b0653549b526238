/*
 * Loads the series, groups, tests and subjects to choose from, the last three narrowed by what the
 * caller passes in. Groups have two sources: with a member link they are master rows read on the
 * link's own connection, without one they are the class names of T609STUDENT. Conditions are added
 * to the SQL text and values to the parameter list in step, so both must keep the same order. A
 * failed query returns its error, while no match gives an empty list.
 */
#include "results/SelectionLists.h"

#include "core/Database.h"
#include "platform/db/BoundLists.h"
#include "platform/db/Recordset.h"

#include <QSet>

namespace vendrel::results {

namespace {

// A LIKE pattern that matches the filter as a prefix, its wildcards taken literally.
QString prefixPattern(const QString& filter)
{
    QString escaped = filter;
    // The backslash goes first, since doing it last would double the ones added for % and _. The
    // filter "50%_A" becomes "50\%\_A%".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped + QLatin1Char('%');
}

// The member reference number of a candidate ID: its numeric value with
// every "_" removed; none for an ID that holds no digits.
std::optional<qint64> memberReference(const QString& candidateId)
{
    // "12_034" gives 12034 and "0_45" gives 45. An ID with a letter among its digits gives none
    // too, as the whole text must be a number.
    QString digits = candidateId;
    digits.remove(QLatin1Char('_'));
    bool ok = false;
    const qint64 n = digits.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Without references the groups are not narrowed by member. An empty list is a different case,
// which loadGroups answers itself before it gets here.
Result<QList<GroupItem>> memberGroups(const reports::MemberLink& link, const QString& filter,
                                      const std::optional<QList<qint64>>& references)
{
    QString sql = QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=? AND ID<>0");
    QVariantList params{link.groupMasterId};
    if (references) {
        // A column name cannot be bound as a parameter, so it is built into the SQL text: a group
        // column of 3 gives C3N.
        const QString column = QStringLiteral("C%1N").arg(link.groupColumn);
        sql +=
            QStringLiteral(" AND ID IN (SELECT DISTINCT %1 FROM T007MEMBER WHERE MODID=? AND REFID IN (%2))")
                .arg(column, placeholders(references->size()));
        // These values come after the master ID and before the filter, as their conditions do in
        // the text.
        params << link.moduleId << boundValues(*references);
    }
    if (!filter.isEmpty()) {
        sql += QStringLiteral(" AND NAME LIKE ? ESCAPE '\\'");
        params << prefixPattern(filter);
    }
    sql += QStringLiteral(" ORDER BY NAME");
    auto rs = database().query(sql, link.db, params);
    if (!rs) return rs.error();
    QList<GroupItem> items;
    for (; !rs->eof(); rs->moveNext())
        items.append({rs->text(QStringLiteral("NAME")), rs->text(QStringLiteral("ID"))});
    return items;
}

} // namespace

QString TestItem::text() const
{
    return QString::number(id) + QStringLiteral(" [") + name + QLatin1Char(']');
}

QString commaList(const QList<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

QList<qint64> testIdList(const QString& commaText)
{
    QList<qint64> ids;
    // Empty and non-numeric parts are passed over: "12,,x, 13" gives 12 and 13, in the order
    // written and with repeats kept.
    for (const QString& part : commaText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok) ids << id;
    }
    return ids;
}

Result<QStringList> loadSeries(const Connection& db)
{
    auto rs = database().query(
        QStringLiteral("SELECT DISTINCT EXTYPE FROM T605TEST WHERE EXTYPE IS NOT NULL ORDER BY EXTYPE"), db);
    if (!rs) return rs.error();
    QStringList series;
    for (; !rs->eof(); rs->moveNext())
        series << rs->text(QStringLiteral("EXTYPE"));
    return series;
}

Result<QList<GroupItem>> loadGroups(const Connection& db, const GroupListQuery& query)
{
    if (query.memberLink) {
        if (query.testIds.isEmpty()) return memberGroups(*query.memberLink, query.filter, std::nullopt);
        // The candidates are read on db but their groups on the link's connection, so the IDs are
        // carried over as values instead of being joined in one query.
        auto rs = database().query(QStringLiteral("SELECT DISTINCT STID FROM T601DATA WHERE EXID IN (%1)")
                                       .arg(placeholders(query.testIds.size())),
                                   db, boundValues(query.testIds));
        if (!rs) return rs.error();
        QList<qint64> references;
        QSet<qint64> seen;
        for (; !rs->eof(); rs->moveNext())
            if (auto ref = memberReference(rs->text(QStringLiteral("STID"))); ref && !seen.contains(*ref)) {
                // Different IDs can give the same number, as "12_3" and "123" do, so repeats are
                // dropped after the conversion, where DISTINCT no longer helps.
                seen.insert(*ref);
                references << *ref;
            }
        // Tests whose candidates give no reference number have no groups. Passing on no references
        // at all would list every group instead.
        if (references.isEmpty()) return QList<GroupItem>{};
        return memberGroups(*query.memberLink, query.filter, references);
    }

    QString sql = QStringLiteral("SELECT DISTINCT CLASS FROM T609STUDENT WHERE CLASS IS NOT NULL");
    QVariantList params;
    if (!query.testIds.isEmpty()) {
        sql += QStringLiteral(" AND STID IN (SELECT DISTINCT STID FROM T601DATA WHERE EXID IN (%1))")
                   .arg(placeholders(query.testIds.size()));
        params << boundValues(query.testIds);
    }
    if (!query.filter.isEmpty()) {
        sql += QStringLiteral(" AND CLASS LIKE ? ESCAPE '\\'");
        params << prefixPattern(query.filter);
    }
    sql += QStringLiteral(" ORDER BY CLASS");
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    QList<GroupItem> items;
    for (; !rs->eof(); rs->moveNext()) {
        const QString name = rs->text(QStringLiteral("CLASS"));
        // Only the groups of ticked tests pass over a blank class name.
        if (!query.testIds.isEmpty() && name.trimmed().isEmpty()) continue;
        // The class name serves as both values, because without a member link loadTests matches
        // groups by class name.
        items.append({name, name});
    }
    return items;
}

Result<QList<TestItem>> loadTests(const Connection& db, const TestListQuery& query)
{
    // The record count: score rows of the test's first subject and scheme,
    // which is the number of candidates scored in it (a scored candidate
    // has a row for every subject and scheme).
    QString sql = QStringLiteral(
        "SELECT EXID, EXNAME, EXDT, (SELECT COUNT(STID) FROM T601DATA WHERE T601DATA.EXID=T605TEST.EXID "
        "GROUP BY SUBID, QTYPEID ORDER BY SUBID, QTYPEID LIMIT 1) AS RCNT FROM T605TEST WHERE ");
    QVariantList params;
    std::optional<QStringList> memberRefs;
    if (!query.groupTags.isEmpty() && query.memberLink) {
        // With a member link the group tags are master IDs held as text, so they are turned back
        // into numbers for the query.
        QVariantList groupIds;
        for (const QString& tag : query.groupTags)
            groupIds << tag.toLongLong();
        const QString column = QStringLiteral("C%1N").arg(query.memberLink->groupColumn);
        auto rs = database().query(
            QStringLiteral("SELECT REFID FROM T007MEMBER WHERE MODID=? AND REFID<>0 AND %1 IN (%2)")
                .arg(column, placeholders(groupIds.size())),
            query.memberLink->db, QVariantList{query.memberLink->moduleId} + groupIds);
        if (!rs) return rs.error();
        QStringList refs;
        for (; !rs->eof(); rs->moveNext())
            refs << rs->text(QStringLiteral("REFID"));
        if (!refs.isEmpty()) memberRefs = refs; // none: every test with an answer key, as without groups
    }
    // One of three conditions completes the WHERE: scores of the groups' members, scores of
    // students in the chosen classes, or an answer key. The series condition can therefore always
    // begin with AND.
    if (memberRefs) {
        sql += QStringLiteral("EXID IN (SELECT DISTINCT EXID FROM T601DATA WHERE STID IN (%1))")
                   .arg(placeholders(memberRefs->size()));
        params << boundValues(*memberRefs);
    } else if (!query.groupTags.isEmpty() && !query.memberLink) {
        sql += QStringLiteral("EXID IN (SELECT DISTINCT EXID FROM T601DATA WHERE STID IN "
                              "(SELECT STID FROM T609STUDENT WHERE CLASS IN (%1)))")
                   .arg(placeholders(query.groupTags.size()));
        params << boundValues(query.groupTags);
    } else {
        // A member link whose chosen groups have no members also ends here, since memberRefs is
        // then unset and the class condition applies only without a link.
        sql += QStringLiteral("EXID IN (SELECT DISTINCT EXID FROM T603ANSWER)");
    }
    if (!query.seriesNames.isEmpty()) {
        sql += QStringLiteral(" AND EXTYPE IN (%1)").arg(placeholders(query.seriesNames.size()));
        params << boundValues(query.seriesNames);
    }
    sql += QStringLiteral(" ORDER BY EXID DESC");
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    QList<TestItem> items;
    for (; !rs->eof(); rs->moveNext()) {
        TestItem t;
        t.id = rs->value(QStringLiteral("EXID")).toLongLong();
        t.name = rs->text(QStringLiteral("EXNAME"));
        t.date = rs->value(QStringLiteral("EXDT"));
        // For a test without score rows the grouped subquery returns no row, so RCNT is null and
        // the count becomes 0.
        t.records = rs->value(QStringLiteral("RCNT")).toInt();
        items << t;
    }
    return items;
}

Result<QList<SubjectItem>> loadSubjects(const Connection& db, const QList<qint64>& testIds)
{
    // No tests means no subjects, unlike in loadGroups and loadTests, where an empty choice lifts
    // the restriction.
    if (testIds.isEmpty()) return QList<SubjectItem>{};
    // The tests are matched in a subquery and not joined, so a subject used by several of them
    // does not repeat its master row.
    auto rs = database().query(
        QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 AND ID IN "
                       "(SELECT DISTINCT SUBID FROM T606SUBJECT WHERE EXID IN (%1)) ORDER BY ID")
            .arg(placeholders(testIds.size())),
        db, boundValues(testIds));
    if (!rs) return rs.error();
    QList<SubjectItem> items;
    for (; !rs->eof(); rs->moveNext())
        if (!rs->isNull(QStringLiteral("ID")))
            items.append({rs->value(QStringLiteral("ID")).toLongLong(), rs->text(QStringLiteral("NAME"))});
    return items;
}

} // namespace vendrel::results
