/*
 * Turns the score rows of the ticked tests and subjects into the work table TMPOMR and selects
 * from it what the operator asked for. searchScores checks its input, prepares the table and opens
 * a transaction, inside which ScoreTableBuild::run loads the lookups, merges the score rows in
 * memory, has totals and ranks computed and writes the result. Only after the commit does
 * selectRows apply the typed candidate IDs, so these narrow what is shown and not what is ranked.
 * The ticked subjects, sorted once by loadSubjects, fix the column position that the later steps
 * rely on.
 */
#include "reports/ResultSearch.h"
#include "platform/Errors.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/RunState.h"
#include "platform/db/BoundLists.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reports/ResultOptionMarks.h"
#include "reports/ScoreTotals.h"
#include "reports/ScoreWorkTable.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace vendrel::reports {

namespace {

// A question list of the score row as the work table keeps it: "R: 1,2,5";
// Null stays Null.
QVariant questionList(const char* prefix, const QVariant& list)
{
    // Without this test a Null list would come out as the bare prefix "R: " and look like a list
    // that is present but empty.
    if (list.isNull()) return {};
    return QString::fromLatin1(prefix) + list.toString();
}

// One score row of T601DATA.
struct ScoreRow
{
    qint64 testId = 0;
    qint64 subjectId = 0;
    QString candidateId;
    double marks = 0;
    int right = 0, wrong = 0, left = 0, cancelled = 0;
    QVariant rightList, wrongList, leftList, cancelledList;
    // Kept as a QVariant so that a score without a scheme stays distinct from scheme number 0; run
    // and newRow both ask for Null before they use the number.
    QVariant schemeId;
};

struct CandidateDetails
{
    // These stay QVariants so that a Null in the source reaches the work row as Null.
    // loadCandidates leaves rollNumber unset, since newRow takes the candidate ID for it;
    // loadMembers fills it from MCODE.
    QVariant name, father, rollNumber, group, phone;
};

struct TestDetails
{
    QVariant name, date;
};

struct SubjectSettings
{
    QVariant maxMarks, minMarks, note;
};

// Everything a build reads besides the score rows.
struct Lookups
{
    std::vector<qint64> subjects;       // ticked, ascending: position = index + 1
    std::vector<QVariant> subjectNames; // by position
    QHash<qint64, TestDetails> tests;
    QHash<QString, CandidateDetails> candidates; // by candidate ID (link off) or member key (link on)
    QHash<qint64, QVariant> schemeNames;         // by scheme ID
    std::map<std::pair<qint64, qint64>, SubjectSettings> subjectSettings; // (test, subject)
};

// Fixes the order of the subject columns and finds their names. Ticking 7, 3 and 7 again gives
// subjects 3 and 7 at indexes 0 and 1. It has to run before the other loaders, which read
// l.subjects, and a subject that has no row in T000MASTER keeps its position with a Null name.
Status loadSubjects(const Connection& db, const QList<qint64>& ticked, Lookups& l)
{
    std::vector<qint64> ids(ticked.begin(), ticked.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // newRow and run index row.subjects by these positions, so the limit keeps them within the
    // columns a work row has. It is tested after duplicates are dropped, so a subject ticked twice
    // counts once.
    if (ids.size() > size_t(SubjectPositions))
        return Error(-1, QStringLiteral("At most %1 subjects can be chosen.").arg(SubjectPositions));
    l.subjects = ids;
    l.subjectNames.assign(ids.size(), QVariant());
    const QList<qint64> list(ids.begin(), ids.end());
    auto rs = database().query(
        QStringLiteral(
            "SELECT ID, NAME FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 AND ID IN (%1) ORDER BY ID")
            .arg(placeholders(list.size())),
        db, boundValues(list));
    if (!rs) return rs.error();
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(0).toLongLong();
        const auto at = std::find(ids.begin(), ids.end(), id);
        if (at == ids.end()) continue;
        QVariant& name = l.subjectNames[size_t(at - ids.begin())];
        // The first row of a number names the subject; a Null name is an empty one.
        if (name.isNull()) name = rs->value(1).isNull() ? QString() : rs->value(1).toString();
    }
    return {};
}

// Reads the score rows and brings them into the order in which run merges them. The typed
// candidate IDs are left out of the condition on purpose of ranking: the rows loaded here are the
// ones that totals and ranks are computed over.
Result<std::vector<ScoreRow>> loadScoreRows(const Connection& db, const ResultSelection& s,
                                            const std::vector<qint64>& subjects)
{
    QString sql =
        QStringLiteral("SELECT EXID, SUBID, STID, MARK, CORR, INCORR, UNATTMP, CANC, CORRECT, INCORRECT, "
                       "[LEFT], CANCLED, QTYPEID FROM T601DATA WHERE EXID IN (%1) AND SUBID IN (%2)")
            .arg(placeholders(s.testIds.size()), placeholders(qsizetype(subjects.size())));
    // The values are bound by position, so they must be added in the order of the placeholders in
    // the text: tests, subjects, then groups.
    QVariantList params =
        boundValues(s.testIds) + boundValues(QList<qint64>(subjects.begin(), subjects.end()));
    if (!s.groupNames.isEmpty()) {
        sql += QStringLiteral(" AND STID IN (SELECT STID FROM T609STUDENT WHERE CLASS IN (%1))")
                   .arg(placeholders(s.groupNames.size()));
        params += boundValues(s.groupNames);
    }
    // Together with the stable sort below, this leaves rows that agree in candidate, test, scheme
    // and subject in ascending ID order, so that the last one run meets is the one with the
    // highest ID.
    sql += QStringLiteral(" ORDER BY ID");
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    std::vector<ScoreRow> rows;
    for (; !rs->eof(); rs->moveNext()) {
        ScoreRow r;
        r.testId = rs->value(0).toLongLong();
        r.subjectId = rs->value(1).toLongLong();
        r.candidateId = rs->value(2).toString();
        // A Null mark or count is read as 0, whereas the question lists and the scheme further
        // down keep their Null.
        r.marks = rs->value(3).toDouble();
        r.right = rs->value(4).toInt();
        r.wrong = rs->value(5).toInt();
        r.left = rs->value(6).toInt();
        r.cancelled = rs->value(7).toInt();
        r.rightList = rs->value(8);
        r.wrongList = rs->value(9);
        r.leftList = rs->value(10);
        r.cancelledList = rs->value(11);
        r.schemeId = rs->value(12);
        rows.push_back(std::move(r));
    }
    // The order of the work: candidate, test, scheme, subject; the same on
    // both engines whatever their collation.
    std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow& a, const ScoreRow& b) {
        // Candidate IDs are compared as text by character code, so "10" comes before "9".
        if (a.candidateId != b.candidateId) return a.candidateId < b.candidateId;
        if (a.testId != b.testId) return a.testId < b.testId;
        // A Null scheme converts to 0 here and therefore sorts as scheme 0.
        const qint64 sa = a.schemeId.toLongLong(), sb = b.schemeId.toLongLong();
        if (sa != sb) return sa < sb;
        return a.subjectId < b.subjectId;
    });
    return rows;
}

