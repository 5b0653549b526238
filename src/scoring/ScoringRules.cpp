/*
 * Turns a key, a read value and a marking scheme into the outcome and mark of one question,
 * keeping no state between calls. readSchemeName comes first, because the method and flags it
 * takes from the scheme's name steer scoreQuestion, which then picks the rule by block type. The
 * rules build most results through small helpers that set one flag together with the mark. A
 * result without a flag is no outcome, and one with a failure text also says why the question
 * could not be scored.
 */
#include "scoring/ScoringRules.h"

#include <QStringList>

#include <cmath>

namespace vendrel::scoring {

namespace {

QuestionScore rightWith(double mark)
{
    QuestionScore q;
    q.right = true;
    q.mark = mark;
    return q;
}

// Takes the deduction as a positive number, as SchemeValues holds it, and turns the sign here.
QuestionScore wrongWith(double deduction)
{
    QuestionScore q;
    q.wrong = true;
    q.mark = -deduction;
    return q;
}

// Unlike wrongWith, this takes the mark with its sign, so a caller that deducts for a blank passes
// a negative value.
QuestionScore leftWith(double mark = 0)
{
    QuestionScore q;
    q.left = true;
    q.mark = mark;
    return q;
}

QuestionScore cancelledWith(double mark)
{
    QuestionScore q;
    q.cancelled = true;
    q.mark = mark;
    return q;
}

// A number as a numeric answer must be written: an optional "-", digits and
// at most one decimal point, at least one digit. Blanks, exponents and
// thousands separators are not numbers here.
std::optional<double> strictNumber(const QString& text)
{
    int digits = 0, points = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The minus counts only in first place: "-5" is a number, "5-" is not.
        if (c == QLatin1Char('-') && i == 0) continue;
        if (c == QLatin1Char('.')) {
            if (++points > 1) return std::nullopt;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        ++digits;
    }
    // Catches "", "-", "." and "-.", which pass the character checks above.
    if (digits == 0) return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// The quotient of a fraction "a/b" of two numbers: 0 when either is 0 or
// less, otherwise a/b rounded to cents. Empty when the text is not two numbers.
std::optional<double> fractionValue(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('/'));
    if (pieces.size() != 2) return std::nullopt;
    const auto a = strictNumber(pieces[0]);
    const auto b = strictNumber(pieces[1]);
    if (!a || !b) return std::nullopt;
    if (*a <= 0 || *b <= 0) return 0.0;
    // The rounding lets fractions and decimals meet: "1/3" and "2/6" both become 0.33 and also
    // equal a plain "0.33".
    return roundToCents(*a / *b);
}

// Whether a matrix text holds an answer: one of the position letters of a
// group of `positions` places. The letter "X" marks an unmarked place, so
// from nine places on, where "X" would also be the ninth position's letter,
// it is not taken as an answer.
bool holdsMatrixAnswer(const QString& text, int positions)
{
    for (const QChar c : text) {
        // 79 is the code of "O", so "P" is place 1, "Q" place 2 and "X" place 9.
        const int k = c.unicode() - 79;
        if (k >= 1 && k <= positions && c != QLatin1Char('X')) return true;
    }
    return false;
}

} // namespace

QString QuestionScore::code() const
{
    if (wrong) return QStringLiteral("W");
    if (right) return QStringLiteral("R");
    if (left) return QStringLiteral("L");
    if (cancelled) return QStringLiteral("C");
    return {};
}

double leadingNumber(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const int start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
    bool point = false;
    int digits = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        // Stops at the first character that cannot continue the number, a second point included:
        // "1.2.3" gives 1.2.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        ++digits;
    }
    if (digits == 0) return 0;
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0;
}

QString markText(double mark)
{
    if (mark == 0) return QStringLiteral("0"); // also -0
    // Whole marks are the common case and need no shortest-form search.
    if (std::fabs(mark) < 1e15 && mark == std::trunc(mark)) return QString::number(qint64(mark));
    // QString::number ignores the locale: always a point.
    return QString::number(mark, 'g', 15);
}

