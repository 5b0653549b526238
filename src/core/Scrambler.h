#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// Scramblers. Their output is stored in per-user values, in the shared
// exchange server's tables and in web addresses read by other
// installations, so the procedure and the key must never change.
class Scrambler
{
public:
    // Exclusive-or of each character's Windows-1252 code with the code of the
    // repeating key; the same call with the same key restores the text. An
    // empty key takes the installation's scramble key.
    static QString scramble(const QString& text, const QString& key = {});
    // The installation's scramble key (Online/ScrambleKey of install.ini).
    static QString installationKey();
    // A text of decimal digits as upper-case letters, four per digit, with a
    // random part.
    static QString digitsToLetters(const QString& digits);
    // The digits back from digitsToLetters; an error for a text it cannot have made.
    static Result<QString> lettersToDigits(const QString& letters);
};

} // namespace vendrel
