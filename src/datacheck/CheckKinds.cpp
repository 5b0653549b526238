/*
 * Holds the one table of check kinds and answers questions about it. The offered list and the
 * lookup by number both read that table, so a new kind needs an entry there to be found by either.
 */
#include "datacheck/CheckKinds.h"

namespace vendrel {

const std::vector<CheckKindEntry>& allCheckKinds()
{
    // The order is that of the list, not of the numbers: Blank Block (8) precedes Invalid Key
    // Length (3). The table is built once and stays, so pointers from checkKindEntry() remain
    // valid.
    static const std::vector<CheckKindEntry> kinds{
        {CheckKind::ShowAll, QStringLiteral("Show All"), false, false},
        {CheckKind::Duplicates, QStringLiteral("Duplicates"), true, false},
        {CheckKind::Unregistered, QStringLiteral("Unregistered"), true, false},
        {CheckKind::BlankBlock, QStringLiteral("Blank Block"), true, false},
        {CheckKind::ValueContains, QStringLiteral("Block Value [IN]"), true, true},
        {CheckKind::ValueEquals, QStringLiteral("Block Value [=]"), true, true},
        {CheckKind::InvalidKeyLength, QStringLiteral("Invalid Key Length"), true, false},
        {CheckKind::LeftBlocksOrder, QStringLiteral("Order of Left Blocks"), true, false},
        {CheckKind::SpaceInValue, QStringLiteral("Space in Value"), true, true},
        {CheckKind::MultiMarkedQuestions, QStringLiteral("Multiple Marked Questions"), true, false},
        {CheckKind::MultiMarkedBlocks, QStringLiteral("Multiple Marked Blocks"), true, false},
    };
    return kinds;
}

std::vector<CheckKindEntry> offeredCheckKinds(bool station, bool keyLengthSet)
{
    std::vector<CheckKindEntry> offered;
    for (const CheckKindEntry& e : allCheckKinds()) {
        if (station && e.kind != CheckKind::ShowAll) continue;
        if (e.kind == CheckKind::InvalidKeyLength && !keyLengthSet) continue;
        offered.push_back(e);
    }
    return offered;
}

const CheckKindEntry* checkKindEntry(int kind)
{
    for (const CheckKindEntry& e : allCheckKinds())
        if (e.kind == kind) return &e;
    return nullptr;
}

QString valueCheckCondition(int kind, const QString& column)
{
    // Kinds other than ValueContains get the equality test. The column goes into the SQL as
    // written, while the value stays a bound parameter. "b1" is found in "AB1" at position 2,
    // which is above 0.
    return kind == CheckKind::ValueContains ? QStringLiteral("INSTR(UPPER(%1),UPPER(?))>0").arg(column)
                                            : QStringLiteral("UPPER(%1)=UPPER(?)").arg(column);
}

} // namespace vendrel
