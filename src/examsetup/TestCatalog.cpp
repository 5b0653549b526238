/*
 * Answers the test window's list and load requests with a fresh query on each call, all through
 * the one connection the object holds. A failed query goes back as an error, so an empty list
 * means that nothing matched. The layout methods take sheets and blocks from LayoutRepository,
 * then filter or count them in memory. Saving builds on this class too: mappingChanged compares
 * the window with loadTest, and saveTest checks the total of questions against
 * usableQuestionBlocks.
 */
#include "examsetup/TestCatalog.h"
#include "layout/SiteLayouts.h"

#include "core/Database.h"
#include "core/TestSheet.h"
#include "examsetup/QuestionBlocks.h"
#include "layout/LayoutRepository.h"

#include <algorithm>

namespace vendrel {

Result<QList<TestListRow>> TestCatalog::tests() const
{
    // The total is a subquery and not a join, so a test without subjects keeps its row; COALESCE
    // turns its null sum into 0.
    auto rs = database().query(
        QStringLiteral(
            "SELECT T.EXID, T.EXTYPE, T.EXDT, T.EXNAME, COALESCE((SELECT SUM(S.QCOUNT) FROM T606SUBJECT "
            "S WHERE S.EXID=T.EXID),0) AS QCNT FROM T605TEST T ORDER BY T.EXID DESC"),
        m_db);
    if (!rs.ok()) return rs.error();
    QList<TestListRow> rows;
    for (; !rs->eof(); rs->moveNext()) {
        TestListRow r;
        r.testId = rs->value(0).toLongLong();
        r.series = rs->text(QStringLiteral("EXTYPE"));
        r.date = rs->value(2);
        r.title = rs->text(QStringLiteral("EXNAME"));
        r.questionCount = rs->value(4).toLongLong();
        rows << r;
    }
    return rows;
}

Result<QList<ChoiceEntry>> TestCatalog::layouts(const QString& siteCode) const
{
    auto layouts = LayoutRepository(m_db).layoutsWithBlockNamed({QStringLiteral("QUESTION")});
    if (!layouts.ok()) return layouts.error();
    QList<ChoiceEntry> entries;
    for (const LayoutTitle& layout : *layouts) {
        if (!layoutAvailableAtSite(layout.sheetId, siteCode)) continue;
        entries << ChoiceEntry{QString::number(layout.sheetId) + QLatin1Char('-') + layout.sheetName,
                               layout.sheetId};
    }
    // The order is that of text, not of numbers: "10-A" comes before "9-B".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ChoiceEntry& a, const ChoiceEntry& b) { return a.text < b.text; });
    return entries;
}

Result<qint64> TestCatalog::layoutQuestionCount(qint64 sheetId) const
{
    auto blocks = LayoutRepository(m_db).blocks(sheetId);
    if (!blocks.ok()) return blocks.error();
    // QUESTION rows with a null BLOCKID are left out. This is not the number that limits a save:
    // saveTest uses usableQuestionBlocks.
    return qint64(std::count_if(blocks->begin(), blocks->end(), [](const LayoutBlock& b) {
        return b.nameIsOneOf({u"QUESTION"}) && !b.isNull(QStringLiteral("BLOCKID"));
    }));
}

Result<qint64> TestCatalog::usableQuestionBlocks(qint64 sheetId) const
{
    auto blocks = LayoutRepository(m_db).blocks(sheetId);
    if (!blocks.ok()) return blocks.error();
    return qint64(std::count_if(blocks->begin(), blocks->end(), isUsableQuestionBlock));
}

Result<QList<ChoiceEntry>> TestCatalog::subjectChoices(const QList<qint64>& taken) const
{
    // ID breaks ties between equal names, so their order stays the same from call to call.
    auto rs = database().query(
        QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 ORDER BY NAME, ID"),
        m_db);
    if (!rs.ok()) return rs.error();
    QList<ChoiceEntry> entries;
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(0).toLongLong();
        if (taken.contains(id)) continue;
        entries << ChoiceEntry{rs->text(QStringLiteral("NAME")), id};
    }
    return entries;
}

Result<std::optional<StoredTest>> TestCatalog::loadTest(qint64 testId) const
{
    auto test = database().query(
        QStringLiteral("SELECT EXID, EXTYPE, EXDT, EXNAME FROM T605TEST WHERE EXID=?"), m_db, {testId});
    if (!test.ok()) return test.error();
    // A missing test is a success with an empty optional, not an error; mappingChanged relies on
    // the difference.
    if (test->eof()) return std::optional<StoredTest>();
    StoredTest t;
    t.testId = testId;
    t.series = test->text(QStringLiteral("EXTYPE"));
    t.date = test->value(2);
    t.title = test->text(QStringLiteral("EXNAME"));

    const auto layout = sheetOfTest(m_db, testId);
    if (!layout) return layout.error();
    t.layoutId = *layout;

    // The STARTQ order gives each subject its place, and mappingChanged compares stored and window
    // rows place by place.
    auto subjects = database().query(
        QStringLiteral(
            "SELECT SUBID, QCOUNT, MAXMK, MINMK, NOTE FROM T606SUBJECT WHERE EXID = ? ORDER BY STARTQ"),
        m_db, {testId});
    if (!subjects.ok()) return subjects.error();
    for (; !subjects->eof(); subjects->moveNext()) {
        StoredSubject s;
        s.subjectId = subjects->value(0).toLongLong();
        s.questionCount = subjects->value(1);
        s.maxMarks = subjects->value(2);
        s.cutOff = subjects->value(3);
        s.note = subjects->value(4);
        t.subjects << s;
    }
    return std::optional<StoredTest>(t);
}

} // namespace vendrel
