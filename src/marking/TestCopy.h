#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

namespace vendrel::marking {

// The series of a test identifier: its decimal text without the last
// seriesDigits digits, or "0" when it has no more digits than that.
QString testSeries(qint64 testId, int seriesDigits);

// The identifier proposed for a copy of sourceId: the next free number of
// the source's series (12301 with two series digits and 12302, 12303 taken
// gives 12304); when the source has no more digits than the series, or the
// series is full, the largest test identifier plus one.
Result<qint64> proposeNewTestId(const Connection& db, qint64 sourceId, int seriesDigits);

// The identifier the operator answered: the number the text begins with,
// rounded to a whole number with halves to even (12.5 gives 12, 13.5 gives
// 14, 7abc gives 7); 0 for a text without a leading number or a number too
// large for a test identifier.
qint64 newTestIdFromAnswer(const QString& answer);

// What decides the shuffle groups of a question: a run of consecutive
// questions with equal subject, marking scheme and block type is one group.
struct CopyQuestion
{
    int number = 0; // the question number (numeric value of BLOCKID)
    int subjectId = 0;
    int schemeId = 0;
    int blockType = 0;
};

// Reorders a list in place at random.
using Shuffler = std::function<void(QVariantList&)>;
// The run's random order (RandomNumbers::shuffle).
Shuffler randomShuffler();

// For each question in turn, the number of the source question the copy
// places there. Without shuffling every question keeps its own. With it,
// a group of one stays, a group of two is always swapped, and a larger
// group is put in the order the shuffler gives.
QList<int> placedSourceQuestions(const QList<CopyQuestion>& questions, bool shuffle,
                                 const Shuffler& shuffler);

struct TestCopyRequest
{
    qint64 sourceId = 0;
    qint64 newId = 0;
    bool shuffle = false;
    int seriesDigits = 1;
    // Sees the shuffle walk the copy's questions, one step each (only when shuffling).
    ProgressObserver* progress = nullptr;
};

struct TestCopyOutcome
{
    enum class Refusal
    {
        None,
        InvalidNewId, // 0 or less
        NewIdExists,
        NoSourceTest
    };
    Refusal refusal = Refusal::None;
    // For each question row of the copy, in ID order: the source question placed there.
    QList<int> placedQuestions;
};

// Lays down the source's working rows of a copy in T613READ (keyed by the
// test's identifier in SHEETID), after removing any earlier ones of that
// test: one row a question in ID order with its shuffle group (BLOCKID, from
// 1), its number (BOXX and BOXY), key (VAL), block type, subject (HOR) and
// scheme (VER). The window lays them down before it asks for the new
// identifier; a copy refused after that leaves them for the next copy of
// the source to replace, and a copy made removes them and its own.
Status stageCopyRows(const Connection& db, qint64 sourceId);

// Copies a test to a new identifier in one transaction: the test row (with
// the new identifier's series), its subjects, every key row (header rows
// included) with the keys following the questions as placed, each question
// row recording the source question it carries (MQNO). The source's
// option-wise marks (QVALUE), linked questions (T604LINKQ) and scores stay
// with the source: a copy starts without them. A refused or failed copy
// writes nothing.
Result<TestCopyOutcome> copyTest(const Connection& db, const TestCopyRequest& request,
                                 const Shuffler& shuffler = randomShuffler());

} // namespace vendrel::marking
