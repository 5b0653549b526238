#include "reports/SurveyAnalysis.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reports/ItemStatistics.h"
#include "reports/ScoreStatistics.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <map>

namespace vendrel::reports {

namespace {

struct SurveyQuestion
{
    qint64 testId = 0;
    QVariant testName, testDate;
    qint64 sheetId = 0;
    QString blockId;
    int number = 0;
    int options = 0; // HOR
    QVariant key, subjectId, subjectName, tagId, tagName;
};

// A text a statement would write between quotes: a Null is the empty text
// (a null QString would still be bound as Null).
QString textOrEmpty(const QVariant& v)
{
    const QString text = v.toString();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QString dateText(const QVariant& date)
{
    if (date.isNull()) return {};
    const QDateTime dt = date.toDateTime();
    return dt.isValid() ? dt.date().toString(QStringLiteral("dd/MM/yyyy")) : date.toString();
}

const QStringList& surveyColumns()
{
    static const QStringList columns{"EXID", "SHEETID",  "EXNAME",  "EXDT",  "QNO",   "OPT",   "OPTN",
                                     "KEY",  "OPTSTCNT", "EXSTCNT", "SUBID", "SUBNM", "TAGID", "TAGNM",
                                     "QCNT", "RCNT",     "WCNT",    "LCNT",  "P",     "D",     "rPBS",
                                     "Dlt",  "rTest",    "XS",      "NS"};
    return columns;
}

// A survey has no wrong answers unless the calculation said so: a cancelled
// question and one that was never scored (no result code at all) count as
// right, so a question without codes has p = 1.
QChar surveyResultCode(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c == QLatin1String("C")) return QLatin1Char('R');
    return c.at(0);
}

// The rows of a test that the counts look at, and those of each question
// (STS), so that a question looks only at its own answers.
struct TestRows
{
    std::vector<const ValueRow*> all;
    QHash<QString, std::vector<const ValueRow*>> ofQuestion;
};

// The search in its phases; a phase that ends it (a message, a Stop) says
// so in the result.
class SurveySearch
{
public:
    SurveySearch(const Connection& db, const AnalysisOptions& options, ProgressObserver& progress)
        : m_db(db), m_options(options), m_progress(progress)
    {
    }

    Result<AnalysisResult> run();

private:
    // The general questions of the ticked tests (none: message 1142).
    Status readQuestions();
    // The candidates of the ticked classes; none when no class is ticked.
    Status readCandidatesInGroups();
    // The rows of one test's questions and options, appended to m_rows.
    Status analyseTest(qint64 test);
    // seen counts the rows looked at since the last look at Stop.
    bool collectRows(qint64 test, TestRows& rows, int& seen);
    Result<int> keyQuestionCount(qint64 test);
    bool addQuestionRows(qint64 test, const TestRows& rows, const ItemStatisticsTable& stats, int sheets,
                         int keyQuestions, int& seen);
    // TMPQ is emptied and receives the rows, in one transaction.
    Status writeSurveyTable();

    AnalysisResult& stopped()
    {
        m_result.stopped = true;
        return m_result;
    }