// 0.125 becomes 12.5, then 12, and gives 0.12; 0.375 becomes 37.5, then 38, and gives 0.38.
double roundToCents(double value)
{
    // nearbyint rounds halves to the even neighbour in the default mode.
    return std::nearbyint(value * 100.0) / 100.0;
}

// Works from the end of the name: "abTOP5_1" gives method 1, base name "ABTOP5" and attempt limit
// 5.
SchemeNameRules readSchemeName(const QString& schemeName)
{
    SchemeNameRules r;
    const QString upper = schemeName.toUpper();
    // isDigit also accepts digits of other scripts; the bound of 128 keeps to "0" to "9", so that
    // the subtraction gives 0 to 9.
    if (!upper.isEmpty() && upper.back().isDigit() && upper.back().unicode() < 128)
        r.method = upper.back().unicode() - '0';
    // Two characters are cut whatever they are, even when no method was found. A name of one
    // character leaves an empty base name.
    r.baseName = upper.left(std::max<qsizetype>(0, upper.size() - 2));
    const qsizetype top = r.baseName.indexOf(QLatin1String("TOP"));
    if (top >= 0) {
        // The sign is dropped, so "TOP-5" limits to 5. "TOP" with no number after it gives 0,
        // which means no limit.
        const double n = std::fabs(leadingNumber(r.baseName.mid(top + 3)));
        const double rounded = std::nearbyint(n);
        // The cap is applied before the conversion, since a double beyond the range of int has no
        // defined result.
        r.attemptLimit = rounded > 32767 ? 32767 : int(rounded);
    }
    r.marksFromSheet = r.baseName.startsWith(QLatin1String("MRKANS"));
    return r;
}

// The order of the checks decides: marks read from the sheet need no key, and an empty key cancels
// the question whatever its block type or method.
QuestionScore scoreQuestion(const QuestionInput& q)
{
    // A text that does not begin with a number still counts as right, with a mark of 0.
    if (q.rules.marksFromSheet) return rightWith(leadingNumber(q.readValue));
    if (q.key.isEmpty()) return cancelledWith(q.scheme.cancelledMark);
    switch (q.blockType) {
    case blocktype::Options:
        return q.rules.method ? scoreOptionQuestion(q.key, q.readValue, *q.rules.method, q.scheme)
                              : QuestionScore{};
    // These four types share the numeric rules, which take no account of the method digit.
    case blocktype::NumericInteger:
    case blocktype::PrintedCharacters:
    case blocktype::NumericDecimal:
    case blocktype::HandPrintedDigits:
        return scoreNumericQuestion(q.key, q.readValue, q.scheme);
    case blocktype::XMatrix:
    case blocktype::YMatrix:
        return q.rules.method ? scoreMatrixQuestion(q.key, q.readValue, *q.rules.method, q.scheme)
                              : QuestionScore{};
    case blocktype::HandPrintedCharacter:
        return scoreExactTextQuestion(q.key, q.readValue, q.scheme);
    default:
        return {};
    }
}