// Fills three lookups: test names and dates, the settings per test and subject, and the scheme
// names. Needs l.subjects from loadSubjects. If a key occurs twice, the later row replaces the
// earlier one for tests and settings, while for schemes the first name read is kept.
Status loadTests(const Connection& db, const QList<qint64>& testIds, Lookups& l)
{
    auto rs = database().query(QStringLiteral("SELECT EXID, EXNAME, EXDT FROM T605TEST WHERE EXID IN (%1)")
                                   .arg(placeholders(testIds.size())),
                               db, boundValues(testIds));
    if (!rs) return rs.error();
    for (; !rs->eof(); rs->moveNext())
        l.tests.insert(rs->value(0).toLongLong(), TestDetails{rs->value(1), rs->value(2)});

    auto settings = database().query(
        QStringLiteral(
            "SELECT EXID, SUBID, MAXMK, MINMK, NOTE FROM T606SUBJECT WHERE EXID IN (%1) AND SUBID IN (%2)")
            .arg(placeholders(testIds.size()), placeholders(qsizetype(l.subjects.size()))),
        db, boundValues(testIds) + boundValues(QList<qint64>(l.subjects.begin(), l.subjects.end())));
    if (!settings) return settings.error();
    for (; !settings->eof(); settings->moveNext())
        l.subjectSettings[{settings->value(0).toLongLong(), settings->value(1).toLongLong()}] =
            SubjectSettings{settings->value(2), settings->value(3), settings->value(4)};

    auto schemes = database().query(QStringLiteral("SELECT QTYPEID, QTYPE FROM T602QTYPE"), db);
    if (!schemes) return schemes.error();
    for (; !schemes->eof(); schemes->moveNext())
        if (!l.schemeNames.contains(schemes->value(0).toLongLong()))
            l.schemeNames.insert(schemes->value(0).toLongLong(), schemes->value(1));
    return {};
}

