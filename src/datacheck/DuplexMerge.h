#pragma once

#include "datacheck/MergeOutcome.h"
#include "platform/db/Connection.h"

#include <QString>

#include <optional>

namespace vendrel {

// The starting block an operator's answer gives: its leading number made
// positive and rounded to the nearest whole number (halves to the even
// one); nothing for 0, an answer without a leading number, or one too large.
std::optional<int> startingBlockOfAnswer(const QString& answer);

// The block counts of the two sides of a duplex sheet (first side S, second
// side S + 1) that bound the starting block: every block but Info and Info1.
struct DuplexBlockCounts
{
    int first = 0;
    int second = 0;
};
Result<DuplexBlockCounts> duplexBlockCounts(const Connection& dataDb, qint64 firstSheet);

struct DuplexMergeRequest
{
    QString dataFolder; // ending in "/"
    qint64 firstSheet = 0;
    int startingBlock = 1;
    DuplexBlockCounts blocks;
};

// Writes the second side's values into the first side's sheet-wise value
// database: for each reading of a form (FRMID and STN) on both sides, the
// second side's block k gives its value to the first side's block
// k + startingBlock - 1. Only numerically named blocks take part; the second
// side is attached read-only, its rows paired from a copy in the first
// side's scratch table TBLDATA2, and the first changed in one transaction
// that leaves no TBLDATA2 behind.
// Refusals are the fixed English messages of the duplex merge.
MergeOutcome mergeDuplexSides(const DuplexMergeRequest& request);

} // namespace vendrel
