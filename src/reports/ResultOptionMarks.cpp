/*
 * Adds up the marks that the answers read from a candidate's sheet earn through the options of
 * QVALUE. marksOf asks answersOf for the test, which on its first call loads the option rows from
 * the main database and the answers from a separate value file, and afterwards serves both from
 * m_tests. The two sources meet only in memory, joined by the question text, and
 * readAnswerIsOption decides each pair.
 */
#include "reports/ResultOptionMarks.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/db/SqlDialect.h"

#include <QFileInfo>

namespace vendrel::reports {

bool readAnswerIsOption(const QString& readValue, const QString& option)
{
    // The check for emptiness is needed because a blank read would otherwise equal a blank option.
    // Case counts: "b" does not earn the marks of "B".
    const QString answer = readValue.trimmed();
    return !answer.isEmpty() && answer == option.trimmed();
}

OptionMarks::OptionMarks(const Connection& db, const QString& dataFolder) : m_db(db), m_dataFolder(dataFolder)
{
}

OptionMarks::~OptionMarks() = default;

Result<const OptionMarks::TestAnswers*> OptionMarks::answersOf(qint64 testId)
{
    auto found = m_tests.find(testId);
    if (found != m_tests.end()) return static_cast<const TestAnswers*>(found->second.get());
    auto answers = std::make_unique<TestAnswers>();
    const TestAnswers* result = answers.get();
    // The entry goes in before anything is loaded, so a test without a value file or key rows is
    // remembered as an empty one and later calls return it at once.
    m_tests.emplace(testId, std::move(answers));
    TestAnswers& t = *m_tests[testId];

    auto valueFile = testValueDatabaseFile(m_db, m_dataFolder, testId);
    if (!valueFile) return valueFile.error();
    const QString file = *valueFile;
    if (file.isEmpty()) return result;

    auto options = database().query(
        QStringLiteral(
            "SELECT A.SUBID, A.QTYPEID, A.BLOCKID, Q.OPT, Q.OPTMARK FROM T603ANSWER A INNER JOIN QVALUE Q "
            "ON A.EXID=Q.TESTID AND A.SUBID=Q.SUBID AND VAL(A.BLOCKID)=Q.QNO "
            "WHERE A.EXID=? AND A.BLOCKTYPE=0 ORDER BY A.ID, Q.ID"),
        m_db, {testId});
    if (!options) return options.error();
    for (; !options->eof(); options->moveNext())
        t.options.push_back(OptionRow{options->value(0).toLongLong(), options->value(1).toLongLong(),
                                      options->value(2).toString(), options->value(3).toString().trimmed(),
                                      SqlDialect::leadingNumberSkippingBlanks(options->value(4).toString())});
    // Without option rows nothing can earn marks, so the value file is not even opened.
    if (t.options.empty()) return result;

    QString error;
    Connection values = Connection::openSqlite(file, &error);
    if (!values.isOpen())
        return Error(-1, QStringLiteral("The value database %1 cannot be opened: %2").arg(file, error));
    auto read = database().query(
        QStringLiteral("SELECT FRMID, STS, READVAL FROM TBLDATA WHERE VAL(STS)<>0 AND C1N=?"), values,
        {testId});
    if (!read) {
        values.close();
        return read.error();
    }
    for (; !read->eof(); read->moveNext()) {
        if (read->value(2).isNull()) continue;
        t.answers[read->value(0).toString()][read->value(1).toString()].append(read->value(2).toString());
    }
    // The recordset is let go before the connection it was read from is closed; the texts live on
    // in t.answers.
    read = Result<Recordset>(Recordset());
    values.close();
    return result;
}

Result<double> OptionMarks::marksOf(qint64 testId, const QString& candidateId, qint64 subjectId,
                                    qint64 schemeId)
{
    auto test = answersOf(testId);
    if (!test) return test.error();
    const TestAnswers& t = **test;
    const auto candidate = t.answers.constFind(candidateId);
    if (candidate == t.answers.constEnd()) return 0.0;
    double sum = 0;
    for (const OptionRow& o : t.options) {
        if (o.subjectId != subjectId || o.schemeId != schemeId) continue;
        const auto read = candidate->constFind(o.question);
        if (read == candidate->constEnd()) continue;
        // Each stored read counts by itself: with B worth 4, the reads "B" and "B" give 8, while
        // "B" and "BC" give 4.
        for (const QString& value : *read)
            if (readAnswerIsOption(value, o.option)) sum += o.marks;
    }
    return sum;
}

} // namespace vendrel::reports
