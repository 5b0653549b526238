#pragma once

#include <QString>

#include <optional>

namespace vendrel::scoring {

// The six values of a marking scheme (a T602QTYPE row). Deductions are held
// as positive numbers and subtracted.
struct SchemeValues
{
    double fullMark = 0;      // QTPOS: the whole question right
    double fullDeduction = 0; // QTNEG: the whole question wrong
    double cancelledMark = 0; // QTBON: a question without a key
    double itemMark = 0;      // PQTPOS: one right option or item
    double itemDeduction = 0; // PQTNEG: one wrong item
    double itemBonus = 0; // PQTBON: fault deduction (method 0), switch (method 1), item without key (matrix)
};

// What a scheme's name (T602QTYPE.QTYPE) says beyond its values.
struct SchemeNameRules
{
    // The digit after the last "_": how a read value is compared with the key.
    // Empty when the name does not end in a digit; its questions then get no outcome.
    std::optional<int> method;
    QString baseName;            // the name without "_" and the digit, upper case
    int attemptLimit = 0;        // "TOPn": only the first n attempted questions count; 0 no limit
    bool marksFromSheet = false; // "MRKANS...": the number read is the mark
};

SchemeNameRules readSchemeName(const QString& schemeName);

// The outcome of one question. A matrix question scored item by item can be
// both right and wrong; its code is then "W".
struct QuestionScore
{
    bool right = false;
    bool wrong = false;
    bool left = false;
    bool cancelled = false;
    double mark = 0; // added to the group's mark total (negative for a deduction)
    // Why the question cannot be scored (a numeric key in the fraction or
    // range form that is no number, a matrix read shorter than its key):
    // the calculation ends with it.
    QString failure;

    bool hasOutcome() const { return right || wrong || left || cancelled; }
    // "R", "W", "L", "C", or empty for no outcome.
    QString code() const;
    bool operator==(const QuestionScore&) const = default;
};

// Block types of the questions (T603ANSWER.BLOCKTYPE) that scoring knows.
namespace blocktype {
inline constexpr int Options = 0;
inline constexpr int NumericInteger = 1;
inline constexpr int XMatrix = 2;
inline constexpr int PrintedCharacters = 4;
inline constexpr int YMatrix = 8;
inline constexpr int NumericDecimal = 11;
inline constexpr int HandPrintedDigits = 43;
inline constexpr int HandPrintedCharacter = 45;
} // namespace blocktype

// One question as the scoring sees it: the key and block type stamped from
// the answer key, the value read on the sheet, and the group's scheme.
struct QuestionInput
{
    QString key; // empty: no key
    int blockType = 0;
    QString readValue; // empty: nothing read
    SchemeNameRules rules;
    SchemeValues scheme;
};

// Scores one question: marks read from the sheet, a cancelled question
// (empty key), then the rules of its block type. The attempt limit and the
// linked pass are the group's business (GroupScorer).
QuestionScore scoreQuestion(const QuestionInput& question);

// The rules of the block types; pure functions of key, read value and scheme.
QuestionScore scoreOptionQuestion(const QString& key, const QString& read, int method, const SchemeValues& s);
QuestionScore scoreNumericQuestion(const QString& key, const QString& read, const SchemeValues& s);
QuestionScore scoreMatrixQuestion(const QString& key, const QString& read, int method, const SchemeValues& s);
QuestionScore scoreExactTextQuestion(const QString& key, const QString& read, const SchemeValues& s);

// The number a text begins with, as the marks read from a sheet are taken:
// "3.5" and "3.5 marks" give 3.5, "" and "abc" give 0.
double leadingNumber(const QString& text);

// The text form of a question's mark in C3S: shortest round-trip form with a
// point, whatever the locale ("1", "0.5", "-0.25").
QString markText(double mark);

// Round to two decimals, a value exactly halfway going to the even digit.
double roundToCents(double value);

} // namespace vendrel::scoring
