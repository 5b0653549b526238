#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel::samples {

// The sample sheets that ship in samples/ and what a program folder needs
// to read and score them: test 12 "SAMPLE TEST" on the built-in answer
// sheet 231 with two subjects of ten questions, a marking scheme, the key
// of marks.csv and the registered candidates.

inline constexpr qint64 SampleLayout = 231;
inline constexpr int QuestionsPerSubject = 10;
inline const QString SampleTestTitle = QStringLiteral("SAMPLE TEST");
inline const QString SampleSchemeName = QStringLiteral("SAMPLE");
inline const QStringList SampleSubjects{QStringLiteral("PART A"), QStringLiteral("PART B")};
// Marks of the scheme: right answers earn, wrong ones cost, blank ones nothing.
inline constexpr int RightMark = 4;
inline constexpr int WrongDeduction = 1;

// One line of marks.csv: what the generator marked on a sheet. An answer is
// a letter, "-" for none, a lower-case letter for a faint mark and two
// letters in brackets ("[AC]") for a double mark.
struct SheetMarks
{
    QString file;
    QString candidate;
    qint64 testId = 0;
    QStringList answers;
};

struct SampleMarks
{
    qint64 testId = 0;
    QStringList key; // one letter per question
    std::vector<SheetMarks> sheets;
};

// Reads marks.csv (";"-separated: file, candidate, test, answers by ",").
Result<SampleMarks> readSampleMarks(const QString& csvPath);

// A registered candidate of the samples.
struct SampleCandidate
{
    QString id;
    QString name;
    QString group; // CLASS
};
// Candidates 10000001 to 10000011; the sheet of 10000099 belongs to nobody registered.
std::vector<SampleCandidate> sampleCandidates();

struct LoadOutcome
{
    bool alreadyLoaded = false; // the sample test existed: nothing was written
    qint64 schemeId = 0;
    QList<qint64> subjectIds;
    int candidatesAdded = 0;
};

// Loads the samples into a data database through the program's own logic
// (the test window's save, the marking scheme store, the key store, the
// preference subject rows), with the reading settings that make ALERT mode
// show doubtful marks (read indicators on, settings 64 and 65 at "show
// marked"). A data database that holds the sample test
// already is left alone. dataFolder ends in "/".
Result<LoadOutcome> loadSamples(const Connection& db, const QString& dataFolder, const SampleMarks& marks);

} // namespace vendrel::samples
