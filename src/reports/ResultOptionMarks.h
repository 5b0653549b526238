#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace vendrel::reports {

// The rule by which an answer read earns an option's marks, and by which
// the option-wise responses count it: the read value, without surrounding
// blanks, is exactly the option ("B" earns B's marks; a double mark "BC"
// earns neither B's nor C's, since no single option was chosen). An empty
// read earns nothing. Exports that add option marks use the same rule.
bool readAnswerIsOption(const QString& readValue, const QString& option);

// The option marks of the option-wise score list: the marks that QVALUE
// gives an option, earned when the answer read for the question is exactly
// that option ("B" earns B's marks, a double mark "BC" earns nothing). The
// answers come from the test's value database in the data folder
// ("OMRVALUE_<sheet>(<test>).mdb", else "OMRVALUE_<sheet>.mdb"), the sheet
// being that of the test's first key row. Each test is read once.
class OptionMarks
{
public:
    OptionMarks(const Connection& db, const QString& dataFolder);
    ~OptionMarks();

    // The option marks a candidate earned in a test for the questions of one
    // subject scored with one marking scheme; 0 when the test has no key
    // row, no sheet or no value database.
    Result<double> marksOf(qint64 testId, const QString& candidateId, qint64 subjectId, qint64 schemeId);

private:
    struct OptionRow
    {
        qint64 subjectId = 0;
        qint64 schemeId = 0;
        QString question; // BLOCKID
        QString option;   // trimmed OPT
        double marks = 0;
    };
    struct TestAnswers
    {
        std::vector<OptionRow> options;
        // Candidate -> question (STS) -> the values read (a sheet read twice gives two).
        QHash<QString, QHash<QString, QStringList>> answers;
    };
    Result<const TestAnswers*> answersOf(qint64 testId);

    Connection m_db;
    QString m_dataFolder;
    std::map<qint64, std::unique_ptr<TestAnswers>> m_tests;
};

} // namespace vendrel::reports
