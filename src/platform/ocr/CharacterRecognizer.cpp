#include "platform/ocr/CharacterRecognizer.h"

#include <QStringList>

namespace vendrel {

QString handPrintCharacterSet(HandPrintMode mode, const QString& allowedCharacters)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    static const QString digits = QStringLiteral("0123456789");
    switch (mode) {
    case HandPrintMode::Letters:
        return letters;
    case HandPrintMode::LettersAndDigits:
        return letters + digits;
    case HandPrintMode::Digits:
        return digits;
    case HandPrintMode::AnyCharacter:
        return {};
    case HandPrintMode::Listed:
        break;
    }
    QString set;
    for (const QString& item : allowedCharacters.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (QChar c : item) {
            // Control characters and blanks cannot be written in a box.
            if (c.isPrint() && !c.isSpace() && !set.contains(c)) set.append(c);
        }
    }
    // A list with nothing usable would let any character through: keep to digits,
    // as a box without a list does.
    return set.isEmpty() ? digits : set;
}

} // namespace vendrel
