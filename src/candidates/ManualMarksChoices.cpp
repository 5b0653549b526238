/*
 * These queries supply the lists and figures for choosing a test, then one of its subjects, then a
 * scheme, each step taking the identifiers picked before it. Lists of value and text pairs share
 * entries, while single rows come back as an optional that is empty when the row does not exist.
 * Group queries with a link run on the connection inside that link, the others on m_db. Nothing is
 * kept between calls, so each call queries again.
 */
#include "candidates/ManualMarksChoices.h"

#include "core/Database.h"

#include <algorithm>

namespace vendrel::candidates {

namespace {

// The first column is the entry's value, the second its text.
Result<ChoiceEntries> entries(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    // Entries keep the order of the query, so a list that needs sorting must ask for it in its SQL
    // or sort afterwards.
    ChoiceEntries out;
    for (; !rs->eof(); rs->moveNext())
        out.append({rs->value(0), rs->value(1).toString()});
    return out;
}

} // namespace

Result<ChoiceEntries> ManualMarksChoices::tests() const
{
    auto tests = entries(m_db, QStringLiteral("SELECT EXID, EXNAME FROM T605TEST"));
    if (!tests) return tests;
    // A test "Midterm" with identifier 12 becomes "Midterm[12]", which tells tests of the same
    // name apart.
    for (auto& [id, name] : *tests)
        name += QLatin1Char('[') + id.toString() + QLatin1Char(']');
    // Sorting follows the finished text, so "Test 10[3]" comes before "Test 2[1]".
    std::sort(tests->begin(), tests->end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return tests;
}

Result<ChoiceEntries> ManualMarksChoices::subjects(qint64 testId) const
{
    // A subject needs both its master row and a T606SUBJECT row for the test to be listed.
    return entries(m_db,
                   QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 AND ID "
                                  "IN (SELECT SUBID FROM T606SUBJECT WHERE EXID=?) ORDER BY ID"),
                   {testId});
}

Result<std::optional<SubjectLimits>> ManualMarksChoices::subjectLimits(qint64 testId, qint64 subjectId) const
{
    auto rs =
        database().query(QStringLiteral("SELECT MAXMK, MINMK FROM T606SUBJECT WHERE EXID=? AND SUBID=?"),
                         m_db, {testId, subjectId});
    if (!rs) return rs.error();
    // The empty optional separates a missing row from a failed query, which is returned as an
    // error above.
    if (rs->eof()) return std::optional<SubjectLimits>();
    return std::optional<SubjectLimits>(SubjectLimits{rs->value(0).toString(), rs->value(1).toString()});
}

// Schemes are found through T603ANSWER, the table questionCount counts in, so a listed scheme has
// at least one question there.
Result<ChoiceEntries> ManualMarksChoices::schemes(qint64 testId, qint64 subjectId) const
{
    return entries(m_db,
                   QStringLiteral("SELECT QTYPEID, QTYPE FROM T602QTYPE WHERE QTYPEID IN (SELECT "
                                  "DISTINCT QTYPEID FROM T603ANSWER WHERE EXID=? AND SUBID=?)"),
                   {testId, subjectId});
}

Result<qint64> ManualMarksChoices::questionCount(const MarksChoice& choice) const
{
    auto rs = database().query(
        QStringLiteral("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=? AND SUBID=? AND QTYPEID=?"), m_db,
        {choice.testId, choice.subjectId, choice.schemeId});
    if (!rs) return rs.error();
    // COUNT(*) yields one row even when nothing matches, so no end check is needed and the result
    // is then 0.
    return rs->value(0).toLongLong();
}

Result<std::optional<SchemeMarks>> ManualMarksChoices::schemeMarks(qint64 schemeId) const
{
    auto rs = database().query(QStringLiteral("SELECT QTPOS, QTNEG, QTBON FROM T602QTYPE WHERE QTYPEID=?"),
                               m_db, {schemeId});
    if (!rs) return rs.error();
    if (rs->eof()) return std::optional<SchemeMarks>();
    return std::optional<SchemeMarks>(
        SchemeMarks{rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toString()});
}

// With a link an entry's value is a T000MASTER identifier, to be looked up with
// memberGroupRollNumbers; without one it is the CLASS text that groupRollNumbers expects. CLASS is
// selected twice because entries reads two columns.
Result<ChoiceEntries> ManualMarksChoices::groups(const std::optional<MemberGroupLink>& link) const
{
    if (link)
        return entries(
            link->members,
            QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=? AND ID<>0 ORDER BY NAME"),
            {link->groupMasterId});
    return entries(m_db, QStringLiteral("SELECT DISTINCT CLASS, CLASS FROM T609STUDENT WHERE "
                                        "CLASS IS NOT NULL ORDER BY CLASS"));
}

Result<QStringList> ManualMarksChoices::memberGroupRollNumbers(const MemberGroupLink& link,
                                                               const QVariant& group)
{
    // A column name cannot be bound as a parameter, so the number is put into the text: 3 gives
    // C3N.
    auto rs = database().query(
        QStringLiteral("SELECT REFID FROM T007MEMBER WHERE MODID=? AND C%1N=?").arg(link.groupColumn),
        link.members, {link.moduleId, group});
    if (!rs) return rs.error();
    QStringList rollNumbers;
    for (; !rs->eof(); rs->moveNext())
        rollNumbers << rs->value(0).toString();
    return rollNumbers;
}

} // namespace vendrel::candidates
