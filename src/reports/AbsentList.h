#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "reports/AnalysisData.h"
#include "reports/ResultSearch.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace vendrel::reports {

struct AbsentListOptions
{
    QList<qint64> testIds;  // the ticked tests
    QStringList groupNames; // the ticked classes (member link off), as stored
    QList<qint64> groupIds; // the ticked groups (member link on)
    bool seriesTicked = false;
    std::optional<MemberLink> memberLink;
};

// Report kind "8" ABSENT LIST: for each group and test, the group's members
// without a score row of that test (with series ticked: without a score row
// in any ticked test, once per group and series, shown with the series'
// first test). Groups are the ticked ones, or else those of the candidates
// with results in the ticked tests. A group's tests are the ticked tests
// that at least one of its members sat: a group none of whose members sat a
// test is not listed for it (without ticked tests, a linked group's tests
// are those T612PART links to it). Members are the candidates of T609STUDENT by CLASS, or with the
// member link the members of the linked module by their group column.
//
// Columns: STID, STNAME, FATHER, ROLLNO, CLASS, EXID, EXNAME, EXDT,
// EXTYPE, CONTACT (the phone; linked: PH1 and PH2 joined by ":").
// Neither tests nor groups: message 1154 "PLEASE SELECT AT LEAST ONE TEST
// OR CLASS" and no rows. Reads only; changes nothing.
Result<AnalysisResult> buildAbsentList(const Connection& db, const AbsentListOptions& options,
                                       ProgressObserver& progress);

} // namespace vendrel::reports
