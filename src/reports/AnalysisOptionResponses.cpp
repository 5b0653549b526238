#include "reports/AnalysisOptionResponses.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace vendrel::reports {

namespace {

struct OptionRow
{
    qint64 id = 0;
    int question = 0;
    QString option; // trimmed
    QVariant marks;
    QString remark;
    int count = 0;
};

// The option most candidates chose for a question.
struct Choice
{
    QString options; // the most chosen option, or the tied ones joined by ","
    int count = 0;
};

// One row of the listing with what it is ordered by.
struct Listed
{
    qint64 test;
    int question;
    QString option;
    QString candidate;
    QVariantList values;
};

const QStringList& listingColumns()
{
    static const QStringList columns{
        "EXID",      "EXNAME", "EXDT",      "SUBID",       "SUBNM",     "QTYPE",       "BLOCKID",  "BASICANS",
        "STID",      "STNAME", "CLASS",     "READVAL",     "OPT",       "OPTMARK",     "REMARK",   "OPTCOUNT",
        "RESPONSES", "QNO",    "CHOICEOPT", "CHOICECOUNT", "CHOICEPCT", "CHOICEISKEY", "KEYCOUNT", "KEYPCT"};
    return columns;
}

// The search in its passes, each working on what the one before left. A
// pass that ends the search (a message, a Stop) says so in the result.
class OptionResponseSearch
{
public:
    OptionResponseSearch(const Connection& db, const AnalysisOptions& options, ProgressObserver& progress)
        : m_db(db), m_options(options), m_tests(options.selection.testIds), m_progress(progress)
    {
    }

    Result<AnalysisResult> run();

private:
    // Pass 1: every test's value database and option rows, test by test,
    // before anything is written; the first test lacking either ends it.
    Status readOptionRows(std::optional<qint64> testWithoutValues);
    // Pass 2: the counts of every test, with each option row's REMARK, one
    // progress step an option row.
    void countAnswers(const std::vector<ValueRow>& values);
    // Each option row's REMARK "count,total" into QVALUE.
    Status storeRemarks();
    // The option most candidates chose for each question, against the key.
    void findChoices();
    // Pass 3: the listing, ordered by test, question, option and candidate.
    Status listAnswers();
    // Name and class by candidate ID.
    Result<QHash<QString, QPair<QVariant, QVariant>>> readCandidates();
    // The choice columns of a question's rows: the most chosen option with
    // its count and share of the test's responses, whether it is the key,
    // and how many chose the key; all Null for a question without option rows.
    QVariantList choiceColumns(qint64 test, int question, const QString& key, bool hasOptionRows,
                               const OptionRow* keyOption);
    Result<AnalysisResult> handOutListing();

    AnalysisResult& stopped()
    {
        m_result.stopped = true;
        return m_result;
    }