// Compares letter by letter, then lets the method decide. For key "ABC", the read "AD" has one hit
// and one miss. In methods 0 to 2 a miss outweighs the hits, so one letter outside the key costs
// the full deduction.
QuestionScore scoreOptionQuestion(const QString& key, const QString& read, int method, const SchemeValues& s)
{
    int hits = 0, misses = 0;
    for (const QChar c : read)
        (key.contains(c) ? hits : misses)++;
    // Compares the texts as they stand, so the order of the letters counts: "BA" does not equal
    // "AB".
    const bool equal = read == key;
    switch (method) {
    // A positive itemBonus is deducted both for several letters, which count as wrong, and for a
    // blank, which stays "left". Otherwise one hit without a miss earns the full mark, even if the
    // key has more letters.
    case 0:
        if (s.itemBonus > 0 && read.size() > 1) return wrongWith(s.itemBonus);
        if (s.itemBonus > 0 && read.isEmpty()) return leftWith(-s.itemBonus);
        if (misses > 0) return wrongWith(s.fullDeduction);
        if (hits > 0) return rightWith(s.fullMark);
        return leftWith();
    // Partly right answers are paid in one of three ways. With key "ABCD", read "AB" and fullMark
    // 4: itemMark and itemBonus both 0 give 4; itemMark 1.5 gives 3; itemMark 0 with itemBonus set
    // gives 4 * 2 / 4 = 2.
    case 1:
        if (misses > 0) return wrongWith(s.fullDeduction);
        if (hits == 0) return leftWith();
        if (equal) return rightWith(s.fullMark);
        if (s.itemMark == 0 && s.itemBonus == 0) return rightWith(s.fullMark);
        if (s.itemMark != 0) return rightWith(hits * s.itemMark);
        // The key cannot be empty here, because at least one read letter was found in it.
        return rightWith(s.fullMark * hits / key.size());
    // Partial answers are paid by itemMark alone, so with itemMark 0 they are right with a mark of
    // 0.
    case 2:
        if (read.isEmpty()) return leftWith();
        if (misses > 0) return wrongWith(s.fullDeduction);
        if (equal) return rightWith(s.fullMark);
        return rightWith(hits * s.itemMark);
    // All or nothing: a part of the key is as wrong as a letter outside it.
    case 3:
        if (read.isEmpty()) return leftWith();
        if (equal) return rightWith(s.fullMark);
        return wrongWith(s.fullDeduction);
    default:
        return {};
    }
}

// No flag is set, so code() is empty and hasOutcome() is false; the failure text alone tells this
// from a plain "no outcome".
QuestionScore cannotScore(const QString& why)
{
    QuestionScore score;
    score.failure = why;
    return score;
}

QuestionScore keyNotANumber(const QString& key)
{
    return cannotScore(QStringLiteral("The key \"%1\" is not a number").arg(key));
}

// The form of the key picks the test: "|" separates accepted texts, "/" makes a fraction, "," a
// range, and anything else is one number. A read value that is no number is a wrong answer, while
// an unusable fraction or range key gives a failure.
QuestionScore scoreNumericQuestion(const QString& key, const QString& read, const SchemeValues& s)
{
    if (read.isEmpty()) return leftWith();
    // A lone sign counts as an attempt, so it is wrong and not left.
    if (read == QLatin1String("/") || read == QLatin1String(".") || read == QLatin1String("-") ||
        read == QLatin1String("|"))
        return wrongWith(s.fullDeduction);
    if (key.contains(QLatin1Char('|'))) {
        const QString bar = QStringLiteral("|");
        // The added bars make whole entries match: key "12|15" becomes "|12|15|", which holds
        // "|15|" but not "|2|". This compares text, so "15.0" does not match "15".
        return (bar + key + bar).contains(bar + read + bar) ? rightWith(s.fullMark)
                                                            : wrongWith(s.fullDeduction);
    }
    double readNumber = 0;
    if (read.contains(QLatin1Char('/'))) {
        const auto v = fractionValue(read);
        if (!v) return wrongWith(s.fullDeduction);
        readNumber = *v;
    } else {
        const auto v = strictNumber(read);
        if (!v) return wrongWith(s.fullDeduction);
        readNumber = *v;
    }
    const auto judge = [&](bool right) { return right ? rightWith(s.fullMark) : wrongWith(s.fullDeduction); };
    const bool hasComma = key.contains(QLatin1Char(','));
    const bool hasSlash = key.contains(QLatin1Char('/'));
    // A key with both a comma and a slash fits neither form and gets no outcome.
    if (hasComma && hasSlash) return {};
    if (hasSlash) {
        // A key with more than one slash, such as "1/2/3", is treated as cancelled, not as a
        // failure.
        if (key.split(QLatin1Char('/')).size() != 2) return cancelledWith(s.cancelledMark);
        const auto keyNumber = fractionValue(key);
        if (!keyNumber) return keyNotANumber(key);
        // Only fractions are rounded: for key "1/3" the read "0.33" is right and "0.333" is wrong.
        return judge(*keyNumber == readNumber);
    }
    if (hasComma) {
        const QStringList parts = key.split(QLatin1Char(','));
        const auto low = strictNumber(parts.value(0).trimmed());
        const auto high = strictNumber(parts.value(1).trimmed());
        if (!low || !high) return keyNotANumber(key);
        // Both bounds belong to the range: key "5,10" accepts 5 and 10. The lower bound must come
        // first.
        return judge(*low <= readNumber && readNumber <= *high);
    }
    const auto keyNumber = strictNumber(key.trimmed());
    // Unlike the fraction and range forms, a single key that is no number gives no outcome and no
    // failure text.
    if (!keyNumber) return {};
    return judge(*keyNumber == readNumber);
}

