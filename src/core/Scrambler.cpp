/*
 * Scrambles text and restores it in three forms: exclusive-or over Windows-1252 codes,
 * exclusive-or over UTF-8 bytes kept as base64 behind a marker, and hex digits written as
 * distances between letters. The code page conversions rest on one pair of helpers that undo each
 * other for all 256 codes, so each exclusive-or result has a character and can be turned back.
 */
#include "core/Scrambler.h"

#include "core/InstallSettings.h"
#include "core/RunState.h"
#include "core/Utilities.h"
#include "platform/Errors.h"

#include <array>

namespace vendrel {

namespace {

// The key every installation has used; the online peers read with it.
const QString kDefaultScrambleKey = QStringLiteral("brisvolka");

// Unicode of the Windows-1252 codes 0x80 to 0x9F. The five codes that the
// code page leaves undefined stand for the control characters of the same
// value, as the platform's conversions treat them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The code page's code of a character; nothing for one it cannot represent.
std::optional<unsigned char> codeOf(QChar c)
{
    const char16_t u = c.unicode();
    // Code points 0x80 to 0x9F are not passed through but looked up in the table: U+0081 is found
    // at index 1 and gives 0x81, while U+0080 is not there and gives nothing.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<unsigned char>(u);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == u) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// The code page's code of a character; "?" for one it cannot represent.
unsigned char ansiCode(QChar c)
{
    return codeOf(c).value_or('?');
}

// The reverse of codeOf: 0x80 gives U+20AC, and codes outside 0x80 to 0x9F are their own code
// points.
QChar ansiChar(unsigned char code)
{
    if (code >= 0x80 && code <= 0x9F) return QChar(kCp1252High[code - 0x80]);
    return QChar(char16_t(code));
}

} // namespace

QString Scrambler::installationKey()
{
    const QString key =
        InstallSettings::value(runState().appPath, QStringLiteral("Online/ScrambleKey"), kDefaultScrambleKey)
            .toString();
    // An empty key must not leave here: the scrambling loops take the position modulo the key's
    // length.
    return key.isEmpty() ? kDefaultScrambleKey : key;
}

QString Scrambler::scramble(const QString& text, const QString& key)
{
    const QString k = key.isEmpty() ? installationKey() : key;
    QString out;
    out.reserve(text.size());
    // For example "A" (0x41) with the key character "b" (0x62) gives 0x23, "#", and "#" with "b"
    // gives "A" again. A character outside the code page enters as "?" and does not come back.
    for (qsizetype i = 0; i < text.size(); ++i)
        out.append(ansiChar(ansiCode(text.at(i)) ^ ansiCode(k.at(i % k.size()))));
    return out;
}

namespace {

const QString kProtectedMarker = QStringLiteral("SCRAMBLED:");

QByteArray scrambleBytes(QByteArray bytes, const QString& key)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(static_cast<unsigned char>(bytes[i]) ^ ansiCode(key.at(i % key.size())));
    return bytes;
}

} // namespace

// Working on UTF-8 bytes keeps characters that the code page lacks, and base64 turns the resulting
// bytes into plain ASCII text.
QString Scrambler::protectText(const QString& text, const QString& key)
{
    const QString k = key.isEmpty() ? installationKey() : key;
    return kProtectedMarker + QString::fromLatin1(scrambleBytes(text.toUtf8(), k).toBase64());
}

std::optional<QString> Scrambler::unprotectText(const QString& stored, const QString& key)
{
    if (!stored.startsWith(kProtectedMarker)) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kProtectedMarker.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Damaged base64 gives the same empty result as a missing marker. A wrong key is not noticed;
    // it yields a garbled text.
    if (!decoded) return std::nullopt;
    const QString k = key.isEmpty() ? installationKey() : key;
    return QString::fromUtf8(scrambleBytes(decoded.decoded, k));
}

// Each character becomes two hex digits, and each of those two letters whose distance is the
// digit. "7" is hex 37: with the random starts D and A it becomes DG and AH. Zero is written as
// distance 10, which the hex digit A would share, so the text must be decimal digits, whose codes
// 30 to 39 contain no A.
QString Scrambler::digitsToLetters(const QString& digits)
{
    QByteArray bytes;
    for (QChar c : digits)
        bytes.append(char(ansiCode(c)));
    const QByteArray hex = bytes.toHex().toUpper();
    QString out;
    out.reserve(hex.size() * 2);
    for (char digit : hex) {
        const int v = QByteArray(1, digit).toInt(nullptr, 16);
        // If no random number can be had, the pair starts at "A"; the distance still carries the
        // digit.
        const int x = RandomNumbers::between(65, 75).valueOr(65);
        out.append(QChar(char16_t(x)));
        out.append(QChar(char16_t(x + (v == 0 ? 10 : v))));
    }
    return out;
}

// DGAH gives the distances 3 and 7, hex 37, and so "7". An odd length or a distance outside 0 to
// 15 is an error; an empty text gives an empty text.
Result<QString> Scrambler::lettersToDigits(const QString& s)
{
    const Error invalid = errors::invalidArgument();
    if (s.size() % 2 != 0) return invalid;
    QByteArray hex;
    for (qsizetype i = 0; i + 1 < s.size(); i += 2) {
        int d = int(s.at(i + 1).unicode()) - int(s.at(i).unicode());
        if (d == 10) d = 0;
        if (d < 0 || d > 15) return invalid;
        hex.append("0123456789ABCDEF"[d]);
    }
    // Two digits make a byte; a last digit without its partner makes none.
    QString out;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        out.append(ansiChar(static_cast<unsigned char>(hex.mid(i, 2).toUInt(nullptr, 16))));
    return out;
}

std::optional<QByteArray> Scrambler::windows1252Bytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const std::optional<unsigned char> code = codeOf(c);
        if (!code) return std::nullopt;
        bytes.append(char(*code));
    }
    return bytes;
}

QString Scrambler::fromWindows1252Bytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes)
        text.append(ansiChar(static_cast<unsigned char>(b)));
    return text;
}

} // namespace vendrel
