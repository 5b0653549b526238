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

    // Pass 2: the counts.
    int done = 0, total = 0;
    for (const auto& [test, rows] : optionsOfTest)
        total += int(rows.size());
    for (qint64 test : tests) {
        QHash<int, int> answersOfQuestion;
        QHash<QPair<int, QString>, int> answersOfOption;
        for (const ValueRow& v : firstSheets) {
            if (v.testId != test) continue;
            const int question = int(SqlDialect::vbVal(v.question));
            ++answersOfQuestion[question];
            // Keyed by the trimmed read value: an option row counts the reads
            // that are exactly it (readAnswerIsOption, the score list's rule).
            ++answersOfOption[{question, v.readValue.trimmed()}];
        }
        int responses = 0;
        for (int n : std::as_const(answersOfQuestion))
            responses = std::max(responses, n);
        TransactionGuard guard(db);
        for (OptionRow& o : optionsOfTest[test]) {
            if (progress.stopRequested()) {
                result.stopped = true;
                return result;
            }
            o.count = o.option.isEmpty() ? 0 : answersOfOption.value({o.question, o.option});
            o.remark = QStringLiteral("%1,%2").arg(o.count).arg(responses);
            const Status st = database().execute(QStringLiteral("UPDATE QVALUE SET REMARK=? WHERE ID=?"), db,
                                                 {o.remark, o.id});
            if (!st.ok()) return st.error();
            progress.progress(++done, total, QStringLiteral("[%1]").arg(test));
        }
        if (!guard.commit()) return guard.error();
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
        db, idValues(tests));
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
    std::vector<Listed> listed;
    for (; !keys->eof(); keys->moveNext()) {
        const qint64 test = keys->value(0).toLongLong();
        const int question = int(SqlDialect::vbVal(keys->value(6).toString()));
        std::vector<const OptionRow*> optionRows;
        for (const OptionRow& o : optionsOfTest[test])
            if (o.question == question) optionRows.push_back(&o);
        for (const ValueRow& v : firstSheets) {
            if (v.testId != test || int(SqlDialect::vbVal(v.question)) != question) continue;
            const auto person = candidates.value(v.candidateId);
            const QVariantList head{test,           keys->value(1), keys->value(2), keys->value(3),
                                    keys->value(4), keys->value(5), keys->value(6), keys->value(7),
                                    v.candidateId,  person.first,   person.second,  v.readValue};
            if (optionRows.empty()) {
                listed.push_back({test, question, QString(), v.candidateId,
                                  head + QVariantList{QVariant(), QVariant(), QVariant(), QVariant(),
                                                      QVariant(), question}});
                continue;
            }
            for (const OptionRow* o : optionRows)
                listed.push_back(
                    {test, question, o->option, v.candidateId,
                     head + QVariantList{o->option, o->marks, o->remark, o->count,
                                         o->remark.section(QLatin1Char(','), 1).toInt(), question}});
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
    auto rs = memoryRecordset({"EXID", "EXNAME", "EXDT", "SUBID", "SUBNM", "QTYPE", "BLOCKID", "BASICANS",
                               "STID", "STNAME", "CLASS", "READVAL", "OPT", "OPTMARK", "REMARK", "OPTCOUNT",
                               "RESPONSES", "QNO"},
                              rows);
    if (!rs) return rs.error();
    result.rows = *rs;
    return result;
}

} // namespace vendrel::reports
