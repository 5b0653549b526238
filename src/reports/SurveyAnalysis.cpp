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

QString dateText(const QVariant& date)
{
    if (date.isNull()) return {};
    const QDateTime dt = date.toDateTime();
    return dt.isValid() ? dt.date().toString(QStringLiteral("dd/MM/yyyy")) : date.toString();
}

const QStringList& surveyColumns()
{
    static const QStringList columns{"EXID", "SHEETID",  "EXNAME",  "EXDT",  "QNO",     "OPT",   "OPTN",
                                     "KEY",  "OPTSTCNT", "EXSTCNT", "SUBID", "SUBNM",   "TAGID", "TAGNM",
                                     "QCNT", "RCNT",     "WCNT",    "LCNT",  "P",       "D",     "rPBS",
                                     "Dlt",  "rTest",    "XS",      "NS",    "OPTLABEL"};
    return columns;
}

} // namespace

Result<AnalysisResult> searchSurveyAnalysis(const Connection& db, const AnalysisOptions& options,
                                            ProgressObserver& progress)
{
    AnalysisResult result;
    const QList<qint64>& tests = options.selection.testIds;
    if (tests.isEmpty()) {
        result.message = SearchMessage{343, QStringLiteral("Select Test First!")};
        return result;
    }
    auto q = database().query(
        QStringLiteral("SELECT A.EXID, T.EXNAME, T.EXDT, A.SHEETID, A.BLOCKID, A.HOR, A.BASICANS, A.SUBID, "
                       "(SELECT MIN(NAME) FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 AND ID=A.SUBID) AS "
                       "SUBNM, A.TAGID, "
                       "(SELECT MIN(NAME) FROM T000MASTER WHERE MSTID=603 AND ID=A.TAGID) AS TAGNM "
                       "FROM T603ANSWER A INNER JOIN T605TEST T ON A.EXID=T.EXID WHERE A.BLOCKTYPE=0 AND "
                       "A.BLOCKID NOT IN "
                       "('Info','Info1') AND A.EXID IN (%1) ORDER BY A.ID")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!q) return q.error();
    std::vector<SurveyQuestion> questions;
    for (; !q->eof(); q->moveNext()) {
        SurveyQuestion s;
        s.testId = q->value(0).toLongLong();
        s.testName = q->value(1);
        s.testDate = q->value(2);
        s.sheetId = q->value(3).toLongLong();
        s.blockId = q->value(4).toString().trimmed();
        s.number = int(SqlDialect::vbVal(s.blockId));
        s.options = q->value(5).toInt();
        s.key = q->value(6);
        s.subjectId = q->value(7);
        s.subjectName = q->value(8);
        s.tagId = q->value(9);
        s.tagName = q->value(10);
        if (s.number != 0) questions.push_back(s);
    }
    if (questions.empty()) {
        result.message = SearchMessage{1142, QStringLiteral("GENERAL QUESTIONS ARE NOT FOUND IN TEST.")};
        return result;
    }
    // Every test's value database is found before TMPQ is emptied.
    QList<qint64> testsWithQuestions;
    for (const SurveyQuestion& s : questions)
        if (!testsWithQuestions.contains(s.testId)) testsWithQuestions.append(s.testId);
    auto files = findValueDatabases(db, options.dataFolder, testsWithQuestions);
    if (!files) return files.error();
    if (files->missingTest) {
        result.message = SearchMessage{1150, QStringLiteral("OMRVALUE DATABASE NOT FOUND FOR TEST")};
        result.messageDetail = QStringLiteral(" [%1]!").arg(*files->missingTest);
        return result;
    }
    auto values = readValueRows(*files, HeaderRows::Keep);
    if (!values) return values.error();

    // The ticked classes limit the candidates.
    std::optional<QSet<QString>> inGroups;
    if (!options.selection.groupNames.isEmpty()) {
        QVariantList names;
        for (const QString& n : options.selection.groupNames)
            names.append(n);
        auto people = database().query(QStringLiteral("SELECT STID FROM T609STUDENT WHERE CLASS IN (%1)")
                                           .arg(placeholders(names.size())),
                                       db, names);
        if (!people) return people.error();
        inGroups.emplace();
        for (; !people->eof(); people->moveNext())
            inGroups->insert(people->value(0).toString());
    }

    std::vector<QVariantList> rows;
    int done = 0;
    for (qint64 test : testsWithQuestions) {
        std::vector<const ValueRow*> rowsOfTest;
        // The rows of each question (STS), so that a question looks only at
        // its own answers.
        QHash<QString, std::vector<const ValueRow*>> rowsOfQuestion;
        int seen = 0;
        for (const ValueRow& v : *values) {
            if (++seen % StopCheckInterval == 0 && progress.stopRequested()) {
                result.stopped = true;
                return result;
            }
            if (v.testId == test && (!inGroups || inGroups->contains(v.candidateId))) {
                rowsOfTest.push_back(&v);
                rowsOfQuestion[v.question].push_back(&v);
            }
        }
        // T, the totals, K.
        int sheets = 0;
        std::map<QString, double> totals;
        for (const ValueRow* v : rowsOfTest) {
            if (v->blockName.compare(QLatin1String("Info"), Qt::CaseInsensitive) == 0) ++sheets;
            if (v->question != QLatin1String("0")) totals[v->candidateId] += SqlDialect::vbVal(v->marks);
        }
        auto keyCount =
            database().query(QStringLiteral("SELECT BLOCKID FROM T603ANSWER WHERE EXID=?"), db, {test});
        if (!keyCount) return keyCount.error();
        int k = 0;
        for (; !keyCount->eof(); keyCount->moveNext())
            k += SqlDialect::vbVal(keyCount->value(0).toString()) != 0;

        // The figures that need groups and correlations, from the same totals.
        ItemStatisticsInput input;
        input.sampleSizePercent = options.sampleSizePercent;
        for (const auto& [candidate, total] : totals)
            input.candidates.push_back({candidate, total, std::nullopt});
        for (const SurveyQuestion& s : questions)
            if (s.testId == test) input.questions.push_back({s.sheetId, s.number});
        for (const ValueRow* v : rowsOfTest) {
            const int number = int(SqlDialect::vbVal(v->question));
            if (number != 0 && !v->code.isEmpty())
                input.responses.push_back({number, v->candidateId, v->code.at(0).toUpper()});
        }
        const ItemStatisticsTable stats = computeItemStatistics(input);
        const int groupSize = discriminationGroupSize(sheets, options.sampleSizePercent);

        size_t index = 0;
        for (const SurveyQuestion& s : questions) {
            if (s.testId != test) continue;
            if (progress.stopRequested()) {
                result.stopped = true;
                return result;
            }
            const ItemStatisticsRow& st = stats.rows[index++];
            int blanks = 0;
            std::vector<int> optionCounts(size_t(std::max(s.options, 0)), 0);
            for (const ValueRow* v : rowsOfQuestion.value(s.blockId)) {
                if (++seen % StopCheckInterval == 0 && progress.stopRequested()) {
                    result.stopped = true;
                    return result;
                }
                const QString read = v->readValue.trimmed();
                if (read.isEmpty()) ++blanks;
                for (int i = 0; i < s.options; ++i)
                    optionCounts[size_t(i)] += read.contains(QChar(65 + i), Qt::CaseInsensitive);
            }
            const QString xs = st.meansText();
            const QString ns = QStringLiteral("%1, %2, %3, %4")
                                   .arg(st.upperRight)
                                   .arg(st.lowerRight)
                                   .arg(groupSize)
                                   .arg(sheets);
            for (int i = 0; i <= s.options; ++i) {
                const QVariant letter = i == 0 ? QVariant() : QVariant(QString(QChar(64 + i)));
                rows.push_back({s.testId,
                                s.sheetId,
                                s.testName,
                                dateText(s.testDate),
                                s.number,
                                letter,
                                i,
                                s.key,
                                i == 0 ? blanks : optionCounts[size_t(i - 1)],
                                sheets,
                                s.subjectId,
                                s.subjectName,
                                s.tagId,
                                s.tagName,
                                k,
                                st.right,
                                st.wrong,
                                st.left,
                                st.difficulty,
                                st.discrimination,
                                st.pointBiserial,
                                stats.delta ? QVariant(*stats.delta) : QVariant(),
                                stats.kr20 ? QVariant(*stats.kr20) : QVariant(),
                                xs,
                                ns,
                                i == 0 ? QStringLiteral("Blank") : letter.toString()});
            }
            progress.progress(
                ++done, int(questions.size()),
                QStringLiteral("[%1] Question Count [%2/%3]").arg(test).arg(s.blockId).arg(questions.size()));
        }
    }

    TransactionGuard guard(db);
    Status st = database().execute(QStringLiteral("DELETE FROM TMPQ"), db);
    for (size_t i = 0; st.ok() && i < rows.size(); ++i) {
        const QVariantList& r = rows[i];
        st = database().execute(
            QStringLiteral(
                "INSERT INTO TMPQ (EXID,SHEETID,C2S,C3S,QNO,C1S,C1N,C4S,C2N,C3N,C5N,C5S,C6N,C6S,ET,ER,EW,EL,"
                "QT,QR,QW,TT,TR,C8S,C9S) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            db, r.mid(0, 25));
    }
    if (!st.ok()) return st.error();
    if (!guard.commit()) return guard.error();

    auto rs = memoryRecordset(surveyColumns(), rows);
    if (!rs) return rs.error();
    result.rows = *rs;
    return result;
}

} // namespace vendrel::reports
