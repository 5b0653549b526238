#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "scoring/ScoringRules.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace vendrel::scoring {

// One question of the answer key (a T603ANSWER row other than the header blocks).
struct KeyQuestion
{
    QString key;
    int blockType = 0;
    qint64 subjectId = 0;
    std::optional<qint64> schemeId; // empty: Null
    double number = 0;              // the question number's value
};

struct Scheme
{
    QString name;
    SchemeNameRules rules;
    SchemeValues values;
    bool valueMissing = false; // one of the six values is empty or no number
};

// What one test is scored with.
struct TestKey
{
    QHash<QString, KeyQuestion> questions; // by BLOCKID
    int keyRows = 0;                       // the rows they came from (a question named twice: two)
    std::map<qint64, Scheme> schemes;
    // Linked question number -> the number of the question it depends on.
    std::map<double, double> links;
    int linkRows = 0; // the test's T604LINKQ rows, those skipped included
    // Questions (BLOCKID) whose key row has no subject or no marking
    // scheme: such a key cannot be scored.
    QStringList incompleteRows;
    // Questions whose marking scheme does not exist: the other questions
    // are scored, and the results cannot be written.
    QStringList unknownSchemeRows;
    // Questions whose marking scheme's name does not end in its evaluation
    // method digit: no rule says how they are scored.
    QStringList schemeWithoutMethodRows;
    // Every value the key was made of: a key read again under the write
    // lock is the same key when this is.
    QString signature;
};

// The answer key of a test with its marking schemes and linked questions.
// A question naming a scheme that does not exist, and a link naming a
// question the key does not have, are told in notices (the link is
// skipped).
Result<TestKey> loadTestKey(const Connection& db, qint64 test, QStringList& notices);

// The questions (BLOCKID, in question order) that a calculation would score
// with a marking scheme one of whose values is empty or no number: scoring
// them with 0 in its place would give wrong marks without a word.
QStringList questionsWithMissingSchemeValue(const TestKey& key, bool scoredSchemesOnly);

} // namespace vendrel::scoring