Status loadCandidates(const Connection& db, const QList<qint64>& testIds, Lookups& l)
{
    // The candidates are found through a subquery on the score table, so the number of bound
    // values depends on the ticked tests and not on how many candidates sat them.
    auto rs = database().query(
        QStringLiteral("SELECT STID, NAME, FATHER, CLASS, PHONE FROM T609STUDENT WHERE STID IN "
                       "(SELECT STID FROM T601DATA WHERE EXID IN (%1)) ORDER BY ID")
            .arg(placeholders(testIds.size())),
        db, boundValues(testIds));
    if (!rs) return rs.error();
    for (; !rs->eof(); rs->moveNext()) {
        const QString id = rs->value(0).toString();
        if (l.candidates.contains(id)) continue; // the first row of an ID
        // The roll number is the candidate ID itself; it is filled per row.
        l.candidates.insert(id, CandidateDetails{rs->value(1), rs->value(2), {}, rs->value(3), rs->value(4)});
    }
    return {};
}

// Loads the candidate details from the linked member database, keyed by member number in the same
// text form that memberKeyOfCandidate produces. Because of the inner join, a member whose group
// has no row in T000MASTER is not loaded, and work rows for that member keep empty details.
Status loadMembers(const MemberLink& link, Lookups& l)
{
    if (!link.db.isOpen()) return Error(-1, QStringLiteral("The member database is not open."));
    // The column name cannot be a bound value, so its number is set into the text; searchScores
    // checks the resulting name before the build starts.
    auto rs = database().query(
        QStringLiteral(
            "SELECT s.REFID, s.NAME, s.FNM, s.MCODE, p.NAME AS EXPR1, s.PH1 FROM T007MEMBER s INNER JOIN "
            "(SELECT ID, NAME FROM T000MASTER WHERE MSTID=? AND ID<>0) p ON s.C%1N = p.ID "
            "WHERE s.MODID=?")
            .arg(link.groupColumn),
        link.db, {link.groupMasterId, link.moduleId});
    if (!rs) return rs.error();
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant ref = rs->value(0);
        // A Null would convert to 0 and be filed as member "0".
        if (ref.isNull()) continue;
        const double number = ref.toDouble();
        // A whole number is written through qint64 so that it has neither a decimal point nor an
        // exponent: 123.0 becomes "123", the key that candidate "00123" also gets. A fraction such
        // as 12.5 stays "12.5".
        const QString key = number == double(qint64(number)) ? QString::number(qint64(number))
                                                             : QString::number(number, 'g', 15);
        if (l.candidates.contains(key)) continue; // the first member of a number
        l.candidates.insert(
            key, CandidateDetails{rs->value(1), rs->value(2), rs->value(3), rs->value(4), rs->value(5)});
    }
    return {};
}

// Identifies one work row. The separator keeps the parts from running together: without it
// candidate "1" in test 23 and candidate "12" in test 3 would both begin with "123".
QString groupKey(const QString& candidate, qint64 test, const QString& scheme)
{
    return candidate + QChar(0x1f) + QString::number(test) + QChar(0x1f) + scheme;
}

