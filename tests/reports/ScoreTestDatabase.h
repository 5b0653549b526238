#pragma once

// A data database at the current version for the result-compilation tests,
// made once per engine and copied for every test, with helpers that write
// the fixture rows (tests, subjects, schemes, candidates, score rows).

#include "platform/db/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

namespace vendrel::test {

class ScoreTestDatabase
{
public:
    explicit ScoreTestDatabase(SqlEngine engine);
    ~ScoreTestDatabase();

    // A second connection to the same database, as another station has.
    Connection secondConnection() const;

    Connection conn;
    QString error;

    // Fixture rows.
    void addTest(qint64 testId, const QString& name, const QVariant& date = {});
    void addSubject(qint64 subjectId, const QVariant& name);
    void addTestSubject(qint64 testId, qint64 subjectId, double maxMarks, double minMarks,
                        const QVariant& note = {});
    void addScheme(qint64 schemeId, const QString& name);
    void addCandidate(const QString& candidateId, const QVariant& name, const QVariant& group = {},
                      const QVariant& father = {}, const QVariant& phone = {});

    struct Score
    {
        qint64 test = 1;
        qint64 subject = 1;
        QString candidate;
        double marks = 0;
        qint64 scheme = 0;
        int right = 0, wrong = 0, left = 0, cancelled = 0;
        QVariant rightList, wrongList, leftList, cancelledList;
    };
    void addScore(const Score& s);
    // A plain score row: marks only, basic scheme.
    void addScore(qint64 test, qint64 subject, const QString& candidate, double marks, qint64 scheme = 0);

    void setSetting(int id, const QString& value);
    void exec(const QString& sql, const QVariantList& params = {});

private:
    QString baseDatabase();
    SqlEngine m_engine;
    QTemporaryDir m_dir;
    QString m_file;
    QString m_pgName;
    qint64 m_nextScoreId = 1;
    qint64 m_nextCandidateRow = 1;
};

} // namespace vendrel::test
