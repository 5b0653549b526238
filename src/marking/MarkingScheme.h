#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vendrel::marking {

// A marking scheme: a row of T602QTYPE. Its name is the base name, "_" and
// the digit of its evaluation method ("SECTION A_2"); the six marks range
// from 0 to 50, deductions stored as positive numbers.

// How a question under the scheme is judged (the digit that ends the name).
enum class EvaluationMethod
{
    AnyWrongIsWrongOneMark = 0, // wrong if a wrong option is marked; fault for several or none
    AnyWrongIsWrong = 1,        // wrong if a wrong option is marked; any number of right ones
    Proportional = 2,           // as 1, marks in proportion to the right options marked
    AllRightNeeded = 3          // wrong unless all right options are marked
};

// The six marks in the column order of T602QTYPE (QTPOS ... PQTBON).
enum MarkField
{
    FullMark = 0,        // QTPOS
    FullNegative = 1,    // QTNEG
    Bonus = 2,           // QTBON
    PartialMark = 3,     // PQTPOS
    PartialNegative = 4, // PQTNEG
    FaultOrPartBonus = 5 // PQTBON: fault (method 0), partial bonus (1, 2), 0 (3)
};
inline constexpr int kMarkFieldCount = 6;

struct MarkingScheme
{
    qint64 id = 0; // QTYPEID; 0 is the basic scheme
    QString name;  // QTYPE
    std::array<double, kMarkFieldCount> marks{};
};

inline constexpr qint64 kBasicSchemeId = 0;
// The base name box holds at most this many characters.
inline constexpr int kMaxBaseNameLength = 50;
inline constexpr double kMaxMark = 50.0;

// The characters a base name may not hold ("_" separates the method, the
// apostrophe and the others never belonged in a name).
QString forbiddenBaseNameCharacters();

// The name stored for a base name and a method: the base name up to its
// first "_", trimmed, then "_" and the method digit ("SECTION A", 2 ->
// "SECTION A_2").
QString schemeName(const QString& baseName, EvaluationMethod method);

// The method a stored name selects: its last character when the name holds
// "_" and ends in a digit 0 to 3; method 0 otherwise (also for a digit above 3).
EvaluationMethod methodOfSchemeName(const QString& name);

// Why a base name cannot be stored, or nothing when it can: empty after
// trimming, longer than 50 characters, or holding a forbidden character.
enum class NameProblem
{
    Empty,
    TooLong,
    ForbiddenCharacter
};
std::optional<NameProblem> checkBaseName(const QString& baseName);

// A mark box's text read as a mark: a plain decimal number from 0 to 50
// (blanks around it allowed, an empty text counts as 0). Nothing for any
// other text ("abc", "-1", "1e9", "12abc", "60", "50.5").
std::optional<double> parseMark(const QString& text);

// Which mark boxes a method lets the operator fill. Choosing a method sets
// the boxes it locks to 0, and every change of method resets the sixth.
struct MethodFields
{
    bool partialMarks = false; // PQTPOS and PQTNEG
    bool sixthMark = false;    // PQTBON
    bool sixthIsFault = false; // the sixth mark reads "FAULT" (method 0) rather than "PART BONUS"
};
MethodFields fieldsOf(EvaluationMethod method);

// The attempt limit a scheme's name sets for scoring: "TOP" anywhere in the
// upper-cased name, then the number at the start of the base name's text
// after the first "TOP" (absolute value, rounded half to even); 0 means no limit.
int attemptLimitOf(const QString& schemeName);

} // namespace vendrel::marking
