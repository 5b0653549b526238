#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vendrel {

// The system's input box: the answer typed, or nothing for Cancel. Logic
// that needs a typed answer takes one; windows hold one that tests replace.
using AskText = std::function<std::optional<QString>(const QString& prompt, const QString& title,
                                                     const QString& proposal)>;

} // namespace vendrel
