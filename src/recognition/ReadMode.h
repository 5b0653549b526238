#pragma once

namespace vendrel {

// The operator's read mode: automatic ends a doubtful sheet with its issue
// code, alert asks, manual asks and also shows every sheet for review.
enum class ReadMode
{
    Auto = 0,
    Alert = 1,
    Manual = 2
};

} // namespace vendrel
