#include "reports/ResultOptionMarks.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"

#include <QFileInfo>

namespace vendrel::reports {

bool readAnswerIsOption(const QString& readValue, const QString& option)
{
    const QString answer = readValue.trimmed();
    return !answer.isEmpty() && answer == option.trimmed();
}

OptionMarks::OptionMarks(const Connection& db, const QString& dataFolder) : m_db(db), m_dataFolder(dataFolder)
{
}

OptionMarks::~OptionMarks() = default;

QString OptionMarks::valueDatabaseFile(const QString& dataFolder, qint64 sheetId, qint64 testId)
{
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString own = folder + QStringLiteral("OMRVALUE_%1(%2).mdb").arg(sheetId).arg(testId);
    if (QFileInfo::exists(own)) return own;
    const QString shared = folder + QStringLiteral("OMRVALUE_%1.mdb").arg(sheetId);
    if (QFileInfo::exists(shared)) return shared;
    return {};
}

Result<const OptionMarks::TestAnswers*> OptionMarks::answersOf(qint64 testId)
{
    auto found = m_tests.find(testId);
    if (found != m_tests.end()) return static_cast<const TestAnswers*>(found->second.get());
    auto answers = std::make_unique<TestAnswers>();
    const TestAnswers* result = answers.get();
    m_tests.emplace(testId, std::move(answers));
    TestAnswers& t = *m_tests[testId];

    auto sheet = database().query(QStringLiteral("SELECT SHEETID FROM T603ANSWER WHERE EXID=? ORDER BY ID"),
                                  m_db, {testId});
    if (!sheet) return sheet.error();
    if (sheet->eof() || sheet->value(0).isNull()) return result;
    const QString file = valueDatabaseFile(m_dataFolder, sheet->value(0).toLongLong(), testId);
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
                                      SqlDialect::vbVal(options->value(4).toString())});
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
        for (const QString& value : *read)
            if (readAnswerIsOption(value, o.option)) sum += o.marks;
    }
    return sum;
}

} // namespace vendrel::reports
