#include "reports/AnalysisOptionResponses.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QHash>
#include <QSet>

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

// The columns the listing adds after those of its tables: the two parts of
// REMARK as numbers and the question's choice, which the templates print
// and cannot work out from the rows themselves.
const QStringList& figureColumns()
{
    static const QStringList columns{"OPTCOUNT",  "RESPONSES",   "CHOICEOPT", "CHOICECOUNT",
                                     "CHOICEPCT", "CHOICEISKEY", "KEYCOUNT",  "KEYPCT"};
    return columns;
}

// A table's rows as read with every column, and where each column lies.
struct TableRows
{
    QStringList names;
    std::vector<QVariantList> rows;
    int column(const char* name) const { return int(names.indexOf(QLatin1String(name))); }
};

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
    Status listAnswers(const ValueDatabases& files);
    // The first-sheet answers to questions of the value databases, every
    // column of TBLDATA, by test and question number.
    Status readAnswerRows(const ValueDatabases& files);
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
    QStringList m_answerColumns;
    QHash<QPair<qint64, int>, std::vector<QVariantList>> m_answersTo;
    QStringList m_columns;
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
    if (Status st = listAnswers(*files); !st.ok()) return st.error();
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
        // An option row (its text without surrounding blanks) counts the
        // reads that are exactly it: " B" and "AB" count for no option.
        ++answersOfOption[v.testId][{question, v.readValue}];
    }
    for (qint64 test : m_tests) {
        int responses = 0;
        for (int n : std::as_const(answersOfQuestion[test]))
            responses = std::max(responses, n);
        m_responsesOfTest[test] = responses;
        // The bar starts again at 0 for each test, up to its option rows.
        int done = 0;
        const int total = int(m_optionsOfTest[test].size());
        m_progress.progress(0, total, QStringLiteral("[%1]").arg(test));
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

Status OptionResponseSearch::readAnswerRows(const ValueDatabases& files)
{
    for (const auto& [file, testsOfFile] : files.distinctFiles()) {
        auto values = openValueDatabase(file);
        if (!values) return values.error();
        auto rows = readSource(*values,
                               QStringLiteral("SELECT * FROM TBLDATA WHERE STN=0 AND C1N IN (%1)")
                                   .arg(placeholders(testsOfFile.size())),
                               boundValues(testsOfFile));
        if (!rows) return rows.error();
        // Value databases of older readers have fewer columns: the listing
        // takes the columns of the first, the others' fill them by name.
        if (m_answerColumns.isEmpty()) m_answerColumns = rows->names;
        QList<int> from;
        for (const QString& name : std::as_const(m_answerColumns))
            from.append(int(rows->names.indexOf(name)));
        const int test = int(rows->names.indexOf(QStringLiteral("C1N")));
        const int question = int(rows->names.indexOf(QStringLiteral("STS")));
        if (test < 0 || question < 0) return Error(-1, QStringLiteral("%1 has no C1N or STS.").arg(file));
        int seen = 0;
        for (const QVariantList& row : rows->rows) {
            if (++seen % StopCheckInterval == 0 && m_progress.stopRequested()) {
                stopped();
                return {};
            }
            const int number = int(SqlDialect::leadingNumberSkippingBlanks(row[question].toString()));
            if (number == 0) continue;
            QVariantList values;
            values.reserve(from.size());
            for (int c : std::as_const(from))
                values.append(c >= 0 ? row[c] : QVariant());
            m_answersTo[{row[test].toLongLong(), number}].push_back(std::move(values));
        }
    }
    return {};
}

Status OptionResponseSearch::listAnswers(const ValueDatabases& files)
{
    if (Status st = readAnswerRows(files); !st.ok() || m_result.stopped) return st;
    // Every column of the key row (A), the answer read (B), the subject (SM),
    // the test subject (S), the test (T), the marking scheme (Q), the option
    // row (V) and the candidate (ST), in that order.
    auto tableColumns = [&](const char* table) -> Result<QStringList> {
        auto empty = readSource(m_db, QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(QLatin1String(table)));
        if (!empty) return empty.error();
        return empty->names;
    };
    std::vector<std::pair<QString, QStringList>> sources;
    for (const auto& [letter, table] :
         {std::pair{"A", "T603ANSWER"}, std::pair{"B", ""}, std::pair{"SM", "T000MASTER"},
          std::pair{"S", "T606SUBJECT"}, std::pair{"T", "T605TEST"}, std::pair{"Q", "T602QTYPE"},
          std::pair{"V", "QVALUE"}, std::pair{"ST", "T609STUDENT"}}) {
        if (!*table) {
            sources.emplace_back(QLatin1String(letter), m_answerColumns);
            continue;
        }
        auto columns = tableColumns(table);
        if (!columns) return columns.error();
        sources.emplace_back(QLatin1String(letter), *columns);
    }
    sources.emplace_back(QString(), figureColumns());
    m_columns = qualifiedNames(sources);

    // The key questions with their subject, test subject, test and scheme;
    // a key row missing any of them is not listed.
    auto keys = readSource(
        m_db,
        QStringLiteral(
            "SELECT A.*, SM.*, S.*, T.*, Q.* "
            "FROM (((T603ANSWER A "
            "INNER JOIN (SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=0) SM ON A.SUBID=SM.ID) "
            "INNER JOIN T606SUBJECT S ON A.EXID=S.EXID AND A.SUBID=S.SUBID) "
            "INNER JOIN T605TEST T ON A.EXID=T.EXID) "
            "INNER JOIN T602QTYPE Q ON A.QTYPEID=Q.QTYPEID "
            "WHERE A.EXID IN (%1) ORDER BY A.ID")
            .arg(placeholders(m_tests.size())),
        boundValues(m_tests));
    if (!keys) return keys.error();
    const qsizetype keyColumns = sources[0].second.size();
    if (keys->names.size() != keyColumns + sources[2].second.size() + sources[3].second.size() +
                                  sources[4].second.size() + sources[5].second.size())
        return Error(-1, QStringLiteral("The key rows of the option-wise listing have %1 columns where their "
                                        "tables have more.")
                             .arg(keys->names.size()));
    const int blockColumn = int(keys->names.indexOf(QStringLiteral("BLOCKID")));
    const int keyColumn = int(keys->names.indexOf(QStringLiteral("BASICANS")));

    auto optionRows = readSource(
        m_db, QStringLiteral("SELECT * FROM QVALUE WHERE TESTID IN (%1)").arg(placeholders(m_tests.size())),
        boundValues(m_tests));
    if (!optionRows) return optionRows.error();
    QHash<qint64, QVariantList> optionById;
    const int optionId = int(optionRows->names.indexOf(QStringLiteral("ID")));
    const int optionRemark = int(optionRows->names.indexOf(QStringLiteral("REMARK")));
    for (QVariantList& row : optionRows->rows)
        optionById.insert(row[optionId].toLongLong(), std::move(row));

    auto people = readSource(m_db, QStringLiteral("SELECT * FROM T609STUDENT"));
    if (!people) return people.error();
    QHash<QString, QVariantList> candidates;
    const int stidColumn = int(people->names.indexOf(QStringLiteral("STID")));
    for (QVariantList& row : people->rows)
        candidates.insert(row[stidColumn].toString(), std::move(row));
    const QVariantList noCandidate(people->names.size());
    const QVariantList noOption(sources[6].second.size());
    const int frmidColumn = int(m_answerColumns.indexOf(QStringLiteral("FRMID")));

    int seen = 0;
    for (const QVariantList& key : keys->rows) {
        const qint64 test = key[0 + int(sources[0].second.indexOf(QStringLiteral("EXID")))].toLongLong();
        const int question = int(SqlDialect::leadingNumberSkippingBlanks(key[blockColumn].toString()));
        if (question == 0) continue;
        const QString basicKey = key[keyColumn].toString().trimmed();
        std::vector<const OptionRow*> rowsOfQuestion;
        const OptionRow* keyOption = nullptr;
        for (const OptionRow& o : m_optionsOfTest[test])
            if (o.question == question) {
                rowsOfQuestion.push_back(&o);
                if (!basicKey.isEmpty() && o.option == basicKey) keyOption = &o;
            }
        const QVariantList choice =
            choiceColumns(test, question, basicKey, !rowsOfQuestion.empty(), keyOption);
        const QVariantList keyPart = key.mid(0, keyColumns);
        const QVariantList partners = key.mid(keyColumns);
        for (const QVariantList& answer : m_answersTo.value({test, question})) {
            if (++seen % StopCheckInterval == 0 && m_progress.stopRequested()) {
                stopped();
                return {};
            }
            const QString candidate = frmidColumn >= 0 ? answer[frmidColumn].toString() : QString();
            const QVariantList person = candidates.value(candidate, noCandidate);
            if (rowsOfQuestion.empty()) {
                m_listed.push_back({test, question, QString(), candidate,
                                    keyPart + answer + partners + noOption + person +
                                        QVariantList{QVariant(), QVariant()} + choice});
                continue;
            }
            for (const OptionRow* o : rowsOfQuestion) {
                QVariantList option = optionById.value(o->id, noOption);
                // REMARK as this search has just stored it.
                if (optionRemark >= 0) option[optionRemark] = o->remark;
                m_listed.push_back(
                    {test, question, o->option, candidate,
                     keyPart + answer + partners + option + person +
                         QVariantList{o->count, o->remark.section(QLatin1Char(','), 1).toInt()} + choice});
            }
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
    // The search's result holds the tables' columns alone; the templates
    // print from the same rows with the figures they cannot work out.
    const qsizetype tableColumns = m_columns.size() - figureColumns().size();
    std::vector<QVariantList> rows, printed;
    rows.reserve(m_listed.size());
    printed.reserve(m_listed.size());
    for (Listed& l : m_listed) {
        rows.push_back(l.values.mid(0, tableColumns));
        printed.push_back(std::move(l.values));
    }
    std::vector<Listed>().swap(m_listed);
    auto rs = memoryRecordset(m_columns.mid(0, tableColumns), std::move(rows), &m_progress);
    if (!rs) return rs.error();
    if (m_progress.stopRequested()) return stopped();
    auto withFigures = memoryRecordset(m_columns, std::move(printed));
    if (!withFigures) return withFigures.error();
    m_result.rows = *rs;
    m_result.reportRows = *withFigures;
    return m_result;
}

} // namespace

Result<AnalysisResult> searchOptionResponses(const Connection& db, const AnalysisOptions& options,
                                             ProgressObserver& progress)
{
    return OptionResponseSearch(db, options, progress).run();
}

} // namespace vendrel::reports
