#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "reports/ResultSearch.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel::results {

// One item of the group list: the text shown and the tag the selection
// keeps (the class name, or with the member link the group's ID).
struct GroupItem
{
    QString text;
    QString tag;
};

// One row of the test list.
struct TestItem
{
    qint64 id = 0;
    QString name;
    QVariant date;   // EXDT as stored (may be Null)
    int records = 0; // candidates scored: score rows of one subject and scheme
    // "12 [PHYSICS]": the identifier first, so the list sorts and reads by it.
    QString text() const;
};

struct SubjectItem
{
    qint64 id = 0;
    QString name;
};

// What the group list is filled for.
struct GroupListQuery
{
    QList<qint64> testIds; // the ticked tests; empty: every group
    QString filter;        // a prefix of the group name
    std::optional<reports::MemberLink> memberLink;
};

// What the test list is filled for.
struct TestListQuery
{
    QStringList groupTags;   // ticked groups (class names, or member group IDs)
    QStringList seriesNames; // ticked series (EXTYPE)
    std::optional<reports::MemberLink> memberLink;
};

// The distinct test series (EXTYPE) of the tests.
Result<QStringList> loadSeries(const Connection& db);
// The groups: all of them while no test is ticked, else those of the
// candidates with results in the ticked tests; a prefix filter on the name.
Result<QList<GroupItem>> loadGroups(const Connection& db, const GroupListQuery& query);
// The tests that have an answer key, or with groups ticked the tests with
// results of their candidates; only the ticked series; newest ID first.
Result<QList<TestItem>> loadTests(const Connection& db, const TestListQuery& query);
// The subjects of the tests, in subject ID order.
Result<QList<SubjectItem>> loadSubjects(const Connection& db, const QList<qint64>& testIds);

// How many subjects a search takes at most.
inline constexpr int MaximumSubjects = 5;

// The comma list of values ("14,12,9"); empty for none.
QString commaList(const QList<qint64>& ids);
// The identifiers of a comma list of test IDs; items that are no whole
// number are dropped.
QList<qint64> testIdList(const QString& commaText);

} // namespace vendrel::results