    Connection m_db;
    const AnalysisOptions& m_options;
    ProgressObserver& m_progress;
    AnalysisResult m_result;
    std::vector<SurveyQuestion> m_questions;
    std::vector<ValueRow> m_values;
    std::optional<QSet<QString>> m_inGroups;
    std::vector<QVariantList> m_rows;
    int m_done = 0; // questions analysed, for the progress
};

Result<AnalysisResult> SurveySearch::run()
{
    if (!requireTickedTest(m_options.selection.testIds, m_result)) return m_result;
    if (Status st = readQuestions(); !st.ok()) return st.error();
    if (m_result.message) return m_result;
    // Every test's value database is found before TMPQ is emptied.
    QList<qint64> testsWithQuestions;
    for (const SurveyQuestion& s : m_questions)
        if (!testsWithQuestions.contains(s.testId)) testsWithQuestions.append(s.testId);
    auto files = findEveryValueDatabase(
        m_db, m_options.dataFolder, testsWithQuestions,
        SearchMessage{1150, QStringLiteral("OMRVALUE DATABASE NOT FOUND FOR TEST")}, m_result);
    if (!files) return files.error();
    if (m_result.message) return m_result;
    m_progress.progress(0, int(m_questions.size()), QStringLiteral("Checking....."));
    auto values = readValueRows(*files, HeaderRows::Keep);
    if (!values) return values.error();
    m_values = std::move(*values);
    if (Status st = readCandidatesInGroups(); !st.ok()) return st.error();

    m_progress.progress(0, int(m_questions.size()), QStringLiteral("Starting....."));
    for (qint64 test : testsWithQuestions) {
        m_progress.progress(m_done, int(m_questions.size()),
                            QStringLiteral("[%1] Getting Total Count .....").arg(test));
        if (Status st = analyseTest(test); !st.ok()) return st.error();
        if (m_result.stopped) return m_result;
    }
    if (Status st = writeSurveyTable(); !st.ok()) return st.error();

    auto rs = memoryRecordset(surveyColumns(), m_rows);
    if (!rs) return rs.error();
    m_result.rows = *rs;
    return m_result;
}

Status SurveySearch::readQuestions()
{
    const QList<qint64>& tests = m_options.selection.testIds;
    auto q = database().query(
        QStringLiteral("SELECT A.EXID, T.EXNAME, T.EXDT, A.SHEETID, A.BLOCKID, A.HOR, A.BASICANS, A.SUBID, "
                       "(SELECT MIN(NAME) FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 AND ID=A.SUBID) AS "
                       "SUBNM, A.TAGID, "
                       "(SELECT MIN(NAME) FROM T000MASTER WHERE MSTID=603 AND ID=A.TAGID) AS TAGNM "
                       "FROM T603ANSWER A INNER JOIN T605TEST T ON A.EXID=T.EXID WHERE A.BLOCKTYPE=0 AND "
                       "A.BLOCKID NOT IN "
                       "('Info','Info1') AND A.EXID IN (%1) ORDER BY A.ID")
            .arg(placeholders(tests.size())),
        m_db, boundValues(tests));
    if (!q) return q.error();
    for (; !q->eof(); q->moveNext()) {
        SurveyQuestion s;
        s.testId = q->value(0).toLongLong();
        // The texts TMPQ gets are written between quotes: a Null is empty.
        s.testName = textOrEmpty(q->value(1));
        s.testDate = q->value(2);
        s.sheetId = q->value(3).toLongLong();
        s.blockId = q->value(4).toString().trimmed();
        s.number = int(SqlDialect::leadingNumberSkippingBlanks(s.blockId));
        s.options = q->value(5).toInt();
        s.key = textOrEmpty(q->value(6));
        s.subjectId = q->value(7);
        s.subjectName = textOrEmpty(q->value(8));
        s.tagId = q->value(9);
        s.tagName = textOrEmpty(q->value(10));
        if (s.number != 0) m_questions.push_back(s);
    }
    if (m_questions.empty())
        m_result.message = SearchMessage{1142, QStringLiteral("GENERAL QUESTIONS ARE NOT FOUND IN TEST.")};
    return {};
}

Status SurveySearch::readCandidatesInGroups()
{
    if (m_options.selection.groupNames.isEmpty()) return {};
    QVariantList names;
    for (const QString& n : m_options.selection.groupNames)
        names.append(n);
    auto people = database().query(
        QStringLiteral("SELECT STID FROM T609STUDENT WHERE CLASS IN (%1)").arg(placeholders(names.size())),
        m_db, names);
    if (!people) return people.error();
    m_inGroups.emplace();
    for (; !people->eof(); people->moveNext())
        m_inGroups->insert(people->value(0).toString());
    return {};
}

Status SurveySearch::analyseTest(qint64 test)
{
    TestRows rows;
    int seen = 0;
    if (!collectRows(test, rows, seen)) {
        stopped();
        return {};
    }
    // T, the totals, K.
    int sheets = 0;
    std::map<QString, double> totals;
    for (const ValueRow* v : rows.all) {
        if (v->blockName.compare(QLatin1String("Info"), Qt::CaseInsensitive) == 0) ++sheets;
        if (v->question != QLatin1String("0"))
            totals[v->candidateId] += SqlDialect::leadingNumberSkippingBlanks(v->marks);
    }
    auto keyQuestions = keyQuestionCount(test);
    if (!keyQuestions) return keyQuestions.error();

    // The figures that need groups and correlations, from the same totals.
    ItemStatisticsInput input;
    input.sampleSizePercent = m_options.sampleSizePercent;
    for (const auto& [candidate, total] : totals)
        input.candidates.push_back({candidate, total, std::nullopt});
    for (const SurveyQuestion& s : m_questions)
        if (s.testId == test) input.questions.push_back({s.sheetId, s.number});
    for (const ValueRow* v : rows.all) {
        const int number = int(SqlDialect::leadingNumberSkippingBlanks(v->question));
        if (number != 0) input.responses.push_back({number, v->candidateId, surveyResultCode(v->code)});
    }
    if (!addQuestionRows(test, rows, computeItemStatistics(input), sheets, *keyQuestions, seen)) stopped();
    return {};
}

bool SurveySearch::collectRows(qint64 test, TestRows& rows, int& seen)
{
    for (const ValueRow& v : m_values) {
        if (++seen % StopCheckInterval == 0 && m_progress.stopRequested()) return false;
        if (v.testId == test && (!m_inGroups || m_inGroups->contains(v.candidateId))) {
            rows.all.push_back(&v);
            rows.ofQuestion[v.question].push_back(&v);
        }
    }
    return true;
}

Result<int> SurveySearch::keyQuestionCount(qint64 test)
{
    auto keys = database().query(QStringLiteral("SELECT BLOCKID FROM T603ANSWER WHERE EXID=?"), m_db, {test});
    if (!keys) return keys.error();
    int k = 0;
    for (; !keys->eof(); keys->moveNext())
        k += SqlDialect::leadingNumberSkippingBlanks(keys->value(0).toString()) != 0;
    return k;
}

bool SurveySearch::addQuestionRows(qint64 test, const TestRows& rows, const ItemStatisticsTable& stats,
                                   int sheets, int keyQuestions, int& seen)
{
    const int groupSize = discriminationGroupSize(sheets, m_options.sampleSizePercent);
    size_t index = 0;
    for (const SurveyQuestion& s : m_questions) {
        if (s.testId != test) continue;
        if (m_progress.stopRequested()) return false;
        const ItemStatisticsRow& st = stats.rows[index++];
        int blanks = 0;
        std::vector<int> optionCounts(size_t(std::max(s.options, 0)), 0);
        for (const ValueRow* v : rows.ofQuestion.value(s.blockId)) {
            if (++seen % StopCheckInterval == 0 && m_progress.stopRequested()) return false;
            // A blank is a read of nothing at all; a read of blanks is
            // neither a blank nor any option.
            const QString& read = v->readValue;
            if (read.isEmpty()) ++blanks;
            for (int i = 0; i < s.options; ++i)
                optionCounts[size_t(i)] += read.contains(QChar(65 + i), Qt::CaseInsensitive);
        }
        const QString xs = st.meansText();
        const QString ns =
            QStringLiteral("%1, %2, %3, %4").arg(st.upperRight).arg(st.lowerRight).arg(groupSize).arg(sheets);
        for (int i = 0; i <= s.options; ++i) {
            const QVariant letter = i == 0 ? QVariant() : QVariant(QString(QChar(64 + i)));
            m_rows.push_back({s.testId, s.sheetId, s.testName, textOrEmpty(dateText(s.testDate)), s.number,
                              letter, i, s.key, i == 0 ? blanks : optionCounts[size_t(i - 1)], sheets,
                              s.subjectId, s.subjectName, s.tagId, s.tagName, keyQuestions, st.right,
                              st.wrong, st.left,
                              // The statistics columns of TMPQ hold single precision.
                              singlePrecision(st.difficulty), singlePrecision(st.discrimination),
                              singlePrecision(st.pointBiserial), singlePrecision(stats.delta),
                              singlePrecision(stats.kr20), xs, ns});
        }
        // The question's option figures are counted with the rest above;
        // the captions name each as the count goes on.
        const QString caption = QStringLiteral("[%1] Question Count [%2/%3][%4].....")
                                    .arg(test)
                                    .arg(s.blockId)
                                    .arg(m_questions.size());
        for (int i = 0; i <= s.options; ++i)
            m_progress.progress(m_done, int(m_questions.size()), caption.arg(i));
        m_progress.progress(++m_done, int(m_questions.size()), caption.arg(s.options));
    }
    return true;
}

Status SurveySearch::writeSurveyTable()
{
    TransactionGuard guard(m_db);
    Status st = database().execute(QStringLiteral("DELETE FROM TMPQ"), m_db);
    for (size_t i = 0; st.ok() && i < m_rows.size(); ++i) {
        const QVariantList& r = m_rows[i];
        st = database().execute(
            QStringLiteral(
                "INSERT INTO TMPQ (EXID,SHEETID,C2S,C3S,QNO,C1S,C1N,C4S,C2N,C3N,C5N,C5S,C6N,C6S,ET,ER,EW,EL,"
                "QT,QR,QW,TT,TR,C8S,C9S) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            m_db, r);
    }
    if (!st.ok()) return st;
    if (!guard.commit()) return guard.error();
    return {};
}

} // namespace

Result<AnalysisResult> searchSurveyAnalysis(const Connection& db, const AnalysisOptions& options,
                                            ProgressObserver& progress)
{
    return SurveySearch(db, options, progress).run();
}

} // namespace vendrel::reports