// One instance serves one search: the lookups and the progress count gathered by run are still
// there when finish is called. It keeps references to the options and the observer, so both must
// outlive it.
class ScoreTableBuild
{
public:
    ScoreTableBuild(const Connection& db, const ScoreSearchOptions& o, ProgressObserver& p)
        : m_db(db), m_options(o), m_progress(p)
    {
    }

    // Builds and writes the rows; false when stopped.
    Result<bool> run(int& builtRows);
    // The last steps of the progress, once the selection is made.
    void finish() { advance(40, QString()); }

private:
    void advance(int steps, const QString& text = {})
    {
        // The count is capped at the total, so reporting too many steps cannot push the progress
        // beyond its end.
        m_done = std::min(m_done + steps, m_total);
        // A null text keeps the label shown last, while a text that is empty but not null would
        // replace it; finish and run pass QString() to leave the label alone.
        if (!text.isNull()) m_text = text;
        // The total is unknown until run has loaded the score rows; before that nothing is
        // reported.
        if (m_total == 0) return;
        m_progress.progress(m_done, m_total, m_text);
    }
    ScoreWorkRow newRow(const ScoreRow& score) const;

    Connection m_db;
    const ScoreSearchOptions& m_options;
    ProgressObserver& m_progress;
    Lookups m_lookups;
    int m_done = 0;
    int m_total = 0;
    QString m_text;
};

// Makes the work row of a candidate, test and scheme from its first score row, with everything
// except the marks. Each ticked subject gets its name and settings here, even if the candidate has
// no score in it. Details that a lookup does not hold are left as the new row has them.
ScoreWorkRow ScoreTableBuild::newRow(const ScoreRow& score) const
{
    ScoreWorkRow row;
    row.candidateId = score.candidateId;
    if (m_options.memberLink) {
        // With the link on, the candidate ID is first brought into the form of the member keys, so
        // "12_345" finds "12345". If no member is found, the roll number stays unset too; without
        // the link it is the candidate ID in any case.
        const auto member = m_lookups.candidates.constFind(memberKeyOfCandidate(score.candidateId));
        if (member != m_lookups.candidates.constEnd()) {
            row.name = member->name;
            row.father = member->father;
            row.rollNumber = member->rollNumber;
            row.group = member->group;
            row.phone = member->phone;
        }
    } else {
        row.rollNumber = score.candidateId;
        const auto candidate = m_lookups.candidates.constFind(score.candidateId);
        if (candidate != m_lookups.candidates.constEnd()) {
            row.name = candidate->name;
            row.father = candidate->father;
            row.group = candidate->group;
            row.phone = candidate->phone;
        }
    }
    row.testId = score.testId;
    const auto test = m_lookups.tests.constFind(score.testId);
    if (test != m_lookups.tests.constEnd()) {
        row.testName = test->name;
        row.testDate = test->date;
        row.duration = durationInTestName(test->name.toString());
    }
    if (!score.schemeId.isNull()) row.schemeName = m_lookups.schemeNames.value(score.schemeId.toLongLong());
    for (size_t n = 0; n < m_lookups.subjects.size(); ++n) {
        SubjectColumns& s = row.subjects[n];
        s.name = m_lookups.subjectNames[n];
        const auto settings = m_lookups.subjectSettings.find({score.testId, m_lookups.subjects[n]});
        if (settings != m_lookups.subjectSettings.end()) {
            s.maxMarks = settings->second.maxMarks;
            s.minMarks = settings->second.minMarks;
            s.note = settings->second.note;
        }
    }
    return row;
}

