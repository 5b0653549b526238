#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vendrel::scoring {

// Scaled-score tables: a scale row (T000MASTER, MSTID 801; DESCR the tests
// mapped to it, joined by ",") and its value rows (MSTID 802: section NAME,
// raw score CRIT1, criterion CRIT2, scale CRIT3, scaled score CRIT4 as text).
inline constexpr int ScaleRowsId = 801;
inline constexpr int ScaleValueRowsId = 802;

struct ScaleValueRow
{
    qint64 id = 0;
    QString section;                // NAME
    std::optional<double> rawScore; // CRIT1; none while the row has no raw score yet
    double criterion = 0;
    QString scaledScore; // CRIT4; empty while the row has none yet
};

// A test with an answer key, and the scale it is mapped to (if any).
struct ScaleTestRow
{
    qint64 testId = 0;
    QString testName;
    std::optional<qint64> scaleId;
    QString scaleName;

    // The test list's text: "12 [TERM TEST]".
    QString caption() const;
};

// The order of a scale's value rows: by ID, the order in which the lookup
// meets them, or by section, raw score and criterion, the order in which
// the operator edits them.
enum class ScaleRowOrder
{
    Lookup,
    Section
};

// Which column of a value row an entry is for.
enum class ScaleColumn
{
    Section,    // NAME: 1 to 50 characters
    RawScore,   // CRIT1: a number
    ScaledScore // CRIT4: a number
};

// The message an entry is refused with, or empty when it is accepted:
// "INVALID VALUE, EMPTY SUBMISSION", "INVALID VALUE, LENGTH SHOULD NOT BE
// MORE THAN 50", "INVALID VALUE, ENTER ONLY NUMERIC VALUE!".
QString checkScaleEntry(ScaleColumn column, const QString& text);

// The message for an entry its column cannot hold at all, checked as the
// cell is handed to its row and before checkScaleEntry: a text longer than
// the 255 characters of NAME or CRIT4 gives "INVALID VALUE, LENGTH SHOULD NOT
// BE MORE THAN 50"; a raw score that reads as a number but is none (nan,
// inf: CRIT1 would keep Null or a value no lookup can use) gives "INVALID
// INPUT!". Empty when the column takes it.
QString scaleCellDataError(ScaleColumn column, const QString& text);

// The list with one test taken off ("5,7,9" without 7 gives "5,9"); empty
// when nothing is left. Empty items are dropped.
QString removeTestFromList(const QString& list, qint64 test);
// The list with the test added at its end.
QString appendTestToList(const QString& list, qint64 test);

// The scaled score of a raw score: the first value row (by ID) of the section
// (compared without regard to case), raw score and criterion; its CRIT4 read
// by its leading number ("9abc" is 9) and rounded to a whole number, halves
// to even. 0 without a row or when CRIT4 does not start with a number.
qint64 findScaledScore(const std::vector<ScaleValueRow>& rows, const QString& section, qint64 rawScore,
                       qint64 criterion);

// The scale rows of the data database.
class ScaleTables
{
public:
    explicit ScaleTables(const Connection& db) : m_db(db) {}

    // A new scale; refused ("INVALID VALUE!", "Duplicate Value!") for a blank
    // name and for the name of an existing scale. Gives the scale's ID.
    Result<qint64> createScale(const QString& name) const;
    // Deletes a scale (and so its mappings); refused while it has value rows.
    Status deleteScale(qint64 scaleId) const;
    // Maps the tests to the scale, in order, each first taken off the scale it was on.
    Status mapTests(qint64 scaleId, const QList<qint64>& tests) const;
    // Takes the tests off whatever scale they are on.
    Status clearTests(const QList<qint64>& tests) const;
    // Deletes all value rows of a scale.
    Status clearScores(qint64 scaleId) const;
    // The scale a test is mapped to, if any.
    Result<std::optional<qint64>> scaleOfTest(qint64 test) const;
    // The value rows of a scale.
    Result<std::vector<ScaleValueRow>> valueRows(qint64 scaleId,
                                                 ScaleRowOrder order = ScaleRowOrder::Lookup) const;
    // The mapped-test list (DESCR) of a scale; empty for Null.
    Result<QString> mappedTests(qint64 scaleId) const;
    // The tests that have answer-key rows, highest first, with their scales.
    Result<std::vector<ScaleTestRow>> tests() const;
    // Writes a value row of a scale: a new one (id 0) gets the next value-row
    // identifier, which is handed back; entries are checked as checkScaleEntry does.
    Result<qint64> saveValueRow(qint64 scaleId, const ScaleValueRow& row) const;
    Status deleteValueRow(qint64 id) const;

private:
    Status takeOff(qint64 test) const;
    Connection m_db;
};

} // namespace vendrel::scoring