    Connection m_db;
    const AnalysisOptions& m_options;
    const QList<qint64>& m_tests;
    ProgressObserver& m_progress;
    AnalysisResult m_result;
    std::map<qint64, std::vector<OptionRow>> m_optionsOfTest;
    std::vector<ValueRow> m_firstSheets;
    std::map<qint64, int> m_responsesOfTest;
    std::map<QPair<qint64, int>, Choice> m_choiceOf;
    std::vector<Listed> m_listed;
};

Result<AnalysisResult> OptionResponseSearch::run()
{
    if (!requireTickedTest(m_tests, m_result)) return m_result;
    auto files = findValueDatabases(m_db, m_options.dataFolder, m_tests);
    if (!files) return files.error();
    if (Status st = readOptionRows(files->missingTest); !st.ok()) return st.error();
    if (m_result.message) return m_result;
    auto read = readValueRows(*files);
    if (!read) return read.error();

    countAnswers(*read);
    if (m_result.stopped) return m_result;
    if (Status st = storeRemarks(); !st.ok()) return st.error();

    findChoices();
    if (Status st = listAnswers(); !st.ok()) return st.error();
    if (m_result.stopped) return m_result;
    return handOutListing();
}

Status OptionResponseSearch::readOptionRows(std::optional<qint64> testWithoutValues)
{
    for (qint64 test : m_tests) {
        if (test == testWithoutValues) {
            m_result.message = SearchMessage{1139, QStringLiteral("EXTRACTED DATA NOT FOUND FOR TEST")};
            m_result.messageDetail = QStringLiteral(" [%1]!").arg(test);
            return {};
        }
        auto q = database().query(
            QStringLiteral("SELECT ID, QNO, OPT, OPTMARK FROM QVALUE WHERE TESTID=? ORDER BY QNO, OPT, ID"),
            m_db, {test});
        if (!q) return q.error();
        if (q->eof()) {
            m_result.message = SearchMessage{1151, QStringLiteral("OPTION SCORE RECORDS NOT FOUND FOR TEST")};
            m_result.messageDetail = QStringLiteral(" [%1]!").arg(test);
            return {};
        }
        for (; !q->eof(); q->moveNext())
            m_optionsOfTest[test].push_back(OptionRow{q->value(0).toLongLong(),
                                                      q->value(1).toInt(),
                                                      q->value(2).toString().trimmed(),
                                                      q->value(3),
                                                      {},
                                                      0});
    }
    return {};
}

void OptionResponseSearch::countAnswers(const std::vector<ValueRow>& values)
{
    // Duplicate sheets are left out of the counts and the listing.
    for (const ValueRow& v : values)
        if (v.duplicate == 0) m_firstSheets.push_back(v);

    std::map<qint64, QHash<int, int>> answersOfQuestion;
    std::map<qint64, QHash<QPair<int, QString>, int>> answersOfOption;
    int seen = 0;
    for (const ValueRow& v : m_firstSheets) {
        if (++seen % StopCheckInterval == 0 && m_progress.stopRequested()) {
            stopped();
            return;
        }
        const int question = int(SqlDialect::leadingNumberSkippingBlanks(v.question));
        ++answersOfQuestion[v.testId][question];
        // Keyed by the trimmed read value: an option row counts the reads
        // that are exactly it (readAnswerIsOption, the score list's rule).
        ++answersOfOption[v.testId][{question, v.readValue.trimmed()}];
    }
    int done = 0, total = 0;
    for (const auto& [test, rows] : m_optionsOfTest)
        total += int(rows.size());
    for (qint64 test : m_tests) {
        int responses = 0;
        for (int n : std::as_const(answersOfQuestion[test]))
            responses = std::max(responses, n);
        m_responsesOfTest[test] = responses;
        for (OptionRow& o : m_optionsOfTest[test]) {
            if (m_progress.stopRequested()) {
                stopped();
                return;
            }
            m_progress.progress(++done, total, QStringLiteral("[%1]").arg(test));
            o.count = o.option.isEmpty() ? 0 : answersOfOption[test].value({o.question, o.option});
            o.remark = QStringLiteral("%1,%2").arg(o.count).arg(responses);
        }
    }
}

Status OptionResponseSearch::storeRemarks()
{
    TransactionGuard guard(m_db);
    for (const auto& [test, rows] : m_optionsOfTest)
        for (const OptionRow& o : rows)
            if (Status st = database().execute(QStringLiteral("UPDATE QVALUE SET REMARK=? WHERE ID=?"), m_db,
                                               {o.remark, o.id});
                !st.ok())
                return st;
    if (!guard.commit()) return guard.error();
    return {};
}

void OptionResponseSearch::findChoices()
{
    for (qint64 test : m_tests)
        for (const OptionRow& o : m_optionsOfTest[test]) {
            if (o.option.isEmpty() || o.count == 0) continue;
            Choice& c = m_choiceOf[{test, o.question}];
            if (o.count > c.count) {
                c = Choice{o.option, o.count};
            } else if (o.count == c.count && !c.options.split(QLatin1Char(',')).contains(o.option)) {
                c.options += QLatin1Char(',') + o.option;
            }
        }
}

Result<QHash<QString, QPair<QVariant, QVariant>>> OptionResponseSearch::readCandidates()
{
    auto people = database().query(QStringLiteral("SELECT STID, NAME, CLASS FROM T609STUDENT"), m_db);
    if (!people) return people.error();
    QHash<QString, QPair<QVariant, QVariant>> candidates;
    for (; !people->eof(); people->moveNext())
        candidates.insert(people->value(0).toString(), {people->value(1), people->value(2)});
    return candidates;
}

QVariantList OptionResponseSearch::choiceColumns(qint64 test, int question, const QString& key,
                                                 bool hasOptionRows, const OptionRow* keyOption)
{
    const int responses = m_responsesOfTest[test];
    const auto share = [&](int count) {
        return responses > 0 ? QVariant(100.0 * count / responses) : QVariant();
    };
    QVariantList choice(6);
    if (!hasOptionRows) return choice;
    const auto found = m_choiceOf.find({test, question});
    if (found != m_choiceOf.end()) {
        choice[0] = found->second.options;
        choice[1] = found->second.count;
        choice[2] = share(found->second.count);
        choice[3] = key.isEmpty()                                                 ? QVariant()
                    : found->second.options.split(QLatin1Char(',')).contains(key) ? QStringLiteral("Yes")
                                                                                  : QStringLiteral("No");
    }
    if (keyOption) {
        choice[4] = keyOption->count;
        choice[5] = share(keyOption->count);
    }
    return choice;
}

Status OptionResponseSearch::listAnswers()
{
    auto keys = database().query(
        QStringLiteral(
            "SELECT A.EXID, T.EXNAME, T.EXDT, A.SUBID, SM.NAME, Q.QTYPE, A.BLOCKID, A.BASICANS "
            "FROM ((T603ANSWER A INNER JOIN T605TEST T ON A.EXID=T.EXID) "
            "LEFT JOIN T602QTYPE Q ON A.QTYPEID=Q.QTYPEID) "
            "INNER JOIN (SELECT ID, NAME FROM T000MASTER WHERE MSTID=600 AND CRIT1=0) SM ON A.SUBID=SM.ID "
            "WHERE A.EXID IN (%1) AND VAL(A.BLOCKID)<>0 ORDER BY A.ID")
            .arg(placeholders(m_tests.size())),
        m_db, boundValues(m_tests));
    if (!keys) return keys.error();
    auto candidates = readCandidates();
    if (!candidates) return candidates.error();

    QHash<QPair<qint64, int>, std::vector<const ValueRow*>> answersTo;
    for (const ValueRow& v : m_firstSheets)
        answersTo[{v.testId, int(SqlDialect::leadingNumberSkippingBlanks(v.question))}].push_back(&v);
    int seen = 0;
    for (; !keys->eof(); keys->moveNext()) {
        const qint64 test = keys->value(0).toLongLong();
        const int question = int(SqlDialect::leadingNumberSkippingBlanks(keys->value(6).toString()));
        std::vector<const OptionRow*> optionRows;
        const OptionRow* keyOption = nullptr;
        const QString key = keys->value(7).toString().trimmed();
        for (const OptionRow& o : m_optionsOfTest[test])
            if (o.question == question) {
                optionRows.push_back(&o);
                if (!key.isEmpty() && o.option == key) keyOption = &o;
            }
        const QVariantList choice = choiceColumns(test, question, key, !optionRows.empty(), keyOption);
        for (const ValueRow* v : answersTo.value({test, question})) {
            if (++seen % StopCheckInterval == 0 && m_progress.stopRequested()) {
                stopped();
                return {};
            }
            const auto person = candidates->value(v->candidateId);
            const QVariantList head{test,           keys->value(1), dateValue(keys->value(2)),
                                    keys->value(3), keys->value(4), keys->value(5),
                                    keys->value(6), keys->value(7), v->candidateId,
                                    person.first,   person.second,  v->readValue};
            if (optionRows.empty()) {
                m_listed.push_back(
                    {test, question, QString(), v->candidateId,
                     head +
                         QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), question} +
                         choice});
                continue;
            }
            for (const OptionRow* o : optionRows)
                m_listed.push_back(
                    {test, question, o->option, v->candidateId,
                     head +
                         QVariantList{o->option, o->marks, o->remark, o->count,
                                      o->remark.section(QLatin1Char(','), 1).toInt(), question} +
                         choice});
        }
    }
    return {};
}

Result<AnalysisResult> OptionResponseSearch::handOutListing()
{
    std::stable_sort(m_listed.begin(), m_listed.end(), [&](const Listed& a, const Listed& b) {
        if (a.test != b.test) return m_tests.indexOf(a.test) < m_tests.indexOf(b.test);
        if (a.question != b.question) return a.question < b.question;
        if (a.option != b.option) return a.option < b.option;
        return a.candidate < b.candidate;
    });
    std::vector<QVariantList> rows;
    rows.reserve(m_listed.size());
    for (Listed& l : m_listed)
        rows.push_back(std::move(l.values));
    auto rs = memoryRecordset(listingColumns(), rows, &m_progress);
    if (!rs) return rs.error();
    if (m_progress.stopRequested()) return stopped();
    m_result.rows = *rs;
    return m_result;
}

} // namespace

Result<AnalysisResult> searchOptionResponses(const Connection& db, const AnalysisOptions& options,
                                             ProgressObserver& progress)
{
    return OptionResponseSearch(db, options, progress).run();
}

} // namespace vendrel::reports