// Merges the score rows into work rows, then completes and writes them. For ticked subjects 3 and
// 7, a candidate's score in 3 creates the row and fills index 0, and the score in 7 finds the same
// row and fills index 1. It must run inside the caller's transaction, because the table is cleared
// early and false or an error can still follow.
Result<bool> ScoreTableBuild::run(int& builtRows)
{
    const ResultSelection& sel = m_options.selection;
    // Comes first because the score query and the settings query both take their subjects from the
    // lookups.
    if (Status st = loadSubjects(m_db, sel.subjectIds, m_lookups); !st) return st.error();
    if (Status st = ScoreWorkTable::clear(m_db); !st) return st.error();
    if (sel.testIds.isEmpty()) {
        // Nothing ticked: an empty table, as a search over no test leaves it.
        if (Status st = ScoreWorkTable::copyToDataDatabase(m_db); !st) return st.error();
        builtRows = 0;
        return true;
    }
    auto scores = loadScoreRows(m_db, sel, m_lookups.subjects);
    if (!scores) return scores.error();
    if (Status st = loadTests(m_db, sel.testIds, m_lookups); !st) return st.error();
    const Status people = m_options.memberLink ? loadMembers(*m_options.memberLink, m_lookups)
                                               : loadCandidates(m_db, sel.testIds, m_lookups);
    if (!people) return people.error();

    OptionMarks optionMarks(m_db, m_options.dataFolder);
    const bool withOptionMarks = m_options.kind == ScoreListKind::OptionWise && !m_options.nestedRun;

    // The 200 extra steps stand for the work after the loop. With 1000 score rows the total is
    // 1200: the loop brings the count to 1000, completeScoreTotals reports steps of its own, and
    // finish adds 40 after the selection.
    m_total = int(scores->size()) + 200;
    advance(0, QStringLiteral("SEARCHING..."));

    std::vector<ScoreWorkRow> rows;
    // Holds indexes and not pointers, since rows may move in memory when the vector grows beyond
    // the reserved size.
    QHash<QString, size_t> rowOfGroup;
    // Usually one score row per ticked subject makes a work row.
    rows.reserve(scores->size() / std::max<size_t>(1, m_lookups.subjects.size()) + 1);
    rowOfGroup.reserve(qsizetype(rows.capacity()));
    for (const ScoreRow& score : *scores) {
        if (m_progress.stopRequested()) return false;
        // Rows are grouped by the name of the scheme and not by its number, so schemes 4 and 9
        // that are both called "A" share a work row. A Null scheme and one without a name both
        // give the empty text.
        const QString scheme = score.schemeId.isNull()
                                   ? QString()
                                   : m_lookups.schemeNames.value(score.schemeId.toLongLong()).toString();
        const QString trimmedScheme = scheme.trimmed();
        const QString key = groupKey(score.candidateId, score.testId, trimmedScheme);
        auto found = rowOfGroup.constFind(key);
        size_t index;
        if (found == rowOfGroup.constEnd()) {
            rows.push_back(newRow(score));
            index = rows.size() - 1;
            rowOfGroup.insert(key, index);
        } else {
            index = *found;
        }
        // The index of the subject in the sorted list is also the index of its columns in the work
        // row.
        const auto at = std::find(m_lookups.subjects.begin(), m_lookups.subjects.end(), score.subjectId);
        if (at != m_lookups.subjects.end()) {
            SubjectColumns& s = rows[index].subjects[size_t(at - m_lookups.subjects.begin())];
            // The values are assigned and not added, so a further score row for the same work row
            // and subject replaces the earlier one; the sort order decides which comes last.
            s.marks = score.marks;
            s.right = score.right;
            s.wrong = score.wrong;
            s.left = score.left;
            s.cancelled = score.cancelled;
            s.rightList = questionList("R: ", score.rightList);
            s.wrongList = questionList("W: ", score.wrongList);
            s.leftList = questionList("L: ", score.leftList);
            s.cancelledList = questionList("C: ", score.cancelledList);
            // Option rows are matched by scheme number, so a score without a scheme has nothing to
            // look up.
            if (withOptionMarks && !score.schemeId.isNull()) {
                auto added = optionMarks.marksOf(score.testId, score.candidateId, score.subjectId,
                                                 score.schemeId.toLongLong());
                if (!added) return added.error();
                // Added to the mark just assigned: a score of 48 with 6 option marks gives 54.
                // Since the assignment comes first, a replaced score row leaves no option marks
                // behind.
                s.marks += *added;
            }
        }
        advance(1);
    }

    ScoreTotalsOptions totals;
    totals.rankPattern = m_options.rankPattern;
    totals.groupRanks = m_options.groupRanks;
    // Counts the tests that are ticked, including those for which no score row was found.
    totals.tickedTests = int(sel.testIds.size());
    totals.nestedRun = m_options.nestedRun;
    bool stopped = false;
    // The callback has no way to break off the computation, so a stop requested meanwhile is
    // remembered in the flag and acted on once the call returns. An empty text is turned into a
    // null one so that the label stays.
    completeScoreTotals(rows, totals, [&](const QString& text, int steps) {
        advance(steps, text.isEmpty() ? QString() : text);
        stopped = stopped || m_progress.stopRequested();
    });
    // Checked before the rows are appended, so that a stopped build has changed nothing in the
    // table but the clearing, which the caller rolls back.
    if (stopped) return false;
    if (Status st = ScoreWorkTable::append(m_db, rows); !st) return st.error();
    if (Status st = ScoreWorkTable::copyToDataDatabase(m_db); !st) return st.error();
    builtRows = int(rows.size());
    return true;
}