// Groups are separated by "-", and the length of the key's first group is taken as the number of
// places in each. With method 2, key "PX-XQ-XX" and read "PX-PX-PX" give one right, one wrong and
// one item without a key. With itemMark 1, itemDeduction 0.25, itemBonus 0.5 and fullDeduction 1
// the mark is 1 - 0.25 + 0.5 = 1.25.
QuestionScore scoreMatrixQuestion(const QString& key, const QString& read, int method, const SchemeValues& s)
{
    const QStringList keyGroups = key.split(QLatin1Char('-'));
    const int positions = int(keyGroups.first().size());
    if (!holdsMatrixAnswer(key, positions)) return cancelledWith(s.cancelledMark);
    if (!holdsMatrixAnswer(read, positions)) return leftWith();
    if (method == 1 || method == 3) return read == key ? rightWith(s.fullMark) : wrongWith(s.fullDeduction);
    if (method != 2) return {};

    const QString unanswered(positions, QLatin1Char('X'));
    const QStringList readGroups = read.split(QLatin1Char('-'));
    int right = 0, wrong = 0, bonus = 0;
    const int groups = int(keyGroups.size());
    // Must come before the loop, which reads readGroups up to the key's count. Further groups in
    // the read value are ignored.
    if (readGroups.size() < groups)
        return cannotScore(
            QStringLiteral("The read value \"%1\" has fewer groups than the key \"%2\"").arg(read, key));
    for (int i = 0; i < groups; ++i) {
        // The key's group is tested first, so an item without a key earns its bonus whatever was
        // read there.
        if (keyGroups[i] == unanswered) {
            ++bonus;
        } else if (readGroups[i] == unanswered) {
            // an item not answered: nothing
        } else if (readGroups[i] == keyGroups[i]) {
            ++right;
        } else {
            ++wrong;
        }
    }
    QuestionScore q;
    if (right > 0) {
        q.right = true;
        // The full mark needs every group right, so a key with an unanswered group is paid item by
        // item.
        q.mark += right == groups ? s.fullMark : right * s.itemMark;
    }
    if (wrong > 0) {
        q.wrong = true;
        double deduction = wrong == groups ? s.fullDeduction : wrong * s.itemDeduction;
        // Item deductions never exceed the full one: three wrong at 0.4 each make 1.2, cut to 1
        // when fullDeduction is 1.
        if (deduction > s.fullDeduction) deduction = s.fullDeduction;
        q.mark -= deduction;
    }
    if (bonus > 0) q.mark += bonus * s.itemBonus;
    return q;
}

QuestionScore scoreExactTextQuestion(const QString& key, const QString& read, const SchemeValues& s)
{
    if (read.isEmpty()) return leftWith();
    return read == key ? rightWith(s.fullMark) : wrongWith(s.fullDeduction);
}

} // namespace vendrel::scoring
