#pragma once

#include <QChar>
#include <QString>
#include <QVariant>

#include <optional>

namespace vendrel::marking {

// Block types of a question row (T603ANSWER.BLOCKTYPE) that the key rules know.
namespace blocktype {
inline constexpr int General = 0;
inline constexpr int NumericInteger = 1;
inline constexpr int XMatrix = 2;
inline constexpr int Ocr = 4;
inline constexpr int YMatrix = 8;
inline constexpr int LithoCode = 10;
inline constexpr int NumericDecimal = 11;
inline constexpr int IcrDigits = 43;
inline constexpr int ExactText = 45;
} // namespace blocktype

// What the key rules need of a question: its block type and its bubble
// columns (HOR) and rows (VER).
struct KeyQuestion
{
    int blockType = 0;
    int hor = 0;
    int ver = 0;
};

// The longest key the key column holds.
inline constexpr int MaxKeyLength = 255;

// The name the key grid shows for a block type ("GENERAL", "OCR", "OTHER" ...).
QString blockTypeName(int blockType);

// ---- Numbers in keys ----

// The number a text begins with (sign, digits, one decimal point); 0 when
// it begins with none. Leading blanks are skipped.
double leadingNumber(const QString& text);
// True when the whole text, blanks around it aside, is one plain decimal
// number ("7", "-3", "2.50", ".5"); exponents and separators are not numbers.
bool isPlainNumber(const QString& text);
// The number as the key column stores it: no exponent, no trailing zeros (2.5, 7, -3).
QString plainNumberText(double value);

// ---- Typing in the key grid ----

// The key filter of the key grid: the character the key cell receives for a
// typed character, or nothing when the question's block type refuses it.
// Letters of option, exact-text and matrix questions become capitals.
std::optional<QChar> filterTypedKeyCharacter(const KeyQuestion& question, QChar typed);

// The verdict on a finished entry of the key grid.
struct GridKeyVerdict
{
    bool accepted = false;
    // What the key column gets: a null QVariant for no key, else the text.
    QVariant stored;
};
// Checks and normalises a typed key by the question's block type: an empty
// cell empties the key; numbers are written plainly (007 as 7), a range as
// two plain numbers whose second is greater (05,10 as 5,10), alternatives
// joined by "|" (and fractions of decimal questions) as typed unless no read
// value could meet them or the calculation would stop at them; option,
// exact-text and matrix keys must have the question's size and letters.
GridKeyVerdict checkTypedKey(const KeyQuestion& question, const QString& text);

// ---- A key pasted as lines ----

// The verdict on one pasted line.
struct PastedKeyVerdict
{
    enum class Outcome
    {
        Store, // stored holds the new key (null: no key)
        Skip,  // a block type the key rules do not check: the row keeps its key
        Reject // reason holds the message text
    };
    Outcome outcome = Outcome::Skip;
    QVariant stored;
    QString reason;
};
// A pasted line without its leading and trailing blanks (blanks only: a tab
// that came with an empty workbook column beside the key stays, and is judged).
QString pastedKeyText(const QString& line);
// Checks one pasted line (its blanks trimmed here) for the question: option
// and exact-text keys in capitals, matrix keys by size and letters, numbers by value (nearest whole number,
// halves to even, for integer questions; the decimal value for decimal ones),
// ranges, alternatives and fractions as typed unless no read value could
// meet them or the calculation would stop at them.
PastedKeyVerdict checkPastedKeyLine(const KeyQuestion& question, const QString& line);

// ---- The test-ID box ----

// The key filter of the test-ID box: false for letters and the punctuation it drops.
bool testIdBoxAccepts(QChar typed);
// The test identifier a text names: a whole number above 0 that fits a test
// identifier, blanks around it aside; nothing for any other text (letters,
// "0 OR 1=1", signs, decimals).
std::optional<int> parseTestId(const QString& text);

} // namespace vendrel::marking
