#pragma once

#include "candidates/ManualMarks.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

namespace vendrel::candidates {

// One entry of a choice list: the value it stands for and the text shown.
using ChoiceEntry = std::pair<QVariant, QString>;
using ChoiceEntries = QList<ChoiceEntry>;

// The sibling product's member database as the manual marks see it when
// identifiers are linked: its groups are the T000MASTER rows of one master
// id, and a member's group is one of its numbered columns (C<n>N).
struct MemberGroupLink
{
    Connection members;
    int moduleId = 0;      // T007MEMBER.MODID of the program's members
    int groupColumn = 0;   // n of the C<n>N column holding the group
    int groupMasterId = 0; // MSTID of the group rows
};

// The subject's two figures as stored (MAXMK, MINMK), shown as they are.
struct SubjectLimits
{
    QString maxMark;
    QString minMark;
};

// The marks of a marking scheme as stored (QTPOS, QTNEG, QTBON).
struct SchemeMarks
{
    QString plus;
    QString minus;
    QString bonus;
};

// What the manual marks entry offers for each step of a choice (test,
// subject, scheme, group) and the figures it shows for it, read from the
// data database and, with linked identifiers, the member database.
class ManualMarksChoices
{
public:
    explicit ManualMarksChoices(Connection db) : m_db(std::move(db)) {}

    // Every test as "name[id]", in the order of that text.
    Result<ChoiceEntries> tests() const;
    // The subjects of the test (master 600, first level), by identifier.
    Result<ChoiceEntries> subjects(qint64 testId) const;
    // The maximum and minimum mark of the test's subject; none without its row.
    Result<std::optional<SubjectLimits>> subjectLimits(qint64 testId, qint64 subjectId) const;
    // The marking schemes the answer keys of the test's subject use.
    Result<ChoiceEntries> schemes(qint64 testId, qint64 subjectId) const;
    // The number of questions of the subject under the scheme.
    Result<qint64> questionCount(const MarksChoice& choice) const;
    // The marks of the scheme; none without its row.
    Result<std::optional<SchemeMarks>> schemeMarks(qint64 schemeId) const;

    // The groups: the member database's groups with linked identifiers (by
    // name, the group 0 left out), else the candidates' CLASS values.
    Result<ChoiceEntries> groups(const std::optional<MemberGroupLink>& link) const;
    // The roll numbers (REFID) of the members of a group of the member database.
    static Result<QStringList> memberGroupRollNumbers(const MemberGroupLink& link, const QVariant& group);

private:
    Connection m_db;
};

} // namespace vendrel::candidates