// Selects from the finished work table. As the typed IDs are applied only here, a candidate picked
// out by ID shows the rank reached among all the rows built and not among the typed ones.
Result<Recordset> selectRows(const Connection& db, const ResultSelection& s)
{
    // An IN list needs at least one value, so with no test the query uses a condition that is
    // never true; the caller still gets an open recordset with the table's columns.
    if (s.testIds.isEmpty())
        return database().openRecordset(QStringLiteral("SELECT * FROM TMPOMR WHERE 1=0"), db);
    QString sql =
        QStringLiteral("SELECT * FROM TMPOMR WHERE EXID IN (%1)").arg(placeholders(s.testIds.size()));
    QVariantList params = boundValues(s.testIds);
    const QStringList typed = typedCandidateIdList(s.typedCandidateIds);
    if (!typed.isEmpty()) {
        sql += QStringLiteral(" AND STID IN (%1)").arg(placeholders(typed.size()));
        params += boundValues(typed);
    }
    if (!s.groupNames.isEmpty()) {
        sql += QStringLiteral(" AND CLASS IN (%1)").arg(placeholders(s.groupNames.size()));
        params += boundValues(s.groupNames);
    }
    return database().openRecordset(sql, db, params);
}

} // namespace

std::optional<MemberLink> memberLinkOf(const RunState& run)
{
    // Only the value 1 switches the link on; any other value means that candidate details come
    // from T609STUDENT.
    if (run.memberLinkOn != 1) return std::nullopt;
    MemberLink link;
    link.db = run.memberLinkConnection;
    link.moduleId = run.GLINKMODID;
    link.groupColumn = run.GLINKCOLNO;
    link.groupMasterId = run.GLINKGRPMSTID;
    return link;
}

QString SearchMessage::text() const
{
    return languageText(number, defaultText);
}

std::optional<SearchMessage> ScoreSearchResult::message() const
{
    // A stopped search gives no message, just like a completed one.
    switch (outcome) {
    case Outcome::NoSubjectSelected:
        return SearchMessage{1155, QStringLiteral("Please select Test and Subject first!")};
    case Outcome::NoRecords:
        return SearchMessage{700, QStringLiteral("NO RECORDS FOUND!")};
    default:
        return std::nullopt;
    }
}

QString ScoreSearchResult::progressText(bool nestedRun) const
{
    // Shows the number of rows selected and not builtRows: if 500 rows were built and the typed
    // IDs match 3 of them, the label reads "SEARCH COMPLETE [3]".
    if (outcome == Outcome::Completed && !nestedRun)
        return QStringLiteral("SEARCH COMPLETE [%1]").arg(rows.recordCount());
    return {};
}

bool takesScoreTablePath(const QString& reportKind, bool nestedRun)
{
    return nestedRun || reportKind == QLatin1String("0") || reportKind == QLatin1String("1");
}

std::optional<SearchMessage> checkTestsTicked(const QString& reportKind, bool nestedRun, int tickedTests)
{
    // A score list without a ticked test passes here; if a subject is ticked, searchScores then
    // empties the table and ends with NoRecords.
    if (takesScoreTablePath(reportKind, nestedRun) || tickedTests > 0) return std::nullopt;
    return SearchMessage{343, QStringLiteral("Select Test First!")};
}

