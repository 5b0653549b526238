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

} // namespace

Result<AnalysisResult> searchOptionResponses(const Connection& db, const AnalysisOptions& options,
                                             ProgressObserver& progress)
{
    AnalysisResult result;
    const QList<qint64>& tests = options.selection.testIds;
    if (tests.isEmpty()) {
        result.message = SearchMessage{343, QStringLiteral("Select Test First!")};
        return result;
    }
    // Pass 1: every test is checked before anything is written.
    auto files = findValueDatabases(db, options.dataFolder, tests);
    if (!files) return files.error();
    if (files->missingTest) {
        result.message = SearchMessage{1139, QStringLiteral("EXTRACTED DATA NOT FOUND FOR TEST")};
        result.messageDetail = QStringLiteral(" [%1]!").arg(*files->missingTest);
        return result;
    }
    std::map<qint64, std::vector<OptionRow>> optionsOfTest;
    for (qint64 test : tests) {
        auto q = database().query(
            QStringLiteral("SELECT ID, QNO, OPT, OPTMARK FROM QVALUE WHERE TESTID=? ORDER BY QNO, OPT, ID"),
            db, {test});
        if (!q) return q.error();
        if (q->eof()) {
            result.message = SearchMessage{1151, QStringLiteral("OPTION SCORE RECORDS NOT FOUND FOR TEST")};
            result.messageDetail = QStringLiteral(" [%1]!").arg(test);
            return result;
        }
        for (; !q->eof(); q->moveNext())
            optionsOfTest[test].push_back(OptionRow{q->value(0).toLongLong(),
                                                    q->value(1).toInt(),
                                                    q->value(2).toString().trimmed(),
                                                    q->value(3),
                                                    {},
                                                    0});
    }
    auto read = readValueRows(*files);
    if (!read) return read.error();
    // Duplicate sheets are left out of the counts and the listing.
    std::vector<ValueRow> firstSheets;
    for (const ValueRow& v : *read)
        if (v.duplicate == 0) firstSheets.push_back(v);

    // Pass 2: the counts, worked out for every test before the first REMARK
    // is written, and written in one transaction: a Stop or a failure
    // leaves every REMARK as it was, and once written they all stay.
    std::map<qint64, int> responsesOfTest;
    {
        std::map<qint64, QHash<int, int>> answersOfQuestion;
        std::map<qint64, QHash<QPair<int, QString>, int>> answersOfOption;
        int seen = 0;
        for (const ValueRow& v : firstSheets) {
            if (++seen % StopCheckInterval == 0 && progress.stopRequested()) {
                result.stopped = true;
                return result;
            }
            const int question = int(SqlDialect::vbVal(v.question));
            ++answersOfQuestion[v.testId][question];
            // Keyed by the trimmed read value: an option row counts the reads
            // that are exactly it (readAnswerIsOption, the score list's rule).
            ++answersOfOption[v.testId][{question, v.readValue.trimmed()}];
        }
        for (qint64 test : tests) {
            int responses = 0;
            for (int n : std::as_const(answersOfQuestion[test]))
                responses = std::max(responses, n);
            responsesOfTest[test] = responses;
            for (OptionRow& o : optionsOfTest[test]) {
                o.count = o.option.isEmpty() ? 0 : answersOfOption[test].value({o.question, o.option});
                o.remark = QStringLiteral("%1,%2").arg(o.count).arg(responses);
            }
        }
    }
    {
        int done = 0, total = 0;
        for (const auto& [test, rows] : optionsOfTest)
            total += int(rows.size());
        TransactionGuard guard(db);
        for (qint64 test : tests)
            for (const OptionRow& o : optionsOfTest[test]) {
                if (progress.stopRequested()) {
                    result.stopped = true;
                    return result; // the guard takes every REMARK back
                }
                const Status st = database().execute(QStringLiteral("UPDATE QVALUE SET REMARK=? WHERE ID=?"),
                                                     db, {o.remark, o.id});
                if (!st.ok()) return st.error();
                progress.progress(++done, total, QStringLiteral("[%1]").arg(test));
            }
        if (!guard.commit()) return guard.error();
    }

    // The option most candidates chose for each question, against the key.
    struct Choice
    {
        QString options; // the most chosen option, or the tied ones joined by ","
        int count = 0;
    };
    std::map<QPair<qint64, int>, Choice> choiceOf;
    for (qint64 test : tests)
        for (const OptionRow& o : optionsOfTest[test]) {
            if (o.option.isEmpty() || o.count == 0) continue;
            Choice& c = choiceOf[{test, o.question}];
            if (o.count > c.count) {
                c = Choice{o.option, o.count};
            } else if (o.count == c.count && !c.options.split(QLatin1Char(',')).contains(o.option)) {
                c.options += QLatin1Char(',') + o.option;
            }
        }

    // Pass 3: the listing.
    auto keys = database().query(
        QStringLiteral(
            "SELECT A.EXID, T.EXNAME, T.EXDT, A.SUBID, SM.NAME, Q.QTYPE, A.BLOCKID, A.BASICANS "
            "FROM ((T603ANSWER A INNER JOIN T605TEST T ON A.EXID=T.EXID) "
            "LEFT JOIN T602QTYPE Q ON A.QTYPEID=Q.QTYPEID) "
            "INNER JOIN (SELECT ID, NAME FROM T000MASTER WHERE MSTID=600 AND CRIT1=0) SM ON A.SUBID=SM.ID "
            "WHERE A.EXID IN (%1) AND VAL(A.BLOCKID)<>0 ORDER BY A.ID")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!keys) return keys.error();
    auto people = database().query(QStringLiteral("SELECT STID, NAME, CLASS FROM T609STUDENT"), db);
    if (!people) return people.error();
    QHash<QString, QPair<QVariant, QVariant>> candidates;
    for (; !people->eof(); people->moveNext())
        candidates.insert(people->value(0).toString(), {people->value(1), people->value(2)});

    struct Listed
    {
        qint64 test;
        int question;
        QString option;
        QString candidate;
        QVariantList values;
    };
    QHash<QPair<qint64, int>, std::vector<const ValueRow*>> answersTo;
    for (const ValueRow& v : firstSheets)
        answersTo[{v.testId, int(SqlDialect::vbVal(v.question))}].push_back(&v);
    std::vector<Listed> listed;
    int seen = 0;
    for (; !keys->eof(); keys->moveNext()) {
        const qint64 test = keys->value(0).toLongLong();
        const int question = int(SqlDialect::vbVal(keys->value(6).toString()));
        std::vector<const OptionRow*> optionRows;
        const OptionRow* keyOption = nullptr;
        const QString key = keys->value(7).toString().trimmed();
        for (const OptionRow& o : optionsOfTest[test])
            if (o.question == question) {
                optionRows.push_back(&o);
                if (!key.isEmpty() && o.option == key) keyOption = &o;
            }
        // The choice columns: the most chosen option with its count and
        // share of the test's responses, whether it is the key, and how many
        // chose the key.
        const int responses = responsesOfTest[test];
        const auto share = [&](int count) {
            return responses > 0 ? QVariant(100.0 * count / responses) : QVariant();
        };
        QVariantList choice(6);
        if (!optionRows.empty()) {
            const auto found = choiceOf.find({test, question});
            if (found != choiceOf.end()) {
                choice[0] = found->second.options;
                choice[1] = found->second.count;
                choice[2] = share(found->second.count);
                choice[3] = key.isEmpty() ? QVariant()
                            : found->second.options.split(QLatin1Char(',')).contains(key)
                                ? QStringLiteral("Yes")
                                : QStringLiteral("No");
            }
            if (keyOption) {
                choice[4] = keyOption->count;
                choice[5] = share(keyOption->count);
            }
        }
        for (const ValueRow* v : answersTo.value({test, question})) {
            if (++seen % StopCheckInterval == 0 && progress.stopRequested()) {
                result.stopped = true;
                return result;
            }
            const auto person = candidates.value(v->candidateId);
            const QVariantList head{test,           keys->value(1), keys->value(2), keys->value(3),
                                    keys->value(4), keys->value(5), keys->value(6), keys->value(7),
                                    v->candidateId, person.first,   person.second,  v->readValue};
            if (optionRows.empty()) {
                listed.push_back(
                    {test, question, QString(), v->candidateId,
                     head +
                         QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), question} +
                         choice});
                continue;
            }
            for (const OptionRow* o : optionRows)
                listed.push_back({test, question, o->option, v->candidateId,
                                  head +
                                      QVariantList{o->option, o->marks, o->remark, o->count,
                                                   o->remark.section(QLatin1Char(','), 1).toInt(), question} +
                                      choice});
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [&](const Listed& a, const Listed& b) {
        if (a.test != b.test) return tests.indexOf(a.test) < tests.indexOf(b.test);
        if (a.question != b.question) return a.question < b.question;
        if (a.option != b.option) return a.option < b.option;
        return a.candidate < b.candidate;
    });
    std::vector<QVariantList> rows;
    rows.reserve(listed.size());
    for (Listed& l : listed)
        rows.push_back(std::move(l.values));
    auto rs = memoryRecordset({"EXID",      "EXNAME",      "EXDT",      "SUBID",       "SUBNM",     "QTYPE",
                               "BLOCKID",   "BASICANS",    "STID",      "STNAME",      "CLASS",     "READVAL",
                               "OPT",       "OPTMARK",     "REMARK",    "OPTCOUNT",    "RESPONSES", "QNO",
                               "CHOICEOPT", "CHOICECOUNT", "CHOICEPCT", "CHOICEISKEY", "KEYCOUNT",  "KEYPCT"},
                              rows, &progress);
    if (!rs) return rs.error();
    if (progress.stopRequested()) {
        result.stopped = true;
        return result;
    }
    result.rows = *rs;
    return result;
}

} // namespace vendrel::reports
