#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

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
    // A text kept in a database row without showing it (a server login):
    // its UTF-8 bytes scrambled with the key, in base64 after the marker
    // "SCRAMBLED:". An empty key takes the installation's scramble key.
    static QString protectText(const QString& text, const QString& key = {});
    // The text back from protectText; nothing for a text that does not
    // carry the marker (a value stored in clear by an older version).
    static std::optional<QString> unprotectText(const QString& stored, const QString& key = {});
    // A text of decimal digits as upper-case letters, four per digit, with a
    // random part.
    static QString digitsToLetters(const QString& digits);
    // The digits back from digitsToLetters; an error for a text it cannot have made.
    static Result<QString> lettersToDigits(const QString& letters);
    // The text's Windows-1252 codes, one byte a character (how a scrambled
    // text is kept as bytes: it may hold a NUL); nothing when a character has
    // no code there, which scramble could only replace by "?".
    static std::optional<QByteArray> windows1252Bytes(const QString& text);
    // The text of Windows-1252 codes; every byte has a character.
    static QString fromWindows1252Bytes(const QByteArray& bytes);
};

} // namespace vendrel
