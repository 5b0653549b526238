#pragma once

#include "scoring/ScoringRules.h"

#include <QString>

#include <optional>
#include <vector>

namespace vendrel::scoring {

// The totals of one scoring group (one sheet × subject × marking scheme):
// what a score row (T601DATA) stores. Question lists hold the question
// numbers (STS) joined by "," in the order the questions were scored.
struct GroupTotals
{
    int right = 0;                                         // CORR
    int wrong = 0;                                         // INCORR
    int left = 0;                                          // UNATTMP
    int cancelled = 0;                                     // CANC
    double mark = 0;                                       // MARK
    QString rightList, wrongList, leftList, cancelledList; // CORRECT, INCORRECT, LEFT, CANCLED

    // Counts a scored question in and adds its mark.
    void add(const QuestionScore& score, const QString& questionNumber);
    // The totals of a later pass added after these: counts and marks summed,
    // lists joined.
    void append(const GroupTotals& later);
};

// Appends a question number to a list joined by "," without blanks.
void appendToList(QString& list, const QString& item);
// Two lists joined, "," between them only when both hold something.
QString joinLists(const QString& first, const QString& second);

// The candidate identifier of a score row for a sheet: the form ID, or for a
// further copy (sheet number above 0) form ID, "_" and the copy number.
QString sheetIdentity(const QString& formId, int sheetNumber);

// Program setting 602/50 "flag,minimum": with the flag 1 a group's mark total
// that is not above the minimum (compared in single precision) is stored as
// the minimum.
struct MinimumMarks
{
    bool enabled = false;
    float minimum = 0;

    static MinimumMarks fromSetting(const QString& value);
    double apply(double total) const;
};

// One question record of a group, in scoring order (question number, then
// record identifier).
struct GroupQuestion
{
    QString number; // STS
    QString key;    // empty: no key
    int blockType = 0;
    QString readValue;
    // Linked pass only: the result code the base question got on the same
    // sheet; empty optional when it has none stored.
    std::optional<QString> baseCode;
};

struct ScoredGroup
{
    GroupTotals totals;
    // Per question, in the order given: its score, or nothing when the
    // attempt limit ended the group before it.
    std::vector<std::optional<QuestionScore>> questions;
};

enum class Pass
{
    First,
    Linked
};

// Scores a group's questions under its scheme: the linked-pass rule (a
// linked question counts only when its base question was right), marks read
// from the sheet, cancelled questions and the attempt limit of "TOPn".
ScoredGroup scoreGroup(const std::vector<GroupQuestion>& questions, const SchemeNameRules& rules,
                       const SchemeValues& scheme, Pass pass);

} // namespace vendrel::scoring
