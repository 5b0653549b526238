#pragma once

#include <QString>

#include <optional>

namespace vendrel {

// Why a typed value was refused: the language text number, its English
// text, and the fixed suffix that follows it (never translated).
struct ValueRefusal
{
    int messageNumber = 0;
    QString english;
    QString suffix;
};

// The value rule of a program setting (T000MASTER, MSTID 602) applied to a
// typed value: nothing when the value is accepted or the setting has no
// rule, else why it is refused. Empty values are refused before the rules
// by the caller.
std::optional<ValueRefusal> checkSettingValue(int settingId, const QString& value);

// The characters that may be typed into the value of a program setting;
// nothing when every character may.
std::optional<QString> settingKeyFilter(int settingId);

} // namespace vendrel