// Ends that the operator can bring about are returned as an outcome, and technical failures as an
// error. The order matters: the checks come before any change, the table is prepared before the
// transaction begins, and the selection reads the table only after the commit.
Result<ScoreSearchResult> searchScores(const Connection& db, const ScoreSearchOptions& options,
                                       ProgressObserver& progress)
{
    ScoreSearchResult result;
    if (options.selection.subjectIds.isEmpty()) {
        result.outcome = ScoreSearchResult::Outcome::NoSubjectSelected;
        return result;
    }
    // A server connection dropped since its last use is opened again here.
    if (Status ready = readyForUse(db); !ready)
        return errors::isServerLoss(ready.error())
                   ? ready.error()
                   : Error(-1, QStringLiteral("The data database is not open."));
    // The number becomes part of a column name in the text of the member query, where it cannot be
    // bound, so the whole name is checked before anything is changed.
    if (options.memberLink &&
        !SqlDialect::isSafeIdentifier(QStringLiteral("C%1N").arg(options.memberLink->groupColumn)))
        return Error(-1, QStringLiteral("Invalid member group column."));
    // The table is made outside the build's transaction: it belongs to the
    // connection, whatever becomes of one build.
    if (Status st = ScoreWorkTable::prepare(db); !st) return st.error();
    // Declared outside the transaction's block because finish is called on it after the commit.
    ScoreTableBuild build(db, options, progress);
    {
        TransactionGuard guard(db);
        if (!guard.active()) return guard.error();
        auto built = build.run(result.builtRows);
        if (!built) return built.error();
        if (!*built) {
            // Brings back the rows that run had cleared, and the count is set to 0 to match, as
            // nothing of this build remains.
            guard.rollback();
            result.outcome = ScoreSearchResult::Outcome::Stopped;
            result.builtRows = 0;
            return result;
        }
        if (!guard.commit()) return guard.error();
    }
    auto rows = selectRows(db, options.selection);
    if (!rows) return rows.error();
    result.rows = *rows;
    // The build is already committed at this point, so builtRows can be above 0 although the
    // selection is empty, for instance when none of the typed IDs occurs in the table.
    if (result.rows.recordCount() == 0) {
        result.outcome = ScoreSearchResult::Outcome::NoRecords;
    } else {
        build.finish();
        result.outcome = ScoreSearchResult::Outcome::Completed;
    }
    return result;
}

// For "PHYSICS [90 MIN]" the part after the first "[" is "90 MIN]"; with the "]" removed it is "90
// MIN", whose leading number is 90.
double durationInTestName(const QString& testName)
{
    const qsizetype open = testName.indexOf(QLatin1Char('['));
    if (open < 0 || !testName.contains(QLatin1Char(']'))) return 0;
    QString inside = testName.mid(open + 1);
    inside.remove(QLatin1Char(']'));
    return SqlDialect::leadingNumberSkippingBlanks(inside.trimmed());
}

QStringList typedCandidateIdList(const QString& typed)
{
    QString s = typed;
    // Blanks go from inside an ID as well, so "'A 12','B7'" gives A12 and B7. The apostrophes are
    // not needed because selectRows binds the IDs as values.
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('\''));
    QStringList ids;
    for (const QString& id : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << id;
    return ids;
}

// The result must have the same form as the keys loadMembers builds, as the two are compared as
// plain text. The order of the steps counts: the "_" goes first, so "00_12" is seen as digits only
// and becomes "12", while "A_07" becomes "A07" and keeps its zero.
QString memberKeyOfCandidate(const QString& candidateId)
{
    // A candidate number may be written in parts joined by "_" (123_2);
    // the member number is the parts together.
    QString id = candidateId.trimmed();
    id.remove(QLatin1Char('_'));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(id).hasMatch()) return id;
    QString number = id;
    // Zeros are taken off the text without converting it to a number, so an ID of any length
    // works. The size check leaves the last digit in place: "000" becomes "0" and not an empty
    // key.
    while (number.size() > 1 && number.front() == QLatin1Char('0'))
        number.remove(0, 1);
    return number;
}

} // namespace vendrel::reports
