/*
 * Lists the members of each group who have no score row. buildAbsentList() forms the groups, from
 * student classes or from a linked module, asks testsSatByGroup() for the tests of each, and
 * writes a row for every member whose key is not among the keys present. All of this rests on one
 * comparison: Member::key must have the same form as the key made from a score row's STID. The
 * sorted order of the tests matters as well, since series mode recognizes a new series by
 * comparing a test with the one before it.
 */
#include "reports/AbsentList.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"

#include <QSet>

#include <algorithm>

namespace vendrel::reports {

namespace {

// The series is kept as stored because it is used in two ways: sortTests() compares the number it
// starts with, series mode its whole text.
struct TestRow
{
    qint64 id = 0;
    QVariant series; // EXTYPE
    QVariant date;   // EXDT
    QVariant name;   // EXNAME
};

// The id is printed and the key is compared. Both builders set them to the same text, but a change
// to the printed form must leave the key matching presentKeys().
struct Member
{
    QString id;  // STID, or the member's REFID as text
    QString key; // what a score row's STID is compared with
    QVariant name, father, rollNumber, group, contact;
};

// For a linked group the key is also bound as PARTID in testsSatByGroup(), so it has to remain the
// numeric group ID there.
struct Group
{
    QVariant key; // the class name, or the group ID
    std::vector<Member> members;
};

// The order is fixed: buildAbsentList() fills its rows by position, so a column added or moved
// here needs the same change there.
const QStringList& absentColumns()
{
    static const QStringList columns{"STID", "STNAME", "FATHER", "ROLLNO", "CLASS",
                                     "EXID", "EXNAME", "EXDT",   "EXTYPE", "CONTACT"};
    return columns;
}

// The tests in the order of the listing: by the number their series starts with, then by ID.
void sortTests(std::vector<TestRow>& tests)
{
    std::stable_sort(tests.begin(), tests.end(), [](const TestRow& a, const TestRow& b) {
        // Comparing numbers puts series "2" before series "10", which a comparison of texts would
        // reverse. Series with equal numbers fall through to the test ID.
        const double sa = SqlDialect::leadingNumberSkippingBlanks(a.series.toString()),
                     sb = SqlDialect::leadingNumberSkippingBlanks(b.series.toString());
        if (sa != sb) return sa < sb;
        return a.id < b.id;
    });
}

// T605TEST rows read by column name.
Result<std::vector<TestRow>> readTests(const Connection& db, const QString& where, const QVariantList& params)
{
    // The condition becomes part of the SQL text, so it may hold only fixed text and placeholders;
    // the values belong in params, in the order of the placeholders.
    auto q = database().query(
        QStringLiteral("SELECT EXID, EXTYPE, EXDT, EXNAME FROM T605TEST WHERE ") + where, db, params);
    if (!q) return q.error();
    std::vector<TestRow> tests;
    for (; !q->eof(); q->moveNext())
        tests.push_back(
            TestRow{q->value(QStringLiteral("EXID")).toLongLong(), q->value(QStringLiteral("EXTYPE")),
                    dateValue(q->value(QStringLiteral("EXDT"))), q->value(QStringLiteral("EXNAME"))});
    sortTests(tests);
    return tests;
}

// The candidate IDs with a score row in the tests, as compared with members.
Result<QSet<QString>> presentKeys(const Connection& db, const QList<qint64>& testIds, bool linked)
{
    QSet<QString> keys;
    // Without this return the query would be built with an empty IN list.
    if (testIds.isEmpty()) return keys;
    auto q = database().query(QStringLiteral("SELECT DISTINCT STID FROM T601DATA WHERE EXID IN (%1)")
                                  .arg(placeholders(testIds.size())),
                              db, boundValues(testIds));
    if (!q) return q.error();
    for (; !q->eof(); q->moveNext()) {
        const QString id = q->value(0).toString();
        // Linked members are known by REFID, so the STID is first brought into that form. Without
        // the link it is compared exactly as stored.
        keys.insert(linked ? memberKeyOfCandidate(id) : id);
    }
    return keys;
}

// Ticked classes take precedence over ticked tests. The second query relies on testIds not being
// empty, which buildAbsentList() ensures by ending early when neither is ticked.
Result<std::vector<Group>> studentGroups(const Connection& db, const AbsentListOptions& o)
{
    Result<Recordset> classes = Recordset();
    if (!o.groupNames.isEmpty()) {
        QVariantList names;
        for (const QString& n : o.groupNames)
            names.append(n);
        classes = database().query(
            QStringLiteral("SELECT DISTINCT CLASS FROM T609STUDENT WHERE CLASS IN (%1) ORDER BY CLASS")
                .arg(placeholders(names.size())),
            db, names);
    } else {
        classes =
            database().query(QStringLiteral("SELECT DISTINCT CLASS FROM T609STUDENT WHERE STID IN (SELECT "
                                            "DISTINCT STID FROM T601DATA WHERE EXID IN (%1)) ORDER BY CLASS")
                                 .arg(placeholders(o.testIds.size())),
                             db, boundValues(o.testIds));
    }
    if (!classes) return classes.error();
    std::vector<Group> groups;
    for (; !classes->eof(); classes->moveNext()) {
        // DISTINCT can return a row for candidates without a class. CLASS=? matches no Null in
        // SQL, so such a group could never get members.
        if (classes->value(0).isNull()) continue;
        Group g;
        g.key = classes->value(0);
        auto people = database().query(
            QStringLiteral(
                "SELECT STID, NAME, FATHER, CLASS, PHONE FROM T609STUDENT WHERE CLASS=? ORDER BY ID"),
            db, {g.key});
        if (!people) return people.error();
        for (; !people->eof(); people->moveNext()) {
            Member m;
            m.id = m.key = people->value(0).toString();
            m.name = people->value(1);
            m.father = people->value(2);
            // The student's STID serves a second time as the roll number.
            m.rollNumber = people->value(0);
            m.group = people->value(3);
            m.contact = people->value(4);
            g.members.push_back(m);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// Joins two numbers: "111" and "222" give "111:222". If one is Null the other stands alone without
// a colon, and two Nulls stay Null.
QVariant memberContact(const QVariant& first, const QVariant& second)
{
    QVariant contact = first.isNull() ? QVariant() : QVariant(first.toString().trimmed());
    if (!second.isNull()) {
        const QString two = second.toString().trimmed();
        contact = contact.isNull() ? QVariant(two) : QVariant(contact.toString() + QLatin1Char(':') + two);
    }
    return contact;
}

// Groups and members come from link.db, score rows from db. The two are therefore matched here in
// code and not by a join. memberLink must be set, since it is read without a check.
Result<std::vector<Group>> memberGroups(const Connection& db, const AbsentListOptions& o)
{
    const MemberLink& link = *o.memberLink;
    // A column name cannot be bound as a parameter, so it is built from the number: 3 gives C3N.
    const QString groupColumn = SqlDialect::ident(QStringLiteral("C%1N").arg(link.groupColumn));
    // Ticked groups keep the order given. Otherwise the groups are those of members with a result
    // in the ticked tests, each taken once and sorted by ID.
    QList<qint64> ids = o.groupIds;
    if (ids.isEmpty()) {
        auto present = presentKeys(db, o.testIds, true);
        if (!present) return present.error();
        auto q = database().query(
            QStringLiteral("SELECT REFID, %1 FROM T007MEMBER WHERE MODID=?").arg(groupColumn), link.db,
            {link.moduleId});
        if (!q) return q.error();
        for (; !q->eof(); q->moveNext())
            if (present->contains(q->value(0).toString()) && !ids.contains(q->value(1).toLongLong()))
                ids.append(q->value(1).toLongLong());
        std::sort(ids.begin(), ids.end());
    }
    std::vector<Group> groups;
    for (qint64 id : ids) {
        auto name = database().query(QStringLiteral("SELECT NAME FROM T000MASTER WHERE MSTID=? AND ID=?"),
                                     link.db, {link.groupMasterId, id});
        if (!name) return name.error();
        if (name->eof() || id == 0) continue; // a group without its lookup row has no listed members
        Group g;
        g.key = id;
        auto people = database().query(
            QStringLiteral(
                "SELECT REFID, NAME, FNM, MCODE, PH1, PH2 FROM T007MEMBER WHERE MODID=? AND %1=? AND "
                "REFID<>0 ORDER BY REFID")
                .arg(groupColumn),
            link.db, {link.moduleId, id});
        if (!people) return people.error();
        for (; !people->eof(); people->moveNext()) {
            Member m;
            // Going through a 64-bit integer gives the key plain digits, whatever type the driver
            // returned for REFID.
            m.id = m.key = QString::number(people->value(0).toLongLong());
            m.name = people->value(1);
            m.father = people->value(2);
            m.rollNumber = people->value(3);
            m.group = name->value(0);
            m.contact = memberContact(people->value(4), people->value(5));
            g.members.push_back(m);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// The tests of a group: those in which a member has a result, among the
// ticked tests when there are any. A test that none of the group sat is
// not one of its tests, so the group is not listed as absent from it.
// Without ticked tests a linked group's tests are those linked to it in
// T612PART instead.
Result<std::vector<TestRow>> testsSatByGroup(const Connection& db, const Group& g, bool linked,
                                             const QList<qint64>& tickedTests)
{
    if (linked && tickedTests.isEmpty())
        return readTests(db, QStringLiteral("EXID IN (SELECT EXID FROM T612PART WHERE PARTID = ?)"), {g.key});
    // Fetches every pair of test and candidate, once for each group; the loop below narrows them
    // to the ticked tests and this group's members.
    auto q = database().query(QStringLiteral("SELECT DISTINCT EXID, STID FROM T601DATA"), db);
    if (!q) return q.error();
    QSet<QString> keys;
    for (const Member& m : g.members)
        keys.insert(m.key);
    QList<qint64> tests;
    for (; !q->eof(); q->moveNext()) {
        const qint64 test = q->value(0).toLongLong();
        if (!tickedTests.isEmpty() && !tickedTests.contains(test)) continue;
        const QString id = q->value(1).toString();
        if (keys.contains(linked ? memberKeyOfCandidate(id) : id) && !tests.contains(test))
            tests.append(test);
    }
    // No test of its own means no rows for the group, and again an empty IN list is avoided.
    if (tests.isEmpty()) return std::vector<TestRow>();
    return readTests(db, QStringLiteral("EXID IN (%1)").arg(placeholders(tests.size())), boundValues(tests));
}

} // namespace

Result<AnalysisResult> buildAbsentList(const Connection& db, const AbsentListOptions& options,
                                       ProgressObserver& progress)
{
    AnalysisResult result;
    const bool linked = options.memberLink.has_value();
    const bool groupsTicked = linked ? !options.groupIds.isEmpty() : !options.groupNames.isEmpty();
    std::vector<QVariantList> rows;
    if (!groupsTicked && options.testIds.isEmpty()) {
        // Even this early end returns a recordset with all the columns, so the caller can treat it
        // like any other listing.
        result.message = SearchMessage{1154, QStringLiteral("PLEASE SELECT AT LEAST ONE TEST OR CLASS")};
        auto empty = memoryRecordset(absentColumns(), rows);
        if (!empty) return empty.error();
        result.rows = *empty;
        return result;
    }
    auto groups = linked ? memberGroups(db, options) : studentGroups(db, options);
    if (!groups) return groups.error();

    // In series mode one set serves all groups and tests, so it is read once before the loop.
    QSet<QString> presentInAnyTickedTest;
    if (options.seriesTicked) {
        auto present = presentKeys(db, options.testIds, linked);
        if (!present) return present.error();
        presentInAnyTickedTest = *present;
    }

    int done = 0;
    for (const Group& g : *groups) {
        if (progress.stopRequested()) {
            // A stop discards the rows collected so far; the caller sees only the flag.
            result.stopped = true;
            return result;
        }
        // Counts the groups already finished, so it starts at 0. The call after the loop reports
        // the full count.
        progress.progress(done++, int(groups->size()), QString());
        auto sat = testsSatByGroup(db, g, linked, options.testIds);
        if (!sat) return sat.error();
        const std::vector<TestRow>& tests = *sat;
        QString previousSeries;
        bool first = true;
        for (const TestRow& t : tests) {
            const QString series = t.series.toString();
            // With series 1, 1, 2 and series ticked, the first and third tests are examined and
            // the second is skipped. The separate flag for the first test is needed because
            // previousSeries starts empty and would equal an empty series.
            const bool examined = !options.seriesTicked || first || series != previousSeries;
            first = false;
            previousSeries = series;
            if (!examined) continue;
            QSet<QString> present = presentInAnyTickedTest;
            if (!options.seriesTicked) {
                auto p = presentKeys(db, {t.id}, linked);
                if (!p) return p.error();
                present = *p;
            }
            for (const Member& m : g.members) {
                if (present.contains(m.key)) continue;
                rows.push_back({m.id, m.name, m.father, m.rollNumber, m.group, QString::number(t.id), t.name,
                                t.date, t.series, m.contact});
            }
        }
    }
    progress.progress(done, int(groups->size()), QString());
    auto rs = memoryRecordset(absentColumns(), rows);
    if (!rs) return rs.error();
    result.rows = *rs;
    return result;
}

} // namespace vendrel::reports
