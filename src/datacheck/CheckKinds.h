#pragma once

#include <QString>

#include <vector>

namespace vendrel {

// The checks of the check tab, by the numbers the check-kind list binds.
namespace CheckKind {
inline constexpr int ShowAll = 0;
inline constexpr int Duplicates = 1;
inline constexpr int Unregistered = 2;
inline constexpr int InvalidKeyLength = 3;
inline constexpr int LeftBlocksOrder = 7;
inline constexpr int BlankBlock = 8;
inline constexpr int ValueContains = 9;
inline constexpr int ValueEquals = 10;
inline constexpr int MultiMarkedQuestions = 14;
inline constexpr int SpaceInValue = 18;
inline constexpr int MultiMarkedBlocks = 19;
} // namespace CheckKind

// One entry of the check-kind list: its number and the name shown.
struct CheckKindEntry
{
    int kind = CheckKind::ShowAll;
    QString name;
    bool usesBlock = false; // the block list is offered
    bool usesValue = false; // the value box is offered
};

// Every check kind in list order.
const std::vector<CheckKindEntry>& allCheckKinds();

// The list the window offers: a station lists every read only ("Show All");
// "Invalid Key Length" needs a key length to check against.
std::vector<CheckKindEntry> offeredCheckKinds(bool station, bool keyLengthSet);

// The entry of a kind number (nothing for a number that is not a check).
const CheckKindEntry* checkKindEntry(int kind);

// The condition of "Block Value [IN]" or "Block Value [=]" on `column`, with
// one bound value, the value text. The operator's text finds a value
// whatever the case of its letters, as the stores compare texts.
QString valueCheckCondition(int kind, const QString& column);

} // namespace vendrel
